// The live road of the dispatcher: the admission of host frames into the
// command queues and the requests answered at once.
#include <string.h>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/reply_protocol.h"
#include "platform/buffer_manager.h"
#include "platform/firmware_hooks.h"
#include "printer/printer_device.h"

FiscalDataController* g_pFDController = nullptr;

namespace {

// Control bytes before the parameters, and the checksum after them.
constexpr unsigned kFrameFraming = 7;

// A frame the printer refuses outright: its checksum or control data.
bool IsFrameFault(EErrorType error) {
  return error == ERR_PRT_CHECKSUM_INVALIDO || error == ERR_PRT_CONTROLE_INVALIDO;
}

// Either interface still has a command to run.
bool AnyManagerBusy() {
  mutexIsBusy.Acquire();
  const bool busy = cmdFiscoManager.isBusy() == 1 || cmdPafManager.isBusy() == 1;
  mutexIsBusy.Release();
  return busy;
}

// The frame exactly as received (control bytes, parameters, checksum) in a
// buffer of the non-volatile pool; null when the pool gives none.
PRN_BUFFER* CopyRawFrame(const CommandDataFisco* cmd_data) {
  uint32_t length = cmd_data->m_CmdLength;
  if (length > CommandDataFisco::kMaxParameterBytes) length = CommandDataFisco::kMaxParameterBytes;
  int err = 0;
  PRN_BUFFER* raw = GetNvramBuffer(length + kFrameFraming, &err);
  if (raw == nullptr || raw->m_Data == nullptr) return nullptr;
  char* out = raw->m_Data;
  memcpy(out, cmd_data->m_CtrlBuffer, sizeof(cmd_data->m_CtrlBuffer));
  memcpy(out + sizeof(cmd_data->m_CtrlBuffer), cmd_data->m_CmdBuffer, length);
  out[sizeof(cmd_data->m_CtrlBuffer) + length] = static_cast<char>(cmd_data->m_Checksum);
  raw->m_Length = length + kFrameFraming;
  return raw;
}

// Under the executor's lock: ACK, then the reply of the data-capture
// request (its error alone when its check failed, or when its reply built
// no package: the package of the previous command must never go out as
// this one's) in the reply slot, ready.
void AnswerDataCapture(Command* cmd, CommandManager* manager) {
  MainManagerLock();
  cmd->ReplyACK();
  ProtocoloRespostaFisco* reply = manager->GetReplyProtocol();
  reply->SetWaiting();
  cmd->SetFDController(g_pFDController);
  if (cmd->IsValid() != 1 || cmd->FillReply(0) == 0) {
    cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), 0, 0, nullptr, 1);
  }
  manager->CopyToReply(cmd);
  Update_Commands_CS(manager->GetInterfaceType());
  reply->SetReady();
  cmd->Free();
  MainManagerUnLock();
}

}  // namespace

void AdmitLiveCommand(Command* cmd, unsigned cmdSize, CommandDataFisco* cmd_data) {
  CommandManager* manager = cmd_data->m_CmdManager;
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

  PRN_BUFFER* raw = nullptr;
  bool queued = false;
  ProtocoloRespostaFisco* reply = manager->GetReplyProtocol();
  mutexIsBusy.Acquire();
  if (cmdFiscoManager.isBusy() != 1 && cmdPafManager.isBusy() != 1) {
    raw = CopyRawFrame(cmd_data);
    if (raw != nullptr) {
      cmd->SetCmdRAW(raw);
      // Waiting before the command is in the queue, and inside the
      // checksum: the executor may run it and make its reply ready at once,
      // and a later SetWaiting would hide that reply behind WAK for ever.
      const EEstadoResposta before = reply->GetState();
      reply->SetWaiting();
      queued = manager->AppendCmdToExecQueue(cmd, cmdSize) == 1;
      if (!queued) reply->CancelWaiting(before);
      Update_Commands_CS(manager->GetInterfaceType());
    }
  }
  mutexIsBusy.Release();

  if (queued) {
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

void AnswerLiveRequest(Command* cmd, CommandDataFisco* cmd_data) {
  CommandManager* manager = cmd_data->m_CmdManager;
  if (manager == nullptr) return;
  switch (cmd_data->m_Cmd) {
    case CMD_SYNC:
      cmd->FillReply(0);
      return;
    case CMD_STATUS:
      if (printerDevice != nullptr &&
          printerDevice->GetPrinterType() != PrinterDevice::NON_FISCAL_PRN) {
        printerDevice->WaitPrinting();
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
      if (AnyManagerBusy() || g_pFDController == nullptr) {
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
