// DELETE and MOVE. With backup, a removal waits in the component's backup set
// like its writes: the game's file goes when the component commits, the set
// keeps it, and a rollback or an uninstallation gives it back. A move is the
// source's removal and a write of its bytes to the destination. Without
// backup (+), a file the component has not written or removed goes on disk at
// once; one it has waits in the set already, so the change waits there too,
// or the commit would bring it back (and lose the original kept for it).
#include "install/tp_action_common.h"

#include <cerrno>

#include "base/arch_files.h"
#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "install/var.h"

namespace Tp {

namespace {

bool set_open() { return Util::backup_state.backup_directory.has_value(); }

// Whether the set has written or removed the file: what the component sees
// of it waits there for the commit.
bool in_set(const std::string& name) { return set_open() && Util::staged_before(name).has_value(); }

// Without a set, the file goes now (copied first with backup).
void remove_now(const std::string& name, bool backup) {
  if (backup) Util::copy_before_overwrite(name);
  if (Arch::remove_file(Arch::disk_path(name)) != 0) throw Util::sys_error_for(name, errno);
}

void remove_file(const std::string& name, bool backup) {
  if ((backup && set_open()) || in_set(name))
    Util::stage_removal(name);
  else
    remove_now(name, backup);
}

// An existing folder as destination receives the file under its own name.
std::string final_destination(const std::string& source, const std::string& destination) {
  if (!Util::names_a_directory(destination)) return destination;
  if (!destination.empty() && (destination.back() == '/' || destination.back() == '\\'))
    return destination + Util::base_name(source);
  return destination + "/" + Util::base_name(source);
}

void move_file(const std::string& source, const std::string& target, bool backup) {
  bool staged_source = (backup && set_open()) || in_set(source);
  if (staged_source) {
    // The source first: a destination that is the source keeps its bytes. A
    // target the bytes of the set go to is the set's too.
    std::string contents = Util::read_whole_file(source);
    Util::stage_removal(source);
    write_result(target, contents, true);
    return;
  }
  if (in_set(target)) {
    // A file of the game onto one the set has: the set gets its bytes, then it goes.
    write_result(target, Util::read_whole_file(source), true);
    remove_now(source, false);
    return;
  }
  if (backup) {
    Util::copy_before_overwrite(source);
    Util::copy_before_overwrite(target);
  }
  if (Arch::rename_file(Arch::disk_path(source), Arch::disk_path(target)) == 0) return;
  write_result(target, Util::read_whole_file(source), false);
  remove_now(source, false);
}

}  // namespace

void run_delete(const Delete& action) {
  announce(Util::format("Deleting %d file(s) ...\n", action.files.size()));
  for (const std::string& written : action.files) {
    std::string name = Var::substitute_vars(written);
    if (Util::names_a_directory(name)) {
      announce(Util::format("WARNING: DELETE does not remove directory [%s]\n", name));
    } else if (!Util::file_exists(name)) {
      Util::to_log_only("[%s] not present, not deleted\n", name);
    } else {
      remove_file(name, action.backup);
      Util::to_log_or_console("Deleted [%s]\n", name);
    }
  }
}

void run_move(const Move& action) {
  announce(Util::format("Moving %d file(s) ...\n", action.files.size()));
  for (const auto& [written_source, written_destination] : action.files) {
    std::string source = Var::substitute_vars(written_source);
    std::string target = final_destination(source, Var::substitute_vars(written_destination));
    try {
      move_file(source, target, action.backup);
    } catch (const Util::Error& e) {
      Util::to_console_and_log("ERROR: MOVE ~%s~ ~%s~ FAILED: %s\n", source, target, e.text());
      throw Util::Failure(e.text());
    }
    Util::to_log_or_console("Moved [%s] to [%s]\n", source, target);
  }
}

}  // namespace Tp
