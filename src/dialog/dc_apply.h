// What each D action does to the dialogues of the compiler's table, and what
// the phases of one compilation share while they run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "dialog/dc_compile.h"

namespace Dc {

// The states of one dialogue carrying a label: the first one and how many.
struct label_matches {
  int first = -1;
  int count = 0;
};

// Labels of the dialogues of the table, indexed when first asked for and kept
// up to date as states are added and replaced: a scan per look-up would make
// large files quadratic. Gives what resolve_label gives.
class label_index {
 public:
  int resolve(const std::string& dialogue, const std::string& label);
  // State s of d is about to be replaced by one labelled new_label.
  void relabel(const Dlg::t& d, std::size_t s, const std::string& new_label);

 private:
  struct labels {
    std::size_t indexed = 0;  // states[0, indexed) are in matches
    std::unordered_map<std::string, label_matches> matches;
  };
  labels& of(const Dlg::t& d);

  std::unordered_map<const Dlg::t*, labels> by_dialogue_;
};

// What the actions of one compilation may still add, in bytes (see
// growth_limits): a few lines of D must not be able to fill memory.
class growth_budget {
 public:
  explicit growth_budget(growth_limits limits) : limits_(limits), left_(limits) {}
  // Fail, naming what grew, when the budget is spent.
  void spend_copies(std::size_t bytes, const char* what) { spend(left_.copies, limits_.copies, bytes, what); }
  void spend_text(std::size_t bytes, const char* what) { spend(left_.text, limits_.text, bytes, what); }

 private:
  static void spend(std::size_t& left, std::size_t limit, std::size_t bytes, const char* what);
  growth_limits limits_;
  growth_limits left_;
};

// The bytes a copy of the transition takes.
std::size_t footprint(const Dlg::transition& tr);

struct compile_context {
  label_index labels;
  growth_budget growth;
};

// Applies one action; its states and transitions are moved into the table.
void apply_action(action& a, compile_context& cx);

// The label as a state number, when it is an integer.
std::optional<int> label_number(const std::string& label);

}  // namespace Dc
