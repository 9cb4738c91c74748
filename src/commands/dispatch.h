// From a command frame to a checked command object of its class.
//
// Dispatch builds the command of the frame's code on its own stack, runs the
// class's InitCheck on the frame and then, with a destination (the replay
// road), copies the command with its class into it; the destination must
// hold MaxCmdSize() bytes aligned for std::max_align_t and must already hold
// a command whose version (SetCmdVersion) is the layout version to read.
// Every frame, whatever its code, length or bytes, leaves a command there:
// codes without a class give an invalid CmdUnknown. Without a destination
// (the live road) the command goes to the live admission.
//
// Dispatch allocates nothing and keeps no state between calls; the replay
// road takes no lock.
#ifndef VELQARA_COMMANDS_DISPATCH_H_
#define VELQARA_COMMANDS_DISPATCH_H_

#include "foundation/mutex.h"

class Command;
class CommandDataFisco;

// Nothing for a null frame.
void Dispatch(CommandDataFisco* cmd_data, Command* cmdDst);

// Held around the busy test of the command managers and the enqueue that
// follows it, on the live road.
extern CMutex mutexIsBusy;

// The live road, which comes with the firmware's admission and queues.
// The command of a host frame, checked by its class, for the queues of the
// frame's interface and the host's answer.
void AdmitLiveCommand(Command* cmd, CommandDataFisco* cmd_data);
// The synchronisation, status and data-capture requests, answered at once.
void AnswerLiveRequest(Command* cmd, CommandDataFisco* cmd_data);

#endif  // VELQARA_COMMANDS_DISPATCH_H_
