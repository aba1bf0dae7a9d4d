// The script model shared by the scripts subsystem, and the BCS writer.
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
  std::int32_t extra1 = 0;                           // long object form only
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
