/*
 * Reads one channel byte by byte and turns what it recognises into dispatched frames. Run repeats
 * Scan with a pause between; Scan picks a path by the first byte, and ScanFrame reads the header
 * and lets EscFiscoGetBuffer fetch the data and checksum. They all draw bytes from NextByte, whose
 * replay buffer and dry flag are reset by each Scan. Every frame is built in the same cmdData_
 * object, so the next one overwrites what the dispatcher was given.
 */
#include "commands/frame_scanner.h"

#include <string.h>

#include "commands/command_codes.h"
#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "platform/devices/serial_interface.h"
#include "protocol/host_frame.h"

namespace {

using host_frame::kENQ;
using host_frame::kSOH;
using host_frame::kSYN;
constexpr int kHeaderSize = host_frame::kControlBytes;

// Runs of the one-byte codes: 1-31, 35, 70-72, 80-86, 89-95, 98, 100-105,
// 147, 149, 150, 153, 154, 156, 157.
struct ByteRun {
  uint8_t first;
  uint8_t last;
};
const ByteRun kOneByteCodes[] = {{1, 31},    {35, 35},   {70, 72},   {80, 86},
                                 {89, 95},   {98, 98},   {100, 105}, {147, 147},
                                 {149, 150}, {153, 154}, {156, 157}};
// Extension bytes of the extended codes 256, 257, 268, 270, 271, 273, 274,
// 278, 279, 282, 285-287, 290-294, 296-300.
const ByteRun kExtensionBytes[] = {{0x01, 0x02}, {0x0D, 0x0D}, {0x0F, 0x10}, {0x12, 0x13},
                                   {0x17, 0x18}, {0x1B, 0x1B}, {0x1E, 0x20}, {0x23, 0x27},
                                   {0x29, 0x2D}};

template <size_t N>
bool InRuns(const ByteRun (&runs)[N], uint8_t value) {
  for (const ByteRun& run : runs) {
    if (value >= run.first && value <= run.last) return true;
  }
  return false;
}

// What the synthetic frames share.
void ClearSynthetic(CommandDataFisco* frame) {
  // The control bytes are left alone here: UnknownCommand keeps those already read, while the sync
  // and status builders clear them on their own.
  memset(frame->m_CmdBuffer, 0, sizeof(frame->m_CmdBuffer));
  frame->m_CmdLength = 0;
  frame->m_Checksum = 0;
  frame->m_Protocol = PROT_ESC_FISCO;
  // StandardInitCheck refuses a frame whose verdict is not 1, and a made-up frame has no received
  // checksum to test.
  frame->m_CmdIsOK = 1;
}

}  // namespace

bool IsScannedOneByteCode(uint8_t cmd) { return InRuns(kOneByteCodes, cmd); }

bool IsScannedExtensionByte(uint8_t ext) { return InRuns(kExtensionBytes, ext); }

CommandDataFisco* SynchronizeCommand(CommandDataFisco* commandFisco) {
  ClearSynthetic(commandFisco);
  memset(commandFisco->m_CtrlBuffer, 0, sizeof(commandFisco->m_CtrlBuffer));
  commandFisco->m_Cmd = CMD_SYNC;
  return commandFisco;
}

CommandDataFisco* StatusCommand(const uint8_t* txt, CommandDataFisco* commandFisco) {
  ClearSynthetic(commandFisco);
  memset(commandFisco->m_CtrlBuffer, 0, sizeof(commandFisco->m_CtrlBuffer));
  commandFisco->m_CtrlBuffer[0] = txt[0];
  commandFisco->m_CtrlBuffer[1] = txt[1];
  commandFisco->m_Cmd = CMD_STATUS;
  return commandFisco;
}

CommandDataFisco* UnknownCommand(CommandDataFisco* commandFisco) {
  ClearSynthetic(commandFisco);
  commandFisco->m_Cmd = CMD_UNKNOWN;
  return commandFisco;
}

FrameScanner::FrameScanner(CommandManager* cmdManager, CommandDataFisco* cmdData,
                           DispatchFunction dispatch)
    : cmdManager_(cmdManager),
      cmdData_(cmdData),
      dispatch_(dispatch != nullptr ? dispatch : &Dispatch),
      clock_(nullptr),
      again_(),
      again_count_(0),
      again_pos_(0),
      dry_(false) {
  cmdData_->m_CmdManager = cmdManager;
}

void FrameScanner::SetClock(ChannelClock* clock) {
  clock_ = clock;
}

bool FrameScanner::NextByte(uint8_t* byte) {
  // Replayed bytes come first and are served even though the input is dry, since the dry flag was
  // set while they were being collected.
  if (again_pos_ < again_count_) {
    *byte = again_[again_pos_++];
    return true;
  }
  if (dry_) return false;
  CSerialInterface* channel =
      cmdManager_ != nullptr ? cmdManager_->GetCommInterface(nullptr) : nullptr;
  if (channel != nullptr && channel->Receive(byte, 1) == 1) return true;
  // Stays set until the next Scan, so the rest of this pass does not wait on the channel again or
  // mix late bytes with replayed ones.
  dry_ = true;
  return false;
}

int FrameScanner::Scan() {
  dry_ = false;
  again_count_ = again_pos_ = 0;
  for (;;) {
    uint8_t byte = 0;
    if (!NextByte(&byte)) return 0;
    switch (byte) {
      case kSYN:
        dispatch_(SynchronizeCommand(cmdData_), nullptr);
        break;
      case kENQ: {
        uint8_t request[2] = {kENQ, 0};
        if (!NextByte(&request[1])) return 0;
        dispatch_(StatusCommand(request, cmdData_), nullptr);
        break;
      }
      case kSOH:
        if (!ScanFrame()) return 0;
        break;
      default:
        break;  // noise
    }
  }
}

bool FrameScanner::ScanFrame() {
  uint8_t header[kHeaderSize] = {kSOH};
  int got = 1;
  while (got < kHeaderSize && NextByte(&header[got])) ++got;
  if (got < kHeaderSize) {
    // Cut off: the SOH is dropped and what followed it is scanned again.
    // The input is dry, so these are the only bytes left to scan.
    again_count_ = got - 1;
    again_pos_ = 0;
    // With SOH, 5, SYN and then silence, got is 3 and two bytes are replayed: 5 is dropped as
    // noise and SYN dispatches a sync. At most four bytes are kept, and each further cut header
    // replays fewer, so this ends.
    memcpy(again_, header + 1, static_cast<size_t>(again_count_));
    return true;
  }
  const uint8_t code_byte = header[host_frame::kCode];
  const uint8_t extension = header[host_frame::kExtension];
  const bool known = code_byte != host_frame::kExtendedCode ? IsScannedOneByteCode(code_byte)
                                                            : IsScannedExtensionByte(extension);
  const int32_t code = known ? host_frame::DecodeCode(code_byte, extension) : -1;
  // Read even when the code is unknown, so that the frame's data and checksum are consumed instead
  // of being scanned as new transmissions.
  CommandDataFisco* frame = EscFiscoGetBuffer(header, cmdData_);
  if (frame == nullptr || code < 0) {
    dispatch_(UnknownCommand(cmdData_), nullptr);
    return false;
  }
  frame->m_Cmd = static_cast<EEscCmd>(code);
  frame->Validate();
  dispatch_(frame, nullptr);
  return true;
}

CommandDataFisco* FrameScanner::EscFiscoGetBuffer(const uint8_t* txt,
                                                  CommandDataFisco* commandFisco) {
  memset(commandFisco->m_CmdBuffer, 0, sizeof(commandFisco->m_CmdBuffer));
  memset(commandFisco->m_CtrlBuffer, 0, sizeof(commandFisco->m_CtrlBuffer));
  commandFisco->m_Protocol = PROT_ESC_FISCO;
  commandFisco->SetCommandLength(txt);
  // This length bounds the loop below. A declared 1030 reads 1024 data bytes, takes the next as
  // the checksum and leaves the other bytes to Scan.
  if (commandFisco->m_CmdLength > host_frame::kMaxParameters) {
    commandFisco->m_CmdLength = host_frame::kMaxParameters;
  }
  // Stored before the data is read, so a frame cut off later still carries its header.
  memcpy(commandFisco->m_CtrlBuffer, txt, kHeaderSize);
  for (uint32_t i = 0; i < commandFisco->m_CmdLength; ++i) {
    if (!NextByte(&commandFisco->m_CmdBuffer[i])) return nullptr;
  }
  if (!NextByte(&commandFisco->m_Checksum)) return nullptr;
  return commandFisco;
}

void FrameScanner::Run(const std::atomic<bool>* stop) {
  // Tested only between passes, so a Scan in progress is finished first.
  while (stop == nullptr || !stop->load()) {
    Scan();
    (clock_ != nullptr ? clock_ : DefaultChannelClock())->IdlePause(kIdlePauseMs);
  }
}
