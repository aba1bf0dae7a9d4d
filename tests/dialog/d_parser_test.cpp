// The D grammar: what each construct builds, the current unit, the extra
// actions of APPENDI and CHAIN2, and the reports for bad input.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "dialog/dc_compile.h"
#include "dialog/dparser_d.h"
#include "dialog_test_util.h"

using namespace Dlg;

namespace {

// Feeds small D texts to Dparser::d_file through Util::parse_text_with and checks the Dc::action
// values that come back, before any compilation. parse_d serves texts that must parse and keeps
// their output quiet; d_error serves texts that must throw and returns what was printed. as<>
// narrows an action to the expected kind, and lit and sym build expected values. The parser keeps
// state in globals (Dparser::state, Dc::state, Util::parse_state), so the fixture resets the label
// counter before each test and the failure tests check that nothing is left behind.
std::vector<Dc::action> parse_d(const std::string& text, const std::string& name = "test.d") {
  DialogTest::CaptureStdout quiet;
  return Util::parse_text_with(name, text, "parsing .d files", Dparser::d_file);
}

// The printed reports of a D text that does not parse.
std::string d_error(const std::string& text) {
  // The capture has to exist before the parse starts, because the report is printed while the
  // exception is on its way. The position stack is global, so a throw must leave it empty or the
  // next parse would start on top of stale positions.
  DialogTest::CaptureStdout out;
  EXPECT_ANY_THROW(Util::parse_text_with("bad.d", text, "parsing .d files", Dparser::d_file)) << text;
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
  return out.finish();
}

// Throws on a mismatch because gtest's ASSERT macros need a function that returns void; gtest
// turns the exception into a failure of the running test. The result refers into the action passed
// in, so callers keep the parsed vector in a named variable for as long as they use it.
template <class A>
const A& as(const Dc::action& a) {
  const A* p = std::get_if<A>(&a);
  if (!p) throw std::runtime_error("unexpected action kind");
  return *p;
}

tlk_string lit(const std::string& text) { return local_string(text); }
// Dialogue names must be given in upper case here, since the parser upper-cases them (foo becomes
// FOO). Labels keep their spelling, and a numeric label stays text: GOTO 9 gives "9".
next sym(const std::string& d, const std::string& l) { return Symbolic{d, l}; }

class DParser : public ::testing::Test {
 protected:
  // Generated state labels take their number from this global counter. Without the reset, the
  // "!chain_1" that tests expect would depend on which tests ran earlier in the process.
  void SetUp() override { Dc::state.chain_label_counter = 0; }
};

}  // namespace

// A BEGIN block has no END of its own: the END after ~x~ closes state a, and the word APPEND
// closes the block. APPEND does need one, hence the two ENDs in the last line, the first for state
// b and the second for the action.
TEST_F(DParser, BeginEndsWhereTheNextActionBegins) {
  auto actions = parse_d(
      "BEGIN foo\n"
      "IF ~~ THEN BEGIN a SAY ~x~ END\n"
      "APPEND bar IF ~~ THEN BEGIN b SAY ~y~ IF ~~ THEN EXIT END END\n");
  ASSERT_EQ(actions.size(), 2u);
  const auto& c = as<Dc::Create>(actions[0]);
  EXPECT_EQ(c.dialogue.name, "FOO");
  EXPECT_EQ(c.dialogue.flags, 0);
  ASSERT_EQ(c.dialogue.states.size(), 1u);
  const state& a = c.dialogue.states[0];
  EXPECT_EQ(a.label, "a");
  EXPECT_EQ(a.say, lit("x"));
  EXPECT_EQ(a.trigger, "");  // written as an empty string: no state trigger
  EXPECT_FALSE(a.weight);
  EXPECT_TRUE(a.trans.empty());
  const auto& app = as<Dc::Append>(actions[1]);
  EXPECT_EQ(app.dialogue, "BAR");
  ASSERT_EQ(app.states.size(), 1u);
  ASSERT_EQ(app.states[0].trans.size(), 1u);
  EXPECT_EQ(app.states[0].trans[0], make_transition(Exit{}));
}

// The number after the dialogue name is optional and may be negative; the test above gets 0 when
// it is left out.
TEST_F(DParser, BeginFlagsAndStateHeads) {
  auto actions = parse_d(
      "BEGIN ~X~ 1\n"
      "IF WEIGHT #3 ~True()~ THEN BEGIN 0 SAY #5 END\n"
      "IF ~~ a SAY @2 END\n"  // THEN and BEGIN may be left out
      "BEGIN Y -2\n");
  ASSERT_EQ(actions.size(), 2u);
  const Dlg::t& x = as<Dc::Create>(actions[0]).dialogue;
  EXPECT_EQ(x.flags, 1);
  ASSERT_EQ(x.states.size(), 2u);
  EXPECT_EQ(x.states[0].weight, 3);
  // #5 is an index into the string table and @2 a reference to a translation. The parser keeps the
  // two apart and looks up neither, so no string table or TRA file is needed here.
  EXPECT_EQ(x.states[0].say, tlk_string(Tlk_index{5}));
  EXPECT_EQ(x.states[1].label, "a");
  EXPECT_EQ(x.states[1].say, tlk_string(Trans_string{2}));
  EXPECT_EQ(as<Dc::Create>(actions[1]).dialogue.flags, -2);

  // A word in this place is read as the flags and not as the start of another action, which is why
  // the report speaks of an integer.
  std::string out = d_error("BEGIN X abc\n");
  EXPECT_NE(out.find("Not An Integer"), std::string::npos) << out;
}

// One state carries the long and the short transition forms. Each expected value starts from
// make_transition and sets just the parts that were written, so a part that slips over from a
// neighbouring transition makes the comparison fail.
TEST_F(DParser, TransitionForms) {
  auto actions = parse_d(
      "BEGIN D\n"
      "IF ~~ THEN BEGIN s SAY ~x~\n"
      "  IF ~~ THEN REPLY ~r~ DO ~act~ JOURNAL ~j~ FLAGS 32 GOTO a\n"
      "  IF ~t~ SOLVED_JOURNAL ~s~ EXTERN other 4\n"
      "  + ~~ + ~short~ GOTO b\n"
      "  + ~t2~ + ~short2~ + c\n"
      "  ++ ~shortest~ UNSOLVED_JOURNAL ~u~ EXIT\n"
      "  COPY_TRANS src 7\n"
      "END\n");
  const auto& trans = as<Dc::Create>(actions[0]).dialogue.states.at(0).trans;
  ASSERT_EQ(trans.size(), 6u);

  // GOTO gives a label alone; the dialogue is filled in from the current unit, here the D of
  // BEGIN.
  transition full = make_transition(sym("D", "a"));
  full.reply = lit("r");
  full.action = "act";
  full.journal = std::make_pair(journal_kind::Normal, lit("j"));
  full.flags = 32;
  EXPECT_EQ(trans[0], full);

  // EXTERN brings its own dialogue, so the current unit D plays no part in the target.
  transition ext = make_transition(sym("OTHER", "4"));
  ext.trigger = "t";
  ext.journal = std::make_pair(journal_kind::Solved, lit("s"));
  EXPECT_EQ(trans[1], ext);

  transition plain = make_transition(sym("D", "b"));
  plain.reply = lit("short");
  EXPECT_EQ(trans[2], plain);  // the empty short trigger gives no trigger

  // In this form the last + stands in for GOTO, so "+ c" leads to label c of the current unit D.
  transition with_trigger = make_transition(sym("D", "c"));
  with_trigger.trigger = "t2";
  with_trigger.reply = lit("short2");
  EXPECT_EQ(trans[3], with_trigger);

  transition bare = make_transition(Exit{});
  bare.reply = lit("shortest");
  bare.journal = std::make_pair(journal_kind::Unsolved, lit("u"));
  EXPECT_EQ(trans[4], bare);

  // COPY_TRANS takes a place in the transition list like the others and sits where a target would
  // be, which makes it the sixth entry.
  EXPECT_EQ(trans[5], make_transition(Copy_trans{"SRC", "7"}));
}

// Calls the parser directly because neither helper fits: parse_d throws the output away and
// d_error expects an exception, while this text prints an error and still gives a result.
TEST_F(DParser, SecondJournalReplacesTheFirstWithARecoveryReport) {
  DialogTest::CaptureStdout out;
  auto actions = Util::parse_text_with("j.d", "BEGIN D IF ~~ a SAY ~x~ IF ~~ JOURNAL ~one~ JOURNAL ~two~ EXIT END",
                                       "parsing .d files", Dparser::d_file);
  std::string printed = out.finish();
  const transition& tr = as<Dc::Create>(actions[0]).dialogue.states[0].trans.at(0);
  EXPECT_EQ(tr.journal, std::make_pair(journal_kind::Normal, lit("two")));
  EXPECT_NE(printed.find("[j.d] PARSE ERROR at line 1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("You may only have one JOURNAL per transition.  Recovering."), std::string::npos);
  // The closing "parsed" message shows that a recovered error does not turn the whole parse into a
  // failure.
  EXPECT_NE(printed.find("[j.d] parsed"), std::string::npos);
}

// The # separates the position from the labels: "3 4 #2" means labels 3 and 4 with position 2,
// while "3 4 2" would read as three labels. Position is 0 when none is written. Plain EXTEND
// builds the same action as EXTEND_BOTTOM, and the transition list may be empty.
TEST_F(DParser, ExtendHeads) {
  auto actions = parse_d(
      "EXTEND_TOP foo 3 4 #2 IF ~~ THEN EXIT END\n"
      "EXTEND_BOTTOM foo 5 IF ~~ THEN GOTO 9 END\n"
      "EXTEND foo 6 #1 END\n");
  const auto& top = as<Dc::Extend_top>(actions[0]);
  EXPECT_EQ(top.dialogue, "FOO");
  EXPECT_EQ(top.labels, (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(top.position, 2);
  ASSERT_EQ(top.trans.size(), 1u);
  const auto& bottom = as<Dc::Extend_bottom>(actions[1]);
  EXPECT_EQ(bottom.labels, (std::vector<std::string>{"5"}));
  EXPECT_EQ(bottom.position, 0);
  EXPECT_EQ(bottom.trans.at(0).next, sym("FOO", "9"));  // GOTO refers to the extended dialogue
  const auto& alias = as<Dc::Extend_bottom>(actions[2]);
  EXPECT_EQ(alias.position, 1);
  EXPECT_TRUE(alias.trans.empty());
}

// The short names build the same action types as the long ones would, and R_A_T and
// REPLACE_ACTION_TEXT_PROCESS both end up as Replace_action_text. Labels may stand before and
// after the trigger text; they are gathered into one list in written order.
TEST_F(DParser, SmallerActions) {
  auto actions = parse_d(
      "REPLACE_SAY foo 3 ~new~\n"
      "SET_WEIGHT foo 2 #-4\n"
      "ADD_STATE_TRIGGER foo 1 ~A()~ 2 3\n"
      "R_S_T foo 1 ~B()~\n"
      "A_T_T foo 4 ~C()~ 5\n"
      "R_T_T foo ~x~ ~y~\n"
      "R_A_T foo ~x~ ~z~\n"
      "REPLACE_ACTION_TEXT_PROCESS foo ~x~ ~w~\n");
  ASSERT_EQ(actions.size(), 8u);
  const auto& say = as<Dc::Replace_say>(actions[0]);
  EXPECT_EQ(say.dialogue, "FOO");
  EXPECT_EQ(say.label, "3");
  EXPECT_EQ(say.text, lit("new"));
  EXPECT_EQ(as<Dc::Set_weight>(actions[1]).weight, -4);
  const auto& ast = as<Dc::Add_state_trigger>(actions[2]);
  EXPECT_EQ(ast.labels, (std::vector<std::string>{"1", "2", "3"}));  // the first label first
  EXPECT_EQ(ast.trigger, "A()");
  EXPECT_EQ(as<Dc::Replace_state_trigger>(actions[3]).labels, std::vector<std::string>{"1"});
  const auto& att = as<Dc::Add_trans_trigger>(actions[4]);
  EXPECT_EQ(att.labels, (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(att.trigger, "C()");
  const auto& rtt = as<Dc::Replace_trigger_text>(actions[5]);
  EXPECT_EQ(rtt.regexp, "x");
  EXPECT_EQ(rtt.replacement, "y");
  EXPECT_EQ(as<Dc::Replace_action_text>(actions[6]).replacement, "z");
  EXPECT_EQ(as<Dc::Replace_action_text>(actions[7]).replacement, "w");
}

// A state holds one text, so each text after an = gets a state with a generated label. Here first
// leads to !chain_1, which leads to !chain_2. The written label and trigger T() stay on the first
// state, while the written transitions move to the last, so the player sees them after ~three~.
TEST_F(DParser, MultiTextSayMakesGeneratedStates) {
  auto actions = parse_d(
      "BEGIN D\n"
      "IF ~T()~ THEN BEGIN first SAY ~one~ = ~two~ = ~three~\n"
      "  IF ~~ THEN EXIT\n"
      "END\n"
      "IF ~~ THEN BEGIN next SAY ~four~ END\n");
  const auto& states = as<Dc::Create>(actions[0]).dialogue.states;
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[0].label, "first");
  EXPECT_EQ(states[0].trigger, "T()");
  EXPECT_EQ(states[0].trans, std::vector<transition>{make_transition(sym("D", "!chain_1"))});
  EXPECT_EQ(states[1].label, "!chain_1");
  EXPECT_EQ(states[1].say, lit("two"));
  EXPECT_EQ(states[1].trigger, "");
  EXPECT_EQ(states[1].trans, std::vector<transition>{make_transition(sym("D", "!chain_2"))});
  EXPECT_EQ(states[2].label, "!chain_2");
  EXPECT_EQ(states[2].trans, std::vector<transition>{make_transition(Exit{})});  // the written transitions
  // Generated states are placed right behind the state they continue, so next, written second,
  // lands at index 3.
  EXPECT_EQ(states[3].label, "next");
}

// REPLACE swaps out states that exist, and a generated label names none in the game's dialogue.
// The continuation therefore travels in an Append of its own, and one written action gives two.
// Its link still points to FOO, the dialogue being replaced.
TEST_F(DParser, MultiTextSayInReplaceAppendsTheGeneratedStates) {
  auto actions = parse_d("REPLACE foo IF ~~ THEN BEGIN 2 SAY ~one~ = ~two~ IF ~~ THEN EXIT END END\n");
  ASSERT_EQ(actions.size(), 2u);
  const auto& r = as<Dc::Replace>(actions[0]);
  ASSERT_EQ(r.states.size(), 1u);
  EXPECT_EQ(r.states[0].label, "2");
  EXPECT_EQ(r.states[0].trans.at(0).next, sym("FOO", "!chain_1"));
  const auto& added = as<Dc::Append>(actions[1]);
  EXPECT_EQ(added.dialogue, "FOO");
  ASSERT_EQ(added.states.size(), 1u);
  EXPECT_EQ(added.states[0].label, "!chain_1");
}

// APPENDI may stand inside a BEGIN block, so its action is set aside and added after the ordinary
// ones, latest first. The file writes outer, first, second, later; the result is outer, later,
// second, first. Later stages see this order, so a change to it changes what gets applied first.
TEST_F(DParser, AppendiAndChain2FollowTheFileMostRecentFirst) {
  auto actions = parse_d(
      "BEGIN outer\n"
      "IF ~~ THEN BEGIN o1 SAY ~x~ END\n"
      "APPENDI first\n"
      "  IF ~~ THEN BEGIN f1 SAY ~y~ IF ~~ THEN GOTO f1 END\n"
      "END\n"
      "IF ~~ THEN BEGIN o2 SAY ~z~ IF ~~ THEN GOTO o1 END\n"
      "APPENDI second IF ~~ THEN BEGIN s1 SAY ~w~ END END\n"
      "APPEND later END\n");
  ASSERT_EQ(actions.size(), 4u);
  const auto& outer = as<Dc::Create>(actions[0]).dialogue;
  ASSERT_EQ(outer.states.size(), 2u);                               // the APPENDI states are not the block's own
  EXPECT_EQ(outer.states[1].trans.at(0).next, sym("OUTER", "o1"));  // the unit is restored after APPENDI
  EXPECT_EQ(as<Dc::Append>(actions[1]).dialogue, "LATER");
  const auto& second = as<Dc::Append>(actions[2]);
  EXPECT_EQ(second.dialogue, "SECOND");
  const auto& first = as<Dc::Append>(actions[3]);
  EXPECT_EQ(first.dialogue, "FIRST");
  EXPECT_EQ(first.states.at(0).trans.at(0).next, sym("FIRST", "f1"));  // GOTO inside APPENDI
}

// CHAIN2 names no speaker after ==; each == switches between the entry dialogue and the enclosing
// unit, and = keeps the speaker. So a and b belong to ENTRY, c and d to UNIT, and e to ENTRY
// again. The chain is an extra action and follows its APPEND, which is left without states.
TEST_F(DParser, Chain2SwitchesSpeakersAtDoubleEquals) {
  auto actions = parse_d(
      "APPEND unit\n"
      "  CHAIN2 entry l1 ~a~ = ~b~ == ~c~ = ~d~ == ~e~ END exit lx\n"
      "END\n");
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_TRUE(as<Dc::Append>(actions[0]).states.empty());
  const Dc::chain2& c = as<Dc::Chain2>(actions[1]).chain;
  EXPECT_EQ(c.entry_dialogue, "ENTRY");
  EXPECT_EQ(c.entry_label, "l1");
  // The word exit after END is read as a dialogue name here, so it is upper-cased like one.
  EXPECT_EQ(c.exit_dialogue, "EXIT");
  EXPECT_EQ(c.exit_label, "lx");
  std::vector<std::string> speakers;
  for (const auto& l : c.lines) speakers.push_back(l.speaker);
  EXPECT_EQ(speakers, (std::vector<std::string>{"ENTRY", "ENTRY", "UNIT", "UNIT", "ENTRY"}));
  EXPECT_EQ(c.lines[4].text, lit("e"));
}

TEST_F(DParser, ChainAndChain3AreTheSameAction) {
  // The leading blank keeps the body apart from the keyword put in front of it. The fifth line
  // leaves out THEN on purpose, as it is optional after a line's trigger.
  const char* body =
      " IF WEIGHT #2 ~Go()~ THEN speaker start\n"
      "  ~one~ DO ~Act()~\n"
      "  = IF ~Cond()~ THEN ~two~\n"
      "  == other ~three~ = ~four~\n"
      "  == third IF ~Q()~ ~five~\n"
      "END nextdlg 4\n";
  auto a = parse_d(std::string("CHAIN") + body);
  auto b = parse_d(std::string("CHAIN3") + body);
  const Dc::chain3& c = as<Dc::Chain3>(a.at(0)).chain;
  const Dc::chain3& c3 = as<Dc::Chain3>(b.at(0)).chain;
  EXPECT_EQ(c.entry_weight, 2);
  EXPECT_EQ(c.entry_trigger, "Go()");
  EXPECT_EQ(c.dialogue, "SPEAKER");
  EXPECT_EQ(c.label, "start");
  // The interject forms build this same type and do set a variable, so its absence marks a plain
  // chain.
  EXPECT_FALSE(c.variable);
  ASSERT_EQ(c.lines.size(), 5u);
  std::vector<std::string> speakers;
  for (const auto& l : c.lines) speakers.push_back(l.speaker);
  // Unlike in CHAIN2, == names the new speaker, and = goes on with the last one named: ~four~
  // belongs to OTHER.
  EXPECT_EQ(speakers, (std::vector<std::string>{"SPEAKER", "SPEAKER", "OTHER", "OTHER", "THIRD"}));
  EXPECT_EQ(c.lines[0].action, "Act()");
  EXPECT_EQ(c.lines[1].trigger, "Cond()");
  EXPECT_FALSE(c.lines[2].trigger);
  EXPECT_EQ(c.lines[4].trigger, "Q()");
  EXPECT_EQ(c.ending, std::vector<transition>{make_transition(sym("NEXTDLG", "4"))});
  ASSERT_EQ(c3.lines.size(), c.lines.size());
  EXPECT_EQ(c3.ending, c.ending);
  EXPECT_EQ(c3.entry_trigger, c.entry_trigger);
}

TEST_F(DParser, ChainEndings) {
  struct Case {
    std::string end;
    std::vector<transition> ending;
  };
  // GOTO in a chain's ending refers to the chain's own dialogue, so x becomes label x of D.
  transition guarded = make_transition(sym("D", "x"));
  guarded.trigger = "T()";
  std::vector<Case> cases = {
      {"END other 3", {make_transition(sym("OTHER", "3"))}},
      {"EXTERN other 3", {make_transition(sym("OTHER", "3"))}},
      {"COPY_TRANS other 3", {make_transition(Copy_trans{"OTHER", "3"})}},
      {"EXIT", {make_transition(Exit{})}},
      {"END IF ~T()~ THEN GOTO x ++ ~r~ EXIT",
       {guarded,
        [] {
          transition t = make_transition(Exit{});
          t.reply = local_string("r");
          return t;
        }()}},
      {"END", {}},
  };
  for (const Case& c : cases) {
    // The APPEND behind each ending checks where the ending stops. After a bare END the parser
    // must take APPEND as a new action and not as the name of a target dialogue, or the count of
    // two would be wrong.
    auto actions = parse_d("CHAIN d l ~a~ " + c.end + "\nAPPEND z END");
    ASSERT_EQ(actions.size(), 2u) << c.end;
    EXPECT_EQ(as<Dc::Chain3>(actions[0]).chain.ending, c.ending) << c.end;
  }
}

// INTERJECT writes its own ending, while INTERJECT_COPY_TRANS and I_C_T end in a bare END and get
// a COPY_TRANS of the state they interrupt, such as X 6. The variable keeps its spelling although
// dialogue names are upper-cased.
TEST_F(DParser, Interjections) {
  auto actions = parse_d(
      "INTERJECT x 5 Var == y ~a~ == z IF ~T()~ ~b~ END far 2\n"
      "INTERJECT_COPY_TRANS x 6 Var2 == y ~c~ END\n"
      "I_C_T x 7 Var3 END\n");
  ASSERT_EQ(actions.size(), 3u);
  const Dc::chain3& i = as<Dc::Chain3>(actions[0]).chain;
  EXPECT_EQ(i.dialogue, "X");
  EXPECT_EQ(i.label, "5");
  EXPECT_EQ(i.variable, "Var");
  EXPECT_FALSE(i.entry_trigger);
  ASSERT_EQ(i.lines.size(), 2u);
  EXPECT_EQ(i.lines[0].speaker, "Y");
  EXPECT_EQ(i.lines[1].speaker, "Z");
  EXPECT_EQ(i.ending, std::vector<transition>{make_transition(sym("FAR", "2"))});
  const Dc::chain3& ict = as<Dc::Chain3>(actions[1]).chain;
  EXPECT_EQ(ict.variable, "Var2");
  EXPECT_EQ(ict.ending, std::vector<transition>{make_transition(Copy_trans{"X", "6"})});
  // A chain without a single line is accepted by the grammar.
  EXPECT_TRUE(as<Dc::Chain3>(actions[2]).chain.lines.empty());
}

TEST_F(DParser, SyntaxErrorNamesFileLineColumnAndNearText) {
  // A transition must open with IF or one of the short forms, so the bare GOTO is the offending
  // word. Columns count from 1 and include the last letter: after two blanks, its four letters
  // fill columns 3 to 6.
  std::string out = d_error("BEGIN foo\nIF ~~ THEN BEGIN a SAY ~x~\n  GOTO b\nEND\n");
  EXPECT_NE(out.find("[bad.d] PARSE ERROR at line 3 column 3-6\nNear Text: GOTO\n\tsyntax error"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: parsing [bad.d]: Parsing.Parse_error"), std::string::npos) << out;
}

TEST_F(DParser, FailedParseLeavesNothingForTheNextFile) {
  // The text breaks at its last word, when the APPENDI is already complete and waiting among the
  // extra actions. Were it not dropped, the next parse would hand it out as a second action.
  d_error("BEGIN a IF ~~ THEN BEGIN s SAY ~x~ END APPENDI b IF ~~ THEN BEGIN t SAY ~y~ END END oops");
  auto actions = parse_d("APPEND c END");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(as<Dc::Append>(actions[0]).dialogue, "C");
  EXPECT_TRUE(Dparser::state.extra_actions.empty());
}

// None of the 5000 nested blocks is closed, so nesting depth alone has to end the parse, with an
// error that can be caught instead of a crash of the process. The failure message is cut to 500
// characters because the text is long.
TEST_F(DParser, DeeplyNestedAppendiFailsCleanly) {
  std::string text = "BEGIN a\n";
  for (int i = 0; i < 5000; ++i) text += "APPENDI b ";
  std::string out = d_error(text);
  EXPECT_NE(out.find("Stack overflow"), std::string::npos) << out.substr(0, 500);
}

TEST_F(DParser, EveryCutOfAFileParsesOrFailsCleanly) {
  const std::string text =
      "BEGIN ~P~ 1\n"
      "IF WEIGHT #1 ~A()~ THEN BEGIN g SAY @1 = ~x~ [S] ~y~\n"
      "  IF ~~ THEN REPLY ~r~ DO ~B()~ JOURNAL #3 FLAGS 4 GOTO g\n"
      "  + ~C()~ + ~s~ EXTERN q 2 COPY_TRANS z 1\n"
      "END\n"
      "APPENDI Q IF ~~ THEN BEGIN h SAY #6 END END\n"
      "CHAIN2 Q h ~a~ == ~b~ END q 3\n"
      "EXTEND_TOP q 1 2 #1 ++ ~t~ EXIT END\n"
      "CHAIN IF ~D()~ THEN q e ~a~ DO ~E()~ == p IF ~F()~ ~b~ END IF ~~ THEN EXIT\n"
      "I_C_T q 1 V == p ~c~ END\n"
      "INTERJECT q 2 W == p ~d~ END q 3\n"
      "R_S_T q 1 ~G()~ 2 SET_WEIGHT q 1 #2 REPLACE_SAY q 1 ~n~ R_T_T q ~a~ ~b~\n";
  // The full text has to parse first; otherwise the cuts would all stop at the same early mistake
  // and test little. The eleven actions are one per construct, as the second SAY text adds a state
  // and not an action.
  auto whole = parse_d(text);
  EXPECT_EQ(whole.size(), 11u);
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    DialogTest::CaptureStdout quiet;
    try {
      // Either outcome is fine for a cut, since one that falls between two actions is a complete
      // file. An exception of another type than Util::Error is not caught here and fails the test.
      Util::parse_text_with("cut.d", text.substr(0, cut), "parsing .d files", Dparser::d_file);
    } catch (const Util::Error&) {
    }
    ASSERT_TRUE(Util::parse_state.position_stack.empty()) << cut;
  }
}
