// The D compiler: the actions parsed from D files, the table of dialogues they
// build or change, and the compilation that applies them and resolves every
// text and label.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "dialog/dlg.h"

namespace Load {
struct game;
}

namespace Dc {

// ---------------------------------------------------------------------------
// Actions of a D file. Dialogue names are upper case.

struct Create {
  Dlg::t dialogue;
};
struct Append {
  std::string dialogue;
  std::vector<Dlg::state> states;
};
struct Extend_bottom {
  std::string dialogue;
  std::vector<std::string> labels;
  int position = 0;
  std::vector<Dlg::transition> trans;
};
struct Extend_top {
  std::string dialogue;
  std::vector<std::string> labels;
  int position = 0;
  std::vector<Dlg::transition> trans;
};
struct Replace {
  std::string dialogue;
  std::vector<Dlg::state> states;
};
struct Replace_say {
  std::string dialogue;
  std::string label;
  Dlg::tlk_string text;
};
struct Add_trans_trigger {
  std::string dialogue;
  std::vector<std::string> labels;
  std::string trigger;
  std::vector<int> transitions;  // indices after DO; none: every transition
};
struct Replace_state_trigger {
  std::string dialogue;
  std::vector<std::string> labels;
  std::string trigger;
};
struct Add_state_trigger {
  std::string dialogue;
  std::vector<std::string> labels;
  std::string trigger;
};
struct Set_weight {
  std::string dialogue;
  std::string label;
  int weight = 0;
};

struct chain2_line {
  std::string speaker;
  Dlg::tlk_string text;
};
struct chain2 {
  std::string entry_dialogue;
  std::string entry_label;
  std::vector<chain2_line> lines;
  std::string exit_dialogue;
  std::string exit_label;
};
struct Chain2 {
  chain2 chain;
};

struct Replace_action_text {
  std::string dialogue;
  std::string regexp;
  std::string replacement;
};
struct Replace_trigger_text {
  std::string dialogue;
  std::string regexp;
  std::string replacement;
};

struct chain3_line {
  std::string speaker;
  std::optional<std::string> trigger;
  Dlg::tlk_string text;
  std::optional<std::string> action;
};
// CHAIN3, and INTERJECT / INTERJECT_COPY_TRANS when a variable guards the entry.
struct chain3 {
  std::optional<std::string> entry_trigger;
  std::optional<int> entry_weight;
  std::string dialogue;
  std::string label;
  std::vector<chain3_line> lines;
  std::vector<Dlg::transition> ending;
  std::optional<std::string> variable;
  // The guarded entry goes before the state's transitions (INTERJECT_COPY_TRANS3), not after them.
  bool entry_first = false;
};
struct Chain3 {
  chain3 chain;
};

// States appended before COPY_TRANS is expanded, so that it can copy from them.
struct Append_early {
  std::string dialogue;
  std::vector<Dlg::state> states;
  // Once appended, the states are the dialogue's from first_state on, count of them.
  std::size_t first_state = 0;
  std::size_t count = 0;
};

// The transition actions act on the transitions they choose: in each listed
// state, the listed transition indices, or every transition when none is listed.
struct Add_trans_action {
  std::string dialogue;
  std::vector<std::string> labels;
  std::vector<int> transitions;
  std::string action;
};
struct Replace_trans_action {
  std::string dialogue;
  std::vector<std::string> labels;
  std::vector<int> transitions;
  std::string regexp;
  std::string replacement;
};
struct Replace_trans_trigger {
  std::string dialogue;
  std::vector<std::string> labels;
  std::vector<int> transitions;
  std::string regexp;
  std::string replacement;
};

// One change of ALTER_TRANS, its value already read for its field.
struct trans_change {
  enum class field { Trigger, Action, Reply, Journal, Flags, Epilogue };
  field what = field::Trigger;
  std::optional<std::string> code;      // Trigger, Action; none removes it
  std::optional<Dlg::tlk_string> text;  // Reply, Journal; none removes it
  Dlg::journal_kind journal = Dlg::journal_kind::Normal;
  int flags = 0;
  Dlg::next target = Dlg::Exit{};  // Epilogue
};
struct Alter_trans {
  std::string dialogue;
  std::vector<std::string> labels;
  std::vector<int> transitions;
  std::vector<trans_change> changes;
};

using action = std::variant<Create, Append, Extend_bottom, Extend_top, Replace, Replace_say, Add_trans_trigger,
                            Replace_state_trigger, Add_state_trigger, Set_weight, Chain2, Replace_action_text,
                            Replace_trigger_text, Chain3, Append_early, Add_trans_action, Replace_trans_action,
                            Replace_trans_trigger, Alter_trans>;

// ---------------------------------------------------------------------------
// Compiler state


// Dialogues by upper-case name, kept in the order they entered the table.
class dialogue_table {
 public:
  dialogue_table() { index_.reserve(31); }
  Dlg::t* find(const std::string& name);
  bool contains(const std::string& name) const { return index_.count(name) != 0; }
  Dlg::t& add(Dlg::t dialogue);
  void clear();
  std::size_t size() const { return items_.size(); }
  std::deque<Dlg::t>::iterator begin() { return items_.begin(); }
  std::deque<Dlg::t>::iterator end() { return items_.end(); }

 private:
  std::deque<Dlg::t> items_;  // stable addresses while the table grows
  std::unordered_map<std::string, Dlg::t*> index_;
};

struct State {
  // Every D file's actions, in the order the files were parsed.
  std::vector<action> pending_actions;
  // Dialogues created by BEGIN or loaded because an action names them: the
  // compiler's output.
  dialogue_table dialogues;
  // Labels generated for chains and multi-text states; never reset in a run.
  int chain_label_counter = 0;
  void reset() { *this = State(); }
};
extern State state;

// "!chain_N" with the counter after incrementing it.
std::string fresh_chain_label();

// Empties the pending actions and the dialogues, for the next compilation.
void clear_compilation();

// How many bytes one compilation may add to its dialogues beyond the texts of
// its files: copies of transitions, and texts grown by the trigger and action
// actions (which take time per match, hence the smaller bound).
struct growth_limits {
  std::size_t copies = std::size_t{256} << 20;
  std::size_t text = std::size_t{16} << 20;
};

// Applies pending_actions to dialogues; failures propagate.
void compile(Load::game& game, growth_limits limits = {});

// The number of the state labelled `label` in `dialogue`; "cannot resolve
// label" when there is no such state or more than one.
int resolve_label(const std::string& dialogue, const std::string& label);

}  // namespace Dc
