// Trigger and action texts of D files, checked by the script grammar and
// printed back in its canonical form.
#include "dialog/dparser_d.h"

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/parse_context.h"
#include "game/load.h"
#include "script/baf_print.h"
#include "script/bafparser.h"
#include "script/bcs.h"

namespace Dparser {

namespace {

// Checks trigger and action texts by running them through the script parser and returns them in
// the printer's canonical form. normalize opens the text as an inner input, parse_and_print parses
// and prints it, and the input stack is restored afterwards. A text that cannot be parsed or
// printed is returned unchanged with a warning in the log, so it does not stop the compilation.
enum class code_kind { Trigger, Action };

std::string parse_and_print(code_kind kind, Util::TokenStream& ts) {
  Util::StringOut out;
  if (kind == code_kind::Trigger) {
    std::vector<Bcs::trigger> triggers = Bafparser::trigger_list(ts);
    Bcs::print_script_text(Load::the_game(), out, Bcs::Triggers{triggers}, false);
  } else {
    std::vector<Bcs::action> actions = Bafparser::action_list(ts);
    Bcs::print_script_text(Load::the_game(), out, Bcs::Actions{actions}, false);
  }
  return out.take();
}

std::string normalize(const std::string& text, code_kind kind) {
  if (text.empty()) return text;  // an empty list prints as nothing
  const Util::InputPosition& outer = Util::current_input();
  // Built while the D file is still the current input, so that messages about the inner text point
  // to the place it came from.
  std::string name = kind == code_kind::Trigger ? Util::format("trigger list near line %d, column %d of %s", outer.line,
                                                               outer.column, outer.file_name)
                                                : Util::format("action list near line %d, column %d of %s", outer.line,
                                                               outer.column, outer.file_name);
  // Taken before the inner input is opened; both exits unwind to this depth, so the D parser
  // continues with its own position.
  std::size_t depth = Util::parse_state.position_stack.size();
  try {
    Util::TokenStream& ts = Util::tokens_from_inner_text(name, text);
    std::string printed = parse_and_print(kind, ts);
    Util::unwind_inputs(depth);
    return printed;
  } catch (...) {
    std::string err = Util::error_text(std::current_exception());
    Util::unwind_inputs(depth);
    if (kind == code_kind::Trigger)
      Util::to_log_only("WARNING: cannot verify trigger ~%s~: %s\n", text, err);
    else
      Util::to_log_only("WARNING: cannot verify action ~%s~: %s\n", text, err);
    return text;
  }
}

}  // namespace

std::string normalize_trigger(const std::string& text) { return normalize(text, code_kind::Trigger); }
std::string normalize_action(const std::string& text) { return normalize(text, code_kind::Action); }

}  // namespace Dparser
