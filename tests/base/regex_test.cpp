// Regular expressions: first matches, bracket sets, refused patterns, search positions.
#include "base/regex.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/format.h"


namespace {

struct MatchCase {
  const char* pattern;
  bool fold;
  std::string text;
  long long start;  // -1: no match
  std::string matched;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.pattern << (c.fold ? " folding case" : ""); }

class RegexMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatch, FirstMatchFromStart) {
  const MatchCase& c = GetParam();
  Regex::Pattern p = c.fold ? Regex::compile_case_fold(c.pattern) : Regex::compile(c.pattern);
  auto at = p.find_forward(c.text, 0);
  if (c.start < 0) {
    EXPECT_FALSE(at.has_value()) << "matched at " << *at;
    return;
  }
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(static_cast<long long>(*at), c.start);
  EXPECT_EQ(p.matched_text(c.text), c.matched);
}

INSTANTIATE_TEST_SUITE_P(Dialect, RegexMatch,
                         testing::Values(
                             // repetition, and its operators taken literally where nothing precedes them
                             MatchCase{"a+", false, "aaa", 0, "aaa"}, MatchCase{"+a", false, "+a", 0, "+a"},
                             MatchCase{"*a", false, "x*a", 1, "*a"}, MatchCase{"\\(*a\\)", false, "*a", 0, "*a"},
                             MatchCase{"x\\|?", false, "?", 0, "?"},
                             // leftmost start first, then the longest
                             MatchCase{"\\(ab\\)\\|c", false, "xcab", 1, "c"},
                             MatchCase{"a\\|ab", false, "xab", 1, "ab"},
                             // anchors at line breaks, and as ordinary characters elsewhere
                             MatchCase{"^b", false, "a\nb", 2, "b"}, MatchCase{"a$", false, "ab\na", 3, "a"},
                             MatchCase{"a$", false, "a\nb", 0, "a"}, MatchCase{"a^b", false, "a^b", 0, "a^b"},
                             MatchCase{"a$b", false, "a$b", 0, "a$b"}, MatchCase{"\\`a", false, "b\na", -1, ""},
                             MatchCase{"a\\'", false, "a\na", 2, "a"},
                             // dot and sets
                             MatchCase{".", false, "\nx", 1, "x"}, MatchCase{"[^a]", false, "a\n", 1, "\n"},
                             MatchCase{"[\\]", false, "a]\\", 2, "\\"}, MatchCase{"[]a]", false, "x]", 1, "]"},
                             MatchCase{"[a-]", false, "x-", 1, "-"}, MatchCase{"[[.]", false, "x.", 1, "."},
                             MatchCase{"[:alpha:]", false, "xyzl", 3, "l"},
                             // characters that are ordinary in this dialect
                             MatchCase{"a{2}", false, "a{2}", 0, "a{2}"},
                             MatchCase{"a\\{2\\}", false, "aa a{2}", 3, "a{2}"},
                             MatchCase{"(a)", false, "(a)", 0, "(a)"}, MatchCase{"a|b", false, "b a|b", 2, "a|b"},
                             MatchCase{"\\s", false, " s", 1, "s"}, MatchCase{"\\S", false, " S", 1, "S"},
                             MatchCase{"\\.", false, "a.", 1, "."},
                             // words and back references
                             MatchCase{"\\w+", false, "!ab_1 ", 1, "ab_1"}, MatchCase{"\\W", false, "ab-", 2, "-"},
                             MatchCase{"\\<b", false, "ab b", 3, "b"}, MatchCase{"a\\>", false, "ab a", 3, "a"},
                             MatchCase{"\\bx\\b", false, "axa x", 4, "x"}, MatchCase{"\\Bx", false, "x ax", 3, "x"},
                             MatchCase{"\\w", false, "\xe9z", 1, "z"}, MatchCase{"\\(a\\)\\1", false, "aa", 0, "aa"},
                             // case folding: A-Z and the Latin-1 capitals, nothing else
                             MatchCase{"\xc9", true, "\xe9", 0, "\xe9"}, MatchCase{"\xe9", true, "\xc9", 0, "\xc9"},
                             MatchCase{"\xc9", false, "\xe9", -1, ""}, MatchCase{"\xd7", true, "\xf7", -1, ""},
                             MatchCase{"\xde", true, "\xfe", 0, "\xfe"}, MatchCase{"ABC", true, "xabc", 1, "abc"},
                             MatchCase{"ABC", false, "xabc", -1, ""}, MatchCase{"[A-Z]+", true, "abc", 0, "abc"},
                             MatchCase{"[^a]", true, "Ab", 1, "b"}, MatchCase{"\\(a\\)\\1", true, "aA", 0, "aA"}));

// Which bytes a one-character set accepts, checked for all 256.
struct SetCase {
  std::string pattern;
  bool fold;
  std::string members;
  bool complement;  // the set accepts every byte but the members
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.pattern << (c.fold ? " folding case" : ""); }

class RegexSet : public testing::TestWithParam<SetCase> {};

TEST_P(RegexSet, AcceptsExactlyItsBytes) {
  const SetCase& c = GetParam();
  Regex::Pattern p = c.fold ? Regex::compile_case_fold(c.pattern) : Regex::compile(c.pattern);
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    bool listed = c.members.find(static_cast<char>(b)) != std::string::npos;
    EXPECT_EQ(p.match_at(one, 0), listed != c.complement) << "byte " << b;
  }
}

std::string byte_range(int lo, int hi) {
  std::string s;
  for (int b = lo; b <= hi; ++b) s += static_cast<char>(b);
  return s;
}

INSTANTIATE_TEST_SUITE_P(Dialect, RegexSet,
                         testing::Values(SetCase{"[a-c]", false, "abc", false}, SetCase{"[^a-c]", false, "abc", true},
                                         SetCase{"[]-a]", false, byte_range(']', 'a'), false},
                                         SetCase{"[]^-]", false, "]^-", false}, SetCase{"[\\^]", false, "\\^", false},
                                         SetCase{"[^^]", false, "^", true}, SetCase{"[-^]", false, "-^", false},
                                         SetCase{"[[=]", false, "[=", false}, SetCase{"[z-a]", false, "", false},
                                         SetCase{"[^\n]", false, "\n", true},
                                         SetCase{"[\x01-\xff]", false, std::string(1, '\0'), true},
                                         SetCase{"[\xc0-\xc2]", false, "\xc0\xc1\xc2", false},
                                         SetCase{"[A-C]", true, "abcABC", false}, SetCase{"[^a]", true, "aA", true},
                                         SetCase{"[A-z]", true, byte_range('A', 'z'), false},
                                         SetCase{"[\xc0-\xc2]", true, "\xc0\xc1\xc2\xe0\xe1\xe2", false},
                                         SetCase{"[^\xd7]", true, "\xd7", true}));

TEST(Regex, InvalidPatternsCarryTheEnginesMessage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\(a", "Unmatched ( or \\("},
      {"a\\)", "Unmatched ) or \\)"},
      {"[a", "Unmatched [, [^, [:, [., or [="},
      {"a\\", "Trailing backslash"},
  };
  for (const auto& [pattern, message] : cases) {
    try {
      Regex::compile(pattern);
      ADD_FAILURE() << pattern << " compiled";
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), message) << pattern;
    }
  }
}

std::string times(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// Shapes that overflow the engine's stack or make it spend exponential time
// or quadratic memory are refused with the engine's own message.
TEST(Regex, PatternsTooCostlyForTheEngineAreRefused) {
  const std::vector<std::string> refused = {
      times("\\(", 20000) + "a" + times("\\)", 20000),  // nesting deep enough to overflow the stack
      times("\\(\\)", 256),                             // more groups than the engine is given
      times("a*", 1025),                                // empty-matching steps: square memory
      times("\\b", 5),                                  // a run of assertions
      "\\<" + times("\\(a*\\)*", 32),                   // an assertion before repeated empty groups
      times("\\(\\b\\)*", 2),
      "\\(\\(\\<\\)*\\)*",  // an assertion inside nested repetitions
      times("\\ba*", 5),
      "^" + times("a*", 129),
      "a" + times("+", 40),                        // each "+" copies what it repeats
      times("\\(", 30) + "a" + times("\\)+", 30),  // and so does each nested one
      "x" + times("[a-z]+", 4) + times("+", 14),
  };
  for (const std::string& pattern : refused) {
    try {
      Regex::compile(pattern);
      ADD_FAILURE() << pattern.substr(0, 60) << " compiled";
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), "Regular expression too big") << pattern.substr(0, 60);
    }
  }
  // Assertions next to characters that must be matched cost nothing, however many.
  Regex::Pattern words = Regex::compile(times("\\bfoo\\b\\|", 64) + "\\bbar\\b");
  EXPECT_EQ(words.search_forward("a bar", 0), 2u);
  Regex::Pattern lines = Regex::compile_case_fold(times("^foo$\\|", 64) + "^\\(.*\\)$");
  EXPECT_EQ(lines.search_forward("x\nBAR", 0), 0u);
  Regex::Pattern within = Regex::compile(times("\\b", 4) + times("\\(a*\\)*", 8) + "x");
  EXPECT_EQ(within.search_forward(" x", 0), 1u);
  Regex::Pattern pluses = Regex::compile("\\(\\([a-z]+\\)+x\\)+" + times("y+", 64) + "z");
  EXPECT_EQ(pluses.search_forward("-abxcx" + times("y", 64) + "z", 0), 1u);
  Regex::Pattern many = Regex::compile(times("\\(a*\\)*", 255) + "b");
  EXPECT_EQ(many.search_forward("aab", 0), 0u);
}

// Stacked operators mean what one of them does; after an assertion, as at a
// start, an operator is a plain byte.
TEST(Regex, StackedOperators) {
  struct Case {
    std::string pattern, text;
    long long start, end;  // -1: no match
  };
  const std::vector<Case> cases = {
      {"xa**b", "xaaab", 0, 5},  {"xa++b", "xb", -1, -1}, {"xa++b", "xaab", 0, 4},  {"xa??b", "xab", 0, 3},
      {"xa??b", "xaab", -1, -1}, {"xa+?b", "xb", 0, 2},   {"xa?+b", "xaaab", 0, 5}, {"\\(ab\\)*+c", "-ababc", 1, 6},
      {"x\\>*", "x*", 0, 2},     {"x\\>*", "x", -1, -1},  {"x\\>**", "x", 0, 1},    {"x\\>**", "x**", 0, 3},
      {"^*a", "*a", 0, 2},       {"^*a", "a", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 20) + " over " + c.text);
    Regex::Pattern p = Regex::compile(c.pattern);
    std::optional<std::size_t> at = p.find_forward(c.text, 0);
    ASSERT_EQ(at.has_value(), c.start >= 0);
    if (!at) continue;
    EXPECT_EQ(static_cast<long long>(*at), c.start);
    EXPECT_EQ(static_cast<long long>(p.match_end()), c.end);
  }
  Regex::Pattern group = Regex::compile("\\(a\\|b\\)+*c");
  ASSERT_EQ(group.search_forward("xabbc", 0), 1u);
  EXPECT_EQ(group.group_text(1, "xabbc"), "b");
}

TEST(Regex, MatchingDoesNotDependOnTheLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  Regex::Pattern one = Regex::compile("^.$");
  Regex::Pattern two = Regex::compile("^..$");
  Regex::Pattern high = Regex::compile("[\xc0-\xff]");
  Regex::Pattern word = Regex::compile("\\w");
  Regex::Pattern folded = Regex::compile_case_fold("\xc9");
  const std::string e_acute_utf8 = "\xc3\xa9";
  EXPECT_FALSE(one.match_at(e_acute_utf8, 0));
  EXPECT_TRUE(two.match_at(e_acute_utf8, 0));
  EXPECT_TRUE(high.match_at("\xe9", 0));
  EXPECT_FALSE(word.match_at("\xe9", 0));
  EXPECT_TRUE(folded.match_at("\xe9", 0));
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(Regex, SearchPositions) {
  Regex::Pattern a = Regex::compile("a");
  const std::string text = "a_a_a";
  EXPECT_EQ(a.search_forward(text, 1), 2u);
  EXPECT_EQ(a.search_forward(text, 4), 4u);
  EXPECT_THROW(a.search_forward(text, 5), Util::Not_found);
  EXPECT_EQ(a.search_backward(text, 3), 2u);
  EXPECT_EQ(a.search_backward(text, 1), 0u);
  EXPECT_THROW(a.search_backward("bbb", 3), Util::Not_found);
  for (long long bad : {-1LL, 6LL}) {
    try {
      a.search_forward(text, bad);
      ADD_FAILURE() << "position " << bad << " accepted";
    } catch (const Util::Invalid_argument& e) {
      EXPECT_EQ(e.message(), "Str.search_forward");
    }
    EXPECT_THROW(a.search_backward(text, bad), Util::Invalid_argument);
    EXPECT_THROW(a.match_at(text, bad), Util::Invalid_argument);
  }
  // a search from inside the text is not at the start of a line
  Regex::Pattern line_start = Regex::compile("^a");
  EXPECT_THROW(line_start.search_forward("ba", 1), Util::Not_found);
  // an empty match at the very end
  Regex::Pattern stars = Regex::compile("x*");
  EXPECT_EQ(stars.search_forward("ab", 2), 2u);
}

TEST(Regex, MatchAtNeedsTheStartOnly) {
  Regex::Pattern ab = Regex::compile("ab");
  EXPECT_TRUE(ab.match_at("xaby", 1));
  EXPECT_EQ(ab.match_start(), 1u);
  EXPECT_EQ(ab.match_end(), 3u);
  EXPECT_FALSE(ab.match_at("xaby", 0));
  EXPECT_FALSE(ab.match_at("xaby", 2));
}

TEST(Regex, GroupsOfTheLastSuccessfulMatch) {
  Regex::Pattern p = Regex::compile("\\(a\\)\\|\\(b+\\)");
  EXPECT_THROW(p.match_start(), Util::Not_found);  // nothing matched yet
  const std::string text = "xbb";
  ASSERT_EQ(p.search_forward(text, 0), 1u);
  EXPECT_EQ(p.group_text(2, text), "bb");
  EXPECT_EQ(p.group_start(2), 1u);
  EXPECT_EQ(p.group_end(2), 3u);
  EXPECT_THROW(p.group_text(1, text), Util::Not_found);
  EXPECT_THROW(p.group_start(1), Util::Not_found);
  EXPECT_THROW(p.group_text(3, text), Util::Not_found);  // no such group
  EXPECT_THROW(p.group_text(10, text), Util::Invalid_argument);
  EXPECT_THROW(p.group_start(-1), Util::Invalid_argument);
  EXPECT_THROW(p.search_forward("zzz", 0), Util::Not_found);
  EXPECT_EQ(p.matched_text(text), "bb");                       // the failed search kept the results
  EXPECT_THROW(p.group_text(2, "x"), Util::Invalid_argument);  // positions beyond that text
}

struct ReplaceCase {
  const char* pattern;
  const char* templ;
  std::string text;
  std::string all;
  std::string first;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.pattern << " -> " << c.templ; }

class RegexReplace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, AllAndFirst) {
  const ReplaceCase& c = GetParam();
  Regex::Pattern p = Regex::compile(c.pattern);
  EXPECT_EQ(Regex::replace_all(p, c.templ, c.text), c.all);
  EXPECT_EQ(Regex::replace_first(p, c.templ, c.text), c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, RegexReplace,
    testing::Values(ReplaceCase{"a", "[\\0]", "banana", "b[a]n[a]n[a]", "b[a]nana"},
                    ReplaceCase{"\\(b\\)\\(a\\)", "\\2\\1", "baba", "abab", "abba"},
                    ReplaceCase{"a", "\\\\", "aa", "\\\\", "\\a"}, ReplaceCase{"a", "\\n\\%", "a", "\\n\\%", "\\n\\%"},
                    ReplaceCase{"\\(x\\)\\|a", "<\\1>", "ax", "<><x>", "<>x"},
                    ReplaceCase{"x*", "-", "abc", "-a-b-c-", "-abc"}, ReplaceCase{"b*", "-", "abba", "-a--a-", "-abba"},
                    ReplaceCase{"q", "\\", "abc", "abc", "abc"}));  // an unused bad template is harmless

TEST(Regex, TrailingBackslashInAUsedTemplateFails) {
  Regex::Pattern a = Regex::compile("a");
  for (bool all : {true, false}) {
    try {
      all ? Regex::replace_all(a, "x\\", "bab") : Regex::replace_first(a, "x\\", "bab");
      ADD_FAILURE() << "no failure";
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), "Str.replace: illegal backslash sequence");
    }
  }
}

TEST(Regex, SubstituteWithAFunctionOfTheMatch) {
  Regex::Pattern word = Regex::compile("\\([a-z]\\)[a-z]*");
  auto initial = [&](std::string_view text) { return Util::upper(word.group_text(1, text)) + "."; };
  EXPECT_EQ(Regex::substitute_all(word, initial, "john ronald reuel"), "J. R. R.");
  EXPECT_EQ(Regex::substitute_first(word, initial, "john ronald reuel"), "J. ronald reuel");
}

TEST(Regex, SplitDropsEmptyEndPieces) {
  struct Case {
    const char* pattern;
    std::string text;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {",", ",a,b,,c,", {"a", "b", "", "c"}},
      {" +", "  a  b ", {"a", "b"}},
      {",", "", {}},
      {",", ",", {}},
      {",", "abc", {"abc"}},
      {"x*", "abc", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    Regex::Pattern p = Regex::compile(c.pattern);
    EXPECT_EQ(Regex::split(p, c.text), c.pieces) << c.pattern << " over [" << c.text << "]";
  }
}

TEST(Regex, QuotedTextMatchesItselfOnly) {
  std::string every_byte = byte_range(0, 255);
  Regex::Pattern all = Regex::compile_literal(every_byte);
  ASSERT_TRUE(all.match_at(every_byte, 0));
  EXPECT_EQ(all.match_end(), every_byte.size());
  const std::string specials = "a.b*c[d]^$\\+?\\(e\\)\\|";
  Regex::Pattern s = Regex::compile_literal(specials);
  EXPECT_EQ(s.search_forward("--" + specials, 0), 2u);
  EXPECT_FALSE(s.match_at("aXbbc[d]^$\\+?\\(e\\)\\|", 0));
  Regex::Pattern folded = Regex::compile_literal_case_fold("A.\xc9");
  EXPECT_TRUE(folded.match_at("a.\xe9", 0));
  EXPECT_FALSE(folded.match_at("aX\xe9", 0));
}

TEST(Regex, MovedPatternKeepsWorking) {
  std::vector<Regex::Pattern> patterns;
  for (const char* p : {"a+", "b\\(c\\)", "[xyz]"}) patterns.push_back(Regex::compile(p));
  EXPECT_EQ(patterns[1].search_forward("abc", 0), 1u);
  EXPECT_EQ(patterns[1].group_text(1, "abc"), "c");
  Regex::Pattern moved = std::move(patterns[2]);
  EXPECT_EQ(moved.search_forward("aaz", 0), 2u);
}

}  // namespace

// ---------------------------------------------------------------------------
// Bounded cost: whatever the pattern and the text, one match ends quickly.

namespace {

double seconds_of(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Back references allow matches whose cost no bound fixes in advance: those
// that need too many steps stop with an error naming the pattern.
TEST(RegexCost, CostlyBackReferencesFailWithAClearError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\(a*\\)*\\1c", std::string(800, 'a')},  // a reference to a repeated group
      {"\\(a*\\)\\1c", std::string(20000, 'a')},
      {"\\(\\(a\\|b\\)*\\)*\\1\\2c", times("ab", 400)},
      {"\\(.*\\)\\(.*\\)\\(.*\\)\\1\\2\\3x", std::string(3000, 'a')},
  };
  for (const auto& [pattern, text] : cases) {
    Regex::Pattern p = Regex::compile(pattern);
    double took = seconds_of([&, &pattern = pattern, &text = text] {
      try {
        p.find_forward(text, 0);
        ADD_FAILURE() << pattern << " matched";
      } catch (const Util::Failure& e) {
        EXPECT_EQ(e.message(), "regular expression [" + pattern + "] is too costly to match: it holds back references");
      }
    });
    EXPECT_LT(took, 10.0) << pattern;
  }
  // Within the budget back references match as before.
  Regex::Pattern twice = Regex::compile("\\([a-z]+\\) \\1\\b");
  const std::string text = times("ab cd ", 20000) + "word word";
  EXPECT_EQ(twice.search_forward(text, 0), text.size() - 9);
  EXPECT_EQ(twice.group_text(1, text), "word");
}

// Without back references every search takes time linear in the text, also
// for the shapes the engine's own search needs quadratic time for (33 s for
// the first over 100,000 bytes), and a match spanning the whole text.
TEST(RegexCost, SearchesTakeTimeLinearInTheText) {
  struct Case {
    const char* pattern;
    std::string unit, tail;
  };
  const std::vector<Case> cases = {
      {"\\(a\\)*b", "a", ""},
      {"x*a*b", "a", ""},
      {"\\(a\\|b\\)*\\(a\\|b\\)*c", "ab", ""},
      {"\\([^;]*\\);", "a", ";"},
      {"\\<\\(\\w+\\)\\>$", "ab ", "z"},
  };
  for (const Case& c : cases) {
    Regex::Pattern p = Regex::compile(c.pattern);
    const std::string small = times(c.unit, 20000) + c.tail, large = times(c.unit, 200000) + c.tail;
    auto search = [&](const std::string& text) {
      auto at = p.find_forward(text, 0);
      if (!c.tail.empty()) {
        EXPECT_TRUE(at.has_value()) << c.pattern;
      }
    };
    // The sizes take turns and the fastest run of each counts, so that a busy
    // machine slows both alike.
    std::vector<double> took = {1e9, 1e9};
    for (int round = 0; round < 5; ++round) {
      took[0] = std::min(took[0], seconds_of([&] { search(small); }));
      took[1] = std::min(took[1], seconds_of([&] { search(large); }));
    }
    // Ten times the text: about ten times the time, far from the hundred of a square.
    EXPECT_LT(took[1], 40 * took[0] + 0.01) << c.pattern << ": " << took[0] << " s, then " << took[1] << " s";
  }
}

// A run of stacked operators compiles as one: ten times the run, not the
// cube of the time (27 s under the sanitizers for 120 after an assertion).
TEST(RegexCost, StackedOperatorsCompileInTimeLinearInTheRun) {
  struct Case {
    std::string head, unit, tail, text;
  };
  const std::vector<Case> cases = {
      {"a\\>", "*", "b", "a**b"},  // after the assertion the first "*" is a plain byte
      {"a", "*", "b", "-aab"},
      {"\\(a\\|b\\)", "?*", "c", "abc"},
  };
  for (const Case& c : cases) {
    auto compile_and_match = [&](int run) {
      Regex::Pattern p = Regex::compile(c.head + times(c.unit, run) + c.tail);
      EXPECT_TRUE(p.find_forward(c.text, 0).has_value()) << c.head << " " << run;
    };
    std::vector<double> took = {1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
      took[0] = std::min(took[0], seconds_of([&] { compile_and_match(12); }));
      took[1] = std::min(took[1], seconds_of([&] { compile_and_match(120); }));
    }
    EXPECT_LT(took[1], 40 * took[0] + 0.01) << c.head << c.unit << ": " << took[0] << " s, then " << took[1] << " s";
  }
}

// A span found in linear time takes its groups from the engine, anchored at
// its start and stopping at its end; beyond a bound on that work the match
// fails instead of running for minutes.
TEST(RegexCost, GroupsOverAHugeSpanFailWithAClearError) {
  std::string pattern;
  for (int i = 0; i < 8; ++i) pattern += "\\(a\\|b\\)*";
  Regex::Pattern p = Regex::compile(pattern);
  const std::string text = times("ab", 100000);
  double took = seconds_of([&] {
    try {
      p.find_forward(text, 0);
      ADD_FAILURE() << "matched";
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(),
                "regular expression [" + pattern + "] is too costly to match: its groups span 200000 bytes");
    }
  });
  EXPECT_LT(took, 10.0);
  // The same pattern over a text of usual size.
  ASSERT_EQ(p.search_forward("xabba", 0), 0u);
  EXPECT_EQ(p.match_end(), 0u);
  ASSERT_EQ(p.search_forward("abba", 0), 0u);
  EXPECT_EQ(p.match_end(), 4u);
  EXPECT_EQ(p.group_text(1, "abba"), "a");
}

// The matchers find the spans and groups the C library's engine finds, over
// random patterns of the dialect (without back references, whose groups
// follow the backtracking paths) and random short texts. Where the engine
// contradicts itself (an anchored match at one position reporting a match
// at another, as it does for some stars before \B or $) the text is left out.
TEST(RegexCost, SameMatchesAsTheEngine) {
  const std::vector<std::string> pieces = {"a",   "b",   "A",   ".",   "[ab]", "[^a]", "\\(",     "\\)",     "\\|",
                                           "*",   "+",   "?",   "^",   "$",    "\\b",  "\\B",     "\\<",     "\\>",
                                           "\\w", "\\W", "\\`", "\\'", " ",    "\n",   "\\(a\\)", "\\(b*\\)"};
  const std::string alphabet = "ab \n_A";
  std::mt19937 random(12);
  long long compared = 0, texts = 0, left_out = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string pattern;
    for (int n = 1 + static_cast<int>(random() % 8); n > 0; --n) pattern += pieces[random() % pieces.size()];
    bool fold = random() % 3 == 0;
    re_pattern_buffer engine{};
    re_syntax_options = RE_SYNTAX_EMACS;
    static unsigned char fold_bytes[256];
    for (int b = 0; b < 256; ++b) {
      bool capital = (b >= 'A' && b <= 'Z') || (b >= 192 && b <= 222 && b != 215);
      fold_bytes[b] = static_cast<unsigned char>(capital ? b + 32 : b);
    }
    if (fold) engine.translate = fold_bytes;
    if (re_compile_pattern(pattern.data(), pattern.size(), &engine) != nullptr) continue;
    engine.newline_anchor = 1;
    std::optional<Regex::Pattern> mine;
    try {
      mine.emplace(fold ? Regex::compile_case_fold(pattern) : Regex::compile(pattern));
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), "Regular expression too big") << pattern;
    }
    re_registers regs{};
    for (int t = 0; mine && t < 6; ++t) {
      std::string text;
      for (int n = static_cast<int>(random() % 9); n > 0; --n) text += alphabet[random() % alphabet.size()];
      auto len = static_cast<regoff_t>(text.size());
      ++texts;
      bool consistent = true;
      for (regoff_t from = 0; from <= len; ++from)
        if (re_match(&engine, text.data(), len, from, &regs) >= 0 && regs.start[0] != from) consistent = false;
      if (!consistent) {
        ++left_out;
        continue;
      }
      for (regoff_t from = 0; from <= len; ++from) {
        for (int mode = 0; mode < 3; ++mode) {
          regoff_t expected = mode == 0   ? re_search(&engine, text.data(), len, from, len - from, &regs)
                              : mode == 1 ? re_search(&engine, text.data(), len, from, -from, &regs)
                                          : (re_match(&engine, text.data(), len, from, &regs) >= 0 ? from : -1);
          long long got = -1;
          if (mode == 0) {
            if (auto at = mine->find_forward(text, from)) got = static_cast<long long>(*at);
          } else if (mode == 1) {
            try {
              got = static_cast<long long>(mine->search_backward(text, from));
            } catch (const Util::Not_found&) {
            }
          } else {
            got = mine->match_at(text, from) ? from : -1;
          }
          ++compared;
          SCOPED_TRACE("pattern [" + pattern + (fold ? "] folding case" : "]") + " over [" + text + "] from " +
                       std::to_string(from) + " mode " + std::to_string(mode));
          ASSERT_EQ(got, expected);
          if (got < 0) continue;
          for (std::size_t g = 0; g < 10; ++g) {
            bool engine_has = g <= engine.re_nsub && g < regs.num_regs && regs.start[g] >= 0;
            auto view = mine->group_view(static_cast<int>(g), text);
            ASSERT_EQ(view.has_value(), engine_has) << "group " << g;
            if (!view) continue;
            EXPECT_EQ(view->data() - text.data(), regs.start[g]) << "group " << g;
            EXPECT_EQ(static_cast<long long>(view->size()), regs.end[g] - regs.start[g]) << "group " << g;
          }
        }
      }
    }
    std::free(regs.start);
    std::free(regs.end);
    engine.translate = nullptr;
    regfree(&engine);
  }
  EXPECT_GT(compared, 100000);
  EXPECT_LT(left_out * 20, texts);  // the engine's contradictions stay rare
}
