// MD5 digests (RFC 1321) as 32 lower-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace Util {

std::string md5_hex(std::string_view bytes);

// The digest of a file's whole contents, read in pieces (no size limit); a
// file that cannot be read fails with Sys_error.
std::string md5_of_file(const std::string& name);

}  // namespace Util
