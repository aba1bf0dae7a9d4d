// The resource index: reading (hand-assembled and fixture bytes), lookups, writing, listings.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/output.h"
#include "game/key.h"
#include "game_fixture.h"
#include "game_test_support.h"

using namespace GameTest;
using Fixture::locator;

namespace {

// Loads from bytes in memory; the path given is just a label. load_key prints a summary line,
// which is swallowed here so that it does not mix with the test output.
Key::key load(const std::string& bytes) {
  CaptureStdout quiet;
  return Key::load_key("chitin.key", bytes);
}

// Returns the written index as bytes. A failure of save_key passes through to the caller.
std::string saved(const Key::key& k) {
  CaptureStdout quiet;
  Util::StringOut out;
  Key::save_key(k, out);
  return out.take();
}

// Takes the listing function as an argument, so list_biffs and list_files share it.
// list_biff_contents has a third parameter and is called directly.
std::string listing(void (*list)(const Key::key&, Util::Out&), const Key::key& k) {
  Util::StringOut out;
  list(k, out);
  return out.take();
}

}  // namespace

// The bytes are written out by hand so that reading is checked without the fixture writer, whose
// mistakes could otherwise match the reader's.
TEST(KeyRead, HandAssembledIndex) {
  // One archive named at offset 50, two resources at offset 36 (before the name).
  std::string bytes = std::string("KEY V1  ") + std::string("\x01\0\0\0", 4) + std::string("\x02\0\0\0", 4) +
                      std::string("\x18\0\0\0", 4) + std::string("\x24\0\0\0", 4) +
                      // archive: length 0x1234, name at 64, 9 bytes with NUL, location 5
                      std::string("\x34\x12\0\0", 4) + std::string("\x40\0\0\0", 4) + std::string("\x09\0\x05\0", 4) +
                      // AR0100.ARE (0x3F2) in archive 0 file 2; AR0100.TIS (0x3EB) tileset 1
                      std::string("AR0100\0\0", 8) + std::string("\xf2\x03", 2) + std::string("\x02\0\0\0", 4) +
                      std::string("AR0100\0\0", 8) + std::string("\xeb\x03", 2) + std::string("\x00\x40\0\0", 4) +
                      std::string("A:\\B.bif\0", 9);
  // A header of 24 bytes, one archive record of 12 and two resource records of 14 put the name at
  // 64; its 9 bytes end the file at 73. The explicit lengths keep the NUL bytes, which a plain
  // literal would stop at.
  ASSERT_EQ(bytes.size(), 73u);
  CaptureStdout cap;
  Key::key k = Key::load_key("hand.key", bytes);
  EXPECT_EQ(cap.finish(), "[hand.key] 1 BIFFs, 2 resources\n");
  ASSERT_EQ(k.biffs.size(), 1u);
  EXPECT_EQ(k.biffs[0], (Key::biff_entry{0x1234, "A:\\B.bif", 5}));
  ASSERT_EQ(k.resources.size(), 2u);
  EXPECT_EQ(k.resources[0], (Key::resource_entry{"AR0100", 0x3f2, 2, 0, 0}));
  // The locator 0x4000 is 1 << 14: the lowest 14 bits, the file index, are 0 and the tileset index
  // above them is 1.
  EXPECT_EQ(k.resources[1], (Key::resource_entry{"AR0100", 0x3eb, 0, 1, 0}));
  // Both resources have the same name, so the extension alone picks the tileset.
  auto r = Key::resolve_resource(k, "AR0100", "TIS");
  ASSERT_TRUE(r);
  // In the resolved name the colon and the backslash each become a slash, hence the two in a row.
  // The entry itself keeps the stored spelling.
  EXPECT_EQ(r->biff_name, "A//B.bif");
  EXPECT_EQ(r->tileset_index, 1u);
}

// A lookup first takes the name as given and then tries it in capitals. So ar0100 finds AR0100,
// while MixCase is found only in its exact spelling: mixcase is retried as MIXCASE, which the
// index does not hold. Of two entries with the same name and type, the later one answers.
TEST(KeyLookup, LaterDuplicateWinsAndCapitalsRetry) {
  std::vector<Fixture::KeyBiff> biffs = {{"data\\AREA000A.bif"}, {"b1.bif"}, {"b2.bif"}, {"C:\\cd\\AREA3.bif"}};
  Key::key k = load(Fixture::key(biffs, {{"AR0100", 1010, locator(0, 0, 0)},
                                         {"MixCase", 1005, locator(1, 0, 4)},
                                         {"AR0100", 1010, locator(3, 0, 7)},
                                         {"SWORD", 1005, locator(0, 0, 1)},
                                         {"ODD", 0x123, locator(2, 0, 2)}}));
  EXPECT_EQ(k.resources.size(), 5u);  // both duplicates stay in the list
  struct Case {
    std::string name, ext;
    std::optional<std::string> biff;
    std::uint32_t file_index;
  } cases[] = {
      {"AR0100", "ARE", "C//cd/AREA3.bif", 7},
      {"ar0100", "are", "C//cd/AREA3.bif", 7},
      {"SWORD", "itm", "data/AREA000A.bif", 1},
      {"MixCase", "ITM", "b1.bif", 4},
      {"MIXCASE", "ITM", std::nullopt, 0},
      {"mixcase", "itm", std::nullopt, 0},
      {"AR0100", "BCS", std::nullopt, 0},
      {"ODD", "0x123", "b2.bif", 2},
      {"odd", "0X123", "b2.bif", 2},
  };
  for (const Case& c : cases) {
    auto r = Key::resolve_resource(k, c.name, c.ext);
    // Stops the test on a mismatch, because the lines below dereference both values.
    ASSERT_EQ(r.has_value(), c.biff.has_value()) << c.name << "." << c.ext;
    if (!r) continue;
    EXPECT_EQ(r->biff_name, *c.biff) << c.name;
    EXPECT_EQ(r->file_index, c.file_index) << c.name;
  }
}

// Archive names that climb out of the game folder or start at the root are
// refused with the name; a drive becomes a folder of the game.
TEST(KeyLookup, ArchiveNamesOutsideTheGameFolderAreRefused) {
  struct Case {
    const char* archive;
    const char* resolved;  // empty: refused
  } cases[] = {
      {"..\\outside.bif", ""},
      {"data\\..\\..\\outside.bif", ""},
      {"data/../x.bif", ""},
      {"\\etc\\x.bif", ""},
      {"/etc/x.bif", ""},
      {"C:..\\x.bif", ""},
      {"data\\AREA000A.bif", "data/AREA000A.bif"},
      {"C:\\cd\\AREA3.bif", "C//cd/AREA3.bif"},
      {"data\\a..b.bif", "data/a..b.bif"},
  };
  for (const Case& c : cases) {
    Key::key k = load(Fixture::key({{c.archive}}, {{"THING", 1005, locator(0, 0, 0)}}));
    // Both outcomes are checked in one loop. A name that should be refused but resolves differs
    // from the empty string, and a name that should resolve but throws fails the EXPECT_STREQ.
    try {
      auto r = Key::resolve_resource(k, "THING", "ITM");
      ASSERT_TRUE(r) << c.archive;
      // A part of the path is refused when it is exactly two dots, so a..b.bif passes but
      // data/../x.bif does not, although it would end up inside the folder. The colon of
      // C:..\x.bif also separates parts, which leaves the two dots on their own.
      EXPECT_EQ(r->biff_name, c.resolved) << c.archive;
    } catch (const Util::Failure& f) {
      EXPECT_STREQ(c.resolved, "") << c.archive;
      // The message quotes the name as the index spells it, with its backslashes.
      EXPECT_EQ(f.message(), std::string("archive [") + c.archive + "] of the index lies outside the game folder");
    }
  }
}

TEST(KeyLookup, EntryNamingAMissingArchiveFails) {
  // Two archives: index 1 is the last one, 2 (the count) is the first missing one.
  struct Case {
    int archive;
    const char* error;  // empty: resolves
  } cases[] = {
      {1, ""},
      {2, "KEY entry LOST.ITM names archive 2, but the index lists 2 archives"},
      {9, "KEY entry LOST.ITM names archive 9, but the index lists 2 archives"},
  };
  for (const Case& c : cases) {
    // Loading accepts an archive number beyond the list; the failure comes when that entry is
    // resolved.
    Key::key k = load(Fixture::key({{"a.bif"}, {"b.bif"}}, {{"LOST", 1005, locator(c.archive, 0, 0)}}));
    try {
      std::optional<Key::resolved> r = Key::resolve_resource(k, "LOST", "ITM");
      ASSERT_TRUE(r.has_value()) << c.archive;
      EXPECT_EQ(std::string(c.error), "") << c.archive;
      EXPECT_EQ(r->biff_name, "b.bif");
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), c.error) << c.archive;
    }
  }
}

// A type without a known extension is shown as 0x and capital hexadecimal digits, so 0xfff becomes
// 0xFFF. The way back ignores case, and an unknown extension is both printed in capitals and
// thrown.
TEST(KeyTypes, ExtensionsAndCodes) {
  EXPECT_EQ(Key::ext_of_type(1005), "ITM");
  EXPECT_EQ(Key::ext_of_type(2051), "SRC");
  EXPECT_EQ(Key::ext_of_type(0x123), "0x123");
  EXPECT_EQ(Key::ext_of_type(0xfff), "0xFFF");
  EXPECT_EQ(Key::type_of_ext("itm"), 1005);
  EXPECT_EQ(Key::type_of_ext("2da"), 1012);
  CaptureStdout cap;
  EXPECT_THROW(Key::type_of_ext("txt"), Util::Not_found);
  EXPECT_EQ(cap.finish(), "ERROR: unknown resource extension [TXT]\n");
}

TEST(KeyWrite, ResavedIndexIsPackedAndKeepsEveryEntry) {
  std::vector<Fixture::KeyBiff> biffs = {{"data\\AREA000A.bif", 1000, 1}, {"data\\x.bif", 77, 3}};
  // The entries take the locator fields to their limits: 16383, 63 and 4095 are the largest values
  // of 14, 6 and 12 bits, together 32. EIGHTCHR fills the 8 byte name field and leaves no room for
  // a NUL.
  std::vector<Fixture::KeyResource> resources = {{"AR0100", 1010, locator(0, 0, 0)},
                                                 {"AR0100", 1003, locator(3, 1, 1)},
                                                 {"ODD", 0x123, locator(1, 0, 16383)},
                                                 {"EIGHTCHR", 1005, locator(4095, 63, 0)}};
  Key::key k = load(Fixture::key_names_last(biffs, resources));
  // This entry names archive 3 of an index with two archives. Loading and saving keep it
  // unchanged, since the number is checked when the entry is resolved.
  EXPECT_EQ(k.resources[1], (Key::resource_entry{"AR0100", 1003, 1, 1, 3}));
  std::string bytes = saved(k);
  // The input had its names in another place, so equal bytes show that saving lays the file out
  // anew and does not copy the old offsets.
  EXPECT_EQ(bytes, Fixture::key(biffs, resources));
  Key::key back = load(bytes);
  EXPECT_EQ(back.biffs, k.biffs);
  EXPECT_EQ(back.resources, k.resources);
}

TEST(KeyWrite, SaveLogLineAndUnfittingEntry) {
  Key::key k = load(Fixture::key({{"a.bif"}}, {{"A", 1005, 0}}));
  CaptureStdout cap;
  Util::StringOut out;
  Key::save_key(k, out);
  EXPECT_EQ(cap.finish(), "KEY saved (1 biffs, 1 resources)\n");
  // 1 << 14 is one more than the 14 bits of the file index hold. Packed unchecked it would run
  // into the tileset index, so saving must throw.
  k.resources[0].file_index = 1u << 14;
  Util::StringOut out2;
  EXPECT_THROW(Key::save_key(k, out2), Util::Failure);
}

TEST(KeyRead, DamagedIndexesFail) {
  std::string good = Fixture::key({{"data\\a.bif"}}, {{"A", 1005, 0}, {"B", 1005, 1}});
  std::string many = good;
  // Offset 12 holds the resource count, 16 the archive table offset and 20 the resource table
  // offset. An archive record starts at 24 and has its name offset 4 bytes in.
  Fixture::poke_u32(many, 12, 0xffffffffu);
  std::string far_name = good;
  Fixture::poke_u32(far_name, 24 + 4, 5000);
  std::string far_table = good;
  Fixture::poke_u32(far_table, 16, 0xfffffff0u);
  // 1025 archives all naming one name of 65535 bytes.
  std::string shared_name = Fixture::key(std::vector<Fixture::KeyBiff>(1025, {std::string(65534, 'n')}), {});
  // Entry 0 already points to the first name, just behind the table, so the other 1024 are turned
  // to it.
  for (std::size_t i = 1; i < 1025; ++i) Fixture::poke_u32(shared_name, 24 + 12 * i + 4, 24 + 12 * 1025);
  // Cuts away the other copies of the name. The file is then 24 + 12300 + 65535 = 77859 bytes, yet
  // its names add up to far more when each is read separately.
  shared_name.resize(24 + 12 * 1025 + 65535);
  // The cut left the old resource table offset behind the end. Pointing it inside the file lets
  // the total of the names be what fails: 1024 * 65535 = 67107840 is within the limit of 67108864,
  // one more name is not.
  Fixture::poke_u32(shared_name, 20, 24);  // no resources
  struct Case {
    std::string name, bytes, message;
  } cases[] = {
      {"empty", "", "not a valid KEY file (wrong sig)"},
      {"sig", "BIFFV1  " + good.substr(8), "not a valid KEY file (wrong sig)"},
      {"header", good.substr(0, 20), "KEY header is cut short"},
      {"resources", good.substr(0, good.size() - 1),
       "KEY resource table (2 entries at offset 47) runs past the end of the file (74 bytes)"},
      {"many", many, "KEY resource table (4294967295 entries at offset 47) runs past the end of the file (75 bytes)"},
      {"name", far_name, "KEY archive name 0 (11 bytes at offset 5000) runs past the end of the file"},
      {"archives", far_table,
       "KEY archive table (1 entries at offset 4294967280) runs past the end of the file (75 bytes)"},
      {"shared names", shared_name, "KEY archive names total more than 67108864 bytes (at archive 1024)"},
  };
  for (const Case& c : cases) {
    try {
      // In the good index the name ends at 36 + 11 = 47 and two records of 14 bytes end at 75,
      // which are the numbers in the expected messages.
      load(c.bytes);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), c.message) << c.name;
    }
  }
}

TEST(KeyList, ListingFormats) {
  Key::key k = load(Fixture::key(
      {{"data\\AREA000A.bif", 123456, 1}, {"data\\Other.bif", 5, 12}},
      {{"AR0100", 1010, locator(0, 0, 2)}, {"AR0100", 1003, locator(0, 1, 0)}, {"MYSTERY", 0xfff, locator(1, 0, 0)}}));
  EXPECT_EQ(
      listing(Key::list_biffs, k),
      "[data\\AREA000A.bif]\t   123456 bytes,   1 locations\n[data\\Other.bif]\t        5 bytes,  12 locations\n");
  EXPECT_EQ(listing(Key::list_files, k), "AR0100.ARE\nAR0100.TIS\nMYSTERY.0xFFF\n");
  Util::StringOut out;
  // The archive is matched without regard to case but printed as the index spells it. A tileset is
  // listed with its tileset index, other resources with their file index.
  Key::list_biff_contents(k, out, {"DATA\\AREA000A.BIF"});
  EXPECT_EQ(out.contents(),
            "[data\\AREA000A.bif] contains   AR0100.ARE at index 2\n"
            "[data\\AREA000A.bif] contains   AR0100.TIS at index 1\n");
  EXPECT_EQ(Key::all_resource_names(k), (std::vector<std::string>{"AR0100.ARE", "AR0100.TIS", "MYSTERY.0xFFF"}));
}
