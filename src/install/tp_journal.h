// The journal of an installation in progress. While a TP2 file is handled the
// game folder holds, beside the install log, the file journal_name: the whole
// installed-component list with its states (the log cannot say "temporarily
// uninstalled") and the steps under way, outermost first. It is replaced
// whole, and is on disk before the step it names touches anything, so the
// next run can finish or undo what a killed run left half done: an
// installation is undone from its backup list, an uninstallation is finished,
// string tables waiting to be renamed into place are renamed, and components
// removed for the time being are re-installed.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "install/tp_context.h"

namespace Load {
struct game;
}

namespace Tp {

inline constexpr const char* journal_name = "Tarko.journal";

enum class step_kind { Install, Uninstall, Save_tables };

struct journal_step {
  step_kind kind = step_kind::Install;
  std::string file;    // the TP2 file, as the installer reads it
  int component = 0;
  std::string folder;  // the component's backup folder
  // Uninstall: the entry's place in the list, the state it gets when done,
  // and whether the interactive uninstall commands run.
  std::size_t entry = 0;
  log_state after = log_state::Permanently_Uninstalled;
  bool interactive = false;
  // Save_tables: (pending file, string table) pairs, each pending file
  // complete on disk before the step is written.
  std::vector<std::pair<std::string, std::string>> renames;
  bool operator==(const journal_step&) const = default;
};

struct Journal_state {
  std::vector<journal_step> steps;  // outermost first
  bool on_disk = false;             // the file exists
  void reset() { *this = Journal_state(); }
};
extern Journal_state journal;

// The file's text for a list and its steps, and back; a text that is not one
// fails with a message naming the line.
std::string journal_text(const std::vector<installed_component>& entries, const std::vector<journal_step>& steps);
void parse_journal(const std::string& text, std::vector<installed_component>& entries,
                   std::vector<journal_step>& steps);

// Writes Tp::state.the_log and the steps; the file is replaced whole and the
// replacement is on disk when this returns. The steps below change the state
// only once the file says so, so a failure leaves memory and disk alike.
void write_journal();
// Adds a step on top; gives its place.
std::size_t begin_step(journal_step step);
// Removes the step at the place (and any left above it).
void end_step(std::size_t place);
// The same, the list changing at once.
void end_step(std::size_t place, std::vector<installed_component> list);
// The step at the place (the top) becomes another and the list changes, at once.
void replace_step(std::size_t place, journal_step step, std::vector<installed_component> list);
// The list changed without a step beginning or ending.
void journal_list_changed();
// Removes the file once the install log holds the list.
void remove_journal();

// The pending string tables of a Save_tables step renamed into place; a
// pending file already gone was renamed before.
void rename_pending_tables(const journal_step& step);

// When the folder holds a journal: finishes or undoes its steps, innermost
// first (an installation is rolled back from its backup list, a removal is
// finished, pending string tables are renamed into place), re-installs the
// components it lists as removed for the time being, saves the install log
// and removes the journal, reporting what it does. Runs before anything is
// asked.
void finish_interrupted(Load::game& game, const hooks& driver);

}  // namespace Tp
