// Formatting: formats are always literals of the program (checked at compile
// time), so user text can never act as a format; letter case of texts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace Util {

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

// ASCII letters only; other bytes are kept.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

}  // namespace Util
