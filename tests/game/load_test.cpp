// The loaded game: candidates, CD folders, string tables, lookups in their order, decoding, string changes.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/format.h"
#include "base/parse_context.h"
#include "game/load.h"
#include "game/xor.h"
#include "game_fixture.h"
#include "game_test_support.h"

using namespace GameTest;
using TestSupport::TempDir;

namespace {

// Keeps the module state of Load apart between tests.
class LoadTest : public ::testing::Test {
 protected:
  // Load::state outlives a test, so it is reset before, in case something else left values in it,
  // and after, for the tests that follow.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    Load::state.reset();
    Load::state.game_paths = {"."};  // not the built-in candidates
  }
  // Replaces the list of candidates and leaves the rest of Load::state alone, so a test may set
  // search folders or string table overrides first. Tests that check the printed text call
  // Load::load_game directly, because the output is swallowed here.
  Load::game load(const std::string& dir) {
    Load::state.game_paths = {dir};
    CaptureStdout quiet;
    return Load::load_game();
  }
};

// A small game: one plain archive with an area, a tileset and an encoded IDS,
// one compressed archive with an item; the override folder holds another item.
Fixture::Game small_game(bool upper = false) {
  // SWORD.ITM exists in an archive and in the override folder with different contents, so the text
  // that comes back shows where a lookup ended. Tests change the returned description before
  // writing it to disk.
  Fixture::Game g;
  g.upper_case = upper;
  g.dialog = {Fixture::text_entry("zero"), Fixture::text_entry("one"), Fixture::text_entry("two")};
  g.archives = {{"data\\AREA000A.bif",
                 false,
                 0,
                 {{"AR0100", "ARE", "area from archive"},
                  {"AR0100", "TIS", std::string(3 * 5120, 't')},
                  {"ANIMATE", "IDS", Fixture::encode_text("IDS V1.0\r\n0 NONE\r\n")},
                  {"PLAIN", "2DA", "2DA V1.0\r\n"}}},
                {"data\\Items.bif", true, 64, {{"SWORD", "ITM", "item from archive"}}}};
  g.files = {{"override/SWORD.ITM", "item from override"},
             {"override/TABLE.2DA", Fixture::encode_text("2DA V1.0\r\n*\r\n")},
             {"override/TWO.2DA", "\xff\xff"}};
  return g;
}

// With search false the folders are skipped and the archives answer. A failed load throws through
// to the test, but what it prints is lost, so tests of the messages use failure_of.
Load::loaded get(const Load::game& g, bool search, const std::string& name, const std::string& ext) {
  CaptureStdout quiet;
  return Load::load_resource(g, search, name, ext);
}


}  // namespace

TEST_F(LoadTest, FirstCandidateHoldingTheIndexWins) {
  TempDir empty, first, second;
  Fixture::Game a = small_game(), b = small_game();
  a.dialog[0].text = "first";
  b.dialog[0].text = "second";
  Fixture::write_game(first.path(), a);
  Fixture::write_game(second.path(), b);
  // The empty folder comes first to show that a candidate without an index is passed over. The two
  // games differ in string 0, which tells them apart.
  Load::state.game_paths = {empty.path(), first.path(), second.path()};
  CaptureStdout cap;
  Load::game g = Load::load_game();
  cap.finish();
  EXPECT_EQ(g.game_path, first.path());
  EXPECT_EQ(g.dialog[0].text, "first");
  EXPECT_EQ(g.dialog_path, first / "dialog.tlk");
  // Without a female string table the path is this placeholder and not an empty string.
  EXPECT_EQ(g.dialogf_path, "(none)");
  EXPECT_EQ(g.search_paths, std::vector<std::string>{first / "override"});
  EXPECT_FALSE(g.is_iwd2);
}

TEST_F(LoadTest, MissingAndDamagedFiles) {
  TempDir empty, damaged, no_tlk, fine;
  Fixture::write_file(damaged / "chitin.key", "not a key at all");
  Fixture::write_game(fine.path(), small_game());
  Fixture::write_game(no_tlk.path(), small_game());
  // The index of this game stays in place, so loading gets past it and fails at the string table.
  std::remove((no_tlk / "dialog.tlk").c_str());

  // The second candidate is the folder the tests run in, so that folder must not hold an index of
  // its own.
  Load::state.game_paths = {empty.path(), "."};
  auto [err, out] = failure_of([] { Load::load_game(); });
  EXPECT_EQ(err, "Failure(\"Unable to find CHITIN.KEY: run me in an Infinity Engine game directory\")");
  EXPECT_EQ(out, "\nERROR: Unable to find CHITIN.KEY in:\n\t" + empty.path() + "\n\t.\n");

  // A damaged index stops the search; the next candidate is not tried.
  Load::state.game_paths = {damaged.path(), fine.path()};
  auto [err2, out2] = failure_of([] { Load::load_game(); });
  EXPECT_EQ(err2, "Failure(\"not a valid KEY file (wrong sig)\")");

  Load::state.game_paths = {no_tlk.path()};
  auto [err3, out3] = failure_of([] { Load::load_game(); });
  EXPECT_EQ(err3, "Failure(\"Unable to find DIALOG.TLK\")");
  // A substring is compared here because the index has been read by then, and its summary line may
  // come before the error.
  EXPECT_TRUE(contains(out3, "\nERROR: Unable to find DIALOG.TLK in:\n\t" + (no_tlk / "dialog.tlk") +
                                 "\n\nPlease run this program in your Infinity Engine game directory.\n"))
      << out3;
}

// The files on disk are in capitals while the index names archives with backslashes and mixed
// case, so opening them has to ignore case on a file system that does not.
TEST_F(LoadTest, UpperCaseFolderWithBackslashArchiveNames) {
  TempDir dir;
  Fixture::write_game(dir.path(), small_game(true));
  ASSERT_TRUE(TestSupport::exists(dir / "CHITIN.KEY"));
  ASSERT_TRUE(TestSupport::exists(dir / "DATA/AREA000A.BIF"));
  ASSERT_TRUE(TestSupport::exists(dir / "OVERRIDE/SWORD.ITM"));
  Load::game g = load(dir.path());
  EXPECT_EQ(g.dialog.size(), 3u);
  EXPECT_EQ(get(g, false, "AR0100", "ARE").contents, "area from archive");
  // The path reported uses the spelling of the index, with slashes, and not the capitals found on
  // disk.
  EXPECT_EQ(get(g, false, "AR0100", "ARE").path, dir / "data/AREA000A.bif");
  EXPECT_EQ(get(g, false, "SWORD", "ITM").contents, "item from archive");
  EXPECT_EQ(get(g, true, "SWORD", "ITM").contents, "item from override");
}

// The order is the added search folders, then override, then the archives, then the name as a path
// from the current folder. LOOSE.ITM is in neither the game nor the search folders, so it gets to
// the last step.
TEST_F(LoadTest, LookupOrder) {
  TempDir dir, extra, cwd;
  Fixture::write_game(dir.path(), small_game());
  Fixture::write_file(extra / "SWORD.ITM", "item from search folder");
  Fixture::write_file(cwd / "LOOSE.ITM", "loose in the current folder");
  Fixture::write_file(cwd / "sub/FILE.BAF", "a path");
  // Set before loading, because the game gets its list of search folders from load_game.
  Load::state.search_path_list = {extra.path()};
  Load::game g = load(dir.path());
  EXPECT_EQ(g.search_paths, (std::vector<std::string>{extra.path(), dir / "override"}));
  // The relative names below depend on this current folder. The object is declared after the
  // temporary folders and is therefore destroyed before them.
  TestSupport::ChangeDir in(cwd.path());
  struct Case {
    bool search;
    std::string name, ext, contents, path;
  } cases[] = {
      {true, "SWORD", "ITM", "item from search folder", extra / "SWORD.ITM"},
      {false, "SWORD", "ITM", "item from archive", dir / "data/Items.bif"},
      {true, "AR0100", "ARE", "area from archive", dir / "data/AREA000A.bif"},
      {true, "LOOSE", "ITM", "loose in the current folder", "LOOSE.ITM"},
      {true, "./sub/FILE", "BAF", "a path", "./sub/FILE.BAF"},
      {true, cwd / "sub/FILE", "BAF", "a path", cwd / "sub/FILE.BAF"},
  };
  for (const Case& c : cases) {
    Load::loaded r = get(g, c.search, c.name, c.ext);
    EXPECT_EQ(r.contents, c.contents) << c.name;
    EXPECT_EQ(r.path, c.path) << c.name;
  }
  // A resource on this list may be absent: the load then returns empty contents and a placeholder
  // path where it would otherwise throw. The list is in capitals, and the request matches in
  // either case.
  Load::state.allowed_missing = {"LUABBR.2DA"};
  EXPECT_EQ(get(g, true, "luabbr", "2da").contents, "");
  EXPECT_EQ(get(g, true, "LUABBR", "2DA").path, "(resource not found)");
}

// Encoded text comes back decoded both from the override folder and from an archive, and plain
// text comes back unchanged.
TEST_F(LoadTest, DecodingAndTilesets) {
  TempDir dir;
  Fixture::write_game(dir.path(), small_game());
  Load::game g = load(dir.path());
  EXPECT_EQ(get(g, true, "TABLE", "2DA").contents, "2DA V1.0\r\n*\r\n");
  EXPECT_EQ(get(g, true, "TWO", "2DA").contents, "\xff\xff");  // exactly two bytes: not encoded
  EXPECT_EQ(get(g, false, "ANIMATE", "IDS").contents, "IDS V1.0\r\n0 NONE\r\n");
  EXPECT_EQ(get(g, false, "PLAIN", "2DA").contents, "2DA V1.0\r\n");
  // The three tiles of 5120 bytes come back as one run of 15360 bytes with no header added.
  EXPECT_EQ(get(g, false, "AR0100", "TIS").contents, std::string(15360, 't'));
  // Lower-case extensions are found through the capitals retry but are not decoded.
  EXPECT_EQ(get(g, false, "ANIMATE", "ids").contents, Fixture::encode_text("IDS V1.0\r\n0 NONE\r\n"));
  EXPECT_EQ(get(g, false, "ar0100", "are").contents, "area from archive");
}

TEST_F(LoadTest, MissingResourceAndTheSkipFlag) {
  TempDir dir;
  Fixture::write_game(dir.path(), small_game());
  Load::game g = load(dir.path());
  std::string lines = "\nERROR locating resource:\nResource [NOPE.ITM] not found in KEY file:\n\t[" +
                      (dir / "chitin.key") + "]\n";
  auto [err, out] = failure_of([&] { Load::load_resource(g, true, "NOPE", "ITM"); });
  EXPECT_EQ(err, "Failure(\"resource [NOPE.ITM] not found\")");
  EXPECT_EQ(out, lines);
  // The flag silences the printed message of one load. The failure is still thrown, and the load
  // clears the flag, so the third request prints again.
  Load::state.skip_next_load_error = true;
  auto [err2, out2] = failure_of([&] { Load::load_resource(g, true, "NOPE", "ITM"); });
  EXPECT_EQ(err2, err);
  EXPECT_EQ(out2, "");
  EXPECT_FALSE(Load::state.skip_next_load_error);
  auto [err3, out3] = failure_of([&] { Load::load_resource(g, true, "NOPE", "ITM"); });
  EXPECT_EQ(out3, lines);
  // A request that succeeds also resets the flag.
  Load::state.skip_next_load_error = true;
  get(g, true, "SWORD", "ITM");
  EXPECT_FALSE(Load::state.skip_next_load_error);
}

TEST_F(LoadTest, ArchivesAreCachedAndFailuresAreNot) {
  TempDir dir;
  Fixture::write_game(dir.path(), small_game());
  Load::game g = load(dir.path());
  // Equal addresses show that the second call returns the stored archive and has not read the file
  // again.
  Biff::biff* first = &Load::get_biff(g, "data/AREA000A.bif");
  EXPECT_EQ(&Load::get_biff(g, "data/AREA000A.bif"), first);
  // Items.bif has not been used yet. Had it been loaded before, the stored copy would answer and
  // the missing file would go unnoticed.
  std::rename((dir / "data/Items.bif").c_str(), (dir / "data/Items.bak").c_str());
  auto [err, out] = failure_of([&] { Load::load_resource(g, false, "SWORD", "ITM"); });
  EXPECT_TRUE(contains(out, "ERROR: BIFF [" + (dir / "data/Items.bif") + "] cannot be loaded")) << out;
  // A failed archive must leave no entry behind, or the load after the file is back would find the
  // failure and not the file.
  EXPECT_EQ(g.loaded_biffs.count("data/Items.bif"), 0u);
  std::rename((dir / "data/Items.bak").c_str(), (dir / "data/Items.bif").c_str());
  EXPECT_EQ(get(g, false, "SWORD", "ITM").contents, "item from archive");
}

TEST_F(LoadTest, CdFoldersFromIniFiles) {
  TempDir dir, cd;
  Fixture::write_game(dir.path(), small_game());
  // One line may name several folders, separated by semicolons. HD0 is ignored because it lacks CD
  // and a digit, while CD2 path shows that more text may stand before the equals sign.
  Fixture::write_file(dir / "baldur.ini", "[Alias]\r\nCD1=C:\\A;C:\\B\r\nHD0=C:\\Game\r\nCD2 path=C:\\C\r\n");
  Fixture::write_file(dir / "other.txt", "CD9=C:\\NotAnIni\r\n");
  // The extension is in capitals to show that INI files are found in either case; the folder in
  // other.txt must not appear.
  Fixture::write_file(dir / "Z.INI", "CD3=" + cd.path() + "\n");
  // The CD copy of an archive differs from the game folder's.
  Fixture::Game cd_game = small_game();
  // Just the contents differ between the two copies of the archive, so this text shows which one
  // was read.
  cd_game.archives[0].resources[0].data = "area from the CD";
  Fixture::write_game(cd.path(), cd_game);
  Load::state.game_paths = {dir.path()};
  // The folder messages go to the log, so this test captures the log and calls load_game itself.
  CaptureLog log;
  Load::game g = Load::load_game();
  // The folder found last stands first: the one from Z.INI leads, and baldur.ini's A, B and C
  // follow in reverse.
  EXPECT_EQ(g.cd_paths, (std::vector<std::string>{cd.path(), "C:\\C", "C:\\B", "C:\\A"}));
  Load::loaded r = Load::load_resource(g, false, "AR0100", "ARE");
  std::string logged = log.finish();
  EXPECT_EQ(r.contents, "area from the CD");
  // The bytes came from the CD copy, but the path reported is still the one in the game folder.
  EXPECT_EQ(r.path, dir / "data/AREA000A.bif");
  for (std::string line : {"Possible CD Path: [C:\\A]\n", "Possible CD Path: [C:\\B]\n", "Possible CD Path: [C:\\C]\n"})
    EXPECT_TRUE(contains(logged, line)) << line;
  EXPECT_TRUE(contains(logged, "BIFF may be in hard-drive CD-path [" + cd.path() + "/data/AREA000A.bif]\n"));
  // Without INI files there are no CD folders.
  TempDir plain;
  Fixture::write_game(plain.path(), small_game());
  EXPECT_TRUE(load(plain.path()).cd_paths.empty());
}

// Which folders one INI text names: the text after a line's last "=" up to a
// carriage return, when "CD" and a digit come before that "=". Long hostile
// lines are scanned once and name their folders once.
TEST_F(LoadTest, CdFolderLines) {
  // Many starts of a match on one line make a scan that begins again at each of them take
  // quadratic time: here 20000 starts in 60000 characters, once without any equals sign. The
  // second text has 200000 short lines.
  std::string many_cds, many_lines;
  for (int i = 0; i < 20000; ++i) many_cds += "CD1";
  for (int i = 0; i < 200000; ++i) many_lines += "CD1=a\n";
  struct Case {
    std::string ini;
    std::vector<std::string> cds;
  } cases[] = {
      {"CD1=C:\\A\r\nCD2=C:\\B\n", {"C:\\B", "C:\\A"}},
      {"CD1:=C:\\A;\r\n", {"C:\\A"}},
      {"CD1=C:\\A=B\r\n", {"B"}},  // the last "=" of the line
      {"CD1=a\rb=c\r\n", {"c"}},   // "." takes a lone carriage return
      {"xCD12 path =;D:\\x;\n", {"D:\\x"}},
      {"CD=C:\\A\nCDx1=C:\\B\n=CD1\nCD1\n", {}},  // no digit, or no "=" after it
      {"CD1=\n", {}},
      {many_cds + "\n", {}},
      {many_cds + "=C:\\Many\n", {"C:\\Many"}},
      {"CD1=x CD2=y\n", {"y"}},
      {many_lines, std::vector<std::string>(200000, "a")},
  };
  // The expected folders again have the last one found first. In xCD12 path =;D:\x; the empty
  // pieces around the semicolons are dropped, and in CD1=x CD2=y the last equals sign leaves just
  // y. Equal folders are kept, so the many lines give 200000 entries.
  for (const Case& c : cases) {
    TempDir dir;
    Fixture::write_game(dir.path(), small_game());
    Fixture::write_file(dir / "game.ini", c.ini);
    // Prints the first 40 characters of the text, since the longest one is 1.2 million characters.
    EXPECT_EQ(load(dir.path()).cd_paths, c.cds) << c.ini.substr(0, 40);
  }
}

TEST_F(LoadTest, StringTablesArePaddedToTheSameLength) {
  struct Case {
    // The shorter table is filled up from the longer one: with 12 male and 10 female entries,
    // female 10 and 11 become m10 and m11. The second case swaps the roles.
    std::size_t male, female;
    bool male_padded;
  } cases[] = {{12, 10, false}, {10, 12, true}};
  for (const Case& c : cases) {
    TempDir dir;
    Fixture::Game fg = small_game();
    fg.dialog.clear();
    for (std::size_t i = 0; i < c.male; ++i) fg.dialog.push_back(Fixture::text_entry("m" + std::to_string(i)));
    fg.dialogf.emplace();
    for (std::size_t i = 0; i < c.female; ++i) fg.dialogf->push_back(Fixture::text_entry("f" + std::to_string(i)));
    Fixture::write_game(dir.path(), fg);
    Load::state.game_paths = {dir.path()};
    CaptureStdout cap;
    // The fixture's reset shown here covers Load::state and not this counter, so it is cleared
    // just before loading. The count is checked before the test looks at any text, because that
    // may read further entries.
    Tlk::state.reset();
    Load::game g = Load::load_game();
    std::string out = cap.finish();
    EXPECT_EQ(Tlk::state.entries_read, 2u);  // only the copied entries are read
    ASSERT_TRUE(g.dialogf);
    EXPECT_EQ(g.dialog.size(), 12u);
    EXPECT_EQ(g.dialogf->size(), 12u);
    const Tlk::tlk& padded = c.male_padded ? g.dialog : *g.dialogf;
    const char* from = c.male_padded ? "f" : "m";
    EXPECT_EQ(padded[10].text, std::string(from) + "10");
    EXPECT_EQ(padded[11].text, std::string(from) + "11");
    std::string path = c.male_padded ? g.dialog_path : g.dialogf_path;
    EXPECT_EQ(path, dir / (c.male_padded ? "dialog.tlk" : "dialogf.tlk"));
    EXPECT_TRUE(contains(out, "*** " + path + " has 2 too few entries, padding.\n")) << out;
    // The padded table now differs from its file, so it is marked as modified; the table it was
    // copied from is not.
    EXPECT_EQ(g.dialog_modified, c.male_padded);
    EXPECT_EQ(g.dialogf_modified, !c.male_padded);
  }
}

TEST_F(LoadTest, OverriddenStringTablesAndTheNullGame) {
  TempDir dir, tables;
  Fixture::write_game(dir.path(), small_game());
  Fixture::write_file(tables / "mine.tlk", Fixture::tlk({Fixture::text_entry("mine")}));
  Fixture::write_file(tables / "minef.tlk", Fixture::tlk({Fixture::text_entry("her")}));
  // Both overrides are set before loading. The game folder has a dialog.tlk of its own, yet the
  // override supplies the texts and the path.
  Load::state.override_dialog_tlk = tables / "mine.tlk";
  Load::state.override_dialogf_tlk = tables / "minef.tlk";
  Load::game g = load(dir.path());
  EXPECT_EQ(g.dialog_path, tables / "mine.tlk");
  EXPECT_EQ(g.dialog[0].text, "mine");
  ASSERT_TRUE(g.dialogf);
  EXPECT_EQ((*g.dialogf)[0].text, "her");

  Load::state.search_path_list = {"a", "b"};
  CaptureStdout quiet;
  // The null game needs no folder. It takes the search folders without adding override and uses
  // the overriding dialog.tlk. It has no female table, although that override is still set.
  Load::game n = Load::load_null_game();
  EXPECT_EQ(n.game_path, " -- NO GAME -- ");
  EXPECT_EQ(n.search_paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(n.dialog[0].text, "mine");
  EXPECT_FALSE(n.dialogf);
  EXPECT_EQ(n.dialogf_path, " -- NO DIALOGF.TLK -- ");
  EXPECT_EQ(*Load::text_index(n).find("mine").begin(), 0);
  // Without the override there is no string table to read, so the null game has an empty one.
  Load::state.override_dialog_tlk.reset();
  Load::game empty = Load::load_null_game();
  EXPECT_TRUE(empty.dialog.empty());
  EXPECT_EQ(empty.dialog_path, " -- NO DIALOG.TLK -- ");
  EXPECT_TRUE(empty.key.resources.empty());
}

TEST_F(LoadTest, SubraceMarksIcewindDaleTwo) {
  TempDir dir;
  Fixture::Game fg = small_game();
  // The presence of SUBRACE.IDS in the index turns the flag on; the same small game without it
  // gives false in FirstCandidateHoldingTheIndexWins.
  fg.archives[0].resources.push_back({"SUBRACE", "IDS", "0 NONE"});
  Fixture::write_game(dir.path(), fg);
  EXPECT_TRUE(load(dir.path()).is_iwd2);
}

TEST_F(LoadTest, SetStringAndAppendStrings) {
  TempDir dir;
  Fixture::Game fg = small_game();
  fg.dialog.assign(100, Fixture::text_entry("old"));
  fg.dialogf.emplace(100, Fixture::text_entry("old f"));
  Fixture::write_game(dir.path(), fg);
  Load::game g = load(dir.path());
  EXPECT_FALSE(g.dialog_index);  // made only by a job that looks a text up
  Tlk::string_index::refs old = Load::text_index(g).find("old");
  EXPECT_EQ(std::distance(old.begin(), old.end()), 100);

  // Valid numbers are 0 to 99. The message prints the count as its upper bound, so 100 is refused
  // although the text reads 0 -- 100.
  auto [err, out] = failure_of([&] { Load::set_string(g, 100, {0, "", 0, 0, "x"}, {}); });
  EXPECT_EQ(err, "Failure(\"SET_STRING out of range\")");
  EXPECT_EQ(out, "SET_STRING 100 out of range 0 -- 100\n");
  EXPECT_THROW(Load::set_string(g, -1, {}, {}), Util::Failure);
  // A refused change must leave the flag alone, or an unchanged table would count as modified.
  EXPECT_FALSE(g.dialog_modified);
  // One call changes the same entry in both tables, and both are marked as modified.
  Load::set_string(g, 5, {1, "S", 0, 0, "new"}, {2, "", 0, 0, "new f"});
  EXPECT_EQ(g.dialog[5].text, "new");
  EXPECT_EQ((*g.dialogf)[5].text, "new f");
  EXPECT_TRUE(g.dialog_modified);
  EXPECT_TRUE(g.dialogf_modified);

  // A queued string has the male text and sound, then the female text and sound. The third repeats
  // the texts of existing entries and is still appended as a new one.
  std::vector<Tlk::local_string> queue = {{"a", "", "fa", ""}, {"bb", "SB", "fb", ""}, {"old", "", "old f", ""}};
  CaptureStdout cap;
  Load::append_strings(g, queue);
  // The count covers the male texts alone: a, bb and old give 1 + 2 + 3 = 6 characters.
  EXPECT_EQ(cap.finish(), "6 characters, 3 entries added to DIALOG.TLK\n");
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(g.dialog.size(), 103u);
  ASSERT_EQ(g.dialogf->size(), 103u);
  // The second queued string follows the 100 old entries at 100 + 1 = 101. The appended entry gets
  // 7 as its first value, which the queue does not supply.
  EXPECT_EQ(g.dialog[101], (Tlk::tlk_string{7, "SB", 0, 0, "bb"}));
  EXPECT_EQ((*g.dialogf)[100].text, "fa");
  // The index made before the appending is made again: it holds the new
  // entries and the changed one.
  const Tlk::string_index& index = Load::text_index(g);
  EXPECT_EQ(Tlk::find_string({"bb", "SB", "fb", ""}, g.dialog, &*g.dialogf, index), 101);
  // Entry 0 holds the same two texts, but the appended entry 102 is the one found.
  EXPECT_EQ(Tlk::find_string({"old", "", "old f", ""}, g.dialog, &*g.dialogf, index), 102);
  EXPECT_EQ(Tlk::find_string({"new", "S", "new f", ""}, g.dialog, &*g.dialogf, index), 5);
}

TEST_F(LoadTest, TheGameNeedsALoadedGame) {
  // The failure is a Parse_error, so the test gives the parser some input before asking for a game
  // and leaves that input again afterwards.
  Util::tokens_from_text("input.baf", "IF");
  CaptureStdout cap;
  EXPECT_THROW(Load::the_game(), Util::Parse_error);
  EXPECT_TRUE(contains(cap.finish(), "no game loaded"));
  Util::leave_input();
  Load::state.current_game = Load::game{};
  // Compares addresses: the_game returns the stored game itself and not a copy, so changes made
  // through it last.
  EXPECT_EQ(&Load::the_game(), &*Load::state.current_game);
}

TEST(Xor, DecodingWithTheTextKey) {
  // Decoding 64 zero bytes gives the key itself.
  std::string zeros = "\xff\xff" + std::string(64, '\0');
  std::string hex;
  // The cast matters where char is signed: a byte such as 0x88 would become a negative int and
  // print as ffffff88. The two leading bytes mark the text as encoded and are not part of the
  // result.
  for (char c : Xor::decrypt(zeros)) hex += Util::format("%02x", static_cast<unsigned char>(c));
  EXPECT_EQ(
      hex,
      "88a88fba8ad3b9f5edb1cfeaaae4b5fbeb82f990cac9b5e7dc8eb7aceef7e0ca8eeaca80cec5adb7c4d08493d5f0ebc8b49dccafa595"
      "ba9987d29de391ba90ca");
  // The key repeats after 64 bytes.
  EXPECT_EQ(Xor::decrypt("\xff\xff" + std::string(66, '\0')).substr(64), "\x88\xa8");
  // Worked by hand with the first two key bytes: 0xc1 ^ 0x88 = 0x49, which is I, and 0xec ^ 0xa8 =
  // 0x44, which is D.
  EXPECT_EQ(Xor::decrypt(std::string("\xff\xff\xc1\xec", 4)), "ID");
  // Two 0xff bytes count as the mark only if at least one more byte follows, so a file of exactly
  // those two bytes is plain.
  struct Case {
    std::string bytes;
    bool encrypted;
  } cases[] = {{"\xff\xff", false}, {"\xff\xff\x01", true}, {"\xff\xfe\x01", false}, {"", false}, {"2DA", false}};
  for (const Case& c : cases) EXPECT_EQ(Xor::is_encrypted(c.bytes), c.encrypted) << c.bytes.size();
}
