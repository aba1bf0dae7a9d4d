// The variables the installer sets itself: the TP2 file's names, the
// language and component being installed, and the names of the file being
// copied.
#pragma once

#include <string>

#include "install/tp.h"

namespace Tp {

// TARKO_OS, TP2_FILE_NAME, TP2_BASE_NAME and MOD_FOLDER for the TP2 file.
void set_file_variables(const std::string& tp2_name);
// LANGUAGE: the language's folder.
void set_language_variable(const tp_language& language);
// COMPONENT_NUMBER.
void set_component_variable(int component);
// SOURCE_DIRECTORY, SOURCE_FILE, SOURCE_RES and SOURCE_EXT for the source as copied.
void set_source_variables(const std::string& source);
// DEST_FILE, DEST_RES, DEST_EXT and DEST_DIRECTORY for the final destination.
void set_destination_variables(const std::string& destination);

// The folder part of a path ("." for a bare name).
std::string directory_part(const std::string& path);

}  // namespace Tp
