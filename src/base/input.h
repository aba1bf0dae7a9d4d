// Lines typed on standard input: answers to questions and the pause at the end.
#pragma once

#include <string>

namespace Util {

// One line without its line end (LF or CR LF), read a byte at a time so that
// what follows stays for the next reader; false at end of input with nothing read.
bool read_console_line(std::string& line);

}  // namespace Util
