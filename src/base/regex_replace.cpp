// Replacement templates, global and first-match replacement, splitting.
#include "base/regex.h"

#include "base/error.h"


namespace Regex {

// Turns a replacement text into literal and group pieces, then expands them for the matches found
// in a subject text. The replace functions share one loop, which copies the text between matches
// and has a callback append each replacement. The pattern itself holds the latest match, so groups
// must be read before the same pattern searches again. Splitting runs the same kind of search but
// keeps only the text between matches.
Template::Template(std::string_view text) {
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pieces_.push_back({-1, std::move(literal)});
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      literal += c;
      continue;
    }
    // A lone backslash at the end only marks the template invalid. The failure is raised on
    // expansion, so a text without a match never reports it.
    if (i + 1 == text.size()) {
      valid_ = false;
      break;
    }
    char next = text[++i];
    if (next >= '0' && next <= '9') {
      flush();
      pieces_.push_back({next - '0', {}});
    } else if (next == '\\') {
      literal += '\\';
    } else {
      // Any other escape keeps its backslash: \q stays two characters.
      literal += '\\';
      literal += next;
    }
  }
  flush();
}

void Template::fail() { throw Util::Failure("Str.replace: illegal backslash sequence"); }

void Template::expand_into(std::string& out, const Pattern& matched, std::string_view text) const {
  if (!valid_) fail();
  for (const Piece& piece : pieces_) {
    if (piece.group < 0) {
      out += piece.literal;
    } else if (auto group = matched.group_view(piece.group, text)) {
      out += *group;
    }
  }
}

std::string Template::expand_whole(std::string_view whole) const {
  if (!valid_) fail();
  std::string out;
  for (const Piece& piece : pieces_) {
    // No match positions are at hand here, so groups 1 to 9 add nothing.
    if (piece.group < 0)
      out += piece.literal;
    else if (piece.group == 0)
      out += whole;
  }
  return out;
}

namespace {

// Every match left to right (or the first only), each replaced by what
// append_replacement adds; after an empty match the search moves on by one.
template <class Append>
std::string replace_matches(Pattern& pattern, std::string_view text, bool all, const Append& append_replacement) {
  std::string out;
  std::size_t start = 0;
  bool last_was_empty = false;
  while (true) {
    // Searching again at start after an empty match would find it forever. With x* replaced by
    // "-", "abc" gives "-a-b-c-": the byte stepped over is copied by the next append, since start
    // itself stays put.
    std::size_t from = last_was_empty ? start + 1 : start;
    if (from > text.size()) break;
    auto at = pattern.find_forward(text, static_cast<long long>(from));
    if (!at) break;
    // Taken before the callback runs, as the callback has access to the pattern too.
    std::size_t end = pattern.match_end();
    out.append(text.substr(start, *at - start));
    append_replacement(out);
    start = end;
    last_was_empty = end == *at;
    if (!all) break;
  }
  out.append(text.substr(start));
  return out;
}

std::string replace_with_template(Pattern& pattern, std::string_view templ, std::string_view text, bool all) {
  Template expansion(templ);
  return replace_matches(pattern, text, all, [&](std::string& out) { expansion.expand_into(out, pattern, text); });
}

std::string replace_with_function(Pattern& pattern, const Substitution& replace, std::string_view text, bool all) {
  return replace_matches(pattern, text, all, [&](std::string& out) { out += replace(text); });
}

}  // namespace

std::string replace_all(Pattern& pattern, std::string_view templ, std::string_view text) {
  return replace_with_template(pattern, templ, text, true);
}

std::string replace_first(Pattern& pattern, std::string_view templ, std::string_view text) {
  return replace_with_template(pattern, templ, text, false);
}

std::string substitute_all(Pattern& pattern, const Substitution& replace, std::string_view text) {
  return replace_with_function(pattern, replace, text, true);
}

std::string substitute_first(Pattern& pattern, const Substitution& replace, std::string_view text) {
  return replace_with_function(pattern, replace, text, false);
}

// A delimiter at the very start is dropped and one at the end adds no empty piece, but two in a
// row do: splitting ",a,,b," at "," gives "a", "", "b".
std::vector<std::string> split(Pattern& pattern, std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = pattern.match_at(text, 0) ? pattern.match_end() : 0;
  while (start < text.size()) {
    // A delimiter must move past start: an empty match there does not count.
    auto at = pattern.find_forward(text, static_cast<long long>(start));
    if (at && *at == start && pattern.match_end() == start)
      at = pattern.find_forward(text, static_cast<long long>(start + 1));
    if (!at) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, *at - start));
    start = pattern.match_end();
  }
  return pieces;
}

}  // namespace Regex
