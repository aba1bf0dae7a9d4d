// The driver's jobs over the loaded game: loading it, the archive tools, the
// effect listing, and merging and writing the string tables.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/load.h"

namespace Main {

// Loads the game (or the empty one under --nogame) as the current game.
void load_the_game();
// The folder of the game the run will load: the first candidate holding an
// index; none under --nogame or when none holds one.
std::optional<std::string> game_folder();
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

}  // namespace Main
