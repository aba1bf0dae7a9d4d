// One run at a time in a game folder: while a setup program waits at a
// question, every other run that would write into the folder is refused at
// once and changes nothing, read-only runs and runs writing elsewhere go on;
// a run killed while it holds the lock leaves a folder the next run installs
// into; a finished run leaves no lock file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "install_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

const std::string refusal =
    "ERROR: another setup program is using this game folder ([Tarko.lock]); try again when it has finished\n";
const std::string question = "[Y]es or [N]o or [Q]uit? ";

// A run of a program in a folder whose standard input stays open, so that it
// waits at its questions until it is answered or killed.
class Waiting_run {
 public:
  Waiting_run(const std::string& program, const std::string& cwd, const std::string& argv0) {
    out_ = streams_ / "stdout";
    int in[2];
    if (::pipe(in) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (::chdir(cwd.c_str()) != 0 || out < 0) ::_exit(126);
      ::dup2(in[0], 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::close(in[1]);
      ::setenv("TERM", "xterm", 1);
      std::string name = argv0;
      char* argv[] = {name.data(), nullptr};
      ::execv(program.c_str(), argv);
      ::_exit(127);
    }
    ::close(in[0]);
    to_child_ = in[1];
  }
  ~Waiting_run() {
    if (to_child_ >= 0) ::close(to_child_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Waiting_run(const Waiting_run&) = delete;
  Waiting_run& operator=(const Waiting_run&) = delete;

  // Whether the output came to hold the text within a time limit.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
      if (contains(output(), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void answer(const std::string& lines) {
    if (::write(to_child_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
      throw std::runtime_error("answer not written");
  }
  // The exit code once the input has ended (128 + signal when killed).
  int finish() {
    ::close(to_child_);
    to_child_ = -1;
    return reap();
  }
  int kill() {
    ::kill(pid_, SIGKILL);
    return reap();
  }
  std::string output() const { return exists(out_) ? read_file(out_) : ""; }

 private:
  int reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  TempDir streams_;
  std::string out_;
  pid_t pid_ = -1;
  int to_child_ = -1;
};

// The mod game with a one-component mod and its setup program.
void write_mod_folder(const std::string& dir) {
  Fixture::write_game(dir, Fixture::mod_game());
  write_file(dir + "/m.tp2",
             "BACKUP ~m/backup~ AUTHOR ~me@example.org~\n"
             "BEGIN ~Names the sword~\n"
             "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0xc ~Named by the mod~\n");
  fs::create_directories(dir + "/override");
  fs::create_directories(dir + "/m/backup");
  fs::create_directories(dir + "/pack");
  write_file(dir + "/pack/new.itm", "ITM V1  ");
  fs::copy_file(tarko_binary(), dir + "/setup-m");
  fs::permissions(dir + "/setup-m", fs::perms::owner_all);
}

}  // namespace

TEST(GameLock, OtherRunsWaitForTheSetupProgramAtItsQuestion) {
  TempDir dir, elsewhere;
  write_mod_folder(dir.path());
  Waiting_run first(dir / "setup-m", dir.path(), "setup-m");
  ASSERT_TRUE(first.wait_for(question)) << first.output();
  EXPECT_TRUE(exists(dir / "Tarko.lock"));
  auto before = folder_picture(dir.path());

  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool setup_program;
    bool refused;
  } cases[] = {
      {"a second setup program", {}, true, true},
      {"a second setup program that would only list", {"--list-files"}, true, true},
      {"the mod's TP2 file", {"--tlkout", "dialog.tlk", "m.tp2"}, false, true},
      {"the mod's TP2 file without the string tables", {"--nogame", "m.tp2"}, false, true},
      {"a new text into the game's string table", {"--strapp", "New", "--tlkout", "dialog.tlk"}, false, true},
      {"--out into a folder of the game", {"--out", "override", "--biff-get", "SW2H01.ITM"}, false, true},
      {"--out into a new folder of the game", {"--out", "new/folder", "--biff-get", "SW2H01.ITM"}, false, true},
      {"extraction into the game folder itself", {"--biff-get", "SW2H01.ITM"}, false, true},
      {"--make-biff", {"--make-biff", "pack"}, false, true},
      {"a listing", {"--list-files"}, false, false},
      {"a text shown", {"--string", "3"}, false, false},
      {"--out into another folder", {"--out", elsewhere.path(), "--biff-get", "SW2H01.ITM"}, false, false},
      {"a new text into another string table", {"--strapp", "New", "--tlkout", elsewhere / "other.tlk"}, false, false},
  };
  for (const Case& c : cases) {
    RunResult r = c.setup_program ? run_program(dir / "setup-m", dir.path(), c.args, "", {}, "setup-m")
                                  : run_tarko(dir.path(), c.args);
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.out;
      EXPECT_TRUE(contains(r.out, refusal)) << c.what << "\n" << r.out;
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out;
      EXPECT_FALSE(contains(r.out, "another setup program")) << c.what << "\n" << r.out;
    }
    EXPECT_TRUE(folder_picture(dir.path()) == before) << c.what << ": the game folder changed";
  }
  EXPECT_TRUE(exists(elsewhere / "SW2H01.ITM"));

  first.answer("y\n\n");
  EXPECT_EQ(first.finish(), 0) << first.output();
  EXPECT_TRUE(contains(first.output(), "SUCCESSFULLY INSTALLED [Names the sword]")) << first.output();
  EXPECT_FALSE(exists(dir / "Tarko.lock")) << "a finished run leaves no lock file";
  // And the folder is free for the next run.
  RunResult next = run_tarko(dir.path(), {"--out", "override", "--biff-get", "SW2H01.ITM"});
  EXPECT_EQ(next.exit_code, 0) << next.out;
  EXPECT_FALSE(exists(dir / "Tarko.lock"));
}

TEST(GameLock, AKilledHolderLeavesAFolderTheNextRunInstallsInto) {
  TempDir dir;
  write_mod_folder(dir.path());
  {
    Waiting_run first(dir / "setup-m", dir.path(), "setup-m");
    ASSERT_TRUE(first.wait_for(question)) << first.output();
    EXPECT_EQ(first.kill(), 128 + SIGKILL);
  }
  EXPECT_TRUE(exists(dir / "Tarko.lock")) << "the killed run could not remove its lock file";
  RunResult next = run_program(dir / "setup-m", dir.path(), {}, "y\n\n", {}, "setup-m");
  EXPECT_EQ(next.exit_code, 0) << next.out;
  EXPECT_FALSE(contains(next.out, "another setup program")) << next.out;
  EXPECT_TRUE(contains(next.out, "SUCCESSFULLY INSTALLED [Names the sword]")) << next.out;
  EXPECT_TRUE(contains(read_file(dir / "Tarko.log"), "~M.TP2~ #0 #0")) << read_file(dir / "Tarko.log");
  EXPECT_FALSE(exists(dir / "Tarko.lock"));
}
