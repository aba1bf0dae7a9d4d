// The driver's script jobs: BAF files compiled to the output folder, BCS
// files decompiled to BAF, and the two script functions the installer uses.
#pragma once

#include <string>
#include <vector>

#include "script/bcs.h"

namespace Main {

void compile_baf_files();
void decompile_bcs_files();
// The BCS files compile_baf_files and the BAF files decompile_bcs_files will write.
std::vector<std::string> script_outputs();

// Compiles a BAF file into override/NAME.bcs, written with backup.
void compile_script(const std::string& file);
// The same for a BAF text given under the file's name.
void compile_script_text(const std::string& file, const std::string& text);
// A BAF source when the name's extension is BAF, else a compiled script.
Bcs::script read_script_text(const std::string& file, const std::string& contents);

}  // namespace Main
