// The dialogue model and the DLG V1.0 reader and writer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/output.h"
#include "strings/text.h"


namespace Dlg {

// ---------------------------------------------------------------------------
// Dialogues

enum class journal_kind { Normal, Solved, Unsolved };

struct Exit {
  bool operator==(const Exit&) const = default;
};
struct Absolute {
  std::string dialogue;
  int state = 0;
  bool operator==(const Absolute&) const = default;
};
// Only while a D file is being compiled.
struct Symbolic {
  std::string dialogue;
  std::string label;
  bool operator==(const Symbolic&) const = default;
};
// Placeholder for the copied transitions of a state; only while compiling.
struct Copy_trans {
  std::string dialogue;
  std::string label;
  bool operator==(const Copy_trans&) const = default;
};

using next = std::variant<Exit, Absolute, Symbolic, Copy_trans>;

struct transition {
  int flags = 0;  // the file's bits not represented by the other fields
  std::optional<tlk_string> reply;
  std::optional<std::pair<Dlg::journal_kind, tlk_string>> journal;
  std::optional<std::string> trigger;
  std::optional<std::string> action;
  Dlg::next next = Exit{};
  bool operator==(const transition&) const = default;
};

struct state {
  tlk_string say;
  std::vector<transition> trans;
  std::string trigger;        // empty: no state trigger
  std::optional<int> weight;  // evaluation order of the state trigger
  std::string label;
  bool operator==(const state&) const = default;
};

struct t {
  std::string name;  // upper case, no extension
  std::vector<state> states;
  int flags = 0;
};

state make_state(tlk_string say, std::string label, std::vector<transition> trans);
state make_chain_state(tlk_string say, std::string label, std::string target_dialogue, std::string target_label);
transition make_transition(Dlg::next target);

// Every ")" followed by white space becomes ")" CR LF.
std::string normalize_dlg_code(std::string_view text);


// ---------------------------------------------------------------------------
// Incoming links recorded while reading

struct from_entry {
  std::string dialogue;  // source dialogue, upper case
  int state = 0;
  int transition = 0;
  bool operator==(const from_entry&) const = default;
};

class link_table {
 public:
  link_table() { links_.reserve(511); }
  void add(const std::string& target_dialogue, int target_state, from_entry source);
  // Every link into the state, most recently recorded first.
  std::vector<from_entry> find_all(const std::string& target_dialogue, int target_state) const;
  void clear() { links_.clear(); }

 private:
  struct key_hash {
    std::size_t operator()(const std::pair<std::string, int>& k) const;
  };
  std::unordered_map<std::pair<std::string, int>, std::vector<from_entry>, key_hash> links_;
};

struct Link_state {
  bool record_from = true;  // record incoming links while reading
  link_table from_table;
  void reset() { *this = Link_state(); }
};
extern Link_state links;

// ---------------------------------------------------------------------------
// DLG V1.0

// A file without the signature, or too short for the header, gives the empty
// dialogue; a table reaching past the end of the file fails, naming the file.
t load_dlg(const std::string& name, std::string_view bytes);

// Writes the dialogue and closes the stream. Relabels the states by number.
void save_dlg(t& dialogue, Util::Out& out);

}  // namespace Dlg
