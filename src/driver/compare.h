// The comparison tools: installer, D or TRA text that turns one file into
// another (raw bytes, dialogues, scripts, string tables), the test of a script
// diff, and the translation strings one set of TRA files lacks.
#pragma once

#include <optional>
#include <string>

#include "base/output.h"

namespace Load {
struct game;
}

namespace Main {

// WRITE_BYTE lines for every byte that differs between two files of one length.
void compare_bytes(const std::string& from, const std::string& to, Util::Out& out);

// REPLACE with every state of the second dialogue that differs from the first's.
void compare_dialogues(const Load::game& game, const std::string& from, const std::string& to, Util::Out& out);

// The diff turning one script into the other, written to TO.patch, and TP2 text that applies it.
void create_script_patch(const Load::game& game, const std::string& from, const std::string& to, Util::Out& out);

// The script diff applied to the original, the result written to ORIGINAL.new.
void apply_script_patch(const Load::game& game, const std::string& original, const std::string& patch);

// STRING_SET lines and a TRA file setting every entry whose text differs, within min to max.
void compare_string_tables(const std::string& from, const std::string& to, std::optional<long long> min,
                           std::optional<long long> max, Util::Out& out);

// The translation numbers of FROM that TO lacks; for folders, file by file.
void compare_translations(const std::string& from, const std::string& to, Util::Out& out);

// Every comparison whose two options were given, in their order.
void run_comparisons(const Load::game& game, Util::Out& out);

}  // namespace Main
