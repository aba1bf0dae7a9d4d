// Functions and macros as the program installs them: a mod's definitions do
// not outlive its TP2 file, also when its components are re-installed after
// another mod's.
#include <gtest/gtest.h>

#include <filesystem>

#include "install_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

TEST(Tp2Functions, AReinstalledComponentSeesOnlyItsOwnModsFunctions) {
  TempDir dir;
  Fixture::write_game(dir.path(), Fixture::mod_game());
  fs::create_directories(dir / "override");
  fs::create_directories(dir / "backup");
  fs::create_directories(dir / "backup2");
  // The first mod defines f; the second launches f only once the test has put a trigger file there.
  write_file(dir / "first.tp2",
             "BACKUP ~backup~ AUTHOR ~me~\nBEGIN ~one~\n"
             "  DEFINE_ACTION_FUNCTION f BEGIN PRINT ~[first's f]~ END\n"
             "  DEFINE_ACTION_MACRO own BEGIN PRINT ~[first's own]~ END\n"
             "  LAF f END\n");
  write_file(dir / "second.tp2",
             "BACKUP ~backup2~ AUTHOR ~me~\n"
             "ALWAYS DEFINE_ACTION_MACRO own BEGIN PRINT ~[second's own]~ END END\n"
             "BEGIN ~two~\n"
             "  LAM own\n"
             "  ACTION_IF FILE_EXISTS ~trigger.txt~ BEGIN LAF f END END\n");
  RunResult one = run_tarko(dir.path(), {"--yes", "first.tp2"});
  ASSERT_EQ(one.exit_code, 0) << one.out;
  ASSERT_TRUE(contains(one.out, "[first's f]")) << one.out;
  RunResult two = run_tarko(dir.path(), {"--yes", "second.tp2"});
  ASSERT_EQ(two.exit_code, 0) << two.out;
  write_file(dir / "trigger.txt", "t");
  // Installing the first again takes the second out for the time being and
  // puts it back at the end, its ALWAYS defining its own macro again.
  RunResult r = run_tarko(dir.path(), {"--yes", "first.tp2"});
  std::size_t back = r.out.find("Re-Installing [SECOND.TP2]");
  ASSERT_NE(back, std::string::npos) << r.out;
  std::string after = r.out.substr(back);
  EXPECT_TRUE(contains(after, "[second's own]")) << after;
  EXPECT_FALSE(contains(after, "[first's own]")) << after;
  EXPECT_FALSE(contains(after, "[first's f]")) << after;
  EXPECT_TRUE(contains(after, "ERROR: no action function named [f]")) << after;
}

}  // namespace
