// The D grammar, hand-written over the shared tokenizer with one token of
// lookahead.
#include "dialog/dparser_d.h"

#include <climits>

#include "base/error.h"
#include "base/format.h"
#include "base/parse_context.h"
#include "dialog/dparser.h"

namespace Dparser {

State state;

namespace {

using Dlexer::Tok;

// APPENDI blocks may nest inside each other; hostile input must not exhaust the stack.
constexpr int max_nesting = 100;

class d_grammar {
 public:
  explicit d_grammar(Util::TokenStream& lexbuf) : r_(lexbuf) {}

  std::vector<Dc::action> file() {
    std::vector<Dc::action> actions;
    while (!r_.accept(Tok::END_OF_INPUT)) actions.push_back(action());
    return actions;
  }

 private:
  // ---- small pieces

  std::string name() { return Util::upper(r_.expect_string()); }

  // A number written as a word; a minus sign before it is allowed, as the
  // tokenizer reads "-5" as MINUS then 5.
  int integer_word() {
    bool negative = r_.accept(Tok::MINUS);
    std::string word = r_.expect_string();
    long long v = Util::checked_int(word);
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) Util::report_grammar_problem("Not An Integer");
    return static_cast<int>(v);
  }

  const std::string& unit() {
    if (!state.current_unit) throw Util::Failure("No current unit (use BEGIN)");
    return *state.current_unit;
  }

  std::vector<std::string> strings() {
    std::vector<std::string> out;
    while (r_.at(Tok::STRING)) out.push_back(r_.next().text);
    return out;
  }

  std::string trigger_text() { return normalize_trigger(r_.expect_string()); }
  std::string action_text() { return normalize_action(r_.expect_string()); }

  // ---- top-level actions

  Dc::action action() {
    switch (r_.peek().kind) {
      case Tok::BEGIN: return begin_block();
      case Tok::APPEND: return append_block();
      case Tok::EXTEND_TOP: return extend_block(true);
      case Tok::EXTEND_BOTTOM: return extend_block(false);
      case Tok::REPLACE: return replace_block();
      case Tok::REPLACE_SAY: return replace_say();
      case Tok::REPLACE_STATE_TRIGGER: {
        auto [d, labels, trigger] = trigger_head();
        return Dc::Replace_state_trigger{std::move(d), std::move(labels), std::move(trigger)};
      }
      case Tok::ADD_STATE_TRIGGER: {
        auto [d, labels, trigger] = trigger_head();
        return Dc::Add_state_trigger{std::move(d), std::move(labels), std::move(trigger)};
      }
      case Tok::ADD_TRANS_TRIGGER: {
        auto [d, labels, trigger] = trigger_head();
        return Dc::Add_trans_trigger{std::move(d), std::move(labels), std::move(trigger)};
      }
      case Tok::SET_WEIGHT: return set_weight();
      case Tok::CHAIN3: return chain3_block();
      case Tok::INTERJECT: return interject_block(false);
      case Tok::INTERJECT_COPY_TRANS: return interject_block(true);
      case Tok::REPLACE_TRIGGER_TEXT: {
        r_.next();
        std::string d = name();
        std::string re = r_.expect_string();
        return Dc::Replace_trigger_text{std::move(d), std::move(re), r_.expect_string()};
      }
      case Tok::REPLACE_ACTION_TEXT:
      case Tok::REPLACE_ACTION_TEXT_PROCESS: {
        bool process = r_.next().kind == Tok::REPLACE_ACTION_TEXT_PROCESS;
        std::string d = name();
        std::string re = r_.expect_string();
        std::string with = process ? action_text() : r_.expect_string();
        return Dc::Replace_action_text{std::move(d), std::move(re), std::move(with)};
      }
      default: r_.syntax_error();
    }
  }

  // BEGIN has no END: the block ends where the next action begins.
  Dc::action begin_block() {
    r_.expect(Tok::BEGIN);
    Dc::Create c;
    c.dialogue.name = name();
    state.current_unit = c.dialogue.name;
    if (r_.at(Tok::STRING) || r_.at(Tok::MINUS)) c.dialogue.flags = integer_word();
    c.dialogue.states = states();
    return c;
  }

  Dc::action append_block() {
    r_.expect(Tok::APPEND);
    Dc::Append a;
    a.dialogue = name();
    state.current_unit = a.dialogue;
    a.states = states();
    r_.expect(Tok::END);
    return a;
  }

  Dc::action replace_block() {
    r_.expect(Tok::REPLACE);
    Dc::Replace a;
    a.dialogue = name();
    state.current_unit = a.dialogue;
    // The states a multi-text SAY adds are new, not replacements: they are appended.
    std::vector<Dlg::state> added;
    a.states = states(&added);
    r_.expect(Tok::END);
    if (!added.empty()) state.extra_actions.push_front(Dc::Append{a.dialogue, std::move(added)});
    return a;
  }

  Dc::action extend_block(bool top) {
    r_.next();
    std::string d = name();
    state.current_unit = d;
    std::vector<std::string> labels{r_.expect_string()};
    for (std::string& l : strings()) labels.push_back(std::move(l));
    int position = r_.at(Tok::STRING_REF) ? r_.next().number : 0;
    std::vector<Dlg::transition> trans = transitions();
    r_.expect(Tok::END);
    if (top) return Dc::Extend_top{std::move(d), std::move(labels), position, std::move(trans)};
    return Dc::Extend_bottom{std::move(d), std::move(labels), position, std::move(trans)};
  }

  Dc::action replace_say() {
    r_.expect(Tok::REPLACE_SAY);
    std::string d = name();
    std::string label = r_.expect_string();
    return Dc::Replace_say{std::move(d), std::move(label), text(r_)};
  }

  struct trigger_action {
    std::string dialogue;
    std::vector<std::string> labels;
    std::string trigger;
  };

  trigger_action trigger_head() {
    r_.next();
    trigger_action a;
    a.dialogue = name();
    state.current_unit = a.dialogue;
    a.labels.push_back(r_.expect_string());
    a.trigger = trigger_text();
    for (std::string& l : strings()) a.labels.push_back(std::move(l));
    return a;
  }

  Dc::action set_weight() {
    r_.expect(Tok::SET_WEIGHT);
    std::string d = name();
    std::string label = r_.expect_string();
    return Dc::Set_weight{std::move(d), std::move(label), r_.expect(Tok::STRING_REF).number};
  }

  // ---- chains

  Dc::action chain3_block() {
    r_.expect(Tok::CHAIN3);
    Dc::chain3 c;
    if (r_.accept(Tok::IF)) {
      c.entry_weight = weight();
      c.entry_trigger = trigger_text();
      r_.accept(Tok::THEN);
    }
    c.dialogue = name();
    c.label = r_.expect_string();
    state.current_unit = c.dialogue;
    chain_lines(c.dialogue, c.lines);
    other_speakers(c.lines);
    c.ending = chain_end();
    return Dc::Chain3{std::move(c)};
  }

  // INTERJECT d l v == ... END d2 l2, INTERJECT_COPY_TRANS d l v == ... END.
  Dc::action interject_block(bool copy_trans) {
    r_.next();
    Dc::chain3 c;
    c.dialogue = name();
    c.label = r_.expect_string();
    c.variable = r_.expect_string();
    state.current_unit = c.dialogue;
    other_speakers(c.lines);
    r_.expect(Tok::END);
    if (copy_trans) {
      c.ending.push_back(Dlg::make_transition(Dlg::Copy_trans{c.dialogue, c.label}));
    } else {
      std::string d = name();
      c.ending.push_back(Dlg::make_transition(Dlg::Symbolic{std::move(d), r_.expect_string()}));
    }
    return Dc::Chain3{std::move(c)};
  }

  void chain_lines(const std::string& speaker, std::vector<Dc::chain3_line>& out) {
    do {
      Dc::chain3_line line;
      line.speaker = speaker;
      if (r_.accept(Tok::IF)) {
        line.trigger = trigger_text();
        r_.accept(Tok::THEN);
      }
      line.text = text(r_);
      if (r_.accept(Tok::DO)) line.action = action_text();
      out.push_back(std::move(line));
    } while (r_.accept(Tok::EQUALS));
  }

  void other_speakers(std::vector<Dc::chain3_line>& out) {
    while (r_.accept(Tok::EQUALSEQUALS)) {
      std::string speaker = name();
      chain_lines(speaker, out);
    }
  }

  std::vector<Dlg::transition> chain_end() {
    std::vector<Dlg::transition> out;
    switch (r_.next().kind) {
      case Tok::END:
        if (!r_.at(Tok::STRING)) return transitions();
        [[fallthrough]];
      case Tok::EXTERN: {
        std::string d = name();
        out.push_back(Dlg::make_transition(Dlg::Symbolic{std::move(d), r_.expect_string()}));
        return out;
      }
      case Tok::COPY_TRANS: {
        std::string d = name();
        out.push_back(Dlg::make_transition(Dlg::Copy_trans{std::move(d), r_.expect_string()}));
        return out;
      }
      case Tok::EXIT:
        out.push_back(Dlg::make_transition(Dlg::Exit{}));
        return out;
      default: r_.syntax_error();
    }
  }

  // ---- states

  bool at_state() { return r_.at(Tok::IF) || r_.at(Tok::APPENDI) || r_.at(Tok::CHAIN2); }

  // With `added`, the extra states of multi-text SAYs go there instead of into the list.
  std::vector<Dlg::state> states(std::vector<Dlg::state>* added = nullptr) {
    std::vector<Dlg::state> out;
    while (at_state()) {
      switch (r_.peek().kind) {
        case Tok::IF: state_block(out, added ? *added : out); break;
        case Tok::APPENDI: appendi_block(); break;
        default: chain2_block(); break;
      }
    }
    return out;
  }

  std::optional<int> weight() {
    if (!r_.accept(Tok::WEIGHT)) return std::nullopt;
    return r_.expect(Tok::STRING_REF).number;
  }

  // IF weight trigger THEN BEGIN label SAY texts transitions END
  void state_block(std::vector<Dlg::state>& out, std::vector<Dlg::state>& added) {
    r_.expect(Tok::IF);
    std::optional<int> w = weight();
    std::string trigger = r_.expect_string();
    if (!trigger.empty()) trigger = normalize_trigger(trigger);
    r_.accept(Tok::THEN);
    r_.accept(Tok::BEGIN);
    std::string label = r_.expect_string();
    r_.expect(Tok::SAY);
    std::vector<Dlg::tlk_string> texts{text(r_)};
    while (r_.accept(Tok::EQUALS)) texts.push_back(text(r_));
    std::vector<Dlg::transition> trans = transitions();
    r_.expect(Tok::END);

    // Each further text is a state of its own, reached from the one before.
    std::vector<std::string> labels{label};
    for (std::size_t i = 1; i < texts.size(); ++i) labels.push_back(Dc::fresh_chain_label());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::vector<Dlg::transition> own;
      if (i + 1 < texts.size())
        own.push_back(Dlg::make_transition(Dlg::Symbolic{unit(), labels[i + 1]}));
      else
        own = std::move(trans);
      Dlg::state s = Dlg::make_state(std::move(texts[i]), labels[i], std::move(own));
      if (i == 0) {
        s.trigger = std::move(trigger);
        s.weight = w;
        out.push_back(std::move(s));
      } else {
        added.push_back(std::move(s));
      }
    }
  }

  void appendi_block() {
    r_.expect(Tok::APPENDI);
    if (++depth_ > max_nesting) throw Util::Stack_overflow();
    std::optional<std::string> outer = state.current_unit;
    Dc::Append a;
    a.dialogue = name();
    state.current_unit = a.dialogue;
    a.states = states();
    r_.expect(Tok::END);
    state.current_unit = std::move(outer);
    --depth_;
    state.extra_actions.push_front(std::move(a));
  }

  // CHAIN2 entry label text (= text | == text)* END exit label; "==" switches
  // between the entry dialogue and the current unit.
  void chain2_block() {
    r_.expect(Tok::CHAIN2);
    Dc::chain2 c;
    c.entry_dialogue = name();
    c.entry_label = r_.expect_string();
    bool at_entry = true;
    for (;;) {
      c.lines.push_back(Dc::chain2_line{at_entry ? c.entry_dialogue : unit(), text(r_)});
      if (r_.accept(Tok::EQUALSEQUALS))
        at_entry = !at_entry;
      else if (!r_.accept(Tok::EQUALS))
        break;
    }
    r_.expect(Tok::END);
    c.exit_dialogue = name();
    c.exit_label = r_.expect_string();
    state.extra_actions.push_front(Dc::Chain2{std::move(c)});
  }

  // ---- transitions

  std::vector<Dlg::transition> transitions() {
    std::vector<Dlg::transition> out;
    while (r_.at(Tok::IF) || r_.at(Tok::PLUS) || r_.at(Tok::COPY_TRANS)) out.push_back(transition());
    return out;
  }

  Dlg::transition transition() {
    switch (r_.next().kind) {
      case Tok::IF: {
        std::string trigger = r_.expect_string();
        std::optional<std::string> checked;
        if (!trigger.empty()) checked = normalize_trigger(trigger);
        r_.accept(Tok::THEN);
        Dlg::transition tr;
        tr.trigger = std::move(checked);
        features(tr);
        target(tr);
        return tr;
      }
      case Tok::PLUS: {
        std::optional<std::string> checked;
        if (r_.at(Tok::STRING)) {
          std::string trigger = r_.next().text;
          if (!trigger.empty()) checked = normalize_trigger(trigger);
        }
        r_.expect(Tok::PLUS);
        Dlg::transition tr;
        tr.trigger = std::move(checked);
        tr.reply = text(r_);
        features(tr);
        target(tr);
        return tr;
      }
      default: {  // COPY_TRANS
        std::string d = name();
        return Dlg::make_transition(Dlg::Copy_trans{std::move(d), r_.expect_string()});
      }
    }
  }

  void journal(Dlg::transition& tr, Dlg::journal_kind kind) {
    if (tr.journal) {
      try {
        Util::report_grammar_problem("You may only have one JOURNAL per transition.  Recovering.");
      } catch (const Util::Parse_error&) {
      }
    }
    tr.journal = std::make_pair(kind, text(r_));
  }

  void features(Dlg::transition& tr) {
    for (;;) {
      switch (r_.peek().kind) {
        case Tok::REPLY:
          r_.next();
          tr.reply = text(r_);
          break;
        case Tok::DO:
          r_.next();
          tr.action = action_text();
          break;
        case Tok::JOURNAL:
          r_.next();
          journal(tr, Dlg::journal_kind::Normal);
          break;
        case Tok::SOLVED_JOURNAL:
          r_.next();
          journal(tr, Dlg::journal_kind::Solved);
          break;
        case Tok::UNSOLVED_JOURNAL:
          r_.next();
          journal(tr, Dlg::journal_kind::Unsolved);
          break;
        case Tok::FLAGS:
          r_.next();
          tr.flags = integer_word();
          break;
        default: return;
      }
    }
  }

  void target(Dlg::transition& tr) {
    switch (r_.next().kind) {
      case Tok::GOTO:
      case Tok::PLUS: {
        std::string label = r_.expect_string();
        tr.next = Dlg::Symbolic{unit(), std::move(label)};
        return;
      }
      case Tok::EXTERN: {
        std::string d = name();
        tr.next = Dlg::Symbolic{std::move(d), r_.expect_string()};
        return;
      }
      case Tok::EXIT: tr.next = Dlg::Exit{}; return;
      default: r_.syntax_error();
    }
  }

  Reader r_;
  int depth_ = 0;
};

}  // namespace

std::vector<Dc::action> d_file(Util::TokenStream& lexbuf) {
  // Nothing of an earlier (perhaps failed) parse may leak into this file.
  state.current_unit.reset();
  state.extra_actions.clear();
  std::vector<Dc::action> actions = d_grammar(lexbuf).file();
  for (Dc::action& a : state.extra_actions) actions.push_back(std::move(a));
  state.extra_actions.clear();
  return actions;
}

}  // namespace Dparser
