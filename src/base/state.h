// Every mutable state of the foundation back to its start, in one call.
#pragma once

namespace Base {

// The parse contexts, the console stand-in, the log (closed), the backup set,
// the folders' name indexes and the timing tree.
void reset_state();

}  // namespace Base
