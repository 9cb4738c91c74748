// A programmed printer's day run live on the logger's threads: each command
// dispatched from its frame, checked, given its fiscal effect, signed when
// asked and journaled by its own Log(), which opens a period's file (with
// the model's snapshot) when none is open.
//
// OpenPeriod writes a bare period's file straight through the logger.
//
// RunLiveStep and OpenPeriod must run on a registered kernel thread (RunOnKernelThread);
// the journal volume, the fiscal memory and the controller are the caller's.
#ifndef VELQARA_TESTS_LOGGER_THREADS_LIVE_DAY_H_
#define VELQARA_TESTS_LOGGER_THREADS_LIVE_DAY_H_

#include <stdint.h>

#include <string>

#include "commands/command.h"
#include "commands/replay_buffer.h"
#include "foundation/rtc_time.h"

class FiscalDataController;

namespace velqara_test {

// Starts the logger's threads (they start once per binary: a later call
// finds them running) and, with `buffers`, the buffer manager and its
// non-volatile buffers. Records a test failure when they cannot start.
void StartLoggerThreads(bool buffers = true);

// One command of the day.
struct DayStep {
  int code;
  std::string parameters;
  int version;
  bool signed_document;
};

// Gives the command the frame it was dispatched from, as received.
void GiveReceivedFrame(Command* command, int code, const std::string& parameters);

// Runs the step live at `start` in `slot`; the command (still in the slot,
// not yet freed), or null with a test failure recorded.
Command* RunLiveStep(ReplayBuffer* slot, FiscalDataController* controller, const DayStep& step,
                     const RtcAbsoluteTime& start, const char* signature);

// 15 March 2014, 12:00 in the tests' time zone.
constexpr uint32_t kOpenTime = 1394895600;

// Closes the logger's open file, then creates the file of Z period crz,
// opened `days` days after kOpenTime with the header's COO `coo`, journals
// a snapshot when asked and leaves the file open; its path.
std::string OpenPeriod(int crz, bool snapshot, int days = -1, uint32_t coo = 1);

// The last part of a path: a file's path reads in another form once the
// logger has closed it, so files are told apart by their names.
std::string FileName(const std::string& path);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_LOGGER_THREADS_LIVE_DAY_H_
