// The tokens of IDS text. Idslexer2 reads the same tokens with a wider set of
// name characters (see idslexer2.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/parse_context.h"


namespace Idslexer {

enum class token_kind { Lparen, Rparen, Star, Comma, Colon, Integer, String, Eof };

struct token {
  token_kind kind = token_kind::Eof;
  std::int32_t number = 0;  // Integer
  std::string text;         // String, without its trailing spaces
};

using name_char_test = bool (*)(int c);

// The next token; blanks and comments are skipped, the position of the
// current parse context follows. Names continue while name_char holds.
token scan(Util::TokenStream& ts, name_char_test name_char);

// The main lexer: name characters are letters, digits, "_", " " and ! # ' - . /
token next_token(Util::TokenStream& ts);

}  // namespace Idslexer
