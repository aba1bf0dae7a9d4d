// ADD_KIT, ADD_MUSIC and Set_Col over small tables in an override folder,
// the generated actions recorded instead of run.
#include "install/tp_kit.h"

#include <gtest/gtest.h>

#include "base/backup.h"
#include "base/error.h"
#include "game/load.h"
#include "install/var.h"
#include "strings/dc.h"
#include "test_support.h"

using TestSupport::CaptureStdout;
using TestSupport::TempDir;

namespace {

// Checks the row, column, kit and music functions against tables written to the override folder of
// a temporary directory, which is the current directory while a test runs. A test writes its
// tables, calls the function through outcome(), and compares the failure text, the printed lines
// and the resulting actions or file. add_kit and add_music get a callback that stores or counts
// actions, so their appends and copies never reach the disk. Load::state and Util::backup_state
// outlive a test and are reset here; Var::state is not, so variables set by one test can still be
// there in the next.
class TpKit : public ::testing::Test {
 protected:
  void SetUp() override {
    Load::state.reset();
    here = std::make_unique<TestSupport::ChangeDir>(dir.path());
    game.search_paths = {"override"};
  }
  void TearDown() override {
    here.reset();
    Load::state.reset();
    Util::backup_state.reset();
  }
  // The search ignores letter case: some tests write T.2DA and ask for t.2da, or write kitlist.2da
  // for KITLIST.2DA.
  void table(const std::string& name, const std::string& text) {
    TestSupport::write_file(dir / "override/" + name, text);
  }

  // The error text of fn's failure ("" when it succeeds) and what it printed.
  template <class F>
  std::pair<std::string, std::string> outcome(F&& fn) {
    // failure_of marks success with a text of its own; it becomes "" so that tests compare with an
    // empty error.
    auto [err, printed] = TestSupport::failure_of(fn);
    return {err == "(no failure)" ? "" : err, printed};
  }

  TempDir dir;
  std::unique_ptr<TestSupport::ChangeDir> here;
  Load::game game;
  Tp::hooks hooks;
  Tp::tp_file record;
  // Must stay below game, hooks and record, which it is built from. It sees later changes to them:
  // SetUp fills game.search_paths and a test fills record.allow_missing after ctx exists, and both
  // take effect.
  Tp::context ctx{game, hooks, record, "test.tp2", true, std::nullopt, 0};
};

Tp::tp_kit sample_kit() {
  Tp::tp_kit k;
  k.kit_name = "STORMCALLER";
  k.clasweap = "STORMCALLER 0 1 1";
  // The uneven and trailing blanks are deliberate: the text is split into words, giving the column
  // values STORMCALLER, 2, 3, 0 without empty ones between.
  k.weapprof = "STORMCALLER 2  3  0 ";
  k.abclasrq = "STORMCALLER 15 0";
  k.abclsmod = "STORMCALLER 0 16";
  k.abdcdsrq = "STORMCALLER 0 17";
  k.abdcscrq = "STORMCALLER 0 18";
  k.dualclas = "STORMCALLER 1 0";
  k.alignmnt = "STORMCALLER 0 1";
  k.clab_file = "kits/clabk06.2da";
  k.kit_table_names = {"K_FI_H", "K_FI_E"};
  k.lower = Dlg::Tlk_index{28};
  k.mixed = Dlg::Tlk_index{29};
  k.help = Dlg::Tlk_index{30};
  k.kitlist_last = "0x00001000 2";
  // The empty item in the middle has to keep its place, or **** would move up one line in the
  // 25STWEAP column.
  k.stweap25_items = {"KIT6W1", "", "****"};
  k.luabbr = "St6";
  return k;
}

// The numbers jump from 0 to 30, so the next row is 31 only when taken from the last number;
// counting the rows would give 2.
const std::string kitlist =
    "2DA V1.0\r\n*\r\n  ROWNAME LOWER MIXED HELP ABILITIES PROFICIENCY UNUSABLE CLASS\r\n"
    "0 WARDEN 10 11 12 CLABK00 3 0x40 2\r\n30 DUELIST 13 14 15 CLABK01 4 0x80 2\r\n";
// The sixth line, BLUNT, has six words. Less the row label that makes 5 columns, as many as the
// header names.
const std::string weapprof =
    "2DA V1.0\r\n0\r\n  ID NAME_REF FIGHTER WARDEN DUELIST\r\nBOW 91 9002 5 2 3\r\n"
    "SPEAR 92 9003 5 3 0\r\nBLUNT 93 9004 5 0 1\r\n";

}  // namespace

TEST_F(TpKit, NextRowAndColumnCount) {
  struct Case {
    std::string name, text;
    long long row;  // -1: fails
    std::string error = "";
  } rows[] = {
      {"numbered", kitlist, 31},
      {"trailing unnumbered line", kitlist + "NOTE x\r\n", 31},
      {"line feeds only", "2DA V1.0\n*\n  A\n7 X\n8 Y\n", 9},
      {"first line only", "5 A", -1, "Failure(\"[t.2da] has no numbered line\")"},
      {"no numbered line", "2DA V1.0\r\n*\r\n  A\r\nX 1\r\n", -1, "Failure(\"[t.2da] has no numbered line\")"},
      {"not a number", "2DA V1.0\r\n*\r\n  A\r\n3x B\r\n", -1, "Failure(\"[3x] is not a row number\")"},
      {"no row after it", "2DA V1.0\r\n*\r\n  A\r\n9223372036854775807 B\r\n", -1,
       "Failure(\"[t.2da] has no row after 9223372036854775807\")"},
  };
  // The last line starting with a number decides, so NOTE x is passed over. The first line never
  // counts, not even as "5 A". A word such as 3x fails instead of being skipped, and
  // 9223372036854775807, the largest signed 64-bit value, fails because adding one would overflow.
  for (const Case& c : rows) {
    table("T.2DA", c.text);
    long long got = -1;
    auto [err, printed] = outcome([&] { got = Tp::next_2da_row(ctx, "t.2da"); });
    if (c.row >= 0) {
      EXPECT_EQ(got, c.row) << c.name;
      EXPECT_EQ(err, "") << c.name;
    } else {
      EXPECT_EQ(err, c.error) << c.name;
      EXPECT_EQ(printed, "ERROR: cannot find line numbers in t.2da\n") << c.name;
    }
  }
  table("WEAPPROF.2DA", weapprof);
  EXPECT_EQ(Tp::count_2da_columns(ctx, "WEAPPROF.2DA"), 5);
  // Five lines even with the blank one counted, so there is no sixth line to measure.
  table("SHORT.2DA", "2DA V1.0\r\n0\r\n\r\n  ID\r\nBOW 1\r\n");
  auto [err, printed] = outcome([&] { Tp::count_2da_columns(ctx, "SHORT.2DA"); });
  EXPECT_EQ(err, "Failure(\"[SHORT.2DA] has no sixth line\")");
  EXPECT_EQ(printed, "ERROR: cannot find col numbers in SHORT.2DA\n");
}

TEST_F(TpKit, SetColumnReplacesOrAppends) {
  std::vector<std::string> lines = {"2DA V1.0", "*", "  WARDEN DUELIST", "1 A B", "2 C"};
  std::string w = std::string(20, ' ');
  // Pads to the 20 characters of a table cell. s must not be longer: 20 - s.size() is unsigned and
  // would wrap to a huge count.
  auto cell = [](const std::string& s) { return s + std::string(20 - s.size(), ' '); };
  // Columns count from 0 by words, leading blanks dropped. In "1 A B" word 2 is B, which X
  // replaces; "2 C" and the header have only two words, so Y and NEW go at the end. An empty value
  // still takes a full blank cell.
  EXPECT_EQ(Tp::set_column(lines, {"", "", "NEW", "X", "Y"}, 2),
            cell("2DA") + cell("V1.0") + w + "\r\n" + cell("*") + w + "\r\n" + cell("WARDEN") + cell("DUELIST") +
                cell("NEW") + "\r\n" + cell("1") + cell("A") + cell("X") + "\r\n" + cell("2") + cell("C") + cell("Y") +
                "\r\n");
  // A line shorter than the column takes the value at its end.
  EXPECT_EQ(Tp::set_column({"1 A B C D"}, {"X"}, 2),
            cell("1") + cell("A") + cell("X") + cell("C") + cell("D") + "\r\n");
  // Column 5 of a line of two words: the value becomes the third word, and no blank cells fill the
  // gap.
  EXPECT_EQ(Tp::set_column({"1 A"}, {"X"}, 5), cell("1") + cell("A") + cell("X") + "\r\n");
  // A word of 20 characters or more still ends before the next one begins.
  const std::string long_kit = "DRAGON_DISCIPLE_KNIGHT";
  // The kit name has 22 characters and the run of A exactly 20, so neither leaves room for
  // padding; one blank each keeps the words apart. cell() cannot build these two.
  EXPECT_EQ(Tp::set_column({"  " + long_kit + " " + std::string(20, 'A') + " B"}, {"NEW"}, 3),
            long_kit + " " + std::string(20, 'A') + " " + cell("B") + cell("NEW") + "\r\n");
}

TEST_F(TpKit, SetColActionWritesOverride) {
  table("25STWEAP.2DA", "2DA V1.0\r\n****\r\n  WARDEN\r\n1 KIT0W1\r\n");
  // The layout itself is covered by the set_column test, so the expected file comes from
  // set_column; what counts here is that the table is loaded, split into lines and written back to
  // override.
  auto [err, printed] = outcome([&] { Tp::set_col(ctx, Tp::Set_Col{"25STWEAP.2DA", {"", "", "NEW", "I1"}, 2}); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(printed, "Setting game text column-wise ...\nSet text in [25STWEAP.2DA] column-wise\n");
  EXPECT_EQ(TestSupport::read_file(dir / "override/25STWEAP.2DA"),
            Tp::set_column({"2DA V1.0", "****", "  WARDEN", "1 KIT0W1"}, {"", "", "NEW", "I1"}, 2));
  // Lines and values must agree.
  std::tie(err, printed) = outcome([&] { Tp::set_col(ctx, Tp::Set_Col{"25STWEAP.2DA", {"a", "b"}, 2}); });
  EXPECT_EQ(err, "Failure(\"cannot set column-wise to 25STWEAP.2DA\")");
  EXPECT_EQ(printed,
            "Setting game text column-wise ...\nCannot set column-wise because there are 4 lines in 25STWEAP.2DA "
            "but I was only given 2 things to append\n");
  // A table the game may lack loads empty: nothing to do.
  Load::state.allowed_missing = {"NONE.2DA"};
  // One value for no lines would be a mismatch, but the empty table is noticed first and ends the
  // action without a failure.
  std::tie(err, printed) = outcome([&] { Tp::set_col(ctx, Tp::Set_Col{"NONE.2DA", {"a"}, 2}); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(printed, "Setting game text column-wise ...\n[NONE.2DA]: empty or does not exist\n");
}

TEST_F(TpKit, KitActionsInTheirOrder) {
  table("K_FI_H.2DA", "2DA V1.0\r\n*\r\n  KIT\r\n0 0\r\n1 30\r\n");
  table("K_FI_E.2DA", "2DA V1.0\r\n*\r\n  KIT\r\n0 0\r\n");
  // The values add_kit would measure: row 31 and 5 columns in WEAPPROF. The 25STWEAP column below
  // is 6, one more than that count.
  Tp::kit_values v{"CLABK06.2DA", "CLABK06", 28, 29, 30, 31, 5};
  std::vector<Tp::tp_action> got = Tp::kit_actions(ctx, sample_kit(), v);
  Tp::tp_copy copy;
  copy.copy_file_list = {{"kits/clabk06.2da", "override/CLABK06.2DA"}};
  // The two empty values in front of the column texts stand for the signature and default lines,
  // so the kit name lands on the header line. The K_FI rows are read from the tables above: last
  // row 1 gives "2  31", last row 0 gives "1  31".
  std::vector<Tp::tp_action> expected = {
      {Tp::Append{"CLASWEAP.2DA", "STORMCALLER 0 1 1", {}}},
      {Tp::Append_Col{"WEAPPROF.2DA", {"", "", "STORMCALLER", "2", "3", "0"}, {}}},
      {Tp::Append{"ABCLASRQ.2DA", "STORMCALLER 15 0", {}}},
      {Tp::Append{"ABDCDSRQ.2DA", "STORMCALLER 0 17", {}}},
      {Tp::Append{"ABDCSCRQ.2DA", "STORMCALLER 0 18", {}}},
      {Tp::Append{"ALIGNMNT.2DA", "STORMCALLER 0 1", {}}},
      {Tp::Copy{copy}},
      {Tp::Append{"KITLIST.2DA", "31  STORMCALLER 28 29 30 CLABK06 5 0x00001000 2", {}}},
      {Tp::Append{"LUABBR.2DA", "STORMCALLER     St6", {}}},
      {Tp::Set_Col{"25STWEAP.2DA", {"", "", "STORMCALLER", "KIT6W1", "", "****"}, 6}},
      {Tp::Append{"ABCLSMOD.2DA", "STORMCALLER 0 16", {}}},
      {Tp::Append{"DUALCLAS.2DA", "STORMCALLER 1 0", {}}},
      {Tp::Append{"K_FI_H.2DA", "2  31", {}}},
      {Tp::Append{"K_FI_E.2DA", "1  31", {}}},
  };
  // Stops on a different count, since the loop indexes expected by the size of got.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << "action " << i;
}

TEST_F(TpKit, AddKitMeasuresFirstRunsWithTablesAllowedMissingAndSetsTheVariable) {
  table("KITLIST.2DA", kitlist);
  table("WEAPPROF.2DA", weapprof);
  table("K_FI_H.2DA", "2DA V1.0\r\n*\r\n  KIT\r\n0 0\r\n");
  table("K_FI_E.2DA", "2DA V1.0\r\n*\r\n  KIT\r\n0 0\r\n");
  table("LUABBR.2DA", "2DA V1.0\r\n*\r\n  ABBREV\r\nWARDEN Wa0\r\n");
  Load::state.allowed_missing = {"BEFORE.2DA"};
  std::vector<Tp::tp_action> ran;
  std::vector<std::vector<std::string>> missing_while_running;
  auto run = [&](const Tp::tp_action& a) {
    ran.push_back(a);
    missing_while_running.push_back(Load::state.allowed_missing);
    // An action that changes a table does not change the values already taken.
    if (ran.size() == 1) table("KITLIST.2DA", kitlist + "31 OTHER 1 2 3 CLAB 9 0 2\r\n");
  };
  record.allow_missing = {"MYKIT.2DA"};
  auto [err, printed] = outcome([&] { Tp::add_kit(ctx, sample_kit(), run); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(printed, "Adding STORMCALLER Kit ...\nAdded STORMCALLER Kit\n");
  ASSERT_EQ(ran.size(), 14u);
  // The first action left KITLIST ending in row 31, so measuring again here would give 32.
  EXPECT_TRUE(ran[7] ==
              (Tp::tp_action{Tp::Append{"KITLIST.2DA", "31  STORMCALLER 28 29 30 CLABK06 5 0x00001000 2", {}}}));
  // While actions run, the list is replaced, not extended: BEFORE.2DA is absent until add_kit puts
  // the old list back.
  for (const auto& m : missing_while_running)
    EXPECT_EQ(m, (std::vector<std::string>{"LUABBR.2DA", "25STWEAP.2DA", "MYKIT.2DA"}));
  EXPECT_EQ(Load::state.allowed_missing, std::vector<std::string>{"BEFORE.2DA"});
  EXPECT_EQ(Var::substitute("%STORMCALLER%"), "31");
}

// A game without LUABBR.2DA gets no LUABBR append, as it gets no 25STWEAP
// column: appended to an empty text, the line would make a table of one line
// without a header in override.
TEST_F(TpKit, AddKitLeavesOutTheAbbreviationOfAGameWithoutTheTable) {
  table("KITLIST.2DA", kitlist);
  table("WEAPPROF.2DA", weapprof);
  table("K_FI_H.2DA", "2DA V1.0\r\n*\r\n  KIT\r\n0 0\r\n");
  table("K_FI_E.2DA", "2DA V1.0\r\n*\r\n  KIT\r\n0 0\r\n");
  auto appends_to = [](const std::vector<Tp::tp_action>& actions, const std::string& table) {
    int n = 0;
    for (const Tp::tp_action& a : actions)
      if (const auto* append = std::get_if<Tp::Append>(&a.node)) n += append->resource == table;
    return n;
  };
  // The order matters: the table written in the second pass stays on disk, so the pass without it
  // must come first. Recorded appends leave KITLIST unchanged, so the kit is not taken for present
  // the second time.
  for (bool has_table : {false, true}) {
    if (has_table) table("LUABBR.2DA", "2DA V1.0\r\n*\r\n  ABBREV\r\nWARDEN Wa0\r\n");
    std::vector<Tp::tp_action> ran;
    auto [err, printed] = outcome(
        [&] { Tp::add_kit(ctx, sample_kit(), [&](const Tp::tp_action& a) { ran.push_back(a); }); });
    EXPECT_EQ(err, "") << has_table;
    EXPECT_EQ(printed, "Adding STORMCALLER Kit ...\nAdded STORMCALLER Kit\n") << has_table;
    EXPECT_EQ(appends_to(ran, "LUABBR.2DA"), has_table ? 1 : 0);
    EXPECT_EQ(appends_to(ran, "KITLIST.2DA"), 1) << has_table;
    EXPECT_EQ(ran.size(), has_table ? 14u : 13u);
  }
}

TEST_F(TpKit, AddKitFailureRestoresTheAllowedMissingList) {
  table("KITLIST.2DA", kitlist);
  table("WEAPPROF.2DA", weapprof);
  table("K_FI_H.2DA", "0 0\r\n1 0\r\n");
  table("K_FI_E.2DA", "0 0\r\n1 0\r\n");
  Load::state.allowed_missing = {"BEFORE.2DA"};
  Tp::tp_kit kit = sample_kit();
  // A name no other test uses: %STORMCALLER% may still be set by an earlier test in the same
  // process, which would spoil the check that a failed kit leaves its variable unset.
  kit.kit_name = "FAILKIT";
  auto [err, printed] = outcome(
      [&] { Tp::add_kit(ctx, kit, [](const Tp::tp_action&) { throw Util::Failure("action failed"); }); });
  EXPECT_EQ(err, "Failure(\"action failed\")");
  EXPECT_EQ(Load::state.allowed_missing, std::vector<std::string>{"BEFORE.2DA"});
  EXPECT_EQ(Var::substitute("%FAILKIT%"), "%FAILKIT%");
}

TEST_F(TpKit, AddKitOfAListedKitIsSkippedAndABadPatternFails) {
  // File name and kit name are in lower case, so the kit is found only when case is ignored. No
  // other table is written: the check must come before anything is measured.
  table("kitlist.2da", kitlist + "31  stormcaller 28 29 30 CLABK06 5 0x00001000 2\r\n");
  int runs = 0;
  auto [err, printed] = outcome([&] { Tp::add_kit(ctx, sample_kit(), [&](const Tp::tp_action&) { ++runs; }); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(printed, "Adding STORMCALLER Kit ...\n\n\nERROR: Kit [STORMCALLER] already present! Skipping!\n\n");
  Tp::tp_kit bad = sample_kit();
  // The kit name goes into the search pattern as it stands, and the unclosed bracket makes that
  // pattern invalid.
  bad.kit_name = "STORM[";
  std::tie(err, printed) = outcome([&] { Tp::add_kit(ctx, bad, [&](const Tp::tp_action&) { ++runs; }); });
  EXPECT_EQ(err, "Failure(\"Invalid regular expression\")");
  EXPECT_EQ(runs, 0);
}

TEST_F(TpKit, AddMusicFromASubfolder) {
  table("SONGLIST.2DA", "2DA V1.0\r\n****\r\n  NAME RESOURCE\r\n0 No_music ****\r\n5 Battle SONG05\r\n");
  std::vector<Tp::tp_action> ran;
  auto [err, printed] = outcome([&] {
    Tp::add_music(ctx, {"MyTheme", "mymod/music/mytheme.mus"}, [&](const Tp::tp_action& a) { ran.push_back(a); });
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(printed, "Adding MyTheme Music ...\nAdded MyTheme Music\n");
  Tp::tp_copy copy;
  // The copy drops the source folders and keeps the base name, which is also what the SONGLIST
  // line names. Its row is 6, after the last number 5.
  copy.copy_file_list = {{"mymod/music/mytheme.mus", "music/mytheme.mus"}};
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_TRUE(ran[0] == (Tp::tp_action{Tp::Append{"SONGLIST.2DA", "6 MyTheme mytheme.mus", {}}}));
  EXPECT_TRUE(ran[1] == (Tp::tp_action{Tp::Copy{copy}}));
  EXPECT_EQ(Var::substitute("%MyTheme%"), "6");
}
