// The three control commands: the unknown command (any code without a
// class, and codes the dispatcher refuses), the synchronisation request
// (SYN) and the status request (ENQ). The dispatcher answers the two
// requests at once; their aspects other than the reply do nothing.
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_CONTROL_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_CONTROL_H_

#include <stdint.h>

#include "commands/fiscal_commands_declare.h"

// Never valid: it carries the frame's code and sequence so that the reply
// can name them. Only its reply runs (execution flags 0, 0, 0, 0, 0, 1);
// FiscalCheck, Fiscal, Print and Log refuse (0), FiscalPostPrint accepts.
class CmdUnknown : public Command {
 public:
  CmdUnknown();
  CMD_CLASS(CmdUnknown);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

// Synchronisation request: its reply is SYN and the sequence byte of the
// host frame the printer holds (firmware/status_poll.cc): the one queued or
// running, else that of the ready reply, else that of the reply slot; 0
// for none. FiscalCheck, Fiscal, Print, FiscalPostPrint and Log do nothing
// and answer 1.
class CmdSolicitaSincronismo : public Command {
 public:
  CmdSolicitaSincronismo() = default;
  CMD_CLASS(CmdSolicitaSincronismo);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

// Status request with its SPR byte. FiscalCheck, Fiscal, Print,
// FiscalPostPrint and Log do nothing and answer 1.
class CmdSolicitaStatus : public Command {
 public:
  explicit CmdSolicitaStatus(BYTE a_SPR) : m_SPR(a_SPR) {}
  CMD_CLASS(CmdSolicitaStatus);
  CMD_ASPECTS_BUT_DB_LOGGER;

  uint8_t m_SPR = 0;
};

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_CONTROL_H_
