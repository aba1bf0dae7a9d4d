// The installed-component list and the install log, backup sets read back,
// and uninstallation (with the temporary removal of later components and
// their re-installation at the end of a TP2 file).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "install/tp.h"
#include "install/tp_context.h"
#include "install/tp_journal.h"

namespace Load {
struct game;
}

namespace Tp {

using parse_hook = std::function<tp_file(const std::string&)>;

// Two TP2 names are the same file when their base names agree in upper case.
bool same_tp2(const std::string& a, const std::string& b);
// Some entry for the file and component is not permanently uninstalled.
bool already_installed(const std::string& file, int component);
bool temporarily_uninstalled(const std::string& file, int component);
// The name when that file holds something, else its base name when that does;
// "TP2 not found!" otherwise.
std::string find_tp2(const std::string& name);

// The log's text, one line per entry ("Internal Error" for a temporarily
// uninstalled one, which the format cannot hold).
std::string log_text(const std::vector<installed_component>& entries);
// Writes the installed-component list to log_name.
void save_log();
// The list, one line per entry with its state word, into the log file.
void list_to_log();

// Undoes one component by its backup set and runs its uninstall commands;
// `after` is the state it goes to (removed for the time being, it keeps its
// texts). Never fails: problems are reported and the uninstallation ends there.
void uninstall_files(const tp_file& record, const std::string& file, int component, bool interactive,
                     log_state after = log_state::Permanently_Uninstalled);
// The same without the commands, failing on a problem; gives the number of
// files. Repeatable until the set's files are removed.
// With `keep_all` the component's whole string record is kept beside its set
// (see put_back_removed).
int undo_component(const std::string& folder, int component, const std::string& file, log_state after,
                   bool keep_all = false);
// The set's record and its files, once what they undo is undone; gone from
// the disk when this returns.
void remove_set_files(const std::string& folder, int component);
// A component removed for the time being is removed for good: the texts it
// kept are undone.
void forget_kept_strings(const parse_hook& parse, const std::string& file, int component);
// The string changes made since the last batch logged and synced; the
// number of batches for the journal to count.
std::size_t logged_string_batches();
// The entry of the list takes another state, with the string changes made
// since: both in the journal at once (the changes only once no component is
// being installed), and the list in memory once the journal holds it.
void set_entry_state(std::size_t entry, log_state after);
// The components removed while another installed that did not commit are
// put back in the list as removed for the time being, their in-place string
// changes undone by the whole records they kept.
void put_back_removed(const std::vector<removed_entry>& removed, std::vector<installed_component>& list);
// The AT_UNINSTALL commands of a component (and AT_INTERACTIVE_UNINSTALL ones
// when interactive), through the command interpreter; exit statuses are ignored.
void run_uninstall_commands(const tp_file& record, int component, bool interactive);
// Removes a logged component, removing the components logged after it for the
// time being; false when a TP2 file needed for that cannot be found or read
// (then nothing is removed when it is that of a component to be installed
// again afterwards).
// Fails when a component's undoing fails: that component stays installed with
// its backup set, those removed before it stay removed for the time being.
bool uninstall(const parse_hook& parse, const std::string& file, int component, bool interactive);

// Re-installs the components removed for the time being, oldest first, each
// moving to the end of the list; one that cannot be re-installed becomes
// uninstalled, or with `stop_on_failure` stays removed for the time being and
// the pass fails.
void reinstall_pass(Load::game& game, const hooks& driver, bool stop_on_failure = false);

// The backup set of one component: its folder and its list file.
std::string backup_folder(const tp_file& record, int component);
std::string backup_list_name(const std::string& folder, int component);

// Restores or deletes every file of a backup set in list order, then removes
// the list and then the copies; gives the number of files. Fails when the list
// cannot be read. The copies outlive the restores, so an undoing that was cut
// short can be run again from the start.
int undo_backup_set(const std::string& folder, int component, const std::string& file);
// The paths of a backup list, in list order.
std::vector<std::string> read_backup_list(const std::string& folder, int component);

}  // namespace Tp
