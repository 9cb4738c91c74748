// The journal logger's threads never run inside the library: every wrapper
// must answer -19 at once and write nothing.
#include "storage/logger_service.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/rtc_time.h"

namespace {

TEST(LoggerServiceWrappers, AnswerServiceAbsentWithoutTheThreads) {
  const unsigned char payload[4] = {1, 2, 3, 4};
  char path[256];
  std::memset(path, 'x', sizeof(path));
  FileHeader header;
  TIME now;
  std::memset(&now, 0, sizeof(now));

  const int answers[] = {
      InitLogger(),
      CreateLogFile(&now, 1, &header, 1),
      CloseLogFile(),
      LogEvent(sizeof(payload), payload),
      LogEventWithTimes(1, 2, sizeof(payload), payload),
      LogFiscalData(3, "a|b"),
      IsLoggerReady(),
      GetLoggerCRZ(),
      GetLoggerFullPath(path),
      GetMFDFreeSpace(),
      OpenReadFile("2014/03/15030123.REZ"),
      VyrReadFile(0, nullptr, 0),
      CloseReadFile(0),
      SetLoggerReadError(LOGGER_READ_ERROR),
  };
  for (size_t i = 0; i < sizeof(answers) / sizeof(answers[0]); ++i) {
    EXPECT_EQ(-19, answers[i]) << "wrapper #" << i;
  }
  // Nothing was written into the caller's buffer.
  EXPECT_EQ('x', path[0]);
}

TEST(LoggerServiceWrappers, TheJournalsNewestTimeReadsAsAMomentPast2038) {
  // The answer carries the moment's 32 bits: from 2038 on it is negative;
  // the service's codes are no moment.
  const struct {
    int answer;
    uint32_t moment;
  } cases[] = {
      {0, 0u},
      {1000000000, 1000000000u},
      {static_cast<int>(0x80000000u), 0x80000000u},  // 19/01/2038 03:14:08
      {static_cast<int>(kRtcMaxTime), kRtcMaxTime},   // 31/12/2099 23:59:59
      {static_cast<int>(kRtcMaxTime + 1u), 0u},
      {-19, 0u},
      {-12, 0u},
      {-1, 0u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.moment, LastLogMoment(c.answer)) << c.answer;
  }
}

}  // namespace
