// Search-and-replace over delimited texts against a plain scan of the whole text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/error.h"
#include "driver/delimited_text.h"

namespace {

// The text as a plain scan sees it, with the bytes that claiming steps took
// out of every later search.
struct Scanned {
  std::string text;
  std::vector<bool> claimed;
};

enum Kind { replace, prefix, replace_run, prefix_and_claim_run };

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// What the source languages skip between tokens: blanks, nested block
// comments, line comments with their line feed.
bool skipped_between_tokens(const std::string& text) {
  std::size_t i = 0, depth = 0;
  while (i < text.size()) {
    std::string two = text.substr(i, 2);
    if (depth > 0) {
      depth += two == "/*" ? 1 : 0;
      depth -= two == "*/" ? 1 : 0;
      i += two == "/*" || two == "*/" ? 2 : 1;
    } else if (two == "/*") {
      depth = 1;
      i += 2;
    } else if (two == "//") {
      std::size_t end = text.find('\n', i);
      if (end == std::string::npos) return false;
      i = end + 1;
    } else if (blank(text[i])) {
      ++i;
    } else {
      return false;
    }
  }
  return depth == 0;
}

// Every run of the patterns with only what is skipped between tokens between
// them and no delimiter, left to right without overlap and clear of claimed
// bytes, replaced by to and the gaps between them, prefixed by to, or
// prefixed and claimed.
Scanned scan(const Scanned& in, Kind kind, const std::vector<std::string>& run, const std::string& to) {
  const std::string& text = in.text;
  Scanned out;
  auto copy = [&](std::size_t from, std::size_t to_end) {
    out.text.append(text, from, to_end - from);
    out.claimed.insert(out.claimed.end(), in.claimed.begin() + from, in.claimed.begin() + to_end);
  };
  auto insert = [&](const std::string& t) {
    out.text += t;
    out.claimed.insert(out.claimed.end(), t.size(), false);
  };
  std::size_t pos = 0;
  for (std::size_t at = text.find(run[0]); at != std::string::npos; at = text.find(run[0], at + 1)) {
    std::size_t end = at + run[0].size();
    bool whole = true;
    std::string kept;
    for (std::size_t k = 1; k < run.size() && whole; ++k) {
      std::size_t next = text.find_first_of("~\"[]", end);
      std::string gap = text.substr(end, next == std::string::npos ? std::string::npos : next - end);
      whole = next != std::string::npos && skipped_between_tokens(gap) &&
              text.compare(next, run[k].size(), run[k]) == 0;
      kept += gap;
      end = next + run[k].size();
    }
    for (std::size_t i = at; whole && i < end; ++i) whole = !in.claimed[i];
    if (!whole) continue;
    copy(pos, at);
    insert(to);
    if (kind == replace_run) insert(kept);
    if (kind != replace && kind != replace_run) {
      std::size_t from = out.text.size();
      copy(at, end);
      if (kind == prefix_and_claim_run) std::fill(out.claimed.begin() + from, out.claimed.end(), true);
    }
    pos = end;
    at = end - 1;
  }
  copy(pos, text.size());
  return out;
}

struct Step {
  Kind kind;
  std::vector<std::string> run;  // one pattern unless a run
  std::string inserted;
};

// Up to max pieces: delimiters, letters, blanks and references, so that the
// patterns meet the text often.
std::string random_text(std::mt19937& random, std::size_t max) {
  static const char* const pieces[] = {"~",  "\"",  "[", "]", "a",  "b",  " ",  "\n",
                                       "@1", "@1 ", "/", "*", "\f", "/*", "*/", "//"};
  std::string s;
  for (std::size_t n = random() % (max + 1); n > 0; --n) s += pieces[random() % std::size(pieces)];
  return s;
}

}  // namespace

TEST(DelimitedText, EveryStepGivesWhatAPlainScanGives) {
  std::mt19937 random(18);
  const std::string delimiters = "~\"[]";
  const std::string inserts[] = {"", "@1", "x", "@12 ", "!3 "};
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(random, 30);
    std::vector<Step> steps(1 + random() % 6);
    std::vector<std::string> patterns;
    for (Step& s : steps) {
      s.kind = static_cast<Kind>(random() % 4);
      bool run = s.kind == replace_run || s.kind == prefix_and_claim_run;
      for (std::size_t n = run ? 1 + random() % 3 : 1; n > 0; --n)
        s.run.push_back(delimiters[random() % 4] + random_text(random, 3) + delimiters[random() % 4]);
      s.inserted = inserts[random() % 5];
      patterns.push_back(s.run[0]);
    }
    Main::Delimited_text fast(text, patterns);
    Scanned slow{text, std::vector<bool>(text.size(), false)};
    for (const Step& s : steps) {
      if (s.kind == replace)
        fast.replace_all(s.run[0], s.inserted);
      else if (s.kind == prefix)
        fast.prefix_all(s.run[0], s.inserted);
      else if (s.kind == replace_run)
        fast.replace_run(s.run, s.inserted);
      else
        fast.prefix_and_claim_run(s.run, s.inserted);
      slow = scan(slow, s.kind, s.run, s.inserted);
      ASSERT_EQ(fast.text(), slow.text) << "round " << round << " text [" << text << "] pattern [" << s.run[0] << "]";
    }
  }
}

// A claimed run is found by no later step, whatever it searches for.
TEST(DelimitedText, AClaimedRunIsLeftByEveryLaterStep) {
  Main::Delimited_text t("~a~ [s] ~b~, ~a~ ~b~", {"~a~", "~b~", "[s]"});
  t.prefix_and_claim_run({"~a~", "[s]", "~b~"}, "!1 ");
  t.prefix_and_claim_run({"~a~", "[s]", "~b~"}, "!2 ");
  t.replace_run({"~a~", "~b~"}, "@1");
  t.replace_all("~b~", "@0");
  t.prefix_all("[s]", "x");
  EXPECT_EQ(t.text(), "!1 ~a~ [s] ~b~, @1 ");
}

// Between the parts of a run the source may hold what its languages skip
// between tokens; blanks, line ends and comments stay after the replacement.
TEST(DelimitedText, ARunMayHaveCommentsBetweenItsParts) {
  struct Case {
    const char* text;
    const char* replaced;
  } cases[] = {
      {"~a~ [s]", "@0 "},
      {"~a~[s]", "@0"},
      {"~a~\r\n\f\t[s]", "@0\r\n\f\t"},
      {"SAY ~a~\n     [s] IF", "SAY @0\n      IF"},
      {"~a~ /* c */ [s]", "@0 /* c */ "},
      {"~a~ // c\r\n  [s]", "@0 // c\r\n  "},
      {"~a~ /* a /* b */ c */ [s]", "@0 /* a /* b */ c */ "},
      {"~a~ /**/[s] ~a~", "@0 /**/ ~a~"},
      {"~a~ x [s]", "~a~ x [s]"},
      {"~a~ /* a /* b */ [s] */", "~a~ /* a /* b */ [s] */"},
      {"~a~ /*/ [s] */", "~a~ /*/ [s] */"},
      {"~a~ // c [s]\n", "~a~ // c [s]\n"},
      {"~a~ / [s]", "~a~ / [s]"},
      // A comment holding a delimiter is not looked into: the run is left.
      {"~a~ /* ~ */ [s]", "~a~ /* ~ */ [s]"},
  };
  for (const Case& c : cases) {
    Main::Delimited_text t(c.text, {"~a~", "[s]"});
    t.replace_run({"~a~", "[s]"}, "@0");
    EXPECT_EQ(t.text(), c.replaced) << c.text;
  }
}

TEST(DelimitedText, RefusesWhatItCannotKeepTrackOf) {
  Main::Delimited_text t("~a~", {"~a~"});
  EXPECT_THROW(t.replace_all("~a~", "~"), Util::Invalid_argument);
  EXPECT_THROW(t.replace_all("a~", "x"), Util::Invalid_argument);
  EXPECT_EQ(t.text(), "~a~");
  t.replace_all("~a~", "@0");
  EXPECT_EQ(t.text(), "@0");
}
