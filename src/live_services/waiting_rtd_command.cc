/*
 * Runs a timed wait driven by polling: startCount() records the start time, and each tickSecond()
 * compares it with the clock, reports a change and ends the wait at the limit. The record d and
 * the time-out are static, while the last elapsed time seen belongs to the instance.
 * loadRtdFromMf() should run before a wait is timed, because the time-out starts at 0.
 */
#include "live_services/waiting_rtd_command.h"

#include <stdio.h>
#include <string.h>

#include "commands/command.h"
#include "platform/devices/board.h"
#include "platform/devices/hardware.h"
#include "storage/mf_settings_registers.h"

namespace {

// The JSON text's version.
constexpr int32_t kJsonVersion = 1;
// The JSON line's buffer (at most 255 characters and the terminator).
constexpr int kJsonBufferSize = 256;
// Open mode of the tax authority's port.
constexpr unsigned kDeviceAccess = 3;

const RtdDeviceOps kPlatformDevice = {dev_open, dev_write, dev_close};

// Looks the table up at each use, so a change on the Board applies from the next line sent.
const RtdDeviceOps& DeviceOps() {
  const RtdDeviceOps* ops = velqara::CurrentBoard().rtd_device;
  return ops != nullptr ? *ops : kPlatformDevice;
}

}  // namespace

WaitingRtdCommandNvram WaitingRtdCommand::d;
uint32_t WaitingRtdCommand::TIMEOUT_RTD_SECONDS = 0;

WaitingRtdCommand* WaitingRtdCommand::getInstance() {
  static WaitingRtdCommand instance;
  return &instance;
}

WaitingRtdCommand::~WaitingRtdCommand() { last = 0; }

int WaitingRtdCommand::startCount(int crz, int canSend) {
  if (d.active == kWaitingRtdActive) return 0;
  d.canSend = canSend;
  d.version = kJsonVersion;
  d.crz = crz;
  d.rtdTimestamp.GetCurrentDateTime();
  d.active = kWaitingRtdActive;
  return 0;
}

void WaitingRtdCommand::stopCount() { d.active = 0; }

void WaitingRtdCommand::tickSecond() {
  if (d.active != kWaitingRtdActive) return;
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  RtcRelativeTime elapsed = now - d.rtdTimestamp;
  // Ticks within the same second send nothing. If ticks are late, skipped seconds are not made up:
  // going from 3 to 6 sends one line, with 6.
  if (elapsed.s != last.s) {
    last = elapsed;
    if (d.canSend != 0) {
      char text[kJsonBufferSize];
      // The field "timeout" carries the seconds elapsed so far, not those remaining.
      snprintf(text, sizeof(text),
               "{\"class\":\"corvella.model.CrzModel\",\"crz\":%d,\"timeout\":%d,\"version\":%d}",
               static_cast<int>(d.crz), static_cast<int>(last.s), static_cast<int>(d.version));
      const RtdDeviceOps& device_ops = DeviceOps();
      int handle = device_ops.open("etp1", kDeviceAccess);
      if (handle >= 0) {
        device_ops.write(handle, text, static_cast<unsigned>(strnlen(text, sizeof(text))), 1);
        device_ops.close(handle);
      }
    }
  }
  // Tested after sending, so with a limit of 60 the line for second 60 still goes out. A limit of
  // 0 ends the wait at its first tick.
  if (last.s >= TIMEOUT_RTD_SECONDS) d.active = 0;
}

uint32_t WaitingRtdCommand::getTimeoutRtdSeconds() { return TIMEOUT_RTD_SECONDS; }

void WaitingRtdCommand::setTimeoutRtdSeconds(uint32_t a_Seconds) { TIMEOUT_RTD_SECONDS = a_Seconds; }

void WaitingRtdCommand::loadRtdFromMf(FiscalDataController* FDController) {
  MFFisco fisco;
  Command::loadFiscoContentFromMf(fisco, FDController);
  setTimeoutRtdSeconds(static_cast<uint32_t>(fisco.getTimeoutToSendRtdSecs()));
}
