// The library's stand-in for the command protocol and dispatch until that
// subsystem exists.
//
// It offers what the storage and fiscal-data code needs of commands: the
// power-fail checkpoint, the shared base of commands (Command), the
// dispatcher and the pseudo-command of unreadable journal data. The frame
// and the error codes are the real ones (commands/command_data.h,
// commands/error_types.h). The stand-in has no command classes: Dispatch
// turns every frame into an unknown command, which is never valid.
//
// Commands are plain values (no virtual operations here) that their users
// copy whole, byte for byte, into command slots of at least
// kCommandSlotSize bytes.
#ifndef VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_
#define VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_

#include <stdint.h>

#include "commands/command_data.h"
#include "commands/error_types.h"
#include "foundation/rtc_time.h"

class FiscalDataController;

// Size of the command slots of the queues and of the journal readers.
constexpr uint32_t kCommandSlotSize = 2048;

// Command codes. Codes above 254 travel as 0xFF plus (code - 255).
enum EEscCmd : int32_t {
  CMD_UNKNOWN = -2,
  CMD_SYNC = -1,
  CMD_STATUS = 0,
  CMD_VENDE_ITEM = 2,
  CMD_IMPRIME_CCD_GERENCIAL = 9,
  CMD_ERRO_RECUPERANDO_CMD_MFD = 275,
  CMD_ERRO_RECUPERANDO_FISCALDATA_MFD = 288,
};

// How a command object runs.
enum EInstanceType {
  IT_EXEC_NORMAL = 0,  // live printer
  IT_REIMPRESSAO = 1,  // the printer's own journal reprint
  IT_DLL = 2,          // library replay
  IT_RECOVER_MFD = 3,
};

// The firmware's power-fail checkpoint, named after the calling step; it
// forwards to the platform's CheckPowerFail(), which does nothing here.
void CheckPowerFail(const char* a_FunctionName);

// The state every command shares. A command is a plain value: its users
// copy it whole into command slots and use the copy.
class Command {
 public:
  // Times zero, then Init.
  Command();

  // Version 1, not valid, ERR_UNKNOWN, CMD_UNKNOWN, sequence -1, journal
  // free space 0, no controller, IT_EXEC_NORMAL, not signed.
  void Init();

  // The controller whose model the command's aspects use; not owned.
  Command* SetFDController(FiscalDataController* p_FDController);
  FiscalDataController* GetFDController() const { return FDController; }

  void SetExecStart(RtcAbsoluteTime start) { m_dtExecStart = start; }
  void SetExecEnd(RtcAbsoluteTime end) { m_dtExecEnd = end; }
  RtcAbsoluteTime GetExecStart() const { return m_dtExecStart; }
  RtcAbsoluteTime GetExecEnd() const { return m_dtExecEnd; }

  // Copies 32 bytes of document signature and marks the command signed. A
  // null signature changes nothing.
  void SetSignatureDoc(const char* signature);
  char* GetSignatureDoc() { return m_sAssinaturaDigitalDocumento; }
  BOOL IsSignedDoc() const { return m_bSignedDoc; }

  BOOL IsValid() const { return m_bValidCmd; }
  EErrorType GetError() const { return m_eError; }
  EEscCmd GetCmdType() const { return m_eCmdType; }
  int GetSequenceCmd() const { return m_iCmdSeq; }
  EInstanceType GetInstanceType() const { return m_eInstanceType; }
  void SetInstanceType(EInstanceType type) { m_eInstanceType = type; }
  unsigned char GetCmdVersion() const { return m_iCmdVersion; }
  void SetCmdVersion(unsigned char version) { m_iCmdVersion = version; }

 protected:
  FiscalDataController* FDController;
  uint8_t m_iCmdVersion;
  BOOL m_bSignedDoc;
  char m_sAssinaturaDigitalDocumento[32];
  BOOL m_bValidCmd;
  EErrorType m_eError;
  EEscCmd m_eCmdType;
  int32_t m_iCmdSeq;
  uint32_t m_iMFDFreeSpace;
  EInstanceType m_eInstanceType;
  RtcAbsoluteTime m_dtExecStart;
  RtcAbsoluteTime m_dtExecEnd;
};

// The command of a frame whose code has no command class.
class CmdUnknown : public Command {
 public:
  // Takes the frame's code and sequence byte; never valid
  // (ERR_INVALID_COMMAND).
  BOOL InitCheck(CommandDataFisco* cmd_data);
};

// The pseudo-command (codes 275 and 288) that the journal readers yield for
// journal data that cannot be read back.
class CmdErroRecuperandoDadosMFD : public Command {
 public:
  // Message cleared, command type = code, valid.
  explicit CmdErroRecuperandoDadosMFD(EEscCmd code);

  // Clears the message and copies at most 1024 characters of text.
  void SetMsgErro(const char* text);
  const char* GetMsgErro() const { return m_sMsgErro; }

 private:
  char m_sMsgErro[1025];
};

// Builds in `slot` the command of the frame's code and runs its parameter
// checks on the frame; the slot's IsValid then tells whether the frame was
// accepted. The command takes the version already in the slot
// (SetCmdVersion on the slot before the call) and the instance type
// IT_REIMPRESSAO. A null frame or slot does nothing. In this stand-in every
// code gives a CmdUnknown.
void Dispatch(CommandDataFisco* frame, Command* slot);

#endif  // VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_
