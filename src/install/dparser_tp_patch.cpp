// The TP2 grammar's copy conditions and patches.
#include "install/dparser_tp_grammar.h"

#include "base/error.h"

namespace Dparser {

using Dlexer::Tok;

// copy_conditions: (empty) | IF STRING copy_conditions | UNLESS STRING copy_conditions
//                | IF_SIZE_IS STRING copy_conditions | IF_EVAL value copy_conditions
//                | BUT_ONLY_IF_IT_CHANGES copy_conditions | IF_EXISTS copy_conditions (copies only)
std::vector<Tp::tp_copy_condition> tp_grammar::copy_conditions(Tp::tp_copy* copy) {
  // Conditions collect here in source order, while the two flag keywords set fields on copy and
  // add no entry. With a copy, IF "a" BUT_ONLY_IF_IT_CHANGES UNLESS "b" returns {If a, Unless b}
  // and leaves copy_but_only true. Repeating a flag just sets it again.
  std::vector<Tp::tp_copy_condition> out;
  for (;;) {
    // A null copy means the caller takes conditions but no copy flags. Neither flag keyword is
    // then accepted, so it reaches the default case below and ends the list, left unread for the
    // caller.
    if (copy && r_.accept(Tok::BUT_ONLY_IF_IT_CHANGES)) {
      copy->copy_but_only = true;
      continue;
    }
    if (copy && r_.accept(Tok::IF_EXISTS)) {
      copy->copy_if_exists = true;
      continue;
    }
    switch (r_.peek().kind) {
      case Tok::IF:
        r_.next();
        out.push_back(Tp::If{r_.expect_string()});
        break;
      case Tok::UNLESS:
        r_.next();
        out.push_back(Tp::Unless{r_.expect_string()});
        break;
      case Tok::IF_SIZE_IS:
        r_.next();
        out.push_back(Tp::If_Size_Is{long_word()});
        break;
      case Tok::IF_EVAL:
        r_.next();
        // IF_EVAL takes a whole value, operators included. It ends by itself at a following IF or
        // UNLESS, because value() stops at a token that is not one of its operators.
        out.push_back(Tp::If_Eval{value()});
        break;
      // The token was only peeked at, so whatever follows the conditions is still there for the
      // caller. With no conditions at all the result is an empty vector.
      default: return out;
    }
  }
}

// ---------------------------------------------------------------------------
// Patches

// read_kw value target read_else; read_else: (empty) | ELSE value
template <class Read>
Tp::tp_patch tp_grammar::read_int() {
  // Read is one of the Read_ node types and must have offset, target and otherwise. READ_BYTE 4 +
  // 1 x ELSE 0 gives offset Add{4, 1}, target x and otherwise 0: the offset stops at x because a
  // STRING is no operator.
  Read r;
  r.offset = value();
  r.target = target();
  if (r_.accept(Tok::ELSE)) r.otherwise = value();
  return {std::move(r)};
}

// write_len: (empty) | STRING_REF
std::optional<int> tp_grammar::write_length() {
  // An absent length comes back as nullopt, which callers can tell apart from a written length of
  // 0.
  if (!r_.at(Tok::STRING_REF)) return std::nullopt;
  return r_.next().number;
}

// Merges both rule lists into one table indexed by token kind, where a kind without a rule yields
// null. It is built on the first call and then shared, as at_patch() consults it for nearly every
// token that might start a patch.
const rule_table<tp_grammar::patch_rule>& tp_grammar::patch_rules() {
  static const rule_table<patch_rule> table{main_patches(), array_patches()};
  return table;
}

// A patch starts with a keyword, or is an assignment (target assign_op value).
bool tp_grammar::at_patch() {
  // This test also decides where a list of patches ends, so tokens that close or separate lists
  // (END, SEMICOLON, RPAREN) must not be given a patch rule. With one, the expect() after the list
  // would not find its token.
  return r_.at(Tok::STRING) || r_.at(Tok::DOLLAR) || patch_rules()[r_.peek().kind] != nullptr;
}

// patches: (empty) | patch patches
std::vector<Tp::tp_patch> tp_grammar::patches() {
  // Finding no patch is not an error here: the result is empty, and the caller's next expect()
  // judges the token that stopped the list.
  return list(
      patch_stack_, [&] { return at_patch(); }, [&] { return patch(); });
}

// patch: target assign_op value | one alternative per patch keyword (see the rules).
Tp::tp_patch tp_grammar::patch() {
  // An assignment has no keyword to skip, so its first token must stay unread for target().
  if (r_.at(Tok::STRING) || r_.at(Tok::DOLLAR)) {
    // target assign_op value
    Tp::tp_target t = target();
    // The operator is read into a local because it precedes the value in the source but follows it
    // in Set, and a braced list is evaluated left to right.
    Tp::assign_op op = assign_op();
    // The value is a full expression in which EQUALS compares. So x = y = 3 sets x from Equal{y,
    // 3} and does not chain two assignments.
    return {Tp::Set{std::move(t), value(), op}};
  }
  // The keyword is consumed here, so every rule starts at the token after it. The kind is passed
  // along too, though the rules of main_patches() ignore it.
  Tok k = r_.next().kind;
  patch_rule rule = patch_rules()[k];
  // Keeps a null rule from being called when patch() is entered on a token that at_patch() would
  // refuse.
  if (!rule) r_.syntax_error();
  return rule(*this, k);
}

std::span<const keyword_rule<tp_grammar::patch_rule>> tp_grammar::main_patches() {
  // Static storage is required, since the returned span only points at this array. The lambdas
  // capture nothing and reach the parser only through g, which lets the array be constexpr.
  static constexpr keyword_rule<patch_rule> rules[] = {
      // SAY value text
      {Tok::SAY,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         // Operands follow each other without separators, so an expression runs on for as long as
         // operators follow. The text begins at the first token that cannot continue the offset.
         Tp::tp_expr offset = g.value();
         return {Tp::Say{std::move(offset), text(g.r_)}};
       }},
      // REPLACE STRING text
      {Tok::REPLACE,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         std::string search = g.r_.expect_string();
         return {Tp::Replace{std::move(search), text(g.r_)}};
       }},
      // REPLACE_TEXTUALLY STRING STRING
      {Tok::REPLACE_TEXTUALLY,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         std::string search = g.r_.expect_string();
         return {Tp::Replace_Textually{std::move(search), g.r_.expect_string()}};
       }},
      // REPLACE_BCS_BLOCK STRING STRING
      {Tok::REPLACE_BCS_BLOCK,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         std::string old_file = g.r_.expect_string();
         return {Tp::Replace_Bcs_Block{std::move(old_file), g.r_.expect_string()}};
       }},
      // REPLACE_BCS_BLOCK_REGEXP STRING STRING
      {Tok::REPLACE_BCS_BLOCK_REGEXP,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         std::string pattern_file = g.r_.expect_string();
         return {Tp::Replace_Bcs_Block_Regexp{std::move(pattern_file), g.r_.expect_string()}};
       }},
      // APPLY_BCS_PATCH STRING
      {Tok::APPLY_BCS_PATCH,
       [](tp_grammar& g, Tok) -> Tp::tp_patch { return {Tp::Apply_Bcs_Patch{g.r_.expect_string()}}; }},
      // read_kw value target, for READ_BYTE, READ_SHORT, READ_LONG, READ_SBYTE, READ_SSHORT, READ_SLONG
      {Tok::READ_BYTE, [](tp_grammar& g, Tok) -> Tp::tp_patch { return g.read_int<Tp::Read_Byte>(); }},
      {Tok::READ_SHORT, [](tp_grammar& g, Tok) -> Tp::tp_patch { return g.read_int<Tp::Read_Short>(); }},
      {Tok::READ_LONG, [](tp_grammar& g, Tok) -> Tp::tp_patch { return g.read_int<Tp::Read_Long>(); }},
      {Tok::READ_SBYTE, [](tp_grammar& g, Tok) -> Tp::tp_patch { return g.read_int<Tp::Read_Sbyte>(); }},
      {Tok::READ_SSHORT, [](tp_grammar& g, Tok) -> Tp::tp_patch { return g.read_int<Tp::Read_Sshort>(); }},
      {Tok::READ_SLONG, [](tp_grammar& g, Tok) -> Tp::tp_patch { return g.read_int<Tp::Read_Slong>(); }},
      // WRITE_BYTE value value | WRITE_SHORT value value | WRITE_LONG value value
      {Tok::WRITE_BYTE,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         // A MINUS token after the first value is taken as subtraction, not as the sign of the
         // second. A negated second operand therefore needs parentheses: WRITE_BYTE 10 (-5) reads
         // as offset 10 and value -5. The same holds wherever two values stand side by side.
         Tp::tp_expr offset = g.value();
         return {Tp::Write_Byte{std::move(offset), g.value()}};
       }},
      {Tok::WRITE_SHORT,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         Tp::tp_expr offset = g.value();
         return {Tp::Write_Short{std::move(offset), g.value()}};
       }},
      {Tok::WRITE_LONG,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         Tp::tp_expr offset = g.value();
         return {Tp::Write_Long{std::move(offset), g.value()}};
       }},
      // WRITE_ASCII value STRING write_len
      {Tok::WRITE_ASCII,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         Tp::tp_expr offset = g.value();
         // This local hides the text() parser used by other rules; the operand here is a single
         // STRING.
         std::string text = g.r_.expect_string();
         return {Tp::Write_Ascii{std::move(offset), std::move(text), g.write_length()}};
       }},
      // WRITE_ASCIIE value STRING write_len
      {Tok::WRITE_ASCIIE,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         Tp::tp_expr offset = g.value();
         std::string text = g.r_.expect_string();
         return {Tp::Write_Asciie{std::move(offset), std::move(text), g.write_length()}};
       }},
      // READ_ASCII value target read_else read_len read_null; read_else: (empty) | ELSE STRING
      // read_len: (empty) | LPAREN value RPAREN; read_null: (empty) | NULL
      {Tok::READ_ASCII,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         Tp::Read_Ascii r;
         r.offset = g.value();
         r.target = g.target();
         // The optional parts are tried in a fixed order: ELSE, length, NULL. READ_ASCII 8 name
         // ELSE none (32) NULL fills all of them, but an ELSE placed after the length is not taken
         // by this rule. The fallback is a STRING, unlike the full value that read_int() accepts.
         if (g.r_.accept(Tok::ELSE)) r.otherwise = g.r_.expect_string();
         // An array target such as $a(k) has already consumed its own parentheses, so an LPAREN
         // seen here can only open the length.
         if (g.r_.accept(Tok::LPAREN)) {
           nest guard(g.depth_);
           r.length = g.value();
           g.r_.expect(Tok::RPAREN);
         }
         r.null_terminated = g.r_.accept(Tok::NULL_);
         return {std::move(r)};
       }},
      // READ_2DA_ENTRY value value value target
      {Tok::READ_2DA_ENTRY,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         Tp::Read_2da_Entry r;
         // Three values in a row are split only by where each expression ends: 2 + 1 4 9 x gives
         // row 2 + 1, column 4, required_columns 9 and target x.
         r.row = g.value();
         r.column = g.value();
         r.required_columns = g.value();
         r.target = g.target();
         return {std::move(r)};
       }},
      // COUNT_2DA_ROWS value target
      {Tok::COUNT_2DA_ROWS,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         Tp::tp_expr required = g.value();
         return {Tp::Count_2da_Rows{std::move(required), g.target()}};
       }},
      // COUNT_2DA_COLS target
      {Tok::COUNT_2DA_COLS, [](tp_grammar& g, Tok) -> Tp::tp_patch { return {Tp::Count_2da_Cols{g.target()}}; }},
      // INNER_PATCH STRING BEGIN patches END
      {Tok::INNER_PATCH,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         // The block can hold further patches that come back to this rule, so the nesting is
         // counted in depth_. The guard is a named local so that it lasts until patch_block() in
         // the return statement has finished.
         nest guard(g.depth_);
         std::string text = g.r_.expect_string();
         return {Tp::Inner_Patch{std::move(text), g.patch_block()}};
       }},
      // INNER_PATCH_SAVE target STRING BEGIN patches END
      {Tok::INNER_PATCH_SAVE,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         nest guard(g.depth_);
         Tp::tp_target t = g.target();
         std::string text = g.r_.expect_string();
         return {Tp::Inner_Patch_Save{std::move(t), std::move(text), g.patch_block()}};
       }},
      // INNER_PATCH_FILE STRING BEGIN patches END
      {Tok::INNER_PATCH_FILE,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         nest guard(g.depth_);
         std::string resource = g.r_.expect_string();
         return {Tp::Inner_Patch_File{std::move(resource), g.patch_block()}};
       }},
      // INNER_ACTION BEGIN actions END
      {Tok::INNER_ACTION,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         // The block holds actions instead of patches, yet it counts against the same depth_.
         nest guard(g.depth_);
         return {Tp::Inner_Action{g.action_block()}};
       }},
      // PATCH_PRINT text | PATCH_WARN text | PATCH_FAIL text | PATCH_SILENT | PATCH_VERBOSE
      {Tok::PATCH_PRINT, [](tp_grammar& g, Tok) -> Tp::tp_patch { return {Tp::Patch_Print{text(g.r_)}}; }},
      {Tok::PATCH_WARN, [](tp_grammar& g, Tok) -> Tp::tp_patch { return {Tp::Patch_Warn{text(g.r_)}}; }},
      {Tok::PATCH_FAIL, [](tp_grammar& g, Tok) -> Tp::tp_patch { return {Tp::Patch_Fail{text(g.r_)}}; }},
      {Tok::PATCH_SILENT, [](tp_grammar&, Tok) -> Tp::tp_patch { return {Tp::Patch_Silent{}}; }},
      {Tok::PATCH_VERBOSE, [](tp_grammar&, Tok) -> Tp::tp_patch { return {Tp::Patch_Verbose{}}; }},
      // LAUNCH_PATCH_FUNCTION STRING fn_args END
      {Tok::LAUNCH_PATCH_FUNCTION,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    std::string name = g.r_.expect_string();
                                    Tp::fn_args args = g.fn_args();
                                    // The arguments have no BEGIN, but the call is still closed by
                                    // an END, which is consumed here after fn_args().
                                    g.r_.expect(Tok::END);
                                    return {Tp::Launch_Patch_Function{std::move(name), std::move(args)}};
                                  }},
      // LAUNCH_PATCH_MACRO STRING
      {Tok::LAUNCH_PATCH_MACRO,
       [](tp_grammar& g, Tok) -> Tp::tp_patch { return {Tp::Launch_Patch_Macro{g.r_.expect_string()}}; }},
      // REPLACE_EVALUATE STRING BEGIN patches END STRING
      {Tok::REPLACE_EVALUATE,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    nest guard(g.depth_);
                                    Tp::Replace_Evaluate r;
                                    r.pattern = g.r_.expect_string();
                                    r.patches = g.patch_block();
                                    // The replacement stands after the block's END, so it can be
                                    // read only once patch_block() has consumed that token.
                                    r.replacement = g.r_.expect_string();
                                    return {std::move(r)};
                                  }},
      // EVALUATE_BUFFER
      {Tok::EVALUATE_BUFFER, [](tp_grammar&, Tok) -> Tp::tp_patch { return {Tp::Evaluate_Buffer{}}; }},
      // INSERT_BYTES value value | DELETE_BYTES value value
      {Tok::INSERT_BYTES,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    Tp::tp_expr offset = g.value();
                                    return {Tp::Insert_Bytes{std::move(offset), g.value()}};
                                  }},
      {Tok::DELETE_BYTES,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    Tp::tp_expr offset = g.value();
                                    return {Tp::Delete_Bytes{std::move(offset), g.value()}};
                                  }},
      // SET target assign_op value
      {Tok::SET,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    // Builds the same Set node as an assignment without the
                                    // keyword, so SET x = 1 and x = 1 give equal results.
                                    Tp::tp_target t = g.target();
                                    Tp::assign_op op = g.assign_op();
                                    return {Tp::Set{std::move(t), g.value(), op}};
                                  }},
      // SPRINT target str_value
      {Tok::SPRINT,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    Tp::tp_target t = g.target();
                                    // str_value() takes one operand and no operators, but besides
                                    // a STRING it allows EVAL, a TRANS_REF or an array element.
                                    // TEXT_SPRINT below accepts only a STRING.
                                    return {Tp::Sprint{std::move(t), g.str_value()}};
                                  }},
      // TEXT_SPRINT target STRING
      {Tok::TEXT_SPRINT,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    Tp::tp_target t = g.target();
                                    return {Tp::Text_Sprint{std::move(t), g.r_.expect_string()}};
                                  }},
      // WHILE value BEGIN patches END
      {Tok::WHILE,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    nest guard(g.depth_);
                                    Tp::While w;
                                    w.condition = g.value();
                                    g.r_.expect(Tok::BEGIN);
                                    w.patches = g.patches();
                                    g.r_.expect(Tok::END);
                                    return {std::move(w)};
                                  }},
      {Tok::PATCH_IF, [](tp_grammar& g, Tok) -> Tp::tp_patch { return g.patch_if(); }},
      // FOR LPAREN patches SEMICOLON value SEMICOLON patches RPAREN BEGIN patches END
      {Tok::FOR,
       [](tp_grammar& g,
          Tok) -> Tp::
                   tp_patch {
                     nest guard(g.depth_);
                     // The guard above covers the head as well as the body, because the head's
                     // init and step are patch lists that may nest too; loop_head() takes no guard
                     // itself.
                     for_head head = g.loop_head();
                     Tp::For f{std::move(head.init), std::move(head.condition), std::move(head.step), g.patch_block()};
                     return {std::move(f)};
                   }},
      // PATCH_FOR_EACH STRING IN string_list BEGIN patches END
      {Tok::PATCH_FOR_EACH,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    nest guard(g.depth_);
                                    Tp::Patch_For_Each f;
                                    // The loop variable must be a plain STRING; an array element
                                    // is refused here, unlike in rules that call target().
                                    f.variable = g.r_.expect_string();
                                    g.r_.expect(Tok::IN);
                                    f.items = g.string_list();
                                    f.body = g.patch_block();
                                    return {std::move(f)};
                                  }},
      // PATCH_MATCH STRING WITH match_arms match_default END
      {Tok::PATCH_MATCH,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    nest guard(g.depth_);
                                    Tp::Patch_Match m;
                                    m.subject = g.r_.expect_string();
                                    g.r_.expect(Tok::WITH);
                                    // The callback tells match_arms how to parse the body of an
                                    // arm, and the results go straight into m. This rule reads
                                    // nothing afterwards, so the closing END is left to that call.
                                    g.match_arms(m.arms, m.otherwise, [&] { return g.patches(); });
                                    return {std::move(m)};
                                  }},
      // SET_2DA_ENTRY value value value STRING
      {Tok::SET_2DA_ENTRY,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_patch {
                                    Tp::Set_2da_Entry s;
                                    s.row = g.value();
                                    s.column = g.value();
                                    s.required_columns = g.value();
                                    // The new entry is one STRING, not an expression, so an
                                    // operator after it is not part of this patch.
                                    s.value = g.r_.expect_string();
                                    return {std::move(s)};
                                  }},
  };
  return rules;
}

// PATCH_IF value then_kw BEGIN patches END patch_else, after the keyword;
// patch_else: (empty) | ELSE BEGIN patches END | ELSE PATCH_IF ...
Tp::tp_patch tp_grammar::patch_if() {
  // Needed even without nested blocks: each ELSE PATCH_IF calls this method again while the outer
  // guard is still held, so a long chain deepens the recursion by one per link.
  nest guard(depth_);
  Tp::Patch_If p;
  p.condition = value();
  // THEN is optional, so the result of accept() is deliberately unused.
  r_.accept(Tok::THEN);
  p.then_patches = patch_block();
  if (r_.accept(Tok::ELSE)) {
    // The keyword must be consumed before recursing, as patch_if() starts after it. PATCH_IF a
    // BEGIN END ELSE PATCH_IF b BEGIN END thus yields an else_patches with one entry, the Patch_If
    // for b.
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
  // A token that cannot start a patch ends the list quietly, so a misspelt or misplaced word
  // inside a block is reported by this expect() and not by patch(). BEGIN END alone is valid and
  // gives an empty vector.
  r_.expect(Tok::END);
  return p;
}

// LPAREN patches SEMICOLON value SEMICOLON patches RPAREN
tp_grammar::for_head tp_grammar::loop_head() {
  for_head head;
  r_.expect(Tok::LPAREN);
  // The init list may be empty, and so may the step, but the condition between the semicolons may
  // not: value() raises a syntax error on a bare SEMICOLON.
  head.init = patches();
  r_.expect(Tok::SEMICOLON);
  head.condition = value();
  r_.expect(Tok::SEMICOLON);
  // For (i = 0; i < 3; i += 1) the head becomes init {Set i Equals 0}, condition Less{i, 3} and
  // step {Set i Plus_Equals 1}. The step list stops at RPAREN, which cannot start a patch.
  head.step = patches();
  r_.expect(Tok::RPAREN);
  return head;
}

}  // namespace Dparser
