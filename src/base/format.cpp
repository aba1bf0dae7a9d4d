// Formatting of program texts with printf-style conversions.
#include "base/format.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Util {


// Walks a format once, copying plain characters and taking arguments from left to right. Numbers
// are printed by snprintf from a conversion rebuilt out of the parsed parts, while texts,
// characters and booleans are padded here. An argument carries its own kind, so the letter in the
// format need not match it: the accessors convert, and a missing argument reads as zero, a space
// or an empty text.
long long FmtArg::as_int() const {
  switch (kind_) {
    // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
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
    // Has six decimals: 1.5 gives "1.500000".
    case Kind::Double: return std::to_string(d_);
    case Kind::Int: return std::to_string(i_);
  }
  return {};
}

namespace {
// A width of -1 or 0 pads nothing, and text longer than the width is kept whole. Width 5 puts two
// spaces before "abc", or after it when left is set.
void pad_text(std::string& out, std::string_view s, bool left, int width) {
  std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (!left && s.size() < w) out.append(w - s.size(), ' ');
  out.append(s);
  if (left && s.size() < w) out.append(w - s.size(), ' ');
}
}  // namespace

std::string vformat(const char* fmt, std::span<const FmtArg> args) {
  std::string out;
  std::size_t next = 0;
  auto take = [&]() -> const FmtArg* { return next < args.size() ? &args[next++] : nullptr; };
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Kept so that an unknown or unfinished conversion can be copied out as written.
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      continue;
    }
    std::string flags;
    while (*p && std::strchr("-+ #0", *p)) flags += *p++;
    // -1 means not given, which differs from 0: "%.0f" prints no decimals, "%f" prints six.
    int width = -1, precision = -1;
    if (*p == '*') {
      // The width takes its argument before the value does: "%*d" with 5 and 42 prints 42 in five
      // columns.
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
    char conv = *p;
    // The format ended inside a conversion, as in "50%". Leaving the loop here matters, since its
    // step would move p past the terminator.
    if (!conv) {
      out.append(start);
      break;
    }
    // Taken before the letter is looked at, so an unknown conversion uses up an argument too.
    const FmtArg* a = take();
    bool left = flags.find('-') != std::string::npos;
    std::string conversion = "%" + flags;
    if (width >= 0) conversion += std::to_string(width);
    if (precision >= 0) {
      conversion += '.';
      conversion += std::to_string(precision);
    }
    // Only numbers go through this buffer; snprintf cuts one at 511 characters.
    char buf[512];
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        // A text given to a number conversion is printed as text, not as 0.
        if (a && a->kind() == FmtArg::Kind::Str) {
          pad_text(out, a->as_string(), left, width);
          break;
        }
        long long v = a ? a->as_int() : 0;
        // Length letters in the format were skipped; the value is a long long whatever its first
        // type, so "%ld" becomes "%lld".
        conversion += "ll";
        conversion += conv;
        if (conv == 'd' || conv == 'i')
          // NOLINTNEXTLINE(cert-err33-c): the buffer holds the program's own conversions
          std::snprintf(buf, sizeof buf, conversion.c_str(), v);
        else
          // NOLINTNEXTLINE(cert-err33-c): the buffer holds the program's own conversions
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
        // The cut comes before the padding: "%5.3s" with "abcdef" gives two spaces and "abc".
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
        // NOLINTNEXTLINE(cert-err33-c): the buffer holds the program's own conversions
        std::snprintf(buf, sizeof buf, conversion.c_str(), a ? a->as_double() : 0.0);
        out += buf;
        break;
      }
      default: out.append(start, p + 1); break;
    }
  }
  return out;
}

// Compares byte ranges instead of calling toupper, so the locale has no effect.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace Util
