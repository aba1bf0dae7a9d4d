// BCS text: the reader (both object forms) and the writer.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "script/bcs.h"
#include "script/bcsparser.h"

namespace {

// Reads BCS text in a parse context of its own, as the driver does.
Bcs::script read(const std::string& text) {
  // Nothing is caught here: a refused text leaves as an exception, and the callers deal with it.
  return Util::parse_text_with("TEST.BCS", text, "parsing .bcs files",
                               [](Util::TokenStream& ts) { return Bcsparser::bcs_file(ts); });
}

struct Captured {
  Bcs::script script;
  std::string out;
};

// For texts that must be readable. Reports of recovered mistakes are kept in out, while
// failure_report serves the texts that must be refused.
Captured read_capturing(const std::string& text) {
  testing::internal::CaptureStdout();
  Bcs::script s = read(text);
  return {s, testing::internal::GetCapturedStdout()};
}

// EXPECT_THROW catches the exception, so the capture is always closed and the printed report can
// be returned. The empty position stack shows that the failed parse cleaned up after itself.
std::string failure_report(const std::string& text) {
  testing::internal::CaptureStdout();
  EXPECT_THROW(read(text), Util::Error) << text;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
  return out;
}

// Twelve numbers, seven specifiers and five identifiers, then the name. The writer puts no space
// before the closing OB, and the layout tests compare exact text, so this constant must not be
// tidied.
const std::string empty_short_object = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
// Thirteen numbers, as the subrace is added, followed by the rectangle, the name and two extra
// values. A rectangle of -1 in all four places means that none is given.
const std::string empty_long_object = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n";

// The specifiers all differ from each other, so two fields swapped by the reader or the writer
// cannot cancel out unnoticed.
Bcs::object sample_object() {
  Bcs::object o;
  o.ea = 255;
  o.general = 1;
  o.race = 2;
  o.subrace = 3;
  o.class_ = 4;
  o.specific = 5;
  o.gender = 6;
  o.alignment = 0x11;
  o.identifiers = {1, 18, 0, 0, 0};
  o.name = "Imoen";
  o.rect = {10, 20, 30, 40};
  o.extra1 = 7;
  o.extra2 = 8;
  return o;
}

// Mixes filled and default values: negative numbers, a string with a line break, an empty trigger,
// an empty action, a response without actions and a block with nothing in it.
Bcs::script sample_script() {
  Bcs::trigger t;
  t.trigger_id = 0x400F;
  t.negated = true;
  t.param1 = 3;
  t.param2 = -4;
  t.param3 = 5;
  t.string1 = "GLOBALfoo";
  t.string2 = "two\nlines";
  t.object = sample_object();
  Bcs::action a;
  a.action_id = 30;
  a.actor = sample_object();
  a.object2.name = "second";
  a.object3.identifiers[0] = 1;
  a.param1 = 1;
  a.point = {100, -200};
  a.param2 = 2;
  a.param3 = 3;
  a.string1 = "s1";
  a.string2 = "s2";
  Bcs::cr block{{t, Bcs::trigger{}}, {{80, {a, Bcs::action{}}}, {20, {}}}};
  return {block, Bcs::cr{}};
}

// Subrace, rect and extras exist only in the long form.
Bcs::object shortened(Bcs::object o) {
  // Puts in the values a reader gives to fields the short form does not have. The object is passed
  // by value, so the caller's copy keeps its own.
  o.subrace = 0;
  o.rect = {-1, -1, -1, -1};
  o.extra1 = o.extra2 = 0;
  return o;
}

// Empty text and an empty SC pair both read as no blocks. The writer always produces the pair, in
// either form.
TEST(BcsFormat, EmptyScripts) {
  EXPECT_TRUE(read_capturing("").script.empty());
  EXPECT_TRUE(read_capturing("SC SC").script.empty());
  EXPECT_TRUE(read_capturing("SC\n// nothing\nSC\n").script.empty());
  EXPECT_EQ(Bcs::bcs_text({}, false), "SC\nSC\n");
  EXPECT_EQ(Bcs::bcs_text({}, true), "SC\nSC\n");
}

TEST(BcsFormat, WriterLayoutShortForm) {
  Bcs::trigger t;
  t.trigger_id = 16399;
  t.param1 = 1;
  t.string1 = "GLOBALfoo";
  Bcs::action a;
  a.action_id = 30;
  a.param1 = 1;
  a.string1 = "GLOBALfoo";
  Bcs::script s = {{{t}, {{100, {a}}}}};
  EXPECT_EQ(Bcs::bcs_text(s, false), "SC\nCR\nCO\nTR\n16399 1 0 0 0 \"GLOBALfoo\" \"\" " + empty_short_object +
                                         "TR\nCO\nRS\nRE\n100AC\n30" + empty_short_object + empty_short_object +
                                         empty_short_object + "1 0 0 0 0\"GLOBALfoo\" \"\" AC\nRE\nRS\nCR\nSC\n");
}

TEST(BcsFormat, WriterLayoutLongForm) {
  Bcs::object o = sample_object();
  Bcs::trigger t;
  t.trigger_id = 1;
  t.object = o;
  Bcs::script s = {{{t}, {}}};
  EXPECT_EQ(Bcs::bcs_text(s, true),
            "SC\nCR\nCO\nTR\n1 0 0 0 0 \"\" \"\" OB\n255 1 2 3 5 6 17 4 1 18 0 0 0 [10.20.30.40] \"Imoen\" 7 8 OB\n"
            "TR\nCO\nRS\nRS\nCR\nSC\n");
  EXPECT_EQ(
      Bcs::bcs_text(s, false),
      "SC\nCR\nCO\nTR\n1 0 0 0 0 \"\" \"\" OB\n255 1 2 4 5 6 17 1 18 0 0 0 \"Imoen\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n");
}

// The long form must give back the script unchanged. For the short form the expected script is
// built by applying shortened to every object in it.
TEST(BcsFormat, RoundTripInBothForms) {
  Bcs::script s = sample_script();
  Bcs::script long_back = read_capturing(Bcs::bcs_text(s, true)).script;
  EXPECT_EQ(long_back, s);
  // The short form loses what only the long form carries, and nothing else.
  Bcs::script short_back = read_capturing(Bcs::bcs_text(s, false)).script;
  Bcs::script expected = s;
  for (Bcs::cr& b : expected) {
    for (Bcs::trigger& t : b.condition) t.object = shortened(t.object);
    for (Bcs::response& r : b.responses)
      for (Bcs::action& a : r.actions) {
        a.actor = shortened(a.actor);
        a.object2 = shortened(a.object2);
        a.object3 = shortened(a.object3);
      }
  }
  EXPECT_EQ(short_back, expected);
  // A short-form object written in the long form gets the absent values.
  EXPECT_EQ(read_capturing(Bcs::bcs_text(short_back, true)).script, expected);
}

// The form is decided for each object by its own numbers, so one file may mix them, and both empty
// objects read as equal.
TEST(BcsFormat, BothObjectFormsInOneFile) {
  std::string text = "SC\nCR\nCO\nTR\n1 0 0 0 0 \"\" \"\" " + empty_short_object + "TR\nTR\n2 0 0 0 0 \"\" \"\" " +
                     empty_long_object + "TR\nCO\nRS\nRS\nCR\nSC\n";
  Bcs::script s = read_capturing(text).script;
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].condition.size(), 2u);
  EXPECT_EQ(s[0].condition[0].object, Bcs::empty_object());
  EXPECT_EQ(s[0].condition[1].object, Bcs::empty_object());
}

TEST(BcsFormat, ShortTriggerAndFlags) {
  std::string head = "SC\nCR\nCO\nTR\n";
  std::string tail = "TR\nCO\nRS\nRS\nCR\nSC\n";
  Bcs::trigger t = read_capturing(head + "16 7 " + empty_short_object + tail).script.at(0).condition.at(0);
  EXPECT_EQ(t.trigger_id, 16);
  EXPECT_EQ(t.param1, 7);
  EXPECT_FALSE(t.negated);
  EXPECT_EQ(t.param2, 0);
  EXPECT_EQ(t.param3, 0);
  EXPECT_EQ(t.string1, "");
  EXPECT_EQ(t.string2, "");
  // Only a flags number of 1 negates; 2 reads as not negated and writes back as 0.
  Bcs::script s = read_capturing(head + "16 7 2 0 0 \"\" \"\" " + empty_short_object + tail).script;
  EXPECT_FALSE(s.at(0).condition.at(0).negated);
  EXPECT_NE(Bcs::bcs_text(s, false).find("16 7 0 0 0 "), std::string::npos);
  EXPECT_TRUE(
      read_capturing(head + "16 7 1 0 0 \"\" \"\" " + empty_short_object + tail).script.at(0).condition.at(0).negated);
}

// The action stops after four of its five numbers and has no strings. The reader reports this,
// sets param3 to 0 and carries on.
TEST(BcsFormat, ActionWithoutItsLastThreeValues) {
  std::string obj_a = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"first\"OB\n";
  std::string obj_b = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"second\"OB\n";
  Captured c = read_capturing("SC\nCR\nCO\nCO\nRS\nRE\n1AC\n7" + empty_short_object + obj_a + obj_b +
                              "1 2 3 4 AC\nRE\nRS\nCR\nSC\n");
  EXPECT_NE(c.out.find("non-optional ACTION parameter omitted, defaulting to 0"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("PARSE ERROR"), std::string::npos);
  const Bcs::action& a = c.script.at(0).responses.at(0).actions.at(0);
  EXPECT_EQ(a.param1, 1);
  // The numbers 1 2 3 4 are the first parameter, x, y and the second parameter, so the point is 2,
  // 3.
  EXPECT_EQ(a.point, (Bcs::point{2, 3}));
  EXPECT_EQ(a.param2, 4);
  EXPECT_EQ(a.param3, 0);
  // With its own strings absent, the action takes them from the names of its second and third
  // object.
  EXPECT_EQ(a.string1, "first");
  EXPECT_EQ(a.string2, "second");
  EXPECT_NE(c.out.find("[TEST.BCS] parsed"), std::string::npos);
}

// A string may run over a line end, and the break becomes part of its value.
TEST(BcsFormat, Strings) {
  std::string head = "SC\nCR\nCO\nTR\n1 0 0 0 0 ";
  std::string tail = empty_short_object + "TR\nCO\nRS\nRS\nCR\nSC\n";
  Bcs::trigger t = read_capturing(head + "\"two\nlines\" \"\" " + tail).script.at(0).condition.at(0);
  EXPECT_EQ(t.string1, "two\nlines");
  // A double quote is written unchanged, and then does not read back.
  t.string1 = "say \"hi\"";
  std::string text = Bcs::bcs_text({{{t}, {}}}, false);
  EXPECT_NE(text.find("\"say \"hi\"\""), std::string::npos);
  // The string ends at the first inner quote, so hi is left outside it as stray text.
  // failure_report makes the check itself, and its result is not needed.
  failure_report(text);
}

TEST(BcsFormat, Refusals) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"sc sc", "invalid keyword [sc]"},
      {"SC\nCR\nCO\nCOX", "invalid keyword [COX]"},
      {"SC $ SC", "invalid character [$]"},
      {"SC\n\"open SC\n", "invalid character [\"]"},
      {"SC /* open", "unterminated comment"},
      {"SC\nCR\nCO\nTR\n1 0 OB\n0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n", "OB list has 11 entries"},
      {"SC\nCR\nCO\nTR\n1 0 OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n",
       "OB list has 14 entries"},
      {"SC\nCR\nCO\nCO\nRS\nRS\nSC\n",
       "PARSE ERROR at line 7 column 1-2\nNear Text: SC\n\tsyntax error"},  // missing closing CR
      {"SC\nCR\nCO\nTR\n99999999999 0 " + empty_short_object + "TR\nCO\nRS\nRS\nCR\nSC\n", "32-bit"},
  };
  for (const Case& c : cases) {
    std::string out = failure_report(c.text);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.text << "\n" << out;
    EXPECT_NE(out.find("ERROR: parsing [TEST.BCS]"), std::string::npos) << out;
  }
}

// The class 4 has to move from its fourth place in the short form to the eighth, and a 0 for the
// absent subrace takes the gap.
TEST(BcsFormat, ShortObjectBecomesLongWithAbsentValues) {
  Bcs::object o = sample_object();
  Bcs::script s = {{{Bcs::trigger{1, false, 0, 0, "", "", shortened(o), 0}}, {}}};
  std::string long_text = Bcs::bcs_text(s, true);
  EXPECT_NE(long_text.find("255 1 2 0 5 6 17 4 1 18 0 0 0 [-1.-1.-1.-1] \"Imoen\" 0 0 OB"), std::string::npos)
      << long_text;
}

// Thirteen numbers are enough to make this the long form. The rectangle may be missing, and a
// single extra value goes to extra1.
TEST(BcsFormat, LongObjectWithFewExtras) {
  std::string text = "SC\nCR\nCO\nTR\n1 0 OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 \"n\" 5 OB\nTR\nCO\nRS\nRS\nCR\nSC\n";
  Bcs::object o = read_capturing(text).script.at(0).condition.at(0).object;
  EXPECT_EQ(o.extra1, 5);
  EXPECT_EQ(o.extra2, 0);
  EXPECT_EQ(o.name, "n");
}

}  // namespace

namespace {

// The list is counted to its end before it is refused, so the report can name the full million.
TEST(BcsFormat, HugeObjectListFailsCleanly) {
  std::string numbers;
  for (int i = 0; i < 1000000; ++i) numbers += "7 ";
  std::string out = failure_report("SC\nCR\nCO\nTR\n1 0 OB\n" + numbers + "\"\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n");
  EXPECT_NE(out.find("OB list has 1000000 entries"), std::string::npos);
}

}  // namespace

namespace {

// The length of an object list is judged when its closing OB is read, before
// anything after it is lexed.
TEST(BcsFormat, ObjectListReportStandsAtItsClosingKeyword) {
  const std::string eleven = "OB\n0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
  struct Case {
    std::string after;
  } cases[] = {{"TR\nCO\nRS\nRS\nCR\nSC\n"}, {"sc"}, {"$"}};
  for (const Case& c : cases) {
    std::string out = failure_report("SC\nCR\nCO\nTR\n1 0 " + eleven + c.after);
    EXPECT_NE(out.find("PARSE ERROR at line 6 column 25-26\nNear Text: OB\n\tOB list has 11 entries\n"),
              std::string::npos)
        << c.after << "\n"
        << out;
  }
}

}  // namespace
