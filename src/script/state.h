// Every mutable state of the scripts, and of the folders below, back to its
// start, in one call.
#pragma once

namespace Script {

// The IDS tables read so far, then Strings::reset_state.
void reset_state();

}  // namespace Script
