// The library's stand-in for the command protocol and dispatch until that
// subsystem exists.
//
// It offers what the storage and fiscal-data code needs of commands: the
// power-fail checkpoint, the dispatcher and the pseudo-command of
// unreadable journal data. The frame, the error codes and the command base
// are the real ones (commands/command_data.h, commands/error_types.h,
// commands/command.h). The stand-in has no command classes: Dispatch
// turns every frame into an unknown command, which is never valid.
//
// The two classes here are copied into command slots with their in-place
// copy.
#ifndef VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_
#define VELQARA_PLATFORM_STAND_INS_COMMAND_PROTOCOL_H_

#include <stdint.h>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/error_types.h"
#include "foundation/rtc_time.h"

// The firmware's power-fail checkpoint, named after the calling step; it
// forwards to the platform's CheckPowerFail(), which does nothing here.
void CheckPowerFail(const char* a_FunctionName);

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
