// The crash tests' preloaded library as a power cut: a program that changes
// files step by step is killed right after its last step, and the folder then
// holds only what its syncs made durable. Killed without the power cut, the
// folder holds everything the steps did.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

using namespace TestSupport;

namespace {

using Picture = std::vector<std::pair<std::string, std::string>>;

// Every case starts from this folder.
void write_start(const std::string& dir) {
  write_file(dir + "/old.txt", "old");
  write_file(dir + "/gone.txt", "gone");
  write_file(dir + "/sub/inner.txt", "inner");
}

// What folder_picture gives for the folder write_start makes, so the two must be changed together.
// Entries are sorted by path, and a folder has "(folder)" in place of bytes.
const Picture start = {{"gone.txt", "gone"}, {"old.txt", "old"}, {"sub", "(folder)"}, {"sub/inner.txt", "inner"}};

// Builds an expected picture from a copy of p. A path already there gets the new bytes and another
// is added, then the removals are applied, so a path named in both lists ends up removed.
Picture with(Picture p, const Picture& changes, const std::vector<std::string>& removed = {}) {
  for (const auto& [path, bytes] : changes) {
    bool found = false;
    for (auto& [p_path, p_bytes] : p)
      if (p_path == path) {
        p_bytes = bytes;
        found = true;
      }
    if (!found) p.emplace_back(path, bytes);
  }
  // Removing a folder takes what is below it: "sub" also drops "sub/inner.txt". The added slash
  // keeps a name that merely starts with the same letters.
  for (const std::string& r : removed)
    std::erase_if(p, [&](const auto& e) { return e.first == r || e.first.rfind(r + "/", 0) == 0; });
  // Pictures are compared as vectors, so order counts: an added "d" has to move from the end to
  // before "gone.txt".
  std::sort(p.begin(), p.end());
  return p;
}

struct Power_case {
  const char* what;
  // A flat list of words, each command followed by its operands: "write", "new.txt", "x", "fsync",
  // "." is two steps.
  std::vector<std::string> steps;
  Picture after_cut;
};

// Many neighbouring cases differ by a single sync, which shows what that sync adds. For a new file
// holding "x", syncing the file alone leaves no name, syncing the folder alone leaves an empty
// file, and both together keep "x". The table uses start while it is initialised, so it has to
// stay below start in this file.
const std::vector<Power_case> power_cases = {
    {"a new file whose folder is not synced is gone", {"write", "new.txt", "x", "fsync", "new.txt"}, start},
    {"a new file named durably but never synced is empty",
     {"write", "new.txt", "x", "fsync", "."},
     with(start, {{"new.txt", ""}})},
    {"a new file synced, and its folder",
     {"write", "new.txt", "x", "fsync", "new.txt", "fsync", "."},
     with(start, {{"new.txt", "x"}})},
    {"a file rewritten in place and not synced keeps its bytes", {"write", "old.txt", "new", "fsync", "."}, start},
    {"fdatasync makes a file's bytes durable",
     {"write", "old.txt", "new", "fdatasync", "old.txt"},
     with(start, {{"old.txt", "new"}})},
    {"what was appended after the last sync is lost",
     {"append", "old.txt", "1", "fsync", "old.txt", "append", "old.txt", "2"},
     with(start, {{"old.txt", "old1"}})},
    {"a rename over a file is lost without a sync of its folder",
     {"write", ".t", "new", "fsync", ".t", "rename", ".t", "old.txt"},
     start},
    {"a rename over a file and its folder synced",
     {"write", ".t", "new", "fsync", ".t", "rename", ".t", "old.txt", "fsync", "."},
     with(start, {{"old.txt", "new"}})},
    {"a rename of a file never synced, its folder synced, leaves it empty",
     {"write", ".t", "new", "rename", ".t", "old.txt", "fsync", "."},
     with(start, {{"old.txt", ""}})},
    {"a removal is lost without a sync of its folder", {"unlink", "gone.txt", "fsync", "old.txt"}, start},
    {"a removal and its folder synced", {"unlink", "gone.txt", "fsync", "."}, with(start, {}, {"gone.txt"})},
    {"an unnamed file named, its folder not synced",
     {"unnamed", ".", "new.txt", "x", "fsync", "fsync", "new.txt"},
     start},
    {"an unnamed file named and its folder synced, its bytes not",
     {"unnamed", ".", "new.txt", "x", "no", "fsync", "."},
     with(start, {{"new.txt", ""}})},
    {"an unnamed file synced, named, and its folder synced",
     {"unnamed", ".", "new.txt", "x", "fsync", "fsync", "."},
     with(start, {{"new.txt", "x"}})},
    {"an unnamed file whose bytes a syncfs made durable, named, and its folder synced",
     {"unnamed", "sub", "sub/new.txt", "x", "syncfs", "fsync", "sub"},
     with(start, {{"sub/new.txt", "x"}})},
    {"syncfs makes everything durable, and nothing after it",
     {"write", "new.txt", "x",      "unlink", "gone.txt", "write", "old.txt", "y",       "mkdir", "d", "write",
      "d/f",   "z",       "syncfs", "write",  "old.txt",  "after", "unlink",  "new.txt", "write", "e", "after"},
     with(start, {{"new.txt", "x"}, {"old.txt", "y"}, {"d", "(folder)"}, {"d/f", "z"}}, {"gone.txt"})},
    {"sync makes everything durable",
     {"write", "new.txt", "x", "unlink", "sub/inner.txt", "sync"},
     with(start, {{"new.txt", "x"}}, {"sub/inner.txt"})},
    {"a new folder whose parent is not synced is gone",
     {"mkdir", "d", "write", "d/f", "x", "fsync", "d/f", "fsync", "d"},
     start},
    {"a new folder named durably but never synced is empty",
     {"mkdir", "d", "write", "d/f", "x", "fsync", "."},
     with(start, {{"d", "(folder)"}})},
    {"a file moved to a folder synced alone is in both places",
     {"rename", "old.txt", "sub/moved.txt", "fsync", "sub"},
     with(start, {{"sub/moved.txt", "old"}})},
    {"a file moved from a folder synced alone is lost",
     {"rename", "old.txt", "sub/moved.txt", "fsync", "."},
     with(start, {}, {"old.txt"})},
    {"a removed file's number given to a new file does not give it the new bytes",
     {"unlink", "old.txt", "unlink", "gone.txt", "write", "sub/a", "a", "write", "sub/b", "b", "fsync", "sub/a",
      "fsync", "sub/b", "fsync", "sub"},
     with(start, {{"sub/a", "a"}, {"sub/b", "b"}})},
    {"a folder emptied and removed, its parent synced",
     {"unlink", "sub/inner.txt", "rmdir", "sub", "fsync", "."},
     with(start, {}, {"sub"})},
    {"a folder emptied and removed, nothing synced", {"unlink", "sub/inner.txt", "rmdir", "sub"}, start},
};

// Environment that loads the library into the steps program. An empty argument leaves its variable
// out, which gives three kinds of run: counting only, killed after a number of changes, and killed
// with the power cut applied to power_root.
std::vector<std::string> shim(const std::string& kill, const std::string& count_file, const std::string& power_root) {
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + TARKO_KILL_SHIM_PATH};
  if (!kill.empty()) env.push_back("TARKO_KILL_AFTER_WRITES=" + kill);
  if (!count_file.empty()) env.push_back("TARKO_COUNT_WRITES=" + count_file);
  if (!power_root.empty()) env.push_back("TARKO_POWER_LOSS=" + power_root);
  return env;
}

// Runs each case three times, each in a fresh start folder. The first run goes to its end and
// counts the changes, the second is killed at that count with the power cut, and the third is
// killed at the same point without it.
TEST(PowerLossModel, OnlyWhatSyncsMadeDurableStays) {
  for (const Power_case& c : power_cases) {
    // The kill comes at the last change: a write outside the folder.
    std::vector<std::string> steps = c.steps;
    // Being the last change, this write puts the kill after all of the case's own steps, syncs
    // included, and it leaves no trace in the folder. A case of one write and one fsync counts 2
    // changes, since syncs are not counted, and is killed at the second.
    for (const char* w : {"write", "/dev/null", "end"}) steps.push_back(w);
    // The count file has a folder of its own, or it would show up in the picture of whole.
    TempDir whole, counts;
    write_start(whole.path());
    RunResult full = run_program(TARKO_FILE_STEPS_PATH, whole.path(), steps, "", shim("", counts / "n", ""));
    ASSERT_EQ(full.exit_code, 0) << c.what << "\n" << full.err;
    // Going through a number drops whatever follows the digits, such as a line end, and throws
    // when the file does not begin with a number.
    std::string last = std::to_string(std::stol(read_file(counts / "n")));

    TempDir cut;
    write_start(cut.path());
    RunResult r = run_program(TARKO_FILE_STEPS_PATH, cut.path(), steps, "", shim(last, "", cut.path()));
    // 137 is the status for death by signal 9, SIGKILL. A run that reached its end would give
    // another status, so this also proves that the kill took place.
    EXPECT_EQ(r.exit_code, 128 + 9) << c.what << "\n" << r.err;
    EXPECT_EQ(folder_picture(cut.path()), c.after_cut) << c.what;

    TempDir killed;
    write_start(killed.path());
    r = run_program(TARKO_FILE_STEPS_PATH, killed.path(), steps, "", shim(last, "", ""));
    EXPECT_EQ(r.exit_code, 128 + 9) << c.what << "\n" << r.err;
    // Compared with the finished run and not with after_cut: a killed process loses nothing it has
    // already handed to the kernel, synced or not.
    EXPECT_EQ(folder_picture(killed.path()), folder_picture(whole.path())) << c.what;
  }
}

// The cut reaches only the folder it is given.
TEST(PowerLossModel, FilesOutsideTheFolderStay) {
  TempDir dir, outside, counts;
  write_start(dir.path());
  std::vector<std::string> steps = {"write", outside / "kept.txt", "kept", "write", "new.txt", "x",
                                    "write", "/dev/null",          "end"};
  // The counting run gets a folder of its own, so that dir is still in its start state when the
  // run with the cut begins.
  TempDir scratch;
  write_start(scratch.path());
  ASSERT_EQ(run_program(TARKO_FILE_STEPS_PATH, scratch.path(), steps, "", shim("", counts / "n", "")).exit_code, 0);
  std::string last = std::to_string(std::stol(read_file(counts / "n")));
  RunResult r = run_program(TARKO_FILE_STEPS_PATH, dir.path(), steps, "", shim(last, "", dir.path()));
  EXPECT_EQ(r.exit_code, 128 + 9) << r.err;
  // Neither file was ever synced. new.txt lies in the folder given to the cut and is gone, while
  // kept.txt lies outside and keeps its bytes.
  EXPECT_EQ(folder_picture(dir.path()), start);
  EXPECT_EQ(read_file(outside / "kept.txt"), "kept");
}

// Each sync call is noted with the number of changes before it, so that a
// sweep can tell which kills leave the same durable state.
TEST(PowerLossModel, SyncsAreNotedWithTheChangesBeforeThem) {
  TempDir dir, counts;
  write_start(dir.path());
  std::vector<std::string> steps = {"write",  "a",    "x",         "fsync", "a",       // a sync after change 1
                                    "write",  "b",    "y",         "write", "c", "z",  // two more changes
                                    "syncfs", "sync", "fdatasync", "a",                // three syncs after 3
                                    "rename", "b",    "d",         "fsync", ".",       // one after 4
                                    "write",  "e",    "w"};
  std::vector<std::string> env = shim("", counts / "n", "");
  // shim has no argument for this variable, so it is added by hand. No kill is set, so the program
  // runs to its end and exits with 0.
  env.push_back("TARKO_COUNT_SYNCS=" + counts / "syncs");
  RunResult r = run_program(TARKO_FILE_STEPS_PATH, dir.path(), steps, "", env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // One line for each sync call, in order. The three in a row after change 3 give the same number
  // three times, and the rename counts as change 4.
  EXPECT_EQ(read_file(counts / "syncs"), "1\n3\n3\n3\n4\n");
  // The write of e comes after the last sync, so the total is one more than the last number noted.
  EXPECT_EQ(std::stol(read_file(counts / "n")), 5);
}

}  // namespace
