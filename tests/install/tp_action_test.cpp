// The smaller actions: folders, required and forbidden files, exit commands,
// string-table changes, FAIL, PRINT, ACTION_IF with its conditions, and the
// actions this build does not support yet.
#include <gtest/gtest.h>

#include "base/md5.h"
#include "install/tp_log.h"
#include "install/tp_record.h"
#include "install/var.h"
#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {
using TpAction = ActionTest;
}

// Names are matched to the disk without regard to case: ~MyMod/Sub~ ends up inside the existing
// mymod folder rather than beside it in a second one spelled MyMod.
TEST_F(TpAction, MkdirCreatesFoldersAndIgnoresExistingOnes) {
  Outcome o = run("MKDIR ~mymod~ ~override~ ~MyMod/Sub~");
  ASSERT_FALSE(o.failed()) << o.error;
  // The count is of the names given, not of the folders made: it is 3 although mymod was there
  // before.
  EXPECT_TRUE(contains(o.console, "Creating 3 directories\n"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "mymod/Sub"));  // the existing folder found without case
}

// The failure carries the file name, while the action's own text, whether a literal or a #number,
// goes to the console. A case compares the error exactly and looks for its console lines as parts
// of the output.
TEST_F(TpAction, RequiredAndForbiddenFiles) {
  put("mymod/here.txt", "12345");
  put("mymod/empty.txt", "");
  struct Case {
    std::string action;
    std::string error;  // "(no failure)" when it passes
    std::vector<std::string> console;
    // An empty text means the case makes no claim about the log.
    std::string log;
  };
  const std::vector<Case> cases = {
      {"REQUIRE_FILE ~mymod/here.txt~ ~Needed~",
       "(no failure)",
       {"Checking for required files ...\n"},
       "[mymod/here.txt] 5 bytes"},
      {"REQUIRE_FILE ~mymod/gone.txt~ ~You need it~",
       "Failure(\"mymod/gone.txt\")",
       {"Checking for required files ...\n", "[mymod/gone.txt] not found\n", "\nYou need it\n"},
       ""},
      {"REQUIRE_FILE ~mymod/empty.txt~ #2",
       "Failure(\"mymod/empty.txt\")",  // 0 bytes count as missing
       {"[mymod/empty.txt] not found\n", "\n~Ogre~\n"},
       ""},
      {"FORBID_FILE ~mymod/gone.txt~ ~Bad~",
       "(no failure)",
       {"Checking for forbidden files ...\n"},
       "[mymod/gone.txt] not found (as desired)\n"},
      {"FORBID_FILE ~mymod/here.txt~ ~Remove it first~",
       "Failure(\"mymod/here.txt\")",
       {"Checking for forbidden files ...\n", "[mymod/here.txt] found: 5 bytes\n", "\nRemove it first\n"},
       ""},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.action);
    EXPECT_EQ(o.error, c.error) << c.action;
    for (const std::string& line : c.console) EXPECT_TRUE(contains(o.console, line)) << c.action << "\n" << o.console;
    if (!c.log.empty()) {
      EXPECT_TRUE(contains(o.log, c.log)) << c.action << "\n" << o.log;
      EXPECT_FALSE(contains(o.console, c.log)) << c.action;  // log or console: the log is open
    }
  }
}

// Traced through the list: first; then second, first; the repeated first is already there and
// changes nothing; third goes in front; the View command goes in front of that, turned into an
// xdg-open call. The two uninstall commands leave no entry.
TEST_F(TpAction, ExitCommandsGoToTheFrontOnce) {
  Outcome o = run(
      "AT_EXIT ~first~\nAT_EXIT ~second~\nAT_EXIT ~first~\nAT_INTERACTIVE_EXIT ~third~\n"
      "AT_EXIT ~View readme.txt~\nAT_UNINSTALL ~never~\nAT_INTERACTIVE_UNINSTALL ~never~");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(Util::backup_state.exit_commands,
            (std::vector<std::string>{"xdg-open readme.txt", "third", "second", "first"}));
  // Recording an exit command is silent, and none of these commands is echoed.
  EXPECT_EQ(o.console, "");

  // Starts again from an empty list, so that the single entry expected below can come from the
  // second run alone.
  Util::backup_state.exit_commands.clear();
  interactive = false;  // re-installing: the interactive-only command is left out
  o = run("AT_INTERACTIVE_EXIT ~third~\nAT_EXIT ~first~");
  EXPECT_EQ(Util::backup_state.exit_commands, (std::vector<std::string>{"first"}));
}

// STRING_SET takes a number or an old text as its target. A single new text serves both the male
// and the female table, and a second text goes to the female table alone.
TEST_F(TpAction, StringSetByNumberAndByText) {
  Outcome o = run("STRING_SET ~5~ ~Goodbye.~ [BYE]");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_TRUE(contains(o.console, "Changing string #5\n"));
  EXPECT_EQ(game().dialog[5].text, "Goodbye.");
  EXPECT_EQ(game().dialog[5].sound_name, "BYE");
  EXPECT_EQ((*game().dialogf)[5].text, "Goodbye.");
  // Both tables count as changed even though the action gave one text.
  EXPECT_TRUE(game().dialog_modified && game().dialogf_modified);

  // Every entry with the text, the most recently added first; male and female apart.
  o = run("STRING_SET ~Long Sword~ ~Sword~ ~Swordf~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  std::size_t six = o.console.find("Changing string #6\n"), three = o.console.find("Changing string #3\n");
  // find returns npos, the largest value, for a line that is absent, so six < three would hold
  // with #3 missing. Both positions are therefore checked before they are compared.
  EXPECT_TRUE(six != std::string::npos && three != std::string::npos && six < three) << o.console;
  // Entries 3 and 6 both held the old text. One is checked in the male table and the other in the
  // female table, so a change that stopped at the first match would show.
  EXPECT_EQ(game().dialog[3].text, "Sword");
  EXPECT_EQ((*game().dialogf)[6].text, "Swordf");

  // The old text is gone from those entries: nothing holds it any more.
  o = run("STRING_SET ~Long Sword~ ~Again~");
  // The search sees the tables as the run before left them, so the same old text now matches
  // nothing and the action fails.
  EXPECT_EQ(o.error, "Failure(\"ERROR: STRING_SET\")");
  EXPECT_TRUE(contains(o.console, "ERROR: Cannot find string [Long Sword]\n"));
  EXPECT_EQ(game().dialog[3].text, "Sword");
}

// The new text may reach a literal through translations, but it may not end at a string number.
TEST_F(TpAction, StringSetNeedsALiteralText) {
  // @1 leads to @2, which holds a literal, so @1 is usable; @3 leads to a string number and is
  // refused. The translations stay loaded across the runs below: without them @3 would give
  // Not_found, as the undefined @9 does.
  Dc::add_trans_strings({{1, Dlg::Trans_string{2}}, {2, Dlg::local_string("Translated")}, {3, Dlg::Tlk_index{4}}});
  Outcome o = run("STRING_SET ~1~ @1");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(game().dialog[1].text, "Translated");

  struct Case {
    std::string action;
    std::string error;
  };
  // The table has 7 entries, numbered 0 to 6, so 7 is the first number past the end. ~-1~ is read
  // as a number too: it fails as out of range, not as a text that cannot be found.
  const std::vector<Case> cases = {
      {"STRING_SET ~1~ #4", "Failure(\"SET_STRING does not allow #strrefs\")"},
      {"STRING_SET ~1~ @3", "Failure(\"SET_STRING does not allow #strrefs\")"},  // a number by translation
      {"STRING_SET ~1~ @9", "Not_found"},
      {"STRING_SET ~Nobody says this~ ~x~", "Failure(\"ERROR: STRING_SET\")"},
      {"STRING_SET ~7~ ~x~", "Failure(\"SET_STRING out of range\")"},
      {"STRING_SET ~-1~ ~x~", "Failure(\"SET_STRING out of range\")"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.action);
    EXPECT_EQ(r.error, c.error) << c.action << "\n" << r.console;
  }
  // The refused changes neither added an entry nor touched #1, which still has the text of the run
  // that succeeded.
  EXPECT_EQ(game().dialog.size(), 7u);
  EXPECT_EQ(game().dialog[1].text, "Translated");
}

TEST_F(TpAction, FailAndPrintShowTheirTexts) {
  // Variables set before the run are visible to its actions: %x% becomes 3, and NAME1 in the same
  // text becomes 8.
  Var::set_string("x", "3");
  Outcome o = run("PRINT ~%x% is at NAME1~\nPRINT #2");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(o.console, "\n3 is at 8\n\n~Ogre~\n");

  o = run("FAIL ~Wrong game~\nPRINT ~not reached~");
  EXPECT_EQ(o.error, "Failure(\"Wrong game\")");
  // FAIL uses its text twice, as the message on the console and as the failure itself, and ends
  // the run before the PRINT.
  EXPECT_EQ(o.console, "FAILURE:\nWrong game\n");
}

TEST_F(TpAction, ActionIfRunsOneBranch) {
  put("mymod/here.txt", "abc");
  // The second condition is false and has no ELSE, so it adds nothing to the output. The third
  // keeps a FAIL in the branch not taken: running it would fail the whole run instead of just
  // printing a wrong word.
  Outcome o = run(
      "ACTION_IF FILE_EXISTS ~mymod/here.txt~ THEN BEGIN PRINT ~yes~ END ELSE BEGIN PRINT ~no~ END\n"
      "ACTION_IF NOT FILE_EXISTS ~mymod/here.txt~ THEN BEGIN PRINT ~never~ END\n"
      "ACTION_IF FILE_EXISTS ~mymod/gone.txt~ THEN BEGIN FAIL ~never~ END ELSE BEGIN PRINT ~else~ END");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(o.console, "\nyes\n\nelse\n");
  EXPECT_TRUE(contains(o.log, "IF evaluates to true\n")) << o.log;
  EXPECT_TRUE(contains(o.log, "IF evaluates to false\n"));
}

// Each condition is wrapped in an ACTION_IF that prints T or F, so its value is read from the
// console.
TEST_F(TpAction, Conditions) {
  put("mymod/here.txt", "Hello World");
  put("mymod/empty.txt", "");
  std::string md5 = Util::md5_hex("Hello World");
  // The files' checksum is compared without regard to case, so the digest is given here in upper
  // case.
  std::string upper_md5 = Util::upper(md5);
  struct Case {
    std::string condition;
    bool holds;
  };
  // A missing file has size 0 for FILE_SIZE but matches no checksum, and FILE_EXISTS is false for
  // an empty file too. AND and OR stop once the left side decides: reading gone.txt on the right
  // would fail the action.
  const std::vector<Case> cases = {
      {"FILE_EXISTS ~mymod/here.txt~", true},
      {"FILE_EXISTS ~MYMOD\\HERE.TXT~", true},
      {"FILE_EXISTS ~mymod/empty.txt~", false},
      {"FILE_SIZE ~mymod/here.txt~ ~11~", true},
      {"FILE_SIZE ~mymod/here.txt~ ~12~", false},
      {"FILE_SIZE ~mymod/gone.txt~ ~0~", true},
      {"FILE_MD5 ~mymod/here.txt~ ~" + upper_md5 + "~", true},
      {"FILE_MD5 ~mymod/here.txt~ ~d41d8cd98f00b204e9800998ecf8427e~", false},
      {"FILE_MD5 ~mymod/gone.txt~ ~d41d8cd98f00b204e9800998ecf8427e~", false},
      {"FILE_EXISTS_IN_GAME ~SW1H01.ITM~", true},
      {"FILE_EXISTS_IN_GAME ~sw1h01.itm~", true},
      {"FILE_EXISTS_IN_GAME ~NOSUCH.ITM~", false},
      {"FILE_CONTAINS ~mymod/here.txt~ ~w.rld~", true},  // a pattern, case ignored
      {"FILE_CONTAINS ~mymod/here.txt~ ~^world~", false},
      {"FILE_EXISTS ~mymod/gone.txt~ AND FILE_CONTAINS ~mymod/gone.txt~ ~x~", false},  // no need to read it
      {"FILE_EXISTS ~mymod/here.txt~ OR FILE_CONTAINS ~mymod/gone.txt~ ~x~", true},
      {"NOT FILE_EXISTS ~mymod/gone.txt~ AND (FILE_EXISTS ~x~ OR FILE_EXISTS ~mymod/here.txt~)", true},
  };
  for (const Case& c : cases) {
    Outcome o = run("ACTION_IF " + c.condition + " THEN BEGIN PRINT ~T~ END ELSE BEGIN PRINT ~F~ END");
    EXPECT_FALSE(o.failed()) << c.condition << ": " << o.error;
    EXPECT_TRUE(contains(o.console, c.holds ? "\nT\n" : "\nF\n")) << c.condition << "\n" << o.console;
  }
  // The comparison text ~x~ is no checksum; the run is there for the log line, which gives the
  // computed digest in lower case.
  Outcome o = run("ACTION_IF FILE_MD5 ~mymod/here.txt~ ~x~ THEN BEGIN END");
  EXPECT_TRUE(contains(o.log, "File [mymod/here.txt] has MD5 checksum [" + md5 + "]\n")) << o.log;
  EXPECT_FALSE(contains(o.console, "MD5"));
  o = run("ACTION_IF FILE_MD5 ~mymod/gone.txt~ ~x~ THEN BEGIN END");
  EXPECT_TRUE(contains(o.log, "WARNING: File [mymod/gone.txt] not found for MD5 checksum.\n")) << o.log;
  EXPECT_FALSE(contains(o.console, "MD5"));
  // The question is no error: a missing resource prints nothing, and the next lookup reports again.
  o = run("ACTION_IF FILE_EXISTS_IN_GAME ~NOSUCH.ITM~ THEN BEGIN END");
  EXPECT_FALSE(contains(o.console, "not found")) << o.console;
  EXPECT_FALSE(contains(o.log, "not found")) << o.log;
  // One run asks about the resource and then copies it. If the question left the name marked as
  // already reported, the copy's error would be missing.
  o = run("ACTION_IF FILE_EXISTS_IN_GAME ~NOSUCH.ITM~ THEN BEGIN END COPY_EXISTING ~NOSUCH.ITM~ ~override~");
  EXPECT_TRUE(contains(o.console, "Resource [NOSUCH.ITM] not found in KEY file")) << o.console;

  // An allowed-missing resource counts as present; a file that cannot be read fails the action.
  Load::state.allowed_missing = {"NOSUCH.ITM"};
  o = run("ACTION_IF FILE_EXISTS_IN_GAME ~NOSUCH.ITM~ THEN BEGIN PRINT ~T~ END");
  EXPECT_EQ(o.console, "\nT\n");
  // Here no AND or OR stands before FILE_CONTAINS to skip it, so the unreadable file does fail the
  // action.
  o = run("ACTION_IF FILE_CONTAINS ~mymod/gone.txt~ ~x~ THEN BEGIN END");
  EXPECT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "ERROR: error loading [mymod/gone.txt]\n"));
}

// The other mod's installation is built by hand: a changed file, its backup, its record and its
// log entry. UNINSTALL then has to undo it from these.
TEST_F(TpAction, UninstallRemovesAnotherModsComponent) {
  // other.tp2's component 0 changed override/other.itm; its component 1 is not installed.
  put("other.tp2", "BACKUP ~otherbak~ AUTHOR ~x~\nBEGIN ~zero~\nBEGIN ~one~\n");
  put("override/other.itm", "orig");
  {
    CaptureStdout quiet;
    Util::start_backup_set("otherbak", 0);
    Util::write_file(true, "override/other.itm", "changed");
    // The staged files are copied into the record before the backup state is forgotten, because
    // both the written record and the move into place still need them.
    Tp::backup_record other;
    other.files = Util::backup_state.staged;
    Util::forget_backup_state();
    Tp::write_record(Tp::backup_list_name("otherbak/0", 0), other);
    Util::move_into_place("otherbak/0", other.files);
    // Goes back to this component's own backup set, so that the runs below do not record into the
    // other mod's folder.
    Util::start_backup_set("backup", 0);
  }
  // Makes sure the change really reached override; otherwise finding the original text later would
  // prove nothing.
  ASSERT_EQ(get("override/other.itm"), "changed");
  // The log has the name in upper case and the action in lower case, and they still match.
  // Component 1 has no entry, so uninstalling it succeeds without doing anything.
  Tp::state.the_log = {{"OTHER.TP2", 0, 0, std::nullopt, Tp::log_state::Installed}};
  Outcome o = run("UNINSTALL ~other.tp2~ ~1~\nUNINSTALL ~other.tp2~ ~0~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_TRUE(contains(o.log, "other.tp2 component #1 not present, good.\n")) << o.log;
  EXPECT_EQ(get("override/other.itm"), "orig");
  // The entry stays in the log with a new state instead of being removed, which is why the one
  // added further down is at index 1.
  EXPECT_EQ(Tp::state.the_log.at(0).state, Tp::log_state::Permanently_Uninstalled);
  EXPECT_EQ(backup_list(), "");  // restoring another component's files is no change of this one's

  // Gone already: nothing to do.
  o = run("UNINSTALL ~OTHER.TP2~ ~0~");
  EXPECT_FALSE(o.failed()) << o.error;
  EXPECT_TRUE(contains(o.log, "OTHER.TP2 component #0 not present, good.\n")) << o.log;

  // A component whose TP2 file cannot be found stays installed, and the action fails.
  Tp::state.the_log.push_back({"GONE.TP2", 0, 2, std::nullopt, Tp::log_state::Installed});
  o = run("UNINSTALL ~gone.tp2~ ~2~");
  EXPECT_EQ(o.error, "Failure(\"unable to uninstall gone.tp2 component #2\")");
  EXPECT_TRUE(contains(o.console, "This Mod is too old (or too new)")) << o.console;
  EXPECT_EQ(Tp::state.the_log.at(1).state, Tp::log_state::Installed);
}
