// The BCS lexer.
#include "script/bcslexer.h"

#include "base/error.h"
#include "base/parse_context.h"
#include "script/ids.h"
#include "script/lexing.h"

namespace Bcslexer {

namespace {

using Scriptlex::is_digit;
using Scriptlex::is_letter;
// Cuts BCS text into tokens, one for each call the parser makes. next_token skips space, looks at
// the next character without consuming it, and either returns a one-character token or hands over
// to the scanner for words, numbers or strings. Progress is kept in the TokenStream alone, so each
// path that takes text also advances the position used for error reports.
constexpr auto single = Scriptlex::single<token>;

bool is_word_char(int c) { return is_letter(c) || is_digit(c) || c == '_' || c == '#' || c == '-' || c == '.'; }

token keyword(Util::TokenStream& ts) {
  // Starts at 1 because next_token has already checked the first letter. The longest run is taken,
  // so "SCX" is one invalid keyword, not SC followed by more text.
  std::size_t n = 1;
  while (is_word_char(ts.peek(n))) ++n;
  std::string_view w = ts.take(n);
  Util::advance(ts);
  static const std::pair<const char*, token_kind> keywords[] = {
      {"SC", token_kind::SC}, {"CR", token_kind::CR}, {"CO", token_kind::CO}, {"TR", token_kind::TR},
      {"RS", token_kind::RS}, {"RE", token_kind::RE}, {"AC", token_kind::AC}, {"OB", token_kind::OB}};
  for (const auto& [text, kind] : keywords)
    if (w == text) return {kind, 0, {}};
  Util::report_lexer_problem("invalid keyword [" + std::string(w) + "]");
}

token integer(Util::TokenStream& ts) {
  // The caller accepts a minus only before a digit, so the text is never a bare "-". Only decimal
  // digits are gathered: "0x10" gives the number 0 and then the invalid word "x10".
  std::size_t n = ts.peek() == '-' ? 1 : 0;
  while (is_digit(ts.peek(n))) ++n;
  std::string_view text = ts.take(n);
  Util::advance(ts);
  auto v = Ids::int32_of_text(text);
  if (!v) throw Util::Failure("[" + std::string(text) + "] is not a 32-bit integer");
  return {token_kind::Integer, *v, {}};
}

// A quoted string; without its closing quote the quote is a stray character.
bool string_literal(Util::TokenStream& ts, token& out) {
  std::size_t close = ts.text().find('"', ts.pos() + 1);
  // Nothing has been taken yet, so next_token can still report the quote itself as the invalid
  // character.
  if (close == std::string::npos) return false;
  std::string_view all = ts.take(close + 1 - ts.pos());
  Util::advance_over_text(ts);
  // For "ab" in quotes, four characters are taken and substr(1, 2) keeps the inner two; an empty
  // pair gives substr(1, 0).
  out = {token_kind::String, 0, std::string(all.substr(1, all.size() - 2))};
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
    case '[': return single(ts, token_kind::Lbracket);
    case ']': return single(ts, token_kind::Rbracket);
    case '!': return single(ts, token_kind::Not);
    case '.': return single(ts, token_kind::Period);
    default: break;
  }
  if (is_letter(c)) return keyword(ts);
  if (is_digit(c) || (c == '-' && is_digit(ts.peek(1)))) return integer(ts);
  token t;
  if (c == '"' && string_literal(ts, t)) return t;
  std::string bad(ts.take(1));
  Util::advance(ts);
  Util::report_lexer_problem("invalid character [" + bad + "]");
}

}  // namespace Bcslexer
