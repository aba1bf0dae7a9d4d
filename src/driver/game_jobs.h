// The driver's jobs over the loaded game: loading it, the archive tools, the
// effect listing, and merging and writing the string tables.
#pragma once

#include <string>

#include "game/load.h"

namespace Main {

// Job 1: loads the game (or the empty one under --nogame) as the current game.
void load_the_game();
// Jobs 10 to 13: listings, searches, extraction and packing of archives.
void run_archive_tools(Load::game& g);
// Extracts one resource into the output folder (part of job 12).
void extract_resource(Load::game& g, const std::string& name, const std::string& output_dir);
// Job 24.
void list_effect_files(Load::game& g);
// Job 28.
void merge_string_tables(Load::game& g);
// Job 29: the string tables that changed, to the --tlkout and --ftlkout files.
void write_string_tables(Load::game& g);

}  // namespace Main
