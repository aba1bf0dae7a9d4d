// Effect records of items, spells and effect files, and the effect names.
#include <gtest/gtest.h>

#include "base/error.h"
#include "game/eff_table.h"
#include "game/load.h"
#include "game/load_effects.h"
#include "game_fixture.h"
#include "game_test_support.h"

using namespace GameTest;

namespace {

// Second line of the printed error. It follows the line that gives the specific cause, and
// NotAVersionOneItem appends it to each expected cause.
const char* const problem = "ERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n";

}  // namespace

// The list starts at the offset stored at 0x6A and goes on in steps of 48 bytes while a whole
// record fits, so the 4 byte tail makes no record. Numbers are read as 31-bit signed: 0xffffffff
// and 0x7fffffff both give -1.
TEST(Effects, RecordsFromTheOffsetToTheEnd) {
  std::string none = Fixture::item("ITM V1  ", 0, {});
  // Two records and 4 bytes left over behind the offset.
  std::string two = Fixture::item("SPL V1  ", 0, {{139, 2, 1234, 7}, {12, 1, 0xffffffffu, 0x7fffffffu}}) + "tail";
  // Byte 13 of the first record is the fifth value of the expected effect. The fixture's table
  // starts at 0x72, so the second record is at 0x72 + 48.
  two[0x72 + 13] = 9;
  // A hand-assembled item: effect table at 0x70, one record.
  std::string hand = std::string("ITM V1  ") + std::string(0x6A - 8, '\0') + std::string("\x70\0\0\0", 4) +
                     std::string(2, '\0') + std::string("\x65\0\x02\0\x05\0\0\0\x8b\0\0\0", 12) + std::string(36, '\0');
  // Checks the layout by hand: 0x6A bytes, 4 for the offset and 2 of filling reach 0x70, then one
  // record of 12 + 36 bytes. This table starts 2 bytes earlier than the fixture's, so a reader
  // with a fixed start would fail here.
  ASSERT_EQ(hand.size(), 0x70u + 48u);
  struct Case {
    std::string name, bytes;
    std::vector<Load::effect> effects;
  } cases[] = {
      {"none", none, {}},
      {"two", two, {{139, 2, 1234, 7, 9, 0x72}, {12, 1, -1, -1, 0, 0x72 + 48}}},
      {"hand", hand, {{101, 2, 5, 139, 0, 0x70}}},
  };
  for (const Case& c : cases) {
    CaptureStdout cap;
    EXPECT_EQ(Load::list_effects(c.bytes), c.effects) << c.name;
    EXPECT_EQ(cap.finish(), "") << c.name;
  }
}

TEST(Effects, NotAVersionOneItem) {
  // An offset behind the end counts as an empty list: nothing is returned and nothing is printed,
  // unlike the other cases.
  std::string offset_past_end = Fixture::item("ITM V1  ", 0, {});
  Fixture::poke_u32(offset_past_end, 0x6A, 100000);
  std::string negative = Fixture::item("ITM V1  ", 0, {{1, 0, 0, 0}});
  // Bit 30 is the sign of a 31-bit number, so 0x40000000 reads as 0x40000000 - 0x80000000 =
  // -1073741824.
  Fixture::poke_u32(negative, 0x6A, 0x40000000u);
  struct Case {
    std::string name, bytes, printed;
  } cases[] = {
      {"v1.1", Fixture::item("ITM V1.1", 0, {{1, 0, 0, 0}}),
       "ERROR: Failure(\"not a valid SPL/ITM file (wrong sig)\")\n"},
      {"v2.0", Fixture::item("ITM V2.0", 0, {{1, 0, 0, 0}}),
       "ERROR: Failure(\"not a valid SPL/ITM file (wrong sig)\")\n"},
      {"short", "ITM V1  ", "ERROR: Invalid_argument(\"index out of bounds\")\n"},
      {"negative", negative, "ERROR: Failure(\"effect offset -1073741824 lies outside the file\")\n"},
      {"past end", offset_past_end, ""},
  };
  for (const Case& c : cases) {
    CaptureStdout cap;
    EXPECT_TRUE(Load::list_effects(c.bytes).empty()) << c.name;
    EXPECT_EQ(cap.finish(), c.printed.empty() ? "" : c.printed + problem) << c.name;
  }
}

// Unlike list_effects, read_eff throws instead of printing: Failure for a wrong signature,
// Invalid_argument when the data ends after a correct one.
TEST(Effects, EffectFiles) {
  std::vector<Load::effect> e = Load::read_eff(Fixture::eff_v2({25, 2, 1, 3}));
  EXPECT_EQ(e, (std::vector<Load::effect>{{25, 2, 1, 3, 0, 0}}));
  EXPECT_THROW(Load::read_eff(Fixture::item("ITM V1  ", 0, {})), Util::Failure);
  EXPECT_THROW(Load::read_eff("EFF V2.0"), Util::Invalid_argument);
}

// Several opcodes may share a name, such as 54 and 278. An opcode without a name of its own shows
// its number in hexadecimal: 319 is 13F.
TEST(Effects, Names) {
  struct Case {
    long long opcode;
    std::string name;
  } cases[] = {{0, "Bonus to AC"},        {101, "Immunity to effect"},   {139, "Display string"},
               {54, "THAC0 bonus"},       {278, "THAC0 bonus"},          {95, "Tracking bonus"},
               {307, "Tracking bonus"},   {187, "Set local variable"},   {309, "Set local variable"},
               {209, "Power word: Kill"}, {129, "Aid (non-cumulative)"}, {319, "Unknown (13F)"}};
  for (const Case& c : cases) EXPECT_EQ(Eff_table::effect_name(c.opcode), c.name) << c.opcode;
  for (long long op = 0; op < Eff_table::effect_count; ++op) EXPECT_FALSE(Eff_table::effect_name(op).empty()) << op;
  // 319 still has a name, so 320 is the first number refused at the upper end.
  for (long long op : {320LL, -1LL, 100000LL}) EXPECT_THROW(Eff_table::effect_name(op), Util::Failure) << op;
}
