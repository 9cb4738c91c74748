// The clock's time a number of seconds after its epoch, for the model's
// stamps.
#ifndef VELQARA_TESTS_FISCALDATA_RTC_SECONDS_H_
#define VELQARA_TESTS_FISCALDATA_RTC_SECONDS_H_

#include <stdint.h>

#include "foundation/rtc_time.h"

namespace velqara_test {

inline RtcAbsoluteTime At(uint32_t seconds) {
  RtcAbsoluteTime t;
  t = seconds;
  return t;
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCALDATA_RTC_SECONDS_H_
