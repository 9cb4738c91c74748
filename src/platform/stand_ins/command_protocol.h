// The library's stand-in for the command protocol and dispatch until that
// subsystem exists.
//
// It offers what the storage and fiscal-data code needs of commands: the
// power-fail checkpoint, the command frame (CommandDataFisco) with its
// checksum, the dispatcher, the
// pseudo-command of unreadable journal data and the error codes that the
// fiscal data model writes. The stand-in has no command classes: Dispatch
// turns every frame into an unknown command, which is never valid.
//
// The command base (Command) lives in commands/command.h; the two classes
// here are copied into command slots with their in-place copy.
#ifndef VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_
#define VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_

#include <stdint.h>

#include "commands/command.h"
#include "foundation/rtc_time.h"

enum EEscProtocol { PROT_ESC_FISCO = 0 };

// The firmware's power-fail checkpoint, named after the calling step; it
// forwards to the platform's CheckPowerFail(), which does nothing here.
void CheckPowerFail(const char* a_FunctionName);

// The protocol-independent part of a received frame.
class CommandData {
 public:
  CommandData();

  CommandManager* m_CmdManager;  // null for frames read from the journal
  EEscProtocol m_Protocol;
  EEscCmd m_Cmd;   // the command code
  BOOL m_CmdIsOK;  // 1 when the last checksum test passed
};

// One frame of the fiscal protocol: control bytes 0-5 (SOH, sequence,
// command byte, extension byte, parameter length low and high), up to 1024
// parameter bytes and an 8-bit sum checksum.
class CommandDataFisco : public CommandData {
 public:
  static constexpr uint32_t kMaxParameterBytes = 1024;

  // All control, parameter and work bytes zero, parameter length 0.
  CommandDataFisco();

  // Sets m_CmdIsOK to whether the 8-bit sum of control bytes 1 to 5 and the
  // parameter bytes equals m_Checksum. A length above 1024 counts as 1024.
  void Validate();
  // Stores that sum into m_Checksum.
  void RecalculateChecksum();
  // Control byte 1: the sequence number.
  int GetCmdSeq() const;

  unsigned char m_CtrlBuffer[6];
  unsigned char m_CmdBuffer[kMaxParameterBytes];
  unsigned char par[kMaxParameterBytes];  // work area of the parameter readers
  uint8_t m_Checksum;
  uint32_t m_CmdLength;  // parameter bytes in use, at most 1024

 private:
  uint8_t Sum() const;
};

// The command of a frame whose code has no command class.
class CmdUnknown : public Command {
 public:
  COMMAND_IN_PLACE_COPY(CmdUnknown)

  // Takes the frame's code and sequence byte; never valid
  // (ERR_INVALID_COMMAND).
  BOOL InitCheck(CommandDataFisco* cmd_data) override;
};

// The pseudo-command (codes 275 and 288) that the journal readers yield for
// journal data that cannot be read back.
class CmdErroRecuperandoDadosMFD : public Command {
 public:
  // Message cleared, command type = code, valid.
  explicit CmdErroRecuperandoDadosMFD(EEscCmd code);
  COMMAND_IN_PLACE_COPY(CmdErroRecuperandoDadosMFD)

  // Never dispatched: the journal readers build it already valid.
  BOOL InitCheck(CommandDataFisco*) override { return m_bValidCmd; }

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
