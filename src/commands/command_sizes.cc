// The list of every command class, for the size of the replay buffer. A new
// command class joins the list here.
#include "commands/command.h"
#include "platform/stand_ins/command_protocol.h"

unsigned MaxCmdSize() {
  constexpr size_t kLargest = LargestCommandSize<CmdUnknown, CmdErroRecuperandoDadosMFD>();
  return static_cast<unsigned>(kLargest);
}
