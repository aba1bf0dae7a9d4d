// The option table sets the switches of the modules they belong to.
#include <gtest/gtest.h>

#include "driver/arg.h"
#include "driver/main.h"
#include "install/var.h"

TEST(Var, DebugAssignOptionSetsTheSwitch) {
  bool found = false;
  for (const Arg::Entry& entry : Main::option_table())
    if (entry.name == "--debug-assign") {
      found = true;
      EXPECT_EQ(entry.flag, &Var::debug_assign);
    }
  EXPECT_TRUE(found);
}
