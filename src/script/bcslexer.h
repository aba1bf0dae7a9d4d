// The tokens of BCS text: two-letter section keywords, numbers and strings.
#pragma once

#include <cstdint>
#include <string>

#include "base/parse_context.h"


namespace Bcslexer {

enum class token_kind {
  SC,
  CR,
  CO,
  TR,
  RS,
  RE,
  AC,
  OB,  // section keywords
  Integer,
  String,
  Lparen,
  Rparen,
  Lbracket,
  Rbracket,
  Not,
  Period,
  Eof
};

struct token {
  token_kind kind = token_kind::Eof;
  std::int32_t number = 0;  // Integer
  std::string text;         // String, without its quotes
};

token next_token(Util::TokenStream& ts);

}  // namespace Bcslexer
