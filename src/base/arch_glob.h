// Wildcard expansion of file patterns.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Arch {

// What a caller knows better than the disk: files that count as there though
// not yet written to the disk, and files on it that count as gone.
struct Glob_overlay {
  // The names of files to list in a folder besides the disk's. The folder is
  // spelled as in the pattern, with its separator at the end ("" for the
  // current folder); a name the disk has in any letter case is listed once.
  std::function<std::vector<std::string>(const std::string& folder)> added;
  // Whether a file on the disk, by the path the expansion built, counts as gone.
  std::function<bool(const std::string& path)> removed;
};

// Calls back once for each existing file matching a wildcard pattern ("*",
// "?", letter case ignored; "\\" and "/" separate folders; a component "**"
// stands for zero or more folder levels), in ascending byte order within each
// folder and depth first. A pattern without wildcards is passed on unchanged,
// whether or not the file exists. A path reaching the platform's length limit,
// or a ".." component after a wildcard, fails with Failure. The overlay's
// files are matched as the disk's are.
void glob(const std::string& pattern, const std::function<void(const std::string&)>& callback,
          const Glob_overlay& overlay = {});

// Whether a file name matches one wildcard component, ignoring letter case.
bool wildcard_match(std::string_view component, std::string_view name);

}  // namespace Arch
