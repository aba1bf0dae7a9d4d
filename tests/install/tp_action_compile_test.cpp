// COMPILE of D and BAF sources with their translations, and EXTEND_TOP /
// EXTEND_BOTTOM of the fixture's area scripts.
#include <gtest/gtest.h>

#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

// Adds sources, translation files and a language to the action fixture, with helpers that read the
// compiled files back. Compiled files hold string numbers, so the helpers turn these into texts
// before a test compares them.
class TpCompile : public ActionTest {
 protected:
  // Both setup.tra and greet.tra define @1, with different texts, so a test can tell which file an
  // @1 was taken from. There is no hello.tra, which leaves the script to whatever USING names.
  void SetUp() override {
    ActionTest::SetUp();
    // The second value is the folder that takes the place of %s in translation paths: mymod/tra/%s
    // becomes mymod/tra/english.
    language = Tp::tp_language{"English", "english", {}};
    put("mymod/tra/english/setup.tra", "@1 = ~From using~\n@2 = ~Using two~\n");
    put("mymod/tra/english/greet.tra", "@1 = ~From auto~\n");
    put("mymod/d/greet.d", "BEGIN greet IF ~~ THEN BEGIN a SAY @1 END\n");
    put("mymod/baf/hello.baf",
        "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,@1) "
        "DisplayStringHead(Myself,@2) END\n");
  }

  // The text of a string number: the table's, or a queued new one's.
  std::string text_of(int n) {
    // Numbers below the table's size belong to strings the game already has. New strings are
    // numbered from there on and wait in Dc::strings until they are added.
    if (n < static_cast<int>(game().dialog.size())) return game().dialog[static_cast<std::size_t>(n)].text;
    // The map leads from entry to number, so finding a text by its number means walking through
    // it.
    for (const auto& [entry, number] : Dc::strings.string_to_add_number)
      if (number == n) return entry.male;
    return "(none)";
  }
  // Loads the written dialogue, reduces the text of the given state to its string number and looks
  // that up. A state that does not exist throws from at() and fails the test.
  std::string say_of(const std::string& dlg_file, std::size_t state) {
    CaptureStdout quiet;
    Dlg::t d = Dlg::load_dlg("X", get(dlg_file));
    return text_of(Dlg::tlk_ify(d.states.at(state).say));
  }
  // Takes compiled bytes as well as source text. Callers pass a name with the matching extension,
  // x.bcs for the first and x.baf for the second.
  Bcs::script script_of(const std::string& file, const std::string& bytes) {
    CaptureStdout quiet;
    return hooks.read_script_text(file, bytes);
  }
  // Looks only at the first response of the first block. Its first parameter is where the string
  // number of DisplayStringHead ends up.
  std::string string_argument(const std::string& bcs_file, std::size_t action) {
    Bcs::script s = script_of("x.bcs", get(bcs_file));
    return text_of(s.at(0).responses.at(0).actions.at(action).param1);
  }
  // A header for run_tp with AUTO_TRA set, so that each source looks for a translation file of its
  // own base name: greet.d finds greet.tra.
  std::string auto_tra = "BACKUP ~backup~ AUTHOR ~me~ AUTO_TRA ~mymod/tra/%s~\nBEGIN ~c~\n";
};

}  // namespace

// Two sources in one action must not share their translations. greet.d has greet.tra through
// AUTO_TRA, and its @1 must not be seen by hello.baf, which is compiled after it in the same run.
TEST_F(TpCompile, CompilesEachSourceWithItsOwnTranslations) {
  Outcome o = run_tp(auto_tra + "COMPILE ~mymod/d/greet.d~ ~mymod/baf/hello.baf~ USING ~mymod/tra/%s/setup.tra~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_TRUE(contains(o.console, "Compiling 2 dialogues/scripts ...\n"));
  EXPECT_TRUE(contains(o.console, "Processing 2 dialogues/scripts ...\n"));
  // The dialogue's own translation file wins over USING; the script has none, so it sees USING only.
  EXPECT_EQ(say_of("override/GREET.DLG", 0), "From auto");
  // The script keeps the base name of its source, hello, while the dialogue's file is named in
  // upper case after its BEGIN.
  EXPECT_EQ(string_argument("override/hello.bcs", 0), "From using");
  EXPECT_EQ(string_argument("override/hello.bcs", 1), "Using two");
  // Both entries are looked for separately, so the test does not depend on which file is written
  // first.
  std::string list = backup_list();
  EXPECT_TRUE(contains(list, "override/hello.bcs\n") && contains(list, "override/GREET.DLG\n")) << list;
  // Nothing stays behind: the translation tables, the parse-time game, the queued dialogues.
  EXPECT_EQ(Dc::strings.trans_stack.size(), 1u);
  // One table is left on the stack, and it must not know @1. Otherwise a later source could pick
  // up a translation that is not its own.
  EXPECT_EQ(Dc::find_translation(1), nullptr);
  EXPECT_EQ(Dc::strings.parse_game, nullptr);
  EXPECT_TRUE(Dc::state.pending_actions.empty());
}

// With no language set, %s is not replaced, so the first USING path names a folder that is really
// called %s. Its @1 is then overridden by the second file, and @2 comes from the second file
// alone.
TEST_F(TpCompile, WithoutALanguageThePathsStayAsWritten) {
  language.reset();
  put("mymod/tra/%s/setup.tra", "@1 = ~Literal folder~\n");
  Outcome o = run("COMPILE ~mymod/baf/hello.baf~ USING ~mymod/tra/%s/setup.tra~ ~mymod/tra/english/setup.tra~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(string_argument("override/hello.bcs", 0), "From using");  // the later file wins
  EXPECT_EQ(string_argument("override/hello.bcs", 1), "Using two");
}

// The sources name strings by number, so no translation is needed: #1 is the table's "Imoen". The
// file in the deeper folder is not compiled, and the console counts the folder as one item, not as
// its two files.
TEST_F(TpCompile, AFolderCompilesItsOwnFiles) {
  put("mymod/src/a.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,2) END\n");
  put("mymod/src/b.d", "BEGIN b IF ~~ THEN BEGIN s SAY #1 END\n");
  put("mymod/src/deeper/c.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,2) END\n");
  Outcome o = run("COMPILE ~mymod/src~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_TRUE(has("override/a.bcs"));
  EXPECT_EQ(say_of("override/B.DLG", 0), "Imoen");
  EXPECT_FALSE(has("override/c.bcs"));
  EXPECT_TRUE(contains(o.console, "Compiling 1 dialogues/scripts ...\n"));
}

// bad.d ends right after SAY. It is given once as a second file next to the good greet.d, and once
// through the folder that holds both. Either way GREET.DLG must not be written, although its own
// source is in order.
TEST_F(TpCompile, AFailingSourceLeavesNoStateBehind) {
  put("mymod/d/bad.d", "BEGIN bad IF ~~ THEN BEGIN a SAY\n");
  for (const char* files : {"~mymod/d/greet.d~ ~mymod/d/bad.d~", "~mymod/d~"}) {
    Outcome o = run_tp(auto_tra + "COMPILE " + files + " USING ~mymod/tra/%s/setup.tra~");
    EXPECT_TRUE(o.failed()) << files;
    EXPECT_TRUE(contains(o.console, "ERROR: parsing [mymod/d/bad.d]")) << o.console;
    // These globals outlive the action, so a failure has to clear them just as a success does.
    // Otherwise the second round, or another test, would start with the tables of the failed one.
    EXPECT_EQ(Dc::strings.trans_stack.size(), 1u) << files;
    EXPECT_EQ(Dc::find_translation(1), nullptr) << files;
    EXPECT_EQ(Dc::strings.parse_game, nullptr) << files;
    EXPECT_FALSE(has("override/GREET.DLG")) << files;
  }
}

// ---- EXTEND_TOP and EXTEND_BOTTOM

namespace {

// Builds on the compile fixture with a one-block script to add and its translation. Results are
// compared block by block with the game's own script.
class TpExtend : public TpCompile {
 protected:
  void SetUp() override {
    TpCompile::SetUp();
    put("mymod/extra.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,@2) END\n");
    put("mymod/extra.tra", "@2 = ~Extra text~\n");
  }
  // Gives the game's script as it was before the action. The tests call it after override has
  // received the extended one, and their sums, such as the old size plus 2, rely on getting the
  // old one. The extension is cut off because the type is passed by itself.
  Bcs::script original(const std::string& name) {
    CaptureStdout quiet;
    return script_of(name, Load::load_resource(game(), false, name.substr(0, name.find('.')), "BCS").contents);
  }
  Bcs::script extra() {
    Bcs::script s = script_of("extra.baf", get("mymod/extra.baf"));
    return s;
  }
  // Puts the blocks of all parts one after the other, so the order of the arguments is the order
  // expected in the file.
  static Bcs::script joined(std::vector<Bcs::script> parts) {
    Bcs::script all;
    for (const Bcs::script& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
};

}  // namespace

// Both actions name the same script in one run. The second must extend the result of the first,
// not the game's original, which gives two new blocks in front of the old ones.
TEST_F(TpExtend, TopAddsTheNewBlocksFirstEachTime) {
  Outcome o = run(
      "EXTEND_TOP ~AR0100.BCS~ ~mymod/extra.baf~ USING ~mymod/extra.tra~\n"
      "EXTEND_TOP ~AR0100.BCS~ ~mymod/extra.baf~ USING ~mymod/extra.tra~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  Bcs::script result = script_of("x.bcs", get("override/AR0100.BCS"));
  ASSERT_EQ(result.size(), original("AR0100.BCS").size() + 2);
  EXPECT_EQ(text_of(result[0].responses.at(0).actions.at(0).param1), "Extra text");
  // The added block is taken from the result itself, because the number given to "Extra text" is
  // known only after the run. The comparison then also shows that the second addition used the
  // same number.
  Bcs::script added(result.begin(), result.begin() + 1);
  EXPECT_EQ(result, joined({added, added, original("AR0100.BCS")}));
  EXPECT_TRUE(contains(o.console, "Extending game scripts ...\n"));
  EXPECT_TRUE(contains(o.log, "Extended script [AR0100.BCS] with [mymod/extra.baf]\n"));
  // Written twice but recorded once.
  EXPECT_EQ(backup_list(), "override/AR0100.BCS\n");
  EXPECT_EQ(Dc::strings.trans_stack.size(), 1u);
  EXPECT_EQ(Dc::strings.parse_game, nullptr);
}

TEST_F(TpExtend, BottomAddsThemLastAndTheSourceIsPatchedFirst) {
  // Replaces the source from SetUp by one that needs no translation. It holds PLACE, which
  // REPLACE_TEXTUALLY turns into Myself before the source is parsed.
  put("mymod/extra.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(PLACE,4) END\n");
  Outcome o = run("EXTEND_BOTTOM ~ar0602.bcs~ ~mymod/extra.baf~ REPLACE_TEXTUALLY ~PLACE~ ~Myself~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  Bcs::script result = script_of("x.bcs", get("override/ar0602.bcs"));
  // Compiled directly from the text as it should read after the patch, so equality shows both the
  // patch and the place of the new block.
  Bcs::script expected_new = script_of("x.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,4) END\n");
  EXPECT_EQ(result, joined({original("AR0602.BCS"), expected_new}));
}

// The pattern ar0.0. fits AR0100 and AR0602, whatever the case. Each gets one block.
TEST_F(TpExtend, RegexpTargetsEveryMatchingScriptLastFirst) {
  Outcome o = run("EXTEND_BOTTOM_REGEXP ~ar0.0.~ ~mymod/extra.baf~ USING ~mymod/extra.tra~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(script_of("x.bcs", get("override/AR0100.BCS")).size(), original("AR0100.BCS").size() + 1);
  EXPECT_EQ(script_of("x.bcs", get("override/AR0602.BCS")).size(), original("AR0602.BCS").size() + 1);
  // Compares positions in the log: the line for AR0602 has to come before the one for AR0100. Both
  // are checked against npos first, since a missing line would make the comparison meaningless.
  std::size_t second = o.log.find("Extended script [AR0602.BCS]"), first = o.log.find("Extended script [AR0100.BCS]");
  EXPECT_TRUE(second != std::string::npos && first != std::string::npos && second < first) << o.log;

  // No script matches: the pattern is taken as a script's name, which the game lacks.
  o = run("EXTEND_TOP_REGEXP ~ZZ.*~ ~mymod/extra.baf~ USING ~mymod/extra.tra~");
  EXPECT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "Resource [ZZ.*] not found in KEY file")) << o.console;
}

// The patch applies to the added source, a text of about sixty bytes, so a write at offset 1000
// cannot succeed. The message names both files, the script is not written, and the translation
// stack is back to its one table.
TEST_F(TpExtend, AFailingPatchIsReported) {
  Outcome o = run("EXTEND_TOP ~AR0100.BCS~ ~mymod/extra.baf~ WRITE_LONG 1000 0");
  ASSERT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "ERROR: [AR0100.BCS] -> [mymod/extra.baf] Patching Failed (EXTEND_TOP/BOTTOM)\n"))
      << o.console;
  EXPECT_FALSE(has("override/AR0100.BCS"));
  EXPECT_EQ(Dc::strings.trans_stack.size(), 1u);
}

// ---- EVALUATE_BUFFER: the variables of a source substituted before it is parsed

TEST_F(TpCompile, EvaluateBufferSubstitutesTheSourcesVariables) {
  // The variable stands in three kinds of places: the dialogue's name, a text and a number in a
  // script. None of them could be looked up after parsing in the same way, so the values must be
  // in the source beforehand.
  put("mymod/d/eval.d", "BEGIN %dlg% IF ~~ THEN BEGIN a SAY ~Hello %who%~ END\n");
  put("mymod/baf/eval.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,%num%) END\n");
  const std::string set = "OUTER_SPRINT dlg ~evald~ OUTER_SPRINT who ~Imoen~ OUTER_SET num = 7 ";
  struct Case {
    std::string compile;
    std::string dialogue;  // the file written
    std::string said;      // its first state's text
    int argument;          // the script's first argument
  };
  // The keyword may stand before the files, after them or in both places, also with USING. The
  // last case shows that substitution happens once: who holds the text %num%, and the dialogue
  // keeps it although num is 7.
  const std::vector<Case> cases = {
      {"COMPILE EVALUATE_BUFFER ~mymod/d/eval.d~ ~mymod/baf/eval.baf~", "override/EVALD.DLG", "Hello Imoen", 7},
      {"COMPILE ~mymod/d/eval.d~ ~mymod/baf/eval.baf~ EVALUATE_BUFFER", "override/EVALD.DLG", "Hello Imoen", 7},
      {"COMPILE EVALUATE_BUFFER ~mymod/d/eval.d~ ~mymod/baf/eval.baf~ EVALUATE_BUFFER USING ~mymod/tra/%s/setup.tra~",
       "override/EVALD.DLG", "Hello Imoen", 7},
      {"OUTER_TEXT_SPRINT who ~%num%~ COMPILE EVALUATE_BUFFER ~mymod/d/eval.d~", "override/EVALD.DLG", "Hello %num%",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compile);
    // Variables last beyond a run, and the last case gives who another value, so each case starts
    // without any.
    Var::state.reset();
    Outcome o = run(set + c.compile);
    ASSERT_FALSE(o.failed()) << o.error << o.console;
    EXPECT_EQ(say_of(c.dialogue, 0), c.said);
    // The last case compiles no script and marks this with -1. For the others the argument is the
    // plain number 7, compared without looking up a text.
    if (c.argument >= 0) {
      Bcs::script s = script_of("x.bcs", get("override/eval.bcs"));
      EXPECT_EQ(s.at(0).responses.at(0).actions.at(0).param1, c.argument);
    }
  }
}

// The two sources react differently. Inside a text %who% is ordinary characters and stays as it
// is, but %num% stands where the script needs a number, so parsing fails and no file is written.
TEST_F(TpCompile, WithoutEvaluateBufferTheSourceIsParsedAsWritten) {
  put("mymod/d/eval.d", "BEGIN evald IF ~~ THEN BEGIN a SAY ~Hello %who%~ END\n");
  put("mymod/baf/eval.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,%num%) END\n");
  Outcome o = run("OUTER_SPRINT who ~Imoen~ OUTER_SET num = 7 COMPILE ~mymod/d/eval.d~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(say_of("override/EVALD.DLG", 0), "Hello %who%");
  o = run("OUTER_SET num = 7 COMPILE ~mymod/baf/eval.baf~");
  EXPECT_TRUE(o.failed()) << o.console;  // %num% is no number
  EXPECT_FALSE(has("override/eval.bcs"));
}

TEST_F(TpCompile, AnEvaluatedSourceThatFailsIsNamedAsTheFile) {
  // A value holding a tilde breaks the text it stands in.
  put("mymod/d/eval.d", "BEGIN evald IF ~~ THEN BEGIN a SAY ~Hello %who%~ END\n");
  // After substitution the text reads ~Hello a~b~, so it ends after the a and the rest cannot be
  // parsed. The error must name eval.d, although what was parsed is the substituted text.
  Outcome o = run("OUTER_SPRINT who \"a~b\" COMPILE EVALUATE_BUFFER ~mymod/d/eval.d~");
  EXPECT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "ERROR: parsing [mymod/d/eval.d]")) << o.console;
  EXPECT_FALSE(has("override/EVALD.DLG"));
  EXPECT_TRUE(Dc::state.pending_actions.empty());
  o = run("COMPILE EVALUATE_BUFFER ~mymod/d/missing.d~");
  EXPECT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "mymod/d/missing.d")) << o.console;
}

// Here EVALUATE_BUFFER is given as a patch on the added source, so %num% becomes 9 before parsing.
TEST_F(TpExtend, AnEvaluateBufferPatchSubstitutesTheAddedSource) {
  put("mymod/extra.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,%num%) END\n");
  for (const char* keyword : {"EXTEND_TOP", "EXTEND_BOTTOM"}) {
    SCOPED_TRACE(keyword);
    // Without this the second round would extend the first round's result, and the size would be
    // the original plus 2.
    std::filesystem::remove(dir / "override/AR0100.BCS");
    Outcome o = run(std::string("OUTER_SET num = 9 ") + keyword + " ~AR0100.BCS~ ~mymod/extra.baf~ EVALUATE_BUFFER");
    ASSERT_FALSE(o.failed()) << o.error << o.console;
    Bcs::script result = script_of("x.bcs", get("override/AR0100.BCS"));
    ASSERT_EQ(result.size(), original("AR0100.BCS").size() + 1);
    // The new block is the first for EXTEND_TOP and the last for EXTEND_BOTTOM.
    const Bcs::cr& added = std::string(keyword) == "EXTEND_TOP" ? result.front() : result.back();
    EXPECT_EQ(added.responses.at(0).actions.at(0).param1, 9);
  }
}
