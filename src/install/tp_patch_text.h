// The text-rewriting patches, each in one pass over the buffer: plain-text
// replacement and the 2DA cell rule of SET_2DA_ENTRY; and the reads of 2DA
// tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tp {

// Every non-overlapping occurrence of search, left to right, replaced by
// replacement (an empty search matches before every byte and at the end).
// Fails, naming the patch, when the result would outgrow max_patched_size.
std::string replace_plain(std::string_view patch, std::string_view buffer, std::string_view search,
                          std::string_view replacement);
// Whether replace_plain would change anything.
bool contains_plain(std::string_view buffer, std::string_view search);

// The table with word `column` of the qualifying line `row` set to value,
// rewritten with every word padded to one width; the buffer as it is when
// exactly `row` lines qualify. Fails when fewer do.
std::string set_2da_entry(std::string_view buffer, std::int32_t row, std::int32_t column, std::int32_t required,
                          std::string_view value);

// The qualifying lines of a table (those with at least `required` words),
// found in one pass, so that reading every row costs one pass and not one
// each. Valid for the buffer they were found in while it is unchanged.
struct table_rows {
  std::int32_t required = 0;
  std::vector<std::size_t> starts;  // where each qualifying line begins, in order
};
table_rows find_2da_rows(std::string_view buffer, std::int32_t required);
// The qualifying line `row` (counted from 0). Fails, saying so, when there
// are too few such lines.
std::string_view row_of_2da(std::string_view buffer, const table_rows& rows, std::int32_t row);
// Word `column` of that line. Fails, saying so, when the line has no such word.
std::string word_of_2da_row(std::string_view line, std::int32_t row, std::int32_t column);
// The most words on any line.
std::int32_t count_2da_cols(std::string_view buffer);

}  // namespace Tp
