// The installed-component list, the install log, and uninstallation by backup
// lists.
#include "install/tp_log.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <unordered_map>

#include "base/arch_files.h"
#include "base/arch_paths.h"
#include "base/arch_process.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "install/tp_journal.h"
#include "install/tp_record.h"
#include "install/tp_strings.h"
#include "install/var.h"

namespace Tp {

namespace {

const char* state_word(log_state s) {
  switch (s) {
    case log_state::Installed: return "Installed";
    case log_state::Temporarily_Uninstalled: return "Temporarily_Uninstalled";
    case log_state::Permanently_Uninstalled: return "Permanently_Uninstalled";
  }
  // Reached just for a value outside the enumeration; it keeps the function from ending without a
  // result.
  return "Installed";
}

std::string name_between_tildes(const std::optional<std::string>& name) { return name ? "~" + *name + "~" : ""; }

// A name as a line comment: the comment must end with its line.
std::string comment_text(std::string name) {
  for (char& c : name)
    if (c == '\r' || c == '\n') c = ' ';
  return name;
}

// The file is compared through same_tp2, so an entry logged with another folder or letter case
// still matches.
bool is_entry(const installed_component& e, const std::string& file, int component) {
  return e.component == component && same_tp2(e.file, file);
}

// The restores and deletions reach the disk before the list that would
// repeat them goes: one sync of the file systems of their folders.
void sync_folders_of(const std::vector<std::string>& paths) {
  try {
    Util::sync_file_systems_of(paths);
  } catch (...) {
    // Folders that cannot be synced still hold the restored files.
  }
}

// Where older versions kept the copy of the occurrence-th name of a list with
// a given last component.
std::string legacy_copy_path(const std::string& folder, const std::string& component, int occurrence) {
  if (occurrence <= 1) return folder + "/" + component;
  return folder + "/UNINSTALL.DUP" + std::to_string(occurrence) + "/" + component;
}

// A file that is already gone counts as removed, so clearing up can be repeated after an
// interruption. Other errors are thrown under the name the caller used, not the disk path.
void remove_file_or_fail(const std::string& name) {
  std::string disk = Arch::disk_path(name);
  if (Arch::remove_file(disk) != 0 && errno != ENOENT) throw Util::sys_error_for(name, errno);
}

// Removes one logged component by its backup set; the journal holds the step
// until the set's files are gone. The entry's new state commits with the
// string changes before they go, so a killed run's journal tells a removal
// still to be undone from a set only to be cleared. An undoing that fails
// half-way leaves the entry installed with its whole set, for the next
// uninstallation to finish (the undoing is repeatable), and fails. A
// removal while a component installs is noted in that installation's step
// and keeps the component's whole string record: should the installation
// not commit, the component is put back as after a removal for the time
// being.
void remove_entry(std::size_t index, const tp_file& record, const std::string& file, int component, bool interactive,
                  log_state after) {
  journal_step step;
  step.kind = step_kind::Uninstall;
  step.file = file;
  step.component = component;
  step.folder = backup_folder(record, component);
  step.entry = index;
  step.after = after;
  step.interactive = interactive;
  std::optional<std::size_t> install = open_install();
  std::size_t place = install ? begin_removal_in(*install, {index, component, step.folder}, step) : begin_step(step);
  Load::game* game = strings_log.game_or_none();
  std::size_t ops_from = game ? game->string_ops.size() : 0;
  try {
    int count = undo_component(step.folder, component, file, after, install.has_value());
    if (install && game) state.removal_ops.emplace_back(ops_from, game->string_ops.size());
    run_uninstall_commands(record, component, interactive);
    Util::to_console_and_log("Uninstalled    %d files for [%s] component %d.\n", count, file, component);
  } catch (...) {
    Util::to_console_and_log("Error Uninstalling [%s] component %d:\n%s\n", file, component,
                             Util::error_text(std::current_exception()));
    state.removal_failed = true;
    end_step(place);
    throw;
  }
  set_entry_state(index, after);
  remove_set_files(step.folder, component);
  end_step(place);
}

}  // namespace

std::size_t logged_string_batches() {
  Load::game* game = strings_log.game_or_none();
  if (!game) return state.journal.string_batches;
  std::size_t batches = log_string_changes(*game);
  if (batches != state.journal.string_batches) Util::sync_file_systems_of({strings_log_name});
  return batches;
}

void set_entry_state(std::size_t entry, log_state after) {
  std::vector<installed_component> list = state.the_log;
  list[entry].state = after;
  // While a component installs, the string changes wait for its commit: a
  // rollback or recovery must find the tables as they were before it.
  if (!open_install()) state.journal.string_batches = logged_string_batches();
  change_list(std::move(list));
}

void put_back_removed(const std::vector<removed_entry>& removed, std::vector<installed_component>& list) {
  Load::game* game = strings_log.game_or_none();
  for (auto r = removed.rbegin(); r != removed.rend(); ++r) {
    if (r->entry >= list.size()) continue;
    installed_component& e = list[r->entry];
    if (e.state == log_state::Installed) {
      // Its removal failed before it was done: it kept its set.
      drop_kept_strings(r->folder, r->component);
      continue;
    }
    e.state = log_state::Temporarily_Uninstalled;
    std::optional<string_record> kept = kept_strings(r->folder, r->component);
    if (!kept || !game || !strings_log.active) continue;
    // What it changed in place goes back to what it found, for its
    // installation to find and change again; what it appended stays.
    string_record in_place = *kept;
    in_place.appended.clear();
    undo_strings(*game, in_place);
  }
}

void run_uninstall_commands(const tp_file& record, int component, bool interactive) {
  const tp_component* found = find_component(record, component);
  if (!found) return;
  for (const tp_action& a : found->comp_actions) {
    const std::string* command = nullptr;
    if (const auto* c = std::get_if<At_Uninstall>(&a.node)) command = &c->command;
    if (const auto* c = std::get_if<At_Interactive_Uninstall>(&a.node); c && interactive) command = &c->command;
    if (command) Arch::run_command(Arch::system_separators(Arch::view_command(Var::substitute_vars(*command))));
  }
}

bool same_tp2(const std::string& a, const std::string& b) {
  return Util::upper(Util::base_name(a)) == Util::upper(Util::base_name(b));
}

bool already_installed(const std::string& file, int component) {
  // A temporarily uninstalled entry counts as installed here, because it is due to come back.
  // Requirements checked during the re-installation rely on that.
  for (const installed_component& e : state.the_log)
    if (is_entry(e, file, component) && e.state != log_state::Permanently_Uninstalled) return true;
  return false;
}

bool temporarily_uninstalled(const std::string& file, int component) {
  for (const installed_component& e : state.the_log)
    if (is_entry(e, file, component) && e.state == log_state::Temporarily_Uninstalled) return true;
  return false;
}

std::string find_tp2(const std::string& name) {
  // The length test treats an empty file like a missing one. The name is tried as given first,
  // then without its folder, which finds a TP2 file that now lies in the current folder.
  if (Util::file_length(name) > 0) return name;
  std::string base = Util::base_name(name);
  if (Util::file_length(base) > 0) return base;
  throw Util::Failure("TP2 not found!");
}

std::string log_text(const std::vector<installed_component>& entries) {
  std::string text =
      "// Log of Currently Installed Tarko Mods\n"
      "// The top of the file is the 'oldest' mod\n"
      "// ~TP2_File~ #language_number #component_number\n";
  for (const installed_component& e : entries) {
    if (e.state == log_state::Installed && e.name)
      text += Util::format("~%s~ #%d #%d // %s\n", Util::upper(e.file), e.language, e.component, comment_text(*e.name));
    else if (e.state == log_state::Installed)
      text += Util::format("~%s~ #%d #%d\n", Util::upper(e.file), e.language, e.component);
    else if (e.state == log_state::Permanently_Uninstalled)
      text += Util::format("// Recently Uninstalled: ~%s~ #%d #%d %s\n", Util::upper(e.file), e.language, e.component,
                           name_between_tildes(e.name));
  }
  return text;
}

void save_log() {
  // The report does not stop the save: the log is still written, without the entries named here.
  for (const installed_component& e : state.the_log)
    if (e.state == log_state::Temporarily_Uninstalled)
      Util::to_console_and_log("Internal Error: saving a log with temporarily uninstalled module [%s] %d %d %s\n",
                               e.file, e.language, e.component, name_between_tildes(e.name));
  Util::Write_options text;
  text.text_mode = true;
  text.durable = true;
  Util::write_whole_file(log_name, log_text(state.the_log), text);
}

void list_to_log() {
  for (const installed_component& e : state.the_log)
    Util::to_log_or_console("%s %d %d %s %s\n", e.file, e.language, e.component, name_between_tildes(e.name),
                            state_word(e.state));
}

std::string backup_folder(const tp_file& record, int component) {
  return record.backup + "/" + std::to_string(component);
}

// For folder "backup/3" and component 3 the name is "backup/3/UNINSTALL.3".
std::string backup_list_name(const std::string& folder, int component) {
  return Util::format("%s/UNINSTALL.%d", folder, component);
}

std::vector<std::string> read_backup_list(const std::string& folder, int component) {
  std::string text = Util::read_whole_file(backup_list_name(folder, component));
  std::vector<std::string> paths;
  std::size_t start = 0;
  // Splits at LF, skipping empty lines, and the last line needs no LF: "a\n\nb" gives "a" and "b".
  // When no LF is left, end becomes the text's size, start moves past it and the loop ends.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

int undo_backup_set(const std::string& folder, int component, const std::string& file) {
  std::vector<std::string> paths = read_backup_list(folder, component);
  Util::to_console_and_log("Will uninstall %d files for [%s] component %d.\n", paths.size(), file, component);
  // The copy of each path, as the backup layer placed it: the k-th path with
  // a given last component has its copy in the k-th place for that name.
  std::unordered_map<std::string, int> seen;
  std::vector<std::string> copies;
  for (const std::string& path : paths) {
    std::string base = Util::base_name(path);
    std::string copy = legacy_copy_path(folder, base, ++seen[Util::upper(base)]);
    if (Util::file_length(copy) > 0) {
      Util::to_log_or_console("  Restoring backed-up [%s]\n", copy);
      Util::write_file(false, path, Util::read_whole_file(copy), true);
      copies.push_back(copy);
    } else {
      Util::to_log_or_console("  Deleting [%s] (to restore original game condition)\n", path);
      std::string disk = Arch::disk_path(path);
      if (Arch::remove_file(disk) != 0)
        Util::to_log_or_console("Unable to Unlink [%s]: %s", path, Util::sys_error_for(path, errno).text());
    }
  }
  sync_folders_of(paths);
  remove_file_or_fail(backup_list_name(folder, component));
  for (const std::string& copy : copies) remove_file_or_fail(copy);
  for (const auto& [base, count] : seen)
    for (int k = 2; k <= count; ++k) Arch::remove_directory(Arch::disk_path(legacy_copy_path(folder, "", k)));
  // Gone for good before the step ends: a set that came back after a crash
  // would give a later set of this folder copies it never made.
  Util::sync_folder(Arch::disk_path(folder));
  return static_cast<int>(paths.size());
}

void uninstall_files(const tp_file& record, const std::string& file, int component, bool interactive, log_state after) {
  try {
    int count = undo_component(backup_folder(record, component), component, file, after);
    run_uninstall_commands(record, component, interactive);
    Util::to_console_and_log("Uninstalled    %d files for [%s] component %d.\n", count, file, component);
  } catch (...) {
    Util::to_console_and_log("Error Uninstalling [%s] component %d:\n%s\n", file, component,
                             Util::error_text(std::current_exception()));
  }
}

int undo_component(const std::string& folder, int component, const std::string& file, log_state after, bool keep_all) {
  std::string list = backup_list_name(folder, component);
  std::string text = Util::read_whole_file(list);
  if (!is_record(text)) return undo_backup_set(folder, component, file);
  backup_record rec = parse_record(list, text);
  Util::to_console_and_log("Will uninstall %d files for [%s] component %d.\n", rec.files.size(), file, component);
  Util::restore_originals(folder, rec.files);
  if (Load::game* game = strings_log.game_or_none(); game && strings_log.active) {
    if (keep_all && !rec.strings.empty()) keep_strings(folder, component, rec.strings);
    // Removed for the time being, it keeps the entries it appended, and
    // finds them when it is installed again; what it changed in place is put
    // back, for its installation to find and change again.
    if (after == log_state::Temporarily_Uninstalled) {
      string_record in_place = rec.strings, appended;
      in_place.appended.clear();
      appended.appended = rec.strings.appended;
      undo_strings(*game, in_place);
      if (!appended.empty() && !keep_all) keep_strings(folder, component, appended);
    } else {
      undo_strings(*game, rec.strings);
    }
  }
  std::vector<std::string> paths = {list};
  for (const Util::staged_file& f : rec.files) paths.push_back(f.target);
  sync_folders_of(paths);
  return static_cast<int>(rec.files.size());
}

void remove_set_files(const std::string& folder, int component) {
  Util::clear_set_folder(folder);
  Arch::remove_file(Arch::disk_path(backup_list_name(folder, component)));
  // Gone for good before the step ends: a set that came back after a crash
  // would be taken for one still to undo.
  if (std::string disk = Arch::disk_path(folder); Util::names_a_directory(disk)) Util::sync_folder(disk);
}

void forget_kept_strings(const parse_hook& parse, const std::string& file, int component) {
  Load::game* game = strings_log.game_or_none();
  try {
    tp_file record = parse(find_tp2(file));
    std::string folder = backup_folder(record, component);
    if (std::optional<string_record> kept = kept_strings(folder, component); kept && game && strings_log.active) {
      std::size_t from = game->string_ops.size();
      undo_strings(*game, *kept);
      if (open_install()) state.removal_ops.emplace_back(from, game->string_ops.size());
    }
    drop_kept_strings(folder, component);
    Util::sync_folder(Arch::disk_path(folder));
  } catch (...) {
    Util::to_console_and_log("WARNING: the texts of [%s] component %d stay in the string tables: %s\n", file, component,
                             Util::error_text(std::current_exception()));
  }
}

bool uninstall(const parse_hook& parse, const std::string& file, int component, bool interactive) {
  Util::to_log_or_console("uninstall: %s %d\n", file, component);
  if (!already_installed(file, component)) {
    Util::to_console_and_log("Internal Error: trying to uninstall non-installed mod component [%s] %d\n", file,
                             component);
    return false;
  }
  std::vector<installed_component>& log = state.the_log;
  // The components logged later are removed for the time being and installed
  // again at the end: each must be found now, before anything is removed.
  std::map<std::size_t, tp_file> later;
  for (std::size_t i = log.size(); i-- > 0 && !is_entry(log[i], file, component);) {
    if (log[i].state != log_state::Installed) continue;
    try {
      tp_file record = parse(find_tp2(log[i].file));
      if (!find_component(record, log[i].component))
        throw Util::Failure(Util::format("it has no component %d", log[i].component));
      later.emplace(i, std::move(record));
    } catch (...) {
      Util::to_console_and_log("ERROR: cannot re-install [%s] component %d afterwards: %s\n", log[i].file,
                               log[i].component, Util::error_text(std::current_exception()));
      return false;
    }
  }
  if (temporarily_uninstalled(file, component)) {
    Util::to_log_or_console("uninstall: %s %d already temporarily uninstalled\n", file, component);
    std::size_t entry = 0;
    while (entry < log.size() &&
           !(is_entry(log[entry], file, component) && log[entry].state == log_state::Temporarily_Uninstalled))
      ++entry;
    forget_kept_strings(parse, file, component);
    if (entry < log.size()) set_entry_state(entry, log_state::Permanently_Uninstalled);
    return true;
  }
  // Newest first; entries keep their places, only their states change.
  for (std::size_t i = log.size(); i-- > 0;) {
    if (is_entry(log[i], file, component)) {
      if (log[i].state == log_state::Installed) {
        tp_file record;
        try {
          record = parse(find_tp2(file));
        } catch (...) {
          Util::to_console_and_log(
              "ERROR: This Mod is too old (or too new) to uninstall that component for you.\nUpgrade to the newest "
              "versions of this mod and that one and try again.\n");
          return false;
        }
        remove_entry(i, record, file, component, interactive, log_state::Permanently_Uninstalled);
      } else if (log[i].state == log_state::Permanently_Uninstalled) {
        Util::to_console_and_log("Internal Error: mod component [%s] %d already uninstalled\n", file, component);
      } else {
        forget_kept_strings(parse, file, component);
        set_entry_state(i, log_state::Permanently_Uninstalled);
      }
      return true;
    }
    if (log[i].state != log_state::Installed) continue;
    std::string later_file = log[i].file;
    int later_component = log[i].component;
    Util::to_log_or_console("We must temporarily uninstall [%s] component %d\n", later_file, later_component);
    remove_entry(i, later.at(i), later_file, later_component, false, log_state::Temporarily_Uninstalled);
  }
  return true;
}

}  // namespace Tp
