// The printer's board: the devices the firmware reaches through the
// platform (crypto chip, print mechanism, mailboxes, failure and power
// lines, keyboard, the two flash chips, the file systems, the serial
// channels' clock, the clock-setting calls, the tax authority's port and
// what the signed footer names), gathered in one struct and installed once.
//
// Every field may be null; a null field is the platform's own answer for
// that device (device_stubs.h and the headers named below say which: inert,
// fail-closed or "nothing fitted"), so the all-null Board, in force until a
// host installs another, is the library's. The library never installs one:
// the printer simulator, the tools and the test fixtures do.
//
//   InstallBoard(board)  makes *board the board from now on and answers the
//                        one it replaces (null when the defaults were in
//                        force); InstallBoard(nullptr) puts the defaults
//                        back. The Board and the tables and devices it
//                        points to must stay alive and unchanged while it
//                        is installed.
//   CurrentBoard()       the Board in force (the all-null one by default).
//
// To change one device, copy CurrentBoard(), change the copy and install it
// (platform/host/host_board.h keeps that pattern in one scope). Installing
// and reading are thread-safe.
//
// The device tables of the platform are declared in device_stubs.h; the
// calls of the higher layers' devices (the live clock setting, the tax
// authority's port and notice, the footer's identity) are pointers to structs that
// their own headers declare, forward-declared here, so that this header
// includes nothing above the platform.
#ifndef VELQARA_PLATFORM_DEVICES_BOARD_H_
#define VELQARA_PLATFORM_DEVICES_BOARD_H_

#include <stdint.h>

#include "platform/devices/hardware.h"

class ChannelClock;              // platform/devices/serial_interface.h
struct SignatureFooterIdentity;  // platform/services/signature.h
struct LiveClockOps;             // mode_manager/live_clock.h
struct RtdDeviceOps;             // live_services/waiting_rtd_command.h
class JsonSender;                // documents/reduction_z_notice.h

namespace velqara {

class FatfsBackend;  // platform/devices/fatfs_backend.h
class MffsBackend;   // platform/devices/mffs_backend.h

struct Board {
  const CRYPTOCHIP_OPS* cryptochip;   // null: the fail-closed chip
  const MECHANISM_OPS* mechanism;     // null: nothing printed or cut
  const MAILBOX_OPS* mailbox;         // null: inert mailboxes
  const HARDWARE_FAIL_OPS* hardware_fail;  // null: no failure recorded
  uint32_t (*hardware_ok)(void);      // capability bits; null: none
  const POWER_FAIL_OPS* power_fail;   // null: checkpoints do nothing
  const KEYBOARD_OPS* keyboard;       // null: no key is ever pressed
  const SERIAL_FLASH_OPS* serial_flash;         // "spiflash0"; null: none
  const SERIAL_FLASH_OPS* fiscal_memory_flash;  // "mfflash0"; null: none
  // The journal's file system; null: the inert answers. Installing a
  // different one begins a new generation (FatfsBackendGeneration).
  FatfsBackend* fatfs;
  // The fiscal-memory image's file system; null: the read-only image. A
  // mounted volume keeps the one it was mounted with until it is stopped.
  MffsBackend* mffs;
  // The clock that channels and scanners made from now on take; null: the
  // host's monotonic clock and the platform's Sleep.
  ChannelClock* channel_clock;
  // The calls through which the live road sets the printer's clock; null:
  // the platform's (SetTime, bridge_command, ClearFailDateRTC).
  const LiveClockOps* live_clock;
  // How the wait for the tax authority reaches its port "etp1"; null: the
  // platform's dev_open, dev_write and dev_close.
  const RtdDeviceOps* rtd_device;
  // Where a live Z report sends its notice to the tax authority; null: a
  // JsonSender of its own on "etp1".
  JsonSender* reduction_notice;
  // The restart a successful copy of a basic-software image asks for; null:
  // the thread "RebootThread" (firmware/usb_upload.h), which asks the board
  // controller for it and waits.
  void (*restart_after_upload)();
  // Fills what the signed footer names; null: the live model's records
  // (SignatureFooterIdentityFromLiveModel).
  void (*footer_identity)(SignatureFooterIdentity* out);
  // The memory of the buffers (AllocatePrnBuffer, platform/devices/prn_buffer.h):
  // a request of more than this many data bytes answers null, as when the
  // memory runs out. 0: no limit but the host's.
  unsigned prn_buffer_limit;
};

const Board* InstallBoard(const Board* board);
const Board& CurrentBoard();

// The generation of the Board's file system: changes whenever an install
// puts in a different `fatfs` (files opened under an earlier one are gone,
// as after a restart).
uint32_t FatfsBackendGeneration();

}  // namespace velqara

#endif  // VELQARA_PLATFORM_DEVICES_BOARD_H_
