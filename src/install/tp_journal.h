// The journal of an installation in progress: the file Tarko.journal beside
// the install log, which lets the next run of any setup program in the game
// folder finish or undo what a killed run left half done, before it asks
// anything.
//
// What it holds. The whole installed-component list with each entry's state
// (installed, temporarily uninstalled, permanently uninstalled: the install
// log cannot say "temporarily uninstalled"), then the steps under way,
// outermost first:
//   INSTALL      a component is being installed: TP2 file, component number,
//                backup folder;
//   UNINSTALL    a component is being removed by its backup set: the same, the
//                entry's place in the list, the state it takes when done, and
//                whether the interactive uninstall commands run;
//   SAVE_TABLES  a component is installed and its new string-table entries
//                wait, complete on disk, in Tarko.pending.N files to be
//                renamed over dialog.tlk / dialogf.tlk.
// The text (one line per entry and step, tab-separated fields, "END" last) is
// given in tp_journal.cpp.
//
// How it is written. Each change replaces the file whole, synced, before the
// step it names touches anything, so the file on disk is always one of its
// complete versions. The first step of a TP2 file creates it; it stays while
// the file is handled and goes only after the install log has been saved from
// the list at the end.
//   A component: INSTALL is written, then its files go through the backup set
//   (each copy and its list line synced before the original is replaced);
//   when its actions are done, the string tables it changed are recorded in
//   its backup set like its other files (so a removal puts them back), its
//   files are synced, its new string tables are written as pending
//   files, and one replacement of the journal turns INSTALL into SAVE_TABLES
//   with the component in the list as installed: from then on it counts as
//   installed. The pending tables are renamed into place and the step ends. A
//   component is thus never in the list while its files name string numbers
//   the tables lack.
//   A removal: UNINSTALL is written, the backup set is undone and removed, and
//   the step ends with the entry in its new state. Later components removed
//   for the time being stay in the list as temporarily uninstalled until they
//   are installed again.
//
// Recovery, by the next run, when the file exists (finish_interrupted):
//   - the steps are taken innermost first: SAVE_TABLES renames the pending
//     tables still there; UNINSTALL undoes the backup set again from its list
//     when the list is still there (restores are repeatable) and gives the
//     entry its new state; INSTALL rolls the component back from its backup
//     list, byte for byte, and clears its backup folder;
//   - left-over pending tables and the temporary files of killed writes in the
//     game folder are removed;
//   - the string tables are read again when these steps changed them, and
//     components listed as temporarily uninstalled are installed again;
//   - the install log is saved from the list and the journal is removed.
// Each of these is reported. A journal that does not read is reported and
// stops the run, changing nothing. Without a journal only the temporary files
// and pending tables beside the log are removed (a run killed while writing
// its first journal or its last log).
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

enum class step_kind { Install, Commit, Uninstall };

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
  bool operator==(const journal_step&) const = default;
};

struct Journal_state {
  std::vector<journal_step> steps;  // outermost first
  // The batches of Tarko.strings that belong to committed steps.
  std::size_t string_batches = 0;
  bool on_disk = false;             // the file exists
  void reset() { *this = Journal_state(); }
};
extern Journal_state journal;

// The file's text for a list and its steps, and back; a text that is not one
// fails with a message naming the line.
std::string journal_text(const std::vector<installed_component>& entries, const std::vector<journal_step>& steps,
                         std::size_t string_batches = 0);
void parse_journal(const std::string& text, std::vector<installed_component>& entries,
                   std::vector<journal_step>& steps, std::size_t* string_batches = nullptr);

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

// When the folder holds a journal: finishes or undoes its steps, innermost
// first (an installation is rolled back from its backup list, a removal is
// finished, pending string tables are renamed into place), re-installs the
// components it lists as removed for the time being, saves the install log
// and removes the journal, reporting what it does. Runs before anything is
// asked.
void finish_interrupted(Load::game& game, const hooks& driver);

}  // namespace Tp
