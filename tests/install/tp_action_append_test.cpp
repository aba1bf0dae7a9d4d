// APPEND and APPEND_COL over the fixture's TABLE.2DA (four lines, one blank
// line, no line break at the end).
#include <gtest/gtest.h>

#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {
using TpAppend = ActionTest;
}

// The fixture's blank line is missing from the expected text, every line ends in \r\n, and the old
// last line, which had no line break, gets one before the new text follows.
TEST_F(TpAppend, RewritesTheLineBreaksAndAddsTheText) {
  Outcome o = run("APPEND ~table.2da~ ~NEW  y~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(get("override/table.2da"), "2DA V1.0\r\n0\r\n     COL\r\nROW  x\r\nNEW  y\r\n");
  EXPECT_TRUE(contains(o.console, "Appending game text ...\n"));
  EXPECT_TRUE(contains(o.log, "Appended text to [table.2da]\n"));
  // The backup list holds the path in the spelling the action used, here lower case.
  EXPECT_EQ(backup_list(), "override/table.2da\n");

  // Appending again reads the file now in override.
  o = run("APPEND ~TABLE.2DA~ ~LAST z~");
  // The name is now in upper case but has to lead to the same override/table.2da, so NEW y must
  // still be there when LAST z is added. Had the fixture's table been read again, that row would
  // be lost.
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(get("override/table.2da"), "2DA V1.0\r\n0\r\n     COL\r\nROW  x\r\nNEW  y\r\nLAST z\r\n");
}

// Each condition is run on its own against the same table, then three together. A condition that
// does not hold skips the append without failing the action. R.W fails although ROW is in the
// table, since IF looks for plain text; as a pattern it would match.
TEST_F(TpAppend, ConditionsSayWhetherTheyLetTheTextThrough) {
  struct Case {
    std::string conditions;
    bool appended;
    // Left empty for the IF_SIZE_IS cases, where only the presence of the file is checked.
    std::vector<std::string> messages;
  };
  // The text is shown right-aligned in ten places, never cut.
  const std::vector<Case> cases = {
      {"IF ~ROW~", true, {"May append [       abc...] to [TABLE.2DA] because it DOES contain [ROW]\n"}},
      {"IF ~R.W~", false, {"Not appending [       abc...] to [TABLE.2DA] because it does NOT contain [R.W]\n"}},
      {"UNLESS ~zzz~", true, {"May append [       abc...] to [TABLE.2DA] because it does NOT contain [zzz]\n"}},
      {"UNLESS ~COL~", false, {"Not appending [       abc...] to [TABLE.2DA] because it DOES contains [COL]\n"}},
      {"IF_EVAL 1", true, {"May appending [       abc] to [TABLE.2DA] because condition evaluates to 1\n"}},
      {"IF_EVAL 0", false, {"Not appending [       abc] to [TABLE.2DA] because condition evaluates to 0\n"}},
      {"IF_SIZE_IS 31", true, {}},
      {"IF_SIZE_IS 2", false, {}},
      {"IF ~ROW~ IF ~nope~ IF ~zz9~",
       false,
       {"May append [       abc...] to [TABLE.2DA] because it DOES contain [ROW]\n",
        "Not appending [       abc...] to [TABLE.2DA] because it does NOT contain [nope]\n"}},
  };
  // Guards the IF_SIZE_IS 31 case: if the fixture's table changes its length, this stops the test
  // here with a clear cause.
  ASSERT_EQ(Fixture::mod_table_2da().size(), 31u);
  for (const Case& c : cases) {
    // A table left by an earlier case would make has() true for a false condition. It would also
    // be the next input, 36 bytes long after abc and its line break, so IF_SIZE_IS 31 would no
    // longer hold.
    std::filesystem::remove(dir / "override/TABLE.2DA");
    Outcome o = run("APPEND ~TABLE.2DA~ ~abc~ " + c.conditions);
    EXPECT_FALSE(o.failed()) << c.conditions << ": " << o.error;
    EXPECT_EQ(has("override/TABLE.2DA"), c.appended) << c.conditions;
    for (const std::string& m : c.messages) EXPECT_TRUE(contains(o.log, m)) << c.conditions << "\n" << o.log;
    EXPECT_FALSE(contains(o.log, "[zz9]")) << c.conditions;        // the tests end at the first false one
    EXPECT_FALSE(contains(o.console, "ppend [")) << c.conditions;  // log only
  }
  // A longer text is not cut.
  Outcome o = run("APPEND ~TABLE.2DA~ ~a much longer row~ IF ~ROW~");
  EXPECT_TRUE(contains(o.log, "May append [a much longer row...] to [TABLE.2DA]")) << o.log;
}

// The same action runs twice. It fails while the table is missing and not allowed to be, and
// succeeds once the name is in the list.
TEST_F(TpAppend, AnAllowedMissingTableStartsEmpty) {
  Outcome o = run_tp(
      "BACKUP ~backup~ AUTHOR ~me~ ALLOW_MISSING ~new.2da~\nBEGIN ~c~\n"
      "APPEND ~new.2da~ ~only~");
  // The driver sets the list from the file; here the test does.
  ASSERT_TRUE(o.failed());  // not allowed yet
  // The entry is in upper case while the action writes new.2da, so the look-up must not depend on
  // the spelling in the action.
  Load::state.allowed_missing = {"NEW.2DA"};
  o = run("APPEND ~new.2da~ ~only~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  // The empty start still gives a line break of its own, which is why one stands before the added
  // text.
  EXPECT_EQ(get("override/new.2da"), "\r\nonly\r\n");
}

// Four words meet the table's four lines, the blank one not counted. The word $ stands for an
// empty cell: the second line becomes "0 ", with the separating space but nothing behind it.
TEST_F(TpAppend, ColumnsGoOneWordPerLine) {
  Outcome o = run("APPEND_COL ~TABLE.2DA~ ~a $ NEW y~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(get("override/TABLE.2DA"), "2DA V1.0 a\r\n0 \r\n     COL NEW\r\nROW  x y\r\n");
  EXPECT_TRUE(contains(o.console, "Appending game text column-wise ...\n"));
  EXPECT_TRUE(contains(o.log, "Appended text to [TABLE.2DA] column-wise\n"));
}

// Three words for four lines: the action fails rather than fill up the last line. The error
// carries the short reason, the console the two counts, and no file is written.
TEST_F(TpAppend, ColumnsMustMatchTheLines) {
  Outcome o = run("APPEND_COL ~TABLE.2DA~ ~a b c~");
  ASSERT_TRUE(o.failed());
  EXPECT_EQ(o.error, "Failure(\"cannot append column-wise to TABLE.2DA\")");
  EXPECT_TRUE(contains(o.console,
                       "Cannot append column-wise because there are 4 lines in TABLE.2DA but I was only "
                       "given 3 things to append\n"))
      << o.console;
  EXPECT_FALSE(has("override/TABLE.2DA"));
}

// Unlike APPEND, which starts such a table empty, the column form has no lines to add to. It logs
// the fact, writes no file and records nothing in the backup list.
TEST_F(TpAppend, ColumnsOfAMissingTableAreNoFailureWhenAllowed) {
  Load::state.allowed_missing = {"GONE.2DA"};
  Outcome o = run("APPEND_COL ~gone.2da~ ~a b~");
  EXPECT_FALSE(o.failed()) << o.error;
  EXPECT_TRUE(contains(o.log, "[gone.2da]: empty or does not exist\n")) << o.log;
  EXPECT_FALSE(has("override/gone.2da"));
  EXPECT_EQ(backup_list(), "");
}

// The messages say "cols" in place of the text. Any value but 0 lets IF_EVAL through, and the
// message repeats the value, as with 2.
TEST_F(TpAppend, ColumnConditionsHaveTheirOwnMessages) {
  struct Case {
    std::string conditions;
    bool appended;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"IF ~COL~", true, "May append cols to [TABLE.2DA] because it DOES contain [COL]\n"},
      {"IF ~zzz~", false, "Not appending cols to [TABLE.2DA] because it does NOT contain [zzz]\n"},
      {"UNLESS ~zzz~", true, "May append cols to [TABLE.2DA] because it does NOT contain [zzz]\n"},
      {"UNLESS ~COL~", false, "Not appending cols to [TABLE.2DA] because it DOES contains [COL]\n"},
      {"IF_EVAL 2", true, "May append cols to [TABLE.2DA] because condition evaluates to 2\n"},
      {"IF_EVAL 0", false, "Not appending cols to [TABLE.2DA] because condition evaluates to 0\n"},
  };
  for (const Case& c : cases) {
    // Starts each case from the fixture's table, so that the file's presence afterwards depends on
    // this case's condition alone. The four words always fit the four lines.
    std::filesystem::remove(dir / "override/TABLE.2DA");
    Outcome o = run("APPEND_COL ~TABLE.2DA~ ~a b c d~ " + c.conditions);
    EXPECT_FALSE(o.failed()) << c.conditions << ": " << o.error;
    EXPECT_EQ(has("override/TABLE.2DA"), c.appended) << c.conditions;
    EXPECT_TRUE(contains(o.log, c.message)) << c.conditions << "\n" << o.log;
  }
}
