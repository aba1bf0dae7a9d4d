// Backup sets: the copies of files before the program overwrites them, and the
// list of recorded names an uninstallation reads; the commands run at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/output.h"

namespace Util {

extern std::optional<std::string> backup_directory;
extern std::unique_ptr<Out> backup_list;
extern std::unordered_set<std::string> recorded_names;
extern std::vector<std::string> exit_commands;

std::string backup_key(std::string_view name);
void start_backup_set(const std::string& root, int number);
void record_for_backup(const std::string& name);
void forget_backup_state();
// Where the backup copy of the occurrence-th recorded file (1 for the first)
// with a given last path component lives; see backup.cpp.
std::string backup_copy_path(const std::string& directory, const std::string& component, int occurrence);

}  // namespace Util
