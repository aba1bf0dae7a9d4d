// The tree of timed steps: nesting, failures and the report.
#include <gtest/gtest.h>

#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"

namespace {
// Burns processor time instead of sleeping, since the loop ends only when Stats::processor_time()
// itself has advanced by the given seconds.
void spin(double seconds) {
  double start = Stats::processor_time();
  volatile double x = 0;
  while (Stats::processor_time() - start < seconds) x = x + 1;
}
// Each test starts from an empty tree, also when the tests share one process.
class StatsTree : public ::testing::Test {
 protected:
  void SetUp() override { Stats::root().children.clear(); }
};

}  // namespace

TEST_F(StatsTree, NestedCallsBuildATreeAndRepeatsAccumulate) {
  Stats::timed("outer", [] {
    Stats::timed("parsing .d files", [] { spin(0.002); });
    Stats::timed("parsing .d files", [] { spin(0.002); });
    Stats::timed("quick", [] {});
  });
  Stats::Node& root = Stats::root();
  ASSERT_EQ(root.children.size(), 1u);
  Stats::Node& outer = *root.children[0];
  // Three calls give two nodes: a repeated name under the same parent reuses its node.
  ASSERT_EQ(outer.children.size(), 2u);
  EXPECT_EQ(outer.children[0]->name, "quick");  // newest first
  EXPECT_EQ(outer.children[1]->name, "parsing .d files");
  // Both spins of 0.002 s land in this one node, hence at least 0.004.
  EXPECT_GE(outer.children[1]->time, 0.004);
  EXPECT_GE(outer.time, outer.children[1]->time);
}

TEST_F(StatsTree, FailingCallLeavesNoTrace) {
  // The explicit int return type is needed: a body that only throws would be deduced as void.
  EXPECT_THROW(Stats::timed("fails", []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  int r = Stats::timed("after", [] { return 42; });
  EXPECT_EQ(r, 42);
  Stats::Node& root = Stats::root();
  ASSERT_EQ(root.children.size(), 1u);
  // Had the throw left "fails" as the current node, "after" would hang below it instead.
  EXPECT_EQ(root.children[0]->name, "after");  // a child of the root, as before the failure
}

TEST_F(StatsTree, ReportFormatAndOrder) {
  Stats::timed("small", [] {});
  Stats::timed("big", [] { spin(0.003); });
  // The second "big" adds no sibling, only the child "inner", so "big" stays ahead of the older
  // "small".
  Stats::timed("big", [] { Stats::timed("inner", [] {}); });
  Util::StringOut out;
  Stats::print_report(out, "\n\t\tTarko Timings\n");
  const Stats::Node& root = Stats::root();
  const Stats::Node& big = *root.children[0];
  // Times vary from run to run, so the expected lines are formatted from the nodes themselves. The
  // indent counts towards the 30 columns: "    inner" is 9 characters plus 21 of padding.
  std::string expected = "\n\t\tTarko Timings\n" + Util::format("%-30s          %6.3f s\n", "TOTAL", root.time) +
                         Util::format("%-30s          %6.3f s\n", "  big", big.time) +
                         Util::format("%-30s          %6.3f s\n", "    inner", big.children[0]->time) +
                         Util::format("%-30s          %6.3f s\n", "  small", root.children[1]->time);
  EXPECT_EQ(out.contents(), expected);
  // "inner" is left out of the sum because its time is already within that of "big".
  EXPECT_DOUBLE_EQ(root.time, root.children[0]->time + root.children[1]->time);
}
