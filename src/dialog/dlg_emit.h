// DLG to D: a dialogue printed as D source, its texts optionally moved into a TRA file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/output.h"
#include "dialog/dlg.h"
#include "game/tlk.h"

namespace Dlg {

// Rewrites an action text, printing every string number in it with the callback.
using action_rewriter =
    std::function<std::string(const std::string& action, const std::function<std::string(int)>& print_reference)>;

// Translation numbers handed out during one run, shared by every dialogue emitted.
struct tra_numbering {
  int counter = 0;
  std::unordered_map<std::string, int> numbers;  // printed text (male, and female when it differs) to @N
  tra_numbering() { numbers.reserve(511); }
  void reset() {
    counter = 0;
    numbers.clear();
  }
};

extern tra_numbering tra_numbers;

// A text as a D or TRA string: between tildes, or between double quotes when it
// holds a tilde. The languages have no escapes, so a text holding both fails.
std::string d_string(std::string_view text);

// How a dialogue is printed.
struct emit_options {
  bool comments = true;        // comments in the D and TRA text
  bool from_comments = true;   // "// from:" comments naming the links into each state
  bool emit_text = false;      // texts instead of string numbers
  bool emit_transref = false;  // string numbers in the TRA lines
  // Prints the string numbers of an action text; used when texts go to a TRA file.
  action_rewriter rewrite;
  // Trigger and action texts as shown (the installer's variables substituted); unchanged when empty.
  std::function<std::string(std::string_view)> substitute;
};

// Prints the dialogue (or only one state of it) as D to d_out, texts to tra_out
// when given. Closes the outputs unless a single state was asked for.
void emit_d(const t& dialogue, const std::string& out_name, const Tlk::tlk& male, const Tlk::tlk* female,
            Util::Out& d_out, Util::Out* tra_out, std::optional<int> single_state, const emit_options& options);

// REPLACE ~NAME~ with every state of `second` that differs from the same state of `first`.
void emit_replace(const t& first, const t& second, const Tlk::tlk& male, const Tlk::tlk* female, Util::Out& d_out,
                  const emit_options& options);

}  // namespace Dlg
