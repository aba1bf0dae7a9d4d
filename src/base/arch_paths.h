// The platform layer (Linux): paths of game and mod files on a case-sensitive
// file system, and directory listings.
#pragma once

#include <sys/stat.h>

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

// The same for a file about to be written, with what the resolution saw.
struct Output_path {
  std::string disk;
  // Nothing of that name in any letter case: disk is a new file's. folder is
  // then the status of its folder, read and compared with the folder's index.
  bool missing = false;
  struct stat folder {};
};
Output_path resolve_output_path(std::string_view name);

// The same with the status of the file it names (links followed), taken from
// what the resolution read where it can: one system call fewer than a stat of
// its disk path, and none for a name missing from a folder whose index answers.
struct Disk_status {
  std::string disk;
  bool exists = false;
  struct stat status {};
  int error = 0;  // errno of the failed look, when it does not exist
  // Known from the resolution: whether disk is a symbolic link, and that its
  // folder is one. Otherwise (checked false) neither is known.
  bool checked = false;
  bool link = false;
  // When it does not exist and its folder's index answered: the folder's
  // status, as the resolution read it.
  bool folder_seen = false;
  struct stat folder {};
};
Disk_status disk_status(std::string_view name);

// The entries of a folder ("." and ".." first, then the names ascending as
// compared in upper case), or nothing when the folder cannot be opened.
std::optional<std::vector<std::string>> list_directory(const std::string& folder);

// Comparison of names without regard to ASCII letter case.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace Arch
