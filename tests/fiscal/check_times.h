// Times for the check tables: noon of the check bench's day, and a time
// moved by a number of seconds (negative: back).
#ifndef VELQARA_TESTS_FISCAL_CHECK_TIMES_H_
#define VELQARA_TESTS_FISCAL_CHECK_TIMES_H_

#include "fiscal_check_fixture.h"
#include "foundation/rtc_time.h"

namespace velqara_test {

inline RtcAbsoluteTime Noon() { return CheckBench::At(12); }

inline RtcAbsoluteTime Plus(RtcAbsoluteTime t, long seconds) {
  RtcAbsoluteTime r;
  r = static_cast<unsigned long>(static_cast<long>(t.s) + seconds);
  return r;
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCAL_CHECK_TIMES_H_
