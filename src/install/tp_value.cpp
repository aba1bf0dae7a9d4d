// The value evaluator: leaves by the leaf rule, the arithmetic, bitwise and
// comparison operators, the string comparisons and the variable predicates;
// and the targets of assignments.
#include "install/tp_value.h"

#include <climits>

#include "base/error.h"
#include "base/format.h"
#include "base/int_text.h"
#include "base/output.h"
#include "base/regex.h"
#include "game/load.h"
#include "install/tp_log.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

namespace {

// Signed overflow is undefined in C++, so the operators go through bits_of, compute unsigned
// modulo 2^32 and come back here: 2147483647 + 1 becomes 0x80000000, read as -2147483648.
std::int32_t wrap(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
std::uint32_t bits_of(std::int32_t v) { return static_cast<std::uint32_t>(v); }

std::int32_t divide(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  if (a == INT32_MIN && b == -1) return INT32_MIN;  // the quotient does not fit: no trap
  return a / b;
}

// a multiplied b times, by squaring: the same low 32 bits.
std::int32_t power(std::int32_t a, std::int32_t b) {
  // Without this exit the cast below would turn a negative exponent into a huge positive one.
  if (b < 0) return 0;
  std::uint32_t result = 1, base = bits_of(a);
  // Each turn uses one bit of the exponent while base runs through a, a^2, a^4 and so on. For 3 to
  // the power 5 (binary 101), result goes 1, 3, then, with base at 81, 243. An exponent of 0 skips
  // the loop and gives 1.
  for (auto e = static_cast<std::uint32_t>(b); e != 0; e >>= 1) {
    if (e & 1) result *= base;
    base *= base;
  }
  return wrap(result);
}

// The case folding of the pattern engine: A to Z and the Latin-1 capitals.
unsigned char fold(unsigned char c) {
  // Byte 215 is the multiplication sign, which lies among the Latin-1 capitals but has no small
  // letter 32 places up.
  if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 222 && c != 215)) return static_cast<unsigned char>(c + 32);
  return c;
}

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  return out;
}

std::int32_t sign_of_compare(const std::string& a, const std::string& b) {
  int c = a.compare(b);  // by byte values
  // compare promises only the sign of its result, so it is brought to exactly -1, 0 or 1, because
  // scripts see it as a number.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// May give null: callers that can work without a game use this, those that cannot use needed_game,
// which throws.
const Load::game* game_of(const value_scope& scope) {
  if (scope.game) return scope.game;
  return Load::state.current_game ? &*Load::state.current_game : nullptr;
}

const Load::game& needed_game(const value_scope& scope) {
  const Load::game* g = game_of(scope);
  if (!g) throw Util::Failure("no game loaded");
  return *g;
}

[[noreturn]] void cannot_convert(const value_scope& scope, const std::string& s, const std::string& t) {
  // quiet silences only the message; the failure is thrown either way, so callers must still
  // expect it.
  if (!scope.quiet) Util::to_console_and_log("ERROR: cannot convert ~%s~ (or ~%s~) to an integer\n", s, t);
  throw Util::Failure("Int32.of_string");
}

// The leaf rule, with the substituted text for the message when it fails.
std::optional<std::int32_t> leaf(const std::string& s, std::string& substituted) {
  // The whole of s is tried as a variable name before anything is substituted. If a holds "b" and
  // b holds "7", leaf "a" gives substituted "b", which is no number, so b is looked up and the
  // result is 7. The chain stops there: if b held the name of a third variable, nothing would be
  // returned.
  const std::string* value = Var::find(s);
  substituted = value ? *value : Var::substitute(s);
  if (std::optional<std::int32_t> n = int32_of_string(substituted)) return n;
  if (const std::string* named = Var::find(substituted)) return int32_of_string(*named);
  return std::nullopt;
}

std::int32_t leaf_value(const std::string& s, const value_scope& scope) {
  std::string t;
  if (std::optional<std::int32_t> n = leaf(s, t)) return *n;
  cannot_convert(scope, s, t);
}

std::vector<std::string> substituted_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  out.reserve(keys.size());
  for (const std::string& k : keys) out.push_back(Var::substitute_vars(k));
  return out;
}

// The result refers to the variable's stored text, so use it or copy it before variables are
// changed.
const std::string& element(const Array_Ref& ref, const value_scope& scope) {
  std::string name = Var::element_name(ref.array, substituted_keys(ref.keys));
  const std::string* value = Var::find(name);
  if (!value) {
    if (!scope.quiet) Util::to_console_and_log("ERROR: array element [%s] is not set\n", name);
    throw Util::Failure("unset array element");
  }
  return *value;
}

std::int32_t element_number(const Array_Ref& ref, const value_scope& scope) {
  const std::string& value = element(ref, scope);
  // Stricter than a leaf: the element's text must itself be a number and is not tried as the name
  // of another variable.
  if (std::optional<std::int32_t> n = int32_of_string(value)) return *n;
  cannot_convert(scope, Var::element_name(ref.array, substituted_keys(ref.keys)), value);
}

template <string_op Op>
std::int32_t compare_strings(const String_Op<Op>& e) {
  std::string a = operand_text(e.left);
  std::string b = operand_text(e.right);
  // The results differ in sense: the two equality tests give 1 for equal texts, while the
  // comparisons and both regexp tests give 0 for equal or matching ones.
  switch (Op) {
    case string_op::String_Equal: return a == b;
    case string_op::String_Equal_Case: return folded(a) == folded(b);
    case string_op::String_Compare: return sign_of_compare(a, b);
    case string_op::String_Compare_Case: return sign_of_compare(folded(a), folded(b));
    case string_op::String_Matches_Regexp: {
      Regex::Pattern p = Regex::compile_case_fold(b);
      // The match must start at 0 and also reach the end of the text: pattern "ab" matches the
      // start of "abc" but ends at 2, not 3, so the result is 1.
      return p.match_at(a, 0) && p.match_end() == a.size() ? 0 : 1;
    }
    case string_op::String_Contains_Regexp: {
      Regex::Pattern p = Regex::compile_case_fold(b);
      return p.find_forward(a, 0) ? 0 : 1;
    }
  }
  return 0;
}

// std::visit picks the overload for the node's type, and the operators call eval again on their
// operands, so one scope serves the whole tree. The scope is held by reference and must outlive
// the evaluator. A node type that no overload accepts does not compile.
struct evaluator {
  const value_scope& scope;

  std::int32_t eval(const tp_expr& e) const { return std::visit(*this, e.node); }

  std::int32_t operator()(const Value& v) const { return leaf_value(v.text, scope); }
  std::int32_t operator()(const Not& n) const { return eval(*n.operand) == 0 ? 1 : 0; }
  std::int32_t operator()(const Bnot& n) const { return wrap(~bits_of(eval(*n.operand))); }
  std::int32_t operator()(const Minus& n) const { return wrap(0u - bits_of(eval(*n.operand))); }
  // The right operand is not evaluated when the left is 0, so a test on the left can guard a value
  // on the right that would fail to convert.
  std::int32_t operator()(const And& e) const { return eval(*e.left) != 0 && eval(*e.right) != 0; }
  std::int32_t operator()(const Or& e) const { return eval(*e.left) != 0 || eval(*e.right) != 0; }
  std::int32_t operator()(const Cond& c) const {
    // Only the chosen branch is evaluated; the other may hold something that would fail.
    return eval(*c.condition) != 0 ? eval(*c.then_value) : eval(*c.else_value);
  }
  template <binary_op Op>
  std::int32_t operator()(const Binary<Op>& e) const {
    // Separate statements fix the order, left first. Both sides are evaluated here, so a failing
    // right operand fails the expression whatever the left one is.
    std::int32_t a = eval(*e.left);
    std::int32_t b = eval(*e.right);
    switch (Op) {
      case binary_op::Add: return wrap(bits_of(a) + bits_of(b));
      case binary_op::Sub: return wrap(bits_of(a) - bits_of(b));
      case binary_op::Mult: return wrap(bits_of(a) * bits_of(b));
      case binary_op::Div: return divide(a, b);
      // Built on divide, so the remainder takes the sign of the left operand: -7 and 3 give -7 -
      // (-2 * 3) = -1. It also avoids the undefined case of the most negative value with -1, which
      // comes out as 0.
      case binary_op::Modulo: return b == 0 ? 0 : wrap(bits_of(a) - bits_of(divide(a, b)) * bits_of(b));
      case binary_op::Power: return power(a, b);
      case binary_op::Equal: return a == b;
      case binary_op::Not_Equal: return a != b;
      case binary_op::Greater: return a > b;
      case binary_op::Greater_Equal: return a >= b;
      case binary_op::Less: return a < b;
      case binary_op::Less_Equal: return a <= b;
      case binary_op::Band: return wrap(bits_of(a) & bits_of(b));
      case binary_op::Bor: return wrap(bits_of(a) | bits_of(b));
      case binary_op::Bxor: return wrap(bits_of(a) ^ bits_of(b));
      // C++ leaves shifts by a negative count or by 32 and more undefined, so those give 0.
      case binary_op::Blshift: return b >= 0 && b < 32 ? wrap(bits_of(a) << b) : 0;
      // The shift works on unsigned bits and fills with zeros: -8 shifted by 1 gives 2147483644,
      // not -4.
      case binary_op::Brshift: return b >= 0 && b < 32 ? wrap(bits_of(a) >> b) : 0;
      default: return 0;  // And and Or have their own overloads
    }
  }
  std::int32_t operator()(const Array_Ref& r) const { return element_number(r, scope); }
  // The text is substituted once here, and the result then passes through the full leaf rule,
  // which may look it up as a variable.
  std::int32_t operator()(const Eval& e) const { return leaf_value(Var::substitute_vars(e.text), scope); }
  template <string_op Op>
  std::int32_t operator()(const String_Op<Op>& e) const {
    return compare_strings(e);
  }
  std::int32_t operator()(const Variable_Is_Set& v) const { return Var::is_set(Var::substitute_vars(v.name)); }
  std::int32_t operator()(const Is_An_Int& v) const {
    try {
      // leaf_number prints nothing when the text is no number, and a Util::Error raised on the way
      // also counts as "not an integer".
      return leaf_number(v.text).has_value();
    } catch (const Util::Error&) {
      return 0;
    }
  }
  // With no game loaded, game_is receives null here instead of the evaluation failing, unlike the
  // resource test further down.
  std::int32_t operator()(const Game_Is& g) const { return game_is(game_of(scope), g.games, false); }
  std::int32_t operator()(const Engine_Is& g) const { return game_is(game_of(scope), g.engines, true); }
  std::int32_t operator()(const Mod_Is_Installed& m) const {
    // The component goes through the leaf rule after substitution, so it may name a variable; text
    // that gives no number fails the evaluation.
    return already_installed(Var::substitute_vars(m.file), leaf_value(Var::substitute_vars(m.component), scope));
  }
  std::int32_t operator()(const File_MD5& f) const {
    return file_md5_matches(Var::substitute_vars(f.file), f.checksum);
  }
  std::int32_t operator()(const File_Exists& f) const { return file_exists(Var::substitute_vars(f.file)); }
  std::int32_t operator()(const File_Exists_In_Game& f) const {
    return exists_in_game(needed_game(scope), Var::substitute_vars(f.resource));
  }
  std::int32_t operator()(const File_Size& f) const { return file_size_is(Var::substitute_vars(f.file), f.size); }
  std::int32_t operator()(const File_Contains& f) const {
    return file_contains(Var::substitute_vars(f.file), f.pattern);
  }
};

std::string translation_text(int number, const value_scope& scope) {
  Dlg::tlk_string v = Dc::follow_translations(Dlg::Trans_string{number});
  // A literal text needs no game; only a string-table number reaches needed_game below and can
  // fail for lack of one.
  if (const auto* literal = std::get_if<Dlg::Local_string>(&v)) return literal->entry.male;
  long long index = std::get<Dlg::Tlk_index>(v).index;
  const Load::game& game = needed_game(scope);
  // An index outside the table gives a placeholder text instead of a failure: with 100 entries, 99
  // is the last good index, and -1 and 100 both give the placeholder.
  if (index < 0 || static_cast<unsigned long long>(index) >= game.dialog.size())
    return Util::format("<Invalid Strref %d>", index);
  return game.dialog[static_cast<std::size_t>(index)].text;
}

}  // namespace

std::optional<std::int32_t> int32_of_string(std::string_view t) {
  if (std::optional<long long> n = Util::int_of_string(t, 32)) return static_cast<std::int32_t>(*n);
  return std::nullopt;
}

std::int32_t eval_expr(const tp_expr& e, const value_scope& scope) { return evaluator{scope}.eval(e); }

std::optional<std::int32_t> leaf_number(const std::string& s) {
  std::string t;
  return leaf(s, t);
}

std::string operand_text(const str_operand& operand) {
  if (const auto* text = std::get_if<std::string>(&operand)) return Var::substitute_vars(*text);
  // The second pass works on the result of the first, so references that come out of a variable's
  // value are replaced too.
  if (const auto* e = std::get_if<Eval>(&operand)) return Var::substitute_vars(Var::substitute_vars(e->text));
  return element_value(std::get<Array_Ref>(operand));
}

std::string str_value_text(const str_value& value, const value_scope& scope) {
  if (const auto* text = std::get_if<std::string>(&value)) return Var::substitute_vars(*text);
  if (const auto* e = std::get_if<Eval>(&value)) return Var::substitute_vars(Var::substitute_vars(e->text));
  // The translation's own text is substituted once, so variables mentioned in it are filled in.
  if (const auto* t = std::get_if<Trans_Ref>(&value)) return Var::substitute_vars(translation_text(t->number, scope));
  return element_value(std::get<Array_Ref>(value));
}

const std::string& element_value(const Array_Ref& ref) { return element(ref, {}); }

std::string target_name(const tp_target& target) {
  // Only the keys are substituted for an element, not the array's name. assign treats its target
  // the same way, and the two must agree for this name to be the variable written.
  if (target.is_element()) return Var::element_name(target.name, substituted_keys(target.keys));
  return Var::substitute_vars(target.name);
}

void assign(const tp_target& target, const std::string& text) {
  if (target.is_element())
    Var::set_element(target.name, substituted_keys(target.keys), text);
  else
    Var::set_string(Var::substitute_vars(target.name), text);
}

void assign_number(const tp_target& target, assign_op op, const tp_expr& value, const value_scope& scope) {
  // The value is evaluated before the target is read, and the target is written last, so a failure
  // in either leaves the target as it was.
  std::int32_t v = eval_expr(value, scope);
  // Plain assignment skips reading the target, which may then be unset or hold text; the other
  // operators need a number there and fail without one.
  if (op != assign_op::Equals) {
    std::int32_t current = target.is_element() ? element_number(Array_Ref{target.name, target.keys}, scope)
                                               : leaf_value(Var::substitute_vars(target.name), scope);
    switch (op) {
      case assign_op::Plus_Equals: v = wrap(bits_of(current) + bits_of(v)); break;
      case assign_op::Minus_Equals: v = wrap(bits_of(current) - bits_of(v)); break;
      case assign_op::Times_Equals: v = wrap(bits_of(current) * bits_of(v)); break;
      case assign_op::Divide_Equals: v = divide(current, v); break;
      case assign_op::Equals: break;
    }
  }
  // The result is stored as decimal text: adding 1 to a target holding "0x10" leaves "17".
  assign(target, std::to_string(v));
}

template <class T>
const std::vector<T>* matching_body(const std::string& subject, const std::vector<Match_Arm<T>>& arms,
                                    const std::vector<T>& otherwise, const value_scope& scope) {
  // The returned pointer refers to a body inside the caller's arms or to its default, so it lasts
  // only as long as those do, and it is not null.
  const std::string* value = Var::find(subject);
  std::string s = value ? *value : Var::substitute_vars(subject);
  std::string folded_subject = folded(s);
  std::optional<std::int32_t> number = int32_of_string(s);
  for (const Match_Arm<T>& arm : arms) {
    bool matches = false;
    for (const std::string& written : arm.options) {
      std::string option = Var::substitute_vars(written);
      std::optional<std::int32_t> n = int32_of_string(option);
      // The number test lets differently written options match: subject "16" matches option
      // "0x10".
      if (folded(option) == folded_subject || (n && number && *n == *number)) {
        matches = true;
        break;
      }
    }
    // WHEN is evaluated only once an option has matched; if it gives 0, the search goes on with
    // the next arm instead of jumping to the default.
    if (matches && (!arm.when || eval_expr(*arm.when, scope) != 0)) return &arm.body;
  }
  return &otherwise;
}

// The template's body is in this source file, so each element type used elsewhere needs its own
// instantiation here, or linking fails.
template const std::vector<tp_patch>* matching_body(const std::string&, const std::vector<Match_Arm<tp_patch>>&,
                                                    const std::vector<tp_patch>&, const value_scope&);
template const std::vector<tp_action>* matching_body(const std::string&, const std::vector<Match_Arm<tp_action>>&,
                                                     const std::vector<tp_action>&, const value_scope&);

}  // namespace Tp
