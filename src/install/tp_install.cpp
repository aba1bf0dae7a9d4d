// Installing one component: its backup set, its actions, and then either the
// commit (files on disk, string tables, list entry, in that order) or the
// rollback to the state before it.
#include "install/tp_install.h"

#include <unistd.h>


#include "base/arch.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "dialog/dc_compile.h"
#include "game/load.h"
#include "install/tp_action.h"
#include "install/tp_journal.h"
#include "install/tp_log.h"
#include "strings/dc.h"

namespace Tp {

namespace {

bool has_string_set(const std::vector<tp_action>& actions) {
  for (const tp_action& a : actions) {
    if (std::holds_alternative<String_Set>(a.node)) return true;
    if (const auto* branch = std::get_if<Action_If>(&a.node))
      if (has_string_set(branch->then_actions) || has_string_set(branch->else_actions)) return true;
  }
  return false;
}

// What a component may change in memory beside the files it writes, kept so
// that a rollback leaves no trace: the new texts it queued, and the string
// tables when it changes entries in place.
class Memory_mark {
 public:
  Memory_mark(Load::game& game, bool changes_entries)
      : game_(game), queued_(Dc::strings.strings_to_add.size()) {
    if (!changes_entries) return;
    dialog_ = game.dialog;
    dialogf_ = game.dialogf;
    dialog_modified_ = game.dialog_modified;
    dialogf_modified_ = game.dialogf_modified;
  }
  void restore() {
    Dc::drop_queued_strings(queued_);
    if (!dialog_) return;
    game_.dialog = std::move(*dialog_);
    game_.dialogf = std::move(*dialogf_);
    game_.dialog_index.reset();  // it may hold the entries changed since
    game_.dialog_modified = dialog_modified_;
    game_.dialogf_modified = dialogf_modified_;
  }

 private:
  Load::game& game_;
  std::size_t queued_;
  std::optional<Tlk::tlk> dialog_;
  std::optional<std::optional<Tlk::tlk>> dialogf_;
  bool dialog_modified_ = false, dialogf_modified_ = false;
};

// The component's files and their names reach the disk before the list says
// the component is installed: one sync of their file systems, so that a file
// the write layer did not sync when it was written is durable too.
void sync_written_files(const std::string& folder, int component) {
  if (Util::file_length(backup_list_name(folder, component)) <= 0) return;  // nothing recorded
  Util::sync_file_systems_of(read_backup_list(folder, component));
}

std::vector<installed_component> changed_list(const log_change& change) {
  std::vector<installed_component> list = state.the_log;
  if (change.replaces && *change.replaces < list.size())
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*change.replaces));
  list.push_back(change.added);
  return list;
}

void remove_quietly(const std::string& name) { Arch::remove_file(Arch::disk_path(name)); }

// Each string table the component changed is recorded in its backup set like
// any file it writes (copy and list line on disk before the table is
// replaced), so that uninstalling it puts the table back.
void record_tables(const std::vector<std::pair<std::string, std::string>>& tables) {
  for (const auto& table : tables) Util::record_for_backup(table.first);
}

// The new string tables as pending files, written whole before the list can
// say the component is installed; a rename puts them in place.
journal_step pending_tables(const std::vector<std::pair<std::string, std::string>>& tables) {
  journal_step save;
  save.kind = step_kind::Save_tables;
  Util::Write_options durable;
  durable.durable = true;
  try {
    for (std::size_t k = 0; k < tables.size(); ++k) {
      std::string pending = Util::format("Tarko.pending.%d", k + 1);
      save.renames.emplace_back(pending, tables[k].first);
      Util::write_whole_file(pending, tables[k].second, durable);
    }
  } catch (...) {
    for (const auto& r : save.renames) remove_quietly(r.first);
    throw;
  }
  return save;
}

// Every action of the ALWAYS blocks, then the component's own.
void run_actions(context& ctx, const tp_component& component) {
  for (const tp_flag& flag : ctx.record.flags)
    if (const auto* always = std::get_if<Always>(&flag))
      for (const tp_action& a : always->actions) process_action(ctx, a);
  for (const tp_action& a : component.comp_actions) process_action(ctx, a);
}

// Everything the component did is undone from its backup list; the journal
// step ends once that is done.
void roll_back(context& ctx, std::size_t place, Memory_mark& mark, int number, const std::string& name) {
  Util::to_console_and_log("\nERROR Installing [%s], rolling back to previous state\n", name);
  Dc::clear_compilation();
  Util::forget_backup_state();
  uninstall_files(ctx.record, ctx.tp2_name, number, false);
  mark.restore();
  end_step(place);
  list_to_log();
  // The tables an UNINSTALL among its actions put back, or that hold the
  // component's texts in memory, are read again.
  read_back_string_tables(ctx.driver);
}

void install_component(tp_run& run, int number, const std::string& name, const log_change& change) {
  context& ctx = run.ctx;
  const tp_component& component = ctx.record.components.at(static_cast<std::size_t>(number));
  std::vector<tp_action> always;
  for (const tp_flag& flag : ctx.record.flags)
    if (const auto* a = std::get_if<Always>(&flag)) always.insert(always.end(), a->actions.begin(), a->actions.end());
  Memory_mark mark(ctx.game, has_string_set(always) || has_string_set(component.comp_actions));
  std::string folder = backup_folder(ctx.record, number);
  journal_step step;
  step.kind = step_kind::Install;
  step.file = ctx.tp2_name;
  step.component = number;
  step.folder = folder;
  std::size_t place = begin_step(step);
  journal_step save;
  std::vector<std::pair<std::string, std::string>> tables;
  try {
    Util::start_backup_set(ctx.record.backup, number);
    Util::to_console_and_log("\nInstalling [%s]\n", name);
    run_actions(ctx, component);
    // Never commits tables older than those on disk (a reading that failed).
    read_back_string_tables(ctx.driver);
    if (ctx.driver.string_tables) tables = ctx.driver.string_tables();
    record_tables(tables);
    Util::forget_backup_state();
    sync_written_files(folder, number);
    save = pending_tables(tables);
    if (save.renames.empty()) {
      end_step(place, changed_list(change));
    } else {
      replace_step(place, save, changed_list(change));
    }
  } catch (...) {
    for (const auto& r : save.renames) remove_quietly(r.first);
    // The tables in memory hold the component's texts now: they are read
    // back from disk, where they are as before it.
    for (const auto& t : tables) state.restored_paths.push_back(t.first);
    roll_back(ctx, place, mark, number, name);
    throw;
  }
  // Installed. A failure from here on leaves the step to the next run.
  if (!save.renames.empty()) {
    rename_pending_tables(save);
    ctx.game.dialog_modified = false;
    ctx.game.dialogf_modified = false;
    end_step(place);
  }
}

void remove_component(tp_run& run, int number) {
  context& ctx = run.ctx;
  bool removed = uninstall(ctx.driver.parse_tp2, ctx.tp2_name, number, ctx.interactive);
  read_back_string_tables(ctx.driver);
  if (!removed) throw Util::Failure("uninstallation error");
}

}  // namespace

void use_language(context& ctx) {
  if (!ctx.chosen_language) return;
  const tp_language& l = *ctx.chosen_language;
  Util::to_console_and_log("Using Language [%s]\n", l.lang_name);
  Util::to_log_or_console("[%s] has %d top-level TRA files\n", l.lang_name, l.lang_tra_files.size());
  for (const std::string& file : l.lang_tra_files) ctx.driver.load_translation_file(file);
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
      try {
        Util::to_console_and_log("\nRemoving old installation of [%s] first ...\n", name);
        remove_component(run, component);
        Util::to_console_and_log("\nSUCCESSFULLY REMOVED OLD [%s]\n\n", name);
      } catch (...) {
        if (!journal.steps.empty()) throw;  // a step the journal could not close
        if (!state.restored_paths.empty()) throw;  // tables put back but not read again
        Util::to_console_and_log("WARNING: unable to uninstall: %s\n", Util::error_text(std::current_exception()));
      }
    }
    log_change added = change ? *change
                              : log_change{{Util::upper(run.ctx.tp2_name), run.ctx.language_number, component, name,
                                            log_state::Installed},
                                           std::nullopt};
    install_component(run, component, name, added);
    Util::to_console_and_log("\n\n");
    state.end_messages.insert(state.end_messages.begin(), Util::format("\nSUCCESSFULLY INSTALLED [%s]\n", name));
    finished = true;
  }
}

}  // namespace Tp
