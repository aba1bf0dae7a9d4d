// Every mutable state of the scripts back to its start.
#include "script/state.h"

#include "script/ids.h"
#include "strings/state.h"

namespace Script {

void reset_state() {
  Bcs::ids_cache.reset();
  Strings::reset_state();
}

}  // namespace Script
