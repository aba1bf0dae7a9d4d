// Dialogues printed as D, with and without a TRA file.
#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "dialog/dlg_emit.h"

using namespace Dlg;

namespace {

// The position of an entry in the list is its string number: the first pair answers to #0, the
// second to #1. Only the text and the sound name are filled in; the other fields keep their
// defaults.
Tlk::tlk make_table(std::vector<std::pair<std::string, std::string>> entries) {
  Tlk::tlk table;
  for (auto& [text, sound] : entries) {
    Tlk::tlk_string s;
    s.text = text;
    s.sound_name = sound;
    table.push_back(s);
  }
  return table;
}

transition to(Dlg::next n) { return make_transition(std::move(n)); }

// Builds a state whose text is string n of the table. The label is left empty because the printed
// state number comes from the position in d.states. A missing weight is not the same as weight 0,
// so the default is nullopt.
state say(int n, std::vector<transition> trans, std::string trigger = "", std::optional<int> weight = std::nullopt) {
  state s = make_state(Tlk_index{n}, "", std::move(trans));
  s.trigger = std::move(trigger);
  s.weight = weight;
  return s;
}

// Restores the switches after each test.
class EmitD : public ::testing::Test {
 protected:
  // links and tra_numbers are global and outlive a dialogue, so they are emptied before each test.
  // Without that, "// from:" lists and @ numbers would depend on which tests ran earlier. The
  // rewriter has to be put back after the options are reset, since the reset drops it.
  void SetUp() override {
    options = emit_options();
    options.rewrite = rewrite;
    links.from_table.clear();
    tra_numbers = tra_numbering();
  }
  // Prints into a fresh buffer with the fixture's current options, so a test changes a switch and
  // simply calls this again. A null tra keeps the texts as # references; a tra buffer turns them
  // into @ references and receives their lines. single limits the output to the state of that
  // number.
  std::string emit(const t& d, const Tlk::tlk& male, const Tlk::tlk* female = nullptr, Util::StringOut* tra = nullptr,
                   std::optional<int> single = std::nullopt) {
    Util::StringOut out;
    emit_d(d, "out.d", male, female, out, tra, single, options);
    return out.contents();
  }
  // Rewrites "Say(N)" into "Say(<reference>)": enough to see the callback used.
  action_rewriter rewrite = [](const std::string& action, const std::function<std::string(int)>& ref) {
    // Each round copies everything up to and including "Say(", then the reference for the number,
    // and resumes at the closing parenthesis, which the next copy picks up. With a callback that
    // answers "@3" for 6, "Say(6)" becomes "Say(@3)". Text without a "Say(" comes back unchanged.
    std::string out;
    std::size_t at = 0;
    for (std::size_t p; (p = action.find("Say(", at)) != std::string::npos;) {
      std::size_t close = action.find(')', p);
      out += action.substr(at, p + 4 - at);
      out += ref(std::stoi(action.substr(p + 4, close - p - 4)));
      at = close;
    }
    return out + action.substr(at);
  };
  emit_options options;
};

}  // namespace

TEST_F(EmitD, RealisticDialogue) {
  Tlk::tlk male = make_table({{"Greetings.", ""},
                              {"Who are you?", ""},
                              {"Farewell.", "FAREW1"},
                              {"I seek the temple.", ""},
                              {"Found the temple", ""},
                              {"Go north.", ""},
                              {"Thanks.", ""}});
  t d;
  d.name = "GUARD";
  transition ask = to(Absolute{"GUARD", 1});
  ask.reply = Tlk_index{1};
  ask.trigger = "Global(\"Met\",\"GLOBAL\",0)";
  // The action has a CRLF and a string number inside it, and the two runs below treat it
  // differently. Without a TRA it prints with a bare LF and keeps Say(6); with one the CRLF stays
  // and the number becomes a reference.
  ask.action = "SetGlobal(\"Met\",\"GLOBAL\",1)\r\nSay(6)";
  transition bye = to(Exit{});
  bye.reply = Tlk_index{2};
  // A target in another dialogue must print as EXTERN with its name, whereas the target inside
  // GUARD above prints as GOTO with the number alone.
  transition temple = to(Absolute{"PRIEST", 4});
  temple.reply = Tlk_index{3};
  temple.journal = std::make_pair(journal_kind::Solved, tlk_string(Tlk_index{4}));
  temple.flags = 512;
  d.states = {say(0, {ask, bye, temple}, "NumTimesTalkedTo(0)", 0), say(5, {to(Exit{})})};
  // Both links lead to state 1. The one added last is printed first, and the dialogue's own name
  // is left out, giving "WIFE:3.2 0.0". State 0 has no links and so gets an empty "// from:" list.
  links.from_table.add("GUARD", 1, {"GUARD", 0, 0});
  links.from_table.add("GUARD", 1, {"WIFE", 3, 2});

  std::string expected =
      "BEGIN ~GUARD~\n"
      "\nIF ~NumTimesTalkedTo(0)~ THEN BEGIN 0 // from:\n"
      "  SAY #0 /* ~Greetings.~ */\n"
      "  IF ~Global(\"Met\",\"GLOBAL\",0)~ THEN REPLY #1 /* ~Who are you?~ */ DO ~SetGlobal(\"Met\",\"GLOBAL\",1)\n"
      "Say(6)~ GOTO 1\n"
      "  IF ~~ THEN REPLY #2 /* ~Farewell.~ [FAREW1] */ EXIT\n"
      "  IF ~~ THEN REPLY #3 /* ~I seek the temple.~ */ SOLVED_JOURNAL #4 /* ~Found the temple~ */ FLAGS 512 EXTERN "
      "~PRIEST~ 4\n"
      "END\n"
      "\nIF ~~ THEN BEGIN 1 // from: WIFE:3.2 0.0\n"
      "  SAY #5 /* ~Go north.~ */\n"
      "  IF ~~ THEN EXIT\n"
      "END\n";
  EXPECT_EQ(emit(d, male), expected);

  // The same dialogue with its texts in a TRA file; action strings become references.
  Util::StringOut tra;
  // Numbers are handed out in the order the texts are met while printing. The action of the first
  // transition comes before the second reply, so string 6 gets @3 and string 2 gets @4.
  std::string with_tra = emit(d, male, nullptr, &tra);
  EXPECT_EQ(with_tra,
            "BEGIN ~GUARD~\n"
            "\nIF ~NumTimesTalkedTo(0)~ THEN BEGIN 0 // from:\n"
            "  SAY @1 /* ~Greetings.~ #0 */\n"
            "  IF ~Global(\"Met\",\"GLOBAL\",0)~ THEN REPLY @2 /* ~Who are you?~ #1 */ DO "
            "~SetGlobal(\"Met\",\"GLOBAL\",1)\r\nSay(@3)~ GOTO 1\n"
            "  IF ~~ THEN REPLY @4 /* ~Farewell.~ [FAREW1] #2 */ EXIT\n"
            "  IF ~~ THEN REPLY @5 /* ~I seek the temple.~ #3 */ SOLVED_JOURNAL @6 /* ~Found the temple~ #4 */ FLAGS "
            "512 EXTERN ~PRIEST~ 4\n"
            "END\n"
            "\nIF ~~ THEN BEGIN 1 // from: WIFE:3.2 0.0\n"
            "  SAY @7 /* ~Go north.~ #5 */\n"
            "  IF ~~ THEN EXIT\n"
            "END\n");
  EXPECT_EQ(tra.contents(),
            "// GUARD translation file\n"
            "@1   = ~Greetings.~\n"
            "@2   = ~Who are you?~\n"
            "@3   = ~Thanks.~\n"
            "@4   = ~Farewell.~ [FAREW1]\n"
            "@5   = ~I seek the temple.~\n"
            "@6   = ~Found the temple~\n"
            "@7   = ~Go north.~\n");
}

TEST_F(EmitD, FlagsAndComments) {
  Tlk::tlk male = make_table({{"a", ""}});
  t d;
  d.name = "X";
  d.flags = 1;
  // A state without transitions prints nothing between SAY and END. The same dialogue is printed
  // four times below, and each option set stays in force for the following calls.
  d.states = {say(0, {})};
  EXPECT_EQ(
      emit(d, male),
      "BEGIN ~X~ 1 // non-zero flags may indicate non-pausing dialogue\n\nIF ~~ THEN BEGIN 0 // from:\n  SAY #0 /* ~a~ "
      "*/\nEND\n");
  options.comments = false;
  EXPECT_EQ(emit(d, male), "BEGIN ~X~ 1\n\nIF ~~ THEN BEGIN 0\n  SAY #0\nEND\n");
  options.emit_text = true;
  EXPECT_EQ(emit(d, male), "BEGIN ~X~ 1\n\nIF ~~ THEN BEGIN 0\n  SAY ~a~\nEND\n");
  options.comments = true;
  options.from_comments = false;
  EXPECT_EQ(
      emit(d, male),
      "BEGIN ~X~ 1 // non-zero flags may indicate non-pausing dialogue\n\nIF ~~ THEN BEGIN 0\n  SAY ~a~ /* #0 */\nEND\n");
}

TEST_F(EmitD, Weights) {
  Tlk::tlk male = make_table({{"a", ""}});
  t trivial;
  trivial.name = "T";
  // The weights 0, 1, 1, 2 never fall from one state to the next, so they say nothing beyond the
  // order of the states. No WEIGHT is printed then, equal neighbours included.
  trivial.states = {say(0, {}, "A()", 0), say(0, {}, "B()", 1), say(0, {}, "C()", 1), say(0, {}, "D()", 2)};
  std::string out = emit(trivial, male);
  EXPECT_EQ(out.find("WEIGHT"), std::string::npos) << out;

  t mixed;
  mixed.name = "M";
  // The weights fall from 2 to 1, so state 1 is tried before state 0 and WEIGHT has to be written.
  // State 2 has the lowest weight but no trigger, so it prints no WEIGHT and is not named in the
  // comment of state 0.
  mixed.states = {say(0, {}, "A()", 2), say(0, {}, "B()", 1), say(0, {}, "", 0)};
  EXPECT_EQ(emit(mixed, male),
            "BEGIN ~M~\n"
            "//////////////////////////////////////////////////\n"
            "// WARNING: this file contains non-trivial WEIGHTs\n"
            "//////////////////////////////////////////////////\n"
            "\nIF WEIGHT #2 /* Triggers after states #: 1 even though they appear after this state */\n"
            "~A()~ THEN BEGIN 0 // from:\n  SAY #0 /* ~a~ */\nEND\n"
            "\nIF WEIGHT #1 ~B()~ THEN BEGIN 1 // from:\n  SAY #0 /* ~a~ */\nEND\n"
            "\nIF ~~ THEN BEGIN 2 // from:\n  SAY #0 /* ~a~ */\nEND\n");
  // Turning comments off removes the warning banner and the note about the order, but WEIGHT #2
  // itself must remain because it is part of the dialogue's meaning.
  options.comments = false;
  std::string quiet = emit(mixed, male);
  EXPECT_EQ(quiet.find("WARNING"), std::string::npos);
  EXPECT_NE(quiet.find("IF WEIGHT #2 ~A()~ THEN BEGIN 0\n"), std::string::npos) << quiet;
}

TEST_F(EmitD, MaleAndFemaleTextsAndInvalidNumbers) {
  Tlk::tlk male = make_table({{"He", ""}, {"Same", "S1"}});
  Tlk::tlk female = make_table({{"She", ""}, {"Same", "S1"}});
  t d;
  d.name = "F";
  // The three states cover a pair that differs, a pair that is equal and is therefore printed
  // once, and number 7, which lies past the two entries of the table. The last still prints its
  // number, with a note in place of the text.
  d.states = {say(0, {}), say(1, {}), say(7, {})};
  std::string out = emit(d, male, &female);
  EXPECT_NE(out.find("SAY #0 /* ~He~ ~She~ */"), std::string::npos) << out;
  EXPECT_NE(out.find("SAY #1 /* ~Same~ [S1] */"), std::string::npos) << out;
  EXPECT_NE(out.find("SAY #7 /* <Invalid Strref 7> */"), std::string::npos) << out;
  Util::StringOut tra;
  // With emit_transref the TRA lines hold the string numbers as their values and move the texts
  // into comments. The invalid number 7 gets a line in the same way.
  options.emit_transref = true;
  emit(d, male, &female, &tra);
  EXPECT_EQ(
      tra.contents(),
      "// F translation file\n@1   = #0 /* ~He~ ~She~ */\n@2   = #1 /* ~Same~ [S1] */\n@3   = #7 /* <Invalid Strref 7> */\n");
}

TEST_F(EmitD, OneTraLineForATextUsedTwiceAcrossDialogues) {
  Tlk::tlk male = make_table({{"Hi", ""}, {"Hi", ""}, {"Bye", ""}});
  t first, second;
  first.name = "ONE";
  // Both states say string 0, and the second dialogue starts with string 1, which has a different
  // number but the same text. Sharing goes by text, so all three use @1. TWO's own TRA then starts
  // at @2, because the numbering carries on from one dialogue to the next.
  first.states = {say(0, {}), say(0, {})};
  second.name = "TWO";
  second.states = {say(1, {}), say(2, {})};
  Util::StringOut tra1, tra2;
  std::string d1 = emit(first, male, nullptr, &tra1);
  std::string d2 = emit(second, male, nullptr, &tra2);
  EXPECT_EQ(tra1.contents(), "// ONE translation file\n@1   = ~Hi~\n");
  EXPECT_EQ(tra2.contents(), "// TWO translation file\n@2   = ~Bye~\n");
  EXPECT_NE(d2.find("SAY @1 /* ~Hi~ #1 */"), std::string::npos) << d2;
}

TEST_F(EmitD, UnresolvedFormsFail) {
  Tlk::tlk male = make_table({{"a", ""}});
  t d;
  d.name = "U";
  d.states = {say(0, {to(Symbolic{"U", "x"})})};
  // EXPECT_THROW checks only the type, so the inner handler compares the message and then throws
  // the failure on for the outer check to see.
  EXPECT_THROW(
      {
        try {
          emit(d, male);
        } catch (const Util::Failure& f) {
          EXPECT_EQ(f.message(), "emit_d : symbolic next");
          throw;
        }
      },
      Util::Failure);
  // A literal text in SAY has no string number yet, so printing must fail here as well. The test
  // replaces the states to get past the symbolic target that failed first.
  d.states = {make_state(local_string("lit"), "0", {})};
  try {
    emit(d, male);
    FAIL();
  } catch (const Util::Failure& f) {
    EXPECT_EQ(f.message(), "emit_d:ts: lse");
  }
}

TEST_F(EmitD, CodeTextSubstitutesAndBreaksLines) {
  Tlk::tlk male = make_table({{"a", ""}});
  t d;
  d.name = "C";
  transition tr = to(Exit{});
  // Two effects meet in this action: NAME1 is replaced by 8, and the blanks, the tab and the CRLF
  // between the two calls shrink to one LF. In the trigger below, the spaces on both sides of the
  // line break go too.
  tr.action = "SetGlobal(\"x\",\"LOCALS\",NAME1)  \t\r\nKill(Myself)";
  d.states = {say(0, {tr}, "A() \n B()")};
  // The run substitutes the installer's variables and named offsets (NAME1 is 8).
  options.substitute = [](std::string_view text) {
    std::string s(text);
    std::size_t at = s.find("NAME1");
    return at == std::string::npos ? s : s.replace(at, 5, "8");
  };
  std::string out = emit(d, male);
  EXPECT_NE(out.find("IF ~A()\nB()~ THEN BEGIN 0"), std::string::npos) << out;
  EXPECT_NE(out.find("DO ~SetGlobal(\"x\",\"LOCALS\",8)\nKill(Myself)~ EXIT"), std::string::npos) << out;
}

TEST_F(EmitD, SingleStatesAndReplace) {
  Tlk::tlk male = make_table({{"a", ""}, {"b", ""}});
  t first, second;
  first.name = second.name = "R";
  first.states = {say(0, {}), say(0, {})};
  second.states = {say(0, {}), say(1, {})};
  options.comments = false;
  // Asking for a single state prints that state without the BEGIN line of the dialogue, and it
  // keeps its own number, 1.
  EXPECT_EQ(emit(second, male, nullptr, nullptr, 1), "\nIF ~~ THEN BEGIN 1\n  SAY #1\nEND\n");
  Util::StringOut out;
  // State 0 is equal in both dialogues and is left out, so only state 1, whose string changed from
  // #0 to #1, stands between REPLACE and END.
  emit_replace(first, second, male, nullptr, out, options);
  EXPECT_EQ(out.contents(), "REPLACE ~R~\n\n\nIF ~~ THEN BEGIN 1\n  SAY #1\nEND\n\nEND\n");
  // REPLACE can only stand for states that exist on both sides. With one state left against two,
  // the call must throw.
  second.states.pop_back();
  Util::StringOut out2;
  EXPECT_THROW(emit_replace(first, second, male, nullptr, out2, options), Util::Failure);
}

// Entries that share a male text but not a female one keep their own TRA lines.
TEST_F(EmitD, TraLinesKeepDifferentFemaleTexts) {
  // Numbers 0 and 2 agree in both texts and share @1. Number 1 has another female text and gets
  // @2. Number 3 has the same text for both, so it gets @3 with the text written once.
  Tlk::tlk male = make_table({{"Hi", ""}, {"Hi", ""}, {"Hi", ""}, {"Hi", ""}});
  Tlk::tlk female = make_table({{"Hi there", ""}, {"Hello", ""}, {"Hi there", ""}, {"Hi", ""}});
  t d;
  d.name = "G";
  d.states = {say(0, {}), say(1, {}), say(2, {}), say(3, {})};
  Util::StringOut tra;
  std::string out = emit(d, male, &female, &tra);
  EXPECT_EQ(tra.contents(), "// G translation file\n@1   = ~Hi~ ~Hi there~\n@2   = ~Hi~ ~Hello~\n@3   = ~Hi~\n");
  // The comments in the D show the male text alone, so the four states look alike there and only
  // the @ and # numbers tell them apart.
  for (const char* ref :
       {"SAY @1 /* ~Hi~ #0 */", "SAY @2 /* ~Hi~ #1 */", "SAY @1 /* ~Hi~ #2 */", "SAY @3 /* ~Hi~ #3 */"})
    EXPECT_NE(out.find(ref), std::string::npos) << ref << "\n" << out;
}

// Texts inside comments can neither end nor nest them; a code text holding a
// tilde is written between double quotes, and one holding a double quote too
// cannot be written at all.
TEST_F(EmitD, TextsDCannotMisread) {
  Tlk::tlk male = make_table({{"a */ b /* c", ""}, {"d ~e~", ""}, {"both ~ and \"", ""}});
  t d;
  d.name = "H";
  transition tr = to(Exit{});
  // The blank after the closing parenthesis becomes a line break, which puts the // on a line of
  // its own. The tilde inside forces double quotes around the trigger.
  tr.trigger = "See(Player1) // ~";
  tr.reply = Tlk_index{1};
  d.states = {say(0, {tr})};
  std::string out = emit(d, male);
  EXPECT_NE(out.find("SAY #0 /* ~a * / b / * c~ */"), std::string::npos) << out;
  EXPECT_NE(out.find("IF \"See(Player1)\n// ~\" THEN REPLY #1 /* ~d ~e~~ */ EXIT"), std::string::npos) << out;

  Util::StringOut tra;
  std::string with_tra = emit(d, male, nullptr, &tra);
  // A TRA value is not inside a comment, so its comment marks stay as they are, while the copy of
  // the same text in the D gets them split by a blank. The text with tildes switches to double
  // quotes here, though its comment copy keeps the tildes.
  EXPECT_EQ(tra.contents(), "// H translation file\n@1   = ~a */ b /* c~\n@2   = \"d ~e~\"\n");
  EXPECT_NE(with_tra.find("SAY @1 /* ~a * / b / * c~ #0 */"), std::string::npos) << with_tra;

  options.emit_text = true;
  EXPECT_NE(emit(d, male).find("REPLY \"d ~e~\" /* #1 */"), std::string::npos);

  options.emit_text = false;
  auto both = [](const std::string& culprit) {
    return "cannot write [" + culprit + "] in D: it holds both a tilde and a double quote";
  };
  // Each case damages a copy of the valid dialogue in one place: an action, a trigger or a reply.
  // The culprit is the text that the message must quote in full.
  struct Case {
    std::function<void(t&)> damage;
    std::string culprit;
  };
  const std::vector<Case> cases = {
      {[](t& x) { x.states[0].trans[0].action = "SetGlobal(\"a~\",\"GLOBAL\",1)"; }, "SetGlobal(\"a~\",\"GLOBAL\",1)"},
      {[](t& x) { x.states[0].trigger = "Global(\"~\",\"LOCALS\",0)"; }, "Global(\"~\",\"LOCALS\",0)"},
      {[](t& x) { x.states[0].trans[0].reply = Tlk_index{2}; }, "both ~ and \""},
  };
  for (const Case& c : cases) {
    t broken = d;
    c.damage(broken);
    // The TRA buffer matters for the reply case: with it the text of string 2 has to be written as
    // a delimited value, where a plain # reference would show it only in a comment.
    Util::StringOut tra_out;
    try {
      // Google Test allows one stdout capture at a time, so both the normal path and the handler
      // must end it before the next case starts another.
      testing::internal::CaptureStdout();
      emit(broken, male, nullptr, &tra_out);
      testing::internal::GetCapturedStdout();
      ADD_FAILURE() << c.culprit << " was written";
    } catch (const Util::Failure& e) {
      std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_EQ(e.message(), both(c.culprit));
      EXPECT_NE(printed.find("ERROR: problem emitting state 0: "), std::string::npos) << printed;
    }
  }
}

// A dialogue that fails writes no TRA file, so the numbers it gave are given
// again: a later dialogue's reference always has its line.
TEST_F(EmitD, AFailedDialogueGivesBackItsTranslationNumbers) {
  Tlk::tlk male = make_table({{"kept", ""}, {"both ~ and \"", ""}});
  t failing, later;
  failing.name = "FAILS";
  // State 0 takes @1 for "kept" before state 1 fails on a text that cannot be delimited. If @1
  // stayed taken, LATER would print a reference to it while its own TRA lacked the line.
  failing.states = {say(0, {}), say(1, {})};
  later.name = "LATER";
  later.states = {say(0, {})};
  Util::StringOut lost, tra;
  testing::internal::CaptureStdout();
  EXPECT_THROW(emit(failing, male, nullptr, &lost), Util::Failure);
  testing::internal::GetCapturedStdout();
  std::string d = emit(later, male, nullptr, &tra);
  EXPECT_EQ(tra.contents(), "// LATER translation file\n@1   = ~kept~\n");
  EXPECT_NE(d.find("SAY @1 /* ~kept~ #0 */"), std::string::npos) << d;
}
