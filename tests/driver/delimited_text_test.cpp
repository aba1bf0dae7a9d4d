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

// A plain scan: the occurrence is dropped with the blanks before it when the
// reference stands right before those, after the previous occurrence.
std::string drop_by_scan(const std::string& text, const std::string& form, const std::string& reference) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, pos)) {
    std::size_t before = at;
    while (before > pos && blank(text[before - 1])) --before;
    bool follows =
        before >= pos + reference.size() && text.compare(before - reference.size(), reference.size(), reference) == 0;
    out.append(text, pos, (follows ? before : at + form.size()) - pos);
    pos = at + form.size();
  }
  return out.append(text, pos, std::string::npos);
}

struct Step {
  int kind;  // 0 replace, 1 prefix, 2 drop
  std::string pattern, inserted;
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
      s.pattern = delimiters[random() % 4] + random_text(random, 3) + delimiters[random() % 4];
      s.inserted = s.kind == 2 ? "@1" : inserts[random() % 5];
      patterns.push_back(s.pattern);
    }
    Main::Delimited_text fast(text, patterns);
    std::string slow = text;
    for (const Step& s : steps) {
      if (s.kind == 0) {
        fast.replace_all(s.pattern, s.inserted);
        slow = replace_by_scan(slow, s.pattern, s.inserted);
      } else if (s.kind == 1) {
        fast.prefix_all(s.pattern, s.inserted);
        slow = replace_by_scan(slow, s.pattern, s.inserted + s.pattern);
      } else {
        fast.drop_after(s.pattern, s.inserted);
        slow = drop_by_scan(slow, s.pattern, s.inserted);
      }
      ASSERT_EQ(fast.text(), slow) << "round " << round << " text [" << text << "] pattern [" << s.pattern << "]";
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
