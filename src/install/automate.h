// The TP2 generator: for the area, creature, item, spell and store files of
// some folders, one COPY action each with a SAY patch for every string
// reference that names an existing entry, showing its current text.
#pragma once

#include <string>
#include <vector>

#include "base/output.h"
#include "game/load.h"

namespace Automate {

// Entry ref of the table as a SAY text reads back: its display form, with the
// text between double quotes when it holds a tilde; a text holding both
// delimiters has no such form and fails. No table gives the empty text.
std::string say_text(const Tlk::tlk* table, long long ref);

// Only references above minimum are considered. Writes the TP2 text to out;
// the per-file messages go to the console and the log.
void automate(const Load::game& game, const std::vector<std::string>& directories, long long minimum, Util::Out& out);

}  // namespace Automate
