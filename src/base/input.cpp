// Lines typed on standard input.
#include "base/input.h"

#include <unistd.h>

#include <cerrno>

namespace Util {

bool read_console_line(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c;
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A read error counts as the end of input. A last line without a line feed still gives true,
    // as any is set.
    if (n <= 0) return any;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace Util
