// Applying a diff: reading its hunks, finding where each one fits, and
// building the patched text from the unchanged runs and the hunks' new sides.
#include "diff/xdiff.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diff/xdiff_lines.h"

namespace Xdiff {

namespace {

// ---------------------------------------------------------------------------
// Reading hunks

struct Line {
  char mark;              // ' ', '-' or '+'
  std::string_view text;  // with its LF unless a marker line said it has none
};

struct Hunk {
  std::string_view header;                                                 // as written, for messages
  std::size_t old_start = 0, old_count = 0, new_start = 0, new_count = 0;  // as written
  std::vector<Line> lines;
  std::size_t lead = 0, trail = 0;  // context lines before the first change and after the last
};

// The lines of a text one by one, each with its LF.
struct Reader {
  std::string_view text;
  std::size_t at = 0;
  std::optional<std::string_view> peek() const {
    if (at >= text.size()) return std::nullopt;
    std::size_t lf = text.find('\n', at);
    return text.substr(at, (lf == std::string_view::npos ? text.size() : lf + 1) - at);
  }
  std::optional<std::string_view> next() {
    auto line = peek();
    if (line) at += line->size();
    return line;
  }
};

std::string shown(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return "[" + std::string(line.substr(0, 80)) + "]";
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

constexpr std::size_t largest_number = 0x7fffffff;

// number := digit+   (at most largest_number)
std::size_t read_number(std::string_view header, std::string_view& rest) {
  std::size_t value = 0, digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    value = value * 10 + static_cast<std::size_t>(rest[digits] - '0');
    if (value > largest_number) throw Malformed("number too large in hunk header " + shown(header));
    ++digits;
  }
  if (digits == 0) throw Malformed("malformed hunk header " + shown(header));
  rest.remove_prefix(digits);
  return value;
}

// range := number ["," number]   (a missing count is 1)
void read_range(std::string_view header, std::string_view& rest, std::size_t& start, std::size_t& count) {
  start = read_number(header, rest);
  count = 1;
  if (!rest.empty() && rest[0] == ',') {
    rest.remove_prefix(1);
    count = read_number(header, rest);
  }
}

bool take(std::string_view& rest, std::string_view word) {
  if (!rest.starts_with(word)) return false;
  rest.remove_prefix(word.size());
  return true;
}

// header := "@@ -" range " +" range " @@" any-text
Hunk read_header(std::string_view line) {
  Hunk h;
  h.header = line;
  std::string_view rest = line;
  if (!take(rest, "@@ -")) throw Malformed("malformed hunk header " + shown(line));
  read_range(line, rest, h.old_start, h.old_count);
  if (!take(rest, " +")) throw Malformed("malformed hunk header " + shown(line));
  read_range(line, rest, h.new_start, h.new_count);
  if (!take(rest, " @@")) throw Malformed("malformed hunk header " + shown(line));
  return h;
}

// The line before a marker line loses its LF; nothing of its side may follow.
void close_last_line(Hunk& h, bool& old_closed, bool& new_closed, std::string_view marker) {
  if (h.lines.empty() || Lines::is_open(h.lines.back().text))
    throw Malformed("misplaced line " + shown(marker) + " in hunk " + shown(h.header));
  Line& last = h.lines.back();
  last.text.remove_suffix(1);
  if (last.mark != '+') old_closed = true;
  if (last.mark != '-') new_closed = true;
}

// hunk := header body
// body := (line [marker])*   until the header's two counts are met
// line := (" " | "-" | "+") text LF | LF   (an empty line is an empty context line)
// marker := "\" text LF      (the line before it has no LF)
Hunk read_hunk(std::string_view header, Reader& r) {
  Hunk h = read_header(header);
  std::size_t old_seen = 0, new_seen = 0;
  bool old_closed = false, new_closed = false;
  for (;;) {
    auto line = r.peek();
    if (line && line->starts_with('\\')) {
      r.next();
      close_last_line(h, old_closed, new_closed, *line);
      continue;
    }
    if (old_seen == h.old_count && new_seen == h.new_count) break;
    if (!line) throw Malformed("hunk " + shown(header) + " ends before its lines do");
    r.next();
    Line l = *line == "\n" ? Line{' ', *line} : Line{(*line)[0], line->substr(1)};
    bool old_side = l.mark == ' ' || l.mark == '-', new_side = l.mark == ' ' || l.mark == '+';
    if (!old_side && !new_side) throw Malformed("line " + shown(*line) + " in hunk " + shown(header));
    if ((old_side && (old_seen == h.old_count || old_closed)) || (new_side && (new_seen == h.new_count || new_closed)))
      throw Malformed("hunk " + shown(header) + " has more lines than its header says");
    old_seen += old_side;
    new_seen += new_side;
    h.lines.push_back(l);
  }
  while (h.lead < h.lines.size() && h.lines[h.lead].mark == ' ') ++h.lead;
  while (h.trail < h.lines.size() && h.lines[h.lines.size() - 1 - h.trail].mark == ' ') ++h.trail;
  return h;
}

// diff := preamble (hunk blank-line*)*
// preamble := any lines before the first header (file names and the like)
std::vector<Hunk> read_diff(std::string_view diff) {
  std::vector<Hunk> hunks;
  Reader r{diff};
  while (auto line = r.next()) {
    if (line->starts_with("@@")) {
      hunks.push_back(read_hunk(*line, r));
    } else if (!hunks.empty() && !is_blank(*line)) {
      throw Malformed("text " + shown(*line) + " after hunk " + shown(hunks.back().header));
    }
  }
  if (hunks.empty() && !is_blank(diff)) throw Malformed("no hunk in the diff");
  return hunks;
}

// ---------------------------------------------------------------------------
// Finding hunks in the text

constexpr std::uint64_t modulus = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t base = 1000003;

std::uint64_t mul_mod(std::uint64_t x, std::uint64_t y) {
  unsigned __int128 p = static_cast<unsigned __int128>(x) * y;
  std::uint64_t r = static_cast<std::uint64_t>(p & modulus) + static_cast<std::uint64_t>(p >> 61);
  while (r >= modulus) r -= modulus;
  return r;
}

// The text being patched: its lines, their numbers, where each number occurs,
// and rolling hashes of the number sequence so that a window compares in one step.
struct Text {
  std::vector<std::string_view> lines;
  std::vector<std::uint32_t> ids;
  Lines::Numbering numbering;
  std::vector<std::uint32_t> occurrence_start;  // per number, into occurrences
  std::vector<std::uint32_t> occurrences;       // line indices grouped by number, ascending
  std::vector<std::uint64_t> prefix, power;

  std::size_t size = 0;  // bytes

  explicit Text(std::string_view text) : lines(Lines::split(text)), numbering(lines.size()), size(text.size()) {
    ids.reserve(lines.size());
    for (auto line : lines) ids.push_back(numbering.number(line));
    occurrence_start.assign(numbering.size() + 1, 0);
    for (auto id : ids) ++occurrence_start[id + 1];
    for (std::size_t i = 1; i < occurrence_start.size(); ++i) occurrence_start[i] += occurrence_start[i - 1];
    occurrences.resize(ids.size());
    std::vector<std::uint32_t> fill(occurrence_start.begin(), occurrence_start.end() - 1);
    for (std::size_t i = 0; i < ids.size(); ++i) occurrences[fill[ids[i]]++] = static_cast<std::uint32_t>(i);
    prefix.assign(ids.size() + 1, 0);
    power.assign(ids.size() + 1, 1);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      prefix[i + 1] = (mul_mod(prefix[i], base) + ids[i] + 1) % modulus;
      power[i + 1] = mul_mod(power[i], base);
    }
  }
  std::uint64_t window(std::size_t from, std::size_t length) const {
    return (prefix[from + length] + modulus - mul_mod(prefix[from], power[length])) % modulus;
  }
};

// One hunk seen from the side it is applied from.
struct Pattern {
  std::vector<std::uint32_t> ids;  // the lines that must be in the text
  bool known = true;               // every such line occurs in the text
  std::uint64_t hash = 0;
  std::vector<std::string_view> replacement;
  std::size_t stated = 0;  // the index its header gives
  bool at_start = false, at_end = false;
};

Pattern pattern_of(const Hunk& h, const Text& t, bool reverse) {
  Pattern p;
  const char dropped = reverse ? '+' : '-', kept = reverse ? '-' : '+';
  for (const Line& l : h.lines) {
    if (l.mark != kept) {
      std::uint32_t id = t.numbering.find(l.text);
      if (id == Lines::Numbering::unknown) p.known = false;
      p.ids.push_back(id);
      if (p.known) p.hash = (mul_mod(p.hash, base) + id + 1) % modulus;
    }
    if (l.mark != dropped) p.replacement.push_back(l.text);
  }
  std::size_t start = reverse ? h.new_start : h.old_start, count = reverse ? h.new_count : h.old_count;
  p.stated = count > 0 && start > 0 ? start - 1 : start;
  // Context is cut short only by the ends of the text it was made from.
  const bool has_context = std::any_of(h.lines.begin(), h.lines.end(), [](const Line& l) { return l.mark == ' '; });
  p.at_start = h.lead < h.trail || (h.lead == 0 && has_context);
  p.at_end = h.trail < h.lead || (h.trail == 0 && has_context);
  return p;
}

// Where the patched text stands: the lines of the text used up to `taken`,
// whether its last line lacks an LF, and how far the last hunk moved.
struct Progress {
  std::size_t taken = 0;
  bool open = false;
  long long offset = 0;
};

bool fits_at(const Text& t, const Pattern& p, const Progress& done, std::size_t at) {
  const std::size_t length = p.ids.size();
  if (t.window(at, length) != p.hash || !std::equal(p.ids.begin(), p.ids.end(), t.ids.begin() + at)) return false;
  // New lines must not run into an unfinished last line, nor leave one before more text.
  if (!p.replacement.empty()) {
    bool open_before = at > done.taken ? Lines::is_open(t.lines[at - 1]) : done.open;
    if (open_before) return false;
    if (Lines::is_open(p.replacement.back()) && at + length < t.lines.size()) return false;
  }
  return true;
}

// The index nearest to `expected` in [low, high] where the pattern fits.
// Only places where its rarest line stands are tried.
std::optional<std::size_t> search(const Text& t, const Pattern& p, const Progress& done, std::size_t low,
                                  std::size_t high, std::size_t expected) {
  const std::size_t length = p.ids.size();
  // Without lines to match, only the header tells where the hunk goes.
  if (length == 0) return fits_at(t, p, done, expected) ? std::optional<std::size_t>(expected) : std::nullopt;
  std::size_t rarest = 0;
  auto count = [&](std::size_t i) { return t.occurrence_start[p.ids[i] + 1] - t.occurrence_start[p.ids[i]]; };
  for (std::size_t i = 1; i < length; ++i)
    if (count(i) < count(rarest)) rarest = i;
  const std::uint32_t* first = t.occurrences.data() + t.occurrence_start[p.ids[rarest]];
  const std::uint32_t* last = t.occurrences.data() + t.occurrence_start[p.ids[rarest] + 1];
  // Candidates are occurrence - rarest; keep those within [low, high].
  const std::uint32_t* lo = std::lower_bound(first, last, low + rarest);
  const std::uint32_t* hi = std::upper_bound(lo, last, high + rarest);
  const std::uint32_t* up = std::lower_bound(lo, hi, expected + rarest);
  const std::uint32_t* down = up;
  while (up != hi || down != lo) {
    bool take_up = down == lo || (up != hi && *up - rarest - expected <= expected - (*(down - 1) - rarest));
    std::size_t at = take_up ? *up++ - rarest : *--down - rarest;
    if (fits_at(t, p, done, at)) return at;
  }
  return std::nullopt;
}

std::optional<std::size_t> locate(const Text& t, const Pattern& p, const Progress& done) {
  const std::size_t n = t.lines.size(), length = p.ids.size();
  if (!p.known || length > n || n - length < done.taken) return std::nullopt;
  const std::size_t low = done.taken, high = n - length;
  if (p.at_start || p.at_end) {
    std::size_t at = p.at_start ? 0 : high;
    if (p.at_start && p.at_end && high != 0) return std::nullopt;
    if (at >= low && fits_at(t, p, done, at)) return at;
    return std::nullopt;
  }
  long long wanted = static_cast<long long>(p.stated) + done.offset;
  std::size_t expected = static_cast<std::size_t>(
      std::clamp<long long>(wanted, static_cast<long long>(low), static_cast<long long>(high)));
  return search(t, p, done, low, high, expected);
}

void put_hunk(std::string& out, const Hunk& h) {
  Lines::put_header(out, h.old_start, h.old_count, h.new_start, h.new_count);
  for (const Line& l : h.lines) Lines::put_line(out, l.mark, l.text);
}

// The patched text is built only when wanted; the rejects always.
Result run(const Text& t, std::string_view diff_text, bool reverse, bool build_text = true) {
  // A diff whose last line lacks its LF reads as if it had one.
  std::string diff(diff_text);
  if (!diff.empty() && diff.back() != '\n') diff += '\n';
  const std::vector<Hunk> hunks = read_diff(diff);
  Result result;
  if (build_text) result.text.reserve(t.size + diff.size());
  Progress done;
  for (const Hunk& h : hunks) {
    const Pattern p = pattern_of(h, t, reverse);
    std::optional<std::size_t> at = locate(t, p, done);
    if (!at) {
      put_hunk(result.rejects, h);
      continue;
    }
    if (*at > done.taken) done.open = Lines::is_open(t.lines[*at - 1]);
    if (build_text) {
      for (std::size_t i = done.taken; i < *at; ++i) result.text += t.lines[i];
      for (auto line : p.replacement) result.text += line;
    }
    if (!p.replacement.empty()) done.open = Lines::is_open(p.replacement.back());
    done.taken = *at + p.ids.size();
    done.offset = static_cast<long long>(*at) - static_cast<long long>(p.stated);
  }
  if (build_text)
    for (std::size_t i = done.taken; i < t.lines.size(); ++i) result.text += t.lines[i];
  return result;
}

}  // namespace

struct Source::Prepared {
  std::string copy;
  Text text;
  explicit Prepared(std::string_view t) : copy(t), text(copy) {}
};

Source::Source(std::string_view text) : prepared_(std::make_unique<Prepared>(text)) {}
Source::~Source() = default;
Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;

Result Source::apply(std::string_view diff) const { return run(prepared_->text, diff, false); }

Result Source::apply_reverse(std::string_view diff) const { return run(prepared_->text, diff, true); }

bool Source::undoes_cleanly(std::string_view diff) const {
  return run(prepared_->text, diff, true, false).rejects.empty();
}

Result apply(std::string_view text, std::string_view diff) { return run(Text(text), diff, false); }

Result apply_reverse(std::string_view text, std::string_view diff) { return run(Text(text), diff, true); }

}  // namespace Xdiff
