// TimeManagerCcdRg: the two-minute watch over an open credit/debit voucher,
// reversal voucher or management report, after which the printer closes the
// document by itself.
//
// The watch holds the document's start (seconds of an RtcAbsoluteTime, 0
// when stopped). The clocks it compares against are the platform clock when
// that answers, and otherwise the library's injectable clock (local time,
// as RtcAbsoluteTime counts it); tests fix the time through
// foundation/clock.h. All arithmetic on milliseconds is 32-bit and wraps,
// as on the printer, so the answers do not depend on the word size.
// A plain value, copied byte for byte with the fiscal data model; not part
// of the fiscal-data snapshot.
#ifndef VELQARA_FISCALDATA_TIME_MANAGER_CCD_RG_H_
#define VELQARA_FISCALDATA_TIME_MANAGER_CCD_RG_H_

#include <stdint.h>

#include <type_traits>

#include "foundation/rtc_time.h"

class TimeManagerCcdRg {
 public:
  static constexpr int32_t maxTimeOpenedMillis = 120000;

  TimeManagerCcdRg() : startTime(0) {}

  // Starts the watch at a_dtStart (the moment's seconds in 32 bits);
  // returns 0.
  int markTimeStamp(int32_t a_dtStart) {
    startTime = a_dtStart;
    return 0;
  }
  void stopCheck() { startTime = 0; }
  int32_t getStartTime() const { return startTime; }

  // Seconds and milliseconds (seconds * 1000 + milliseconds, wrapping in 32
  // bits) of the watch's clock.
  static uint32_t currentTimeSeconds();
  static uint32_t currentTimeMillis();

  // Whether a start value is a running watch: not 0 (stopped) and a moment
  // the clock can hold (up to the end of 2099; a moment from 2038 on is kept
  // in the start's 32 bits as a negative number).
  static bool IsRunning(int32_t start) {
    return start != 0 && static_cast<uint32_t>(start) <= kRtcMaxTime;
  }

  // 0 when stopped (IsRunning); otherwise 1 when more than 120000
  // ms have passed since the start (the difference taken in wrapping 32-bit
  // arithmetic and read as signed), else 0.
  int checkTimeForCancelCcdRg() const;

 private:
  int32_t startTime;
};

static_assert(std::is_trivially_copyable<TimeManagerCcdRg>::value,
              "TimeManagerCcdRg is copied byte for byte");

#endif  // VELQARA_FISCALDATA_TIME_MANAGER_CCD_RG_H_
