// The program's version.
#pragma once

#include <string>

namespace Util {

// Fixed when the program is built; test builds make copies of other versions.
extern const char* const version;
inline const std::string version_nickname = "auto-update by version#";

}  // namespace Util
