// The TP2 grammar's conditions, copy conditions, patches and values.
#include <algorithm>

#include "base/error.h"
#include "install/dparser_tp_grammar.h"

namespace Dparser {

using Dlexer::Tok;

namespace {

// Binding strength of a value's two-operand operators (and of the conditional,
// level 4); higher binds tighter. -1 for a token that is no such operator.
int value_level(Tok k) {
  switch (k) {
    case Tok::AND: return 0;
    case Tok::OR: return 1;
    case Tok::PLUS: case Tok::MINUS: return 2;
    case Tok::TIMES: case Tok::DIVIDE: return 3;
    case Tok::QUESTION: return 4;
    case Tok::EQUALS: case Tok::GT: case Tok::GTE: case Tok::LT: case Tok::LTE: return 5;
    default: return -1;
  }
}

Tp::tp_expr binary(Tok op, Tp::tp_expr left, Tp::tp_expr right) {
  Tp::box<Tp::tp_expr> l(std::move(left)), r(std::move(right));
  switch (op) {
    case Tok::PLUS: return {Tp::Add{std::move(l), std::move(r)}};
    case Tok::MINUS: return {Tp::Sub{std::move(l), std::move(r)}};
    case Tok::TIMES: return {Tp::Mult{std::move(l), std::move(r)}};
    case Tok::DIVIDE: return {Tp::Div{std::move(l), std::move(r)}};
    case Tok::EQUALS: return {Tp::Equal{std::move(l), std::move(r)}};
    case Tok::AND: return {Tp::And{std::move(l), std::move(r)}};
    case Tok::OR: return {Tp::Or{std::move(l), std::move(r)}};
    case Tok::GT: return {Tp::Greater{std::move(l), std::move(r)}};
    case Tok::GTE: return {Tp::Greater_Equal{std::move(l), std::move(r)}};
    case Tok::LT: return {Tp::Less{std::move(l), std::move(r)}};
    default: return {Tp::Less_Equal{std::move(l), std::move(r)}};
  }
}

// The depth of a node over children of the given depths; too deep a tree is refused.
int deeper(int a, int b = 0, int c = 0) {
  int d = 1 + std::max({a, b, c});
  if (d > tp_grammar::max_tree_depth) throw Util::Stack_overflow();
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conditions: AND binds loosest, then OR, then prefix NOT.

// condition: LPAREN condition RPAREN | condition AND condition | condition OR condition
//          | NOT condition | FILE_EXISTS STRING | FILE_MD5 STRING STRING
//          | FILE_EXISTS_IN_GAME STRING | FILE_SIZE STRING STRING | FILE_CONTAINS STRING STRING
Tp::tp_condition tp_grammar::condition() { return condition_and().condition; }

// condition AND condition, grouped to the left
tp_grammar::condition_node tp_grammar::condition_and() {
  condition_node left = condition_or();
  while (r_.accept(Tok::AND)) {
    condition_node right = condition_or();
    int d = deeper(left.depth, right.depth);
    left = {{Tp::Cond_And{std::move(left.condition), std::move(right.condition)}}, d};
  }
  return left;
}

// condition OR condition, grouped to the left
tp_grammar::condition_node tp_grammar::condition_or() {
  condition_node left = condition_not();
  while (r_.accept(Tok::OR)) {
    condition_node right = condition_not();
    int d = deeper(left.depth, right.depth);
    left = {{Tp::Cond_Or{std::move(left.condition), std::move(right.condition)}}, d};
  }
  return left;
}

// NOT condition
tp_grammar::condition_node tp_grammar::condition_not() {
  if (!r_.accept(Tok::NOT)) return condition_primary();
  nest guard(depth_);
  condition_node operand = condition_not();
  int d = deeper(operand.depth);
  return {{Tp::Cond_Not{std::move(operand.condition)}}, d};
}

// LPAREN condition RPAREN and the file tests
tp_grammar::condition_node tp_grammar::condition_primary() {
  switch (r_.next().kind) {
    case Tok::LPAREN: {
      nest guard(depth_);
      condition_node inner = condition_and();
      r_.expect(Tok::RPAREN);
      return inner;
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

// copy_conditions: (empty) | IF STRING copy_conditions | UNLESS STRING copy_conditions
//                | IF_SIZE_IS STRING copy_conditions | IF_EVAL value copy_conditions
std::vector<Tp::tp_copy_condition> tp_grammar::copy_conditions() {
  std::vector<Tp::tp_copy_condition> out;
  for (;;) {
    switch (r_.peek().kind) {
      case Tok::IF: r_.next(); out.push_back(Tp::If{r_.expect_string()}); break;
      case Tok::UNLESS: r_.next(); out.push_back(Tp::Unless{r_.expect_string()}); break;
      case Tok::IF_SIZE_IS: r_.next(); out.push_back(Tp::If_Size_Is{long_word()}); break;
      case Tok::IF_EVAL: r_.next(); out.push_back(Tp::If_Eval{value()}); break;
      default: return out;
    }
  }
}

// ---------------------------------------------------------------------------
// Patches

bool tp_grammar::at_patch() {
  switch (r_.peek().kind) {
    case Tok::SAY: case Tok::REPLACE: case Tok::REPLACE_TEXTUALLY: case Tok::REPLACE_BCS_BLOCK:
    case Tok::REPLACE_BCS_BLOCK_REGEXP: case Tok::APPLY_BCS_PATCH: case Tok::READ_BYTE: case Tok::READ_SHORT:
    case Tok::READ_LONG: case Tok::WRITE_BYTE: case Tok::WRITE_SHORT: case Tok::WRITE_LONG: case Tok::WRITE_ASCII:
    case Tok::INSERT_BYTES: case Tok::DELETE_BYTES: case Tok::SET: case Tok::WHILE: case Tok::SET_2DA_ENTRY:
      return true;
    default:
      return false;
  }
}

// patches: (empty) | patch patches
std::vector<Tp::tp_patch> tp_grammar::patches() {
  return list(patch_stack_, [&] { return at_patch(); }, [&] { return patch(); });
}

// patch: one alternative per patch keyword (see the cases).
Tp::tp_patch tp_grammar::patch() {
  switch (r_.next().kind) {
    case Tok::SAY: {
      // SAY value text
      Tp::tp_expr offset = value();
      return {Tp::Say{std::move(offset), text(r_)}};
    }
    case Tok::REPLACE: {
      // REPLACE STRING text
      std::string search = r_.expect_string();
      return {Tp::Replace{std::move(search), text(r_)}};
    }
    case Tok::REPLACE_TEXTUALLY: {
      // REPLACE_TEXTUALLY STRING STRING
      std::string search = r_.expect_string();
      return {Tp::Replace_Textually{std::move(search), r_.expect_string()}};
    }
    case Tok::REPLACE_BCS_BLOCK: {
      // REPLACE_BCS_BLOCK STRING STRING
      std::string old_file = r_.expect_string();
      return {Tp::Replace_Bcs_Block{std::move(old_file), r_.expect_string()}};
    }
    case Tok::REPLACE_BCS_BLOCK_REGEXP: {
      // REPLACE_BCS_BLOCK_REGEXP STRING STRING
      std::string pattern_file = r_.expect_string();
      return {Tp::Replace_Bcs_Block_Regexp{std::move(pattern_file), r_.expect_string()}};
    }
    // APPLY_BCS_PATCH STRING
    case Tok::APPLY_BCS_PATCH: return {Tp::Apply_Bcs_Patch{r_.expect_string()}};
    // READ_BYTE value STRING | READ_SHORT value STRING | READ_LONG value STRING
    case Tok::READ_BYTE: {
      Tp::tp_expr offset = value();
      return {Tp::Read_Byte{std::move(offset), r_.expect_string()}};
    }
    case Tok::READ_SHORT: {
      Tp::tp_expr offset = value();
      return {Tp::Read_Short{std::move(offset), r_.expect_string()}};
    }
    case Tok::READ_LONG: {
      Tp::tp_expr offset = value();
      return {Tp::Read_Long{std::move(offset), r_.expect_string()}};
    }
    // WRITE_BYTE value value | WRITE_SHORT value value | WRITE_LONG value value
    case Tok::WRITE_BYTE: {
      Tp::tp_expr offset = value();
      return {Tp::Write_Byte{std::move(offset), value()}};
    }
    case Tok::WRITE_SHORT: {
      Tp::tp_expr offset = value();
      return {Tp::Write_Short{std::move(offset), value()}};
    }
    case Tok::WRITE_LONG: {
      Tp::tp_expr offset = value();
      return {Tp::Write_Long{std::move(offset), value()}};
    }
    case Tok::WRITE_ASCII: {
      // WRITE_ASCII value STRING
      Tp::tp_expr offset = value();
      return {Tp::Write_Ascii{std::move(offset), r_.expect_string()}};
    }
    // INSERT_BYTES value value | DELETE_BYTES value value
    case Tok::INSERT_BYTES: {
      Tp::tp_expr offset = value();
      return {Tp::Insert_Bytes{std::move(offset), value()}};
    }
    case Tok::DELETE_BYTES: {
      Tp::tp_expr offset = value();
      return {Tp::Delete_Bytes{std::move(offset), value()}};
    }
    case Tok::SET: {
      // SET STRING EQUALS value
      std::string name = r_.expect_string();
      r_.expect(Tok::EQUALS);
      return {Tp::Set{std::move(name), value()}};
    }
    case Tok::WHILE: {
      // WHILE value BEGIN patches END
      nest guard(depth_);
      Tp::While w;
      w.condition = value();
      r_.expect(Tok::BEGIN);
      w.patches = patches();
      r_.expect(Tok::END);
      return {std::move(w)};
    }
    case Tok::SET_2DA_ENTRY: {
      // SET_2DA_ENTRY value value value STRING
      Tp::Set_2da_Entry s;
      s.row = value();
      s.column = value();
      s.required_columns = value();
      s.value = r_.expect_string();
      return {std::move(s)};
    }
    default: r_.syntax_error();
  }
}

// ---------------------------------------------------------------------------
// Values: AND binds loosest, then OR, then PLUS and MINUS, then TIMES and
// DIVIDE, then the conditional, then the comparisons, then prefix NOT; every
// operator groups to the left.

// value: STRING | LPAREN value RPAREN | value PLUS value | value MINUS value | value TIMES value
//      | value DIVIDE value | value EQUALS value | NOT value | value AND value | value OR value
//      | value GT value | value GTE value | value LT value | value LTE value
//      | value QUESTION value COLON value
Tp::tp_expr tp_grammar::value() { return value_at(0).expr; }

// The operators of level min_level and tighter, grouped to the left (precedence
// climbing: an operator's right operand holds only tighter operators). The
// conditional takes any value between QUESTION and COLON and a tighter one after.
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
      expr_node right = value_at(level + 1);
      int d = deeper(left.depth, right.depth);
      left = {binary(op, std::move(left.expr), std::move(right.expr)), d};
    }
  }
}

// NOT value, binding tightest
tp_grammar::expr_node tp_grammar::value_unary() {
  if (!r_.accept(Tok::NOT)) return value_primary();
  nest guard(depth_);
  expr_node operand = value_unary();
  int d = deeper(operand.depth);
  return {{Tp::Not{std::move(operand.expr)}}, d};
}

// STRING | LPAREN value RPAREN
tp_grammar::expr_node tp_grammar::value_primary() {
  if (r_.at(Tok::STRING)) return {{Tp::Value{r_.next().text}}, 1};
  r_.expect(Tok::LPAREN);
  nest guard(depth_);
  expr_node inner = value_at(0);
  r_.expect(Tok::RPAREN);
  return inner;
}

}  // namespace Dparser
