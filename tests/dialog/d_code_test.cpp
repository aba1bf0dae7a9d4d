// Trigger and action texts of D files: checked by the script grammar of the
// current game and printed back, or kept as written with a log warning.
#include <gtest/gtest.h>

#include "d_test_game.h"

#include "base/error.h"
#include "base/parse_context.h"

using namespace Dlg;

namespace {

class DCode : public DialogTest::DGame {
 protected:
  const Dlg::state& only_state() { return std::get<Dc::Create>(Dc::state.pending_actions.at(0)).dialogue.states.at(0); }
};

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

}  // namespace

TEST_F(DCode, TextsThatParseArePrintedBack) {
  queue(
      "BEGIN d\n"
      "IF ~See(Player1)   True()~ THEN BEGIN a SAY #1\n"
      "  IF ~  Global(\"x\",\"GLOBAL\",1)~ THEN DO ~SetGlobal(\"x\",\"GLOBAL\",2) ActionOverride(Player1,DestroySelf())~"
      " EXIT\n"
      "  + ~!True()~ + #2 DO \"DisplayStringHead(Myself,~Hi~)\" EXIT\n"
      "END\n"
      "REPLACE_ACTION_TEXT_PROCESS d ~x~ ~DestroySelf()~\n"
      "REPLACE_ACTION_TEXT d ~x~ ~DestroySelf()~\n");
  const state& s = only_state();
  EXPECT_EQ(s.trigger, "See(Player1)\nTrue()\n");
  EXPECT_EQ(s.trans[0].trigger, "Global(\"x\",\"GLOBAL\",1)\n");
  EXPECT_EQ(s.trans[0].action, "SetGlobal(\"x\",\"GLOBAL\",2)\nActionOverride(Player1,DestroySelf())\n");
  EXPECT_EQ(s.trans[1].trigger, "!True()\n");
  // Without the parse-time game a literal text in an action cannot be resolved: kept.
  EXPECT_EQ(s.trans[1].action, "DisplayStringHead(Myself,~Hi~)");
  // Only the PROCESS form checks its replacement text.
  EXPECT_EQ(std::get<Dc::Replace_action_text>(Dc::state.pending_actions.at(1)).replacement, "DestroySelf()\n");
  EXPECT_EQ(std::get<Dc::Replace_action_text>(Dc::state.pending_actions.at(2)).replacement, "DestroySelf()");
}

// A transition trigger of blanks or comments alone prints as nothing and is
// no trigger, like an empty one: the decompiler writes each as IF ~~, which
// must compile to the same dialogue.
TEST_F(DCode, BlankTransitionTriggersGiveNoTrigger) {
  queue(
      "BEGIN d\n"
      "IF ~~ THEN BEGIN a SAY #1\n"
      "  IF ~ ~ THEN EXIT\n"
      "  IF ~\n\t~ THEN EXIT\n"
      "  IF ~/* none */~ THEN EXIT\n"
      "  + ~ ~ + #2 EXIT\n"
      "  IF ~ True() ~ THEN EXIT\n"
      "END\n");
  const state& s = only_state();
  ASSERT_EQ(s.trans.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_FALSE(s.trans[i].trigger.has_value()) << i << ": [" << s.trans[i].trigger.value_or("") << "]";
  EXPECT_EQ(s.trans[4].trigger, "True()\n");
}

TEST_F(DCode, LiteralTextsInActionsResolveWithTheParseGame) {
  Dc::strings.parse_game = &game();
  queue("BEGIN d IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN DO \"DisplayStringHead(Myself,~two~)\" EXIT END\n");
  EXPECT_EQ(only_state().trans[0].action, "DisplayStringHead(Myself,2)\n");
}

TEST_F(DCode, TextsThatDoNotParseAreKeptWithAWarning) {
  DialogTest::CaptureLog log;
  std::string path = dir / "w.d";
  TestSupport::write_file(path,
                          "BEGIN d\n"
                          "IF ~~ THEN BEGIN a SAY #1\n"
                          "  IF ~Nope()~ THEN DO ~Attack(~ EXIT\n"
                          "END\n");
  DialogTest::CaptureStdout out;
  std::vector<Dc::action> actions = Util::parse_file_with(path, "parsing .d files", Dparser::d_file);
  std::string printed = out.finish();
  std::string logged = log.finish();
  const transition& tr = std::get<Dc::Create>(actions.at(0)).dialogue.states.at(0).trans.at(0);
  EXPECT_EQ(tr.trigger, "Nope()");
  EXPECT_EQ(tr.action, "Attack(");
  // The report names the inner context, starts at the D text's line and says WARNING.
  EXPECT_TRUE(has(printed, "[trigger list near line 3, column 14 of " + path + "] PARSE WARNING at line 3")) << printed;
  EXPECT_TRUE(has(logged, "WARNING: cannot verify trigger ~Nope()~: Parsing.Parse_error\n")) << logged;
  EXPECT_TRUE(has(logged, "WARNING: cannot verify action ~Attack(~: ")) << logged;
  EXPECT_TRUE(has(logged, "[" + path + "] parsed")) << logged;
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
}

TEST_F(DCode, ErrorsAfterAnInnerParseNameTheDFile) {
  DialogTest::CaptureStdout out;
  EXPECT_THROW(Util::parse_text_with("after.d", "BEGIN d IF ~True()~ THEN BEGIN a SAY #1 GOTO x END",
                                     "parsing .d files", Dparser::d_file),
               Util::Parse_error);
  std::string printed = out.finish();
  EXPECT_TRUE(has(printed, "[after.d] PARSE ERROR at line 1")) << printed;
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
}
