// A source text under a sequence of literal search-and-replace steps whose
// patterns begin and end with a delimiter (~, ", [ or ]) and whose inserted
// texts hold none. Each step gives what a plain left-to-right scan of the
// whole text would give, without scanning it: the text is kept as its
// delimiters, each with the text up to the next one, and the delimiters are
// found by the text that follows them.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Main {

class Delimited_text {
 public:
  // patterns: every pattern the steps will use.
  Delimited_text(std::string_view text, const std::vector<std::string>& patterns);

  // Every occurrence of pattern, left to right without overlap, replaced by replacement.
  void replace_all(std::string_view pattern, std::string_view replacement);
  // prefix inserted before every occurrence of pattern, left to right without overlap.
  void prefix_all(std::string_view pattern, std::string_view prefix);
  // Every run of the patterns one after the other with only blanks (space,
  // tab, CR, LF, FF) and comments (nested /* */, // to the line feed) between
  // them, left to right without overlap, replaced by replacement followed by
  // the gaps between them, byte for byte.
  void replace_run(const std::vector<std::string>& patterns, std::string_view replacement);
  // prefix inserted before every such run, which is then claimed: no later
  // step finds anything in it.
  void prefix_and_claim_run(const std::vector<std::string>& patterns, std::string_view prefix);

  std::string text() const;

 private:
  struct Node {
    char delimiter;
    int previous, next;  // alive neighbours, -1 at either end
    bool alive = true;
    bool indexed = false;
    bool claimed = false;  // part of a claimed run, from its first delimiter to its last
    std::string after;     // up to the next delimiter
  };
  enum class Step { Replace, Prefix, Claim };
  // A pattern cut at its delimiters: pieces[i] stands between delimiters[i] and delimiters[i + 1].
  struct Pattern {
    std::string delimiters;
    std::vector<std::string_view> pieces;
  };

  static Pattern cut(std::string_view pattern);
  void apply(Step step, const std::vector<std::string>& run, std::string_view inserted);
  // The node of the pattern's last delimiter when the pattern stands at node,
  // none of its nodes claimed, else -1.
  int match_at(int node, const Pattern& p) const;
  // The node of the last pattern's last delimiter when the run stands at
  // node, else -1; ends gets the last node of each pattern.
  int match_run_at(int node, const std::vector<Pattern>& run, std::vector<int>& ends) const;
  void remove(int first, int last);
  // Where the text before a node lives: its predecessor's, or the head.
  std::string& text_before(int node);
  void unindex(int node);
  void index(int node);
  std::string key(char delimiter, std::string_view after) const;

  std::string head_;         // before the first delimiter
  std::vector<Node> nodes_;  // in text order
  // Nodes by delimiter and following text, for the first pieces of the
  // patterns still to come only.
  std::unordered_map<std::string, std::set<int>> by_key_;
  std::unordered_set<std::string> wanted_;
  std::unordered_set<std::size_t> wanted_lengths_;
};

bool is_delimiter(char c);

}  // namespace Main
