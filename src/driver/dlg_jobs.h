// The driver's DLG decompilation: dialogues named on the command line printed as D (and TRA).
#pragma once

#include "game/load.h"

namespace Main {

// Job 15.
void decompile_dialogues(Load::game& g);

}  // namespace Main
