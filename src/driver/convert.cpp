// The conversions of literal texts into translation or string-table references.
#include "driver/convert.h"

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/parse_context.h"
#include "base/stats.h"
#include "dialog/dlg_emit.h"
#include "dialog/dparser_d.h"
#include "driver/delimited_text.h"
#include "game/load.h"
#include "game/tlk.h"
#include "install/dparser_tp.h"
#include "script/bafparser.h"
#include "strings/dc.h"

namespace Main {

namespace {

enum class Conversion { Traify, Forceify };

// While alive: the literal collector on and, for --traify, no game to resolve
// references against and BAF literals compiled as 0. Restored on every path.
class CollectingSwitches {
 public:
  explicit CollectingSwitches(Conversion c) : game_(Dc::strings.parse_game), lenient_(Dc::strings.lenient_strings) {
    Dc::strings.local_string_collector.emplace();
    if (c == Conversion::Traify) {
      Dc::strings.parse_game = nullptr;
      Dc::strings.lenient_strings = true;
    }
  }
  ~CollectingSwitches() {
    Dc::strings.local_string_collector.reset();
    Dc::strings.parse_game = game_;
    Dc::strings.lenient_strings = lenient_;
  }
  CollectingSwitches(const CollectingSwitches&) = delete;
  CollectingSwitches& operator=(const CollectingSwitches&) = delete;

 private:
  Load::game* game_;
  bool lenient_;
};

void parse_by_extension(Util::TokenStream& ts, const std::string& ext, Conversion c) {
  if (ext == "BAF" && c == Conversion::Traify) {
    Stats::timed("parsing .BAF files", [&] { Bafparser::baf_file(ts); });
  } else if (ext == "D") {
    Stats::timed("parsing .D files", [&] { Dparser::d_file(ts); });
  } else if (ext == "TP2") {
    Stats::timed("parsing .TP2 files", [&] { Dparser::tp_file(ts); });
  } else if (c == Conversion::Traify) {
    Util::to_console_and_log("ERROR: don't know how to --traify files with extension [%s]\n", ext);
    throw Util::Failure(ext);
  } else {
    Util::to_console_and_log("ERROR: don't know how to --forceify files with extension [%s]\n", ext);
    throw Util::Failure(ext);
  }
}

// The literal texts of the file in order of first appearance: the file parsed
// by the grammar of its extension with the collector on, the result dropped.
std::vector<Dlg::local_string_entry> collect_literals(const std::string& file, Conversion c) {
  std::string ext = Util::upper(Util::split_name_ext(file).second);
  std::size_t depth = Util::parse_state.position_stack.size();
  // The replacements work on the bytes as they are, so --traify parses them so.
  Util::TokenStream& ts = c == Conversion::Traify ? Util::tokens_from_binary_file(file) : Util::tokens_from_file(file);
  std::vector<Dlg::local_string_entry> literals;
  try {
    CollectingSwitches switches(c);
    parse_by_extension(ts, ext, c);
    literals = std::move(Dc::strings.local_string_collector->items);
  } catch (...) {
    Util::unwind_inputs(depth);
    throw;
  }
  Util::unwind_inputs(depth);
  if (c == Conversion::Traify)
    Util::to_log_or_console("[%s] parsed for --traify\n", file);
  else
    Util::to_log_or_console("[%s] parsed\n", file);
  return literals;
}

// The TRA file beside the D file: its name up to the last dot, whichever
// component holds it, then ".TRA".
std::string tra_name(const std::string& out) {
  std::size_t dot = out.rfind('.');
  if (dot == std::string::npos)
    throw Util::Failure(Util::format("[%s] has no extension to make a TRA file name from", out));
  return out.substr(0, dot) + ".TRA";
}

std::string delimited(char open, const std::string& text, char close) { return open + text + close; }

// The forms a literal's texts take in the source: between tildes and, except
// in BAF, where a double-quoted string is a name (a variable, an area), never
// a text, between double quotes.
std::vector<std::string> forms(const std::string& text, bool baf) {
  if (baf) return {delimited('~', text, '~')};
  return {delimited('~', text, '~'), delimited('"', text, '"')};
}

// The same with, first, the five-tilde string of D and TP2 files: the other
// forms can stand inside it, and must not be taken from there.
std::vector<std::string> spellings(const std::string& text, bool baf) {
  std::vector<std::string> out = forms(text, baf);
  if (!baf) out.insert(out.begin(), "~~~~~" + text + "~~~~~");
  return out;
}

// A literal written as two texts: its female text or sound differs from its
// male ones (a literal written as one text has the same in both).
bool is_pair(const Dlg::local_string_entry& l) { return l.female != l.male || l.female_sound != l.male_sound; }

// Every pattern the conversion of the literals searches for.
std::vector<std::string> patterns(const std::vector<Dlg::local_string_entry>& literals, bool baf) {
  std::vector<std::string> out;
  for (const Dlg::local_string_entry& l : literals) {
    for (const std::string& text : {l.male, l.female})
      if (!text.empty() || is_pair(l))
        for (std::string& f : spellings(text, baf)) out.push_back(std::move(f));
    for (const std::string& sound : {l.male_sound, l.female_sound})
      if (!sound.empty()) out.push_back(delimited('[', sound, ']'));
  }
  return out;
}

// A sound as a TRA entry writes it after its text; nothing without a sound.
std::string sound_part(const std::string& sound) { return sound.empty() ? "" : Util::format(" [%s]", sound); }

// A literal as its TRA entry holds it after "@N = ".
std::string tra_texts(const Dlg::local_string_entry& l) {
  std::string out = Dlg::d_string(l.male) + sound_part(l.male_sound);
  if (is_pair(l)) out += " " + Dlg::d_string(l.female) + sound_part(l.female_sound);
  return out;
}

// The ways a literal stands in the source as one text: each form of its male
// text, then its sound.
std::vector<std::vector<std::string>> text_runs(const Dlg::local_string_entry& l, bool baf) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& male : spellings(l.male, baf)) {
    out.push_back({male});
    if (!l.male_sound.empty()) out.back().push_back(delimited('[', l.male_sound, ']'));
  }
  return out;
}

// The ways a literal stands in the source as two texts: each of its text
// runs, each form of its female text, then its sound. A text written twice
// is a literal whose female text is its male one.
std::vector<std::vector<std::string>> pair_runs(const Dlg::local_string_entry& l, bool baf) {
  std::vector<std::vector<std::string>> out;
  for (const std::vector<std::string>& male : text_runs(l, baf))
    for (const std::string& female : spellings(l.female, baf)) {
      out.push_back(male);
      out.back().push_back(female);
      if (!l.female_sound.empty()) out.back().push_back(delimited('[', l.female_sound, ']'));
    }
  return out;
}

// Each literal's runs with a step, in the order that lets each occurrence go
// to the literal it belongs to: every literal as two texts first, then as a
// text with its sound, then as a text alone, so that a part of one that is
// also a literal of its own elsewhere is not taken for that literal, and a
// bracketed word is taken only as the sound of the text before it. An empty
// male text alone cannot be told from the source's empty code texts, so it
// has no runs; a pair with one has.
void in_run_order(const std::vector<Dlg::local_string_entry>& literals, bool baf,
                  const std::function<void(std::size_t, const std::vector<std::string>&)>& step) {
  for (std::size_t i = 0; i < literals.size(); ++i)
    if (!literals[i].male.empty() || is_pair(literals[i]))
      for (const std::vector<std::string>& run : pair_runs(literals[i], baf)) step(i, run);
  for (bool with_sound : {true, false})
    for (std::size_t i = 0; i < literals.size(); ++i) {
      const Dlg::local_string_entry& l = literals[i];
      if (!l.male.empty() && !is_pair(l) && l.male_sound.empty() != with_sound)
        for (const std::vector<std::string>& run : text_runs(l, baf)) step(i, run);
    }
}

// The files are opened (and recorded for backup) in the order given, and
// replaced in the opposite order: the D file last, so that it never refers to
// a TRA file that could not be written. All are written out before the first
// is replaced.
void write_outputs(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::unique_ptr<Util::Output_file>> outputs;
  for (const auto& [name, contents] : files) {
    outputs.push_back(Util::open_output_with_backup(name, true));
    outputs.back()->write(contents);
    outputs.back()->prepare();
  }
  for (auto f = outputs.rbegin(); f != outputs.rend(); ++f) (*f)->commit();
}

// A translation number is read back only from 0 to the largest int.
void check_numbers(long long first, std::size_t count) {
  constexpr long long largest = std::numeric_limits<int>::max();
  if (count == 0) return;
  if (first < 0 || first > largest || static_cast<long long>(count - 1) > largest - first)
    throw Util::Failure(Util::format("--traify# %d: the references of %d texts would not all lie between @0 and @%d",
                                     first, count, largest));
}

}  // namespace

void traify_file(const std::string& file, const std::string& out, long long first) {
  std::vector<Dlg::local_string_entry> literals = collect_literals(file, Conversion::Traify);
  check_numbers(first, literals.size());
  bool baf = Util::upper(Util::split_name_ext(file).second) == "BAF";
  Delimited_text work(Util::read_whole_file(file), patterns(literals, baf));
  std::string tra_file = tra_name(out);
  auto reference = [&](std::size_t i) { return Util::format("@%d", first + static_cast<long long>(i)); };
  // A pair with an empty male text stays in the source as it is (its texts
  // cannot be told from code texts when apart), and no other literal's
  // reference goes into it.
  in_run_order(literals, baf, [&](std::size_t i, const std::vector<std::string>& run) {
    if (literals[i].male.empty())
      work.prefix_and_claim_run(run, "");
    else
      work.replace_run(run, reference(i));
  });
  // Every literal has its line and number; one with an empty text alone an empty line.
  std::string tra;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const Dlg::local_string_entry& l = literals[i];
    if (!l.male.empty() || is_pair(l))
      tra += Util::format("@%-4d = %s", first + static_cast<long long>(i), tra_texts(l));
    tra += "\n";
  }
  write_outputs({{out, work.text()}, {tra_file, tra}});
}

namespace {

// How a form stands in the raw bytes of a source parsed with its CR LF pairs
// read as line feeds: as parsed, or over lines ended by CR LF.
std::vector<std::string> raw_spellings(const std::string& form) {
  if (form.find('\n') == std::string::npos) return {form};
  std::string crlf;
  for (char c : form) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return {form, crlf};
}

// The spellings of a run whose parts may stand over lines ended by CR LF.
std::vector<std::vector<std::string>> raw_runs(const std::vector<std::string>& run) {
  std::vector<std::vector<std::string>> out{{}};
  for (const std::string& part : run) {
    std::vector<std::vector<std::string>> longer;
    for (const std::vector<std::string>& start : out)
      for (std::string& spelling : raw_spellings(part)) {
        longer.push_back(start);
        longer.back().push_back(std::move(spelling));
      }
    out = std::move(longer);
  }
  return out;
}

}  // namespace

void forceify_file(const std::string& file, const std::string& out, Load::game& game) {
  std::vector<Dlg::local_string_entry> literals = collect_literals(file, Conversion::Forceify);
  const Tlk::tlk* female = game.dialogf ? &*game.dialogf : nullptr;
  std::vector<std::optional<int>> found(literals.size());
  std::vector<std::string> searched;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const Dlg::local_string_entry& l = literals[i];
    if (l.male.empty()) {
      if (is_pair(l))
        for (std::string& f : spellings(l.male, false)) searched.push_back(std::move(f));
      continue;
    }
    found[i] = Tlk::find_string(l, game.dialog, female, Load::text_index(game));
    // One warning for each form of a classic string, as ever.
    if (!found[i])
      for (std::size_t n = forms(l.male, false).size(); n > 0; --n)
        Util::to_console_and_log("WARNING: cannot find [%s] in dialog.tlk: not --forceifying that string\n", l.male);
    for (const std::string& form : spellings(l.male, false))
      for (std::string& spelling : raw_spellings(form)) searched.push_back(std::move(spelling));
  }
  Delimited_text work(Util::read_whole_file(file), searched);
  // A literal not found claims its runs all the same, so that no other
  // literal's number goes before them.
  in_run_order(literals, false, [&](std::size_t i, const std::vector<std::string>& run) {
    std::string prefix = found[i] ? Util::format("!%d ", *found[i]) : "";
    for (const std::vector<std::string>& spelled : raw_runs(run)) work.prefix_and_claim_run(spelled, prefix);
  });
  write_outputs({{out, work.text()}});
}

}  // namespace Main
