// The later TP2 language as the program installs it: the variables the
// installer sets for the TP2 file, its language and component.
#include <gtest/gtest.h>

#include <filesystem>

#include "install_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

// The mod game in a fresh folder.
struct Game_folder {
  TempDir dir;
  Game_folder() {
    Fixture::write_game(dir.path(), Fixture::mod_game());
    fs::create_directories(dir / "override");
  }
  void put(const std::string& path, const std::string& bytes) { write_file(dir / path, bytes); }
  RunResult install(const std::string& tp2) { return run_tarko(dir.path(), {"--yes", tp2}); }
};

const std::string shown = "  PRINT ~[%TARKO_OS%|%TP2_FILE_NAME%|%TP2_BASE_NAME%|%MOD_FOLDER%|%LANGUAGE%|%COMPONENT_NUMBER%]~\n";

TEST(Tp2Values, TheInstallerNamesTheFileItsLanguageAndComponent) {
  struct Case {
    std::string tp2;
    bool language;
    std::vector<std::string> printed;
  };
  const std::vector<Case> cases = {
      {"mymod/setup-mymod.tp2", true,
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

}  // namespace
