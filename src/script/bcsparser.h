// The BCS grammar: SC, blocks of CR with a CO condition and RS responses, SC.
#pragma once

#include "base/parse_context.h"
#include "script/bcs.h"

namespace Bcsparser {

// Reads a whole BCS text (both object forms accepted) from the token stream
// of the current parse context. An empty text is an empty script.
Bcs::script bcs_file(Util::TokenStream& ts);

}  // namespace Bcsparser
