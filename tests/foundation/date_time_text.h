// A moment as the firmware prints it with its date and time,
// "dd/mm/yyyy hh:mm:ss".
#ifndef VELQARA_TESTS_FOUNDATION_DATE_TIME_TEXT_H_
#define VELQARA_TESTS_FOUNDATION_DATE_TIME_TEXT_H_

#include <string>

#include "foundation/rtc_time.h"

namespace velqara_test {

inline std::string DateTimeText(const RtcAbsoluteTime& t) {
  char buf[32];
  return t.ToStrDateTime(buf);
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FOUNDATION_DATE_TIME_TEXT_H_
