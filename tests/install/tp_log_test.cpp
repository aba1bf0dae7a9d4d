// The install log, backup sets read back, and uninstallation: the log's exact
// text, restores by the collision-safe copy layout and by the plain one, the
// uninstall commands, and the newest-first walk with its temporary removals.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/arch_names.h"
#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/files.h"
#include "base/output_file.h"
#include "install/tp_journal.h"
#include "install/tp_log.h"
#include "install/tp_record.h"
#include "tp_test_util.h"

using namespace TpTest;
using TestSupport::ChangeDir;
using TestSupport::read_file;
using TestSupport::TempDir;
using TestSupport::write_file;

namespace {

class TpUninstall : public ::testing::Test {
 protected:
  void SetUp() override {
    Tp::state.reset();
    Tp::state.journal.reset();
    Util::backup_state.reset();
    Arch::name_index.reset();
  }
  void TearDown() override {
    Tp::state.reset();
    Tp::state.journal.reset();
    Util::backup_state.reset();
    Arch::name_index.reset();
  }

  // Installs a component the way the installer records it: a backup set, then
  // each file written with backup.
  void install(const std::string& backup, int component, const std::map<std::string, std::string>& files) {
    CaptureStdout quiet;
    Util::start_backup_set(backup, component);
    for (const auto& [path, bytes] : files) Util::write_file(true, path, bytes);
    commit(backup, component);
  }
  // The open set's files put in place with its record, as a component commits.
  static void commit(const std::string& backup, int component) {
    std::string folder = backup + "/" + std::to_string(component);
    Tp::backup_record record;
    record.files = Util::backup_state.staged;
    Util::forget_backup_state();
    Tp::write_record(Tp::backup_list_name(folder, component), record);
    Util::move_into_place(folder, record.files);
  }

  TempDir dir;
  ChangeDir here{dir.path()};
};

Tp::tp_file backup_only(const std::string& folder) {
  Tp::tp_file f;
  f.backup = folder;
  return f;
}

Tp::journal_step step(Tp::step_kind kind, const std::string& file, int component, const std::string& folder) {
  Tp::journal_step s;
  s.kind = kind;
  s.file = file;
  s.component = component;
  s.folder = folder;
  return s;
}

Tp::installed_component entry(const std::string& file, int component, Tp::log_state s = Tp::log_state::Installed,
                              std::optional<std::string> name = std::nullopt) {
  return {file, 0, component, std::move(name), s};
}

TEST_F(TpUninstall, SameFileFindAndInstalledStates) {
  EXPECT_TRUE(Tp::same_tp2("mymod/setup-mymod.tp2", "SETUP-MYMOD.TP2"));
  EXPECT_TRUE(Tp::same_tp2("a\\b\\X.TP2", "c/x.tp2"));
  EXPECT_FALSE(Tp::same_tp2("a/x.tp2", "a/y.tp2"));

  write_file("mod/real.tp2", "x");
  write_file("base.tp2", "x");
  write_file("mod/empty.tp2", "");
  EXPECT_EQ(Tp::find_tp2("mod/real.tp2"), "mod/real.tp2");
  EXPECT_EQ(Tp::find_tp2("elsewhere/base.tp2"), "base.tp2");
  auto [err, out] = TestSupport::failure_of([] { Tp::find_tp2("mod/empty.tp2"); });
  EXPECT_EQ(err, "Failure(\"TP2 not found!\")");

  Tp::state.the_log = {entry("A.TP2", 0, Tp::log_state::Permanently_Uninstalled),
                       entry("A.TP2", 1, Tp::log_state::Temporarily_Uninstalled), entry("B.TP2", 0)};
  EXPECT_FALSE(Tp::already_installed("a.tp2", 0));
  EXPECT_TRUE(Tp::already_installed("dir/a.tp2", 1));
  EXPECT_TRUE(Tp::temporarily_uninstalled("A.TP2", 1));
  EXPECT_TRUE(Tp::already_installed("b.tp2", 0));
  EXPECT_FALSE(Tp::temporarily_uninstalled("B.TP2", 0));
}

TEST_F(TpUninstall, SavedLogTextAndReadBack) {
  Tp::state.the_log = {entry("mod/a.tp2", 0),
                       entry("b.tp2", 2, Tp::log_state::Permanently_Uninstalled, "Big B"),
                       entry("c.tp2", 1, Tp::log_state::Permanently_Uninstalled),
                       {"d.tp2", 3, 4, "Dee", Tp::log_state::Temporarily_Uninstalled},
                       {"e.tp2", 1, 5, "E"}};
  std::string out = TestSupport::stdout_of([] { Tp::save_log(); });
  EXPECT_EQ(out, "Internal Error: saving a log with temporarily uninstalled module [d.tp2] 3 4 ~Dee~\n");
  EXPECT_EQ(read_file("Tarko.log"),
            "// Log of Currently Installed Tarko Mods\r\n"
            "// The top of the file is the 'oldest' mod\r\n"
            "// ~TP2_File~ #language_number #component_number\r\n"
            "~MOD/A.TP2~ #0 #0\r\n"
            "// Recently Uninstalled: ~B.TP2~ #0 #2 ~Big B~\r\n"
            "// Recently Uninstalled: ~C.TP2~ #0 #1 \r\n"
            "~E.TP2~ #1 #5 // E\r\n");
  // Read back, the comment lines are gone and every entry is installed; an
  // installed entry keeps the name of its comment, the others have none.
  EXPECT_EQ(parse_log(read_file("Tarko.log")),
            (std::vector<Tp::log_entry>{{"MOD/A.TP2", 0, 0, std::nullopt}, {"E.TP2", 1, 5, "E"}}));
}

// An installed entry's name follows as a line comment on its line, which the
// log grammar skips: reading takes it as the entry's name again, so that a
// log read and saved keeps its text.
TEST_F(TpUninstall, InstalledNamesAreLineComments) {
  struct Case {
    std::optional<std::string> name;
    std::string line;
    std::optional<std::string> read;  // the name read back
  };
  const Case cases[] = {
      {"Foo: v2", "~SETUP-X.TP2~ #0 #0 // Foo: v2\n", "Foo: v2"},
      {"two\nlines\rhere", "~SETUP-X.TP2~ #0 #0 // two lines here\n", "two lines here"},
      {"\r\n~B.TP2~ #1 #1", "~SETUP-X.TP2~ #0 #0 //   ~B.TP2~ #1 #1\n", "  ~B.TP2~ #1 #1"},
      {"// inner // slashes ", "~SETUP-X.TP2~ #0 #0 // // inner // slashes \n", "// inner // slashes "},
      {"", "~SETUP-X.TP2~ #0 #0 // \n", ""},
      {std::nullopt, "~SETUP-X.TP2~ #0 #0\n", std::nullopt},
  };
  const std::string header =
      "// Log of Currently Installed Tarko Mods\n// The top of the file is the 'oldest' mod\n"
      "// ~TP2_File~ #language_number #component_number\n";
  for (const Case& c : cases) {
    std::string text = Tp::log_text({{"setup-x.tp2", 0, 0, c.name, Tp::log_state::Installed}});
    EXPECT_EQ(text, header + c.line) << c.line;
    std::vector<Tp::log_entry> read = parse_log(text + text);
    EXPECT_EQ(read, (std::vector<Tp::log_entry>{{"SETUP-X.TP2", 0, 0, c.read}, {"SETUP-X.TP2", 0, 0, c.read}}))
        << c.line;
    std::vector<Tp::installed_component> again;
    for (const Tp::log_entry& e : read) again.push_back({e.file, e.language, e.component, e.name});
    EXPECT_EQ(Tp::log_text(again), header + c.line + c.line) << c.line;
  }
}

// What else a line may hold: the comment counts only on the line of an
// entry's numbers and after them; a name between tildes comes first; CR LF
// line ends are not part of the name.
TEST_F(TpUninstall, NameCommentsOnlyAfterAnEntrysNumbers) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Tp::log_entry> entries;
  };
  const Case cases[] = {
      {"a Recently Uninstalled line below an entry",
       "~A.TP2~ #0 #1\r\n// Recently Uninstalled: ~B.TP2~ #0 #2 ~Bee~\r\n~C.TP2~ #0 #3 // Cee\r\n",
       {{"A.TP2", 0, 1, std::nullopt}, {"C.TP2", 0, 3, "Cee"}}},
      {"comment lines above the first entry",
       "// Log\r\n// ~TP2_File~ #l #c\r\n~A.TP2~ #2 #1 // Aye\r\n",
       {{"A.TP2", 2, 1, "Aye"}}},
      {"a tilde name and a comment", "~A.TP2~ #0 #1 ~Named~ // comment\n", {{"A.TP2", 0, 1, "Named"}}},
      {"a comment without a blank",
       "~A.TP2~ #0 #1\t//tight\n~B.TP2~ #0 #2 //\n",
       {{"A.TP2", 0, 1, "tight"}, {"B.TP2", 0, 2, ""}}},
      {"a comment at the end without a line end", "~A.TP2~ #0 #1 // last", {{"A.TP2", 0, 1, "last"}}},
      {"two entries on a line",
       "~A.TP2~ #0 #1 ~B.TP2~ #0 #2 // Bee\n",
       {{"A.TP2", 0, 1, std::nullopt}, {"B.TP2", 0, 2, "Bee"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_log(c.text), c.entries) << c.what;
}

TEST_F(TpUninstall, ListWrittenToTheLogWithStateWords) {
  Tp::state.the_log = {{"A.TP2", 1, 2, "Name", Tp::log_state::Installed},
                       entry("B.TP2", 0, Tp::log_state::Temporarily_Uninstalled),
                       entry("C.TP2", 3, Tp::log_state::Permanently_Uninstalled)};
  TestSupport::CaptureLog log;
  Tp::list_to_log();
  EXPECT_EQ(log.finish(),
            "A.TP2 1 2 ~Name~ Installed\nB.TP2 0 0  Temporarily_Uninstalled\nC.TP2 0 3  Permanently_Uninstalled\n");
}

// Every file of the set comes back byte for byte or goes, the list and the
// copies go, and the messages say which.
TEST_F(TpUninstall, UndoRestoresDeletesAndRemovesTheSet) {
  write_file("override/old.itm", std::string("old\0bytes", 9));
  write_file("override/empty.itm", "");
  install("bk", 3, {{"override/old.itm", "new"}, {"override/new.itm", "fresh"}, {"override/empty.itm", "full"}});
  Tp::backup_record record = Tp::read_record("bk/3/UNINSTALL.3");
  ASSERT_EQ(record.files.size(), 3u);
  EXPECT_EQ(record.files[0].target, "override/empty.itm");
  EXPECT_TRUE(record.files[0].existed);
  EXPECT_EQ(record.files[1].target, "override/new.itm");
  EXPECT_FALSE(record.files[1].existed);
  EXPECT_EQ(record.files[2].size, 9);
  std::string out = TestSupport::stdout_of([] { Tp::uninstall_files(backup_only("bk"), "m.tp2", 3, false); });
  EXPECT_EQ(out,
            "Will uninstall 3 files for [m.tp2] component 3.\n"
            "  Restoring backed-up [bk/3/old.3]\n"
            "  Deleting [override/new.itm] (to restore original game condition)\n"
            "  Restoring backed-up [bk/3/old.1]\n"
            "Uninstalled    3 files for [m.tp2] component 3.\n");
  EXPECT_EQ(read_file("override/old.itm"), std::string("old\0bytes", 9));
  EXPECT_FALSE(TestSupport::exists("override/new.itm"));
  EXPECT_EQ(read_file("override/empty.itm"), "");   // an empty file is given back as it was
  EXPECT_FALSE(TestSupport::exists("bk/3/old.3"));  // the originals went back where they were
  EXPECT_FALSE(TestSupport::exists("bk/3/old.1"));
  // The record goes with the removal's step (below): until then it can be undone again.
  Tp::remove_set_files("bk/3", 3);
  EXPECT_FALSE(TestSupport::exists("bk/3/UNINSTALL.3"));
}

// Two recorded files with one base name: each finds its own copy, whatever
// the letter case, and the extra copy folder goes with the set.
TEST_F(TpUninstall, UndoFindsBothCopiesOfOneBaseName) {
  write_file("override/SAME.2DA", "first original");
  write_file("data/same.2da", "second original");
  write_file("third/Same.2da", "third original");
  {
    CaptureStdout quiet;
    Util::start_backup_set("bk", 0);
    Util::write_file(true, "override/SAME.2DA", "one");
    Util::write_file(true, "data/same.2da", "two");
    Util::write_file(true, "third/Same.2da", "three");
    commit("bk", 0);
  }
  EXPECT_EQ(read_file("data/same.2da"), "two");
  CaptureStdout quiet;
  Tp::uninstall_files(backup_only("bk"), "m.tp2", 0, false);
  EXPECT_EQ(read_file("override/SAME.2DA"), "first original");
  EXPECT_EQ(read_file("data/same.2da"), "second original");
  EXPECT_EQ(read_file("third/Same.2da"), "third original");
}

// A set written in the plain layout (one copy per name in the folder, a list
// without a final line feed) restores exactly its paths, in list order.
TEST_F(TpUninstall, UndoReadsThePlainLayout) {
  write_file("bk/7/UNINSTALL.7", "override\\A.ITM\noverride/b.itm");
  write_file("bk/7/A.ITM", "copy of a");
  write_file("override/A.ITM", "changed a");
  write_file("override/b.itm", "new b");
  std::string out = TestSupport::stdout_of([] { Tp::uninstall_files(backup_only("bk"), "x.tp2", 7, false); });
  EXPECT_EQ(out,
            "Will uninstall 2 files for [x.tp2] component 7.\n"
            "  Restoring backed-up [bk/7/A.ITM]\n"
            "  Deleting [override/b.itm] (to restore original game condition)\n"
            "Uninstalled    2 files for [x.tp2] component 7.\n");
  EXPECT_EQ(read_file("override/A.ITM"), "copy of a");
  EXPECT_FALSE(TestSupport::exists("override/b.itm"));
}

TEST_F(TpUninstall, UndoProblemsAreReportedNotRaised) {
  // A listed file that cannot be deleted: the line has no line feed, the rest goes on.
  write_file("bk/1/UNINSTALL.1", "gone.itm\nthere.itm\n");
  write_file("there.itm", "x");
  std::string out = TestSupport::stdout_of([] { Tp::uninstall_files(backup_only("bk"), "x.tp2", 1, false); });
  EXPECT_NE(
      out.find("Unable to Unlink [gone.itm]: Sys_error(\"gone.itm: No such file or directory\")  Deleting [there.itm]"),
      std::string::npos)
      << out;
  EXPECT_FALSE(TestSupport::exists("there.itm"));
  // No list: reported, nothing restored.
  out = TestSupport::stdout_of([] { Tp::uninstall_files(backup_only("bk"), "x.tp2", 2, false); });
  EXPECT_NE(out.find("Error Uninstalling [x.tp2] component 2:\nSys_error(\"bk/2/UNINSTALL.2: No such file or "
                     "directory\")\n"),
            std::string::npos)
      << out;
}

// Files deleted and restored by an undoing leave the folder's name index true:
// a deleted name asked for in another letter case is new, without the folder
// being read again. Deleted behind the index's back within one tick of the
// file clock (kernels that stamp folders with a coarse clock), the index would
// still give the old spelling, and a file written there would take it.
TEST_F(TpUninstall, UndoKeepsFolderNamesCurrent) {
  write_file("override/kept.itm", "original");
  std::map<std::string, std::string> files = {{"override/kept.itm", "changed"}};
  for (int k = 0; k < 20; ++k) files[Util::format("override/new%d.itm", k)] = "new";
  install("bk", 0, files);
  Arch::name_index.reset();
  Arch::name_index.lookup = Arch::Lookup::by_index;
  ASSERT_EQ(Arch::disk_path("OVERRIDE/KEPT.ITM"), "override/kept.itm");
  {
    CaptureStdout quiet;
    Tp::uninstall_files(backup_only("bk"), "m.tp2", 0, false);
  }
  long long reads = Arch::name_index.folder_reads;
  EXPECT_EQ(read_file("override/kept.itm"), "original");
  for (int k = 0; k < 20; ++k) {
    std::string name = Util::format("override/NEW%d.ITM", k);
    EXPECT_EQ(Arch::disk_path(name), name);
  }
  EXPECT_EQ(Arch::disk_path("override/KEPT.ITM"), "override/kept.itm");
  EXPECT_EQ(Arch::name_index.folder_reads, reads);
  Util::write_file(false, "override/NEW0.ITM", "made again");
  EXPECT_EQ(read_file("override/NEW0.ITM"), "made again");
  EXPECT_FALSE(TestSupport::exists("override/new0.itm"));
}

// An undoing cut short is run again from the start: the copies are still there.
TEST_F(TpUninstall, UndoCanBeRepeatedUntilTheListGoes) {
  write_file("a.itm", "original a");
  write_file("b.itm", "original b");
  install("bk", 0, {{"a.itm", "new a"}, {"b.itm", "new b"}, {"c.itm", "new c"}});
  // As after a run killed once a.itm was given back: its original is in place.
  std::filesystem::rename(Util::original_path("bk/0", 1), "a.itm");
  CaptureStdout quiet;
  EXPECT_EQ(Tp::undo_component("bk/0", 0, "m.tp2", Tp::log_state::Permanently_Uninstalled), 3);
  EXPECT_EQ(read_file("a.itm"), "original a");
  EXPECT_EQ(read_file("b.itm"), "original b");
  EXPECT_FALSE(TestSupport::exists("c.itm"));
  EXPECT_EQ(Tp::undo_component("bk/0", 0, "m.tp2", Tp::log_state::Permanently_Uninstalled), 3);
  EXPECT_EQ(read_file("b.itm"), "original b");
  // A changed file whose original is gone is not taken for given back.
  write_file("a.itm", "changed since");
  EXPECT_THROW(Tp::undo_component("bk/0", 0, "m.tp2", Tp::log_state::Permanently_Uninstalled), Util::Failure);
  EXPECT_EQ(read_file("a.itm"), "changed since");
}

TEST_F(TpUninstall, UninstallCommandsRunInteractiveOnesOnlyWhenInteractive) {
  Tp::tp_file record = parse_tp(
      "BACKUP ~bk~ AUTHOR ~me~\n"
      "BEGIN ~c~\n"
      "  AT_UNINSTALL ~echo always >> ran.txt~\n"
      "  AT_INTERACTIVE_UNINSTALL ~echo interactive >> ran.txt~\n"
      "  AT_EXIT ~echo exit >> ran.txt~\n"
      "  ACTION_IF FILE_EXISTS ~x~ THEN BEGIN AT_UNINSTALL ~echo nested >> ran.txt~ END\n");
  for (bool interactive : {false, true}) {
    install("bk", 0, {{"f.itm", "x"}});
    CaptureStdout quiet;
    Tp::uninstall_files(record, "m.tp2", 0, interactive);
  }
  EXPECT_EQ(read_file("ran.txt"), "always\nalways\ninteractive\n");
}

// A0, B0, A1 installed oldest first: uninstalling A0 removes A1, then B0, then
// A0, newest first, and leaves A0 uninstalled and the other two removed for
// the time being.
TEST_F(TpUninstall, UninstallWalksNewestFirst) {
  write_file("a.tp2", "BACKUP ~abk~ AUTHOR ~me~ BEGIN ~A0~ BEGIN ~A1~\n");
  write_file("b.tp2", "BACKUP ~bbk~ AUTHOR ~me~ BEGIN ~B0~\n");
  write_file("shared.itm", "original");
  install("abk", 0, {{"shared.itm", "by A0"}, {"a0.itm", "x"}});
  install("bbk", 0, {{"shared.itm", "by B0"}});
  install("abk", 1, {{"shared.itm", "by A1"}});
  Tp::state.the_log = {entry("A.TP2", 0), entry("B.TP2", 0), entry("A.TP2", 1)};
  std::vector<std::string> parsed;
  Tp::parse_hook parse = [&](const std::string& f) {
    parsed.push_back(f);
    CaptureStdout quiet;
    return parse_tp(Util::read_whole_file(f), f);
  };
  bool ok = false;
  std::string out = TestSupport::stdout_of([&] { ok = Tp::uninstall(parse, "a.tp2", 0, true); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out,
            "uninstall: a.tp2 0\n"
            "We must temporarily uninstall [A.TP2] component 1\n"
            "Will uninstall 1 files for [A.TP2] component 1.\n"
            "  Restoring backed-up [abk/1/old.1]\n"
            "Uninstalled    1 files for [A.TP2] component 1.\n"
            "We must temporarily uninstall [B.TP2] component 0\n"
            "Will uninstall 1 files for [B.TP2] component 0.\n"
            "  Restoring backed-up [bbk/0/old.1]\n"
            "Uninstalled    1 files for [B.TP2] component 0.\n"
            "Will uninstall 2 files for [a.tp2] component 0.\n"
            "  Restoring backed-up [abk/0/old.2]\n"
            "  Deleting [a0.itm] (to restore original game condition)\n"
            "Uninstalled    2 files for [a.tp2] component 0.\n");
  EXPECT_EQ(parsed, (std::vector<std::string>{"A.TP2", "B.TP2", "a.tp2"}));
  EXPECT_EQ(read_file("shared.itm"), "original");
  using S = Tp::log_state;
  std::vector<S> states;
  for (const auto& e : Tp::state.the_log) states.push_back(e.state);
  EXPECT_EQ(states,
            (std::vector<S>{S::Permanently_Uninstalled, S::Temporarily_Uninstalled, S::Temporarily_Uninstalled}));
  // Uninstalling one that is removed for the time being only changes its state.
  out = TestSupport::stdout_of([&] { ok = Tp::uninstall(parse, "B.TP2", 0, false); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, "uninstall: B.TP2 0\nuninstall: B.TP2 0 already temporarily uninstalled\n");
  EXPECT_EQ(Tp::state.the_log[1].state, S::Permanently_Uninstalled);
  // The journal holds the list while the TP2 file is handled.
  std::vector<Tp::installed_component> journaled;
  std::vector<Tp::journal_step> steps;
  Tp::parse_journal(read_file(Tp::journal_name), journaled, steps);
  EXPECT_EQ(journaled.size(), 3u);
  EXPECT_EQ(journaled[1].state, S::Permanently_Uninstalled);
  EXPECT_TRUE(steps.empty());
}

TEST_F(TpUninstall, UninstallFailures) {
  Tp::parse_hook parse = [](const std::string& f) {
    CaptureStdout quiet;
    return parse_tp(Util::read_whole_file(f), f);
  };
  // Not in the list at all, or only as uninstalled.
  Tp::state.the_log = {entry("A.TP2", 0, Tp::log_state::Permanently_Uninstalled)};
  bool ok = true;
  std::string out = TestSupport::stdout_of([&] { ok = Tp::uninstall(parse, "a.tp2", 0, false); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "uninstall: a.tp2 0\nInternal Error: trying to uninstall non-installed mod component [a.tp2] 0\n");

  // A later component whose TP2 file is gone: refused before anything is
  // removed, with the error text, and the older component stays installed.
  write_file("a.tp2", "BACKUP ~abk~ AUTHOR ~me~ BEGIN ~A0~\n");
  install("abk", 0, {{"a0.itm", "x"}});
  Tp::state.the_log = {entry("A.TP2", 0), entry("GONE.TP2", 0)};
  out = TestSupport::stdout_of([&] { ok = Tp::uninstall(parse, "a.tp2", 0, false); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out,
            "uninstall: a.tp2 0\nERROR: cannot re-install [GONE.TP2] component 0 afterwards: Failure(\"TP2 not "
            "found!\")\n");
  EXPECT_EQ(Tp::state.the_log[0].state, Tp::log_state::Installed);
  EXPECT_EQ(Tp::state.the_log[1].state, Tp::log_state::Installed);
  EXPECT_TRUE(TestSupport::exists("a0.itm"));
}

// An undoing that fails half-way (a file that cannot be put back) fails the
// uninstallation: the component whose undoing failed stays installed with its
// record, those removed before it stay removed for the time being, and once
// the cause is gone the next uninstallation finishes the undo.
TEST_F(TpUninstall, UndoFailingHalfWayKeepsTheComponentListed) {
  using S = Tp::log_state;
  struct Case {
    const char* what;
    const char* blocked;  // the file that cannot be put back
    bool in_later;        // it belongs to the later component, not to the one uninstalled
    std::vector<S> after_failure;
  };
  const std::vector<Case> cases = {
      {"a new file that cannot be deleted", "a/new.itm", false, {S::Installed, S::Temporarily_Uninstalled}},
      {"an original that cannot be moved back", "a/old.itm", false, {S::Installed, S::Temporarily_Uninstalled}},
      {"the later component's file", "b/old.itm", true, {S::Installed, S::Installed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("game");
    std::filesystem::create_directories("game");
    ChangeDir in_game{"game"};
    Tp::state.reset();
    Tp::state.journal.reset();
    write_file("a.tp2", "BACKUP ~abk~ AUTHOR ~me~ BEGIN ~A0~\n");
    write_file("b.tp2", "BACKUP ~bbk~ AUTHOR ~me~ BEGIN ~B0~\n");
    write_file("a/old.itm", "original a");
    write_file("b/old.itm", "original b");
    write_file("z.itm", "original z");
    // Restored last to first: the blocked file comes first in each set.
    install("abk", 0, {{"a/new.itm", "new"}, {"a/old.itm", "by A0"}, {"z.itm", "by A0"}});
    install("bbk", 0, {{"b/old.itm", "by B0"}, {"b/z.itm", "by B0"}});
    Tp::state.the_log = {entry("A.TP2", 0), entry("B.TP2", 0)};
    // Something in the way: a folder with a file where the file goes.
    std::filesystem::remove(c.blocked);
    write_file(std::string(c.blocked) + "/in_the_way", "x");
    Tp::parse_hook parse = [](const std::string& f) {
      CaptureStdout quiet;
      return parse_tp(Util::read_whole_file(f), f);
    };
    std::string out;
    bool failed = false;
    {
      CaptureStdout captured;
      try {
        Tp::uninstall(parse, "a.tp2", 0, false);
      } catch (...) {
        failed = true;
      }
      out = captured.finish();
    }
    EXPECT_TRUE(failed) << out;
    EXPECT_NE(out.find("Error Uninstalling ["), std::string::npos) << out;
    EXPECT_EQ(out.find("Uninstalled    3 files for [a.tp2]"), std::string::npos) << out;
    EXPECT_TRUE(Tp::state.removal_failed);
    std::vector<S> states;
    for (const auto& e : Tp::state.the_log) states.push_back(e.state);
    EXPECT_EQ(states, c.after_failure);
    // The records of the components still installed stay; the journal lists
    // the components as they stand.
    EXPECT_TRUE(TestSupport::exists("abk/0/UNINSTALL.0"));
    EXPECT_EQ(TestSupport::exists("bbk/0/UNINSTALL.0"), c.in_later);
    std::vector<Tp::installed_component> journaled;
    std::vector<Tp::journal_step> steps;
    Tp::parse_journal(read_file(Tp::journal_name), journaled, steps);
    ASSERT_EQ(journaled.size(), 2u);
    EXPECT_EQ(journaled[0].state, c.after_failure[0]);
    EXPECT_EQ(journaled[1].state, c.after_failure[1]);
    EXPECT_TRUE(steps.empty());
    if (!c.in_later)
      EXPECT_EQ(read_file("z.itm"), "original z");  // half-way: the rest was put back
    else
      EXPECT_EQ(read_file("z.itm"), "by A0");

    // The cause gone, the next uninstallation finishes.
    std::filesystem::remove_all(c.blocked);
    if (c.in_later)
      write_file(c.blocked, "by B0");
    else if (std::string(c.blocked) == "a/old.itm")
      write_file(c.blocked, "by A0");
    bool ok = false;
    {
      CaptureStdout quiet;
      ok = Tp::uninstall(parse, "a.tp2", 0, false);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(Tp::state.the_log[0].state, S::Permanently_Uninstalled);
    EXPECT_EQ(Tp::state.the_log[1].state, S::Temporarily_Uninstalled);
    EXPECT_EQ(read_file("a/old.itm"), "original a");
    EXPECT_EQ(read_file("b/old.itm"), "original b");
    EXPECT_EQ(read_file("z.itm"), "original z");
    EXPECT_FALSE(TestSupport::exists("a/new.itm"));
    EXPECT_FALSE(TestSupport::exists("b/z.itm"));
  }
}

// Every component to be removed for the time being must be found again for
// its re-installation, as the installer finds TP2 files (the logged path, or
// the base name in the game folder); one that cannot be refuses the
// uninstallation before anything changes.
TEST_F(TpUninstall, LaterComponentsAreFoundBeforeAnythingIsRemoved) {
  struct Case {
    const char* what;
    const char* c_tp2;  // the text of c.tp2 in the game folder, or null for none
    const char* error;  // the refusal's reason, or null when the uninstallation goes ahead
  };
  const std::vector<Case> cases = {
      {"found by its base name", "BACKUP ~cbk~ AUTHOR ~me~ BEGIN ~C0~ BEGIN ~C1~\n", nullptr},
      {"gone", nullptr, "Failure(\"TP2 not found!\")"},
      {"without that component", "BACKUP ~cbk~ AUTHOR ~me~ BEGIN ~C0~\n", "Failure(\"it has no component 1\")"},
      {"not parsing", "BACKUP ~cbk~ AUTHOR ~me~ BEGIN\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("game");
    std::filesystem::create_directories("game");
    ChangeDir in_game{"game"};
    Tp::state.reset();
    Tp::state.journal.reset();
    write_file("a.tp2", "BACKUP ~abk~ AUTHOR ~me~ BEGIN ~A0~\n");
    write_file("b.tp2", "BACKUP ~bbk~ AUTHOR ~me~ BEGIN ~B0~\n");
    if (c.c_tp2) write_file("c.tp2", c.c_tp2);
    install("abk", 0, {{"a.itm", "by A0"}});
    install("bbk", 0, {{"b.itm", "by B0"}});
    install("cbk", 1, {{"c.itm", "by C1"}});
    // C was installed from a folder that is gone since.
    Tp::state.the_log = {entry("A.TP2", 0), entry("B.TP2", 0), entry("OLD/MODS/C.TP2", 1)};
    Tp::parse_hook parse = [](const std::string& f) {
      CaptureStdout quiet;
      return parse_tp(Util::read_whole_file(f), f);
    };
    bool ok = false;
    std::string out = TestSupport::stdout_of([&] { ok = Tp::uninstall(parse, "a.tp2", 0, false); });
    using S = Tp::log_state;
    std::vector<S> states;
    for (const auto& e : Tp::state.the_log) states.push_back(e.state);
    if (!c.error) {
      EXPECT_TRUE(ok) << out;
      EXPECT_EQ(states,
                (std::vector<S>{S::Permanently_Uninstalled, S::Temporarily_Uninstalled, S::Temporarily_Uninstalled}));
      EXPECT_FALSE(TestSupport::exists("c.itm"));
      continue;
    }
    EXPECT_FALSE(ok);
    std::string refusal = "ERROR: cannot re-install [OLD/MODS/C.TP2] component 1 afterwards: ";
    EXPECT_EQ(out.rfind("uninstall: a.tp2 0\n" + refusal + c.error, 0), 0u) << out;
    EXPECT_EQ(out.find("Will uninstall"), std::string::npos) << out;
    EXPECT_EQ(states, (std::vector<S>{S::Installed, S::Installed, S::Installed}));
    EXPECT_EQ(read_file("a.itm"), "by A0");
    EXPECT_EQ(read_file("b.itm"), "by B0");
    EXPECT_EQ(read_file("c.itm"), "by C1");
    EXPECT_TRUE(TestSupport::exists("bbk/0/UNINSTALL.0"));
    EXPECT_TRUE(TestSupport::exists("cbk/1/UNINSTALL.1"));
    EXPECT_FALSE(TestSupport::exists(Tp::journal_name));
  }
}

TEST(TpJournal, TextRoundTripsAndDamageIsRefused) {
  std::vector<Tp::installed_component> entries = {
      {"MOD/A.TP2", 1, 2, std::nullopt, Tp::log_state::Installed},
      {"b\tc.tp2", 0, 0, "Name with\nline\\and tab\t", Tp::log_state::Temporarily_Uninstalled},
      {"C.TP2", 0, 7, "", Tp::log_state::Permanently_Uninstalled}};
  Tp::journal_step install = step(Tp::step_kind::Install, "mod/a.tp2", 3, "mod/backup/3");
  install.removed = {{1, 0, "bk\t/0"}, {2, 7, "c/backup/7"}};
  Tp::journal_step remove = step(Tp::step_kind::Uninstall, "b.tp2", 0, "bk/0");
  remove.entry = 1;
  remove.after = Tp::log_state::Temporarily_Uninstalled;
  remove.interactive = true;
  Tp::journal_step save = step(Tp::step_kind::Commit, "c.tp2", 7, "c/backup/7");
  save.removed = {{0, 2, "mod/backup/2"}};
  std::string text = Tp::journal_text(entries, {install, remove, save}, 12);
  std::vector<Tp::installed_component> got;
  std::vector<Tp::journal_step> steps;
  std::size_t batches = 0;
  Tp::parse_journal(text, got, steps, &batches);
  EXPECT_EQ(batches, 12u);
  EXPECT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < got.size() && i < entries.size(); ++i) {
    EXPECT_EQ(got[i].file, entries[i].file);
    EXPECT_EQ(got[i].language, entries[i].language);
    EXPECT_EQ(got[i].component, entries[i].component);
    EXPECT_EQ(got[i].name, entries[i].name);
    EXPECT_EQ(got[i].state, entries[i].state);
  }
  EXPECT_EQ(steps, (std::vector<Tp::journal_step>{install, remove, save}));

  std::size_t cut = text.find("STEP");
  for (const std::string& bad : std::vector<std::string>{
           std::string(), text.substr(0, text.size() - 4), "TARKO JOURNAL 3\nEND\n", text + "END\n",
           text.substr(0, cut) + "STEP\tINSTALL\tx\tnot a number\tf\n" + "END\n",
           text.substr(0, cut) + "STEP\tUNINSTALL\tx\t0\tf\t9\tINSTALLED\t0\nEND\n",
           // The components removed by an installation: whole, numbered, listed.
           text.substr(0, cut) + "STEP\tINSTALL\tx\t0\tf\t1\t0\nEND\n",
           text.substr(0, cut) + "STEP\tINSTALL\tx\t0\tf\tone\t0\tg\nEND\n",
           text.substr(0, cut) + "STEP\tCOMMIT\tx\t0\tf\t3\t0\tg\nEND\n",
           text.substr(0, cut) + "ENTRY\tINSTALLED\t0\t0\tx\t?\nEND\n",
           "TARKO JOURNAL 1\nENTRY\tLOST\t0\t0\tx\t-\nEND\n", "TARKO JOURNAL 1\nENTRY\tINSTALLED\t0\t0\tx\\q\t-\nEND\n",
           text.substr(0, cut) + "STEP\tSAVE_TABLES\tTarko.pending.1\tdialog.tlk\nEND\n",
           text.substr(0, cut) + "STRINGS\t0\nEND\n", text.substr(0, cut) + "STRINGS\t2\tx\nEND\n",
           "TARKO JOURNAL 2\nSTRINGS\t1\nENTRY\tINSTALLED\t0\t0\tx\t-\nEND\n"}) {
    EXPECT_THROW(Tp::parse_journal(bad, got, steps), Util::Failure) << bad;
  }
}

}  // namespace
