// Search-and-replace steps with delimited patterns over a source text.
#include "driver/delimited_text.h"

#include "base/error.h"

namespace Main {

// Edits a source text as a doubly linked list of nodes, each a delimiter and the text up to the
// next one, with the text before the first delimiter kept apart in head_. The constructor cuts the
// text and indexes the nodes that could open one of the given patterns, so a step visits only
// those candidates instead of the whole text. Steps go through apply, which matches runs of
// patterns, inserts text before each match, and removes or claims its nodes. Later steps work on
// what earlier ones left, and text() joins the live nodes again.
bool is_delimiter(char c) { return c == '~' || c == '"' || c == '[' || c == ']'; }

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// gap: { blank | "/*" ... "*/" (nested) | "//" ... line feed }, as the
// source languages skip them between tokens.
bool is_gap(std::string_view text) {
  // An empty text counts as a gap, so parts may touch. A comment still open at the end does not:
  // the next delimiter would then lie inside that comment.
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
    } else if (text.compare(i, 2, "//") == 0) {
      std::size_t end = text.find('\n', i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else if (text.compare(i, 2, "/*") == 0) {
      i += 2;
      for (std::size_t depth = 1; depth > 0;) {
        if (i + 1 >= text.size()) return false;
        if (text.compare(i, 2, "/*") == 0) {
          ++depth;
          i += 2;
        } else if (text.compare(i, 2, "*/") == 0) {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      }
    } else {
      return false;
    }
  }
  return true;
}

// A node's text never holds a delimiter. An inserted one would get no node of its own, and
// matching would not see it.
void check_free_of_delimiters(std::string_view text) {
  for (char c : text)
    if (is_delimiter(c)) throw Util::Invalid_argument("inserted text holds a delimiter");
}

}  // namespace

// Gives one delimiter more than pieces, and at least one piece: ~say "hi"~ becomes the delimiters
// ~""~ and the pieces [say ], [hi] and an empty one.
Delimited_text::Pattern Delimited_text::cut(std::string_view pattern) {
  if (pattern.size() < 2 || !is_delimiter(pattern.front()) || !is_delimiter(pattern.back()))
    throw Util::Invalid_argument("a pattern begins and ends with a delimiter");
  Pattern p;
  std::size_t piece = 1;
  p.delimiters += pattern[0];
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    if (!is_delimiter(pattern[i])) continue;
    p.pieces.push_back(pattern.substr(piece, i - piece));
    p.delimiters += pattern[i];
    piece = i + 1;
  }
  return p;
}

std::string Delimited_text::key(char delimiter, std::string_view after) const {
  std::string k(1, delimiter);
  return k.append(after);
}

Delimited_text::Delimited_text(std::string_view text, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    Pattern p = cut(pattern);
    // Both sets must be filled before the nodes are made, because index() consults them.
    wanted_.insert(key(p.delimiters[0], p.pieces[0]));
    wanted_lengths_.insert(p.pieces[0].size());
  }
  std::size_t i = 0;
  while (i < text.size() && !is_delimiter(text[i])) ++i;
  head_ = text.substr(0, i);
  while (i < text.size()) {
    std::size_t j = i + 1;
    while (j < text.size() && !is_delimiter(text[j])) ++j;
    int n = static_cast<int>(nodes_.size());
    nodes_.push_back({text[i], n - 1, -1, true, false, false, std::string(text.substr(i + 1, j - i - 1))});
    if (n > 0) nodes_[n - 1].next = n;
    index(n);
    i = j;
  }
}

void Delimited_text::index(int node) {
  Node& n = nodes_[node];
  // The length test spares building a key, and so copying the text, for most nodes that cannot
  // match.
  if (!wanted_lengths_.count(n.after.size())) return;
  std::string k = key(n.delimiter, n.after);
  if (!wanted_.count(k)) return;
  by_key_[k].insert(node);
  n.indexed = true;
}

void Delimited_text::unindex(int node) {
  Node& n = nodes_[node];
  // The key is rebuilt from the node's current text, so this must run before that text changes;
  // otherwise the old entry would stay behind.
  if (!n.indexed) return;
  by_key_[key(n.delimiter, n.after)].erase(node);
  n.indexed = false;
}

std::string& Delimited_text::text_before(int node) {
  int p = nodes_[node].previous;
  return p >= 0 ? nodes_[p].after : head_;
}

// Returns the node of the closing delimiter, or -1. The text after that delimiter is not compared,
// as it lies outside the pattern.
int Delimited_text::match_at(int node, const Pattern& p) const {
  int n = node;
  for (std::size_t i = 0; i < p.pieces.size(); ++i) {
    if (n < 0 || nodes_[n].claimed || nodes_[n].delimiter != p.delimiters[i] || nodes_[n].after != p.pieces[i])
      return -1;
    n = nodes_[n].next;
  }
  return n >= 0 && !nodes_[n].claimed && nodes_[n].delimiter == p.delimiters.back() ? n : -1;
}

// The nodes first to last leave the text; the text after last joins the text before first.
void Delimited_text::remove(int first, int last) {
  int before = nodes_[first].previous;
  int after = nodes_[last].next;
  // Removed nodes stay in the vector with their own links, so node numbers remain valid and the
  // loop can still step forward.
  for (int n = first;; n = nodes_[n].next) {
    unindex(n);
    nodes_[n].alive = false;
    if (n == last) break;
  }
  if (before >= 0) nodes_[before].next = after;
  if (after >= 0) nodes_[after].previous = before;
}

int Delimited_text::match_run_at(int node, const std::vector<Pattern>& run, std::vector<int>& ends) const {
  ends.clear();
  int last = -1;
  for (const Pattern& p : run) {
    if (last >= 0) {
      // Only the text up to the next delimiter is tested, so a comment that itself holds a
      // delimiter breaks the run.
      if (!is_gap(nodes_[last].after)) return -1;
      node = nodes_[last].next;
    }
    last = match_at(node, p);
    if (last < 0) return -1;
    ends.push_back(last);
  }
  return last;
}

void Delimited_text::apply(Step step, const std::vector<std::string>& run, std::string_view inserted) {
  std::vector<Pattern> patterns;
  for (const std::string& pattern : run) patterns.push_back(cut(pattern));
  const Pattern& p = patterns.front();
  auto found = by_key_.find(key(p.delimiters[0], p.pieces[0]));
  // A run whose opening delimiter and first piece begin no constructor pattern finds nothing,
  // without an error.
  if (found == by_key_.end() || found->second.empty()) return;
  // Steps change only text before their match, so the candidates known now are all there will be.
  std::vector<int> candidates(found->second.begin(), found->second.end());
  int last_end = -1;
  std::vector<int> ends;
  for (int first : candidates) {
    // Node numbers follow text order. In ~a~a~ the second tilde is a candidate too, but it closes
    // the first match and so cannot open another.
    if (first <= last_end || !nodes_[first].alive) continue;
    int last = match_run_at(first, patterns, ends);
    if (last < 0) continue;
    last_end = last;
    int holder = nodes_[first].previous;
    std::string& before = text_before(first);
    if (holder >= 0) unindex(holder);
    before.append(inserted);
    if (step == Step::Replace) {
      // What stands between the parts stays: the layout and comments.
      for (std::size_t k = 0; k + 1 < ends.size(); ++k) before += nodes_[ends[k]].after;
      // With @5 for the run ~Hi~, [SND], the text "say ~Hi~ [SND] x" becomes "say @5  x": the
      // blank between the parts and the one after them both stay.
      before += nodes_[last].after;
      remove(first, last);
    } else if (step == Step::Claim) {
      for (int n = first;; n = nodes_[n].next) {
        nodes_[n].claimed = true;
        if (n == last) break;
      }
    }
    // The longer text may now equal a wanted first piece, or no longer equal one, so the holder is
    // indexed afresh.
    if (holder >= 0) index(holder);
  }
}

void Delimited_text::replace_all(std::string_view pattern, std::string_view replacement) {
  check_free_of_delimiters(replacement);
  apply(Step::Replace, {std::string(pattern)}, replacement);
}

// The match stays open to later steps, so repeating the call would prefix it again.
void Delimited_text::prefix_all(std::string_view pattern, std::string_view prefix) {
  check_free_of_delimiters(prefix);
  apply(Step::Prefix, {std::string(pattern)}, prefix);
}

void Delimited_text::replace_run(const std::vector<std::string>& patterns, std::string_view replacement) {
  check_free_of_delimiters(replacement);
  if (patterns.empty()) throw Util::Invalid_argument("a run holds a pattern");
  apply(Step::Replace, patterns, replacement);
}

// Claimed nodes, closing delimiter included, match no later pattern. An empty prefix only claims,
// leaving the text as it is.
void Delimited_text::prefix_and_claim_run(const std::vector<std::string>& patterns, std::string_view prefix) {
  check_free_of_delimiters(prefix);
  if (patterns.empty()) throw Util::Invalid_argument("a run holds a pattern");
  apply(Step::Claim, patterns, prefix);
}

std::string Delimited_text::text() const {
  std::string out = head_;
  // Vector order is text order, since steps never add nodes.
  for (const Node& n : nodes_) {
    if (!n.alive) continue;
    out += n.delimiter;
    out += n.after;
  }
  return out;
}

}  // namespace Main
