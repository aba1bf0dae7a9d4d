// Whole files read into memory, names, directory listings, and reads and
// writes of a descriptor that finish or fail. The reads see a file an open
// backup set has staged where its target would be. Writing files is
// output_file.h.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Util {

// A bound for memory's sake, far above any game file; no file format needs one.
constexpr long long max_file_size = 1LL << 30;

std::string read_whole_file(const std::string& name);
// The size of a file about to be read whole, given its status: what is no
// regular file or too big fails, with read_whole_file's messages.
std::size_t checked_input_size(const std::string& name, const struct stat& st);
long long file_length(const std::string& name);
bool names_a_directory(const std::string& name);
bool file_exists(const std::string& name);  // present at all (any size)
std::pair<std::string, std::string> split_name_ext(const std::string& name);
std::string base_name(const std::string& name);  // after the last "/", "\\" or ":"
std::vector<std::string> files_in_directory(const std::string& folder);
// Whether a path stays inside the folder it is taken from: relative (no leading
// "/" or "\\", no drive such as "C:") and without a ".." component.
bool stays_inside(std::string_view path);
void read_fully(std::size_t count, int fd, char* buffer, const std::string& name);
void write_fully(std::size_t count, int fd, const char* buffer, const std::string& name);

// Text read as a text-mode stream would: each CR LF pair becomes LF.
std::string text_mode_input(std::string_view raw);

}  // namespace Util
