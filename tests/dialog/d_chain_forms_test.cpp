// States appended before COPY_TRANS (APPEND_EARLY), the endings of INTERJECT,
// the forms of INTERJECT_COPY_TRANS, BRANCH in chains and the texts of the
// later lexer: each compiled dialogue read back from its DLG bytes.
#include <gtest/gtest.h>

#include "d_test_game.h"

#include "base/error.h"
#include "base/output.h"
#include "dialog/dc_apply.h"
#include "dialog/dparser.h"
#include "dialog/dlg.h"

using namespace Dlg;
using DialogTest::numbered_dlg;
using DialogTest::replies;

namespace {

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

next abs(const std::string& d, int s) { return Absolute{d, s}; }

std::vector<next> targets(const Dlg::state& s) {
  std::vector<next> out;
  for (const transition& t : s.trans) out.push_back(t.next);
  return out;
}

std::vector<std::optional<std::string>> triggers(const Dlg::state& s) {
  std::vector<std::optional<std::string>> out;
  for (const transition& t : s.trans) out.push_back(t.trigger);
  return out;
}

const std::optional<std::string> none;

class DChainForms : public DialogTest::DGame {
 protected:
  // One transition of numbered_dlg: a reply, no other text.
  static transition dialogue_in_game_transition() {
    transition t = make_transition(Exit{});
    t.reply = Tlk_index{100};
    return t;
  }

  // The compiled dialogue as its DLG bytes read it back.
  Dlg::t read_back(const std::string& name) {
    Dlg::t d = dialogue(name);
    Util::StringOut bytes(false);
    Dlg::save_dlg(d, bytes);
    return Dlg::load_dlg(name, bytes.contents());
  }

  // A fresh compilation of one D text.
  std::string compiled(const std::string& d) {
    Dc::clear_compilation();
    queue(d);
    return compile();
  }
};

}  // namespace

TEST_F(DChainForms, InterjectCopyTransReachesStatesAppendedEarly) {
  // X has one state of one transition (reply 100); the state the interjection
  // enters is added to it in the same file.
  add_dlg("X", numbered_dlg({1}));
  add_dlg("Y", numbered_dlg({0}));
  compiled(
      "APPEND_EARLY x\n"
      "  IF ~~ THEN BEGIN early SAY ~e~\n"
      "    IF ~~ THEN REPLY #7 GOTO 0\n"
      "    IF ~~ THEN REPLY #8 EXIT\n"
      "  END\n"
      "END\n"
      "I_C_T x early v == y ~y says~ END\n");
  Dlg::t x = read_back("X");
  Dlg::t y = read_back("Y");
  ASSERT_EQ(x.states.size(), 2u);
  ASSERT_EQ(y.states.size(), 2u);
  // The interjected line continues as the early state did.
  EXPECT_EQ(replies(y.states[1]), (std::vector<int>{7, 8}));
  EXPECT_EQ(targets(y.states[1]), (std::vector<next>{abs("X", 0), Exit{}}));
  // The early state keeps its transitions, and the guarded entry follows them.
  const Dlg::state& early = x.states[1];
  ASSERT_EQ(early.trans.size(), 3u);
  EXPECT_EQ(replies(early), (std::vector<int>{7, 8, -1}));
  EXPECT_EQ(early.trans[2].trigger, "Global(\"v\",\"GLOBAL\",0)");
  EXPECT_EQ(early.trans[2].next, abs("Y", 1));

  // A state appended by APPEND is not there yet when the copies are made.
  std::string out;
  Dc::clear_compilation();
  queue("APPEND x IF ~~ THEN BEGIN late SAY ~l~ IF ~~ THEN EXIT END END\nI_C_T x late v == y ~y says~ END\n");
  out = compile_fails("Failure(\"cannot resolve label\")");
  EXPECT_TRUE(has(out, "ERROR: Cannot resolve internal symbolic label [late] for DLG [X]\nKnown labels: 0\n")) << out;
  EXPECT_TRUE(has(out, "ERROR: Cannot process COPY_TRANS\n")) << out;
}

TEST_F(DChainForms, AppendEarlyStatesComeBeforeTheOthersAndAreCopiedFromOnce) {
  add_dlg("G", numbered_dlg({2}));
  struct Case {
    std::string d;
    std::string dialogue;
    std::vector<std::string> says;          // the new states' texts in order, from the first new state
    std::vector<std::vector<int>> replies;  // of those states
  } cases[] = {
      // BEGIN's states first, then the early ones, then APPEND's, whatever the order in the file.
      {"BEGIN n IF ~~ THEN BEGIN a SAY #10 END\n"
       "APPEND n IF ~~ THEN BEGIN b SAY #11 END END\n"
       "APPEND_EARLY n IF ~~ THEN BEGIN c SAY #12 END END\n",
       "N",
       {"10", "12", "11"},
       {{}, {}, {}}},
      // Two of them in file order; COPY_TRANS in an early state of a dialogue made by BEGIN is expanded once.
      {"BEGIN n\n"
       "APPEND_EARLY n IF ~~ THEN BEGIN c SAY #12 COPY_TRANS g 0 END END\n"
       "APPEND_EARLY n IF ~~ THEN BEGIN d SAY #13 IF ~~ THEN REPLY #5 EXIT END END\n",
       "N",
       {"12", "13"},
       {{100, 101}, {5}}},
      // COPY_TRANS in an early state of the game's dialogue, and from one in an EXTEND.
      {"APPEND_EARLY g IF ~~ THEN BEGIN c SAY #12 IF ~~ THEN REPLY #5 EXIT COPY_TRANS g 0 END END\n",
       "G",
       {"0", "12"},
       {{100, 101}, {5, 100, 101}}},
      {"APPEND_EARLY g IF ~~ THEN BEGIN c SAY #12 IF ~~ THEN REPLY #5 EXIT END END\n"
       "EXTEND_BOTTOM g 0 COPY_TRANS g c END\n",
       "G",
       {"0", "12"},
       {{100, 101, 5}, {5}}},
  };
  for (const Case& c : cases) {
    compiled(c.d);
    Dlg::t d = read_back(c.dialogue);
    ASSERT_EQ(d.states.size(), c.says.size()) << c.d;
    for (std::size_t i = 0; i < c.says.size(); ++i) {
      EXPECT_EQ(d.states[i].say, tlk_string(Tlk_index{std::stoi(c.says[i])})) << c.d << " state " << i;
      EXPECT_EQ(replies(d.states[i]), c.replies[i]) << c.d << " state " << i;
    }
  }
}

TEST_F(DChainForms, EarlyStatesOfADialogueMadeByBeginAreExpandedOnce) {
  // Their copies are paid for once out of the compilation's budget, though
  // both BEGIN and APPEND_EARLY hold them.
  add_dlg("G", numbered_dlg({10}));
  std::string copies;
  for (int i = 0; i < 100; ++i) copies += " COPY_TRANS g 0";
  queue("BEGIN n\nAPPEND_EARLY n IF ~~ THEN BEGIN c SAY #12" + copies + " END END\n");
  std::size_t one_expansion = 1000 * Dc::footprint(dialogue_in_game_transition());
  DialogTest::CaptureStdout out;
  Dc::compile(game(), Dc::growth_limits{one_expansion + one_expansion / 2, 1 << 20});
  out.finish();
  EXPECT_EQ(dialogue("N").states.at(0).trans.size(), 1000u);
}

TEST_F(DChainForms, InterjectEndsLikeAChain) {
  add_dlg("X", numbered_dlg({1, 1}));
  add_dlg("Y", numbered_dlg({0}));
  struct Case {
    std::string ending;
    std::vector<next> targets;  // of the interjected line
    std::vector<int> replies;
  } cases[] = {
      {"EXIT", {Exit{}}, {-1}},
      {"EXTERN z 3", {abs("Z", 3)}, {-1}},
      {"END far 2", {abs("FAR", 2)}, {-1}},
      {"COPY_TRANS x 1", {Exit{}}, {101}},
      // Transitions after END; GOTO goes to the interjected dialogue.
      {"END IF ~~ THEN REPLY #5 GOTO 1 + ~True()~ + #6 EXIT", {abs("X", 1), Exit{}}, {5, 6}},
      {"END", {}, {}},
  };
  for (const Case& c : cases) {
    compiled("INTERJECT x 0 v == y ~y says~ " + c.ending + "\n");
    Dlg::t x = read_back("X");
    Dlg::t y = read_back("Y");
    ASSERT_EQ(y.states.size(), 2u) << c.ending;
    EXPECT_EQ(targets(y.states[1]), c.targets) << c.ending;
    EXPECT_EQ(replies(y.states[1]), c.replies) << c.ending;
    // The guarded entry, after X state 0's own transition.
    ASSERT_EQ(x.states[0].trans.size(), 2u) << c.ending;
    EXPECT_EQ(x.states[0].trans[1].next, abs("Y", 1)) << c.ending;
    EXPECT_EQ(x.states[0].trans[1].action, "SetGlobal(\"v\",\"GLOBAL\",1)") << c.ending;
  }
}

TEST_F(DChainForms, InterjectCopyTransForms) {
  add_dlg("X", numbered_dlg({2}));
  add_dlg("Y", numbered_dlg({0}));
  struct Case {
    std::string head;
    std::size_t entry;  // where the guarded entry stands among X state 0's transitions
  } cases[] = {
      {"INTERJECT_COPY_TRANS", 2}, {"I_C_T", 2},      {"INTERJECT_COPY_TRANS2", 2}, {"I_C_T2", 2},
      {"I_C_T2 SAFE", 2},          {"I_C_T SAFE", 2}, {"INTERJECT_COPY_TRANS3", 0}, {"I_C_T3", 0},
      {"I_C_T3 SAFE", 0},
  };
  for (const Case& c : cases) {
    compiled(c.head + " x 0 v == y ~y says~ END\n");
    Dlg::t x = read_back("X");
    Dlg::t y = read_back("Y");
    ASSERT_EQ(x.states[0].trans.size(), 3u) << c.head;
    std::vector<int> expected_replies = {100, 101};
    expected_replies.insert(expected_replies.begin() + static_cast<std::ptrdiff_t>(c.entry), -1);
    EXPECT_EQ(replies(x.states[0]), expected_replies) << c.head;
    const transition& entry = x.states[0].trans[c.entry];
    EXPECT_EQ(entry.trigger, "Global(\"v\",\"GLOBAL\",0)") << c.head;
    EXPECT_EQ(entry.next, abs("Y", 1)) << c.head;
    // The copies are of the transitions before the entry was added.
    EXPECT_EQ(replies(y.states.at(1)), (std::vector<int>{100, 101})) << c.head;
  }
}

TEST_F(DChainForms, BranchGuardsEveryLineInsideIt) {
  struct Case {
    std::string chain;
    // Per line state of C then D, in the order the lines were added: the
    // trigger of each transition and where it goes.
    std::vector<std::vector<std::optional<std::string>>> c_triggers, d_triggers;
    std::vector<std::vector<next>> c_targets, d_targets;
  } cases[] = {
      // A false branch goes straight to the next line outside it.
      {"CHAIN c start ~l0~ BRANCH ~B()~ BEGIN == d ~l1~ == d ~l2~ END == c ~l3~ EXIT",
       {{none, "B()", "B()"}, {none}},
       {{none, "B()"}, {none}},
       {{abs("C", 1), abs("D", 1), abs("D", 0)}, {Exit{}}},
       {{abs("C", 1), abs("D", 1)}, {abs("C", 1)}}},
      // The branch's trigger comes before the line's own; THEN may be written.
      {"CHAIN c start ~l0~ BRANCH ~B()~ THEN BEGIN == d IF ~T()~ THEN ~l1~ END == c ~l2~ EXIT",
       {{none, "B()\r\nT()"}, {none}},
       {{none}},
       {{abs("C", 1), abs("D", 0)}, {Exit{}}},
       {{abs("C", 1)}}},
      // Nested branches: the outer trigger first.
      {"CHAIN c start ~l0~ BRANCH ~A()~ BEGIN == d ~l1~ BRANCH ~B()~ BEGIN == d ~l2~ END END == c ~l3~ EXIT",
       {{none, "A()\r\nB()", "A()"}, {none}},
       {{none, "A()\r\nB()"}, {none}},
       {{abs("C", 1), abs("D", 1), abs("D", 0)}, {Exit{}}},
       {{abs("C", 1), abs("D", 1)}, {abs("C", 1)}}},
      // A branch at the end: every line after l0 has a trigger, so the ending comes first.
      {"CHAIN c start ~l0~ BRANCH ~A()~ BEGIN == d ~l1~ END EXIT",
       {{none, "A()"}},
       {{none}},
       {{Exit{}, abs("D", 0)}},
       {{Exit{}}}},
  };
  for (const Case& c : cases) {
    compiled("BEGIN c\nBEGIN d\n" + c.chain + "\n");
    Dlg::t cd = read_back("C");
    Dlg::t dd = read_back("D");
    ASSERT_EQ(cd.states.size(), c.c_targets.size()) << c.chain;
    ASSERT_EQ(dd.states.size(), c.d_targets.size()) << c.chain;
    for (std::size_t i = 0; i < cd.states.size(); ++i) {
      EXPECT_EQ(triggers(cd.states[i]), c.c_triggers[i]) << c.chain << " C " << i;
      EXPECT_EQ(targets(cd.states[i]), c.c_targets[i]) << c.chain << " C " << i;
    }
    for (std::size_t i = 0; i < dd.states.size(); ++i) {
      EXPECT_EQ(triggers(dd.states[i]), c.d_triggers[i]) << c.chain << " D " << i;
      EXPECT_EQ(targets(dd.states[i]), c.d_targets[i]) << c.chain << " D " << i;
    }
  }
}

TEST_F(DChainForms, BranchAtTheStartOfAnInterjectionGuardsItsEntry) {
  add_dlg("X", numbered_dlg({1}));
  add_dlg("Y", numbered_dlg({0}));
  compiled("I_C_T x 0 v BRANCH ~A()~ BEGIN == y ~a~ END == y ~b~ END\n");
  Dlg::t x = read_back("X");
  EXPECT_EQ(x.states[0].trans.at(1).trigger, "Global(\"v\",\"GLOBAL\",0)\r\nA()");
  Dlg::t y = read_back("Y");
  ASSERT_EQ(y.states.size(), 3u);
  EXPECT_EQ(targets(y.states[1]), (std::vector<next>{abs("Y", 2)}));
  EXPECT_EQ(replies(y.states[2]), (std::vector<int>{100}));
}

TEST_F(DChainForms, BadChainsFailCleanly) {
  struct Case {
    std::string d;
    std::string printed;
  } cases[] = {
      {"CHAIN c s ~a~ BRANCH ~A()~ == d ~b~ END EXIT", "Near Text: ==\n\tsyntax error\n"},
      {"CHAIN c s ~a~ BRANCH BEGIN == d ~b~ END EXIT", "Near Text: BEGIN\n\tsyntax error\n"},
      {"I_C_T SAFE SAFE x 0 v END", "Near Text: SAFE\n\tsyntax error\n"},
      {"INTERJECT_COPY_TRANS3 x 0 v == y ~a~ EXIT", "Near Text: EXIT\n\tsyntax error\n"},
      {"INTERJECT x 0 v == y ~a~", "syntax error\n"},
      {"APPEND_EARLY x IF ~~ THEN BEGIN a SAY ~a~ END", "syntax error\n"},
      {"CHAIN c s ~a~ " +
           [] {
             std::string deep;
             for (int i = 0; i < 5000; ++i) deep += "BRANCH ~A()~ BEGIN ";
             return deep;
           }(),
       "Stack overflow"},
  };
  for (const Case& c : cases) {
    DialogTest::CaptureStdout out;
    EXPECT_ANY_THROW(Util::parse_text_with("bad.d", c.d, "parsing .d files", Dparser::d_file)) << c.d;
    std::string printed = out.finish();
    EXPECT_TRUE(has(printed, c.printed)) << c.d.substr(0, 80) << "\n" << printed.substr(0, 400);
    EXPECT_TRUE(Util::parse_state.position_stack.empty());
  }
}

TEST_F(DChainForms, EveryCutOfAFileOfTheLaterFormsParsesOrFailsCleanly) {
  const std::string text =
      "APPEND_EARLY q IF ~~ THEN BEGIN e SAY ~~~~~a~b~~~~~ IF ~~ THEN REPLY @-1 EXIT END END\n"
      "I_C_T3 SAFE q e V == p ~c~ BRANCH ~A()~ THEN BEGIN == p IF ~B()~ ~d~ END END\n"
      "INTERJECT q 2 W == p ~d~ END IF ~~ THEN EXIT\n"
      "A_T_T q 1 ~G()~ 2 DO 0 1\n"
      "ADD_TRANS_ACTION q BEGIN 1 END BEGIN 0 END ~X()~\n"
      "REPLACE_TRANS_TRIGGER q BEGIN 1 2 END BEGIN END ~a~ ~b~\n"
      "ALTER_TRANS q BEGIN 1 END BEGIN 0 END BEGIN ~REPLY~ ~@-3~ ~EPILOGUE~ ~EXTERN p 1~ ~FLAGS~ ~2~ END\n";
  DialogTest::CaptureStdout quiet;
  std::vector<Dc::action> whole = Util::parse_text_with("whole.d", text, "parsing .d files", Dparser::d_file);
  EXPECT_EQ(whole.size(), 7u);
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    try {
      Util::parse_text_with("cut.d", text.substr(0, cut), "parsing .d files", Dparser::d_file);
    } catch (const Util::Error&) {
    }
    ASSERT_TRUE(Util::parse_state.position_stack.empty()) << cut;
  }
}

TEST_F(DChainForms, NegativeReferencesAndFiveTildeTextsInADialogue) {
  Dc::add_trans_strings(
      Util::parse_text_with("neg.tra", "@-1 = ~minus one~ @-3 = #2\n", "parsing .tra files", Dparser::tra_file));
  compiled(
      "BEGIN n\n"
      "IF ~~ THEN BEGIN a SAY @-1\n"
      "  IF ~~ THEN REPLY @-3 JOURNAL ~~~~~a ~quoted~ \"text\"~~~~~ EXIT\n"
      "END\n");
  Dlg::t n = read_back("N");
  ASSERT_EQ(n.states.size(), 1u);
  EXPECT_EQ(n.states[0].say, tlk_string(Tlk_index{3}));  // new, after zero, one, two
  ASSERT_EQ(n.states[0].trans.size(), 1u);
  EXPECT_EQ(n.states[0].trans[0].reply, tlk_string(Tlk_index{2}));
  EXPECT_EQ(n.states[0].trans[0].journal->second, tlk_string(Tlk_index{4}));
  ASSERT_EQ(Dc::strings.strings_to_add.size(), 2u);
  EXPECT_EQ(Dc::strings.strings_to_add[0].male, "minus one");
  EXPECT_EQ(Dc::strings.strings_to_add[1].male, "a ~quoted~ \"text\"");

  Dc::clear_compilation();
  queue("BEGIN m IF ~~ THEN BEGIN a SAY @-2 END\n");
  std::string out = compile_fails("Not_found");
  EXPECT_TRUE(has(out, "ERROR: No translation provided for @-2\n")) << out;
  EXPECT_TRUE(has(out, "ERROR: cannot resolve strings in M\n")) << out;
}
