// Integers written as the option reader, the D compiler and the TP2 values
// accept them.
#pragma once

#include <optional>
#include <string_view>

namespace Util {

// An optional sign, then decimal digits or a 0x, 0o or 0b prefix (either case)
// with digits of that base; nothing when the text is not such a number or does
// not fit `bits` bits (2 to 64). A decimal value must fit the signed range; the
// other bases may use every bit, so 0xFFFFFFFF read in 32 bits is -1. A sign
// before them negates the bit pattern.
std::optional<long long> int_of_string(std::string_view text, int bits = 64);

}  // namespace Util
