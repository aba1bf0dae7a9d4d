// Every mutable state of the game folder's readers back to its start.
#include "game/state.h"

#include "base/state.h"
#include "game/load.h"
#include "game/tlk.h"

namespace Game {

void reset_state() {
  Load::state.reset();
  Tlk::state.reset();
  Base::reset_state();
}

}  // namespace Game
