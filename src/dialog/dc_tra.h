// Loading a translation file into the top translation table.
#pragma once

#include <string>

namespace Dc {

// Parses a TRA file and adds its pairs to the top table; a missing or empty file adds nothing.
void load_tra_file(const std::string& file);

}  // namespace Dc
