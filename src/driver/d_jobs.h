// The driver's D-file functions: queueing parsed sources, and compiling the
// queue into dialogues written to the output folder.
#pragma once

#include <string>
#include <vector>

namespace Main {

// Parses a D file and queues its actions; on failure the queue is emptied.
void queue_dialogue_source(const std::string& file);
// The same for a D text given under the file's name.
void queue_dialogue_text(const std::string& file, const std::string& text);

// Compiles the queued actions against the current game and writes every
// dialogue as FOLDER/NAME.DLG; the queue and the table are emptied afterwards.
void build_dialogues(const std::string& output_dir);

// The D files named on the command line: each queued in list order, then one compilation.
void compile_d_files(const std::vector<std::string>& files, const std::string& output_dir);

}  // namespace Main
