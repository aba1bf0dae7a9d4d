// The shared tokenizer: longest match at the current position, the earlier
// pattern winning on equal length; position kept in the current parse context.
#include "dialog/dlexer.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/format.h"
#include "base/parse_context.h"

namespace Dlexer {

namespace {

constexpr std::array token_names{
    "QUESTION", "COLON", "ACTION_IF", "ADD_KIT", "ADD_MUSIC", "ADD_STATE_TRIGGER", "ADD_TRANS_TRIGGER",
    "ALLOW_MISSING", "ALWAYS", "AND", "OR", "NOT", "ELSE", "LPAREN", "RPAREN", "APPEND", "APPENDI", "APPEND_COL",
    "ASK_EVERY_COMPONENT", "AT_EXIT", "AT_INTERACTIVE_EXIT", "AT_INTERACTIVE_UNINSTALL", "SET_2DA_ENTRY",
    "AT_UNINSTALL", "AUTHOR", "AUTO_TRA", "BACKUP", "BEGIN", "CHAIN2", "CHAIN3", "COMPILE", "COPY", "GLOB",
    "COPY_EXISTING", "COPY_EXISTING_REGEXP", "COPY_RANDOM", "COPY_TRANS", "DELETE_BYTES", "DEPRECATED", "DO", "END",
    "EQUALS", "EQUALSEQUALS", "EXIT", "EXTEND_BOTTOM", "EXTEND_BOTTOM_REGEXP", "EXTEND_TOP", "EXTEND_TOP_REGEXP",
    "EXTERN", "FAIL", "FILE_CONTAINS", "FILE_MD5", "FILE_EXISTS", "FILE_EXISTS_IN_GAME", "FILE_SIZE", "FLAGS",
    "FORBID_FILE", "GOTO", "GT", "GTE", "LT", "LTE", "IF", "SET", "IF_EVAL", "IF_SIZE_IS", "INSERT_BYTES",
    "INTERJECT", "INTERJECT_COPY_TRANS", "JOURNAL", "SOLVED_JOURNAL", "UNSOLVED_JOURNAL", "LANGUAGE", "MENU_STYLE",
    "MKDIR", "PLUS", "MINUS", "TIMES", "DIVIDE", "PRINT", "RANDOM_SEED", "READ_BYTE", "READ_LONG", "READ_SHORT",
    "REPLACE", "REPLACE_ACTION_TEXT", "REPLACE_ACTION_TEXT_PROCESS", "REPLACE_BCS_BLOCK", "REPLACE_BCS_BLOCK_REGEXP",
    "APPLY_BCS_PATCH", "REPLACE_SAY", "REPLACE_STATE_TRIGGER", "REPLACE_TEXTUALLY", "REPLACE_TRIGGER_TEXT", "REPLY",
    "REQUIRE_FILE", "REQUIRE_COMPONENT", "SAY", "SET_WEIGHT", "STRING_SET", "THEN", "UNINSTALL", "UNLESS", "USING",
    "WEIGHT", "WRITE_ASCII", "WRITE_BYTE", "WRITE_LONG", "WRITE_SHORT", "WHILE", "EOF", "STRING", "SOUND",
    "STRING_REF", "TRANS_REF", "FORCED_STRING_REF"};
static_assert(token_names.size() == static_cast<std::size_t>(Tok::FORCED_STRING_REF) + 1);

std::unordered_map<std::string_view, Tok> build_keywords() {
  using enum Tok;
  const std::pair<std::string_view, Tok> table[] = {
      {"ASK_EVERY_COMPONENT", ASK_EVERY_COMPONENT},
      {"ACTION_IF", ACTION_IF},
      {"ADD_KIT", ADD_KIT},
      {"ADD_MUSIC", ADD_MUSIC},
      {"ADD_STATE_TRIGGER", ADD_STATE_TRIGGER},
      {"ADD_TRANS_TRIGGER", ADD_TRANS_TRIGGER},
      {"ALLOW_MISSING", ALLOW_MISSING},
      {"ALWAYS", ALWAYS},
      {"APPEND", APPEND},
      {"APPENDI", APPENDI},
      {"DEPRECATED", DEPRECATED},
      {"GLOB", GLOB},
      {"APPEND_COL", APPEND_COL},
      {"AT_EXIT", AT_EXIT},
      {"AT_INTERACTIVE_EXIT", AT_INTERACTIVE_EXIT},
      {"AT_INTERACTIVE_UNINSTALL", AT_INTERACTIVE_UNINSTALL},
      {"AT_UNINSTALL", AT_UNINSTALL},
      {"AUTHOR", AUTHOR},
      {"SET", SET},
      {"AUTO_TRA", AUTO_TRA},
      {"A_S_T", ADD_STATE_TRIGGER},
      {"A_T_T", ADD_TRANS_TRIGGER},
      {"BACKUP", BACKUP},
      {"BEGIN", BEGIN},
      {"CHAIN", CHAIN3},
      {"CHAIN2", CHAIN2},
      {"CHAIN3", CHAIN3},
      {"COMPILE", COMPILE},
      {"COPY", COPY},
      {"COPY_EXISTING", COPY_EXISTING},
      {"COPY_EXISTING_REGEXP", COPY_EXISTING_REGEXP},
      {"COPY_RANDOM", COPY_RANDOM},
      {"COPY_TRANS", COPY_TRANS},
      {"DELETE_BYTES", DELETE_BYTES},
      {"DO", DO},
      {"ELSE", ELSE},
      {"END", END},
      {"SET_2DA_ENTRY", SET_2DA_ENTRY},
      {"EXIT", EXIT},
      {"EXTEND_BOTTOM", EXTEND_BOTTOM},
      {"EXTEND", EXTEND_BOTTOM},
      {"EXTEND_TOP", EXTEND_TOP},
      {"EXTEND_TOP_REGEXP", EXTEND_TOP_REGEXP},
      {"EXTEND_BOTTOM_REGEXP", EXTEND_BOTTOM_REGEXP},
      {"EXTERN", EXTERN},
      {"FAIL", FAIL},
      {"FLAGS", FLAGS},
      {"FORBID_FILE", FORBID_FILE},
      {"GOTO", GOTO},
      {"IF", IF},
      {"IF_SIZE_IS", IF_SIZE_IS},
      {"IF_EVAL", IF_EVAL},
      {"INSERT_BYTES", INSERT_BYTES},
      {"INTERJECT", INTERJECT},
      {"INTERJECT_COPY_TRANS", INTERJECT_COPY_TRANS},
      {"I_C_T", INTERJECT_COPY_TRANS},
      {"I_S_I", IF_SIZE_IS},
      {"JOURNAL", JOURNAL},
      {"SOLVED_JOURNAL", SOLVED_JOURNAL},
      {"UNSOLVED_JOURNAL", UNSOLVED_JOURNAL},
      {"LANGUAGE", LANGUAGE},
      {"MENU_STYLE", MENU_STYLE},
      {"MKDIR", MKDIR},
      {"PRINT", PRINT},
      {"RANDOM_SEED", RANDOM_SEED},
      {"READ_BYTE", READ_BYTE},
      {"READ_SHORT", READ_SHORT},
      {"READ_LONG", READ_LONG},
      {"REPLACE", REPLACE},
      {"REPLACE_ACTION_TEXT", REPLACE_ACTION_TEXT},
      {"REPLACE_ACTION_TEXT_PROCESS", REPLACE_ACTION_TEXT_PROCESS},
      {"REPLACE_BCS_BLOCK", REPLACE_BCS_BLOCK},
      {"REPLACE_BCS_BLOCK_REGEXP", REPLACE_BCS_BLOCK_REGEXP},
      {"APPLY_BCS_PATCH", APPLY_BCS_PATCH},
      {"REPLACE_SAY", REPLACE_SAY},
      {"REPLACE_STATE_TRIGGER", REPLACE_STATE_TRIGGER},
      {"REPLACE_TEXTUALLY", REPLACE_TEXTUALLY},
      {"REPLACE_TRIGGER_TEXT", REPLACE_TRIGGER_TEXT},
      {"REPLY", REPLY},
      {"REQUIRE_FILE", REQUIRE_FILE},
      {"REQUIRE_COMPONENT", REQUIRE_COMPONENT},
      {"R_A_T", REPLACE_ACTION_TEXT},
      {"R_B_B", REPLACE_BCS_BLOCK},
      {"R_B_B_RE", REPLACE_BCS_BLOCK_REGEXP},
      {"A_B_P", APPLY_BCS_PATCH},
      {"R_S_T", REPLACE_STATE_TRIGGER},
      {"R_T_T", REPLACE_TRIGGER_TEXT},
      {"SAY", SAY},
      {"SET_WEIGHT", SET_WEIGHT},
      {"STRING_SET", STRING_SET},
      {"THEN", THEN},
      {"UNLESS", UNLESS},
      {"USING", USING},
      {"UNINSTALL", UNINSTALL},
      {"WEIGHT", WEIGHT},
      {"WRITE_ASCII", WRITE_ASCII},
      {"WHILE", WHILE},
      {"WRITE_BYTE", WRITE_BYTE},
      {"WRITE_LONG", WRITE_LONG},
      {"WRITE_SHORT", WRITE_SHORT},
      {"FILE_EXISTS", FILE_EXISTS},
      {"FILE_MD5", FILE_MD5},
      {"FILE_EXISTS_IN_GAME", FILE_EXISTS_IN_GAME},
      {"FILE_SIZE", FILE_SIZE},
      {"FILE_CONTAINS", FILE_CONTAINS},
      {"AND", AND},
      {"OR", OR},
      {"NOT", NOT},
  };
  std::unordered_map<std::string_view, Tok> map;
  map.reserve(std::size(table) * 2);
  for (const auto& [spelling, tok] : table) map.emplace(spelling, tok);
  return map;
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_word_char(int c) { return is_letter(c) || is_digit(c) || c == '#' || c == '-' || c == '.' || c == '_'; }

Token simple(Util::TokenStream& lexbuf, std::size_t length, Tok kind) {
  lexbuf.take(length);
  Util::advance(lexbuf);
  return Token{kind, {}, 0};
}

[[noreturn]] void invalid_character(Util::TokenStream& lexbuf) {
  std::string byte(lexbuf.take(1));
  Util::advance(lexbuf);
  Util::report_lexer_problem(Util::format("invalid character [%s]", byte));
}

// A delimited text ("[...]", "~...~", "\"...\""); an unclosed one is an invalid character.
Token delimited(Util::TokenStream& lexbuf, char close, Tok kind) {
  std::size_t end = lexbuf.text().find(close, lexbuf.pos() + 1);
  if (end == std::string::npos) invalid_character(lexbuf);
  std::string_view tok = lexbuf.take(end + 1 - lexbuf.pos());
  Util::advance_over_text(lexbuf);
  return Token{kind, std::string(tok.substr(1, tok.size() - 2)), 0};
}

Token word(Util::TokenStream& lexbuf) {
  std::size_t n = 1;
  while (is_word_char(lexbuf.peek(n))) ++n;
  std::string_view w = lexbuf.take(n);
  Util::advance(lexbuf);
  auto it = keywords().find(w);
  if (it != keywords().end()) return Token{it->second, {}, 0};
  return Token{Tok::STRING, std::string(w), 0};
}

// "#", "!" or "@" followed by a number; the sign is allowed for the first two.
Token reference(Util::TokenStream& lexbuf, Tok kind, bool sign_allowed) {
  std::size_t n = 1;
  bool negative = sign_allowed && lexbuf.peek(1) == '-';
  if (negative) ++n;
  std::size_t digits_from = n;
  while (is_digit(lexbuf.peek(n))) ++n;
  if (n == digits_from) invalid_character(lexbuf);
  std::string_view tok = lexbuf.take(n);
  Util::advance(lexbuf);
  long long value = 0;
  for (char c : tok.substr(digits_from)) {
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
      Util::report_lexer_problem("Not An Integer");
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) Util::report_lexer_problem("Not An Integer");
  return Token{kind, {}, static_cast<int>(value)};
}

// Skips to the line feed ending a line comment; false when the input ends first.
// The main rule calls this in its loop, so a run of comment lines needs no recursion.
bool skip_line_comment(Util::TokenStream& lexbuf) {
  std::size_t end = lexbuf.text().find('\n', lexbuf.pos());
  std::size_t stop = end == std::string::npos ? lexbuf.size() : end;
  if (stop > lexbuf.pos()) {
    lexbuf.take(stop - lexbuf.pos());
    Util::advance(lexbuf);
  }
  if (end == std::string::npos) return false;
  lexbuf.take(1);
  Util::new_line();
  return true;
}

}  // namespace

const std::unordered_map<std::string_view, Tok>& keywords() {
  static const std::unordered_map<std::string_view, Tok> table = build_keywords();
  return table;
}

std::string_view token_name(Tok kind) { return token_names[static_cast<std::size_t>(kind)]; }

Token initial(Util::TokenStream& lexbuf) {
  using enum Tok;
  for (;;) {
    int c = lexbuf.peek();
    int c1 = lexbuf.peek(1);
    switch (c) {
      case -1:
        return Token{END_OF_INPUT, {}, 0};
      case ' ':
      case '\r':
      case '\f':
        lexbuf.take(1);
        Util::advance(lexbuf);
        continue;
      case '\t':
        lexbuf.take(1);
        Util::tab_stop();
        continue;
      case '\n':
        lexbuf.take(1);
        Util::new_line();
        continue;
      case '/':
        if (c1 == '*') {
          lexbuf.take(2);
          Util::advance(lexbuf);
          comment(lexbuf);
          continue;
        }
        if (c1 == '/') {
          lexbuf.take(2);
          Util::advance(lexbuf);
          if (!skip_line_comment(lexbuf)) return Token{END_OF_INPUT, {}, 0};
          continue;
        }
        return simple(lexbuf, 1, DIVIDE);
      case '(': return simple(lexbuf, 1, LPAREN);
      case ')': return simple(lexbuf, 1, RPAREN);
      case '?': return simple(lexbuf, 1, QUESTION);
      case ':': return simple(lexbuf, 1, COLON);
      case '+': return simple(lexbuf, 1, PLUS);
      case '-': return simple(lexbuf, 1, MINUS);
      case '*': return simple(lexbuf, 1, TIMES);
      case '=': return c1 == '=' ? simple(lexbuf, 2, EQUALSEQUALS) : simple(lexbuf, 1, EQUALS);
      case '>': return c1 == '=' ? simple(lexbuf, 2, GTE) : simple(lexbuf, 1, GT);
      case '<': return c1 == '=' ? simple(lexbuf, 2, LTE) : simple(lexbuf, 1, LT);
      case '[': return delimited(lexbuf, ']', SOUND);
      case '~': return delimited(lexbuf, '~', STRING);
      case '"': return delimited(lexbuf, '"', STRING);
      case '#': return reference(lexbuf, STRING_REF, true);
      case '!': return reference(lexbuf, FORCED_STRING_REF, true);
      case '@': return reference(lexbuf, TRANS_REF, false);
      default:
        if (is_letter(c) || is_digit(c)) return word(lexbuf);
        invalid_character(lexbuf);
    }
  }
}

void comment(Util::TokenStream& lexbuf) {
  // Nesting is counted, not recursed, so deep nesting cannot exhaust the stack.
  std::size_t depth = 1;
  const std::string& text = lexbuf.text();
  while (depth > 0) {
    std::size_t p = lexbuf.pos();
    while (p + 1 < text.size() && !((text[p] == '*' && text[p + 1] == '/') || (text[p] == '/' && text[p + 1] == '*')))
      ++p;
    if (p + 1 >= text.size()) {
      lexbuf.take(text.size() - lexbuf.pos());
      Util::advance_over_text(lexbuf);
      lexbuf.take(0);  // the end of input is the offending token, not the comment
      Util::report_lexer_problem("unterminated comment");
    }
    if (p > lexbuf.pos()) {
      lexbuf.take(p - lexbuf.pos());
      Util::advance_over_text(lexbuf);
    }
    bool closes = text[p] == '*';
    lexbuf.take(2);
    Util::advance(lexbuf);
    if (closes)
      --depth;
    else
      ++depth;
  }
}

Token line_comment(Util::TokenStream& lexbuf) {
  if (!skip_line_comment(lexbuf)) return Token{Tok::END_OF_INPUT, {}, 0};
  return initial(lexbuf);
}

}  // namespace Dlexer
