// Small pieces that the parameter checks of several command families share
// on top of the standard check (commands/init_check.h).
#ifndef VELQARA_COMMANDS_INIT_CHECK_HELPERS_H_
#define VELQARA_COMMANDS_INIT_CHECK_HELPERS_H_

#include "commands/command.h"
#include "commands/fiscal_commands_enums.h"

// Marks an accepted command as checked and waiting (CMD_INIT_OK); returns
// `accepted` unchanged.
inline BOOL MarkInitOk(Command* command, BOOL accepted) {
  if (accepted) command->SetStatus(CMD_INIT_OK);
  return accepted;
}

// The tax letters of a rate: 'T' or 't' ICMS, 'S' or 's' ISSQN.
constexpr const char kImpostoLetters[] = "TtSs";
inline EImposto ImpostoOfLetter(char letter) {
  return letter == 'T' || letter == 't' ? ICMS : ISSQN;
}

// The daylight-saving character: 'V' or 'v' in force, a blank not.
constexpr const char kHorarioVeraoLetters[] = "Vv ";
inline BOOL HorarioVeraoOfLetter(char letter) { return letter == ' ' ? 0 : 1; }

#endif  // VELQARA_COMMANDS_INIT_CHECK_HELPERS_H_
