// Readable names of effect numbers (opcodes 0 to 319).
#pragma once

#include <string>
#include <string_view>

namespace Eff_table {

constexpr long long effect_count = 320;

// Fails for an opcode outside 0 to 319.
std::string effect_name(long long opcode);

}  // namespace Eff_table
