// Every mutable state of the string references back to its start.
#include "strings/state.h"

#include "game/state.h"
#include "strings/dc.h"

namespace Strings {

void reset_state() {
  Dc::strings.reset();
  Game::reset_state();
}

}  // namespace Strings
