// The driver's DLG decompilation: dialogues named on the command line printed as D (and TRA).
#pragma once

#include <string>
#include <vector>

#include "dialog/dlg_emit.h"
#include "game/load.h"

namespace Main {

// The emitter's switches as the command line set them; action texts are
// printed by the BAF printer, the installer's variables substituted in code.
Dlg::emit_options emit_options();

// The dialogues named on the command line printed as D (and TRA) into the output folder.
void decompile_dialogues(Load::game& g);

// The D (and TRA) files decompile_dialogues will write, in its order.
std::vector<std::string> dialogue_outputs();

}  // namespace Main
