#include "firmware/business_day.h"

#include <string.h>

#include "gtest/gtest.h"

namespace {

std::string Text(RtcAbsoluteTime t) {
  RtcCalendar cal;
  cal = t;
  char buf[20];
  return cal.DateAndTime(buf);
}

TEST(MonthlyReadingTest, RangeCoversTheStoredMonthWhole) {
  struct Case {
    const char* stored;
    const char* from;
    const char* to;
  } cases[] = {
      {"202402", "01/02/2024 00:00:01", "29/02/2024 23:59:59"},
      {"202302", "01/02/2023 00:00:01", "28/02/2023 23:59:59"},
      {"202312", "01/12/2023 00:00:01", "31/12/2023 23:59:59"},
      {"202404", "01/04/2024 00:00:01", "30/04/2024 23:59:59"},
  };
  for (const Case& c : cases) {
    unsigned char stored[8] = {};
    memcpy(stored, c.stored, 6);
    RtcAbsoluteTime from, to;
    ASSERT_EQ(1, MonthlyReadingRange(stored, &from, &to)) << c.stored;
    EXPECT_EQ(c.from, Text(from)) << c.stored;
    EXPECT_EQ(c.to, Text(to)) << c.stored;
  }
}

TEST(MonthlyReadingTest, TextsThatAreNoMonthGiveNoRange) {
  for (const char* bad : {"", "2024", "202413", "202400", "2024a2", "20240212"}) {
    unsigned char stored[8] = {};
    memcpy(stored, bad, strlen(bad));
    RtcAbsoluteTime from, to;
    from = 7ul;
    EXPECT_EQ(0, MonthlyReadingRange(stored, &from, &to)) << bad;
    EXPECT_EQ(7u, from.Seconds()) << bad;
  }
}

TEST(MonthlyReadingTest, LastMovementMonthAndItsChecksum) {
  memset(DataUltimoMvmto, 0, sizeof(DataUltimoMvmto));
  Update_DataUltimoMvmto_CS();
  EXPECT_EQ(0xFFFFFFFFu, DataUltimoMvmto_CS);

  RtcCalendar cal;
  cal.setDate(15, 0, 3, 2024);
  cal.setTime(0, 30, 12);
  RtcAbsoluteTime when;
  when = cal;
  SetDataUltimoMvmto(when);
  EXPECT_STREQ("202403", DataUltimoMvmto);
  EXPECT_EQ(0x12Au, DataUltimoMvmto_CS);
  EXPECT_EQ(1, Check_DataUltimoMvmto_CS());
  DataUltimoMvmto[5] = '4';
  EXPECT_EQ(0, Check_DataUltimoMvmto_CS());
  memset(DataUltimoMvmto, 0, sizeof(DataUltimoMvmto));
  Update_DataUltimoMvmto_CS();
}

}  // namespace
