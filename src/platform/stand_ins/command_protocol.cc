/*
 * Fills command objects with their starting state and turns an incoming frame into a command in
 * the caller's slot. Dispatch() builds a CmdUnknown on the stack, lets InitCheck() mark it invalid
 * with the frame's code and sequence number, then overwrites the start of the slot with its bytes.
 */
#include "platform/stand_ins/command_protocol.h"

#include <string.h>

#include <type_traits>

#include "platform/device_stubs.h"

static_assert(std::is_trivially_copyable<CmdUnknown>::value,
              "commands are copied byte for byte into slots");
static_assert(std::is_trivially_copyable<CmdErroRecuperandoDadosMFD>::value,
              "commands are copied byte for byte into slots");
static_assert(sizeof(CmdErroRecuperandoDadosMFD) <= kCommandSlotSize,
              "every command fits a slot");

// The empty argument list picks the platform's overload, so this does not call itself.
void CheckPowerFail(const char* /*a_FunctionName*/) { ::CheckPowerFail(); }

Command::Command() : m_dtExecStart(), m_dtExecEnd() { Init(); }

void Command::Init() {
  FDController = nullptr;
  m_iCmdVersion = 1;
  m_bSignedDoc = 0;
  memset(m_sAssinaturaDigitalDocumento, 0, sizeof(m_sAssinaturaDigitalDocumento));
  m_bValidCmd = 0;
  m_eError = ERR_UNKNOWN;
  m_eCmdType = CMD_UNKNOWN;
  m_iCmdSeq = -1;
  m_iMFDFreeSpace = 0;
  m_eInstanceType = IT_EXEC_NORMAL;
  m_dtExecStart = RtcAbsoluteTime();
  m_dtExecEnd = RtcAbsoluteTime();
}

Command* Command::SetFDController(FiscalDataController* p_FDController) {
  FDController = p_FDController;
  return this;
}

void Command::SetSignatureDoc(const char* signature) {
  if (signature == nullptr) return;
  // The copy has a fixed length and does not stop at a zero byte, so signature must point to at
  // least that many bytes.
  memcpy(m_sAssinaturaDigitalDocumento, signature,
         sizeof(m_sAssinaturaDigitalDocumento));
  m_bSignedDoc = 1;
}

BOOL CmdUnknown::InitCheck(CommandDataFisco* cmd_data) {
  m_eCmdType = cmd_data->m_Cmd;
  m_iCmdSeq = cmd_data->GetCmdSeq();
  m_bValidCmd = 0;
  m_eError = ERR_INVALID_COMMAND;
  return 0;
}

CmdErroRecuperandoDadosMFD::CmdErroRecuperandoDadosMFD(EEscCmd code) {
  memset(m_sMsgErro, 0, sizeof(m_sMsgErro));
  m_eCmdType = code;
  m_bValidCmd = 1;
}

void CmdErroRecuperandoDadosMFD::SetMsgErro(const char* text) {
  memset(m_sMsgErro, 0, sizeof(m_sMsgErro));
  if (text == nullptr) return;
  // The last byte stays zero from the memset, so a longer text is cut but still terminated.
  strncpy(m_sMsgErro, text, sizeof(m_sMsgErro) - 1);
}

void Dispatch(CommandDataFisco* frame, Command* slot) {
  if (frame == nullptr || slot == nullptr) return;
  CheckPowerFail("Dispatch");
  CmdUnknown command;
  command.SetInstanceType(IT_REIMPRESSAO);
  // Read before the copy below overwrites it, so the slot must already hold a constructed command.
  command.SetCmdVersion(slot->GetCmdVersion());
  command.InitCheck(frame);
  memcpy(static_cast<void*>(slot), &command, sizeof(command));
}
