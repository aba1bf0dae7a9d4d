// The TP2 grammar's copy conditions and patches.
#include "base/error.h"
#include "install/dparser_tp_grammar.h"

namespace Dparser {

using Dlexer::Tok;

// copy_conditions: (empty) | IF STRING copy_conditions | UNLESS STRING copy_conditions
//                | IF_SIZE_IS STRING copy_conditions | IF_EVAL value copy_conditions
//                | BUT_ONLY_IF_IT_CHANGES copy_conditions | IF_EXISTS copy_conditions (copies only)
std::vector<Tp::tp_copy_condition> tp_grammar::copy_conditions(Tp::tp_copy* copy) {
  std::vector<Tp::tp_copy_condition> out;
  for (;;) {
    if (copy && r_.accept(Tok::BUT_ONLY_IF_IT_CHANGES)) {
      copy->copy_but_only = true;
      continue;
    }
    if (copy && r_.accept(Tok::IF_EXISTS)) {
      copy->copy_if_exists = true;
      continue;
    }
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

// read_kw value target read_else; read_else: (empty) | ELSE value
template <class Read>
Tp::tp_patch tp_grammar::read_int() {
  Read r;
  r.offset = value();
  r.target = target();
  if (r_.accept(Tok::ELSE)) r.otherwise = value();
  return {std::move(r)};
}

// write_len: (empty) | STRING_REF
std::optional<int> tp_grammar::write_length() {
  if (!r_.at(Tok::STRING_REF)) return std::nullopt;
  return r_.next().number;
}

bool tp_grammar::at_patch() {
  switch (r_.peek().kind) {
    case Tok::SAY: case Tok::REPLACE: case Tok::REPLACE_TEXTUALLY: case Tok::REPLACE_BCS_BLOCK:
    case Tok::REPLACE_BCS_BLOCK_REGEXP: case Tok::APPLY_BCS_PATCH: case Tok::READ_BYTE: case Tok::READ_SHORT:
    case Tok::READ_LONG: case Tok::WRITE_BYTE: case Tok::WRITE_SHORT: case Tok::WRITE_LONG: case Tok::WRITE_ASCII:
    case Tok::INSERT_BYTES: case Tok::DELETE_BYTES: case Tok::SET: case Tok::WHILE: case Tok::SET_2DA_ENTRY:
    case Tok::STRING: case Tok::DOLLAR: case Tok::SPRINT: case Tok::TEXT_SPRINT: case Tok::READ_SBYTE:
    case Tok::READ_SSHORT: case Tok::READ_SLONG: case Tok::PATCH_IF: case Tok::FOR: case Tok::PATCH_FOR_EACH:
    case Tok::PATCH_MATCH: case Tok::READ_ASCII: case Tok::WRITE_ASCIIE: case Tok::READ_2DA_ENTRY:
    case Tok::COUNT_2DA_ROWS: case Tok::COUNT_2DA_COLS: case Tok::INNER_PATCH: case Tok::INNER_PATCH_SAVE:
    case Tok::INNER_PATCH_FILE: case Tok::INNER_ACTION: case Tok::PATCH_PRINT: case Tok::PATCH_WARN:
    case Tok::PATCH_FAIL: case Tok::PATCH_SILENT: case Tok::PATCH_VERBOSE: case Tok::REPLACE_EVALUATE:
    case Tok::EVALUATE_BUFFER: case Tok::LAUNCH_PATCH_FUNCTION: case Tok::LAUNCH_PATCH_MACRO:
    case Tok::DEFINE_ARRAY: case Tok::DEFINE_ASSOCIATIVE_ARRAY: case Tok::CLEAR_ARRAY:
    case Tok::PHP_EACH:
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
  if (r_.at(Tok::STRING) || r_.at(Tok::DOLLAR)) {
    // target assign_op value
    Tp::tp_target t = target();
    Tp::assign_op op = assign_op();
    return {Tp::Set{std::move(t), value(), op}};
  }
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
    // read_kw value target, for READ_BYTE, READ_SHORT, READ_LONG, READ_SBYTE, READ_SSHORT, READ_SLONG
    case Tok::READ_BYTE: return read_int<Tp::Read_Byte>();
    case Tok::READ_SHORT: return read_int<Tp::Read_Short>();
    case Tok::READ_LONG: return read_int<Tp::Read_Long>();
    case Tok::READ_SBYTE: return read_int<Tp::Read_Sbyte>();
    case Tok::READ_SSHORT: return read_int<Tp::Read_Sshort>();
    case Tok::READ_SLONG: return read_int<Tp::Read_Slong>();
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
      // WRITE_ASCII value STRING write_len
      Tp::tp_expr offset = value();
      std::string text = r_.expect_string();
      return {Tp::Write_Ascii{std::move(offset), std::move(text), write_length()}};
    }
    case Tok::WRITE_ASCIIE: {
      // WRITE_ASCIIE value STRING write_len
      Tp::tp_expr offset = value();
      std::string text = r_.expect_string();
      return {Tp::Write_Asciie{std::move(offset), std::move(text), write_length()}};
    }
    case Tok::READ_ASCII: {
      // READ_ASCII value target read_else read_len read_null; read_else: (empty) | ELSE STRING
      // read_len: (empty) | LPAREN value RPAREN; read_null: (empty) | NULL
      Tp::Read_Ascii r;
      r.offset = value();
      r.target = target();
      if (r_.accept(Tok::ELSE)) r.otherwise = r_.expect_string();
      if (r_.accept(Tok::LPAREN)) {
        nest guard(depth_);
        r.length = value();
        r_.expect(Tok::RPAREN);
      }
      r.null_terminated = r_.accept(Tok::NULL_);
      return {std::move(r)};
    }
    case Tok::READ_2DA_ENTRY: {
      // READ_2DA_ENTRY value value value target
      Tp::Read_2da_Entry r;
      r.row = value();
      r.column = value();
      r.required_columns = value();
      r.target = target();
      return {std::move(r)};
    }
    case Tok::COUNT_2DA_ROWS: {
      // COUNT_2DA_ROWS value target
      Tp::tp_expr required = value();
      return {Tp::Count_2da_Rows{std::move(required), target()}};
    }
    // COUNT_2DA_COLS target
    case Tok::COUNT_2DA_COLS: return {Tp::Count_2da_Cols{target()}};
    case Tok::INNER_PATCH: {
      // INNER_PATCH STRING BEGIN patches END
      nest guard(depth_);
      std::string text = r_.expect_string();
      return {Tp::Inner_Patch{std::move(text), patch_block()}};
    }
    case Tok::INNER_PATCH_SAVE: {
      // INNER_PATCH_SAVE target STRING BEGIN patches END
      nest guard(depth_);
      Tp::tp_target t = target();
      std::string text = r_.expect_string();
      return {Tp::Inner_Patch_Save{std::move(t), std::move(text), patch_block()}};
    }
    case Tok::INNER_PATCH_FILE: {
      // INNER_PATCH_FILE STRING BEGIN patches END
      nest guard(depth_);
      std::string resource = r_.expect_string();
      return {Tp::Inner_Patch_File{std::move(resource), patch_block()}};
    }
    case Tok::INNER_ACTION: {
      // INNER_ACTION BEGIN actions END
      nest guard(depth_);
      return {Tp::Inner_Action{action_block()}};
    }
    // PATCH_PRINT text | PATCH_WARN text | PATCH_FAIL text | PATCH_SILENT | PATCH_VERBOSE
    case Tok::PATCH_PRINT: return {Tp::Patch_Print{text(r_)}};
    case Tok::PATCH_WARN: return {Tp::Patch_Warn{text(r_)}};
    case Tok::PATCH_FAIL: return {Tp::Patch_Fail{text(r_)}};
    case Tok::PATCH_SILENT: return {Tp::Patch_Silent{}};
    case Tok::PATCH_VERBOSE: return {Tp::Patch_Verbose{}};
    case Tok::LAUNCH_PATCH_FUNCTION: {
      // LAUNCH_PATCH_FUNCTION STRING fn_args END
      std::string name = r_.expect_string();
      Tp::fn_args args = fn_args();
      r_.expect(Tok::END);
      return {Tp::Launch_Patch_Function{std::move(name), std::move(args)}};
    }
    // LAUNCH_PATCH_MACRO STRING
    case Tok::LAUNCH_PATCH_MACRO: return {Tp::Launch_Patch_Macro{r_.expect_string()}};
    case Tok::REPLACE_EVALUATE: {
      // REPLACE_EVALUATE STRING BEGIN patches END STRING
      nest guard(depth_);
      Tp::Replace_Evaluate r;
      r.pattern = r_.expect_string();
      r.patches = patch_block();
      r.replacement = r_.expect_string();
      return {std::move(r)};
    }
    // EVALUATE_BUFFER
    case Tok::EVALUATE_BUFFER: return {Tp::Evaluate_Buffer{}};
    case Tok::DEFINE_ARRAY: return array_patch(Tok::DEFINE_ARRAY);
    case Tok::DEFINE_ASSOCIATIVE_ARRAY: return array_patch(Tok::DEFINE_ASSOCIATIVE_ARRAY);
    case Tok::CLEAR_ARRAY: return array_patch(Tok::CLEAR_ARRAY);
    case Tok::PHP_EACH: return array_patch(Tok::PHP_EACH);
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
      // SET target assign_op value
      Tp::tp_target t = target();
      Tp::assign_op op = assign_op();
      return {Tp::Set{std::move(t), value(), op}};
    }
    case Tok::SPRINT: {
      // SPRINT target str_value
      Tp::tp_target t = target();
      return {Tp::Sprint{std::move(t), str_value()}};
    }
    case Tok::TEXT_SPRINT: {
      // TEXT_SPRINT target STRING
      Tp::tp_target t = target();
      return {Tp::Text_Sprint{std::move(t), r_.expect_string()}};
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
    case Tok::PATCH_IF: return patch_if();
    case Tok::FOR: {
      // FOR LPAREN patches SEMICOLON value SEMICOLON patches RPAREN BEGIN patches END
      nest guard(depth_);
      for_head head = loop_head();
      Tp::For f{std::move(head.init), std::move(head.condition), std::move(head.step), patch_block()};
      return {std::move(f)};
    }
    case Tok::PATCH_FOR_EACH: {
      // PATCH_FOR_EACH STRING IN string_list BEGIN patches END
      nest guard(depth_);
      Tp::Patch_For_Each f;
      f.variable = r_.expect_string();
      r_.expect(Tok::IN);
      f.items = string_list();
      f.body = patch_block();
      return {std::move(f)};
    }
    case Tok::PATCH_MATCH: {
      // PATCH_MATCH STRING WITH match_arms match_default END
      nest guard(depth_);
      Tp::Patch_Match m;
      m.subject = r_.expect_string();
      r_.expect(Tok::WITH);
      match_arms(m.arms, m.otherwise, [&] { return patches(); });
      return {std::move(m)};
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

// PATCH_IF value then_kw BEGIN patches END patch_else, after the keyword;
// patch_else: (empty) | ELSE BEGIN patches END | ELSE PATCH_IF ...
Tp::tp_patch tp_grammar::patch_if() {
  nest guard(depth_);
  Tp::Patch_If p;
  p.condition = value();
  r_.accept(Tok::THEN);
  p.then_patches = patch_block();
  if (r_.accept(Tok::ELSE)) {
    if (r_.accept(Tok::PATCH_IF))
      p.else_patches.push_back(patch_if());
    else
      p.else_patches = patch_block();
  }
  return {std::move(p)};
}

// BEGIN patches END
std::vector<Tp::tp_patch> tp_grammar::patch_block() {
  r_.expect(Tok::BEGIN);
  std::vector<Tp::tp_patch> p = patches();
  r_.expect(Tok::END);
  return p;
}

// LPAREN patches SEMICOLON value SEMICOLON patches RPAREN
tp_grammar::for_head tp_grammar::loop_head() {
  for_head head;
  r_.expect(Tok::LPAREN);
  head.init = patches();
  r_.expect(Tok::SEMICOLON);
  head.condition = value();
  r_.expect(Tok::SEMICOLON);
  head.step = patches();
  r_.expect(Tok::RPAREN);
  return head;
}

}  // namespace Dparser
