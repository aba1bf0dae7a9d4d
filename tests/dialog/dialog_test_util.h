// Helpers for the dialogue tests: little-endian byte building; captured
// standard output and log text come from the shared test support.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "test_support.h"

namespace DialogTest {

inline std::string le32(std::int64_t v) {
  auto u = static_cast<std::uint32_t>(v);
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xff);
  return b;
}

inline std::string le16(int v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

using TestSupport::CaptureLog;
using TestSupport::CaptureStdout;
using TestSupport::lf_only;

}  // namespace DialogTest
