// The BAF grammar and compiler: trigger and action calls resolved through
// TRIGGER.IDS and ACTION.IDS of the current game, their arguments checked
// against the parameter lists and turned into the script model.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/parse_context.h"
#include "script/bcs.h"
#include "script/ids.h"

namespace Bafparser {

// ---------------------------------------------------------------------------
// Arguments as written, before checking

struct actual;

struct Symbol {
  std::string word;
};
struct Integer {
  std::int32_t value = 0;
};
struct String {
  std::string text;
};
// An item of [a.b.c]: a number (ANYONE is 0) or a word.
struct spec_item {
  std::optional<std::int32_t> number;
  std::string word;
};
struct Specifier {
  std::vector<spec_item> items;
};
// word(inner); empty parentheses hold the word Myself.
struct Call {
  std::string word;
  std::unique_ptr<actual> inner;
};

struct actual {
  std::variant<Symbol, Integer, String, Specifier, Call> value;
};

// Calls nest at most this deep: an object has five identifier positions.
constexpr int max_call_depth = 5;

// ---------------------------------------------------------------------------
// Checked arguments

struct value {
  Ids::arg_kind kind = Ids::arg_kind::Integer;
  std::int32_t number = 0;
  std::string text;
  Bcs::object object;
  Bcs::point point;
};
using value_list = std::vector<value>;

// Converts each actual for the formal it stands against. Too many or too few
// actuals are reported and recovered from; a type mismatch ends the parse.
value_list check_args(const Load::game& game, const std::string& call, std::span<const actual> actuals,
                      const std::vector<Ids::arg>& formals);

// Joins scope and name strings as the compiled form stores them: with count 1
// the first two strings a, b become "ba"; with count 2, four strings a, b, c,
// d become "ba" and "dc". The joined strings go to the front of the list.
void pack_scope(value_list& values, int count);

// The object record an actual names.
Bcs::object build_object(const Load::game& game, const actual& a);

// A call resolved through TRIGGER.IDS (ACTION.IDS) and checked; names not
// in the table end the parse.
Bcs::trigger compile_trigger(const Load::game& game, bool negated, const std::string& name,
                             std::span<const actual> actuals);
Bcs::action compile_action(const Load::game& game, const std::string& name, std::span<const actual> actuals);
// The target of ActionOverride, checked as its one object parameter Actor.
Bcs::object compile_actor(const Load::game& game, const actual& target);

// ---------------------------------------------------------------------------
// The three entries. The game is the current one (Load::the_game).

Bcs::script baf_file(Util::TokenStream& ts);
std::vector<Bcs::trigger> trigger_list(Util::TokenStream& ts);
std::vector<Bcs::action> action_list(Util::TokenStream& ts);

}  // namespace Bafparser
