// IDS tables: the entries of a symbol table (with the parameter lists that the
// ACTION and TRIGGER tables give their names), their indexes, and the cache
// that parses each table once per game folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Ids {

enum class arg_kind { Object, Action, Point, String, Integer };

struct arg {
  arg_kind arg_type = arg_kind::Object;
  std::string arg_name;  // the words before the "*"
  std::string arg_file;  // the IDS table the parameter takes symbols from
};

struct ids_entry {
  std::int32_t value = 0;
  std::string name;
  std::vector<arg> args;
};

// "object", "action", "point", "string" or "integer".
const char* string_of_type(arg_kind kind);

// A number as IDS and script texts write it: an optional minus and decimal
// digits, or "0x" and hexadecimal digits (up to 0xFFFFFFFF, which wraps to
// -1). Nothing when the text is not such a number or does not fit 32 bits.
std::optional<std::int32_t> int32_of_text(std::string_view text);

}  // namespace Ids

namespace Load {
struct game;
}

namespace Bcs {

// One parsed IDS resource, indexed three ways. Every binding is kept: a single
// lookup gives the last line with the key, an all-entries lookup every line,
// last first.
class ids_tables {
 public:
  explicit ids_tables(std::vector<Ids::ids_entry> entries);
  ids_tables(const ids_tables&) = delete;
  ids_tables& operator=(const ids_tables&) = delete;

  const std::vector<Ids::ids_entry>& entries() const { return entries_; }
  const Ids::ids_entry* last_by_value(std::int32_t value) const;
  const Ids::ids_entry* last_by_name(const std::string& name) const;
  const Ids::ids_entry* last_by_upper_name(const std::string& upper_name) const;
  std::vector<const Ids::ids_entry*> all_by_value(std::int32_t value) const;
  // The last entry named exactly sym, else the last one whose name in
  // capitals is sym in capitals.
  const Ids::ids_entry* find_symbol(const std::string& sym) const;

 private:
  using bindings = std::vector<const Ids::ids_entry*>;  // file order
  std::vector<Ids::ids_entry> entries_;
  std::unordered_map<std::int32_t, bindings> by_value_;
  std::unordered_map<std::string, bindings> by_name_;
  std::unordered_map<std::string, bindings> by_upper_name_;
};

// Game directory -> IDS name in capitals -> its tables. Filled on first use,
// never emptied in a run; a failed load leaves nothing behind.
using ids_per_game = std::unordered_map<std::string, std::unique_ptr<ids_tables>>;
struct Ids_cache {
  std::unordered_map<std::string, ids_per_game> games;
  Ids_cache() : games(3) {}
  void reset() { games.clear(); }
};
extern Ids_cache ids_cache;

// Parses the contents of the IDS resource NAME (in capitals) into its tables,
// in a parse context of that name; the second lexer is used for the tables of
// Icewind Dale II other than ACTION and TRIGGER. Contents without a line feed
// are Not_found.
std::unique_ptr<ids_tables> read_ids(const std::string& name, std::string_view contents, bool is_iwd2);

const ids_tables& get_ids(const Load::game& game, std::string_view name);
const Ids::ids_entry& ids_of_int(const Load::game& game, std::string_view name, std::int32_t value);
std::vector<const Ids::ids_entry*> all_ids_of_int(const Load::game& game, std::string_view name, std::int32_t value);
const Ids::ids_entry& ids_of_sym(const Load::game& game, std::string_view name, const std::string& sym);
std::int32_t int_of_sym(const Load::game& game, std::string_view name, const std::string& sym);
// The name of the value, or the value in decimal when anything fails.
std::string sym_of_int(const Load::game& game, std::string_view name, std::int32_t value);

}  // namespace Bcs
