// Encoded text resources: some games ship IDS and 2DA files combined with a
// fixed 64-byte key behind two 0xFF bytes.
#pragma once

#include <string>
#include <string_view>

namespace Xor {

bool is_encrypted(std::string_view bytes);
// The body without its two marker bytes, combined with the key.
std::string decrypt(std::string_view bytes);

}  // namespace Xor
