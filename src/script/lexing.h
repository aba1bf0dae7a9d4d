// White space and comments as the IDS, BCS and BAF lexers all read them:
// blanks move the report position, block comments nest, line comments run to
// the end of the line.
#pragma once

#include "base/parse_context.h"


namespace Scriptlex {

inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Consumes one run of blanks: a line feed and a tab are tokens of their own
// (they move the position differently), other blanks are read as one run.
inline void skip_blank(Util::TokenStream& ts) {
  int c = ts.peek();
  if (c == '\n') {
    ts.take(1);
    Util::new_line();
  } else if (c == '\t') {
    ts.take(1);
    Util::tab_stop();
  } else {
    std::size_t n = 0;
    for (int d = ts.peek(n); d == ' ' || d == '\r' || d == '\f'; d = ts.peek(++n)) {
    }
    ts.take(n);
    Util::advance(ts);
  }
}

// Consumes a block comment starting at the read position; nesting is counted,
// not recursed.
inline void skip_block_comment(Util::TokenStream& ts) {
  std::size_t n = 2;
  std::size_t depth = 1;
  while (depth > 0) {
    int c = ts.peek(n);
    if (c < 0) {
      ts.take(n);
      Util::advance_over_text(ts);
      Util::report_lexer_problem("unterminated comment");
    }
    if (c == '/' && ts.peek(n + 1) == '*') {
      ++depth;
      n += 2;
    } else if (c == '*' && ts.peek(n + 1) == '/') {
      --depth;
      n += 2;
    } else {
      ++n;
    }
  }
  ts.take(n);
  Util::advance_over_text(ts);
}

// A line comment up to and including its line feed (or the end of the text).
inline void skip_line_comment(Util::TokenStream& ts) {
  std::size_t n = 2;
  for (int c = ts.peek(n); c >= 0; c = ts.peek(++n)) {
    if (c == '\n') {
      ++n;
      break;
    }
  }
  ts.take(n);
  Util::advance_over_text(ts);
}

// A one-character token of the given kind; Token is the lexer's own token
// type (a kind, a number and a text).
template <class Token>
Token single(Util::TokenStream& ts, decltype(Token::kind) kind) {
  ts.take(1);
  Util::advance(ts);
  return {kind, 0, {}};
}

// Skips blanks and comments up to the next token or the end of the text.
inline void skip_space(Util::TokenStream& ts) {
  for (;;) {
    int c = ts.peek();
    if (is_blank(c)) {
      skip_blank(ts);
    } else if (c == '/' && ts.peek(1) == '*') {
      skip_block_comment(ts);
    } else if (c == '/' && ts.peek(1) == '/') {
      skip_line_comment(ts);
    } else {
      return;
    }
  }
}

}  // namespace Scriptlex
