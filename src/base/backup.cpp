// Backup sets.
//
// A set lives in the folder ROOT/N. While its component installs, every file
// it writes with backup goes to "new.K" there (K counts the files in the order
// first written), and the program's later reads of that file read new.K: the
// game's files are untouched until the commit. The commit moves each file the
// component replaced to "old.K" and each new.K into its target's place, by
// renames within one file system, so that committing costs no copy and the
// set holds the replaced files and nothing more. What the set must know to
// do that again, or to undo it, is the caller's record (the list of
// staged_file, which the installer keeps in the set's list file).
#include "base/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/arch_files.h"
#include "base/arch_paths.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/md5.h"
#include "base/output.h"
#include "base/output_file.h"

namespace Util {

Backup_state backup_state;

void Backup_state::reset() {
  forget_backup_state();
  forget_copy_folder();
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

namespace {

// One key per file whether it is named from the working folder or from the
// root, as the game's folder is when it was given so.
std::string staging_key(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return backup_key(name);
  return backup_key(backup_state.working_folder + "/" + std::string(name));
}

}  // namespace

std::string staged_path(const std::string& folder, std::size_t k) { return folder + "/new." + std::to_string(k); }
std::string original_path(const std::string& folder, std::size_t k) { return folder + "/old." + std::to_string(k); }

namespace {

// The folder and the folders above it, as far as they are missing.
void make_folders(const std::string& folder) {
  std::string disk = Arch::disk_path(folder);
  if (names_a_directory(disk)) return;
  for (std::size_t at = disk.find('/', 1); at != std::string::npos; at = disk.find('/', at + 1))
    Arch::make_directory(disk.substr(0, at), 0777);
  if (!Arch::make_directory(disk, 0777) && !names_a_directory(disk)) throw sys_error_for(folder, errno);
}

bool is_set_file(const std::string& entry) {
  for (const char* stem : {"new.", "old."}) {
    std::string_view s(stem);
    if (entry.size() > s.size() && entry.compare(0, s.size(), s) == 0 &&
        entry.find_first_not_of("0123456789", s.size()) == std::string::npos)
      return true;
  }
  return false;
}

// A link is replaced through what it points to, so the link stays.
std::string through_links(const std::string& disk) {
  struct stat st;
  if (::lstat(disk.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return disk;
  char resolved[PATH_MAX];
  return ::realpath(disk.c_str(), resolved) ? std::string(resolved) : disk;
}

// Moves a file; across file systems it is copied whole and the source removed.
// to_folder, when given, is the status of the arriving folder just read.
void move_file(const std::string& from_disk, const std::string& to_disk, const std::string& name,
               const struct stat* to_folder = nullptr) {
  if (Arch::rename_file(from_disk, to_disk, to_folder) == 0) return;
  if (errno != EXDEV) throw sys_error_for(name, errno);
  Write_options durable;
  durable.durable = true;
  write_whole_file(to_disk, read_whole_file(from_disk), durable);
  if (Arch::remove_file(from_disk) != 0) throw sys_error_for(name, errno);
}

bool regular_file(const std::string& disk, struct stat& st) {
  return ::stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The set's own files are named as the program made them: no other spelling
// is looked for.
bool own_file_exists(const std::string& disk) {
  struct stat st;
  return ::lstat(disk.c_str(), &st) == 0;
}

// A copy cut short or changed since it was kept would put wrong bytes back:
// it must be what the target was when the set first wrote it.
void check_copy(const std::string& copy, const struct stat& st, const staged_file& f) {
  if (static_cast<long long>(st.st_size) != f.size)
    throw Failure(format("the backup copy of [%s] is damaged: [%s] has %d bytes, not %d", f.target, copy,
                         static_cast<long long>(st.st_size), f.size));
  if (md5_of_file(copy) != f.digest)
    throw Failure(format("the backup copy of [%s] is damaged: [%s] has other bytes than were kept", f.target, copy));
}

}  // namespace

void clear_set_folder(const std::string& folder) {
  std::string disk = Arch::disk_path(folder);
  std::optional<std::vector<std::string>> entries = Arch::list_directory(disk);
  if (!entries) return;
  for (const std::string& entry : *entries)
    if (is_set_file(entry)) Arch::remove_file(disk + "/" + entry);
}

void start_backup_set(const std::string& root, int number) {
  forget_backup_state();
  std::string folder = root + "/" + std::to_string(number);
  // Archives of mods often drop empty folders.
  if (!names_a_directory(Arch::disk_path(root)))
    to_log_or_console("The BACKUP folder [%s] does not exist: creating it\n", root);
  make_folders(folder);
  clear_set_folder(folder);
  char here[PATH_MAX];
  backup_state.working_folder = ::getcwd(here, sizeof here) ? here : ".";
  backup_state.backup_directory = folder;
  backup_state.disk_directory = Arch::disk_path(folder);
  Arch::set_own_folder(backup_state.disk_directory);
}

namespace {

// The target's place in the set's list (from 0), recorded as it is now the
// first time: with what its resolution found, when the caller has it.
std::size_t staged_place(const std::string& name, const Arch::Disk_status* target) {
  std::string key = staging_key(name);
  if (auto it = backup_state.staged_by_key.find(key); it != backup_state.staged_by_key.end()) return it->second;
  staged_file f;
  f.target = name;
  if (target && target->checked && !target->link) {
    if (target->exists && S_ISREG(target->status.st_mode)) {
      f.existed = true;
      f.size = static_cast<long long>(target->status.st_size);
      f.digest = md5_of_file(target->disk);
    }
  } else {
    std::string disk = through_links(target ? target->disk : Arch::disk_path(name));
    struct stat st;
    if (regular_file(disk, st)) {
      f.existed = true;
      f.size = static_cast<long long>(st.st_size);
      f.digest = md5_of_file(disk);
    }
  }
  backup_state.staged.push_back(std::move(f));
  backup_state.staged_by_key.emplace(std::move(key), backup_state.staged.size() - 1);
  return backup_state.staged.size() - 1;
}

std::string stage(const std::string& name, const Arch::Disk_status* target) {
  std::size_t place = staged_place(name, target);
  backup_state.staged[place].removed = false;
  return staged_path(backup_state.disk_directory, place + 1);
}

}  // namespace

std::string stage_for_output(const std::string& name) { return stage(name, nullptr); }

std::string stage_for_output(const std::string& name, const Arch::Disk_status& target) { return stage(name, &target); }

void stage_removal(const std::string& name) {
  std::size_t place = staged_place(name, nullptr);
  backup_state.staged[place].removed = true;
  std::string staged = staged_path(backup_state.disk_directory, place + 1);
  if (Arch::remove_file(staged) != 0 && errno != ENOENT) throw sys_error_for(name, errno);
}

bool staged_removal(std::string_view name) {
  if (backup_state.staged.empty()) return false;
  auto it = backup_state.staged_by_key.find(staging_key(name));
  return it != backup_state.staged_by_key.end() && backup_state.staged[it->second].removed;
}

std::optional<std::string> staged_before(std::string_view name) {
  if (backup_state.staged.empty()) return std::nullopt;
  auto it = backup_state.staged_by_key.find(staging_key(name));
  if (it == backup_state.staged_by_key.end()) return std::nullopt;
  return staged_path(backup_state.disk_directory, it->second + 1);
}

std::optional<std::string> staged_name(std::string_view name) {
  if (backup_state.staged.empty()) return std::nullopt;
  auto it = backup_state.staged_by_key.find(staging_key(name));
  if (it == backup_state.staged_by_key.end()) return std::nullopt;
  std::string path = staged_path(backup_state.disk_directory, it->second + 1);
  // A file whose writing failed before its first bytes is not there yet.
  if (!own_file_exists(path)) return std::nullopt;
  return path;
}

std::vector<std::string> staged_names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (backup_state.staged.empty()) return names;
  std::string key = staging_key(folder);
  for (const staged_file& f : backup_state.staged) {
    if (f.existed || f.removed) continue;  // listed where it is, or gone
    std::string target = staging_key(f.target);
    std::size_t cut = target.rfind('\\');
    if (cut != std::string::npos && target.compare(0, cut, key) == 0 && cut == key.size())
      names.push_back(base_name(f.target));
  }
  return names;
}

void forget_backup_state() {
  backup_state.backup_directory.reset();
  backup_state.disk_directory.clear();
  backup_state.staged.clear();
  backup_state.staged_by_key.clear();
}

void copy_before_overwrite(const std::string& name) {
  if (!backup_state.copy_folder) return;
  std::string key = backup_key(name);
  if (backup_state.copied.count(key)) return;
  // A file this run made, written again, is not an original.
  if (file_length(name) <= 0) {
    backup_state.copied.emplace(std::move(key), std::string());
    return;
  }
  const std::string& folder = *backup_state.copy_folder;
  std::string component = base_name(name);
  std::string copy_name = component;
  for (int k = 2; backup_state.copy_names.count(upper(copy_name)); ++k) copy_name = component + "." + std::to_string(k);
  make_folders(folder);
  std::string copy = folder + "/" + copy_name;
  Write_options durable;
  durable.durable = true;
  write_whole_file(copy, read_whole_file(name), durable);
  to_log_or_console("[%s] backed up to [%s]\n", name, copy);
  backup_state.copy_names.insert(upper(copy_name));
  backup_state.copied.emplace(std::move(key), std::move(copy));
}

void forget_copy_folder() {
  backup_state.copy_folder.reset();
  backup_state.copied.clear();
  backup_state.copy_names.clear();
}

void move_into_place(const std::string& folder, const std::vector<staged_file>& files) {
  std::string disk_folder = Arch::disk_path(folder);
  for (std::size_t k = 1; k <= files.size(); ++k) {
    const staged_file& f = files[k - 1];
    std::string staged = staged_path(disk_folder, k);
    std::string original = original_path(disk_folder, k);
    struct stat st;
    if (f.removed) {
      // The original goes into the set and nothing takes its place.
      std::string target = through_links(Arch::disk_path(f.target));
      if (f.existed && regular_file(target, st) && !own_file_exists(original)) move_file(target, original, f.target);
      continue;
    }
    // One resolution tells where the target is and what it is.
    Arch::Disk_status found = Arch::disk_status(f.target);
    bool plain = found.checked && !found.link;
    std::string target = plain ? found.disk : through_links(found.disk);
    struct stat old = found.status;
    bool present = plain ? found.exists && S_ISREG(old.st_mode) : regular_file(target, old);
    if (f.existed && present) {
      if (!regular_file(staged, st)) continue;  // moved before
      if (!own_file_exists(original)) {
        move_file(target, original, f.target);
        // The new bytes take the place with the permission bits of the old.
        ::chmod(staged.c_str(), (old.st_mode & 07777) | S_IWUSR);
      }
      move_file(staged, target, f.target);
      continue;
    }
    // Nothing to keep: a staged file that is gone was moved before.
    const struct stat* seen = plain && found.folder_seen ? &found.folder : nullptr;
    if (Arch::rename_file(staged, target, seen) == 0) continue;
    if (errno == ENOENT && !own_file_exists(staged)) continue;
    move_file(staged, target, f.target);
  }
}

void restore_originals(const std::string& folder, const std::vector<staged_file>& files) {
  std::string disk_folder = Arch::disk_path(folder);
  for (std::size_t k = files.size(); k >= 1; --k) {
    const staged_file& f = files[k - 1];
    std::string target = through_links(Arch::disk_path(f.target));
    if (!f.existed) {
      to_log_or_console("  Deleting [%s] (to restore original game condition)\n", f.target);
      if (Arch::remove_file(target) != 0 && errno != ENOENT)
        throw Failure(format("cannot delete [%s]: %s", f.target, sys_error_for(f.target, errno).text()));
      continue;
    }
    std::string original = original_path(disk_folder, k);
    struct stat st;
    if (regular_file(original, st)) {
      check_copy(original, st, f);
      to_log_or_console("  Restoring backed-up [%s]\n", original);
      move_file(original, target, f.target);
      continue;
    }
    // Put back before, by a run that was cut short.
    struct stat now;
    if (regular_file(target, now) && static_cast<long long>(now.st_size) == f.size && md5_of_file(target) == f.digest)
      continue;
    throw Failure(format("the backup copy of [%s] is missing: [%s]", f.target, original));
  }
}

}  // namespace Util
