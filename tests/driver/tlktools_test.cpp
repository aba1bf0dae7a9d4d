// The string-table tools run through the program: --make-tlk, --traify-tlk,
// --string with --min/--max, --strfind, --strapp and the new-string message.
#include <gtest/gtest.h>

#include <chrono>

#include "driver/tlktools.h"
#include "game/load.h"
#include "game/tlk.h"
#include "strings/dc.h"
#include "game_fixture.h"
#include "test_support.h"

using namespace TestSupport;

namespace {

// Most of these tests fill a throwaway folder, run the program there through run_tarko and check
// its captured output or the files it wrote; one calls the string functions directly on a game
// held in memory. TlkFolder supplies a folder that passes for a game, while the --make-tlk runs do
// without one. Tables written by a run are loaded back with read_tlk and compared entry by entry.
// Several tests share the numbers table and derive their expected lines from the positions in it.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A game folder: an empty index, dialog.tlk and, when given, dialogf.tlk.
struct TlkFolder {
  TempDir dir;
  // The female table is a pointer so that leaving it out writes no dialogf.tlk at all, which
  // differs from writing an empty one.
  explicit TlkFolder(const std::vector<Fixture::TlkEntry>& male,
                     const std::vector<Fixture::TlkEntry>* female = nullptr) {
    write_file(dir / "chitin.key", Fixture::key({}, {}));
    write_file(dir / "dialog.tlk", Fixture::tlk(male));
    if (female) write_file(dir / "dialogf.tlk", Fixture::tlk(*female));
  }
  // Files written by one run are still there for the next, so a test that runs twice on one folder
  // uses a fresh output name each time.
  RunResult run(std::vector<std::string> args) const { return run_tarko(dir.path(), args); }
};

Tlk::tlk read_tlk(const std::string& path) { return Tlk::load_tlk(path, read_file(path)); }

// Entries 0 to 9 each hold the word for their own index, entry 2 also has a sound, and entry 10
// has tildes inside its text. Inserting or reordering entries breaks the numbers expected below.
const std::vector<Fixture::TlkEntry> numbers = {
    Fixture::text_entry("zero"),  Fixture::text_entry("one"),         Fixture::text_entry("two", "SND2"),
    Fixture::text_entry("three"), Fixture::text_entry("four"),        Fixture::text_entry("five"),
    Fixture::text_entry("six"),   Fixture::text_entry("seven"),       Fixture::text_entry("eight"),
    Fixture::text_entry("nine"),  Fixture::text_entry("Hello ~you~"),
};

}  // namespace

TEST(MakeTlk, OneDefinitionOfAtFiveGivesSixEntries) {
  TempDir dir;
  write_file(dir / "five.tra", "@5 = ~Five~ [V5]\n");
  RunResult r = run_tarko(dir.path(), {"--nogame", "--make-tlk", "five.tra", "--tlkout", "new.tlk"});
  // The size is the highest number defined plus one, so @5 alone gives entries 0 to 5.
  EXPECT_TRUE(has(r.out, "New TLK will have 6 entries\n")) << r.out;
  Tlk::tlk t = read_tlk(dir / "new.tlk");
  ASSERT_EQ(t.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i], (Tlk::tlk_string{7, "", 0, 0, ""})) << i;
  EXPECT_EQ(t[5], (Tlk::tlk_string{7, "V5", 0, 0, "Five"}));
}

TEST(MakeTlk, LaterDefinitionsWinWithinAndAcrossFiles) {
  TempDir dir;
  write_file(dir / "a.tra", "@0 = ~a0~ @0 = ~a0 again~ @1 = ~a1~ @1 = ~a1 again~");
  write_file(dir / "b.tra", "@1 = ~b1~ @2 = ~b2~ @2 = ~b2 again~");
  // The list is taken front first, and the option adds at the front: b.tra, then a.tra.
  RunResult r = run_tarko(dir.path(), {"--nogame", "--make-tlk", "a.tra", "--make-tlk", "b.tra", "--tlkout", "n.tlk"});
  // The count is of definitions, not of distinct numbers: @1 once and @2 twice make 3.
  EXPECT_TRUE(has(r.out, "[b.tra] has 3 translation strings\n")) << r.out;
  EXPECT_TRUE(has(r.out, "[a.tra] has 4 translation strings\n")) << r.out;
  Tlk::tlk t = read_tlk(dir / "n.tlk");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "a0 again");
  // Both files define @1. It goes from b1 to a1 to "a1 again", so the file named first on the
  // command line has the last word.
  EXPECT_EQ(t[1].text, "a1 again");
  EXPECT_EQ(t[2].text, "b2 again");
}

TEST(MakeTlk, OnlyLiteralTextsAndBoundedNumbers) {
  TempDir dir;
  // @1 points to a string number instead of giving a text, and that one entry fails the whole
  // table although @0 is fine.
  write_file(dir / "ref.tra", "@0 = ~fine~\n@1 = #3\n");
  // A table reaching this number would need 2000000001 entries, so the run has to refuse it by
  // name.
  write_file(dir / "huge.tra", "@2000000000 = ~far away~\n");
  RunResult r = run_tarko(dir.path(), {"--nogame", "--make-tlk", "ref.tra", "--tlkout", "n.tlk"});
  EXPECT_TRUE(has(r.out, "\nERROR: Failure(\"make_tlk\")\n")) << r.out;
  // The second run uses the same output name, so this check also shows that the file is absent
  // before it starts.
  EXPECT_FALSE(exists(dir / "n.tlk"));
  r = run_tarko(dir.path(), {"--nogame", "--make-tlk", "huge.tra", "--tlkout", "n.tlk"});
  EXPECT_TRUE(has(r.out, "defines @2000000000, beyond the largest string table")) << r.out;
  EXPECT_TRUE(has(r.out, "\nERROR: Failure(\"make_tlk\")\n")) << r.out;
  EXPECT_FALSE(exists(dir / "n.tlk"));
}

TEST(MakeTlk, NewStringsAreNumberedAfterTheNewTable) {
  TempDir dir;
  write_file(dir / "two.tra", "@1 = ~kept~\n");
  Load::game game;
  // The old table is much longer than the new one, so a count left over from it would show up as
  // 100 where 2 is due.
  game.dialog = Tlk::tlk(100, Tlk::tlk_string{0, "", 0, 0, "old"});
  // Dc::strings is shared by the whole process, so the queue, its lookup and the next number are
  // set by hand to fit the 100-entry table.
  Dc::strings.strings_to_add.clear();
  Dc::strings.string_to_add_number.clear();
  Dc::strings.next_string_number = 100;
  Main::make_tlk(game, {dir / "two.tra"});
  ASSERT_EQ(game.dialog.size(), 2u);
  // The text index follows the new table, and a new text gets the number it will have when appended.
  EXPECT_EQ(Dc::resolve_tlk_string(game, Dlg::local_string("kept")).index, 1);
  // "old" filled the former table but is not in the new one, so it counts as a new text and gets
  // 2, the first number after entries 0 and 1.
  EXPECT_EQ(Dc::resolve_tlk_string(game, Dlg::local_string("old")).index, 2);
  Dc::append_queued_strings(game);
  ASSERT_EQ(game.dialog.size(), 3u);
  EXPECT_EQ(game.dialog[2].text, "old");
}

TEST(TraifyTlk, LinesOfTheRangeSelectedByTheSearchPatterns) {
  TlkFolder f(numbers);
  // A text matching either pattern is taken: T finds two, three and eight whatever the letter
  // case, and ^O finds one. The --string 1 does not narrow the file to that single entry.
  RunResult r = f.run({"--traify-tlk", "--strfind", "T", "--strfind", "^O", "--string", "1", "--textout", "out.tra"});
  std::string tra = read_file(f.dir / "out.tra");
  // The bytes are compared exactly: the number is padded to five columns and lines end in CR LF.
  EXPECT_EQ(tra, "@1     = ~one~\r\n@2     = ~two~ [SND2]\r\n@3     = ~three~\r\n@8     = ~eight~\r\n");
  // The display job still runs; the search job that follows prints nothing.
  EXPECT_TRUE(has(r.out, "String #1 is ~one~\n")) << r.out;
  // Entry 2 matches T, so a search that printed its finds would show it here.
  EXPECT_FALSE(has(r.out, "String #2")) << r.out;
}

TEST(TraifyTlk, TildesBecomeEqualsAndMinMaxBound) {
  TlkFolder f(numbers);
  // A bound left out falls to the end of the table: --min 9 runs on to entry 10, and --max 1
  // further down starts from 0.
  f.run({"--traify-tlk", "--min", "9", "--textout", "out.tra"});
  // The tilde delimits texts in a TRA file, so ~you~ written as it stands would end the text
  // early.
  EXPECT_EQ(read_file(f.dir / "out.tra"), "@9     = ~nine~\r\n@10    = ~Hello =you=~\r\n");
  f.run({"--traify-tlk", "--max", "1", "--textout", "out2.tra"});
  EXPECT_EQ(read_file(f.dir / "out2.tra"), "@0     = ~zero~\r\n@1     = ~one~\r\n");
}

TEST(TraifyTlk, DifferingFemaleEntriesCarryTwoTexts) {
  std::vector<Fixture::TlkEntry> female = {Fixture::text_entry("zero"), Fixture::text_entry("une"),
                                           Fixture::text_entry("two", "FSND")};
  std::vector<Fixture::TlkEntry> male(numbers.begin(), numbers.begin() + 3);
  TlkFolder f(male, &female);
  f.run({"--traify-tlk", "--textout", "out.tra"});
  // Entry 1 differs in its text and entry 2 only in its sound; either difference is enough for a
  // second text, while the equal entry 0 gets one.
  EXPECT_EQ(read_file(f.dir / "out.tra"),
            "@0     = ~zero~\r\n@1     = ~one~ ~une~\r\n@2     = ~two~ [SND2] ~two~ [FSND]\r\n");
}

TEST(DisplayStrings, NumbersRangesAndOrder) {
  TlkFolder f(numbers);
  struct Case {
    std::vector<std::string> args;
    // Entry numbers in the order they are printed. Once a bound is given it decides instead of the
    // number: 5 with --max 7 shows 0 to 7, and 5 with --min 9 shows 9 and 10. A bound without
    // --string shows nothing, and of two --string options the last is shown first.
    std::vector<long long> shown;
  } cases[] = {
      {{"--string", "5", "--max", "7"}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{"--string", "5", "--min", "9"}, {9, 10}},
      {{"--min", "3"}, {}},
      {{"--string", "5", "--string", "9"}, {9, 5}},
  };
  for (const Case& c : cases) {
    RunResult r = f.run(c.args);
    std::string expected;
    for (long long n : c.shown) {
      std::string shown = "~" + numbers[n].text + "~" + (numbers[n].sound.empty() ? "" : " [" + numbers[n].sound + "]");
      expected += "String #" + std::to_string(n) + " is " + shown + "\n";
    }
    // Output ahead of the first string line is ignored, but all that follows must match. When no
    // string is shown, find gives npos, and substr would throw on it, hence the empty text.
    std::size_t first = r.out.find("String #");
    std::string got = first == std::string::npos ? "" : r.out.substr(first);
    EXPECT_EQ(got, expected) << c.args[0] << " " << c.args[1];
  }
}

TEST(DisplayStrings, FemaleFormsAndInvalidNumbers) {
  std::vector<Fixture::TlkEntry> female = {Fixture::text_entry("zero"), Fixture::text_entry("une")};
  std::vector<Fixture::TlkEntry> male = {Fixture::text_entry("zero"), Fixture::text_entry("one")};
  TlkFolder f(male, &female);
  // 99 lies beyond the two entries; it gets a marker line and the other numbers are still shown.
  RunResult r = f.run({"--string", "1", "--string", "0", "--string", "99"});
  EXPECT_TRUE(has(r.out,
                  "String #99 is <Invalid Strref 99>\nString #0 is ~zero~\nString #1 is ~one~ (MALE)\n"
                  "String #1 is ~une~ (FEMALE)\n"))
      << r.out;
}

TEST(FindStrings, CaseFoldedPatternsOverTheMainTable) {
  // The female entry 1 is "needle" while the male one is "nothing", so a search that also read
  // dialogf.tlk would wrongly list #1.
  std::vector<Fixture::TlkEntry> female = {Fixture::text_entry("xx"), Fixture::text_entry("needle")};
  std::vector<Fixture::TlkEntry> male = {Fixture::text_entry("a NEEDLE here"), Fixture::text_entry("nothing"),
                                         Fixture::text_entry("Two", "S2")};
  TlkFolder f(male, &female);
  RunResult r = f.run({"--strfind", "needle", "--strfind", "^t.o$"});
  std::size_t first = r.out.find("String #");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(first), "String #0 is ~a NEEDLE here~\nString #2 is ~Two~ [S2]\n");
  // The program receives a\(b, a group that is opened and never closed, so the pattern itself is
  // rejected.
  r = f.run({"--strfind", "a\\(b"});
  EXPECT_TRUE(has(r.out, "\nERROR: ")) << r.out;
}

// The search that ran past 15 s and 1.9 GB on one 800-character text ends at
// once with an error naming the pattern; the texts before it are still shown.
TEST(FindStrings, ACostlyPatternEndsWithAClearError) {
  // The first text matches at once. The second has no c, so the nested repetition can split its
  // 800 letters in a vast number of ways without ever succeeding.
  TlkFolder f({Fixture::text_entry("c"), Fixture::text_entry(std::string(800, 'a'))});
  auto started = std::chrono::steady_clock::now();
  RunResult r = f.run({"--strfind", "\\(a*\\)*\\1c"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(has(r.out, "String #0 is ~c~\n")) << r.out;
  // The message doubles each backslash of the pattern, and the C++ literal doubles them once more.
  EXPECT_TRUE(has(r.out, "regular expression [\\\\(a*\\\\)*\\\\1c] is too costly to match")) << r.out;
  EXPECT_FALSE(has(r.out, "String #1 ")) << r.out;
}

TEST(AppendStrings, WithoutTlkoutNothingIsSaved) {
  TlkFolder f(numbers);
  std::string before = read_file(f.dir / "dialog.tlk");
  // "three" is already entry 3 and "brand new" is given twice but counted once, which leaves 2 new
  // strings.
  RunResult r = f.run({"--strapp", "brand new", "--strapp", "three", "--strapp", "another", "--strapp", "brand new"});
  EXPECT_TRUE(has(r.out, "You did not specify '--tlkout dialog.tlk', so 2 strings were not saved.\n")) << r.out;
  EXPECT_EQ(read_file(f.dir / "dialog.tlk"), before);
}

TEST(AppendStrings, WithTlkoutTheTableGrows) {
  TlkFolder f(numbers);
  RunResult r = f.run({"--strapp", "first new", "--strapp", "second new", "--strapp", "one", "--tlkout", "out.tlk"});
  EXPECT_FALSE(has(r.out, "You did not specify")) << r.out;
  Tlk::tlk t = read_tlk(f.dir / "out.tlk");
  ASSERT_EQ(t.size(), numbers.size() + 2);
  // The list is taken front first: the last --strapp comes first.
  EXPECT_EQ(t[numbers.size()], (Tlk::tlk_string{7, "", 0, 0, "second new"}));
  EXPECT_EQ(t[numbers.size() + 1], (Tlk::tlk_string{7, "", 0, 0, "first new"}));
  EXPECT_EQ(t[1].text, "one");
}

TEST(TestTrans, ListsTheTranslationsTheTableHas) {
  TlkFolder f(numbers);
  // A match needs both text and sound: @1 equals entry 2, while @2 lacks SND2 and @3 has a text
  // the table does not hold. @0 gives its number outright.
  write_file(f.dir / "t.tra", "@3 = ~not there~\n@1 = ~two~ [SND2]\n@2 = ~two~\n@0 = #7\n");
  // Loaded after t.tra, with the game set for parsing: @1 is resolved at once.
  write_file(f.dir / "u.tra", "@4 = @1\n");
  RunResult r = f.run({"--testtrans", "t.tra", "u.tra"});
  EXPECT_TRUE(has(r.out, "[t.tra] has 4 translation strings\n")) << r.out;
  EXPECT_TRUE(has(r.out, "[u.tra] has 1 translation strings\n")) << r.out;
  EXPECT_TRUE(has(r.out, "@0 is #7\n@1 is #2\n@4 is #2\n")) << r.out;
  EXPECT_FALSE(has(r.out, "@2 is")) << r.out;
  EXPECT_FALSE(has(r.out, "@3 is")) << r.out;
  // The two unsaved strings are those of @2 and @3, which found no entry.
  EXPECT_TRUE(has(r.out, "You did not specify '--tlkout dialog.tlk', so 2 strings were not saved.\n")) << r.out;
}
