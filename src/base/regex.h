// Regular expressions: one dialect for every pattern of the program and of the
// mods (GNU syntax with no syntax bits, anchors also at line breaks), matched
// byte by byte whatever the locale.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Regex {

namespace Detail {
struct Span;
}

// A compiled pattern with the group positions of its last successful match.
// Compile once and match many times: the engine's registers are reused.
class Pattern {
 public:
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  bool folds_case() const { return folds_case_; }

  // True when a match starts exactly at pos (it need not reach the end).
  bool match_at(std::string_view text, long long pos);
  // The first start at or after pos; Not_found when none.
  std::size_t search_forward(std::string_view text, long long pos);
  // The last start at or before pos; Not_found when none.
  std::size_t search_backward(std::string_view text, long long pos);
  // search_forward without the exception, for loops over a text.
  std::optional<std::size_t> find_forward(std::string_view text, long long pos);

  // Results of the last successful match; a group that took no part gives
  // Not_found, n outside 0 to 9 gives Invalid_argument.
  std::string matched_text(std::string_view text) const;
  std::string group_text(int n, std::string_view text) const;
  std::size_t match_start() const;
  std::size_t match_end() const;
  std::size_t group_start(int n) const;
  std::size_t group_end(int n) const;
  // Group n's span, or nothing when it took no part (n within 0 to 9).
  std::optional<std::string_view> group_view(int n, std::string_view text) const;

 private:
  struct Engine;
  Pattern(std::unique_ptr<Engine> engine, bool folds_case);
  friend Pattern compile_with(std::string_view pattern, bool folds_case);

  long long run(std::string_view text, long long pos, long long range, bool anchored);
  void record_groups(std::string_view text, const Detail::Span& span);
  long long run_backtracking(std::string_view text, long long first, long long last);
  void check_group(int n, const char* who) const;

  static constexpr int groups = 10;
  std::unique_ptr<Engine> engine_;
  bool folds_case_ = false;
  std::array<long long, groups> starts_{};
  std::array<long long, groups> ends_{};
};

// An invalid pattern fails with Failure carrying the engine's message.
Pattern compile(std::string_view pattern);
Pattern compile_case_fold(std::string_view pattern);
// The pattern that matches exactly the text.
std::string quote(std::string_view text);
Pattern compile_literal(std::string_view text);
Pattern compile_literal_case_fold(std::string_view text);

// A replacement template: "\0" to "\9" insert the whole match or a group
// (nothing for a group that took no part), "\\" one backslash, any other
// backslash pair stays as written; a lone backslash at the end fails when the
// template is used.
class Template {
 public:
  explicit Template(std::string_view text);
  bool valid() const { return valid_; }
  // Appends the expansion for the pattern's last match in text.
  void expand_into(std::string& out, const Pattern& matched, std::string_view text) const;
  // The expansion for a match of the text whole in which no group took part.
  std::string expand_whole(std::string_view whole) const;

 private:
  struct Piece {
    int group;  // -1 for literal text
    std::string literal;
  };
  [[noreturn]] static void fail();
  std::vector<Piece> pieces_;
  bool valid_ = true;
};

using Substitution = std::function<std::string(std::string_view text)>;

std::string replace_all(Pattern& pattern, std::string_view templ, std::string_view text);
std::string replace_first(Pattern& pattern, std::string_view templ, std::string_view text);
// The replacement computed by a function of the text (which reads the groups).
std::string substitute_all(Pattern& pattern, const Substitution& replace, std::string_view text);
std::string substitute_first(Pattern& pattern, const Substitution& replace, std::string_view text);
// The pieces between matches; delimiters at either end give no empty piece.
std::vector<std::string> split(Pattern& pattern, std::string_view text);

}  // namespace Regex
