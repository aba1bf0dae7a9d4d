// The BAF lexer.
#include "script/baflexer.h"

#include "base/error.h"
#include "base/format.h"
#include "base/parse_context.h"
#include "script/ids.h"
#include "script/lexing.h"

namespace Baflexer {

namespace {

using Scriptlex::is_digit;
using Scriptlex::is_letter;
constexpr auto single = Scriptlex::single<token>;

// Both "#" and "-" continue a word, so "a-1" is one Symbol, and so is "RESPONSE#100". The weight
// of a response needs a space before its "#" to be read as a Hash token.
bool is_word_char(int c) { return is_letter(c) || is_digit(c) || c == '_' || c == '#' || c == '-'; }

std::int32_t to_int32(std::string_view text) {
  auto v = Ids::int32_of_text(text);
  if (!v) throw Util::Failure("[" + std::string(text) + "] is not a 32-bit integer");
  return *v;
}

token word(Util::TokenStream& ts) {
  // The caller has already seen that the first character is a letter.
  std::size_t n = 1;
  while (is_word_char(ts.peek(n))) ++n;
  std::string text(ts.take(n));
  Util::advance(ts);
  static const std::pair<const char*, token_kind> keywords[] = {
      {"IF", token_kind::If},         {"THEN", token_kind::Then},
      {"END", token_kind::End},       {"RESPONSE", token_kind::Response},
      {"ANYONE", token_kind::Anyone}, {"ACTIONOVERRIDE", token_kind::ActionOverride}};
  // The longest keyword, ACTIONOVERRIDE, has 14 letters, so longer words skip the upper-case copy.
  // A longer keyword added to the table would need this bound raised.
  if (n <= 14) {
    std::string up = Util::upper(text);
    for (const auto& [kw, kind] : keywords)
      if (up == kw) return {kind, 0, std::move(text)};
  }
  return {token_kind::Symbol, 0, std::move(text)};
}

// '-'? ("0x")? [0-9]+ : only decimal digits belong to the token, even after 0x.
std::size_t integer_length(const Util::TokenStream& ts) {
  std::size_t n = ts.peek() == '-' ? 1 : 0;
  // The prefix counts only with a decimal digit after it. "-0x10" is one token of 5 characters,
  // "0xff" gives the integer 0 and then the word "xff", and "0x1F" splits into "0x1" and "F".
  if (ts.peek(n) == '0' && ts.peek(n + 1) == 'x' && is_digit(ts.peek(n + 2))) n += 2;
  // Zero means no number starts here, as with a lone "-", and nothing has been taken.
  if (!is_digit(ts.peek(n))) return 0;
  while (is_digit(ts.peek(n))) ++n;
  return n;
}

token integer(Util::TokenStream& ts, std::size_t n) {
  std::string_view text = ts.take(n);
  Util::advance(ts);
  return {token_kind::Integer, to_int32(text), {}};
}

// A text between two delimiters, which may span lines; false when unclosed.
bool delimited(Util::TokenStream& ts, char delimiter, token_kind kind, token& out) {
  std::size_t close = ts.text().find(delimiter, ts.pos() + 1);
  // Nothing is taken yet, so the caller can still report the opening delimiter as the character
  // that starts no token.
  if (close == std::string::npos) return false;
  std::string_view all = ts.take(close + 1 - ts.pos());
  Util::advance_over_text(ts);
  // The first delimiter found closes the text, with no escape for it; "~~" gives an empty text.
  out = {kind, 0, std::string(all.substr(1, all.size() - 2))};
  return true;
}

// "@", an optional "-", one or more digits.
bool trans_ref(Util::TokenStream& ts, token& out) {
  std::size_t digits_from = ts.peek(1) == '-' ? 2 : 1;
  std::size_t n = digits_from;
  while (is_digit(ts.peek(n))) ++n;
  // "@" or "@-" without a digit is not a reference. For "@-12", the digits start at 2 and n ends
  // at 4; the conversion below gets "-12".
  if (n == digits_from) return false;
  std::string_view text = ts.take(n);
  Util::advance(ts);
  out = {token_kind::Trans_ref, to_int32(text.substr(1)), {}};
  return true;
}

}  // namespace

token next_token(Util::TokenStream& ts) {
  Scriptlex::skip_space(ts);
  int c = ts.peek();
  switch (c) {
    case -1: return {token_kind::Eof, 0, {}};
    case '(': return single(ts, token_kind::Lparen);
    case ')': return single(ts, token_kind::Rparen);
    case '!': return single(ts, token_kind::Not);
    case '#': return single(ts, token_kind::Hash);
    case ',': return single(ts, token_kind::Comma);
    case '.': return single(ts, token_kind::Period);
    case '[': return single(ts, token_kind::Lbracket);
    case ']': return single(ts, token_kind::Rbracket);
    default: break;
  }
  if (is_letter(c)) return word(ts);
  if (std::size_t n = integer_length(ts)) return integer(ts, n);
  token t;
  if (c == '"' && delimited(ts, '"', token_kind::String, t)) return t;
  if (c == '~' && delimited(ts, '~', token_kind::Tilde_string, t)) return t;
  if (c == '@' && trans_ref(ts, t)) return t;
  // An unclosed quote or tilde and an "@" without digits end here too. One character is taken
  // before the failure, so the stream has moved past it.
  ts.take(1);
  Util::advance(ts);
  throw Util::Failure("lexing: empty token");
}

}  // namespace Baflexer
