// Patch values and the patch interpreter against a small fixture game: the
// evaluator's arithmetic, every patch, the READ pre-pass, the 2DA rule, and
// the failures, each leaving the buffer as it was.
#include <gtest/gtest.h>

#include <climits>

#include "game/load.h"
#include "game_fixture.h"
#include "install/tp_patch.h"
#include "install/var.h"
#include "strings/dc.h"
#include "tp_test_util.h"

using namespace TpTest;

namespace {

// Takes the length from the list, so zero bytes in the middle or at the end survive, which a plain
// string literal would cut off. Values up to 0xff are narrowed to one char each.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// Lays the value out low byte first, the order SAY and WRITE_LONG are expected to store: le32(3)
// gives 03 00 00 00. The last shift needs no mask because v is unsigned and 32 bits wide.
std::string le32(std::uint32_t v) {
  return bytes({int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff), int(v >> 24)});
}

// A game whose string table holds zero, one and two, with translation 5 = "one".
class TpPatch : public ::testing::Test {
 protected:
  // Builds the game on disk, loads it into game_, and then seeds the string table. The order
  // matters: the next free string number comes from the loaded dialog, so with three entries the
  // first new text becomes entry 3.
  void SetUp() override {
    Fixture::Game fg;
    fg.dialog = {Fixture::text_entry("zero"), Fixture::text_entry("one"), Fixture::text_entry("two")};
    Fixture::write_game(dir.path(), fg);
    Load::state.reset();
    // The loader takes its search path from this global state, so the path must be set after the
    // reset and before the load.
    Load::state.game_paths = {dir.path()};
    {
      CaptureStdout quiet;
      game_ = Load::load_game();
    }
    // Drops the loader's state once game_ is filled; the tests hand game_ to the patches
    // explicitly.
    Load::state.reset();
    Dc::strings.reset();
    Dc::strings.next_string_number = static_cast<int>(game_.dialog.size());
    Dc::add_trans_strings({{5, Dlg::local_string("one")}});
  }
  // Both objects are global and outlive the fixture, so queued strings and game paths would
  // otherwise carry over into the next test.
  void TearDown() override {
    Dc::strings.reset();
    Load::state.reset();
  }

  // The buffer after the READ step and then the application of every patch.
  std::string patched(std::string buffer, const std::string& patches) {
    // The parsed patches are kept in one vector because both steps below must walk the same list.
    // The buffer is a by-value copy, so a caller's literal or table stays usable for comparison.
    std::vector<Tp::tp_patch> p = patches_of(patches);
    CaptureStdout quiet;
    Tp::read_patches(buffer, p);
    Tp::apply_patches(game_, buffer, p);
    return buffer;
  }

  // The failure of the single patch; the buffer must come out unchanged.
  std::pair<std::string, std::string> fails(const std::string& buffer, const std::string& patch,
                                            Tp::patch_limits limits = {}) {
    std::vector<Tp::tp_patch> p = patches_of(patch);
    // The helper runs only the first patch, so text that parsed into several would leave the rest
    // untested; this check reports that.
    EXPECT_EQ(p.size(), 1u) << patch;
    // The patch works on a copy, and the comparison after the failure shows that nothing was
    // written before the error was raised.
    std::string work = buffer;
    // The pair holds the error text first and the captured output second. Both steps run inside
    // the lambda, so a failure in either one is caught, and the limits reach only the application
    // step.
    auto result = TestSupport::failure_of([&] {
      Tp::read_patch(work, p.at(0));
      Tp::apply_patch(game_, work, p.at(0), limits);
    });
    EXPECT_EQ(work, buffer) << patch;
    return result;
  }

  Load::game game_;
  TestSupport::TempDir dir;
};

// Reads a variable by substituting its reference. An unset name comes back as its own text, for
// example %y%, so a comparison with a number then fails visibly instead of matching an empty
// string.
std::string var(const std::string& name) { return Var::substitute_vars("%" + name + "%"); }

}  // namespace

// Each text is parsed and evaluated to a signed 32-bit result. Sums and products wrap: 65536 *
// 65536 is 2^32, which leaves 0. Division by zero gives 0 rather than an error.
TEST_F(TpPatch, EvaluatorArithmetic) {
  Var::set_string("x", "3");
  struct Case {
    std::string value;
    std::int32_t result;
  };
  // Grouping decides some results: 0 - 1 < 0 is read as 0 - (1 < 0), which is 0, while the
  // parenthesised form compares -1 with 0 and gives 1. The prefixed literals add up as -16 + 3 + 8
  // = -5. NAME1 stands for offset 8, as the SAY case in EdgeCases shows, so BIO contributes 460.
  const std::vector<Case> cases = {
      {"~%x%~ * 2", 6},
      {"10 / 0", 0},
      {"0 - 7 / 2", -3},  // truncated toward zero
      {"0x7fffffff + 1", INT32_MIN},
      {"0x80000000 / (0 - 1)", INT32_MIN},  // the quotient does not fit: it stays the most negative value
      {"65536 * 65536", 0},
      {"0xFFFFFFFF", -1},
      {"~-0x10~ + 0b11 + 0o10", -5},
      {"NAME1 + BIO", 468},
      {"3 > 2", 1},
      {"2 >= 3", 0},
      {"(0 - 1) < 0", 1},
      {"0 - 1 < 0", 0},
      {"4 <= 4", 1},
      {"4 = 5", 0},
      {"NOT 0", 1},
      {"NOT 7", 0},
      {"2 AND 3", 1},
      {"2 AND 0", 0},
      {"0 OR 0", 0},
      {"0 OR 9", 1},
      {"0 ? 1 : 2", 2},
      {"5 ? 1 : 2", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Tp::eval_expr(value_of(c.value)), c.result) << c.value;
}

// Covers the operand that can be skipped in each form: the right side of AND after 0, the right
// side of OR after 1, and the branch of ?: that was not chosen.
TEST_F(TpPatch, OnlyTheNeededOperandsAreEvaluated) {
  // ~%unset%~ would fail if it were evaluated.
  for (const char* text : {"0 AND ~%unset%~", "1 OR ~%unset%~", "1 ? 2 : ~%unset%~", "0 ? ~%unset%~ : 2"}) {
    CaptureStdout out;
    EXPECT_NO_THROW(Tp::eval_expr(value_of(text))) << text;
    // A failed conversion prints its ERROR line as well as raising, so empty output is further
    // evidence that the unset operand was never converted.
    EXPECT_EQ(out.finish(), "") << text;
  }
  // The left operand is evaluated first: its failure is the one reported.
  auto [err, out] = TestSupport::failure_of([] { Tp::eval_expr(value_of("~%left%~ + ~%right%~")); });
  // The whole output is compared, so a second message about the right operand would also fail the
  // test.
  EXPECT_EQ(out, "ERROR: cannot convert ~%left%~ (or ~%left%~) to an integer\n");
}

// The error text is the same for every case; only the printed line tells them apart. It shows the
// value as written and then after substitution, which is why the word case names both %word% and
// hello.
TEST_F(TpPatch, NonNumbersCannotBeConverted) {
  Var::set_string("word", "hello");
  struct Case {
    std::string value;
    std::string printed;
  };
  // The accepted range depends on the notation. Decimal 2147483648 is one past the signed maximum
  // and fails, while hexadecimal may use all 32 bits, so 0xFFFFFFFF is -1 in EvaluatorArithmetic
  // and only 0x100000000 is too large here.
  const std::vector<Case> cases = {
      {"~%y_unset%~", "ERROR: cannot convert ~%y_unset%~ (or ~%y_unset%~) to an integer\n"},
      {"~%word%~", "ERROR: cannot convert ~%word%~ (or ~hello~) to an integer\n"},
      {"2147483648", "ERROR: cannot convert ~2147483648~ (or ~2147483648~) to an integer\n"},
      {"0x100000000", "ERROR: cannot convert ~0x100000000~ (or ~0x100000000~) to an integer\n"},
      {"~~", "ERROR: cannot convert ~~ (or ~~) to an integer\n"},
      {"0x", "ERROR: cannot convert ~0x~ (or ~0x~) to an integer\n"},
  };
  for (const Case& c : cases) {
    auto [err, out] = TestSupport::failure_of([&] { Tp::eval_expr(value_of(c.value)); });
    EXPECT_EQ(err, "Failure(\"Int32.of_string\")") << c.value;
    EXPECT_EQ(out, c.printed) << c.value;
  }
}

// Each case runs its patches through both steps and compares the whole resulting buffer, so bytes
// around the edited place are checked too.
TEST_F(TpPatch, EdgeCases) {
  const std::string twelve(12, '\0');
  const std::string ffff = bytes({0xff, 0xff, 0xff, 0xff});
  // Only row0 and row1 have four words; the heading lines have two, one and three, and the blank
  // line none. With a minimum of 4 columns, row 1 is therefore the row1 line, and its column 2 is
  // the 5 that becomes 77.
  const std::string table = "2DA V1.0\r\n*\r\n   A B C\r\nrow0 1 2 3\r\n\r\nrow1 4 5 6\r\n";
  struct Case {
    std::string what;
    std::string buffer;
    std::string patches;
    std::string result;
  };
  // WRITE_SHORT keeps the low half of 70000, which is 0x11170, so 0x1170 is stored as 70 11. A
  // changed 2DA table is written out again in full: carriage returns and blank lines go, and each
  // word is padded to the longest word and followed by a tab. With R equal to the row count the
  // text stays byte for byte the same, line ends included.
  const std::vector<Case> cases = {
      // "new text" is not in the table: it is queued as entry 3.
      {"SAY at NAME1 with a new text", twelve, "SAY NAME1 ~new text~", std::string(8, '\0') + le32(3)},
      {"SAY at 0x34 with @5", std::string(60, 'x'), "SAY 0x34 @5", std::string(52, 'x') + le32(1) + "xxxx"},
      {"SAY of #-1 writes all 32 bits", twelve, "SAY 4 #-1", std::string(4, '\0') + ffff + std::string(4, '\0')},
      {"WRITE_SHORT 70000 writes the low 16 bits", "abcd", "WRITE_SHORT 0 70000", bytes({0x70, 0x11}) + "cd"},
      {"WRITE_BYTE 255", "ab", "WRITE_BYTE 1 255", "a\xff"},
      {"WRITE_LONG 0 - 1", "abcde", "WRITE_LONG 1 0 - 1", "a" + ffff},
      {"WRITE_ASCII without terminator", "abcdef", "WRITE_ASCII 2 ~XY~", "abXYef"},
      {"INSERT_BYTES at the end appends", "ab", "INSERT_BYTES 2 3", std::string("ab") + std::string(3, '\0')},
      {"INSERT_BYTES in the middle", "ab", "INSERT_BYTES 1 1", std::string("a") + '\0' + "b"},
      {"DELETE_BYTES", "abcdef", "DELETE_BYTES 1 3", "aef"},
      {"DELETE_BYTES of nothing at the end", "ab", "DELETE_BYTES 2 0", "ab"},
      {"REPLACE with an existing text", "x=AA; y=AA", "REPLACE ~AA~ ~two~", "x=2; y=2"},
      {"REPLACE_TEXTUALLY with substitution and a template", "one two one",
       "SET n = 5 REPLACE_TEXTUALLY ~one~ ~<\\0 %n%>~", "<one 5> two <one 5>"},
      {"REPLACE_TEXTUALLY without occurrences", "abc", "REPLACE_TEXTUALLY ~zz~ ~y~", "abc"},
      {"REPLACE_TEXTUALLY of the empty text", "ab", "REPLACE_TEXTUALLY ~~ ~-~", "-a-b-"},
      {"READ sees the bytes before any write", bytes({1, 0}), "READ_BYTE 0 b WRITE_BYTE 0 7 WRITE_BYTE 1 ~%b%~",
       bytes({7, 1})},
      {"WHILE reads at each pass", bytes({0, 0, 0, 0}),
       "SET i = 0 WHILE ~%i%~ < 4 BEGIN WRITE_BYTE ~%i%~ ~%i%~ + 10 READ_BYTE ~%i%~ last SET i = ~%i%~ + 1 END "
       "WRITE_BYTE 0 ~%last%~",
       bytes({13, 11, 12, 13})},
      {"SET_2DA_ENTRY counts qualifying lines only", "a b c\r\nshort\r\nd e f\r\n", "SET_2DA_ENTRY 1 1 3 ~X~",
       "a    \tb    \tc    \t\nshort\t\nd    \tX    \tf    \t\n"},
      {"SET_2DA_ENTRY pads to the longest word", table, "SET_2DA_ENTRY 1 2 4 ~77~",
       "2DA \tV1.0\t\n*   \t\nA   \tB   \tC   \t\nrow0\t1   \t2   \t3   \t\nrow1\t4   \t77  \t6   \t\n"},
      {"SET_2DA_ENTRY with R equal to the count changes nothing", table, "SET_2DA_ENTRY 2 0 4 ~X~", table},
  };
  // The cases share one string table and one set of variables, so the count checked after the loop
  // covers all of them: texts already in the table, such as "two", must not be queued again.
  for (const Case& c : cases) EXPECT_EQ(patched(c.buffer, c.patches), c.result) << c.what;
  EXPECT_EQ(Dc::strings.strings_to_add.size(), 1u);  // "new text", queued once

  // An empty buffer is enough because SET touches only variables. y depends on x from the same
  // list, so the patches must run in their written order.
  patched("", "SET x = 3 SET y = ~%x%~ * 2 SET z = 10 / 0");
  EXPECT_EQ(var("y"), "6");
  EXPECT_EQ(var("z"), "0");
  // The same 0xff bytes show the signedness of each width: the 4-byte read is signed and gives -1,
  // while the 2-byte and 1-byte reads are unsigned and give 65535 and 255.
  patched(ffff, "READ_LONG 0 v READ_SHORT 0 s READ_BYTE 3 b");
  EXPECT_EQ(var("v"), "-1");
  EXPECT_EQ(var("s"), "65535");
  EXPECT_EQ(var("b"), "255");
}

TEST_F(TpPatch, TheReadPrePassSeesTheContentsBeforeAWrite) {
  // As a COPY runs them: the READ step over all patches, the conditions, then the patches.
  std::vector<Tp::tp_action> a = actions_of("COPY ~a~ ~b~ READ_BYTE 0 b WRITE_BYTE 0 7 IF_EVAL ~%b%~ = 1");
  // This is a reference into the parsed action, so the vector a must stay alive and unchanged
  // while it is used.
  const Tp::tp_copy& copy = std::get<Tp::Copy>(a.at(0).node).copy;
  std::string buffer = bytes({1});
  Tp::read_patches(buffer, copy.copy_patches);
  Tp::apply_patches(game_, buffer, copy.copy_patches);
  EXPECT_EQ(buffer, bytes({7}));
  // The condition looks at the variable, not at the buffer. Byte 0 already holds 7 here, yet b is
  // still 1 because both the READ step and the READ patch ran ahead of the write; a read after it
  // would make this 7 = 1, which is 0.
  EXPECT_EQ(Tp::eval_expr(std::get<Tp::If_Eval>(copy.copy_conditions.at(0)).value), 1);
}

TEST_F(TpPatch, FailuresNameThePatchAndLeaveTheBufferAlone) {
  const std::string four = "abcd";
  const std::string table = "a b c\nd e\n";
  struct Case {
    std::string buffer;
    std::string patch;
    std::string error;
    // Most failures only raise an error, so a case that leaves this out also asserts that nothing
    // is printed.
    std::string printed = "";
  };
  // Negative arguments are written as 0 - 1, so INSERT_BYTES 0 0 - 1 means offset 0 and count -1.
  // The insert of 0x10000000 bytes equals the size bound by itself, and the 4 bytes already
  // present push it over. A 2DA row equal to the count is accepted in EdgeCases, but here row 2
  // lies past the single qualifying row and fails. In the loop case the message mentions 5 bytes,
  // since the insert of that pass had already taken effect on the loop's working contents.
  const std::vector<Case> cases = {
      // A READ reads at its place; the READ step before it passes over what it cannot read.
      {four, "READ_BYTE 4 x", "Failure(\"read out of bounds\")",
       "ERROR: cannot read 1 bytes at offset 4 of a 4-byte buffer\n"},
      {four, "READ_SHORT 3 x", "Failure(\"read out of bounds\")",
       "ERROR: cannot read 2 bytes at offset 3 of a 4-byte buffer\n"},
      {four, "READ_LONG 0 - 1 x", "Failure(\"read out of bounds\")",
       "ERROR: cannot read 4 bytes at offset -1 of a 4-byte buffer\n"},
      {four, "WRITE_BYTE 0 256", "Failure(\"WRITE_BYTE at offset 0: value 256 is not between 0 and 255\")"},
      {four, "WRITE_BYTE 0 0 - 1", "Failure(\"WRITE_BYTE at offset 0: value -1 is not between 0 and 255\")"},
      {four, "WRITE_BYTE 4 0",
       "Invalid_argument(\"WRITE_BYTE at offset 4: 1 bytes do not fit in the buffer of 4 bytes\")"},
      {four, "WRITE_SHORT 3 0",
       "Invalid_argument(\"WRITE_SHORT at offset 3: 2 bytes do not fit in the buffer of 4 bytes\")"},
      {four, "WRITE_LONG 1 0",
       "Invalid_argument(\"WRITE_LONG at offset 1: 4 bytes do not fit in the buffer of 4 bytes\")"},
      {four, "WRITE_ASCII 3 ~xy~",
       "Invalid_argument(\"WRITE_ASCII at offset 3: 2 bytes do not fit in the buffer of 4 bytes\")"},
      {four, "SAY 2 ~text~", "Invalid_argument(\"SAY at offset 2: 4 bytes do not fit in the buffer of 4 bytes\")"},
      {four, "SAY 0 @99", "Not_found", "ERROR: No translation provided for @99\n"},
      {four, "INSERT_BYTES 5 1",
       "Invalid_argument(\"INSERT_BYTES at offset 5: the offset lies outside the buffer of 4 bytes\")"},
      {four, "INSERT_BYTES 0 - 1 1",
       "Invalid_argument(\"INSERT_BYTES at offset -1: the offset lies outside the buffer of 4 bytes\")"},
      {four, "INSERT_BYTES 0 0 - 1", "Invalid_argument(\"INSERT_BYTES at offset 0: negative count -1\")"},
      {four, "INSERT_BYTES 0 0x10000000",
       "Invalid_argument(\"INSERT_BYTES at offset 0: 268435456 more bytes would grow the buffer of 4 bytes past "
       "268435456 bytes\")"},
      {four, "DELETE_BYTES 2 3",
       "Invalid_argument(\"DELETE_BYTES at offset 2: 3 bytes do not fit in the buffer of 4 bytes\")"},
      {four, "DELETE_BYTES 0 - 1 1",
       "Invalid_argument(\"DELETE_BYTES at offset -1: 1 bytes do not fit in the buffer of 4 bytes\")"},
      {four, "DELETE_BYTES 0 0 - 2", "Invalid_argument(\"DELETE_BYTES at offset 0: negative count -2\")"},
      {four, "WRITE_BYTE ~%nothing%~ 1", "Failure(\"Int32.of_string\")",
       "ERROR: cannot convert ~%nothing%~ (or ~%nothing%~) to an integer\n"},
      {table, "SET_2DA_ENTRY 1 2 0 ~X~",
       "Failure(\"SET_2DA_ENTRY: column 2 is outside the 2 words of row 1 with at least 0 columns (buffer of 10 "
       "bytes)\")"},
      {table, "SET_2DA_ENTRY 0 0 - 1 0 ~X~",
       "Failure(\"SET_2DA_ENTRY: column -1 is outside the 3 words of row 0 with at least 0 columns (buffer of 10 "
       "bytes)\")"},
      {table, "SET_2DA_ENTRY 0 - 1 0 0 ~X~", "Failure(\"SET_2DA_ENTRY: row -1 is negative (buffer of 10 bytes)\")"},
      {table, "SET_2DA_ENTRY 2 0 3 ~X~", "Failure(\"Cannot Set 2DA Entry\")",
       "ERROR: Cannot find 2 rows with at least 3 columns."},
      // The script patches read their files first (tests/install/diff_test.cpp has the rest).
      {four, "REPLACE_BCS_BLOCK ~missing.bcs~ ~b.bcs~", "Sys_error(\"missing.bcs: No such file or directory\")",
       "ERROR: error loading [missing.bcs]\n"},
      {four, "REPLACE_BCS_BLOCK_REGEXP ~missing~ ~b~", "Sys_error(\"missing: No such file or directory\")",
       "ERROR: error loading [missing]\n"},
      {four, "APPLY_BCS_PATCH ~missing.patch~", "Sys_error(\"missing.patch: No such file or directory\")",
       "ERROR: error loading [missing.patch]\n"},
      {four, "REPLACE_TEXTUALLY ~b~ ~\\~", "Failure(\"Str.replace: illegal backslash sequence\")"},
      // A loop fails whole: the passes before the failing one are undone too.
      {four, "WHILE 1 BEGIN WRITE_BYTE 0 0x41 INSERT_BYTES 0 1 DELETE_BYTES 9 1 END",
       "Invalid_argument(\"DELETE_BYTES at offset 9: 1 bytes do not fit in the buffer of 5 bytes\")"},
  };
  for (const Case& c : cases) {
    auto [err, out] = fails(c.buffer, c.patch);
    EXPECT_EQ(err, c.error) << c.patch;
    EXPECT_EQ(out, c.printed) << c.patch;
  }
}

TEST_F(TpPatch, ResultsBeyondTheSizeBoundFail) {
  // Each replacement is small; all of them together would exceed the bound.
  std::string big(1 << 20, 'a');
  // Every one of the 1048576 characters matches and becomes 300, which gives 1048576 * 300 =
  // 314572800 bytes.
  auto [err, out] = fails(big, "REPLACE_TEXTUALLY ~a~ ~" + std::string(300, 'b') + "~");
  EXPECT_EQ(err,
            "Failure(\"REPLACE_TEXTUALLY: the buffer of 1048576 bytes would grow to 314572800 bytes, past "
            "268435456 bytes\")");
  // One long word padded into every cell.
  std::string table = std::string(1 << 16, 'w') + "\n";
  // The table is 65537 bytes for the long line plus 5000 * 2, so 75537 in all. Padding each of the
  // 5001 rows to 65536 characters, with a tab and a newline, would take 5001 * 65538 = 327755538
  // bytes.
  for (int i = 0; i < 5000; ++i) table += "a\n";
  auto [err2, out2] = fails(table, "SET_2DA_ENTRY 0 0 0 ~x~");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(err2.rfind("Failure(\"SET_2DA_ENTRY: the buffer of 75537 bytes would grow to 327755538 bytes", 0), 0u)
      << err2;
}

TEST_F(TpPatch, ALoopThatNeverEndsFails) {
  // The braces set the first member of the limits, the number of passes, and leave the byte budget
  // at its default.
  auto [err, out] = fails("ab", "WHILE 1 BEGIN WRITE_BYTE 0 1 END", Tp::patch_limits{1000});
  EXPECT_EQ(err, "Failure(\"WHILE: more than 1000 passes; the loop does not end\")");
  // Nested loops share the budget of the patch.
  auto [err2, out2] = fails("ab", "WHILE 1 BEGIN SET j = 0 WHILE ~%j%~ < 100 BEGIN SET j = ~%j%~ + 1 END END",
                            Tp::patch_limits{1000});
  EXPECT_EQ(err2, "Failure(\"WHILE: more than 1000 passes; the loop does not end\")");
  // Passes that each go over the whole buffer use up a budget of bytes long
  // before the passes run out: the default one fails a loop over a 1 MiB file
  // after some 4,000 passes instead of running on for minutes.
  Tp::patch_limits many_passes;
  // The pass limit is raised so that the byte budget is what runs out: 4294967296 / 1048576 is
  // 4096 passes, far below 100000.
  many_passes.while_passes = 100000;
  auto [err3, out3] = fails(std::string(1 << 20, 'a'), "WHILE 1 BEGIN REPLACE_TEXTUALLY ~x~ ~y~ END", many_passes);
  EXPECT_EQ(err3,
            "Failure(\"WHILE: the patches in the loop went over more than 4294967296 bytes; the loop does not "
            "end\")");
  // Inserts and deletes count the buffer they move, WRITE_ASCII its text.
  for (const char* loop : {"WHILE 1 BEGIN INSERT_BYTES 0 1 END", "WHILE 1 BEGIN DELETE_BYTES 0 0 END",
                           "WHILE 1 BEGIN WRITE_ASCII 0 ~abcdefgh~ END"}) {
    Tp::patch_limits small_budget;
    // With 1024 bytes in the buffer, a handful of inserts or deletes exceeds 4096, and deleting
    // zero bytes still counts the whole buffer. WRITE_ASCII counts only its 8 characters, so that
    // loop needs about 512 passes.
    small_budget.while_bytes = 4096;
    auto [err4, out4] = fails(std::string(1024, 'a'), loop, small_budget);
    EXPECT_EQ(err4, "Failure(\"WHILE: the patches in the loop went over more than 4096 bytes; the loop does not end\")")
        << loop;
  }
  // A loop within the budget ends normally.
  std::vector<Tp::tp_patch> p = patches_of("SET i = 0 WHILE ~%i%~ < 1000 BEGIN SET i = ~%i%~ + 1 END");
  std::string buffer;
  Tp::apply_patches(game_, buffer, p);
  EXPECT_EQ(var("i"), "1000");
}

// Reading every row of a big table is one pass over it, not one a row: the
// loop ends within the budget. A loop that never ends still fails.
TEST_F(TpPatch, ALoopOverEveryRowOfABigTableEnds) {
  std::string table = "2DA V1.0\r\n*\r\n   A B C\r\n";
  // Column 1 holds r % 7, which makes the sum predictable. Each row has four words while the three
  // heading lines have fewer, so a minimum of 4 columns counts exactly these 50000 rows.
  for (int r = 0; r < 50000; ++r) table += "ROW" + std::to_string(r) + " " + std::to_string(r % 7) + " x y\r\n";
  std::vector<Tp::tp_patch> p = patches_of(
      "SET sum = 0 COUNT_2DA_ROWS 4 rows FOR (r = 0; r < rows; r += 1) BEGIN READ_2DA_ENTRY r 1 4 v SET sum += v END");
  std::string buffer = table;
  Tp::apply_patches(game_, buffer, p);
  EXPECT_EQ(var("rows"), "50000");
  // 50000 rows are 7142 full cycles of 0 to 6, each adding 21, plus six rows with the values 0 to
  // 5: 149982 + 15 = 149997.
  EXPECT_EQ(var("sum"), std::to_string(7142 * 21 + 0 + 1 + 2 + 3 + 4 + 5));
  // Counting and reading must not reformat the table, unlike SET_2DA_ENTRY, which rewrites it.
  EXPECT_EQ(buffer, table);

  Tp::patch_limits few_passes;
  few_passes.while_passes = 1000;
  auto [err, out] = fails(table, "WHILE 1 BEGIN READ_2DA_ENTRY 9 1 4 v END", few_passes);
  EXPECT_EQ(err, "Failure(\"WHILE: more than 1000 passes; the loop does not end\")");
  // Each read counts the line it reads.
  Tp::patch_limits few_bytes;
  // The budget covers going over the table once and leaves 900 bytes for the reads. Row 9 is "ROW9
  // 2 x y", ten characters before its line end, so the rest is used up within about 90 reads.
  few_bytes.while_bytes = static_cast<long long>(table.size()) + 100 * 9;
  auto [err2, out2] = fails(table, "WHILE 1 BEGIN READ_2DA_ENTRY 9 1 4 v END", few_bytes);
  EXPECT_EQ(err2, "Failure(\"WHILE: the patches in the loop went over more than " +
                      std::to_string(few_bytes.while_bytes) + " bytes; the loop does not end\")");
}

TEST_F(TpPatch, TopLevelReadPatchesReadWhenApplied) {
  std::vector<Tp::tp_patch> p = patches_of("READ_BYTE 0 read");
  // The variable starts with a different value, so finding 120, the code of x, proves that
  // applying the patch did the read without a READ step before it.
  Var::set_string("read", "before");
  std::string buffer = "x";
  Tp::apply_patch(game_, buffer, p.at(0));
  EXPECT_EQ(var("read"), "120");
  EXPECT_EQ(buffer, "x");
  // The READ step leaves the buffer and other patches alone.
  Var::set_string("untouched", "before");
  // Neither the write nor the SET may run in this step; otherwise their effects would appear
  // before the patches are applied and then happen a second time.
  Tp::read_patches(buffer, patches_of("WRITE_BYTE 0 1 SET untouched = 2"));
  EXPECT_EQ(var("untouched"), "before");
  EXPECT_EQ(buffer, "x");
}

TEST_F(TpPatch, PatchNames) {
  // The patches are only parsed and named, never applied, so their offsets and file names need not
  // be valid. The short forms R_B_B, R_B_B_RE and A_B_P must report the full names.
  std::vector<Tp::tp_patch> p = patches_of(
      "SAY 0 #1 REPLACE ~a~ #1 REPLACE_TEXTUALLY ~a~ ~b~ R_B_B ~a~ ~b~ R_B_B_RE ~a~ ~b~ A_B_P ~a~ WRITE_BYTE 0 0 "
      "WRITE_SHORT 0 0 WRITE_LONG 0 0 READ_BYTE 0 a READ_SHORT 0 a READ_LONG 0 a WRITE_ASCII 0 ~a~ "
      "INSERT_BYTES 0 0 DELETE_BYTES 0 0 SET a = 0 WHILE 0 BEGIN END SET_2DA_ENTRY 0 0 0 ~a~");
  std::vector<std::string> names;
  for (const Tp::tp_patch& x : p) names.emplace_back(Tp::patch_name(x));
  // The comparison is by position, so a new patch must be added at the same place in the text and
  // in this list.
  EXPECT_EQ(names, (std::vector<std::string>{"SAY", "REPLACE", "REPLACE_TEXTUALLY", "REPLACE_BCS_BLOCK",
                                             "REPLACE_BCS_BLOCK_REGEXP", "APPLY_BCS_PATCH", "WRITE_BYTE", "WRITE_SHORT",
                                             "WRITE_LONG", "READ_BYTE", "READ_SHORT", "READ_LONG", "WRITE_ASCII",
                                             "INSERT_BYTES", "DELETE_BYTES", "SET", "WHILE", "SET_2DA_ENTRY"}));
}
