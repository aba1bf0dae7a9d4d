// The TP2 generator over synthetic area, creature, item, spell and store files.
#include "install/automate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "game_fixture.h"
#include "test_support.h"
#include "text_refs_fixture.h"
#include "tp_test_util.h"

using TestSupport::CaptureStdout;
using TestSupport::TempDir;

namespace {

// Entry i of the main table holds "Ti", of the female table "Fi"; entry 5 has a sound.
Load::game text_game(int entries, bool female = true) {
  // The female table deliberately has no sounds, so a sound tag in the expected text can come from
  // the main table alone.
  Load::game g;
  for (int i = 0; i < entries; ++i) {
    Tlk::tlk_string s;
    s.text = "T" + std::to_string(i);
    if (i == 5) s.sound_name = "HELLO1";
    g.dialog.push_back(s);
  }
  if (female) {
    // The optional female table must hold a value before the loop pushes through ->. With female
    // false it stays unset, which is how a game without that table looks to the generator.
    g.dialogf = Tlk::tlk{};
    for (int i = 0; i < entries; ++i) {
      Tlk::tlk_string s;
      s.text = "F" + std::to_string(i);
      g.dialogf->push_back(s);
    }
  }
  return g;
}

// Both channels of one run are kept apart, so a test can check that a message did not leak into
// the TP2 text.
struct Result {
  std::string output;   // the TP2 text
  std::string console;  // the per-file messages
};

// The TP2 text goes into out while the messages are printed to standard output, hence the capture
// around the call. It is finished before the result is built, so a failing EXPECT prints normally.
Result automate(const Load::game& g, const std::vector<std::string>& dirs, long long minimum) {
  Util::StringOut out;
  CaptureStdout cap;
  Automate::automate(g, dirs, minimum, out);
  std::string console = cap.finish();
  return {out.contents(), console};
}

// The delimiters count towards the 30 columns, and the second column is padded too, leaving blanks
// before the line feed. This helper writes tildes only, so tests on names that hold a tilde spell
// out the line themselves.
std::string copy_line(const std::string& path, const std::string& entry) {
  return Util::format("\nCOPY %-30s %-30s\n", "~" + path + "~", "~override/" + entry + "~");
}

// Entry 5 of text_game has a sound.
std::string say(const std::string& name, int ref) {
  // The sound tag stands between the two texts. The name may also be a hexadecimal offset such as
  // 0x76, for fields that are said by position.
  std::string n = std::to_string(ref);
  return "  SAY " + name + " ~T" + n + "~" + (ref == 5 ? " [HELLO1]" : "") + " ~F" + n + "~\n";
}

}  // namespace

TEST(Automate, ItemNamesAboveTheMinimum) {
  TempDir dir;
  // The four references fill NAME1, NAME2, UNIDENTIFIED_DESC and DESC in that order. With a
  // minimum of 15, the 10 in NAME1 gives no SAY line.
  TestSupport::write_file(dir / "FOO.ITM", Fixture::item_with_texts("ITM V1  ", {10, 20, 30, 40}, {}));
  Result r = automate(text_game(50), {dir.path()}, 15);
  EXPECT_EQ(r.output,
            copy_line(dir / "FOO.ITM", "FOO.ITM") + say("NAME2", 20) + say("UNIDENTIFIED_DESC", 30) + say("DESC", 40));
  EXPECT_EQ(r.console, "");
}

TEST(Automate, CopyColumnsAreThirtyWideAndLongNamesRunOver) {
  TempDir dir;
  std::string long_name = "A_NAME_LONGER_THAN_THIRTY_CHARACTERS.STO";
  TestSupport::write_file(dir / long_name, Fixture::store(0));
  TestSupport::write_file(dir / "B.STO", Fixture::store(0));
  // Listing "." from inside the folder keeps the path short enough to show padding: ~./B.STO~ is 9
  // characters, so 21 blanks fill the column and one more separates it. The other file name alone
  // has 40 characters and gets just the separator.
  TestSupport::ChangeDir here(dir.path());
  Result r = automate(text_game(10), {"."}, 0);
  EXPECT_EQ(r.output, "\nCOPY ~./" + long_name + "~ ~override/" + long_name + "~\n" +
                          "\nCOPY ~./B.STO~                      ~override/B.STO~              \n");
}

TEST(Automate, RangeOfAcceptedReferences) {
  // Main table of 10 entries, minimum 3: only 4 to 9 are said. Bit 31 is not
  // part of a program integer, so 0x80000004 reads as 4.
  struct Case {
    // Program integers have 31 bits with the sign in bit 30. Both 0xffffffff and 0x7fffffff
    // therefore read as -1 and are refused, while the minimum itself, 3, is refused because the
    // bound is exclusive.
    std::uint32_t value;
    int said;  // the reference said, or -1
  } cases[] = {{0, -1},  {1, -1},           {3, -1},           {4, 4},          {9, 9}, {10, -1},
               {11, -1}, {0xffffffffu, -1}, {0x7fffffffu, -1}, {0x80000004u, 4}};
  for (const Case& c : cases) {
    TempDir dir;
    TestSupport::write_file(dir / "S.STO", Fixture::store(c.value));
    // The COPY line is expected even when no reference is accepted; a file without texts still
    // gets its action.
    std::string expected = copy_line(dir / "S.STO", "S.STO");
    if (c.said >= 0) expected += say("NAME2", c.said);
    EXPECT_EQ(automate(text_game(10), {dir.path()}, 3).output, expected) << c.value;
  }
  // A negative minimum still refuses 0.
  TempDir dir;
  // Entry 0 exists in the table and lies above -5, so neither bound would stop it; this pins the
  // separate refusal of reference 0.
  TestSupport::write_file(dir / "S.STO", Fixture::store(0));
  EXPECT_EQ(automate(text_game(10), {dir.path()}, -5).output, copy_line(dir / "S.STO", "S.STO"));
}

TEST(Automate, WithoutFemaleTableTheSecondFormIsEmpty) {
  TempDir dir;
  TestSupport::write_file(dir / "S.STO", Fixture::store(7));
  // The blank that separates the two forms stays in the line even when no second form follows it.
  EXPECT_EQ(automate(text_game(10, false), {dir.path()}, 0).output,
            copy_line(dir / "S.STO", "S.STO") + "  SAY NAME2 ~T7~ \n");
}

TEST(Automate, AreaRecordsOfBothVersions) {
  TempDir dir;
  // The middle record has reference 0. It gives no SAY line but still takes up its 196 bytes, so
  // the third record must be said at its own offset.
  std::string v1 = Fixture::area("AREAV1.0", {4, 0, 6});
  // Version 9.1 with a decoy count at 90 that must not be read.
  std::string v9 = Fixture::area("AREAV9.1", {7, 8});
  // These are the places of the count and the table offset in AREAV1.0. A reader that used them
  // for version 9.1 would take 40 records from offset 0 instead of the two real ones.
  Fixture::poke_u16(v9, 90, 40);
  Fixture::poke_u32(v9, 92, 0);
  std::string other = Fixture::area("AREAV9.0", {7, 8});
  TestSupport::write_file(dir / "A1.ARE", v1);
  TestSupport::write_file(dir / "A9.ARE", v9);
  TestSupport::write_file(dir / "AX.ARE", other);
  Result r = automate(text_game(10), {dir.path()}, 0);
  const long long t = Fixture::area_header_size;
  // Records are 196 bytes long with the text reference 100 bytes in. With the table at 284, record
  // 0 gives 384, written 0x180, and record 2 gives 776, written 0x308.
  auto at = [&](long long i) { return Util::format("0x%x", t + 196 * i + 100); };
  EXPECT_EQ(r.output, copy_line(dir / "A1.ARE", "A1.ARE") + say(at(0), 4) + say(at(2), 6) +
                          copy_line(dir / "A9.ARE", "A9.ARE") + say(at(0), 7) + say(at(1), 8) +
                          copy_line(dir / "AX.ARE", "AX.ARE") + "  // AREAV9.0 files not supported\n");
  EXPECT_EQ(r.console, "");
}

TEST(Automate, AreaTableElsewhereAndEmpty) {
  TempDir dir;
  // The table offset must come from the header and not from the usual header size: 0x400 plus 100
  // is the expected 0x464.
  TestSupport::write_file(dir / "FAR.ARE", Fixture::area("AREAV1.0", {9}, 0x400));
  // No records: the offset is never followed.
  std::string none = Fixture::area("AREAV1.0", {});
  // The offset points far past the end of the file, so a bounds check made before looking at the
  // count would turn this valid empty area into an error.
  Fixture::poke_u32(none, 92, 0x3fffffff);
  TestSupport::write_file(dir / "NONE.ARE", none);
  Result r = automate(text_game(10), {dir.path()}, 0);
  EXPECT_EQ(r.output,
            copy_line(dir / "FAR.ARE", "FAR.ARE") + say("0x464", 9) + copy_line(dir / "NONE.ARE", "NONE.ARE"));
}

TEST(Automate, CreatureNamesAndEverySlot) {
  TempDir dir;
  // The 100 slots are 4 bytes each from offset 164, so slot 74 is at 460 and the last one at 560.
  // Slots left at 0 give no SAY line.
  std::vector<std::uint32_t> slots(100, 0);
  slots[0] = 3;   // 164
  slots[74] = 4;  // 460
  slots[99] = 5;  // 560
  std::string cre = Fixture::creature(1, 2, slots);
  // Reference 6 is valid in this table, so a loop running one slot too far at either end would
  // show up as an extra SAY line.
  Fixture::poke_u32(cre, 564, 6);  // past the last slot
  Fixture::poke_u32(cre, 160, 6);  // before the first
  TestSupport::write_file(dir / "MONK.CRE", cre);
  Result r = automate(text_game(10), {dir.path()}, 0);
  EXPECT_EQ(r.output, copy_line(dir / "MONK.CRE", "MONK.CRE") + say("NAME1", 1) + say("NAME2", 2) + say("0xa4", 3) +
                          say("0x1cc", 4) + say("0x230", 5));
}

TEST(Automate, DisplayStringEffectsOfItemsAndSpells) {
  TempDir dir;
  // The first number of an effect selects it: 139 is said, 12 is not, although its reference 7 is
  // valid. Effects are 48 bytes apart, so the third one's parameter is at 0x72 + 96 + 4, or 0xd6;
  // the skipped effect still counts in that sum.
  std::vector<Fixture::Effect> effects = {{139, 1, 6, 0}, {12, 1, 7, 0}, {139, 2, 8, 0}};
  TestSupport::write_file(dir / "RING.ITM", Fixture::item_with_texts("ITM V1  ", {1, 2, 3, 4}, effects));
  // A spell has no identified description: 84 is not read.
  TestSupport::write_file(dir / "SPWI.SPL", Fixture::item_with_texts("SPL V1  ", {1, 2, 3, 4}, {{139, 0, 9, 0}}));
  Result r = automate(text_game(10), {dir.path()}, 0);
  // Effects start after the 0x72-byte header; the first parameter is 4 into each.
  EXPECT_EQ(r.output, copy_line(dir / "RING.ITM", "RING.ITM") + say("NAME1", 1) + say("NAME2", 2) +
                          say("UNIDENTIFIED_DESC", 3) + say("DESC", 4) + say("0x76", 6) + say("0xd6", 8) +
                          copy_line(dir / "SPWI.SPL", "SPWI.SPL") + say("NAME1", 1) + say("NAME2", 2) +
                          say("UNIDENTIFIED_DESC", 3) + say("0x76", 9));
}

TEST(Automate, ItemOfAnotherVersionKeepsItsNames) {
  TempDir dir;
  // The name fields are read whatever the version, but listing the effects checks the signature.
  // That failure is printed and not passed on, so the COPY and NAME1 lines survive and the
  // effect's reference 9 is not said.
  TestSupport::write_file(dir / "NEW.ITM", Fixture::item_with_texts("ITM V2.0", {1, 0, 0, 0}, {{139, 0, 9, 0}}));
  Result r = automate(text_game(10), {dir.path()}, 0);
  EXPECT_EQ(r.output, copy_line(dir / "NEW.ITM", "NEW.ITM") + say("NAME1", 1));
  EXPECT_EQ(r.console,
            "ERROR: Failure(\"not a valid SPL/ITM file (wrong sig)\")\nERROR: Problem Listing Effects (perhaps not a "
            "BG2 resource?)\n");
}

TEST(Automate, OtherEntriesAreSkippedOrNotAutomated) {
  TempDir dir;
  TestSupport::write_file(dir / "README.TXT", "read me");
  TestSupport::write_file(dir / "NOEXT", "data");
  // An empty file of a known type is passed over in silence, unlike the files of unknown type,
  // which are named on the console.
  TestSupport::write_file(dir / "EMPTY.STO", "");
  ::mkdir((dir / "SUB.ITM").c_str(), 0777);
  // The folder has an item's extension and holds a store with a valid reference, so treating it as
  // a file or descending into it would change the output or the console.
  TestSupport::write_file(dir / "SUB.ITM/IN.STO", Fixture::store(1));
  Result r = automate(text_game(10), {dir.path()}, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.console, "Not automating [" + (dir / "NOEXT") + "]\nNot automating [" + (dir / "README.TXT") + "]\n");
}

TEST(Automate, FoldersInListOrderEntriesInListingOrder) {
  TempDir one, two;
  // The files are created in reverse order, so the expected A.STO before b.sto cannot come from
  // creation order. The lower-case extensions also check that types are matched without regard to
  // case while names are copied as spelled.
  TestSupport::write_file(one / "b.sto", Fixture::store(2));
  TestSupport::write_file(one / "A.STO", Fixture::store(1));
  TestSupport::write_file(two / "C.sto", Fixture::store(3));
  Result r = automate(text_game(10), {two.path(), one.path()}, 0);
  EXPECT_EQ(r.output, copy_line(two / "C.sto", "C.sto") + say("NAME2", 3) + copy_line(one / "A.STO", "A.STO") +
                          say("NAME2", 1) + copy_line(one / "b.sto", "b.sto") + say("NAME2", 2));
  EXPECT_EQ(automate(text_game(10), {}, 0).output, "");
}

TEST(Automate, DamagedFilesFailAloneAndLeaveNoHalfAction) {
  std::string area_count_past_end = Fixture::area("AREAV1.0", {1, 2});
  // Three records of 196 bytes from 284 would end at 872, past the 676 bytes there are.
  Fixture::poke_u16(area_count_past_end, 90, 3);
  std::string area_cut_record = Fixture::area("AREAV1.0", {1, 2});
  area_cut_record.resize(area_cut_record.size() - 50);  // the second text is there, its record is not whole
  std::string area_offset_past_end = Fixture::area("AREAV9.1", {1});
  Fixture::poke_u32(area_offset_past_end, 108, 0x10000);
  std::string area_offset_negative = Fixture::area("AREAV1.0", {1});
  // As a 31-bit integer this is negative, so a check of the upper end alone would let it through.
  Fixture::poke_u32(area_offset_negative, 92, 0x7ffffff0);  // a program integer of -16
  std::string area_huge_count = Fixture::area("AREAV1.0", {1});
  Fixture::poke_u16(area_huge_count, 90, 0xffff);
  std::string item_cut = Fixture::item_with_texts("ITM V1  ", {1, 2, 3, 4}, {});
  // DESC takes bytes 84 to 87, so the cut falls inside the field. The spell and creature below are
  // cut in the middle of their last text field in the same way.
  item_cut.resize(86);
  std::string spell_cut = Fixture::item_with_texts("SPL V1  ", {1, 2, 3, 4}, {});
  spell_cut.resize(82);
  std::string creature_cut = Fixture::creature(1, 2, {3});
  creature_cut.resize(562);
  struct Case {
    std::string name, bytes, error;
  } cases[] = {
      {"CNT.ARE", area_count_past_end, "the table of 3 area records at 284 lies outside the file of 676 bytes"},
      {"CUT.ARE", area_cut_record, "the table of 2 area records at 284 lies outside the file of 626 bytes"},
      {"OFF.ARE", area_offset_past_end, "the table of 1 area records at 65536 lies outside the file of 480 bytes"},
      {"NEG.ARE", area_offset_negative, "the table of 1 area records at -16 lies outside the file of 480 bytes"},
      {"HUGE.ARE", area_huge_count, "the table of 65535 area records at 284 lies outside the file of 480 bytes"},
      {"SIG.ARE", "AREAV1", "file of 6 bytes too short for the signature at 0"},
      {"HEAD.ARE", std::string("AREAV9.1") + std::string(100, '\0'),
       "file of 108 bytes too short for the record table offset at 108"},
      {"S.STO", std::string("STORV1.0") + std::string(6, '\0'), "file of 14 bytes too short for the field NAME2 at 12"},
      {"I.ITM", item_cut, "file of 86 bytes too short for the field DESC at 84"},
      {"P.SPL", spell_cut, "file of 82 bytes too short for the field UNIDENTIFIED_DESC at 80"},
      {"C.CRE", creature_cut, "file of 562 bytes too short for the field 0x230 at 560"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestSupport::write_file(dir / c.name, c.bytes);
    // This name sorts after all the damaged ones, so its action shows that the run goes on after
    // the error.
    TestSupport::write_file(dir / "ZZ.STO", Fixture::store(5));
    Result r = automate(text_game(10), {dir.path()}, 0);
    // The full comparison also proves that no COPY line of the damaged file remains, even where
    // the failure came after several fields had been read.
    EXPECT_EQ(r.output, copy_line(dir / "ZZ.STO", "ZZ.STO") + say("NAME2", 5)) << c.name;
    EXPECT_EQ(r.console, "Error automating [" + (dir / c.name) + "] : Failure(\"" + c.error + "\") \n") << c.name;
  }
}

// The SAY lines are TP2 text: installed, they must give the texts back. A text
// holding a tilde goes between double quotes; one holding both delimiters has
// no TP2 form and fails its file alone.
TEST(Automate, SayTextsReadBackAsTheyAre) {
  Load::game g = text_game(10);
  g.dialog[3].text = "a ~tilde~ text";
  (*g.dialogf)[3].text = "her \"quoted\" text";
  g.dialog[4].text = "both ~ and \"";
  TempDir dir;
  TestSupport::write_file(dir / "A.STO", Fixture::store(3));
  TestSupport::write_file(dir / "B.STO", Fixture::store(4));
  Result r = automate(g, {dir.path()}, 0);
  // The delimiter is chosen for each text on its own, so one SAY line can mix double quotes and
  // tildes. B.STO leaves no COPY line behind.
  EXPECT_EQ(r.output, copy_line(dir / "A.STO", "A.STO") + "  SAY NAME2 \"a ~tilde~ text\" ~her \"quoted\" text~\n");
  EXPECT_EQ(r.console,
            "Error automating [" + (dir / "B.STO") +
                "] : Failure(\"cannot write [both ~ and \\\"] in D: it holds both a tilde and a double quote\") \n");
  // The generator writes bare actions, so the parser needs this minimal header and component
  // around them. The references taken below point into tp, which has to stay alive.
  Tp::tp_file tp = TpTest::parse_tp("BACKUP ~b~ AUTHOR ~me~ BEGIN ~c~" + r.output);
  const Tp::tp_copy& copy = std::get<Tp::Copy>(tp.components.at(0).comp_actions.at(0).node).copy;
  const auto& said = std::get<Dlg::Local_string>(std::get<Tp::Say>(copy.copy_patches.at(0).node).text).entry;
  EXPECT_EQ(said.male, "a ~tilde~ text");
  EXPECT_EQ(said.female, "her \"quoted\" text");
}

TEST(Automate, FolderThatCannotBeListed) {
  TempDir dir;
  // A folder that fails to list is reported like a damaged file and does not throw out of the
  // generator.
  Result r = automate(text_game(10), {dir / "missing"}, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.console, "Error automating [" + (dir / "missing") + "] : Sys_error(\"" + (dir / "missing") +
                           ": No such file or directory\") \n");
}

// The COPY line is TP2 text too: a file or folder name holding a tilde (a short
// name such as LONGSW~1.ITM) goes between double quotes and reads back.
TEST(Automate, CopyLinesReadBackAsTheyAre) {
  TempDir dir;
  const std::string folder = dir / "old~mods";
  std::filesystem::create_directories(folder);
  TestSupport::write_file(folder + "/LONGSW~1.STO", Fixture::store(3));
  Result r = automate(text_game(10), {folder}, 0);
  EXPECT_EQ(r.console, "");
  // The tilde in the file name also reaches the override path, so both names change delimiter. The
  // quotes count towards the column width just as tildes do.
  EXPECT_EQ(r.output,
            Util::format("\nCOPY %-30s %-30s\n", "\"" + folder + "/LONGSW~1.STO\"", "\"override/LONGSW~1.STO\"") +
                say("NAME2", 3));
  Tp::tp_file tp = TpTest::parse_tp("BACKUP ~b~ AUTHOR ~me~ BEGIN ~c~" + r.output);
  const Tp::tp_copy& copy = std::get<Tp::Copy>(tp.components.at(0).comp_actions.at(0).node).copy;
  // ASSERT ends the test here, because indexing an empty list below would be undefined.
  ASSERT_EQ(copy.copy_file_list.size(), 1u);
  EXPECT_EQ(copy.copy_file_list[0].first, folder + "/LONGSW~1.STO");
  EXPECT_EQ(copy.copy_file_list[0].second, "override/LONGSW~1.STO");
}

// The comment of an area of another version shows its signature on the comment's
// own line: line breaks in those bytes would make the rest of it TP2 code.
TEST(Automate, OtherAreaSignaturesStayInTheirComment) {
  TempDir dir;
  // The signature is eight bytes, with the line break in the middle. Copied as it is, it would
  // leave FAIL at the start of a line of its own, outside the comment.
  TestSupport::write_file(dir / "BAD.ARE", Fixture::area("AR\r\nFAIL", {7}));
  Result r = automate(text_game(10), {dir.path()}, 0);
  EXPECT_EQ(r.output, copy_line(dir / "BAD.ARE", "BAD.ARE") + "  // ARFAIL files not supported\n");
  Tp::tp_file tp = TpTest::parse_tp("BACKUP ~b~ AUTHOR ~me~ BEGIN ~c~" + r.output);
  // One action, the COPY, means that the parser took the whole signature line as a comment.
  EXPECT_EQ(tp.components.at(0).comp_actions.size(), 1u);
}
