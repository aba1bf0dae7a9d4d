// Lines of texts and of hunks, shared by the creating and the applying side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Xdiff::Lines {

// The lines of a text, each with its LF; only the last may lack it.
std::vector<std::string_view> split(std::string_view text);

inline bool is_open(std::string_view line) { return line.empty() || line.back() != '\n'; }

// "@@ -a,b +c,d @@" and its LF, with the numbers as they are written.
void put_header(std::string& out, std::size_t old_start, std::size_t old_count, std::size_t new_start,
                std::size_t new_count);

// The number a header shows for a side whose first line has index `first`
// (counting from 0): that line's number, or for an empty side the number of
// the line it follows.
inline std::size_t written_start(std::size_t first, std::size_t count) { return count > 0 ? first + 1 : first; }

// One hunk line: its mark and the line; a line without LF gets one and the
// marker line after it.
void put_line(std::string& out, char mark, std::string_view line);

// Equal lines get equal numbers, counted from 0 in the order first seen.
// An open-addressing table sized for the lines expected: no allocation per
// line, one probe sequence per lookup.
class Numbering {
 public:
  explicit Numbering(std::size_t expected_lines = 0);
  std::uint32_t number(std::string_view line);
  // The number of a line already numbered, or `unknown`.
  std::uint32_t find(std::string_view line) const;
  std::uint32_t size() const { return static_cast<std::uint32_t>(lines_.size()); }
  static constexpr std::uint32_t unknown = UINT32_MAX;

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t number = unknown;
  };
  std::size_t probe(std::string_view line, std::uint64_t hash) const;  // its slot, or the empty one it would take
  void grow();
  std::vector<Slot> slots_;              // a power of two, at most half full
  std::vector<std::string_view> lines_;  // by number
};

}  // namespace Xdiff::Lines
