// One TP2 file: the language question, the batch questions, the question
// about each component, the error handler, and the end of the file.
#include "install/tp_install.h"

#include <algorithm>
#include <set>

#include "base/arch_paths.h"
#include "base/arch_process.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/input.h"
#include "base/int_text.h"
#include "base/output.h"
#include "dialog/dc_compile.h"
#include "game/load.h"
#include "install/tp_journal.h"
#include "install/tp_log.h"
#include "install/tp_patch.h"
#include "install/tp_strings.h"
#include "install/tp_variables.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

namespace {

// An answer, or nothing when standard input has ended.
std::optional<std::string> read_answer() {
  std::string line;
  if (!Util::read_console_line(line)) return std::nullopt;
  return line;
}

// Asks until one of the languages is chosen. Without an answer to come,
// nothing can be installed: the file fails before anything changed.
void choose_language(context& ctx) {
  const std::vector<tp_language>& languages = ctx.record.languages;
  if (languages.empty()) return;
  if (languages.size() == 1) {
    ctx.chosen_language = languages[0];
    return;
  }
  for (;;) {
    Util::to_console_and_log("\nChoose your language:\n");
    for (std::size_t i = 0; i < languages.size(); ++i)
      Util::to_console_and_log("%2d [%s]\n", i, languages[i].lang_name);
    std::optional<std::string> answer = read_answer();
    if (!answer) throw Util::Failure("standard input ended before a language was chosen");
    std::optional<long long> n = Util::int_of_string(*answer);
    if (n && *n >= 0 && static_cast<std::size_t>(*n) < languages.size()) {
      ctx.chosen_language = languages[static_cast<std::size_t>(*n)];
      ctx.language_number = static_cast<int>(*n);
      return;
    }
  }
}

// The first README name that holds something, after variable substitution.
std::optional<std::string> readme_file(const tp_file& tp) {
  for (const tp_flag& flag : tp.flags)
    if (const auto* r = std::get_if<Readme>(&flag))
      for (const std::string& file : r->files) {
        std::string name = Var::substitute_vars(file);
        if (Util::file_length(name) > 0) return name;
      }
  return std::nullopt;
}

// Offers the readme before the questions about the components; an ended
// input declines it.
void offer_readme(const tp_file& tp) {
  if (state.answer_yes || state.answer_uninstall) return;
  std::optional<std::string> readme = readme_file(tp);
  if (!readme) return;
  for (;;) {
    Util::to_console_and_log("\nWould you like to display the readme?\n[Y]es or [N]o? ");
    std::optional<std::string> answer = read_answer();
    if (!answer) return;
    std::string up = Util::upper(*answer);
    if (up == "N") return;
    if (up != "Y") continue;
    try {
      // The name was found without regard to letter case; the viewer needs it
      // as the disk spells it.
      Arch::run_command(Arch::system_separators(Arch::view_command("VIEW " + Arch::disk_path(*readme))));
    } catch (...) {
      // A viewer that cannot be started leaves the installation as it is.
    }
    return;
  }
}

bool asks_every_component(const tp_file& tp) {
  return std::any_of(tp.flags.begin(), tp.flags.end(),
                     [](const tp_flag& f) { return std::holds_alternative<Ask_Every_Component>(f); });
}

// One batch question, asked until the answer is one of the letters; an ended
// input answers nothing.
std::optional<std::string> ask_batch(const char* question, const char* choices_line,
                                     const std::vector<std::string>& accepted) {
  for (;;) {
    Util::console_and_log_text(question);
    Util::console_and_log_text(choices_line);
    std::optional<std::string> answer = read_answer();
    if (!answer) return std::nullopt;
    // The whole line must match after upper-casing: "s" is taken as S, "skip" is asked again.
    std::string up = Util::upper(*answer);
    if (std::find(accepted.begin(), accepted.end(), up) != accepted.end()) return up;
  }
}

// Sets the choice of the components in one group. False when input ended:
// that counts as [Q]uit, every component skipped.
bool batch_question(tp_run& run, const std::vector<bool>& installed, bool for_installed) {
  std::optional<std::string> answer =
      for_installed ? ask_batch("\nWhat should be done with all components that are ALREADY installed?\n",
                                "[R]e-install them, [U]ninstall them, [S]kip them, [A]sk about each one? ",
                                {"A", "I", "R", "U", "S"})
                    : ask_batch("\nWhat should be done with all components that are NOT YET installed?\n",
                                "[I]nstall them, [S]kip them, [A]sk about each one? ", {"A", "I", "R", "S"});
  if (!answer) {
    std::fill(run.choices.begin(), run.choices.end(), component_choice::Skip);
    return false;
  }
  if (*answer == "A") return true;
  component_choice c = *answer == "S"   ? component_choice::Skip
                       : *answer == "U" ? component_choice::Uninstall
                                        : component_choice::Install;
  for (std::size_t i = 0; i < run.choices.size(); ++i)
    if (installed[i] == for_installed) run.choices[i] = c;
  return true;
}

// Asks about each group of components, by display form in order of first
// appearance; a component not installed whose groups were all declined is
// skipped. An ended input declines the groups not yet answered.
void ask_groups(tp_run& run, const std::vector<bool>& installed) {
  if (std::find(run.choices.begin(), run.choices.end(), component_choice::Ask) == run.choices.end()) return;
  const std::vector<tp_component>& components = run.ctx.record.components;
  std::vector<std::vector<std::string>> groups_of(components.size());
  std::vector<std::string> groups;
  for (std::size_t i = 0; i < components.size(); ++i)
    for (const tp_component_flag& flag : components[i].comp_flags)
      if (const auto* g = std::get_if<Group>(&flag)) {
        std::string shown = Dc::display_tlk_string(run.ctx.game, g->group);
        if (std::find(groups.begin(), groups.end(), shown) == groups.end()) groups.push_back(shown);
        groups_of[i].push_back(std::move(shown));
      }
  std::set<std::string> wanted;
  for (const std::string& group : groups) {
    for (;;) {
      Util::to_console_and_log("\nWould you like to display the components from [%s]?\n[Y]es or [N]o? ", group);
      std::string up = Util::upper(read_answer().value_or("N"));
      if (up == "Y") wanted.insert(group);
      if (up == "Y" || up == "N") break;
    }
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (installed[i] || groups_of[i].empty()) continue;
    bool shown = std::any_of(groups_of[i].begin(), groups_of[i].end(),
                             [&](const std::string& g) { return wanted.count(g) != 0; });
    if (!shown) run.choices[i] = component_choice::Skip;
  }
}

void initial_choices(tp_run& run, const std::vector<bool>& installed) {
  const tp_file& tp = run.ctx.record;
  std::size_t n = tp.components.size();
  for (std::size_t i = 0; i < n; ++i)
    run.choices[i] = state.answer_yes          ? component_choice::Install
                     : !state.answer_uninstall ? component_choice::Ask
                     : installed[i]            ? component_choice::Uninstall
                                               : component_choice::Skip;
  ask_groups(run, installed);
  if (n <= 4 || state.answer_yes || state.answer_uninstall || asks_every_component(tp)) return;
  bool some_installed = false, some_not_installed = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<tp_component_flag>& flags = tp.components[i].comp_flags;
    bool deprecated = std::any_of(flags.begin(), flags.end(),
                                  [](const tp_component_flag& f) { return std::holds_alternative<Deprecated>(f); });
    if (installed[i])
      some_installed = true;
    else if (!deprecated)
      some_not_installed = true;
  }
  Util::to_console_and_log(
      "\nThis mod has %d distinct optional components.\nTo save time, you can choose what to do with them at a high "
      "level rather\nthan being asked about each one.\n",
      n);
  if (some_not_installed && !batch_question(run, installed, false)) return;
  if (some_installed) batch_question(run, installed, true);
}

// Skips the component with the message, unless it is already skipped or to be
// uninstalled.
void skip_for(tp_run& run, const std::string& name, const Dlg::tlk_string& message, component_choice& choice) {
  if (choice == component_choice::Skip || choice == component_choice::Uninstall) return;
  Util::to_console_and_log("\nSKIPPING: [%s]\n\t%s\n", name, Dc::display_tlk_string(run.ctx.game, message));
  choice = component_choice::Skip;
}

// Component flags, in file order: an unmet requirement skips, a deprecated
// component goes, one installed by default is not asked about (outside a
// choice group). A predicate that fails to evaluate fails the component.
component_choice apply_flags(tp_run& run, const tp_component& component, const std::string& name, bool installed,
                             component_choice choice, bool in_choice_group = false) {
  for (const tp_component_flag& flag : component.comp_flags) {
    if (const auto* r = std::get_if<Require_Component>(&flag)) {
      if (!already_installed(r->file, r->component)) skip_for(run, name, r->message, choice);
    } else if (const auto* p = std::get_if<Require_Predicate>(&flag)) {
      // Its answer cannot change a choice already made, and a predicate that
      // needs what an installing run sets must not stop an uninstallation.
      if (choice == component_choice::Skip || choice == component_choice::Uninstall) continue;
      if (eval_expr(p->predicate) == 0) skip_for(run, name, p->message, choice);
    } else if (const auto* f = std::get_if<Forbid_Component>(&flag)) {
      if (already_installed(f->file, f->component)) skip_for(run, name, f->message, choice);
    } else if (std::holds_alternative<Install_By_Default>(flag)) {
      if (!in_choice_group && choice == component_choice::Ask && !installed) choice = component_choice::Install;
    } else if (const auto* d = std::get_if<Deprecated>(&flag)) {
      if (installed) {
        Util::to_console_and_log("\nNOTE: [%s] is deprecated. Uninstalling!\n\t%s\n", name,
                                 Dc::display_tlk_string(run.ctx.game, d->message));
        choice = component_choice::Uninstall;
      } else {
        choice = component_choice::Skip;
      }
    }
  }
  return choice;
}

// The component error handler. A failure that leaves a journal step open
// (a journal that could not be written) ends the file.
void component_error(tp_run& run, const std::string& name, bool& finished) {
  if (!state.journal.steps.empty()) throw;
  Util::to_console_and_log("ERROR: %s\n", Util::error_text(std::current_exception()));
  Dc::clear_compilation();
  if (Util::log_state.current_log && run.ctx.record.support)
    Util::to_console_and_log("PLEASE report the problem with the file %s at %s\n", Util::log_state.current_log_name,
                             run.ctx.record.author);
  else if (Util::log_state.current_log)
    Util::to_console_and_log("PLEASE email the file %s to %s\n", Util::log_state.current_log_name,
                             run.ctx.record.author);
  if (state.answer_yes) {
    Util::to_console_and_log("Automatically Skipping [%s] because of error.\n", name);
    finished = true;
  }
  if (state.answer_yes || state.answer_uninstall) state.unasked_failure = true;
  use_language(run.ctx);
}

template <class F>
void protected_step(tp_run& run, const std::string& name, bool& finished, F&& step) {
  try {
    step();
  } catch (...) {
    component_error(run, name, finished);
  }
}

void handle_component(tp_run& run, std::size_t i) {
  const tp_component& component = run.ctx.record.components[i];
  int number = component.comp_number;
  std::string name = display_name(run.ctx.game, run.ctx.record, component);
  bool installed = already_installed(run.ctx.tp2_name, number);
  list_to_log();
  bool finished = false;
  component_choice choice = component_choice::Skip;
  protected_step(run, name, finished, [&] { choice = apply_flags(run, component, name, installed, run.choices[i]); });
  Dc::clear_compilation();
  switch (choice) {
    case component_choice::Install:
      protected_step(run, name, finished, [&] { handle_letter(run, "Y", installed, name, finished, number); });
      break;
    case component_choice::Uninstall:
      protected_step(run, name, finished, [&] { handle_letter(run, "U", installed, name, finished, number); });
      break;
    case component_choice::Skip: break;
    case component_choice::Ask:
      while (!finished) {
        protected_step(run, name, finished, [&] {
          if (installed)
            Util::to_console_and_log("\nInstall Component [%s]\n[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ",
                                     name);
          else
            Util::to_console_and_log("\nInstall Component [%s]\n[Y]es or [N]o or [Q]uit? ", name);
          // An ended input answers [Q]uit.
          std::string letter = Util::upper(read_answer().value_or("Q"));
          handle_letter(run, letter, installed, name, finished, number);
          Dc::clear_compilation();
        });
      }
      break;
  }
}

// ---------------------------------------------------------------------------
// Choice groups: the components whose SUBCOMPONENT questions read alike, of
// which one at a time is installed.

struct choice_member {
  std::size_t place;  // in the file
  std::string name;
  bool installed = false;
  bool offered = false;
};

struct choice_group {
  std::string question;
  bool forced = false;
  std::vector<choice_member> members;
  std::optional<std::size_t> installed_member;  // I: the first installed member
};

// The question of the component's choice flag, when it has one.
const tp_component_flag* choice_flag(const tp_component& component) {
  for (const tp_component_flag& flag : component.comp_flags)
    if (std::holds_alternative<Subcomponent>(flag) || std::holds_alternative<Forced_Subcomponent>(flag)) return &flag;
  return nullptr;
}

std::string choice_question(Load::game& game, const tp_component_flag& flag) {
  if (const auto* s = std::get_if<Subcomponent>(&flag)) return Dc::display_tlk_string(game, s->question);
  return Dc::display_tlk_string(game, std::get<Forced_Subcomponent>(flag).question);
}

const std::optional<tp_expr>& choice_predicate(const tp_component_flag& flag) {
  if (const auto* s = std::get_if<Subcomponent>(&flag)) return s->predicate;
  return std::get<Forced_Subcomponent>(flag).predicate;
}

bool is_deprecated(const tp_component& component) {
  return std::any_of(component.comp_flags.begin(), component.comp_flags.end(),
                     [](const tp_component_flag& f) { return std::holds_alternative<Deprecated>(f); });
}

// Each member's flags decide whether it is offered; a flag or predicate that
// fails is reported and its member is not offered.
void survey_members(tp_run& run, choice_group& group) {
  const tp_file& tp = run.ctx.record;
  list_to_log();
  for (std::size_t k = 0; k < group.members.size(); ++k) {
    choice_member& m = group.members[k];
    const tp_component& component = tp.components[m.place];
    if (m.installed && !group.installed_member) group.installed_member = k;
    bool finished = false;
    protected_step(run, m.name, finished, [&] {
      component_choice c = apply_flags(run, component, m.name, m.installed, run.choices[m.place], true);
      const std::optional<tp_expr>& predicate = choice_predicate(*choice_flag(component));
      m.offered = c != component_choice::Skip && !is_deprecated(component) &&
                  (!predicate || eval_expr(*predicate) != 0);
    });
  }
}

// One answer for one member, through the error handler like any component's.
void member_letter(tp_run& run, const choice_member& m, const char* letter, bool& finished) {
  protected_step(run, m.name, finished, [&] {
    handle_letter(run, letter, m.installed, m.name, finished, run.ctx.record.components[m.place].comp_number);
    Dc::clear_compilation();
  });
}

void ask_choice_group(tp_run& run, const choice_group& group) {
  std::vector<const choice_member*> offered;
  for (const choice_member& m : group.members)
    if (m.offered) offered.push_back(&m);
  const choice_member* current = group.installed_member ? &group.members[*group.installed_member] : nullptr;
  bool finished = false;
  while (!finished) {
    Util::to_console_and_log("\nInstall Component [%s]\n", group.question);
    for (std::size_t j = 0; j < offered.size(); ++j)
      Util::to_console_and_log("%d] %s%s\n", j + 1, offered[j]->name,
                               offered[j] == current ? " (currently installed)" : "");
    if (current)
      Util::to_console_and_log("[N]o change, [U]ninstall, [Q]uit or choose one: ");
    else if (!group.forced)
      Util::to_console_and_log("[N]o, [Q]uit or choose one: ");
    else
      Util::to_console_and_log("[Q]uit or choose one: ");
    // An ended input answers [Q]uit.
    std::string answer = Util::upper(read_answer().value_or("Q"));
    if (answer == "N" && (current || !group.forced)) return;
    if (answer == "Q") {
      std::fill(run.choices.begin(), run.choices.end(), component_choice::Skip);
      return;
    }
    if (answer == "U" && current) {
      member_letter(run, *current, "U", finished);
      continue;
    }
    std::optional<long long> j = Util::int_of_string(answer);
    if (!j || *j < 1 || static_cast<std::size_t>(*j) > offered.size()) continue;
    const choice_member& chosen = *offered[static_cast<std::size_t>(*j - 1)];
    if (current && current != &chosen) {
      bool removed = false;
      member_letter(run, *current, "U", removed);
      if (!removed) continue;  // reported; asked again
      current = nullptr;
    }
    member_letter(run, chosen, "Y", finished);
  }
}

void handle_choice_group(tp_run& run, choice_group& group) {
  // The group follows its first member's choice as it stood before the flags.
  component_choice choice = run.choices[group.members.front().place];
  survey_members(run, group);
  const choice_member* current = group.installed_member ? &group.members[*group.installed_member] : nullptr;
  const choice_member* first_offered = nullptr;
  for (const choice_member& m : group.members)
    if (m.offered && !first_offered) first_offered = &m;
  if (!first_offered) return;
  Dc::clear_compilation();
  bool finished = false;
  switch (choice) {
    case component_choice::Install: member_letter(run, current ? *current : *first_offered, "Y", finished); break;
    case component_choice::Uninstall:
      if (current) member_letter(run, *current, "U", finished);
      break;
    case component_choice::Skip: break;
    case component_choice::Ask: ask_choice_group(run, group); break;
  }
}

// The components in file order; a choice group is handled where its first
// member stands, and its later members are passed over.
void component_loop(tp_run& run) {
  const tp_file& tp = run.ctx.record;
  std::vector<std::string> questions;
  for (std::size_t i = 0; i < tp.components.size(); ++i) {
    const tp_component_flag* flag = choice_flag(tp.components[i]);
    if (!flag) {
      handle_component(run, i);
      continue;
    }
    std::string question = choice_question(run.ctx.game, *flag);
    if (std::find(questions.begin(), questions.end(), question) != questions.end()) continue;
    questions.push_back(question);
    choice_group group;
    group.question = question;
    for (std::size_t k = i; k < tp.components.size(); ++k) {
      const tp_component_flag* other = choice_flag(tp.components[k]);
      if (!other || choice_question(run.ctx.game, *other) != question) continue;
      if (std::holds_alternative<Forced_Subcomponent>(*other)) group.forced = true;
      choice_member m;
      m.place = k;
      m.name = display_name(run.ctx.game, tp, tp.components[k]);
      m.installed = already_installed(run.ctx.tp2_name, tp.components[k].comp_number);
      group.members.push_back(std::move(m));
    }
    handle_choice_group(run, group);
  }
}

// The end of the file: removed components back, the log saved, the journal
// gone. Kept for the next run when a step could not be closed.
void finish_file(Load::game& game, const hooks& driver, tp_run& run) {
  run.ctx.interactive = false;
  if (!state.journal.steps.empty()) return;
  reinstall_pass(game, driver);
  // The tables once for the whole file, then the list: a kill between the
  // two leaves the journal, whose recovery finds the tables written.
  save_string_tables(game);
  save_log();
  if (state.journal.on_disk) remove_journal();
  remove_strings_log();
}

// Two components with one number would share a backup set and a log entry.
void refuse_duplicates(const tp_file& tp) {
  std::set<int> numbers;
  std::set<std::string> labels;
  for (const tp_component& c : tp.components) {
    if (!numbers.insert(c.comp_number).second) {
      Util::to_console_and_log("ERROR: component number %d is used twice\n", c.comp_number);
      throw Util::Failure("duplicate component number");
    }
  }
  for (const tp_component& c : tp.components) {
    if (c.comp_label && !labels.insert(*c.comp_label).second) {
      Util::to_console_and_log("ERROR: component label [%s] is used twice\n", *c.comp_label);
      throw Util::Failure("duplicate component label");
    }
  }
}

}  // namespace

std::string display_name(Load::game& game, const tp_file& tp, const tp_component& component) {
  std::string name = Dc::display_tlk_string(game, component.comp_name);
  const Version* version = nullptr;
  for (const tp_flag& flag : tp.flags)
    if (const auto* v = std::get_if<Version>(&flag)) version = v;
  return version ? name + ": " + version->version : name;
}

void handle_tp(Load::game& game, const hooks& driver, const std::string& tp2_name, const tp_file& tp) {
  refuse_duplicates(tp);
  state.functions.reset();  // each mod defines its own
  Load::state.allowed_missing = tp.allow_missing;
  tp_run run{context{game, driver, tp, tp2_name, true, std::nullopt, 0}, {}};
  struct Allowed_missing_cleared {
    ~Allowed_missing_cleared() { Load::state.allowed_missing.clear(); }
  } cleared;
  set_file_variables(tp2_name);
  choose_language(run.ctx);
  use_language(run.ctx);
  offer_readme(tp);
  std::vector<bool> installed;
  for (std::size_t i = 0; i < tp.components.size(); ++i)
    installed.push_back(already_installed(tp2_name, tp.components[i].comp_number));
  run.choices.assign(tp.components.size(), component_choice::Ask);
  try {
    initial_choices(run, installed);
    component_loop(run);
  } catch (...) {
    // What was installed before the failure stays installed and logged.
    try {
      finish_file(game, driver, run);
    } catch (...) {
    }
    throw;
  }
  finish_file(game, driver, run);
}

}  // namespace Tp
