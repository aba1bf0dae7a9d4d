// The copies that write nothing, only changes or only what exists, the
// override matches of COPY_EXISTING_REGEXP GLOB, and COPY_LARGE.
#include <gtest/gtest.h>

#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

// Copy actions are run as text in a game directory and judged by the target file, the backup list,
// the log and the console. The fixture supplies two small sources, and tables of cases then go
// through one shared directory, so the loops have to allow for what earlier rows left there. The
// regexp test instead gathers the visited file names in a variable and checks their order. The
// last test only parses, and compares the resulting action trees.
class TpCopyVariants : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // Six bytes, as the %SOURCE_SIZE% row expects, and a first letter that WRITE_ASCII 0 can
    // change or leave alone.
    put("mymod/a.txt", "a-text");
    put("mymod/b.txt", "b-text");
  }
};

// Stands for an absent file wherever contents are compared, so no source used here may hold this
// text.
const char* const none = "(none)";

struct Case {
  std::string actions;
  std::string file;          // a file the actions may write
  std::string contents;      // what it holds after them, or none
  // An empty string selects the unchanged check, not the `none` text above.
  std::string backup;        // lines the backup list holds after them; none: it is unchanged
  std::string logged;        // a text the log holds
  std::string printed = "";  // a text the console holds
};

TEST_F(TpCopyVariants, WhatEachCopyWrites) {
  const std::string unchanged = "because it did not change\n";
  const std::vector<Case> cases = {
      // COPY - reads and patches, and writes nothing.
      {"COPY_EXISTING - ~SW1H01.ITM~ ~override~ READ_SHORT 0 v PATCH_PRINT ~v=%v%~", "override/SW1H01.ITM", none, "",
       "v=21577", "v=21577"},
      {"COPY - ~mymod/a.txt~ ~override/a.txt~ WRITE_ASCII 0 ~zz~", "override/a.txt", none, "", "Copying 1 file(s)"},
      // BUT_ONLY_IF_IT_CHANGES writes a changed file only.
      {"COPY ~mymod/a.txt~ ~override/a.txt~ WRITE_ASCII 0 ~a~ BUT_ONLY", "override/a.txt", none, "",
       "Not copying [mymod/a.txt] to [override/a.txt] " + unchanged},
      {"COPY ~mymod/a.txt~ ~override~ BUT_ONLY_IF_IT_CHANGES", "override/a.txt", none, "",
       "Not copying [mymod/a.txt] to [override] " + unchanged},
      {"COPY ~mymod/a.txt~ ~override/a.txt~ WRITE_ASCII 0 ~A~ BUT_ONLY", "override/a.txt", "A-text", "override/a.txt\n",
       "Copied [mymod/a.txt] to [override/a.txt]\n"},
      {"COPY + ~mymod/a.txt~ ~override/a.txt~ WRITE_ASCII 0 ~A~ BUT_ONLY", "override/a.txt", "A-text", "",
       "(NO BACKUP MADE!)"},
      // A change undone by a later patch is no change.
      {"COPY ~mymod/a.txt~ ~override/a.txt~ WRITE_ASCII 0 ~A~ WRITE_ASCII 0 ~a~ BUT_ONLY", "override/a.txt", none, "",
       unchanged},
      // IF_EXISTS passes over a missing source, quietly.
      {"COPY_EXISTING ~NOSUCH.ITM~ ~override~ IF_EXISTS", "override/NOSUCH.ITM", none, "",
       "Not copying [NOSUCH.ITM] to [override] because it does not exist\n"},
      {"COPY ~mymod/none.txt~ ~override~ IF_EXISTS", "override/none.txt", none, "",
       "Not copying [mymod/none.txt] to [override] because it does not exist\n"},
      {"COPY_EXISTING ~SW1H01.ITM~ ~override~ IF_EXISTS", "override/SW1H01.ITM", "ITM V1  ", "override/SW1H01.ITM\n",
       "Copied [SW1H01.ITM] to [override/SW1H01.ITM]\n"},
      {"COPY ~mymod/a.txt~ ~override~ IF_EXISTS UNLESS ~text~", "override/a.txt", none, "", "DOES contain [text]"},
      // The variables of the file being copied.
      {"COPY ~mymod/a.txt~ ~override~ PATCH_PRINT "
       "~%SOURCE_DIRECTORY%|%SOURCE_FILE%|%SOURCE_RES%|%SOURCE_EXT%|%SOURCE_SIZE%|"
       "%DEST_DIRECTORY%|%DEST_FILE%|%DEST_RES%|%DEST_EXT%~",
       "override/a.txt", "a-text", "override/a.txt\n", "", "mymod|mymod/a.txt|a|txt|6|override|override/a.txt|a|txt"},
  };
  for (const Case& c : cases) {
    // Many rows share override/a.txt, so a file left by an earlier row could pass for this row's
    // output or break a row that expects none.
    std::filesystem::remove(dir / c.file);
    Var::state.reset();
    std::string before = backup_list();
    Outcome o = run(c.actions);
    ASSERT_FALSE(o.failed()) << c.actions << "\n" << o.error << o.console;
    EXPECT_FALSE(contains(o.console, "ERROR")) << c.actions << "\n" << o.console;
    std::string contents = has(c.file) ? get(c.file) : none;
    // Only as many leading bytes as the row gives are compared, so SW1H01.ITM is recognised by its
    // eight-byte signature.
    EXPECT_EQ(contents.substr(0, std::string(c.contents).size()), c.contents) << c.actions;
    if (c.backup.empty())
      EXPECT_EQ(backup_list(), before) << c.actions;
    else
      EXPECT_TRUE(contains(backup_list(), c.backup)) << c.actions << "\n" << backup_list();
    EXPECT_TRUE(contains(o.log, c.logged)) << c.actions << "\n" << o.log;
    EXPECT_TRUE(contains(o.console, c.printed)) << c.actions << "\n" << o.console;
    // The row that writes nothing still logs `Copying 1 file(s)`; this looks for the line of a
    // finished copy instead.
    if (c.contents == none) {
      EXPECT_FALSE(contains(o.log, "Copied [")) << c.actions << "\n" << o.log;
    }
  }
  // Without IF_EXISTS a missing source still fails.
  Outcome o = run("COPY_EXISTING ~NOSUCH.ITM~ ~override~");
  EXPECT_TRUE(o.failed());
}

TEST_F(TpCopyVariants, RegexpGlobAlsoMatchesOverrideFiles) {
  // sw9h01.itm is missing from the index, sw1h01.itm repeats an index entry in another letter
  // case, and zz.itm matches no pattern. The repeat must be listed once, in the index's spelling.
  put("override/sw9h01.itm", "nine");
  put("override/sw1h01.itm", "one in override");
  put("override/zz.itm", "other");
  struct Order_case {
    std::string action;
    std::string sources;
  };
  const std::vector<Order_case> cases = {
      // The index's matches first, then the override's not among them.
      {"COPY_EXISTING_REGEXP - GLOB ~sw.h01~ ~override~", "SW2H01.ITM SW1H01.ITM sw9h01.itm "},
      {"COPY_EXISTING_REGEXP - ~sw.h01~ ~override~", "SW2H01.ITM SW1H01.ITM "},
      {"COPY_EXISTING_REGEXP - GLOB ~sw9~ ~override~", "sw9h01.itm "},
  };
  for (const Order_case& c : cases) {
    Var::state.reset();
    // seen starts empty and grows by a name and a space for each file, so order shows as well as
    // membership. The brackets make the check exact: a single match prints [sw9h01.itm ]. The dash
    // form writes nothing, so the override files are the same for the next row.
    Outcome o = run("OUTER_SPRINT seen ~~ " + c.action + " SPRINT seen ~%seen%%SOURCE_FILE% ~ PRINT ~[%seen%]~");
    ASSERT_FALSE(o.failed()) << c.action << "\n" << o.error << o.console;
    EXPECT_TRUE(contains(o.console, "[" + c.sources + "]")) << c.action << "\n" << o.console;
  }
}

TEST_F(TpCopyVariants, CopyLargeStreamsWholeFiles) {
  // Larger than one slice of the stream, and not a multiple of it.
  std::string big;
  // This makes 3 * 1048576 + 17 = 3145745 bytes. The letters repeat every 23, and 1048576 leaves 6
  // when divided by 23, so a block taken from one mebibyte away is off by 6 letters and fails the
  // comparison.
  for (int i = 0; i < 3 * (1 << 20) + 17; ++i) big += static_cast<char>('a' + i % 23);
  put("mymod/big.bin", big);
  // An existing target gives the backup something to keep; these three bytes must be in the kept
  // original below.
  put("override/big.bin", "old");
  Outcome o = run("COPY_LARGE ~mymod/big.bin~ ~override/big.bin~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  // EXPECT_EQ would print both strings of three megabytes on a mismatch.
  EXPECT_TRUE(get("override/big.bin") == big);
  EXPECT_EQ(backup_list(), "override/big.bin\n");
  EXPECT_EQ(get(kept_original(1)), "old");
  EXPECT_TRUE(contains(o.log, "Copied [mymod/big.bin] to [override/big.bin]\n")) << o.log;

  // In the GLOB row %m% becomes mymod and ? stands for one character, so a.txt and b.txt match and
  // big.bin does not.
  const std::vector<Case> cases = {
      {"COPY_LARGE + ~mymod/a.txt~ ~override/x.txt~", "override/x.txt", "a-text", "", "(NO BACKUP MADE!)"},
      {"COPY_LARGE ~mymod/a.txt~ ~override~", "override/a.txt", "a-text", "override/a.txt\n",
       "Copied [mymod/a.txt] to [override/a.txt]\n"},
      {"OUTER_SPRINT m ~mymod~ COPY_LARGE GLOB ~%m%/?.txt~ ~override~", "override/b.txt", "b-text", "override/b.txt\n",
       "Copied [mymod/b.txt] to [override/b.txt]\n"},
      {"COPY_LARGE ~mymod/none.bin~ ~override~ IF_EXISTS", "override/none.bin", none, "",
       "Not copying [mymod/none.bin] to [override] because it does not exist\n"},
      // What an earlier action of the component wrote is what is copied.
      {"COPY ~mymod/a.txt~ ~override/s.txt~ WRITE_ASCII 0 ~S~ COPY_LARGE ~override/s.txt~ ~override/t.txt~",
       "override/t.txt", "S-text", "override/s.txt\noverride/t.txt\n", "Copied [override/s.txt] to [override/t.txt]"},
  };
  // Nothing is removed between these rows, because each looks at a target that no earlier row
  // wrote.
  for (const Case& c : cases) {
    Var::state.reset();
    std::string before = backup_list();
    Outcome r = run(c.actions);
    ASSERT_FALSE(r.failed()) << c.actions << "\n" << r.error << r.console;
    EXPECT_EQ(has(c.file) ? get(c.file) : none, c.contents) << c.actions;
    if (c.backup.empty())
      EXPECT_EQ(backup_list(), before) << c.actions;
    else
      EXPECT_TRUE(contains(backup_list(), c.backup)) << c.actions << "\n" << backup_list();
    EXPECT_TRUE(contains(r.log, c.logged)) << c.actions << "\n" << r.log;
  }

  o = run("COPY_LARGE ~mymod/none.bin~ ~override~");
  EXPECT_TRUE(o.failed());
  // A directory as target is completed with the source's file name, so the message names
  // override/none.bin.
  EXPECT_TRUE(contains(o.console, "ERROR: COPY_LARGE ~mymod/none.bin~ ~override/none.bin~ FAILED")) << o.console;
  EXPECT_FALSE(has("override/none.bin"));
}

TEST(TpCopyVariantsParse, CopyLargeBuildsItsTree) {
  std::vector<Tp::tp_action> a = actions_of(
      "COPY_LARGE ~a~ ~b~ ~c~ ~d~ COPY_LARGE + GLOB ~e*~ ~f~ IF_EXISTS COPY_LARGE");
  // A + clears the first flag, GLOB sets the second and IF_EXISTS the last. The pattern e* stays
  // as text in the tree, and a bare COPY_LARGE must equal a default-built node.
  std::vector<Tp::tp_action> expected = {
      {Tp::Copy_Large{true, false, {{"a", "b"}, {"c", "d"}}, false}},
      {Tp::Copy_Large{false, true, {{"e*", "f"}}, true}},
      {Tp::Copy_Large{}},
  };
  EXPECT_EQ(a, expected);
  // No patches: they would be taken for the next action.
  EXPECT_NE(tp_error(with_actions("COPY_LARGE ~a~ ~b~ WRITE_BYTE 0 1")).find("syntax error"), std::string::npos);
}

}  // namespace
