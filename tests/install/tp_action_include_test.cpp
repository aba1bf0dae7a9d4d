// INCLUDE of action files and LOAD_TRA of translation files, as a component
// runs them.
#include <gtest/gtest.h>

#include "dialog/dlexer.h"
#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

class TpInclude : public ActionTest {
 public:
  // What the actions print, or the failure and what they printed before it.
  std::string printed(const std::string& actions) {
    Var::state.reset();
    Tp::state.call_depth = 0;
    Outcome o = run(actions);
    return o.failed() ? o.console + "=> " + o.error : o.console;
  }
};

struct Case {
  std::string actions;
  std::string printed;
};

TEST_F(TpInclude, IncludedActionsRunInTheCallersScope) {
  put("mymod/set.tpa", "OUTER_SET x = 7");
  put("mymod/use.tph", "OUTER_SET y = x + 1 PRINT ~y=%y%~");
  put("mymod/nested.tpa", "PRINT ~outer~ INCLUDE ~mymod/set.tpa~ PRINT ~inner x=%x%~");
  put("mymod/fails.tpa", "PRINT ~before~ FAIL ~inside~ PRINT ~after~");
  put("mymod/empty.tpa", "// nothing but a comment\n");
  put("mymod/bad.tpa", "OUTER_SET = 1");
  put("mymod/patch.tpa", "SET x = 1");
  put("mymod/count.tpa", "OUTER_SET n = n + 1 ACTION_IF n < 10 THEN BEGIN INCLUDE ~mymod/count.tpa~ END");
  put("mymod/forever.tpa", "OUTER_SET n = n + 1 INCLUDE ~mymod/forever.tpa~");
  const std::vector<Case> cases = {
      {"INCLUDE ~mymod/set.tpa~ PRINT ~x=%x%~", "\nx=7\n"},
      // The name is substituted when the action runs.
      {"OUTER_SPRINT d ~mymod~ INCLUDE ~%d%/set.tpa~ PRINT ~x=%x%~", "\nx=7\n"},
      // In order: the second file sees what the first set.
      {"INCLUDE ~mymod/set.tpa~ ~mymod/use.tph~", "\ny=8\n"},
      {"OUTER_SET x = 2 INCLUDE ~mymod/use.tph~", "\ny=3\n"},
      {"INCLUDE ~mymod/nested.tpa~ PRINT ~x=%x%~", "\nouter\n\ninner x=7\n\nx=7\n"},
      {"INCLUDE ~mymod/empty.tpa~ PRINT ~done~", "\ndone\n"},
      // A failure inside ends the INCLUDE and the actions after it.
      {"INCLUDE ~mymod/fails.tpa~ PRINT ~not reached~", "\nbefore\nFAILURE:\ninside\n=> Failure(\"inside\")"},
      // Recursion within the limit works; past it, the launch fails.
      {"OUTER_SET n = 0 INCLUDE ~mymod/count.tpa~ PRINT ~n=%n%~", "\nn=10\n"},
      {"OUTER_SET n = 0 ACTION_IF 1 THEN BEGIN INCLUDE ~mymod/forever.tpa~ END",
       "ERROR: calls nested deeper than 256 levels at [mymod/forever.tpa]\n=> Failure(\"nesting too deep\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.actions), c.printed) << c.actions;
  // Levels 1 to 256 ran their assignments; the depth is back to none.
  ASSERT_NE(Var::find("n"), nullptr);
  EXPECT_EQ(*Var::find("n"), "256");
  EXPECT_EQ(Tp::state.call_depth, 0);

  struct Fault {
    std::string actions;
    std::string report;  // a line the console shows
  };
  const std::vector<Fault> faults = {
      {"INCLUDE ~mymod/bad.tpa~", "ERROR: parsing [mymod/bad.tpa]"},
      // A file of actions has no patches.
      {"INCLUDE ~mymod/patch.tpa~", "ERROR: parsing [mymod/patch.tpa]"},
      {"INCLUDE ~mymod/missing.tpa~", ""},
  };
  for (const Fault& f : faults) {
    Outcome o = run(f.actions + " PRINT ~not reached~");
    EXPECT_TRUE(o.failed()) << f.actions;
    EXPECT_TRUE(contains(o.console, f.report)) << o.console;
    EXPECT_FALSE(contains(o.console, "not reached")) << o.console;
  }
  // The lexer leaves the TP2 mode once the file is read.
  EXPECT_FALSE(Dlexer::state.tp2_mode);
}

TEST_F(TpInclude, IncludedFilesUseTheLaterKeywords) {
  put("mymod/later.tpa",
      "ACTION_FOR_EACH i IN ~a~ ~b~ BEGIN OUTER_SPRINT s ~%s%%i%~ END\n"
      "ACTION_IF ~%s%~ STRING_EQUAL ~ab~ THEN BEGIN PRINT ~joined~ END");
  EXPECT_EQ(printed("OUTER_SPRINT s ~~ INCLUDE ~mymod/later.tpa~"), "\njoined\n");
}

TEST_F(TpInclude, LoadTraAddsTranslationsOnTop) {
  put("mymod/a.tra", "@1 = ~first~ @2 = ~two~");
  put("mymod/b.tra", "@1 = ~second~");
  const std::vector<Case> cases = {
      {"LOAD_TRA ~mymod/a.tra~ PRINT @1 PRINT @2", "\nfirst\n\ntwo\n"},
      // A later file overrides the numbers it defines and keeps the others.
      {"LOAD_TRA ~mymod/a.tra~ ~mymod/b.tra~ PRINT @1 PRINT @2", "\nsecond\n\ntwo\n"},
      {"OUTER_SPRINT f ~b~ LOAD_TRA ~mymod/a.tra~ LOAD_TRA ~mymod/%f%.tra~ PRINT @1", "\nsecond\n"},
      // A missing file loads nothing.
      {"LOAD_TRA ~mymod/missing.tra~ PRINT ~fine~", "\nfine\n"},
  };
  for (const Case& c : cases) {
    Dc::state.reset();
    EXPECT_EQ(printed(c.actions), c.printed) << c.actions;
  }
}

TEST(TpIncludeParse, TheActionsBuildTheirTrees) {
  std::vector<Tp::tp_action> a = actions_of("INCLUDE ~a.tpa~ ~%d%/b.tph~ LOAD_TRA ~x.tra~ INCLUDE");
  std::vector<Tp::tp_action> expected = {
      {Tp::Include{{"a.tpa", "%d%/b.tph"}}},
      {Tp::Load_Tra{{"x.tra"}}},
      {Tp::Include{{}}},
  };
  EXPECT_EQ(a, expected);
}

}  // namespace
