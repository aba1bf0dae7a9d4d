// The phases of a D compilation and label resolution.
#include "dialog/dc_compile.h"

#include <climits>
#include <iterator>
#include <unordered_set>

#include "base/error.h"
#include "base/format.h"
#include "base/int_text.h"
#include "base/output.h"
#include "base/stats.h"
#include "dialog/dc_apply.h"
#include "game/load.h"
#include "strings/dc.h"

namespace Dc {

// Turns the queued actions into finished dialogues, with compile() driving the phases over this
// one shared state. Dialogues made by BEGIN enter the table first, then those the other actions
// name are read from the game and early states appended. COPY_TRANS is expanded next, the actions
// run in list order, and last of all texts and symbolic labels are resolved across the whole
// table. The order matters: each phase relies on the table the earlier ones left. Errors are
// logged and thrown, so a failure in one phase stops those after it.
State state;

// ---------------------------------------------------------------------------
// The table

Dlg::t* dialogue_table::find(const std::string& name) {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second;
}

// The caller checks contains() first: a second dialogue of the same name would take over the index
// entry while the first stayed in items_.
Dlg::t& dialogue_table::add(Dlg::t dialogue) {
  // Copied before the move below, which may leave dialogue.name empty.
  std::string name = dialogue.name;
  items_.push_back(std::move(dialogue));
  // The pointer stays good because push_back on a deque does not move the elements already there;
  // label_index also uses these addresses as keys.
  index_[name] = &items_.back();
  return items_.back();
}

// Both go together, as the index holds pointers into items_.
void dialogue_table::clear() {
  index_.clear();
  items_.clear();
}

// The counter starts at 0, so the first label is "!chain_1".
std::string fresh_chain_label() {
  ++state.chain_label_counter;
  return Util::format("!chain_%d", state.chain_label_counter);
}

// The chain label counter is left alone, so labels generated for the next compilation do not
// repeat earlier ones.
void clear_compilation() {
  state.pending_actions.clear();
  state.dialogues.clear();
}

// ---------------------------------------------------------------------------
// Labels

std::optional<int> label_number(const std::string& label) {
  std::optional<long long> v = Util::int_of_string(label);
  // A value such as 3000000000 fits long long but not int; it gives no number here, so callers
  // treat it as a symbolic label.
  if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
  return static_cast<int>(*v);
}

namespace {

// The outcome of a label lookup in a dialogue of the table (d) or outside it (null).
int label_outcome(const std::string& dialogue, const std::string& label, const Dlg::t* d, label_matches m) {
  std::optional<int> number = label_number(label);
  // Outside the table there are no labels to search, so only an integer is accepted, and its range
  // is left to the caller to check.
  if (!d) {
    if (number) return *number;
    Util::to_console_and_log("ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n", label, dialogue);
    throw Util::Failure("cannot resolve label");
  }
  if (m.count > 1) {
    Util::to_console_and_log("ERROR: internal label [%s] appears %d times in processed DLG [%s]\n", label, m.count,
                             dialogue);
    throw Util::Failure("cannot resolve label");
  }
  // A matching label wins over its reading as a number: if state 7 is labelled "5", the label "5"
  // gives 7. Only when nothing matches does "5" mean state 5, with a warning.
  if (m.count == 1) return m.first;
  if (number) {
    Util::to_console_and_log("WARNING: internal label [%s] not found in processed DLG [%s]\n", label, dialogue);
    return *number;
  }
  // Listing the labels the dialogue does have helps to spot a misspelt one.
  std::string known;
  for (const Dlg::state& s : d->states) known += Util::format(" %s", s.label);
  Util::to_console_and_log("ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown labels:%s\n", label,
                           dialogue, known);
  throw Util::Failure("cannot resolve label");
}

}  // namespace

// Scans the states directly and so needs no compile_context. It goes on past the first match
// because the count tells a unique label from a duplicate.
int resolve_label(const std::string& dialogue, const std::string& label) {
  Dlg::t* d = state.dialogues.find(dialogue);
  label_matches m;
  if (d)
    for (std::size_t i = 0; i < d->states.size(); ++i) {
      if (d->states[i].label != label) continue;
      if (m.count++ == 0) m.first = static_cast<int>(i);
    }
  return label_outcome(dialogue, label, d, m);
}

int label_index::resolve(const std::string& dialogue, const std::string& label) {
  Dlg::t* d = state.dialogues.find(dialogue);
  if (!d) return label_outcome(dialogue, label, nullptr, {});
  // Brings the index up to date with appended states before the look-up.
  const labels& l = of(*d);
  auto it = l.matches.find(label);
  return label_outcome(dialogue, label, d, it == l.matches.end() ? label_matches{} : it->second);
}

// Must run while state s still carries its old label, which is read from the state itself. With
// labels A, B, A, relabelling state 0 to B leaves A with first 2 and count 1, and B with first 0
// and count 2.
void label_index::relabel(const Dlg::t& d, std::size_t s, const std::string& new_label) {
  labels& l = of(d);
  const std::string& old_label = d.states[s].label;
  if (old_label == new_label) return;
  // Always found, since of() has just indexed every state, including s.
  auto it = l.matches.find(old_label);
  label_matches& old_matches = it->second;
  if (--old_matches.count == 0) {
    l.matches.erase(it);
  } else if (old_matches.first == static_cast<int>(s)) {
    // The search ends inside the dialogue: s was the first match and the count is still above
    // zero, so another state with this label follows.
    std::size_t next = s + 1;
    while (d.states[next].label != old_label) ++next;
    old_matches.first = static_cast<int>(next);
  }
  label_matches& m = l.matches[new_label];
  // The first match is the lowest state number, so s takes over when it lies before the one
  // recorded.
  if (m.count++ == 0 || static_cast<int>(s) < m.first) m.first = static_cast<int>(s);
}

// States added since the last look-up are indexed now.
label_index::labels& label_index::of(const Dlg::t& d) {
  // A dialogue seen for the first time gets an empty entry with indexed at 0, so the loop then
  // covers all its states. States already indexed are not read again, which is why replacing one
  // has to go through relabel.
  labels& l = by_dialogue_[&d];
  for (; l.indexed < d.states.size(); ++l.indexed) {
    label_matches& m = l.matches[d.states[l.indexed].label];
    if (m.count++ == 0) m.first = static_cast<int>(l.indexed);
  }
  return l;
}

namespace {

// ---------------------------------------------------------------------------
// Phase 1: the dialogues created by BEGIN

void add_created_dialogues() {
  // Runs over the whole list before anything is loaded, so a BEGIN that comes after an APPEND to
  // the same dialogue still keeps it from being read from the game.
  for (action& a : state.pending_actions) {
    auto* c = std::get_if<Create>(&a);
    if (!c) continue;
    const std::string& name = c->dialogue.name;
    if (state.dialogues.contains(name)) {
      Util::to_console_and_log("BEGIN %s when %s is already loaded/created\n", name, name);
      Util::to_console_and_log("(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n", name, name);
      throw Util::Failure("invalid D file");
    }
    Util::to_log_or_console("Adding %s to internal list of available DLGs\n", name);
    // The table owns the dialogue from now on; the action keeps only its name.
    Dlg::t created;
    // Set before the swap so that the action gets its name back along with the empty dialogue;
    // later phases find the table's dialogue by that name.
    created.name = name;
    std::swap(created, c->dialogue);
    c->dialogue.name = name;
    state.dialogues.add(std::move(created));
  }
}

// ---------------------------------------------------------------------------
// Phase 2: the dialogues named by the other actions, read from the game

Dlg::t read_from_game(Load::game& game, const std::string& name) {
  Load::loaded res = Load::load_resource(game, true, name, "DLG");
  return Dlg::load_dlg(name, res.contents);
}

void ensure_loaded(Load::game& game, const std::string& name) {
  // A dialogue already in the table, created or loaded, is kept, so each name is read at most
  // once.
  if (!state.dialogues.contains(name)) state.dialogues.add(read_from_game(game, name));
}

struct named_dialogues {
  Load::game& game;
  // Already in the table from phase 1. This overload is preferred to the template below, which
  // would need a dialogue name as a string.
  void operator()(const Create&) const {}
  // Every speaker's dialogue is loaded, as well as the one the chain starts from.
  void operator()(const Chain2& c) const {
    ensure_loaded(game, c.chain.entry_dialogue);
    for (const chain2_line& l : c.chain.lines) ensure_loaded(game, l.speaker);
  }
  void operator()(const Chain3& c) const {
    ensure_loaded(game, c.chain.dialogue);
    for (const chain3_line& l : c.chain.lines) ensure_loaded(game, l.speaker);
  }
  template <class A>
  void operator()(const A& a) const {
    ensure_loaded(game, a.dialogue);
  }
};

void load_named_dialogues(Load::game& game) {
  for (const action& a : state.pending_actions) std::visit(named_dialogues{game}, a);
}

// APPEND_EARLY, in list order, once every dialogue is there.
void append_early() {
  for (action& a : state.pending_actions) {
    auto* e = std::get_if<Append_early>(&a);
    if (!e) continue;
    Dlg::t* d = state.dialogues.find(e->dialogue);
    if (!d) throw Util::Failure(Util::format("DLG [%s] is not loaded", e->dialogue));
    // Recorded before the insertion: three states appended to a dialogue of ten give first_state
    // 10 and count 3, that is states 10 to 12.
    e->first_state = d->states.size();
    e->count = e->states.size();
    d->states.insert(d->states.end(), std::make_move_iterator(e->states.begin()),
                     std::make_move_iterator(e->states.end()));
    e->states.clear();
  }
}

// ---------------------------------------------------------------------------
// Phase 3: COPY_TRANS, always from the transitions as they were before this phase

class copy_trans_expander {
 public:
  copy_trans_expander(Load::game& game, compile_context& cx) : game_(game), cx_(cx) {}

  // Queues the expansion of one transition list; nothing changes until apply().
  // A list reached twice (the states of APPEND_EARLY in a dialogue created by
  // BEGIN) is expanded once.
  void expand(std::vector<Dlg::transition>& list) {
    // The address of the list is its identity, so the lists must stay where they are until apply()
    // has run.
    if (!queued_.insert(&list).second) return;
    bool any = false;
    for (const Dlg::transition& tr : list) any = any || std::holds_alternative<Dlg::Copy_trans>(tr.next);
    // Lists without COPY_TRANS are not copied or queued at all.
    if (!any) return;
    std::vector<Dlg::transition> out;
    out.reserve(list.size());
    for (const Dlg::transition& tr : list) {
      const auto* ct = std::get_if<Dlg::Copy_trans>(&tr.next);
      if (!ct) {
        out.push_back(tr);
        continue;
      }
      const std::vector<Dlg::transition>& source = source_transitions(*ct);
      // Charged before the copies are made, so an exhausted budget stops the expansion before the
      // memory is taken.
      for (const Dlg::transition& copy : source) cx_.growth.spend_copies(footprint(copy), "COPY_TRANS");
      // The copied transitions take the place of the COPY_TRANS, keeping the order of those around
      // it. They are inserted as they stand, without being expanded in turn.
      out.insert(out.end(), source.begin(), source.end());
    }
    results_.emplace_back(&list, std::move(out));
  }

  void expand_states(std::vector<Dlg::state>& states) {
    for (Dlg::state& s : states) expand(s.trans);
  }

  void expand_states(std::vector<Dlg::state>& states, std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) expand(states[i].trans);
  }

  void apply() {
    // Lists are overwritten only now, when every expansion has read its source, so the order of
    // the actions cannot change what is copied.
    for (auto& [list, result] : results_) *list = std::move(result);
    results_.clear();
  }

 private:
  // The table comes first, so states appended early can be copied. Other dialogues are read once
  // and cached, and references into the map hold while more are added.
  const Dlg::t& dialogue_named(const std::string& name) {
    if (Dlg::t* d = state.dialogues.find(name)) return *d;
    auto it = from_game_.find(name);
    if (it == from_game_.end()) it = from_game_.emplace(name, read_from_game(game_, name)).first;
    return it->second;
  }

  const std::vector<Dlg::transition>& source_transitions(const Dlg::Copy_trans& ct) {
    const Dlg::t& d = dialogue_named(ct.dialogue);
    // For a dialogue outside the table only a numeric label resolves.
    int s = cx_.labels.resolve(ct.dialogue, ct.label);
    int count = static_cast<int>(d.states.size());
    // A numeric label can name any int, so it is checked before indexing: with 10 states, 0 to 9
    // pass.
    if (s < 0 || s >= count) {
      Util::to_console_and_log("ERROR: COPY_TRANS %s state #%d out of range 0-%d, SKIPPED\n", ct.dialogue, s, count);
      throw Util::Failure("COPY_TRANS out of range");
    }
    return d.states[static_cast<std::size_t>(s)].trans;
  }

  Load::game& game_;
  compile_context& cx_;
  // Dialogues read only to copy from; they do not join the table.
  std::unordered_map<std::string, Dlg::t> from_game_;
  std::vector<std::pair<std::vector<Dlg::transition>*, std::vector<Dlg::transition>>> results_;
  std::unordered_set<const std::vector<Dlg::transition>*> queued_;
};

struct copy_trans_sites {
  copy_trans_expander& x;
  // The states moved to the table in phase 1, so they are expanded there, along with any that
  // APPEND_EARLY added.
  void operator()(Create& c) const {
    if (Dlg::t* d = state.dialogues.find(c.dialogue.name)) x.expand_states(d->states);
  }
  void operator()(Append& a) const { x.expand_states(a.states); }
  // Only the appended range is expanded, not the states the dialogue had before.
  void operator()(Append_early& a) const {
    if (Dlg::t* d = state.dialogues.find(a.dialogue)) x.expand_states(d->states, a.first_state, a.count);
  }
  void operator()(Replace& r) const { x.expand_states(r.states); }
  void operator()(Extend_top& e) const { x.expand(e.trans); }
  void operator()(Extend_bottom& e) const { x.expand(e.trans); }
  void operator()(Chain3& c) const { x.expand(c.chain.ending); }
  // Chosen for the action kinds without an overload above, as a plain function is preferred to a
  // template that matches equally well.
  template <class A>
  void operator()(A&) const {}
};

void expand_copy_trans(Load::game& game, compile_context& cx) {
  try {
    copy_trans_expander x(game, cx);
    for (action& a : state.pending_actions) std::visit(copy_trans_sites{x}, a);
    x.apply();
  } catch (...) {
    Util::to_console_and_log("ERROR: Cannot process COPY_TRANS\n");
    throw;
  }
}

// ---------------------------------------------------------------------------
// Phase 5: texts to string numbers, labels to state numbers

// The texts of a dialogue, translation references followed.
void collect_texts(Dlg::t& d, std::vector<Dlg::tlk_string*>& texts) {
  try {
    auto add = [&](Dlg::tlk_string& v) {
      // Written back in place, so the pointer collected next leads to the text that was reached.
      v = follow_translations(v);
      texts.push_back(&v);
    };
    for (Dlg::state& s : d.states) {
      add(s.say);
      for (Dlg::transition& tr : s.trans) {
        if (tr.reply) add(*tr.reply);
        if (tr.journal) add(tr.journal->second);
      }
    }
  } catch (...) {
    Util::to_console_and_log("ERROR: cannot resolve strings in %s\n", d.name);
    throw;
  }
}

// The new target is built in full, with its own copy of the dialogue name, before it replaces the
// Symbolic that sym points into.
void resolve_labels(Dlg::t& d, label_index& index) {
  for (Dlg::state& s : d.states)
    for (Dlg::transition& tr : s.trans)
      if (const auto* sym = std::get_if<Dlg::Symbolic>(&tr.next))
        tr.next = Dlg::Absolute{sym->dialogue, index.resolve(sym->dialogue, sym->label)};
}

// Each a phase over every dialogue, not timed dialogue by dialogue.
void postprocess(Load::game& game, label_index& index) {
  // Names the dialogue being worked on in the log, then lets the failure go on to the caller.
  auto each_dialogue = [](auto&& step) {
    for (Dlg::t& d : state.dialogues) {
      try {
        step(d);
      } catch (...) {
        Util::to_console_and_log("ERROR: Cannot postprocess %s\n", d.name);
        throw;
      }
    }
  };
  Stats::timed("resolve strings", [&] {
    // Pointers into the states of all dialogues, gathered first so that one call resolves them
    // together; no state may be added or moved in between.
    std::vector<Dlg::tlk_string*> texts;
    each_dialogue([&](Dlg::t& d) { collect_texts(d, texts); });
    resolve_tlk_strings(game, texts);
  });
  // Runs after every action, when the states and their numbers are final.
  Stats::timed("resolve labels", [&] { each_dialogue([&](Dlg::t& d) { resolve_labels(d, index); }); });
}

}  // namespace

void compile(Load::game& game, growth_limits limits) {
  // Made anew for each compilation: the index is keyed by dialogue addresses, which mean nothing
  // once the table has been cleared, and the budget starts full.
  compile_context cx{label_index(), growth_budget(limits)};
  Stats::timed("preprocess", [] { add_created_dialogues(); });
  Stats::timed("preprocess", [&] {
    load_named_dialogues(game);
    append_early();
  });
  Stats::timed("process copy_trans", [&] { expand_copy_trans(game, cx); });
  Stats::timed("process actions", [&] {
    // Actions run in list order, so a later one sees the changes of those before it.
    for (action& a : state.pending_actions) apply_action(a, cx);
  });
  postprocess(game, cx.labels);
}

}  // namespace Dc
