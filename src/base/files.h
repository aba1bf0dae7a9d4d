// Whole files, names, directory listings, and files opened for output (with a
// backup when asked).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/output.h"

namespace Util {

constexpr long long max_file_size = 16777211;

std::string read_whole_file(const std::string& name);
long long file_length(const std::string& name);
bool names_a_directory(const std::string& name);
bool file_exists(const std::string& name);  // present at all (any size)
std::pair<std::string, std::string> split_name_ext(const std::string& name);
std::string base_name(const std::string& name);  // after the last "/", "\\" or ":"
std::vector<std::string> files_in_directory(const std::string& folder);
void read_fully(std::size_t count, int fd, char* buffer, const std::string& name);
void write_fully(std::size_t count, int fd, const char* buffer, const std::string& name);

// Text read as a text-mode stream would: each CR LF pair becomes LF.
std::string text_mode_input(std::string_view raw);

// Opening for output.
std::unique_ptr<Out> open_for_output(bool backup, const std::string& name, bool binary);
std::unique_ptr<Out> open_output_with_backup(const std::string& name, bool binary);
// Opens for writing, created or emptied, as it is: no backup, a read-only mark stays.
std::unique_ptr<Out> create_file(const std::string& name, bool binary);
// Opens for appending in text or binary mode, created (0666 less the umask) when missing.
std::unique_ptr<Out> open_for_append(const std::string& name, bool binary);
// Writes a whole file opened with open_for_output.
void write_file(bool backup, const std::string& name, std::string_view contents, bool binary = true);

}  // namespace Util
