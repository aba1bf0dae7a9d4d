// Output streams, the console and the log.
#include "base/output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output_file.h"

namespace Util {

// Sends text through one path: write turns line ends where text mode asks for it, put collects the
// bytes, and flush or close hands them to the descriptor. The console and log functions choose
// among such streams by two globals, console_state and log_state, and flush after each message, so
// that it is handed on before the program continues.
void Out::write(std::string_view s) {
  if (!text_mode_) {
    put(s);
    return;
  }
  std::size_t from = 0;
  // "a\nb" is put as "a", CR LF, "b". A CR already before the line feed is not noticed, so callers
  // pass bare line feeds.
  while (from < s.size()) {
    std::size_t nl = s.find('\n', from);
    if (nl == std::string_view::npos) {
      put(s.substr(from));
      break;
    }
    put(s.substr(from, nl - from));
    put("\r\n");
    from = nl + 1;
  }
}

FileOut::FileOut(int fd, std::string name, bool text_mode, bool owns)
    : Out(text_mode), fd_(fd), name_(std::move(name)), owns_(owns) {}

FileOut::~FileOut() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; callers that care close explicitly.
  }
}

void FileOut::put(std::string_view raw) {
  // After an owning close a write fails here instead of staying in a buffer that nobody writes
  // out.
  if (fd_ < 0) throw Sys_error("Bad file descriptor");
  // Earlier bytes go out first, which keeps the order when a large piece bypasses the buffer
  // below. Exactly 65536 bytes still fit.
  if (buffer_.size() + raw.size() > 65536) flush();
  if (raw.size() > 65536) {
    write_fully(raw.size(), fd_, raw.data(), name_);
    return;
  }
  buffer_.append(raw);
}

void FileOut::flush() {
  if (fd_ < 0 || buffer_.empty()) return;
  try {
    write_fully(buffer_.size(), fd_, buffer_.data(), name_);
  } catch (...) {
    buffer_.clear();  // what could not be written is not retried on close
    throw;
  }
  buffer_.clear();
}

void FileOut::close() {
  if (fd_ < 0) return;
  std::string pending;
  // Emptied before the write, so that a failed write is not repeated by the destructor's close.
  pending.swap(buffer_);
  int fd = fd_;
  // Makes a second close do nothing. A stream that does not own its descriptor keeps it and stays
  // usable.
  if (owns_) fd_ = -1;
  if (!pending.empty()) write_fully(pending.size(), fd, pending.data(), name_);
  if (owns_) {
    if (::close(fd) != 0) throw sys_error_for(name_, errno);
  }
}

void FileOut::sync() {
  flush();
  // EINVAL comes from descriptors that cannot be synced, such as pipes, and is no failure.
  if (fd_ >= 0 && ::fdatasync(fd_) != 0 && errno != EINVAL) throw sys_error_for(name_, errno);
}

Console_state console_state;

Out& standard_output() {
  if (console_state.stand_in) return *console_state.stand_in;
  static FileOut out(1, "<stdout>", false, false);
  return out;
}

Out& standard_error() {
  if (console_state.stand_in) return *console_state.stand_in;
  static FileOut err(2, "<stderr>", false, false);
  return err;
}

// ---------------------------------------------------------------------------
// Console and log

Log_state log_state;

void Log_state::reset() {
  close_log();
  // close_log leaves the name in place.
  current_log_name.clear();
}

namespace {
void to_stdout(std::string_view msg) {
  Out& o = standard_output();
  o.write(msg);
  o.flush();
}
// Needs an open log; the callers check for one.
void to_log(std::string_view msg) {
  log_state.current_log->write(msg);
  log_state.current_log->flush();
}
}  // namespace

bool is_alarm(std::string_view msg) {
  // For a message of line feeds only, the search gives npos; min makes that the size, since substr
  // would throw beyond it.
  std::string_view first = msg.substr(std::min(msg.find_first_not_of('\n'), msg.size()));
  return first.rfind("ERROR", 0) == 0 || first.rfind("WARNING", 0) == 0 || first.rfind("FAILURE", 0) == 0;
}

void console_and_log_text(std::string_view msg) {
  // With quiet on and no log open, an ordinary message is dropped.
  if (console_state.quiet && *console_state.quiet && !is_alarm(msg)) {
    log_only_text(msg);
    return;
  }
  to_stdout(msg);
  if (log_state.current_log) to_log(msg);
}

void log_or_console_text(std::string_view msg) {
  if (log_state.current_log)
    to_log(msg);
  else
    to_stdout(msg);
}

void log_only_text(std::string_view msg) {
  if (log_state.current_log) to_log(msg);
}

void open_log_file(const std::string& name, std::string_view header) {
  std::unique_ptr<Out> log;
  try {
    // Opened before the earlier log is touched, so on failure that one stays in use.
    log = create_file(name, false);
  } catch (const std::exception& e) {
    to_stdout(format("WARNING: unable to open log file [%s]: %s", name, error_text(e)));
    return;
  }
  if (log_state.current_log) {
    // The earlier log receives nothing more; keep it open so nothing is lost.
    try {
      log_state.current_log->flush();
    } catch (...) {
    }
    static std::vector<std::unique_ptr<Out>> retired;
    retired.push_back(std::move(log_state.current_log));
  }
  log_state.current_log = std::move(log);
  log_state.current_log_name = name;
  log_only_text(header);
}

void close_log() {
  if (!log_state.current_log) return;
  try {
    log_state.current_log->close();
  } catch (...) {
  }
  // Done even if closing failed, so later messages find no log.
  log_state.current_log.reset();
}

}  // namespace Util
