/*
 * Pins down the arithmetic, parsing and formatting of Financial, a decimal amount held as a whole
 * number of ten-thousandths in a BigInt of three 32-bit words. Most tests are tables: a text goes
 * through Parse, an operation runs, and the result is compared either as raw digits through Raw or
 * as formatted text. Raw shows all four decimals, which the two-decimal formats would hide. The
 * buffer tests fill the memory with '#' first, so a write beyond the permitted range shows up.
 */
#include "foundation/financial.h"

#include <string.h>

#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace {

// Goes through the text assignment, since the constructors tested here take numbers; "12,5"
// becomes the raw value 125000.
Financial Parse(const char* text) {
  Financial f;
  f = text;
  return f;
}

// The raw value as decimal text.
std::string Raw(const Financial& f) {
  // The lowest 96-bit value has 29 digits; with the sign and the terminator that makes exactly 31
  // characters.
  char buf[31];
  return f.nr.ToStr(buf);
}

std::string Format(const Financial& f, unsigned char type, short length) {
  char buf[64];
  return f.ToStr(buf, type, length);
}

// Integers are taken as ten-thousandths, not as whole units: Financial(10000) is the amount
// 1,0000. The unsigned cases at the top of their range must stay positive, while -1 in the signed
// types must keep its sign through the widening to 96 bits.
TEST(FinancialTest, IntegerConstructorsTakeRawValues) {
  EXPECT_EQ("1", Raw(Financial(1)));
  EXPECT_EQ("10000", Raw(Financial(10000)));
  EXPECT_EQ("-5", Raw(Financial(-5)));
  EXPECT_EQ("4294967295", Raw(Financial(0xFFFFFFFFu)));
  EXPECT_EQ("65535", Raw(Financial(static_cast<unsigned short>(0xFFFF))));
  EXPECT_EQ("-1", Raw(Financial(static_cast<short>(-1))));
  EXPECT_EQ("-1", Raw(Financial(static_cast<signed char>(-1))));
  EXPECT_EQ("255", Raw(Financial(static_cast<unsigned char>(255))));
  EXPECT_EQ("0", Raw(Financial()));
}

// Points are skipped and the first comma starts the decimals; a later comma is ignored, so "1,2,3"
// reads as 1,23. Decimals past the fourth are dropped, not rounded: "-0,00019" gives -1. A foreign
// character, even a leading space, makes the whole result 0.
TEST(FinancialTest, ParserExamples) {
  const struct {
    const char* text;
    const char* raw;
  } cases[] = {
      {"1.234,5", "12345000"},
      {"12", "120000"},
      {"0,12345", "1234"},
      {"-3,5", "-35000"},
      {"", "0"},
      {"12,", "120000"},
      {"1,2,3", "12300"},
      {"12a", "0"},
      {" 12", "0"},
      {"1.234.567,891", "12345678910"},
      {"-0,5", "-5000"},
      {"-0,00019", "-1"},
      {"0,0001", "1"},
      {"9.999.999.999.999.999,99", "99999999999999999900"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.raw, Raw(Parse(c.text)));
  }
}

TEST(FinancialTest, ParserStaysInsideItsWorkText) {
  // A null pointer parses to 0 (f = 0 picks the text assignment).
  Financial f(5);
  f = 0;
  EXPECT_EQ("0", Raw(f));
  // Only the first 100 characters other than '.' and ',' are read.
  std::string long_text = std::string(99, '0') + "12";
  // The 101 digits are cut to 99 zeros and the "1", so the amount is 1 and the raw value 10000.
  EXPECT_EQ("10000", Raw(Parse(long_text.c_str())));
  // Here the separators must not use up the limit: two zeros around the point and 97 more make 99,
  // the "1" is the hundredth digit, and the "2" after the comma is dropped.
  long_text = "0.0" + std::string(97, '0') + "1,2";
  EXPECT_EQ("10000", Raw(Parse(long_text.c_str())));
  std::string long_digits(300, '9');
  Parse(long_digits.c_str());  // wraps, but reads and writes in bounds
}

// Keeps the returned text apart from the buffer, because the two differ for a negative value in
// the 'x' and '0' formats: -12,5 with 'x' returns "1250", one past the '-' in a buffer holding
// "-1250".
struct FormatCase {
  const char* value;  // parsed text
  unsigned char type;
  short length;
  const char* returned;  // the text the returned pointer shows
  const char* buffer;    // the whole buffer
};

// With '.', a positive length pads on the left, a negative one pads on the right, and a length
// shorter than the text cuts nothing. With 'x' and '0' the length is a minimum number of digits,
// which does not count the sign.
TEST(FinancialTest, ToStrFormats) {
  const FormatCase cases[] = {
      // '.' thousands points and two decimals.
      {"0", '.', 0, "0,00", "0,00"},
      {"-1234,5", '.', 0, "-1.234,50", "-1.234,50"},
      {"1000000", '.', 0, "1.000.000,00", "1.000.000,00"},
      {"1234567,89", '.', 0, "1.234.567,89", "1.234.567,89"},
      {"123,45", '.', 0, "123,45", "123,45"},
      {"0,05", '.', 0, "0,05", "0,05"},
      {"123456,789", '.', 0, "123.456,78", "123.456,78"},
      {"1234,56", '.', 12, "    1.234,56", "    1.234,56"},
      {"1234,56", '.', -12, "1.234,56    ", "1.234,56    "},
      {"1234,56", '.', 3, "1.234,56", "1.234,56"},
      {"-0,05", '.', 7, "  -0,05", "  -0,05"},
      // 'x': whole hundredths, zero-padded, the '-' kept before the pointer.
      {"0,05", 'x', 3, "005", "005"},
      {"12,5", 'x', 3, "1250", "1250"},
      {"0,005", 'x', 3, "000", "000"},
      {"-12,5", 'x', 3, "1250", "-1250"},
      {"1234,5678", 'x', 3, "123456", "123456"},
      {"0,99", 'x', 0, "99", "99"},
      {"0,0099", 'x', 0, "0", "0"},
      {"1", 'x', -5, "100", "100"},
      // '0': the raw digits, zero-padded.
      {"1,5", '0', 8, "00015000", "00015000"},
      {"-0,0001", '0', 3, "001", "-001"},
      {"12", '0', 2, "120000", "120000"},
      // '%'.
      {"0,17", '%', 0, "17,00%", "17,00%"},
      {"0,05", '%', 0, "05,00%", "05,00%"},
      {"0", '%', 0, "00,00%", "00,00%"},
      {"12,3456", '%', 0, "1234,56%", "1234,56%"},
      {"1", '%', 0, "100,00%", "100,00%"},
      // ',' and the default format.
      {"1234,5678", ',', 0, "1234.56", "1234.56"},
      {"1234,5678", 'z', 0, "1234,56", "1234,56"},
      {"-0,5", 'z', 0, "-0,50", "-0,50"},
      // 'F', 'f', 'g', 'P' drop trailing zeros.
      {"12,5", 'F', 0, "12,5", "12,5"},
      {"12", 'F', 0, "12", "12"},
      {"1,2345", 'F', 0, "1,2345", "1,2345"},
      {"12,5", 'f', 0, "12,50", "12,50"},
      {"12", 'f', 0, "12,00", "12,00"},
      {"12,345", 'f', 0, "12,345", "12,345"},
      {"12,5", 'g', 0, "12,500", "12,500"},
      {"12", 'g', 0, "12,000", "12,000"},
      {"12,5", 'P', 0, "12.5", "12.5"},
      {"12", 'P', 0, "12", "12"},
      {"-0,0001", 'F', 0, "-0,0001", "-0,0001"},
      {"100", 'F', 6, "   100", "   100"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " '" + static_cast<char>(c.type) +
                 "' " + std::to_string(c.length));
    char buf[64];
    memset(buf, '#', sizeof(buf));
    const char* r = Parse(c.value).ToStr(buf, c.type, c.length);
    EXPECT_STREQ(c.returned, r);
    EXPECT_STREQ(c.buffer, buf);
    // The byte just after the terminator must still hold the fill, so a format that writes one
    // character too many fails even when its text is right.
    EXPECT_EQ('#', buf[strlen(buf) + 1]);
  }
}

// The two extremes are the lowest and highest signed 96-bit values, -2^95 and 2^95 - 1. Thousands
// points lengthen the text: the lowest value takes 37 characters with them, 38 with the
// terminator.
TEST(FinancialTest, ToStrOfTheLongestValuesFitsFortyCharacters) {
  const Financial extremes[] = {Financial(BigInt(0u, 0u, 0x80000000u)),
                                Financial(BigInt(~0u, ~0u, 0x7FFFFFFFu))};
  const unsigned char types[] = {'.', '%', ',', 'F', 'f', 'g', 'P', 'x', '0',
                                 'z'};
  for (const Financial& f : extremes) {
    for (unsigned char type : types) {
      char buf[40];
      f.ToStr(buf, type, 0);
      EXPECT_LT(strlen(buf), sizeof(buf));
    }
  }
  EXPECT_EQ("-3.961.408.125.713.216.879.677.197,51",
            Format(extremes[0], '.', 0));
}

// The numbered types differ in zero-padding: 0,05 gives at least three digits with type 2, four
// with type 3, and with type 4 as many as the length asks for. The value 9 matches none of the
// types named here and must still give an amount with two decimals.
TEST(FinancialTest, ToStringTypes) {
  const struct {
    const char* value;
    FINANCIAL_STR_TIPO type;
    short length;
    const char* expected;
  } cases[] = {
      {"1234,5678", FIN_STR_DEFAULT, 0, "1.234,56"},
      {"1234,5678", FIN_STR_1, 0, "1.234,56"},
      {"1234,5678", FIN_STR_2, 0, "123456"},
      {"1234,5678", FIN_STR_3, 0, "123456"},
      {"1234,5678", FIN_STR_4, 8, "00123456"},
      {"0,05", FIN_STR_DEFAULT, 0, "0,05"},
      {"0,05", FIN_STR_1, 0, "0,05"},
      {"0,05", FIN_STR_2, 0, "005"},
      {"0,05", FIN_STR_3, 0, "0005"},
      {"0,05", FIN_STR_4, 0, "5"},
      {"0", FIN_STR_DEFAULT, 0, "0,00"},
      {"0", FIN_STR_1, 0, "0,00"},
      {"1,5", static_cast<FINANCIAL_STR_TIPO>(9), 0, "1,50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " type " + std::to_string(c.type));
    char buf[40];
    EXPECT_STREQ(c.expected, Parse(c.value).ToString(buf, sizeof(buf), c.type,
                                                      2, c.length));
  }
}

// One byte below the minimum size, the call hands back the buffer and writes nothing, not even a
// terminator, although "1.234,56" would fit. A caller must therefore not read the buffer after
// passing a smaller size.
TEST(FinancialTest, ToStringNeedsFortyCharacters) {
  char buf[39];
  memset(buf, '#', sizeof(buf));
  const Financial f = Parse("1234,56");
  EXPECT_EQ(buf, f.ToString(buf, sizeof(buf), FIN_STR_DEFAULT, 2, 0));
  for (char c : buf) EXPECT_EQ('#', c);
}

TEST(FinancialTest, ToStringCutsAWidthThatWouldOverrunTheBuffer) {
  char buf[48];
  memset(buf, '#', sizeof(buf));
  const Financial f = Parse("-12,5");
  // The size passed is 40 while the array has 48 bytes, so the last 8 act as a guard. The
  // requested 500 digits shrink to 39 characters: the sign, 34 zeros and "1250".
  f.ToString(buf, 40, FIN_STR_4, 2, 500);
  EXPECT_EQ(39u, strlen(buf));
  EXPECT_EQ('-', buf[0]);
  EXPECT_EQ(std::string(34, '0') + "1250", std::string(buf + 1));
  for (size_t i = 40; i < sizeof(buf); ++i) EXPECT_EQ('#', buf[i]);
}

// Results lose whatever lies below a ten-thousandth, toward zero for both signs. For -1,2345 times
// 0,5 the raw product is -12345 * 5000 / 10000 = -6172.5, kept as -6172. Division by zero gives 0
// and does not trap.
TEST(FinancialTest, MultiplicationAndDivisionTruncate) {
  const struct {
    const char* a;
    char op;
    const char* b;
    const char* raw;
  } cases[] = {
      {"0,0001", '*', "0,0001", "0"},
      {"1,5", '*', "2", "30000"},
      {"12,34", '*', "0,1", "12340"},
      {"-1,2345", '*', "0,5", "-6172"},  // -0,61725 toward zero
      {"1", '/', "3", "3333"},
      {"-1", '/', "3", "-3333"},
      {"1", '/', "-3", "-3333"},
      {"5", '/', "0", "0"},
      {"10", '/', "4", "25000"},
      {"9.999.999.999.999.999,99", '/', "1", "99999999999999999900"},
      {"9.999.999.999.999.999,99", '*', "1", "99999999999999999900"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
    const Financial a = Parse(c.a), b = Parse(c.b);
    // Any operator other than '*' in the table is taken as a division.
    EXPECT_EQ(c.raw, Raw(c.op == '*' ? a * b : a / b));
  }
}

TEST(FinancialTest, SumsDifferencesAndComparisons) {
  Financial a = Parse("10,25");
  const Financial b = Parse("0,75");
  EXPECT_EQ("110000", Raw(a + b));
  EXPECT_EQ("95000", Raw(a - b));
  EXPECT_EQ("-102500", Raw(-a));
  a += b;
  EXPECT_EQ("110000", Raw(a));
  // Subtracting twice brings 11,00 down to 9,50, a value other than the starting 10,25; the
  // comparisons below work on that.
  a -= b;
  a -= b;
  EXPECT_EQ("95000", Raw(a));
  EXPECT_TRUE(-a < b);
  EXPECT_TRUE(b <= b);
  EXPECT_TRUE(a > b);
  EXPECT_TRUE(a >= b);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(Parse("0,75") == b);
  EXPECT_TRUE(Parse("-0,0001") < Financial());
}

// Arredonda sends an exact half to the even neighbour: 1,2350 becomes 1,24 but 1,2250 becomes
// 1,22. Anything above the half goes up, as 1,2251 does to 1,23. The negative rows are only cut,
// so -1,2390 gives -1,23. With four or more places the value stays as it is.
TEST(FinancialTest, ArredondaAndTrunca) {
  const struct {
    const char* value;
    unsigned casas;
    const char* rounded;
    const char* truncated;
  } cases[] = {
      {"1,2350", 2, "12400", "12300"},
      {"1,2250", 2, "12200", "12200"},
      {"1,2251", 2, "12300", "12200"},
      {"1,2249", 2, "12200", "12200"},
      {"-1,2390", 2, "-12300", "-12300"},
      {"0,0050", 2, "0", "0"},
      {"0,0150", 2, "200", "100"},
      {"0,0250", 2, "200", "200"},
      {"-0,0150", 2, "-100", "-100"},
      {"12,3456", 2, "123500", "123400"},
      {"-12,3456", 2, "-123400", "-123400"},
      {"2,5", 0, "20000", "20000"},
      {"3,5", 0, "40000", "30000"},
      {"0,00049", 3, "0", "0"},
      {"0,0005", 3, "0", "0"},
      {"0,0015", 3, "20", "10"},
      {"1,2345", 4, "12345", "12345"},
      {"1,2345", 5, "12345", "12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " casas " + std::to_string(c.casas));
    Financial r = Parse(c.value);
    EXPECT_EQ(c.rounded, Raw(r.Arredonda(c.casas)));
    // The rounding changes the object itself besides returning the result, so a caller that needs
    // the old amount must copy it first.
    EXPECT_EQ(c.rounded, Raw(r));
    Financial t = Parse(c.value);
    EXPECT_EQ(c.truncated, Raw(t.Trunca(c.casas)));
  }
}

TEST(FinancialTest, DoubleConstructorMultipliesByTenFourTimes) {
  EXPECT_EQ("0", Raw(Financial(0.0)));
  EXPECT_EQ("1800", Raw(Financial(0.18)));
  EXPECT_EQ("-35000", Raw(Financial(-3.5)));
  // 0.0657 * 10 * 10 * 10 * 10 is 656.999...; a single * 10000 would be 657.
  EXPECT_EQ("656", Raw(Financial(0.0657)));
  EXPECT_EQ("0", Raw(Financial(-0.00001)));
  // These two are the ends of the range that converts exactly: raw 2^32 - 1 above and -2^32 below.
  // The next test goes past them.
  EXPECT_EQ("4294967295", Raw(Financial(429496.7295)));
  EXPECT_EQ("-4294967296", Raw(Financial(-429496.7296)));
}

// Past that range the result wraps and is not clamped: 5000000000 - 4294967296 leaves 705032704.
// The sign survives only in the two upper words. Infinity below zero gives a low word of zero
// under that sign, and NaN gives plain zero.
TEST(FinancialTest, DoubleConstructorKeepsThirtyTwoBitsOutOfRange) {
  // 5e9: the low 32 bits, upper words zero.
  EXPECT_EQ(BigInt(705032704u, 0u, 0u), Financial(500000.0).nr);
  // -5e9: the low 32 bits, upper words all ones.
  EXPECT_EQ(BigInt(3589934592u, ~0u, ~0u), Financial(-500000.0).nr);
  EXPECT_EQ(BigInt(0u, 0u, 0u), Financial(1e30).nr);
  EXPECT_EQ(BigInt(0u, ~0u, ~0u),
            Financial(-std::numeric_limits<double>::infinity()).nr);
  EXPECT_EQ(BigInt(), Financial(std::numeric_limits<double>::quiet_NaN()).nr);
}

// The number in each name counts all digits including the two decimals: fin18Dig has 16 before the
// comma and 2 after it.
TEST(FinancialTest, ModelLimits) {
  char buf[40];
  EXPECT_STREQ("9.999.999.999.999.999,99", fin18Dig.ToString(buf, 40));
  EXPECT_STREQ("999.999.999.999,99", fin14Dig.ToString(buf, 40));
  EXPECT_STREQ("99.999.999.999,99", fin13Dig.ToString(buf, 40));
  EXPECT_TRUE(fin13Dig < fin14Dig);
  EXPECT_TRUE(fin14Dig < fin18Dig);
}

// The text form carries two decimals, so -1234567,8999 is written as -1.234.567,89 and read back
// as raw -12345678900; the last 0,0099 is lost.
TEST(FinancialTest, ComponentRecordRoundTripKeepsTwoDecimals) {
  char buf[40];
  const Financial f = Parse("-1234567,8999");
  EXPECT_EQ("-12345678900", Raw(Parse(f.ToString(buf, sizeof(buf)))));
}

}  // namespace
