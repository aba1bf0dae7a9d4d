// Wildcard expansion of file patterns.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Arch {

// Calls back once for each existing file matching a wildcard pattern ("*",
// "?", letter case ignored; "\\" and "/" separate folders; a component "**"
// stands for zero or more folder levels), in ascending byte order within each
// folder and depth first. A pattern without wildcards is passed on unchanged,
// whether or not the file exists. A path reaching the platform's length limit,
// or a ".." component after a wildcard, fails with Failure.
void glob(const std::string& pattern, const std::function<void(const std::string&)>& callback);

// Whether a file name matches one wildcard component, ignoring letter case.
bool wildcard_match(std::string_view component, std::string_view name);

}  // namespace Arch
