// Token streams and parse contexts: the position kept while a source is read,
// and the common report of a lexer or grammar problem.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Util {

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

struct Parse_state {
  std::vector<std::unique_ptr<InputPosition>> position_stack;  // the innermost last
  void reset() { position_stack.clear(); }
};
extern Parse_state parse_state;

void enter_input(const std::string& file_name, std::unique_ptr<TokenStream> tokens);
void leave_input();
InputPosition& current_input();

TokenStream& tokens_from_text(const std::string& name, std::string text);
TokenStream& tokens_from_file(const std::string& name);         // text mode read of a file
TokenStream& tokens_from_binary_file(const std::string& name);  // its bytes as they are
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
  ~InputGuard() {
    if (active_) leave_input();
  }
  void release() {
    if (active_) {
      active_ = false;
      leave_input();
    }
  }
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
