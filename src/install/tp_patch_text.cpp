// Plain-text replacement and the 2DA cell rule, each a linear pass (the 2DA
// rule measures the table once, then writes it once); the rows of a table
// found in one pass for its reads.
#include "install/tp_patch_text.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "install/tp_patch.h"

namespace Tp {

namespace {

// A result of exactly max_patched_size passes. Callers work the size out beforehand and call this
// before reserving the output, so an oversized result fails before memory is taken for it.
void check_result_size(std::string_view patch, std::size_t input, unsigned long long result) {
  if (result > max_patched_size)
    throw Util::Failure(Util::format("%s: the buffer of %d bytes would grow to %d bytes, past %d bytes", patch, input,
                                     result, max_patched_size));
}

// Calls f(position) for every occurrence, left to right, without overlaps.
template <class F>
void for_each_occurrence(std::string_view buffer, std::string_view search, F&& f) {
  // An empty search needs its own loop, because resuming at + search.size() would find the same
  // place forever. The <= yields one position more than there are bytes: "ab" gives 0, 1 and 2.
  if (search.empty()) {
    for (std::size_t i = 0; i <= buffer.size(); ++i) f(i);
    return;
  }
  // The next search resumes behind the match, so "aa" is found once in "aaa", at 0.
  for (std::size_t at = buffer.find(search); at != std::string_view::npos; at = buffer.find(search, at + search.size()))
    f(at);
}

bool is_line_break(char c) { return c == '\r' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The lines of a table (runs of CR and LF end them; blank lines vanish) and
// the words of a line (runs of spaces and tabs separate them).
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_line_break(text[i])) ++i;
    // Reached after trailing line breaks, so the end of the text adds no empty line.
    // "a\r\n\r\nb\n" gives "a" and "b".
    if (i == text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !is_line_break(text[end])) ++end;
    // The view passed to f points into text itself. set_2da_entry and find_2da_rows rely on this
    // when they use line.data() as a position, so f must not be given a copy. A line of blanks
    // only is passed on too, with no words in it.
    f(text.substr(i, end - i));
    i = end;
  }
}

template <class F>
void for_each_word(std::string_view line, F&& f) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    std::size_t end = i;
    while (end < line.size() && !is_blank(line[end])) ++end;
    f(line.substr(i, end - i));
    i = end;
  }
}

}  // namespace

// An empty search counts as contained, in step with for_each_occurrence, which yields at least
// position 0 for it.
bool contains_plain(std::string_view buffer, std::string_view search) {
  return search.empty() || buffer.find(search) != std::string_view::npos;
}

std::string replace_plain(std::string_view patch, std::string_view buffer, std::string_view search,
                          std::string_view replacement) {
  unsigned long long matches = 0;
  for_each_occurrence(buffer, search, [&](std::size_t) { ++matches; });
  if (matches == 0) return std::string(buffer);
  // Matches do not overlap, so together they are no longer than the buffer and the subtraction
  // cannot wrap. Replacing "-" by "::" in "a-b-c" gives 5 - 2 + 4 = 7.
  unsigned long long size = buffer.size() - matches * search.size() + matches * replacement.size();
  check_result_size(patch, buffer.size(), size);
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  std::size_t done = 0;
  for_each_occurrence(buffer, search, [&](std::size_t at) {
    out.append(buffer.substr(done, at - done));
    out.append(replacement);
    // done is where the uncopied rest begins. With an empty search it equals at, so each round
    // copies the one byte since the previous position and loses nothing.
    done = at + search.size();
  });
  out.append(buffer.substr(std::min(done, buffer.size())));
  return out;
}

std::string set_2da_entry(std::string_view buffer, std::int32_t row, std::int32_t column, std::int32_t required,
                          std::string_view value) {
  if (row < 0)
    throw Util::Failure(Util::format("SET_2DA_ENTRY: row %d is negative (buffer of %d bytes)", row, buffer.size()));
  // Measure: the widest word, the words and lines, and the target cell.
  std::size_t width = value.size();
  unsigned long long words = 0, lines = 0;
  long long qualifying = 0;
  const char* target = nullptr;  // the line that gets the value
  for_each_line(buffer, [&](std::string_view line) {
    std::size_t n = 0;
    for_each_word(line, [&](std::string_view w) {
      // The width starts at the new value's length and takes in every word, including the one
      // about to be replaced, so a shorter value does not narrow the table.
      width = std::max(width, w.size());
      ++n;
    });
    words += n;
    ++lines;
    // Short lines have already been added to words and lines, since they are written out too, but
    // they use up no row number.
    if (static_cast<long long>(n) < required) return;
    // The comparison uses the count before this line. With required 3 and lines of 3, 1 and 4
    // words, row 1 is the third line.
    if (qualifying++ != row) return;
    if (column < 0 || static_cast<std::size_t>(column) >= n)
      throw Util::Failure(Util::format(
          "SET_2DA_ENTRY: column %d is outside the %d words of row %d with at least %d columns (buffer of %d bytes)",
          column, n, row, required, buffer.size()));
    // The start address identifies the line in the second pass, which walks the same unchanged
    // buffer. Its text would not do, as two lines can read alike.
    target = line.data();
  });
  if (!target) {
    // One row past the last is tolerated: with 3 qualifying lines, row 3 returns the buffer
    // untouched and row 4 fails.
    if (qualifying == row) return std::string(buffer);
    Util::to_console_and_log("ERROR: Cannot find %d rows with at least %d columns.", row, required);
    throw Util::Failure("Cannot Set 2DA Entry");
  }
  // This is the exact output size: 2 lines with 6 words in all at width 4 take 6 * 5 + 2 = 32
  // bytes.
  check_result_size("SET_2DA_ENTRY", buffer.size(), words * (width + 1) + lines);

  // Write: every word padded to the width and followed by a tab, every line ended by LF.
  std::string out;
  out.reserve(static_cast<std::size_t>(words * (width + 1) + lines));
  for_each_line(buffer, [&](std::string_view line) {
    std::int32_t index = 0;
    bool is_target = line.data() == target;
    for_each_word(line, [&](std::string_view w) {
      std::string_view cell = is_target && index == column ? value : w;
      out.append(cell);
      // No cell is longer than width, because the first pass measured the value and every word, so
      // this count cannot wrap.
      out.append(width - cell.size(), ' ');
      out.push_back('\t');
      ++index;
    });
    out.push_back('\n');
  });
  return out;
}

table_rows find_2da_rows(std::string_view buffer, std::int32_t required) {
  table_rows rows{required, {}};
  for_each_line(buffer, [&](std::string_view line) {
    long long n = 0;
    for_each_word(line, [&](std::string_view) { ++n; });
    // Offsets are stored, not pointers, so row_of_2da can apply them to the buffer it is handed.
    if (n >= required) rows.starts.push_back(static_cast<std::size_t>(line.data() - buffer.data()));
  });
  return rows;
}

std::string_view row_of_2da(std::string_view buffer, const table_rows& rows, std::int32_t row) {
  // The sign is tested first, since a negative row cast to std::size_t would become a huge number.
  if (row < 0 || static_cast<std::size_t>(row) >= rows.starts.size()) {
    Util::to_console_and_log("ERROR: Cannot find %d rows with at least %d columns.\n", row, rows.required);
    throw Util::Failure("Cannot Read 2DA Entry");
  }
  std::size_t start = rows.starts[static_cast<std::size_t>(row)];
  std::size_t end = start;
  while (end < buffer.size() && !is_line_break(buffer[end])) ++end;
  return buffer.substr(start, end - start);
}

std::string word_of_2da_row(std::string_view line, std::int32_t row, std::int32_t column) {
  std::int32_t index = 0;
  std::optional<std::string_view> found;
  if (column >= 0)
    for_each_word(line, [&](std::string_view w) {
      // The optional tells a missing word from a found one, so a column past the last word falls
      // through to the failure below.
      if (index++ == column && !found) found = w;
    });
  if (!found) {
    Util::to_console_and_log("ERROR: row %d has no column %d\n", row, column);
    throw Util::Failure("Cannot Read 2DA Entry");
  }
  return std::string(*found);
}

std::int32_t count_2da_cols(std::string_view buffer) {
  std::int32_t most = 0;
  for_each_line(buffer, [&](std::string_view line) {
    std::int32_t n = 0;
    for_each_word(line, [&](std::string_view) { ++n; });
    most = std::max(most, n);
  });
  return most;
}

}  // namespace Tp
