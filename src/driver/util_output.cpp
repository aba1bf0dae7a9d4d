// Failures and their texts, formatting, output streams, console and log.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "driver/arch.h"
#include "driver/util.h"

namespace Util {

// ---------------------------------------------------------------------------
// Failures

namespace {
// Gives the kind alone when there are no values, otherwise the kind with its values in
// parentheses: kind K with the text a"b and the number 3 becomes K("a\"b", 3).
std::string render_error(const std::string& kind, const std::vector<ErrValue>& values) {
  std::string out = kind;
  if (values.empty()) return out;
  out += '(';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    const ErrValue& v = values[i];
    switch (v.kind) {
      case ErrValue::Kind::Text: out += quote_literal(v.text); break;
      case ErrValue::Kind::Int: out += std::to_string(v.number); break;
      case ErrValue::Kind::Other: out += '_'; break;
    }
  }
  out += ')';
  return out;
}
}  // namespace

// text_ is rendered from the members because the parameters have been moved from by then. Members
// are initialized in declaration order, so kind_ and values_ must stay declared before text_.
Error::Error(std::string kind, std::vector<ErrValue> values)
    : kind_(std::move(kind)), values_(std::move(values)), text_(render_error(kind_, values_)) {}

const std::string& Error::message() const {
  static const std::string empty;
  for (const auto& v : values_)
    if (v.kind == ErrValue::Kind::Text) return v.text;
  return empty;
}

Sys_error sys_error_for(const std::string& name, int err) {
  return Sys_error(name + ": " + std::strerror(err));
}

std::string quote_literal(std::string_view text) {
  std::string out = "\"";
  // Bytes are read as unsigned so that one above 127 prints as its own value below, not as a huge
  // number made from a negative char.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      default:
        if (c < 32 || c > 126) {
          char buf[8];
          // The escape is three decimal digits, not octal: byte 7 gives \007 and byte 200 gives
          // \200.
          std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string error_text(const std::exception& e) {
  if (auto* err = dynamic_cast<const Error*>(&e)) return err->text();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  if (dynamic_cast<const std::length_error*>(&e)) return "Out of memory";
  if (dynamic_cast<const std::out_of_range*>(&e)) return Invalid_argument(e.what()).text();
  return Failure(e.what()).text();
}

std::string error_text(std::exception_ptr e) {
  try {
    // Rethrowing recovers the type behind the pointer. A null pointer must not be rethrown, so it
    // falls through to the underscore, which also stands for exceptions outside std::exception.
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return error_text(ex);
  } catch (...) {
    return "_";
  }
  return "_";
}

// ---------------------------------------------------------------------------
// Formatting

long long FmtArg::as_int() const {
  switch (kind_) {
    case Kind::Double: return static_cast<long long>(d_);
    case Kind::Str: return 0;
    default: return i_;
  }
}

double FmtArg::as_double() const { return kind_ == Kind::Double ? d_ : static_cast<double>(as_int()); }

std::string FmtArg::as_string() const {
  switch (kind_) {
    case Kind::Str: return std::string(s_);
    case Kind::Bool: return i_ ? "true" : "false";
    case Kind::Char: return std::string(1, static_cast<char>(i_));
    case Kind::Double: return std::to_string(d_);
    case Kind::Int: return std::to_string(i_);
  }
  return {};
}

namespace {
// A width of zero or less adds nothing, and text longer than the width is kept whole: ab at width
// 5 gets three spaces, before it or, with left, after it.
void pad_text(std::string& out, std::string_view s, bool left, int width) {
  std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (!left && s.size() < w) out.append(w - s.size(), ' ');
  out.append(s);
  if (left && s.size() < w) out.append(w - s.size(), ' ');
}
}  // namespace

// Works like printf, but each argument carries its kind, so one that does not match its conversion
// is converted instead of misread. Missing arguments count as 0, false, a space or empty text, and
// surplus ones are ignored.
std::string vformat(const char* fmt, std::span<const FmtArg> args) {
  std::string out;
  std::size_t next = 0;
  auto take = [&]() -> const FmtArg* { return next < args.size() ? &args[next++] : nullptr; };
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Remembers the percent sign so that an unfinished or unknown directive can be copied out as
    // written.
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      continue;
    }
    std::string flags;
    while (*p && std::strchr("-+ #0", *p)) flags += *p++;
    // -1 means not given, which differs from an explicit 0: %.0s prints nothing, while %s prints
    // the whole text. Digits build up from the left, so 12 is read as 1, then 1 * 10 + 2.
    int width = -1, precision = -1;
    if (*p == '*') {
      const FmtArg* a = take();
      width = a ? static_cast<int>(a->as_int()) : 0;
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') width = (width < 0 ? 0 : width * 10) + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      precision = 0;
      if (*p == '*') {
        const FmtArg* a = take();
        precision = a ? static_cast<int>(a->as_int()) : 0;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
      }
    }
    while (*p && std::strchr("hlLqjzt", *p)) ++p;
    // Length modifiers were skipped above because integers are passed on as long long whatever the
    // format says.
    char conv = *p;
    // The format ended inside a directive. Leaving the loop here matters, since its ++p would step
    // past the terminator.
    if (!conv) {
      out.append(start);
      break;
    }
    // Taken before the conversion is looked at, so an unknown letter uses up an argument as well.
    const FmtArg* a = take();
    bool left = flags.find('-') != std::string::npos;
    // Rebuilds the directive for snprintf with stars replaced by their numbers and without the
    // length modifiers: %-*ld with width 5 becomes %-5lld.
    std::string conversion = "%" + flags;
    if (width >= 0) conversion += std::to_string(width);
    if (precision >= 0) {
      conversion += '.';
      conversion += std::to_string(precision);
    }
    char buf[512];
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        // Text under an integer conversion is printed as text, with only the width and the minus
        // flag applied.
        if (a && a->kind() == FmtArg::Kind::Str) {
          pad_text(out, a->as_string(), left, width);
          break;
        }
        long long v = a ? a->as_int() : 0;
        conversion += "ll";
        conversion += conv;
        // The other conversions expect an unsigned argument, so -1 under %x prints as
        // ffffffffffffffff.
        if (conv == 'd' || conv == 'i')
          std::snprintf(buf, sizeof buf, conversion.c_str(), v);
        else
          std::snprintf(buf, sizeof buf, conversion.c_str(), static_cast<unsigned long long>(v));
        out += buf;
        break;
      }
      case 'c': {
        char c = a ? static_cast<char>(a->kind() == FmtArg::Kind::Str ? a->as_string().c_str()[0] : a->as_int()) : ' ';
        pad_text(out, std::string_view(&c, 1), left, width);
        break;
      }
      case 's':
      case 'S': {
        std::string s = a ? a->as_string() : std::string();
        std::string_view v(s);
        if (precision >= 0 && static_cast<std::size_t>(precision) < v.size()) v = v.substr(0, precision);
        pad_text(out, v, left, width);
        break;
      }
      case 'b':
      case 'B': {
        std::string s = a ? (a->as_int() ? "true" : "false") : "false";
        pad_text(out, s, left, width);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        conversion += conv;
        std::snprintf(buf, sizeof buf, conversion.c_str(), a ? a->as_double() : 0.0);
        out += buf;
        break;
      }
      default:
        out.append(start, p + 1);
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Output streams

void Out::write(std::string_view s) {
  if (!text_mode_) {
    put(s);
    return;
  }
  // In text mode each newline becomes CR LF: a, newline, b reaches put in three calls, as a, CR LF
  // and b.
  std::size_t from = 0;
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
  if (fd_ < 0) throw Sys_error("Bad file descriptor");
  // Flushing first keeps the bytes in order and the buffer within 65536 bytes. It also means the
  // buffer is empty when a larger piece is written directly below.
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
  // The buffer and, when owned, the descriptor are given up before the write, so that after a
  // failure a second close, such as the one from the destructor, does not write the same bytes
  // again.
  pending.swap(buffer_);
  int fd = fd_;
  if (owns_) fd_ = -1;
  if (!pending.empty()) write_fully(pending.size(), fd, pending.data(), name_);
  if (owns_) {
    if (::close(fd) != 0) throw sys_error_for(name_, errno);
  }
}

Out& standard_output() {
  static FileOut out(1, "<stdout>", false, false);
  return out;
}

Out& standard_error() {
  static FileOut err(2, "<stderr>", false, false);
  return err;
}

// ---------------------------------------------------------------------------
// Console and log

std::unique_ptr<Out> current_log;
std::string current_log_name;
std::vector<std::string> command_line;

namespace {
void to_stdout(std::string_view msg) {
  Out& o = standard_output();
  o.write(msg);
  // Flushed message by message, so that text appears at once and does not wait for a full buffer.
  o.flush();
}
void to_log(std::string_view msg) {
  current_log->write(msg);
  current_log->flush();
}
}  // namespace

void console_and_log_text(std::string_view msg) {
  to_stdout(msg);
  if (current_log) to_log(msg);
}

void log_or_console_text(std::string_view msg) {
  if (current_log)
    to_log(msg);
  else
    to_stdout(msg);
}

void log_only_text(std::string_view msg) {
  if (current_log) to_log(msg);
}

void open_log_file(const std::string& name) {
  std::unique_ptr<Out> log;
  try {
    // The new log is created before the old one is touched, so a failure leaves the old log in
    // use.
    log = create_file(name, false);
  } catch (const std::exception& e) {
    to_stdout(format("WARNING: unable to open log file [%s]: %s", name, error_text(e)));
    return;
  }
  if (current_log) {
    // The earlier log receives nothing more; keep it open so nothing is lost.
    try {
      current_log->flush();
    } catch (...) {
    }
    static std::vector<std::unique_ptr<Out>> retired;
    retired.push_back(std::move(current_log));
  }
  // Must come before the header lines, which are meant for the new log.
  current_log = std::move(log);
  current_log_name = name;
  to_log_only("Tarko v %s Log\n\n", version);
  for (const auto& w : command_line) to_log_only(" %s", w);
  to_log_only("\n");
}

void close_log() {
  if (!current_log) return;
  // A failed write or close is ignored, and the log is dropped all the same.
  try {
    current_log->close();
  } catch (...) {
  }
  current_log.reset();
}

}  // namespace Util
