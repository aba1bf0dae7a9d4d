// The tokenizer shared by the D, TRA, TP2 and install-log grammars. It has no
// modes: every keyword of every language is reserved everywhere.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/parse_context.h"


namespace Dlexer {

// The constant tokens in their declared order, then the tokens with a value.
enum class Tok {
  QUESTION, COLON, ACTION_IF, ADD_KIT, ADD_MUSIC, ADD_STATE_TRIGGER, ADD_TRANS_TRIGGER, ALLOW_MISSING, ALWAYS, AND,
  OR, NOT, ELSE, LPAREN, RPAREN, APPEND, APPENDI, APPEND_COL, ASK_EVERY_COMPONENT, AT_EXIT, AT_INTERACTIVE_EXIT,
  AT_INTERACTIVE_UNINSTALL, SET_2DA_ENTRY, AT_UNINSTALL, AUTHOR, AUTO_TRA, BACKUP, BEGIN, CHAIN2, CHAIN3, COMPILE,
  COPY, GLOB, COPY_EXISTING, COPY_EXISTING_REGEXP, COPY_RANDOM, COPY_TRANS, DELETE_BYTES, DEPRECATED, DO, END,
  EQUALS, EQUALSEQUALS, EXIT, EXTEND_BOTTOM, EXTEND_BOTTOM_REGEXP, EXTEND_TOP, EXTEND_TOP_REGEXP, EXTERN, FAIL,
  FILE_CONTAINS, FILE_MD5, FILE_EXISTS, FILE_EXISTS_IN_GAME, FILE_SIZE, FLAGS, FORBID_FILE, GOTO, GT, GTE, LT, LTE,
  IF, SET, IF_EVAL, IF_SIZE_IS, INSERT_BYTES, INTERJECT, INTERJECT_COPY_TRANS, JOURNAL, SOLVED_JOURNAL,
  UNSOLVED_JOURNAL, LANGUAGE, MENU_STYLE, MKDIR, PLUS, MINUS, TIMES, DIVIDE, PRINT, RANDOM_SEED, READ_BYTE, READ_LONG,
  READ_SHORT, REPLACE, REPLACE_ACTION_TEXT, REPLACE_ACTION_TEXT_PROCESS, REPLACE_BCS_BLOCK, REPLACE_BCS_BLOCK_REGEXP,
  APPLY_BCS_PATCH, REPLACE_SAY, REPLACE_STATE_TRIGGER, REPLACE_TEXTUALLY, REPLACE_TRIGGER_TEXT, REPLY, REQUIRE_FILE,
  REQUIRE_COMPONENT, SAY, SET_WEIGHT, STRING_SET, THEN, UNINSTALL, UNLESS, USING, WEIGHT, WRITE_ASCII, WRITE_BYTE,
  WRITE_LONG, WRITE_SHORT, WHILE,
  END_OF_INPUT,  // EOF
  // With a value:
  STRING,             // text: tilde or double-quoted string, or a bare word that is no keyword
  SOUND,              // text: the name between brackets
  STRING_REF,         // number: #N
  TRANS_REF,          // number: @N
  FORCED_STRING_REF,  // number: !N
};

struct Token {
  Tok kind = Tok::END_OF_INPUT;
  std::string text;  // STRING and SOUND
  int number = 0;    // STRING_REF, TRANS_REF, FORCED_STRING_REF
};

// The 108 keyword spellings; lookup is exact and case-sensitive.
const std::unordered_map<std::string_view, Tok>& keywords();

// The token's name as declared ("BEGIN", "STRING", "EOF").
std::string_view token_name(Tok kind);

// The next token; END_OF_INPUT at the end. Lexical errors are reported through
// the current parse context and raise the parse failure.
Token initial(Util::TokenStream& lexbuf);

// Skips the rest of a block comment whose "/*" was just read, nested ones included.
void comment(Util::TokenStream& lexbuf);

// Skips the rest of a line comment, then lexes on.
Token line_comment(Util::TokenStream& lexbuf);

}  // namespace Dlexer
