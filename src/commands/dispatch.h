// From a command frame to a checked command object of its class.
//
// Dispatch builds the command of the frame's code on its own stack, runs the
// class's InitCheck on the frame and then, with a destination (the replay
// road), copies the command with its class into it; the destination must
// hold MaxCmdSize() bytes aligned for std::max_align_t and must already hold
// a command whose version (SetCmdVersion) is the layout version to read.
// Every frame, whatever its code, length or bytes, leaves a command there:
// codes without a class give an invalid CmdUnknown. Without a destination
// (the live road) the input still pending on the frame's interface is
// discarded first; synchronisation, status and data capture are answered at
// once, an interrupt request raises its own interface's cancel flag, and
// every other command goes to the live admission.
//
// Dispatch allocates nothing. It keeps one object between calls: the live
// road's data-capture request, made on the first frame of its code and
// reused for every later one, whose key and count of bytes sent carry a
// reply of several packages from one package request to the next. Only the
// host port's scanner thread (PafInterpreter, firmware/threads.h) reaches
// it; the replay road never does, and takes no lock.
#ifndef VELQARA_COMMANDS_DISPATCH_H_
#define VELQARA_COMMANDS_DISPATCH_H_

#include "commands/command_lock.h"
#include "foundation/mutex.h"
#include "foundation/thread_annotations.h"
#include "platform/services/firmware_services.h"

class Command;
class CommandDataFisco;
class FiscalDataController;

// Nothing for a null frame.
void Dispatch(CommandDataFisco* cmd_data, Command* cmdDst);

// Held around the busy test of the command managers and the enqueue that
// follows it, on the live road, with the command lock inside it
// (commands/command_lock.h). It guards no datum of its own: it makes the
// busy test and the enqueue one step against the power-fail restart of the
// queues. Second in the lock order (firmware/threads.h), although no thread
// holds it together with the main-manager lock.
extern CMutex mutexIsBusy ACQUIRED_AFTER(main_manager_lock) ACQUIRED_BEFORE(g_FDMutex);

// The live fiscal data controller, which the synchronous replies read;
// null until the executor has bound it (and again after the firmware's
// stop). Read and written under the command lock; what it points to is the
// executor's, which outlives every reader.
extern FiscalDataController* g_pFDController GUARDED_BY(CmdManagerMutex);
// Read and set it, each under the command lock.
FiscalDataController* LiveFDController() EXCLUDES(CmdManagerMutex);
void SetLiveFDController(FiscalDataController* controller) EXCLUDES(CmdManagerMutex);

// The live road (commands/live_admission.cc). Both answer the host through
// the reply protocol of the frame's manager; a frame without a manager is
// neither queued nor answered.
//
// Admits the command of a host frame: runs its InitCheck with the live
// flags (1, 1, 1, 0, 1, 1), then answers NAK for a bad checksum or control
// data; WAK while either interface's execution queues hold a command or
// the executor starts (CommandManager::SetStarting), when a command or the
// start ended between its InitCheck and its queueing (it was judged by a
// mode and a day the printer may have left: the host sends it again), or
// when no slot or no buffer for the raw frame is free; otherwise queues a
// copy (cmdSize bytes of its class) with the raw frame, sets the reply
// waiting, notes the count it was judged by (CommandManager::JudgedAt) and
// answers ACK. Exactly one answer per frame.
void AdmitLiveCommand(Command* cmd, unsigned cmdSize, CommandDataFisco* cmd_data);
// Judges the queued host frame `cmd` of `manager` again, as admission
// judged it (the live flags, then its InitCheck), from the raw frame it
// holds, against the mode and the printer as they are now: the executor
// calls it, holding the command's slot, when the business day or a command
// moved the printer on since the frame was judged (CommandManager::
// JudgedAt). Its verdict, error and parameters are replaced: judged on a
// copy, then put into the slot whole under the command lock, so that the
// scanner, which reads the queued slot under that lock, never sees it
// half-judged. False, the command untouched, when it holds no raw frame or
// a raw frame that is no whole frame of its code.
bool JudgeAgain(Command* cmd, CommandManager* manager) EXCLUDES(CmdManagerMutex);
// Answers synchronisation, status and data-capture requests at once, on
// the scanner's thread; `cmd` is already checked and has its manager.
void AnswerLiveRequest(Command* cmd, CommandDataFisco* cmd_data);

#endif  // VELQARA_COMMANDS_DISPATCH_H_
