// The IDS grammar: entries of a number, a name and an optional parameter list.
#pragma once

#include <vector>

#include "base/parse_context.h"
#include "script/ids.h"
#include "script/idslexer.h"

namespace Idsparser {

using lexer = Idslexer::token (*)(Util::TokenStream&);

// Parses the token stream (the text after the first line feed) into its
// entries in file order. Problems are reported in the current parse context.
std::vector<Ids::ids_entry> ids_file(Util::TokenStream& ts, lexer next_token);

}  // namespace Idsparser
