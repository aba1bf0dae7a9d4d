// Helpers of the game-layer tests: capturing what the program prints.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/util.h"
#include "test_support.h"

namespace GameTest {

// Captures standard output written through the program's own stream.
class CaptureStdout {
 public:
  CaptureStdout() {
    std::fflush(stdout);
    Util::standard_output().flush();
    saved_ = ::dup(1);
    file_ = dir_ / "stdout";
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~CaptureStdout() {
    if (saved_ >= 0) finish();
  }
  std::string finish() {
    Util::standard_output().flush();
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
    return TestSupport::read_file(file_);
  }

 private:
  TestSupport::TempDir dir_;
  std::string file_;
  int saved_ = -1;
};

// Opens a log for the duration; finish gives what was logged (LF line ends).
class CaptureLog {
 public:
  CaptureLog() { Util::open_log_file(dir_ / "test.log"); }
  ~CaptureLog() { Util::close_log(); }
  std::string finish() {
    Util::close_log();
    return Util::text_mode_input(TestSupport::read_file(dir_ / "test.log"));
  }

 private:
  TestSupport::TempDir dir_;
};

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace GameTest
