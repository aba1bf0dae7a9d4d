// Regular expressions: the first byte picks case folding, then the pattern
// (up to the first NUL), the subject (up to the next) and a replacement
// template. Every search, replacement and split of the program is run.
#include "base/regex.h"
#include "support.h"

namespace {

void run(Regex::Pattern& p, std::string_view subject, std::string_view templ) {
  std::size_t matches = 0;
  for (std::size_t pos = 0; pos <= subject.size() && matches < 256; ++matches) {
    std::optional<std::size_t> at = p.find_forward(subject, static_cast<long long>(pos));
    if (!at) break;
    if (*at < pos || p.match_start() != *at || p.match_end() < *at || p.match_end() > subject.size())
      Fuzz::fault("match outside the searched text");
    for (int g = 0; g < 10; ++g) p.group_view(g, subject);
    pos = p.match_end() > *at ? p.match_end() : *at + 1;
  }
  Fuzz::reported([&] { p.search_backward(subject, static_cast<long long>(subject.size())); });
  p.match_at(subject, 0);
  Fuzz::reported([&] { Regex::replace_all(p, templ, subject); });
  Fuzz::reported([&] { Regex::replace_first(p, templ, subject); });
  Regex::split(p, subject);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  if (size == 0) return 0;
  bool fold = data[0] & 1;
  std::vector<std::string_view> part = Fuzz::parts(Fuzz::bytes(data + 1, size - 1), 3);
  Fuzz::reported([&] {
    Regex::Pattern p = fold ? Regex::compile_case_fold(part[0]) : Regex::compile(part[0]);
    run(p, part[1], part[2]);
  });
  // The quoted subject matches itself whole.
  Regex::Pattern literal = Regex::compile_literal(part[1]);
  if (!literal.match_at(part[1], 0) || literal.match_end() != part[1].size())
    Fuzz::fault("a quoted text does not match itself");
  return 0;
}
