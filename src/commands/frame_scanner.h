// FrameScanner: turns the byte stream of one command interface into command
// frames and hands each to the dispatcher.
//
// Three host transmissions are recognised (their bytes:
// protocol/host_frame.h): SYN, ENQ with the package number it asks for, and
// SOH frames of a six-byte header, LEN data bytes and a checksum. Outside a frame every other byte is
// dropped, one at a time, which is how the scanner finds the next frame
// after noise. Once SOH and five more bytes arrived the header is taken
// whatever its values; the declared length (at most 1024 is read, the next
// byte is the checksum) decides how much follows. A header cut off by
// silence loses its SOH and the bytes after it are scanned again; a frame
// whose data or checksum is cut off goes out as CMD_UNKNOWN with its header.
//
// Input comes one byte per receive from the manager's channel; a receive
// that brings nothing (the channel's time-out, or an error) ends the input
// of this Scan: the bytes already taken are scanned to the end and Scan
// returns 0. No input sequence makes it fail or grow.
//
// Ownership: the scanner uses, but does not own, the manager and the
// frame; the frame is the interface's one frame object, reused for every
// frame. Threads: one scanner per interface thread; the dispatcher runs on
// that thread, so a frame is complete and stable while it is dispatched.
#ifndef VELQARA_COMMANDS_FRAME_SCANNER_H_
#define VELQARA_COMMANDS_FRAME_SCANNER_H_

#include <stdint.h>

#include <atomic>

#include "commands/command_data.h"
#include "protocol/host_frame.h"

class ChannelClock;
class Command;
class CommandManager;

// The one-byte and extended (0xFF plus extension byte) codes the scanner
// hands over as themselves; every other header becomes CMD_UNKNOWN.
bool IsScannedOneByteCode(uint8_t cmd);
bool IsScannedExtensionByte(uint8_t ext);

// The frames the scanner makes up itself. Each clears the command buffer,
// sets length 0, checksum 0, PROT_ESC_FISCO and a passed checksum, and
// returns the frame.
// CMD_SYNC with zero control bytes.
CommandDataFisco* SynchronizeCommand(CommandDataFisco* commandFisco);
// CMD_STATUS with the control bytes ENQ, spr, then zeros.
CommandDataFisco* StatusCommand(const uint8_t* txt, CommandDataFisco* commandFisco);
// CMD_UNKNOWN keeping the control bytes as read.
CommandDataFisco* UnknownCommand(CommandDataFisco* commandFisco);

class FrameScanner {
 public:
  typedef void (*DispatchFunction)(CommandDataFisco* cmd_data, Command* cmdDst);

  // Scans the channel of `cmdManager` into `cmdData` (whose manager it sets)
  // and hands frames to `dispatch` with no destination (the dispatcher by
  // default).
  FrameScanner(CommandManager* cmdManager, CommandDataFisco* cmdData,
               DispatchFunction dispatch = nullptr);
  FrameScanner(const FrameScanner&) = delete;
  FrameScanner& operator=(const FrameScanner&) = delete;

  // Scans and dispatches until the input runs dry or a frame is cut off or
  // unknown; 0 in every case.
  int Scan();

  // The interpreter's loop: Scan, the clock's idle pause of kIdlePauseMs,
  // again, until `stop` (null: never) reads true. Whoever sets `stop` wakes
  // the clock's idle pause (ChannelClock::WakeIdle).
  void Run(const std::atomic<bool>* stop);

  // The clock of Run's pause; null restores the default (the one installed
  // at each pause). Not owned.
  void SetClock(ChannelClock* clock);

  static constexpr unsigned kIdlePauseMs = 10;

 private:
  // The next byte: a byte to scan again, else one from the channel until
  // the input ran dry. False at end of input.
  bool NextByte(uint8_t* byte);
  // After SOH: the rest of the header, then the frame. False when Scan must
  // return.
  bool ScanFrame();
  // Reads the data and checksum of a frame whose header is `txt` into the
  // frame; null when the input runs dry first.
  CommandDataFisco* EscFiscoGetBuffer(const uint8_t* txt, CommandDataFisco* commandFisco);

  CommandManager* cmdManager_;
  CommandDataFisco* cmdData_;
  DispatchFunction dispatch_;
  ChannelClock* clock_;  // null: the default
  uint8_t again_[host_frame::kControlBytes];  // bytes of a cut header to scan again
  int again_count_;
  int again_pos_;
  bool dry_;  // a receive brought nothing during this Scan
};

#endif  // VELQARA_COMMANDS_FRAME_SCANNER_H_
