// The tokens of BAF source text.
#pragma once

#include <cstdint>
#include <string>

#include "base/parse_context.h"


namespace Baflexer {

enum class token_kind {
  Lparen,
  Rparen,
  Not,
  Hash,
  Comma,
  Period,
  Lbracket,
  Rbracket,
  If,
  Then,
  End,
  Response,
  Anyone,
  ActionOverride,  // keywords in any letter case
  Symbol,
  Integer,
  String,
  Tilde_string,
  Trans_ref,
  Eof
};

struct token {
  token_kind kind = token_kind::Eof;
  std::int32_t number = 0;  // Integer, Trans_ref
  std::string text;         // Symbol and keywords as written; String and Tilde_string without delimiters
};

// The next token; any character that starts no token is the failure
// "lexing: empty token".
token next_token(Util::TokenStream& ts);

}  // namespace Baflexer
