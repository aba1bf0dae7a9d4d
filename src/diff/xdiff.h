// Unified diffs of texts held in memory: create one, apply one, apply one in reverse.
//
// Differences are found with Myers' O((N+M)D) algorithm in its linear-space
// form (middle snakes, divide and conquer, no recursion on the call stack).
// When a middle snake takes more than a cost bound of edits to find
// (about 4 * sqrt(N+M), at least 1024), the split falls to the furthest point
// reached instead, as diff tools do on large unrelated texts: the diff stays
// correct but may be longer than the shortest one.
//
// A text is a sequence of lines, each ending with LF; a CR is part of its line,
// and the last line may lack its LF. A diff is a sequence of hunks, each
//   "@@ -OLD_START,OLD_COUNT +NEW_START,NEW_COUNT @@"
// followed by lines beginning with ' ' (context), '-' (removed) or '+' (added),
// and "\ No newline at end of file" after a line that has no LF. No file-name
// lines are written; text before the first hunk is ignored when reading.
//
// This module uses nothing else of the program.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Xdiff {

// A diff that is not a sequence of well-formed hunks.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The hunks that turn old_text into new_text, with `context` unchanged lines
// around each change; hunks whose context would touch are one hunk. Empty when
// the texts are equal.
std::string create(std::string_view old_text, std::string_view new_text, std::size_t context);

struct Result {
  std::string text;     // the patched text
  std::string rejects;  // the hunks that did not apply, each with its header, as written in the diff
};

// Applies the hunks in order. A hunk applies where its context and removed
// lines occur whole: at its stated line (moved by the offset of the hunk
// before) first, then at the nearest line either way, never before the end of
// the previous hunk. Context is cut short only by the ends of a text, so a
// hunk with less context before its changes than after (or with context, but
// none before) must apply at the start of the text, and likewise at its end.
// A hunk that fits nowhere is rejected and changes nothing. Throws Malformed.
// Looking for a hunk costs at most one step per place where its rarest line
// stands, so a diff costs at most hunks x lines steps beyond its size.
Result apply(std::string_view text, std::string_view diff);

// The same with the sides swapped: undoes a diff that has been applied.
Result apply_reverse(std::string_view text, std::string_view diff);

// A text read once for many diffs, each applied to it on its own.
class Source {
 public:
  explicit Source(std::string_view text);
  ~Source();
  Source(Source&&) noexcept;
  Source& operator=(Source&&) noexcept;
  Result apply(std::string_view diff) const;
  Result apply_reverse(std::string_view diff) const;
  // Whether apply_reverse would leave no rejects: every hunk is there already.
  // Builds no text, so asking hunk by hunk costs no copy of the text each time.
  bool undoes_cleanly(std::string_view diff) const;

 private:
  struct Prepared;
  std::unique_ptr<Prepared> prepared_;
};

}  // namespace Xdiff
