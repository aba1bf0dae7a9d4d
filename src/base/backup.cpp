// Backup sets.
//
// A set lives in the folder ROOT/N. It holds the list file "UNINSTALL.N" (one
// recorded name per line, as the caller gave it, each ended by a line feed) and
// one copy of every recorded file that existed with a size above 0 when it was
// first recorded.
//
// Copies are stored by the last path component of the recorded name. Two
// recorded names of one set may share that component (override/FOO.ITM and
// data/foo.itm); then both must stay recoverable. The rule, which the
// uninstaller follows as well: walk the list file from the top and count, for
// each name, how many names so far (itself included) have the same last
// component, compared without regard to letter case. The first such name keeps
// its copy at ROOT/N/COMPONENT, so a set without collisions has exactly one
// copy per name in its folder. The k-th (k >= 2) has its copy at
// ROOT/N/UNINSTALL.DUPk/COMPONENT. A name without a copy at its place was
// absent or empty when recorded.
#include "base/backup.h"

#include "base/arch.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"

namespace Util {

Backup_state backup_state;

void Backup_state::reset() {
  forget_backup_state();
  recorded_names.clear();
  component_counts.clear();
  exit_commands.clear();
}

// One key per file, not per spelling: separators are backslashes, a run of
// them counts as one, and "." components are dropped.
std::string backup_key(std::string_view name) {
  std::string key;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) key = "\\";
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = name.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(at, end - at);
    if (!component.empty() && component != ".") {
      if (!key.empty() && key.back() != '\\') key += '\\';
      key += component;
    }
    at = end + 1;
  }
  return upper(key.empty() ? std::string(name) : key);
}

std::string backup_copy_path(const std::string& directory, const std::string& component, int occurrence) {
  if (occurrence <= 1) return directory + "/" + component;
  return directory + "/UNINSTALL.DUP" + std::to_string(occurrence) + "/" + component;
}

void start_backup_set(const std::string& root, int number) {
  std::string folder = root + "/" + std::to_string(number);
  // The root may not exist yet either; a folder that exists already is fine.
  Arch::make_directory(root, 0777);
  Arch::make_directory(folder, 0777);
  backup_state.backup_directory = folder;
  if (backup_state.backup_list) {
    try {
      backup_state.backup_list->close();
    } catch (...) {
    }
    backup_state.backup_list.reset();
  }
  backup_state.recorded_names.clear();
  backup_state.component_counts.clear();
  std::string list_name = folder + "/UNINSTALL." + std::to_string(number);
  try {
    backup_state.backup_list = create_file(list_name, true);
    sync_folder(folder);
  } catch (const std::exception& e) {
    backup_state.backup_list.reset();
    to_console_and_log("WARNING: unable to open [%s]: %s\nWill be unable to UNINSTALL later.\n", list_name,
                       error_text(e));
  }
}

// The copy is on disk before the list names the file, and both before the
// caller replaces it: a list line without its copy would make an
// uninstallation delete a file that existed.
void record_for_backup(const std::string& name) {
  std::string key = backup_key(name);
  if (backup_state.recorded_names.count(key)) return;
  std::string component = base_name(name);
  int occurrence = backup_state.component_counts[upper(component)] + 1;
  if (backup_state.backup_directory && file_length(name) > 0) {
    std::string target = backup_copy_path(*backup_state.backup_directory, component, occurrence);
    if (occurrence > 1) Arch::make_directory(backup_copy_path(*backup_state.backup_directory, "", occurrence), 0777);
    std::string contents = read_whole_file(name);
    Write_options durable;
    durable.durable = true;
    write_whole_file(target, contents, durable);
    to_log_or_console("[%s] backed up to [%s]\n", name, target);
  }
  backup_state.recorded_names.insert(key);
  backup_state.component_counts[upper(component)] = occurrence;
  if (backup_state.backup_list) {
    backup_state.backup_list->write(name);
    backup_state.backup_list->write("\n");
    backup_state.backup_list->sync();
  }
}

void forget_backup_state() {
  if (backup_state.backup_list) {
    try {
      backup_state.backup_list->close();
    } catch (...) {
    }
    backup_state.backup_list.reset();
  }
  backup_state.backup_directory.reset();
}

}  // namespace Util
