// Splitting texts and hunks into lines.
#include "diff/xdiff_lines.h"

#include <functional>
#include <stdexcept>

namespace Xdiff::Lines {

// Cuts texts into line views, writes hunk headers and hunk lines, and gives equal lines equal
// numbers so that they can be compared as integers. The views and the numbering table point into
// the caller's text, which must outlive both. In the table, number and find both look up through
// probe, and number calls grow before an insert would fill more than half the slots, so a probe
// always meets an empty slot and ends.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

void put_header(std::string& out, std::size_t old_start, std::size_t old_count, std::size_t new_start,
                std::size_t new_count) {
  out += "@@ -";
  out += std::to_string(old_start);
  out += ',';
  out += std::to_string(old_count);
  out += " +";
  out += std::to_string(new_start);
  out += ',';
  out += std::to_string(new_count);
  out += " @@\n";
}

void put_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (is_open(line)) out += "\n\\ No newline at end of file\n";
}

Numbering::Numbering(std::size_t expected_lines) {
  std::size_t size = 16;
  while (size < expected_lines) size *= 2;
  slots_.resize(size);
  lines_.reserve(expected_lines);
}

std::size_t Numbering::probe(std::string_view line, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  while (slots_[at].number != unknown && !(slots_[at].hash == hash && lines_[slots_[at].number] == line))
    at = (at + 1) & mask;
  return at;
}

void Numbering::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.number == unknown) continue;
    // The stored lines are distinct, so reinserting needs only a free slot and no comparison of
    // text.
    std::size_t at = static_cast<std::size_t>(s.hash) & mask;
    while (slots_[at].number != unknown) at = (at + 1) & mask;
    slots_[at] = s;
  }
}

std::uint32_t Numbering::number(std::string_view line) {
  const std::uint64_t hash = std::hash<std::string_view>{}(line);
  std::size_t at = probe(line, hash);
  if (slots_[at].number != unknown) return slots_[at].number;
  // Keeps every number below `unknown`, which marks an empty slot.
  if (lines_.size() >= unknown - 1) throw std::length_error("too many distinct lines");
  // With 32 slots, the 17th distinct line gives 2 * 17 > 32 and doubles the table to 64. Growing
  // moves the slots, so the position found before is stale.
  if (2 * (lines_.size() + 1) > slots_.size()) {
    grow();
    at = probe(line, hash);
  }
  slots_[at] = {hash, static_cast<std::uint32_t>(lines_.size())};
  lines_.push_back(line);
  return slots_[at].number;
}

std::uint32_t Numbering::find(std::string_view line) const {
  return slots_[probe(line, std::hash<std::string_view>{}(line))].number;
}

}  // namespace Xdiff::Lines
