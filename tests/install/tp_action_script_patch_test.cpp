// The script patches inside COPY actions: the TP2 text the script comparison
// prints applies its diff; a diff applied a second time only warns; a diff
// with a hunk that fits nowhere fails the action and writes nothing.
#include <gtest/gtest.h>

#include "diff/xdiff.h"
#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

std::string script(std::initializer_list<int> blocks) {
  std::string s = "SC\n";
  for (int b : blocks)
    s += "CR\nCO\nTR\n" + std::to_string(b) + " 0 0 0 0 \"\" \"\" OB\nTR\nCO\nRS\nRE\n100AC\nAC\nRE\nRS\nCR\n";
  return s + "SC\n";
}

using TpScriptPatch = ActionTest;

}  // namespace

TEST_F(TpScriptPatch, TheComparisonsSnippetAppliesItsDiffAndASecondTimeOnlyWarns) {
  const std::string a = script({1, 2, 3, 4, 5, 6, 7, 8}), b = script({1, 20, 3, 4, 5, 6, 7, 80});
  put("mymod/a.bcs", a);
  put("mymod/b.bcs.patch", Xdiff::create(a, b, 20));
  Outcome first = run("COPY ~mymod/a.bcs~ ~override/a.bcs~\n\tAPPLY_BCS_PATCH ~mymod/b.bcs.patch~");
  ASSERT_FALSE(first.failed()) << first.error << first.console;
  EXPECT_EQ(get("override/a.bcs"), b);
  Outcome again = run("COPY ~override/a.bcs~ ~override/a.bcs~ APPLY_BCS_PATCH ~mymod/b.bcs.patch~");
  ASSERT_FALSE(again.failed()) << again.error << again.console;
  EXPECT_TRUE(contains(again.console, "WARNING: 2 chunks in patch file mymod/b.bcs.patch already applied.\n"))
      << again.console;
  EXPECT_EQ(get("override/a.bcs"), b);
}

TEST_F(TpScriptPatch, AHunkThatFitsNowhereFailsTheCopyAndWritesNothing) {
  const std::string a = script({1, 2, 3, 4, 5, 6, 7, 8}), b = script({1, 20, 3, 4, 5, 6, 7, 80});
  put("mymod/fix.patch", Xdiff::create(a, b, 3));
  put("mymod/other.bcs", script({1, 2, 3, 4, 5, 6, 7}));  // the block the second hunk changes is missing
  Outcome o = run("COPY ~mymod/other.bcs~ ~override/other.bcs~ APPLY_BCS_PATCH ~mymod/fix.patch~");
  EXPECT_TRUE(o.failed());
  EXPECT_TRUE(
      contains(o.console, "!!! FAILED PATCH CHUNK:\nERROR: Cannot apply patch mymod/fix.patch (1 bad chunks).\n"))
      << o.console;
  EXPECT_TRUE(contains(o.console, "Patching Failed (COPY) (Failure(\"Cannot Apply Patch\"))")) << o.console;
  EXPECT_FALSE(has("override/other.bcs"));
}
