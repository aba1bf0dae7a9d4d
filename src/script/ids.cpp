// The names of IDS parameter types and the 32-bit integers of IDS and script
// text.
#include "script/ids.h"

namespace Ids {

const char* string_of_type(arg_kind kind) {
  switch (kind) {
    case arg_kind::Object: return "object";
    case arg_kind::Action: return "action";
    case arg_kind::Point: return "point";
    case arg_kind::String: return "string";
    case arg_kind::Integer: return "integer";
  }
  return "object";
}

namespace {
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than either base, so the caller's range test rejects the character.
  return 99;
}
}  // namespace

std::optional<std::int32_t> int32_of_text(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  unsigned base = 10;
  if (i + 1 < text.size() && text[i] == '0' && text[i + 1] == 'x') {
    base = 16;
    i += 2;
  }
  // Catches the empty text, a lone "-" and a bare "0x".
  if (i >= text.size()) return std::nullopt;
  // Hexadecimal may use all 32 bits; decimal must fit the signed range.
  std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    int d = digit_value(text[i]);
    if (d >= static_cast<int>(base)) return std::nullopt;
    v = v * base + static_cast<unsigned>(d);
    // Testing after every digit also keeps the 64-bit total from overflowing on long input.
    if (v > limit) return std::nullopt;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(v);
  // Unsigned negation is defined even for 0x80000000, which yields -2147483648.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

}  // namespace Ids
