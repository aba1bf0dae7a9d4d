// Shared infrastructure: failures and their texts, formatted output and the log,
// whole-file access and backups, little-endian fields, parse contexts.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Util {

inline const std::string version = "136";
inline const std::string version_nickname = "auto-update by version#";

// ---------------------------------------------------------------------------
// Failures. Every failure carries a kind name and optional values; its error
// text is "Kind" or "Kind(v1, v2)" with text values written as quoted literals.

struct ErrValue {
  enum class Kind { Text, Int, Other };
  Kind kind = Kind::Other;
  std::string text;
  long long number = 0;
  static ErrValue of_text(std::string t) { return {Kind::Text, std::move(t), 0}; }
  static ErrValue of_int(long long n) { return {Kind::Int, {}, n}; }
  static ErrValue other() { return {Kind::Other, {}, 0}; }
};

class Error : public std::exception {
 public:
  explicit Error(std::string kind, std::vector<ErrValue> values = {});
  const std::string& kind() const { return kind_; }
  const std::vector<ErrValue>& values() const { return values_; }
  // The message of a Failure, Invalid_argument or Sys_error (first text value).
  const std::string& message() const;
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string kind_;
  std::vector<ErrValue> values_;
  std::string text_;
};

// The kinds the program raises itself; catch them by type.
struct Failure : Error {
  explicit Failure(std::string msg) : Error("Failure", {ErrValue::of_text(std::move(msg))}) {}
};
struct Not_found : Error {
  Not_found() : Error("Not_found") {}
};
struct Invalid_argument : Error {
  explicit Invalid_argument(std::string msg) : Error("Invalid_argument", {ErrValue::of_text(std::move(msg))}) {}
};
struct Sys_error : Error {
  explicit Sys_error(std::string msg) : Error("Sys_error", {ErrValue::of_text(std::move(msg))}) {}
};
struct End_of_file : Error {
  End_of_file() : Error("End_of_file") {}
};
// Raised after a parse problem has been reported.
struct Parse_error : Error {
  Parse_error() : Error("Parsing.Parse_error") {}
};
// Raised by depth guards of recursive readers instead of exhausting the stack.
struct Stack_overflow : Error {
  Stack_overflow() : Error("Stack overflow") {}
};

// "Sys_error" for a failed file operation: "NAME: reason".
Sys_error sys_error_for(const std::string& name, int err);

// A text as a quoted literal with backslash escapes and \ddd for other bytes.
std::string quote_literal(std::string_view text);

// The printable error text of any caught failure.
std::string error_text(const std::exception& e);
std::string error_text(std::exception_ptr e);

// ---------------------------------------------------------------------------
// Formatting. Formats are always literals of the program (checked at compile
// time), so user text can never act as a format.

class Fmt {
 public:
  template <std::size_t N>
  consteval Fmt(const char (&s)[N]) : text_(s) {}
  const char* text() const { return text_; }

 private:
  const char* text_;
};

class FmtArg {
 public:
  enum class Kind { Int, Double, Str, Bool, Char };
  FmtArg(int v) : kind_(Kind::Int), i_(v) {}
  FmtArg(long v) : kind_(Kind::Int), i_(v) {}
  FmtArg(long long v) : kind_(Kind::Int), i_(v) {}
  FmtArg(unsigned v) : kind_(Kind::Int), i_(v) {}
  FmtArg(unsigned long v) : kind_(Kind::Int), i_(static_cast<long long>(v)) {}
  FmtArg(unsigned long long v) : kind_(Kind::Int), i_(static_cast<long long>(v)) {}
  FmtArg(double v) : kind_(Kind::Double), d_(v) {}
  FmtArg(bool v) : kind_(Kind::Bool), i_(v) {}
  FmtArg(char v) : kind_(Kind::Char), i_(static_cast<unsigned char>(v)) {}
  FmtArg(const char* v) : kind_(Kind::Str), s_(v ? v : "") {}
  FmtArg(const std::string& v) : kind_(Kind::Str), s_(v) {}
  FmtArg(std::string_view v) : kind_(Kind::Str), s_(v) {}
  Kind kind() const { return kind_; }
  long long as_int() const;
  double as_double() const;
  std::string as_string() const;

 private:
  Kind kind_;
  long long i_ = 0;
  double d_ = 0;
  std::string_view s_;
};

std::string vformat(const char* fmt, std::span<const FmtArg> args);

template <class... A>
std::string format(Fmt f, const A&... a) {
  const FmtArg args[] = {FmtArg(a)..., FmtArg(0)};
  return vformat(f.text(), std::span<const FmtArg>(args, sizeof...(A)));
}

// ---------------------------------------------------------------------------
// Output streams. Text mode writes each line feed as CR LF; binary mode writes
// bytes unchanged.

class Out {
 public:
  explicit Out(bool text_mode) : text_mode_(text_mode) {}
  virtual ~Out() = default;
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void write(std::string_view s);
  template <class... A>
  void print(Fmt f, const A&... a) { write(format(f, a...)); }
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

Out& standard_output();
Out& standard_error();

// ---------------------------------------------------------------------------
// Console and log.

extern std::unique_ptr<Out> current_log;
extern std::string current_log_name;
extern std::vector<std::string> command_line;  // every word, the program path first

void console_and_log_text(std::string_view msg);
void log_or_console_text(std::string_view msg);
void log_only_text(std::string_view msg);

template <class... A>
void to_console_and_log(Fmt f, const A&... a) { console_and_log_text(format(f, a...)); }
template <class... A>
void to_log_or_console(Fmt f, const A&... a) { log_or_console_text(format(f, a...)); }
template <class... A>
void to_log_only(Fmt f, const A&... a) { log_only_text(format(f, a...)); }

void open_log_file(const std::string& name);
void close_log();

// ---------------------------------------------------------------------------
// Files.

constexpr long long max_file_size = 16777211;

std::string read_whole_file(const std::string& name);
long long file_length(const std::string& name);
bool names_a_directory(const std::string& name);
bool file_exists(const std::string& name);  // present at all (any size)
std::pair<std::string, std::string> split_name_ext(const std::string& name);
std::string base_name(const std::string& name);  // after the last "/", "\\" or ":"
std::string upper(std::string_view s);
std::string lower(std::string_view s);
std::vector<std::string> files_in_directory(const std::string& folder);
void read_fully(std::size_t count, int fd, char* buffer, const std::string& name);
void write_fully(std::size_t count, int fd, const char* buffer, const std::string& name);

// Text read as a text-mode stream would: each CR LF pair becomes LF.
std::string text_mode_input(std::string_view raw);

// Opening for output and backups.
std::unique_ptr<Out> open_for_output(bool backup, const std::string& name, bool binary);
std::unique_ptr<Out> open_output_with_backup(const std::string& name, bool binary);
// Opens for writing, created or emptied, as it is: no backup, a read-only mark stays.
std::unique_ptr<Out> create_file(const std::string& name, bool binary);
// Opens for appending in text or binary mode, created (0666 less the umask) when missing.
std::unique_ptr<Out> open_for_append(const std::string& name, bool binary);
// Writes a whole file opened with open_for_output.
void write_file(bool backup, const std::string& name, std::string_view contents, bool binary = true);

extern std::optional<std::string> backup_directory;
extern std::unique_ptr<Out> backup_list;
extern std::unordered_set<std::string> recorded_names;
extern std::vector<std::string> exit_commands;

std::string backup_key(std::string_view name);
void start_backup_set(const std::string& root, int number);
void record_for_backup(const std::string& name);
void forget_backup_state();
// Where the backup copy of the occurrence-th recorded file (1 for the first)
// with a given last path component lives; see util_backup.cpp.
std::string backup_copy_path(const std::string& directory, const std::string& component, int occurrence);

// ---------------------------------------------------------------------------
// Little-endian fields. Program integers are 31 bits wide (bit 31 is dropped on
// reading and written as 0); the *32 accessors use all 32 bits.

std::int32_t get_int32(std::string_view buf, long long off);
long long get_int(std::string_view buf, long long off);
int get_short(std::string_view buf, long long off);
int get_byte(std::string_view buf, long long off);
int signed_byte(int value);
std::string get_cstring(std::string_view buf, long long off, long long length);
std::string int32_bytes(std::int32_t value);
std::string int_bytes(long long value);
std::string short_bytes(long long value);
std::string pad_to(std::string_view text, std::size_t n);
void put_int(std::string& buf, long long off, long long value);
void put_int32(std::string& buf, long long off, std::int32_t value);
void put_short(std::string& buf, long long off, long long value);
void put_byte(std::string& buf, long long off, int value);
void put_resref(std::string& buf, long long off, std::string_view text);
// Unsigned 32-bit field, and appenders for binary writers.
std::uint32_t get_u32(std::string_view buf, std::size_t off);
void append_u16(std::string& out, std::uint32_t v);
void append_u32(std::string& out, std::uint32_t v);

// ---------------------------------------------------------------------------
// Token streams and parse contexts.

// The lexers' reader over an in-memory buffer: a read position and the span of
// the current (last consumed) token.
class TokenStream {
 public:
  explicit TokenStream(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  std::size_t pos() const { return pos_; }
  std::size_t size() const { return text_.size(); }
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t remaining() const { return text_.size() - pos_; }
  // Byte at pos + k, or -1 past the end.
  int peek(std::size_t k = 0) const {
    return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : -1;
  }
  // Consumes n bytes (bounded by the end) as the current token.
  std::string_view take(std::size_t n);
  std::string_view token() const { return std::string_view(text_).substr(tok_begin_, tok_end_ - tok_begin_); }
  std::size_t token_length() const { return tok_end_ - tok_begin_; }
  std::size_t token_begin() const { return tok_begin_; }
  void seek(std::size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  std::size_t tok_begin_ = 0;
  std::size_t tok_end_ = 0;
};

struct InputPosition {
  int line = 1;
  int column = 0;
  int token_width = 0;
  std::string file_name;
  TokenStream* tokens = nullptr;
  bool warning_only = false;
  std::unique_ptr<TokenStream> owned;  // the stream this context was started with
};

extern std::vector<std::unique_ptr<InputPosition>> position_stack;

void enter_input(const std::string& file_name, std::unique_ptr<TokenStream> tokens);
void leave_input();
InputPosition& current_input();

TokenStream& tokens_from_text(const std::string& name, std::string text);
TokenStream& tokens_from_file(const std::string& name);  // text mode read of a file
TokenStream& tokens_from_inner_text(const std::string& name, std::string text);

void advance(TokenStream& ts);
void new_line();
void tab_stop();
void advance_over_text(TokenStream& ts);

[[noreturn]] void report_parse_problem(std::string_view kind, std::string_view message);
[[noreturn]] void report_lexer_problem(std::string_view message);
[[noreturn]] void report_grammar_problem(std::string_view message);

long long checked_int(std::string_view text);
std::string strip_delimiters(std::string_view text);

// Leaves the top context when it goes out of scope (normal or failure path).
class InputGuard {
 public:
  InputGuard() = default;
  ~InputGuard() { if (active_) leave_input(); }
  void release() { if (active_) { active_ = false; leave_input(); } }
  InputGuard(const InputGuard&) = delete;
  InputGuard& operator=(const InputGuard&) = delete;

 private:
  bool active_ = true;
};

// Pops contexts until the stack holds depth of them.
void unwind_inputs(std::size_t depth);
// The second report of a failed whole-input parse (empty kind word).
void report_failed_parse(const std::string& err);

}  // namespace Util
