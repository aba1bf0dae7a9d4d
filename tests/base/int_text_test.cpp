// Integers as the option reader, the D compiler and the TP2 values read them.
#include <gtest/gtest.h>

#include "base/int_text.h"

// Runs tables of literals through Util::int_of_string, first for the accepted forms (sign, radix
// prefix, leading zeros staying decimal), then for the edges of each bit width.
TEST(Util, IntegerConversion) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"12", 12},
      {"-12", -12},
      {"+7", 7},
      {"0x1f", 31},
      {"0X1F", 31},
      {"-0x10", -16},
      {"0o17", 15},
      {"0b101", 5},
      {"0", 0},
      {"007", 7},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"12x", std::nullopt},
      {"1 2", std::nullopt},
      {"0b2", std::nullopt},
      {"0o8", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0xFFFFFFFF", 4294967295LL},
  };
  // Comparing whole optionals keeps a refused text, nullopt, apart from a valid 0.
  for (const auto& c : cases) EXPECT_EQ(Util::int_of_string(c.text), c.value) << c.text;
}

// Decimals must fit the signed range, while prefixed digits may fill every bit and wrap: at 32
// bits 2147483648 is refused, yet 0x80000000 gives -2147483648. The minus applies after the wrap,
// so -0xFFFFFFFF becomes -(-1) = 1.
TEST(Util, IntegerConversionLimits) {
  struct Case {
    const char* text;
    int bits;
    // The lowest 64-bit value is spelled as a subtraction because 9223372036854775808 alone does
    // not fit a long long.
    std::optional<long long> value;
  } cases[] = {
      {"9223372036854775807", 64, 9223372036854775807LL},
      {"-9223372036854775808", 64, -9223372036854775807LL - 1},
      {"9223372036854775808", 64, std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", 64, -1},
      {"0x10000000000000000", 64, std::nullopt},
      {"2147483647", 32, 2147483647},
      {"-2147483648", 32, -2147483648LL},
      {"2147483648", 32, std::nullopt},
      {"-2147483649", 32, std::nullopt},
      {"0xFFFFFFFF", 32, -1},
      {"0x80000000", 32, -2147483648LL},
      {"-0xFFFFFFFF", 32, 1},
      {"0x100000000", 32, std::nullopt},
      {"0b11111111111111111111111111111111", 32, -1},
      {"0o37777777777", 32, -1},
      {"0o40000000000", 32, std::nullopt},
      {"+0X7f", 32, 127},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::int_of_string(c.text, c.bits), c.value) << c.text << " in " << c.bits;
}
