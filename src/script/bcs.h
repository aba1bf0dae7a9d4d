// The script model shared by the scripts subsystem, the IDS tables and their
// cache, and the BCS writer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/output.h"
#include "script/ids.h"

namespace Load {
struct game;
}

namespace Bcs {

// ---------------------------------------------------------------------------
// The script model

struct object {
  std::int32_t ea = 0;
  std::int32_t general = 0;
  std::int32_t race = 0;
  std::int32_t subrace = 0;  // long object form only
  std::int32_t class_ = 0;
  std::int32_t specific = 0;
  std::int32_t gender = 0;
  std::int32_t alignment = 0;
  std::array<std::int32_t, 5> identifiers{};  // id1 (innermost, applied first) to id5
  std::string name;
  std::array<std::int32_t, 4> rect{-1, -1, -1, -1};  // long object form only
  std::int32_t extra1 = 0;                             // long object form only
  std::int32_t extra2 = 0;
  bool operator==(const object&) const = default;
};

struct point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const point&) const = default;
};

struct trigger {
  std::int32_t trigger_id = 0;
  bool negated = false;
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  std::string string1;
  std::string string2;
  Bcs::object object;
  std::int32_t param3 = 0;
  bool operator==(const trigger&) const = default;
};

struct action {
  std::int32_t action_id = 0;
  Bcs::object actor;  // who is made to act (ActionOverride); empty for the script's owner
  Bcs::object object2;
  Bcs::object object3;
  std::int32_t param1 = 0;
  Bcs::point point;
  std::int32_t param2 = 0;
  std::int32_t param3 = 0;
  std::string string1;
  std::string string2;
  bool operator==(const action&) const = default;
};

struct response {
  std::int32_t weight = 0;
  std::vector<action> actions;
  bool operator==(const response&) const = default;
};

struct cr {
  std::vector<trigger> condition;
  std::vector<response> responses;
  bool operator==(const cr&) const = default;
};

using script = std::vector<cr>;

object empty_object();
trigger empty_trigger();
action empty_action();

// The test of an ActionOverride target: subrace, rect and extras do not count.
bool is_empty_object(const object& o);

// Where script text goes: an open file or an in-memory buffer.
using output = Util::Out;

// ---------------------------------------------------------------------------
// IDS tables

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
// never emptied; a failed load leaves nothing behind.
using ids_per_game = std::unordered_map<std::string, std::unique_ptr<ids_tables>>;
extern std::unordered_map<std::string, ids_per_game> ids_cache;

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

// ---------------------------------------------------------------------------
// The BCS writer

// Writes the BCS text of the script; the object form follows the game's
// is_iwd2 flag.
void save_bcs(const Load::game& game, output& out, const script& s);
// The BCS text in the short object form, or the long one when long_objects.
std::string bcs_text(const script& s, bool long_objects);

// ---------------------------------------------------------------------------
// Scoped strings, shared by the BAF compiler and printer

// How many strings of a call with this IDS number hold a scope (6 bytes, such
// as an area code) joined with a variable's name: 0, 1 or 2.
int scope_split_count(std::int32_t ids_value);

struct scoped_string {
  std::string_view name;
  std::string_view scope;
};
// The name after the first 6 bytes and the scope before them; a shorter
// string is all scope.
scoped_string split_scope(std::string_view s);

}  // namespace Bcs
