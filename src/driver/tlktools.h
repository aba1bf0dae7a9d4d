// The string-table tools of the command line: a table built from translation
// files, a translation file written from the table, display, search and
// appended texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/output.h"


namespace Load {
struct game;
}

namespace Main {

// Largest table --make-tlk builds; a translation number beyond it is refused
// instead of allocating without limit.
constexpr int make_tlk_max_entries = 1 << 21;

// A new main string table from the literal texts of the translation files.
void make_tlk(Load::game& game, const std::vector<std::string>& files);

// "@N = ~text~ [sound]" lines for the entries from min to max that match one
// of the patterns (all of them when there is none). Empties the patterns, so
// the search job that follows prints nothing.
void traify_tlk(const Load::game& game, Util::Out& out, std::optional<long long> min, std::optional<long long> max,
                std::vector<std::string>& patterns);

// "String #%d is ..." on standard output: the numbers given, or the range
// from min to max when either bound is given.
void display_strings(const Load::game& game, const std::vector<long long>& numbers, std::optional<long long> min,
                     std::optional<long long> max);

// Every main entry whose text contains a match of one of the patterns.
void find_strings(const Load::game& game, const std::vector<std::string>& patterns);

// Gives each text a string number: an existing entry, or a queued new one.
void append_texts(Load::game& game, const std::vector<std::string>& texts);

// The queued new strings go into the string tables when an output table is
// named; otherwise says how many were not saved.
void add_new_strings(Load::game& game, bool output_named);

}  // namespace Main
