// The game-folder candidates, the re-run after
// "Enter arguments: ", and the end of a run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "base/backup.h"
#include "driver/arg.h"
#include "driver/main.h"
#include "driver/program.h"
#include "game/load.h"
#include "test_support.h"

using TestSupport::TempDir;

TEST(Main, DirectoryPartOfCandidates) {
  struct Case {
    const char* candidate;
    const char* part;
  } cases[] = {
      {".", "."},
      {"C:\\Games\\BG2\\BG2Main.exe", "C:\\Games\\BG2"},
      {"C:\\BG2Main.exe", "C:\\"},
      {"C:\\Program Files\\Black Isle\\BGII - SoA\\", "C:\\Program Files\\Black Isle\\BGII - SoA"},
      {"BG2Main.exe", "."},
      {"\\BG2Main.exe", "\\"},
      {"C:BG2Main.exe", "C:"},
      {"/games/bg2/BG2Main.exe", "/games/bg2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Load::directory_part(c.candidate), c.part) << c.candidate;
  std::vector<std::string> defaults = Load::default_game_paths();
  ASSERT_EQ(defaults.size(), 7u);
  EXPECT_EQ(defaults.front(), ".");
  EXPECT_EQ(defaults.back(), "C:\\Program Files\\Black Isle\\BGII - SoA");
}

TEST(Main, AnswerRunsAsACommandAndGivesItsExitCode) {
  TempDir dir;
  // The re-run sees the words of the answer; an unknown option there ends it with 2.
  auto r = TestSupport::run_tarko(dir.path(), {}, "--nogame --bogus\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("\nEnter arguments: "), std::string::npos);
  EXPECT_NE(r.err.find("unknown option `--bogus'."), std::string::npos) << r.err;

  auto ok = TestSupport::run_tarko(dir.path(), {}, "--nogame --log 'with blank.log'\n");
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_TRUE(TestSupport::exists(dir / "with blank.log"));
}

TEST(Main, EndOfRunRunsDeferredCommandsInOrder) {
  TempDir dir;
  TestSupport::ChangeDir cd(dir.path());
  Util::backup_state.exit_commands = {"echo one >> out.txt", "echo two >> out.txt", "exit 3"};
  Main::end_of_run();
  EXPECT_EQ(TestSupport::read_file("out.txt"), "one\ntwo\n");
}

// A console that cannot be written to fails the run; it must not abort the
// program, and standard error tells why.
TEST(Main, UnwritableConsoleEndsTheRunWithExitCode1) {
  TempDir dir;
  struct Case {
    const char* redirection;
    const char* reason;
  } cases[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
  for (const Case& c : cases) {
    std::string cmd = "cd '" + dir.path() + "' && '" + TestSupport::tarko_binary() + "' --nogame --string 1 " +
                      c.redirection + " 2>errors </dev/null";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.redirection;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.redirection;
    EXPECT_EQ(TestSupport::read_file(dir / "errors"),
              std::string("\nERROR: Sys_error(\"<stdout>: ") + c.reason + "\")\n")
        << c.redirection;
  }
}

// The log starts with the version line and every word of the command line.
TEST(Main, LogHeaderNamesVersionAndCommandLine) {
  std::vector<std::string> saved = Main::this_run.command_line;
  Main::this_run.command_line = {"tarko", "--log", "x.log", "a.d"};
  EXPECT_EQ(Main::log_header(), "Tarko v 136 Log\n\n tarko --log x.log a.d\n");
  Main::this_run.command_line = saved;
}
