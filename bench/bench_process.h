// Whole processes for the benchmarks: one run of a command in a folder, timed
// by the wall clock and by the process's own CPU time, killed past a limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Bench {

// A run longer than this is killed and reported as such.
constexpr double run_limit_seconds = 120;

struct Command {
  std::vector<std::string> words;    // words[0] is looked up in PATH unless it holds a "/"
  std::string folder;                // the working folder
  std::string input = "/dev/null";   // standard input
  std::string output = "/dev/null";  // standard output and error
};

struct Run {
  double seconds = 0;
  double cpu = 0;      // user and system time of the process
  double written = 0;  // bytes it and its children wrote to files (counted as the kernel accounts them)
  bool killed = false;
  int status = 0;  // as waitpid gives it
  bool ok() const { return !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

inline double seconds_of(const timeval& v) {
  return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6;
}

inline Run run(const Command& c) {
  using Clock = std::chrono::steady_clock;
  std::vector<char*> argv;
  for (const std::string& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, c.folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, c.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, c.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  Run r;
  Clock::time_point start = Clock::now();
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    r.status = 127 << 8;
    return r;
  }
  // Polled, so that a run past the limit can be killed.
  for (;;) {
    int status = 0;
    struct rusage usage {};
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      r.status = status;
      r.cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
      r.written = 512.0 * static_cast<double>(usage.ru_oublock);
      break;
    }
    std::chrono::duration<double> so_far = Clock::now() - start;
    if (so_far.count() > run_limit_seconds) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      r.killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::chrono::duration<double> d = Clock::now() - start;
  r.seconds = d.count();
  return r;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace Bench
