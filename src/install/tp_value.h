// Values: 32-bit expressions over variables, named offsets and texts, the
// atoms that look at files, the game and the install log, and the targets
// that assignments write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "install/tp.h"

namespace Load {
struct game;
}

namespace Tp {

// What a value may look at beyond the variables.
struct value_scope {
  // The game of the resource atoms and of GAME_IS; none: the current game, if any.
  const Load::game* game = nullptr;
  // A failing leaf prints nothing (the READ pre-pass tries values it may not be able to read yet).
  bool quiet = false;
};

// Decimal within the 32-bit range, or a 0x, 0o or 0b bit pattern of up to 32
// bits (0xFFFFFFFF is -1); optionally negative.
std::optional<std::int32_t> int32_of_string(std::string_view t);

// The value with 32-bit wrap-around arithmetic, left operand first, AND and OR
// short-circuit; division by zero gives 0, and the most negative value divided
// by -1 gives itself.
std::int32_t eval_expr(const tp_expr& e, const value_scope& scope = {});

// The number a leaf s stands for: the value of the variable named s, else the
// substituted s, else the value of the variable the substituted s names; the
// first of these that reads as a number. Nothing when none does.
std::optional<std::int32_t> leaf_number(const std::string& s);

// ---- texts

// A string comparison's operand: the text substituted (EVAL: twice), or the element's value.
std::string operand_text(const str_operand& operand);
// What SPRINT stores; a translation's text needs the game of its string-table numbers.
std::string str_value_text(const str_value& value, const value_scope& scope = {});
// The value of a set element; fails, saying so, when it is not set.
const std::string& element_value(const Array_Ref& ref);

// ---- assignments

// The variable a target names: the substituted name, or the element's name.
std::string target_name(const tp_target& target);
void assign(const tp_target& target, const std::string& text);
// target op value: the value alone for EQUALS, else combined with the target's number.
void assign_number(const tp_target& target, assign_op op, const tp_expr& value, const value_scope& scope = {});

// ---- matches

// The body of a MATCH that runs, or none: the subject is the value of the
// variable it names, else its substituted text; an option (substituted)
// matches when equal to it in any letter case, or as the same number; the
// first arm with a matching option whose WHEN value (if any) holds runs, else
// the DEFAULT body.
template <class T>
const std::vector<T>* matching_body(const std::string& subject, const std::vector<Match_Arm<T>>& arms,
                                    const std::vector<T>& otherwise, const value_scope& scope = {});

// ---- the atoms that look beyond the variables (tp_condition.cpp)

bool file_exists(const std::string& file);
bool file_size_is(const std::string& file, long long size);
bool file_md5_matches(const std::string& file, const std::string& checksum);
bool file_contains(const std::string& file, const std::string& pattern);
bool exists_in_game(const Load::game& game, const std::string& resource);
// The id of the game (bg1, soa, tob, iwd, iwd2, pst, bgee, bg2ee, iwdee, pstee), found once per run.
std::optional<std::string> detected_game(const Load::game& game);
// Some word of the list names the game (GAME_IS) or its engine (ENGINE_IS).
bool game_is(const Load::game* game, const std::string& words, bool engine);

}  // namespace Tp
