// BCS to BAF: the script model printed as BAF source, with comments naming
// creatures, items and strings; and the action texts of dialogues printed
// the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/output.h"
#include "script/bcs.h"

namespace Load {
struct game;
}

namespace Bcs {

struct Script {
  const script& value;
};
struct Actions {
  const std::vector<action>& value;
};
struct Triggers {
  const std::vector<trigger>& value;
};
using print_what = std::variant<Script, Actions, Triggers>;

// Prints integer arguments that are string references; may be empty.
using string_printer = std::function<std::string(std::int32_t)>;

// Writes BAF text. Output already produced stays written when printing fails
// (a number missing from TRIGGER or ACTION: Not_found after the message).
void print_script_text(const Load::game& game, output& out, const print_what& what, bool comments,
                       const string_printer& strings = {});

// The one-line display of the string reference at offset in resource
// name.ext, or the name itself when the resource is missing or too short.
std::string resource_comment(const Load::game& game, const std::string& name, const std::string& ext,
                             std::size_t offset);

// The action text with every string number in it printed by the callback: the
// text is parsed as a BAF action list and printed back; a text that does not
// parse comes back unchanged.
std::string rewrite_action_text(const std::string& action, const std::function<std::string(int)>& print_reference);

}  // namespace Bcs
