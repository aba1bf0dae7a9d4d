// Helpers for the dialogue tests: little-endian byte building, captured
// standard output and log text.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/util.h"
#include "test_support.h"

namespace DialogTest {

inline std::string le32(std::int64_t v) {
  auto u = static_cast<std::uint32_t>(v);
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xff);
  return b;
}

inline std::string le16(int v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

// Removes the CR of every CR LF pair (text-mode output).
inline std::string lf_only(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// Everything written to file descriptor 1 while alive.
class CaptureStdout {
 public:
  CaptureStdout() {
    Util::standard_output().flush();
    std::fflush(stdout);
    saved_ = ::dup(1);
    file_ = dir_ / "stdout";
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~CaptureStdout() { restore(); }
  std::string finish() {
    restore();
    return TestSupport::read_file(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    Util::standard_output().flush();
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
  }
  TestSupport::TempDir dir_;
  std::string file_;
  int saved_ = -1;
};

// A log file open while alive; finish() closes it and gives its text with LF line ends.
class CaptureLog {
 public:
  CaptureLog() { Util::open_log_file(dir_ / "test.log"); }
  ~CaptureLog() {
    if (open_) Util::close_log();
  }
  std::string finish() {
    if (open_) Util::close_log();
    open_ = false;
    return lf_only(TestSupport::read_file(dir_ / "test.log"));
  }

 private:
  TestSupport::TempDir dir_;
  bool open_ = true;
};

}  // namespace DialogTest
