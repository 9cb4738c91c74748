/*
 * Checks a decimal counter whose width in digits sets its maximum: how it steps, how it takes a
 * value, and how it is saved to and loaded from a text part. CounterAt supplies counters of a
 * given width and value for the stepping, setting and saving cases, while PartReader and RoundTrip
 * drive the loading ones. The maximum follows the width when the width is set, but is taken as
 * written on load.
 */
#include "fiscaldata/contador.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fiscaldata/fd_record.h"

namespace {

using velqara::test::PartReader;
using velqara::test::RoundTrip;
using velqara::test::SavedPart;

// The width goes first, because setting a value clamps it to the maximum then in force. In the
// other order 999999999 would be cut to the fresh counter's 999999.
Contador CounterAt(int width, uint32_t value) {
  Contador c;
  c.Setm_nSize(width);
  c.Setm_nValue(value);
  return c;
}

TEST(ContadorTest, FreshCounterHasWidthSixAndValueZero) {
  Contador c;
  EXPECT_EQ(6, c.Getm_nSize());
  EXPECT_EQ(999999u, c.Getm_nMaxValue());
  EXPECT_EQ(0, c.Getm_nValue());
  EXPECT_EQ(0, c.Getm_bRedutivel());
  EXPECT_EQ(ALPHANUMERIC, c.Getm_Format());
}

struct StepCase {
  const char* name;
  int width;
  uint32_t start;
  int increment;  // added when >= 0 ...
  int decrement;  // ... else this is subtracted
  int expected;
};

// Stepping past the maximum skips zero: 999998 + 3 goes through 999999 and 1 to 2.
TEST(ContadorTest, IncrementWrapsToOneAndDecrementStopsAtZero) {
  const StepCase cases[] = {
      {"COO all nines + 1", 9, 999999999u, 1, 0, 1},
      {"COO all nines + 2", 9, 999999999u, 2, 0, 2},
      {"CRZ all nines + 1", 4, 9999u, 1, 0, 1},
      {"CRO all nines + 1", 3, 999u, 1, 0, 1},
      {"six digits 999998 + 3", 6, 999998u, 3, 0, 2},
      {"six digits all nines + 1", 6, 999999u, 1, 0, 1},
      {"below the maximum", 4, 9998u, 1, 0, 9999},
      {"5 - 7", 6, 5u, -1, 7, 0},
      {"5 - 5", 6, 5u, -1, 5, 0},
      {"5 - 4", 6, 5u, -1, 4, 1},
      {"0 - 1", 6, 0u, -1, 1, 0},
  };
  for (const StepCase& t : cases) {
    Contador c = CounterAt(t.width, t.start);
    if (t.increment >= 0) {
      c.Increment(t.increment);
    } else {
      c.Decrement(t.decrement);
    }
    EXPECT_EQ(t.expected, c.Getm_nValue()) << t.name;
  }
}

TEST(ContadorTest, SettingAboveTheMaximumStoresTheMaximum) {
  const struct {
    int width;
    uint32_t value;
    int expected;
  } cases[] = {
      {4, 12000u, 9999},
      {9, 4000000000u, 999999999},
      {3, 999u, 999},
      {6, 42u, 42},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(t.expected, CounterAt(t.width, t.value).Getm_nValue())
        << t.width << " digits, " << t.value;
  }
}

// Narrowing to four digits lowers the maximum but leaves the larger value in place; clamping
// belongs to setting a value.
TEST(ContadorTest, WidthChangeKeepsTheValue) {
  Contador c = CounterAt(9, 123456789u);
  c.Setm_nSize(4);
  EXPECT_EQ(9999u, c.Getm_nMaxValue());
  EXPECT_EQ(123456789, c.Getm_nValue());
}

TEST(ContadorTest, SavesItsPart) {
  // After the identifier 8 and a 1 come the reducible flag, width, maximum, value and format.
  EXPECT_EQ("8|1|0|9|999999999|1234|0|", SavedPart(CounterAt(9, 1234u)));
}

TEST(ContadorTest, LoadTakesTheFieldsAsWritten) {
  // The maximum is not recomputed from the width on load.
  PartReader reader("8|1|1|4|500|321|1|");
  Contador c;
  ASSERT_EQ(1, c.Load(reader.record()));
  EXPECT_EQ(1, c.Getm_bRedutivel());
  EXPECT_EQ(4, c.Getm_nSize());
  EXPECT_EQ(500u, c.Getm_nMaxValue());
  EXPECT_EQ(321, c.Getm_nValue());
  EXPECT_EQ(NUMERIC, c.Getm_Format());

  Contador copy;
  ASSERT_EQ(1, RoundTrip(c, &copy));
  // Comparing the bytes also covers whatever has no getter.
  EXPECT_EQ(0, std::memcmp(&c, &copy, sizeof(Contador)));
}

TEST(ContadorTest, LoadRefusesAnotherIdentifierAndKeepsTheCounter) {
  PartReader reader("7|1|0|4|9999|12|0|");
  Contador c = CounterAt(4, 77u);
  EXPECT_EQ(0, c.Load(reader.record()));
  EXPECT_EQ(77, c.Getm_nValue());
  EXPECT_EQ(4, c.Getm_nSize());
}

TEST(ContadorTest, DamagedMaximumOfZeroDoesNotDivideByZero) {
  PartReader reader("8|1|0|0|0|0|0|");
  Contador c;
  ASSERT_EQ(1, c.Load(reader.record()));
  c.Increment(1);
  EXPECT_EQ(0, c.Getm_nValue());
}

}  // namespace
