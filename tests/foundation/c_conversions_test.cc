/*
 * Checks text-to-number conversions through tables of text and expected result. Atoi32 and Atol32
 * share one table because both must clamp to 32 bits, even where long is wider.
 */
#include "foundation/c_conversions.h"

#include <gtest/gtest.h>

namespace {

TEST(Atoi32Test, ReadsAsA32BitCLibrary) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"  \t\n+42xyz", 42},
      {"-17", -17},
      {"12a", 12},
      {"- 5", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"4294967295", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999", INT32_MIN},
      {"0004102444799", 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, velqara::Atoi32(c.text)) << c.text;
    EXPECT_EQ(c.value, velqara::Atol32(c.text)) << c.text;
  }
  EXPECT_EQ(0, velqara::Atoi32(nullptr));
}

// A result of 0 means success, and a negative one leaves the target untouched, which the starting
// 7 shows. Decimal values clamp at 2147483647, while hexadecimal ones use all 32 bits.
TEST(AtouiTest, ReadsRecordFields) {
  struct Case {
    const char* text;
    int result;
    unsigned value;
  } cases[] = {
      {"0x1F", 0, 31},       {"0XfF", 0, 255},    {"0xFFFFFFFF", 0, 0xFFFFFFFFu},
      {"0x", -3, 7},         {"0x1G", -2, 7},     {"", 0, 0},
      {"123", 0, 123},       {"-5", -3, 7},       {"12345678901", -1, 7},
      {"4294967295", 0, 2147483647u},             {"2147483648", 0, 2147483647u},
      {"1 2", -3, 7},
  };
  for (const Case& c : cases) {
    unsigned value = 7;
    EXPECT_EQ(c.result, atoui(c.text, &value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
  }
}

TEST(AtoxTest, ReadsHexDigitsUnchecked) {
  EXPECT_EQ(0x1F, atox("1F"));
  EXPECT_EQ(0xAB, atox("ab"));
  EXPECT_EQ(0, atox(""));
  // Eight F digits set all 32 bits, which reads as -1 in a signed int.
  EXPECT_EQ(-1, atox("FFFFFFFF"));
}

}  // namespace
