// Search-and-replace over delimited texts against a plain scan of the whole text.
#include <gtest/gtest.h>

#include <random>

#include "base/error.h"
#include "driver/delimited_text.h"

namespace {

// Every occurrence of from, left to right without overlap, replaced by to.
std::string replace_by_scan(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, pos)) {
    out.append(text, pos, at - pos);
    out += to;
    pos = at + from.size();
  }
  return out.append(text, pos, std::string::npos);
}

// Every run of the patterns with only blanks between them, left to right
// without overlap, replaced by to.
std::string replace_run_by_scan(const std::string& text, const std::vector<std::string>& run, const std::string& to) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = text.find(run[0]); at != std::string::npos; at = text.find(run[0], at + 1)) {
    std::size_t end = at + run[0].size();
    bool whole = true;
    for (std::size_t k = 1; k < run.size() && whole; ++k) {
      while (end < text.size() && blank(text[end])) ++end;
      whole = text.compare(end, run[k].size(), run[k]) == 0;
      end += run[k].size();
    }
    if (!whole) continue;
    out.append(text, pos, at - pos);
    out += to;
    pos = end;
    at = end - 1;
  }
  return out.append(text, pos, std::string::npos);
}

struct Step {
  int kind;  // 0 replace, 1 prefix, 2 replace a run
  std::vector<std::string> run;  // one pattern unless a run
  std::string inserted;
};

// Up to max pieces: delimiters, letters, blanks and references, so that the
// patterns meet the text often.
std::string random_text(std::mt19937& random, std::size_t max) {
  static const char* const pieces[] = {"~", "\"", "[", "]", "a", "b", " ", "\n", "@1", "@1 "};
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
      s.kind = static_cast<int>(random() % 3);
      for (std::size_t n = s.kind == 2 ? 2 + random() % 2 : 1; n > 0; --n)
        s.run.push_back(delimiters[random() % 4] + random_text(random, 3) + delimiters[random() % 4]);
      s.inserted = inserts[random() % 5];
      patterns.push_back(s.run[0]);
    }
    Main::Delimited_text fast(text, patterns);
    std::string slow = text;
    for (const Step& s : steps) {
      if (s.kind == 0) {
        fast.replace_all(s.run[0], s.inserted);
        slow = replace_by_scan(slow, s.run[0], s.inserted);
      } else if (s.kind == 1) {
        fast.prefix_all(s.run[0], s.inserted);
        slow = replace_by_scan(slow, s.run[0], s.inserted + s.run[0]);
      } else {
        fast.replace_run(s.run, s.inserted);
        slow = replace_run_by_scan(slow, s.run, s.inserted);
      }
      ASSERT_EQ(fast.text(), slow) << "round " << round << " text [" << text << "] pattern [" << s.run[0] << "]";
    }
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
