// The command interpreter, the environment and processes: children on pipes
// with time limits, and replacing the running program.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Arch {

// Runs a command line through /bin/sh and gives its exit status (128 + signal
// number when a signal ended it, 127 when the interpreter cannot start).
int run_command(const std::string& command);

// The text as one word for /bin/sh.
std::string shell_quote(std::string_view text);

// The path of the running executable.
std::string self_path(const std::string& argv0);

// A command line with its paths in the platform's separator: the backslashes
// of Windows paths become "/" (the shell would take them for escapes), and
// "/" stays.
std::string system_separators(std::string_view command);

// A leading VIEW, in any letter case, becomes the platform's document opener.
std::string view_command(const std::string& command);

// Environment variable, empty when absent.
std::string getenv_or_empty(const char* name);
// Environment variable, nothing when absent.
std::optional<std::string> getenv_optional(const char* name);

// The path that starts a program: a name without a folder is taken in the
// current folder, as the Windows loader does, never searched for in PATH.
std::string program_path(const std::string& name);

// A program started with its standard input, output and error on three new
// pipes, in a process group of its own so that a kill also reaches the
// processes it starts. A child still running when the object goes is killed;
// every child is reaped.
class Child {
 public:
  // words[0] is the program name the child sees. Fails with Sys_error when the
  // program cannot be started.
  Child(const std::string& program, const std::vector<std::string>& words);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  // The first line of the child's standard output without its line end, cut
  // at max_length bytes. Nothing when the output ends before any byte or no
  // whole line arrives within the limit.
  std::optional<std::string> first_line(std::chrono::milliseconds limit, std::size_t max_length);
  // Closes this side's ends of the three pipes; failures are ignored.
  void close_pipes();
  // Waits for the child to end, at most for the limit, then kills it; true
  // when it ended by itself.
  bool wait(std::chrono::milliseconds limit);
  void kill();

 private:
  int pid_ = -1;
  int to_child_ = -1, from_child_ = -1, errors_from_child_ = -1;
  bool ended_ = false;
};

// Replaces the running program by another, run with the words and the current
// environment plus NAME=VALUE (replacing an earlier NAME). Returns only by
// failing with Sys_error.
[[noreturn]] void exec_with_variable(const std::string& program, const std::vector<std::string>& words,
                                     const std::string& name, const std::string& value);

}  // namespace Arch
