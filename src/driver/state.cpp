// Every mutable state of the program back to its start.
#include "driver/state.h"

#include "driver/main.h"
#include "install/state.h"

namespace Main {

void reset_all() {
  this_run.reset();
  Install::reset_state();
}

}  // namespace Main
