// The installer's variables, arrays and named offsets, and their substitution
// into texts: "%name%" for a variable, the bare whole word for an offset.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/regex.h"

namespace Var {

// One table of search patterns, such as the named offsets. Its entries keep
// the order in which their keys were first set; substituting runs them in that order, each replacing every match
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
    std::string expanded;                         // the replacement for a match of the key itself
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

// An array: its keys, each a list of texts, in the order they were first set.
// Its elements are ordinary variables (see element_name).
struct Array {
  std::vector<std::vector<std::string>> keys;
  std::set<std::vector<std::string>> known;  // the same keys, for the test of a new one
  bool operator==(const Array&) const = default;
};

// How much the variables may hold, so that a script that keeps growing a
// value fails instead of exhausting memory.
struct Limits {
  std::size_t value_bytes = std::size_t{256} << 20;  // one value, and one substitution's result
  std::size_t total_bytes = std::size_t{1} << 30;    // every name and value together
};

// The variables and arrays of a run: one value, so that it can be saved,
// copied and put back whole.
class Environment {
 public:
  const std::string* find(std::string_view name) const;
  // Fails, the environment unchanged, past the limits.
  void set(const std::string& name, std::string value, const Limits& limits);
  void unset(std::string_view name);

  const Array* array(std::string_view name) const;
  // Records the key of a newly set element.
  void add_key(const std::string& array, const std::vector<std::string>& key);
  // Unsets every element and empties the key list.
  void clear_array(std::string_view name);

  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return variables_.size(); }

 private:
  struct Key_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using Map = std::unordered_map<std::string, V, Key_hash, std::equal_to<>>;
  Map<std::string> variables_;
  Map<Array> arrays_;
  std::size_t bytes_ = 0;  // the names and values of the variables
};

// The module's state for a run.
struct State {
  bool debug_assign = false;  // --debug-assign: print every assignment
  Environment env;
  Table named_offsets;  // the predefined ones, then those added
  Limits limits;
  State();
  void reset() { *this = State(); }
};
extern State state;

Environment& environment();
Table& named_offsets();

// Sets a variable; with debug_assign it prints the assignment first.
void set_string(const std::string& name, const std::string& text);
// Sets a variable the installer keeps up to date itself, without the trace.
void set_quietly(const std::string& name, const std::string& text);
// The value of a set variable, or nothing.
const std::string* find(std::string_view name);
bool is_set(std::string_view name);

// Element (a, [k1, ..., kn]) is the variable "a_k1_..._kn".
std::string element_name(std::string_view array, const std::vector<std::string>& key);
// Sets the element (traced as set_string) and adds a new key to the array.
void set_element(const std::string& array, const std::vector<std::string>& key, const std::string& text);

void add_named_offset(const std::string& name, long long value);

// Variables by one scan from the left: "%name%" of a set variable becomes its
// value, literally; the result is not scanned again. Then, for substitute,
// every named offset as a whole word. Fails past the limit of one value.
std::string substitute(std::string_view text);
std::string substitute_vars(std::string_view text);

}  // namespace Var
