// Installing one component: its backup set, its actions, and then either the
// commit or the rollback to the state before it.
#include "install/tp_install.h"

#include <unistd.h>


#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "dialog/dc_compile.h"
#include "game/load.h"
#include "install/tp_action.h"
#include "install/tp_journal.h"
#include "install/tp_log.h"
#include "install/tp_record.h"
#include "install/tp_strings.h"
#include "install/tp_variables.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

namespace {

std::vector<installed_component> changed_list(const log_change& change) {
  std::vector<installed_component> list = state.the_log;
  if (change.replaces && *change.replaces < list.size())
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*change.replaces));
  list.push_back(change.added);
  return list;
}

// Every action of the ALWAYS blocks, then the component's own.
void run_actions(context& ctx, const tp_component& component) {
  for (const tp_flag& flag : ctx.record.flags)
    if (const auto* always = std::get_if<Always>(&flag))
      for (const tp_action& a : always->actions) process_action(ctx, a);
  for (const tp_action& a : component.comp_actions) process_action(ctx, a);
}

// Where a component starts: what it may change in memory beside the files
// it stages, so that a rollback leaves no trace.
struct start_mark {
  std::size_t string_ops = 0;  // the game's recorded string changes
  std::size_t queued = 0;      // texts queued for the tables
  std::size_t length = 0;      // of the tables
  strings_mark logged;
  std::size_t batches = 0;  // committed, as the journal counts them
};

// The component's staged files are dropped (its targets were never touched)
// and its string changes undone; the components its actions removed come
// back as removed for the time being, to be installed again at the end; the
// journal step ends once that is done.
void roll_back(context& ctx, std::size_t place, const start_mark& mark, const std::string& folder, int number,
               const std::string& name, bool record_written) {
  Util::to_console_and_log("\nERROR Installing [%s], rolling back to previous state\n", name);
  Dc::clear_compilation();
  std::size_t count = Util::backup_state.staged.size();
  Util::to_console_and_log("Will uninstall %d files for [%s] component %d.\n", count, ctx.tp2_name, number);
  Util::forget_backup_state();
  if (record_written)
    remove_set_files(folder, number);
  else
    Util::clear_set_folder(folder);
  Load::undo_string_ops(ctx.game, mark.string_ops);
  Dc::drop_queued_strings(mark.queued);
  Dc::strings.next_string_number = static_cast<int>(ctx.game.dialog.size() + Dc::strings.strings_to_add.size());
  back_to(mark.logged);
  state.journal.string_batches = mark.batches;
  strings_log.uncut.clear();
  state.removal_ops.clear();
  run_uninstall_commands(ctx.record, number, false);
  Util::to_console_and_log("Uninstalled    %d files for [%s] component %d.\n", count, ctx.tp2_name, number);
  std::vector<installed_component> list = state.the_log;
  put_back_removed(state.journal.steps.at(place).removed, list);
  state.journal.string_batches = logged_string_batches();
  end_step(place, std::move(list));
  list_to_log();
}

// A component whose backup cannot be recorded could never be undone: it
// fails, before the game changes.
template <class F>
void recording(const std::string& name, F&& step) {
  auto fail = [&](const std::string& why) {
    return Util::Failure(Util::format("cannot record the backup of [%s]: %s", name, why));
  };
  try {
    step();
  } catch (const Util::Error& e) {
    throw fail(e.message().empty() ? e.text() : e.message());
  } catch (const std::exception& e) {
    throw fail(Util::error_text(e));
  }
}

// The files the commit touches: the set's own and the targets'.
std::vector<std::string> commit_paths(const std::string& folder, int number, const backup_record& record) {
  std::vector<std::string> paths = {backup_list_name(folder, number), strings_log_name};
  for (const Util::staged_file& f : record.files) paths.push_back(f.target);
  return paths;
}

// A component installs in three moves. Its actions write their files into
// its backup set, where its later actions read them; nothing of the game
// changes. Its record (the files, what they were, its string changes) is
// written there, its string changes are added to Tarko.strings, and one sync
// makes all of it durable; one replacement of the journal then turns the step
// into a commit, with the component in the list: from then on it counts as
// installed. Last, the originals move into the set and the new files into
// place, one sync, and the step ends. A rollback before the commit drops the
// staged files; the recovery of a commit moves the rest.
void install_component(tp_run& run, int number, const std::string& name, const log_change& change) {
  context& ctx = run.ctx;
  // A component starts without the warning mark, and speaks again when it ends.
  state.warned = false;
  state.silent = false;
  struct Silence_ends {
    ~Silence_ends() { state.silent = false; }
  } silence_ends;
  const tp_component* found = find_component(ctx.record, number);
  if (!found) throw Util::Failure(Util::format("no component %d", number));
  const tp_component& component = *found;
  std::string folder = backup_folder(ctx.record, number);
  start_mark mark{ctx.game.string_ops.size(), Dc::strings.strings_to_add.size(), ctx.game.dialog.size(),
                  mark_strings_log(), state.journal.string_batches};
  journal_step step;
  step.kind = step_kind::Install;
  step.file = ctx.tp2_name;
  step.component = number;
  step.folder = folder;
  std::size_t place = begin_step(step);
  strings_log.uncut.clear();
  state.removal_ops.clear();
  backup_record record;
  bool record_written = false;
  std::string disk_folder;  // the set's folder as made on disk
  bool again = change.replaces.has_value();
  std::vector<removed_entry> removed;
  try {
    // What it changed in the tables before it was removed for the time being
    // is still there, and still its own.
    std::optional<string_record> earlier = again ? kept_strings(folder, number) : std::nullopt;
    recording(name, [&] { Util::start_backup_set(ctx.record.backup, number); });
    Util::to_console_and_log("\nInstalling [%s]\n", name);
    set_component_variable(number);
    run_actions(ctx, component);
    if (strings_log.active && !Dc::strings.strings_to_add.empty()) Dc::append_queued_strings(ctx.game);
    record.files = Util::backup_state.staged;
    disk_folder = Util::backup_state.disk_directory;
    for (std::size_t k = 1; k <= record.files.size(); ++k)
      record.files[k - 1].new_size = Util::file_length(Util::staged_path(disk_folder, k));
    Util::forget_backup_state();
    record.strings = record_of(ctx.game.string_ops, mark.string_ops, mark.length, state.removal_ops);
    if (earlier) record.strings = merged(*earlier, record.strings);
    record_written = true;
    recording(name, [&] { write_record(backup_list_name(disk_folder, number), record, true); });
    std::size_t batches = log_string_changes(ctx.game);
    Util::sync_file_systems_of(commit_paths(folder, number, record));
    // Those its actions removed for good keep their string records no more.
    journal_step commit = state.journal.steps.at(place);
    commit.kind = step_kind::Commit;
    std::erase_if(commit.removed, [](const removed_entry& r) {
      return r.entry >= state.the_log.size() || state.the_log[r.entry].state != log_state::Permanently_Uninstalled;
    });
    removed = commit.removed;
    state.journal.string_batches = batches;
    replace_step(place, commit, changed_list(change));
  } catch (...) {
    roll_back(ctx, place, mark, folder, number, name, record_written);
    throw;
  }
  // Installed. A failure from here on leaves the step to the next run.
  state.removal_ops.clear();
  Util::move_into_place(disk_folder, record.files);
  if (again) drop_kept_strings(folder, number);  // its record holds them now
  for (const removed_entry& r : removed) drop_kept_strings(r.folder, r.component);
  Util::sync_file_systems_of(commit_paths(folder, number, record));
  end_step(place);
}

void remove_component(tp_run& run, int number) {
  context& ctx = run.ctx;
  bool removed = uninstall(ctx.driver.parse_tp2, ctx.tp2_name, number, ctx.interactive);
  if (!removed) throw Util::Failure("uninstallation error");
}

}  // namespace

void use_language(context& ctx) {
  if (!ctx.chosen_language) return;
  const tp_language& l = *ctx.chosen_language;
  Util::to_console_and_log("Using Language [%s]\n", l.lang_name);
  Util::to_log_or_console("[%s] has %d top-level TRA files\n", l.lang_name, l.lang_tra_files.size());
  set_language_variable(l);
  for (const std::string& file : l.lang_tra_files) ctx.driver.load_translation_file(Var::substitute_vars(file));
}

void handle_letter(tp_run& run, const std::string& letter, bool installed, const std::string& name, bool& finished,
                   int component, const std::optional<log_change>& change) {
  if (letter == "N") {
    Util::to_console_and_log("\nSkipping [%s]\n", name);
    finished = true;
  } else if (letter == "Q") {
    for (component_choice& c : run.choices) c = component_choice::Skip;
    finished = true;
  } else if (letter == "U") {
    Util::to_console_and_log("\nRemoving [%s]\n", name);
    remove_component(run, component);
    Util::to_console_and_log("\n\nSUCCESSFULLY REMOVED [%s]\n\n", name);
    finished = true;
  } else if (letter == "Y" || letter == "R") {
    if (installed) {
      // An old copy that cannot be removed stays as it is: installing over it
      // would log the component twice and its backup would take its own files
      // for the game's.
      Util::to_console_and_log("\nRemoving old installation of [%s] first ...\n", name);
      remove_component(run, component);
      Util::to_console_and_log("\nSUCCESSFULLY REMOVED OLD [%s]\n\n", name);
    }
    log_change added = change ? *change
                              : log_change{{Util::upper(run.ctx.tp2_name), run.ctx.language_number, component, name,
                                            log_state::Installed},
                                           std::nullopt};
    install_component(run, component, name, added);
    Util::to_console_and_log("\n\n");
    std::string done = state.warned ? Util::format("\nINSTALLED WITH WARNINGS [%s]\n", name)
                                    : Util::format("\nSUCCESSFULLY INSTALLED [%s]\n", name);
    state.end_messages.insert(state.end_messages.begin(), done);
    finished = true;
  }
}

}  // namespace Tp
