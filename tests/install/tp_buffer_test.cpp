// The later patches as a component runs them: READs at their place with
// their defaults and the READ step kept before the copy's conditions, ASCII
// reads and writes, 2DA reads, the nested buffers and INNER_ACTION, the
// messages and the silent switch, REPLACE_EVALUATE and EVALUATE_BUFFER.
#include <gtest/gtest.h>

#include "install/tp_patch.h"
#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

// Runs COPY actions with patches on small mod files in a temporary game folder and compares the
// console text, the failure or the written bytes with what is expected. The TpBuffer tests hand
// lists of cases to expect_cases, which clears the variables, sets x to 5 and goes through printed
// and the fixture's run. Cases about the bytes written call run themselves and read override/out
// back. The cases of one test share one game folder, so those loops delete the output file before
// each run. The last test runs no actions: it parses patch text and compares the trees.
const std::string table = "2DA V1.0\r\n*\r\n   A B C\r\nrow0 1 2 3\r\nshort\r\n\r\nrow1 4 5 6\r\n";

// Adds the input files to the loaded game of ActionTest. Reads and table cases take their offsets
// and lengths from these files, so changing a file's size changes expected results throughout the
// tests below.
class TpBuffer : public ActionTest {
 protected:
  // The base SetUp has to come first: it resets the state, writes the game and makes its folder
  // the current directory, which is why the cases can use relative paths such as mymod/a.txt.
  void SetUp() override {
    ActionTest::SetUp();
    // The length is given because the bytes include zeros, at which a plain literal would end.
    // Read as a little-endian 32-bit number the file is 5.
    put("mymod/five.bin", std::string("\x05\0\0\0", 4));
    put("mymod/ff.bin", "\xff\xff\xff\xff");
    // Four bytes with a zero in the third place, so that a read which stops at a zero byte gives
    // "ab" and one which does not gives all four.
    put("mymod/ab0c.bin", std::string("ab\0c", 4));
    put("mymod/table.2da", table);
    put("mymod/a.txt", "a-text");
    put("mymod/b.txt", "b-text");
  }

 public:
  // What the actions print, or the failure and what they printed before it.
  std::string printed(const std::string& actions) {
    // The variables are not reset here, so a caller that needs a clean start must reset them
    // first, as expect_cases does. On failure the console text stays in front of the error, which
    // lets a case check the messages printed on the way.
    Outcome o = run(actions);
    return o.failed() ? o.console + "=> " + o.error : o.console;
  }
};

// One run and its expected text. The text may include or leave out the "Copying 1 file(s) ..."
// lines, because expect_cases strips them from both sides.
struct Case {
  std::string actions;
  std::string printed;
};

// A text without the copies' first lines.
std::string without_copy_lines(std::string s) {
  const std::string line = "Copying 1 file(s) ...\n";
  // The search starts again from the front after each erase. Each pass makes the text shorter, so
  // the loop ends once no such line is left; text without the line comes back unchanged.
  for (std::size_t at = s.find(line); at != std::string::npos; at = s.find(line)) s.erase(at, line.size());
  return s;
}

// The cases' actions, with x set first.
void expect_cases(TpBuffer& t, const std::vector<Case>& cases) {
  // Uses only the public printed of the fixture, since a free function cannot reach its protected
  // members.
  for (const Case& c : cases) {
    // Without the reset a variable such as v, left by an earlier case, could make a later case
    // pass although its own READ set nothing.
    Var::state.reset();
    EXPECT_EQ(without_copy_lines(t.printed("OUTER_SET x = 5\n" + c.actions)), without_copy_lines(c.printed))
        << c.actions;
  }
}

// Covers number and text reads: inside the buffer, past its end with and without ELSE, and in the
// step before the copy's conditions. The console shows the values, through a PRINT that follows
// the copy.
TEST_F(TpBuffer, Reads) {
  const std::string five = "COPY ~mymod/five.bin~ ~override~ ";
  const std::string ff = "COPY ~mymod/ff.bin~ ~override~ ";
  const std::string ab0c = "COPY ~mymod/ab0c.bin~ ~override~ ";
  // In the second case the condition sees v as 5, from the file as loaded, so v = 0 is false, the
  // patches do not run and 5 is still there to print. READ_BYTE 4 is one past the end of the four
  // bytes, so ELSE gives x + 1 = 6. READ_SHORT 3 needs bytes 3 and 4, and without ELSE it fails.
  // After INSERT_BYTES 0 10 the old first byte lies at offset 10, where the READ finds 5.
  expect_cases(
      *this,
      {
          // At its place the READ sees the inserted bytes; the copy's condition saw the file as loaded.
          {five + "INSERT_BYTES 0 4 READ_LONG 0 v IF_EVAL v = 5 PRINT ~%v%~", "\n0\n"},
          {five + "INSERT_BYTES 0 4 READ_LONG 0 v IF_EVAL v = 0 PRINT ~%v%~", "\n5\n"},
          {five + "READ_LONG 100 v ELSE 7 PRINT ~%v%~", "\n7\n"},
          {five + "READ_BYTE 4 v ELSE x + 1 PRINT ~%v%~", "\n6\n"},
          {ff + "READ_BYTE 0 b READ_SBYTE 0 sb READ_SHORT 0 s READ_SSHORT 0 ss READ_LONG 0 l READ_SLONG 0 sl "
                "PRINT ~%b% %sb% %s% %ss% %l% %sl%~",
           "\n255 -1 65535 -1 -1 -1\n"},
          {five + "READ_SHORT 3 v",
           "Copying 1 file(s) ...\nERROR: cannot read 2 bytes at offset 3 of a 4-byte buffer\nERROR: [mymod/five.bin] -> "
           "[override] Patching Failed (COPY) (Failure(\"read out of bounds\"))\n=> Failure(\"read out of bounds\")"},
          // The READ step passes over what it cannot read yet; the READ itself reads it.
          {five + "SET at = 0 READ_BYTE at v IF_EVAL 1 PRINT ~%v%~", "\n5\n"},
          {five + "INSERT_BYTES 0 10 READ_BYTE 10 v PRINT ~%v%~", "\n5\n"},
          {five + "READ_BYTE 0 $e(0) PRINT ~%e_0%~", "\n5\n"},
          // READ_ASCII: eight bytes unless told, NULL stops at a zero byte, ELSE for outside.
          {ab0c + "READ_ASCII 0 n (4) NULL PRINT ~[%n%]~", "\n[ab]\n"},
          {ab0c + "READ_ASCII 2 n (2) PRINT ~%n%~", std::string("\n\0c\n", 4)},
          {ab0c + "READ_ASCII 1 n (0) PRINT ~[%n%]~", "\n[]\n"},
          {"COPY ~mymod/a.txt~ ~override~ READ_ASCII 0 n PRINT ~%n%~",
           "Copying 1 file(s) ...\n"
           "ERROR: cannot read 8 bytes at offset 0 of a 6-byte buffer\nERROR: [mymod/a.txt] -> [override] Patching Failed "
           "(COPY) (Failure(\"read out of bounds\"))\n=> Failure(\"read out of bounds\")"},
          {ab0c + "READ_ASCII 0 n ELSE ~def %x%~ PRINT ~%n%~", "\ndef 5\n"},
          {ab0c + "READ_ASCII 0 n ELSE ~d~ (9) NULL PRINT ~%n%~", "\nd\n"},
          {"COPY ~mymod/a.txt~ ~override~ READ_ASCII 2 $t(x) (4) PRINT ~%t_x%~", "\ntext\n"},
      });
}

// The first half checks the bytes that the ASCII writes leave in the file, the second half checks
// reads and counts of 2DA rows through printed variables.
TEST_F(TpBuffer, WritesAndTables) {
  const std::string copy = "COPY ~mymod/a.txt~ ~override/out~ ";
  struct File_case {
    std::string patches;
    std::string result;  // the file, or the failure
  };
  // The input is the six bytes "a-text". A size longer than the text fills up with zero bytes:
  // ~abc~ #5 writes abc and two zeros and leaves the last t. A shorter size cuts: ~XYZW~ #2 at
  // offset 1 writes only XY. At offset 4 three bytes would end at 7, past the six there are, so
  // the write fails rather than growing the buffer.
  const std::vector<File_case> cases = {
      {"WRITE_ASCII 0 ~abc~ #5", std::string("abc\0\0t", 6)},
      {"WRITE_ASCII 1 ~XYZW~ #2", "aXYext"},
      {"WRITE_ASCII 0 ~%x%~", "%x%ext"},
      {"WRITE_ASCIIE 0 ~%x%~", "5-text"},
      {"WRITE_EVALUATED_ASCII 2 ~[%x%]~ #4", std::string("a-[5]\0", 6)},
      {"WRITE_ASCII 4 ~abc~ #3",
       "=> Invalid_argument(\"WRITE_ASCII at offset 4: 3 bytes do not fit in the buffer of 6 bytes\")"},
      {"WRITE_ASCIIE 0 ~a~ #-1",
       "=> Invalid_argument(\"WRITE_ASCIIE at offset 0: -1 bytes do not fit in the buffer of 6 bytes\")"},
  };
  for (const File_case& c : cases) {
    Var::state.reset();
    // A run that writes nothing would otherwise be judged by the file of the case before it.
    std::filesystem::remove(dir / "override/out");
    Outcome o = run("OUTER_SET x = 5 " + copy + c.patches);
    EXPECT_EQ(o.failed() ? "=> " + o.error : get("override/out"), c.result) << c.patches;
  }
  const std::string t = "COPY ~mymod/table.2da~ ~override~ ";
  // The last number of READ_2DA_ENTRY, and the one of COUNT_2DA_ROWS, is the least number of words
  // a line needs to count. With 4 only row0 and row1 qualify, so row 1 column 2 is 5; with 0 all
  // six lines that are not empty count. Rows and columns start at 0. In the failure "Cannot find 2
  // rows" the number is the row index asked for, which here would need three qualifying rows.
  expect_cases(
      *this,
      {
          {t + "READ_2DA_ENTRY 1 2 4 v COUNT_2DA_ROWS 4 rows COUNT_2DA_COLS cols COUNT_2DA_ROWS 0 all "
               "PRINT ~%v% %rows% %cols% %all%~",
           "\n5 2 4 6\n"},
          {t + "READ_2DA_ENTRY 0 0 0 first READ_2DA_ENTRY 3 0 1 fourth PRINT ~%first% %fourth%~", "\n2DA row0\n"},
          {t + "COUNT_2DA_ROWS 5 none PRINT ~%none%~", "\n0\n"},
          {t + "READ_2DA_ENTRY 2 0 4 v",
           "Copying 1 file(s) ...\nERROR: Cannot find 2 rows with at least 4 columns.\nERROR: [mymod/table.2da] -> "
           "[override] Patching Failed (COPY) (Failure(\"Cannot Read 2DA Entry\"))\n=> Failure(\"Cannot Read 2DA Entry\")"},
          {t + "READ_2DA_ENTRY 0 9 0 v",
           "Copying 1 file(s) ...\nERROR: row 0 has no column 9\nERROR: [mymod/table.2da] -> [override] Patching Failed "
           "(COPY) (Failure(\"Cannot Read 2DA Entry\"))\n=> Failure(\"Cannot Read 2DA Entry\")"},
          // A loop over the rows of the table.
          {t + "COUNT_2DA_ROWS 4 n SPRINT names ~~ FOR (i = 0; i < n; i += 1) BEGIN READ_2DA_ENTRY i 0 4 name SPRINT names ~%names%%name%,~ "
               "END PRINT ~%names%~",
           "\nrow0,row1,\n"},
      });
}

// The reads of a table answer for the buffer as it is at each read, however
// many reads of it come before in the same patch.
TEST_F(TpBuffer, TableReadsSeeTheBufferAsItIsNow) {
  // The prefix leaves a PATCH_IF block open, so each case must close it with END; this keeps its
  // reads and writes in one patch. For the writes at fixed offsets below: row0 starts at byte 23
  // of the table, short at 35 and row1 at 44, counting CR and LF as a byte each.
  const std::string t = "COPY ~mymod/table.2da~ ~override~ PATCH_IF 1 BEGIN ";
  // Writing ~1 2 3~ over the five letters of short keeps the length but adds a line of three
  // words: the count for 3 goes from 3 to 4, and row 2 changes from row1 to the new line. So an
  // unchanged length does not mean an unchanged table. The inner texts r0 0, r1 1 and r2 2 are
  // also equally long, and ~a\nb c~ and ~a b\nc~ differ only in where the line breaks, yet give c
  // and b.
  expect_cases(
      *this,
      {
          // The lines that count: blank lines vanish, short ones are passed over, CR LF ends a line.
          {t + "READ_2DA_ENTRY 2 0 1 a READ_2DA_ENTRY 4 0 1 b READ_2DA_ENTRY 5 3 1 c READ_2DA_ENTRY 1 3 4 d "
               "COUNT_2DA_ROWS 1 n END PRINT ~%a% %b% %c% %d% %n%~",
           "\nA short 6 6 6\n"},
          // Several numbers of words, more than are kept at once, read twice each.
          {t + "SPRINT s ~~ FOR (i = 0; i < 2; i += 1) BEGIN READ_2DA_ENTRY 0 0 0 a0 READ_2DA_ENTRY 0 0 1 a1 READ_2DA_ENTRY 0 0 3 a3 "
               "READ_2DA_ENTRY 0 0 4 a4 READ_2DA_ENTRY 1 0 2 b2 READ_2DA_ENTRY 3 0 0 c0 SPRINT s ~%s%%a0% %a1% %a3% %a4% "
               "%b2% %c0%,~ END END PRINT ~%s%~",
           "\n2DA 2DA A row0 A row0,2DA 2DA A row0 A row0,\n"},
          // A change in place, a rewrite of the table, new rows: each seen by the next read.
          {t + "READ_2DA_ENTRY 1 0 4 a WRITE_ASCII 44 ~ROW1~ READ_2DA_ENTRY 1 0 4 b END PRINT ~%a% %b%~",
           "\nrow1 ROW1\n"},
          {t + "READ_2DA_ENTRY 2 0 3 a COUNT_2DA_ROWS 3 m WRITE_ASCII 35 ~1 2 3~ READ_2DA_ENTRY 2 0 3 b COUNT_2DA_ROWS 3 n "
               "END PRINT ~%a% %m% %b% %n%~",
           "\nrow1 3 1 4\n"},
          {t + "READ_2DA_ENTRY 0 1 4 a SET_2DA_ENTRY 0 1 4 ~9~ READ_2DA_ENTRY 0 1 4 b END PRINT ~%a% %b%~", "\n1 9\n"},
          {t + "COUNT_2DA_ROWS 4 n1 INSERT_BYTES 0 8 WRITE_ASCII 0 ~x y z w\n~ COUNT_2DA_ROWS 4 n2 "
               "READ_2DA_ENTRY 0 0 4 c END PRINT ~%n1% %n2% %c%~",
           "\n2 3 x\n"},
          {t + "READ_2DA_ENTRY 1 0 4 a REPLACE_TEXTUALLY ~row0~ ~x y z w\nrow0~ READ_2DA_ENTRY 1 0 4 b END "
               "PRINT ~%a% %b%~",
           "\nrow1 row0\n"},
          // Buffers of their own, one after another in the same place, each read for itself.
          {t + "SPRINT s ~~ FOR (i = 0; i < 3; i += 1) BEGIN INNER_PATCH ~r%i% %i%~ BEGIN READ_2DA_ENTRY 0 1 2 v END "
               "SPRINT s ~%s%%v%,~ END READ_2DA_ENTRY 0 0 4 outer END PRINT ~%s% %outer%~",
           "\n0,1,2, row0\n"},
          {t + "INNER_PATCH ~a\nb c~ BEGIN READ_2DA_ENTRY 0 1 2 v END INNER_PATCH ~a b\nc~ BEGIN READ_2DA_ENTRY 0 1 2 w END "
               "END PRINT ~%v% %w%~",
           "\nc b\n"},
          // A line of blanks has no words, but counts when none are asked for.
          {t + "INNER_PATCH ~x\n   \ny~ BEGIN COUNT_2DA_ROWS 0 n READ_2DA_ENTRY 2 0 0 v READ_2DA_ENTRY 1 0 0 w END END",
           "ERROR: row 1 has no column 0\nERROR: [mymod/table.2da] -> [override] Patching Failed (COPY) "
           "(Failure(\"Cannot Read 2DA Entry\"))\n=> Failure(\"Cannot Read 2DA Entry\")"},
          // The failures, also after reads that succeeded.
          {t + "FOR (i = 0; i < 3; i += 1) BEGIN READ_2DA_ENTRY i 0 4 v END END",
           "ERROR: Cannot find 2 rows with at least 4 columns.\nERROR: [mymod/table.2da] -> [override] Patching Failed "
           "(COPY) (Failure(\"Cannot Read 2DA Entry\"))\n=> Failure(\"Cannot Read 2DA Entry\")"},
          {t + "READ_2DA_ENTRY 0 0 4 v READ_2DA_ENTRY (0 - 1) 0 4 v END",
           "ERROR: Cannot find -1 rows with at least 4 columns.\nERROR: [mymod/table.2da] -> [override] Patching Failed "
           "(COPY) (Failure(\"Cannot Read 2DA Entry\"))\n=> Failure(\"Cannot Read 2DA Entry\")"},
          {t + "READ_2DA_ENTRY 0 0 4 v READ_2DA_ENTRY 0 (0 - 1) 4 v END",
           "ERROR: row 0 has no column -1\nERROR: [mymod/table.2da] -> [override] Patching Failed "
           "(COPY) (Failure(\"Cannot Read 2DA Entry\"))\n=> Failure(\"Cannot Read 2DA Entry\")"},
      });
}

// Checks that an inner buffer has its own contents and length, and that the outer copy's buffer
// and variables are as before once the inner block ends.
TEST_F(TpBuffer, NestedBuffers) {
  const std::string copy = "COPY ~mymod/a.txt~ ~override/out~ ";
  // BUFFER_LENGTH is 3 inside the block on ~abc~ and 6 again after it, the size of a.txt; byte 1
  // is b, which is 98. The signature read from the item is four bytes with a trailing blank, hence
  // the two blanks before SOURCE_RES, which still names the outer file.
  expect_cases(
      *this,
      {
          {copy + "INNER_PATCH_SAVE s ~hello %x%~ BEGIN REPLACE_TEXTUALLY ~l~ ~L~ END PRINT ~%s%~", "\nheLLo 5\n"},
          {copy + "INNER_PATCH ~abc~ BEGIN READ_BYTE 1 b SET len = BUFFER_LENGTH END SET after = BUFFER_LENGTH "
                  "PRINT ~%b% %len% %after%~",
           "\n98 3 6\n"},
          {copy + "INNER_PATCH_SAVE $k(1) ~~ BEGIN INSERT_BYTES 0 2 WRITE_ASCII 0 ~ok~ END PRINT ~%k_1%~", "\nok\n"},
          {copy + "INNER_PATCH_FILE ~sw1h01.itm~ BEGIN READ_ASCII 0 sig (4) END PRINT ~%sig% %SOURCE_RES%~",
           "\nITM  a\n"},
          {copy + "INNER_PATCH_FILE ~nothing.itm~ BEGIN END",
           "Copying 1 file(s) ...\n\nERROR locating resource:\nResource [nothing.itm] not found in KEY file:\n\t[" +
               dir.path() +
               "/chitin.key]\nERROR: [mymod/a.txt] -> [override/out] Patching Failed (COPY) "
               "(Failure(\"resource [nothing.itm] not found\"))\n=> Failure(\"resource [nothing.itm] not found\")"},
          // INNER_ACTION runs actions meanwhile and puts the copy's own variables back.
          {copy + "INNER_ACTION BEGIN COPY ~mymod/b.txt~ ~override/b.txt~ OUTER_SET inner = 1 END "
                  "SPRINT seen ~%SOURCE_FILE% %DEST_FILE% %BUFFER_LENGTH% %inner%~ PRINT ~%seen%~",
           "Copying 1 file(s) ...\nCopying 1 file(s) ...\n\nmymod/a.txt override/out 6 1\n"},
          {copy + "INNER_ACTION BEGIN FAIL ~inside~ END",
           "Copying 1 file(s) ...\nFAILURE:\ninside\nERROR: [mymod/a.txt] -> [override/out] Patching Failed (COPY) "
           "(Failure(\"inside\"))\n=> Failure(\"inside\")"},
      });
  // The outer copy writes its file last: what the inner actions wrote there is overwritten.
  Var::state.reset();
  Outcome o = run(
      "COPY ~mymod/a.txt~ ~override/out~ INNER_ACTION BEGIN COPY ~mymod/b.txt~ ~override/out~ END "
      "WRITE_ASCII 0 ~A~");
  EXPECT_FALSE(o.failed()) << o.error;
  // The outer copy holds a-text in its buffer while the inner one writes b-text to the same path;
  // only its own buffer, with the A written at 0, ends up in the file.
  EXPECT_EQ(get("override/out"), "A-text");
  // The backup set stays open after a run, so its list can still be read here.
  EXPECT_TRUE(contains(backup_list(), "override/out\n")) << backup_list();
  // Without an installation there are no actions to run.
  std::string buffer = "x";
  // Calls apply_patches with just a game and a buffer instead of going through process_action, so
  // no context of a running component is there for INNER_ACTION to use.
  auto [err, out] = TestSupport::failure_of(
      [&] { Tp::apply_patches(game(), buffer, patches_of("INNER_ACTION BEGIN PRINT ~x~ END")); });
  EXPECT_EQ(err, "Failure(\"INNER_ACTION: no installation runs the actions here\")");
}

// The first part checks where messages go and what is substituted in them, the second what
// REPLACE_EVALUATE and EVALUATE_BUFFER leave in the file.
TEST_F(TpBuffer, MessagesAndReplacements) {
  const std::string copy = "COPY ~mymod/a.txt~ ~override/out~ ";
  expect_cases(
      *this,
      {
          // Variables but no named offsets in the patches' messages; PRINT has both.
          {copy + "PATCH_PRINT ~%x% NAME1~ PRINT ~%x% NAME1~", "Copying 1 file(s) ...\n\n5 NAME1\n\n5 8\n"},
          {copy + "PATCH_WARN ~careful %x%~", "Copying 1 file(s) ...\n\nWARNING: careful 5\n"},
          {copy + "PATCH_FAIL ~no %x%~",
           "Copying 1 file(s) ...\nFAILURE:\nno 5\nERROR: [mymod/a.txt] -> [override/out] Patching Failed (COPY) "
           "(Failure(\"no 5\"))\n=> Failure(\"no 5\")"},
          // While silent, messages go to the log only, but warnings and errors are shown.
          {copy + "PATCH_SILENT PATCH_PRINT ~quiet~ PATCH_WARN ~loud~ PATCH_VERBOSE PATCH_PRINT ~back~",
           "Copying 1 file(s) ...\n\nWARNING: loud\n\nback\n"},
          {copy + "PATCH_SILENT PRINT ~quiet too~", "Copying 1 file(s) ...\n"},
          {copy + "PATCH_SILENT PATCH_FAIL ~shown~",
           "Copying 1 file(s) ...\nFAILURE:\nshown\nERROR: [mymod/a.txt] -> [override/out] Patching Failed (COPY) "
           "(Failure(\"shown\"))\n=> Failure(\"shown\")"},
      });
  Var::state.reset();
  Outcome o = run(copy + "PATCH_SILENT PATCH_PRINT ~quiet~");
  // The silenced text has to be looked for in both places: missing from the console alone would
  // also be true if the message were lost.
  EXPECT_TRUE(contains(o.log, "\nquiet\n")) << o.log;
  EXPECT_FALSE(contains(o.console, "quiet")) << o.console;
  Tp::state.silent = false;
  // Earlier cases already ran PATCH_WARN, so the flag is cleared to make the check below depend on
  // the next run alone.
  Tp::state.warned = false;
  run(copy + "PATCH_WARN ~w~");
  EXPECT_TRUE(Tp::state.warned);

  put("mymod/digits.txt", "a3b10");
  struct File_case {
    std::string patches;
    std::string result;
  };
  // The input is a3b10, and the patches run afresh for each match: 3 becomes 6 and 10 becomes 20.
  // A group that took no part, like \(x\)?, gives an empty MATCH2. In the INSERT_BYTES case every
  // digit becomes 3, not 3, 6, 9, which shows that the inner buffer starts empty at each match.
  // WRITE_ASCII puts the three characters %s% over a3b, and EVALUATE_BUFFER then turns %s%10 into
  // [5]10.
  const std::vector<File_case> cases = {
      {"REPLACE_EVALUATE ~\\([0-9]+\\)~ BEGIN SET n = MATCH1 * 2 END ~%n%~", "a6b20"},
      {"REPLACE_EVALUATE ~[a-z]\\([0-9]\\)\\(x\\)?~ BEGIN SPRINT w ~<%MATCH0%|%MATCH1%|%MATCH2%>~ END ~%w%~",
       "<a3|3|><b1|1|>0"},
      // The patches' buffer is thrown away; the buffer matched is the one before the patch.
      {"REPLACE_EVALUATE ~[0-9]~ BEGIN INSERT_BYTES 0 3 SET len = BUFFER_LENGTH END ~%len%~", "a3b33"},
      {"SPRINT p ~B~ REPLACE_EVALUATE ~%p%~ BEGIN END ~!~", "a3b10"},
      {"REPLACE_EVALUATE ~b~ BEGIN END ~%x%~", "a3510"},
      {"SPRINT s ~[%x%]~ WRITE_ASCII 0 ~%s%~ EVALUATE_BUFFER", "[5]10"},
      {"REPLACE_EVALUATE ~\\(~ BEGIN END ~x~", "=> Failure(\"Unmatched ( or \\\\(\")"},
  };
  for (const File_case& c : cases) {
    Var::state.reset();
    std::filesystem::remove(dir / "override/out");
    Outcome r = run("OUTER_SET x = 5 COPY ~mymod/digits.txt~ ~override/out~ " + c.patches);
    EXPECT_EQ(r.failed() ? "=> " + r.error : get("override/out"), c.result) << c.patches;
  }
}

// A plain TEST without the game fixture, since parsing needs no installed files.
TEST(TpBufferParse, TheLaterPatchesBuildTheirTrees) {
  auto p = patches_of(
      "READ_LONG 0 v ELSE 7 READ_ASCII 1 n ELSE ~d~ (4) NULL READ_ASCII 2 m WRITE_ASCII 0 ~a~ #3 WRITE_ASCIIE 0 ~%b%~\n"
      "READ_2DA_ENTRY 1 2 3 e COUNT_2DA_ROWS 4 r COUNT_2DA_COLS c INNER_PATCH ~t~ BEGIN END\n"
      "INNER_PATCH_SAVE $s(1) ~u~ BEGIN SET x = 1 END INNER_PATCH_FILE ~f.itm~ BEGIN END INNER_ACTION BEGIN PRINT ~p~ END\n"
      "PATCH_PRINT ~p~ PATCH_WARN @2 PATCH_FAIL #3 PATCH_SILENT PATCH_VERBOSE REPLACE_EVALUATE ~r~ BEGIN END ~t~\n"
      "EVALUATE_BUFFER");
  // Options missing from the text are missing here too: READ_ASCII 2 m must equal a tree with only
  // offset and name, so the parser has to leave the other members at their defaults. The three
  // messages cover three kinds of string: text, @2 as a translation reference and #3 as an index.
  std::vector<Tp::tp_patch> expected = {
      {Tp::Read_Long{v("0"), "v", v("7")}},
      {Tp::Read_Ascii{v("1"), "n", "d", v("4"), true}},
      {Tp::Read_Ascii{v("2"), "m"}},
      {Tp::Write_Ascii{v("0"), "a", 3}},
      {Tp::Write_Asciie{v("0"), "%b%"}},
      {Tp::Read_2da_Entry{v("1"), v("2"), v("3"), "e"}},
      {Tp::Count_2da_Rows{v("4"), "r"}},
      {Tp::Count_2da_Cols{"c"}},
      {Tp::Inner_Patch{"t", {}}},
      {Tp::Inner_Patch_Save{Tp::tp_target("s", {"1"}), "u", {{Tp::Set{"x", v("1")}}}}},
      {Tp::Inner_Patch_File{"f.itm", {}}},
      {Tp::Inner_Action{{{Tp::Print{Dlg::local_string("p")}}}}},
      {Tp::Patch_Print{Dlg::local_string("p")}},
      {Tp::Patch_Warn{Dlg::Trans_string{2}}},
      {Tp::Patch_Fail{Dlg::Tlk_index{3}}},
      {Tp::Patch_Silent{}},
      {Tp::Patch_Verbose{}},
      {Tp::Replace_Evaluate{"r", {}, "t"}},
      {Tp::Evaluate_Buffer{}},
  };
  EXPECT_EQ(p, expected);
  // The names follow the order of the parsed patches. READ_ASCII appears twice because its options
  // do not alter the name.
  std::vector<std::string> names;
  for (const Tp::tp_patch& x : p) names.emplace_back(Tp::patch_name(x));
  EXPECT_EQ(names, (std::vector<std::string>{"READ_LONG", "READ_ASCII", "READ_ASCII", "WRITE_ASCII", "WRITE_ASCIIE",
                                             "READ_2DA_ENTRY", "COUNT_2DA_ROWS", "COUNT_2DA_COLS", "INNER_PATCH",
                                             "INNER_PATCH_SAVE", "INNER_PATCH_FILE", "INNER_ACTION", "PATCH_PRINT",
                                             "PATCH_WARN", "PATCH_FAIL", "PATCH_SILENT", "PATCH_VERBOSE",
                                             "REPLACE_EVALUATE", "EVALUATE_BUFFER"}));
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Opens 5000 blocks and closes none. The text is therefore malformed as well, so looking for
  // "Stack overflow" checks that the depth is what gets reported. In the INNER_ACTION text each
  // level adds a COPY, because the next INNER_ACTION is a patch and needs a copy to stand in.
  for (const std::string& deep :
       {repeat("INNER_PATCH ~x~ BEGIN ", 5000), repeat("INNER_ACTION BEGIN COPY ~a~ ~b~ ", 5000),
        repeat("REPLACE_EVALUATE ~x~ BEGIN ", 5000)}) {
    std::string out = tp_error(with_actions("COPY ~a~ ~b~ " + deep));
    // The output is cut to 200 characters so that a failing check does not print the whole nested
    // text.
    EXPECT_NE(out.find("Stack overflow"), std::string::npos) << out.substr(0, 200);
  }
}

}  // namespace
