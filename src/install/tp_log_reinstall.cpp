// The re-installation of the components removed for the time being.
#include "install/tp_log.h"

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "dialog/dc_compile.h"
#include "game/load.h"
#include "install/tp_install.h"
#include "install/tp_journal.h"
#include "install/tp_variables.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

namespace {

// Goes through the installed list from its start and installs every component marked as removed
// for the time being again from its own TP2 file. Each one starts from a parsed record, cleared
// functions and compilation state, and the language number kept in its entry, and is then handed
// to handle_letter with the answer "Y" and the place of its old entry. Scope objects swap the
// shared translation tables and allowed-missing names and put them back on each way out. A
// component that cannot return has its kept texts undone and is marked permanently uninstalled,
// unless the caller wants the pass to stop.
std::string name_between_tildes(const std::optional<std::string>& name) { return name ? "~" + *name + "~" : ""; }

// A fresh translation table for the other file, gone again however the
// re-installation ends.
struct Translation_scope {
  Translation_scope() { Dc::push_trans(); }
  ~Translation_scope() { Dc::pop_trans(); }
  // A copy would pop the translation table a second time.
  Translation_scope(const Translation_scope&) = delete;
  Translation_scope& operator=(const Translation_scope&) = delete;
};

// The resources the other file allows to be missing, for the time its
// component re-installs.
class Allowed_missing_scope {
 public:
  // The names replace the outer ones instead of joining them, so what another file allowed to be
  // missing does not count for this component.
  explicit Allowed_missing_scope(const std::vector<std::string>& names) : saved_(Load::state.allowed_missing) {
    Load::state.allowed_missing = names;
  }
  ~Allowed_missing_scope() { Load::state.allowed_missing = std::move(saved_); }
  Allowed_missing_scope(const Allowed_missing_scope&) = delete;
  Allowed_missing_scope& operator=(const Allowed_missing_scope&) = delete;

 private:
  std::vector<std::string> saved_;
};

// A language number the record no longer has ends like a failing translation file: no chosen
// language, number 0, and the installation goes on. With two languages, 0 and 1 are accepted and a
// stored 2 takes that path.
void choose_stored_language(context& ctx, int language) {
  try {
    if (language < 0 || static_cast<std::size_t>(language) >= ctx.record.languages.size())
      throw Util::Failure("no such language");
    ctx.chosen_language = ctx.record.languages[static_cast<std::size_t>(language)];
    ctx.language_number = language;
    Util::to_console_and_log("Re-Installing Using Language [%s]\n", ctx.chosen_language->lang_name);
    set_language_variable(*ctx.chosen_language);
    for (const std::string& file : ctx.chosen_language->lang_tra_files)
      ctx.driver.load_translation_file(Var::substitute_vars(file));
  } catch (...) {
    ctx.chosen_language.reset();
    ctx.language_number = 0;
  }
}

// already_installed also accepts an entry that is removed for the time being, so a required
// component still waiting for its own turn in this pass meets the requirement.
bool requirements_met(const tp_component& component) {
  for (const tp_component_flag& flag : component.comp_flags)
    if (const auto* r = std::get_if<Require_Component>(&flag))
      if (!already_installed(r->file, r->component)) return false;
  return true;
}

// Re-installs the entry at the place: true when it moved to the end of the list.
bool reinstall(Load::game& game, const hooks& driver, std::size_t place, bool stop_on_failure) {
  installed_component e = state.the_log[place];
  std::string shown = name_between_tildes(e.name);
  Util::to_console_and_log("\nRe-Installing [%s] component %d %s\n", e.file, e.component, shown);
  try {
    tp_file record = driver.parse_tp2(find_tp2(e.file));
    state.functions.reset();  // the mod's ALWAYS actions define its own again
    Dc::clear_compilation();
    // Both scopes are closed before the catch block below runs, so the handling of a failure
    // already sees the outer tables and names.
    Translation_scope translations;
    Allowed_missing_scope allowed(record.allow_missing);
    tp_run run{context{game, driver, record, e.file, false, std::nullopt, 0},
               std::vector<component_choice>(record.components.size(), component_choice::Skip)};
    set_file_variables(e.file);
    choose_stored_language(run.ctx, e.language);
    const tp_component* found = find_component(record, e.component);
    if (!found) throw Util::Failure(Util::format("no component %d", e.component));
    const tp_component& component = *found;
    std::string name = display_name(game, record, component);
    if (!requirements_met(component)) {
      Util::to_console_and_log("\n[%s] component %d %s fails component requirements, *not* Re-Installing.\n", e.file,
                               e.component, shown);
      // The texts are undone first so that set_entry_state finds those string changes and records
      // them together with the new state.
      forget_kept_strings(driver.parse_tp2, e.file, e.component);
      set_entry_state(place, log_state::Permanently_Uninstalled);
      return false;
    }
    bool finished = false;
    installed_component added = e;
    added.state = log_state::Installed;
    handle_letter(run, "Y", false, name, finished, e.component, log_change{added, place});
    Dc::clear_compilation();
    return true;
  } catch (...) {
    if (!state.journal.steps.empty()) throw;  // a step the journal could not close
    // Nothing is marked on this path: the entry stays Temporarily_Uninstalled and another pass can
    // pick it up.
    if (stop_on_failure) {
      Util::to_console_and_log("ERROR Re-Installing [%s] component %d %s\n%s\n", e.file, e.component, shown,
                               Util::error_text(std::current_exception()));
      throw;
    }
    Util::to_console_and_log("ERROR Re-Installing [%s] component %d %s\nTry to re-install it manually.\n%s\n", e.file,
                             e.component, shown, Util::error_text(std::current_exception()));
    forget_kept_strings(driver.parse_tp2, e.file, e.component);
    set_entry_state(place, log_state::Permanently_Uninstalled);
    return false;
  }
}

}  // namespace

void reinstall_pass(Load::game& game, const hooks& driver, bool stop_on_failure) {
  // Entries at or past `kept_end` are the re-installed ones, in visiting order.
  std::size_t kept_end = state.the_log.size();
  for (std::size_t i = 0; i < kept_end;) {
    if (state.the_log[i].state != log_state::Temporarily_Uninstalled) {
      ++i;
      continue;
    }
    // On success the next entry slides into place i, so i stays and only the end moves. With B and
    // C waiting in A B C D, B goes first (A C D B, end 3), then C (A D B C, end 2), and the loop
    // stops after D.
    if (reinstall(game, driver, i, stop_on_failure)) {
      --kept_end;
    } else {
      ++i;
    }
  }
}

}  // namespace Tp
