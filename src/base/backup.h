// Backup sets: what a component writes waits in its set's folder until the
// component commits, and then the files it replaced are kept there; the
// commands run at the end of the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/arch_paths.h"
#include "base/output.h"

namespace Util {

// One file a component writes: where its new bytes wait, and what the
// target was when the component first wrote it.
struct staged_file {
  std::string target;    // the name as the program wrote it
  bool existed = false;  // the target was a regular file then
  long long size = 0;    // its size and digest then
  std::string digest;
  long long new_size = 0;  // the size of the bytes written last
  bool removed = false;    // the set removes the target instead (a later write undoes that)
  bool operator==(const staged_file&) const = default;
};

struct Backup_state {
  std::optional<std::string> backup_directory;  // the current set's folder
  std::string disk_directory;                   // the same on disk, as made
  std::string working_folder;                   // where relative names start, while a set is open
  // The files written while the set is open, in the order first written.
  std::vector<staged_file> staged;
  std::unordered_map<std::string, std::size_t> staged_by_key;  // backup_key of the target -> place
  // Commands run at the end of the run, in order.
  std::vector<std::string> exit_commands;
  // While no set is open (--backup): where a file written with backup has
  // its old bytes copied before it is replaced, once per file; the copies
  // made, by backup_key of the target, and their names taken.
  std::optional<std::string> copy_folder;
  std::unordered_map<std::string, std::string> copied;
  std::unordered_set<std::string> copy_names;  // upper case
  void reset();
};
extern Backup_state backup_state;

std::string backup_key(std::string_view name);

// The set of component `number` in ROOT/N: the folder made with its parents,
// what an earlier set left there removed; from now on every file written with
// backup waits in it.
void start_backup_set(const std::string& root, int number);
// The staged file the next bytes of a target go to, its path on disk; the
// target is recorded the first time.
std::string stage_for_output(const std::string& name);
// The target removed when the set commits, recorded the first time as a
// write is, and any bytes staged for it dropped; until the commit, reads find
// no such file.
void stage_removal(const std::string& name);
// Whether the set removes the file.
bool staged_removal(std::string_view name);
// The same for a target not yet staged, with what its resolution found.
std::string stage_for_output(const std::string& name, const Arch::Disk_status& target);
// The staged file of a target staged before (whether or not it was written).
std::optional<std::string> staged_before(std::string_view name);
// Where a file the set wrote waits, for those who read it before the commit.
std::optional<std::string> staged_name(std::string_view name);
// The names of the new files the set wrote into a folder, which is not yet
// there to be listed.
std::vector<std::string> staged_names_in(const std::string& folder);
// The set is closed: writes go straight to their targets again.
void forget_backup_state();
// Without a set, a file about to be written with backup: its bytes copied
// into the copy folder the first time, when it has any, under its last path
// component (NAME.2, NAME.3 for later files of that name).
void copy_before_overwrite(const std::string& name);
// The copy folder forgotten with the copies it holds.
void forget_copy_folder();

// The place of the k-th staged file (1 for the first) and of the original it
// replaced, in a set's folder.
std::string staged_path(const std::string& folder, std::size_t k);
std::string original_path(const std::string& folder, std::size_t k);

// Each original moved into the set's folder and each staged file into its
// target's place, renamed, not copied. Repeatable: what was moved already is
// left as it is.
void move_into_place(const std::string& folder, const std::vector<staged_file>& files);
// The targets given back, newest first: an original moved back, a created
// file removed. Repeatable. Fails, for the first file it cannot give back,
// with a message; the files given back before stay so.
void restore_originals(const std::string& folder, const std::vector<staged_file>& files);
// The staged files and originals left in a set's folder removed.
void clear_set_folder(const std::string& folder);

}  // namespace Util
