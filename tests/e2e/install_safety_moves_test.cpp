// The kill sweep over components that launch functions of an INCLUDEd
// library, DELETE files of override and MOVE them (to a new name and over an
// existing file): a run that uninstalls one (the later ones removed for the
// time being), installs one of those again and two more, and re-installs the
// other mod's at its end, killed after any change (or by a power cut), is
// finished or undone by the next run into a folder an uninterrupted run
// leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "game/tlk.h"
#include "kill_sweep.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;
using namespace Sweep;

namespace {

// The library: an action function copying a note and copying a long of the
// item by a patch function, which gives back what it copied.
const char* library =
    "DEFINE_PATCH_FUNCTION copy_long INT_VAR from = 0 to = 0 RET was BEGIN\n"
    "  READ_LONG from was\n"
    "  WRITE_LONG to was\n"
    "END\n"
    "DEFINE_ACTION_FUNCTION note INT_VAR at = 0xc STR_VAR name = ~~ RET made BEGIN\n"
    "  COPY ~f/note.txt~ ~override/%name%.txt~\n"
    "  COPY_EXISTING ~sw2h01.itm~ ~override~\n"
    "    LPF copy_long INT_VAR from = at to = at + 4 RET was END\n"
    "    PATCH_IF was = 0 BEGIN PATCH_FAIL ~nothing to copy~ END\n"
    "  OUTER_SPRINT made ~%name%~\n"
    "END\n";

// F1 moves two files of override, one over a third; F2 deletes what F1
// moved; F3 moves what F1 moved over; G0 moves a file of its own.
void write_moves_folder(const std::string& dir) {
  write_game(dir);
  for (const char* name : {"gone", "old", "spare", "target", "keep"})
    write_file(dir + "/override/" + name + ".txt", std::string(name) + "\n");
  write_file(dir + "/f/lib.tph", library);
  write_file(dir + "/f/note.txt", "note\n");
  write_file(dir + "/f/f.tp2",
             "BACKUP ~f/backup~ AUTHOR ~me@example.org~\n"
             "ALWAYS INCLUDE ~f/lib.tph~ END\n"
             "BEGIN ~F zero~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0xc ~Noted by F zero~\n"
             "  LAF note INT_VAR at = 0xc STR_VAR name = ~f0~ RET made END\n"
             "  ACTION_IF NOT FILE_EXISTS ~override/%made%.txt~ BEGIN FAIL ~no note~ END\n"
             "  DELETE ~override/gone.txt~\n"
             "BEGIN ~F one~\n"
             "  MOVE ~override/old.txt~ ~override/renamed.txt~ ~override/spare.txt~ ~override/target.txt~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x10 ~Noted by F one~\n"
             "  LAF note INT_VAR at = 0x10 STR_VAR name = ~f1~ END\n"
             "BEGIN ~F two~\n"
             "  DELETE ~override/renamed.txt~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x14 ~Noted by F two~\n"
             "  LAF note INT_VAR at = 0x14 STR_VAR name = ~f2~ END\n"
             "BEGIN ~F three~\n"
             "  MOVE ~override/target.txt~ ~override/moved3.txt~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x18 ~Noted by F three~\n"
             "  LAF note INT_VAR at = 0x18 STR_VAR name = ~f3~ END\n");
  fs::create_directories(dir + "/f/backup");
  write_file(dir + "/g/g.tp2",
             "BACKUP ~g/backup~ AUTHOR ~me@example.org~\n"
             "BEGIN ~G zero~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x1c ~Said by G zero~\n"
             "  MOVE ~override/keep.txt~ ~override/kept.txt~\n"
             "  DELETE ~override/existing.itm~\n");
  fs::create_directories(dir + "/g/backup");
}

// F0 and F1 installed by one run, G0 by another.
void install_moves_start(const std::string& dir) {
  RunResult f = run_tarko(dir, args_for("f/f.tp2"), "y\ny\nn\nn\n");
  ASSERT_NE(f.out.find("SUCCESSFULLY INSTALLED [F one]"), std::string::npos) << f.out;
  RunResult g = run_tarko(dir, args_for("g/g.tp2"), "y\n");
  ASSERT_NE(g.out.find("SUCCESSFULLY INSTALLED [G zero]"), std::string::npos) << g.out;
}

const std::string moves_answers = "u\nr\ny\ny\n";

// What the whole run leaves in override that its moves, deletions and
// functions made, or how the folder differs.
std::string moves_done(const std::string& dir) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> files = {
      {"old.txt", std::nullopt},      {"renamed.txt", std::nullopt}, {"spare.txt", std::nullopt},
      {"target.txt", std::nullopt},   {"keep.txt", std::nullopt},    {"f0.txt", std::nullopt},
      {"existing.itm", std::nullopt}, {"gone.txt", "gone\n"},  // F0's removal gives it back
      {"moved3.txt", "spare\n"},      {"kept.txt", "keep\n"},        {"f1.txt", "note\n"},
      {"f2.txt", "note\n"},           {"f3.txt", "note\n"}};
  std::string wrong;
  for (const auto& [name, bytes] : files) {
    std::string path = dir + "/override/" + name;
    if (!bytes && exists(path)) wrong += "  override/" + name + " is there\n";
    if (bytes && (!exists(path) || read_file(path) != *bytes)) wrong += "  override/" + name + " is not as made\n";
  }
  return wrong;
}

const Scenario moves_scenario = {"moves_sweep",
                                 write_moves_folder,
                                 install_moves_start,
                                 "f/f.tp2",
                                 moves_answers,
                                 {"", "u\n", "u\nu\n", "u\nr\n", "u\nr\ny\n", moves_answers},
                                 "g/g.tp2",
                                 "n\n",
                                 {
                                     {"~F/F.TP2~ #0 #0", {"Noted by F zero"}},
                                     {"~F/F.TP2~ #0 #1", {"Noted by F one"}},
                                     {"~F/F.TP2~ #0 #2", {"Noted by F two"}},
                                     {"~F/F.TP2~ #0 #3", {"Noted by F three"}},
                                     {"~G/G.TP2~ #0 #0", {"Said by G zero"}},
                                 },
                                 moves_done};

// The scenario does what it says: after the uninterrupted run the files
// deleted and moved are gone and the functions' notes are there; removing
// everything gives back the game's files.
TEST(InstallSafetyMoves, TheRunDeletesMovesAndLaunches) {
  TempDir dir, plain;
  write_moves_folder(dir.path());
  write_moves_folder(plain.path());
  install_moves_start(dir.path());
  RunResult r = run_tarko(dir.path(), args_for("f/f.tp2"), moves_answers);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [F three]")) << r.out;
  EXPECT_TRUE(contains(r.out, "Re-Installing [G/G.TP2] component 0")) << r.out;
  EXPECT_EQ(moves_done(dir.path()), "");
  EXPECT_EQ(listed_without_texts(moves_scenario, dir.path()), "");

  RunResult g = run_tarko(dir.path(), args_for("g/g.tp2"), "u\n");
  ASSERT_TRUE(contains(g.out, "SUCCESSFULLY REMOVED [G zero]")) << g.out;
  RunResult f = run_tarko(dir.path(), args_for("f/f.tp2"), "n\nu\nu\nu\n");
  ASSERT_EQ(f.exit_code, 0) << f.out;
  // Only the install log is new, and the string tables keep the game's
  // entries unchanged: texts added below another mod's stay.
  Tree got = tree_of(dir.path()), want = tree_of(plain.path());
  EXPECT_EQ(got.erase("Tarko.log"), 1u);
  for (const char* table : {"dialog.tlk", "dialogf.tlk"}) {
    Tlk::tlk now = Tlk::load_tlk(table, got[table]), game = Tlk::load_tlk(table, want[table]);
    ASSERT_GE(now.size(), game.size()) << table;
    for (std::size_t i = 0; i < game.size(); ++i) EXPECT_EQ(now[i].text, game[i].text) << table << " " << i;
    got.erase(table);
    want.erase(table);
  }
  EXPECT_TRUE(got == want) << differences(got, want) << f.out;
}

constexpr int moves_shards = 8;

class MovesKillAfterWrite : public ::testing::TestWithParam<std::tuple<Cut, int>> {};

TEST_P(MovesKillAfterWrite, NextRunLeavesAFinishedState) {
  const auto [cut, shard] = GetParam();
  sweep(moves_scenario, cut, shard, moves_shards);
}

INSTANTIATE_TEST_SUITE_P(Shards, MovesKillAfterWrite,
                         ::testing::Combine(::testing::Values(Cut::kill, Cut::power),
                                            ::testing::Range(0, moves_shards)),
                         sweep_name);

}  // namespace
