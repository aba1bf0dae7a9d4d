// The command interpreter, the environment, and processes: children on pipes
// with time limits, replacing the running program.
#include "base/arch_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

#include "base/arch_files.h"
#include "base/error.h"
#include "base/regex.h"

// Runs other programs in three ways: a shell command the caller blocks on, a spawned child held as
// an object with the parent's ends of its pipes, and an exec that gives up this process. A child's
// descriptors are set to -1 once closed, and its ended_ flag is set once nothing is left to reap,
// so closing, waiting and killing may be repeated in any order. Once a child has been reaped the
// remembered folder names are dropped, since it may have changed folders behind the index.
extern char** environ;

namespace Arch {

namespace {

using Clock = std::chrono::steady_clock;

void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The pointers lead into the strings of words, so that vector must outlive the result and stay
// unchanged while it is used. The closing null is how exec finds the end.
std::vector<char*> c_words(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// Pipe ends that close themselves unless handed on.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps the pipe ends out of started programs; the copies dup2 makes on 0, 1 and
    // 2 do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Util::sys_error_for("pipe", errno);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    close_quietly(read);
    close_quietly(write);
  }
  int take_read() { return std::exchange(read, -1); }
  int take_write() { return std::exchange(write, -1); }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Never negative, because poll takes a negative timeout as no limit at all. Part of a millisecond
// is cut off, so 0.9 ms left gives 0.
long long millis_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : left;
}

}  // namespace

int run_command(const std::string& command) {
  pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    // NOLINTNEXTLINE(cert-err33-c): the child has no way to report it
    ::signal(SIGXFSZ, SIG_DFL);  // the program ignores it for itself only
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  forget_folder_names();
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A command ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

std::string self_path(const std::string& argv0) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating null, so the length comes from its result.
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0;
}

std::string system_separators(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string view_command(const std::string& command) {
  static Regex::Pattern view = Regex::compile_case_fold("^VIEW");
  return Regex::replace_first(view, "xdg-open", command);
}

std::string getenv_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::optional<std::string> getenv_optional(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string program_path(const std::string& name) { return name.find('/') == std::string::npos ? "./" + name : name; }

// The pipes are locals until the spawn succeeds, so a throw closes all six ends. On return the
// child's ends close here too; otherwise reading its output would never meet an end of file.
Child::Child(const std::string& program, const std::vector<std::string>& words) {
  Pipe in, out, err;
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err.write, 2);
  // Its own process group, and the signals a program expects at its start.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);  // the program ignores it for itself only
  // Group 0 means a new group numbered as the child's pid, which lets kill signal -pid_.
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> copy = words;
  std::vector<char*> argv = c_words(copy);
  std::string path = program_path(program);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  // posix_spawn returns its error number, so rc is reported and not errno.
  if (rc != 0) throw Util::sys_error_for(program, rc);
  pid_ = pid;
  to_child_ = in.take_write();
  from_child_ = out.take_read();
  errors_from_child_ = err.take_read();
}

Child::~Child() {
  close_pipes();
  if (!ended_) kill();
}

// One deadline covers all the reads, so output trickling in cannot stretch the limit. Bytes that
// arrive in the same read after the line end are dropped.
std::optional<std::string> Child::first_line(std::chrono::milliseconds limit, std::size_t max_length) {
  Clock::time_point deadline = Clock::now() + limit;
  std::string line;
  char buffer[4096];
  while (from_child_ >= 0 && line.size() < max_length) {
    pollfd p{from_child_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(millis_left(deadline)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;  // the limit passed, or poll failed
    // Asking only for the room left keeps the line within max_length: with 6 of 10 bytes held, at
    // most 4 are read.
    ssize_t n = ::read(from_child_, buffer, std::min(sizeof buffer, max_length - line.size()));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    std::string_view got(buffer, static_cast<std::size_t>(n));
    std::size_t end = got.find('\n');
    // An empty first line gives an empty string, unlike output that ends without a byte.
    if (end != std::string_view::npos) return line.append(got.substr(0, end));
    line.append(got);
  }
  if (line.empty()) return std::nullopt;
  return line;
}

void Child::close_pipes() {
  close_quietly(to_child_);
  close_quietly(from_child_);
  close_quietly(errors_from_child_);
}

bool Child::wait(std::chrono::milliseconds limit) {
  if (ended_) return true;
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    // An error other than EINTR means there is no such child to wait for, so it counts as ended.
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      ended_ = true;
      forget_folder_names();
      return true;
    }
    if (Clock::now() >= deadline) break;
    // The added millisecond keeps the loop from spinning when less than one is left and
    // millis_left gives 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(10, millis_left(deadline) + 1)));
  }
  kill();
  return false;
}

void Child::kill() {
  // A reaped pid may already belong to another process, so it must not be signalled again.
  if (ended_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
  forget_folder_names();
}

void exec_with_variable(const std::string& program, const std::vector<std::string>& words, const std::string& name,
                        const std::string& value) {
  std::vector<std::string> env;
  std::string prefix = name + "=";
  // The prefix includes the "=", so setting PATH leaves PATHEXT alone.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  env.push_back(prefix + value);
  std::vector<char*> envp = c_words(env);
  std::vector<std::string> copy = words;
  std::vector<char*> argv = c_words(copy);
  ::execve(program_path(program).c_str(), argv.data(), envp.data());
  throw Util::sys_error_for(program, errno);
}

}  // namespace Arch
