// What each D action does to the dialogues of the compiler's table.
#pragma once

#include <optional>
#include <string>

#include "dialog/dc_compile.h"

namespace Dc {

// Applies one action; its states and transitions are moved into the table.
void apply_action(action& a);

// The label as a state number, when it is an integer.
std::optional<int> label_number(const std::string& label);

}  // namespace Dc
