// Finishing what a killed run left: the steps of its journal, innermost first,
// then the components it had removed for the time being.
#include "install/tp_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/arch_files.h"
#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "install/tp_log.h"
#include "install/tp_record.h"
#include "install/tp_strings.h"
#include "strings/dc.h"

namespace Tp {

namespace {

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
    if (S_ISDIR(st.st_mode))
      remove_temporaries_below(path, depth + 1);
    else if (S_ISREG(st.st_mode) && Util::is_temporary_name(entry))
      Arch::remove_file(path);
  }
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

// What a step needs to be finished or undone is there and reads: a damaged
// journal, record or string log stops the run before anything changes.
void check_step(const journal_step& step) {
  std::string list = backup_list_name(step.folder, step.component);
  switch (step.kind) {
    case step_kind::Install: return;
    case step_kind::Uninstall:
      // Undone already: only the set's files are left to remove.
      if (state.the_log[step.entry].state == step.after) return;
      if (!Util::file_exists(list)) throw Util::Failure(Util::format("[%s] is missing", list));
      if (std::string text = Util::read_whole_file(list); is_record(text)) parse_record(list, text);
      return;
    case step_kind::Commit: {
      backup_record record = read_record(list);
      for (std::size_t k = 1; k <= record.files.size(); ++k) {
        const Util::staged_file& f = record.files[k - 1];
        if (f.removed || Util::file_exists(Util::staged_path(step.folder, k))) continue;
        // Moved already: the target has the new bytes, the original is kept.
        bool moved = Util::file_exists(f.target) && Util::file_length(f.target) == f.new_size &&
                     (!f.existed || Util::file_exists(Util::original_path(step.folder, k)));
        if (!moved)
          throw Util::Failure(Util::format("[%s] is missing: the new [%s] of [%s] component %d is lost",
                                           Util::staged_path(step.folder, k), f.target, step.file, step.component));
      }
      return;
    }
  }
}

// Puts back the files of a component whose removal was interrupted, runs its
// uninstall commands, and commits the entry's new state. Removed while
// another component installed, which did not commit, it is removed as for
// the time being: it will be put back.
void undo_again(const hooks& driver, const journal_step& step, bool within_install) {
  std::string tp2 = step.file;
  try {
    tp2 = find_tp2(step.file);
  } catch (...) {
  }
  std::optional<tp_file> record = parsed(driver, tp2);
  try {
    log_state as = within_install ? log_state::Temporarily_Uninstalled : step.after;
    int count = undo_component(step.folder, step.component, step.file, as, within_install);
    Util::to_console_and_log("Uninstalled    %d files for [%s] component %d.\n", count, step.file, step.component);
  } catch (...) {
    Util::to_console_and_log("Error Uninstalling [%s] component %d:\n%s\n", step.file, step.component,
                             Util::error_text(std::current_exception()));
    throw;
  }
  if (record) run_uninstall_commands(*record, step.component, step.interactive);
  set_entry_state(step.entry, step.after);
}

// The step is a copy: ending it frees the journal's own.
// NOLINTNEXTLINE(performance-unnecessary-value-param): ending the step frees the original
void finish_step(const hooks& driver, const journal_step step) {
  std::size_t place = state.journal.steps.size() - 1;
  std::string list = backup_list_name(step.folder, step.component);
  switch (step.kind) {
    case step_kind::Commit: {
      Util::to_console_and_log("Finishing the installation of [%s] component %d\n", step.file, step.component);
      backup_record record = read_record(list);
      Util::move_into_place(step.folder, record.files);
      drop_kept_strings(step.folder, step.component);
      for (const removed_entry& r : step.removed) drop_kept_strings(r.folder, r.component);
      std::vector<std::string> paths = {list};
      for (const Util::staged_file& f : record.files) paths.push_back(f.target);
      Util::sync_file_systems_of(paths);
      end_step(place);
      return;
    }
    case step_kind::Uninstall: {
      Util::to_console_and_log("Finishing the removal of [%s] component %d\n", step.file, step.component);
      if (state.the_log[step.entry].state != step.after) undo_again(driver, step, open_install().has_value());
      remove_set_files(step.folder, step.component);
      end_step(place);
      return;
    }
    case step_kind::Install:
      Util::to_console_and_log("Rolling back the unfinished installation of [%s] component %d\n", step.file,
                               step.component);
      // Its files wait in its backup set: the game never saw them.
      if (already_installed(step.file, step.component))
        Util::clear_set_folder(step.folder);
      else
        remove_set_files(step.folder, step.component);
      if (std::optional<tp_file> record = parsed(driver, step.file))
        run_uninstall_commands(*record, step.component, false);
      std::vector<installed_component> components = state.the_log;
      put_back_removed(step.removed, components);
      state.journal.string_batches = logged_string_batches();
      end_step(place, std::move(components));
      return;
  }
}

// The temporary files of killed writes and a string log no journal counts
// on; with `everywhere` in the whole game folder, else beside the install
// log only.
void remove_leftovers(bool everywhere) {
  if (everywhere) {
    remove_temporaries_below(".", 0);
    return;
  }
  Arch::remove_file(Arch::disk_path(strings_log_name));
  std::optional<std::vector<std::string>> entries = Arch::list_directory(".");
  if (!entries) return;
  for (const std::string& entry : *entries)
    if (Util::is_temporary_name(entry) && !Util::names_a_directory(entry)) Arch::remove_file(entry);
}

}  // namespace

void finish_interrupted(Load::game& game, const hooks& driver) {
  if (!Util::file_exists(journal_name)) {
    // A run killed while writing its first journal, or after it removed its
    // last one, left at most a temporary file and its string log.
    remove_leftovers(false);
    return;
  }
  Util::to_console_and_log(
      "\nWARNING: An installation in this folder was interrupted. What it left unfinished is finished or undone "
      "first, from [%s].\n",
      journal_name);
  std::size_t batches = 0;
  try {
    parse_journal(Util::read_whole_file(journal_name), state.the_log, state.journal.steps, &batches);
    check_strings_log(batches);
    for (const journal_step& step : state.journal.steps) check_step(step);
    if (batches > 0 && !Dc::strings.strings_to_add.empty())
      throw Util::Failure("texts queued by this run were numbered before the string tables were completed");
  } catch (...) {
    Util::to_console_and_log("ERROR: the interrupted installation cannot be finished: %s\n",
                             Util::error_text(std::current_exception()));
    state.the_log.clear();
    state.journal.reset();
    throw;
  }
  state.journal.on_disk = true;
  // The tables first: what the interrupted run committed, done again where
  // it did not reach them, written, and from then on the start.
  redo_string_changes(game, batches);
  Dc::strings.next_string_number = static_cast<int>(game.dialog.size());
  state.journal.string_batches = 0;
  write_journal();
  remove_strings_log();
  begin_strings_log(game, driver);
  try {
    while (!state.journal.steps.empty()) finish_step(driver, state.journal.steps.back());
    remove_leftovers(true);
    // What cannot be put back stays in the journal, for the next run.
    reinstall_pass(game, driver, true);
  } catch (...) {
    Util::to_console_and_log(
        "ERROR: the interrupted installation cannot be finished: %s\nIt stays in [%s] for the next run.\n",
        Util::error_text(std::current_exception()), journal_name);
    throw;
  }
  save_string_tables(game);
  save_log();
  remove_journal();
  remove_strings_log();
  Util::to_console_and_log("The interrupted installation is finished; [%s] lists what is installed.\n", log_name);
}

}  // namespace Tp
