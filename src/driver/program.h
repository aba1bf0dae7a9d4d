// The program's version and the command line of this run.
#pragma once

#include <string>
#include <vector>

namespace Util {

inline const std::string version = "136";
inline const std::string version_nickname = "auto-update by version#";

extern std::vector<std::string> command_line;  // every word, the program path first

}  // namespace Util
