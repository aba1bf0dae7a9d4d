// Parse contexts, position keeping and the common error report.
#include "base/parse_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/arch_paths.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/int_text.h"
#include "base/output.h"

namespace Util {

// Keeps a stack of input contexts, each owning a token stream and the line, column and token width
// reached in it, so that a problem can be reported where it arose. The tokens_from functions push
// a context and return its stream; a lexer then takes tokens from the stream and calls the
// position functions to keep the innermost context in step. Taking a token does not move the line
// or column by itself. Reports read the top context, print it and throw Parse_error, so contexts
// must still be on the stack when a problem is reported.
Parse_state parse_state;

std::string_view TokenStream::take(std::size_t n) {
  // Bounded by what remains rather than by comparing pos_ + n, which could wrap for a huge n. At
  // the end of the text the token is empty.
  std::size_t end = pos_ + std::min(n, text_.size() - pos_);
  tok_begin_ = pos_;
  tok_end_ = end;
  pos_ = end;
  return token();
}

void enter_input(const std::string& file_name, std::unique_ptr<TokenStream> tokens) {
  auto ctx = std::make_unique<InputPosition>();
  ctx->file_name = file_name;
  ctx->tokens = tokens.get();
  ctx->owned = std::move(tokens);
  parse_state.position_stack.push_back(std::move(ctx));
}

void leave_input() {
  // Logged rather than thrown: InputGuard calls this from its destructor, where an exception would
  // end the program.
  if (parse_state.position_stack.empty()) {
    to_console_and_log("ERROR: no current parsing context to pop!\n");
    return;
  }
  parse_state.position_stack.pop_back();
}

InputPosition& current_input() {
  if (parse_state.position_stack.empty()) {
    to_console_and_log("ERROR: no current parsing context\n");
    throw Failure("no current parsing context");
  }
  return *parse_state.position_stack.back();
}

TokenStream& tokens_from_text(const std::string& name, std::string text) {
  auto ts = std::make_unique<TokenStream>(std::move(text));
  // Taken before the move. The stream stays at its heap address, so the reference holds until its
  // context is popped.
  TokenStream& ref = *ts;
  enter_input(name, std::move(ts));
  return ref;
}

namespace {
// The bytes of a source file, bounded as every parsed input is.
std::string source_bytes(const std::string& name) {
  std::string disk = Arch::disk_path(name);
  // Without a wait for a writer when the name is a pipe, which is refused: it
  // would read as empty.
  int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw sys_error_for(name, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first, since close may change errno.
    int err = errno;
    ::close(fd);
    throw sys_error_for(name, err);
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw Failure(format("[%s] is not a regular file", name));
  }
  if (st.st_size > max_file_size) {
    ::close(fd);
    throw Failure(format("[%s] is too big to parse (max %d bytes)", name, max_file_size));
  }
  std::string raw(static_cast<std::size_t>(st.st_size), '\0');
  try {
    read_fully(raw.size(), fd, raw.data(), name);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return raw;
}
}  // namespace

TokenStream& tokens_from_file(const std::string& name) {
  return tokens_from_text(name, text_mode_input(source_bytes(name)));
}

TokenStream& tokens_from_binary_file(const std::string& name) { return tokens_from_text(name, source_bytes(name)); }

TokenStream& tokens_from_inner_text(const std::string& name, std::string text) {
  InputPosition& outer = current_input();
  int line = outer.line;
  // Back to the first column of the outer token: at column 12 after a token of width 4, the inner
  // text starts at 8.
  int column = outer.column - outer.token_width;
  TokenStream& ts = tokens_from_text(name, std::move(text));
  InputPosition& inner = *parse_state.position_stack.back();
  inner.line = line;
  inner.column = column;
  // Changes only the word printed in the report; the problem is still thrown.
  inner.warning_only = true;
  return ts;
}

void advance(TokenStream& ts) {
  InputPosition& c = current_input();
  c.tokens = &ts;
  c.token_width = static_cast<int>(ts.token_length());
  // The column ends just past the token: from 0, a token of 3 bytes gives 3, reported as columns
  // 0-2.
  c.column += c.token_width;
}

void new_line() {
  InputPosition& c = current_input();
  c.line += 1;
  c.column = 1;
  c.token_width = 0;
}

void tab_stop() {
  InputPosition& c = current_input();
  // Moves to the next multiple of 8: 3 becomes 8, and 8 becomes 16.
  c.column = c.column - (c.column % 8) + 8;
}

// For tokens that may span lines. After "ab\ncd" the line is one higher, the column 3 and the
// width 2, so a report covers only the "cd" part, columns 1-2.
void advance_over_text(TokenStream& ts) {
  InputPosition& c = current_input();
  c.tokens = &ts;
  c.token_width = 0;  // the width is this token's, not the previous one's plus this
  for (char ch : ts.token()) {
    if (ch == '\n') {
      c.line += 1;
      c.column = 1;
      c.token_width = 0;
    } else {
      c.column += 1;
      c.token_width += 1;
    }
  }
}

void report_parse_problem(std::string_view kind, std::string_view message) {
  InputPosition& c = current_input();
  // Copied, because the exception outlives the stream once the contexts are unwound.
  std::string near = c.tokens ? std::string(c.tokens->token()) : std::string();
  to_console_and_log("\n[%s] %s %s at line %d column %d-%d\nNear Text: %s\n\t%s\n", c.file_name, kind,
                     c.warning_only ? "WARNING" : "ERROR", c.line, c.column - c.token_width, c.column - 1, near,
                     message);
  Parse_error e;
  e.line = c.line;
  // Counted from 1 on every line: the report's columns start at 0 on the first.
  e.column = c.column - c.token_width + (c.line == 1 ? 1 : 0);
  e.near = near;
  e.problem = message;
  // NOLINTNEXTLINE(misc-throw-by-value-catch-by-reference): a copy of the filled-in report
  throw e;
}

void report_lexer_problem(std::string_view message) { report_parse_problem("LEXER", message); }
void report_grammar_problem(std::string_view message) { report_parse_problem("PARSE", message); }

long long checked_int(std::string_view text) {
  auto v = Util::int_of_string(text);
  // Throws, so the value below is present.
  if (!v) report_grammar_problem("Not An Integer");
  return *v;
}

std::string strip_delimiters(std::string_view text) {
  // Too short to hold two delimiters. Otherwise the first and last bytes go, whatever they are.
  if (text.size() < 2) return std::string();
  return std::string(text.substr(1, text.size() - 2));
}

void unwind_inputs(std::size_t depth) {
  while (parse_state.position_stack.size() > depth) parse_state.position_stack.pop_back();
}

void report_failed_parse(const std::string& err) {
  try {
    // Called for its printed report; the Parse_error it throws is dropped here, so that
    // parse_stream_with can rethrow the original failure.
    report_parse_problem("", err);
  } catch (const Parse_error&) {
  } catch (const Failure&) {
    // No context to report in; the ERROR line below still names the input.
  }
}

}  // namespace Util
