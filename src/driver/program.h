// The program's version.
#pragma once

#include <string>

namespace Util {

inline const std::string version = "136";
inline const std::string version_nickname = "auto-update by version#";

}  // namespace Util
