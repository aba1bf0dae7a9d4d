// Paths: an archive folder that would leave the game folder, and outputs that
// would overwrite an input of the same run, are refused before anything is
// written.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "dlg_fixture.h"
#include "game_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using TestSupport::TempDir;

namespace {

std::string guard_dlg() {
  Fixture::DlgFile guard;
  Fixture::DlgTransition bye;
  bye.flags = 0x9;
  bye.reply = 5;
  guard.states = {{2, -1, {bye}}};
  return Fixture::dlg(guard);
}

// The demo game in dir/game with a dialogue in override and one beside the
// index, a script source and its compiled form, a D file, and a folder to pack.
std::string write_test_game(const TempDir& dir) {
  std::string game = dir / "game";
  Fixture::Game g = Fixture::demo_game();
  g.files.push_back({"override/GUARD.DLG", guard_dlg()});
  g.files.push_back({"GUARD.DLG", guard_dlg()});
  g.files.push_back({"x.baf", "IF True() THEN RESPONSE #100 NoAction() END // kept\n"});
  g.files.push_back({"x.bcs", "SC\nSC\n"});
  g.files.push_back({"x.d", "BEGIN ~X~\n"});
  g.files.push_back({"pk/NEW.ITM", "packed"});
  Fixture::write_game(game, g);
  return game;
}

}  // namespace

TEST(Paths, ArchiveFoldersThatLeaveTheGameFolderAreRefused) {
  struct Case {
    std::string folder;
    bool refused;
  } cases[] = {{"../pk", true}, {"pk/../../pk", true}, {"..\\pk", true}, {"/pk", true},
               {"\\pk", true},  {"C:pk", true},        {"pk", false}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string game = write_test_game(dir);
    fs::create_directory(dir / "pk");
    TestSupport::write_file(dir / "pk/OUT.ITM", "outside");
    auto before = TestSupport::folder_picture(dir.path());
    TestSupport::RunResult r = TestSupport::run_tarko(game, {"--make-biff", c.folder});
    if (!c.refused) {
      EXPECT_EQ(r.exit_code, 0) << c.folder << "\n" << r.out;
      EXPECT_TRUE(fs::exists(game + "/data/pk.bif")) << c.folder;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << c.folder;
    std::string error =
        Util::Failure("--make-biff [" + c.folder + "]: the folder must lie inside the game folder").text();
    EXPECT_NE(r.out.find("\nERROR: " + error + "\n"), std::string::npos) << c.folder << "\n" << r.out;
    EXPECT_EQ(TestSupport::folder_picture(dir.path()), before) << c.folder;
  }
}

TEST(Paths, OutputsThatWouldOverwriteAnInputAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string overwritten;  // empty: the run goes ahead
  } cases[] = {
      {{"--dout", "GUARD.DLG", "GUARD.DLG"}, "./GUARD.DLG"},
      {{"--dout", "override/GUARD.DLG", "guard.dlg"}, "./override/GUARD.DLG"},  // where the dialogue is found
      {{"--textout", "dialog.tlk", "--list-files"}, "dialog.tlk"},
      {{"--textout", "CHITIN.KEY", "--list-files"}, "CHITIN.KEY"},
      {{"--log", "x.d", "x.d"}, "x.d"},
      {{"--textapp", "X.D", "x.d"}, "X.D"},
      {{"x.baf", "x.bcs"}, "./x.bcs"},
      {{"--out", ".", "x.baf", "--list-files", "--textout", "./x.baf"}, "./x.baf"},
      {{"--strapp", "A new text", "--tlkout", "dialog.tlk"}, ""},  // the table is read first
      {{"GUARD.DLG", "--out", "override"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string game = write_test_game(dir);
    auto before = TestSupport::folder_picture(game);
    TestSupport::RunResult r = TestSupport::run_tarko(game, c.args);
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    if (c.overwritten.empty()) {
      EXPECT_EQ(r.exit_code, 0) << what << "\n" << r.out;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << what;
    EXPECT_NE(r.out.find("ERROR: the output [" + c.overwritten + "] would overwrite ["), std::string::npos)
        << what << "\n"
        << r.out;
    EXPECT_NE(r.out.find(Util::Failure("output [" + c.overwritten + "] is an input of this run").text()),
              std::string::npos)
        << what << "\n"
        << r.out;
    EXPECT_EQ(TestSupport::folder_picture(game), before) << what;
  }
}
