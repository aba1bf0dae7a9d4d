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
// replacement is on disk when this returns.
void write_journal();
void begin_step(journal_step step);
void end_step();
// The list changed without a step beginning or ending.
inline void journal_list_changed() { write_journal(); }
// Removes the file once the install log holds the list.
void remove_journal();

}  // namespace Tp
