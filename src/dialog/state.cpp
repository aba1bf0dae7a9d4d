// Every mutable state of the dialogue compiler and printer back to its start.
#include "dialog/state.h"

#include "dialog/dc_compile.h"
#include "dialog/dlexer.h"
#include "dialog/dlg.h"
#include "dialog/dlg_emit.h"
#include "dialog/dparser_d.h"
#include "script/state.h"

namespace Dialog {

void reset_state() {
  Dc::state.reset();
  Dparser::state.reset();
  Dlexer::state.reset();
  Dlg::links.reset();
  Dlg::tra_numbers.reset();
  Script::reset_state();
}

}  // namespace Dialog
