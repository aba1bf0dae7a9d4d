// Setup programs bringing each other up to date: real copies of the built
// program, of versions 135, 136 and 137, in a scratch game folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "game_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

const std::string v135 = TARKO_V135_PATH;
const std::string v137 = TARKO_V137_PATH;

std::string v136() { return tarko_binary(); }

struct Folder {
  TempDir dir;
  Folder() { Fixture::write_game(dir.path(), Fixture::demo_game()); }

  // A copy of a program (or any file) as an executable file of the folder.
  void place(const std::string& name, const std::string& from, unsigned mode = 0755) {
    fs::copy_file(from, dir / name, fs::copy_options::overwrite_existing);
    ::chmod((dir / name).c_str(), mode);
  }
  void script(const std::string& name, const std::string& body) {
    write_file(dir / name, "#!/bin/sh\n" + body);
    ::chmod((dir / name).c_str(), 0755);
  }
  bool same(const std::string& name, const std::string& program) const {
    return read_file(dir / name) == read_file(program);
  }
  unsigned mode(const std::string& name) const {
    struct stat st;
    return ::stat((dir / name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Runs a setup program of the folder as a user would start it there.
  RunResult run(const std::string& name, const std::string& input = "", std::vector<std::string> env = {}) const {
    env.push_back("tarkoautoupdate");
    return run_program(dir / name, dir.path(), {}, input, env, "./" + name);
  }
};

std::string without_pids(const std::string& text) {
  return std::regex_replace(text, std::regex("pid = [0-9]+"), "pid = N");
}

// The text begins with the prefix (pids written as N).
::testing::AssertionResult begins_with(const std::string& text, const std::string& prefix) {
  std::string got = without_pids(text);
  if (got.compare(0, prefix.size(), prefix) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "output:\n" << got << "\n--- does not begin with:\n" << prefix;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string closing_message =
    "\n\n\t***********************************************************\n\tTarko has finished auto-updating all copies "
    "of itself\n\tin this directory. Please RE-RUN setup-a\n\tto actually install the mod.\n\t(sorry, I can't do it "
    "for you, Windows won't let me)\n";

}  // namespace

// Nothing to copy: the check prints only the queries of copies whose contents
// differ from the running program's, and changes no file. Trailing bytes
// change the contents, not the program.
TEST(SelfUpdate, OneVersionCopiesNothing) {
  struct Case {
    const char* what;
    bool second_copy;
    const char* a_tail;  // appended to setup-a
    const char* b_tail;  // appended to setup-b
    bool link;           // setup-b is a second name of setup-a
    std::string queries;
  } cases[] = {
      {"a single setup program", false, "", "", false, ""},
      {"an identical copy is not started", true, "", "", false, ""},
      {"a second name of the same file is not started", true, "", "", true, ""},
      {"a copy of one version with other contents", true, "", "x", false,
       "{setup-b} Queried (pid = N) version = 136 query done.\n"},
      {"a copy of the same size whose last byte differs", true, "x", "y", false,
       "{setup-b} Queried (pid = N) version = 136 query done.\n"},
  };
  for (const Case& c : cases) {
    Folder f;
    f.place("setup-a", v136());
    if (*c.a_tail) write_file(f.dir / "setup-a", read_file(v136()) + c.a_tail);
    if (c.link)
      fs::create_hard_link(f.dir / "setup-a", f.dir / "setup-b");
    else if (c.second_copy)
      f.place("setup-b", v136());
    if (*c.b_tail) write_file(f.dir / "setup-b", read_file(v136()) + c.b_tail);
    std::string a_before = read_file(f.dir / "setup-a");
    std::string b_before = c.second_copy ? read_file(f.dir / "setup-b") : "";
    RunResult r = f.run("setup-a");
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out;
    EXPECT_TRUE(begins_with(r.out, "[./setup-a] Tarko version 136\n" + c.queries + "\n\n** ERROR ** [SETUP-A.TP2]"))
        << c.what;
    EXPECT_EQ(count(r.out, "Queried"), c.queries.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(count(r.out, "Copying"), 0) << c.what;
    EXPECT_EQ(read_file(f.dir / "setup-a"), a_before) << c.what;
    if (c.second_copy) {
      EXPECT_EQ(read_file(f.dir / "setup-b"), b_before) << c.what;
    }
  }
}

// The newest program running: the older copies are overwritten in version
// order (of equal versions the later listed first), the second of two
// identical copies is never started, each copy keeps its permissions, and the
// installation goes on.
TEST(SelfUpdate, NewestRunningOverwritesOlderCopies) {
  Folder f;
  f.place("setup-a", v137);
  f.place("setup-b", v135, 0750);
  f.place("setup-c", v135);
  f.place("setup-d", v136(), 0555);
  write_file(f.dir / "SETUP-A.TP2", "BACKUP ~backup~\nAUTHOR ~me~\nBEGIN ~Component of SETUP-A.TP2~\n");
  RunResult r = f.run("setup-a");
  // The script is installed: its question is asked (and the ended input quits).
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(begins_with(r.out,
                          "[./setup-a] Tarko version 137\n"
                          "{setup-b} Queried (pid = N) version = 135 query done.\n"
                          "{setup-d} Queried (pid = N) version = 136 query done.\n"
                          "Newest Tarko is version 137, updating!\n"
                          "Tarko files in version order:\n"
                          "  [setup-a] version 137\n"
                          "  [setup-d] version 136\n"
                          "  [setup-c] version 135\n"
                          "  [setup-b] version 135\n"
                          "\tCopying [setup-a] -> [setup-d]: true\n"
                          "\tCopying [setup-a] -> [setup-c]: true\n"
                          "\tCopying [setup-a] -> [setup-b]: true\n"));
  EXPECT_NE(r.out.find("\nInstall Component [Component of SETUP-A.TP2]\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("** ERROR **"), std::string::npos) << r.out;
  for (const char* name : {"setup-b", "setup-c", "setup-d"}) EXPECT_TRUE(f.same(name, v137)) << name;
  EXPECT_EQ(f.mode("setup-b"), 0750u);
  EXPECT_EQ(f.mode("setup-c"), 0755u);
  EXPECT_EQ(f.mode("setup-d"), 0755u);  // a read-only mark is cleared, as for any output
  // No temporary file is left.
  for (const std::string& name : f.names()) EXPECT_EQ(name.find(".tarko-"), std::string::npos) << name;
  EXPECT_NE(read_file(f.dir / "SETUP-A.DEBUG").find("Copying [setup-a] -> [setup-b]: true"), std::string::npos);
}

// A copy that cannot be written whole (here a file-size limit below the
// program's size) says false and keeps its old contents; no piece is left.
TEST(SelfUpdate, CopyThatCannotBeWrittenKeepsItsContents) {
  Folder f;
  f.place("setup-a", v137);
  f.place("setup-b", v135);
  f.place("setup-c", v135);
  RunResult r = run_program("/bin/sh", f.dir.path(), {"-c", "trap '' XFSZ; ulimit -f 2048; exec ./setup-a"}, "",
                            {"tarkoautoupdate"}, "sh");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("\tCopying [setup-a] -> [setup-c]: false\n\tCopying [setup-a] -> [setup-b]: false\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(f.same("setup-b", v135));
  EXPECT_TRUE(f.same("setup-c", v135));
  for (const std::string& name : f.names()) EXPECT_EQ(name.find(".tarko-"), std::string::npos) << name;
}

// Files named like setup programs that are no copies of this one: one that
// cannot start, ends without a line or hangs ends the listing there (the
// hanging one is killed); one whose line holds no version is the oldest.
TEST(SelfUpdate, FilesThatAreNoCopies) {
  struct Case {
    const char* what;
    std::string file;  // setup-b; a script when it begins with "#!"
    bool listing_ends;
    bool queried;
    std::vector<std::string> env;  // the hanging copy is given up on sooner
  } cases[] = {
      {"cannot start", "MZ not a program for this system\n", true, false, {}},
      {"ends without a line", "#!/bin/sh\nexit 0\n", true, true, {}},
      {"hangs", "#!/bin/sh\nexec sleep 60\n", true, true, {"TARKO_QUERY_LIMIT_MS=300"}},
      {"a line without a version", "#!/bin/sh\necho 'Some other program 2.0'\n", false, true, {}},
  };
  for (const Case& c : cases) {
    Folder f;
    f.place("setup-a", v137);
    write_file(f.dir / "setup-b", c.file);
    ::chmod((f.dir / "setup-b").c_str(), 0755);
    f.place("setup-c", v135);
    auto start = std::chrono::steady_clock::now();
    RunResult r = f.run("setup-a", "", c.env);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.what;
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out;
    EXPECT_EQ(count(r.out, "{setup-b} Queried"), c.queried ? 1 : 0) << c.what << "\n" << r.out;
    if (c.listing_ends) {
      EXPECT_EQ(count(r.out, "{setup-c}"), 0) << c.what << "\n" << r.out;
      EXPECT_EQ(count(r.out, "Copying"), 0) << c.what;
      EXPECT_EQ(read_file(f.dir / "setup-b"), c.file) << c.what;
      EXPECT_TRUE(f.same("setup-c", v135)) << c.what;
    } else {
      EXPECT_TRUE(begins_with(r.out,
                              "[./setup-a] Tarko version 137\n"
                              "{setup-b} Queried (pid = N) version = -1 query done.\n"
                              "{setup-c} Queried (pid = N) version = 135 query done.\n"
                              "Newest Tarko is version 137, updating!\n"
                              "Tarko files in version order:\n"
                              "  [setup-a] version 137\n"
                              "  [setup-c] version 135\n"
                              "  [setup-b] version -1\n"))
          << c.what;
      EXPECT_TRUE(f.same("setup-b", v137)) << c.what;
      EXPECT_TRUE(f.same("setup-c", v137)) << c.what;
    }
  }
}

// An older program running: it overwrites the older copies, itself among
// them, hands over to the newest, which copies itself over the program that
// started it and asks for a new run; the new run installs. Names in capitals
// are setup programs too.
TEST(SelfUpdate, OlderProgramHandsOverToTheNewest) {
  Folder f;
  f.place("setup-a", v135);
  f.place("setup-b", v137);
  f.place("SETUP-C", v136());
  write_file(f.dir / "SETUP-A.TP2", "BACKUP ~backup~\nAUTHOR ~me~\nBEGIN ~Component of SETUP-A.TP2~\n");
  RunResult first = f.run("setup-a");
  EXPECT_EQ(first.exit_code, 1);
  EXPECT_EQ(without_pids(first.out),
            "[./setup-a] Tarko version 135\n"
            "{setup-b} Queried (pid = N) version = 137 query done.\n"
            "{SETUP-C} Queried (pid = N) version = 136 query done.\n"
            "Newest Tarko is version 137, updating!\n"
            "Tarko files in version order:\n"
            "  [setup-b] version 137\n"
            "  [SETUP-C] version 136\n"
            "  [setup-a] version 135\n"
            "\tCopying [setup-b] -> [SETUP-C]: true\n"
            "\tCopying [setup-b] -> [setup-a]: true\n"
            "[setup-b] Tarko version 137\n"
            "Auto-Updating on behalf of [setup-a]\n"
            "\tCopying [setup-b] -> [setup-a]: true\n"
            "\nAuto-Updating on behalf of [setup-a] (done)\n" +
                closing_message);
  for (const char* name : {"setup-a", "setup-b", "SETUP-C"}) {
    EXPECT_TRUE(f.same(name, v137)) << name;
    EXPECT_EQ(f.mode(name), 0755u) << name;
  }

  RunResult again = f.run("setup-a");
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_TRUE(begins_with(again.out, "[./setup-a] Tarko version 137\n"));
  EXPECT_EQ(count(again.out, "Queried"), 0) << again.out;
  EXPECT_EQ(count(again.out, "Copying"), 0) << again.out;
  EXPECT_NE(again.out.find("\nInstall Component [Component of SETUP-A.TP2]\n"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("** ERROR **"), std::string::npos) << again.out;
}

// A setup program whose name is no candidate's is not copied to, but its own
// version still decides the hand-over.
TEST(SelfUpdate, ProgramOutsideTheCandidatesHandsOver) {
  Folder f;
  f.place("mysetup", v135);
  f.place("setup-b", v137);
  f.place("setup-c", v136());
  RunResult r = f.run("mysetup");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(begins_with(r.out,
                          "[./mysetup] Tarko version 135\n"
                          "{setup-b} Queried (pid = N) version = 137 query done.\n"
                          "{setup-c} Queried (pid = N) version = 136 query done.\n"
                          "Newest Tarko is version 137, updating!\n"
                          "Tarko files in version order:\n"
                          "  [setup-b] version 137\n"
                          "  [setup-c] version 136\n"
                          "\tCopying [setup-b] -> [setup-c]: true\n"
                          "[setup-b] Tarko version 137\n"
                          "Auto-Updating on behalf of [mysetup]\n"
                          "\tCopying [setup-b] -> [mysetup]: true\n"));
  for (const char* name : {"mysetup", "setup-b", "setup-c"}) EXPECT_TRUE(f.same(name, v137)) << name;
}

// Started from another folder, the program does not find its own file there.
TEST(SelfUpdate, StartedFromAnotherFolder) {
  Folder f;
  f.place("setup-a", v136());
  f.place("setup-b", v135);
  fs::create_directory(f.dir / "sub");
  RunResult r = run_program(f.dir / "setup-a", f.dir / "sub", {}, "", {"tarkoautoupdate"}, "../setup-a");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "[../setup-a] Tarko version 136\n"
            "ERROR: Cannot perform auto-update, exiting!\n"
            "\tSys_error(\"setup-a: No such file or directory\")\n");
  EXPECT_TRUE(f.same("setup-b", v135));
}

// The update completion waits for Enter unless TERM is xterm.
TEST(SelfUpdate, CompletionWaitsForEnterUnlessTermIsXterm) {
  for (bool xterm : {true, false}) {
    Folder f;
    f.place("setup-a", v135);
    f.place("setup-b", v137);
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    std::string out_file = f.dir / ".out";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (::chdir(f.dir.path().c_str()) != 0 || out < 0) ::_exit(126);
      ::dup2(input[0], 0);
      ::dup2(out, 1);
      ::close(input[1]);
      ::unsetenv("tarkoautoupdate");
      if (xterm)
        ::setenv("TERM", "xterm", 1);
      else
        ::unsetenv("TERM");
      ::execl((f.dir / "setup-a").c_str(), "./setup-a", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    // Ended within the time: the status, else nothing.
    auto ended_within = [pid](std::chrono::milliseconds limit) -> std::optional<int> {
      auto deadline = std::chrono::steady_clock::now() + limit;
      do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } while (std::chrono::steady_clock::now() < deadline);
      return std::nullopt;
    };
    if (xterm) {
      EXPECT_EQ(ended_within(std::chrono::seconds(60)), 1);
    } else {
      EXPECT_EQ(ended_within(std::chrono::seconds(3)), std::nullopt) << "did not wait for Enter";
      ASSERT_EQ(::write(input[1], "\n", 1), 1);
      EXPECT_EQ(ended_within(std::chrono::seconds(60)), 1);
    }
    ::close(input[1]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::string out = read_file(out_file);
    EXPECT_NE(out.find(closing_message), std::string::npos) << out;
    EXPECT_TRUE(f.same("setup-a", v137));
  }
}
