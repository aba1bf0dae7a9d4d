// The TP2 grammar's values, and the targets and texts of assignments.
#include "install/dparser_tp_grammar.h"

#include <algorithm>

#include "base/error.h"

namespace Dparser {

using Dlexer::Tok;

namespace {

// Binding strength of a value's two-operand operators (and of the
// conditional, level 8); higher binds tighter. -1 for a token that is no such
// operator.
int value_level(Tok k) {
  switch (k) {
    case Tok::AND: return 0;
    case Tok::OR: return 1;
    case Tok::BOR:
    case Tok::BXOR: return 2;
    case Tok::BAND: return 3;
    case Tok::BLSHIFT:
    case Tok::BRSHIFT: return 4;
    case Tok::PLUS:
    case Tok::MINUS: return 5;
    case Tok::TIMES:
    case Tok::DIVIDE:
    case Tok::MODULO: return 6;
    case Tok::POWER: return 7;
    case Tok::QUESTION: return 8;
    case Tok::EQUALS:
    case Tok::EQUALSEQUALS:
    case Tok::NOT_EQUAL:
    case Tok::GT:
    case Tok::GTE:
    case Tok::LT:
    case Tok::LTE: return 9;
    default: return -1;
  }
}

constexpr int power_level = 7;

Tp::tp_expr binary(Tok op, Tp::tp_expr left, Tp::tp_expr right) {
  Tp::box<Tp::tp_expr> l(std::move(left)), r(std::move(right));
  switch (op) {
    case Tok::PLUS: return {Tp::Add{std::move(l), std::move(r)}};
    case Tok::MINUS: return {Tp::Sub{std::move(l), std::move(r)}};
    case Tok::TIMES: return {Tp::Mult{std::move(l), std::move(r)}};
    case Tok::DIVIDE: return {Tp::Div{std::move(l), std::move(r)}};
    case Tok::EQUALS:
    case Tok::EQUALSEQUALS: return {Tp::Equal{std::move(l), std::move(r)}};
    case Tok::AND: return {Tp::And{std::move(l), std::move(r)}};
    case Tok::OR: return {Tp::Or{std::move(l), std::move(r)}};
    case Tok::GT: return {Tp::Greater{std::move(l), std::move(r)}};
    case Tok::GTE: return {Tp::Greater_Equal{std::move(l), std::move(r)}};
    case Tok::LT: return {Tp::Less{std::move(l), std::move(r)}};
    case Tok::LTE: return {Tp::Less_Equal{std::move(l), std::move(r)}};
    case Tok::NOT_EQUAL: return {Tp::Not_Equal{std::move(l), std::move(r)}};
    case Tok::BAND: return {Tp::Band{std::move(l), std::move(r)}};
    case Tok::BOR: return {Tp::Bor{std::move(l), std::move(r)}};
    case Tok::BXOR: return {Tp::Bxor{std::move(l), std::move(r)}};
    case Tok::BLSHIFT: return {Tp::Blshift{std::move(l), std::move(r)}};
    case Tok::BRSHIFT: return {Tp::Brshift{std::move(l), std::move(r)}};
    case Tok::MODULO: return {Tp::Modulo{std::move(l), std::move(r)}};
    default: return {Tp::Power{std::move(l), std::move(r)}};
  }
}

bool is_string_op(Tok k) {
  switch (k) {
    case Tok::STRING_EQUAL:
    case Tok::STRING_EQUAL_CASE:
    case Tok::STRING_COMPARE:
    case Tok::STRING_COMPARE_CASE:
    case Tok::STRING_MATCHES_REGEXP:
    case Tok::STRING_CONTAINS_REGEXP: return true;
    default: return false;
  }
}

Tp::tp_expr string_comparison(Tok op, Tp::str_operand left, Tp::str_operand right) {
  switch (op) {
    case Tok::STRING_EQUAL: return {Tp::String_Equal{std::move(left), std::move(right)}};
    case Tok::STRING_EQUAL_CASE: return {Tp::String_Equal_Case{std::move(left), std::move(right)}};
    case Tok::STRING_COMPARE: return {Tp::String_Compare{std::move(left), std::move(right)}};
    case Tok::STRING_COMPARE_CASE: return {Tp::String_Compare_Case{std::move(left), std::move(right)}};
    case Tok::STRING_MATCHES_REGEXP: return {Tp::String_Matches_Regexp{std::move(left), std::move(right)}};
    default: return {Tp::String_Contains_Regexp{std::move(left), std::move(right)}};
  }
}

// The leaf a lone operand stands for.
Tp::tp_expr leaf_of(Tp::str_operand operand) {
  if (auto* text = std::get_if<std::string>(&operand)) return {Tp::Value{std::move(*text)}};
  if (auto* e = std::get_if<Tp::Eval>(&operand)) return {std::move(*e)};
  return {std::get<Tp::Array_Ref>(std::move(operand))};
}

}  // namespace

int tp_grammar::deeper(int a, int b, int c) {
  int d = 1 + std::max({a, b, c});
  if (d > max_tree_depth) throw Util::Stack_overflow();
  return d;
}

// ---------------------------------------------------------------------------
// Values, loosest first: AND (&&); OR (||); BOR, BXOR; BAND; BLSHIFT, BRSHIFT;
// PLUS, MINUS; TIMES, DIVIDE, MODULO; POWER; the conditional; the
// comparisons; prefix NOT (!), BNOT and MINUS. Every operator groups to the
// left but POWER, which groups to the right.

// value: STRING | LPAREN value RPAREN | value op value | NOT value | BNOT value | MINUS value
//      | value QUESTION value COLON value | array_ref | EVAL STRING | sop string_op sop
//      | VARIABLE_IS_SET STRING | IS_AN_INT STRING | GAME_IS STRING | ENGINE_IS STRING
//      | MOD_IS_INSTALLED STRING STRING | FILE_EXISTS STRING | FILE_EXISTS_IN_GAME STRING
//      | FILE_SIZE STRING STRING | FILE_MD5 STRING STRING | FILE_CONTAINS STRING STRING
Tp::tp_expr tp_grammar::value() { return value_at(0).expr; }

// The operators of level min_level and tighter (precedence climbing: an
// operator's right operand holds only tighter operators, or its own for
// POWER). The conditional takes any value between QUESTION and COLON and a
// tighter one after.
tp_grammar::expr_node tp_grammar::value_at(int min_level) {
  expr_node left = value_unary();
  for (;;) {
    int level = value_level(r_.peek().kind);
    if (level < min_level) return left;
    Tok op = r_.next().kind;
    if (op == Tok::QUESTION) {
      expr_node then_value = [&] {
        nest guard(depth_);
        return value_at(0);
      }();
      r_.expect(Tok::COLON);
      expr_node else_value = value_at(level + 1);
      int d = deeper(left.depth, then_value.depth, else_value.depth);
      left = {{Tp::Cond{std::move(left.expr), std::move(then_value.expr), std::move(else_value.expr)}}, d};
    } else {
      expr_node right = [&] {
        if (level != power_level) return value_at(level + 1);
        nest guard(depth_);  // the right grouping recurses
        return value_at(level);
      }();
      int d = deeper(left.depth, right.depth);
      left = {binary(op, std::move(left.expr), std::move(right.expr)), d};
    }
  }
}

// NOT value | BNOT value | MINUS value, binding tightest
tp_grammar::expr_node tp_grammar::value_unary() {
  Tok k = r_.peek().kind;
  if (k != Tok::NOT && k != Tok::BNOT && k != Tok::MINUS) return value_primary();
  r_.next();
  nest guard(depth_);
  expr_node operand = value_unary();
  int d = deeper(operand.depth);
  Tp::box<Tp::tp_expr> o(std::move(operand.expr));
  if (k == Tok::NOT) return {{Tp::Not{std::move(o)}}, d};
  if (k == Tok::BNOT) return {{Tp::Bnot{std::move(o)}}, d};
  return {{Tp::Minus{std::move(o)}}, d};
}

// The atoms: leaves, parentheses, elements, EVAL, the string comparisons and the named predicates.
tp_grammar::expr_node tp_grammar::value_primary() {
  if (std::optional<Tp::str_operand> left = string_operand()) {
    if (!is_string_op(r_.peek().kind)) return {leaf_of(std::move(*left)), 1};
    Tok op = r_.next().kind;
    std::optional<Tp::str_operand> right = string_operand();
    if (!right) r_.syntax_error();
    return {string_comparison(op, std::move(*left), std::move(*right)), 1};
  }
  switch (r_.next().kind) {
    case Tok::LPAREN: {
      nest guard(depth_);
      expr_node inner = value_at(0);
      r_.expect(Tok::RPAREN);
      return inner;
    }
    case Tok::VARIABLE_IS_SET: return {{Tp::Variable_Is_Set{r_.expect_string()}}, 1};
    case Tok::IS_AN_INT: return {{Tp::Is_An_Int{r_.expect_string()}}, 1};
    case Tok::GAME_IS: return {{Tp::Game_Is{r_.expect_string()}}, 1};
    case Tok::ENGINE_IS: return {{Tp::Engine_Is{r_.expect_string()}}, 1};
    case Tok::MOD_IS_INSTALLED: {
      std::string file = r_.expect_string();
      return {{Tp::Mod_Is_Installed{std::move(file), r_.expect_string()}}, 1};
    }
    case Tok::FILE_EXISTS: return {{Tp::File_Exists{r_.expect_string()}}, 1};
    case Tok::FILE_MD5: {
      std::string file = r_.expect_string();
      return {{Tp::File_MD5{std::move(file), r_.expect_string()}}, 1};
    }
    case Tok::FILE_EXISTS_IN_GAME: return {{Tp::File_Exists_In_Game{r_.expect_string()}}, 1};
    case Tok::FILE_SIZE: {
      std::string file = r_.expect_string();
      return {{Tp::File_Size{std::move(file), long_word()}}, 1};
    }
    case Tok::FILE_CONTAINS: {
      std::string file = r_.expect_string();
      return {{Tp::File_Contains{std::move(file), r_.expect_string()}}, 1};
    }
    default: r_.syntax_error();
  }
}

// sop: STRING | EVAL STRING | array_ref; nothing when none stands here.
std::optional<Tp::str_operand> tp_grammar::string_operand() {
  switch (r_.peek().kind) {
    case Tok::STRING: return Tp::str_operand{r_.next().text};
    case Tok::EVAL: r_.next(); return Tp::str_operand{Tp::Eval{r_.expect_string()}};
    case Tok::DOLLAR: return Tp::str_operand{array_ref()};
    default: return std::nullopt;
  }
}

// array_ref: DOLLAR STRING LPAREN key_list RPAREN; key_list: STRING | STRING key_list
Tp::Array_Ref tp_grammar::array_ref() {
  r_.expect(Tok::DOLLAR);
  Tp::Array_Ref ref;
  ref.array = r_.expect_string();
  r_.expect(Tok::LPAREN);
  ref.keys.push_back(r_.expect_string());
  while (r_.at(Tok::STRING)) ref.keys.push_back(r_.next().text);
  r_.expect(Tok::RPAREN);
  return ref;
}

// target: STRING | array_ref
Tp::tp_target tp_grammar::target() {
  if (!r_.at(Tok::DOLLAR)) return Tp::tp_target(r_.expect_string());
  Tp::Array_Ref ref = array_ref();
  return Tp::tp_target(std::move(ref.array), std::move(ref.keys));
}

// assign_op: EQUALS | PLUS_EQUALS | MINUS_EQUALS | TIMES_EQUALS | DIVIDE_EQUALS
Tp::assign_op tp_grammar::assign_op() {
  switch (r_.next().kind) {
    case Tok::EQUALS: return Tp::assign_op::Equals;
    case Tok::PLUS_EQUALS: return Tp::assign_op::Plus_Equals;
    case Tok::MINUS_EQUALS: return Tp::assign_op::Minus_Equals;
    case Tok::TIMES_EQUALS: return Tp::assign_op::Times_Equals;
    case Tok::DIVIDE_EQUALS: return Tp::assign_op::Divide_Equals;
    default: r_.syntax_error();
  }
}

// str_value: STRING | EVAL STRING | TRANS_REF | array_ref
Tp::str_value tp_grammar::str_value() {
  switch (r_.peek().kind) {
    case Tok::STRING: return Tp::str_value{r_.next().text};
    case Tok::EVAL: r_.next(); return Tp::str_value{Tp::Eval{r_.expect_string()}};
    case Tok::TRANS_REF: return Tp::str_value{Tp::Trans_Ref{r_.next().number}};
    case Tok::DOLLAR: return Tp::str_value{array_ref()};
    default: r_.syntax_error();
  }
}

}  // namespace Dparser
