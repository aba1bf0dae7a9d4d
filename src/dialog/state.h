// Every mutable state of the dialogue compiler and printer, and of the
// folders below, back to its start, in one call.
#pragma once

namespace Dialog {

// The compiler's queue and dialogues, the parser and lexer, the links
// between states, the translation numbers handed out, then
// Script::reset_state.
void reset_state();

}  // namespace Dialog
