// Output streams (text mode writes each line feed as CR LF, binary mode writes
// bytes unchanged), the console and the log.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/format.h"

namespace Util {

class Out {
 public:
  explicit Out(bool text_mode) : text_mode_(text_mode) {}
  virtual ~Out() = default;
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void write(std::string_view s);
  template <class... A>
  void print(Fmt f, const A&... a) {
    write(format(f, a...));
  }
  virtual void flush() {}
  virtual void close() {}
  bool text_mode() const { return text_mode_; }

 protected:
  virtual void put(std::string_view raw) = 0;

 private:
  bool text_mode_;
};

// A stream over a file descriptor with its own buffer.
class FileOut : public Out {
 public:
  FileOut(int fd, std::string name, bool text_mode, bool owns);
  ~FileOut() override;
  void flush() override;
  void close() override;
  // Flushes, then waits until the bytes are on disk.
  void sync();
  const std::string& name() const { return name_; }

 protected:
  void put(std::string_view raw) override;

 private:
  int fd_;
  std::string name_;
  bool owns_;
  std::string buffer_;
};

// A stream into memory.
class StringOut : public Out {
 public:
  explicit StringOut(bool text_mode = false) : Out(text_mode) {}
  const std::string& contents() const { return data_; }
  std::string take() { return std::move(data_); }

 protected:
  void put(std::string_view raw) override { data_.append(raw); }

 private:
  std::string data_;
};

// Both give the stand-in while one is set.
Out& standard_output();
Out& standard_error();

// A stream that takes the console's output in place of file descriptors 1 and
// 2, for a caller that runs the program's entries and must print nothing.
struct Console_state {
  Out* stand_in = nullptr;
  // While this points at true, console-and-log messages go to the log only,
  // except those that report an error, a warning or a failure.
  const bool* quiet = nullptr;
  void reset() { *this = Console_state(); }
};
extern Console_state console_state;

// Console and log.

struct Log_state {
  std::unique_ptr<Out> current_log;  // none until a log is opened
  std::string current_log_name;
  void reset();  // closes the log
};
extern Log_state log_state;

// Whether a message, after its leading line feeds, begins "ERROR", "WARNING" or "FAILURE".
bool is_alarm(std::string_view msg);

void console_and_log_text(std::string_view msg);
void log_or_console_text(std::string_view msg);
void log_only_text(std::string_view msg);

template <class... A>
void to_console_and_log(Fmt f, const A&... a) {
  console_and_log_text(format(f, a...));
}
template <class... A>
void to_log_or_console(Fmt f, const A&... a) {
  log_or_console_text(format(f, a...));
}
template <class... A>
void to_log_only(Fmt f, const A&... a) {
  log_only_text(format(f, a...));
}

// Opens the log; header is written into it first, as log-only detail.
void open_log_file(const std::string& name, std::string_view header);
void close_log();

}  // namespace Util
