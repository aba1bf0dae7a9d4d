// Translation tables and the resolution of text values into string numbers.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/output.h"
#include "base/parse_file.h"
#include "dialog/dparser.h"
#include "game/load.h"
#include "strings/dc.h"
#include "dialog_test_util.h"

using namespace Dlg;

namespace {

// The fixed 1, 2 and 3 give every entry known values in its other fields, so ForcedAssignments can
// check that forcing replaces only sound and text.
Tlk::tlk_string entry(std::string text, std::string sound = "") {
  return Tlk::tlk_string{1, std::move(sound), 2, 3, std::move(text)};
}

// Without a female text, the female side repeats the male text and sound, and a passed fs is
// overwritten. With one, fs stands on its own: lit("second", "", "zweite") has an empty female
// sound.
tlk_string lit(std::string m, std::string ms = "", std::optional<std::string> f = std::nullopt, std::string fs = "") {
  // The copy must come before m is moved from in the return.
  std::string female = f ? *f : m;
  if (!f) fs = ms;
  return Local_string{{std::move(m), std::move(ms), std::move(female), std::move(fs)}};
}

// Dc::strings is global and outlives each test, so SetUp puts back its tables, queue and counter,
// while game is new for each test. Tests fill the translation table with tra() and turn values
// into numbers with resolve().
class DcStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    // One empty table, not an empty stack: TranslationStack counts its pops from this one.
    Dc::strings.trans_stack.assign(1, Dc::trans_table());
    Dc::strings.strings_to_add.clear();
    Dc::strings.string_to_add_number.clear();
    Dc::strings.parse_game = nullptr;
    // Entries 1 and 2 share a text and differ only in sound, so a lookup by text alone would be
    // noticed.
    game.dialog = {entry("zero"), entry("hello", "HI"), entry("hello"), entry("bye")};
    index();
    // New texts are numbered from just past the table, so the first one queued gets 4.
    Dc::strings.next_string_number = static_cast<int>(game.dialog.size());
  }
  // parse_game may point at the fixture's own game, which is destroyed after the test; clearing it
  // keeps the global from dangling.
  void TearDown() override { Dc::strings.parse_game = nullptr; }

  void index() { game.dialog_index.reset(); }
  int resolve(const tlk_string& v) { return Dc::resolve_tlk_string(game, v).index; }
  // Parsing finishes before the pairs are added, so references resolved during parsing see only
  // the translations added by earlier calls.
  void tra(const std::string& text) {
    Dc::add_trans_strings(Util::parse_text_with("t.tra", text, "parsing .tra files", Dparser::tra_file));
  }

  Load::game game;
};

}  // namespace

TEST_F(DcStrings, NumbersStayNumbers) { EXPECT_EQ(resolve(Tlk_index{77}), 77); }

TEST_F(DcStrings, ExistingEntriesAreReusedBySoundAndText) {
  EXPECT_EQ(resolve(lit("hello", "HI")), 1);
  EXPECT_EQ(resolve(lit("hello")), 2);
  EXPECT_EQ(resolve(lit("zero")), 0);
  EXPECT_TRUE(Dc::strings.strings_to_add.empty());
  EXPECT_EQ(Dc::strings.next_string_number, 4);
}

TEST_F(DcStrings, NewTextsAreQueuedOnceEach) {
  EXPECT_EQ(resolve(lit("new", "S1")), 4);
  EXPECT_EQ(resolve(lit("new", "S2")), 5);  // another sound is another entry
  EXPECT_EQ(resolve(lit("new", "S1")), 4);  // the same text again shares the number
  // The text exists twice, but neither entry has this sound, so it counts as new.
  EXPECT_EQ(resolve(lit("hello", "NOPE")), 6);
  std::vector<local_string_entry> queued = {
      {"new", "S1", "new", "S1"}, {"new", "S2", "new", "S2"}, {"hello", "NOPE", "hello", "NOPE"}};
  EXPECT_EQ(Dc::strings.strings_to_add, queued);
  EXPECT_EQ(Dc::strings.next_string_number, 7);
}

TEST_F(DcStrings, FemaleEntryMustMatchToo) {
  // Once a female table is present, an entry is reused only if both sides match.
  game.dialogf = Tlk::tlk{entry("zero"), entry("hallo", "HI"), entry("hello"), entry("bye")};
  EXPECT_EQ(resolve(lit("hello", "HI")), 4);  // the female entry 1 says "hallo"
  EXPECT_EQ(resolve(lit("hello", "HI", "hallo", "HI")), 1);
  EXPECT_EQ(resolve(lit("hello")), 2);
}

TEST_F(DcStrings, AppendedStringsGetTheirPromisedNumbers) {
  game.dialogf = game.dialog;
  int a = resolve(lit("first"));
  // The number is promised here, before the entry exists; appending must keep queue order so that
  // a is 4 and b is 5.
  int b = resolve(lit("second", "", "zweite"));
  Dc::append_queued_strings(game);
  EXPECT_TRUE(Dc::strings.strings_to_add.empty());
  ASSERT_EQ(game.dialog.size(), 6u);
  EXPECT_EQ(game.dialog[a].text, "first");
  EXPECT_EQ(game.dialog[b].text, "second");
  EXPECT_EQ((*game.dialogf)[b].text, "zweite");
  // Found through the rebuilt index now, and later texts number on from there.
  EXPECT_EQ(resolve(lit("first")), a);
  EXPECT_EQ(resolve(lit("third")), 6);
}

TEST_F(DcStrings, TranslationsFollowChainsInTheTopTable) {
  // @1 goes through @2 and @3 to a new text and gets 4; resolving @3 directly finds the same text
  // and shares that number. @4 leads to @9, which has no definition.
  tra("@0 = ~zero~ @1 = @2 @2 = @3 @3 = ~brand new~ @4 = @9 @5 = ~first~ @5 = ~hello~ [HI]");
  EXPECT_EQ(resolve(Trans_string{0}), 0);
  EXPECT_EQ(resolve(Trans_string{1}), 4);
  EXPECT_EQ(resolve(Trans_string{3}), 4);
  EXPECT_EQ(resolve(Trans_string{5}), 1);  // the later definition wins
  DialogTest::CaptureStdout out;
  // The message names the missing end of the chain, @9, not the @4 that was asked for.
  EXPECT_THROW(resolve(Trans_string{4}), Util::Not_found);
  EXPECT_THROW(resolve(Trans_string{8}), Util::Not_found);
  std::string text = out.finish();
  EXPECT_EQ(text, "ERROR: No translation provided for @9\nERROR: No translation provided for @8\n");
}

TEST_F(DcStrings, CircularTranslationsFail) {
  // One cycle runs through two entries and the other is a direct self-reference; both must end in
  // a Failure instead of looping.
  tra("@1 = @2 @2 = @1 @3 = @3");
  DialogTest::CaptureStdout out;
  EXPECT_THROW(resolve(Trans_string{1}), Util::Failure);
  EXPECT_THROW(resolve(Trans_string{3}), Util::Failure);
  EXPECT_NE(out.finish().find("ERROR: translation @1 refers to itself\n"), std::string::npos);
}

TEST_F(DcStrings, TranslationStack) {
  tra("@1 = ~one~");
  // The copy still knows @1, but @2 is added to the copy alone and disappears when it is popped.
  Dc::push_copy_trans();
  tra("@2 = ~two~");
  EXPECT_NE(Dc::find_translation(1), nullptr);
  EXPECT_NE(Dc::find_translation(2), nullptr);
  // Lookups consult only the top table, so an empty one hides @1 even though tables below define
  // it.
  Dc::push_trans();
  EXPECT_EQ(Dc::find_translation(1), nullptr);
  Dc::pop_trans();
  Dc::pop_trans();
  EXPECT_NE(Dc::find_translation(1), nullptr);
  EXPECT_EQ(Dc::find_translation(2), nullptr);
  Dc::pop_trans();
  EXPECT_EQ(Dc::find_translation(1), nullptr);  // no table left: nothing is found
  tra("@7 = ~seven~");                          // and an addition starts a new one
  EXPECT_NE(Dc::find_translation(7), nullptr);
}

TEST_F(DcStrings, ResolveOption) {
  EXPECT_FALSE(Dc::resolve_option(game, std::nullopt));
  EXPECT_EQ(Dc::resolve_option(game, tlk_string(lit("bye")))->index, 3);
}

TEST_F(DcStrings, TranslationsResolvedWhileParsingWithAGame) {
  tra("@1 = ~bye~");
  Dc::strings.parse_game = &game;
  auto pairs = Util::parse_text_with("u.tra", "@2 = @1 @3 = ~new one~", "parsing .tra files", Dparser::tra_file);
  ASSERT_EQ(pairs.size(), 2u);
  // With parse_game set, the reference @1 is resolved during parsing, through "bye" to entry 3.
  EXPECT_EQ(pairs[0].second, tlk_string(Tlk_index{3}));
  EXPECT_EQ(pairs[1].second, lit("new one"));  // literal texts stay literal until used
  EXPECT_TRUE(Dc::strings.strings_to_add.empty());
}

TEST_F(DcStrings, ForcedAssignments) {
  // Female texts that differ from the male ones show which table each assignment wrote.
  game.dialogf = Tlk::tlk{entry("f0"), entry("f1"), entry("f2"), entry("f3")};
  tra("@6 = ~from tra~ [TS] ~female tra~");
  Dc::strings.parse_game = &game;
  // Assignments take effect in order while parsing. Entry 2 first becomes a copy of entry 0 and is
  // then overwritten by "twice", so the copy of "zero" does not show in the final table.
  auto pairs = Util::parse_text_with("f.tra", "@1 = !3 ~forced~ [FS] @2 = !2 #0 @3 = !1 @6 @4 = !0 !2 ~twice~",
                                     "parsing .tra files", Dparser::tra_file);
  // Each pair holds the number that was forced, and for the nested form that is the outer one, 0.
  EXPECT_EQ(pairs, (Dparser::tra_pairs{{1, Tlk_index{3}}, {2, Tlk_index{2}}, {3, Tlk_index{1}}, {4, Tlk_index{0}}}));
  // Text and sound change; the entry's other fields stay.
  EXPECT_EQ(game.dialog[3], (Tlk::tlk_string{1, "FS", 2, 3, "forced"}));
  EXPECT_EQ((*game.dialogf)[3].text, "forced");
  EXPECT_EQ(game.dialog[1], (Tlk::tlk_string{1, "TS", 2, 3, "from tra"}));
  EXPECT_EQ((*game.dialogf)[1].text, "female tra");
  // "!0 !2 ~twice~": entry 2 gets the text, then entry 0 becomes a copy of entry 2.
  EXPECT_EQ(game.dialog[2].text, "twice");
  EXPECT_EQ(game.dialog[0].text, "twice");
  EXPECT_EQ((*game.dialogf)[0].text, "twice");
  EXPECT_TRUE(game.dialog_modified);
  EXPECT_TRUE(game.dialogf_modified);
}

// A forced entry serves its forced text only: a literal of the same run
// with that text, or with the text the entry held before, is never given its
// number, whether the texts were looked up before the forcing or not, and
// after new entries were appended.
TEST_F(DcStrings, ForcedEntriesStayOutOfTheTextIndex) {
  struct Case {
    const char* what;
    bool looked_up_before;  // the index made before the forcing
    bool appended_between;  // new entries appended between the forcing and the lookup
    int number;
    tlk_string forced;
    tlk_string literal;
    // The first free number is 4, or 5 when "appended" has already taken 4. Results of 0 and 1 are
    // ordinary matches with entries that were not forced.
    int expected;
  } cases[] = {
      {"the forced text", false, false, 3, lit("forced"), lit("forced"), 4},
      {"the forced text, looked up before", true, false, 3, lit("forced"), lit("forced"), 4},
      {"the forced text, after an append", false, true, 3, lit("forced"), lit("forced"), 5},
      {"the text the entry held", true, false, 3, lit("forced"), lit("bye"), 4},
      {"the same text forced again", true, false, 3, lit("bye"), lit("bye"), 4},
      {"the same text forced again, after an append", true, true, 3, lit("bye"), lit("bye"), 5},
      {"a copy of another entry finds that entry", false, false, 3, Tlk_index{1}, lit("hello", "HI"), 1},
      {"a copy, after an append", false, true, 3, Tlk_index{1}, lit("hello", "HI"), 1},
      {"another entry keeps its text", true, false, 3, lit("forced"), lit("zero"), 0},
  };
  for (const Case& c : cases) {
    // Forcing changes the game itself, so each case starts from a new one, which SetUp then fills.
    game = Load::game();
    SetUp();
    // "zero" matches entry 0, so this lookup builds the index without queueing anything or using
    // up a number.
    if (c.looked_up_before) resolve(lit("zero"));
    // set_string takes no game argument; it works on the one parse_game points to.
    Dc::strings.parse_game = &game;
    Dc::set_string(c.number, c.forced);
    if (c.appended_between) {
      resolve(lit("appended"));
      DialogTest::CaptureStdout quiet;
      Dc::append_queued_strings(game);
    }
    EXPECT_EQ(resolve(c.literal), c.expected) << c.what;
  }
}

TEST_F(DcStrings, ForcedAssignmentBeyondTheTableIsRejected) {
  Dc::strings.parse_game = &game;
  Tlk::tlk before = game.dialog;
  struct Case {
    // The table holds 0 to 3, so 4 and -1 fall just outside it. In the last two cases the target
    // is valid and the value is what fails.
    int number;
    tlk_string value;
    std::string error;
  } cases[] = {
      {4, lit("x"), "Failure(\"forced string reference 4 out of range\")"},
      {-1, lit("x"), "Failure(\"forced string reference -1 out of range\")"},
      {1, Tlk_index{4}, "Failure(\"string reference 4 out of range\")"},
      {1, Trans_string{99}, "Not_found"},
  };
  for (const Case& c : cases) {
    DialogTest::CaptureStdout out;
    try {
      Dc::set_string(c.number, c.value);
      ADD_FAILURE() << c.number;
    } catch (const std::exception& e) {
      EXPECT_EQ(Util::error_text(e), c.error);
    }
    EXPECT_NE(out.finish().find("ERROR: "), std::string::npos);
  }
  // A rejected value must leave no partial write, and the modified flag must stay unset.
  EXPECT_EQ(game.dialog, before);
  EXPECT_FALSE(game.dialog_modified);
  Dc::strings.parse_game = nullptr;
  // Number 0 would be in range, so this failure comes from having no game to write to.
  EXPECT_THROW(Dc::set_string(0, lit("x")), Util::Failure);
}

TEST_F(DcStrings, DisplayForms) {
  tra("@1 = #1 @2 = ~literal~ @3 = @1");
  EXPECT_EQ(Dc::display_tlk_string(game, Tlk_index{1}), "~hello~ [HI]");
  EXPECT_EQ(Dc::display_tlk_string(game, Tlk_index{2}), "~hello~");
  // A number outside the table is shown as a marker text rather than thrown, unlike a missing
  // translation below.
  EXPECT_EQ(Dc::display_tlk_string(game, Tlk_index{40}), "<Invalid Strref 40>");
  // A literal shows its male text without tildes, while table entries are shown in tildes with any
  // sound in brackets.
  EXPECT_EQ(Dc::display_tlk_string(game, lit("male", "", "female")), "male");
  EXPECT_EQ(Dc::display_tlk_string(game, Trans_string{2}), "literal");
  EXPECT_EQ(Dc::display_tlk_string(game, Trans_string{3}), "~hello~ [HI]");
  DialogTest::CaptureStdout out;
  EXPECT_THROW(Dc::display_tlk_string(game, Trans_string{5}), Util::Not_found);
  EXPECT_EQ(out.finish(), "ERROR: No translation provided for @5\n");
  // Displaying literals that are not in the table must not queue them, unlike resolving them.
  EXPECT_TRUE(Dc::strings.strings_to_add.empty());
}

TEST_F(DcStrings, TestTranslationsVisitsEveryBinding) {
  tra("@2 = ~bye~ @0 = ~zero~ @1 = ~nowhere~ @2 = ~hello~ [HI] @5 = #2");
  Util::StringOut out;
  Dc::test_translations(out, game);
  // Output is ordered by translation number, and of the two @2 bindings the later one comes first.
  // @1 is left out because its new number, 4, is not below the table length.
  EXPECT_EQ(out.contents(), "@0 is #0\n@2 is #1\n@2 is #3\n@5 is #2\n");
  EXPECT_EQ(Dc::strings.strings_to_add.size(), 1u);  // "nowhere" was queued by resolving it
}

TEST_F(DcStrings, TestTranslationsListsEveryNumberBelowTheTableLength) {
  tra("@1 = #-1 @2 = #3 @3 = #4");
  Util::StringOut out;
  Dc::test_translations(out, game);
  // The limit applies only at the top: 3 is listed, 4 equals the table length and is dropped, and
  // -1 passes.
  EXPECT_EQ(out.contents(), "@1 is #-1\n@2 is #3\n");
}
