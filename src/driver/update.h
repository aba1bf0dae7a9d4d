// Self-update of setup programs: copies of this program shipped with several
// mods bring each other to the newest version.
#pragma once

#include <string>

namespace Main {

// Asks every setup program of the current folder for its version, overwrites
// the older ones with the newest and, when the running program is older and
// restart is true, replaces the running program by the newest. Failures escape.
void update_check(bool restart);

// Run when "tarkoautoupdate" is set: copies the running program over the file
// that handed over and ends the program with exit code 1 (Arg::Exit). Returns
// when the running program's own file cannot be read.
void complete_update();

// The version in a copy's first line, -1 when it holds none.
long long version_of_answer(const std::string& line);

// Setup programs (this port names them without ".exe").

// The running setup program's own file in the current folder: the last path
// component of word 0 as typed; with ".exe" added when only that file exists.
std::string own_program_file(const std::string& argv0);

// Whether a folder entry is a setup program: a regular, executable file whose
// name begins with "setup-" in any letter case.
bool is_setup_program(const std::string& folder, const std::string& entry);

}  // namespace Main
