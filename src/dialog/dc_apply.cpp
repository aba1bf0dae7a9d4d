// What each D action does to the dialogues of the table.
#include "dialog/dc_apply.h"

#include <algorithm>
#include <iterator>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/regex.h"

namespace Dc {

namespace {

// Applies one action at a time to the loaded dialogues, changing them in place. The visitor picks
// the function for the action's type, which finds the dialogue by name, turns labels into state
// numbers through the context and edits states or transitions. Edits that can repeat text over
// many states spend its size from the context's growth budget before storing it, and running out
// throws. Later actions see the states and texts earlier ones left, and a failure midway does not
// undo edits already made.
Dlg::t& table_dialogue(const std::string& name) {
  Dlg::t* d = state.dialogues.find(name);
  // Every named dialogue was loaded before any action is applied.
  if (!d) throw Util::Failure(Util::format("DLG [%s] is not loaded", name));
  return *d;
}

// Counts the bytes of both texts and both sound names. A string of any other kind than
// Local_string carries no text here and counts as 0.
std::size_t text_size(const Dlg::tlk_string& s) {
  const auto* l = std::get_if<Dlg::Local_string>(&s);
  if (!l) return 0;
  return l->entry.male.size() + l->entry.male_sound.size() + l->entry.female.size() + l->entry.female_sound.size();
}

bool in_range(const Dlg::t& d, int s) { return s >= 0 && static_cast<std::size_t>(s) < d.states.size(); }

int state_count(const Dlg::t& d) { return static_cast<int>(d.states.size()); }

// The state a label names, for actions that cannot skip a missing one.
Dlg::state& labelled_state(compile_context& cx, Dlg::t& d, const std::string& label, const char* what) {
  // Resolving gives a number that need not name an existing state, so it is checked before it is
  // used as an index.
  int s = cx.labels.resolve(d.name, label);
  if (!in_range(d, s))
    throw Util::Failure(
        Util::format("%s: state #%d of [%s] is out of range 0-%d", what, s, d.name, state_count(d) - 1));
  return d.states[static_cast<std::size_t>(s)];
}

// ---------------------------------------------------------------------------
// States and transitions

void append(Append& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  // New states go at the end, so the numbers of existing states do not change. They are moved out
  // of the action, which cannot be applied a second time.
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
  // From the top, p counts the transitions left before the new ones; from the bottom, those left
  // after them. With n = 4 and p = 1 the index is 1 or 3. A p of 6 is cut to 3, giving 3 or 1.
  // Position 0 is settled first because it also works for a state without transitions.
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

void extend(compile_context& cx, bool top, const std::string& dialogue, const std::vector<std::string>& labels,
            int position, const std::vector<Dlg::transition>& added) {
  if (position < 0)
    throw Util::Failure(top ? "EXTEND_TOP #position must be non-negative"
                            : "EXTEND_BOTTOM #position must be non-negative");
  Dlg::t& d = table_dialogue(dialogue);
  std::size_t bytes = 0;
  // The size of one set of copies; it is spent again for every state that receives them.
  for (const Dlg::transition& tr : added) bytes += footprint(tr);
  for (const std::string& label : labels) {
    int s = cx.labels.resolve(dialogue, label);
    if (!in_range(d, s)) {
      warn_state_out_of_range(top, s, state_count(d));
      continue;
    }
    std::vector<Dlg::transition>& trans = d.states[static_cast<std::size_t>(s)].trans;
    std::size_t at = insertion_point(top, position, static_cast<int>(trans.size()), s, dialogue);
    // Spent after the insertion point is known and before the insert, so a failure in either
    // leaves this state as it was. States handled earlier in the loop keep their additions.
    cx.growth.spend_copies(bytes, top ? "EXTEND_TOP" : "EXTEND_BOTTOM");
    // Copied, not moved, because the next label needs the same transitions.
    trans.insert(trans.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  }
}

// How many states with a trigger have a weight other than their rank among them.
int weight_mismatches(const Dlg::t& d) {
  // The rank k counts only states with a trigger. If three such states have weights 0, 2 and 1,
  // the ranks are 0, 1 and 2 and the result is 2. A state with a trigger but no weight takes up a
  // rank without being a mismatch.
  int mismatches = 0;
  int k = 0;
  for (const Dlg::state& s : d.states) {
    if (s.trigger.empty()) continue;
    if (s.weight && *s.weight != k) ++mismatches;
    ++k;
  }
  return mismatches;
}

// Only reports. The caller keeps the old state's weight whichever branch is taken, including when
// that state has none.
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

void replace(compile_context& cx, Replace& r) {
  Dlg::t& d = table_dialogue(r.dialogue);
  // Counted once before the loop, since replacing a state can add or remove a trigger and so shift
  // the ranks that later warnings would be based on.
  int mismatches = weight_mismatches(d);
  for (Dlg::state& replacement : r.states) {
    int s = cx.labels.resolve(r.dialogue, replacement.label);
    if (!in_range(d, s)) {
      Util::to_log_or_console("WARNING: REPLACE %d out of range 0-%d\n", s, state_count(d));
      continue;
    }
    Dlg::state& old = d.states[static_cast<std::size_t>(s)];
    warn_about_weights(s, replacement.weight, old.weight, mismatches);
    replacement.weight = old.weight;
    // The label is read from the replacement, so this has to come before the move below, as does
    // the copying of the old weight above.
    cx.labels.relabel(d, static_cast<std::size_t>(s), replacement.label);
    old = std::move(replacement);
  }
}

// ---------------------------------------------------------------------------
// Texts, weights and triggers

void replace_say(compile_context& cx, Replace_say& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  labelled_state(cx, d, a.label, "REPLACE_SAY").say = std::move(a.text);
}

void set_weight(compile_context& cx, const Set_weight& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  labelled_state(cx, d, a.label, "SET_WEIGHT").weight = a.weight;
}

void add_state_trigger(compile_context& cx, const Add_state_trigger& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  for (const std::string& label : a.labels) {
    Dlg::state& s = labelled_state(cx, d, label, "ADD_STATE_TRIGGER");
    // The 2 is for the line break. A trigger of 10 bytes put on three states spends 36.
    cx.growth.spend_text(a.trigger.size() + 2, "ADD_STATE_TRIGGER");
    // The new trigger goes in front of the old one, so of several such actions on one state the
    // last applied stands first.
    s.trigger = a.trigger + "\r\n" + s.trigger;
  }
}

void replace_state_trigger(compile_context& cx, const Replace_state_trigger& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  for (const std::string& label : a.labels) {
    Dlg::state& s = labelled_state(cx, d, label, "REPLACE_STATE_TRIGGER");
    // The full size is spent, with nothing given back for the trigger that is dropped.
    cx.growth.spend_text(a.trigger.size(), "REPLACE_STATE_TRIGGER");
    s.trigger = a.trigger;
  }
}

// Each transition the action chooses: in each listed state in order, the
// listed indices (in the state as it is now), or all its transitions when none
// is listed. A state or transition that does not exist is reported and skipped.
template <class Each>
void each_chosen(compile_context& cx, const char* keyword, const std::string& dialogue,
                 const std::vector<std::string>& labels, const std::vector<int>& transitions, Each each) {
  // An index or label listed twice is visited twice, so a callback that adds text adds it twice.
  // The callback may change a transition but must not add or remove any in the state being walked,
  // as that would invalidate the loop over its transitions.
  Dlg::t& d = table_dialogue(dialogue);
  for (const std::string& label : labels) {
    int s = cx.labels.resolve(dialogue, label);
    if (!in_range(d, s)) {
      Util::to_console_and_log("WARNING: %s: [%s] has no state %d, SKIPPED\n", keyword, dialogue, s);
      continue;
    }
    std::vector<Dlg::transition>& trans = d.states[static_cast<std::size_t>(s)].trans;
    if (transitions.empty()) {
      for (Dlg::transition& tr : trans) each(tr);
      continue;
    }
    for (int t : transitions) {
      if (t < 0 || static_cast<std::size_t>(t) >= trans.size()) {
        Util::to_console_and_log("WARNING: %s: [%s] state %d has no transition %d, SKIPPED\n", keyword, dialogue, s, t);
        continue;
      }
      each(trans[static_cast<std::size_t>(t)]);
    }
  }
}

void add_trans_trigger(compile_context& cx, const Add_trans_trigger& a) {
  auto add = [&](Dlg::transition& tr) {
    cx.growth.spend_text(a.trigger.size() + 2, "ADD_TRANS_TRIGGER");
    // Without an old trigger there is no line break, though its 2 bytes are spent all the same.
    tr.trigger = tr.trigger ? a.trigger + "\r\n" + *tr.trigger : a.trigger;
  };
  // Listed transitions go through the lenient walk, which warns about a missing state and skips
  // it. With none listed, a missing state throws instead.
  if (!a.transitions.empty()) {
    each_chosen(cx, "ADD_TRANS_TRIGGER", a.dialogue, a.labels, a.transitions, add);
    return;
  }
  Dlg::t& d = table_dialogue(a.dialogue);
  for (const std::string& label : a.labels)
    for (Dlg::transition& tr : labelled_state(cx, d, label, "ADD_TRANS_TRIGGER").trans) add(tr);
}

void add_trans_action(compile_context& cx, const Add_trans_action& a) {
  each_chosen(cx, "ADD_TRANS_ACTION", a.dialogue, a.labels, a.transitions, [&](Dlg::transition& tr) {
    cx.growth.spend_text(a.action.size() + 2, "ADD_TRANS_ACTION");
    // The new action goes after the old one, the opposite of what triggers do.
    tr.action = tr.action ? *tr.action + "\r\n" + a.action : a.action;
  });
}

// Overwrites one field of the transition. An absent code or text clears the field and spends 0.
// Flags and the target are stored without spending from the budget.
void alter(compile_context& cx, Dlg::transition& tr, const trans_change& c) {
  using F = trans_change::field;
  switch (c.what) {
    case F::Trigger:
    case F::Action:
      cx.growth.spend_text(c.code ? c.code->size() : 0, "ALTER_TRANS");
      (c.what == F::Trigger ? tr.trigger : tr.action) = c.code;
      return;
    case F::Reply:
      cx.growth.spend_text(c.text ? text_size(*c.text) : 0, "ALTER_TRANS");
      tr.reply = c.text;
      return;
    case F::Journal:
      cx.growth.spend_text(c.text ? text_size(*c.text) : 0, "ALTER_TRANS");
      if (c.text)
        tr.journal = std::make_pair(c.journal, *c.text);
      else
        tr.journal.reset();
      return;
    case F::Flags: tr.flags = c.flags; return;
    case F::Epilogue: tr.next = c.target; return;
  }
}

void alter_trans(compile_context& cx, const Alter_trans& a) {
  each_chosen(cx, "ALTER_TRANS", a.dialogue, a.labels, a.transitions, [&](Dlg::transition& tr) {
    // Changes are applied in the listed order, so the last one to name a field wins.
    for (const trans_change& c : a.changes) alter(cx, tr, c);
  });
}

// Every match replaced by the template; what the replacements add is spent as
// they are made, so that repeated replacements cannot make a text explode.
std::string replace_in(compile_context& cx, Regex::Pattern& pattern, const Regex::Template& with,
                       const std::string& text, const char* what) {
  return Regex::substitute_all(
      pattern,
      [&](std::string_view whole) {
        // Despite its name, whole is the entire text being searched, not the match. That is what
        // the template needs, since it cuts its groups out of the text with the positions held by
        // the pattern.
        std::string r;
        with.expand_into(r, pattern, whole);
        std::size_t matched = pattern.match_end() - pattern.match_start();
        // Only growth is spent: 8 bytes in place of 5 spend 3, while a shorter replacement spends
        // nothing and earns nothing back.
        if (r.size() > matched) cx.growth.spend_text(r.size() - matched, what);
        return r;
      },
      text);
}

void replace_trigger_text(compile_context& cx, const Replace_trigger_text& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  // Compiled once for the whole dialogue. The pattern holds the current match, so one text must be
  // finished before the next is started.
  Regex::Pattern pattern = Regex::compile(a.regexp);
  Regex::Template with(a.replacement);
  const char* what = "REPLACE_TRIGGER_TEXT";
  for (Dlg::state& s : d.states) {
    s.trigger = replace_in(cx, pattern, with, s.trigger, what);
    for (Dlg::transition& tr : s.trans)
      if (tr.trigger) tr.trigger = replace_in(cx, pattern, with, *tr.trigger, what);
  }
}

// REPLACE_TRANS_ACTION and REPLACE_TRANS_TRIGGER: the chosen transitions' texts
// of one kind, as REPLACE_ACTION_TEXT and REPLACE_TRIGGER_TEXT change them.
template <class A>
void replace_in_chosen(compile_context& cx, const A& a, const char* keyword,
                       std::optional<std::string> Dlg::transition::*text) {
  Regex::Pattern pattern = Regex::compile(a.regexp);
  Regex::Template with(a.replacement);
  each_chosen(cx, keyword, a.dialogue, a.labels, a.transitions, [&](Dlg::transition& tr) {
    // The member pointer selects trigger or action. A transition lacking that text is left without
    // it, even if the pattern could match an empty text.
    std::optional<std::string>& t = tr.*text;
    if (t) t = replace_in(cx, pattern, with, *t, keyword);
  });
}

void replace_action_text(compile_context& cx, const Replace_action_text& a) {
  Dlg::t& d = table_dialogue(a.dialogue);
  Regex::Pattern pattern = Regex::compile(a.regexp);
  Regex::Template with(a.replacement);
  for (Dlg::state& s : d.states)
    for (Dlg::transition& tr : s.trans)
      if (tr.action) tr.action = replace_in(cx, pattern, with, *tr.action, "REPLACE_ACTION_TEXT");
}

// ---------------------------------------------------------------------------
// Chains

void chain2_apply(chain2& c) {
  // Each state is made with a link to the next one, whose label is therefore drawn ahead of time.
  // With two lines, the first state gets the entry label and leads to a fresh label at the second
  // speaker; the second state gets that fresh label and leads to the exit.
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
  // The line's own action comes first, then the one the transition already had.
  if (action) tr.action = tr.action ? *action + "\n" + *tr.action : *action;
  return tr;
}

// For each line, the first later line without a trigger (lines.size() when none).
std::vector<std::size_t> untriggered_after(const std::vector<chain3_line>& lines) {
  std::vector<std::size_t> after(lines.size(), lines.size());
  // Runs backwards so that each entry can reuse the one after it. With four lines, of which 1 and
  // 3 have triggers, the result is 2, 2, 4, 4. The last entry stays at lines.size(), and an empty
  // list never enters the loop.
  for (std::size_t i = lines.size(); i-- > 1;) after[i - 1] = lines[i].trigger ? after[i] : i;
  return after;
}

std::vector<Dlg::transition> chain3_transitions(compile_context& cx, const chain3& c,
                                                const std::vector<std::string>& labels,
                                                const std::vector<std::size_t>& untriggered, std::size_t i) {
  const std::vector<chain3_line>& lines = c.lines;
  const chain3_line& line = lines[i];
  std::vector<Dlg::transition> out;
  auto add = [&](Dlg::transition tr) {
    // Each line gets its own copies, so the total can grow with the square of the length: four
    // lines that all have triggers make 3 + 2 + 1 = 6 links, besides four copies of the ending.
    cx.growth.spend_copies(footprint(tr), "CHAIN");
    out.push_back(std::move(tr));
  };
  // If all later lines have triggers, every one of them may be passed over, so the chain must be
  // able to end from here. This always holds for the last line.
  if (untriggered[i] == lines.size())
    for (const Dlg::transition& tr : c.ending) add(with_line_action(tr, line.action));
  if (i + 1 == lines.size()) return out;
  std::size_t last = std::min(untriggered[i], lines.size() - 1);
  for (std::size_t j = last; j > i; --j) {
    Dlg::transition tr = Dlg::make_transition(Dlg::Symbolic{lines[j].speaker, labels[j]});
    // The condition comes from the line being entered but the action from the line being left, so
    // that action runs whichever link is taken.
    tr.trigger = lines[j].trigger;
    tr.action = line.action;
    add(std::move(tr));
  }
  return out;
}

void enter_interjection(compile_context& cx, const chain3& c, const std::vector<std::string>& labels) {
  const chain3_line& first = c.lines.front();
  std::string guard = first.trigger ? " " + *first.trigger : std::string();
  Dlg::transition tr = Dlg::make_transition(Dlg::Symbolic{first.speaker, labels.front()});
  // For a variable V and a first line with trigger T the result is Global("V","GLOBAL",0) T. The
  // action then sets V to 1, so this transition is not offered again while V keeps that value.
  tr.trigger = Util::format("Global(\"%s\",\"GLOBAL\",0)%s", *c.variable, guard);
  tr.action = Util::format("SetGlobal(\"%s\",\"GLOBAL\",1)", *c.variable);
  // Position 0 puts the transition before or after all existing ones, and is valid even when the
  // state has none.
  extend(cx, c.entry_first, c.dialogue, {c.label}, 0, {tr});
}

void chain3_apply(compile_context& cx, chain3& c) {
  // Needed because the first label and the first line are used below without another check.
  if (c.lines.empty())
    throw Util::Failure(Util::format("INTERJECT into [%s] state [%s] has no lines", c.dialogue, c.label));
  std::vector<std::string> labels;
  labels.reserve(c.lines.size());
  for (std::size_t i = 0; i < c.lines.size(); ++i) labels.push_back(fresh_chain_label());
  // Without a variable the chain's own label names its first state. With one, that label names the
  // existing state being extended, so the first line keeps its fresh label.
  if (!c.variable) labels.front() = c.label;
  std::vector<std::size_t> untriggered = untriggered_after(c.lines);
  std::vector<std::vector<Dlg::transition>> trans;
  trans.reserve(c.lines.size());
  // Links name states by label, so they can be built before any state exists. Doing all of them
  // first means that running out of budget here leaves the dialogues untouched.
  for (std::size_t i = 0; i < c.lines.size(); ++i) trans.push_back(chain3_transitions(cx, c, labels, untriggered, i));
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    chain3_line& line = c.lines[i];
    Dlg::state s = Dlg::make_state(std::move(line.text), labels[i], std::move(trans[i]));
    if (i == 0) {
      // Only the first state gets a trigger of its own; the conditions of later lines sit on the
      // links leading to them.
      s.trigger = c.entry_trigger.value_or(std::string());
      s.weight = c.entry_weight;
    }
    table_dialogue(line.speaker).states.push_back(std::move(s));
  }
  // Comes last because it reads the first line's speaker and trigger. Of the lines, only the texts
  // have been moved away by now.
  if (c.variable) enter_interjection(cx, c, labels);
}

// One overload for each type of action. std::visit must be able to call it with every alternative,
// so a new action type does not compile until it is handled here.
struct applier {
  compile_context& cx;
  void operator()(Create&) const {}
  void operator()(Append& a) const { append(a); }
  void operator()(Extend_top& e) const { extend(cx, true, e.dialogue, e.labels, e.position, e.trans); }
  void operator()(Extend_bottom& e) const { extend(cx, false, e.dialogue, e.labels, e.position, e.trans); }
  void operator()(Replace& r) const { replace(cx, r); }
  void operator()(Replace_say& a) const { replace_say(cx, a); }
  void operator()(Set_weight& a) const { set_weight(cx, a); }
  void operator()(Add_state_trigger& a) const { add_state_trigger(cx, a); }
  void operator()(Replace_state_trigger& a) const { replace_state_trigger(cx, a); }
  void operator()(Add_trans_trigger& a) const { add_trans_trigger(cx, a); }
  void operator()(Replace_trigger_text& a) const { replace_trigger_text(cx, a); }
  void operator()(Replace_action_text& a) const { replace_action_text(cx, a); }
  void operator()(Chain2& c) const { chain2_apply(c.chain); }
  void operator()(Chain3& c) const { chain3_apply(cx, c.chain); }
  void operator()(Append_early&) const {}  // applied before COPY_TRANS
  void operator()(Add_trans_action& a) const { add_trans_action(cx, a); }
  void operator()(Replace_trans_action& a) const {
    replace_in_chosen(cx, a, "REPLACE_TRANS_ACTION", &Dlg::transition::action);
  }
  void operator()(Replace_trans_trigger& a) const {
    replace_in_chosen(cx, a, "REPLACE_TRANS_TRIGGER", &Dlg::transition::trigger);
  }
  void operator()(Alter_trans& a) const { alter_trans(cx, a); }
};

}  // namespace

// The action is taken by mutable reference because several handlers move its states and texts out;
// apply each action once.
void apply_action(action& a, compile_context& cx) { std::visit(applier{cx}, a); }

void growth_budget::spend(std::size_t& left, std::size_t limit, std::size_t bytes, const char* what) {
  // Compared before subtracting, as the unsigned remainder would wrap around. Spending exactly
  // what is left is allowed, and a refused request leaves the remainder unchanged.
  if (bytes > left)
    throw Util::Failure(
        Util::format("%s would add more than %d bytes to the dialogues of this compilation", what, limit));
  left -= bytes;
}

std::size_t footprint(const Dlg::transition& tr) {
  // The fixed size is counted even for a transition without texts, so copying many empty ones uses
  // up the budget too.
  std::size_t n = sizeof(Dlg::transition);
  if (tr.reply) n += text_size(*tr.reply);
  if (tr.journal) n += text_size(tr.journal->second);
  if (tr.trigger) n += tr.trigger->size();
  if (tr.action) n += tr.action->size();
  return n;
}

}  // namespace Dc
