// Integers as text: a sign, then decimal, hexadecimal, octal or binary digits.
#include "base/int_text.h"

#include <cstdint>

namespace Util {

std::optional<long long> int_of_string(std::string_view t, int bits) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  unsigned base = 10;
  if (i + 1 < t.size() && t[i] == '0') {
    char p = t[i + 1];
    if (p == 'x' || p == 'X')
      base = 16;
    else if (p == 'o' || p == 'O')
      base = 8;
    else if (p == 'b' || p == 'B')
      base = 2;
    if (base != 10) i += 2;
  }
  if (i >= t.size()) return std::nullopt;
  const std::uint64_t all = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  const std::uint64_t sign_bit = std::uint64_t{1} << (bits - 1);
  const std::uint64_t limit = base == 10 ? (negative ? sign_bit : sign_bit - 1) : all;
  std::uint64_t v = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (d >= base) return std::nullopt;
    if (v > (limit - d) / base) return std::nullopt;
    v = v * base + d;
  }
  // Keep the low `bits` bits of the (negated) pattern, then widen it with its sign.
  std::uint64_t pattern = (negative ? 0 - v : v) & all;
  if (pattern & sign_bit) pattern |= ~all;
  return static_cast<long long>(pattern);
}

}  // namespace Util
