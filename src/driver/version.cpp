/*
 * Defines the version text, which a build can override by defining TARKO_VERSION.
 */
#include "driver/program.h"

#ifndef TARKO_VERSION
#define TARKO_VERSION "136"
#endif

namespace Util {

const char* const version = TARKO_VERSION;

}  // namespace Util
