// The IDS lexer for the symbol tables of Icewind Dale II other than ACTION and
// TRIGGER: names may hold "(", ")" and "," (but not "!"), so that names with a
// parenthesised suffix stay whole.
#pragma once

#include "base/parse_context.h"
#include "script/idslexer.h"

namespace Idslexer2 {

Idslexer::token next_token(Util::TokenStream& ts);

}  // namespace Idslexer2
