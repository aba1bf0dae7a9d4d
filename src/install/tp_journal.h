// The journal of an installation in progress: the file Tarko.journal beside
// the install log, which lets the next run of any setup program in the game
// folder finish or undo what a killed run left half done, before it asks
// anything.
//
// What it holds. The whole installed-component list with each entry's state
// (installed, temporarily uninstalled, permanently uninstalled: the install
// log cannot say "temporarily uninstalled"), the number of batches of
// Tarko.strings that belong to committed steps, then the steps under way,
// outermost first:
//   INSTALL    a component is running its actions: TP2 file, component
//              number, backup folder, and the components its UNINSTALL
//              actions removed; its files wait in the backup folder
//              (new.K), the game's files are untouched;
//   COMMIT     the same component, committed: its record (UNINSTALL.N: every
//              file with what it was, and its string changes) and its staged
//              files are durable, and it is in the list as installed; what is
//              left is to move the originals into the set (old.K) and the
//              staged files into place;
//   UNINSTALL  a component is being removed by its backup set: the same, the
//              entry's place in the list, the state it takes when done, and
//              whether the interactive uninstall commands run.
// The text (one line per entry and step, tab-separated fields, "END" last) is
// given in tp_journal.cpp.
//
// How it is written. Each change replaces the file whole, synced, so the file
// on disk is always one of its complete versions. A component costs a fixed
// number of syncs whatever its number of files: the journal's INSTALL; one
// sync of the file systems holding its staged files, its record and its
// batch of string changes; the journal's COMMIT with the list; one sync after
// the moves; the step's end. A removal: UNINSTALL; the originals moved back
// (renames), its string changes undone in memory and logged; one sync; the
// step's end with the entry's new state and the batch count; then its set's
// files go. Components removed for the time being give back their files and
// what they changed in place, keep the entries they appended (STRINGS.N in
// their set), and find them again when installed again. The string tables are
// written once, when the TP2 file is done, before the log; Tarko.strings (see
// tp_strings.h) goes after the journal.
//
// Recovery, by the next run, when the file exists (finish_interrupted):
//   - everything it needs is checked first: the journal, Tarko.strings up to
//     the batches counted, the records of COMMIT and UNINSTALL steps and the
//     staged files a COMMIT still has to move; one that is missing or damaged
//     stops the run, naming the file, before anything changes;
//   - the counted batches are done again on each output table that does not
//     hold them yet (one whose digest is still the one noted at the start),
//     and the tables written;
//   - the steps are taken innermost first: COMMIT moves what is left;
//     UNINSTALL undoes the set again (repeatable: an original already back is
//     recognised by its digest) and gives the entry its new state; INSTALL
//     drops the staged files;
//   - temporary files of killed writes are removed, components listed as
//     temporarily uninstalled are installed again, the tables written, the
//     install log saved and the journal removed.
// Without a journal only the temporary files beside the log and a left-over
// Tarko.strings are removed (a run killed while writing its first journal or
// after removing its last one).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/tp_context.h"

namespace Load {
struct game;
}

namespace Tp {

inline constexpr const char* journal_name = "Tarko.journal";

// The file's text for a list and its steps, and back; a text that is not one
// fails with a message naming the line.
std::string journal_text(const std::vector<installed_component>& entries, const std::vector<journal_step>& steps,
                         std::size_t string_batches = 0);
void parse_journal(const std::string& text, std::vector<installed_component>& entries, std::vector<journal_step>& steps,
                   std::size_t* string_batches = nullptr);

// Writes Tp::state.the_log and the steps; the file is replaced whole and the
// replacement is on disk when this returns. The steps below change the state
// only once the file says so, so a failure leaves memory and disk alike.
void write_journal();
// Adds a step on top; gives its place.
std::size_t begin_step(journal_step step);
// The innermost installation under way, if any.
std::optional<std::size_t> open_install();
// A removal while a component installs: the step on top, and the entry noted
// in the installation's step, at once.
std::size_t begin_removal_in(std::size_t install, removed_entry removed, journal_step step);
// Removes the step at the place (and any left above it).
void end_step(std::size_t place);
// The same, the list changing at once.
void end_step(std::size_t place, std::vector<installed_component> list);
// The step at the place (the top) becomes another and the list changes, at once.
void replace_step(std::size_t place, journal_step step, std::vector<installed_component> list);
// The list becomes another without a step beginning or ending.
void change_list(std::vector<installed_component> list);
// Removes the file once the install log holds the list.
void remove_journal();

// When the folder holds a journal: finishes or undoes its steps, innermost
// first (the recorded string changes done again on the tables, an
// installation's staged files dropped, a commit's moves or a removal
// finished), re-installs the components it lists as removed for the time
// being, saves the install log and removes the journal, reporting what it
// does. Runs before anything is asked. When a step or a re-installation
// fails, it fails and the journal stays, listing every component as it stood.
void finish_interrupted(Load::game& game, const hooks& driver);

}  // namespace Tp
