// The driver's DLG decompilation: dialogues named on the command line printed as D (and TRA).
#pragma once

#include <functional>
#include <string>

#include "game/load.h"

namespace Main {

// Job 15.
void decompile_dialogues(Load::game& g);

// The action text with every string number in it printed by the callback: the
// text is parsed as a BAF action list and printed back; a text that does not
// parse comes back unchanged.
std::string rewrite_action_text(const std::string& action, const std::function<std::string(int)>& print_reference);

}  // namespace Main
