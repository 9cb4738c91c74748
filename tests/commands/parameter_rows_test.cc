/*
 * Checks how a table of rows turns a '|'-separated parameter area into typed fields. Each test
 * builds a frame from a string, hands it with its rows to ReadParameters, and compares both the
 * result and the fields written. Rows are read in order, so the fields also show how far reading
 * got before a failure.
 */
#include "commands/parameter_rows.h"

#include <string.h>

#include <string>

#include "commands/frame_builder.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"
#include "gtest/gtest.h"

using velqara_test::BuildFrame;

namespace {

enum Kind2 : int32_t { kFirst = 0, kSecond = 1 };
// The digits run against the enum values: digit 0 gives kSecond, which is 1. A plain cast of the
// digit would therefore fail the tests.
const ChoiceDigit kReversed[] = {{0, kSecond}, {1, kFirst}};

struct Fields {
  int number = -1;
  Kind2 kind = kFirst;
  char letter = '?';
  char code[5] = "????";
  unsigned char block[12] = {};
  int block_length = -1;
};

// The first row takes one or two digits with a value from 3 to 30; the others follow the order of
// the fields in the string.
BOOL Read(Fields* f, const std::string& params) {
  CommandDataFisco frame = BuildFrame(2, params);
  const ParamRow rows[] = {
      IntIn(0, &f->number, 1, 2, 3, 30),
      Choice(1, &f->kind, kReversed),
      Char(2, &f->letter, 1, "AT"),
      Text<1, 4>(3, f->code),
      Block<10>(4, f->block, &f->block_length),
  };
  return ReadParameters(&frame, rows);
}

TEST(ParameterRowsTest, RowsAreReadInOrderAndTheFirstFailureStops) {
  struct Case {
    const char* params;
    BOOL ok;
    int number;
    Kind2 kind;
    char letter;
    const char* code;
  };
  const Case cases[] = {
      {"3|0|A|ab|msg|", 1, 3, kSecond, 'A', "ab"},
      {"30|1|T|abcd||", 1, 30, kFirst, 'T', "abcd"},
      {"2|1|T|ab|m|", 0, 2, kFirst, '?', "????"},     // below the range
      {"31|1|T|ab|m|", 0, 31, kFirst, '?', "????"},   // above the range
      {"5|2|T|ab|m|", 0, 5, kFirst, '?', "????"},     // no such choice
      {"5|1|a|ab|m|", 0, 5, kFirst, 'a', "????"},     // letter not allowed
      {"5|0|A|abcde|m|", 0, 5, kSecond, 'A', "????"},  // text too long
  };
  for (const Case& c : cases) {
    Fields f;
    EXPECT_EQ(c.ok, Read(&f, c.params)) << c.params;
    EXPECT_EQ(c.number, f.number) << c.params;
    EXPECT_EQ(c.kind, f.kind) << c.params;
    EXPECT_EQ(c.letter, f.letter) << c.params;
    EXPECT_STREQ(c.code, f.code) << c.params;
  }
}

// The final '|' is required and is not part of the message, while inner ones are kept: "a|b|c|"
// gives "a|b|c" with length 5. The limit of 10 counts that last separator, which leaves 9
// characters of text.
TEST(ParameterRowsTest, TrailingBlockKeepsSeparatorsAndMustEndInOne) {
  struct Case {
    std::string block;  // the parameter area from field 4 on
    BOOL ok;
    std::string message;
  };
  const Case cases[] = {
      {"|", 1, ""},
      {"a|b|c|", 1, "a|b|c"},
      {"123456789|", 1, "123456789"},  // exactly the limit
      {"1234567890|", 0, ""},          // cut at the limit before its '|'
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    Fields f;
    EXPECT_EQ(c.ok, Read(&f, "3|0|A|ab|" + c.block)) << c.block;
    if (c.ok) {
      EXPECT_EQ(static_cast<int>(c.message.size()), f.block_length);
      EXPECT_EQ(c.message, std::string(reinterpret_cast<char*>(f.block)));
    }
  }
}

TEST(ParameterRowsTest, HexMoneyAndDatesGoToTheirFields) {
  unsigned char raw[6];
  int raw_length = -1;
  Financial money;
  BigInt big;
  RtcAbsoluteTime moment;
  SSitTributaria tax = {};
  uint32_t quantity = 0;
  char digits[5] = {};
  // The explicit length 45 carries the zero byte inside the first field; without it the string
  // would end after "a".
  CommandDataFisco frame = BuildFrame(
      2, std::string("a\0b|1250|99|25122023|235959|FS2|1234567|0042|", 45));
  const ParamRow rows[] = {
      Hex<0, 6>(0, raw, &raw_length), Money(1, &money, 1, 13, 2), Big(2, &big, 1, 13),
      Date(3, &moment, 8, 8),         Time(4, &moment, 6, 6),     Tax(5, &tax),
      Uint(6, &quantity, 1, 7),       DigitText<4, 4>(7, digits),
  };
  ASSERT_EQ(1, ReadParameters(&frame, rows));
  EXPECT_EQ(3, raw_length);
  EXPECT_EQ(0, memcmp(raw, "a\0b", 3));
  char text[40];
  // Read with 2 decimals, 1250 is held as 125000.
  EXPECT_STREQ("125000", money.nr.ToStr(text));
  EXPECT_STREQ("99", big.ToStr(text));
  // The date and time rows write to the same moment, and neither wipes out the other's part.
  EXPECT_STREQ("25/12/2023 23:59:59", moment.ToStrDateTime(text));
  EXPECT_STREQ("FS", tax.m_cTipo);
  EXPECT_EQ(2, tax.m_iIndice);
  EXPECT_EQ(1234567u, quantity);
  EXPECT_STREQ("0042", digits);
}

}  // namespace
