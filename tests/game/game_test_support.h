// Helpers of the game-layer tests: capturing what the program prints.
#pragma once

#include <cstdio>
#include <string>

#include "test_support.h"

namespace GameTest {

using TestSupport::CaptureLog;
using TestSupport::CaptureStdout;
using TestSupport::contains;
using TestSupport::failure_of;

}  // namespace GameTest
