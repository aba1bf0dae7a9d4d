// Backup sets: the copies of files before the program overwrites them, and the
// list of recorded names an uninstallation reads; the commands run at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/output.h"

namespace Util {

struct Backup_state {
  std::optional<std::string> backup_directory;  // the current set's folder
  std::unique_ptr<FileOut> backup_list;         // the current set's list file
  std::unordered_set<std::string> recorded_names;
  // Upper-cased last components of the names recorded in the set, with their counts.
  std::unordered_map<std::string, int> component_counts;
  // Commands run at the end of the run, in order.
  std::vector<std::string> exit_commands;
  void reset();
};
extern Backup_state backup_state;

std::string backup_key(std::string_view name);
void start_backup_set(const std::string& root, int number);
void record_for_backup(const std::string& name);
void forget_backup_state();
// Where the backup copy of the occurrence-th recorded file (1 for the first)
// with a given last path component lives; see backup.cpp.
std::string backup_copy_path(const std::string& directory, const std::string& component, int occurrence);

}  // namespace Util
