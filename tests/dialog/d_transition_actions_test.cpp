// The actions on chosen transitions of a dialogue (ADD_TRANS_ACTION,
// REPLACE_TRANS_ACTION, REPLACE_TRANS_TRIGGER, ALTER_TRANS, ADD_TRANS_TRIGGER
// with DO): what each does to the compiled dialogue read back from its DLG
// bytes, the states and transitions they skip with a warning, and the
// failures of their grammar.
#include <gtest/gtest.h>

#include <functional>

#include "d_test_game.h"

#include "base/error.h"
#include "base/output.h"
#include "dialog/dlg.h"

using namespace Dlg;

namespace {

// Compiles short D texts against a small dialogue FOO and checks the result after writing it to
// DLG bytes and loading those again, so that both the change and its stored form are covered.
// compiled drives this: it clears the last compilation, queues the text, compiles and reads FOO
// back. Most tests are tables that run it once per case and compare the lists taken by triggers
// and actions. parse_failure stops at the parsing step, for texts the grammar refuses. The work
// goes through the global game and compiler state that DGame resets.
bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

using Texts = std::vector<std::optional<std::string>>;

// FOO: state 0 (state trigger S()) with three transitions: t0 trigger A(),
// t1 action Old(), t2 neither; state 1 with one transition (reply 100, trigger
// B()); state 2 with none. Every transition ends the dialogue.
std::string foo_dlg() {
  // In the DLG format the flag bits say which fields of a transition hold something, so each text
  // or reply is set together with its bit. The mix is deliberate: t0 and t1 show what happens to a
  // text that exists, and t2 what happens where there is none.
  Fixture::DlgFile f;
  f.state_triggers = {"S()"};
  f.states.resize(3);
  // An index into state_triggers, not a text of its own.
  f.states[0].trigger_index = 0;
  Fixture::DlgTransition t0, t1, t2, t3;
  t0.flags = DialogTest::dlg_exit | DialogTest::dlg_trigger;
  t0.trigger = "A()";
  t1.flags = DialogTest::dlg_exit | DialogTest::dlg_action;
  t1.action = "Old()";
  t2.flags = DialogTest::dlg_exit;
  t3.flags = DialogTest::dlg_exit | DialogTest::dlg_trigger | DialogTest::dlg_reply;
  t3.trigger = "B()";
  t3.reply = 100;
  f.states[0].transitions = {t0, t1, t2};
  f.states[1].transitions = {t3};
  return Fixture::dlg(f);
}

class DTransitionActions : public DialogTest::DGame {
 protected:
  // The base class goes first: it resets the compiler and makes the temporary folder the game's
  // search path, which is where the compiler finds FOO once an action names it.
  void SetUp() override {
    DGame::SetUp();
    add_dlg("FOO", foo_dlg());
  }

  // The compiled dialogue as its DLG bytes read it back.
  Dlg::t read_back(const std::string& name) {
    // Saves a copy, so the compiler's own dialogue stays as it was. Reading the bytes back means
    // that expectations are about the stored form: targets come back as Absolute state numbers
    // instead of labels. dialogue throws when the compilation did not load that name.
    Dlg::t d = dialogue(name);
    Util::StringOut bytes(false);
    Dlg::save_dlg(d, bytes);
    return Dlg::load_dlg(name, bytes.contents());
  }

  // Compiles one D text against a fresh FOO; gives FOO read back and the messages.
  Dlg::t compiled(const std::string& d, std::string* messages = nullptr) {
    // Drops the dialogues and actions of the case before. Without this the next case would start
    // from an already changed FOO, and the expected values in the tables hold for the fresh one.
    Dc::clear_compilation();
    queue(d);
    std::string out = compile();
    if (messages) *messages = out;
    return read_back("FOO");
  }

  // The parse of a D text that fails; gives the printed reports and the error text.
  std::pair<std::string, std::string> parse_failure(const std::string& d) {
    // A text that parses after all is recorded as a failure but does not end the test, so the rest
    // of the table still runs. The position stack is checked here as well, since a parse that
    // throws must not leave entries for the next one.
    DialogTest::CaptureStdout out;
    std::string error;
    try {
      Util::parse_text_with("bad.d", d, "parsing .d files", Dparser::d_file);
      ADD_FAILURE() << "parsed: " << d;
    } catch (const std::exception& e) {
      error = Util::error_text(e);
    }
    EXPECT_TRUE(Util::parse_state.position_stack.empty());
    return {out.finish(), error};
  }
};

// Gives one entry per transition, empty where there is no action, so comparing the lists also
// checks the number and order of transitions.
Texts actions(const Dlg::state& s) {
  Texts out;
  for (const transition& t : s.trans) out.push_back(t.action);
  return out;
}

Texts triggers(const Dlg::state& s) {
  Texts out;
  for (const transition& t : s.trans) out.push_back(t.trigger);
  return out;
}

// In a Texts list, {none} means one transition without a text; an empty list would mean no
// transitions.
const std::optional<std::string> none;

}  // namespace

// The first BEGIN list picks states and the second transitions, and an empty list means different
// things in them: no states in the first, the whole state in the second. A new action goes behind
// an existing one on a line of its own, so Old() becomes Old() CR LF New(). Numbers may come in
// any order, and a missing one is skipped without stopping the numbers after it.
TEST_F(DTransitionActions, AddTransActionAddsToTheChosenTransitionsActions) {
  struct Case {
    std::string d;
    Texts state0, state1;
    std::string warning;  // printed, when not empty
  } cases[] = {
      // An empty transition list reaches every transition.
      {"ADD_TRANS_ACTION foo BEGIN 0 END BEGIN END ~New()~", {"New()", "Old()\r\nNew()", "New()"}, {none}, ""},
      {"ADD_TRANS_ACTION foo BEGIN 0 END BEGIN 1 END ~New()~", {none, "Old()\r\nNew()", none}, {none}, ""},
      {"ADD_TRANS_ACTION foo BEGIN 0 END BEGIN 2 0 END ~New()~", {"New()", "Old()", "New()"}, {none}, ""},
      {"ADD_TRANS_ACTION foo BEGIN 1 0 END BEGIN 0 END ~New()~", {"New()", "Old()", none}, {"New()"}, ""},
      {"ADD_TRANS_ACTION foo BEGIN END BEGIN END ~New()~", {none, "Old()", none}, {none}, ""},
      // The transition numbers count in the state as it is when the action applies.
      {"EXTEND_TOP foo 0 IF ~~ THEN EXIT END ADD_TRANS_ACTION foo BEGIN 0 END BEGIN 0 END ~New()~",
       {"New()", none, "Old()", none},
       {none},
       ""},
      // What does not exist is skipped, and only that.
      {"ADD_TRANS_ACTION foo BEGIN 7 0 END BEGIN 1 END ~New()~",
       {none, "Old()\r\nNew()", none},
       {none},
       "WARNING: ADD_TRANS_ACTION: [FOO] has no state 7, SKIPPED\n"},
      {"ADD_TRANS_ACTION foo BEGIN 0 1 END BEGIN 3 2 END ~New()~",
       {none, "Old()", "New()"},
       {none},
       "WARNING: ADD_TRANS_ACTION: [FOO] state 0 has no transition 3, SKIPPED\n"},
      {"ADD_TRANS_ACTION foo BEGIN 2 END BEGIN 0 END ~New()~",
       {none, "Old()", none},
       {none},
       "WARNING: ADD_TRANS_ACTION: [FOO] state 2 has no transition 0, SKIPPED\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    Dlg::t foo = compiled(c.d, &out);
    EXPECT_EQ(actions(foo.states[0]), c.state0) << c.d;
    EXPECT_EQ(actions(foo.states[1]), c.state1) << c.d;
    // Ties the presence of a warning to the table in both directions. The check below cannot
    // notice an unwanted warning, because an empty text is found in any output.
    EXPECT_EQ(has(out, "SKIPPED"), !c.warning.empty()) << c.d << "\n" << out;
    // A case lists one warning even if it skips more. With states 0 1 and transitions 3 2, state 1
    // lacks both numbers too, as it has a single transition.
    EXPECT_TRUE(has(out, c.warning)) << c.d << "\n" << out;
  }
}

// Groups are written \( \) and plain parentheses are literal: \([AB]\)() matches A() with A as
// group 1, and X\1() turns it into XA(). In the last case [a-z] hits l and d but not the capital
// O, so Old() becomes O__(). The pattern .* could match an empty text, which is why it is tried on
// transitions without an action: they must not gain one.
TEST_F(DTransitionActions, ReplaceTransActionAndTriggerChangeOnlyTheChosenTexts) {
  struct Case {
    std::string d;
    Texts triggers0, actions0;
    std::string state_trigger0;
    Texts triggers1;
  } cases[] = {
      {"REPLACE_TRANS_ACTION foo BEGIN 0 END BEGIN END ~Old~ ~Neu~",
       {"A()", none, none},
       {none, "Neu()", none},
       "S()",
       {"B()"}},
      // A chosen transition without an action stays without one.
      {"REPLACE_TRANS_ACTION foo BEGIN 0 END BEGIN 0 2 END ~.*~ ~X()~",
       {"A()", none, none},
       {none, "Old()", none},
       "S()",
       {"B()"}},
      {"REPLACE_TRANS_TRIGGER foo BEGIN 0 1 END BEGIN END ~\\([AB]\\)()~ ~X\\1()~",
       {"XA()", none, none},
       {none, "Old()", none},
       "S()",
       {"XB()"}},
      // The state triggers are not transition triggers.
      {"REPLACE_TRANS_TRIGGER foo BEGIN 0 END BEGIN END ~S~ ~X~",
       {"A()", none, none},
       {none, "Old()", none},
       "S()",
       {"B()"}},
      {"REPLACE_TRANS_TRIGGER foo BEGIN 1 END BEGIN 0 END ~B~ ~C~",
       {"A()", none, none},
       {none, "Old()", none},
       "S()",
       {"C()"}},
      // Every match is replaced.
      {"REPLACE_TRANS_ACTION foo BEGIN 0 END BEGIN 1 END ~[a-z]~ ~_~",
       {"A()", none, none},
       {none, "O__()", none},
       "S()",
       {"B()"}},
  };
  for (const Case& c : cases) {
    Dlg::t foo = compiled(c.d);
    // Triggers, actions and the state trigger are compared in each case, so an action that reaches
    // into the wrong kind of text is caught too.
    EXPECT_EQ(triggers(foo.states[0]), c.triggers0) << c.d;
    EXPECT_EQ(actions(foo.states[0]), c.actions0) << c.d;
    EXPECT_EQ(foo.states[0].trigger, c.state_trigger0) << c.d;
    EXPECT_EQ(triggers(foo.states[1]), c.triggers1) << c.d;
  }
  // Both actions of this text miss their target, and both warnings must appear: a skip does not
  // keep later actions from running.
  std::string out;
  compiled(
      "REPLACE_TRANS_TRIGGER foo BEGIN 5 END BEGIN END ~A~ ~B~ REPLACE_TRANS_ACTION foo BEGIN 0 END BEGIN 9 END ~A~ ~B~",
      &out);
  EXPECT_TRUE(has(out, "WARNING: REPLACE_TRANS_TRIGGER: [FOO] has no state 5, SKIPPED\n")) << out;
  EXPECT_TRUE(has(out, "WARNING: REPLACE_TRANS_ACTION: [FOO] state 0 has no transition 9, SKIPPED\n")) << out;
}

TEST_F(DTransitionActions, AlterTransChangesEachChosenTransitionInOrder) {
  // Added once ahead of the loop, although each case clears the compilation: translations have to
  // outlast clear_compilation for the @5 and @-5 cases to work. They stand for strings 2 and 1 of
  // the game's table.
  Dc::add_trans_strings({{5, tlk_string(Tlk_index{2})}, {-5, tlk_string(Tlk_index{1})}});
  // FOO's state 0 as it was read: t0 with trigger A(), t1 with action Old(), t2 bare.
  auto base = [](int i) {
    transition t = make_transition(Exit{});
    if (i == 0) t.trigger = "A()";
    if (i == 1) t.action = "Old()";
    return t;
  };
  using Change = std::function<void(transition&)>;
  // Captures the number by value, because the change is applied long after this call has returned.
  auto reply = [](int n) { return Change([n](transition& t) { t.reply = Tlk_index{n}; }); };
  // The string is fixed at 9, as each journal case writes #9 and differs in the kind alone.
  auto journal = [](journal_kind k) {
    return Change([k](transition& t) { t.journal = std::make_pair(k, tlk_string(Tlk_index{9})); });
  };
  // The expected transition is the original one from base with change applied to it. An empty
  // change therefore says that the pairs cancel out: on the bare t2, setting an action and then
  // clearing it with ~~ must leave nothing behind. Pairs run from left to right, and the names are
  // accepted in any mix of case.
  struct Case {
    std::string changes;
    int transition;  // of state 0; all three are chosen
    Change change;   // what becomes of it
  } cases[] = {
      // Code texts are checked and printed back as in a transition (and stored with CR LF).
      {"~TRIGGER~ ~True()~", 0, [](transition& t) { t.trigger = "True()\r\n"; }},
      {"~TRIGGER~ ~~", 0, [](transition& t) { t.trigger.reset(); }},
      {"~Action~ ~~", 1, [](transition& t) { t.action.reset(); }},
      {"~action~ ~New()~", 1, [](transition& t) { t.action = "New()"; }},
      {"~ACTION~ ~A()~ ~ACTION~ ~~", 2, [](transition&) {}},
      {"~REPLY~ ~#7~", 2, reply(7)},
      {"~REPLY~ ~@5~", 2, reply(2)},
      {"~REPLY~ ~@-5~", 2, reply(1)},
      {"~REPLY~ ~two~", 0, reply(2)},        // a literal the string table holds
      {"~REPLY~ ~new words~", 2, reply(3)},  // a new string after the three
      {"~REPLY~ ~#7~ ~REPLY~ ~~", 2, [](transition&) {}},
      {"~JOURNAL~ ~#9~", 2, journal(journal_kind::Normal)},
      {"~SOLVED_JOURNAL~ ~#9~", 2, journal(journal_kind::Solved)},
      {"~UNSOLVED_JOURNAL~ ~#9~", 1, journal(journal_kind::Unsolved)},
      {"~JOURNAL~ ~#9~ ~UNSOLVED_JOURNAL~ ~~", 2, [](transition&) {}},
      {"~FLAGS~ ~512~", 2, [](transition& t) { t.flags = 512; }},
      {"~EPILOGUE~ ~GOTO 1~", 2,
       [](transition& t) {
         t.next = Absolute{"FOO", 1};
       }},
      {"~epilogue~ ~extern BAR 4~", 0,
       [](transition& t) {
         // The test's folder holds no BAR dialogue. A numeric label still becomes state 4 of it,
         // without the dialogue being looked at.
         t.next = Absolute{"BAR", 4};
       }},
      {"~EPILOGUE~ ~GOTO 1~ ~EPILOGUE~ ~EXIT~", 2, [](transition&) {}},
      {"~TRIGGER~ ~X()~ ~REPLY~ ~#4~ ~FLAGS~ ~1024~", 1,
       [](transition& t) {
         // Three pairs in one list change three separate parts; the old action of t1 is not
         // mentioned and has to survive.
         t.trigger = "X()";
         t.reply = Tlk_index{4};
         t.flags = 1024;
       }},
  };
  for (const Case& c : cases) {
    // The empty second list picks the three transitions of state 0, but each case looks at just
    // the one its row names.
    Dlg::t foo = compiled("ALTER_TRANS foo BEGIN 0 END BEGIN END BEGIN " + c.changes + " END");
    transition expected = base(c.transition);
    c.change(expected);
    EXPECT_EQ(foo.states[0].trans.at(static_cast<std::size_t>(c.transition)), expected) << c.changes;
  }
}

TEST_F(DTransitionActions, AlterTransEpilogueExitEndsTheDialogue) {
  // State 1's transition leads on; it is made to end the dialogue, and only it.
  queue(
      "APPEND foo IF ~~ THEN BEGIN more SAY ~m~ IF ~~ THEN GOTO 0 IF ~~ THEN GOTO 1 END END\n"
      "ALTER_TRANS foo BEGIN more END BEGIN 1 END BEGIN ~EPILOGUE~ ~EXIT~ END\n");
  compile();
  Dlg::t foo = read_back("FOO");
  // FOO starts with states 0 to 2, so the appended one is state 3. ALTER_TRANS finds it by its
  // label, more, which works because the APPEND comes earlier in the same text.
  ASSERT_EQ(foo.states.size(), 4u);
  ASSERT_EQ(foo.states[3].trans.size(), 2u);
  // The neighbour keeps its target, and GOTO 0 comes back as a state number after the trip through
  // the DLG bytes.
  EXPECT_EQ(foo.states[3].trans[0].next, next(Absolute{"FOO", 0}));
  EXPECT_EQ(foo.states[3].trans[1].next, next(Exit{}));
}

// States 4 1 are combined with transitions 0 1. State 4 is missing and state 1 has just transition
// 0, so a single pair is left to change: X() lands there, and the unlisted state 0 keeps its
// texts.
TEST_F(DTransitionActions, AlterTransSkipsWhatDoesNotExist) {
  std::string out;
  Dlg::t foo = compiled("ALTER_TRANS foo BEGIN 4 1 END BEGIN 0 1 END BEGIN ~ACTION~ ~X()~ END", &out);
  EXPECT_TRUE(has(out, "WARNING: ALTER_TRANS: [FOO] has no state 4, SKIPPED\n")) << out;
  EXPECT_TRUE(has(out, "WARNING: ALTER_TRANS: [FOO] state 1 has no transition 1, SKIPPED\n")) << out;
  EXPECT_EQ(actions(foo.states[1]), (Texts{"X()"}));
  EXPECT_EQ(actions(foo.states[0]), (Texts{none, "Old()", none}));
}

// Numbers before DO are further states and those after it are transitions, so "0 ~X()~ 1 DO 0"
// reaches transition 0 of states 0 and 1. The new trigger goes in front of the old one, X() CR LF
// A(), the reverse of how ADD_TRANS_ACTION adds its text.
TEST_F(DTransitionActions, AddTransTriggerWithDoReachesOnlyThoseTransitions) {
  struct Case {
    std::string d;
    Texts state0, state1;
    std::string warning;
  } cases[] = {
      {"A_T_T foo 0 ~X()~ DO 1", {"A()", "X()", none}, {"B()"}, ""},
      {"ADD_TRANS_TRIGGER foo 0 ~X()~ DO 2 0", {"X()\r\nA()", none, "X()"}, {"B()"}, ""},
      {"A_T_T foo 0 ~X()~ 1 DO 0", {"X()\r\nA()", none, none}, {"X()\r\nB()"}, ""},
      // Without DO, or with DO and no numbers, every transition, as before.
      {"A_T_T foo 0 ~X()~", {"X()\r\nA()", "X()", "X()"}, {"B()"}, ""},
      {"A_T_T foo 0 ~X()~ DO", {"X()\r\nA()", "X()", "X()"}, {"B()"}, ""},
      {"A_T_T foo 0 ~X()~ DO 3 1",
       {"A()", "X()", none},
       {"B()"},
       "WARNING: ADD_TRANS_TRIGGER: [FOO] state 0 has no transition 3, SKIPPED\n"},
      {"A_T_T foo 6 ~X()~ 1 DO 0",
       {"A()", none, none},
       {"X()\r\nB()"},
       "WARNING: ADD_TRANS_TRIGGER: [FOO] has no state 6, SKIPPED\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    Dlg::t foo = compiled(c.d, &out);
    EXPECT_EQ(triggers(foo.states[0]), c.state0) << c.d;
    EXPECT_EQ(triggers(foo.states[1]), c.state1) << c.d;
    EXPECT_EQ(has(out, "SKIPPED"), !c.warning.empty()) << c.d << "\n" << out;
    EXPECT_TRUE(has(out, c.warning)) << c.d << "\n" << out;
  }
  // Without DO a state that does not exist still stops the compilation.
  Dc::clear_compilation();
  // The same missing state 6 was a mere warning in the table, where DO was written. Without DO it
  // ends the compilation, and the range in the message comes from FOO's three states, 0 to 2.
  queue("A_T_T foo 6 ~X()~");
  compile_fails("Failure(\"ADD_TRANS_TRIGGER: state #6 of [FOO] is out of range 0-2\")");
}

// The first three cases name state 0 thirty times, and each mention reaches three transitions: 90
// texts of 1000 bytes, well over 65536. Repeated numbers are thus not merged, and ALTER_TRANS is
// charged for each text it sets although it replaces the one before. The last two cases double a
// text 40 times: Old() has 5 bytes, 40960 after 13 rounds and 81920 after 14, so the budget has to
// stop it long before memory runs out.
TEST_F(DTransitionActions, GrowthBeyondTheBudgetFails) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  std::string big(1000, 'x');
  struct Case {
    std::string d;
    std::string what;
  } cases[] = {
      {"ADD_TRANS_ACTION foo BEGIN" + repeat(" 0", 30) + " END BEGIN END ~" + big + "~", "ADD_TRANS_ACTION"},
      {"ALTER_TRANS foo BEGIN" + repeat(" 0", 30) + " END BEGIN END BEGIN ~ACTION~ ~" + big + "~ END", "ALTER_TRANS"},
      {"ALTER_TRANS foo BEGIN" + repeat(" 0", 30) + " END BEGIN END BEGIN ~REPLY~ ~" + big + "~ END", "ALTER_TRANS"},
      {"ALTER_TRANS foo BEGIN 0 END BEGIN 0 END BEGIN ~TRIGGER~ ~A()~ END\n" +
           repeat("REPLACE_TRANS_TRIGGER foo BEGIN 0 END BEGIN 0 END ~.~ ~\\0\\0~\n", 40),
       "REPLACE_TRANS_TRIGGER"},
      {repeat("REPLACE_TRANS_ACTION foo BEGIN 0 END BEGIN 1 END ~.~ ~\\0\\0~\n", 40), "REPLACE_TRANS_ACTION"},
  };
  // Passed to compile in place of its default, so that short texts are enough to reach the limit.
  // The compile helper of DGame takes no limit, which is why the loop calls Dc::compile itself.
  const Dc::growth_limits limit{64 * 1024, 64 * 1024};
  for (const Case& c : cases) {
    // The case before failed part of the way through, so its dialogues and remaining actions have
    // to go before the next text is queued.
    Dc::clear_compilation();
    queue(c.d);
    DialogTest::CaptureStdout out;
    // Stays in place if nothing is thrown, so a case that wrongly compiles shows up in the
    // comparison as "compiled".
    std::string error = "compiled";
    try {
      Dc::compile(game(), limit);
    } catch (const std::exception& e) {
      error = Util::error_text(e);
    }
    out.finish();
    EXPECT_EQ(error, "Failure(\"" + c.what + " would add more than 65536 bytes to the dialogues of this compilation\")")
        << c.d.substr(0, 60);
  }
}

// Two kinds of failure are told apart. A text that does not fit the grammar, or a word where a
// number belongs, ends in Parse_error with the text near it. An ALTER_TRANS whose pairs are well
// formed but name an unknown part or an incomplete target, such as EXTERN x without a state, ends
// in a Failure and prints its own ERROR line. In the DO case, two is refused because the numbers
// after DO must be integers, not labels.
TEST_F(DTransitionActions, GrammarFailures) {
  struct Case {
    std::string d;
    std::string error;
    std::string printed;
  } cases[] = {
      {"ADD_TRANS_ACTION foo BEGIN 0 END BEGIN x END ~a~", "Parsing.Parse_error", "Near Text: x\n\tNot An Integer\n"},
      {"A_T_T foo 0 ~a~ DO 1 two", "Parsing.Parse_error", "Near Text: two\n\tNot An Integer\n"},
      {"ALTER_TRANS foo BEGIN 0 END BEGIN END BEGIN ~FLAGS~ ~many~ END", "Parsing.Parse_error",
       "Near Text: ~many~\n\tNot An Integer\n"},
      {"ALTER_TRANS foo BEGIN 0 END BEGIN END BEGIN ~TRIGGER~ END", "Parsing.Parse_error",
       "Near Text: END\n\tsyntax error\n"},
      {"ALTER_TRANS foo BEGIN 0 END BEGIN END BEGIN ~COLOR~ ~red~ END", "Failure(\"invalid ALTER_TRANS\")",
       "ERROR: ALTER_TRANS cannot change [COLOR]\n"},
      {"ALTER_TRANS foo BEGIN 0 END BEGIN END BEGIN ~EPILOGUE~ ~GOTO~ END", "Failure(\"invalid ALTER_TRANS\")",
       "ERROR: ALTER_TRANS cannot set EPILOGUE to [GOTO]\n"},
      {"ALTER_TRANS foo BEGIN 0 END BEGIN END BEGIN ~EPILOGUE~ ~EXTERN x~ END", "Failure(\"invalid ALTER_TRANS\")",
       "ERROR: ALTER_TRANS cannot set EPILOGUE to [EXTERN x]\n"},
      {"REPLACE_TRANS_ACTION foo BEGIN 0 END ~a~ ~b~", "Parsing.Parse_error", "Near Text: ~a~\n\tsyntax error\n"},
      {"ADD_TRANS_ACTION foo 0 BEGIN END ~a~", "Parsing.Parse_error", "Near Text: 0\n\tsyntax error\n"},
  };
  for (const Case& c : cases) {
    auto [printed, error] = parse_failure(c.d);
    EXPECT_EQ(error, c.error) << c.d;
    // Looks for a fragment, because the printed text also holds the file name and position of the
    // report.
    EXPECT_TRUE(has(printed, c.printed)) << c.d << "\n" << printed;
  }
}
