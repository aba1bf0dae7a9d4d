// The installer's variables and the named offsets, and their substitution
// into texts: "%name%" for a variable, the bare whole word for an offset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/regex.h"

namespace Var {

// One substitution table. Its entries keep the order in which their keys were
// first set; substituting runs them in that order, each replacing every match
// of its search pattern in the text as it stands by then, with its value used
// as a replacement template.
class Table {
 public:
  // Literal: the key itself is the search pattern. Whole_word: the pattern is
  // "\b" key "\b".
  enum class Kind { Literal, Whole_word };

  struct Entry {
    std::string key;
    std::string pattern;
    std::string value;
  };

  explicit Table(Kind kind);

  // Setting an existing key replaces its value in place.
  void set(const std::string& key, const std::string& value);
  std::string substitute(std::string_view text) const;

  std::size_t size() const { return slots_.size(); }
  const Entry& entry(std::size_t i) const { return slots_.at(i).entry; }

 private:
  // How an entry's matches are found: among the texts between two percent
  // signs, among the words of the text, or by a search of its own.
  enum class Scan { Percent_pair, Word, Literal_search, Pattern_search };

  struct Slot {
    Entry entry;
    Scan scan;
    Regex::Template replacement;
    std::string expanded;                          // the replacement for a match of the key itself
    mutable std::optional<Regex::Pattern> regex;  // Pattern_search only
  };

  struct Key_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  Scan scan_for(const std::string& key) const;
  Slot make_slot(const std::string& key, const std::string& value) const;
  std::size_t first_match(const std::string& text, std::size_t from) const;
  std::string apply(const Slot& slot, const std::string& text) const;

  Kind kind_;
  std::vector<Slot> slots_;
  std::unordered_map<std::string, std::size_t, Key_hash, std::equal_to<>> index_;
  std::vector<std::size_t> searched_;  // slots of the two search kinds, ascending
};

// The module's state for a run.
struct State {
  bool debug_assign = false;  // --debug-assign: print every assignment
  Table variables;            // "%name%" keys
  Table named_offsets;        // the predefined ones, then those added
  State();
  void reset() { *this = State(); }
};
extern State state;

Table& variables();
Table& named_offsets();

void set_string(const std::string& name, const std::string& text);
void add_named_offset(const std::string& name, long long value);
// Variables first, then named offsets.
std::string substitute(std::string_view text);
std::string substitute_vars(std::string_view text);

}  // namespace Var
