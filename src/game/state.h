// Every mutable state of the game folder's readers, and of the foundation,
// back to its start, in one call.
#pragma once

namespace Game {

// The games and string tables read so far, then Base::reset_state.
void reset_state();

}  // namespace Game
