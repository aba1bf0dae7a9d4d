// Resolution of text values into string-table numbers, forced assignments and
// the queue of new strings.
#include "strings/dc.h"

#include <unordered_set>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"
#include "game/load.h"
#include "game/tlk.h"

namespace Dc {

namespace {

// Turns text values into string-table numbers. A value first has its translation references
// followed through the top table; a number is then final, while a literal is looked up in the
// game's tables and, if not found there, joins the queue in the shared strings state. The queue,
// its map from text to number and next_string_number move together, so numbers are handed out
// before the entries exist. append_queued_strings later puts the entries into the tables, and
// drop_queued_strings takes back the tail of the queue. Forced assignments skip the queue and
// change table entries at once.
const Tlk::tlk* female_table(const Load::game& game) { return game.dialogf ? &*game.dialogf : nullptr; }

// The number is printed here because Not_found is thrown without it.
[[noreturn]] void no_translation(int number) {
  Util::to_console_and_log("ERROR: No translation provided for @%d\n", number);
  throw Util::Not_found();
}

// Follows translation references through the top table to a number or a
// literal; a chain that comes back to itself is a failure, not a hang.
const Dlg::tlk_string& follow_chain(const Dlg::tlk_string& value) {
  // The result refers to the argument itself or to a binding in the translation table, so it must
  // be used or copied before either changes.
  const Dlg::tlk_string* v = &value;
  std::unordered_set<int> seen;
  while (const auto* ts = std::get_if<Dlg::Trans_string>(v)) {
    // With @1 bound to @2 and @2 to @1, seen holds 1 and 2 when 1 comes round again; the insertion
    // fails and the loop ends.
    if (!seen.insert(ts->number).second) {
      Util::to_console_and_log("ERROR: translation @%d refers to itself\n", ts->number);
      throw Util::Failure(Util::format("circular translation @%d", ts->number));
    }
    v = find_translation(ts->number);
    if (!v) no_translation(ts->number);
  }
  return *v;
}

// A text already queued gives back its first number, so next_string_number grows by one per
// distinct text, in step with the queue.
int queued_number(const Dlg::local_string_entry& e) {
  auto it = strings.string_to_add_number.find(e);
  if (it != strings.string_to_add_number.end()) return it->second;
  int n = strings.next_string_number++;
  strings.strings_to_add.push_back(e);
  strings.string_to_add_number.emplace(e, n);
  return n;
}

std::optional<int> existing_entry(const Load::game& game, const Dlg::local_string_entry& e) {
  return Tlk::find_string(e, game.dialog, female_table(game), Load::text_index(game));
}

// Untimed: callers resolve texts one by one inside their own phases.
int resolve_local(Load::game& game, const Dlg::local_string_entry& e) {
  if (auto found = existing_entry(game, e)) return *found;
  return queued_number(e);
}

// With 3 entries, 0 to 2 pass and 3 or -1 throws; an empty table refuses every number.
void check_in_table(const Load::game& game, int number, const char* what) {
  int length = static_cast<int>(game.dialog.size());
  if (number >= 0 && number < length) return;
  Util::to_console_and_log("ERROR: %s %d is not in DIALOG.TLK (entries 0 -- %d)\n", what, number, length - 1);
  throw Util::Failure(Util::format("%s %d out of range", what, number));
}

}  // namespace

Dlg::Tlk_index resolve_tlk_string(Load::game& game, const Dlg::tlk_string& value) {
  const Dlg::tlk_string& v = follow_chain(value);
  if (const auto* i = std::get_if<Dlg::Tlk_index>(&v)) return *i;
  return Dlg::Tlk_index{resolve_local(game, std::get<Dlg::Local_string>(v).entry)};
}

void resolve_tlk_strings(Load::game& game, const std::vector<Dlg::tlk_string*>& values) {
  // All references are followed before any lookup, so a missing or circular translation throws
  // before anything is queued.
  for (Dlg::tlk_string* v : values) *v = follow_chain(*v);
  Stats::timed("find local string", [&] {
    std::vector<Dlg::tlk_string*> missing;
    for (Dlg::tlk_string* v : values) {
      const auto* local = std::get_if<Dlg::Local_string>(v);
      if (!local) continue;
      if (auto found = existing_entry(game, local->entry))
        *v = Dlg::Tlk_index{*found};
      else
        missing.push_back(v);
    }
    // In the order met, so the numbers are those of one-by-one resolution.
    Stats::timed("strings to add", [&] {
      for (Dlg::tlk_string* v : missing) *v = Dlg::Tlk_index{queued_number(std::get<Dlg::Local_string>(*v).entry)};
    });
  });
}

Dlg::tlk_string follow_translations(const Dlg::tlk_string& value) { return follow_chain(value); }

std::optional<Dlg::Tlk_index> resolve_option(Load::game& game, const std::optional<Dlg::tlk_string>& value) {
  if (!value) return std::nullopt;
  return resolve_tlk_string(game, *value);
}

void set_string(int number, const Dlg::tlk_string& value) {
  if (!strings.parse_game) throw Util::Failure("cannot set strings at this point: no game loaded");
  Load::game& game = *strings.parse_game;
  const Dlg::tlk_string& v = follow_chain(value);
  check_in_table(game, number, "forced string reference");
  // The female table may be absent or shorter than the male one; its entry is written only if it
  // exists.
  bool female = game.dialogf && static_cast<std::size_t>(number) < game.dialogf->size();
  auto n = static_cast<std::size_t>(number);
  if (const auto* i = std::get_if<Dlg::Tlk_index>(&v)) {
    check_in_table(game, i->index, "string reference");
    // Both numbers have been checked by now, so a bad one throws before the index or the tables
    // are touched.
    Load::leave_out_of_index(game, number);
    auto from = static_cast<std::size_t>(i->index);
    Load::set_entry(game, false, n, game.dialog[from]);
    if (female && from < game.dialogf->size()) Load::set_entry(game, true, n, (*game.dialogf)[from]);
  } else {
    const Dlg::local_string_entry& e = std::get<Dlg::Local_string>(v).entry;
    Load::leave_out_of_index(game, number);
    // Starting from a copy of the old entry keeps its fields other than text and sound name.
    Tlk::tlk_string male = game.dialog[n];
    male.text = e.male;
    male.sound_name = e.male_sound;
    Load::set_entry(game, false, n, std::move(male));
    if (female) {
      Tlk::tlk_string f = (*game.dialogf)[n];
      f.text = e.female;
      f.sound_name = e.female_sound;
      Load::set_entry(game, true, n, std::move(f));
    }
  }
  if (game.dialogf) game.dialogf_modified = true;
}

std::string display_tlk_string(Load::game& game, const Dlg::tlk_string& value) {
  const Dlg::tlk_string& v = follow_chain(value);
  if (const auto* i = std::get_if<Dlg::Tlk_index>(&v)) return Tlk::pretty_print(game.dialog, i->index);
  return std::get<Dlg::Local_string>(v).entry.male;
}

void test_translations(Util::Out& out, Load::game& game) {
  if (strings.trans_stack.empty()) return;
  for (const auto& [n, value] : strings.trans_stack.back().all_bindings()) {
    int m = resolve_tlk_string(game, *value).index;
    // A text not found in the table was queued instead, and its number lies at or past the table's
    // end once the game is loaded, so it is not printed.
    if (m < static_cast<long long>(game.dialog.size())) out.print("@%d is #%d\n", n, m);
  }
}

void drop_queued_strings(std::size_t kept) {
  std::vector<Dlg::local_string_entry>& queue = strings.strings_to_add;
  if (kept >= queue.size()) return;
  // The map entries go first, while the queue still holds their keys. With 5 queued, kept 3 and
  // the next number 105, two are erased and the next number is 103 again.
  for (std::size_t i = kept; i < queue.size(); ++i) strings.string_to_add_number.erase(queue[i]);
  strings.next_string_number -= static_cast<int>(queue.size() - kept);
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(kept), queue.end());
}

void append_queued_strings(Load::game& game) {
  std::vector<Tlk::local_string> queue = std::move(strings.strings_to_add);
  // A moved-from vector has no guaranteed content, so it is cleared explicitly. next_string_number
  // stays, since the numbers given out are now taken by table entries.
  strings.strings_to_add.clear();
  strings.string_to_add_number.clear();
  Load::append_strings(game, queue);
}

}  // namespace Dc
