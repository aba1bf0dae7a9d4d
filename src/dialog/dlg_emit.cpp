// The D printer of a dialogue, its texts optionally moved into a TRA file.
#include "dialog/dlg_emit.h"

#include <algorithm>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"

namespace Dlg {

// Prints a dialogue as D source. emit_d hands the work to emit_whole, which bundles tables,
// streams and options into an Emitter, writes the BEGIN line unless a single state is wanted, and
// walks the states and their transitions. Texts pass through string_reference, which prints them
// in place or, given a TRA stream, replaces them with an @ number. Those numbers live in the
// shared tra_numbers, so later dialogues reuse them, and emit_d takes them back when an emission
// fails. Strings must already be table indexes and targets resolved, or printing throws.
std::string d_string(std::string_view text) {
  if (text.find('~') == std::string_view::npos) return Util::format("~%s~", text);
  if (text.find('"') == std::string_view::npos) return Util::format("\"%s\"", text);
  throw Util::Failure(Util::format("cannot write [%s] in D: it holds both a tilde and a double quote", text));
}

tra_numbering tra_numbers;

namespace {

// Everything one emission needs to print texts and code.
struct Emitter {
  const t& dialogue;
  const Tlk::tlk& male;
  const Tlk::tlk* female;
  Util::Out& d_out;
  Util::Out* tra_out;
  const emit_options& options;
  bool trivial_weights;
  std::vector<std::string>& numbered;  // the texts this emission gave translation numbers
};

// Comments nest, so a text shown inside one must neither close it nor open another.
std::string comment_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    bool next_slash = i + 1 < text.size() && text[i + 1] == '/';
    bool next_star = i + 1 < text.size() && text[i + 1] == '*';
    if ((text[i] == '*' && next_slash) || (text[i] == '/' && next_star)) out += ' ';
  }
  return out;
}

// Entry n as a D or TRA text with its sound; an entry outside the table keeps its display form.
std::string source_text(const Tlk::tlk& table, int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= table.size()) return Tlk::pretty_print(table, n);
  const Tlk::tlk_string& entry = table[static_cast<std::size_t>(n)];
  std::string out = d_string(entry.text);
  if (!entry.sound_name.empty()) out += " [" + entry.sound_name + "]";
  return out;
}

// Trigger and action texts shown in D: variables substituted, each ")" that is
// followed by white space ends its line.
std::string code_text(const Emitter& e, const std::string& text) {
  // Substitution comes first, so a ")" brought in by a substituted value gets its line break too.
  std::string s = e.options.substitute ? e.options.substitute(text) : text;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] != ')') continue;
    std::size_t j = i + 1;
    while (j < s.size() && (s[j] == '\r' || s[j] == '\n' || s[j] == '\t' || s[j] == ' ')) ++j;
    if (j > i + 1) {
      // The whole run of white space shrinks to one newline: "A()\r\n  B()" becomes "A()\nB()".
      // Setting i to j - 1 lets the loop's increment resume at the first character after the run.
      out += '\n';
      i = j - 1;
    }
  }
  return out;
}

// Weights are trivial when they never fall in state order, since the order of the states then
// already says the same. States without a weight are skipped and equal weights pass: 0, 0, 3 is
// trivial, while 0, 3, 1 is not because 1 is below the highest seen.
bool weights_are_trivial(const t& d) {
  std::optional<int> highest;
  for (const state& s : d.states) {
    if (!s.weight) continue;
    if (highest && *s.weight < *highest) return false;
    if (!highest || *s.weight > *highest) highest = s.weight;
  }
  return true;
}

// Only a string-table index can be printed here; a local or translation string has to be resolved
// to one beforehand.
int string_number(const tlk_string& s) {
  if (std::holds_alternative<Local_string>(s)) throw Util::Failure("emit_d:ts: lse");
  if (std::holds_alternative<Trans_string>(s)) throw Util::Failure("emit_d:ts: ts");
  return std::get<Tlk_index>(s).index;
}

std::string string_reference(const Emitter& e, const tlk_string& s, bool comments) {
  bool emit_text = e.options.emit_text, emit_transref = e.options.emit_transref;
  int n = string_number(s);
  std::string male_text = Tlk::pretty_print(e.male, n);
  std::string female_text = e.female ? Tlk::pretty_print(*e.female, n) : std::string();
  // With no female table the female text is empty, so one_text holds and e.female is not
  // dereferenced below.
  bool one_text = female_text.empty() || female_text == male_text;
  std::string both = one_text ? male_text : male_text + " " + female_text;
  // The texts as D reads them back, where they are not a comment.
  auto written = [&] {
    // Built only on demand, because d_string throws on a text holding both a tilde and a double
    // quote. Such a text can still be shown inside a comment, where written() is not called.
    return one_text ? source_text(e.male, n) : source_text(e.male, n) + " " + source_text(*e.female, n);
  };
  if (!e.tra_out) {
    if (comments)
      return emit_text ? Util::format("%s /* #%d */", written(), n)
                       : Util::format("#%d /* %s */", n, comment_text(both));
    return emit_text ? written() : Util::format("#%d", n);
  }
  // Keyed by both texts: entries that differ only in their female text keep their own lines.
  auto found = tra_numbers.numbers.find(both);
  int number;
  if (found != tra_numbers.numbers.end()) {
    // A text numbered before, perhaps by an earlier dialogue, reuses its number and adds no line
    // to this TRA file.
    number = found->second;
  } else {
    // Numbered only once its line can be written: a later dialogue must not refer to a missing line.
    std::string value = emit_transref ? Util::format("#%d /* %s */", n, comment_text(both)) : written();
    // Incremented before use, so the first number after a reset is @1.
    number = ++tra_numbers.counter;
    tra_numbers.numbers.emplace(both, number);
    // Remembered so that emit_d can withdraw the number if this emission fails later.
    e.numbered.push_back(both);
    e.tra_out->write(Util::format("@%-3d = %s\n", number, value));
  }
  return comments ? Util::format("@%d /* %s #%d */", number, comment_text(male_text), n) : Util::format("@%d", number);
}

std::string action_text(const Emitter& e, const std::string& action) {
  if (!e.tra_out) return code_text(e, action);
  // Without a rewriter the action is printed as it stands, its string numbers left in place and
  // code_text not applied.
  if (!e.options.rewrite) return action;
  // References inside code carry no comment.
  auto print_reference = [&e](int n) { return string_reference(e, tlk_string(Tlk_index{n}), false); };
  // Each number the rewriter passes to the callback goes through string_reference, so an action
  // can add lines to the TRA file as well.
  return e.options.rewrite(action, print_reference);
}

std::string target_text(const Emitter& e, const Dlg::next& n) {
  if (std::holds_alternative<Exit>(n)) return " EXIT";
  // Symbolic and copied targets exist only while a D file is compiled; a dialogue that reaches the
  // printer must have them replaced by state numbers.
  if (std::holds_alternative<Symbolic>(n)) throw Util::Failure("emit_d : symbolic next");
  if (std::holds_alternative<Copy_trans>(n)) throw Util::Failure("emit_d : unresolved COPY_TRANS");
  const Absolute& a = std::get<Absolute>(n);
  // The comparison is exact, so both names must be in the same letter case for a local jump to
  // print as GOTO rather than EXTERN.
  if (a.dialogue == e.dialogue.name) return Util::format(" GOTO %d", a.state);
  return Util::format(" EXTERN %s %d", d_string(a.dialogue), a.state);
}

// Every part is built before the single print at the end, so a part that throws leaves no
// half-written transition in the D text. The order of building also decides the order of new TRA
// numbers: reply, then action, then journal. A missing trigger prints as "~~".
void emit_transition(const Emitter& e, const transition& tr) {
  std::string trigger = d_string(tr.trigger ? code_text(e, *tr.trigger) : std::string());
  std::string reply = tr.reply ? " REPLY " + string_reference(e, *tr.reply, e.options.comments) : std::string();
  std::string action = tr.action ? " DO " + d_string(action_text(e, *tr.action)) : std::string();
  std::string journal;
  if (tr.journal) {
    // Indexed by the value of journal_kind, so the words must keep the order of that enum.
    static const char* const words[] = {" JOURNAL ", " SOLVED_JOURNAL ", " UNSOLVED_JOURNAL "};
    journal = words[static_cast<int>(tr.journal->first)] + string_reference(e, tr.journal->second, e.options.comments);
  }
  std::string flags = tr.flags != 0 ? Util::format(" FLAGS %d", tr.flags) : std::string();
  std::string target = target_text(e, tr.next);
  e.d_out.print("  IF %s THEN%s%s%s%s%s\n", trigger, reply, action, journal, flags, target);
}

void emit_weight(const Emitter& e, std::size_t i) {
  const state& s = e.dialogue.states[i];
  if (e.trivial_weights || s.trigger.empty() || !s.weight) return;
  e.d_out.print("WEIGHT #%d ", *s.weight);
  if (!e.options.comments) return;
  std::string later;
  // Lists the later states whose triggers have a lower weight. With weights 2, 0, 1 on states 0 to
  // 2, state 0 gets "WEIGHT #2" and a comment naming states 1 and 2.
  for (std::size_t k = i + 1; k < e.dialogue.states.size(); ++k) {
    const state& o = e.dialogue.states[k];
    if (!o.trigger.empty() && o.weight && *o.weight < *s.weight) later += Util::format(" %d", k);
  }
  if (!later.empty())
    e.d_out.print("/* Triggers after states #:%s even though they appear after this state */\n", later);
}

void emit_state(const Emitter& e, std::size_t i) {
  const state& s = e.dialogue.states[i];
  e.d_out.write("\nIF ");
  emit_weight(e, i);
  e.d_out.print("%s THEN BEGIN %d", d_string(code_text(e, s.trigger)), i);
  if (e.options.from_comments && e.options.comments) {
    e.d_out.write(" // from:");
    for (const from_entry& f : links.from_table.find_all(e.dialogue.name, static_cast<int>(i))) {
      // A link from this dialogue prints as state.transition, such as 3.1; one from elsewhere has
      // the dialogue name and a colon in front.
      if (f.dialogue == e.dialogue.name)
        e.d_out.print(" %d.%d", f.state, f.transition);
      else
        e.d_out.print(" %s:%d.%d", f.dialogue, f.state, f.transition);
    }
  }
  e.d_out.flush();
  // The leading newline also ends the "// from:" comment, which would otherwise swallow the SAY.
  e.d_out.print("\n  SAY %s\n", string_reference(e, s.say, e.options.comments));
  e.d_out.flush();
  for (std::size_t j = 0; j < s.trans.size(); ++j) {
    try {
      emit_transition(e, s.trans[j]);
    } catch (const std::exception& err) {
      Util::standard_output().print("ERROR: problem emitting trans %d: %s\n", j, Util::error_text(err));
      Util::standard_output().flush();
      // Rethrown so that emit_states can name the state as well; a bad transition therefore gives
      // two messages, the transition first.
      throw;
    }
  }
  e.d_out.write("END\n");
}

void emit_states(const Emitter& e, std::optional<int> single_state) {
  for (std::size_t i = 0; i < e.dialogue.states.size(); ++i) {
    // A requested state outside the dialogue matches no index, so nothing is printed and nothing
    // fails.
    if (single_state && static_cast<std::size_t>(*single_state) != i) continue;
    try {
      emit_state(e, i);
    } catch (const std::exception& err) {
      Util::standard_output().print("ERROR: problem emitting state %d: %s\n", i, Util::error_text(err));
      Util::standard_output().flush();
      throw;
    }
  }
}

void emit_whole(const t& dialogue, const std::string& out_name, const Tlk::tlk& male, const Tlk::tlk* female,
                Util::Out& d_out, Util::Out* tra_out, std::optional<int> single_state, const emit_options& options,
                std::vector<std::string>& numbered) {
  Stats::timed("emit D", [&] {
    Emitter e{dialogue, male, female, d_out, tra_out, options, weights_are_trivial(dialogue), numbered};
    bool comments = options.comments;
    if (tra_out && comments) tra_out->print("// %s translation file\n", dialogue.name);
    // For a single state the caller supplies the surrounding text, as emit_replace does with
    // REPLACE and END, and d_out stays open for more output.
    if (!single_state) {
      if (dialogue.flags == 0)
        d_out.print("BEGIN %s\n", d_string(dialogue.name));
      else if (comments)
        d_out.print("BEGIN %s %d // non-zero flags may indicate non-pausing dialogue\n", d_string(dialogue.name),
                    dialogue.flags);
      else
        d_out.print("BEGIN %s %d\n", d_string(dialogue.name), dialogue.flags);
      if (comments && !e.trivial_weights)
        d_out.write(
            "//////////////////////////////////////////////////\n// WARNING: this file contains non-trivial "
            "WEIGHTs\n//////////////////////////////////////////////////\n");
    }
    emit_states(e, single_state);
    if (!single_state) {
      Util::to_log_or_console("[%s] created from [%s.DLG]\n", out_name, dialogue.name);
      d_out.close();
    }
    if (tra_out) tra_out->close();
  });
}

}  // namespace

void emit_d(const t& dialogue, const std::string& out_name, const Tlk::tlk& male, const Tlk::tlk* female,
            Util::Out& d_out, Util::Out* tra_out, std::optional<int> single_state, const emit_options& options) {
  // A failed emission writes no TRA file: the numbers it gave must not be
  // reused by later dialogues, whose references would find no line.
  std::vector<std::string> numbered;
  int counter = tra_numbers.counter;
  try {
    emit_whole(dialogue, out_name, male, female, d_out, tra_out, single_state, options, numbered);
  } catch (...) {
    // Map and counter go back together. If the counter stood at 10 and this emission gave out 11
    // and 12, both texts are forgotten and the next new text gets 11 again.
    for (const std::string& text : numbered) tra_numbers.numbers.erase(text);
    tra_numbers.counter = counter;
    throw;
  }
}


// Pairs the states by index, which is why the counts must match. A difference in any field, label
// and weight included, makes a state count as changed. The texts stay in the D output, as no TRA
// stream is passed, and d_out is left open for the caller.
void emit_replace(const t& first, const t& second, const Tlk::tlk& male, const Tlk::tlk* female, Util::Out& d_out,
                  const emit_options& options) {
  if (first.states.size() != second.states.size()) throw Util::Failure("different number of states");
  d_out.print("REPLACE %s\n\n", d_string(first.name));
  for (std::size_t i = 0; i < second.states.size(); ++i)
    if (!(first.states[i] == second.states[i]))
      emit_d(second, "", male, female, d_out, nullptr, static_cast<int>(i), options);
  d_out.write("\nEND\n");
}

}  // namespace Dlg
