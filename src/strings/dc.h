// Translations and string references: the stack of translation tables, the
// queue of new string-table entries, and the resolution of every text value
// into a string-table number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/output.h"
#include "strings/text.h"

namespace Load {
struct game;
}

namespace Dc {

// ---------------------------------------------------------------------------
// Translation tables

// Translation number to text; a number may be bound several times, a lookup
// sees the most recent binding.
class trans_table {
 public:
  trans_table() { bindings_.reserve(511); }
  void add(int number, Dlg::tlk_string value);
  const Dlg::tlk_string* find(int number) const;
  // Every binding: numbers ascending, the bindings of one number most recent first.
  std::vector<std::pair<int, const Dlg::tlk_string*>> all_bindings() const;
  std::size_t size() const { return bindings_.size(); }

 private:
  std::unordered_map<int, std::vector<Dlg::tlk_string>> bindings_;
};

// The module's state: the translation tables, the new-string queue, and how
// texts are resolved while parsing.
struct Strings {
  // The top (back) table serves every lookup and addition; one empty table at start-up.
  std::vector<trans_table> trans_stack;
  // Literal texts to become new string-table entries, in the order queued.
  std::vector<Dlg::local_string_entry> strings_to_add;
  // The number each queued text was given.
  std::unordered_map<Dlg::local_string_entry, int, Dlg::local_string_entry_hash> string_to_add_number;
  // The number the next new entry gets: the length of the main string table once the game is loaded.
  int next_string_number = 0;
  // When present, translation and forced references are resolved while parsing.
  Load::game* parse_game = nullptr;
  // While set, a BAF literal text that cannot be resolved compiles as string 0.
  bool lenient_strings = false;
  // Literal texts seen while a conversion switches it on, each distinct value once.
  std::optional<Dlg::string_collector> local_string_collector;
  Strings();
  void reset();
};
extern Strings strings;

void add_trans_strings(const std::vector<std::pair<int, Dlg::tlk_string>>& pairs);
void push_trans();
void push_copy_trans();
void pop_trans();

// The most recent binding of N in the top table, or null.
const Dlg::tlk_string* find_translation(int number);
// The value with its translation references followed through the top table:
// a number or a literal. A missing translation fails as resolution does; a
// chain that comes back to itself fails too.
Dlg::tlk_string follow_translations(const Dlg::tlk_string& value);

// ---------------------------------------------------------------------------
// New strings and the parse-time game

// Existing entry with the same texts and sounds, else the new-string queue
// (identical new texts share one number). Translation references are followed
// through the top table.
Dlg::Tlk_index resolve_tlk_string(Load::game& game, const Dlg::tlk_string& value);
std::optional<Dlg::Tlk_index> resolve_option(Load::game& game, const std::optional<Dlg::tlk_string>& value);
// Many values in place, each to what resolve_tlk_string gives in this order:
// the lookups timed as one phase "find local string", the new entries queued
// within it as one phase "strings to add".
void resolve_tlk_strings(Load::game& game, const std::vector<Dlg::tlk_string*>& values);

// "!N text": entry N of the string tables gets the text now. Needs parse_game.
void set_string(int number, const Dlg::tlk_string& value);

// The text shown to users for a value (PRINT, FAIL, component names).
std::string display_tlk_string(Load::game& game, const Dlg::tlk_string& value);

// "@N is #M" for every translation whose text the game's table already holds.
void test_translations(Util::Out& out, Load::game& game);

// Forgets the texts queued after the first `kept` (those of a component that
// was rolled back): they give up their numbers, and texts queued later get
// them again.
void drop_queued_strings(std::size_t kept);

// Moves the queued texts into the game's string tables (their promised numbers)
// and empties the queue.
void append_queued_strings(Load::game& game);

}  // namespace Dc
