// The wait for the tax authority's RTD data after a Z reduction that asked
// for its transfer, on the live printer.
//
// One instance, behind getInstance(). The live Z reduction starts a wait
// for its CRZ, the RTD command stops it, and the command executor's idle
// loop calls tickSecond(), which writes one JSON line per newly elapsed
// second to the device "etp1" (when sending is on) and ends the wait once
// the programmed time-out has elapsed. The wait record survives in the
// process (it stands for the printer's non-volatile record). Nothing on the
// library's road calls it. No operation fails; a device that cannot be
// opened loses that second's line. Not thread-safe: the executor's thread
// is its only caller.
#ifndef VELQARA_LIVE_SERVICES_WAITING_RTD_COMMAND_H_
#define VELQARA_LIVE_SERVICES_WAITING_RTD_COMMAND_H_

#include <stdint.h>

#include "foundation/rtc_time.h"
#include "foundation/vyr_object.h"

class FiscalDataController;

// The wait record.
struct WaitingRtdCommandNvram {
  WaitingRtdCommandNvram() { rtdTimestamp = RtcAbsoluteTime(); }

  uint32_t active;  // kWaitingRtdActive while a wait runs
  RtcAbsoluteTime rtdTimestamp;
  int32_t crz;
  int32_t version;
  int32_t canSend;
};

constexpr uint32_t kWaitingRtdActive = 0x00AC1173u;

// How the wait reaches the device "etp1": the Board's `rtd_device`
// (platform/devices/board.h), the platform's device calls by default.
struct RtdDeviceOps {
  int (*open)(const char* path, unsigned access);
  int (*write)(int handle, const void* buf, unsigned len, unsigned offset);
  int (*close)(int handle);
};

class WaitingRtdCommand : public VyrObject {
 public:
  static WaitingRtdCommand* getInstance();
  virtual ~WaitingRtdCommand();

  // Starts a wait for `crz` unless one is running (which then keeps its
  // start, CRZ and flag); always 0.
  int startCount(int crz, int canSend);
  // Ends the wait.
  void stopCount();
  // Advances the wait: see the file comment.
  void tickSecond();

  static uint32_t getTimeoutRtdSeconds();
  static void setTimeoutRtdSeconds(uint32_t a_Seconds);
  // The time-out of the last tax-authority register in the fiscal memory,
  // or its default (60 s) when there is none.
  static void loadRtdFromMf(FiscalDataController* FDController);

  // 1 while a wait runs; the CRZ of the last wait started.
  int IsActive() const { return d.active == kWaitingRtdActive ? 1 : 0; }
  int GetCrz() const { return d.crz; }

 private:
  WaitingRtdCommand() = default;

  RtcRelativeTime last;
  static WaitingRtdCommandNvram d;
  static uint32_t TIMEOUT_RTD_SECONDS;
};

#endif  // VELQARA_LIVE_SERVICES_WAITING_RTD_COMMAND_H_
