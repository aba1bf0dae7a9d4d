// The D grammar, hand-written over the shared tokenizer with one token of
// lookahead.
#include "dialog/dparser_d.h"

#include <climits>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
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

  // d_file: actions
  // actions: (empty) | action actions
  std::vector<Dc::action> file() {
    std::vector<Dc::action> actions;
    while (!r_.accept(Tok::END_OF_INPUT)) actions.push_back(action());
    return actions;
  }

 private:
  // ---- small pieces

  std::string name() { return Util::upper(r_.expect_string()); }

  // integer_word: STRING | MINUS STRING (the STRING a number; the tokenizer
  // reads "-5" as MINUS then 5, and decompiled flags can be negative)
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

  // strings: (empty) | STRING strings
  std::vector<std::string> strings() {
    std::vector<std::string> out;
    while (r_.at(Tok::STRING)) out.push_back(r_.next().text);
    return out;
  }

  std::string trigger_text() { return normalize_trigger(r_.expect_string()); }
  std::string action_text() { return normalize_action(r_.expect_string()); }

  // A STRING read as an integer ("Not An Integer" at that STRING).
  int integer_string() {
    long long v = Util::checked_int(r_.expect_string());
    if (v < INT_MIN || v > INT_MAX) Util::report_grammar_problem("Not An Integer");
    return static_cast<int>(v);
  }

  // strings of transition numbers, each read as it comes
  std::vector<int> transition_numbers() {
    std::vector<int> out;
    while (r_.at(Tok::STRING)) out.push_back(integer_string());
    return out;
  }

  // BEGIN strings END
  std::vector<std::string> bracketed_labels() {
    r_.expect(Tok::BEGIN);
    std::vector<std::string> out = strings();
    r_.expect(Tok::END);
    return out;
  }

  // BEGIN strings END, the strings transition numbers
  std::vector<int> bracketed_numbers() {
    r_.expect(Tok::BEGIN);
    std::vector<int> out = transition_numbers();
    r_.expect(Tok::END);
    return out;
  }

  // ---- top-level actions

  // action: begin_head states | append_head states END | extend_head transitions END
  //   | replace_head states END | REPLACE_SAY STRING STRING text
  //   | replace_state_trigger | add_state_trigger | add_trans_trigger
  //   | SET_WEIGHT STRING STRING STRING_REF | chain3_head chain_lines other_speakers chain_end
  //   | interject_head other_speakers END STRING STRING | ict_head other_speakers END
  //   | REPLACE_TRIGGER_TEXT STRING STRING STRING | REPLACE_ACTION_TEXT STRING STRING STRING
  //   | REPLACE_ACTION_TEXT_PROCESS STRING STRING STRING
  //   | APPEND_EARLY STRING states END
  //   | ADD_TRANS_ACTION STRING BEGIN strings END BEGIN strings END STRING
  //   | REPLACE_TRANS_ACTION STRING BEGIN strings END BEGIN strings END STRING STRING
  //   | REPLACE_TRANS_TRIGGER STRING BEGIN strings END BEGIN strings END STRING STRING
  //   | ALTER_TRANS STRING BEGIN strings END BEGIN strings END BEGIN alter_changes END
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
        // do_opt: (empty) | DO strings
        std::vector<int> chosen;
        if (r_.accept(Tok::DO)) chosen = transition_numbers();
        return Dc::Add_trans_trigger{std::move(d), std::move(labels), std::move(trigger), std::move(chosen)};
      }
      case Tok::SET_WEIGHT: return set_weight();
      case Tok::CHAIN3: return chain3_block();
      case Tok::INTERJECT: return interject_block();
      case Tok::INTERJECT_COPY_TRANS:
      case Tok::INTERJECT_COPY_TRANS2:
      case Tok::INTERJECT_COPY_TRANS3: return ict_block();
      case Tok::APPEND_EARLY: return append_early_block();
      case Tok::ADD_TRANS_ACTION: {
        auto [d, labels, chosen] = transition_head();
        return Dc::Add_trans_action{std::move(d), std::move(labels), std::move(chosen), action_text()};
      }
      case Tok::REPLACE_TRANS_ACTION: {
        auto [d, labels, chosen] = transition_head();
        std::string re = r_.expect_string();
        return Dc::Replace_trans_action{std::move(d), std::move(labels), std::move(chosen), std::move(re),
                                        r_.expect_string()};
      }
      case Tok::REPLACE_TRANS_TRIGGER: {
        auto [d, labels, chosen] = transition_head();
        std::string re = r_.expect_string();
        return Dc::Replace_trans_trigger{std::move(d), std::move(labels), std::move(chosen), std::move(re),
                                         r_.expect_string()};
      }
      case Tok::ALTER_TRANS: {
        auto [d, labels, chosen] = transition_head();
        std::vector<Dc::trans_change> changes = alter_changes(d);
        return Dc::Alter_trans{std::move(d), std::move(labels), std::move(chosen), std::move(changes)};
      }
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

  // begin_head states, begin_head: BEGIN STRING | BEGIN STRING integer_word.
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

  // append_head states END, append_head: APPEND STRING
  Dc::action append_block() {
    r_.expect(Tok::APPEND);
    Dc::Append a;
    a.dialogue = name();
    state.current_unit = a.dialogue;
    a.states = states();
    r_.expect(Tok::END);
    return a;
  }

  // APPEND_EARLY STRING states END
  Dc::action append_early_block() {
    r_.expect(Tok::APPEND_EARLY);
    Dc::Append_early a;
    a.dialogue = name();
    state.current_unit = a.dialogue;
    a.states = states();
    r_.expect(Tok::END);
    return a;
  }

  // replace_head states END, replace_head: REPLACE STRING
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

  // extend_head transitions END
  // extend_head: EXTEND_TOP STRING STRING strings position | EXTEND_BOTTOM STRING STRING strings position
  // position: (empty) | STRING_REF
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

  // REPLACE_SAY STRING STRING text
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

  // replace_state_trigger | add_state_trigger | add_trans_trigger:
  //   (REPLACE_STATE_TRIGGER | ADD_STATE_TRIGGER | ADD_TRANS_TRIGGER) STRING STRING STRING strings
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

  struct transition_action {
    std::string dialogue;
    std::vector<std::string> labels;
    std::vector<int> transitions;
  };

  // The head of the transition actions: keyword STRING BEGIN strings END BEGIN strings END
  transition_action transition_head() {
    r_.next();
    transition_action a;
    a.dialogue = name();
    state.current_unit = a.dialogue;
    a.labels = bracketed_labels();
    a.transitions = bracketed_numbers();
    return a;
  }

  // BEGIN alter_changes END; alter_changes: (empty) | STRING STRING alter_changes
  std::vector<Dc::trans_change> alter_changes(const std::string& dialogue) {
    r_.expect(Tok::BEGIN);
    std::vector<Dc::trans_change> out;
    while (r_.at(Tok::STRING)) {
      std::string field = r_.next().text;
      out.push_back(alter_change(dialogue, field));
    }
    r_.expect(Tok::END);
    return out;
  }

  // The value STRING of one change, read for the field it changes.
  Dc::trans_change alter_change(const std::string& dialogue, const std::string& field) {
    using F = Dc::trans_change::field;
    std::string key = Util::upper(field);
    Dc::trans_change c;
    if (key == "FLAGS") {
      c.what = F::Flags;
      c.flags = integer_string();
      return c;
    }
    std::string value = r_.expect_string();
    if (key == "TRIGGER" || key == "ACTION") {
      c.what = key == "TRIGGER" ? F::Trigger : F::Action;
      std::string code = value.empty() ? value : key == "TRIGGER" ? normalize_trigger(value) : normalize_action(value);
      if (!code.empty()) c.code = std::move(code);
    } else if (key == "REPLY" || key == "JOURNAL" || key == "SOLVED_JOURNAL" || key == "UNSOLVED_JOURNAL") {
      c.what = key == "REPLY" ? F::Reply : F::Journal;
      if (key == "SOLVED_JOURNAL") c.journal = Dlg::journal_kind::Solved;
      if (key == "UNSOLVED_JOURNAL") c.journal = Dlg::journal_kind::Unsolved;
      if (!value.empty()) c.text = text_in_string(value);
    } else if (key == "EPILOGUE") {
      c.what = F::Epilogue;
      c.target = epilogue(dialogue, value);
    } else {
      Util::to_console_and_log("ERROR: ALTER_TRANS cannot change [%s]\n", field);
      throw Util::Failure("invalid ALTER_TRANS");
    }
    return c;
  }

  // "GOTO l", "EXTERN d l" or "EXIT", the words in any letter case.
  static Dlg::next epilogue(const std::string& dialogue, const std::string& value) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while ((i = value.find_first_not_of(" \t\r\n", i)) != std::string::npos) {
      std::size_t end = value.find_first_of(" \t\r\n", i);
      if (end == std::string::npos) end = value.size();
      words.push_back(value.substr(i, end - i));
      i = end;
    }
    std::string first = words.empty() ? std::string() : Util::upper(words[0]);
    if (first == "EXIT" && words.size() == 1) return Dlg::Exit{};
    if (first == "GOTO" && words.size() == 2) return Dlg::Symbolic{dialogue, words[1]};
    if (first == "EXTERN" && words.size() == 3) return Dlg::Symbolic{Util::upper(words[1]), words[2]};
    Util::to_console_and_log("ERROR: ALTER_TRANS cannot set EPILOGUE to [%s]\n", value);
    throw Util::Failure("invalid ALTER_TRANS");
  }

  // SET_WEIGHT STRING STRING STRING_REF
  Dc::action set_weight() {
    r_.expect(Tok::SET_WEIGHT);
    std::string d = name();
    std::string label = r_.expect_string();
    return Dc::Set_weight{std::move(d), std::move(label), r_.expect(Tok::STRING_REF).number};
  }

  // ---- chains

  // chain3_head chain_lines other_speakers chain_end, chain3_head: CHAIN3 chain_entry STRING STRING
  // chain_entry: (empty) | IF weight STRING then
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

  // The dialogue, label and variable of an interjection's head.
  Dc::chain3 interjection_head() {
    Dc::chain3 c;
    c.dialogue = name();
    c.label = r_.expect_string();
    c.variable = r_.expect_string();
    state.current_unit = c.dialogue;
    return c;
  }

  // interject_head other_speakers chain_end, interject_head: INTERJECT STRING STRING STRING
  Dc::action interject_block() {
    r_.expect(Tok::INTERJECT);
    Dc::chain3 c = interjection_head();
    other_speakers(c.lines);
    c.ending = chain_end();
    return Dc::Chain3{std::move(c)};
  }

  // ict_head other_speakers END, ict_head: ict_kw safe_opt STRING STRING STRING
  // ict_kw: INTERJECT_COPY_TRANS | INTERJECT_COPY_TRANS2 | INTERJECT_COPY_TRANS3; safe_opt: (empty) | SAFE
  Dc::action ict_block() {
    bool entry_first = r_.next().kind == Tok::INTERJECT_COPY_TRANS3;
    r_.accept(Tok::SAFE);  // accepted; it checks nothing here
    Dc::chain3 c = interjection_head();
    c.entry_first = entry_first;
    other_speakers(c.lines);
    r_.expect(Tok::END);
    c.ending.push_back(Dlg::make_transition(Dlg::Copy_trans{c.dialogue, c.label}));
    return Dc::Chain3{std::move(c)};
  }

  // chain_lines: line_trigger text line_action | line_trigger text line_action EQUALS chain_lines
  // line_trigger: (empty) | IF STRING then; line_action: (empty) | DO STRING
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

  // other_speakers: (empty) | EQUALSEQUALS STRING chain_lines other_speakers
  //   | BRANCH STRING then BEGIN other_speakers END other_speakers
  void other_speakers(std::vector<Dc::chain3_line>& out) {
    for (;;) {
      if (r_.accept(Tok::EQUALSEQUALS)) {
        std::string speaker = name();
        chain_lines(speaker, out);
      } else if (r_.accept(Tok::BRANCH)) {
        branch(out);
      } else {
        return;
      }
    }
  }

  // The lines of a branch, nested ones included, get its trigger before their own.
  void branch(std::vector<Dc::chain3_line>& out) {
    if (++depth_ > max_nesting) throw Util::Stack_overflow();
    std::string trigger = trigger_text();
    r_.accept(Tok::THEN);
    r_.expect(Tok::BEGIN);
    std::size_t first = out.size();
    other_speakers(out);
    r_.expect(Tok::END);
    for (std::size_t i = first; i < out.size(); ++i) {
      std::optional<std::string>& own = out[i].trigger;
      own = own ? trigger + "\r\n" + *own : trigger;
    }
    --depth_;
  }

  // chain_end: END STRING STRING | EXTERN STRING STRING | COPY_TRANS STRING STRING | EXIT | END transitions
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
      case Tok::EXIT: out.push_back(Dlg::make_transition(Dlg::Exit{})); return out;
      default: r_.syntax_error();
    }
  }

  // ---- states

  bool at_state() { return r_.at(Tok::IF) || r_.at(Tok::APPENDI) || r_.at(Tok::CHAIN2); }

  // states: (empty) | state states
  // state: IF ... END | appendi_head states END | CHAIN2 STRING STRING chain2_texts END STRING STRING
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

  // weight: (empty) | WEIGHT STRING_REF
  std::optional<int> weight() {
    if (!r_.accept(Tok::WEIGHT)) return std::nullopt;
    return r_.expect(Tok::STRING_REF).number;
  }

  // state: IF weight state_trigger then begin_kw STRING SAY say_texts transitions END
  // then: (empty) | THEN; begin_kw: (empty) | BEGIN; say_texts: text | text EQUALS say_texts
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
        // NOLINTNEXTLINE(bugprone-use-after-move): moved on the last text only
        own = std::move(trans);
      Dlg::state s = Dlg::make_state(std::move(texts[i]), labels[i], std::move(own));
      if (i == 0) {
        // NOLINTNEXTLINE(bugprone-use-after-move): moved on the first text only
        s.trigger = std::move(trigger);
        s.weight = w;
        out.push_back(std::move(s));
      } else {
        added.push_back(std::move(s));
      }
    }
  }

  // appendi_head states END, appendi_head: APPENDI STRING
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

  // CHAIN2 STRING STRING chain2_texts END STRING STRING
  // chain2_texts: text | text EQUALS chain2_texts | text EQUALSEQUALS chain2_texts
  // ("==" switches between the entry dialogue and the current unit)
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

  // transitions: (empty) | transition transitions
  std::vector<Dlg::transition> transitions() {
    std::vector<Dlg::transition> out;
    while (r_.at(Tok::IF) || r_.at(Tok::PLUS) || r_.at(Tok::COPY_TRANS)) out.push_back(transition());
    return out;
  }

  // A trigger text that normalises to nothing (blanks, comments) is no
  // trigger, like an empty one: both are written back as "IF ~~".
  static std::optional<std::string> transition_trigger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::string checked = normalize_trigger(text);
    if (checked.empty()) return std::nullopt;
    return checked;
  }

  // transition: IF trans_trigger then features target | PLUS short_trigger PLUS text features target
  //   | COPY_TRANS STRING STRING
  // short_trigger: STRING | (empty)
  Dlg::transition transition() {
    switch (r_.next().kind) {
      case Tok::IF: {
        std::optional<std::string> checked = transition_trigger(r_.expect_string());
        r_.accept(Tok::THEN);
        Dlg::transition tr;
        tr.trigger = std::move(checked);
        features(tr);
        target(tr);
        return tr;
      }
      case Tok::PLUS: {
        std::optional<std::string> checked;
        if (r_.at(Tok::STRING)) checked = transition_trigger(r_.next().text);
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

  // The text after JOURNAL, SOLVED_JOURNAL or UNSOLVED_JOURNAL; a second one is reported and wins.
  void journal(Dlg::transition& tr, Dlg::journal_kind kind) {
    if (tr.journal) {
      try {
        Util::report_grammar_problem("You may only have one JOURNAL per transition.  Recovering.");
      } catch (const Util::Parse_error&) {
      }
    }
    tr.journal = std::make_pair(kind, text(r_));
  }

  // features: (empty) | feature features
  // feature: REPLY text | DO STRING | JOURNAL text | SOLVED_JOURNAL text | UNSOLVED_JOURNAL text
  //   | FLAGS integer_word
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

  // target: GOTO STRING | PLUS STRING | EXTERN STRING STRING | EXIT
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
