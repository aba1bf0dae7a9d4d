#include "diff/xdiff_lines.h"

#include <stdexcept>

namespace Xdiff::Lines {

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

std::uint32_t Numbering::number(std::string_view line) {
  auto [it, added] = numbers_.try_emplace(line, static_cast<std::uint32_t>(numbers_.size()));
  if (added && numbers_.size() >= unknown) throw std::length_error("too many distinct lines");
  return it->second;
}

std::uint32_t Numbering::find(std::string_view line) const {
  auto it = numbers_.find(line);
  return it == numbers_.end() ? unknown : it->second;
}

}  // namespace Xdiff::Lines
