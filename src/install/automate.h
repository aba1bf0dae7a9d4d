// The TP2 generator: for the area, creature, item, spell and store files of
// some folders, one COPY action each with a SAY patch for every string
// reference that names an existing entry, showing its current text.
#pragma once

#include <string>
#include <vector>

#include "base/output.h"
#include "game/load.h"

namespace Automate {

// Only references above minimum are considered. Writes the TP2 text to out;
// the per-file messages go to the console and the log.
void automate(const Load::game& game, const std::vector<std::string>& directories, long long minimum,
              Util::Out& out);

}  // namespace Automate
