// Integers as text: a sign, then decimal, hexadecimal, octal or binary digits.
#include "base/int_text.h"

#include <climits>

namespace Arg {

std::optional<long long> int_of_string(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  unsigned base = 10;
  if (i + 1 < t.size() && t[i] == '0') {
    char p = t[i + 1];
    if (p == 'x' || p == 'X') base = 16;
    else if (p == 'o' || p == 'O') base = 8;
    else if (p == 'b' || p == 'B') base = 2;
    if (base != 10) i += 2;
  }
  if (i >= t.size()) return std::nullopt;
  unsigned long long v = 0;
  // Decimal values must fit a signed 64-bit integer; other bases may use all 64 bits.
  unsigned long long limit = base == 10 ? static_cast<unsigned long long>(LLONG_MAX) + (negative ? 1 : 0) : ULLONG_MAX;
  for (; i < t.size(); ++i) {
    char c = t[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    if (v > (limit - d) / base) return std::nullopt;
    v = v * base + d;
  }
  long long r = static_cast<long long>(v);
  return negative ? static_cast<long long>(0ULL - v) : r;
}

}  // namespace Arg
