// The shared tokenizer: longest match at the current position, the earlier
// pattern winning on equal length; position kept in the current parse context.
#include "dialog/dlexer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/format.h"
#include "base/parse_context.h"

namespace Dlexer {

namespace {

constexpr std::string_view spelled(std::string_view name) {
  return name.ends_with('_') ? name.substr(0, name.size() - 1) : name;
}

#define DLEXER_NAME(name) spelled(#name),
constexpr std::array token_names{DLEXER_CONSTANT_TOKENS(DLEXER_NAME, DLEXER_NAME, DLEXER_NAME) std::string_view("EOF"),
                                 std::string_view("STRING"),
                                 std::string_view("SOUND"),
                                 std::string_view("STRING_REF"),
                                 std::string_view("TRANS_REF"),
                                 std::string_view("FORCED_STRING_REF")};
#undef DLEXER_NAME
static_assert(token_names.size() == static_cast<std::size_t>(Tok::FORCED_STRING_REF) + 1);

// The short and old spellings of some keywords.
constexpr std::pair<std::string_view, Tok> aliases[] = {
    {"A_S_T", Tok::ADD_STATE_TRIGGER},
    {"A_T_T", Tok::ADD_TRANS_TRIGGER},
    {"CHAIN", Tok::CHAIN3},
    {"EXTEND", Tok::EXTEND_BOTTOM},
    {"I_C_T", Tok::INTERJECT_COPY_TRANS},
    {"I_S_I", Tok::IF_SIZE_IS},
    {"R_A_T", Tok::REPLACE_ACTION_TEXT},
    {"R_B_B", Tok::REPLACE_BCS_BLOCK},
    {"R_B_B_RE", Tok::REPLACE_BCS_BLOCK_REGEXP},
    {"A_B_P", Tok::APPLY_BCS_PATCH},
    {"R_S_T", Tok::REPLACE_STATE_TRIGGER},
    {"R_T_T", Tok::REPLACE_TRIGGER_TEXT},
    {"I_C_T2", Tok::INTERJECT_COPY_TRANS2},
    {"I_C_T3", Tok::INTERJECT_COPY_TRANS3},
};

constexpr std::pair<std::string_view, Tok> tp2_aliases[] = {
    {"STR_EQ", Tok::STRING_EQUAL},
    {"BUT_ONLY", Tok::BUT_ONLY_IF_IT_CHANGES},
    {"WRITE_EVALUATED_ASCII", Tok::WRITE_ASCIIE},
    {"OUTER_PATCH", Tok::OUTER_INNER_PATCH},
    {"OUTER_PATCH_SAVE", Tok::OUTER_INNER_PATCH_SAVE},
    {"LAF", Tok::LAUNCH_ACTION_FUNCTION},
    {"LPF", Tok::LAUNCH_PATCH_FUNCTION},
    {"LAM", Tok::LAUNCH_ACTION_MACRO},
    {"LPM", Tok::LAUNCH_PATCH_MACRO},
};

using keyword_map = std::unordered_map<std::string_view, Tok>;

// Both tables at once, so that the list is walked in one place.
std::pair<keyword_map, keyword_map> build_keywords() {
  keyword_map every_file, tp2_only;
#define DLEXER_KEYWORD(name) every_file.emplace(spelled(#name), Tok::name);
#define DLEXER_TP2_KEYWORD(name) tp2_only.emplace(spelled(#name), Tok::name);
#define DLEXER_SYMBOL(name)
  DLEXER_CONSTANT_TOKENS(DLEXER_KEYWORD, DLEXER_TP2_KEYWORD, DLEXER_SYMBOL)
#undef DLEXER_KEYWORD
#undef DLEXER_TP2_KEYWORD
#undef DLEXER_SYMBOL
  for (const auto& [spelling, tok] : aliases) every_file.emplace(spelling, tok);
  for (const auto& [spelling, tok] : tp2_aliases) tp2_only.emplace(spelling, tok);
  return {std::move(every_file), std::move(tp2_only)};
}

const std::pair<keyword_map, keyword_map>& keyword_tables() {
  static const std::pair<keyword_map, keyword_map> tables = build_keywords();
  return tables;
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_word_start(int c) { return is_letter(c) || is_digit(c) || c == '%' || c == '_'; }
bool is_word_char(int c) { return is_word_start(c) || c == '#' || c == '-' || c == '.'; }

// The bytes are taken before the position is updated, an order the whole tokenizer follows.
Token simple(Util::TokenStream& lexbuf, std::size_t length, Tok kind) {
  lexbuf.take(length);
  Util::advance(lexbuf);
  return Token{kind, {}, 0};
}

// Takes the one byte so that it is the current token when the problem is reported. Callers have no
// return after this call and rely on the report raising the failure.
[[noreturn]] void invalid_character(Util::TokenStream& lexbuf) {
  std::string byte(lexbuf.take(1));
  Util::advance(lexbuf);
  Util::report_lexer_problem(Util::format("invalid character [%s]", byte));
}

// A delimited text ("[...]", "~...~", "\"...\""); an unclosed one is an invalid character.
Token delimited(Util::TokenStream& lexbuf, char close, Tok kind) {
  // The search starts after the opening character because for '~' and '"' the closing one is
  // identical. There is no escape: the first closing character ends the text.
  std::size_t end = lexbuf.text().find(close, lexbuf.pos() + 1);
  if (end == std::string::npos) invalid_character(lexbuf);
  // The length covers both delimiters: for "~ab~" at position 0, end is 3, four bytes are taken
  // and the middle two are kept. "~~" gives an empty STRING.
  std::string_view tok = lexbuf.take(end + 1 - lexbuf.pos());
  // Delimited text may span lines, unlike the tokens that use plain advance.
  Util::advance_over_text(lexbuf);
  return Token{kind, std::string(tok.substr(1, tok.size() - 2)), 0};
}

// Five tildes, bytes without five tildes in a row, five tildes: the string may
// hold single tildes. Of a longer run of tildes after the text, the last five
// close it, but the text takes at most four of the run, since five would be a
// closing of their own (the longest match). The length of the whole, or 0.
std::size_t five_tilde_length(const Util::TokenStream& lexbuf) {
  const std::string& text = lexbuf.text();
  std::size_t open = lexbuf.pos();
  if (text.compare(open, 5, "~~~~~") != 0) return 0;
  std::size_t run = text.find("~~~~~", open + 5);
  if (run == std::string::npos) return 0;
  std::size_t run_end = text.find_first_not_of('~', run);
  if (run_end == std::string::npos) run_end = text.size();
  std::size_t content_end = run + std::min<std::size_t>(4, run_end - run - 5);
  return content_end + 5 - open;
}

Token five_tilde_string(Util::TokenStream& lexbuf, std::size_t length) {
  std::string_view tok = lexbuf.take(length);
  Util::advance_over_text(lexbuf);
  return Token{Tok::STRING, std::string(tok.substr(5, tok.size() - 10)), 0};
}

// No spelling holds "%", so a word with an installer variable is never a keyword.
Token word(Util::TokenStream& lexbuf) {
  std::size_t n = 1;
  while (is_word_char(lexbuf.peek(n))) ++n;
  std::string_view w = lexbuf.take(n);
  Util::advance(lexbuf);
  auto it = keywords().find(w);
  if (it != keywords().end()) return Token{it->second, {}, 0};
  if (state.tp2_mode) {
    it = tp2_keywords().find(w);
    if (it != tp2_keywords().end()) return Token{it->second, {}, 0};
  }
  return Token{Tok::STRING, std::string(w), 0};
}

// "#", "!" or "@", an optional "-", one or more digits.
Token reference(Util::TokenStream& lexbuf, Tok kind) {
  std::size_t n = 1;
  bool negative = lexbuf.peek(1) == '-';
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
  // The line feed is left out of the comment's bytes and taken separately below, so that the line
  // count goes through new_line.
  std::size_t end = lexbuf.text().find('\n', lexbuf.pos());
  std::size_t stop = end == std::string::npos ? lexbuf.size() : end;
  if (stop > lexbuf.pos()) {
    lexbuf.take(stop - lexbuf.pos());
    Util::advance(lexbuf);
  }
  if (end == std::string::npos) {
    lexbuf.take(0);  // the end of input, not the comment, is the current token
    return false;
  }
  lexbuf.take(1);
  Util::new_line();
  return true;
}

// "!" before digits (or "-" and digits) is a forced reference, the longer match.
bool at_forced_reference(const Util::TokenStream& lexbuf) {
  return is_digit(lexbuf.peek(1)) || (lexbuf.peek(1) == '-' && is_digit(lexbuf.peek(2)));
}

}  // namespace

State state;

const std::unordered_map<std::string_view, Tok>& keywords() { return keyword_tables().first; }
const std::unordered_map<std::string_view, Tok>& tp2_keywords() { return keyword_tables().second; }

std::string_view token_name(Tok kind) { return token_names[static_cast<std::size_t>(kind)]; }

Token initial(Util::TokenStream& lexbuf) {
  using enum Tok;
  for (;;) {
    int c = lexbuf.peek();
    int c1 = lexbuf.peek(1);
    switch (c) {
      case -1:
        lexbuf.take(0);  // the end's match is empty: reports near it show no skipped blanks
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
        if (c1 == '=') return simple(lexbuf, 2, DIVIDE_EQUALS);
        return simple(lexbuf, 1, DIVIDE);
      case '(': return simple(lexbuf, 1, LPAREN);
      case ')': return simple(lexbuf, 1, RPAREN);
      case '?': return simple(lexbuf, 1, QUESTION);
      case ':': return simple(lexbuf, 1, COLON);
      case ';': return simple(lexbuf, 1, SEMICOLON);
      case ',': return simple(lexbuf, 1, COMMA);
      case '$': return simple(lexbuf, 1, DOLLAR);
      case '+': return c1 == '=' ? simple(lexbuf, 2, PLUS_EQUALS) : simple(lexbuf, 1, PLUS);
      case '-': return c1 == '=' ? simple(lexbuf, 2, MINUS_EQUALS) : simple(lexbuf, 1, MINUS);
      case '*':
        if (c1 == '*') return simple(lexbuf, 2, POWER);
        return c1 == '=' ? simple(lexbuf, 2, TIMES_EQUALS) : simple(lexbuf, 1, TIMES);
      case '=':
        if (c1 == '=') return simple(lexbuf, 2, EQUALSEQUALS);
        return c1 == '>' ? simple(lexbuf, 2, ARROW) : simple(lexbuf, 1, EQUALS);
      case '>': return c1 == '=' ? simple(lexbuf, 2, GTE) : simple(lexbuf, 1, GT);
      case '<': return c1 == '=' ? simple(lexbuf, 2, LTE) : simple(lexbuf, 1, LT);
      case '&':
        if (c1 != '&') invalid_character(lexbuf);
        return simple(lexbuf, 2, AND);
      case '|':
        if (c1 != '|') invalid_character(lexbuf);
        return simple(lexbuf, 2, OR);
      case '[': return delimited(lexbuf, ']', SOUND);
      case '~':
        if (std::size_t n = five_tilde_length(lexbuf)) return five_tilde_string(lexbuf, n);
        return delimited(lexbuf, '~', STRING);
      case '"': return delimited(lexbuf, '"', STRING);
      case '#': return reference(lexbuf, STRING_REF);
      case '!':
        if (at_forced_reference(lexbuf)) return reference(lexbuf, FORCED_STRING_REF);
        return c1 == '=' ? simple(lexbuf, 2, NOT_EQUAL) : simple(lexbuf, 1, NOT);
      case '@': return reference(lexbuf, TRANS_REF);
      default:
        if (is_word_start(c)) return word(lexbuf);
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
    // Stops at the next opener or closer. Two bytes must remain for either, which also keeps the p
    // + 1 access in range.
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

// The line feed is consumed before initial resumes; when the input ends inside the comment there
// is nothing left to lex.
Token line_comment(Util::TokenStream& lexbuf) {
  if (!skip_line_comment(lexbuf)) return Token{Tok::END_OF_INPUT, {}, 0};
  return initial(lexbuf);
}

}  // namespace Dlexer
