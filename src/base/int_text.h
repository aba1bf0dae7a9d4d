// Integers written as the option reader and the D compiler accept them.
#pragma once

#include <optional>
#include <string_view>

namespace Arg {

// An optional sign, then decimal digits or a 0x, 0o or 0b prefix (either case)
// with digits of that base; nothing when the text is not such a number or does
// not fit 64 bits.
std::optional<long long> int_of_string(std::string_view text);

}  // namespace Arg
