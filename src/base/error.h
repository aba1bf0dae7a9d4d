// Failures: every failure carries a kind name and optional values; its error
// text is "Kind" or "Kind(v1, v2)" with text values written as quoted literals.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Util {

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
// Raised after a parse problem has been reported. Where it was and what it
// was stay with it, for a caller that tells the user how to mend the input
// (none of it is part of the error text).
struct Parse_error : Error {
  Parse_error() : Error("Parsing.Parse_error") {}
  int line = 0, column = 0;  // of the token it stopped at, both from 1; 0: not known
  std::string near;          // that token's text
  std::string problem;       // the report's message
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
std::string error_text(const std::exception_ptr& e);

}  // namespace Util
