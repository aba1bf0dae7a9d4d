// Script patching: applying diffs with hunks that fit, are there already or
// fit nowhere, creating diff files, and the three script patches of the
// installer, through the patch interpreter.
#include <gtest/gtest.h>

#include "diff/xdiff.h"
#include "game/load.h"
#include "install/diff.h"
#include "install/tp_patch.h"
#include "tp_test_util.h"

using TestSupport::failure_of;
using TestSupport::stdout_of;

namespace {

// A compiled script of blocks whose trigger numbers are given.
std::string script(std::initializer_list<int> blocks) {
  // A block is 16 lines, and its number stands on the 4th and the 11th. Changing one block thus
  // changes two lines with six between them, which three lines of context join into a single hunk;
  // the hunk counts in these tests rest on that.
  std::string s = "SC\n";
  for (int b : blocks)
    s += "CR\nCO\nTR\n" + std::to_string(b) +
         " 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\"\"OB\nTR\nCO\n"
         "RS\nRE\n100AC\n" +
         std::to_string(b) + "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\"\"OB\n0 0 0 0 0 0\"\"\"\"AC\nRE\nRS\nCR\n";
  return s + "SC\n";
}

// Each test gets a fresh object, and so its own null game and temporary folder. The tests write
// their diffs and scripts there because the patch commands name files and not contents.
class DiffPatch : public ::testing::Test {
 protected:
  void SetUp() override { game_ = Load::load_null_game(); }

  // Returns the full path, ready to be put between tildes in a patch command.
  std::string file(const std::string& name, const std::string& contents) {
    TestSupport::write_file(dir / name, contents);
    return dir / name;
  }

  // The patch interpreter's result for one script patch; on failure the buffer stays.
  std::pair<std::string, std::string> apply(std::string& buffer, const std::string& patch) {
    // The command goes through the real TP2 parser, and just the first patch parsed is run. The
    // result pairs the error text, or "(no failure)", with what was printed.
    std::vector<Tp::tp_patch> p = TpTest::patches_of(patch);
    std::string before = buffer;
    auto result = failure_of([&] { Tp::apply_patch(game_, buffer, p.at(0)); });
    if (result.first != "(no failure)") {
      EXPECT_EQ(buffer, before) << patch;
    }
    return result;
  }

  Load::game game_;
  TestSupport::TempDir dir;
};

}  // namespace

TEST_F(DiffPatch, APatchThatFitsAppliesQuietly) {
  std::string a = script({1, 2, 3, 4, 5, 6}), b = script({1, 2, 30, 4, 5, 60});
  Diff::patch_result r;
  // Verbose is on, so the empty output shows that hunks which fit print nothing even then. The
  // applied count is of hunks found to be there already, hence 0 on a first run.
  std::string out = stdout_of([&] { r = Diff::do_patch(a, Xdiff::create(a, b, 3), true); });
  EXPECT_EQ(r.text, b);
  EXPECT_EQ(r.bad, 0);
  EXPECT_EQ(r.applied, 0);
  EXPECT_EQ(out, "");
}

TEST_F(DiffPatch, ApplyingTheSameDiffTwiceWarnsAndChangesNothingMore) {
  std::string a = script({1, 2, 3, 4, 5, 6, 7, 8}), b = script({1, 20, 3, 4, 5, 6, 70, 8});
  std::string patch = file("fix.patch", Xdiff::create(a, b, 3));
  std::string buffer = a;
  EXPECT_EQ(apply(buffer, "APPLY_BCS_PATCH ~" + patch + "~"),
            std::make_pair(std::string("(no failure)"), std::string()));
  EXPECT_EQ(buffer, b);
  // The buffer now holds the new side of both hunks. They are counted as applied already, which
  // gives a warning and not a failure, and the text must not change a second time.
  auto [err, out] = apply(buffer, "APPLY_BCS_PATCH ~" + patch + "~");
  EXPECT_EQ(err, "(no failure)");
  EXPECT_EQ(buffer, b);
  EXPECT_EQ(out, "*** CHUNK ALREADY APPLIED:\n*** CHUNK ALREADY APPLIED:\nWARNING: 2 chunks in patch file " + patch +
                     " already applied.\n");
}

TEST_F(DiffPatch, AHunkWhoseContextIsMissingFailsThePatch) {
  std::string a = script({1, 2, 3, 4, 5, 6, 7, 8}), b = script({1, 20, 3, 4, 5, 6, 70, 8});
  std::string patch = file("fix.patch", Xdiff::create(a, b, 3));
  // Block 7 is gone from this copy: the second hunk fits nowhere, the first would.
  std::string buffer = script({1, 2, 3, 4, 5, 6, 8});
  // One bad hunk fails the whole patch: the change to block 2 would fit, yet the buffer must not
  // keep it.
  auto [err, out] = apply(buffer, "APPLY_BCS_PATCH ~" + patch + "~");
  EXPECT_EQ(err, "Failure(\"Cannot Apply Patch\")");
  EXPECT_EQ(out, "!!! FAILED PATCH CHUNK:\nERROR: Cannot apply patch " + patch + " (1 bad chunks).\n");
  EXPECT_EQ(buffer, script({1, 2, 3, 4, 5, 6, 8}));
}

TEST_F(DiffPatch, VerboseShowsEachRejectedHunkIndentedWithoutCarriageReturns) {
  // Neither a nor b occurs in the text, so the hunk is rejected. In the expected output each of
  // its lines is indented by four blanks, the carriage returns are gone and an empty line ends the
  // list.
  const std::string hunk = "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n";
  Diff::patch_result r;
  std::string out = stdout_of([&] { r = Diff::do_patch("x\r\ny\r\n", hunk, true); });
  EXPECT_EQ(r.bad, 1);
  EXPECT_EQ(r.text, "x\r\ny\r\n");
  EXPECT_EQ(out, "!!! FAILED PATCH CHUNK:\n    @@ -1,2 +1,2 @@\n     a\n    -b\n    +c\n\n");
}

// A rejected hunk whose context holds two header-like texts in a row cuts
// into a header without a body: the patch is skipped, not failed.
TEST_F(DiffPatch, RejectsThatAreNotHunksLeaveTheFileUnchanged) {
  // The hunk itself is well formed: y and the context line make two old lines, z and the context
  // line two new ones. It is rejected because the script holds none of them, and trouble starts
  // when the rejects are split at their headers.
  std::string patch = file("odd.patch", "@@ -1,2 +1,2 @@\n-y\n+z\n @@ -1,1 +1,1 @@@@ -2,2 +2,2 @@\n");
  std::string buffer = script({1});
  auto [err, out] = apply(buffer, "APPLY_BCS_PATCH ~" + patch + "~");
  EXPECT_EQ(err, "(no failure)");
  EXPECT_EQ(buffer, script({1}));
  EXPECT_EQ(out, "!!! FAILED PATCH CHUNK:\ndo_patch: chunk from Xdiff.diff has wrong format.Error: applying patch " +
                     patch + " failed.\n");
  // Called directly, do_patch throws; the patch command above turns that into a message and leaves
  // the buffer alone.
  EXPECT_EQ(failure_of([&] { Diff::do_patch(script({1}), TestSupport::read_file(patch), false); }).first, "Not_found");
}

TEST_F(DiffPatch, AMalformedDiffFailsThePatch) {
  // The header promises three lines on each side and the body has one. This is found while reading
  // the diff, before any hunk is tried, so nothing is printed, and the command fails instead of
  // being skipped.
  std::string patch = file("bad.patch", "@@ -1,3 +1,3 @@\n SC\n");
  std::string buffer = script({1});
  auto [err, out] = apply(buffer, "APPLY_BCS_PATCH ~" + patch + "~");
  EXPECT_EQ(err, "Failure(\"malformed diff: hunk [@@ -1,3 +1,3 @@] ends before its lines do\")");
  EXPECT_EQ(out, "");
}

TEST_F(DiffPatch, CreatePatchWritesTheDiffAsBytes) {
  std::string a = script({1, 2}), b = script({1, 3});
  // The last argument is the number of context lines, as the comparison with Xdiff::create shows.
  std::string out = stdout_of([&] { Diff::create_patch(a, b, dir / "x.patch", 20); });
  EXPECT_EQ(TestSupport::read_file(dir / "x.patch"), Xdiff::create(a, b, 20));
  EXPECT_EQ(Xdiff::apply(a, TestSupport::read_file(dir / "x.patch")).text, b);
  // A folder cannot be opened as a file for writing, which forces the error path: a printed
  // message, then Not_found.
  auto [err, printed] = failure_of([&] { Diff::create_patch(a, b, dir.path(), 20); });
  EXPECT_EQ(err, "Not_found");
  EXPECT_TRUE(TestSupport::contains(printed, "create_patch: couldn't create patch: ")) << printed;
}

TEST(DiffBlock, BlockTextOfAScript) {
  // The block is what stands between the SC lines, without the line feed before the closing one.
  // With CR LF line ends just the line feed goes, so the carriage return stays in the block. An
  // empty text counts as a script without blocks.
  const std::vector<std::pair<std::string, std::string>> blocks = {
      {"", ""},
      {"SC\nSC\n", ""},
      {"SC\nSC", ""},
      {"SC\n\nSC\n", ""},
      {"SC\nCR\nCO\nCR\nSC\n", "CR\nCO\nCR"},
      {"SC\r\nCR\r\nSC\r\n", "CR\r"},
  };
  for (const auto& [text, block] : blocks) EXPECT_EQ(Diff::block_text(text), block) << text;
  // An opening SC alone is not enough; it needs its line feed. A refusal both prints the message
  // and throws.
  for (std::string bad : {"SC", "no line feed", "abc\ndef\n", "S\n"}) {
    auto [err, out] = failure_of([&] { Diff::block_text(bad); });
    EXPECT_EQ(err, "Failure(\"not a BCS script\")") << bad;
    EXPECT_EQ(out, "ERROR: not a BCS script\n") << bad;
  }
}

TEST_F(DiffPatch, ReplaceBcsBlockReplacesEveryOccurrence) {
  // Old and new files are reduced to their blocks, so the SC lines around them do not hinder a
  // match inside a longer script. The replacement may hold more blocks than it replaces.
  std::string old_file = file("old.bcs", script({2})), new_file = file("new.bcs", script({9, 10}));
  std::string buffer = script({1, 2, 3, 2});
  auto [err, out] = apply(buffer, "REPLACE_BCS_BLOCK ~" + old_file + "~ ~" + new_file + "~");
  EXPECT_EQ(err, "(no failure)");
  EXPECT_EQ(buffer, script({1, 9, 10, 3, 9, 10}));
}

TEST_F(DiffPatch, ReplaceBcsBlockWarnsWhenTheBlockIsMissing) {
  std::string old_file = file("old.bcs", script({7})), new_file = file("new.bcs", script({9}));
  std::string buffer = script({1, 2});
  // A block that is not found gives a warning and no failure, and the short command name acts like
  // the long one.
  auto [err, out] = apply(buffer, "R_B_B ~" + old_file + "~ ~" + new_file + "~");
  EXPECT_EQ(err, "(no failure)");
  EXPECT_EQ(out, "WARNING: cannot find block matching [" + old_file + "]\n");
  EXPECT_EQ(buffer, script({1, 2}));
}

// The empty block of a script without blocks stands at the start of any text,
// once: it is not put between every two bytes.
TEST_F(DiffPatch, ReplaceBcsBlockWithAnEmptyOldScript) {
  std::string old_file = file("old.bcs", "SC\nSC\n"), new_file = file("new.bcs", "SC\nCR\nCR\nSC\n");
  std::string buffer = "SC\nSC\n";
  auto [err, out] = apply(buffer, "REPLACE_BCS_BLOCK ~" + old_file + "~ ~" + new_file + "~");
  EXPECT_EQ(err, "(no failure)");
  // The new block comes without its last line feed, and an empty match leaves none behind it, so
  // its final CR runs into the SC that follows.
  EXPECT_EQ(buffer, "CR\nCRSC\nSC\n");
}

TEST_F(DiffPatch, ReplaceBcsBlockRefusesWhatIsNotAScript) {
  // Only the old file is wrong here, which is enough to fail the patch; the helper checks that the
  // buffer stays as it was.
  std::string old_file = file("old.bcs", "not a script"), new_file = file("new.bcs", script({9}));
  std::string buffer = script({1});
  auto [err, out] = apply(buffer, "REPLACE_BCS_BLOCK ~" + old_file + "~ ~" + new_file + "~");
  EXPECT_EQ(err, "Failure(\"not a BCS script\")");
  EXPECT_EQ(out, "ERROR: not a BCS script\n");
}

TEST_F(DiffPatch, ReplaceBcsBlockRegexpUsesTheFilesAsTheyAre) {
  // Unlike the plain block patch, this one wants no SC lines: the whole file is the pattern or the
  // replacement. Groups are written \( \) and recalled with \1, so 12OB becomes 12 OB, while 100AC
  // does not match because no OB follows its digits.
  std::string pattern = file("p.txt", "\\([0-9]+\\)OB"), replacement = file("r.txt", "\\1 OB");
  std::string buffer = "CR\n100AC\n12OB\n34OB\n";
  auto [err, out] = apply(buffer, "REPLACE_BCS_BLOCK_REGEXP ~" + pattern + "~ ~" + replacement + "~");
  EXPECT_EQ(err, "(no failure)");
  EXPECT_EQ(buffer, "CR\n100AC\n12 OB\n34 OB\n");
  auto [err2, out2] = apply(buffer, "R_B_B_RE ~" + file("q.txt", "nowhere") + "~ ~" + replacement + "~");
  EXPECT_EQ(err2, "(no failure)");
  EXPECT_EQ(out2, "WARNING: cannot find block matching [" + (dir / "q.txt") + "]\n");
  EXPECT_EQ(buffer, "CR\n100AC\n12 OB\n34 OB\n");
}
