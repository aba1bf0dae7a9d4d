// The TRA entry of the shared parser and the five written forms of a text.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "dialog/dparser.h"
#include "strings/dc.h"
#include "dialog_test_util.h"

using namespace Dlg;

namespace {

// The name "test.tra" ends up in brackets in every report the error tests look for, so it can't be
// changed here alone.
Dparser::tra_pairs parse_tra(const std::string& text) {
  return Util::parse_text_with("test.tra", text, "parsing .tra files", Dparser::tra_file);
}

// The report printed for a TRA text that does not parse.
std::string tra_error(const std::string& text) {
  // The capture has to start before the parse, because the report is printed to standard output
  // while the parse fails and is not part of the exception.
  DialogTest::CaptureStdout out;
  EXPECT_THROW(parse_tra(text), Util::Parse_error) << text;
  // A parse that throws must still take its own entry off the shared position stack, or later
  // parses in this process would start with a leftover.
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
  return out.finish();
}

// The order is first text, its sound, second text, its sound. A text written once fills both
// halves: ~Hi~ [HI01] is expected as "Hi", "HI01", "Hi", "HI01".
tlk_string lit(std::string m, std::string ms, std::string f, std::string fs) {
  return Local_string{{std::move(m), std::move(ms), std::move(f), std::move(fs)}};
}

}  // namespace

TEST(DparserTra, PairsInFileOrder) {
  auto pairs = parse_tra(
      "// comment\n"
      "@1 = ~Hello~\n"
      "@0 = ~Hi~ [HI01]\n"
      "@7 = ~He~ [M1] ~She~ [F1]\n"
      "@3 = ~He~ ~She~\n"
      "@4 = \"quoted ~tilde~\"\n"
      "@5 = #12\n"
      "@6 = @1\n"
      "@1 = ~Again~ /* later wins in the table */\n");
  // The parser returns the entries as written: not sorted by number, and with both entries for @1
  // kept. Dropping the earlier one is left to the table that takes the pairs.
  Dparser::tra_pairs expected = {
      {1, lit("Hello", "", "Hello", "")},
      {0, lit("Hi", "HI01", "Hi", "HI01")},
      {7, lit("He", "M1", "She", "F1")},
      {3, lit("He", "", "She", "")},
      {4, lit("quoted ~tilde~", "", "quoted ~tilde~", "")},
      {5, Tlk_index{12}},
      {6, Trans_string{1}},
      {1, lit("Again", "", "Again", "")},
  };
  EXPECT_EQ(pairs, expected);
}

// Entries need no line break between them. In "@-1 = @-5 @2 = @-1" the reference ends at @-5, and
// @2 opens the next entry. Within five tildes, single tildes and brackets belong to the text, so
// only the [SND] after the closing run is a sound.
TEST(DparserTra, NegativeNumbersFiveTildeTextsAndInstallerWords) {
  struct Case {
    std::string text;
    Dparser::tra_pairs pairs;
  } cases[] = {
      {"@-5 = ~minus five~", {{-5, lit("minus five", "", "minus five", "")}}},
      {"@-1 = @-5 @2 = @-1 @-3 = @4", {{-1, Trans_string{-5}}, {2, Trans_string{-1}}, {-3, Trans_string{4}}}},
      {"@1 = ~~~~~say ~this~ [x]~~~~~ [SND]", {{1, lit("say ~this~ [x]", "SND", "say ~this~ [x]", "SND")}}},
      // Words of installer scripts are bare words here; "%" words are words.
      {"@1 = EVAL @2 = VERSION [IN]", {{1, lit("EVAL", "", "EVAL", "")}, {2, lit("VERSION", "IN", "VERSION", "IN")}}},
      {"@1 = %name% @2 = _x", {{1, lit("%name%", "", "%name%", "")}, {2, lit("_x", "", "_x", "")}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tra(c.text), c.pairs) << c.text;
}

TEST(DparserTra, NegativeReferenceChainsResolveThroughTheTable) {
  // The string table is global, so it is cleared before the test and again at its end to keep
  // entries from leaking between tests.
  Dc::strings.reset();
  Dc::add_trans_strings(parse_tra("@-1 = ~end~\n@-2 = @-1\n@3 = @-2\n@-4 = @9\n"));
  // The chain runs 3, -2, -1 and stops at the literal "end".
  EXPECT_EQ(Dc::follow_translations(Trans_string{3}), lit("end", "", "end", ""));
  EXPECT_EQ(Dc::follow_translations(Trans_string{-2}), lit("end", "", "end", ""));
  DialogTest::CaptureStdout out;
  EXPECT_ANY_THROW(Dc::follow_translations(Trans_string{-4}));
  // The report names the link that is missing, @9, and not @-4 where the lookup began.
  EXPECT_NE(out.finish().find("ERROR: No translation provided for @9\n"), std::string::npos);
  DialogTest::CaptureStdout out2;
  EXPECT_ANY_THROW(Dc::follow_translations(Trans_string{-9}));
  EXPECT_NE(out2.finish().find("ERROR: No translation provided for @-9\n"), std::string::npos);
  Dc::strings.reset();
}

// No entries at all is valid input, not a syntax error.
TEST(DparserTra, EmptyFile) {
  EXPECT_TRUE(parse_tra("").empty());
  EXPECT_TRUE(parse_tra("  /* nothing */ // at all").empty());
}

// The expected columns start at 0 on the first line, where x in "@1 x" is column 3, but at 1 after
// a line feed, where the leading = is column 1. An unclosed tilde text is reported at its opening
// tilde, as a lexer error.
TEST(DparserTra, SyntaxErrorsNameFileLineAndColumn) {
  struct Case {
    std::string text, where;
  } cases[] = {
      {"@1 ~x~", "\nNear Text: ~x~\n\tsyntax error\n"},
      {"@1 x", "[test.tra] PARSE ERROR at line 1 column 3-3\nNear Text: x\n\tsyntax error\n"},
      {"@1 = ~x~\n= ~y~", "[test.tra] PARSE ERROR at line 2 column 1-1\nNear Text: =\n\tsyntax error\n"},
      {"@1 =", "PARSE ERROR at line 1 column"},
      {"@1 = BEGIN", "Near Text: BEGIN\n\tsyntax error\n"},
      {"#1 = ~x~", "Near Text: #1\n\tsyntax error\n"},
      {"@1 = ~x~ [S] [T]", "Near Text: [T]\n\tsyntax error\n"},
      {"@1 = ~x\n", "LEXER ERROR at line 1 column 5-5\nNear Text: ~\n\tinvalid character [~]\n"},
  };
  for (const Case& c : cases) {
    std::string report = tra_error(c.text);
    // Only a part of the report is searched for, so a case may leave out the position.
    EXPECT_NE(report.find(c.where), std::string::npos) << c.text << "\n" << report;
    EXPECT_NE(report.find("ERROR: parsing [test.tra]: Parsing.Parse_error\n"), std::string::npos) << report;
  }
}

// Two literals are the same only if text and sound both agree, so ~a~ and ~a~ [S] are both kept.
// The reference #3 is no literal and adds nothing. Items stand in order of first appearance.
TEST(DparserText, CollectorKeepsEachDistinctLiteralOnce) {
  Dc::strings.local_string_collector.emplace();
  parse_tra("@1 = ~a~ @2 = ~b~ [S] @3 = ~a~ @4 = ~a~ [S] @5 = #3 @6 = ~b~ [S]");
  std::vector<local_string_entry> expected = {{"a", "", "a", ""}, {"b", "S", "b", "S"}, {"a", "S", "a", "S"}};
  EXPECT_EQ(Dc::strings.local_string_collector->items, expected);
  // The collector is global too; left in place, it would go on gathering from later parses.
  Dc::strings.local_string_collector.reset();
}

TEST(DparserText, ForcedReferenceWithoutAGameFails) {
  // The failure below depends on no game being set, so the test stops here if an earlier one left
  // a game behind.
  ASSERT_EQ(Dc::strings.parse_game, nullptr);
  DialogTest::CaptureStdout out;
  try {
    parse_tra("@1 = !5 ~text~");
    ADD_FAILURE() << "no failure";
  } catch (const Util::Failure& e) {
    // The exception arrives with its own type and bare message; only the printed report wraps it
    // in Failure("...").
    EXPECT_EQ(e.message(), "cannot set strings at this point: no game loaded");
  }
  std::string text = out.finish();
  EXPECT_NE(text.find("ERROR: parsing [test.tra]: Failure(\"cannot set strings at this point: no game loaded\")"),
            std::string::npos)
      << text;
}

TEST(DparserText, TextFormsInAnotherGrammar) {
  // The text rule leaves the token after it for the enclosing grammar.
  Util::TokenStream& ts = Util::tokens_from_text("forms.d", "~a~ [S] END #4 SAY @2 ~m~ ~f~ [F] EXIT");
  Util::InputGuard guard;
  Dparser::Reader r(ts);
  EXPECT_EQ(Dparser::text(r), lit("a", "S", "a", "S"));
  EXPECT_TRUE(r.accept(Dlexer::Tok::END));
  // Asking whether a text comes next takes no token: the call after it still reads #4.
  EXPECT_TRUE(Dparser::at_text(r));
  EXPECT_EQ(Dparser::text(r), tlk_string(Tlk_index{4}));
  EXPECT_FALSE(Dparser::at_text(r));
  EXPECT_TRUE(r.accept(Dlexer::Tok::SAY));
  EXPECT_EQ(Dparser::text(r), tlk_string(Trans_string{2}));
  // The sound belongs to the text just before it, so [F] goes with "f" and "m" has none.
  EXPECT_EQ(Dparser::text(r), lit("m", "", "f", "F"));
  EXPECT_EQ(r.next().kind, Dlexer::Tok::EXIT);
  EXPECT_EQ(r.next().kind, Dlexer::Tok::END_OF_INPUT);
}
