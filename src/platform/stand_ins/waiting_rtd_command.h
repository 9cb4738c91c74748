// The library's stand-in for the firmware service that waits for the tax
// authority's RTD data after a Z reduction, until that service exists.
//
// One instance, behind getInstance(). The live Z reduction starts a wait
// for its CRZ and the RTD command stops it; the stand-in only remembers
// whether a wait runs and for which CRZ (it sends nothing and never times
// out). Nothing on the library's road calls it.
#ifndef VELQARA_PLATFORM_STAND_INS_WAITING_RTD_COMMAND_H_
#define VELQARA_PLATFORM_STAND_INS_WAITING_RTD_COMMAND_H_

class WaitingRtdCommand {
 public:
  static WaitingRtdCommand* getInstance();

  // Starts a wait for `crz` unless one is running; always 0.
  int startCount(int crz, int canSend);
  // Ends the wait.
  void stopCount();

  // 1 while a wait runs; the CRZ it waits for (0 when none ever started).
  int IsActive() const { return active_; }
  int GetCrz() const { return crz_; }

 private:
  WaitingRtdCommand() = default;

  int active_ = 0;
  int crz_ = 0;
  int can_send_ = 0;
};

#endif  // VELQARA_PLATFORM_STAND_INS_WAITING_RTD_COMMAND_H_
