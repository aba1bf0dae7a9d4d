// What an installation leaves in the game folder when it does not finish.
//   Rollback: a component whose k-th action fails, for every k, leaves every
//   file of the folder as a run that never tried it would have, byte for
//   byte, and the component installed before it stays.
//   Kill: a run killed right after its k-th change to a file, for every k of
//   a run that uninstalls a component (two later ones removed for the time
//   being), installs one of those again and two more, and re-installs the
//   other at its end, is finished or undone by the next run into a folder
//   that some uninterrupted run produces, listing no component whose texts
//   the string tables lack; so is the next run when it is killed in turn.
//   Killed, or killed by a power cut: then only what the runs' syncs made
//   durable is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "game/tlk.h"
#include "kill_sweep.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

using namespace Sweep;

// ---------------------------------------------------------------------------
// Rollback

// The second component's actions: new files, files of the game's override
// folder, files only in the compressed archive, the string tables, one file
// written twice, and a file sharing its base name with another recorded one.
const std::vector<std::string> rollback_actions = {
    "COPY ~m/new.txt~ ~override/new.txt~",
    "COPY_EXISTING ~existing.itm~ ~override~ WRITE_BYTE 0x20 0x42",
    "COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0xc ~Named by the second component~",
    "APPEND ~table.2da~ ~ROW9 z~",
    "EXTEND_BOTTOM ~ar0602.bcs~ ~m/extra.baf~",
    "COMPILE ~m/new.d~ ~m/new.baf~",
    "STRING_SET 1 ~Changed in place~",
    "COPY ~m/other.txt~ ~override/new.txt~",
    "COPY ~m/new.txt~ ~data2/TABLE.2DA~",
    "MKDIR ~m/made~",
    "COPY ~m/new.txt~ ~m/made/inside.txt~",
};

std::string rollback_mod(std::size_t failing) {
  std::string text =
      "BACKUP ~m/backup~\nAUTHOR ~me@example.org~\n"
      "BEGIN ~Stays~\n"
      "  COPY_EXISTING ~existing.itm~ ~override~ WRITE_BYTE 0x21 0x43\n"
      "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x10 ~Named by the first component~\n"
      "BEGIN ~Fails~\n";
  for (std::size_t i = 0; i < rollback_actions.size(); ++i) {
    if (i == failing) text += "  FAIL ~action " + std::to_string(i + 1) + " fails~\n";
    text += "  " + rollback_actions[i] + "\n";
  }
  if (failing == rollback_actions.size()) text += "  FAIL ~the last action fails~\n";
  return text;
}

void write_rollback_folder(const std::string& dir, std::size_t failing) {
  write_game(dir);
  write_file(dir + "/m/m.tp2", rollback_mod(failing));
  write_file(dir + "/m/new.txt", "new\n");
  write_file(dir + "/m/other.txt", "other\n");
  write_file(dir + "/m/extra.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,4) END\n");
  write_file(dir + "/m/new.baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,~A new line~) END\n");
  write_file(dir + "/m/new.d", "BEGIN newdlg IF ~~ THEN BEGIN a SAY ~A new dialogue~ END\n");
  fs::create_directories(dir + "/m/backup");
}

TEST(InstallSafety, FailingActionLeavesTheFolderAsBefore) {
  // What the folder holds when only the first component is installed.
  TempDir reference;
  write_rollback_folder(reference.path(), rollback_actions.size());
  RunResult first = run_tarko(reference.path(), args_for("m/m.tp2"), "y\nn\n");
  ASSERT_EQ(first.exit_code, 0) << first.out;
  ASSERT_NE(first.out.find("SUCCESSFULLY INSTALLED [Stays]"), std::string::npos) << first.out;
  Tree want = tree_of(reference.path());

  // Without the failure the second component writes every kind of file, so
  // each k below undoes something.
  {
    TempDir whole;
    write_rollback_folder(whole.path(), rollback_actions.size() + 1);
    RunResult r = run_tarko(whole.path(), args_for("m/m.tp2"), "y\ny\n");
    ASSERT_NE(r.out.find("SUCCESSFULLY INSTALLED [Fails]"), std::string::npos) << r.out;
    std::string list = read_file(whole / "m/backup/1/UNINSTALL.1");
    for (const char* path : {"override/new.txt\n", "override/existing.itm\n", "override/sw2h01.itm\n",
                             "override/table.2da\n", "override/ar0602.bcs\n", "override/NEWDLG.DLG\n",
                             "override/new.bcs\n", "data2/TABLE.2DA\n", "m/made/inside.txt\n"})
      EXPECT_NE(list.find(path), std::string::npos) << path << list;
    // The two files named TABLE.2DA keep their originals apart, and no table is copied.
    EXPECT_EQ(list.find("dialog.tlk"), std::string::npos) << list;
    EXPECT_NE(tree_of(whole.path())["dialog.tlk"], want["dialog.tlk"]);
  }

  for (std::size_t k = 0; k <= rollback_actions.size(); ++k) {
    TempDir dir;
    write_rollback_folder(dir.path(), k);
    RunResult r = run_tarko(dir.path(), args_for("m/m.tp2"), "y\ny\n");
    EXPECT_EQ(r.exit_code, 0) << "action " << k + 1;
    EXPECT_NE(r.out.find("ERROR Installing [Fails], rolling back to previous state"), std::string::npos)
        << "action " << k + 1 << "\n"
        << r.out;
    Tree got = tree_of(dir.path());
    got.erase("m/m.tp2");  // the mods differ in where the FAIL stands
    Tree expected = want;
    expected.erase("m/m.tp2");
    EXPECT_EQ(got, expected) << "failing action " << k + 1 << ":\n" << differences(got, expected);
  }
}

// ---------------------------------------------------------------------------
// Kill

// Mod A's four components and mod B's one all change the same item and
// table, and add texts to the string tables; A1 and B0 also change entries.
void write_kill_folder(const std::string& dir) {
  write_game(dir);
  write_file(dir + "/a/a.tp2",
             "BACKUP ~a/backup~ AUTHOR ~me@example.org~\n"
             "BEGIN ~A zero~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0xc ~Named by A zero~\n"
             "  COPY ~a/a.txt~ ~override/a0.txt~\n"
             "BEGIN ~A one~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x10 ~Said by A one~\n"
             "  APPEND ~table.2da~ ~ROWA1 1~\n"
             "  COPY ~a/a.txt~ ~override/a1.txt~\n"
             "  STRING_SET 2 ~Set by A one~\n"
             "BEGIN ~A two~\n"
             "  APPEND ~table.2da~ ~ROWA2 2~\n"
             "  COPY_EXISTING ~existing.itm~ ~override~ SAY 0x14 ~Said by A two~\n"
             "BEGIN ~A three~\n"
             "  COPY ~a/a.txt~ ~override/a3.txt~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x18 ~Said by A three~\n");
  write_file(dir + "/a/a.txt", "a\n");
  fs::create_directories(dir + "/a/backup");
  write_file(dir + "/b/b.tp2",
             "BACKUP ~b/backup~ AUTHOR ~me@example.org~\n"
             "BEGIN ~B zero~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x1c ~Said by B zero~\n"
             "  APPEND ~table.2da~ ~ROWB0 0~\n"
             // Found by its text, which removing B0 for the time being puts back.
             "  STRING_SET ~Farewell.~ ~Set by B zero~\n");
  fs::create_directories(dir + "/b/backup");
}

// The texts each component adds or sets, by its line in the install log.
const std::map<std::string, std::vector<std::string>> component_texts = {
    {"~A/A.TP2~ #0 #0", {"Named by A zero"}},
    {"~A/A.TP2~ #0 #1", {"Said by A one", "Set by A one"}},
    {"~A/A.TP2~ #0 #2", {"Said by A two"}},
    {"~A/A.TP2~ #0 #3", {"Said by A three"}},
    {"~B/B.TP2~ #0 #0", {"Said by B zero", "Set by B zero"}},
};

// The folder before the interrupted run: A0 and A1 installed by one run, B0
// by another.
void install_start(const std::string& dir) {
  RunResult a = run_tarko(dir, args_for("a/a.tp2"), "y\ny\nn\nn\n");
  ASSERT_NE(a.out.find("SUCCESSFULLY INSTALLED [A one]"), std::string::npos) << a.out;
  RunResult b = run_tarko(dir, args_for("b/b.tp2"), "y\n");
  ASSERT_NE(b.out.find("SUCCESSFULLY INSTALLED [B zero]"), std::string::npos) << b.out;
}

// The interrupted run: A0 uninstalled (A1 and B0 removed for the time being
// first), A1 installed again, A2 and A3 installed, B0 installed again at the
// end.
const std::string full_answers = "u\nr\ny\ny\n";
// Where an uninterrupted run of A may stop (an ended input answers [Q]uit,
// and the components removed for the time being are installed again); a kill
// that undoes the installation of A1 leaves it uninstalled.
const std::vector<std::string> stopping_answers = {"", "u\n", "u\nu\n", "u\nr\n", "u\nr\ny\n", full_answers};
// The next run, any run that installs: here B's, changing nothing.
const std::string next_answers = "n\n";

const Scenario kill_scenario = {"kill_sweep",     write_kill_folder, install_start, "a/a.tp2",       full_answers,
                                stopping_answers, "b/b.tp2",         next_answers,  component_texts, {}};

constexpr int kill_shards = 8;

class KillAfterWrite : public ::testing::TestWithParam<std::tuple<Cut, int>> {};

// Killed after its k-th change, for every k (by a power cut: one k for each
// sync), the interrupted run is finished or undone by the next run. For every
// other k that run is killed too, after its j-th change for a j that varies
// with k, and the run after it finishes what both left.
TEST_P(KillAfterWrite, NextRunLeavesAFinishedState) {
  const auto [cut, shard] = GetParam();
  sweep(kill_scenario, cut, shard, kill_shards);
}

INSTANTIATE_TEST_SUITE_P(Shards, KillAfterWrite,
                         ::testing::Combine(::testing::Values(Cut::kill, Cut::power), ::testing::Range(0, kill_shards)),
                         sweep_name);

// ---------------------------------------------------------------------------
// Damaged records

// The journal's innermost step of a kind, as its fields, once a run killed
// after its k-th change leaves one; k counts up from 1.
std::vector<std::string> killed_in_step(const std::string& dir, const std::string& kind,
                                        const std::function<void(const std::string&)>& start,
                                        const std::string& answers) {
  for (long k = 1; k < 200; ++k) {
    fs::remove_all(dir);
    start(dir);
    RunResult r = run_tarko(dir, args_for("a/a.tp2"), answers, shim_env(std::to_string(k), ""));
    if (r.exit_code != 128 + 9) break;  // the run ended before the k-th change
    if (!exists(dir + "/Tarko.journal")) continue;
    std::vector<std::string> step;
    std::istringstream lines(read_file(dir + "/Tarko.journal"));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
      if (fields.size() > 4 && fields[0] == "STEP") step = fields;
    }
    if (!step.empty() && step[1] == kind) return step;
  }
  ADD_FAILURE() << "no kill leaves a " << kind << " step";
  return {};
}

struct Damage {
  const char* name;
  const char* step;  // the journal step the kill leaves
  // Damages the folder; gives the name of the file the run must report.
  std::function<std::string(const std::string& dir, const std::string& record, const std::string& folder)> apply;
};

void cut_file(const std::string& path, std::size_t bytes) {
  std::string b = read_file(path);
  write_file(path, b.substr(0, b.size() > bytes ? b.size() - bytes : 0));
}

void replace_in_file(const std::string& path, const std::string& from, const std::string& to) {
  std::string b = read_file(path);
  std::size_t at = b.find(from);
  ASSERT_NE(at, std::string::npos) << path << " lacks " << from;
  write_file(path, b.replace(at, from.size(), to));
}

const std::vector<Damage> damages = {
    {"the string log cut short", "COMMIT",
     [](const std::string& d, const std::string&, const std::string&) {
       cut_file(d + "/Tarko.strings", 12);
       return std::string("Tarko.strings");
     }},
    {"the string log with a line garbled", "COMMIT",
     [](const std::string& d, const std::string&, const std::string&) {
       replace_in_file(d + "/Tarko.strings", "APPEND", "APPEXD");
       return std::string("Tarko.strings");
     }},
    {"the string log gone", "COMMIT",
     [](const std::string& d, const std::string&, const std::string&) {
       fs::remove(d + "/Tarko.strings");
       return std::string("Tarko.strings");
     }},
    {"the commit's record gone", "COMMIT",
     [](const std::string& d, const std::string& record, const std::string&) {
       fs::remove(d + "/" + record);
       return record;
     }},
    {"the commit's record cut short", "COMMIT",
     [](const std::string& d, const std::string& record, const std::string&) {
       cut_file(d + "/" + record, 5);
       return record;
     }},
    {"the commit's record with a line garbled", "COMMIT",
     [](const std::string& d, const std::string& record, const std::string&) {
       replace_in_file(d + "/" + record, "FILE", "FILX");
       return record;
     }},
    {"a staged file of the commit gone", "COMMIT",
     [](const std::string& d, const std::string&, const std::string& folder) {
       fs::remove(d + "/" + folder + "/new.1");
       return folder + "/new.1";
     }},
    {"the backup list of a removal gone", "UNINSTALL",
     [](const std::string& d, const std::string& record, const std::string&) {
       fs::remove(d + "/" + record);
       return record;
     }},
    {"the backup list of a removal with a line garbled", "UNINSTALL",
     [](const std::string& d, const std::string& record, const std::string&) {
       replace_in_file(d + "/" + record, "FILE", "FILX");
       return record;
     }},
};

// A run finding what an interrupted one needs damaged or missing stops before
// it asks anything, names the file, and changes nothing.
TEST(InstallSafety, DamagedRecordStopsTheRunChangingNothing) {
  TempDir work;
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> killed;  // step -> folder, its fields
  auto a0_alone = [](const std::string& d) { write_kill_folder(d); };
  auto all_installed = [](const std::string& d) {
    write_kill_folder(d);
    install_start(d);
  };
  killed["COMMIT"] = {work / "commit", killed_in_step(work / "commit", "COMMIT", a0_alone, "y\nn\nn\nn\n")};
  killed["UNINSTALL"] = {work / "uninstall", killed_in_step(work / "uninstall", "UNINSTALL", all_installed, "u\n")};
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const auto& [source, step] = killed.at(damage.step);
    ASSERT_GE(step.size(), 5u);
    std::string folder = step[4], record = step[4] + "/UNINSTALL." + step[3];
    TempDir dir;
    fs::copy(source, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string named = damage.apply(dir.path(), record, folder);
    Tree before = tree_of(dir.path());
    RunResult r = run_tarko(dir.path(), args_for("b/b.tp2"), "y\n");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: the interrupted installation cannot be finished"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[" + named + "]"), std::string::npos) << "names " << named << "\n" << r.out;
    EXPECT_EQ(r.out.find("[Y]es"), std::string::npos) << r.out;
    Tree after = tree_of(dir.path());
    // The killed run's lock file is the one thing the run takes away: it
    // removes the lock file it held, whoever made it.
    EXPECT_EQ(before.erase("Tarko.lock"), 1u);
    EXPECT_TRUE(after == before) << differences(after, before);
  }
}

// New files are written unnamed and named when whole; where the system
// refuses to name them, the installation leaves the same files all the same.
TEST(InstallSafety, SameFilesWhereNamingNewFilesIsRefused) {
  TempDir plain, refused;
  write_kill_folder(plain.path());
  write_kill_folder(refused.path());
  std::vector<std::string> env = shim_env("", "");
  env.push_back("TARKO_REFUSE_LINKS=1");
  RunResult a = run_tarko(plain.path(), args_for("a/a.tp2"), "y\nn\nn\nn\n");
  RunResult b = run_tarko(refused.path(), args_for("a/a.tp2"), "y\nn\nn\nn\n", env);
  ASSERT_NE(a.out.find("SUCCESSFULLY INSTALLED [A zero]"), std::string::npos) << a.out;
  ASSERT_NE(b.out.find("SUCCESSFULLY INSTALLED [A zero]"), std::string::npos) << b.out;
  Tree got = tree_of(refused.path()), want = tree_of(plain.path());
  EXPECT_GT(want.size(), 10u);
  EXPECT_TRUE(got == want) << differences(got, want);
}

// ---------------------------------------------------------------------------
// Components removed by another's UNINSTALL action

// A0 changes an item, adds a file and a text, and changes an entry found by
// its text; B0 removes A0 and then fails, B1 removes A0 and stays.
void write_uninstalling_folder(const std::string& dir) {
  write_game(dir);
  write_file(dir + "/a/a.tp2",
             "BACKUP ~a/backup~ AUTHOR ~me@example.org~\n"
             "BEGIN ~A zero~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0xc ~Named by A zero~\n"
             "  COPY ~a/a.txt~ ~override/a0.txt~\n"
             "  STRING_SET ~Farewell.~ ~Set by A zero~\n");
  write_file(dir + "/a/a.txt", "a\n");
  fs::create_directories(dir + "/a/backup");
  write_file(dir + "/b/b.tp2",
             "BACKUP ~b/backup~ AUTHOR ~me@example.org~\n"
             "BEGIN ~B zero~\n"
             "  UNINSTALL ~a/a.tp2~ 0\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x10 ~Said by B zero~\n"
             "  STRING_SET 2 ~Set by B zero~\n"
             "  FAIL ~B zero fails~\n"
             "BEGIN ~B one~\n"
             "  UNINSTALL ~a/a.tp2~ 0\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x10 ~Said by B one~\n");
  fs::create_directories(dir + "/b/backup");
}

// A string table's texts, one per entry.
std::vector<std::string> texts_of(const std::string& path) {
  Tlk::tlk t = Tlk::load_tlk(path, read_file(path));
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < t.size(); ++i) texts.push_back(t[i].text);
  return texts;
}

// With A0 alone installed, a run of B0 that fails leaves the folder as it
// was, A0 installed, whether it rolls back or is killed after any change
// and finished by the next run.
TEST(InstallSafety, FailingComponentPutsBackWhatItsUninstallRemoved) {
  TempDir reference;
  write_uninstalling_folder(reference.path());
  RunResult a = run_tarko(reference.path(), args_for("a/a.tp2"), "y\n");
  ASSERT_NE(a.out.find("SUCCESSFULLY INSTALLED [A zero]"), std::string::npos) << a.out;
  TempDir start;
  fs::copy(reference.path(), start.path(), fs::copy_options::recursive);
  // The next run: one that installs nothing.
  ASSERT_EQ(run_tarko(reference.path(), args_for("b/b.tp2"), "n\nn\n").exit_code, 0);
  Tree want = tree_of(reference.path());

  TempDir failed, counts;
  fs::copy(start.path(), failed.path(), fs::copy_options::recursive);
  // B0 is asked again after it failed.
  const std::string answers = "y\nn\nn\n";
  RunResult r = run_tarko(failed.path(), args_for("b/b.tp2"), answers, shim_env("", counts / "n"));
  ASSERT_NE(r.out.find("ERROR Installing [B zero], rolling back to previous state"), std::string::npos) << r.out;
  ASSERT_NE(r.out.find("Re-Installing [A/A.TP2] component 0"), std::string::npos) << r.out;
  ASSERT_EQ(run_tarko(failed.path(), args_for("b/b.tp2"), "n\nn\n").exit_code, 0);
  Tree got = tree_of(failed.path());
  EXPECT_TRUE(got == want) << differences(got, want) << r.out;

  // Removed for good afterwards, A0 gives back the game's own texts.
  RunResult u = run_tarko(failed.path(), args_for("a/a.tp2"), "u\n");
  ASSERT_NE(u.out.find("SUCCESSFULLY REMOVED [A zero]"), std::string::npos) << u.out;
  TempDir plain;
  write_uninstalling_folder(plain.path());
  EXPECT_EQ(texts_of(failed / "dialog.tlk"), texts_of(plain / "dialog.tlk"));

  long writes = std::stol(read_file(counts / "n"));
  ASSERT_GT(writes, 10);
  int noted = 0;  // kills that leave the installation with A0 removed
  for (long k = 1; k <= writes; ++k) {
    TempDir dir;
    fs::copy(start.path(), dir.path(), fs::copy_options::recursive);
    RunResult killed = run_tarko(dir.path(), args_for("b/b.tp2"), answers, shim_env(std::to_string(k), ""));
    ASSERT_EQ(killed.exit_code, 128 + 9) << "write " << k << " of " << writes << "\n" << killed.out;
    if (exists(dir / "Tarko.journal") &&
        read_file(dir / "Tarko.journal").find("STEP\tINSTALL\tb/b.tp2\t0\tb/backup/0\t0\t0\t") != std::string::npos)
      ++noted;
    RunResult next = run_tarko(dir.path(), args_for("b/b.tp2"), "n\nn\n");
    EXPECT_EQ(next.exit_code, 0) << next.out;
    Tree left = tree_of(dir.path());
    EXPECT_TRUE(left == want) << differences(left, want) << "killed after write " << k << " of " << writes
                              << "\n---- killed run:\n"
                              << killed.out << "---- next run:\n"
                              << next.out;
  }
  EXPECT_GT(noted, 2);
}

// A component whose UNINSTALL action removed another does not take the
// texts that removal gave back for its own changes: removing both leaves
// the game's tables.
TEST(InstallSafety, RemovalByUninstallActionIsNotTheRemoversChange) {
  TempDir dir, plain;
  write_uninstalling_folder(dir.path());
  write_uninstalling_folder(plain.path());
  ASSERT_EQ(run_tarko(dir.path(), args_for("a/a.tp2"), "y\n").exit_code, 0);
  RunResult b = run_tarko(dir.path(), args_for("b/b.tp2"), "n\ny\n");
  ASSERT_NE(b.out.find("SUCCESSFULLY INSTALLED [B one]"), std::string::npos) << b.out;
  RunResult u = run_tarko(dir.path(), args_for("b/b.tp2"), "n\nu\n");
  ASSERT_NE(u.out.find("SUCCESSFULLY REMOVED [B one]"), std::string::npos) << u.out;
  for (const char* table : {"dialog.tlk", "dialogf.tlk"})
    EXPECT_EQ(texts_of(dir / table), texts_of(plain / table)) << table;
}

}  // namespace
