// DLG files named on the command line decompiled by the built program.
#include <gtest/gtest.h>

#include "driver/dlg_jobs.h"
#include "driver/main.h"
#include "install/var.h"
#include "dlg_fixture.h"
#include "game_fixture.h"
#include "ids_fixture.h"
#include "test_support.h"

using TestSupport::TempDir;

namespace {

// The bytes of a DLG with one state and one transition. say and reply are entry numbers of the
// string table; flag 1 gives the transition its reply text and flag 8 makes it end the dialogue.
// With the table of write_game, (0, 1) reads as SAY ~Hello~, REPLY ~Bye~ EXIT. The -1 means that
// the state has no trigger, printed as IF ~~.
std::string one_state_dlg(std::uint32_t say, std::uint32_t reply) {
  Fixture::DlgFile f;
  Fixture::DlgTransition t;
  t.flags = 1 | 8;
  t.reply = reply;
  f.states.push_back({say, -1, {t}});
  return Fixture::dlg(f);
}

// Entries 0 and 2 hold the same text on purpose: X says #0 and y says #2, which lets a test tell
// the two dialogues apart by number and see one translation number shared by both. One file name
// is in capitals and one in small letters, while the tests ask for both in small letters.
void write_game(const TempDir& dir) {
  TestSupport::write_file(dir / "dialog.tlk", Fixture::tlk({Fixture::text_entry("Hello"), Fixture::text_entry("Bye"),
                                                            Fixture::text_entry("Hello")}));
  TestSupport::write_file(dir / "X.DLG", one_state_dlg(0, 1));
  TestSupport::write_file(dir / "y.dlg", one_state_dlg(2, 1));
}

}  // namespace

TEST(DecompileDialogues, OutputNamesComeFromTheFrontOfTheDoutList) {
  TempDir dir;
  write_game(dir);
  // The dialogues are handled from the last named to the first, while the output names are taken
  // from the first on: y.dlg gets p.d and x.dlg gets q.d.
  auto r = TestSupport::run_tarko(dir.path(), {"--nogame", "--tlkin", "dialog.tlk", "--search", ".", "x.dlg", "y.dlg",
                                               "--dout", "p.d", "--dout", "q.d"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string p = TestSupport::read_file(dir / "p.d"), q = TestSupport::read_file(dir / "q.d");
  // SAY #2 shows that this is y.dlg. The header gives its name in capitals, though the file on
  // disk is y.dlg.
  EXPECT_EQ(p,
            "// creator  : tarko (version 136)\r\n"
            "// argument : Y.DLG\r\n"
            "// game     :  -- NO GAME -- \r\n"
            "// source   : ./Y.DLG\r\n"
            "// dialog   : dialog.tlk\r\n"
            "// dialogF  :  -- NO DIALOGF.TLK -- \r\n\r\n"
            "BEGIN ~Y~\r\n"
            "\r\nIF ~~ THEN BEGIN 0 // from:\r\n"
            "  SAY #2 /* ~Hello~ */\r\n"
            "  IF ~~ THEN REPLY #1 /* ~Bye~ */ EXIT\r\n"
            "END\r\n");
  EXPECT_NE(q.find("BEGIN ~X~\r\n"), std::string::npos) << q;
  EXPECT_NE(r.out.find("[./p.d] created from [Y.DLG]\n"), std::string::npos) << r.out;
}

TEST(DecompileDialogues, TraFilesShareNumbersAcrossDialogues) {
  TempDir dir;
  write_game(dir);
  // The output folder does not exist yet: the first file made makes it.
  auto r = TestSupport::run_tarko(dir.path(), {"--nogame", "--tlkin", "dialog.tlk", "--search", ".", "--trans",
                                               "--noheader", "x.dlg", "y.dlg", "--out", "out"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The folder message has to come directly before that of the first translation file, which is
  // Y's.
  EXPECT_NE(r.out.find("[out] folder created\n[out/Y.TRA] created as translation file\n"), std::string::npos) << r.out;
  // y.dlg comes first: it defines ~Hello~ and ~Bye~; x.dlg's state 0 holds another
  // entry with the same text, which reuses the number.
  EXPECT_EQ(TestSupport::read_file(dir / "out/Y.TRA"), "// Y translation file\r\n@1   = ~Hello~\r\n@2   = ~Bye~\r\n");
  // Both texts of X already have numbers from Y, so its own file holds nothing but the heading.
  EXPECT_EQ(TestSupport::read_file(dir / "out/X.TRA"), "// X translation file\r\n");
  // @1 was defined from entry 2 of the table, yet the comment after it shows #0, the entry that X
  // itself uses.
  EXPECT_EQ(
      TestSupport::read_file(dir / "out/X.D"),
      "BEGIN ~X~\r\n\r\nIF ~~ THEN BEGIN 0 // from:\r\n  SAY @1 /* ~Hello~ #0 */\r\n  IF ~~ THEN REPLY @2 /* ~Bye~ #1 */ "
      "EXIT\r\nEND\r\n");
}

TEST(DecompileDialogues, MissingResourceEndsTheRun) {
  TempDir dir;
  write_game(dir);
  // No file of this name was written, so the load fails and the run ends with exit code 1.
  auto r = TestSupport::run_tarko(dir.path(), {"--nogame", "--tlkin", "dialog.tlk", "none.dlg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: problem handling [NONE]: "), std::string::npos) << r.out;
}

// A state claiming 1000 transitions the file does not hold: an error of that
// DLG, not a D file without states.
TEST(DecompileDialogues, ADamagedDialogueIsAnError) {
  TempDir dir;
  write_game(dir);
  std::string bytes = one_state_dlg(0, 1);
  // The state table starts at byte 52, right after the header, and a state keeps its number of
  // transitions 8 bytes in. The bytes e8 03 00 00 are 1000 with the low byte first. The length 4
  // is needed: without it the string would end at the first zero byte, and the shorter replacement
  // would shift the rest of the file.
  bytes.replace(52 + 8, 4, std::string("\xe8\x03\0\0", 4));
  TestSupport::write_file(dir / "X.DLG", bytes);
  auto r = TestSupport::run_tarko(dir.path(), {"--nogame", "--tlkin", "dialog.tlk", "--search", ".", "x.dlg"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find("ERROR: problem loading [X]: Failure(\"[X.DLG] is damaged: more transitions than the file "
                       "holds\")\n"),
            std::string::npos)
      << r.out;
  // The error must leave no D file behind, not even an empty one.
  EXPECT_FALSE(TestSupport::exists(dir / "X.D"));
}

TEST(DecompileDialogues, ActionStringsBecomeTranslationReferences) {
  TempDir dir;
  // Actions can only be parsed with the IDS tables at hand; the run finds them through its second
  // --search.
  Fixture::write_ids_folder(dir / "ids", Fixture::script_ids());
  TestSupport::write_file(dir / "dialog.tlk", Fixture::tlk({Fixture::text_entry("Hello"), Fixture::text_entry("Ouch!"),
                                                            Fixture::text_entry("Bye")}));
  Fixture::DlgFile f;
  Fixture::DlgTransition t;
  // Flag 4 says that the transition has an action, beside the reply (1) and the end of the
  // dialogue (8).
  t.flags = 1 | 4 | 8;
  t.reply = 2;
  // The number 1 stands here twice with different meanings. In SetGlobal it is a plain value and
  // must stay; in DisplayStringHead it is entry 1, ~Ouch!~, and becomes @3.
  t.action = "SetGlobal(\"Met\",\"GLOBAL\",1)\r\nDisplayStringHead(Myself,1)\r\n";
  Fixture::DlgTransition broken;
  broken.flags = 4 | 8;
  broken.action = "NoSuchAction(1)";
  f.states.push_back({0, -1, {t, broken}});
  TestSupport::write_file(dir / "G.DLG", Fixture::dlg(f));
  auto r = TestSupport::run_tarko(dir.path(), {"--nogame", "--tlkin", "dialog.tlk", "--search", ".", "--search", "ids",
                                               "--trans", "--noheader", "g.dlg"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string d = TestSupport::read_file(dir / "G.D");
  EXPECT_NE(
      d.find("REPLY @2 /* ~Bye~ #2 */ DO ~SetGlobal(\"Met\",\"GLOBAL\",1)\r\nDisplayStringHead(Myself,@3)\r\n~ EXIT"),
      std::string::npos)
      << d;
  // An action the tables do not know is kept as written, after the parser's report.
  EXPECT_NE(d.find("DO ~NoSuchAction(1)~ EXIT"), std::string::npos) << d;
  // The report does not make the run fail: the exit code was checked to be 0 above.
  EXPECT_NE(r.out.find("[printing DLG] PARSE ERROR"), std::string::npos) << r.out;
  // Numbers follow the order in which texts are met: the state's, the reply's, then the action's.
  // The action that could not be parsed adds none.
  EXPECT_EQ(TestSupport::read_file(dir / "G.TRA"),
            "// G translation file\r\n@1   = ~Hello~\r\n@2   = ~Bye~\r\n@3   = ~Ouch!~\r\n");
}

TEST(DecompileDialogues, TraFileSitsBesideTheDFile) {
  struct Case {
    std::vector<std::string> words;
    std::string d_file;
    std::string tra_file;
  };
  // The translation file takes the folder and name of the D file, with the extension changed. Only
  // a dot in the file name counts: for my.mod/guard, cutting at the last dot of the whole path
  // would give my.TRA.
  const std::vector<Case> cases = {
      {{"--dout", "guard.d"}, "guard.d", "guard.TRA"},
      {{"--dout", "plain"}, "plain", "plain.TRA"},  // no extension to remove
      {{"--out", "my.mod", "--dout", "guard"}, "my.mod/guard", "my.mod/guard.TRA"},
      {{"--out", "my.mod"}, "my.mod/X.D", "my.mod/X.TRA"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_game(dir);
    ::mkdir((dir / "my.mod").c_str(), 0777);
    std::vector<std::string> words = {"--nogame", "--tlkin", "dialog.tlk", "--search", ".", "--trans", "x.dlg"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = TestSupport::run_tarko(dir.path(), words);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(TestSupport::read_file(dir / c.d_file).find("SAY @1"), std::string::npos) << c.d_file;
    // The heading names the dialogue X, even where --dout gives the file another name.
    EXPECT_EQ(TestSupport::read_file(dir / c.tra_file), "// X translation file\r\n@1   = ~Hello~\r\n@2   = ~Bye~\r\n")
        << c.tra_file;
  }
}

// Code texts of decompiled dialogues show the installer's variables substituted;
// IDS names that are also named offsets (DESC, MORALE) stay as written.
TEST(DlgJobs, EmitOptionsSubstituteVariablesOnly) {
  Dlg::emit_options o = Main::emit_options();
  ASSERT_TRUE(o.substitute);
  // Set after the options were made, so the substitution has to look the variable up when it is
  // called, not when the options are built.
  Var::set_string("dlg_jobs_test", "7");
  EXPECT_EQ(o.substitute("SetGlobal(\"x\",\"LOCALS\",%dlg_jobs_test%)"), "SetGlobal(\"x\",\"LOCALS\",7)");
  // MORALE has no percent signs round it, so it is no variable and the text must come back
  // unchanged.
  EXPECT_EQ(o.substitute("SetPlayerSound(Myself,3966,MORALE)"), "SetPlayerSound(Myself,3966,MORALE)");
  EXPECT_EQ(o.substitute("Global(\"DESC\",\"GLOBAL\",NAME1)"), "Global(\"DESC\",\"GLOBAL\",NAME1)");
  // Only checked to be set; this test does not call it.
  EXPECT_TRUE(o.rewrite);
}
