// The journal logger's service threads.
//
// "LoggerMonitor" owns the firmware's one journal writer, g_oLogger, and
// runs its operations for every other thread, one message at a time, so the
// writer is never entered by two threads. "LoggerErrorMonitor" raises,
// clears and answers the journal read error of the operating modes. Other
// code reaches them only through the wrappers of storage/logger_service.h
// (message codes and words there); an unknown code is answered -40.
//
// The firmware's start-up starts them once with StartLogMonitor; the
// library never does, so there every wrapper answers -19. Once started the
// threads run until the firmware's stop (StopLogMonitor) or the process ends.
#ifndef VELQARA_JOURNAL_VOLUME_LOGGER_MONITOR_H_
#define VELQARA_JOURNAL_VOLUME_LOGGER_MONITOR_H_

#include <stdint.h>

#include "journal_volume/logger.h"

// The firmware's journal writer; only "LoggerMonitor" uses it.
extern Logger g_oLogger;

// Creates "LoggerMonitor" (its argument g_oLogger), then
// "LoggerErrorMonitor", both priority 4 with a 0x10000-byte stack; the
// kernel's result for the second. -17 when they were started already.
int StartLogMonitor();
// Stops "LoggerErrorMonitor", then "LoggerMonitor", waiting for each to
// end; StartLogMonitor may start them again. 0, also when not running.
// Only the firmware's stop calls it.
int StopLogMonitor();

namespace velqara {

// The journal volume is reported as at most this many bytes (936 MiB).
const uint32_t kLoggerVolumeCap = 0x3A800000u;

// The free space the service answers for a volume of `total` bytes with
// `free_bytes` free: 0 once the bytes used (total - free, 32-bit) reach the
// cap; the cap less the bytes used on a larger volume; otherwise the free
// space itself.
uint32_t CappedFreeSpace(uint32_t free_bytes, uint32_t total);

}  // namespace velqara

#endif  // VELQARA_JOURNAL_VOLUME_LOGGER_MONITOR_H_
