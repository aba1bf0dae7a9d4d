// Children on pipes with time limits, replacing the running program, and MD5
// digests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "base/arch_process.h"
#include "base/error.h"
#include "base/md5.h"
#include "test_support.h"

using namespace std::chrono_literals;
using TestSupport::ChangeDir;
using TestSupport::TempDir;

namespace {

// The interpreter line lets the system start the file directly, and the separate chmod sets the
// execute bits whatever the umask is.
void write_script(const std::string& path, const std::string& body) {
  TestSupport::write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// Running or sleeping; a killed process whose parent has not reaped it yet is
// a zombie and counts as ended.
bool alive(int pid) {
  std::string stat;
  try {
    stat = TestSupport::read_file("/proc/" + std::to_string(pid) + "/stat");
  } catch (...) {
    // An entry that cannot be read is taken as a process that has ended and been reaped.
    return false;
  }
  // The program's name stands in brackets and may hold a bracket itself, so the last one counts.
  // The state letter is two places on: in "42 (hang) S" the bracket is at 8 and the letter at 10.
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

}  // namespace

TEST(Md5, KnownDigestsAndFilesReadInPieces) {
  EXPECT_EQ(Util::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Util::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Util::md5_hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
  TempDir dir;
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  TestSupport::write_file(dir / "big", big);
  // The digest of the file is compared with that of the same bytes in memory, whose function the
  // fixed digests above have already checked.
  EXPECT_EQ(Util::md5_of_file(dir / "big"), Util::md5_hex(big));
  EXPECT_THROW(Util::md5_of_file(dir / "missing"), Util::Sys_error);
}

TEST(Child, FirstLineArgumentsAndPipes) {
  TempDir dir;
  ChangeDir cd(dir.path());
  // The child sees its program name and its one argument with the blank, and
  // its standard input is a pipe that ends when this side closes it.
  write_script("answer", "echo \"[$0] $# <$1>\"; echo second; [ -p /dev/stdin ] && cat && echo after-input >&2\n");
  Arch::Child child("answer", {"Named", "one word"});
  EXPECT_GT(child.pid(), 0);
  // "Named" is the program's own name and not counted as an argument. The script still sees
  // "./answer", because the system starts the interpreter with the script's path in place of that
  // name.
  EXPECT_EQ(child.first_line(5s, 4096), "[./answer] 1 <one word>");
  // The script's cat reads until its input ends, so without this the wait below would run into its
  // limit.
  child.close_pipes();
  EXPECT_TRUE(child.wait(5s));
}

TEST(Child, LinesWithoutEndsAndSilentChildren) {
  TempDir dir;
  ChangeDir cd(dir.path());
  struct Case {
    const char* script;
    std::optional<std::string> line;
  } cases[] = {
      {"printf 'no line end'\n", "no line end"},
      {"exit 0\n", std::nullopt},
      {"echo\n", ""},
      {"printf 'abcdefghij'; exec sleep 30\n", std::nullopt},  // no whole line within the limit
      {"yes x | tr -d '\\n'\n", "xxxxxxxxxxxxxxxx"},           // cut at the longest line
  };
  for (const Case& c : cases) {
    write_script("child", c.script);
    Arch::Child child("child", {"child"});
    EXPECT_EQ(child.first_line(500ms, 16), c.line) << c.script;
  }
}

TEST(Child, TimeLimitKillsTheChildAndWhatItStarted) {
  TempDir dir;
  ChangeDir cd(dir.path());
  // The shell notes the process number of its background sleep and then waits for it, so both are
  // running when the limit passes.
  write_script("hang", "sleep 30 & echo $! > grandchild; wait\n");
  Arch::Child child("hang", {"hang"});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child.first_line(300ms, 4096), std::nullopt);
  EXPECT_FALSE(child.wait(300ms));
  // Both limits together are 0.6 seconds; a wait that lasted until the sleep ended would take 30.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(alive(child.pid()));
  int grandchild = std::atoi(TestSupport::read_file("grandchild").c_str());
  ASSERT_GT(grandchild, 0);
  // The grandchild is not a child of this process and cannot be waited for here, so its end is
  // polled for, 100 times 10 ms or about one second at most.
  for (int i = 0; i < 100 && alive(grandchild); ++i) ::usleep(10000);
  EXPECT_FALSE(alive(grandchild));
}

TEST(Child, ProgramsThatCannotStart) {
  TempDir dir;
  ChangeDir cd(dir.path());
  // This one is executable but has no interpreter line. A shell would run it as a script anyway;
  // starting it directly has to fail.
  TestSupport::write_file("text", "not a program\n");
  ::chmod("text", 0755);
  TestSupport::write_file("plain", "#!/bin/sh\necho x\n");  // not executable
  for (const char* name : {"missing", "text", "plain"})
    EXPECT_THROW(Arch::Child(name, {name}), Util::Sys_error) << name;
}

TEST(Child, AChildLeftRunningIsKilledAndReaped) {
  TempDir dir;
  ChangeDir cd(dir.path());
  write_script("hang", "exec sleep 30\n");
  // Kept outside the block, since the number is needed after the Child object is gone.
  int pid = 0;
  {
    Arch::Child child("hang", {"hang"});
    pid = child.pid();
  }
  // Reaped: not even a zombie is left under this process.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_FALSE(alive(pid));
}

TEST(ExecWithVariable, RunsTheProgramWithTheWordsAndTheVariable) {
  TempDir dir;
  ChangeDir cd(dir.path());
  write_script("show", "echo \"$0|$1|$2|$HANDED|$KEPT\" > shown\n");
  ::setenv("HANDED", "earlier value", 1);
  ::setenv("KEPT", "kept", 1);
  // A successful call replaces the running program, so it is made in a forked copy. Should it fail
  // there, the exception is swallowed and the copy leaves with 99, so that it cannot carry on as a
  // second test run.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      Arch::exec_with_variable("show", {"Word0", "a b", "c"}, "HANDED", "setup-x");
    } catch (...) {
    }
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The variable handed over replaces the earlier value, and the rest of the environment passes
  // through unchanged.
  EXPECT_EQ(TestSupport::read_file("shown"), "./show|a b|c|setup-x|kept\n");
  ::unsetenv("HANDED");
  ::unsetenv("KEPT");
  // This can run without a fork because a failed start returns by throwing.
  EXPECT_THROW(Arch::exec_with_variable("missing", {"missing"}, "HANDED", "x"), Util::Sys_error);
}

// The program ignores SIGXFSZ for itself; the commands and programs it starts
// get the default back, as they would from a shell.
namespace {
int file_size_signal_is_default_in_children(void*) {
  const char* check =
      "mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status); "
      "test $(( 0x$mask >> 24 & 1 )) -eq 0";
  if (Arch::run_command(check) != 0) return 1;
  Arch::Child child("/bin/sh", {"sh", "-c", std::string(check) + " && echo default"});
  std::optional<std::string> line = child.first_line(10s, 100);
  child.wait(10s);
  return line == std::optional<std::string>("default") ? 0 : 2;
}
}  // namespace

TEST(Children, FileSizeSignalIsTheDefaultAgain) {
  EXPECT_EQ(TestSupport::in_limited_child({1 << 20, false}, file_size_signal_is_default_in_children, nullptr), 0);
}
