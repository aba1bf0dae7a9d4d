// The IDS lexer.
#include "script/idslexer.h"

#include "base/error.h"
#include "base/parse_context.h"
#include "script/ids.h"
#include "script/lexing.h"

namespace Idslexer {

namespace {

using Scriptlex::is_digit;
using Scriptlex::is_letter;
// Cuts IDS text into tokens for both IDS lexers. scan holds the shared logic and receives the test
// for name characters as a parameter; next_token here supplies the narrower set. The first
// character decides the token: punctuation stands alone, a digit or a minus before a digit starts
// a number, and a letter or underscore starts a name.
constexpr auto single = Scriptlex::single<token>;

bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::size_t run_length(const Util::TokenStream& ts, std::size_t from, bool (*test)(int)) {
  // The result includes the characters before from, so it is the whole token length: "0x1F"
  // scanned from 2 gives 4.
  std::size_t n = from;
  while (test(ts.peek(n))) ++n;
  return n;
}

token integer_token(Util::TokenStream& ts) {
  std::size_t n;
  // The prefix counts only when a hexadecimal digit follows. "0xZZ" is read as the number 0 and
  // then the name "xZZ".
  if (ts.peek() == '0' && ts.peek(1) == 'x' && is_hex_digit(ts.peek(2)))
    n = run_length(ts, 2, is_hex_digit);
  else
    n = run_length(ts, ts.peek() == '-' ? 1 : 0, is_digit);
  std::string_view text = ts.take(n);
  Util::advance(ts);
  auto v = Ids::int32_of_text(text);
  if (!v) throw Util::Failure("[" + std::string(text) + "] is not a 32-bit integer");
  return {token_kind::Integer, *v, {}};
}

token string_token(Util::TokenStream& ts, name_char_test name_char) {
  std::size_t n = 1;
  while (name_char(ts.peek(n))) ++n;
  std::string text(ts.take(n));
  Util::advance(ts);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return {token_kind::String, 0, std::move(text)};
}

}  // namespace

token scan(Util::TokenStream& ts, name_char_test name_char) {
  Scriptlex::skip_space(ts);
  int c = ts.peek();
  switch (c) {
    case -1: return {token_kind::Eof, 0, {}};
    // With the wider test a parenthesis inside a name is consumed by string_token; only one at the
    // start of a token arrives here.
    case '(': return single(ts, token_kind::Lparen);
    case ')': return single(ts, token_kind::Rparen);
    case '*': return single(ts, token_kind::Star);
    case ',': return single(ts, token_kind::Comma);
    case ':': return single(ts, token_kind::Colon);
    default: break;
  }
  if (is_digit(c) || (c == '-' && is_digit(ts.peek(1)))) return integer_token(ts);
  if (is_letter(c) || c == '_') return string_token(ts, name_char);
  std::string bad(ts.take(1));
  Util::advance(ts);
  Util::report_lexer_problem("invalid character [" + bad + "]");
}

namespace {
// Excluding "(", ":", "*" and "," lets "Foo(I:Bar*)" split into a name and its parameter list.
bool main_name_char(int c) {
  if (is_letter(c) || is_digit(c)) return true;
  switch (c) {
    case '_':
    case ' ':
    case '!':
    case '#':
    case '\'':
    case '-':
    case '.':
    case '/': return true;
    default: return false;
  }
}
}  // namespace

token next_token(Util::TokenStream& ts) { return scan(ts, main_name_char); }

}  // namespace Idslexer
