// Conversions of sources: literal texts moved into a new TRA file as @N
// references (--traify), or prefixed with the number of the string-table
// entry that already holds them (--forceify). Everything but the literals
// stays byte for byte.
#pragma once

#include <string>

namespace Load {
struct game;
}

namespace Main {

// Converts the BAF, D or TP2 file into out and the TRA file named from out;
// the first reference is @first. Files are replaced only when it succeeds.
void traify_file(const std::string& file, const std::string& out, long long first);

// Converts the D or TP2 file into out against the game's string tables.
void forceify_file(const std::string& file, const std::string& out, Load::game& game);

}  // namespace Main
