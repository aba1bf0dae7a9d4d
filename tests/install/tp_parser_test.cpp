// The TP2 grammar: the tree each production builds, value and condition
// precedence, parse-time integers, the reports for bad and hostile input, and
// the install-log grammar.
#include <gtest/gtest.h>

#include "dialog/dlexer.h"
#include "install/tp_patch.h"
#include "tp_test_util.h"

using namespace TpTest;
using Dlg::local_string;

namespace {

// Feeds short TP2 and log texts to the parser and compares the trees or error reports that come
// back. Most tests are tables: each row is wrapped in a minimal header, parsed, and compared with
// a tree built by hand, or with a fragment of the captured report. Getting at one action goes
// through as(), which throws on an unexpected kind, so a wrong tree fails its test at once. The
// parser keeps state between parses, namely a position stack and a TP2 mode, and several tests
// check that both are back to rest after a parse, failed or not.
template <class A>
const A& as(const Tp::tp_action& a) {
  const A* p = std::get_if<A>(&a.node);
  if (!p) throw std::runtime_error("unexpected action kind");
  return *p;
}

const Tp::tp_copy& copy_of(const Tp::tp_action& a) { return as<Tp::Copy>(a).copy; }

}  // namespace

TEST(TpParser, HeaderOnlyFileHasEmptyLists) {
  // The text stops right after the header: no flag, language or component is required for a file
  // to parse.
  Tp::tp_file f = parse_tp("BACKUP ~mymod/backup~ AUTHOR ~me@example.org~");
  EXPECT_EQ(f.backup, "mymod/backup");
  EXPECT_EQ(f.author, "me@example.org");
  EXPECT_TRUE(f.flags.empty());
  EXPECT_TRUE(f.languages.empty());
  EXPECT_TRUE(f.components.empty());
  EXPECT_TRUE(f.allow_missing.empty());
}

TEST(TpParser, HeaderAdditions) {
  struct Case {
    const char* header;
    // True when SUPPORT stands where AUTHOR would; exactly one of the two words opens the header.
    bool support;
    // Expected flags in source order; a repeated VERSION gives two entries instead of replacing
    // the first.
    std::vector<Tp::tp_flag> flags;
  };
  const Case cases[] = {
      {"SUPPORT ~forum~", true, {}},
      {"AUTHOR ~a~ VERSION ~v2~", false, {Tp::Version{"v2"}}},
      {"SUPPORT ~s~ VERSION ~1~ VERSION ~2~", true, {Tp::Version{"1"}, Tp::Version{"2"}}},
      {"AUTHOR ~a~ README ~r.txt~", false, {Tp::Readme{{"r.txt"}}}},
      {"AUTHOR ~a~ README ~%LANGUAGE%/r.txt~ ~r.txt~ NO_IF_EVAL_BUG ASK_EVERY_COMPONENT",
       false,
       {Tp::Readme{{"%LANGUAGE%/r.txt", "r.txt"}}, Tp::No_If_Eval_Bug{}, Tp::Ask_Every_Component{}}},
      {"AUTHOR ~a~ NO_IF_EVAL_BUG README ~a~ VERSION ~3~",
       false,
       {Tp::No_If_Eval_Bug{}, Tp::Readme{{"a"}}, Tp::Version{"3"}}},
  };
  for (const Case& c : cases) {
    // The closing BEGIN also ends README's open list of names. Finding exactly one component
    // afterwards shows that the list stopped before the keyword.
    Tp::tp_file f = parse_tp(std::string("BACKUP ~b~ ") + c.header + " BEGIN ~c~");
    EXPECT_EQ(f.support, c.support) << c.header;
    EXPECT_EQ(f.flags, c.flags) << c.header;
    EXPECT_EQ(f.components.size(), 1u) << c.header;
  }
  // README needs a name; VERSION one string; SUPPORT replaces AUTHOR, never both.
  for (const char* bad : {"BACKUP ~b~ AUTHOR ~a~ README BEGIN ~c~", "BACKUP ~b~ AUTHOR ~a~ VERSION",
                          "BACKUP ~b~ SUPPORT ~s~ AUTHOR ~a~", "BACKUP ~b~ VERSION ~1~ AUTHOR ~a~"})
    EXPECT_ANY_THROW(parse_tp(bad)) << bad;
}

TEST(TpParser, FlagsInOrderAllowMissingLanguagesAndComponents) {
  Tp::tp_file f = parse_tp(
      "BACKUP ~b~ AUTHOR ~a~\n"
      "ALWAYS PRINT ~first~ END\n"
      "AUTO_TRA ~mymod/%s~\n"
      "ALWAYS PRINT ~second~ MKDIR ~x~ END\n"
      "ASK_EVERY_COMPONENT MENU_STYLE ~1~\n"
      "ALLOW_MISSING sword.itm Ar0100.are\n"
      "LANGUAGE ~English~ ~english~ ~mymod/english/setup.tra~ ~mymod/english/more.tra~\n"
      "LANGUAGE ~Deutsch~ ~german~\n"
      "BEGIN @1\n"
      "  REQUIRE_COMPONENT ~other.tp2~ ~0x2~ ~needs other~\n"
      "  DEPRECATED #4\n"
      "  PRINT ~one~\n"
      "BEGIN ~Second~ [SND] ~Zweite~\n");
  ASSERT_EQ(f.flags.size(), 5u);
  // ALWAYS holds its own action list closed by END, so the flags that follow it are not taken for
  // its actions.
  EXPECT_EQ(f.flags[0], Tp::tp_flag(Tp::Always{{{Tp::Print{local_string("first")}}}}));
  EXPECT_EQ(f.flags[1], Tp::tp_flag(Tp::Auto_Tra{"mymod/%s"}));
  const auto& second = std::get<Tp::Always>(f.flags[2]).actions;
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(as<Tp::Print>(second[0]).text, local_string("second"));
  EXPECT_EQ(as<Tp::Mkdir>(second[1]).directories, std::vector<std::string>{"x"});
  EXPECT_EQ(f.flags[3], Tp::tp_flag(Tp::Ask_Every_Component{}));
  EXPECT_EQ(f.flags[4], Tp::tp_flag(Tp::Menu_Style{"1"}));
  // The names are stored in upper case, whatever their case in the file: sword.itm becomes
  // SWORD.ITM.
  EXPECT_EQ(f.allow_missing, (std::vector<std::string>{"SWORD.ITM", "AR0100.ARE"}));
  ASSERT_EQ(f.languages.size(), 2u);
  EXPECT_EQ(f.languages[0],
            (Tp::tp_language{"English", "english", {"mymod/english/setup.tra", "mymod/english/more.tra"}}));
  // A language may come without any translation file, which leaves an empty list.
  EXPECT_EQ(f.languages[1], (Tp::tp_language{"Deutsch", "german", {}}));
  ASSERT_EQ(f.components.size(), 2u);
  const Tp::tp_component& c0 = f.components[0];
  EXPECT_EQ(c0.comp_name, Dlg::tlk_string(Dlg::Trans_string{1}));
  ASSERT_EQ(c0.comp_flags.size(), 2u);
  // The component number is turned into an integer while parsing, so the string ~0x2~ is already 2
  // in the tree.
  EXPECT_EQ(c0.comp_flags[0],
            Tp::tp_component_flag(Tp::Require_Component{"other.tp2", 2, local_string("needs other")}));
  EXPECT_EQ(c0.comp_flags[1], Tp::tp_component_flag(Tp::Deprecated{Dlg::Tlk_index{4}}));
  ASSERT_EQ(c0.comp_actions.size(), 1u);
  const Tp::tp_component& c1 = f.components[1];
  // The four strings are the text, its sound, the female text and the female sound. [SND] belongs
  // to the text before it, and the female form has no sound here, so the last one is empty.
  EXPECT_EQ(c1.comp_name, Dlg::tlk_string(Dlg::Local_string{{"Second", "SND", "Zweite", ""}}));
  EXPECT_TRUE(c1.comp_actions.empty());
}

TEST(TpParser, CopySwitchesComeInOrder) {
  using Mode = Tp::copy_mode_kind;
  struct Case {
    std::string action;
    bool existing, regexp, glob;
    Mode mode;
    // These default to false so that only the rows that use the two switches have to spell them
    // out.
    bool but_only = false, if_exists = false;
  };
  // BUT_ONLY sets the same field as BUT_ONLY_IF_IT_CHANGES. Both it and IF_EXISTS are written
  // among the conditions, after the patches, but end up in fields of the copy itself.
  const std::vector<Case> cases = {
      {"COPY ~a~ ~b~", false, false, false, Mode::Backup},
      {"COPY + ~a~ ~b~", false, false, false, Mode::Plus},
      {"COPY - ~a~ ~b~", false, false, false, Mode::Minus},
      {"COPY GLOB ~a~ ~b~", false, false, true, Mode::Backup},
      {"COPY + GLOB ~a~ ~b~", false, false, true, Mode::Plus},
      {"COPY - GLOB ~a~ ~b~", false, false, true, Mode::Minus},
      {"COPY_EXISTING ~a~ ~b~", true, false, false, Mode::Backup},
      {"COPY_EXISTING + ~a~ ~b~", true, false, false, Mode::Plus},
      {"COPY_EXISTING - ~a~ ~b~", true, false, false, Mode::Minus},
      {"COPY_EXISTING_REGEXP ~a~ ~b~", true, true, false, Mode::Backup},
      {"COPY_EXISTING_REGEXP + ~a~ ~b~", true, true, false, Mode::Plus},
      {"COPY_EXISTING_REGEXP - GLOB ~a~ ~b~", true, true, true, Mode::Minus},
      {"COPY ~a~ ~b~ BUT_ONLY_IF_IT_CHANGES", false, false, false, Mode::Backup, true},
      {"COPY ~a~ ~b~ WRITE_BYTE 0 1 IF ~x~ BUT_ONLY IF_EXISTS", false, false, false, Mode::Backup, true, true},
      {"COPY_EXISTING ~a~ ~b~ IF_EXISTS", true, false, false, Mode::Backup, false, true},
  };
  for (const Case& c : cases) {
    // The list has to stay alive through the checks, because the copy below is a reference into
    // it.
    auto a = actions_of(c.action);
    const Tp::tp_copy& copy = copy_of(a.at(0));
    EXPECT_EQ(copy.copy_get_existing, c.existing) << c.action;
    EXPECT_EQ(copy.copy_use_regexp, c.regexp) << c.action;
    EXPECT_EQ(copy.copy_use_glob, c.glob) << c.action;
    EXPECT_EQ(copy.copy_mode, c.mode) << c.action;
    EXPECT_EQ(copy.copy_but_only, c.but_only) << c.action;
    EXPECT_EQ(copy.copy_if_exists, c.if_exists) << c.action;
  }
  // The two are no conditions of APPEND.
  std::string append = tp_error(with_actions("APPEND ~a.2da~ ~x~ IF_EXISTS"));
  EXPECT_NE(append.find("syntax error"), std::string::npos) << append;
  // The sign has to come before GLOB. Once GLOB is read the file names are due, so the + is the
  // token that gets reported.
  std::string out = tp_error(with_actions("COPY GLOB + ~a~ ~b~"));
  EXPECT_NE(out.find("Near Text: +\n\tsyntax error"), std::string::npos) << out;
}

TEST(TpParser, CopyPairsPatchesAndConditions) {
  auto a = actions_of(
      "COPY ~a.itm~ ~override~ ~b.itm~ ~override/c.itm~\n"
      "  WRITE_BYTE 0 1 SAY NAME1 ~name~\n"
      "  IF ~text~ UNLESS ~other~ IF_SIZE_IS 0x10 IF_EVAL ~%x%~ > 2");
  const Tp::tp_copy& c = copy_of(a.at(0));
  // The strings are taken two by two as source and destination, so four strings give two pairs.
  EXPECT_EQ(c.copy_file_list,
            (std::vector<std::pair<std::string, std::string>>{{"a.itm", "override"}, {"b.itm", "override/c.itm"}}));
  ASSERT_EQ(c.copy_patches.size(), 2u);
  EXPECT_EQ(c.copy_patches[0], (Tp::tp_patch{Tp::Write_Byte{v("0"), v("1")}}));
  EXPECT_EQ(c.copy_patches[1], (Tp::tp_patch{Tp::Say{v("NAME1"), local_string("name")}}));
  ASSERT_EQ(c.copy_conditions.size(), 4u);
  EXPECT_EQ(c.copy_conditions[0], Tp::tp_copy_condition(Tp::If{"text"}));
  EXPECT_EQ(c.copy_conditions[1], Tp::tp_copy_condition(Tp::Unless{"other"}));
  // IF_SIZE_IS is converted while parsing, 0x10 giving 16, whereas IF_EVAL keeps its expression as
  // a tree, since %x% has no value until the action runs.
  EXPECT_EQ(c.copy_conditions[2], Tp::tp_copy_condition(Tp::If_Size_Is{16}));
  EXPECT_EQ(c.copy_conditions[3], Tp::tp_copy_condition(Tp::If_Eval{bin<Tp::Greater>(v("%x%"), v("2"))}));
  // Patches come before conditions.
  std::string out = tp_error(with_actions("COPY ~a~ ~b~ IF ~x~ WRITE_BYTE 0 1"));
  // After the first condition no patch can follow, so the report points at WRITE_BYTE and not at
  // the condition before it.
  EXPECT_NE(out.find("Near Text: WRITE_BYTE\n\tsyntax error"), std::string::npos) << out;
}

TEST(TpParser, EveryOtherAction) {
  auto a = actions_of(
      "COPY_RANDOM ~a.itm~ ~b.itm~ WRITE_LONG 0 5\n"
      "RANDOM_SEED ~-3~\n"
      "COMPILE ~x.d~ ~y.baf~ USING ~t.tra~\n"
      "COMPILE ~z.d~\n"
      "MKDIR ~one~ ~two~\n"
      "REQUIRE_FILE ~f~ ~missing~\n"
      "FORBID_FILE ~g~ @3\n"
      "APPEND ~t.2da~ ~row 1~ IF ~row~\n"
      "APPEND_COL ~t.2da~ ~a  $\tc~ UNLESS ~z~\n"
      "EXTEND_TOP ~s.bcs~ ~top.baf~ REPLACE_TEXTUALLY ~a~ ~b~ USING ~u.tra~\n"
      "EXTEND_BOTTOM ~s.bcs~ ~bottom.baf~\n"
      "EXTEND_TOP_REGEXP ~s.*~ ~t.baf~\n"
      "EXTEND ~s.bcs~ ~e.baf~\n"
      "EXTEND_BOTTOM_REGEXP ~s.*~ ~b.baf~\n"
      "AT_EXIT ~VIEW readme~ AT_INTERACTIVE_EXIT ~b~ AT_UNINSTALL ~c~ AT_INTERACTIVE_UNINSTALL ~d~\n"
      "ADD_MUSIC ~song~ ~music/song.mus~\n"
      "STRING_SET ~7~ ~new~\n"
      "UNINSTALL ~other.tp2~ ~3~\n"
      "FAIL ~bad~ PRINT #2\n");
  // Several actions can share a line: the AT_ line holds four and the last line two, which brings
  // the total to 23. The indexes below follow the source order, so an action added in the middle
  // shifts the ones after it.
  ASSERT_EQ(a.size(), 23u);
  EXPECT_EQ(as<Tp::Copy_Random>(a[0]).files, (std::vector<std::string>{"a.itm", "b.itm"}));
  EXPECT_EQ(as<Tp::Copy_Random>(a[0]).patches, (std::vector<Tp::tp_patch>{{Tp::Write_Long{v("0"), v("5")}}}));
  // The seed is a quoted string in the source and an integer in the tree; a minus sign is
  // accepted.
  EXPECT_EQ(as<Tp::Random_Seed>(a[1]).seed, -3);
  EXPECT_EQ(as<Tp::Compile>(a[2]), (Tp::Compile{{"x.d", "y.baf"}, {"t.tra"}}));
  // Without USING the list of translation files is empty.
  EXPECT_EQ(as<Tp::Compile>(a[3]), (Tp::Compile{{"z.d"}, {}}));
  EXPECT_EQ(as<Tp::Mkdir>(a[4]).directories, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(as<Tp::Require_File>(a[5]), (Tp::Require_File{"f", local_string("missing")}));
  EXPECT_EQ(as<Tp::Forbid_File>(a[6]), (Tp::Forbid_File{"g", Dlg::Trans_string{3}}));
  EXPECT_EQ(as<Tp::Append>(a[7]), (Tp::Append{"t.2da", "row 1", {Tp::If{"row"}}}));
  // The column is split at runs of blanks and tabs, and a lone $ stands for an empty cell: a, two
  // blanks, $, tab, c gives three cells with the middle one empty.
  EXPECT_EQ(as<Tp::Append_Col>(a[8]), (Tp::Append_Col{"t.2da", {"a", "", "c"}, {Tp::Unless{"z"}}}));
  // The patches stand between the file names and USING. The leading false says that the name is a
  // plain one and not a regular expression.
  EXPECT_EQ(as<Tp::Extend_Top>(a[9]),
            (Tp::Extend_Top{false, "s.bcs", "top.baf", {{Tp::Replace_Textually{"a", "b"}}}, {"u.tra"}}));
  EXPECT_EQ(as<Tp::Extend_Bottom>(a[10]), (Tp::Extend_Bottom{false, "s.bcs", "bottom.baf", {}, {}}));
  // The REGEXP spelling builds the same type as EXTEND_TOP and differs only in the first field.
  EXPECT_EQ(as<Tp::Extend_Top>(a[11]), (Tp::Extend_Top{true, "s.*", "t.baf", {}, {}}));
  // A plain EXTEND is another spelling of EXTEND_BOTTOM and leaves no trace of its own in the
  // tree.
  EXPECT_EQ(as<Tp::Extend_Bottom>(a[12]), (Tp::Extend_Bottom{false, "s.bcs", "e.baf", {}, {}}));
  EXPECT_EQ(as<Tp::Extend_Bottom>(a[13]), (Tp::Extend_Bottom{true, "s.*", "b.baf", {}, {}}));
  EXPECT_EQ(as<Tp::At_Exit>(a[14]).command, "VIEW readme");
  EXPECT_EQ(as<Tp::At_Interactive_Exit>(a[15]).command, "b");
  EXPECT_EQ(as<Tp::At_Uninstall>(a[16]).command, "c");
  EXPECT_EQ(as<Tp::At_Interactive_Uninstall>(a[17]).command, "d");
  EXPECT_EQ(as<Tp::Add_Music>(a[18]), (Tp::Add_Music{"song", "music/song.mus"}));
  EXPECT_EQ(as<Tp::String_Set>(a[19]), (Tp::String_Set{"7", local_string("new")}));
  EXPECT_EQ(as<Tp::Uninstall>(a[20]), (Tp::Uninstall{"other.tp2", 3}));
  EXPECT_EQ(as<Tp::Fail>(a[21]).text, local_string("bad"));
  EXPECT_EQ(as<Tp::Print>(a[22]).text, Dlg::tlk_string(Dlg::Tlk_index{2}));
}

TEST(TpParser, AddKitFieldOrder) {
  auto a = actions_of(
      "ADD_KIT ~MYKIT~ ~clasweap~ ~weapprof~ ~abclasrq~ ~abclsmod~ ~abdcdsrq~ ~abdcscrq~\n"
      "  ~alignmnt~ ~dualclas~ ~mymod/kit/clab.2da~ ~K_F_H  K_F_E~ ~0x00004000 2~ ~Fi0~ ~$ ITEM1  $~\n"
      "  SAY ~mykit~ SAY ~My Kit~ SAY @7");
  // Most of the strings in the source carry the name of the field they belong in, so two fields
  // swapped in the grammar show up as a mismatch here.
  const Tp::tp_kit& k = *as<Tp::Add_Kit>(a.at(0)).kit;
  EXPECT_EQ(k.kit_name, "MYKIT");
  EXPECT_EQ(k.clasweap, "clasweap");
  EXPECT_EQ(k.weapprof, "weapprof");
  EXPECT_EQ(k.abclasrq, "abclasrq");
  EXPECT_EQ(k.abclsmod, "abclsmod");
  EXPECT_EQ(k.abdcdsrq, "abdcdsrq");
  EXPECT_EQ(k.abdcscrq, "abdcscrq");
  EXPECT_EQ(k.alignmnt, "alignmnt");  // the eighth string
  EXPECT_EQ(k.dualclas, "dualclas");  // the ninth
  EXPECT_EQ(k.clab_file, "mymod/kit/clab.2da");
  // This string is split at blanks, and the double blank between the names yields no empty entry.
  EXPECT_EQ(k.kit_table_names, (std::vector<std::string>{"K_F_H", "K_F_E"}));
  // Unlike its neighbours this string is kept whole, blank included.
  EXPECT_EQ(k.kitlist_last, "0x00004000 2");
  EXPECT_EQ(k.luabbr, "Fi0");
  // The same splitting as for APPEND_COL: each $ becomes an empty item, so the list keeps three
  // places even though only the middle one is named.
  EXPECT_EQ(k.stweap25_items, (std::vector<std::string>{"", "ITEM1", ""}));
  EXPECT_EQ(k.lower, local_string("mykit"));
  EXPECT_EQ(k.mixed, local_string("My Kit"));
  EXPECT_EQ(k.help, Dlg::tlk_string(Dlg::Trans_string{7}));
}

TEST(TpParser, ActionIfWithAndWithoutElse) {
  auto a = actions_of(
      "ACTION_IF NOT FILE_EXISTS ~a~ AND FILE_SIZE ~b~ ~12~ OR FILE_MD5 ~c~ ~0123abcd~ THEN BEGIN\n"
      "  PRINT ~yes~\n"
      "END\n"
      "ACTION_IF (FILE_EXISTS_IN_GAME ~x.itm~ AND FILE_CONTAINS ~f~ ~re.*~) OR FILE_EXISTS ~g~ THEN BEGIN END\n"
      "ELSE BEGIN PRINT ~no~ ACTION_IF FILE_EXISTS ~h~ THEN BEGIN END END");
  ASSERT_EQ(a.size(), 2u);
  const Tp::Action_If& first = as<Tp::Action_If>(a[0]);
  // NOT binds tightest, AND loosest: (NOT a) AND (b OR c).
  Tp::tp_condition expected{
      Tp::Cond_And{Tp::tp_condition{Tp::Cond_Not{Tp::tp_condition{Tp::File_Exists{"a"}}}},
                   Tp::tp_condition{Tp::Cond_Or{Tp::tp_condition{Tp::File_Size{"b", 12}},
                                                Tp::tp_condition{Tp::File_MD5{"c", "0123abcd"}}}}}};
  EXPECT_EQ(first.condition, expected);
  // Each branch is a list of its own; a missing ELSE leaves else_actions empty.
  EXPECT_EQ(first.then_actions.size(), 1u);
  EXPECT_TRUE(first.else_actions.empty());
  const Tp::Action_If& second = as<Tp::Action_If>(a[1]);
  // The parentheses turn the usual grouping around: the AND becomes the left operand of the OR.
  // Without them it would read as x.itm AND (f OR g).
  Tp::tp_condition expected2{
      Tp::Cond_Or{Tp::tp_condition{Tp::Cond_And{Tp::tp_condition{Tp::File_Exists_In_Game{"x.itm"}},
                                                Tp::tp_condition{Tp::File_Contains{"f", "re.*"}}}},
                  Tp::tp_condition{Tp::File_Exists{"g"}}}};
  EXPECT_EQ(second.condition, expected2);
  EXPECT_TRUE(second.then_actions.empty());
  ASSERT_EQ(second.else_actions.size(), 2u);
  // A condition can nest inside a branch. Its own THEN block ends at the first END and the outer
  // ELSE at the second.
  EXPECT_TRUE(std::holds_alternative<Tp::Action_If>(second.else_actions[1].node));
}

TEST(TpParser, ConditionAndGroupsLooserThanOr) {
  auto a = actions_of("ACTION_IF FILE_EXISTS ~A~ AND FILE_EXISTS ~B~ OR FILE_EXISTS ~C~ THEN BEGIN END");
  auto fe = [](const char* f) { return Tp::tp_condition{Tp::File_Exists{f}}; };
  // The reverse of the C order, and it changes results: if only C exists, A AND (B OR C) is false,
  // while (A AND B) OR C would be true.
  Tp::tp_condition expected{Tp::Cond_And{fe("A"), Tp::tp_condition{Tp::Cond_Or{fe("B"), fe("C")}}}};
  EXPECT_EQ(as<Tp::Action_If>(a.at(0)).condition, expected);
}

TEST(TpParser, ValuePrecedence) {
  struct Case {
    std::string text;
    Tp::tp_expr tree;
  };
  // From tightest to loosest the rows give NOT, the comparisons, * and /, then + and -, with OR
  // inside AND. The ?: form binds tighter than +, so a + b ? c : d adds a to the choice. Operators
  // of one level group to the left, and so does a chain of ?:, where the first choice becomes the
  // test of the second.
  const std::vector<Case> cases = {
      {"a AND b OR c", bin<Tp::And>(v("a"), bin<Tp::Or>(v("b"), v("c")))},
      {"a + b = c", bin<Tp::Add>(v("a"), bin<Tp::Equal>(v("b"), v("c")))},
      {"a = b + c", bin<Tp::Add>(bin<Tp::Equal>(v("a"), v("b")), v("c"))},
      {"a + b ? c : d", bin<Tp::Add>(v("a"), cond(v("b"), v("c"), v("d")))},
      {"a ? b : c ? d : e", cond(cond(v("a"), v("b"), v("c")), v("d"), v("e"))},
      {"NOT a = b", bin<Tp::Equal>(not_(v("a")), v("b"))},
      // Left grouping, the other operators, and any value between ? and :.
      {"a - b - c", bin<Tp::Sub>(bin<Tp::Sub>(v("a"), v("b")), v("c"))},
      {"a / b * c", bin<Tp::Mult>(bin<Tp::Div>(v("a"), v("b")), v("c"))},
      {"a > b >= c < d <= e",
       bin<Tp::Less_Equal>(bin<Tp::Less>(bin<Tp::Greater_Equal>(bin<Tp::Greater>(v("a"), v("b")), v("c")), v("d")),
                           v("e"))},
      {"a ? b AND c : d", cond(v("a"), bin<Tp::And>(v("b"), v("c")), v("d"))},
      {"(a + b) * NOT NOT c", bin<Tp::Mult>(bin<Tp::Add>(v("a"), v("b")), not_(not_(v("c"))))},
      {"1 + 2 * 3 = 7", bin<Tp::Add>(v("1"), bin<Tp::Mult>(v("2"), bin<Tp::Equal>(v("3"), v("7"))))},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.text), c.tree) << c.text;
}

// The comparison goes first: 3 = 7 is 0, 2 * 0 is 0, and 1 + 0 is 1. The C order would also end in
// 1, through 7 = 7, so it is the last row of ValuePrecedence that pins the grouping.
TEST(TpParser, IfEvalOnePlusTwoTimesThreeEqualsSevenIsOne) { EXPECT_EQ(Tp::eval_expr(value_of("1 + 2 * 3 = 7")), 1); }

TEST(TpParser, EveryPatch) {
  // R_B_B and A_B_P are short spellings; they build the same nodes as the long names. The inner
  // WHILE has an empty body, and its END must not close the outer loop.
  auto p = patches_of(
      "SAY 0x34 @5 REPLACE ~old~ ~new~ REPLACE_TEXTUALLY ~a~ ~b~\n"
      "R_B_B ~o.bcs~ ~n.bcs~ REPLACE_BCS_BLOCK_REGEXP ~p~ ~r~ A_B_P ~d.patch~\n"
      "WRITE_BYTE 1 2 WRITE_SHORT 3 4 WRITE_LONG 5 6 READ_BYTE 1 b READ_SHORT 2 s READ_LONG 4 l\n"
      "WRITE_ASCII 8 ~ABC~ INSERT_BYTES 1 2 DELETE_BYTES 3 4 SET x = ~%y%~ + 1\n"
      "WHILE ~%i%~ < 3 BEGIN SET i = ~%i%~ + 1 WHILE 0 BEGIN END END\n"
      "SET_2DA_ENTRY 1 2 3 ~V~");
  std::vector<Tp::tp_patch> expected = {
      {Tp::Say{v("0x34"), Dlg::Trans_string{5}}},
      {Tp::Replace{"old", local_string("new")}},
      {Tp::Replace_Textually{"a", "b"}},
      {Tp::Replace_Bcs_Block{"o.bcs", "n.bcs"}},
      {Tp::Replace_Bcs_Block_Regexp{"p", "r"}},
      {Tp::Apply_Bcs_Patch{"d.patch"}},
      {Tp::Write_Byte{v("1"), v("2")}},
      {Tp::Write_Short{v("3"), v("4")}},
      {Tp::Write_Long{v("5"), v("6")}},
      {Tp::Read_Byte{v("1"), "b"}},
      {Tp::Read_Short{v("2"), "s"}},
      {Tp::Read_Long{v("4"), "l"}},
      {Tp::Write_Ascii{v("8"), "ABC"}},
      {Tp::Insert_Bytes{v("1"), v("2")}},
      {Tp::Delete_Bytes{v("3"), v("4")}},
      {Tp::Set{"x", bin<Tp::Add>(v("%y%"), v("1"))}},
      {Tp::While{bin<Tp::Less>(v("%i%"), v("3")),
                 {{Tp::Set{"i", bin<Tp::Add>(v("%i%"), v("1"))}}, {Tp::While{v("0"), {}}}}}},
      {Tp::Set_2da_Entry{v("1"), v("2"), v("3"), "V"}},
  };
  EXPECT_EQ(p, expected);
  // Written in the order of the variant's alternatives.
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].node.index(), i);
}

TEST(TpParser, ParseTimeIntegers) {
  struct Case {
    std::string actions;
    bool parses;
  };
  // The prefixes 0b, 0o and 0x and a minus sign are accepted, but trailing letters such as 1k are
  // not. 4294967296 is 2 to the power 32, one more than 32 bits can hold, and is refused instead
  // of being cut down to 0.
  const std::vector<Case> cases = {
      {"RANDOM_SEED ~0b101~", true},
      {"RANDOM_SEED ~seed~", false},
      {"UNINSTALL ~x.tp2~ ~0o7~", true},
      {"UNINSTALL ~x.tp2~ ~seven~", false},
      {"COPY ~a~ ~b~ IF_SIZE_IS ~-1~", true},
      {"COPY ~a~ ~b~ IF_SIZE_IS ~1k~", false},
      {"ACTION_IF FILE_SIZE ~f~ ~0x10~ THEN BEGIN END", true},
      {"ACTION_IF FILE_SIZE ~f~ ~big~ THEN BEGIN END", false},
      {"RANDOM_SEED ~4294967296~", false},  // beyond the integer the tree holds
  };
  for (const Case& c : cases) {
    if (c.parses) {
      EXPECT_NO_THROW(actions_of(c.actions)) << c.actions;
    } else {
      std::string out = tp_error(with_actions(c.actions));
      EXPECT_NE(out.find("PARSE ERROR"), std::string::npos) << c.actions << out;
      // The reason is its own wording and not the general syntax error: the string fits the
      // grammar, and only its conversion to a number fails.
      EXPECT_NE(out.find("\tNot An Integer"), std::string::npos) << c.actions << out;
    }
  }
}

TEST(TpParser, RequireComponentWithTheWordZeroIsNotAnInteger) {
  std::string out = tp_error(
      "BACKUP ~b~ AUTHOR ~a~\n"
      "BEGIN ~c~ REQUIRE_COMPONENT ~x.tp2~ ~zero~ ~needed~\n");
  EXPECT_NE(out.find("[bad.tp2] PARSE ERROR at line 2 column 37-42\nNear Text: ~zero~\n\tNot An Integer"),
            std::string::npos)
      << out;
  // A second message follows the detailed report and names the file and the exception that ended
  // the parse.
  EXPECT_NE(out.find("ERROR: parsing [bad.tp2]: Parsing.Parse_error"), std::string::npos) << out;
}

TEST(TpParser, SyntaxErrorsNameFileLineColumnAndNearText) {
  std::string out = tp_error("BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\n  COPY ~a~ ~b~ WRITE_BYTE 0 END\n");
  EXPECT_NE(out.find("[bad.tp2] PARSE ERROR at line 3 column 29-31\nNear Text: END\n\tsyntax error"), std::string::npos)
      << out;
  out = tp_error("AUTHOR ~a~");
  // On the first line columns count from 0, unlike on later lines, so the six letters of AUTHOR
  // are 0 to 5.
  EXPECT_NE(out.find("[bad.tp2] PARSE ERROR at line 1 column 0-5\nNear Text: AUTHOR"), std::string::npos) << out;
  // At the end of the input the offending token is the empty match there, not
  // the blanks or the comment skipped before it.
  out = tp_error("BACKUP ~b~ AUTHOR\n");
  EXPECT_NE(out.find("[bad.tp2] PARSE ERROR at line 2 column 1-0\nNear Text: \n\tsyntax error\n"), std::string::npos)
      << out;
  out = tp_error("BACKUP ~b~ AUTHOR // who");
  EXPECT_NE(out.find("\nNear Text: \n\tsyntax error\n"), std::string::npos) << out;
  // A lexical error is reported by the lexer.
  out = tp_error("BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ PRINT ~unclosed");
  // The unclosed string never becomes a token, so the failure is raised before the grammar can
  // object.
  EXPECT_NE(out.find("LEXER ERROR"), std::string::npos) << out;
}

TEST(TpParser, LaterInstallerKeywordsAreReservedInTp2FilesOnly) {
  struct Case {
    std::string word;
    // Only the exact upper-case word is reserved. A longer word, another case, or the word inside
    // percent signs or after an underscore remains an ordinary string.
    bool reserved;
  } cases[] = {{"VERSION", true},   {"IN", true},       {"LAF", true},        {"NULL", true},
               {"VERSIONS", false}, {"version", false}, {"%VERSION%", false}, {"_IN", false}};
  for (const Case& c : cases) {
    std::string text = with_actions("PRINT " + c.word);
    if (c.reserved) {
      std::string out = tp_error(text);
      // A reserved word cannot serve as an unquoted text, so PRINT followed by it stops at that
      // very word.
      EXPECT_NE(out.find("\nNear Text: " + c.word + "\n\tsyntax error\n"), std::string::npos) << c.word << "\n" << out;
    } else {
      EXPECT_EQ(actions_of("PRINT " + c.word).size(), 1u) << c.word;
    }
    // The mode ends with the file, parsed or not.
    EXPECT_FALSE(Dlexer::state.tp2_mode) << c.word;
  }
}

TEST(TpParser, HostileNestingIsRefused) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Three shapes of depth are covered: prefixes such as ( and NOT, blocks within blocks, and long
  // operator chains. The chains look flat, but left grouping makes the tree one level deeper with
  // each operator. Many of the texts are left unclosed, so the refusal has to come before the end
  // of input, where a plain syntax error would be reported instead.
  const std::vector<std::string> hostile = {
      with_actions("COPY ~a~ ~b~ IF_EVAL " + repeat("(", 5000) + "1"),
      with_actions("COPY ~a~ ~b~ IF_EVAL " + repeat("NOT ", 5000) + "1"),
      with_actions("COPY ~a~ ~b~ IF_EVAL 1" + repeat(" + 1", 5000)),
      with_actions("COPY ~a~ ~b~ IF_EVAL 1" + repeat(" ? 1 : 1", 5000)),
      with_actions("COPY ~a~ ~b~ IF_EVAL " + repeat("1 ? ", 5000)),
      with_actions("COPY ~a~ ~b~ " + repeat("WHILE 1 BEGIN ", 5000)),
      with_actions(repeat("ACTION_IF FILE_EXISTS ~x~ THEN BEGIN ", 5000)),
      with_actions("ACTION_IF " + repeat("(", 5000) + "FILE_EXISTS ~x~"),
      with_actions("ACTION_IF " + repeat("NOT ", 5000) + "FILE_EXISTS ~x~"),
      with_actions("ACTION_IF FILE_EXISTS ~x~" + repeat(" OR FILE_EXISTS ~x~", 5000)),
  };
  for (const std::string& text : hostile) {
    std::string out = tp_error(text);
    // The text can run to many thousands of characters, so a failure message shows only the first
    // 300 of the report.
    EXPECT_NE(out.find("ERROR: parsing [bad.tp2]: Stack overflow"), std::string::npos) << out.substr(0, 300);
  }
  // Within the bounds, nesting parses.
  EXPECT_EQ(Tp::eval_expr(value_of(repeat("(", 90) + "7" + repeat(")", 90))), 7);
  // A chain of 900 additions is within the limit and also evaluates, each + 1 adding one to the
  // starting 0. Parentheses and blocks are tried at a depth of 90.
  EXPECT_EQ(Tp::eval_expr(value_of("0" + repeat(" + 1", 900))), 900);
  EXPECT_NO_THROW(actions_of(repeat("ACTION_IF FILE_EXISTS ~x~ THEN BEGIN ", 90) + repeat("END ", 90)));
}

TEST(TpParser, EveryCutOfAFileParsesOrFailsCleanly) {
  const std::string text =
      "BACKUP ~b~ AUTHOR ~a~ AUTO_TRA ~t/%s~ ALWAYS MKDIR ~m~ END ALLOW_MISSING x.itm\n"
      "LANGUAGE ~E~ ~e~ ~e.tra~\n"
      "BEGIN @1 REQUIRE_COMPONENT ~o.tp2~ ~1~ ~m~ DEPRECATED ~old~\n"
      "  COPY + GLOB ~a*~ ~override~ SAY NAME1 ~n~ [S] ~f~ WHILE ~%i%~ < (2 + 1) BEGIN SET i = ~%i%~ + 1 END\n"
      "    IF_EVAL NOT ~%i%~ ? 1 : 0 IF_SIZE_IS 4\n"
      "  ACTION_IF (FILE_EXISTS ~x~ OR NOT FILE_MD5 ~y~ ~z~) THEN BEGIN PRINT #1 END ELSE BEGIN FAIL @2 END\n"
      "  ADD_KIT ~k~ ~1~ ~2~ ~3~ ~4~ ~5~ ~6~ ~7~ ~8~ ~9~ ~10~ ~11~ ~12~ ~13~ SAY ~l~ SAY ~m~ SAY ~h~\n"
      "  EXTEND_TOP_REGEXP ~r~ ~s.baf~ SET_2DA_ENTRY 0 1 2 ~v~ USING ~u.tra~\n";
  // The full text must parse first; otherwise the cuts below might all stop at one early mistake
  // and exercise little of the grammar.
  Tp::tp_file whole = parse_tp(text);
  EXPECT_EQ(whole.components.at(0).comp_actions.size(), 4u);
  // Each cut keeps the characters before it, from the empty text up to all but the last character.
  // Cuts fall inside strings, keywords and blocks alike.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    // Most cuts print an error report; capturing it keeps the test output readable.
    CaptureStdout quiet;
    try {
      Util::parse_text_with("cut.tp2", text.substr(0, cut), "parsing .tp2 files", Dparser::tp_file);
    } catch (const Util::Error&) {
    }
    // An entry left behind by one parse would still be there for the next, so the stack must be
    // empty after success and failure alike. The check stops at the first bad cut and prints its
    // length.
    ASSERT_TRUE(Util::parse_state.position_stack.empty()) << cut;
  }
}

TEST(TpLog, LineFormsAndComments) {
  auto entries = parse_log(
      "// Log of Currently Installed Tarko Mods\n"
      "// The top of the file is the 'oldest' mod\n"
      "// ~TP2_File~ #language_number #component_number\n"
      "~MYMOD/SETUP-MYMOD.TP2~ #0 #3\n"
      "// Recently Uninstalled: ~OTHER.TP2~ #1 #2 ~Gone~\n"
      "~OTHER.TP2~ #1 #0 ~Named component~\n"
      "~THIRD.TP2~ #2 #-1\n"
      "~FOURTH.TP2~ #0 #1 ~Last~\n");
  // Comment lines give no entry, even the one that holds a well-formed entry after its opening
  // words. The name is optional and stays unset when absent, and a negative component number is
  // accepted.
  std::vector<Tp::log_entry> expected = {
      {"MYMOD/SETUP-MYMOD.TP2", 0, 3, std::nullopt},
      {"OTHER.TP2", 1, 0, "Named component"},
      {"THIRD.TP2", 2, -1, std::nullopt},
      {"FOURTH.TP2", 0, 1, "Last"},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(parse_log("// only comments\n").empty());
  EXPECT_TRUE(parse_log("").empty());
}

TEST(TpLog, BadLinesAreParseErrors) {
  // In turn: the component number is missing, a number follows the name, the file name is missing,
  // and a second string stands before the numbers.
  for (const char* bad : {"~A.TP2~ #0\n", "~A.TP2~ #0 #1 ~name~ #2\n", "#0 #1\n", "~A~ ~B~ #0 #1\n"}) {
    // A fresh capture for each line, so that a report can only come from the line under test.
    CaptureStdout out;
    EXPECT_ANY_THROW(Util::parse_text_with("Tarko.log", bad, "parsing .log files", Dparser::log_file)) << bad;
    EXPECT_NE(out.finish().find("PARSE ERROR"), std::string::npos) << bad;
    EXPECT_TRUE(Util::parse_state.position_stack.empty());
  }
}

namespace {

// A literal text with a female form, as the D grammar reads one.
Dlg::tlk_string literal_pair(const char* male, const char* female) {
  // The pair is read by the parser itself, as a component name, so the expected value has the same
  // form as the text inside a flag.
  Tp::tp_file f = parse_tp(std::string("BACKUP ~b~ AUTHOR ~a~ BEGIN ~") + male + "~ ~" + female + "~");
  return f.components.at(0).comp_name;
}

}  // namespace

TEST(TpParser, ComponentFlagsOfTheLaterForms) {
  using V = Tp::Value;
  auto v = [](const char* s) { return Tp::tp_expr{V{s}}; };
  struct Case {
    const char* flags;
    std::vector<Tp::tp_component_flag> parsed;
  };
  // Flags are kept in source order. In the row with ~q~ ~f~ ~g~ the second string is taken as the
  // female form, which leaves the third as the predicate. After #5 there is no female form to look
  // for, so ~1~ is the predicate at once.
  const Case cases[] = {
      {"LABEL ~big-swords~ INSTALL_BY_DEFAULT", {Tp::Label{"big-swords"}, Tp::Install_By_Default{}}},
      {"DESIGNATED ~0x10~", {Tp::Designated{16}}},
      {"SUBCOMPONENT ~Which sword?~", {Tp::Subcomponent{local_string("Which sword?"), std::nullopt}}},
      {"FORCED_SUBCOMPONENT #5 ~1~ COPY ~a~ ~b~", {Tp::Forced_Subcomponent{Dlg::Tlk_index{5}, v("1")}}},
      // A bare word after a literal text is its female form; a parenthesised predicate is not.
      {"SUBCOMPONENT ~q~ ~f~ ~g~", {Tp::Subcomponent{literal_pair("q", "f"), v("g")}}},
      {"SUBCOMPONENT ~q~ (x = 2) GROUP ~g~",
       {Tp::Subcomponent{local_string("q"), Tp::tp_expr{Tp::Equal{v("x"), v("2")}}}, Tp::Group{local_string("g")}}},
      {"GROUP ~g1~ GROUP ~g2~", {Tp::Group{local_string("g1")}, Tp::Group{local_string("g2")}}},
      {"REQUIRE_PREDICATE 0 ~never~", {Tp::Require_Predicate{v("0"), local_string("never")}}},
      {"REQUIRE_PREDICATE NOT x ~m~ DEPRECATED ~d~",
       {Tp::Require_Predicate{Tp::tp_expr{Tp::Not{v("x")}}, local_string("m")}, Tp::Deprecated{local_string("d")}}},
      {"FORBID_COMPONENT ~o.tp2~ ~3~ ~not with o~", {Tp::Forbid_Component{"o.tp2", 3, local_string("not with o")}}},
  };
  for (const Case& c : cases) {
    // The second BEGIN closes the flags under test. Counting two components shows that no flag ran
    // on into the next component.
    Tp::tp_file f = parse_tp(std::string("BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ ") + c.flags + "\nBEGIN ~next~");
    ASSERT_EQ(f.components.size(), 2u) << c.flags;
    EXPECT_EQ(f.components[0].comp_flags, c.parsed) << c.flags;
  }
  for (const char* bad : {"DESIGNATED ~ten~", "FORBID_COMPONENT ~o.tp2~ ~x~ ~m~", "DESIGNATED ~4294967296~"}) {
    // The last number is a valid integer in writing but too large for the field, and is reported
    // in the same way as a word.
    std::string out = tp_error(std::string("BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ ") + bad);
    EXPECT_NE(out.find("\tNot An Integer"), std::string::npos) << bad << out;
  }
  // Each row lacks a required part. With a single string, REQUIRE_PREDICATE takes it as the
  // predicate and misses its message; GROUP meets the keyword COPY where its text is due.
  for (const char* bad : {"LABEL", "REQUIRE_PREDICATE ~m~", "GROUP COPY ~a~ ~b~", "FORBID_COMPONENT ~o~ ~1~"})
    EXPECT_ANY_THROW(parse_tp(std::string("BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ ") + bad)) << bad;
}

TEST(TpParser, ComponentNumbersAndLabels) {
  struct Case {
    const char* components;
    std::vector<int> numbers;
  };
  // A component without DESIGNATED gets the number before it plus one, starting at 0. DESIGNATED
  // restarts the count, even downwards: 10, 11, then 5, 6. Within one component the last
  // DESIGNATED wins, and two components may share a number. After 2147483647 the count wraps to
  // the smallest int, written as a subtraction because its positive half does not fit in an int.
  const Case cases[] = {
      {"BEGIN ~a~ BEGIN ~b~ BEGIN ~c~", {0, 1, 2}},
      {"BEGIN ~a~ DESIGNATED ~10~ BEGIN ~b~ BEGIN ~c~ DESIGNATED ~5~ BEGIN ~d~", {10, 11, 5, 6}},
      {"BEGIN ~a~ BEGIN ~b~ DESIGNATED ~0~", {0, 0}},
      {"BEGIN ~a~ DESIGNATED ~1~ DESIGNATED ~7~", {7}},
      {"BEGIN ~a~ DESIGNATED ~-2~ BEGIN ~b~", {-2, -1}},
      {"BEGIN ~a~ DESIGNATED ~2147483647~ BEGIN ~b~", {2147483647, -2147483647 - 1}},
  };
  for (const Case& c : cases) {
    Tp::tp_file f = parse_tp(std::string("BACKUP ~b~ AUTHOR ~a~ ") + c.components);
    std::vector<int> got;
    for (const Tp::tp_component& comp : f.components) got.push_back(comp.comp_number);
    EXPECT_EQ(got, c.numbers) << c.components;
    // Each number has to lead to a component, negative, repeated and wrapped ones included.
    for (int n : c.numbers) EXPECT_NE(Tp::find_component(f, n), nullptr) << c.components << n;
  }
  Tp::tp_file f = parse_tp("BACKUP ~b~ AUTHOR ~a~ BEGIN ~a~ LABEL ~x~ DESIGNATED ~4~ BEGIN ~b~");
  EXPECT_EQ(f.components[0].comp_label, std::optional<std::string>("x"));
  EXPECT_EQ(f.components[1].comp_label, std::nullopt);
  // The lookup goes by number and not by position: b follows 4 and is therefore 5, while 0 finds
  // nothing although the list has a first element.
  EXPECT_EQ(Tp::find_component(f, 5), &f.components[1]);
  EXPECT_EQ(Tp::find_component(f, 0), nullptr);
}
