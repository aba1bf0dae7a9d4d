// The diff library on its own: the hunks it writes, where hunks apply, what
// it refuses to read, and round trips over many random texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "diff/xdiff.h"
#include "test_support.h"

namespace {

// The hunks of a diff, each with its header.
std::vector<std::string> hunks_of(const std::string& diff) {
  std::vector<std::string> hunks;
  std::size_t at = 0;
  // Each pass cuts one hunk, from its header up to the next line that starts with "@@" or the end.
  // Body lines start with a space, a sign or a backslash, so such a line can only be a header. The
  // pieces joined together give the diff back.
  while (at < diff.size()) {
    std::size_t end = at;
    // The search steps over a line before it tests for "@@"; testing first would stop at the
    // hunk's own header and never advance.
    do {
      end = diff.find('\n', end);
      end = end == std::string::npos ? diff.size() : end + 1;
    } while (end < diff.size() && diff.compare(end, 2, "@@") != 0);
    hunks.push_back(diff.substr(at, end - at));
    at = end;
  }
  return hunks;
}

// Removed plus added lines.
std::size_t edits_of(const std::string& diff) {
  std::size_t edits = 0;
  // Only the first character of a line counts, so a context line holding "-x" is not an edit,
  // since it starts with a space. File-name lines would be counted, so this suits only diffs that
  // start at a hunk.
  for (std::size_t at = 0; at < diff.size();) {
    std::size_t end = diff.find('\n', at);
    if (diff[at] == '-' || diff[at] == '+') ++edits;
    at = end == std::string::npos ? diff.size() : end + 1;
  }
  return edits;
}

// Both ends are included, and a range with from above to gives an empty text.
std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

}  // namespace

struct CreateCase {
  const char* name;
  std::string old_text, new_text;
  std::size_t context;
  std::string diff;
};

TEST(XdiffCreate, WritesTheseHunks) {
  const std::vector<CreateCase> cases = {
      {"equal texts", "a\nb\n", "a\nb\n", 3, ""},
      {"both empty", "", "", 3, ""},
      {"one change", "a\nb\nc\n", "a\nB\nc\n", 1, "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"into an empty text", "", "x\ny\n", 3, "@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"everything removed", "x\n", "", 3, "@@ -1,1 +0,0 @@\n-x\n"},
      {"insertion without context", "a\nb\n", "a\nn\nb\n", 0, "@@ -1,0 +2,1 @@\n+n\n"},
      {"deletion without context", "a\nb\nc\n", "a\nc\n", 0, "@@ -2,1 +1,0 @@\n-b\n"},
      {"final line feed added", "a\nb", "a\nb\n", 3, "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"final line feed removed", "a\nb\n", "a\nb", 3, "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"unfinished line as context", "a\nz", "b\nz", 1, "@@ -1,2 +1,2 @@\n-a\n+b\n z\n\\ No newline at end of file\n"},
      {"carriage returns kept", "a\r\nb\r\n", "a\r\nc\r\n", 0, "@@ -2,1 +2,1 @@\n-b\r\n+c\r\n"},
      {"CR LF against LF", "a\r\n", "a\n", 0, "@@ -1,1 +1,1 @@\n-a\r\n+a\n"},
      {"changes far apart", numbered(1, 10), "line 1\nX\n" + numbered(3, 7) + "Y\nline 9\nline 10\n", 1,
       "@@ -1,3 +1,3 @@\n line 1\n-line 2\n+X\n line 3\n@@ -7,3 +7,3 @@\n line 7\n-line 8\n+Y\n line 9\n"},
      {"changes whose context touches", numbered(1, 10), "line 1\nX\n" + numbered(3, 7) + "Y\nline 9\nline 10\n", 3,
       "@@ -1,10 +1,10 @@\n line 1\n-line 2\n+X\n line 3\n line 4\n line 5\n line 6\n line 7\n-line 8\n+Y\n"
       " line 9\n line 10\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Xdiff::create(c.old_text, c.new_text, c.context), c.diff) << c.name;
}

TEST(XdiffCreate, ContextLargerThanTheTexts) {
  // The context is the largest std::size_t, so adding it to a line number without care would wrap
  // round. It has to be cut to the lines that exist.
  std::string d = Xdiff::create("a\nb\n", "a\nc\n", static_cast<std::size_t>(-1));
  EXPECT_EQ(d, "@@ -1,2 +1,2 @@\n a\n-b\n+c\n");
}

// The script has as few edits as the longest common subsequence allows.
TEST(XdiffCreate, ShortestEditScriptOnSmallTexts) {
  // The seed is fixed here and in the other random tests, so a failing round comes back on the
  // next run.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    auto make = [&](int lines) {
      std::vector<std::string> v;
      // With only four different lines, many alignments compete, which is where a search that
      // isn't minimal would show.
      for (int i = 0; i < lines; ++i) v.push_back(std::string(1, static_cast<char>('a' + rng() % 4)) + "\n");
      return v;
    };
    std::vector<std::string> a = make(static_cast<int>(rng() % 40)), b = make(static_cast<int>(rng() % 40));
    // Entry [i][j] holds the length of the longest common subsequence of a from line i and b from
    // line j. It is filled from the end because each entry needs the ones after it; the extra row
    // and column of zeros stand for an exhausted text.
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
      for (std::size_t j = b.size(); j-- > 0;)
        lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::string ta, tb;
    for (auto& l : a) ta += l;
    for (auto& l : b) tb += l;
    // Each line outside the common part is one edit. Texts of 5 and 4 lines with 3 in common need
    // 5 + 4 - 6 = 3.
    std::size_t shortest = a.size() + b.size() - 2 * static_cast<std::size_t>(lcs[0][0]);
    EXPECT_EQ(edits_of(Xdiff::create(ta, tb, 0)), shortest) << ta << "---\n" << tb;
  }
}

// Unrelated texts go past the search's cost bound; the diff stays correct.
TEST(XdiffCreate, UnrelatedLargeTextsStillRoundTrip) {
  std::mt19937 rng(11);
  std::string a, b;
  // The values run from 0 to 49 here and from 25 to 74 in b, so the texts share some lines but no
  // structure. Only the round trip is checked, not that the script is shortest.
  for (int i = 0; i < 6000; ++i) a += std::to_string(rng() % 50) + "\n";
  for (int i = 0; i < 5000; ++i) b += std::to_string(rng() % 50 + 25) + "\n";
  std::string d = Xdiff::create(a, b, 3);
  EXPECT_EQ(Xdiff::apply(a, d).text, b);
  EXPECT_EQ(Xdiff::apply_reverse(b, d).text, a);
}

TEST(XdiffApply, AppliesAtTheStatedLine) {
  Xdiff::Result r = Xdiff::apply("a\nb\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
  EXPECT_EQ(r.text, "a\nB\nc\n");
  EXPECT_EQ(r.rejects, "");
}

TEST(XdiffApply, MovesToTheNearestPlaceWhereTheHunkFits) {
  const std::string hunk = "@@ -20,3 +20,3 @@\n k\n-old\n+new\n k\n";
  // "k old k" stands 3 lines before the stated line and 10 after it: the nearer one wins.
  std::string text = numbered(1, 15) + "k\nold\nk\n" + numbered(19, 31) + "k\nold\nk\n";
  Xdiff::Result r = Xdiff::apply(text, hunk);
  EXPECT_EQ(r.text, numbered(1, 15) + "k\nnew\nk\n" + numbered(19, 31) + "k\nold\nk\n");
  EXPECT_EQ(r.rejects, "");
}

TEST(XdiffApply, LaterHunksFollowTheOffsetOfEarlierOnes) {
  std::string a = numbered(1, 40);
  std::string b = a;
  b.replace(b.find("line 10\n"), 8, "ten\n");
  b.replace(b.find("line 30\n"), 8, "thirty\n");
  std::string d = Xdiff::create(a, b, 3);
  Xdiff::Result r = Xdiff::apply("extra 1\nextra 2\nextra 3\n" + a, d);
  EXPECT_EQ(r.text, "extra 1\nextra 2\nextra 3\n" + b);
  EXPECT_EQ(r.rejects, "");
}

TEST(XdiffApply, AHunkThatFitsNowhereIsRejectedWholeAndTheOthersApply) {
  const std::string good = "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n";
  const std::string bad = "@@ -5,3 +5,4 @@\n e\n-f\n+F\n+G\n missing\n";
  Xdiff::Result r = Xdiff::apply("a\nb\nc\nd\ne\nf\ng\n", good + bad);
  EXPECT_EQ(r.text, "a\nB\nc\nd\ne\nf\ng\n");
  EXPECT_EQ(r.rejects, bad);
}

TEST(XdiffApply, NeverBeforeTheEndOfThePreviousHunk) {
  const std::string first = "@@ -4,1 +4,1 @@\n-d\n+D\n";
  const std::string second = "@@ -2,1 +2,1 @@\n-b\n+B\n";
  Xdiff::Result r = Xdiff::apply("a\nb\nc\nd\ne\n", first + second);
  EXPECT_EQ(r.text, "a\nb\nc\nD\ne\n");
  EXPECT_EQ(r.rejects, second);
}

// A hunk whose context was cut short by the start (end) of its text applies
// only there, so a diff applied to its own result does not insert twice.
TEST(XdiffApply, ShortContextTiesAHunkToTheEndOfTheText) {
  std::string a = numbered(1, 8);
  std::string at_start = Xdiff::create(a, "new\n" + a, 3);
  std::string at_end = Xdiff::create(a, a + "new\n", 3);
  EXPECT_EQ(Xdiff::apply("new\n" + a, at_start).rejects, at_start);
  EXPECT_EQ(Xdiff::apply(a + "new\n", at_end).rejects, at_end);
  // Any other line in front has the same effect; the text need not hold the insertion already.
  EXPECT_EQ(Xdiff::apply("x\n" + a, at_start).rejects, at_start);
  EXPECT_EQ(Xdiff::apply(a, at_start).text, "new\n" + a);
}

TEST(XdiffApply, ReverseUndoesAndRejectsAsWritten) {
  const std::string d = "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n";
  // In reverse the hunk's new side is searched for and its old side put in.
  Xdiff::Result back = Xdiff::apply_reverse("a\nB\nc\n", d);
  EXPECT_EQ(back.text, "a\nb\nc\n");
  EXPECT_EQ(back.rejects, "");
  Xdiff::Result none = Xdiff::apply_reverse("a\nb\nc\n", d);
  EXPECT_EQ(none.text, "a\nb\nc\n");
  // The reject keeps the forward direction, so it can be handed to either call again without
  // swapping signs.
  EXPECT_EQ(none.rejects, d);
}

TEST(XdiffApply, NoLineRunsIntoALineWithoutLineFeed) {
  // Text after z would join it: only the last line may lose its LF.
  const std::string d = "@@ -1,1 +1,1 @@\n-x\n+z\n\\ No newline at end of file\n";
  Xdiff::Result r = Xdiff::apply("x\ny\n", d);
  EXPECT_EQ(r.text, "x\ny\n");
  EXPECT_EQ(r.rejects, d);
  EXPECT_EQ(Xdiff::apply("y\nx\n", d).text, "y\nz");
  // Nor may new lines follow an unfinished last line.
  const std::string after = "@@ -2,0 +3,1 @@\n+c\n";
  // Appending here would turn "b" into "bc".
  EXPECT_EQ(Xdiff::apply("a\nb", after).rejects, after);
  EXPECT_EQ(Xdiff::apply("a\nb\n", after).text, "a\nb\nc\n");
  // This hunk replaces the unfinished b with a finished one itself, so a line may follow it.
  EXPECT_EQ(Xdiff::apply("a\nb", "@@ -2,1 +2,2 @@\n-b\n\\ No newline at end of file\n+b\n+c\n").text, "a\nb\nc\n");
}

TEST(XdiffApply, APreparedSourceTakesEachDiffOnItsOwn) {
  const Xdiff::Source source("a\nb\nc\n");
  const std::string d = "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n";
  EXPECT_EQ(source.apply(d).text, "a\nB\nc\n");
  // The second call gives the same text, which it could not if the first had changed the source.
  EXPECT_EQ(source.apply(d).text, "a\nB\nc\n");
  EXPECT_EQ(source.apply_reverse(d).rejects, d);
  EXPECT_EQ(Xdiff::Source("a\nB\nc\n").apply_reverse(d).text, "a\nb\nc\n");
  // A diff undoes cleanly on the text that holds its new side, and not on the one that still holds
  // its old side.
  EXPECT_TRUE(Xdiff::Source("a\nB\nc\n").undoes_cleanly(d));
  EXPECT_FALSE(source.undoes_cleanly(d));
  EXPECT_THROW(source.apply("@@ nonsense\n"), Xdiff::Malformed);
}

struct ReadCase {
  const char* name;
  std::string diff;
  std::string text, result, rejects;
};

// Rejects are written anew from the hunk as read: "-2" comes back as "-2,1" and a header's CR is
// gone, while body lines keep theirs. The counts decide what a blank line means: inside an
// unfinished body it is empty context, after a complete one it is skipped. For the missing line
// feed marker only the backslash matters.
TEST(XdiffApply, ReadsTheseDiffs) {
  const std::vector<ReadCase> cases = {
      {"empty diff", "", "a\n", "a\n", ""},
      {"blank diff", "\n \n", "a\n", "a\n", ""},
      {"counts of 1 left out", "@@ -2 +2 @@\n-b\n+B\n", "a\nb\n", "a\nB\n", ""},
      {"rejects get both counts", "@@ -2 +2 @@\n-q\n+Q\n", "a\nb\n", "a\nb\n", "@@ -2,1 +2,1 @@\n-q\n+Q\n"},
      {"file names before the first hunk", "--- a/x.bcs\n+++ b/x.bcs\n@@ -1,1 +1,1 @@\n-a\n+b\n", "a\n", "b\n", ""},
      {"text after the header's @@", "@@ -1,1 +1,1 @@ IF\n-a\n+b\n", "a\n", "b\n", ""},
      {"blank lines after a hunk", "@@ -1,1 +1,1 @@\n-a\n+b\n\n\n", "a\n", "b\n", ""},
      {"empty line as empty context", "@@ -1,3 +1,3 @@\n a\n\n-c\n+C\n", "a\n\nc\n", "a\n\nC\n", ""},
      {"last diff line without LF", "@@ -1,1 +1,1 @@\n-a\n+b", "a\n", "b\n", ""},
      {"CR LF diff on a CR LF text", "@@ -1,2 +1,2 @@\r\n a\r\n-b\r\n+c\r\n", "a\r\nb\r\n", "a\r\nc\r\n", ""},
      {"CR LF diff on an LF text", "@@ -1,1 +1,1 @@\r\n-b\r\n+c\r\n", "b\n", "b\n", "@@ -1,1 +1,1 @@\n-b\r\n+c\r\n"},
      {"marker in another language", "@@ -1,1 +1,1 @@\n-a\n\\ Kein Zeilenumbruch\n+b\n", "a", "b\n", ""},
      {"pure insertion into an empty text", "@@ -0,0 +1,1 @@\n+x\n", "", "x\n", ""},
  };
  for (const auto& c : cases) {
    Xdiff::Result r = Xdiff::apply(c.text, c.diff);
    EXPECT_EQ(r.text, c.result) << c.name;
    EXPECT_EQ(r.rejects, c.rejects) << c.name;
  }
}

// The header's counts must be met exactly. A body that ends early, or meets another header while
// lines are still due, is refused, and so is one with lines left over. A marker has to follow a
// line, only once, and that side may have no further line.
TEST(XdiffApply, RefusesMalformedDiffs) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no hunk at all", "just some text\n"},
      {"header without closing @@", "@@ -1,1 +1,1\n-a\n+b\n"},
      {"header without numbers", "@@ -x +1 @@\n-a\n+b\n"},
      {"header with a sign missing", "@@ 1,1 +1,1 @@\n-a\n+b\n"},
      {"number too large", "@@ -99999999999,1 +1,1 @@\n-a\n+b\n"},
      {"body shorter than the header says", "@@ -1,3 +1,3 @@\n a\n"},
      {"huge counts over a short body", "@@ -1,2147483647 +1,2147483647 @@\n a\n"},
      {"body longer than the header says", "@@ -1,1 +1,1 @@\n-a\n+b\n+c\n"},
      {"line of unknown kind", "@@ -1,1 +1,1 @@\n*a\n+b\n"},
      {"header inside a body", "@@ -1,2 +1,2 @@\n a\n@@ -1,1 +1,1 @@\n-a\n+b\n"},
      {"text after a hunk", "@@ -1,1 +1,1 @@\n-a\n+b\nmore text\n"},
      {"marker before any line", "@@ -1,1 +1,1 @@\n\\ No newline at end of file\n-a\n+b\n"},
      {"two markers for one line", "@@ -1,1 +1,1 @@\n-a\n\\ No newline\n\\ No newline\n+b\n"},
      {"line after a line without LF", "@@ -1,2 +1,2 @@\n-a\n\\ No newline at end of file\n-b\n+a\n+b\n"},
  };
  for (const auto& [name, diff] : cases) {
    EXPECT_THROW(Xdiff::apply("a\nb\n", diff), Xdiff::Malformed) << name;
    // Both directions must refuse the same diffs, since the fault lies in the diff and not in the
    // text.
    EXPECT_THROW(Xdiff::apply_reverse("a\nb\n", diff), Xdiff::Malformed) << name;
  }
}

// Damaged diffs are refused or applied; nothing else happens to them.
TEST(XdiffApply, DamagedDiffsFailCleanly) {
  std::mt19937 rng(3);
  std::string a, b;
  // Mixed line ends bring CRs into the diff, and the unfinished "end" added below brings in a
  // marker, so the damage can hit those forms too.
  for (int i = 0; i < 60; ++i) a += std::to_string(rng() % 7) + (rng() % 5 ? "\n" : "\r\n");
  for (int i = 0; i < 60; ++i) b += std::to_string(rng() % 7) + "\n";
  const std::string d = Xdiff::create(a, b + "end", 2);
  // These are characters that carry meaning in a diff, so the damage tends to hit headers, signs
  // and line ends.
  const std::string bytes = "@-+ \\,\n\r09";
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = d;
    int edits = 1 + static_cast<int>(rng() % 4);
    // Erasing may leave nothing, and the next pass would then take a remainder by zero.
    for (int e = 0; e < edits && !damaged.empty(); ++e) {
      std::size_t at = rng() % damaged.size();
      switch (rng() % 3) {
        case 0: damaged[at] = bytes[rng() % bytes.size()]; break;
        case 1: damaged.erase(at, 1 + rng() % 8); break;
        default: damaged.insert(at, 1, bytes[rng() % bytes.size()]); break;
      }
    }
    // The results are not looked at. The test fails if something other than Malformed is thrown,
    // or if the process dies.
    try {
      Xdiff::apply(a, damaged);
      Xdiff::apply_reverse(b, damaged);
    } catch (const Xdiff::Malformed&) {
      ++refused;
    }
  }
  // Guards against damage so mild that the refusing path is never reached.
  EXPECT_GT(refused, 0);
}

namespace {

struct Shape {
  bool final_lf;
  // Only about two in three line ends become CR LF when this is set, so such texts are mixed.
  bool crlf;
};

// A text of `lines` lines drawn from a few distinct ones, so that lines repeat.
std::string random_text(std::mt19937& rng, std::size_t lines, Shape shape) {
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    // Twelve different lines make a hunk's old side likely to fit in several places, so a hunk put
    // at the wrong one shows up.
    s += "w" + std::to_string(rng() % 12);
    bool last = i + 1 == lines;
    if (!last || shape.final_lf) s += shape.crlf && rng() % 3 ? "\r\n" : "\n";
  }
  return s;
}

// The text with runs of lines removed, added or replaced.
std::string edited(std::mt19937& rng, const std::string& text, Shape shape) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t lf = text.find('\n', at);
    std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  // The last line gets a line feed for now, or an inserted line would run into it. The wanted
  // ending is restored after the edits.
  if (!lines.empty() && lines.back().back() != '\n') lines.back() += "\n";
  int edits = 1 + static_cast<int>(rng() % 12);
  for (int e = 0; e < edits; ++e) {
    // The position may be one past the last line. Insertion then appends, while removal and
    // replacement have an empty range and do nothing.
    std::size_t at = lines.empty() ? 0 : rng() % (lines.size() + 1);
    std::size_t run = 1 + rng() % 4;
    switch (rng() % 3) {
      case 0: lines.erase(lines.begin() + at, lines.begin() + std::min(lines.size(), at + run)); break;
      case 1:
        for (std::size_t i = 0; i < run; ++i) lines.insert(lines.begin() + at, "n" + std::to_string(rng() % 30) + "\n");
        break;
      default:
        for (std::size_t i = at; i < std::min(lines.size(), at + run); ++i)
          lines[i] = "r" + std::to_string(rng() % 30) + "\n";
    }
  }
  std::string out;
  for (auto& l : lines) out += l;
  // Only the line feed goes, so a text ending in CR LF is left with a bare CR as its last
  // character.
  if (!shape.final_lf && !out.empty()) out.pop_back();
  return out;
}

// Each range is drawn a quarter of the time, so empty and tiny texts are common beside ones of
// thousands of lines.
std::size_t random_size(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return rng() % 4;
    case 1: return rng() % 40;
    case 2: return rng() % 400;
    default: return rng() % 4000;
  }
}

}  // namespace

TEST(XdiffProperty, ApplyAndReverseRoundTrip) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    Shape shape_a{rng() % 2 == 0, rng() % 3 == 0}, shape_b{rng() % 2 == 0, shape_a.crlf};
    std::string a = random_text(rng, random_size(rng), shape_a);
    // One time in eight b is unrelated to a; otherwise it is a with up to 12 runs of lines
    // changed.
    std::string b = rng() % 8 == 0 ? random_text(rng, random_size(rng), shape_b) : edited(rng, a, shape_b);
    // With a context of 0 a pure insertion has nothing to match, so its place rests on the line
    // numbers alone.
    for (std::size_t k : {0, 3, 20}) {
      std::string d = Xdiff::create(a, b, k);
      Xdiff::Result forward = Xdiff::apply(a, d);
      ASSERT_EQ(forward.text, b) << "round " << round << " context " << k;
      ASSERT_EQ(forward.rejects, "") << "round " << round << " context " << k;
      Xdiff::Result back = Xdiff::apply_reverse(b, d);
      ASSERT_EQ(back.text, a) << "round " << round << " context " << k;
      ASSERT_EQ(back.rejects, "") << "round " << round << " context " << k;
    }
  }
}

// Applied to its own result, a diff rejects every hunk, and each rejected hunk
// undoes cleanly there: each is recognised as applied already. Lines are
// unique, so a hunk's old side cannot turn up elsewhere; with no context a
// pure insertion fits anywhere, so that case needs context.
TEST(XdiffProperty, ADiffAppliedToItsResultIsAlreadyApplied) {
  std::mt19937 rng(99);
  for (int round = 0; round < 120; ++round) {
    // New lines take their numbers from the same counter as the old ones, which keeps every
    // numbered line unique.
    int serial = 0;
    std::string a;
    std::size_t lines = 1 + random_size(rng) % 2000;
    for (std::size_t i = 0; i < lines; ++i) a += "old " + std::to_string(serial++) + "\n";
    std::vector<std::string> b_lines;
    for (std::size_t i = 0; i < lines; ++i) {
      unsigned roll = rng() % 150;
      if (roll == 0) continue;  // removed
      if (roll == 1)
        b_lines.push_back("new " + std::to_string(serial++) + "\n");  // replaced
      else
        b_lines.push_back("old " + std::to_string(i) + "\n");
      if (roll == 2) b_lines.push_back("new " + std::to_string(serial++) + "\n");  // added
    }
    // Changes at the very start and end give hunks with their context cut short, which may match
    // only there.
    if (rng() % 4 == 0) b_lines.insert(b_lines.begin(), "new first\n");
    if (rng() % 4 == 0) b_lines.push_back("new last\n");
    std::string b;
    for (auto& l : b_lines) b += l;
    for (std::size_t k : {3, 20}) {
      std::string d = Xdiff::create(a, b, k);
      Xdiff::Result again = Xdiff::apply(b, d);
      ASSERT_EQ(again.text, b) << "round " << round << " context " << k;
      // The rejects must equal the diff byte for byte, so no hunk was applied and each is written
      // as it was created. If a and b are equal, both are empty and the loop below has nothing to
      // do.
      ASSERT_EQ(again.rejects, d) << "round " << round << " context " << k;
      const Xdiff::Source result(b);
      for (const std::string& hunk : hunks_of(again.rejects)) ASSERT_TRUE(result.undoes_cleanly(hunk)) << hunk;
    }
  }
}

namespace {

// This tells only whether both commands are found, not which variant they are.
bool have_gnu_tools() {
  return std::system("command -v diff >/dev/null 2>&1 && command -v patch >/dev/null 2>&1") == 0;
}

std::string gnu_diff(const TestSupport::TempDir& dir, std::size_t context) {
  // The diff command exits with 1 when the files differ, which is the normal case here; the test
  // at the end turns 0 and 1 into success and leaves higher codes as failures.
  std::string cmd = "cd '" + dir.path() + "' && diff -U " + std::to_string(context) +
                    " a.txt b.txt > gnu.out; [ $? -le 1 ]";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::string out = TestSupport::read_file(dir / "gnu.out");
  // Drop the two file-name lines.
  for (int i = 0; i < 2 && !out.empty(); ++i) out.erase(0, out.find('\n') + 1);
  return out;
}

std::string gnu_patch(const TestSupport::TempDir& dir, const std::string& diff) {
  TestSupport::write_file(dir / "ours.patch", diff);
  // The --binary option keeps CRs as they are, and --fuzz=0 demands that all context match.
  // Writing to patched.txt leaves a.txt untouched for the next context size.
  std::string cmd = "cd '" + dir.path() +
                    "' && patch --binary --fuzz=0 -s -f -o patched.txt a.txt ours.patch >patch.log 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << TestSupport::read_file(dir / "patch.log");
  return TestSupport::read_file(dir / "patched.txt");
}

}  // namespace

// Our diffs and GNU diff's read the same way by both tools.
TEST(XdiffGnu, DiffsCrossApplyWithGnuDiffAndPatch) {
  if (!have_gnu_tools()) GTEST_SKIP() << "GNU diff and patch are not installed";
  std::mt19937 rng(5);
  TestSupport::TempDir dir;
  int compared = 0;
  for (int round = 0; round < 40; ++round) {
    Shape shape_a{rng() % 2 == 0, rng() % 3 == 0}, shape_b{rng() % 2 == 0, shape_a.crlf};
    std::string a = random_text(rng, 1 + rng() % 300, shape_a);
    std::string b = edited(rng, a, shape_b);
    // Edits can cancel out or hit an empty range, and equal texts would have no hunks to compare.
    if (a == b) continue;
    TestSupport::write_file(dir / "a.txt", a);
    TestSupport::write_file(dir / "b.txt", b);
    for (std::size_t k : {0, 3, 20}) {
      EXPECT_EQ(gnu_patch(dir, Xdiff::create(a, b, k)), b) << "round " << round << " context " << k;
      Xdiff::Result r = Xdiff::apply(a, gnu_diff(dir, k));
      EXPECT_EQ(r.text, b) << "round " << round << " context " << k;
      EXPECT_EQ(r.rejects, "");
      ++compared;
    }
  }
  // At most 40 rounds of 3 contexts give 120, so this asks that at least 31 rounds had differing
  // texts.
  EXPECT_GT(compared, 90);
}
