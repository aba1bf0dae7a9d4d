// The platform layer (Linux): paths of game and mod files on a case-sensitive
// file system, directory listings, the command interpreter, wildcard expansion.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Arch {

// Maps a game or mod path to the file on disk. "\\" separates components like
// "/"; a component that does not exist as written is matched without regard to
// letter case (exact match first). Components that match nothing are kept as
// written, so a new file is created with its name as given inside the resolved
// folder, and an existing file of another case is found and written in place.
std::string disk_path(std::string_view name);

// The entries of a folder ("." and ".." first, then the names ascending as
// compared in upper case), or nothing when the folder cannot be opened.
std::optional<std::vector<std::string>> list_directory(const std::string& folder);

// Comparison of names without regard to ASCII letter case.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Creates a folder; false when that fails (for example because it exists).
bool make_directory(const std::string& name, unsigned mode);

// Runs a command line through /bin/sh and gives its exit status (128 + signal
// number when a signal ended it, 127 when the interpreter cannot start).
int run_command(const std::string& command);

// The text as one word for /bin/sh.
std::string shell_quote(std::string_view text);

// The path of the running executable.
std::string self_path(const std::string& argv0);

// Paths converted to the platform's separator; Linux keeps forward slashes.
std::string slashes_to_backslashes(std::string_view text);

// A leading VIEW, in any letter case, becomes the platform's document opener.
std::string view_command(const std::string& command);

// Calls back once for each existing file matching a wildcard pattern ("*",
// "?", letter case ignored; "\\" and "/" separate folders; a component "**"
// stands for zero or more folder levels), in ascending byte order within each
// folder and depth first. A pattern without wildcards is passed on unchanged,
// whether or not the file exists. A path reaching the platform's length limit,
// or a ".." component after a wildcard, fails with Failure.
void glob(const std::string& pattern, const std::function<void(const std::string&)>& callback);

// Whether a file name matches one wildcard component, ignoring letter case.
bool wildcard_match(std::string_view component, std::string_view name);

// Environment variable, empty when absent.
std::string getenv_or_empty(const char* name);

}  // namespace Arch
