/*
 * Holds the run-wide state, counts nested calls against their limit, and sends each message to the
 * console and log or to the log alone.
 */
#include "install/tp_context.h"

#include "base/error.h"
#include "base/output.h"

namespace Tp {

State state;

call_level::call_level(std::string_view name) {
  // Checked before counting, because no destructor runs when a constructor throws.
  if (state.call_depth >= max_call_depth) {
    Util::to_console_and_log("ERROR: calls nested deeper than 256 levels at [%s]\n", name);
    throw Util::Failure("nesting too deep");
  }
  ++state.call_depth;
}

void announce(std::string_view message) {
  if (state.silent && !Util::is_alarm(message))
    Util::log_only_text(message);
  else
    Util::console_and_log_text(message);
}

}  // namespace Tp
