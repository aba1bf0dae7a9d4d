// The string-table tools.
#include "driver/tlktools.h"

#include <algorithm>

#include "base/error.h"
#include "base/output.h"
#include "base/parse_file.h"
#include "base/regex.h"
#include "dialog/dparser.h"
#include "game/load.h"
#include "game/tlk.h"
#include "strings/dc.h"

namespace Main {

namespace {

std::vector<Regex::Pattern> compile_all(const std::vector<std::string>& patterns) {
  std::vector<Regex::Pattern> out;
  out.reserve(patterns.size());
  for (const std::string& p : patterns) out.push_back(Regex::compile_case_fold(p));
  return out;
}

// Gives false for an empty list, so callers must treat "no patterns" themselves before asking.
bool any_found(std::vector<Regex::Pattern>& patterns, std::string_view text) {
  for (Regex::Pattern& p : patterns)
    if (p.find_forward(text, 0)) return true;
  return false;
}

// Null when the game has no female table. The pointer leads into game and must not be kept past a
// change of its dialogf.
const Tlk::tlk* female_table(const Load::game& game) { return game.dialogf ? &*game.dialogf : nullptr; }

// The literal texts of one translation file; anything else cannot become an entry.
std::vector<std::pair<int, Dlg::local_string_entry>> literal_pairs(const std::string& file) {
  Dparser::tra_pairs pairs = Util::parse_file_with(file, "parsing .tra files", Dparser::tra_file);
  Util::to_log_or_console("[%s] has %d translation strings\n", file, static_cast<long long>(pairs.size()));
  std::vector<std::pair<int, Dlg::local_string_entry>> out;
  out.reserve(pairs.size());
  for (auto& [n, value] : pairs) {
    auto* literal = std::get_if<Dlg::Local_string>(&value);
    if (!literal) throw Util::Failure("make_tlk");
    // Checked before make_tlk computes n + 1, so one huge number can neither overflow the length
    // nor demand an enormous table.
    if (n >= make_tlk_max_entries) {
      Util::to_console_and_log("ERROR: [%s] defines @%d, beyond the largest string table Tarko builds (%d entries)\n",
                               file, n, make_tlk_max_entries);
      throw Util::Failure("make_tlk");
    }
    out.emplace_back(n, std::move(literal->entry));
  }
  return out;
}

// " ~text~ [sound]" with every "~" of the text written as "=".
void write_tra_text(Util::Out& out, const Tlk::tlk_string& e) {
  std::string text = e.text;
  std::replace(text.begin(), text.end(), '~', '=');
  out.print(" ~%s~", text);
  if (!e.sound_name.empty()) out.print(" [%s]", e.sound_name);
}

void display_one(const Load::game& game, long long n) {
  std::string t = Tlk::pretty_print(game.dialog, n);
  std::string f = Tlk::pretty_print_opt(female_table(game), n);
  Util::Out& out = Util::standard_output();
  // The female text is shown only when there is one and it differs from the male text; otherwise a
  // single line without a gender is printed.
  if (!f.empty() && f != t)
    out.print("String #%d is %s (MALE)\nString #%d is %s (FEMALE)\n", n, t, n, f);
  else
    out.print("String #%d is %s\n", n, t);
  out.flush();
}

}  // namespace

void make_tlk(Load::game& game, const std::vector<std::string>& files) {
  // Files are taken front first; a later definition of a number wins, within
  // a file and across files.
  std::vector<std::pair<int, Dlg::local_string_entry>> collected;
  for (const std::string& file : files) {
    auto pairs = literal_pairs(file);
    collected.insert(collected.end(), std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
  }
  int length = 1;
  for (const auto& [n, e] : collected) length = std::max(length, n + 1);
  Util::to_console_and_log("New TLK will have %d entries\n", length);
  Tlk::tlk table(static_cast<std::size_t>(length), Tlk::tlk_string{7, "", 0, 0, ""});
  for (const auto& [n, e] : collected) table[static_cast<std::size_t>(n)] = Tlk::make_tlk_strings(e).first;
  game.dialog = std::move(table);
  game.dialog_modified = true;
  game.dialog_index.reset();
  // New strings are numbered after the table that will receive them.
  Dc::strings.next_string_number = static_cast<int>(game.dialog.size()) +
                                   static_cast<int>(Dc::strings.strings_to_add.size());
}

void traify_tlk(const Load::game& game, Util::Out& out, std::optional<long long> min, std::optional<long long> max,
                std::vector<std::string>& patterns) {
  long long length = static_cast<long long>(game.dialog.size());
  // Both ends are clamped to the table. For 100 strings, a minimum of -5 becomes 0 and a maximum
  // of 500 becomes 99; a minimum of 200 or an empty table leaves nothing to write.
  long long from = std::max(min.value_or(0), 0LL);
  long long to = std::min(max.value_or(length - 1), length - 1);
  std::vector<Regex::Pattern> compiled = compile_all(patterns);
  // The caller's list is used up here, so find_strings returns at once if it is given the same
  // list afterwards.
  patterns.clear();
  const Tlk::tlk* female = female_table(game);
  for (long long n = from; n <= to; ++n) {
    const Tlk::tlk_string& m = game.dialog[static_cast<std::size_t>(n)];
    // Without patterns the whole range is written. Only the text in game.dialog is searched, so a
    // match found solely in the female text does not select the string.
    if (!compiled.empty() && !any_found(compiled, m.text)) continue;
    out.print("@%-5d =", n);
    write_tra_text(out, m);
    // The female table may be shorter than the male one, hence the bound check. Its text follows
    // on the same line only when text or sound differs, as in "@12    = ~He~ ~She~".
    if (female && static_cast<std::size_t>(n) < female->size()) {
      const Tlk::tlk_string& f = (*female)[static_cast<std::size_t>(n)];
      if (f.text != m.text || f.sound_name != m.sound_name) write_tra_text(out, f);
    }
    out.write("\n");
  }
}

void display_strings(const Load::game& game, const std::vector<long long>& numbers, std::optional<long long> min,
                     std::optional<long long> max) {
  if (numbers.empty()) return;
  // Once either bound is given, the listed numbers merely switch the display on and their values
  // are ignored: --string 5 --min 10 --max 12 shows 10, 11 and 12.
  if (!min && !max) {
    for (long long n : numbers) display_one(game, n);
    return;
  }
  // Without a maximum the range ends at the last string. Unlike in traify_tlk, given bounds are
  // not clamped to the table.
  long long to = max.value_or(static_cast<long long>(game.dialog.size()) - 1);
  // Stop at the bound itself rather than past it, so a bound at the top of the range cannot overflow.
  for (long long n = min.value_or(0); n <= to; ++n) {
    display_one(game, n);
    if (n == to) break;
  }
}

void find_strings(const Load::game& game, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return;
  std::vector<Regex::Pattern> compiled = compile_all(patterns);
  Util::Out& out = Util::standard_output();
  for (std::size_t n = 0; n < game.dialog.size(); ++n) {
    // A string that matches several patterns is still listed once, and the listing follows string
    // numbers rather than the order of the patterns.
    if (!any_found(compiled, game.dialog.view(n).text)) continue;
    out.print("String #%d is %s\n", n, Tlk::pretty_print(game.dialog, static_cast<long long>(n)));
  }
  out.flush();
}

void append_texts(Load::game& game, const std::vector<std::string>& texts) {
  for (const std::string& x : texts) Dc::resolve_tlk_string(game, Dlg::local_string(x));
}

void add_new_strings(Load::game& game, bool output_named) {
  if (Dc::strings.strings_to_add.empty()) return;
  // Without a named output the queue is only counted and reported; the table in game stays
  // unchanged. An empty queue has already returned above, so the message never speaks of 0
  // strings.
  if (!output_named) {
    Util::to_log_or_console("You did not specify '--tlkout dialog.tlk', so %d strings were not saved.\n",
                            static_cast<long long>(Dc::strings.strings_to_add.size()));
    return;
  }
  Dc::append_queued_strings(game);
}

}  // namespace Main
