// Helpers shared by the tests: temporary folders, files, running the tarko binary.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// A fresh folder under the system's temporary directory, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& contents);  // creates folders
std::string read_file(const std::string& path);
bool exists(const std::string& path);

using Tree = std::map<std::string, std::string>;  // every file under a folder: path -> bytes
Tree tree_of(const std::string& folder);
// The paths in which two trees differ, a line each, for failure messages.
std::string differences(const Tree& got, const Tree& want);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the built tarko binary in a folder with the given words and standard
// input. env holds NAME=VALUE settings to add and NAME entries to remove;
// argv0 is the program path the run sees as word 0 ("tarko" by default).
RunResult run_tarko(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "",
                    const std::vector<std::string>& env = {}, const std::string& argv0 = "");

// The same for any program (a copy of tarko in a scratch folder, say).
RunResult run_program(const std::string& program, const std::string& cwd, const std::vector<std::string>& args,
                      const std::string& input = "", const std::vector<std::string>& env = {},
                      const std::string& argv0 = "");

std::string tarko_binary();

// Limits a run is held to: a largest file size (RLIMIT_FSIZE, with SIGXFSZ
// ignored so that a write beyond it fails instead of ending the process), and
// the file permissions honoured even when the tests run as root.
struct Limits {
  long long file_size = -1;  // none
  bool honour_permissions = false;
};
// Applies the limits to the calling process (a child, about to run what is tested).
// False when they cannot be had.
bool apply_limits(const Limits& limits);
RunResult run_tarko_limited(const std::string& cwd, const std::vector<std::string>& args, const Limits& limits,
                            const std::string& input = "");
// Runs fn in a child process held to the limits; its result is the child's exit
// code (fn's result), 125 when the limits cannot be had.
int in_limited_child(const Limits& limits, int (*fn)(void*), void* arg);

// The names in a folder and below it, each with its bytes: a picture to compare
// before and after a run.
std::vector<std::pair<std::string, std::string>> folder_picture(const std::string& folder);

// Everything written to file descriptor 1 while alive (the program's own
// stream and stdio alike); finish() stops capturing and gives it.
class CaptureStdout {
 public:
  CaptureStdout();
  ~CaptureStdout();
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;
  std::string finish();

 private:
  void restore();
  TempDir dir_;
  std::string file_;
  int saved_ = -1;
};

// A log file open while alive; finish() closes it and gives its text with LF line ends.
class CaptureLog {
 public:
  CaptureLog();
  ~CaptureLog();
  CaptureLog(const CaptureLog&) = delete;
  CaptureLog& operator=(const CaptureLog&) = delete;
  std::string finish();

 private:
  TempDir dir_;
  bool open_ = true;
};

// What was printed on standard output while fn ran.
template <class F>
std::string stdout_of(F&& fn) {
  CaptureStdout cap;
  fn();
  return cap.finish();
}

// The error text of fn's failure ("(no failure)" when it succeeds) and what it printed.
template <class F>
std::pair<std::string, std::string> failure_of(F&& fn);

// Removes the CR of every CR LF pair (text-mode output).
std::string lf_only(const std::string& s);

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the current directory for a test's duration.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir);
  ~ChangeDir();

 private:
  std::string old_;
};

std::string error_text_of_current();

template <class F>
std::pair<std::string, std::string> failure_of(F&& fn) {
  CaptureStdout cap;
  std::string err = "(no failure)";
  try {
    fn();
  } catch (...) {
    err = error_text_of_current();
  }
  return {err, cap.finish()};
}

}  // namespace TestSupport
