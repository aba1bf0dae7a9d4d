// Outputs of a run that would overwrite one of its inputs are refused before
// anything is written.
#pragma once

#include <string>
#include <vector>

namespace Main {

// An input of the run: a file named on the command line or one of the
// game's own files.
struct Input {
  std::string name;
  bool string_table = false;  // an output string table may replace it: it is read before
};

// The files the run reads, as far as the command line names them.
std::vector<Input> run_inputs();

// Fails, with its message printed, when output is an existing file that is an
// input (by name or by being the same file); a string table written by the
// run may replace the tables it reads.
void refuse_output_over_input(const std::string& output, const std::vector<Input>& inputs, bool string_table = false);

// Every output the command line names or implies, checked against the inputs
// once the options are read: the logs, the text output, the string tables,
// the D and TRA files of DLG decompilation, the BCS and BAF files of the
// script jobs.
void refuse_outputs_over_inputs();

}  // namespace Main
