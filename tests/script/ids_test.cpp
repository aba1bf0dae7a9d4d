// IDS text: the two lexers, the grammar and the three indexes.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/parse_context.h"
#include "script/bcs.h"
#include "script/ids.h"
#include "ids_fixture.h"

namespace {

using Bcs::ids_tables;

std::unique_ptr<ids_tables> parse(const std::string& text, const std::string& name = "TEST", bool iwd2 = false) {
  return Bcs::read_ids(name, text, iwd2);
}

// Runs a parse that must fail and gives what it printed.
std::string failing_parse(const std::string& text, bool iwd2 = false) {
  testing::internal::CaptureStdout();
  EXPECT_THROW(parse(text, "TEST", iwd2), Util::Error);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
  return out;
}

TEST(IdsText, DuplicateNumbersAndNamesKeepEveryBinding) {
  auto t = parse("IDS V1.0\n1 First\n2 Same\n1 Second\n3 Same\n");
  EXPECT_EQ(t->last_by_value(1)->name, "Second");
  auto all = t->all_by_value(1);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->name, "Second");
  EXPECT_EQ(all[1]->name, "First");
  EXPECT_EQ(t->find_symbol("Same")->value, 3);
  EXPECT_TRUE(t->all_by_value(9).empty());
  EXPECT_EQ(t->last_by_value(9), nullptr);
}

TEST(IdsText, ExactNameWinsOverALaterCapitalisedMatch) {
  auto t = parse("IDS\n1 Myself\n2 MYSELF\n3 myself\n");
  EXPECT_EQ(t->find_symbol("Myself")->value, 1);
  EXPECT_EQ(t->find_symbol("MYSELF")->value, 2);
  // No exact match: the last line whose capitals match.
  EXPECT_EQ(t->find_symbol("mYsElF")->value, 3);
  EXPECT_EQ(t->find_symbol("Nobody"), nullptr);
}

TEST(IdsText, FirstLineIsSkippedUnread) {
  // Without a version line the first entry is lost; the rest of the first
  // line is never lexed, whatever it holds.
  auto t = parse("1 Lost\n2 Kept\n");
  EXPECT_EQ(t->last_by_value(1), nullptr);
  EXPECT_EQ(t->last_by_value(2)->name, "Kept");
  auto u = parse("IDS V1.0 $%& (\r\n3 Three\r\n");
  EXPECT_EQ(u->last_by_value(3)->name, "Three");
  EXPECT_THROW(parse("IDS V1.0 no line feed"), Util::Not_found);
}

TEST(IdsText, Numbers) {
  struct Case {
    const char* line;
    std::int32_t value;
    const char* name;
  } cases[] = {
      {"0x10 Hex", 16, "Hex"},
      {"0X10", 0, "X10"},  // capital X: the number 0, then a name
      {"0xFFFFFFFF All", -1, "All"},
      {"0x80000000 Top", INT32_MIN, "Top"},
      {"0xff Low", 255, "Low"},
      {"-5 Minus", -5, "Minus"},
      {"2147483647 Max", INT32_MAX, "Max"},
      {"-2147483648 Min", INT32_MIN, "Min"},
      {"7", 7, ""},  // a number alone: an entry with an empty name
  };
  for (const Case& c : cases) {
    auto t = parse(std::string("V\n") + c.line + "\n");
    ASSERT_EQ(t->entries().size(), 1u) << c.line;
    EXPECT_EQ(t->entries()[0].value, c.value) << c.line;
    EXPECT_EQ(t->entries()[0].name, c.name) << c.line;
  }
  for (const char* bad : {"2147483648 Big", "-2147483649 Small", "0x100000000 Wide"}) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(parse(std::string("V\n") + bad + "\n"), Util::Failure) << bad;
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Util::parse_state.position_stack.empty());
  }
}

TEST(IdsText, NamesWithSpacesTabsAndPunctuation) {
  auto t = parse("V\n1 Two  Words   \n2 A\tB\n3 Name.with-marks!#'/x\n4 _under\n");
  EXPECT_EQ(t->last_by_value(1)->name, "Two  Words");
  EXPECT_EQ(t->last_by_value(2)->name, "AB");  // a tab splits the name, words are joined
  EXPECT_EQ(t->last_by_value(3)->name, "Name.with-marks!#'/x");
  EXPECT_EQ(t->last_by_value(4)->name, "_under");
}

TEST(IdsText, ParameterLists) {
  auto t = parse(
      "IDS V1.0\n"
      "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
      "31 Spell(O:Target*,I:Spell*Spell)\n"
      "49 MoveViewPoint(P:Target*, I:ScrollSpeed*Scroll)\n"
      "100 NoArgs()\n"
      "101 Bare\n"
      "102 Odd(0:Thing*3:Hit Points*)\n"
      "103 NoStar(A:Action)\n");
  const auto& set = *t->last_by_value(30);
  EXPECT_EQ(set.name, "SetGlobal");
  ASSERT_EQ(set.args.size(), 3u);
  EXPECT_EQ(set.args[0].arg_type, Ids::arg_kind::String);
  EXPECT_EQ(set.args[0].arg_name, "Name");
  EXPECT_EQ(set.args[0].arg_file, "");
  EXPECT_EQ(set.args[2].arg_type, Ids::arg_kind::Integer);
  const auto& spell = *t->last_by_value(31);
  EXPECT_EQ(spell.args[0].arg_type, Ids::arg_kind::Object);
  EXPECT_EQ(spell.args[1].arg_file, "Spell");
  const auto& view = *t->last_by_value(49);
  EXPECT_EQ(view.args[0].arg_type, Ids::arg_kind::Point);
  EXPECT_EQ(view.args[1].arg_name, "ScrollSpeed");
  EXPECT_EQ(view.args[1].arg_file, "Scroll");
  EXPECT_TRUE(t->last_by_value(100)->args.empty());
  EXPECT_TRUE(t->last_by_value(101)->args.empty());
  // A number as the type counts as an object; parameters need no comma.
  const auto& odd = *t->last_by_value(102);
  ASSERT_EQ(odd.args.size(), 2u);
  EXPECT_EQ(odd.args[0].arg_type, Ids::arg_kind::Object);
  EXPECT_EQ(odd.args[0].arg_name, "Thing");
  EXPECT_EQ(odd.args[1].arg_type, Ids::arg_kind::Object);
  EXPECT_EQ(odd.args[1].arg_name, "Hit Points");
  const auto& nostar = *t->last_by_value(103);
  EXPECT_EQ(nostar.args[0].arg_type, Ids::arg_kind::Action);
  EXPECT_EQ(nostar.args[0].arg_name, "Action");
}

TEST(IdsText, TheTwoLexersOnAParenthesisedSuffix) {
  const std::string text = "IDS V1.0\n12 Cure Wounds(Light),Greater\n";
  // Main lexer: "(" starts a parameter list, and "Light" is no argument type.
  std::string out = failing_parse(text);
  EXPECT_NE(out.find("unknown argument type [Light]"), std::string::npos) << out;
  // Second lexer (Icewind Dale II tables): the name stays whole.
  auto t = parse(text, "SPELL", true);
  EXPECT_EQ(t->last_by_value(12)->name, "Cure Wounds(Light),Greater");
  // ACTION and TRIGGER keep the main lexer in every game.
  auto a = parse("IDS\n1 Attack(O:Target*)\n", "ACTION", true);
  EXPECT_EQ(a->last_by_value(1)->name, "Attack");
  EXPECT_EQ(a->last_by_value(1)->args.size(), 1u);
  // "!" is a name character of the main lexer only.
  EXPECT_EQ(parse("V\n1 A!B\n")->last_by_value(1)->name, "A!B");
  EXPECT_NE(failing_parse("V\n1 A!B\n", true).find("invalid character [!]"), std::string::npos);
}

TEST(IdsText, Comments) {
  auto t = parse("V\n/* a /* nested */ comment */ 1 One\t// trailing\n2 Two\n// at the end");
  EXPECT_EQ(t->entries().size(), 2u);
  EXPECT_EQ(t->last_by_value(1)->name, "One");
  EXPECT_EQ(t->last_by_value(2)->name, "Two");
  // "/" and " " are name characters: a comment after a name and a blank is
  // part of the name.
  EXPECT_EQ(parse("V\n1 One // x\n")->last_by_value(1)->name, "One // x");
}

TEST(IdsText, ErrorsAreReportedInTheTablesContext) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"V\n1 One\n/* open /* */", "unterminated comment"},
      {"V\n1 One\n2 $Two\n", "invalid character [$]"},
      {"V\n1 Bad(X:Thing*)\n", "unknown argument type [X]"},
      {"V\n1 Bad(o:Thing*)\n", "unknown argument type [o]"},
      {"V\n1 One ) \n", "syntax error"},
      {"V\nOne\tTwo\n", "syntax error"},
  };
  for (const Case& c : cases) {
    std::string out = failing_parse(c.text);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.text << "\n" << out;
    EXPECT_NE(out.find("[TEST]"), std::string::npos) << out;
  }
  // The position counts lines from the skipped first one.
  std::string out = failing_parse("V\n1 One\n\t2 $\n");
  EXPECT_NE(out.find("at line 3 column 10-10"), std::string::npos) << out;
}

TEST(IdsText, OneLeadingWordIsSkipped) {
  auto t = parse("IDS\nV1.0\t5 Five\n");
  EXPECT_EQ(t->last_by_value(5)->name, "Five");
  EXPECT_EQ(t->entries().size(), 1u);
}

TEST(IdsText, TypeNames) {
  EXPECT_STREQ(Ids::string_of_type(Ids::arg_kind::Object), "object");
  EXPECT_STREQ(Ids::string_of_type(Ids::arg_kind::Action), "action");
  EXPECT_STREQ(Ids::string_of_type(Ids::arg_kind::Point), "point");
  EXPECT_STREQ(Ids::string_of_type(Ids::arg_kind::String), "string");
  EXPECT_STREQ(Ids::string_of_type(Ids::arg_kind::Integer), "integer");
}

}  // namespace

namespace {

// The fixture tables are what the script tests rely on: every one parses, and
// the entries the tests name are there.
TEST(IdsText, FixtureTablesParse) {
  for (const auto& set : {Fixture::script_ids(), Fixture::iwd2_script_ids()}) {
    for (const Fixture::IdsFile& f : set) {
      testing::internal::CaptureStdout();
      auto t = Bcs::read_ids(f.name, f.text, false);
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out, "[" + f.name + ".IDS] parsed\n");
      EXPECT_FALSE(t->entries().empty()) << f.name;
    }
  }
  testing::internal::CaptureStdout();
  auto trigger = Bcs::read_ids("TRIGGER", Fixture::ids_text("TRIGGER"), false);
  auto action = Bcs::read_ids("ACTION", Fixture::ids_text("ACTION"), false);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(trigger->find_symbol("Global")->value, 0x400F);
  EXPECT_EQ(trigger->find_symbol("OR")->args.size(), 1u);
  EXPECT_EQ(action->find_symbol("SetGlobal")->value, 30);
  EXPECT_EQ(action->all_by_value(113).size(), 2u);
}

}  // namespace
