// WARN and the silent switch of SILENT and VERBOSE, as a component runs them.
#include <gtest/gtest.h>

#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

class TpMessage : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    put("mymod/a.txt", "a-text");
  }
};

struct Case {
  std::string actions;
  std::string console;  // what the console shows, then "=> " and the failure
  std::string logged;   // a text the log holds too
  bool warned = false;
};

TEST_F(TpMessage, WarnAndTheSilentSwitch) {
  const std::vector<Case> cases = {
      {"WARN ~careful %x%~", "\nWARNING: careful 5\n", "careful 5", true},
      {"WARN #2", "\nWARNING: ~Ogre~\n", "Ogre", true},
      {"PRINT ~plain~", "\nplain\n", "plain"},
      // Silent: the messages of every action go to the log only.
      {"SILENT PRINT ~quiet~ VERBOSE PRINT ~loud~", "\nloud\n", "quiet"},
      {"SILENT MKDIR ~made~", "", "Creating 1 directories"},
      {"SILENT COPY ~mymod/a.txt~ ~override~", "", "Copying 1 file(s) ..."},
      {"SILENT ACTION_IF 1 THEN BEGIN PRINT ~inner~ END", "", "inner"},
      // Warnings, errors and failures are shown all the same.
      {"SILENT WARN ~loud~", "\nWARNING: loud\n", "loud", true},
      {"SILENT FAIL ~stop~", "FAILURE:\nstop\n=> Failure(\"stop\")", "stop"},
      {"SILENT COPY ~mymod/none.txt~ ~override~", "ERROR: ", "Copying 1 file(s) ..."},
      // The patches' switches and the actions' are one.
      {"COPY ~mymod/a.txt~ ~override~ PATCH_SILENT PRINT ~quiet~", "Copying 1 file(s) ...\n", "quiet"},
      {"SILENT COPY ~mymod/a.txt~ ~override~ PATCH_VERBOSE PRINT ~back~", "\nback\n", "Copying 1 file(s) ..."},
  };
  for (const Case& c : cases) {
    Var::state.reset();
    Var::set_string("x", "5");
    Tp::state.silent = false;
    Tp::state.warned = false;
    Outcome o = run(c.actions);
    std::string console = o.failed() ? o.console + "=> " + o.error : o.console;
    if (c.console == "ERROR: ")
      EXPECT_EQ(console.rfind("ERROR: ", 0), 0u) << c.actions << "\n" << console;
    else
      EXPECT_EQ(console, c.console) << c.actions;
    EXPECT_TRUE(contains(o.log, c.logged)) << c.actions << "\n" << o.log;
    EXPECT_EQ(Tp::state.warned, c.warned) << c.actions;
  }
}

// The switch rules the actions' messages only: what prints between them, as
// the installer's questions do, is shown.
TEST_F(TpMessage, SilenceEndsWithTheActions) {
  Outcome o = run("SILENT");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_TRUE(Tp::state.silent);
  CaptureStdout out;
  Util::to_console_and_log("question\n");
  EXPECT_EQ(out.finish(), "question\n");
}

TEST(TpMessageParse, TheActionsBuildTheirTrees) {
  std::vector<Tp::tp_action> a = actions_of("WARN ~w~ SILENT VERBOSE WARN @3");
  std::vector<Tp::tp_action> expected = {
      {Tp::Warn{Dlg::local_string("w")}},
      {Tp::Silent{}},
      {Tp::Verbose{}},
      {Tp::Warn{Dlg::Trans_string{3}}},
  };
  EXPECT_EQ(a, expected);
}

}  // namespace
