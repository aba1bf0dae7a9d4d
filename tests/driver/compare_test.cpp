// The comparison tools on their own: what the end-to-end cases do not reach
// (sounds, ranges outside the tables, repeated numbers, unwritable patches).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/parse_file.h"
#include "dialog/dparser.h"
#include "diff/xdiff.h"
#include "driver/compare.h"
#include "game/load.h"
#include "game_fixture.h"
#include "test_support.h"

using namespace TestSupport;

namespace {

// Holds two string tables as TLK files in a folder of its own, so that a test gives only the
// entries and the range. dir has to stay the first member: from and to are built out of it, and
// members are initialised in the order they are declared.
struct Tables {
  TempDir dir;
  std::string from = dir / "from.tlk", to = dir / "to.tlk";
  Tables(const std::vector<Fixture::TlkEntry>& a, const std::vector<Fixture::TlkEntry>& b) {
    write_file(from, Fixture::tlk(a));
    write_file(to, Fixture::tlk(b));
  }
  // An empty bound leaves that end of the range open. The result is only what the comparison put
  // into out; messages on standard output are captured and dropped.
  std::string compare(std::optional<long long> min, std::optional<long long> max) const {
    Util::StringOut out;
    CaptureStdout quiet;
    Main::compare_string_tables(from, to, min, max, out);
    return out.take();
  }
};

using Fixture::text_entry;

}  // namespace

TEST(CompareTlk, OnlyTextsCountAndTheNewSoundIsShown) {
  // Entry 0 differs only in its sound, so it is not listed. Entries 1 and 2 differ in their texts
  // and get the numbers 1000000 + 1 and 1000000 + 2, each with the sound of the second table.
  Tables t({text_entry("a"), text_entry("b", "OLD"), text_entry("c", "SAME")},
           {text_entry("a", "NEWSND"), text_entry("B", "OLD"), text_entry("C", "SAME")});
  EXPECT_EQ(t.compare(std::nullopt, std::nullopt),
            "// TP2 File\n\tSTRING_SET 1 @1000001\n\tSTRING_SET 2 @1000002\n\n// TRA File\n"
            "@1000001 = ~B~ [OLD]\n@1000002 = ~C~ [SAME]\n");
}

// A range reaching past either table compares the entries both have.
TEST(CompareTlk, RangesOutsideTheTablesAreCutToTheirCommonEntries) {
  // Three entries against two: only 0 and 1 are in both, so "c" is never reported.
  Tables t({text_entry("a"), text_entry("b"), text_entry("c")}, {text_entry("A"), text_entry("B")});
  const std::string all =
      "// TP2 File\n\tSTRING_SET 0 @1000000\n\tSTRING_SET 1 @1000001\n\n// TRA File\n"
      "@1000000 = ~A~ []\n@1000001 = ~B~ []\n";
  // -5 to 100 is cut to 0 to 1, which gives the same output as no range at all.
  EXPECT_EQ(t.compare(-5, 100), all);
  // With no upper bound the range runs to the last common entry, here 1 itself.
  EXPECT_EQ(t.compare(1, std::nullopt), "// TP2 File\n\tSTRING_SET 1 @1000001\n\n// TRA File\n@1000001 = ~B~ []\n");
  // No common entry lies in 7 to 9. That is no failure: both headings are still written, with
  // nothing under them.
  EXPECT_EQ(t.compare(7, 9), "// TP2 File\n\n// TRA File\n");
}

// The TRA section reads back as the texts it names: a text holding a tilde is
// written between double quotes, and one holding both delimiters, which no
// TRA text can hold, fails the comparison before anything is printed.
TEST(CompareTlk, TheTraSectionReadsBack) {
  Tables t({text_entry("a"), text_entry("b")}, {text_entry("x ~y~ z"), text_entry("say \"hi\"", "SND")});
  std::string out = t.compare(std::nullopt, std::nullopt);
  EXPECT_EQ(out,
            "// TP2 File\n\tSTRING_SET 0 @1000000\n\tSTRING_SET 1 @1000001\n\n// TRA File\n"
            "@1000000 = \"x ~y~ z\" []\n@1000001 = ~say \"hi\"~ [SND]\n");
  // The cut looks for the number with " =" after it, because the TP2 section names @1000000 as
  // well, followed by a line end. Without the " =" the parser would be handed TP2 lines.
  Dparser::tra_pairs pairs = [&] {
    CaptureStdout quiet;
    return Util::parse_text_with("cmp.tra", out.substr(out.find("@1000000 =")), "parsing .TRA files",
                                 Dparser::tra_file);
  }();
  // This has to stop the test: the lines below index pairs 0 and 1.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(std::get<Dlg::Local_string>(pairs[0].second).entry.male, "x ~y~ z");
  EXPECT_EQ(std::get<Dlg::Local_string>(pairs[1].second).entry.male, "say \"hi\"");

  Tables both({text_entry("a")}, {text_entry("~\"~")});
  Util::StringOut printed;
  // printed stays empty although the TP2 section comes first in the output, so the text must be
  // refused before that section is handed over.
  auto [err, shown] = failure_of([&] { Main::compare_string_tables(both.from, both.to, {}, {}, printed); });
  EXPECT_EQ(err, "Failure(\"cannot write [~\\\"~] in D: it holds both a tilde and a double quote\")");
  EXPECT_EQ(printed.contents(), "");
}

TEST(CompareTlk, ADamagedTableEndsTheComparison) {
  TempDir dir;
  // Signature and version are right, but only seven bytes follow them, fewer than the rest of a
  // TLK header takes.
  write_file(dir / "bad.tlk", "TLK V1  garbage");
  write_file(dir / "good.tlk", Fixture::tlk({text_entry("a")}));
  Util::StringOut out;
  auto [err,
        printed] = failure_of([&] { Main::compare_string_tables(dir / "bad.tlk", dir / "good.tlk", {}, {}, out); });
  // Only the fact of a failure is checked, not its wording.
  EXPECT_NE(err, "(no failure)");
  EXPECT_EQ(out.contents(), "");
}

TEST(CompareTra, MissingNumbersInOrderRepeatsIncluded) {
  TempDir dir;
  // Number 4 is in both files and so is not listed, though its texts differ: numbers are compared,
  // not texts. The others come out sorted as 2, 9, 9, with 9 once for each time it is defined.
  write_file(dir / "a.tra", "@9 = ~nine~\n@2 = ~two~\n@9 = ~nine again~\n@4 = ~four~\n");
  write_file(dir / "b.tra", "@4 = ~vier~\n");
  Util::StringOut out;
  std::string printed = stdout_of([&] { Main::compare_translations(dir / "a.tra", dir / "b.tra", out); });
  EXPECT_EQ(out.contents(), "\nStrings in [" + (dir / "a.tra") + "] that are not in [" + (dir / "b.tra") +
                                "]:\n       2       9       9\n\n");
  // The count takes in the repeated @9: four strings, three different numbers.
  EXPECT_EQ(printed, "[" + (dir / "a.tra") + "] parsed (4 translation strings)\n[" + (dir / "b.tra") +
                         "] parsed (1 translation strings)\n");
}

TEST(CompareScripts, APatchThatCannotBeWrittenIsReported) {
  TempDir dir;
  write_file(dir / "a.bcs", "SC\nCR\nSC\n");
  write_file(dir / "b.bcs", "SC\nCR\nCR\nSC\n");
  // A folder already has the name of the patch file, so opening that file for writing fails
  // whatever rights the user has.
  std::filesystem::create_directory(dir / "b.bcs.patch");
  Load::game nogame = Load::load_null_game();
  Util::StringOut out;
  std::string printed = stdout_of([&] { Main::create_script_patch(nogame, dir / "a.bcs", dir / "b.bcs", out); });
  EXPECT_EQ(out.contents(), "");
  EXPECT_TRUE(contains(printed, "create_patch: couldn't create patch: Sys_error(")) << printed;
  EXPECT_TRUE(contains(
      printed, "Failed to create patch for [" + (dir / "a.bcs") + "] to [" + (dir / "b.bcs") + "] : Not_found\n"))
      << printed;
}

TEST(CompareScripts, TheNewFileHoldsThePatchedBytes) {
  TempDir dir;
  // The scripts mix CR LF with bare LF and have no final line end, so the byte comparison below
  // also shows that line ends come through patching unchanged.
  const std::string a = "SC\r\nCR\r\nRS\nSC", b = "SC\r\nCR\r\nRE\nSC";
  write_file(dir / "a.bcs", a);
  write_file(dir / "fix.patch", Xdiff::create(a, b, 20));
  Load::game nogame = Load::load_null_game();
  std::string printed = stdout_of([&] { Main::apply_script_patch(nogame, dir / "a.bcs", dir / "fix.patch"); });
  EXPECT_EQ(printed, "Saving new file to " + (dir / "a.bcs.new") + "\n");
  EXPECT_EQ(read_file(dir / "a.bcs.new"), b);
}

// The .new file is replaced whole or not at all: a patched script that cannot
// be written leaves the older .new file as it was, and no temporary file.
TEST(CompareScripts, ANewFileThatCannotBeWrittenKeepsTheOlderOne) {
  TempDir dir;
  std::string a = "SC\n", b = "SC\n";
  // Script b counts one ahead of a, so the number line of each block differs. The patched script
  // comes to 18,899 bytes, more than twice the 8192 given in the limits below, and cannot be
  // written in full.
  for (int i = 0; i < 2000; ++i) a += "CR\n" + std::to_string(i) + "AC\n";
  for (int i = 0; i < 2000; ++i) b += "CR\n" + std::to_string(i + 1) + "AC\n";
  write_file(dir / "a.bcs", a + "SC\n");
  write_file(dir / "fix.patch", Xdiff::create(a + "SC\n", b + "SC\n", 20));
  write_file(dir / "a.bcs.new", "an older result\n");
  // Taken once the inputs and the older result are in place, so the comparison at the end catches
  // both a changed .new file and a temporary file left behind.
  auto before = folder_picture(dir.path());
  RunResult r = run_tarko_limited(dir.path(), {"--nogame", "--bcmp-orig", "a.bcs", "--bcmp-patch", "fix.patch"},
                                  Limits{8192, false});
  if (r.exit_code == 125) {
    GTEST_SKIP() << "the limits cannot be had here";
  }
  EXPECT_TRUE(contains(r.out, "Failed to patch file [a.bcs] with patch [fix.patch] : ")) << r.out;
  EXPECT_TRUE(contains(r.out, "File too large")) << r.out;
  EXPECT_EQ(folder_picture(dir.path()), before);
}

// A folder of translations that cannot be listed is reported like a pair that
// cannot be compared, not passed over in silence.
TEST(CompareTra, AFolderThatCannotBeListedIsReported) {
  TempDir dir;
  std::filesystem::create_directories(dir / "en");
  std::filesystem::create_directories(dir / "fr");
  write_file(dir / "en/a.tra", "@1 = ~one~\n");
  ::chmod((dir / "en").c_str(), 0);
  // The folder's mode is put back straight after this run, ahead of the skip and the checks, so
  // that a test ending early does not leave a folder that cannot be emptied.
  RunResult r = run_tarko_limited(dir.path(), {"--nogame", "--tcmp-from", "en", "--tcmp-to", "fr"}, Limits{-1, true});
  ::chmod((dir / "en").c_str(), 0755);
  if (r.exit_code == 125) {
    GTEST_SKIP() << "the limits cannot be had here";
  }
  // A skipped pair does not make the run fail; only the message tells of it.
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Skipping [en] and [fr] : Sys_error(\"en: Permission denied\")\n")) << r.out;
}
