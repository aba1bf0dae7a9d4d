// The IDS lexer with the wider set of name characters.
#include "script/idslexer2.h"

#include "base/parse_context.h"
#include "script/lexing.h"

namespace Idslexer2 {

namespace {
bool name_char(int c) {
  if (Scriptlex::is_letter(c) || Scriptlex::is_digit(c)) return true;
  switch (c) {
    case '_':
    case ' ':
    case '#':
    case '\'':
    case '(':
    case ')':
    case ',':
    case '-':
    case '.':
    case '/': return true;
    default: return false;
  }
}
}  // namespace

Idslexer::token next_token(Util::TokenStream& ts) { return Idslexer::scan(ts, name_char); }

}  // namespace Idslexer2
