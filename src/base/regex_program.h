// The patterns of the dialect as a program of steps, and matchers over it
// whose cost is bounded whatever the pattern and the text: a simulation of
// every path at once finds where a match starts and ends in time linear in the
// text; patterns with back references, which no such simulation can match,
// go to a backtracking matcher that stops after a fixed number of steps.
#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace Regex::Detail {

using Byte_set = std::bitset<256>;

enum class Op : unsigned char {
  Byte,        // one byte of set `arg`
  Split,       // go on at `arg` and at `alt`, `arg` first
  Jump,        // go on at `arg`
  Save,        // record the position in slot `arg` (group n: slots 2n and 2n+1)
  Assert,      // a zero-width test
  Backref,     // the text of group `arg` again
  Loop_enter,  // record the position in loop slot `arg`
  Loop_again,  // fail when loop `arg` went round without consuming anything
  Match,
};

enum class Assertion : unsigned char {
  Line_start,
  Line_end,
  Text_start,
  Text_end,
  Word_start,
  Word_end,
  Boundary,
  Not_boundary
};

struct Step {
  Op op;
  int arg = 0;
  int alt = 0;
  Assertion assertion = Assertion::Line_start;
};

struct Program {
  std::vector<Step> steps;
  std::vector<Byte_set> sets;           // the text bytes each Byte step accepts
  const unsigned char* fold = nullptr;  // the case folding of back references, or none
  // The bytes a match can start with, when every match starts with a byte
  // (none is empty and none starts with an anchor): a search skips the others.
  std::optional<Byte_set> first_bytes;
  int groups = 0;  // groups 1 to groups
  int loops = 0;
  bool has_backrefs = false;
};

// Case folding: A-Z and the Latin-1 capitals 192-214, 216-222 onto the byte 32 higher.
const unsigned char* fold_table();
// Reads the set whose "[" is at pat[open]: the members as written, and whether
// it is negated. Gives the index after the closing "]", or npos when not closed.
std::size_t read_set(std::string_view pat, std::size_t open, Byte_set& members, bool& negated);
// The folded bytes a set accepts once the text byte is folded (all bytes without folding).
Byte_set accepted_bytes(const Byte_set& members, bool negated, bool folds_case);

// The pattern must be one the engine compiled: its errors are reported there.
Program compile_program(std::string_view pattern, const unsigned char* fold);

struct Span {
  std::size_t start = 0, end = 0;
};

// Leftmost-longest: the match with the smallest start from `from` to
// `last_start`, and the longest one starting there.
std::optional<Span> first_match(const Program& p, std::string_view text, std::size_t from, std::size_t last_start);
// The end of the longest match starting exactly at `start`.
std::optional<std::size_t> longest_at(const Program& p, std::string_view text, std::size_t start);
// The largest start at or before `up_to` of a match.
std::optional<std::size_t> last_start(const Program& p, std::string_view text, std::size_t up_to);

// Backtracking, for patterns with back references: the longest match at each
// start from `first` to `last` in turn (backwards when last < first), its
// groups those of the first path that reaches that end. Throws Step_limit
// after `budget` steps or when more than `stack_limit` choices are pending.
struct Step_limit {};
struct Backtrack_result {
  Span span;
  std::vector<long long> slots;  // 2 per group from group 0, -1 where a group took no part
};
std::optional<Backtrack_result> backtrack(const Program& p, std::string_view text, long long first, long long last,
                                          long long budget, std::size_t stack_limit);

}  // namespace Regex::Detail
