// IDS tables: parsing an IDS resource and indexing its entries.
#include "script/ids.h"

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/parse_context.h"
#include "base/stats.h"
#include "script/idslexer2.h"
#include "script/idsparser.h"

namespace Bcs {

// Parses the contents of an IDS resource and indexes the entries by value, by name and by name in
// capitals. read_ids picks the lexer, runs the parser in a parse context of its own and passes the
// entries to the ids_tables constructor. The indexes hold pointers into the entry vector, which
// therefore must not change once they are built.
Ids_cache ids_cache;

ids_tables::ids_tables(std::vector<Ids::ids_entry> entries) : entries_(std::move(entries)) {
  by_value_.reserve(511);
  by_name_.reserve(511);
  by_upper_name_.reserve(511);
  for (const Ids::ids_entry& e : entries_) {
    // Entries are appended in file order, so the back of each list is the last line with that key.
    by_value_[e.value].push_back(&e);
    by_name_[e.name].push_back(&e);
    by_upper_name_[Util::upper(e.name)].push_back(&e);
  }
}

namespace {
template <class Map, class Key>
const Ids::ids_entry* last_of(const Map& map, const Key& key) {
  auto it = map.find(key);
  // back() is valid because a list is created only together with its first entry.
  return it == map.end() ? nullptr : it->second.back();
}
}  // namespace

const Ids::ids_entry* ids_tables::last_by_value(std::int32_t value) const { return last_of(by_value_, value); }

const Ids::ids_entry* ids_tables::last_by_name(const std::string& name) const { return last_of(by_name_, name); }

const Ids::ids_entry* ids_tables::last_by_upper_name(const std::string& upper_name) const {
  return last_of(by_upper_name_, upper_name);
}

std::vector<const Ids::ids_entry*> ids_tables::all_by_value(std::int32_t value) const {
  auto it = by_value_.find(value);
  if (it == by_value_.end()) return {};
  return {it->second.rbegin(), it->second.rend()};
}

const Ids::ids_entry* ids_tables::find_symbol(const std::string& sym) const {
  // With "Foo" and a later "FOO" in the table, "Foo" finds the first by its exact name, while
  // "foo" falls through to the capitals index and finds the later one.
  if (const Ids::ids_entry* e = last_by_name(sym)) return e;
  return last_by_upper_name(Util::upper(sym));
}

std::unique_ptr<ids_tables> read_ids(const std::string& name, std::string_view contents, bool is_iwd2) {
  // The first line (normally a version line) is skipped unread.
  std::size_t lf = contents.find('\n');
  if (lf == std::string_view::npos) throw Util::Not_found();
  // ACTION and TRIGGER keep the main lexer because the wider one would swallow their parenthesised
  // parameter lists into the names.
  bool second_lexer = is_iwd2 && name != "ACTION" && name != "TRIGGER";
  Idsparser::lexer lexer = second_lexer ? Idslexer2::next_token : Idslexer::next_token;

  // Taken before the new input is opened, so that success and failure both unwind to the caller's
  // depth.
  std::size_t depth = Util::parse_state.position_stack.size();
  Util::TokenStream& ts = Util::tokens_from_text(name, std::string(contents.substr(lf)));
  std::vector<Ids::ids_entry> entries;
  try {
    entries = Stats::timed("parsing .ids files", [&] { return Idsparser::ids_file(ts, lexer); });
  } catch (...) {
    Util::unwind_inputs(depth);
    throw;
  }
  Util::unwind_inputs(depth);
  Util::to_log_or_console("[%s.IDS] parsed\n", name);
  return std::make_unique<ids_tables>(std::move(entries));
}

}  // namespace Bcs
