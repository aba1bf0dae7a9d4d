// Files replaced whole or not at all: each is written beside its target under
// a temporary name and renamed over it once complete.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Main {

// Writes the new contents through write (given the temporary file's
// descriptor), then renames the file into place; on any failure the temporary
// file is removed and the target is left as it was. An existing target keeps
// its permissions, made writable by its owner as for any output; a new one
// gets new_mode less the umask.
void replace_file(const std::string& target, unsigned new_mode, const std::function<void(int fd)>& write);

void replace_file_contents(const std::string& target, std::string_view contents);

}  // namespace Main
