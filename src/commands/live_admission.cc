// The live road of the dispatcher: the admission of host frames into the
// command queues and the requests answered at once.
#include <string.h>

#include <cstddef>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/reply_protocol.h"
#include "platform/services/buffer_manager.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"
#include "protocol/host_frame.h"

FiscalDataController* g_pFDController = nullptr;

namespace {

// A frame the printer refuses outright: its checksum or control data.
bool IsFrameFault(EErrorType error) {
  return error == ERR_PRT_CHECKSUM_INVALIDO || error == ERR_PRT_CONTROLE_INVALIDO;
}

// Either interface still has a command to run, or the executor has not
// bound the live model a reply reads yet (still starting).
bool BusyOrStarting() {
  CMutexLock busy_lock(&mutexIsBusy);
  CommandLock lock;
  return cmdFiscoManager.IsBusyLocked() || cmdPafManager.IsBusyLocked() ||
         g_pFDController == nullptr;
}

// The frame exactly as received (control bytes, parameters, checksum) into
// `out` (room for host_frame::kMaxFrameSize bytes); its length.
int FrameBytes(const CommandDataFisco* cmd_data, BYTE* out) {
  uint32_t length = cmd_data->m_CmdLength;
  if (length > host_frame::kMaxParameters) length = host_frame::kMaxParameters;
  memcpy(out, cmd_data->m_CtrlBuffer, host_frame::kControlBytes);
  memcpy(out + host_frame::kControlBytes, cmd_data->m_CmdBuffer, length);
  out[host_frame::kControlBytes + length] = cmd_data->m_Checksum;
  return static_cast<int>(length + host_frame::kFraming);
}

// The frame in a buffer of the non-volatile pool; null when the pool gives
// none.
PRN_BUFFER* CopyRawFrame(const BYTE* frame, int length) {
  int err = 0;
  PRN_BUFFER* raw = GetNvramBuffer(static_cast<unsigned>(length), &err);
  if (raw == nullptr || raw->m_Data == nullptr) return nullptr;
  memcpy(raw->m_Data, frame, static_cast<size_t>(length));
  raw->m_Length = static_cast<unsigned>(length);
  return raw;
}

// The frame is the one admitted last on this interface, sent again before
// a package of its reply went out: the host lost the ACK (or gave up
// waiting for it). The printer must still have it: queued or running, or
// its reply standing ready.
bool IsRetransmission(CommandManager* manager, const BYTE* frame, int length)
    REQUIRES(CmdManagerMutex) {
  ProtocoloRespostaFisco* reply = manager->GetReplyProtocol();
  if (!reply->HoldsFrame(frame, length)) return false;
  const int seq = frame[host_frame::kSequence];
  if (const Command* head = manager->cmdExecQueue.Head()) return (head->GetSequenceCmd() & 0xFF) == seq;
  return reply->GetState() == PRONTO && reply->GetBuffer()[reply_format::kSeq] == seq;
}

// Under the executor's lock: ACK, then the reply of the data-capture
// request (its error alone when its check failed, or when its reply built
// no package: the package of the previous command must never go out as
// this one's) in the reply slot, ready.
// The reply is built without the command lock (a reply reads the model and
// may ask other threads); the reply state around it is changed under it.
void AnswerDataCapture(Command* cmd, CommandManager* manager) {
  MainManagerGuard executor;
  cmd->ReplyACK();
  ProtocoloRespostaFisco* reply = manager->GetReplyProtocol();
  {
    CommandLock lock;
    reply->SetWaiting();
    // Its reply takes the place of the held frame's.
    reply->ReleaseFrame();
  }
  cmd->SetFDController(LiveFDController());
  if (cmd->IsValid() != 1 || cmd->FillReply(0) == 0) {
    cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), 0, 0, nullptr, 1);
  }
  manager->CopyToReply(cmd);
  {
    // Sealed ready: a seal before SetReady would leave the ready state
    // outside the areas' checksum.
    CommandLock lock;
    reply->SetReady();
    SealCommandAreasLocked(manager->GetInterfaceType());
  }
  cmd->Free();
}

// Queues a copy of the command with its raw frame, the reply set waiting,
// unless the frame was sent again, an interface is busy, the executor is
// starting, or a command (or the start) ended since the frame was judged (`released`, the count taken before its
// check): the mode and the day it was judged by may have moved with that
// command, and the host sends it again to be judged anew. Under the
// admission's lock and the command lock, so that these tests, the enqueue
// and its seal are one step for the executor.
enum class Admission { kQueued, kResent, kRefused };
Admission Enqueue(Command* cmd, CommandManager* manager, const BYTE* frame, int length,
                  uint32_t released, PRN_BUFFER** raw) {
  CMutexLock busy_lock(&mutexIsBusy);
  CommandLock lock;
  // Not queued again: the host's next poll gets the held frame's reply.
  if (IsRetransmission(manager, frame, length)) return Admission::kResent;
  if (cmdFiscoManager.IsBusyLocked() || cmdPafManager.IsBusyLocked() ||
      CommandManager::StartingLocked() || CommandManager::ReleasedCountLocked() != released) {
    return Admission::kRefused;
  }
  *raw = CopyRawFrame(frame, length);
  if (*raw == nullptr) return Admission::kRefused;
  cmd->SetCmdRAW(*raw);
  // Waiting before the command is in the queue, and inside the checksum:
  // the executor may run it and make its reply ready at once, and a later
  // SetWaiting would hide that reply behind WAK for ever.
  ProtocoloRespostaFisco* reply = manager->GetReplyProtocol();
  const EEstadoResposta before = reply->GetState();
  reply->SetWaiting();
  const bool queued = manager->AppendCmdToExecQueueLocked(cmd) == 1;
  if (queued) {
    reply->HoldFrame(frame, length);
    manager->SetJudgedAtLocked(released);
  } else {
    reply->CancelWaiting(before);
  }
  SealCommandAreasLocked(manager->GetInterfaceType());
  return queued ? Admission::kQueued : Admission::kRefused;
}

}  // namespace

FiscalDataController* LiveFDController() {
  CommandLock lock;
  return g_pFDController;
}

void SetLiveFDController(FiscalDataController* controller) {
  CommandLock lock;
  g_pFDController = controller;
}

void AdmitLiveCommand(Command* cmd, unsigned /*cmdSize*/, CommandDataFisco* cmd_data) {
  CommandManager* manager = cmd_data->m_CmdManager;
  // Taken before the frame is judged: see Enqueue.
  const uint32_t released = CommandManager::ReleasedCount();
  cmd->SetCmdManager(manager);
  cmd->SetExecutionFlags(1, 1, 1, 0, 1, 1);
  cmd->InitCheck(cmd_data);
  cmd->SetStatus(CMD_INIT_OK);
  cmd->SetInstanceType(IT_EXEC_NORMAL);
  if (manager == nullptr) return;
  if (IsFrameFault(cmd->GetError())) {
    cmd->ReplyNAK();
    return;
  }

  BYTE frame[host_frame::kMaxFrameSize];
  const int length = FrameBytes(cmd_data, frame);
  PRN_BUFFER* raw = nullptr;
  if (Enqueue(cmd, manager, frame, length, released, &raw) != Admission::kRefused) {
    cmd->ReplyACK();
    return;
  }
  // Busy, or no slot or buffer: nothing of the frame is kept.
  if (raw != nullptr) {
    cmd->SetCmdRAW(nullptr);
    ReleaseNvramBuffer(raw);
  }
  cmd->ReplyWAK();
}

bool JudgeAgain(Command* cmd, CommandManager* manager) {
  const PRN_BUFFER* raw = cmd->GetCmdRAW();
  if (raw == nullptr || raw->m_Data == nullptr || raw->m_Length < host_frame::kFraming ||
      raw->m_Length > host_frame::kMaxFrameSize) {
    return false;
  }
  const BYTE* bytes = reinterpret_cast<const BYTE*>(raw->m_Data);
  CommandDataFisco frame;
  memcpy(frame.m_CtrlBuffer, bytes, host_frame::kControlBytes);
  frame.m_CmdLength = raw->m_Length - host_frame::kFraming;
  memcpy(frame.m_CmdBuffer, bytes + host_frame::kControlBytes, frame.m_CmdLength);
  frame.m_Checksum = bytes[raw->m_Length - 1];
  frame.m_Cmd = frame.DecodeCommandCode();
  if (frame.m_Cmd != cmd->GetCmdType()) return false;
  frame.m_CmdManager = manager;
  frame.Validate();
  // Judged on a copy: its InitCheck rewrites the command field by field
  // (its sequence and code among them), while the scanner reads the queued
  // slot under the command lock. The verdict goes into the slot whole,
  // under that lock; the queue's link stays the queue's.
  alignas(std::max_align_t) BYTE storage[kCommandSlotSize];
  Command* judged = cmd->CopyInto(storage);
  judged->ForgetVerdict();
  judged->SetExecutionFlags(1, 1, 1, 0, 1, 1);
  judged->InitCheck(&frame);
  CommandLock lock;
  judged->SetNext(cmd->GetNext());
  judged->CopyInto(cmd);
  return true;
}

void AnswerLiveRequest(Command* cmd, CommandDataFisco* cmd_data) {
  CommandManager* manager = cmd_data->m_CmdManager;
  if (manager == nullptr) return;
  switch (cmd_data->m_Cmd) {
    case CMD_SYNC:
      cmd->FillReply(0);
      return;
    case CMD_STATUS:
      if (PrinterDevice* printer = CurrentPrinterDevice()) {
        if (printer->GetPrinterType() != PrinterDevice::NON_FISCAL_PRN) printer->WaitPrinting();
      }
      if (cmd->FillReply(0) == 0) cmd->ReplyWAK();
      return;
    case CMD_CAPTURA_ELETRONICA_DADOS:
      // Answered only after its check: a bad frame is refused like any
      // other, a busy printer gives WAK.
      if (IsFrameFault(cmd->GetError())) {
        cmd->ReplyNAK();
        return;
      }
      // Busy, or still starting: the executor has not bound the live model
      // the reply reads (answered, it would be a plain error).
      if (BusyOrStarting()) {
        cmd->SetStatus(CMD_WAK);
        cmd->ReplyWAK();
        return;
      }
      AnswerDataCapture(cmd, manager);
      return;
    default:
      return;
  }
}
