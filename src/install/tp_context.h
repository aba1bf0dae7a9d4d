// What the installer shares between its driver, its log and its actions: the
// driver's language functions, the state of an installation run, and what an
// action sees while one TP2 file installs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "install/tp.h"
#include "script/bcs.h"

namespace Load {
struct game;
}

namespace Tp {

// The driver's functions, the installer's only way to reach the other
// languages (and to re-read other TP2 files when uninstalling).
struct hooks {
  std::function<tp_file(const std::string&)> parse_tp2;  // file name
  std::function<void(const std::string&)> load_translation_file;
  std::function<void(const std::string&)> queue_dialogue_source;
  std::function<void(const std::string&)> compile_script;  // into override/
  // The same two for a text given under the file's name: (file name, text).
  std::function<void(const std::string&, const std::string&)> queue_dialogue_text;
  std::function<void(const std::string&, const std::string&)> compile_script_text;
  // (file name, contents): BAF source when the name ends in .BAF, else compiled BCS
  std::function<Bcs::script(const std::string&, const std::string&)> read_script_text;
  std::function<void(const std::string&)> build_dialogues;  // the output directory
  // The string tables the run writes (dialog.tlk and dialogf.tlk for a
  // setup program), absent when it writes none.
  std::function<std::pair<std::optional<std::string>, std::optional<std::string>>()> string_outputs;
};

enum class log_state { Installed, Temporarily_Uninstalled, Permanently_Uninstalled };

// One installed component as the installer keeps it in memory.
struct installed_component {
  std::string file;  // TP2 file name; upper case when written by an installation
  int language = 0;
  int component = 0;
  std::optional<std::string> name;
  log_state state = log_state::Installed;
};

// The functions and macros defined so far, by name as written. A launch holds
// its definition, so that a body that defines its own name again runs on.
struct function_tables {
  std::map<std::string, std::shared_ptr<const Define_Action_Function>, std::less<>> action_functions;
  std::map<std::string, std::shared_ptr<const Define_Patch_Function>, std::less<>> patch_functions;
  std::map<std::string, std::shared_ptr<const Define_Action_Macro>, std::less<>> action_macros;
  std::map<std::string, std::shared_ptr<const Define_Patch_Macro>, std::less<>> patch_macros;
  void reset() { *this = function_tables(); }
};

// The journal of an installation in progress (tp_journal.h).
enum class step_kind { Install, Commit, Uninstall };

// A component removed while another installs (by its UNINSTALL actions):
// its entry, and where it keeps its string record meanwhile.
struct removed_entry {
  std::size_t entry = 0;
  int component = 0;
  std::string folder;
  bool operator==(const removed_entry&) const = default;
};

struct journal_step {
  step_kind kind = step_kind::Install;
  std::string file;  // the TP2 file, as the installer reads it
  int component = 0;
  std::string folder;  // the component's backup folder
  // Uninstall: the entry's place in the list, the state it gets when done,
  // and whether the interactive uninstall commands run.
  std::size_t entry = 0;
  log_state after = log_state::Permanently_Uninstalled;
  bool interactive = false;
  // Install: the components its actions removed, put back when it does not
  // commit; Commit: those of them removed for good, whose string records go.
  std::vector<removed_entry> removed;
  bool operator==(const journal_step&) const = default;
};

struct Journal_state {
  std::vector<journal_step> steps;  // outermost first
  // The batches of Tarko.strings that belong to committed steps.
  std::size_t string_batches = 0;
  bool on_disk = false;  // the file exists
  void reset() { *this = Journal_state(); }
};

// The installer's state for the whole run.
struct State {
  bool answer_yes = false;        // --yes
  bool answer_uninstall = false;  // --uninstall
  // A component failed where nobody was asked about it (--yes, --uninstall):
  // the run's exit code tells the scripts that install many mods.
  bool unasked_failure = false;
  std::vector<std::string> end_messages;     // newest first
  std::vector<installed_component> the_log;  // oldest first
  bool removal_failed = false;               // an uninstallation stopped half-way: the run fails
  // The game's string changes [from, to) made by removals while the component
  // being installed ran its actions: theirs, not the component's.
  std::vector<std::pair<std::size_t, std::size_t>> removal_ops;
  // COPY_RANDOM's generator: a fixed start, so runs without RANDOM_SEED shuffle alike.
  std::uint64_t random_state = 0;
  // The game GAME_IS and ENGINE_IS compare with, once found (none: no game it knows).
  std::optional<std::optional<std::string>> detected_game;
  bool silent = false;        // PATCH_SILENT until PATCH_VERBOSE or the component's end: messages to the log only
  bool warned = false;        // the component being installed printed a warning
  function_tables functions;  // emptied for each TP2 file and each re-installed component
  int call_depth = 0;         // function and macro launches and INCLUDEs in progress
  std::size_t saved_variable_bytes = 0;  // the callers' variables the launches in progress keep
  Journal_state journal;                 // beside the list it records
  void reset() { *this = State(); }
};
extern State state;

// Launches and INCLUDEs nested deeper than this fail.
constexpr int max_call_depth = 256;

// One more launch or INCLUDE (of the name) in progress for as long as it lives;
// one past the limit prints and fails instead.
class call_level {
 public:
  explicit call_level(std::string_view name);
  ~call_level() { --state.call_depth; }
  call_level(const call_level&) = delete;
  call_level& operator=(const call_level&) = delete;
};

// What an action sees while one TP2 file is being handled.
struct context {
  Load::game& game;
  const hooks& driver;
  const tp_file& record;    // the TP2 file being installed (its flags: AUTO_TRA, ALWAYS)
  std::string tp2_name;     // its file name as given
  bool interactive = true;  // false while re-installing temporarily removed components
  std::optional<tp_language> chosen_language;
  int language_number = 0;
  // OUTER_FOR and OUTER_WHILE passes that one top-level action may make, its
  // nested actions' loops included, so that a loop that never ends fails.
  long long loop_passes = 1LL << 24;
  long long passes_left = 0;
  int action_depth = 0;  // actions running now, the top-level one included
};

// A message of an action or a patch: into the log only while the silent
// switch is on, unless it reports an error, a warning or a failure.
void announce(std::string_view message);

}  // namespace Tp
