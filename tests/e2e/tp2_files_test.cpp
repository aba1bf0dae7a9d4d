// DELETE and MOVE as the program installs them: the files removed and moved
// when the component commits, the set keeping what they were, so that an
// uninstallation gives every file back and a failing component changes
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "install_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

using Tree = std::map<std::string, std::string>;  // every file under the folder: path -> bytes

// The game's files, without the mod's folder and the install log.
Tree game_files(const std::string& folder) {
  Tree t;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::string path = fs::relative(e.path(), folder).string();
    if (path.rfind("mymod/", 0) == 0 || path == "Tarko.log") continue;
    t[path] = read_file(e.path().string());
  }
  return t;
}

struct Game_folder {
  TempDir dir;
  Game_folder() {
    Fixture::write_game(dir.path(), Fixture::mod_game());
    fs::create_directories(dir / "override/sub");
    fs::create_directories(dir / "mymod/backup");
    write_file(dir / "override/a.txt", "AAA");
    write_file(dir / "override/b.txt", "BBBB");
    write_file(dir / "override/c.txt", "CC");
  }
  void mod(const std::string& components) {
    write_file(dir / "mymod/setup-mymod.tp2", "BACKUP ~mymod/backup~ AUTHOR ~me~\n" + components);
  }
  RunResult install() { return run_tarko(dir.path(), {"--yes", "mymod/setup-mymod.tp2"}); }
  RunResult uninstall() { return run_tarko(dir.path(), {"--uninstall", "mymod/setup-mymod.tp2"}); }
  std::optional<std::string> file(const std::string& path) {
    if (!exists(dir / path)) return std::nullopt;
    return read_file(dir / path);
  }
};

TEST(Tp2Files, RemovedAndMovedFilesComeBackWhenUninstalled) {
  struct Case {
    std::string actions;
    std::map<std::string, std::optional<std::string>> after;  // files after the install (nothing: absent)
    std::vector<std::string> printed;
  };
  const std::vector<Case> cases = {
      {"DELETE ~override/a.txt~",
       {{"override/a.txt", std::nullopt}, {"override/b.txt", "BBBB"}},
       {"Deleting 1 file(s) ..."}},
      {"OUTER_SPRINT n ~b~ DELETE ~override/a.txt~ ~override/%n%.txt~ ~override/none.txt~",
       {{"override/a.txt", std::nullopt}, {"override/b.txt", std::nullopt}, {"override/c.txt", "CC"}},
       {"Deleting 3 file(s) ..."}},
      // A file the component wrote, then removed.
      {"COPY ~override/a.txt~ ~override/new.txt~ DELETE ~override/new.txt~", {{"override/new.txt", std::nullopt}}, {}},
      // Replaced, then removed.
      {"COPY ~override/c.txt~ ~override/a.txt~ DELETE ~override/a.txt~", {{"override/a.txt", std::nullopt}}, {}},
      // Removed, then written again.
      {"DELETE ~override/a.txt~ COPY ~override/c.txt~ ~override/a.txt~", {{"override/a.txt", "CC"}}, {}},
      // The component sees the file gone at once.
      {"DELETE ~override/a.txt~ ACTION_IF FILE_EXISTS ~override/a.txt~ BEGIN FAIL ~still there~ END",
       {{"override/a.txt", std::nullopt}},
       {}},
      {"DELETE ~override/sub~",
       {{"override/a.txt", "AAA"}},
       {"WARNING: DELETE does not remove directory [override/sub]"}},
      // MOVE: to a new name, over an existing file, into a folder, through a chain.
      {"MOVE ~override/a.txt~ ~override/moved.txt~",
       {{"override/a.txt", std::nullopt}, {"override/moved.txt", "AAA"}},
       {"Moving 1 file(s) ..."}},
      {"MOVE ~override/a.txt~ ~override/b.txt~", {{"override/a.txt", std::nullopt}, {"override/b.txt", "AAA"}}, {}},
      {"MOVE ~override/a.txt~ ~override/sub~", {{"override/a.txt", std::nullopt}, {"override/sub/a.txt", "AAA"}}, {}},
      {"MOVE ~override/a.txt~ ~override/sub/~ ~override/b.txt~ ~override/a.txt~",
       {{"override/sub/a.txt", "AAA"}, {"override/a.txt", "BBBB"}, {"override/b.txt", std::nullopt}},
       {}},
      {"MOVE ~override/a.txt~ ~override/x.txt~ ~override/x.txt~ ~override/y.txt~",
       {{"override/a.txt", std::nullopt}, {"override/x.txt", std::nullopt}, {"override/y.txt", "AAA"}},
       {}},
      {"MOVE ~override/a.txt~ ~override/a.txt~", {{"override/a.txt", "AAA"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    Game_folder g;
    g.mod("BEGIN ~files~\n  " + c.actions + "\n");
    Tree before = game_files(g.dir.path());
    RunResult r = g.install();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [files]")) << r.out;
    for (const auto& [path, bytes] : c.after) EXPECT_EQ(g.file(path), bytes) << path;
    for (const std::string& line : c.printed) EXPECT_TRUE(contains(r.out, line + "\n")) << line << "\n" << r.out;
    RunResult u = g.uninstall();
    ASSERT_EQ(u.exit_code, 0) << u.out;
    EXPECT_EQ(game_files(g.dir.path()), before) << u.out;
  }
}

TEST(Tp2Files, AFailingComponentKeepsEveryFile) {
  const std::vector<std::string> failing = {
      "DELETE ~override/a.txt~ FAIL ~stop~",
      "MOVE ~override/a.txt~ ~override/b.txt~ FAIL ~stop~",
      "MOVE ~override/a.txt~ ~override/m.txt~ ~override/none.txt~ ~override/n.txt~",
      "DELETE ~override/a.txt~ MOVE ~override/b.txt~ ~override/a.txt~ COPY ~override/none~ ~override~",
  };
  for (const std::string& actions : failing) {
    SCOPED_TRACE(actions);
    Game_folder g;
    g.mod("BEGIN ~fails~\n  " + actions + "\n");
    Tree before = game_files(g.dir.path());
    RunResult r = g.install();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR Installing [fails], rolling back to previous state")) << r.out;
    EXPECT_EQ(game_files(g.dir.path()), before) << r.out;
  }
  // The failing move names what it could not do.
  Game_folder g;
  g.mod("BEGIN ~fails~\n  MOVE ~override/none.txt~ ~override/n.txt~\n");
  RunResult r = g.install();
  EXPECT_TRUE(contains(r.out, "ERROR: MOVE ~override/none.txt~ ~override/n.txt~ FAILED: ")) << r.out;
}

TEST(Tp2Files, ALaterComponentAndItsRemovalSeeTheFilesAsCommitted) {
  Game_folder g;
  g.mod(
      "BEGIN ~first~\n  MOVE ~override/a.txt~ ~override/m.txt~\n"
      "BEGIN ~second~\n  ACTION_IF FILE_EXISTS ~override/a.txt~ BEGIN FAIL ~a still there~ END\n"
      "  DELETE ~override/m.txt~\n");
  Tree before = game_files(g.dir.path());
  RunResult r = g.install();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(g.file("override/a.txt"), std::nullopt);
  EXPECT_EQ(g.file("override/m.txt"), std::nullopt);
  RunResult u = g.uninstall();
  ASSERT_EQ(u.exit_code, 0) << u.out;
  EXPECT_EQ(game_files(g.dir.path()), before) << u.out;
}

// The files of the override folder, which the cases below change.
Tree override_files(const std::string& folder) {
  Tree t;
  for (const auto& [path, bytes] : game_files(folder))
    if (path.rfind("override/", 0) == 0) t[path] = bytes;
  return t;
}

// The tree with some files changed (a new text) or gone (nothing).
using Changes = std::map<std::string, std::optional<std::string>>;
Tree changed(Tree t, const Changes& changes) {
  for (const auto& [path, bytes] : changes) {
    if (bytes)
      t[path] = *bytes;
    else
      t.erase(path);
  }
  return t;
}

// DELETE + and MOVE + of a file the component wrote or removed itself act on
// what waits in its backup set, so that what commits is what the component
// saw; a file it did not touch goes on disk at once, without backup.
TEST(Tp2Files, NoBackupRemovalsAndMovesOfTheComponentsOwnFiles) {
  struct Case {
    std::string actions;
    Changes installed;    // the game's files after the install, against before
    Changes uninstalled;  // and after the uninstallation
  };
  const std::vector<Case> cases = {
      // Replaced or made, then removed.
      {"COPY ~override/c.txt~ ~override/a.txt~ DELETE + ~override/a.txt~", {{"override/a.txt", std::nullopt}}, {}},
      {"COPY ~override/a.txt~ ~override/new.txt~ DELETE + ~override/new.txt~", {}, {}},
      // Written, then moved: the target gets what was written.
      {"COPY ~override/c.txt~ ~override/a.txt~ MOVE + ~override/a.txt~ ~override/m.txt~",
       {{"override/a.txt", std::nullopt}, {"override/m.txt", "CC"}},
       {}},
      {"COPY ~override/c.txt~ ~override/a.txt~ MOVE + ~override/a.txt~ ~override/sub~",
       {{"override/a.txt", std::nullopt}, {"override/sub/a.txt", "CC"}},
       {}},
      {"COPY ~override/c.txt~ ~override/a.txt~ COPY ~override/b.txt~ ~override/m.txt~ "
       "MOVE + ~override/a.txt~ ~override/m.txt~",
       {{"override/a.txt", std::nullopt}, {"override/m.txt", "CC"}},
       {}},
      {"COPY ~override/c.txt~ ~override/a.txt~ MOVE + ~override/a.txt~ ~override/a.txt~",
       {{"override/a.txt", "CC"}},
       {}},
      // A file of the game moved onto one the component wrote or removed: the
      // source goes at once, the target commits with the source's bytes.
      {"COPY ~override/c.txt~ ~override/b.txt~ MOVE + ~override/a.txt~ ~override/b.txt~",
       {{"override/a.txt", std::nullopt}, {"override/b.txt", "AAA"}},
       {{"override/a.txt", std::nullopt}}},
      {"DELETE ~override/b.txt~ MOVE + ~override/a.txt~ ~override/b.txt~",
       {{"override/a.txt", std::nullopt}, {"override/b.txt", "AAA"}},
       {{"override/a.txt", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    Game_folder g;
    g.mod("BEGIN ~files~\n  " + c.actions + "\n");
    Tree before = override_files(g.dir.path());
    RunResult r = g.install();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [files]")) << r.out;
    EXPECT_EQ(override_files(g.dir.path()), changed(before, c.installed)) << r.out;
    RunResult u = g.uninstall();
    ASSERT_EQ(u.exit_code, 0) << u.out;
    EXPECT_EQ(override_files(g.dir.path()), changed(before, c.uninstalled)) << u.out;
  }
}

// A write without backup of a file the component wrote or removed itself
// goes through its backup set too: the commit keeps it, a failure drops it,
// and the uninstallation gives the original back.
TEST(Tp2Files, NoBackupWritesOfTheComponentsOwnFiles) {
  struct Case {
    std::string actions;
    bool fails;
    Changes installed;  // against the files before the install
  };
  const std::vector<Case> cases = {
      {"COPY ~override/c.txt~ ~override/a.txt~ COPY + ~override/b.txt~ ~override/a.txt~",
       false,
       {{"override/a.txt", "BBBB"}}},
      {"DELETE ~override/a.txt~ COPY + ~override/b.txt~ ~override/a.txt~", false, {{"override/a.txt", "BBBB"}}},
      {"COPY ~override/c.txt~ ~override/new.txt~ COPY + ~override/b.txt~ ~override/new.txt~",
       false,
       {{"override/new.txt", "BBBB"}}},
      {"COPY ~override/c.txt~ ~override/a.txt~ COPY + ~override/b.txt~ ~override/a.txt~ FAIL ~stop~", true, {}},
      // A file the component did not touch is written on disk at once, as before.
      {"COPY + ~override/b.txt~ ~override/a.txt~ FAIL ~stop~", true, {{"override/a.txt", "BBBB"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    Game_folder g;
    g.mod("BEGIN ~files~\n  " + c.actions + "\n");
    Tree before = override_files(g.dir.path());
    RunResult r = g.install();
    EXPECT_EQ(r.exit_code, c.fails ? 1 : 0) << r.out;
    EXPECT_EQ(override_files(g.dir.path()), changed(before, c.installed)) << r.out;
    if (c.fails) continue;
    RunResult u = g.uninstall();
    ASSERT_EQ(u.exit_code, 0) << u.out;
    EXPECT_EQ(override_files(g.dir.path()), before) << u.out;
  }
}

// Without backup, what the component did not write is removed or moved at
// once and stays so after its uninstallation.
TEST(Tp2Files, NoBackupRemovalsAndMovesOfTheGamesFilesStay) {
  struct Case {
    std::string actions;
    Changes changes;  // after the install and after the uninstallation alike
  };
  const std::vector<Case> cases = {
      {"DELETE + ~override/a.txt~", {{"override/a.txt", std::nullopt}}},
      {"MOVE + ~override/a.txt~ ~override/m.txt~", {{"override/a.txt", std::nullopt}, {"override/m.txt", "AAA"}}},
      {"MOVE + ~override/a.txt~ ~override/b.txt~", {{"override/a.txt", std::nullopt}, {"override/b.txt", "AAA"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    Game_folder g;
    g.mod("BEGIN ~files~\n  " + c.actions + "\n");
    Tree before = override_files(g.dir.path());
    RunResult r = g.install();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(override_files(g.dir.path()), changed(before, c.changes)) << r.out;
    RunResult u = g.uninstall();
    EXPECT_EQ(u.exit_code, 0) << u.out;
    EXPECT_EQ(override_files(g.dir.path()), changed(before, c.changes)) << u.out;
  }
}

// A failing component: what it wrote and then removed or moved without
// backup is simply gone with the rest of its set; only a file of the game
// that it removed or moved on disk stays so.
TEST(Tp2Files, AFailingComponentDropsItsOwnFilesRemovedWithoutBackup) {
  struct Case {
    std::string actions;
    Changes changes;  // against the files before the install
  };
  const std::vector<Case> cases = {
      {"COPY ~override/c.txt~ ~override/a.txt~ DELETE + ~override/a.txt~ FAIL ~stop~", {}},
      {"COPY ~override/c.txt~ ~override/a.txt~ MOVE + ~override/a.txt~ ~override/m.txt~ FAIL ~stop~", {}},
      // The component removed the file: there is nothing to move.
      {"DELETE ~override/a.txt~ MOVE + ~override/a.txt~ ~override/m.txt~", {}},
      {"COPY ~override/c.txt~ ~override/b.txt~ MOVE + ~override/a.txt~ ~override/b.txt~ FAIL ~stop~",
       {{"override/a.txt", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    Game_folder g;
    g.mod("BEGIN ~fails~\n  " + c.actions + "\n");
    Tree before = override_files(g.dir.path());
    RunResult r = g.install();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR Installing [fails], rolling back to previous state")) << r.out;
    EXPECT_EQ(override_files(g.dir.path()), changed(before, c.changes)) << r.out;
  }
}

// A wildcard COPY sees what the same component wrote or removed before, while
// it still waits in the backup set.
TEST(Tp2Files, WildcardCopySeesTheComponentsOwnFiles) {
  struct Case {
    std::string actions;
    std::vector<std::string> patched;  // *.itm files of override carrying the patch after the install
    std::vector<std::string> absent;
  };
  const std::string patch = "\n  COPY GLOB ~override/*.itm~ ~override~ WRITE_LONG 0x10 4242";
  const std::string regexp = "\n  COPY_EXISTING_REGEXP GLOB ~[xo].*\\.itm~ ~override~ WRITE_LONG 0x10 4242";
  const std::vector<Case> cases = {
      {"COPY_EXISTING ~sw1h01.itm~ ~override~ ~sw2h01.itm~ ~override~" + patch,
       {"override/sw1h01.itm", "override/sw2h01.itm", "override/old.itm"},
       {}},
      {"COPY ~mymod/x.itm~ ~override~" + patch, {"override/x.itm", "override/old.itm"}, {}},
      // replaced: matched once
      {"COPY ~mymod/x.itm~ ~override/old.itm~" + patch, {"override/old.itm"}, {}},
      // removed or moved away: not matched
      {"COPY_EXISTING ~sw1h01.itm~ ~override~ DELETE ~override/old.itm~" + patch,
       {"override/sw1h01.itm"},
       {"override/old.itm"}},
      {"MOVE ~override/old.itm~ ~override/moved.spl~" + patch, {}, {"override/old.itm"}},
      // written and removed again
      {"COPY ~mymod/x.itm~ ~override~ DELETE ~override/x.itm~" + patch, {"override/old.itm"}, {"override/x.itm"}},
      // the override folder's matches of a regular expression
      {"COPY ~mymod/x.itm~ ~override~" + regexp, {"override/x.itm", "override/old.itm"}, {}},
      {"COPY ~mymod/x.itm~ ~override~ DELETE ~override/old.itm~" + regexp, {"override/x.itm"}, {"override/old.itm"}},
  };
  std::string patched_long("\x92\x10\0\0", 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    Game_folder g;
    write_file(g.dir / "override/old.itm", std::string(0x72, '\0'));
    write_file(g.dir / "mymod/x.itm", std::string(0x72, '\0'));
    g.mod("BEGIN ~glob~\n  " + c.actions + "\n");
    Tree before = game_files(g.dir.path());
    RunResult r = g.install();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [glob]")) << r.out;
    for (const std::string& path : c.patched) {
      std::optional<std::string> bytes = g.file(path);
      ASSERT_TRUE(bytes && bytes->size() >= 0x14) << path << "\n" << r.out;
      EXPECT_EQ(bytes->substr(0x10, 4), patched_long) << path;
    }
    for (const std::string& path : c.absent) EXPECT_EQ(g.file(path), std::nullopt) << path;
    std::size_t itm_files = 0;
    for (const auto& e : fs::directory_iterator(g.dir / "override")) itm_files += e.path().extension() == ".itm";
    EXPECT_EQ(itm_files, c.patched.size()) << r.out;
    RunResult u = g.uninstall();
    ASSERT_EQ(u.exit_code, 0) << u.out;
    EXPECT_EQ(game_files(g.dir.path()), before) << u.out;
  }
}

}  // namespace

namespace {

// The driver parses an evaluated D or BAF text under its file's name.
TEST(Tp2Files, EvaluatedSourcesCompileThroughTheProgram) {
  Game_folder g;
  write_file(g.dir / "mymod/eval.d", "BEGIN %dlg% IF ~~ THEN BEGIN a SAY ~Hi %who%~ END\n");
  write_file(g.dir / "mymod/eval.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,%num%) END\n");
  write_file(g.dir / "mymod/bad.d", "BEGIN %dlg% IF ~~ THEN BEGIN a SAY ~%who%~ END\n");
  g.mod(
      "BEGIN ~evaluated~\n  OUTER_SPRINT dlg ~evald~ OUTER_SPRINT who ~you~ OUTER_SET num = 7\n"
      "  COMPILE EVALUATE_BUFFER ~mymod/eval.d~ ~mymod/eval.baf~\n"
      "BEGIN ~broken~\n  OUTER_SPRINT who \"~\"\n  COMPILE EVALUATE_BUFFER ~mymod/bad.d~\n");
  Tree before = game_files(g.dir.path());
  RunResult r = g.install();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [evaluated]")) << r.out;
  EXPECT_TRUE(exists(g.dir / "override/EVALD.DLG")) << r.out;
  EXPECT_TRUE(contains(read_file(g.dir / "override/EVALD.DLG"), "DLG V1.0"));
  std::optional<std::string> bcs = g.file("override/eval.bcs");
  ASSERT_TRUE(bcs.has_value()) << r.out;
  EXPECT_TRUE(contains(*bcs, "\n7 0 0 0 0\"\" \"\" AC\n")) << *bcs;  // the number as the argument
  EXPECT_TRUE(contains(r.out, "ERROR: parsing [mymod/bad.d]")) << r.out;
  EXPECT_TRUE(contains(r.out, "ERROR Installing [broken], rolling back to previous state")) << r.out;
  RunResult u = g.uninstall();
  ASSERT_EQ(u.exit_code, 0) << u.out;
  EXPECT_EQ(game_files(g.dir.path()), before) << u.out;
}

}  // namespace
