// COPY in its three forms and COPY_RANDOM, run in a fixture game folder.
#include <gtest/gtest.h>

#include <set>

#include "base/arch_paths.h"
#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

// The number as four bytes, lowest first, as the item files hold it: 7 gives 07 00 00 00.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// Whether first occurs in text, and second after it.
bool in_order(const std::string& text, const std::string& first, const std::string& second) {
  // The search for second begins behind the end of first, so the two cannot overlap, and equal
  // texts need two occurrences.
  std::size_t a = text.find(first);
  return a != std::string::npos && text.find(second, a + first.size()) != std::string::npos;
}

// The log's lines that begin with the prefix, in order.
std::vector<std::string> lines_with(const std::string& log, const std::string& prefix) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    // A last line without a line break runs to the end of the log. Setting end to the size also
    // makes the next start lie past the end, which ends the loop.
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    // Searching backwards from position 0 can match only at the line's start, so a prefix further
    // inside does not count.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
    at = end + 1;
  }
  return found;
}

using TpCopy = ActionTest;

}  // namespace

// WRITE_ASCII overwrites in place and keeps the length: at offset 2, xy takes the place of CD. The
// target did not exist before, so it is recorded in the list but has no kept original.
TEST_F(TpCopy, WritesThePatchedFileAndRecordsIt) {
  put("mymod/a.itm", "ABCDEFGH");
  Outcome o = run("COPY ~mymod/a.itm~ ~override/a.itm~ WRITE_ASCII 2 ~xy~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(get("override/a.itm"), "ABxyEFGH");
  EXPECT_TRUE(contains(o.console, "Copying 1 file(s) ...\n"));
  EXPECT_TRUE(contains(o.log, "Copied [mymod/a.itm] to [override/a.itm]\n"));
  EXPECT_EQ(backup_list(), "override/a.itm\n");
  EXPECT_FALSE(has(kept_original(1)));  // nothing to keep: the file is new
}

// Both targets exist beforehand. The plain COPY keeps the old a.itm as number 1 and records it;
// COPY + overwrites b.itm with neither a kept copy nor a list entry, and says so in the log.
TEST_F(TpCopy, KeepsTheOldFileOnlyWithoutThePlusSign) {
  put("mymod/a.itm", "new");
  put("override/a.itm", "old");
  put("override/b.itm", "old b");
  Outcome o = run("COPY ~mymod/a.itm~ ~override/a.itm~\nCOPY + ~mymod/a.itm~ ~override/b.itm~");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(get("override/a.itm"), "new");
  EXPECT_EQ(get("override/b.itm"), "new");
  EXPECT_EQ(get(kept_original(1)), "old");
  EXPECT_FALSE(has(kept_original(2)));
  EXPECT_EQ(backup_list(), "override/a.itm\n");
  EXPECT_TRUE(contains(o.log, "Copied [mymod/a.itm] to [override/a.itm]\n"));
  EXPECT_TRUE(contains(o.log, "Copied [mymod/a.itm] to [override/b.itm] (NO BACKUP MADE!)\n"));
}

// The target is a folder, written once without and once with a slash at the end. Both must come
// out as override/a.itm, with no doubled slash in the log.
TEST_F(TpCopy, IntoAnExistingFolderTakesTheSourceBaseName) {
  put("mymod/sub/a.itm", "A");
  put("override/a.itm", "old");
  Outcome o = run("COPY ~mymod/sub/a.itm~ ~override~\nCOPY ~mymod/sub/a.itm~ ~override/~ WRITE_ASCII 0 ~B~");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(get("override/a.itm"), "B");
  EXPECT_TRUE(contains(o.log, "Copied [mymod/sub/a.itm] to [override/a.itm]\n"));
  // One file, one spelling: recorded once, and its copy is the file from before both.
  EXPECT_EQ(backup_list(), "override/a.itm\n");
  EXPECT_EQ(get(kept_original(1)), "old");
}

// Only files directly in the source folder are copied; deeper is neither entered nor created in
// the target. The console counts the pair of paths given, hence 1 for two files.
TEST_F(TpCopy, AFolderGivesItsOwnFilesOnly) {
  put("mymod/items/a.itm", "A");
  put("mymod/items/b.itm", "B");
  put("mymod/items/deeper/c.itm", "C");
  std::filesystem::create_directory(dir / "target");
  Outcome o = run("COPY ~mymod/items~ ~target~");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(get("target/a.itm"), "A");
  EXPECT_EQ(get("target/b.itm"), "B");
  EXPECT_FALSE(has("target/c.itm"));
  EXPECT_FALSE(has("target/deeper"));
  EXPECT_TRUE(contains(o.console, "Copying 1 file(s) ...\n"));
}

// The expected order is read from the directory rather than written down, since a listing need not
// be sorted.
TEST_F(TpCopy, AFolderIsCopiedInTheOrderOfItsListing) {
  for (const char* name : {"a.itm", "b.itm", "c.itm", "d.itm"}) put(std::string("mymod/items/") + name, "X");
  std::filesystem::create_directory(dir / "target");
  Outcome o = run("COPY ~mymod/items~ ~target~");
  ASSERT_FALSE(o.failed()) << o.error;
  std::vector<std::string> listed, copied;
  // The source folder is not changed by the copy, so listing it afterwards gives the order the
  // action saw.
  std::optional<std::vector<std::string>> listing = Arch::list_directory(dir / "mymod/items");
  ASSERT_TRUE(listing);
  for (const std::string& entry : *listing)
    if (entry != "." && entry != "..") listed.push_back(entry);
  // "Copied [mymod/items/" is 20 characters long, so the name starts at at + 20. All four names
  // have five characters, such as a.itm.
  for (std::size_t at = o.log.find("Copied [mymod/items/"); at != std::string::npos;
       at = o.log.find("Copied [mymod/items/", at + 1))
    copied.push_back(o.log.substr(at + 20, 5));
  EXPECT_EQ(copied, listed) << o.log;
}

TEST_F(TpCopy, AFailureInsideAFolderFailsTheAction) {
  // b.itm fails its patch, whichever of the two the listing gives first.
  put("mymod/items/a.itm", "AAAA");
  put("mymod/items/b.itm", "B");
  std::filesystem::create_directory(dir / "target");
  // A short at offset 2 needs bytes 2 and 3. The four bytes of a.itm have them, the single byte of
  // b.itm does not.
  Outcome o = run("COPY ~mymod/items~ ~target~ WRITE_SHORT 2 0");
  ASSERT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "ERROR: [mymod/items/b.itm] -> [target/b.itm] Patching Failed (COPY)")) << o.console;
}

// A condition that does not hold skips the copy, logs the reason and does not count as a failure.
// Conditions that hold write no such line.
TEST_F(TpCopy, ConditionsDecideOnTheContents) {
  put("mymod/a.txt", "hello world");  // 11 bytes
  struct Case {
    std::string conditions;
    bool copied;
    std::string message;  // the log line of the condition that does not hold
  };
  const std::string why = "Not copying [mymod/a.txt] to [override/a.txt] because ";
  // In the last case IF ~hello~ holds, IF ~nope~ does not, and UNLESS ~hello~ would not hold
  // either. Only the second may be logged, which shows that the tests stop there.
  const std::vector<Case> cases = {
      {"IF ~world~", true, ""},
      {"IF ~w.rld~", false, why + "it does NOT contain [w.rld]\n"},  // a plain text, not a pattern
      {"UNLESS ~zzz~", true, ""},
      {"UNLESS ~world~", false, why + "it DOES contain [world]\n"},
      {"IF_SIZE_IS 11", true, ""},
      {"IF_SIZE_IS 3", false, why + "size is 11, NOT 3\n"},
      {"IF_EVAL 2 > 1", true, ""},
      {"IF_EVAL 3 - 3", false, why + "condition evaluates to 0\n"},
      {"IF ~hello~ IF ~nope~ UNLESS ~hello~", false, why + "it does NOT contain [nope]\n"},
  };
  for (const Case& c : cases) {
    // Removes the copy of an earlier case, which would otherwise look like a copy made under a
    // false condition.
    std::filesystem::remove(dir / "override/a.txt");
    Outcome o = run("COPY ~mymod/a.txt~ ~override/a.txt~ " + c.conditions);
    EXPECT_FALSE(o.failed()) << c.conditions << ": " << o.error;
    EXPECT_EQ(has("override/a.txt"), c.copied) << c.conditions;
    if (!c.copied) {
      EXPECT_TRUE(contains(o.log, c.message)) << c.conditions << "\n" << o.log;
      EXPECT_FALSE(contains(o.log, "DOES contain [hello]")) << c.conditions;  // the first false one ends the tests
      EXPECT_FALSE(contains(o.console, "Not copying")) << c.conditions;       // log only
    }
  }
}

// b has to be set before the condition is evaluated, and from the source's first byte, 1, not from
// the 7 written over it. With any other value the condition would be false and no file would
// appear.
TEST_F(TpCopy, ReadPatchesSeeTheUnpatchedContents) {
  // The length is given explicitly, as these are bytes and not text.
  put("mymod/a.bin", std::string("\x01\x02\x03\x04", 4));
  Outcome o = run("COPY ~mymod/a.bin~ ~override/a.bin~ READ_BYTE 0 b WRITE_BYTE 0 7 IF_EVAL ~%b%~ = 1");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(get("override/a.bin"), std::string("\x07\x02\x03\x04", 4));
}

// One case each for a failing patch, a missing source, a target folder that does not exist and an
// empty target. In the first, a long at offset 2 would need bytes 2 to 5 of a file with four.
TEST_F(TpCopy, FailuresAreReportedAndWriteNothing) {
  put("mymod/a.itm", "ABCD");
  struct Case {
    std::string action;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"COPY ~mymod/a.itm~ ~override/a.itm~ WRITE_LONG 2 1",
       "ERROR: [mymod/a.itm] -> [override/a.itm] Patching Failed (COPY) (Invalid_argument(\"WRITE_LONG at offset 2"},
      {"COPY ~mymod/missing.itm~ ~override/a.itm~", "ERROR: error loading [mymod/missing.itm]\n"},
      {"COPY ~mymod/a.itm~ ~nowhere/a.itm~", "ERROR: COPY ~mymod/a.itm~ ~nowhere/a.itm~ FAILED: cannot open target\n"},
      // Names no file: refused before anything is recorded.
      {"COPY ~mymod/a.itm~ ~~", "ERROR: COPY ~mymod/a.itm~ ~~ FAILED: cannot open target\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.action);
    EXPECT_TRUE(o.failed()) << c.action;
    EXPECT_TRUE(contains(o.console, c.message)) << c.action << "\n" << o.console;
    EXPECT_FALSE(has("override/a.itm")) << c.action;
  }
  // Checked after all cases: none of the failed actions has left an entry, so an uninstall would
  // find nothing to undo.
  EXPECT_EQ(backup_list(), "");
}

// SOURCE_DIRECTORY becomes mymod/items, the folder of the source. NAME1 names an offset in patches
// such as SAY, but in a destination it stays part of the file name.
TEST_F(TpCopy, DestinationsTakeVariablesButNotNamedOffsets) {
  put("mymod/items/a.itm", "A");
  Outcome o = run("COPY ~mymod/items/a.itm~ ~%SOURCE_DIRECTORY%/NAME1.itm~");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(get("mymod/items/NAME1.itm"), "A");
}

// The action's paths use backslashes and differ in case from the folders and the file on disk.
// They must still find MyMod/Items/Sword.ITM and the existing override folder, also where file
// names are case-sensitive.
TEST_F(TpCopy, WindowsPathsFindTheFilesOnDisk) {
  put("MyMod/Items/Sword.ITM", "S");
  Outcome o = run("COPY ~mymod\\items\\sword.itm~ ~OVERRIDE\\sword.itm~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(get("override/sword.itm"), "S");
}

// a.itm fits both patterns, so it is copied twice. The console counts the two pairs of pattern and
// target, not the three matches, and the glob calls appear in the log only.
TEST_F(TpCopy, GlobMatchesAreCopiedLastFirstAndLogged) {
  put("mymod/g/a.itm", "a");
  put("mymod/g/b.itm", "b");
  put("mymod/g/c.spl", "c");
  Outcome o = run("COPY GLOB ~mymod/g/a*~ ~override~ ~mymod/g/*.itm~ ~override~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_EQ(get("override/a.itm"), "a");
  EXPECT_EQ(get("override/b.itm"), "b");
  EXPECT_FALSE(has("override/c.spl"));
  EXPECT_TRUE(contains(o.console, "Copying 2 file(s) ...\n"));
  EXPECT_FALSE(contains(o.console, "Arch.glob"));
  EXPECT_TRUE(in_order(o.log, "Calling Arch.glob: mymod/g/a*\n", "Arch.glob returned.\n")) << o.log;
  EXPECT_TRUE(in_order(o.log, "Callback from Arch.glob: mymod/g/a.itm\n", "Callback from Arch.glob: mymod/g/b.itm\n"));
  // Reported a, a, b: copied b, a, a.
  EXPECT_EQ(lines_with(o.log, "Copied"), (std::vector<std::string>{"Copied [mymod/g/b.itm] to [override/b.itm]",
                                                                   "Copied [mymod/g/a.itm] to [override/a.itm]",
                                                                   "Copied [mymod/g/a.itm] to [override/a.itm]"}));
}

// The sources are resource names, not paths. A folder as the target takes the resource's name,
// while a full path gives the copy a new one.
TEST_F(TpCopy, ExistingResourcesComeFromTheArchives) {
  Outcome o = run(
      "COPY_EXISTING ~SW1H01.ITM~ ~override~ SAY NAME1 ~A new name~ SAY NAME2 ~Ogre~\n"
      "COPY_EXISTING ~sw2h01.itm~ ~override/other.itm~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  std::string item = get("override/SW1H01.ITM");
  // The next checks read bytes 8 to 15, so the item must have at least 16.
  ASSERT_GE(item.size(), 16u);
  EXPECT_EQ(item.substr(8, 4), le32(7));   // a new string, the first after the table's 7
  EXPECT_EQ(item.substr(12, 4), le32(2));  // an existing text keeps its number
  // Only the new name is queued. "Ogre" is already in the table as number 2 and must not be added
  // again.
  ASSERT_EQ(Dc::strings.strings_to_add.size(), 1u);
  EXPECT_EQ(Dc::strings.strings_to_add[0].male, "A new name");
  EXPECT_EQ(get("override/other.itm").substr(0, 8), "ITM V1  ");
}

// The pattern is matched without regard to case, and from the start of the name on.
TEST_F(TpCopy, RegexpSourcesMatchResourceNamesFromTheirStart) {
  Outcome o = run("COPY_EXISTING_REGEXP ~sw.h01~ ~override~");
  ASSERT_FALSE(o.failed()) << o.error << o.console;
  EXPECT_TRUE(has("override/SW1H01.ITM"));
  EXPECT_TRUE(has("override/SW2H01.ITM"));
  // The index lists SW1H01 first: the matches are copied the other way round.
  EXPECT_EQ(lines_with(o.log, "Copied"), (std::vector<std::string>{"Copied [SW2H01.ITM] to [override/SW2H01.ITM]",
                                                                   "Copied [SW1H01.ITM] to [override/SW1H01.ITM]"}));

  // "W.H01" matches inside the names only, so it is taken as a resource name.
  o = run("COPY_EXISTING_REGEXP ~W.H01~ ~override~");
  // With no match, the pattern itself is looked up as a resource, and the error names it
  // unchanged.
  EXPECT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "Resource [W.H01] not found in KEY file")) << o.console;
}

// ---- COPY_RANDOM

namespace {

// Every file begins with its own name, so its contents still tell where it came from after a
// shuffle.
class TpCopyRandom : public ActionTest {
 protected:
  // Eight items in override, each holding its own name.
  void SetUp() override {
    ActionTest::SetUp();
    for (int i = 1; i <= 8; ++i) put("override/X" + std::to_string(i) + ".ITM", "X" + std::to_string(i) + "...");
  }
  // Each name is preceded by a space, so the result can directly follow the action's keyword.
  std::string names() {
    std::string n;
    for (int i = 1; i <= 8; ++i) n += " ~X" + std::to_string(i) + ".ITM~";
    return n;
  }
  // Which file each place holds after the action (the first two bytes of each).
  std::string shuffle(const std::string& before) {
    // The previous shuffle has moved the contents, so they are put back first. Otherwise two calls
    // with the same seed would start from different files and could not be compared.
    for (int i = 1; i <= 8; ++i) put("override/X" + std::to_string(i) + ".ITM", "X" + std::to_string(i) + "...");
    // Drops what the previous run left in Tp::state, so that a call does not depend on the calls
    // before it.
    Tp::state.reset();
    Outcome o = run(before + "COPY_RANDOM" + names());
    EXPECT_FALSE(o.failed()) << o.error << o.console;
    std::string order;
    // The second byte is the digit of the file's first name. An order beginning with 3 means that
    // X1.ITM now holds what was in X3.ITM.
    for (int i = 1; i <= 8; ++i) order += get("override/X" + std::to_string(i) + ".ITM").substr(1, 1);
    return order;
  }
};

}  // namespace

// Each of the twelve seeds is used twice and must give the same order both times.
TEST_F(TpCopyRandom, ShufflesTheFilesTheSameWayForTheSameSeed) {
  std::string fixed = shuffle("");
  EXPECT_EQ(shuffle(""), fixed);  // no seed: the same fixed start every run
  std::set<std::string> orders;
  for (int seed = 1; seed <= 12; ++seed) {
    std::string order = shuffle("RANDOM_SEED " + std::to_string(seed) + "\n");
    EXPECT_EQ(shuffle("RANDOM_SEED " + std::to_string(seed) + "\n"), order) << seed;
    // Sorting the digits shows that nothing was lost or doubled: a file written to two places
    // would give a repeated digit and leave another out.
    std::string sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "12345678") << order;  // every file lands in exactly one place
    orders.insert(order);
  }
  // Some seeds may agree by chance, so at least seven different orders out of twelve are enough. A
  // seed without effect would give just one.
  EXPECT_GT(orders.size(), 6u);
}

// The patch must reach both files, wherever each one lands, so both places begin with Y
// afterwards.
TEST_F(TpCopyRandom, PatchesEveryFileAndRecordsEveryWrite) {
  Outcome o = run("COPY_RANDOM ~X1.ITM~ ~X2.ITM~ WRITE_ASCII 0 ~Y~");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_TRUE(contains(o.console, "Randomizing 2 file(s) ...\n"));
  EXPECT_EQ(get("override/X1.ITM").substr(0, 1) + get("override/X2.ITM").substr(0, 1), "YY");
  std::string list = backup_list();
  EXPECT_TRUE(contains(list, "override/X1.ITM\n") && contains(list, "override/X2.ITM\n")) << list;
  // Kept originals are numbered in the order of the list, and the shuffle decides which file is
  // written first. The number for X1.ITM is therefore worked out from the list.
  EXPECT_EQ(get(kept_original(list.find("X1") < list.find("X2") ? 1 : 2)), "X1...");

  // The file has five bytes, and a long at offset 3 would need bytes 3 to 6.
  o = run("COPY_RANDOM ~X1.ITM~ WRITE_LONG 3 0");
  EXPECT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "ERROR: [X1.ITM] -> [override/X1.ITM] Patching Failed (COPY_RANDOM) (")) << o.console;
}
