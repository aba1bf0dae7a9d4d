// The driver's TP2 functions: parsing an installer script, reading the
// install log, and handing the scripts named on the command line to the
// installer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "install/tp.h"

namespace Load {
struct game;
}

namespace Main {

// The TP2 file parsed, its syntax errors reported (the installer's parse hook).
Tp::tp_file parse_tp2_file(const std::string& file);

// The install log's entries; none when it is missing or empty, and nothing at
// all, after a warning, when it does not parse: damage then tells where it
// stops parsing and what was expected there.
std::optional<std::vector<Tp::log_entry>> read_install_log(const std::string& file, std::string* damage = nullptr);

// Each script that exists with a size above 0, in order, parsed and handed to
// the installer; a failure is reported with the script's name and ends the run.
void install_tp2_files(Load::game& game, const std::vector<std::string>& files);

}  // namespace Main
