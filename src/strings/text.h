// Text values: a string-table number, a literal text not yet in the table, or
// a translation reference; and the collector of the literals a source holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "game/tlk.h"

namespace Dlg {

// A literal text with its sounds, male and female: the string table's own
// request for a new entry, so that a queued literal goes to the table as it is.
using local_string_entry = Tlk::local_string;

// Folds the hash h into seed; for hashes of records.
inline std::size_t hash_mix(std::size_t seed, std::size_t h) {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct local_string_entry_hash {
  std::size_t operator()(const local_string_entry& e) const;
};

// An entry number of the loaded string table.
struct Tlk_index {
  int index = 0;
  bool operator==(const Tlk_index&) const = default;
};
// Literal text of a source file, not yet in the string table.
struct Local_string {
  local_string_entry entry;
  bool operator==(const Local_string&) const = default;
};
// A translation reference @N, not yet resolved.
struct Trans_string {
  int number = 0;
  bool operator==(const Trans_string&) const = default;
};

using tlk_string = std::variant<Tlk_index, Local_string, Trans_string>;

// A one-text literal: the female text and sound copy the male ones.
tlk_string local_string(const std::string& text, const std::string& sound = {});

// The number of a Tlk_index; "tlk_ify: ls" / "tlk_ify: ts" for the unresolved forms.
int tlk_ify(const tlk_string& s);

// Literal texts seen while the collector is switched on, each distinct value once.
struct string_collector {
  std::vector<local_string_entry> items;  // in order of first appearance
  std::unordered_set<local_string_entry, local_string_entry_hash> seen;
  void add(const local_string_entry& e);
};


}  // namespace Dlg
