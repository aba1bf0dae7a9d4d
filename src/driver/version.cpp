// The program's version, a library of its own so that tests link other
// versions.
#include "driver/program.h"

#ifndef TARKO_VERSION
#define TARKO_VERSION "136"
#endif

namespace Util {

const char* const version = TARKO_VERSION;

}  // namespace Util
