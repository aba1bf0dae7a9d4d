// Every mutable state of the installer back to its start.
#include "install/state.h"

#include "dialog/state.h"
#include "install/tp_context.h"
#include "install/tp_strings.h"
#include "install/var.h"

namespace Install {

void reset_state() {
  Tp::state.reset();
  Tp::strings_log.reset();
  Var::state.reset();
  Dialog::reset_state();
}

}  // namespace Install
