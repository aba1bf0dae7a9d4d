// Every job that writes into the --out folder makes it, with the folders
// above it, when it is missing, and says so; a job that writes nothing there
// makes none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

// One run of run_case. The folder is filled from files, setup is run in it, tarko is started with
// args, and the names in written are then looked for under made/out. The pointers are borrowed, so
// a string built at run time has to outlive the case that points to it.
struct Case {
  const char* what;
  const char* files;  // the end-to-end case whose files/ the folder starts with, or none
  // Pasted between single quotes into a sh -c command, so it must hold no single quote itself. A
  // case that needs no preparation uses "true", which succeeds and does nothing.
  const char* setup;  // shell commands run in the folder first
  std::vector<std::string> args;
  std::vector<std::string> written;  // in the --out folder
};

void run_case(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  fs::path cases = fs::path(TARKO_CASES_DIR);
  // A null files leaves the folder empty, and setup alone then has to supply the input.
  if (c.files) fs::copy(cases / c.files / "files", dir.path(), fs::copy_options::recursive);
  std::string tools = fs::path(tarko_binary()).parent_path().string();
  // The outer shell enters the folder and sets the two variables. The single quotes around setup
  // keep it from expanding $TARKO_TOOLS, so the inner sh does that with the values just set.
  std::string cmd = "cd '" + dir.path() + "' && TARKO_TOOLS='" + tools + "' TARKO_EXAMPLES='" + TARKO_SOURCE_DIR +
                    "/examples' sh -c '" + c.setup + "' > /dev/null";
  // A failure here leaves only run_case, so the loop in the test still goes on to the next case.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << c.setup;
  std::vector<std::string> args = c.args;
  // Neither made nor made/out exists yet, so the run has two levels to create. The path is
  // relative to the folder tarko runs in.
  args.insert(args.begin(), {"--out", "made/out"});
  RunResult r = run_tarko(dir.path(), args);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const std::string& name : c.written) EXPECT_TRUE(exists(dir / ("made/out/" + name))) << name << "\n" << r.out;
  // Both lines are looked for as one string, so the parent must be reported first and its child
  // directly after it.
  EXPECT_TRUE(contains(r.out, "[made] folder created\n[made/out] folder created\n")) << r.out;
}

}  // namespace

TEST(OutputFolder, MadeWhereAJobFirstWritesIntoIt) {
  const char* dialogue_game =
      "\"$TARKO_TOOLS/make_game\" . && \"$TARKO_TOOLS/make_dialog_demo\" . && cp -r \"$TARKO_EXAMPLES/dialogue-mod\" mod";
  const std::string compiled = std::string(dialogue_game) +
                               " && \"$TARKO_TOOLS/tarko\" mod/priest.tra mod/guard.d mod/priest.d --out override";
  const Case cases[] = {
      {"BAF compilation", "script_baf_compile_nogame", "true", {"--nogame", "--search", "ids", "met.baf"}, {"met.bcs"}},
      {"BCS decompilation",
       "script_bcs_decompile_nogame",
       "true",
       {"--nogame", "--search", "ids", "met.bcs"},
       {"met.BAF"}},
      {"D compilation",
       nullptr,
       dialogue_game,
       {"mod/priest.tra", "mod/guard.d", "mod/priest.d"},
       {"GUARD.DLG", "PRIEST.DLG"}},
      {"DLG decompilation", nullptr, compiled.c_str(), {"--noheader", "PRIEST.DLG"}, {"PRIEST.D"}},
      {"extraction from the archives",
       nullptr,
       "\"$TARKO_TOOLS/make_game\" .",
       {"--biff-get", "AR0100.ARE"},
       {"AR0100.ARE"}},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(OutputFolder, NotMadeByAJobThatWritesNothingThere) {
  TempDir dir;
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && '" + fs::path(tarko_binary()).parent_path().string() +
                         "/make_game' . > /dev/null")
                            .c_str()),
            0);
  const std::vector<std::vector<std::string>> runs = {
      {"--out", "made/out", "--list-files"},
      {"--out", "made/out", "--biff-get", "NOSUCH.ITM"},
  };
  for (const auto& args : runs) {
    run_tarko(dir.path(), args);
    // Looking for the upper folder covers both levels, since made/out cannot exist without made.
    EXPECT_FALSE(exists(dir / "made")) << args.back();
  }
}

// --backup DIR: the extracted file reaches the --out folder as without it,
// and the file it replaces is kept in DIR.
TEST(OutputFolder, BackupFolderKeepsTheReplacedFileAndTheOutputIsWritten) {
  struct Case {
    const char* what;
    const char* before;  // the output's bytes before the run, or none
  };
  const Case cases[] = {{"a new output", nullptr}, {"an overwritten output", "old bytes"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && '" + fs::path(tarko_binary()).parent_path().string() +
                           "/make_game' . > /dev/null")
                              .c_str()),
              0);
    // A run without --backup gives the expected bytes, in a folder of its own so that out is
    // untouched before the run under test.
    RunResult ref = run_tarko(dir.path(), {"--out", "ref", "--biff-get", "AR0100.ARE"});
    ASSERT_EQ(ref.exit_code, 0) << ref.out;
    std::string extracted = read_file(dir / "ref/AR0100.ARE");
    if (c.before) write_file(dir / "out/AR0100.ARE", c.before);
    RunResult r = run_tarko(dir.path(), {"--backup", "bk", "--out", "out", "--biff-get", "AR0100.ARE"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "out/AR0100.ARE"), extracted);
    if (c.before) {
      EXPECT_EQ(read_file(dir / "bk/AR0100.ARE"), c.before);
      EXPECT_TRUE(contains(r.out, "[out/AR0100.ARE] backed up to [bk/AR0100.ARE]\n")) << r.out;
    }
    // Stays empty both when bk is missing and when it holds nothing, so a new output may leave
    // either. For an overwritten output the comparison allows just the one name, so a stray file
    // in bk fails too.
    std::vector<std::string> in_bk;
    if (exists(dir / "bk"))
      for (const auto& e : fs::directory_iterator(dir / "bk")) in_bk.push_back(e.path().filename().string());
    EXPECT_EQ(in_bk, c.before ? std::vector<std::string>{"AR0100.ARE"} : std::vector<std::string>{});
  }
}
