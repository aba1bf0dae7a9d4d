// Every mutable state of the string references, and of the folders below,
// back to its start, in one call.
#pragma once

namespace Strings {

// The strings added and translations loaded, then Game::reset_state.
void reset_state();

}  // namespace Strings
