// Integers as the option reader and the D compiler read them.
#include <gtest/gtest.h>

#include "base/int_text.h"

// The whole text must be a number. Leading zeros stay decimal, as octal needs "0o". A sign may
// precede a prefix: "-0x10" is -16. Digits beyond the range give no value instead of wrapping.
TEST(Arg, IntegerConversion) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"12", 12},        {"-12", -12},     {"+7", 7},         {"0x1f", 31},  {"0X1F", 31},    {"-0x10", -16},
      {"0o17", 15},      {"0b101", 5},     {"0", 0},          {"007", 7},    {"", std::nullopt}, {"-", std::nullopt},
      {"0x", std::nullopt}, {"12x", std::nullopt}, {"1 2", std::nullopt}, {"0b2", std::nullopt},
      {"0o8", std::nullopt}, {"99999999999999999999", std::nullopt}, {"0xFFFFFFFF", 4294967295LL},
  };
  for (const auto& c : cases) EXPECT_EQ(Arg::int_of_string(c.text), c.value) << c.text;
}
