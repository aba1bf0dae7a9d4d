// The driver's jobs over the loaded game: loading it, the archive tools, the
// effect listing, and merging and writing the string tables.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/load.h"

namespace Main {

// Loads the game (or the empty one under --nogame) as the current game.
void load_the_game();
// The archive tools: listings, searches, extraction and packing of archives.
void run_archive_tools(Load::game& g);
// Extracts one resource into the output folder (for --biff-get).
void extract_resource(Load::game& g, const std::string& name, const std::string& output_dir);
// Lists the effects of the items, spells and effect files named on the command line.
void list_effect_files(Load::game& g);
// Copies the entries of each --tlkmerge string table over those of the main one.
void merge_string_tables(Load::game& g);
// Writes the string tables that changed, to the --tlkout and --ftlkout files.
void write_string_tables(Load::game& g);
// The same tables as (path, bytes), with the queued new strings moved in
// first, for the installer to commit with a finished component; nothing when
// neither output table is named.
std::vector<std::pair<std::string, std::string>> string_tables_to_commit(Load::game& g);
// After uninstallations put back the files named: when they name an output
// table, both tables are read again from the output files (from where they
// were loaded when an output file is gone) and new strings are numbered after
// them. Fails, the game unchanged, when texts queued already were promised
// numbers from another length.
void reread_string_tables(Load::game& g, const std::vector<std::string>& restored);

}  // namespace Main
