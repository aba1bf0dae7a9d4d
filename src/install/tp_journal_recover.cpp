// Finishing what a killed run left: the steps of its journal, innermost first,
// then the components it had removed for the time being.
#include <sys/stat.h>
#include <unistd.h>

#include "base/arch.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "install/tp_journal.h"
#include "install/tp_log.h"

namespace Tp {

namespace {

// Pending string tables waiting for their rename, by place in the step.
constexpr int max_pending_tables = 2;

// Removes the temporary files killed writes left in a folder and the folders
// below it (links are not followed). Only this program names files so.
void remove_temporaries_below(const std::string& disk_folder, int depth) {
  std::optional<std::vector<std::string>> entries = Arch::list_directory(disk_folder);
  if (!entries || depth > 64) return;
  for (const std::string& entry : *entries) {
    if (entry == "." || entry == "..") continue;
    std::string path = disk_folder == "." ? entry : disk_folder + "/" + entry;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) remove_temporaries_below(path, depth + 1);
    else if (S_ISREG(st.st_mode) && Util::is_temporary_name(entry)) Arch::remove_file(path);
  }
}

// After an undoing, a component's backup folder holds nothing it needs: what
// is left is a copy written before its list line, or a write cut short.
void clear_backup_folder(const std::string& folder) {
  std::string disk = Arch::disk_path(folder);
  std::optional<std::vector<std::string>> entries = Arch::list_directory(folder);
  if (!entries) return;
  for (const std::string& entry : *entries) {
    if (entry == "." || entry == "..") continue;
    std::string path = disk + "/" + entry;
    if (Util::upper(entry).rfind("UNINSTALL.DUP", 0) == 0 && Util::names_a_directory(path)) {
      if (std::optional<std::vector<std::string>> inner = Arch::list_directory(path))
        for (const std::string& e : *inner)
          if (e != "." && e != "..") Arch::remove_file(path + "/" + e);
      Arch::remove_directory(path);
    } else if (!Util::names_a_directory(path)) {
      Arch::remove_file(path);
    }
  }
  Util::sync_folder(disk);
}

std::optional<tp_file> parsed(const hooks& driver, const std::string& file) {
  try {
    return driver.parse_tp2(file);
  } catch (...) {
    Util::to_console_and_log("WARNING: [%s] cannot be read (%s): its uninstall commands are not run\n", file,
                             Util::error_text(std::current_exception()));
    return std::nullopt;
  }
}

// Undoes a backup set again from the start, when its list is still there, and
// runs the component's uninstall commands when its TP2 file can be read.
void undo_again(const hooks& driver, const journal_step& step, const std::string& tp2, bool interactive) {
  std::string list = backup_list_name(step.folder, step.component);
  if (Util::file_exists(list)) {
    std::optional<tp_file> record = parsed(driver, tp2);
    try {
      int count = undo_backup_set(step.folder, step.component, step.file);
      Util::to_console_and_log("Uninstalled    %d files for [%s] component %d.\n", count, step.file,
                               step.component);
    } catch (...) {
      Util::to_console_and_log("Error Uninstalling [%s] component %d:\n%s\n", step.file, step.component,
                               Util::error_text(std::current_exception()));
      throw;
    }
    if (record) run_uninstall_commands(*record, step.component, interactive);
  }
  clear_backup_folder(step.folder);
}

void finish_step(const hooks& driver, const journal_step& step) {
  std::size_t place = journal.steps.size() - 1;
  switch (step.kind) {
    case step_kind::Save_tables:
      Util::to_console_and_log("Saving the string tables of the last component installed\n");
      rename_pending_tables(step);
      for (const auto& rename : step.renames) state.restored_paths.push_back(rename.second);
      break;
    case step_kind::Uninstall: {
      Util::to_console_and_log("Finishing the removal of [%s] component %d\n", step.file, step.component);
      std::string tp2 = step.file;
      try {
        tp2 = find_tp2(step.file);
      } catch (...) {
      }
      undo_again(driver, step, tp2, step.interactive);
      state.the_log[step.entry].state = step.after;
      break;
    }
    case step_kind::Install:
      Util::to_console_and_log("Rolling back the unfinished installation of [%s] component %d\n", step.file,
                               step.component);
      undo_again(driver, step, step.file, false);
      break;
  }
  end_step(place);
}

// The pending string tables no step names any more, and the temporary files
// of killed writes; with `everywhere` in the whole game folder, else beside
// the install log only.
void remove_leftovers(bool everywhere) {
  for (int k = 1; k <= max_pending_tables; ++k)
    Arch::remove_file(Arch::disk_path(Util::format("Tarko.pending.%d", k)));
  if (everywhere) {
    remove_temporaries_below(".", 0);
    return;
  }
  std::optional<std::vector<std::string>> entries = Arch::list_directory(".");
  if (!entries) return;
  for (const std::string& entry : *entries)
    if (Util::is_temporary_name(entry) && !Util::names_a_directory(entry)) Arch::remove_file(entry);
}

}  // namespace

void finish_interrupted(Load::game& game, const hooks& driver) {
  if (!Util::file_exists(journal_name)) {
    // A run killed while writing its first journal, or its last log, left at
    // most a temporary file beside them.
    remove_leftovers(false);
    return;
  }
  Util::to_console_and_log(
      "\nWARNING: An installation in this folder was interrupted. What it left unfinished is finished or undone "
      "first, from [%s].\n",
      journal_name);
  try {
    parse_journal(Util::read_whole_file(journal_name), state.the_log, journal.steps);
  } catch (...) {
    Util::to_console_and_log("ERROR: the interrupted installation cannot be finished: %s\n",
                             Util::error_text(std::current_exception()));
    throw;
  }
  journal.on_disk = true;
  while (!journal.steps.empty()) finish_step(driver, journal.steps.back());
  remove_leftovers(true);
  // The tables loaded at the start may be older than those on disk now.
  read_back_string_tables(driver);
  reinstall_pass(game, driver);
  save_log();
  remove_journal();
  Util::to_console_and_log("The interrupted installation is finished; [%s] lists what is installed.\n", log_name);
}

}  // namespace Tp
