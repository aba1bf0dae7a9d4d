// The dialogue model and the DLG V1.0 reader and writer, checked against byte
// strings assembled here from the format tables.
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/error.h"
#include "base/output.h"
#include "dialog/dlg.h"
#include "dialog_test_util.h"

using namespace Dlg;
using DialogTest::le32;

namespace {

// Header of 52 bytes, fields in file order.
std::string header(int states, int state_off, int trans, int trans_off, int strig_off, int strigs, int ttrig_off,
                   int ttrigs, int action_off, int actions, int flags) {
  // The signature takes 8 bytes and the eleven numbers 44, which makes 52. Tests read fields back
  // by these positions, for example the state trigger table's offset at 24 and its count at 28.
  return "DLG V1.0" + le32(states) + le32(state_off) + le32(trans) + le32(trans_off) + le32(strig_off) + le32(strigs) +
         le32(ttrig_off) + le32(ttrigs) + le32(action_off) + le32(actions) + le32(flags);
}

// A record takes 16 bytes: string number, first transition, number of transitions and trigger
// index. The trigger index is therefore at 12, and -1 there means no trigger.
std::string state_rec(int say, int first, int count, int trigger) {
  return le32(say) + le32(first) + le32(count) + le32(trigger);
}

// A record takes 32 bytes: five numbers, the 8-byte name at 20 and the target state at 28.
// Resizing pads a short name with zero bytes and cuts a long one, so the fields after it never
// move.
std::string trans_rec(int flags, int reply, int journal, int ttrig, int action, const std::string& next8, int state) {
  std::string name = next8;
  name.resize(8, '\0');
  return le32(flags) + le32(reply) + le32(journal) + le32(ttrig) + le32(action) + name + le32(state);
}

// The offset counts from the start of the file, not from the end of the tables.
std::string entry(int offset, int length) { return le32(offset) + le32(length); }

// A dialogue of one state with one transition of the given flags, nothing else.
std::string one_transition(int flags) {
  // The state is at 52, the transition at 68, and the file ends at 100, where the three empty
  // tables point. Bit 8 marks an exit, so name and target are filled in only without it. The
  // string numbers 7 and 9 are present whatever the flags say, which shows whether the reader
  // obeys the bits.
  return header(1, 52, 1, 68, 100, 0, 100, 0, 100, 0, 0) + state_rec(5, 0, 1, -1) +
         trans_rec(flags, 7, 9, 0, 0, (flags & 8) ? "" : "TARGET", (flags & 8) ? 0 : 3);
}

// Takes the dialogue by non-const reference because saving changes it: the states are relabelled
// by number.
std::string saved(t& d) {
  Util::StringOut out;
  save_dlg(d, out);
  return out.contents();
}

// Loading also records the transitions in the global link table, so a round trip adds entries
// there.
t reread(t& d) {
  std::string bytes = saved(d);
  return load_dlg(d.name, bytes);
}

}  // namespace

TEST(DlgRead, EmptyFileOf52BytesKeepsTheFlags) {
  // With no states, all the tables start and end at 52. The name comes back in capitals and the
  // flags are still read.
  t d = load_dlg("empty", header(0, 52, 0, 52, 52, 0, 52, 0, 52, 0, 5));
  EXPECT_EQ(d.name, "EMPTY");
  EXPECT_TRUE(d.states.empty());
  EXPECT_EQ(d.flags, 5);
}

TEST(DlgRead, HandAssembledFileReadsEveryField) {
  const std::string strig = "True()";
  const std::string ttrig = "Global(\"x\",\"LOCALS\",1)";
  const std::string action = "SetGlobal(\"x\",\"LOCALS\",2)";
  // Tables at 52 (2 states), 84 (3 transitions), 180, 188, 196; texts from 204.
  std::string bytes = header(2, 52, 3, 84, 180, 1, 188, 1, 196, 1, 3) + state_rec(10, 0, 2, 0) +
                      state_rec(11, 2, 1, -1) + trans_rec(1 | 2 | 4 | 16 | 256 | 32, 20, 21, 0, 0, "other", 4) +
                      trans_rec(8, 0, 0, 0, 0, "", 0) + trans_rec(1 | 16, 22, 23, 0, 0, "lower123", 7) +
                      entry(204, static_cast<int>(strig.size())) +
                      entry(204 + static_cast<int>(strig.size()), static_cast<int>(ttrig.size())) +
                      entry(204 + static_cast<int>(strig.size() + ttrig.size()), static_cast<int>(action.size())) +
                      strig + ttrig + action;
  // Checks the hand-counted offsets: 52 + 2*16 = 84, 84 + 3*32 = 180, and three 8-byte entries
  // bring the texts to 204. A slip there would make the checks below misleading.
  ASSERT_EQ(bytes.size(), 204 + strig.size() + ttrig.size() + action.size());

  t d = load_dlg("HandMade", bytes);
  EXPECT_EQ(d.name, "HANDMADE");
  EXPECT_EQ(d.flags, 3);
  ASSERT_EQ(d.states.size(), 2u);

  const state& s0 = d.states[0];
  EXPECT_EQ(s0.say, tlk_string(Tlk_index{10}));
  EXPECT_EQ(s0.trigger, strig);
  // The weight is the index of the state's trigger in the file, here 0. State 1 has index -1 and
  // so gets an empty trigger and no weight at all.
  EXPECT_EQ(s0.weight, 0);
  EXPECT_EQ(s0.label, "0");
  ASSERT_EQ(s0.trans.size(), 2u);

  const transition& a = s0.trans[0];
  // Of the bits set, 1, 2, 4, 16 and 256 are now expressed by the reply, the trigger, the action
  // and the journal. Only 32 has no field of its own and stays in flags.
  EXPECT_EQ(a.flags, 32);
  EXPECT_EQ(a.reply, tlk_string(Tlk_index{20}));
  ASSERT_TRUE(a.journal);
  EXPECT_EQ(a.journal->first, journal_kind::Solved);
  EXPECT_EQ(a.journal->second, tlk_string(Tlk_index{21}));
  EXPECT_EQ(a.trigger, ttrig);
  EXPECT_EQ(a.action, action);
  EXPECT_EQ(a.next, Dlg::next(Absolute{"OTHER", 4}));

  const transition& b = s0.trans[1];
  EXPECT_EQ(b.flags, 0);
  // The record holds zeros for its strings and indices, yet zero is a valid number. With the bits
  // clear, the fields must stay unset instead of pointing at entry 0.
  EXPECT_FALSE(b.reply || b.journal || b.trigger || b.action);
  EXPECT_EQ(b.next, Dlg::next(Exit{}));

  const state& s1 = d.states[1];
  EXPECT_EQ(s1.say, tlk_string(Tlk_index{11}));
  EXPECT_EQ(s1.trigger, "");
  EXPECT_FALSE(s1.weight);
  EXPECT_EQ(s1.label, "1");
  ASSERT_EQ(s1.trans.size(), 1u);
  const transition& c = s1.trans[0];
  EXPECT_EQ(c.reply, tlk_string(Tlk_index{22}));
  ASSERT_TRUE(c.journal);
  EXPECT_EQ(c.journal->first, journal_kind::Normal);
  EXPECT_EQ(c.journal->second, tlk_string(Tlk_index{23}));
  EXPECT_EQ(c.next, Dlg::next(Absolute{"LOWER123", 7}));

  // A link names the source dialogue, its state and the transition's place within that state. The
  // file's third transition is therefore recorded as 1, 0 and not by its place in the whole table.
  EXPECT_EQ(links.from_table.find_all("OTHER", 4), (std::vector<from_entry>{{"HANDMADE", 0, 0}}));
  EXPECT_EQ(links.from_table.find_all("LOWER123", 7), (std::vector<from_entry>{{"HANDMADE", 1, 0}}));
}

TEST(DlgRead, IncomingLinksMostRecentFirstAndOnlyWhileRecording) {
  std::string bytes = header(1, 52, 2, 68, 132, 0, 132, 0, 132, 0, 0) + state_rec(0, 0, 2, -1) +
                      trans_rec(0, 0, 0, 0, 0, "LINKED", 1) + trans_rec(0, 0, 0, 0, 0, "LINKED", 1);
  load_dlg("src1", bytes);
  load_dlg("src2", bytes);
  links.record_from = false;
  load_dlg("src3", bytes);
  // The switch is global, so it must be turned on again or later tests would find no links
  // recorded.
  links.record_from = true;
  EXPECT_EQ(links.from_table.find_all("LINKED", 1),
            (std::vector<from_entry>{{"SRC2", 0, 1}, {"SRC2", 0, 0}, {"SRC1", 0, 1}, {"SRC1", 0, 0}}));
  EXPECT_TRUE(links.from_table.find_all("LINKED", 2).empty());
}

TEST(DlgFlags, JournalBitsReadAndWrittenBack) {
  // Each case gives the bits in the file, the journal kind read from them, the bits kept in the
  // transition, and the bits written back. In the first case unsolved wins over solved: 64 becomes
  // the kind and 256 stays as an ordinary flag, so 336 is written again.
  struct Case {
    int file_flags;
    std::optional<journal_kind> kind;
    int stored;
    int written;
  } cases[] = {
      {64 + 256 + 16, journal_kind::Unsolved, 256, 64 + 256 + 16},
      {64, std::nullopt, 0, 0},  // no journal text: bit 64 is lost
      {256 + 16, journal_kind::Solved, 0, 256 + 16},
      {64 + 16, journal_kind::Unsolved, 0, 64 + 16},
      {16, journal_kind::Normal, 0, 16},
      {32 | 128 | 512 | (1 << 20), std::nullopt, 32 | 128 | 512 | (1 << 20), 32 | 128 | 512 | (1 << 20)},
      {8 | 32, std::nullopt, 32, 8 | 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_flags);
    t d = load_dlg("flags", one_transition(c.file_flags));
    ASSERT_EQ(d.states.size(), 1u);
    ASSERT_EQ(d.states[0].trans.size(), 1u);
    const transition& tr = d.states[0].trans[0];
    EXPECT_EQ(tr.flags, c.stored);
    if (c.kind) {
      ASSERT_TRUE(tr.journal);
      EXPECT_EQ(tr.journal->first, *c.kind);
    } else {
      EXPECT_FALSE(tr.journal);
    }
    std::string out = saved(d);
    // With one state the transition table starts at 52 + 16, and the flags are the first field of
    // its record.
    EXPECT_EQ(Util::get_int32(out, 52 + 16), c.written);
  }
}

TEST(DlgWrite, StateTriggerIndicesFollowTheWeights) {
  t d;
  d.name = "WEIGHTS";
  for (int i = 0; i < 3; ++i) {
    d.states.push_back(make_state(Tlk_index{i}, "s" + std::to_string(i), {}));
    d.states[i].trigger = "T" + std::to_string(i) + "()";
  }
  // State 1 keeps no weight and so sorts after the weighted ones. Weights 2 and 0 give states 0
  // and 2 the indices 1 and 0, and state 1 gets 2: the file stores the rank, not the weight.
  d.states[0].weight = 2;
  d.states[2].weight = 0;
  std::string out = saved(d);
  EXPECT_EQ(Util::get_int32(out, 52 + 12), 1);
  EXPECT_EQ(Util::get_int32(out, 52 + 16 + 12), 2);
  EXPECT_EQ(Util::get_int32(out, 52 + 32 + 12), 0);
  // The texts follow the index order: T2, T0, T1.
  int table = Util::get_int32(out, 24);
  // The first entry of the trigger table holds the offset and then, 4 bytes on, the length of the
  // text.
  std::string first(out.substr(Util::get_int32(out, table), Util::get_int32(out, table + 4)));
  EXPECT_EQ(first, "T2()");
  // Saving relabels by number.
  EXPECT_EQ(d.states[1].label, "1");
}

TEST(DlgWrite, WeightWithoutTriggerGetsNoIndex) {
  t d;
  d.name = "W";
  d.states.push_back(make_state(Tlk_index{0}, "a", {}));
  d.states.push_back(make_state(Tlk_index{0}, "b", {}));
  // A weight orders triggers only, so a state without one gets -1 and takes no slot. State 1 then
  // receives index 0 in spite of its weight 5, and the table's count at 28 is 1.
  d.states[0].weight = 0;  // no trigger
  d.states[1].trigger = "X()";
  d.states[1].weight = 5;
  std::string out = saved(d);
  EXPECT_EQ(Util::get_int32(out, 52 + 12), -1);
  EXPECT_EQ(Util::get_int32(out, 52 + 16 + 12), 0);
  EXPECT_EQ(Util::get_int32(out, 28), 1);
}

TEST(DlgCode, NormalizeDlgCode) {
  // A run of blanks and line breaks right after a closing parenthesis becomes one CRLF, even at
  // the end of the text. Blanks elsewhere stay, as in "A( )" and in the text without parentheses.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"A()  B()", "A()\r\nB()"},
      {"A()", "A()"},
      {"A()\n\t \r\nB()\n", "A()\r\nB()\r\n"},
      {"A( ) B", "A( )\r\nB"},
      {"No parens  here", "No parens  here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_dlg_code(c.in), c.out) << c.in;
}

TEST(DlgWrite, TriggerAndActionTextsAreNormalised) {
  t d;
  d.name = "NORM";
  transition tr = make_transition(Exit{});
  tr.trigger = "A()  B()";
  tr.action = "C()";
  d.states.push_back(make_state(Tlk_index{1}, "0", {tr}));
  // The single trailing blank follows a closing parenthesis, so it too is stored as a line break
  // and read back as such.
  d.states[0].trigger = "X() ";
  t back = reread(d);
  ASSERT_EQ(back.states.size(), 1u);
  EXPECT_EQ(back.states[0].trigger, "X()\r\n");
  EXPECT_EQ(back.states[0].trans[0].trigger, "A()\r\nB()");
  EXPECT_EQ(back.states[0].trans[0].action, "C()");
}

TEST(DlgWrite, NextDialogueNamesCutPaddedAndReadBackInCapitals) {
  t d;
  d.name = "NAMES";
  d.states.push_back(make_state(Tlk_index{0}, "0",
                                {make_transition(Absolute{"longername12", 1}), make_transition(Absolute{"ab", 2})}));
  std::string out = saved(d);
  // The first transition record is at 52 + 16 and its name 20 bytes further on. Twelve characters
  // are cut to eight, and the case is kept on writing; capitals appear only when the file is read.
  EXPECT_EQ(out.substr(52 + 16 + 20, 8), "longerna");
  // The explicit length is needed because a string built from the literal alone would end at the
  // first zero byte.
  EXPECT_EQ(out.substr(52 + 16 + 32 + 20, 8), std::string("ab\0\0\0\0\0\0", 8));
  t back = load_dlg("NAMES", out);
  ASSERT_EQ(back.states.size(), 1u);
  EXPECT_EQ(back.states[0].trans[0].next, Dlg::next(Absolute{"LONGERNA", 1}));
  EXPECT_EQ(back.states[0].trans[1].next, Dlg::next(Absolute{"AB", 2}));
}

TEST(DlgWrite, BytesAsTheFormatPrescribes) {
  t d;
  d.name = "EXACT";
  d.flags = 1;
  transition a = make_transition(Absolute{"EXACT", 1});
  a.reply = Tlk_index{100};
  a.trigger = "See(Player1)";
  a.action = "SetGlobal(\"g\",\"GLOBAL\",1)";
  a.journal = std::make_pair(journal_kind::Unsolved, tlk_string(Tlk_index{101}));
  // Bit 512 has no field of its own and must be passed through. The writer adds 1, 2, 4, 16 and 64
  // for the reply, trigger, action and unsolved journal set above.
  a.flags = 512;
  transition b = make_transition(Exit{});
  b.action = "EscapeArea()";
  d.states.push_back(make_state(Tlk_index{7}, "first", {a, b}));
  d.states.push_back(make_state(Tlk_index{8}, "second", {make_transition(Exit{})}));
  d.states[1].trigger = "True()";

  // 2 states at 52, 3 transitions at 84, 1 state trigger at 180, 1 transition
  // trigger at 188, 2 actions at 196, texts at 212.
  const std::string t_strig = "True()", t_ttrig = "See(Player1)", t_a1 = "SetGlobal(\"g\",\"GLOBAL\",1)",
                    t_a2 = "EscapeArea()";
  auto len = [](const std::string& s) { return static_cast<int>(s.size()); };
  // The texts follow each other without separators: state triggers, transition triggers, then
  // actions. Each one starts where the one before it ends.
  int p_strig = 212, p_ttrig = p_strig + len(t_strig), p_a1 = p_ttrig + len(t_ttrig), p_a2 = p_a1 + len(t_a1);
  // Trigger indices count only the states that have a trigger, so state 0 gets -1 and state 1 gets
  // 0. The second transition's action is entry 1, and fields without their bit are written as
  // zeros.
  std::string expected = header(2, 52, 3, 84, 180, 1, 188, 1, 196, 2, 1) + state_rec(7, 0, 2, -1) +
                         state_rec(8, 2, 1, 0) + trans_rec(512 | 1 | 2 | 4 | 16 | 64, 100, 101, 0, 0, "EXACT", 1) +
                         trans_rec(4 | 8, 0, 0, 0, 1, "", 0) + trans_rec(8, 0, 0, 0, 0, "", 0) +
                         entry(p_strig, len(t_strig)) + entry(p_ttrig, len(t_ttrig)) + entry(p_a1, len(t_a1)) +
                         entry(p_a2, len(t_a2)) + t_strig + t_ttrig + t_a1 + t_a2;
  std::string out = saved(d);
  EXPECT_EQ(out, expected);
  // The "none" trigger index is the full 32-bit -1.
  EXPECT_EQ(out.substr(52 + 12, 4), std::string("\xff\xff\xff\xff", 4));
}

TEST(DlgWrite, SavedLineInTheLog) {
  t d;
  d.name = "LOGGED";
  transition tr = make_transition(Exit{});
  tr.trigger = "A()";
  tr.action = "B()";
  // The counts in the log line cover texts really present: two transitions, but one trigger and
  // one action, because the second transition has neither.
  d.states.push_back(make_state(Tlk_index{0}, "0", {tr, make_transition(Exit{})}));
  DialogTest::CaptureLog log;
  saved(d);
  EXPECT_NE(log.finish().find("[LOGGED.DLG] saved\t1 states, 2 trans, 0 strig, 1 ttrig, 1 actions\n"),
            std::string::npos);
}

TEST(DlgWrite, UnresolvedFormsFail) {
  struct Case {
    std::function<void(t&)> make;
    std::string error;
  } cases[] = {
      {[](t& d) { d.states[0].say = local_string("hello"); }, "Failure(\"tlk_ify: ls\")"},
      {[](t& d) { d.states[0].say = Trans_string{3}; }, "Failure(\"tlk_ify: ts\")"},
      {[](t& d) { d.states[0].trans[0].reply = local_string("r"); }, "Failure(\"tlk_ify: ls\")"},
      {[](t& d) {
         d.states[0].trans[0].next = Symbolic{"X", "a"};
       },
       "Failure(\"emit_dlg symbolic transition\")"},
      {[](t& d) {
         d.states[0].trans[0].next = Copy_trans{"X", "a"};
       },
       "Failure(\"unresolved COPY_TRANS\")"},
  };
  // Each round starts from a dialogue that can be saved and spoils one field, so the failure can
  // come only from that field.
  for (const Case& c : cases) {
    t d;
    d.name = "BAD";
    d.states.push_back(make_state(Tlk_index{0}, "0", {make_transition(Exit{})}));
    c.make(d);
    Util::StringOut out;
    try {
      save_dlg(d, out);
      ADD_FAILURE() << "no failure for " << c.error;
    } catch (const std::exception& e) {
      EXPECT_EQ(Util::error_text(e), c.error);
    }
    EXPECT_EQ(out.contents(), "");  // nothing half-written
  }
}

// Only a table index has a number to write into a DLG. Literal texts and TRA references must be
// resolved before saving.
TEST(DlgText, TlkIfy) {
  EXPECT_EQ(tlk_ify(Tlk_index{42}), 42);
  EXPECT_THROW(tlk_ify(local_string("x")), Util::Failure);
  EXPECT_THROW(tlk_ify(Trans_string{1}), Util::Failure);
}

TEST(DlgText, MakeHelpers) {
  state c = make_chain_state(Tlk_index{3}, "lab", "TARGET", "tl");
  EXPECT_EQ(c.label, "lab");
  EXPECT_EQ(c.trigger, "");
  EXPECT_FALSE(c.weight);
  ASSERT_EQ(c.trans.size(), 1u);
  // A chain state gets a single transition with a symbolic target, which must be resolved to a
  // state number before the dialogue can be saved.
  EXPECT_EQ(c.trans[0], make_transition(Symbolic{"TARGET", "tl"}));
  EXPECT_EQ(c.trans[0].flags, 0);
  EXPECT_FALSE(c.trans[0].reply || c.trans[0].journal || c.trans[0].trigger || c.trans[0].action);
  auto one = std::get<Local_string>(local_string("hi", "SND"));
  // Given one text and sound, the helper fills both halves of the entry with them.
  EXPECT_EQ(one.entry, (local_string_entry{"hi", "SND", "hi", "SND"}));
}

TEST(DlgRoundTrip, ReadWriteReadKeepsTheDialogue) {
  t d;
  d.name = "ROUND";
  d.flags = 7;
  transition a = make_transition(Absolute{"ROUND", 1});
  a.reply = Tlk_index{1};
  a.journal = std::make_pair(journal_kind::Solved, tlk_string(Tlk_index{2}));
  a.trigger = "A()";
  a.action = "B()";
  a.flags = 1 << 9;
  d.states.push_back(make_state(Tlk_index{0}, "0", {a, make_transition(Exit{})}));
  d.states.push_back(make_state(Tlk_index{5}, "1", {make_transition(Absolute{"OTHER", 0})}));
  d.states[0].trigger = "C()";
  // The weight must be 0 and the labels "0" and "1" for the comparison to hold, since reading sets
  // the weight to the trigger index and the labels to the state numbers.
  d.states[0].weight = 0;
  t back = reread(d);
  EXPECT_EQ(back.name, d.name);
  EXPECT_EQ(back.flags, d.flags);
  EXPECT_EQ(back.states, d.states);
}

// ---------------------------------------------------------------------------
// Damaged files: the empty dialogue or the empty text, never a crash.

TEST(DlgDamaged, WrongSignatureOrTooShort) {
  DialogTest::CaptureStdout out;
  EXPECT_TRUE(load_dlg("a", "").states.empty());
  EXPECT_TRUE(load_dlg("a", "DLG V").states.empty());
  EXPECT_TRUE(load_dlg("a", "DLG V2.0" + std::string(60, '\0')).states.empty());
  // The signature is right but the file has 28 of the 52 header bytes, which earns a warning and
  // an empty dialogue. The files with a wrong signature give an empty dialogue without this
  // warning, as the last check shows.
  t small = load_dlg("small", "DLG V1.0" + std::string(20, '\0'));
  EXPECT_EQ(small.name, "SMALL");
  EXPECT_TRUE(small.states.empty());
  std::string text = out.finish();
  EXPECT_NE(text.find("WARNING: small is not a valid DLG file (too small)[small.DLG] loaded\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("WARNING: a "), std::string::npos);
}

namespace {

// A table reaching past the end of the file is an error of that DLG, not an
// empty dialogue that would decompile (or be saved over the file) as if whole.
std::string damage_of(const std::string& name, const std::string& bytes) {
  try {
    load_dlg(name, bytes);
  } catch (const Util::Failure& e) {
    return e.message();
  }
  return "read without failing";
}

}  // namespace

TEST(DlgDamaged, TablesPastTheEndFailTheRead) {
  struct Case {
    std::string name, bytes, reason;
  } cases[] = {
      {"state table past the end", header(1, 52, 0, 68, 68, 0, 68, 0, 68, 0, 9),
       "the state table reaches past the end of the file"},
      {"negative state offset", header(1, -16, 0, 68, 68, 0, 68, 0, 68, 0, 9) + state_rec(0, 0, 0, -1),
       "the state table reaches past the end of the file"},
      {"transitions past the end", header(1, 52, 1, 68, 68, 0, 68, 0, 68, 0, 9) + state_rec(0, 0, 1, -1),
       "its transitions reach past the end of the file"},
      {"huge transition count",
       header(1, 52, 1, 68, 100, 0, 100, 0, 100, 0, 9) + state_rec(0, 0, 0x7fffffff, -1) +
           trans_rec(8, 0, 0, 0, 0, "", 0),
       "more transitions than the file holds"},
      // room for 1000 records, one of them at the end: the state claims three
      {"transition table past the end",
       header(1, 52, 1, 32068, 0, 0, 0, 0, 0, 0, 9) + state_rec(0, 0, 3, -1) + std::string(32000, '\0') +
           trans_rec(8, 0, 0, 0, 0, "", 0),
       "its transitions reach past the end of the file"},
      {"trigger entry past the table", header(1, 52, 0, 68, 68, 1, 68, 0, 68, 0, 9) + state_rec(0, 0, 0, 3),
       "index out of bounds"},
  };
  // Every case must name the file and the reason in the failure, report the state on stdout, and
  // not claim that the file was loaded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogTest::CaptureStdout out;
    EXPECT_EQ(damage_of("broken", c.bytes), "[broken.DLG] is damaged: " + c.reason);
    std::string text = out.finish();
    EXPECT_NE(text.find("ERROR: problem loading state 0: "), std::string::npos) << text;
    EXPECT_EQ(text.find("[broken.DLG] loaded\n"), std::string::npos);
  }
}

TEST(DlgDamaged, StatesSharingTransitionsAreBounded) {
  // 1000 states that all claim the same 500 transitions: the file cannot hold
  // 500000 transitions, so the read stops instead of decoding them all.
  std::string bytes = header(1000, 52, 500, 52 + 16000, 0, 0, 0, 0, 0, 0, 0);
  // The file has 32052 bytes, room for about 1001 records of 32 bytes. States 0 and 1 use up 1000
  // transitions, so state 2 is the one that goes over the limit.
  for (int i = 0; i < 1000; ++i) bytes += state_rec(0, 0, 500, -1);
  for (int i = 0; i < 500; ++i) bytes += trans_rec(8, 0, 0, 0, 0, "", 0);
  DialogTest::CaptureStdout out;
  EXPECT_EQ(damage_of("shared", bytes), "[shared.DLG] is damaged: more transitions than the file holds");
  EXPECT_NE(out.finish().find("ERROR: problem loading state 2: Failure(\"more transitions than the file holds\")"),
            std::string::npos);
}

TEST(DlgDamaged, InvalidTextRangeGivesTheEmptyText) {
  // The state trigger entry points past the end; the action entry has a negative length.
  std::string bytes = header(1, 52, 1, 68, 100, 1, 108, 0, 108, 1, 0) + state_rec(1, 0, 1, 0) +
                      trans_rec(4 | 8, 0, 0, 0, 0, "", 0) + entry(5000, 4) + entry(116, -1) + "ABCD";
  DialogTest::CaptureStdout out;
  t d = load_dlg("texts", bytes);
  std::string text = out.finish();
  ASSERT_EQ(d.states.size(), 1u);
  EXPECT_EQ(d.states[0].trigger, "");
  // The record does name trigger 0, but since the text comes out empty the state counts as having
  // no trigger and gets no weight. The action, by contrast, remains present as an empty text.
  EXPECT_FALSE(d.states[0].weight);
  EXPECT_EQ(d.states[0].trans[0].action, "");
  EXPECT_NE(text.find("WARNING: TEXTS has an invalid trigger/action (0), defaulting to \"\"\n"), std::string::npos)
      << text;
}

TEST(DlgDamaged, EveryTruncationOfAValidFileIsSafe) {
  t d;
  d.name = "TRUNC";
  transition a = make_transition(Absolute{"X", 1});
  a.trigger = "A()";
  a.action = "B()";
  a.reply = Tlk_index{3};
  d.states.push_back(make_state(Tlk_index{0}, "0", {a}));
  d.states[0].trigger = "C()";
  std::string bytes = saved(d);
  DialogTest::CaptureStdout out;
  // Cuts the file at each length short of the whole. A cut in the header gives an empty dialogue,
  // one in the tables may fail the read, and one in the texts can still leave the state. Any other
  // exception would end the test.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    try {
      t part = load_dlg("trunc", bytes.substr(0, n));
      EXPECT_EQ(part.name, "TRUNC");
      EXPECT_LE(part.states.size(), 1u);
    } catch (const Util::Failure& e) {
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // message begins with the prefix.
      EXPECT_EQ(e.message().rfind("[trunc.DLG] is damaged: ", 0), 0u) << e.message();
    }
  }
  out.finish();
}
