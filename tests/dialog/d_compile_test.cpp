// The D compiler: the phases, every action's effect on the dialogues, label
// resolution and the messages of each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "d_test_game.h"

#include "base/error.h"

using namespace Dlg;
using DialogTest::numbered_dlg;
using DialogTest::replies;

namespace {

class DCompile : public DialogTest::DGame {};

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Overloads the standard abs with a dialogue name and a state number, and builds the resolved
// target that compiled transitions are compared with. The name must be written in upper case,
// because that is the form resolved targets carry even when the D text says foo.
next abs(const std::string& d, int s) { return Absolute{d, s}; }

// FOO: four states with triggers T0() to T3() whose trigger indices are given.
std::string triggered_dlg(const std::vector<std::int32_t>& indices) {
  Fixture::DlgFile f;
  // One trigger slot is made per state, so the indices must be a permutation of 0 to n-1. A
  // repeated index would overwrite another state's text, and a negative or too large one would
  // write past the vector.
  f.state_triggers.resize(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    Fixture::DlgState s;
    s.say = static_cast<std::uint32_t>(i);
    s.trigger_index = indices[i];
    // The slot number, not the state number, is what the dialogue later shows as the state's
    // weight. With {1, 0, 2, 3}, state 0 puts T0() in slot 1 and so has weight 1, while state 1
    // puts T1() in slot 0 and has weight 0.
    f.state_triggers[static_cast<std::size_t>(indices[i])] = "T" + std::to_string(i) + "()";
    f.states.push_back(s);
  }
  return Fixture::dlg(f);
}

}  // namespace

TEST_F(DCompile, BeginTwiceIsAnInvalidFile) {
  queue("BEGIN x IF ~~ THEN BEGIN a SAY #1 END\n");
  // The second text comes from another file and spells the name in upper case, so the duplicate
  // has to be found across queued files and regardless of case.
  queue("BEGIN X IF ~~ THEN BEGIN b SAY #2 END\n", "second.d");
  std::string out = compile_fails("Failure(\"invalid D file\")");
  EXPECT_TRUE(has(out, "Adding X to internal list of available DLGs\n")) << out;
  EXPECT_TRUE(has(out,
                  "BEGIN X when X is already loaded/created\n"
                  "(you should say BEGIN X exactly once and before APPEND X, etc.)\n"))
      << out;
}

TEST_F(DCompile, AppendToAGameDialogueKeepsItsNumbersAsLabels) {
  add_dlg("FOO", numbered_dlg(std::vector<int>(13, 1)));
  // The thirteen game states take the numbers 0 to 12, so GOTO 12 names the last of them and the
  // appended state lands at index 13. The first END closes the state and the second closes APPEND.
  queue("APPEND foo IF ~~ THEN BEGIN new SAY ~Hello~ IF ~~ THEN GOTO 12 END END\n");
  std::string out = compile();
  EXPECT_TRUE(has(out, "[FOO.DLG] loaded")) << out;
  Dlg::t& foo = dialogue("FOO");
  ASSERT_EQ(foo.states.size(), 14u);
  EXPECT_EQ(foo.states[12].label, "12");
  EXPECT_EQ(foo.states[13].label, "new");
  EXPECT_EQ(foo.states[13].say, tlk_string(Tlk_index{3}));  // a new string after zero, one, two
  EXPECT_EQ(foo.states[13].trans.at(0).next, abs("FOO", 12));
  EXPECT_EQ(Dc::strings.strings_to_add, (std::vector<local_string_entry>{{"Hello", "", "Hello", ""}}));
}

TEST_F(DCompile, AMissingGameDialogueStopsTheCompilation) {
  queue("APPEND nothere IF ~~ THEN BEGIN a SAY #1 END END\n");
  std::string out = compile_fails("Failure(\"resource [NOTHERE.DLG] not found\")");
  EXPECT_TRUE(has(out, "Resource [NOTHERE.DLG] not found")) << out;
}

TEST_F(DCompile, LabelResolution) {
  add_dlg("TEN", numbered_dlg(std::vector<int>(10, 0)));
  struct Case {
    std::string d;
    std::string error;   // empty: compiles
    std::string output;  // must be printed
  };
  // The rows separate symbolic labels from numeric ones. A symbolic label must match exactly one
  // state, so both a duplicate and an unknown name are fatal. A number that is no known label is
  // taken as a state number instead: with a warning inside the processed dialogue, silently for
  // another dialogue.
  std::vector<Case> cases = {
      {"BEGIN x IF ~~ THEN BEGIN a SAY #1 END IF ~~ THEN BEGIN a SAY #2 IF ~~ THEN GOTO a END\n",
       "Failure(\"cannot resolve label\")", "ERROR: internal label [a] appears 2 times in processed DLG [X]\n"},
      {"APPEND ten IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN GOTO 50 END END\n", "",
       "WARNING: internal label [50] not found in processed DLG [TEN]\n"},
      {"BEGIN x IF ~~ THEN BEGIN a SAY #1 END IF ~~ THEN BEGIN b SAY #2 IF ~~ THEN GOTO zz END\n",
       "Failure(\"cannot resolve label\")",
       "ERROR: Cannot resolve internal symbolic label [zz] for DLG [X]\nKnown labels: a b\n"},
      {"BEGIN x IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXTERN elsewhere zz END\n", "Failure(\"cannot resolve label\")",
       "ERROR: Cannot resolve external symbolic label [zz] for DLG [ELSEWHERE]\n"},
      {"BEGIN x IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXTERN elsewhere 7 END\n", "", ""},
  };
  for (const Case& c : cases) {
    // Drops the queued actions and the dialogues already changed, so that each row starts from the
    // game's own TEN. The files given to add_dlg stay available, which is why TEN is added only
    // once, before the loop.
    Dc::clear_compilation();
    queue(c.d);
    std::string out = c.error.empty() ? compile() : compile_fails(c.error);
    // An empty expected output is found in any text, so the last row checks only that the
    // compilation succeeds.
    EXPECT_TRUE(has(out, c.output)) << c.d << out;
    EXPECT_TRUE(c.error.empty() || has(out, "ERROR: Cannot postprocess ")) << out;
  }
  Dc::clear_compilation();
  queue("APPEND ten IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN GOTO 50 END END\n");
  compile();
  // TEN has states 0 to 9, so the appended state is number 10. Its target stays 50 although no
  // such state exists: the warning does not change or drop the transition.
  EXPECT_EQ(dialogue("TEN").states[10].trans.at(0).next, abs("TEN", 50));
  Dc::clear_compilation();
  queue("BEGIN x IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXTERN elsewhere 7 END\n");
  compile();
  EXPECT_EQ(dialogue("X").states[0].trans.at(0).next, abs("ELSEWHERE", 7));
}

TEST_F(DCompile, ExtendPositions) {
  add_dlg("FOO", numbered_dlg({0, 0, 0, 3}));  // state 3: replies 100, 101, 102
  struct Case {
    std::string head;
    std::vector<int> replies;
    std::string warning;
  };
  // EXTEND_TOP #n leaves n old transitions before the new one, and EXTEND_BOTTOM #n leaves n after
  // it. The out-of-range position 5 still inserts: with three old transitions the results match 5
  // mod 3 = 2, so two stay before the new one for TOP and two after it for BOTTOM.
  std::vector<Case> cases = {
      {"EXTEND_TOP foo 3", {7, 100, 101, 102}, ""},
      {"EXTEND_BOTTOM foo 3", {100, 101, 102, 7}, ""},
      {"EXTEND_TOP foo 3 #1", {100, 7, 101, 102}, ""},
      {"EXTEND_BOTTOM foo 3 #1", {100, 101, 7, 102}, ""},
      {"EXTEND_TOP foo 3 #5", {100, 101, 7, 102}, "WARNING: EXTEND_TOP #position 5 out of range 0-3\n"},
      {"EXTEND_BOTTOM foo 3 #5", {100, 7, 101, 102}, "WARNING: EXTEND_BOTTOM #position 5 out of range 0-3\n"},
  };
  for (const Case& c : cases) {
    Dc::clear_compilation();
    queue(c.head + " IF ~~ THEN REPLY #7 EXIT END\n");
    std::string out = compile();
    EXPECT_EQ(replies(dialogue("FOO").states[3]), c.replies) << c.head;
    EXPECT_TRUE(has(out, c.warning)) << c.head << out;
  }
}

TEST_F(DCompile, ExtendOfSeveralStatesAndItsFailures) {
  add_dlg("FOO", numbered_dlg({1, 1, 0}));
  // The bad state 9 stands between two good ones on purpose of order: state 1 is extended only if
  // the action goes on after skipping 9.
  queue("EXTEND_BOTTOM foo 0 9 1 IF ~~ THEN REPLY #7 EXIT END\n");
  std::string out = compile();
  EXPECT_TRUE(has(out, "WARNING: EXTEND_BOTTOM state #9 out of range 0-3, SKIPPED\n")) << out;
  EXPECT_EQ(replies(dialogue("FOO").states[0]), (std::vector<int>{100, 7}));
  EXPECT_EQ(replies(dialogue("FOO").states[1]), (std::vector<int>{101, 7}));

  struct Case {
    std::string d;
    std::string error;
  };
  // Unlike an unknown state number, these are fatal. A negative position is refused outright, and
  // a nonzero position in a state without transitions has nothing to be counted against, so
  // neither can be mapped to a place.
  std::vector<Case> cases = {
      {"EXTEND_TOP foo 0 #-1 END", "Failure(\"EXTEND_TOP #position must be non-negative\")"},
      {"EXTEND_BOTTOM foo 0 #-1 END", "Failure(\"EXTEND_BOTTOM #position must be non-negative\")"},
      {"EXTEND_TOP foo 2 #1 IF ~~ THEN EXIT END",
       "Failure(\"EXTEND_TOP #1: state #2 of [FOO] has no transitions to place it among\")"},
      {"EXTEND_BOTTOM foo 2 #3 IF ~~ THEN EXIT END",
       "Failure(\"EXTEND_BOTTOM #3: state #2 of [FOO] has no transitions to place it among\")"},
  };
  for (const Case& c : cases) {
    Dc::clear_compilation();
    queue(c.d);
    compile_fails(c.error);
  }
  Dc::clear_compilation();
  queue("EXTEND_TOP foo 2 IF ~~ THEN REPLY #7 EXIT END");  // position 0 needs no transitions
  compile();
  EXPECT_EQ(replies(dialogue("FOO").states[2]), std::vector<int>{7});
}

TEST_F(DCompile, CopyTransCopiesTheTransitionsAsTheyWereBeforeAnyAction) {
  add_dlg("FOO", numbered_dlg({2, 1}));
  add_dlg("BAR", numbered_dlg({1}));
  // The copies are filled in before the first action runs. EXTEND_BOTTOM is queued ahead of
  // APPEND, yet the new state of FOO gets 100 and 101 without the added 9. Copied transitions also
  // take the place of the COPY_TRANS itself: ahead of reply 8 in FOO, but after reply 5 in X.
  queue(
      "EXTEND_BOTTOM foo 0 IF ~~ THEN REPLY #9 EXIT END\n"
      "APPEND foo IF ~~ THEN BEGIN c SAY #1 COPY_TRANS foo 0 IF ~~ THEN REPLY #8 EXIT END END\n"
      "BEGIN x IF ~~ THEN BEGIN a SAY #2 IF ~~ THEN REPLY #5 EXIT COPY_TRANS bar 0 END\n");
  compile();
  EXPECT_EQ(replies(dialogue("FOO").states[0]), (std::vector<int>{100, 101, 9}));
  EXPECT_EQ(replies(dialogue("FOO").states[2]), (std::vector<int>{100, 101, 8}));
  EXPECT_EQ(replies(dialogue("X").states[0]), (std::vector<int>{5, 100}));
  EXPECT_FALSE(Dc::state.dialogues.contains("BAR"));  // only read to copy from

  // A dialogue of the same compilation is found whatever the case it is written in.
  Dc::clear_compilation();
  // State b copies from a state of the dialogue being created, which no game file provides, so the
  // lookup must go to the queued BEGIN and accept its symbolic label a.
  queue(
      "BEGIN newdlg IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN REPLY #4 EXIT END\n"
      "IF ~~ THEN BEGIN b SAY #2 COPY_TRANS newdlg a END\n");
  compile();
  EXPECT_EQ(replies(dialogue("NEWDLG").states[1]), std::vector<int>{4});

  Dc::clear_compilation();
  // An out-of-range source stops the whole compilation, whereas an out-of-range state in an EXTEND
  // list costs only a warning.
  queue("APPEND foo IF ~~ THEN BEGIN c SAY #1 COPY_TRANS foo 7 END END\n");
  std::string out = compile_fails("Failure(\"COPY_TRANS out of range\")");
  EXPECT_TRUE(has(out, "ERROR: COPY_TRANS FOO state #7 out of range 0-2, SKIPPED\nERROR: Cannot process COPY_TRANS\n"))
      << out;
}

TEST_F(DCompile, ReplaceKeepsTheDialoguesWeights) {
  struct Case {
    std::vector<std::int32_t> indices;
    std::string replacement;
    // The state expected to be replaced. It is -1 when the number is out of range, in which case
    // only the warning is checked.
    int state;
    std::optional<int> weight;
    std::string message;
  };
  // Weights are trivial when they equal the state numbers, as in {0, 1, 2, 3}. REPLACE keeps the
  // old weight in both situations, and only the wording of the warning differs. In the second row
  // state 0 has weight 1 from {1, 0, 2, 3} and keeps it although the text gives none.
  std::vector<Case> cases = {
      {{0, 1, 2, 3},
       "IF WEIGHT #7 ~New()~ THEN BEGIN 3 SAY #1 END",
       3,
       3,
       "WARNING: REPLACE ignoring specified WEIGHT for state 3 (7).  DLG has trivial weights, using weight from DLG "
       "(3).  Use SET_WEIGHT if you want to change state weights.\n"},
      {{1, 0, 2, 3},
       "IF ~New()~ THEN BEGIN 0 SAY #1 END",
       0,
       1,
       "WARNING: REPLACE specifies no WEIGHT for state 0 and DLG uses non-trivial weights.  Using weight from DLG "
       "(1). [2]\n"},
      {{1, 0, 2, 3},
       "IF WEIGHT #5 ~New()~ THEN BEGIN 1 SAY #1 END",
       1,
       0,
       "WARNING: REPLACE ignoring specified WEIGHT for state 1 (5).  Using weight from DLG (0).  Use SET_WEIGHT if "
       "you want to change state weights. [2]\n"},
      {{0, 1, 2, 3}, "IF ~New()~ THEN BEGIN 9 SAY #1 END", -1, std::nullopt, "WARNING: REPLACE 9 out of range 0-4\n"},
  };
  for (const Case& c : cases) {
    Dc::clear_compilation();
    // The dialogue has to be added again for each row because the trigger indices, and with them
    // the weights, differ.
    add_dlg("FOO", triggered_dlg(c.indices));
    queue("REPLACE foo " + c.replacement + " END\n");
    std::string out = compile();
    EXPECT_TRUE(has(out, c.message)) << c.replacement << out;
    if (c.state < 0) continue;
    const state& s = dialogue("FOO").states[static_cast<std::size_t>(c.state)];
    EXPECT_EQ(s.say, tlk_string(Tlk_index{1})) << c.replacement;
    EXPECT_EQ(s.weight, c.weight) << c.replacement;
    // There is no line break at the end because the text is kept as written. A text that the
    // script grammar accepts would be printed back with one.
    EXPECT_EQ(s.trigger, "New()") << c.replacement;
  }
}

TEST_F(DCompile, TextWeightAndTriggerActions) {
  Fixture::DlgFile f;
  // State 0 gets a trigger and two transitions, one with a trigger and one without, so that adding
  // to existing text and adding to none are both covered. States 1 and 2 start without a trigger.
  f.states.resize(3);
  f.state_triggers = {"S0()"};
  f.states[0].trigger_index = 0;
  f.states[0].transitions.resize(2);
  f.states[0].transitions[0].trigger = "Old()";
  f.states[0].transitions[0].flags = DialogTest::dlg_exit | DialogTest::dlg_trigger;
  f.states[0].transitions[1].flags = DialogTest::dlg_exit | DialogTest::dlg_action;
  f.states[0].transitions[1].action = "Act(\"x\")";
  add_dlg("FOO", Fixture::dlg(f));
  // The actions run in the order written, and the last two depend on it. The pattern matches A()
  // and C() only because the earlier actions have added them: the escaped parentheses form the
  // group, the plain ones are literal, so A() becomes XA() and C() becomes XC(). S0(), Old() and
  // B() do not match and stay.
  queue(
      "REPLACE_SAY foo 1 ~Changed~\n"
      "SET_WEIGHT foo 2 #6\n"
      "ADD_STATE_TRIGGER foo 0 ~A()~ 1\n"
      "REPLACE_STATE_TRIGGER foo 2 ~B()~\n"
      "ADD_TRANS_TRIGGER foo 0 ~C()~\n"
      "REPLACE_TRIGGER_TEXT foo ~\\(A\\|C\\)()~ ~X\\1()~\n"
      "REPLACE_ACTION_TEXT foo ~\"x\"~ ~\"y\"~\n");
  compile();
  const Dlg::t& foo = dialogue("FOO");
  EXPECT_EQ(foo.states[1].say, tlk_string(Tlk_index{3}));
  EXPECT_EQ(foo.states[2].weight, 6);
  // The added trigger goes in front of the old one, joined by a carriage return and line feed.
  EXPECT_EQ(foo.states[0].trigger, "XA()\r\nS0()");
  // A state trigger is a plain string, so the line end is added even when nothing follows it. A
  // transition without a trigger instead receives the new text alone, as the second transition of
  // state 0 shows.
  EXPECT_EQ(foo.states[1].trigger, "XA()\r\n");
  EXPECT_EQ(foo.states[2].trigger, "B()");
  EXPECT_EQ(foo.states[0].trans[0].trigger, "XC()\r\nOld()");
  EXPECT_EQ(foo.states[0].trans[1].trigger, "XC()");
  EXPECT_EQ(foo.states[0].trans[1].action, "Act(\"y\")");

  struct Case {
    std::string d;
    std::string error;
  };
  // These actions treat a wrong state number as fatal. In the third row the first state is valid
  // and the second is not, so every number of the list has to be checked, not just the leading
  // one.
  std::vector<Case> cases = {
      {"REPLACE_SAY foo 3 ~x~", "Failure(\"REPLACE_SAY: state #3 of [FOO] is out of range 0-2\")"},
      {"SET_WEIGHT foo 7 #1", "Failure(\"SET_WEIGHT: state #7 of [FOO] is out of range 0-2\")"},
      {"ADD_STATE_TRIGGER foo 0 ~A()~ 5", "Failure(\"ADD_STATE_TRIGGER: state #5 of [FOO] is out of range 0-2\")"},
      {"R_S_T foo ~-1~ ~A()~", "Failure(\"REPLACE_STATE_TRIGGER: state #-1 of [FOO] is out of range 0-2\")"},
      {"A_T_T foo 3 ~A()~", "Failure(\"ADD_TRANS_TRIGGER: state #3 of [FOO] is out of range 0-2\")"},
  };
  for (const Case& c : cases) {
    Dc::clear_compilation();
    queue(c.d);
    compile_fails(c.error);
  }
}

TEST_F(DCompile, Chain2LinesBecomeStatesOfTheirSpeakers) {
  add_dlg("A", numbered_dlg({0}));
  add_dlg("B", numbered_dlg({0}));
  // The == switches between the two speakers and = stays with the current one, so the four lines
  // belong to A, B, B and A. State 0 of each is the game's own, which gives the path A 1, B 1, B
  // 2, A 2 and then FAR 3.
  queue("APPEND b CHAIN2 a l1 ~one~ == ~two~ = ~three~ == ~four~ END far 3 END\n");
  compile();
  const Dlg::t& a = dialogue("A");
  const Dlg::t& b = dialogue("B");
  ASSERT_EQ(a.states.size(), 3u);
  ASSERT_EQ(b.states.size(), 3u);
  EXPECT_EQ(a.states[1].label, "l1");
  EXPECT_EQ(a.states[1].trans, std::vector<transition>{make_transition(abs("B", 1))});
  // CHAIN2 draws a generated label only for lines after the named one, so the second line is
  // number 1. In CHAIN the second line would be number 2.
  EXPECT_EQ(b.states[1].label, "!chain_1");
  EXPECT_EQ(b.states[1].trans, std::vector<transition>{make_transition(abs("B", 2))});
  EXPECT_EQ(b.states[2].label, "!chain_2");
  EXPECT_EQ(b.states[2].trans, std::vector<transition>{make_transition(abs("A", 2))});
  EXPECT_EQ(a.states[2].label, "!chain_3");
  EXPECT_EQ(a.states[2].trans, std::vector<transition>{make_transition(abs("FAR", 3))});
  EXPECT_TRUE(a.states[2].trigger.empty());
}

TEST_F(DCompile, Chain3TransitionsFollowTheLineTriggers) {
  queue(
      "BEGIN c\n"
      "BEGIN d\n"
      "CHAIN IF WEIGHT #4 ~Entry()~ THEN c start\n"
      "  ~l0~ DO ~Act0()~\n"
      "  == d IF ~T1()~ THEN ~l1~\n"
      "  = IF ~T2()~ THEN ~l2~ DO ~Act2()~\n"
      "  == c ~l3~\n"
      "END\n"
      "  IF ~~ THEN REPLY #11 DO ~End()~ EXIT\n"
      "  IF ~~ THEN REPLY #12 EXIT\n");
  compile();
  const Dlg::t& c = dialogue("C");
  const Dlg::t& d = dialogue("D");
  ASSERT_EQ(c.states.size(), 2u);
  ASSERT_EQ(d.states.size(), 2u);
  // Line 0: lines 1 and 2 have triggers, line 3 has none: from the farthest to the nearest.
  const state& l0 = c.states[0];
  EXPECT_EQ(l0.label, "start");
  EXPECT_EQ(l0.trigger, "Entry()");
  EXPECT_EQ(l0.weight, 4);
  ASSERT_EQ(l0.trans.size(), 3u);
  std::vector<next> targets;
  for (const auto& t : l0.trans) targets.push_back(t.next);
  EXPECT_EQ(targets, (std::vector<next>{abs("C", 1), abs("D", 1), abs("D", 0)}));
  EXPECT_FALSE(l0.trans[0].trigger);
  EXPECT_EQ(l0.trans[1].trigger, "T2()");
  EXPECT_EQ(l0.trans[2].trigger, "T1()");
  // A line's action is put on all its outgoing transitions, so it runs whichever later line is
  // chosen.
  for (const auto& t : l0.trans) EXPECT_EQ(t.action, "Act0()");
  // Line 1: the next line has a trigger, the one after it none.
  const state& l1 = d.states[0];
  EXPECT_EQ(l1.trans.size(), 2u);
  EXPECT_EQ(l1.trans[0].next, abs("C", 1));
  EXPECT_EQ(l1.trans[1].next, abs("D", 1));
  EXPECT_EQ(l1.trans[1].trigger, "T2()");
  // Line 2: the next line is untriggered, so only it follows.
  const state& l2 = d.states[1];
  ASSERT_EQ(l2.trans.size(), 1u);
  EXPECT_EQ(l2.trans[0].next, abs("C", 1));
  EXPECT_EQ(l2.trans[0].action, "Act2()");
  // Line 3, the last: the ending transitions.
  const state& l3 = c.states[1];
  EXPECT_EQ(replies(l3), (std::vector<int>{11, 12}));
  EXPECT_EQ(l3.trans[0].action, "End()");
  EXPECT_FALSE(l3.trans[1].action);
  // Each line draws a number, including the first, whose generated label is then replaced by
  // start. The fourth line therefore has number 4.
  EXPECT_EQ(l3.label, "!chain_4");
}

TEST_F(DCompile, Chain3EndingsTakeEachLinesAction) {
  queue(
      "BEGIN c\n"
      "CHAIN c start ~l0~ DO ~Act0()~ = IF ~T1()~ THEN ~l1~ DO ~Act1()~\n"
      "END IF ~~ THEN DO ~End()~ EXIT IF ~~ THEN EXIT\n");
  compile();
  const Dlg::t& c = dialogue("C");
  ASSERT_EQ(c.states.size(), 2u);
  // Every later line has a trigger: the endings come first, then the line.
  const state& l0 = c.states[0];
  ASSERT_EQ(l0.trans.size(), 3u);
  EXPECT_EQ(l0.trans[0].action, "Act0()\nEnd()");
  EXPECT_EQ(l0.trans[0].next, next(Exit{}));
  EXPECT_EQ(l0.trans[1].action, "Act0()");
  EXPECT_EQ(l0.trans[1].next, next(Exit{}));
  EXPECT_EQ(l0.trans[2].next, abs("C", 1));
  EXPECT_EQ(l0.trans[2].trigger, "T1()");
  EXPECT_EQ(c.states[1].trans[0].action, "Act1()\nEnd()");
  EXPECT_EQ(c.states[1].trans[1].action, "Act1()");
}

TEST_F(DCompile, InterjectCopyTransGuardsTheEntryWithAGlobal) {
  add_dlg("X", numbered_dlg({0, 0, 0, 0, 0, 2}));
  add_dlg("Y", numbered_dlg({0}));
  // State 5 keeps its two transitions and gains a third that leads to the new state of Y. That
  // state carries copies of the two old ones, so the conversation continues from Y as it would
  // have from X.
  queue("INTERJECT_COPY_TRANS X 5 V == Y ~a~ END\n");
  compile();
  const Dlg::t& x = dialogue("X");
  const Dlg::t& y = dialogue("Y");
  ASSERT_EQ(y.states.size(), 2u);
  EXPECT_EQ(y.states[1].say, tlk_string(Tlk_index{3}));
  EXPECT_EQ(replies(y.states[1]), (std::vector<int>{100, 101}));  // copies of X state 5's transitions
  ASSERT_EQ(x.states[5].trans.size(), 3u);
  const transition& entry = x.states[5].trans[2];
  // The entry is open while the variable is 0, and its action sets the variable to 1, so the
  // interjection is not entered a second time.
  EXPECT_EQ(entry.trigger, "Global(\"V\",\"GLOBAL\",0)");
  EXPECT_EQ(entry.action, "SetGlobal(\"V\",\"GLOBAL\",1)");
  EXPECT_EQ(entry.next, abs("Y", 1));
  EXPECT_FALSE(entry.reply);
}

TEST_F(DCompile, InterjectEndsAtTheNamedStateAndAddsTheFirstTrigger) {
  add_dlg("X", numbered_dlg({1}));
  queue("BEGIN y\nINTERJECT x 0 Var == y IF ~T()~ THEN ~a~ = ~b~ END far 2\n");
  compile();
  const Dlg::t& y = dialogue("Y");
  ASSERT_EQ(y.states.size(), 2u);
  EXPECT_EQ(y.states[0].label, "!chain_1");  // an interjection keeps the generated label
  EXPECT_EQ(y.states[1].trans, std::vector<transition>{make_transition(abs("FAR", 2))});
  const transition& entry = dialogue("X").states[0].trans.at(1);
  // The first line has no earlier chain line to hold its trigger, so T() is joined to the guard of
  // the entry, separated by a space.
  EXPECT_EQ(entry.trigger, "Global(\"Var\",\"GLOBAL\",0) T()");
  EXPECT_EQ(entry.next, abs("Y", 0));

  Dc::clear_compilation();
  // With no lines there is no state for the entry to lead to, so this is refused.
  queue("I_C_T x 0 Var END\n");
  compile_fails("Failure(\"INTERJECT into [X] state [0] has no lines\")");
}

TEST_F(DCompile, ChainLabelsComeFromOneCounterPerRun) {
  queue("BEGIN a\nCHAIN a s1 ~x~ = ~y~ EXIT\n");
  compile();
  EXPECT_EQ(dialogue("A").states[1].label, "!chain_2");
  Dc::clear_compilation();
  queue("BEGIN b\nCHAIN b s1 ~x~ = ~y~ EXIT\n");
  compile();
  EXPECT_EQ(dialogue("B").states[1].label, "!chain_4");
  // The counter must survive clear_compilation, or a later compilation would hand out the same
  // generated labels again. Two chains of two lines each use up 4 numbers, the named first lines
  // included.
  EXPECT_EQ(Dc::state.chain_label_counter, 4);
}

TEST_F(DCompile, IdenticalNewTextsShareOneNumber) {
  queue(
      "BEGIN a IF ~~ THEN BEGIN s SAY ~new~ IF ~~ THEN REPLY ~one~ JOURNAL ~new~ EXIT END\n"
      "BEGIN b IF ~~ THEN BEGIN t SAY ~new~ ~female~ END\n");
  compile();
  // The table already holds numbers 0 to 2, so the first new text becomes 3. The say text and the
  // journal share it, while the same text with a female variant is a different entry and becomes
  // 4.
  EXPECT_EQ(dialogue("A").states[0].say, tlk_string(Tlk_index{3}));
  EXPECT_EQ(dialogue("A").states[0].trans[0].reply, tlk_string(Tlk_index{1}));  // an existing entry
  EXPECT_EQ(dialogue("A").states[0].trans[0].journal->second, tlk_string(Tlk_index{3}));
  EXPECT_EQ(dialogue("B").states[0].say, tlk_string(Tlk_index{4}));
  EXPECT_EQ(Dc::strings.strings_to_add.size(), 2u);
}

TEST_F(DCompile, UnresolvableStringsNameTheDialogue) {
  queue("BEGIN a IF ~~ THEN BEGIN s SAY @5 END\n");
  // The messages go from the cause outwards: the missing translation, the dialogue it was needed
  // for, then the phase that failed.
  std::string out = compile_fails("Not_found");
  EXPECT_TRUE(has(out,
                  "ERROR: No translation provided for @5\nERROR: cannot resolve strings in A\n"
                  "ERROR: Cannot postprocess A\n"))
      << out;
}

// What the actions add beyond their own text is bounded: a few lines of D that
// copy, chain or rewrite without end fail instead of filling memory.
TEST_F(DCompile, GrowthBeyondTheBudgetFails) {
  add_dlg("FOO", numbered_dlg({10}));
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string d;
    std::string what;
  };
  // Each row is short but multiplies. The 201 chain lines with triggers would link to all later
  // lines, giving 201 * 200 / 2 = 20100 transitions plus 201 endings. Each \0\0 doubles what it
  // matches, forty times over. REPLACE_STATE_TRIGGER writes 1000 characters 201 times to one
  // state: the final text stays small, so the budget has to count what is written, not the size
  // left at the end.
  const std::vector<Case> cases = {
      {"BEGIN c\nCHAIN c s ~l~\n" + repeat("= IF ~True()~ THEN ~l~\n", 200) + "EXIT\n", "CHAIN"},
      {"EXTEND_BOTTOM foo" + repeat(" 0", 200) + repeat(" IF ~~ THEN EXIT", 10) + " END\n", "EXTEND_BOTTOM"},
      {"EXTEND_TOP foo" + repeat(" 0", 200) + repeat(" IF ~~ THEN EXIT", 10) + " END\n", "EXTEND_TOP"},
      {"APPEND foo IF ~~ THEN BEGIN a SAY #1" + repeat(" COPY_TRANS foo 0", 200) + " END END\n", "COPY_TRANS"},
      {"A_T_T foo 0 ~True()~\n" + repeat("R_T_T foo ~.~ ~\\0\\0~\n", 40), "REPLACE_TRIGGER_TEXT"},
      {"EXTEND_TOP foo 0 IF ~~ THEN DO ~NoAction()~ EXIT END\n" + repeat("R_A_T foo ~~ ~NoAction()~\n", 40),
       "REPLACE_ACTION_TEXT"},
      {"ADD_TRANS_TRIGGER foo 0 ~" + std::string(1000, 'x') + "~" + repeat(" 0", 200) + "\n", "ADD_TRANS_TRIGGER"},
      {"ADD_STATE_TRIGGER foo 0 ~" + std::string(1000, 'x') + "~" + repeat(" 0", 200) + "\n", "ADD_STATE_TRIGGER"},
      {"R_S_T foo 0 ~" + std::string(1000, 'x') + "~" + repeat(" 0", 200) + "\n", "REPLACE_STATE_TRIGGER"},
  };
  const Dc::growth_limits limit{64 * 1024, 64 * 1024};
  for (const Case& c : cases) {
    Dc::clear_compilation();
    queue(c.d);
    DialogTest::CaptureStdout out;
    // Stays in place if nothing is thrown, so a row that compiles fails the comparison with the
    // expected message.
    std::string error = "compiled";
    try {
      Dc::compile(game(), limit);
    } catch (const std::exception& e) {
      error = Util::error_text(e);
    }
    std::string printed = out.finish();
    EXPECT_EQ(error,
              "Failure(\"" + c.what + " would add more than 65536 bytes to the dialogues of this compilation\")");
    // Copying runs in its own phase with its own report, so this line must appear for the
    // COPY_TRANS row and for no other.
    EXPECT_EQ(has(printed, "ERROR: Cannot process COPY_TRANS\n"), c.what == "COPY_TRANS") << printed;
  }
  // The same kinds of action within the budget.
  Dc::clear_compilation();
  queue(
      "EXTEND_BOTTOM foo 0 0 IF ~~ THEN EXIT END\nR_T_T foo ~.~ ~\\0\\0~\nAPPEND foo IF ~~ THEN BEGIN a SAY #1 "
      "COPY_TRANS foo 0 END END\n");
  Dc::compile(game(), limit);
  // The ten original transitions plus one for each of the two mentions of state 0. The copy in
  // state 1 has only ten, as it is taken before the extension.
  EXPECT_EQ(dialogue("FOO").states[0].trans.size(), 12u);
  EXPECT_EQ(dialogue("FOO").states[1].trans.size(), 10u);
}

// Labels, REPLACE and long chains in time proportional to their size: ten
// times the states take well under the hundred times a quadratic cost would.
TEST_F(DCompile, LargeFilesCompileInLinearTime) {
  // Compiles the file for n states; gives the processor time of the compilation.
  auto compile_seconds = [this](int n) {
    Dc::clear_compilation();
    add_dlg("BIG", numbered_dlg(std::vector<int>(n, 0)));
    std::string d = "EXTEND_BOTTOM big";
    // The list names states 0 and 1 in turn, n times in all, so a single action has to extend the
    // same two states over and over.
    for (int i = 0; i < n; ++i) d += " " + std::to_string(i % 2);
    d += " IF ~~ THEN EXIT END\nREPLACE big\n";
    for (int i = 0; i < n; ++i) d += "IF ~~ THEN BEGIN " + std::to_string(i) + " SAY #1 END\n";
    d += "IF ~~ THEN BEGIN 7 SAY #2 END\nEND\nCHAIN big chain ~l~\n";
    for (int i = 0; i < n; ++i) d += "= ~a~\n";
    d += "EXIT\nAPPEND big IF ~~ THEN BEGIN last SAY #1 IF ~~ THEN GOTO 7 IF ~~ THEN GOTO chain END END\n";
    queue(d);
    // The clock starts after queue, which keeps building and reading the D text out of the
    // measurement.
    std::clock_t start = std::clock();
    compile();
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  };
  const int n = 20000;
  // The smaller size at its fastest of three, so that a stall does not count.
  double small = compile_seconds(n / 10);
  for (int i = 0; i < 2; ++i) small = std::min(small, compile_seconds(n / 10));
  double seconds = compile_seconds(n);
  EXPECT_LT(seconds, 10.0);
  // Ten times the size may take up to 30 times as long, which leaves room for noise but stays
  // below the hundredfold of quadratic work. The floor of 0.001 keeps a reading near zero from
  // making the bound impossible to meet.
  EXPECT_LT(seconds, 30 * std::max(small, 0.001))
      << "size " << n / 10 << ": " << small << " s, size " << n << ": " << seconds << " s";
  const Dlg::t& big = dialogue("BIG");
  // The n game states, the n + 1 chain lines and the appended state. The chain therefore starts at
  // state n, which is the number its label resolves to below.
  ASSERT_EQ(big.states.size(), static_cast<std::size_t>(2 * n + 2));
  EXPECT_EQ(big.states[7].say, tlk_string(Tlk_index{2}));  // the later replacement of state 7 wins
  EXPECT_TRUE(big.states[0].trans.empty());                // replaced after the extension
  EXPECT_EQ(big.states.back().trans.at(0).next, abs("BIG", 7));
  EXPECT_EQ(big.states.back().trans.at(1).next, abs("BIG", n));
}

TEST_F(DCompile, LabelsFollowReplacedStates) {
  queue(
      "BEGIN x\n"
      "IF ~~ THEN BEGIN a SAY #1 END\n"
      "IF ~~ THEN BEGIN b SAY #1 END\n"
      "IF ~~ THEN BEGIN a SAY #1 END\n"
      "EXTEND_BOTTOM x b IF ~~ THEN REPLY #1 EXIT END\n"  // indexes the labels before the REPLACE
      "REPLACE x IF ~~ THEN BEGIN 0 SAY #2 END END\n"     // the first "a" becomes "0"
      "APPEND x IF ~~ THEN BEGIN c SAY #1 IF ~~ THEN GOTO a IF ~~ THEN GOTO 0 END END\n"
      "EXTEND_BOTTOM x a IF ~~ THEN REPLY #2 EXIT END\n");
  // The label lookup must follow the REPLACE. If state 0 were still listed under a, that label
  // would name two states and could not be resolved. GOTO 0 draws the warning and falls back to
  // the state number.
  std::string out = compile();
  EXPECT_TRUE(has(out, "WARNING: internal label [0] not found in processed DLG [X]\n")) << out;
  const Dlg::t& x = dialogue("X");
  EXPECT_EQ(x.states[0].say, tlk_string(Tlk_index{2}));
  EXPECT_TRUE(x.states[0].trans.empty());
  EXPECT_EQ(replies(x.states[1]), std::vector<int>{1});
  EXPECT_EQ(replies(x.states[2]), std::vector<int>{2});  // the one state still labelled a
  EXPECT_EQ(x.states[3].trans.at(0).next, abs("X", 2));
  EXPECT_EQ(x.states[3].trans.at(1).next, abs("X", 0));
}
