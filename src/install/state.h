// Every mutable state of the installer, and of the folders below, back to its
// start, in one call.
#pragma once

namespace Install {

// The installer's run state with its journal, the string log, the variables,
// then Dialog::reset_state.
void reset_state();

}  // namespace Install
