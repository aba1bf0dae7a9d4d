// The later TP2 language as the program installs it: the variables the
// installer sets for the TP2 file, its language and component; and a mod of
// several components that combines the later values, control flow and
// patches, installed into a fixture game of every kind GAME_IS tells apart
// and uninstalled again, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "install_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

// The mod game in a fresh folder.
struct Game_folder {
  TempDir dir;
  // The override folder is made here for every test; the backup folder is left to each test, since
  // it has to match the name in that test's BACKUP line.
  Game_folder() {
    Fixture::write_game(dir.path(), Fixture::mod_game());
    fs::create_directories(dir / "override");
  }
  void put(const std::string& path, const std::string& bytes) { write_file(dir / path, bytes); }
  RunResult install(const std::string& tp2) { return run_tarko(dir.path(), {"--yes", tp2}); }
};

// Six values in one bracketed line let a test compare them all with one search. A variable that is
// not set stays as its own text, so a missing language prints as %LANGUAGE%.
const std::string shown =
    "  PRINT ~[%TARKO_OS%|%TP2_FILE_NAME%|%TP2_BASE_NAME%|%MOD_FOLDER%|%LANGUAGE%|%COMPONENT_NUMBER%]~\n";

TEST(Tp2Values, TheInstallerNamesTheFileItsLanguageAndComponent) {
  struct Case {
    std::string tp2;
    // When false the TP2 text gets no LANGUAGE line, and %LANGUAGE% is expected to come out
    // unexpanded.
    bool language;
    std::vector<std::string> printed;
  };
  // The base name drops the extension and a leading setup- in either case: Setup-Other.TP2 gives
  // Other. The mod folder is the whole path before the file name, as in deep/dir, and falls back
  // to the base name when the file lies directly in the game folder.
  const std::vector<Case> cases = {
      {"mymod/setup-mymod.tp2",
       true,
       {"[unix|setup-mymod.tp2|mymod|mymod|english|0]", "[unix|setup-mymod.tp2|mymod|mymod|english|1]"}},
      {"Setup-Other.TP2", true, {"[unix|Setup-Other.TP2|Other|Other|english|0]"}},
      {"deep/dir/plain.tp2", false, {"[unix|plain.tp2|plain|deep/dir|%LANGUAGE%|0]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tp2);
    Game_folder g;
    std::string text = "BACKUP ~backup~ AUTHOR ~me~\n";
    if (c.language) text += "LANGUAGE ~English~ ~english~\n";
    for (std::size_t i = 0; i < c.printed.size(); ++i) text += "BEGIN ~c" + std::to_string(i) + "~\n" + shown;
    fs::create_directories(g.dir / "backup");
    g.put(c.tp2, text);
    RunResult r = g.install(c.tp2);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The line breaks on both sides make the match a whole output line, so extra text before or
    // after the brackets fails the test.
    for (const std::string& line : c.printed) EXPECT_TRUE(contains(r.out, "\n" + line + "\n")) << line << "\n" << r.out;
  }
}

TEST(Tp2Values, AComponentReinstalledLaterSeesItsOwnFile) {
  Game_folder g;
  fs::create_directories(g.dir / "backup");
  g.put("first.tp2", "BACKUP ~backup~ AUTHOR ~me~\nBEGIN ~one~\n  PRINT ~[installing %TP2_FILE_NAME%]~\n");
  g.put("second.tp2", "BACKUP ~backup2~ AUTHOR ~me~\nBEGIN ~two~\n  PRINT ~[installing %TP2_FILE_NAME%]~\n");
  fs::create_directories(g.dir / "backup2");
  ASSERT_EQ(g.install("first.tp2").exit_code, 0);
  ASSERT_EQ(g.install("second.tp2").exit_code, 0);
  // Installing the first again takes the second out for the time being and puts it back at the end.
  RunResult r = g.install("first.tp2");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::size_t first = r.out.find("[installing first.tp2]");
  std::size_t back = r.out.find("Re-Installing [SECOND.TP2]");
  // The file was written as second.tp2, but when it is put back its name is expected in upper
  // case, also in %TP2_FILE_NAME%.
  std::size_t second = r.out.find("[installing SECOND.TP2]");
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(back, std::string::npos) << r.out;
  EXPECT_NE(second, std::string::npos) << r.out;
  EXPECT_LT(first, back);
  EXPECT_LT(back, second);
}

// A failing component's changes to the string tables are undone in memory
// too, wherever its STRING_SET stands, so a later component does not commit them.
TEST(Tp2Values, AFailedComponentsStringChangesInBlocksAreUndone) {
  // Every block runs its STRING_SET once, each through a different construct: the WHILE stops
  // because it sets done itself, FOR_EACH takes the string number from v, and the last nests a
  // MATCH default inside an IF.
  const std::vector<std::string> blocks = {
      "OUTER_FOR (i = 0; i < 1; i += 1) BEGIN STRING_SET 1 ~Changed~ END",
      "OUTER_WHILE !done BEGIN OUTER_SET done = 1 STRING_SET 1 ~Changed~ END",
      "ACTION_FOR_EACH v IN ~1~ BEGIN STRING_SET ~%v%~ ~Changed~ END",
      "ACTION_MATCH ~a~ WITH ~a~ BEGIN STRING_SET 1 ~Changed~ END END",
      "ACTION_IF 1 BEGIN ACTION_MATCH ~a~ WITH DEFAULT STRING_SET 1 ~Changed~ END END",
  };
  for (const std::string& block : blocks) {
    SCOPED_TRACE(block);
    Game_folder g;
    fs::create_directories(g.dir / "backup");
    // The first component changes string 1 and then fails; the second changes string 2 and
    // succeeds, which makes the tables be written. A change left in memory would reach the file
    // along with it. OUTER_SET done = 0 gives the WHILE block its starting value.
    g.put("m.tp2", "BACKUP ~backup~ AUTHOR ~me~\nBEGIN ~fails~\n  OUTER_SET done = 0 " + block +
                       "\n  FAIL ~stop~\nBEGIN ~commits~\n  STRING_SET 2 ~Other~\n");
    RunResult r = run_tarko(g.dir.path(), {"--yes", "--tlkout", "dialog.tlk", "m.tp2"});
    EXPECT_EQ(r.exit_code, 1) << r.out;  // a component failed
    EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [commits]")) << r.out;
    std::string tlk = read_file(g.dir / "dialog.tlk");
    EXPECT_TRUE(contains(tlk, "Other")) << r.out;
    EXPECT_FALSE(contains(tlk, "Changed")) << r.out;
    EXPECT_TRUE(contains(tlk, "Imoen"));
  }
}

// ---------------------------------------------------------------------------
// A mod of several components

// The game's own files: the mod's folder and the install log left out.
Tree game_files(const std::string& folder) {
  Tree t = tree_of(folder);
  // No increment in the loop head: erase already returns the next entry, and stepping again would
  // skip one.
  for (auto it = t.begin(); it != t.end();) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (it->first.rfind("mymod/", 0) == 0 || it->first == "Tarko.log")
      it = t.erase(it);
    else
      ++it;
  }
  return t;
}

const std::string combined_mod = R"(BACKUP ~mymod/backup~
AUTHOR ~me~
LANGUAGE ~English~ ~english~

BEGIN ~Kit levels~
  // Every row of the table, by COUNT_2DA_ROWS and READ_2DA_ENTRY.
  COPY ~%MOD_FOLDER%/kits.2da~ ~override~
    COUNT_2DA_ROWS 3 rows
    SPRINT names ~~
    FOR (i = 0; i < rows; i += 1) BEGIN
      READ_2DA_ENTRY i 1 3 name
      READ_2DA_ENTRY i 2 3 level
      SPRINT names ~%names%%name% ~
      SET_2DA_ENTRY i 2 3 ~%level%0~
    END
  // INNER_PATCH_SAVE feeding WRITE_ASCIIE.
  COPY ~%MOD_FOLDER%/summary.txt~ ~override~
    INNER_PATCH_SAVE list ~%names%~ BEGIN REPLACE_TEXTUALLY ~ ~ ~+~ END
    WRITE_ASCIIE 0 ~%list%~ #16

BEGIN ~Named item~
  // PATCH_IF on READ_ASCII with NULL, and the item it names copied meanwhile.
  COPY ~mymod/ref.bin~ ~override/ref.bin~
    READ_ASCII 0 ref (8) NULL
    PATCH_IF ~%ref%~ STRING_EQUAL_CASE ~sw2h01~ THEN BEGIN
      INNER_ACTION BEGIN
        COPY_EXISTING ~%ref%.ITM~ ~override/%ref%.itm~ WRITE_LONG 0xc 7
      END
    END ELSE BEGIN
      PATCH_FAIL ~no item named [%ref%]~
    END
    WRITE_ASCII 8 ~DONE~

BEGIN ~Which game~
  OUTER_SPRINT game ~none~
  OUTER_SPRINT engine ~none~
  ACTION_FOR_EACH id IN bg1 soa tob iwd iwd2 pst bgee bg2ee iwdee pstee BEGIN
    ACTION_IF GAME_IS ~%id%~ BEGIN OUTER_SPRINT game ~%id%~ END
  END
  OUTER_FOR (i = 0; i < 9; i += 1) BEGIN
    ACTION_MATCH ~%i%~ WITH
      0 BEGIN OUTER_SPRINT id bg1 END 1 BEGIN OUTER_SPRINT id bg2 END 2 BEGIN OUTER_SPRINT id iwd END
      3 BEGIN OUTER_SPRINT id iwd2 END 4 BEGIN OUTER_SPRINT id pst END 5 BEGIN OUTER_SPRINT id bgee END
      6 BEGIN OUTER_SPRINT id bg2ee END 7 BEGIN OUTER_SPRINT id iwdee END
      DEFAULT OUTER_SPRINT id pstee
    END
    ACTION_IF ENGINE_IS ~%id%~ BEGIN OUTER_SPRINT engine ~%id%~ END
  END
  ACTION_IF GAME_IS ~bg2~ BEGIN OUTER_SPRINT family ~bg2~ END
  ELSE ACTION_IF GAME_IS ~bgee bg2ee~ BEGIN OUTER_SPRINT family ~ee~ END
  ELSE BEGIN OUTER_SPRINT family ~other~ END
  COPY ~mymod/game.txt~ ~override/game.txt~ EVALUATE_BUFFER

BEGIN ~Warned~
  COPY ~mymod/summary.txt~ ~override/warned.txt~ PATCH_WARN ~only a warning~

BEGIN ~Fails~
  COPY ~mymod/summary.txt~ ~override/fails.txt~
  COPY ~mymod/summary.txt~ ~override/also.txt~ PATCH_FAIL ~stops %COMPONENT_NUMBER%~
)";

struct Kind_of_game {
  // Expected value of %game%: the last name in the mod's GAME_IS list that holds, or none.
  std::string id;
  std::vector<std::string> indexed;  // NAME.EXT added to the index
  std::vector<std::string> files;    // added to the game folder
  std::string engine;
  std::string family;
};

// The mod game with what tells it for each kind of game.
void write_game_of_kind(const std::string& dir, const Kind_of_game& k) {
  Fixture::Game g = Fixture::mod_game();
  Fixture::Archive markers{"data\\MARKERS.bif", false, 0, {}};
  for (const std::string& r : k.indexed) {
    std::size_t dot = r.find('.');
    markers.resources.push_back({r.substr(0, dot), r.substr(dot + 1), "marker"});
  }
  if (!markers.resources.empty()) g.archives.push_back(markers);
  for (const std::string& f : k.files) g.files.push_back({f, "x"});
  Fixture::write_game(dir, g);
  fs::create_directories(fs::path(dir) / "override");
}

TEST(Tp2Values, AModOfSeveralComponentsInstallsAndUninstallsOnEveryKindOfGame) {
  // Some kinds share a marker and differ in a second one: DMORTE.DLG alone means pst, with
  // lang/en_US/dialog.tlk it means pstee; 25STWEAP.2DA turns soa into tob. The family of iwdee is
  // other because the mod's test lists just bgee and bg2ee.
  const std::vector<Kind_of_game> kinds = {
      {"iwd2", {"SUBRACE.IDS"}, {}, "iwd2", "other"},
      {"pstee", {"DMORTE.DLG"}, {"lang/en_US/dialog.tlk"}, "pstee", "other"},
      {"pst", {"DMORTE.DLG"}, {}, "pst", "other"},
      {"bg2ee", {"AERIE.DLG"}, {"lang/en_US/dialog.tlk"}, "bg2ee", "ee"},
      {"bgee", {"AR2600.ARE"}, {"lang/en_US/dialog.tlk"}, "bgee", "ee"},
      {"iwdee", {}, {"lang/en_US/dialog.tlk"}, "iwdee", "other"},
      {"tob", {"AERIE.DLG", "25STWEAP.2DA"}, {}, "bg2", "bg2"},
      {"soa", {"AERIE.DLG"}, {}, "bg2", "bg2"},
      {"iwd", {}, {"ICEWIND.INI"}, "iwd", "other"},
      {"bg1", {}, {"BALDUR.INI"}, "bg1", "other"},
      {"none", {}, {}, "none", "other"},
  };
  const std::string kits = "2DA V1.0\r\n*\r\n     NAME   LEVEL\r\nK1   alpha  1\r\nK2   beta   2\r\nK3   gamma  3\r\n";
  for (const Kind_of_game& k : kinds) {
    SCOPED_TRACE(k.id);
    TempDir dir;
    write_game_of_kind(dir.path(), k);
    write_file(dir / "mymod/setup-mymod.tp2", combined_mod);
    write_file(dir / "mymod/kits.2da", kits);
    write_file(dir / "mymod/summary.txt", "................");
    // The explicit length keeps the two zero bytes, which would otherwise end the string after
    // SW2H01. With NULL the read of 8 bytes stops at the first of them, so ref is the 6-character
    // name.
    write_file(dir / "mymod/ref.bin", std::string("SW2H01\0\0TAIL", 12));
    write_file(dir / "mymod/game.txt", "game=%game% engine=%engine% family=%family%\n");
    fs::create_directories(dir / "mymod/backup");
    // Taken after the mod's files are in place; game_files leaves them out, so what the installer
    // puts into the backup folder does not count as a difference.
    Tree before = game_files(dir.path());

    RunResult r = run_tarko(dir.path(), {"--yes", "mymod/setup-mymod.tp2"});
    ASSERT_EQ(r.exit_code, 1) << r.out;  // its last component fails
    for (const char* line :
         {"SUCCESSFULLY INSTALLED [Kit levels]", "SUCCESSFULLY INSTALLED [Named item]",
          "SUCCESSFULLY INSTALLED [Which game]", "INSTALLED WITH WARNINGS [Warned]", "\nWARNING: only a warning\n",
          "FAILURE:\nstops 4\n", "ERROR Installing [Fails], rolling back to previous state"})
      EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
    EXPECT_FALSE(contains(r.out, "SUCCESSFULLY INSTALLED [Warned]")) << r.out;
    // The levels 1, 2 and 3 became 10, 20 and 30 because the mod appends a 0 as text. The
    // rewritten table has tabs and plain line feeds in place of the source's CR LF.
    EXPECT_EQ(read_file(dir / "override/kits.2da"),
              "2DA  \tV1.0 \t\n*    \t\nNAME \tLEVEL\t\nK1   \talpha\t10   \t\nK2   \tbeta \t20   \t\n"
              "K3   \tgamma\t30   \t\n");
    // The gathered names end in a space, so the list is alpha+beta+gamma+ with 17 characters; #16
    // cuts the last plus.
    EXPECT_EQ(read_file(dir / "override/summary.txt"), "alpha+beta+gamma");
    EXPECT_EQ(read_file(dir / "override/ref.bin"), std::string("SW2H01\0\0DONE", 12));
    std::string item = read_file(dir / "override/SW2H01.itm");
    ASSERT_GE(item.size(), 16u);
    // Offset 0xc is 12, and WRITE_LONG stores 7 as four bytes, lowest first.
    EXPECT_EQ(item.substr(12, 4), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(read_file(dir / "override/game.txt"),
              "game=" + k.id + " engine=" + k.engine + " family=" + k.family + "\n");
    EXPECT_EQ(read_file(dir / "override/warned.txt"), "................");
    // This file was copied before the component failed, so its absence shows the rollback.
    EXPECT_FALSE(exists(dir / "override/fails.txt"));
    EXPECT_FALSE(exists(dir / "override/also.txt"));
    // A component with warnings is logged like a successful one: #0 is the language, #3 the
    // component Warned.
    EXPECT_TRUE(contains(read_file(dir / "Tarko.log"), "~MYMOD/SETUP-MYMOD.TP2~ #0 #3"))
        << read_file(dir / "Tarko.log");

    RunResult u = run_tarko(dir.path(), {"--uninstall", "mymod/setup-mymod.tp2"});
    ASSERT_EQ(u.exit_code, 0) << u.out;
    Tree after = game_files(dir.path());
    EXPECT_EQ(after, before) << differences(after, before);
  }
}

}  // namespace
