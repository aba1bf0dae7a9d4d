// The version in a setup program's answer.
#include <gtest/gtest.h>

#include "driver/update.h"

TEST(Update, VersionOfAnswer) {
  struct Case {
    const char* line;
    long long version;
  } cases[] = {
      {"[Tarko-Backup] Tarko version 136", 136},
      {"[Tarko-Backup] Tarko version 136\r", 136},
      {"TARKO VERSION 7 (beta)", 7},
      {"version 1, formerly version 2", 2},  // the digits after the last "version "
      {"version 0136", 136},
      {"Some other program 2.0", -1},
      {"42", -1},
      {"version x", -1},
      {"versions 12", -1},
      {"version 99999999999999999999", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Main::version_of_answer(c.line), c.version) << c.line;
}
