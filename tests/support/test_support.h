// Helpers shared by the tests: temporary folders, files, running the tarko binary.
#pragma once

#include <string>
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

std::string tarko_binary();

// Keeps the current directory for a test's duration.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir);
  ~ChangeDir();

 private:
  std::string old_;
};

}  // namespace TestSupport
