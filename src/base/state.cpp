// Every mutable state of the foundation back to its start.
#include "base/state.h"

#include "base/arch_names.h"
#include "base/backup.h"
#include "base/output.h"
#include "base/parse_context.h"
#include "base/stats.h"

namespace Base {

void reset_state() {
  Util::backup_state.reset();
  Util::log_state.reset();
  Util::console_state.reset();
  Util::parse_state.reset();
  Arch::name_index.reset();
  Stats::state.reset();
}

}  // namespace Base
