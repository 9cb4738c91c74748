// Money and moments written as the tests read them.
#ifndef VELQARA_TESTS_FOUNDATION_FISCAL_VALUES_H_
#define VELQARA_TESTS_FOUNDATION_FISCAL_VALUES_H_

#include "foundation/financial.h"
#include "foundation/rtc_time.h"

// "12,50" as money.
inline Financial Money(const char* text) {
  Financial value;
  value = text;
  return value;
}

inline RtcAbsoluteTime Moment(unsigned long seconds) {
  RtcAbsoluteTime t;
  t = seconds;
  return t;
}

#endif  // VELQARA_TESTS_FOUNDATION_FISCAL_VALUES_H_
