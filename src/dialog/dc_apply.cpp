// What each D action does to the dialogues of the table.
#include "dialog/dc_apply.h"

#include <iterator>

#include "driver/regex.h"

namespace Dc {

namespace {

Dlg::t& table_dialogue(const std::string& name) {
  Dlg::t* d = dialogues.find(name);
  // Every named dialogue was loaded before any action is applied.
  if (!d) throw Util::Failure(Util::format("DLG [%s] is not loaded", name));
  return *d;
}

bool in_range(const Dlg::t& d, int s) { return s >= 0 && static_cast<std::size_t>(s) < d.states.size(); }

int state_count(const Dlg::t& d) { return static_cast<int>(d.states.size()); }

// The state a label names, for actions that cannot skip a missing one.
Dlg::state& labelled_state(Dlg::t& d, const std::string& label, const char* what) {
  int s = resolve_label(d.name, label);
  if (!in_range(d, s))
    throw Util::Failure(
        Util::format("%s: state #%d of [%s] is out of range 0-%d", what, s, d.name, state_count(d) - 1));
  return d.states[static_cast<std::size_t>(s)];
}

// ---------------------------------------------------------------------------
// States and transitions

void append(Append& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  d.states.insert(d.states.end(), std::make_move_iterator(a.states.begin()), std::make_move_iterator(a.states.end()));
}

void warn_state_out_of_range(bool top, int s, int count) {
  if (top)
    Util::to_console_and_log("WARNING: EXTEND_TOP state #%d out of range 0-%d, SKIPPED\n", s, count);
  else
    Util::to_console_and_log("WARNING: EXTEND_BOTTOM state #%d out of range 0-%d, SKIPPED\n", s, count);
}

void warn_position_out_of_range(bool top, int p, int n) {
  if (top)
    Util::to_console_and_log("WARNING: EXTEND_TOP #position %d out of range 0-%d\n", p, n);
  else
    Util::to_console_and_log("WARNING: EXTEND_BOTTOM #position %d out of range 0-%d\n", p, n);
}

// Where the new transitions go among the n existing ones.
std::size_t insertion_point(bool top, int p, int n, int s, const std::string& dialogue) {
  if (p == 0) return top ? 0 : static_cast<std::size_t>(n);
  if (p >= n) {
    warn_position_out_of_range(top, p, n);
    if (n == 0)
      throw Util::Failure(Util::format("%s #%d: state #%d of [%s] has no transitions to place it among",
                                       top ? "EXTEND_TOP" : "EXTEND_BOTTOM", p, s, dialogue));
    p = n - 1;
  }
  return static_cast<std::size_t>(top ? p : n - p);
}

void extend(bool top, const std::string& dialogue, const std::vector<std::string>& labels, int position,
            const std::vector<Dlg::transition>& added) {
  if (position < 0)
    throw Util::Failure(top ? "EXTEND_TOP #position must be non-negative"
                            : "EXTEND_BOTTOM #position must be non-negative");
  Dlg::t& d = table_dialogue(dialogue);
  for (const std::string& label : labels) {
    int s = resolve_label(dialogue, label);
    if (!in_range(d, s)) {
      warn_state_out_of_range(top, s, state_count(d));
      continue;
    }
    std::vector<Dlg::transition>& trans = d.states[static_cast<std::size_t>(s)].trans;
    std::size_t at = insertion_point(top, position, static_cast<int>(trans.size()), s, dialogue);
    trans.insert(trans.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  }
}

// How many states with a trigger have a weight other than their rank among them.
int weight_mismatches(const Dlg::t& d) {
  int mismatches = 0;
  int k = 0;
  for (const Dlg::state& s : d.states) {
    if (s.trigger.empty()) continue;
    if (s.weight && *s.weight != k) ++mismatches;
    ++k;
  }
  return mismatches;
}

void warn_about_weights(int s, const std::optional<int>& w_new, const std::optional<int>& w_old, int mismatches) {
  if (mismatches > 0) {
    if (w_old && !w_new)
      Util::to_log_or_console(
          "WARNING: REPLACE specifies no WEIGHT for state %d and DLG uses non-trivial weights.  Using weight from DLG "
          "(%d). [%d]\n",
          s, *w_old, mismatches);
    else if (w_old && w_new && *w_new != *w_old)
      Util::to_log_or_console(
          "WARNING: REPLACE ignoring specified WEIGHT for state %d (%d).  Using weight from DLG (%d).  Use SET_WEIGHT "
          "if you want to change state weights. [%d]\n",
          s, *w_new, *w_old, mismatches);
  } else if (w_old && w_new) {
    Util::to_log_or_console(
        "WARNING: REPLACE ignoring specified WEIGHT for state %d (%d).  DLG has trivial weights, using weight from DLG "
        "(%d).  Use SET_WEIGHT if you want to change state weights.\n",
        s, *w_new, *w_old);
  }
}

void replace(Replace& r) {
  Dlg::t& d = table_dialogue(r.dialogue);
  int mismatches = weight_mismatches(d);
  for (Dlg::state& replacement : r.states) {
    int s = resolve_label(r.dialogue, replacement.label);
    if (!in_range(d, s)) {
      Util::to_log_or_console("WARNING: REPLACE %d out of range 0-%d\n", s, state_count(d));
      continue;
    }
    Dlg::state& old = d.states[static_cast<std::size_t>(s)];
    warn_about_weights(s, replacement.weight, old.weight, mismatches);
    replacement.weight = old.weight;
    old = std::move(replacement);
  }
}

// ---------------------------------------------------------------------------
// Texts, weights and triggers

void replace_say(Replace_say& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  labelled_state(d, a.label, "REPLACE_SAY").say = std::move(a.text);
}

void set_weight(const Set_weight& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  labelled_state(d, a.label, "SET_WEIGHT").weight = a.weight;
}

void add_state_trigger(const Add_state_trigger& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  for (const std::string& label : a.labels) {
    Dlg::state& s = labelled_state(d, label, "ADD_STATE_TRIGGER");
    s.trigger = a.trigger + "\r\n" + s.trigger;
  }
}

void replace_state_trigger(const Replace_state_trigger& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  for (const std::string& label : a.labels) labelled_state(d, label, "REPLACE_STATE_TRIGGER").trigger = a.trigger;
}

void add_trans_trigger(const Add_trans_trigger& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  for (const std::string& label : a.labels)
    for (Dlg::transition& tr : labelled_state(d, label, "ADD_TRANS_TRIGGER").trans)
      tr.trigger = tr.trigger ? a.trigger + "\r\n" + *tr.trigger : a.trigger;
}

void replace_trigger_text(const Replace_trigger_text& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  Regex::Pattern pattern = Regex::compile(a.regexp);
  for (Dlg::state& s : d.states) {
    s.trigger = Regex::replace_all(pattern, a.replacement, s.trigger);
    for (Dlg::transition& tr : s.trans)
      if (tr.trigger) tr.trigger = Regex::replace_all(pattern, a.replacement, *tr.trigger);
  }
}

void replace_action_text(const Replace_action_text& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  Regex::Pattern pattern = Regex::compile(a.regexp);
  for (Dlg::state& s : d.states)
    for (Dlg::transition& tr : s.trans)
      if (tr.action) tr.action = Regex::replace_all(pattern, a.replacement, *tr.action);
}

// ---------------------------------------------------------------------------
// Chains

void chain2_apply(chain2& c) {
  std::string label = c.entry_label;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    chain2_line& line = c.lines[i];
    std::string next_dialogue = c.exit_dialogue;
    std::string next_label = c.exit_label;
    if (i + 1 < c.lines.size()) {
      next_dialogue = c.lines[i + 1].speaker;
      next_label = fresh_chain_label();
    }
    Dlg::state s = Dlg::make_chain_state(std::move(line.text), label, next_dialogue, next_label);
    table_dialogue(line.speaker).states.push_back(std::move(s));
    label = next_label;
  }
}

// An ending transition taken from a line that has an action of its own.
Dlg::transition with_line_action(Dlg::transition tr, const std::optional<std::string>& action) {
  if (action) tr.action = tr.action ? *action + "\n" + *tr.action : *action;
  return tr;
}

std::vector<Dlg::transition> chain3_transitions(const chain3& c, const std::vector<std::string>& labels,
                                                std::size_t i) {
  const std::vector<chain3_line>& lines = c.lines;
  const chain3_line& line = lines[i];
  std::vector<Dlg::transition> out;
  bool rest_triggered = true;
  for (std::size_t j = i + 1; j < lines.size(); ++j) rest_triggered = rest_triggered && lines[j].trigger.has_value();
  if (rest_triggered)
    for (const Dlg::transition& tr : c.ending) out.push_back(with_line_action(tr, line.action));
  if (i + 1 == lines.size()) return out;
  std::size_t last = i + 1;
  while (last + 1 < lines.size() && lines[last].trigger) ++last;
  for (std::size_t j = last; j > i; --j) {
    Dlg::transition tr = Dlg::make_transition(Dlg::Symbolic{lines[j].speaker, labels[j]});
    tr.trigger = lines[j].trigger;
    tr.action = line.action;
    out.push_back(std::move(tr));
  }
  return out;
}

void enter_interjection(const chain3& c, const std::vector<std::string>& labels) {
  const chain3_line& first = c.lines.front();
  std::string guard = first.trigger ? " " + *first.trigger : std::string();
  Dlg::transition tr = Dlg::make_transition(Dlg::Symbolic{first.speaker, labels.front()});
  tr.trigger = Util::format("Global(\"%s\",\"GLOBAL\",0)%s", *c.variable, guard);
  tr.action = Util::format("SetGlobal(\"%s\",\"GLOBAL\",1)", *c.variable);
  extend(false, c.dialogue, {c.label}, 0, {tr});
}

void chain3_apply(chain3& c) {
  if (c.lines.empty())
    throw Util::Failure(Util::format("INTERJECT into [%s] state [%s] has no lines", c.dialogue, c.label));
  std::vector<std::string> labels;
  labels.reserve(c.lines.size());
  for (std::size_t i = 0; i < c.lines.size(); ++i) labels.push_back(fresh_chain_label());
  if (!c.variable) labels.front() = c.label;
  std::vector<std::vector<Dlg::transition>> trans;
  trans.reserve(c.lines.size());
  for (std::size_t i = 0; i < c.lines.size(); ++i) trans.push_back(chain3_transitions(c, labels, i));
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    chain3_line& line = c.lines[i];
    Dlg::state s = Dlg::make_state(std::move(line.text), labels[i], std::move(trans[i]));
    if (i == 0) {
      s.trigger = c.entry_trigger.value_or(std::string());
      s.weight = c.entry_weight;
    }
    table_dialogue(line.speaker).states.push_back(std::move(s));
  }
  if (c.variable) enter_interjection(c, labels);
}

struct applier {
  void operator()(Create&) const {}
  void operator()(Append& a) const { append(a); }
  void operator()(Extend_top& e) const { extend(true, e.dialogue, e.labels, e.position, e.trans); }
  void operator()(Extend_bottom& e) const { extend(false, e.dialogue, e.labels, e.position, e.trans); }
  void operator()(Replace& r) const { replace(r); }
  void operator()(Replace_say& a) const { replace_say(a); }
  void operator()(Set_weight& a) const { set_weight(a); }
  void operator()(Add_state_trigger& a) const { add_state_trigger(a); }
  void operator()(Replace_state_trigger& a) const { replace_state_trigger(a); }
  void operator()(Add_trans_trigger& a) const { add_trans_trigger(a); }
  void operator()(Replace_trigger_text& a) const { replace_trigger_text(a); }
  void operator()(Replace_action_text& a) const { replace_action_text(a); }
  void operator()(Chain2& c) const { chain2_apply(c.chain); }
  void operator()(Chain3& c) const { chain3_apply(c.chain); }
};

}  // namespace

void apply_action(action& a) { std::visit(applier{}, a); }

}  // namespace Dc
