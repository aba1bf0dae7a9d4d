// The D entry of the shared parser: a dialogue source parsed into the actions
// of the D compiler, with trigger and action texts checked and normalised by
// the script grammar.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/parse_context.h"
#include "dialog/dc_compile.h"

namespace Dparser {

struct State {
  // The dialogue (upper case) that GOTO, PLUS and the current-unit speakers refer to.
  std::optional<std::string> current_unit;
  // Actions made inside other constructs (APPENDI, CHAIN2), most recent first;
  // they follow the file's own actions.
  std::deque<Dc::action> extra_actions;
  void reset() { *this = State(); }
};
extern State state;

// d_file: the top-level actions in file order, then the extra actions.
std::vector<Dc::action> d_file(Util::TokenStream& lexbuf);

// A trigger (action) text of the current D input parsed as a BAF trigger
// (action) list and printed back; kept as written, with a log warning, when
// it does not parse.
std::string normalize_trigger(const std::string& text);
std::string normalize_action(const std::string& text);

}  // namespace Dparser
