// Kit extraction: the kits of a game written out as ADD_KIT actions, with
// their ability tables and the spells those grant copied into a folder.
#pragma once

#include <string>

#include "base/output.h"
#include "game/load.h"

namespace Kit {

// Raised after a kit that cannot be extracted has been reported; the program
// then ends at once with exit code 1, keeping what was written so far.
struct Kit_error {};

// Writes an ADD_KIT action for every KITLIST kit numbered above first, then
// the TP2 generator's text for the extracted spells, to out; the ability
// tables and spells go into directory. A table that cannot be loaded at the
// start fails with its lookup error.
void extract(const Load::game& game, Util::Out& out, const std::string& directory, long long first);

}  // namespace Kit
