// The command queues of the printer's command interfaces.
//
// Each interface (0, the host application's port; 1, the tax authority's)
// owns a CommandManager and four slot areas of kCommandSlotSize-byte slots:
// the user slot (1), the internal slots (10), the reply slot (1) and the
// backup of the internal queue (10). Seven singly linked queues are threaded
// through the slots by the commands' own m_Next links; a slot never moves in
// memory, only between queues, and each append stamps the command with its
// queue's state. Commands enter slots whole, with their class, through
// Command::CopyInto; slot copies are reused, never destroyed.
//
// The dispatcher puts host commands in the execution queue (through the
// free queue's one slot); Fiscal() steps queue internal commands; the
// executor takes heads, runs them and releases their slots, backs the
// internal queue up after each command and rolls it back after a power
// failure. The areas, the managers, the checksum words and the power-fail
// counters sit in non-volatile memory (platform/os/nonvolatile_section.h): at
// start-up Check_Commands_Pointers, Check_Commands_CS and Restart_Commands
// decide whether what they hold is resumed, rolled back or dropped.
//
// Threads: the command lock (commands/command_lock.h) guards every queue
// record, every slot's links and the managers' reply state; the seal
// (Update_Commands_CS) and the start-up checks take it too. The manager's
// public operations take it themselves, each for one operation; those
// marked REQUIRES are for a caller that holds it across several (the
// admission, the status poll) or for the start-up alone. The command being
// run is written by the executor in its slot without the lock: no other
// thread writes a slot while the execution queues hold a command, nor
// reads the areas for a seal while it runs (SealUnlessExecuting). Lock
// order and waits: firmware/threads.h. The library never initialises or
// uses the two managers: nothing on its road is queued.
#ifndef VELQARA_COMMANDS_COMMAND_MANAGER_H_
#define VELQARA_COMMANDS_COMMAND_MANAGER_H_

#include <stdint.h>

#include <cstddef>

#include "commands/command.h"
#include "commands/command_codes.h"
#include "commands/command_lock.h"
#include "commands/fill_reply_printer_device.h"
#include "commands/reply_protocol.h"
#include "foundation/thread_annotations.h"

class CSerialInterface;


// The command interfaces.
enum EInterfaceType : int32_t {
  _PAF_ = 0,    // the host application's port
  _FISCO_ = 1,  // the tax authority's port
};

// Slots of each area of an interface.
constexpr int kUserCommandSlots = 1;
constexpr int kInternalCommandSlots = 10;
constexpr int kReplyCommandSlots = 1;
constexpr int kInterfaceCount = 2;

// A queue record: the queue's links are the commands' own m_Next fields.
// Its fields are public so that start-up checks (and tests) read them.
class CommandQueue {
 public:
  // Empties the record and sets the stamp state.
  void Init(ECmdState state) REQUIRES(CmdManagerMutex);

  // Removes and returns the head (link cleared, stamped CMD_LOST); null for
  // an empty queue.
  Command* Get() REQUIRES(CmdManagerMutex);
  // The head while the count is above 0, else null.
  Command* Head() REQUIRES(CmdManagerMutex);
  // Links the command after the tail and stamps it; a null one is ignored.
  void Append(Command* cmd) REQUIRES(CmdManagerMutex);
  // Puts the command first, except behind a head in execution
  // (CMD_IN_EXECUTION), which keeps its place; a null one is ignored.
  void AppendFirst(Command* cmd) REQUIRES(CmdManagerMutex);
  // Makes the command the element at 0-based index a_iPlace: 0 is
  // AppendFirst, a place at or beyond the count is Append.
  void InsertCmd(Command* a_oNewCmd, unsigned a_iPlace) REQUIRES(CmdManagerMutex);
  // Repairs the record (CheckSanity), then its count.
  int GetCount() REQUIRES(CmdManagerMutex);

  // 0xFFFFFFFF, plus CalcCS of each queued slot (following the links from
  // the head for at most the count), plus CalcCS of the record's fields.
  uint32_t GetCS() const REQUIRES(CmdManagerMutex);
  // 1 when every link from the head, up to the count, and the tail are slot
  // starts of `area` (`slots` slots), no slot is reached twice and the count
  // fits the area; never follows a link it has not checked.
  BOOL ValidateCommandQueue(const BYTE* area, unsigned slots) const REQUIRES(CmdManagerMutex);
  // Repairs the record from its links; never lengthens the queue.
  void CheckSanity() REQUIRES(CmdManagerMutex);
  // Adds the record's fields to a running sum.
  uint32_t AddToChecksum(uint32_t sum) const REQUIRES(CmdManagerMutex);

  Command* m_Head GUARDED_BY(CmdManagerMutex);
  Command* m_Tail GUARDED_BY(CmdManagerMutex);
  uint32_t m_Count GUARDED_BY(CmdManagerMutex);
  ECmdState m_State GUARDED_BY(CmdManagerMutex);
  uint32_t m_HWM GUARDED_BY(CmdManagerMutex);  // the largest count seen
  uint32_t m_Max GUARDED_BY(CmdManagerMutex);  // nominal capacity, recorded only

 private:
  void LinkFirst(Command* cmd) REQUIRES(CmdManagerMutex);
  void LinkLast(Command* cmd) REQUIRES(CmdManagerMutex);
};

class CommandManager {
 public:
  // Interface 0, seven empty queues, no channel, no reply device, no valid
  // reply, a new reply protocol.
  CommandManager();
  CommandManager(const CommandManager&) = delete;
  CommandManager& operator=(const CommandManager&) = delete;

  // Full initialisation over the four slot areas (user, internal, reply,
  // backup): every queue rebuilt, no channel, no valid reply, the reply
  // protocol's Init. 0 when an area is null.
  BOOL Init(BYTE* aUserCommands, BYTE* aInternalCommands, BYTE* aReplyCommands,
            BYTE* aInternalCommandsBkp) REQUIRES(CmdManagerMutex);
  // Rebuilds the free, execution and reply queues, the internal queues when
  // aInternalCommands is not null and the backup queues when
  // aInternalCommandsBkp is not null; the reply flag, channel and protocol
  // stay. 0 when the user or reply area is null.
  BOOL RestartQueues(BYTE* aUserCommands, BYTE* aInternalCommands, BYTE* aReplyCommands,
                     BYTE* aInternalCommandsBkp) REQUIRES(CmdManagerMutex);
  // Empties `queue` with the state, then makes each of the area's slots an
  // empty command and appends it; 1 (0 for a null queue or area).
  BOOL InitFreeQueues(CommandQueue* a_cmdQueue, BYTE* aCommands, ECmdState a_eCmdState,
                      int a_iMaxCommands) REQUIRES(CmdManagerMutex);
  // Clears the reply flag and rebuilds the internal queues over the area,
  // both empty of commands; 1 (0 for a null area).
  BOOL ResetInternalQueues(BYTE* aCommands) EXCLUDES(CmdManagerMutex);
  // ResetInternalQueues for a host command resumed after a power failure,
  // over the area cleared first, except that a reply the command built
  // before the cut (its fill flag cleared, the reply slot holding its copy)
  // stays valid: the resumed run does not build it again, and the host may
  // still ask for its further packages. One step under the lock: the port
  // is served while the executor starts, and neither a poll finds that
  // reply invalid nor an admission's busy test walks a cleared slot the
  // queues still link.
  BOOL ResetInternalQueuesForResumed(BYTE* aCommands, const Command& resumed)
      EXCLUDES(CmdManagerMutex);
  // Both, under the lock: the reply flag cleared unless `keep_reply`.
  BOOL ResetInternalQueuesLocked(BYTE* aCommands, bool keep_reply) REQUIRES(CmdManagerMutex);
  // Copies the internal execution queue into the backup queues over the
  // area and records the backup checksum of the manager's interface. A
  // `finished` command at the head of the queue is left out, as if its
  // slot had already gone back.
  void BackupInternalQueue(BYTE* aInternalCommandsBkp, const Command* finished = nullptr)
      EXCLUDES(CmdManagerMutex);
  // Clears the area and rebuilds the internal queues over it from the
  // backup execution queue, one step under the lock (an admission's busy
  // test never walks a cleared slot the queues still link); the backup
  // stays.
  void RollBackInternalQueue(BYTE* aInternalCommands) EXCLUDES(CmdManagerMutex);
  void RollBackLocked(BYTE* aInternalCommands) REQUIRES(CmdManagerMutex);

  // The manager's checksum: the execution, reply and internal execution
  // queues with their slots, plus the manager's own fields.
  uint32_t GetCS() const REQUIRES(CmdManagerMutex);
  uint32_t GetInternalBkpQueueCS() const REQUIRES(CmdManagerMutex) {
    return cmdBkpInternalExecQueue.GetCS();
  }
  // 1 when every queue passes ValidateCommandQueue over its own area.
  BOOL ValidateCommandQueues(const BYTE* aUserCommands, const BYTE* aInternalCommands,
                             const BYTE* aReplyCommands, const BYTE* aInternalCommandsBkp) const
      REQUIRES(CmdManagerMutex);

  // Copies the command (CopyInto; cmdSize is the caller's size of it) into a
  // free slot and appends it to the execution queue (or the internal one,
  // or inserts it there at a_iPlace). 0, nothing queued, for a null command
  // or when no slot is free.
  BOOL AppendCmdToExecQueue(Command* cmd, unsigned cmdSize) EXCLUDES(CmdManagerMutex);
  BOOL AppendCmdToExecQueueLocked(Command* cmd) REQUIRES(CmdManagerMutex);
  BOOL AppendCmdToInternalExecQueue(Command* cmd, unsigned cmdSize) EXCLUDES(CmdManagerMutex);
  BOOL InsertCmdToInternalExecQueue(Command* cmd, unsigned cmdSize, unsigned a_iPlace)
      EXCLUDES(CmdManagerMutex);
  // Moves the head of the (internal) execution queue back to its free
  // queue: 1; 0, nothing changed, when `cmd` is not that head.
  BOOL ReleaseCommand(Command* cmd) EXCLUDES(CmdManagerMutex);
  BOOL ReleaseInternalCommand(Command* cmd) EXCLUDES(CmdManagerMutex);
  // The commands of either interface whose slot went back to a free queue
  // since the process started, and the business days told to the mode
  // (NoteDayMoved); it wraps. A frame admitted after one of them was judged
  // (its mode and conditions) before the printer moved on: admission
  // compares the count taken before it judged a frame with the count when
  // it queues it (commands/live_admission.cc), and the executor judges a
  // queued frame again when the count moved since (JudgedAt).
  static uint32_t ReleasedCount() EXCLUDES(CmdManagerMutex);
  static uint32_t ReleasedCountLocked() REQUIRES(CmdManagerMutex);
  // Counted by the executor when it tells the mode a business day: a move
  // of the day that freed no slot (a movement opened by the idle check)
  // changes the mode a frame is judged by all the same.
  static void NoteDayMoved() EXCLUDES(CmdManagerMutex);
  // The count (ReleasedCount) by which the host frame at the head of this
  // manager's execution queue was judged, noted by admission as it queues
  // it; 0 before any. Of the process, not of the kept areas.
  void SetJudgedAtLocked(uint32_t count) REQUIRES(CmdManagerMutex);
  uint32_t JudgedAt() EXCLUDES(CmdManagerMutex);
  // Set while the host interface's executor starts (from before its thread
  // is made to the end of its start): the start's checks and a resumed
  // command may move the business day, and the mode is told the day only
  // at the start's end, so admission queues no frame meanwhile (WAK).
  // Clearing it counts as a release: a frame judged before it is judged
  // again. Clear by default.
  static void SetStarting(bool starting) EXCLUDES(CmdManagerMutex);
  static bool StartingLocked() REQUIRES(CmdManagerMutex);
  // Set by the executor of interface `iface` (0 or 1) before it first
  // writes the slot of a command it runs, cleared once that slot is
  // released. The executor writes that slot without the command lock, so a
  // seal by another thread meanwhile would read it as it changes: such
  // seals go through SealUnlessExecuting. Clear by default.
  static void SetRunning(int iface, bool running) EXCLUDES(CmdManagerMutex);
  static bool RunningLocked(int iface) REQUIRES(CmdManagerMutex);
  // The first internal queued command of the type, from the head; null.
  Command* GetCommand(EEscCmd a_CmdType) EXCLUDES(CmdManagerMutex);
  // The 0-based index of the last internal queued command of the type; -1.
  int FindInternalExecCommand(EEscCmd a_cmd) EXCLUDES(CmdManagerMutex);
  // The internal queued command at a 0-based index; null outside the queue.
  Command* InternalExecAt(int index) EXCLUDES(CmdManagerMutex);
  int GetBackupInternalExecCount() EXCLUDES(CmdManagerMutex);
  // 1 while either execution queue holds a command.
  BOOL isBusy() EXCLUDES(CmdManagerMutex);
  bool IsBusyLocked() REQUIRES(CmdManagerMutex);

  // Copies the command into the reply slot and marks the reply valid;
  // nothing when the slot is missing. What a command acquired belongs to
  // one image: once copied here, to the reply image, which the next copy of
  // another command Destroy()s. An image copied from `cmd` itself while it
  // still holds its slot shares those resources and is overwritten without
  // Destroy(), and so is an image kept across a restart.
  void CopyToReply(Command* cmd) EXCLUDES(CmdManagerMutex);
  // At start: the reply image (if any) survived a restart; what its
  // pointers held did not, so it is never Destroy()ed.
  void ReplyKeptAcrossRestart() EXCLUDES(CmdManagerMutex);
  void ReplyKeptAcrossRestartLocked() REQUIRES(CmdManagerMutex);
  // The reply slot's command while the reply is valid, else null.
  Command* GetToReply() EXCLUDES(CmdManagerMutex);
  Command* GetToReplyLocked() REQUIRES(CmdManagerMutex);
  // Sets the status of a valid reply's command.
  void UpdateStatusOfCommandToReply(EStatus status) EXCLUDES(CmdManagerMutex);
  // The reply protocol's SetReady and HoldsFinalPackage, under the lock.
  void SetReplyReady() EXCLUDES(CmdManagerMutex);
  bool ReplyHoldsFinalPackage() EXCLUDES(CmdManagerMutex);

  // The interface, the channel and the reply device are set when the
  // interface is wired, before its threads start, and only read afterwards.
  void SetInterfaceType(EInterfaceType type) { cmdInterfaceType = type; }
  EInterfaceType GetInterfaceType() const { return cmdInterfaceType; }
  // Also hands the channel to the reply protocol.
  void SetCommInterface(CSerialInterface* comm) EXCLUDES(CmdManagerMutex);
  CSerialInterface* GetCommInterface(CSerialInterface** ptrComm = nullptr) const;
  void SetFillReplyPrinterDevice(FillReplyPrinterDevice* device) {
    m_FillReplyPrinterDevice = device;
  }
  FillReplyPrinterDevice* GetFillReplyPrinterDevice() const { return m_FillReplyPrinterDevice; }
  // Every use of the protocol's state is under the command lock (its
  // methods say so).
  ProtocoloRespostaFisco* GetReplyProtocol() { return &m_ReplyProtocol; }

  int GetExecCount() EXCLUDES(CmdManagerMutex);
  int GetFreeCount() EXCLUDES(CmdManagerMutex);
  int GetInternalFreeCount() EXCLUDES(CmdManagerMutex);
  int GetInternalExecCount() EXCLUDES(CmdManagerMutex);
  Command* HeadFree() EXCLUDES(CmdManagerMutex);
  Command* HeadInternalFree() EXCLUDES(CmdManagerMutex);
  Command* HeadExec() EXCLUDES(CmdManagerMutex);
  Command* HeadInternalExec() EXCLUDES(CmdManagerMutex);

  // The records, public for the start-up checks and tests.
  EInterfaceType cmdInterfaceType;
  CommandQueue cmdFreeQueue;
  CommandQueue cmdExecQueue;
  CommandQueue cmdReplyQueue;
  CommandQueue cmdInternalFreeQueue;
  CommandQueue cmdInternalExecQueue;
  CommandQueue cmdBkpInternalFreeQueue;
  CommandQueue cmdBkpInternalExecQueue;
  BOOL bReplyCmdIsValid GUARDED_BY(CmdManagerMutex);

 private:
  BOOL QueueCopy(CommandQueue* free_queue, CommandQueue* exec_queue, Command* cmd, bool insert,
                 unsigned place) REQUIRES(CmdManagerMutex);
  BOOL Release(CommandQueue* exec_queue, CommandQueue* free_queue, Command* cmd)
      REQUIRES(CmdManagerMutex);
  // Empties exec_queue, rebuilds free_queue over the internal or backup
  // area, then copies source's commands in order into it.
  void CopyQueue(const CommandQueue& source, CommandQueue* free_queue, CommandQueue* exec_queue,
                 BYTE* area) REQUIRES(CmdManagerMutex);
  // The queue's count, and its head while the count is above 0, under the
  // lock.
  static int CountOf(CommandQueue* queue) EXCLUDES(CmdManagerMutex);
  static Command* HeadOf(CommandQueue* queue) EXCLUDES(CmdManagerMutex);

  CSerialInterface* m_CommInterface;
  ProtocoloRespostaFisco m_ReplyProtocol;
  FillReplyPrinterDevice* m_FillReplyPrinterDevice;
  // The command the reply image was last copied from, while it holds its
  // slot; null once released.
  const Command* m_ReplySource GUARDED_BY(CmdManagerMutex);
  BOOL m_ReplyKeptAcrossRestart GUARDED_BY(CmdManagerMutex);
  // Of the process, not of the kept areas: ReleasedCount.
  static uint32_t s_released GUARDED_BY(CmdManagerMutex);
  static bool s_starting GUARDED_BY(CmdManagerMutex);  // SetStarting
  static uint32_t s_judged_at[2] GUARDED_BY(CmdManagerMutex);  // JudgedAt, by interface
  static bool s_running[2] GUARDED_BY(CmdManagerMutex);  // SetRunning
};

// The managers of interface 0 and interface 1, in non-volatile memory.
extern CommandManager cmdPafManager;
extern CommandManager cmdFiscoManager;

// The slot areas, in non-volatile memory, aligned for any command.
extern BYTE PafUserCommands[kUserCommandSlots * kCommandSlotSize];
extern BYTE PafInternalCommands[kInternalCommandSlots * kCommandSlotSize];
extern BYTE PafReplyCommands[kReplyCommandSlots * kCommandSlotSize];
extern BYTE PafInternalCommandsBkp[kInternalCommandSlots * kCommandSlotSize];
extern BYTE FiscoUserCommands[kUserCommandSlots * kCommandSlotSize];
extern BYTE FiscoInternalCommands[kInternalCommandSlots * kCommandSlotSize];
extern BYTE FiscoReplyCommands[kReplyCommandSlots * kCommandSlotSize];
extern BYTE FiscoInternalCommandsBkp[kInternalCommandSlots * kCommandSlotSize];

// Checksum words of each interface, in non-volatile memory: the manager
// with its live queues, and the backup of the internal queue.
extern uint32_t Commands_CS[kInterfaceCount];
extern uint32_t CommandsBkp_CS[kInterfaceCount];
// Power-fail resume attempts left per interface, kept with the areas; the
// restart rolls the internal queue back only while it is not 0.
extern uint32_t PowerCounter[kInterfaceCount];
// Power-fail control word per interface, kept with the areas:
// kPowerControlEnabled asks for a resume at the next start,
// kPowerControlDisabled does not; any other value counts as not enabled.
extern uint32_t PowerControl[kInterfaceCount];
constexpr uint32_t kPowerControlEnabled = 0x5AA5C00Cu;
constexpr uint32_t kPowerControlDisabled = 0x0CC0A55Au;

// 0xFFFFFFFF plus the sum of the bytes, modulo 2^32. (The mode record's
// CalcCS is another function.)
uint32_t CalcCommandsCS(const BYTE* array, int array_size);
// start_cs plus the sum of the bytes, modulo 2^32.
uint32_t do_Update_Commands_CS(uint32_t start_cs, const BYTE* array, unsigned array_size);

// The free functions of an interface (0 or 1; any other number answers 0
// and changes nothing).
// Stores the manager's checksum in Commands_CS; 1. The areas as sealed
// (manager, slots, backup and its checksum) are also kept whole beside
// them, in the image not chosen, which is then chosen in one word: a cut at
// any instant leaves the last sealed areas for RestoreSealedCommands.
BOOL Update_Commands_CS(int iInterface) EXCLUDES(CmdManagerMutex);
// The same, for a caller that holds the command lock.
BOOL SealCommandAreasLocked(int iInterface) REQUIRES(CmdManagerMutex);
// The seal of a thread other than the interface's executor: 0, nothing
// read, while that executor runs a command (CommandManager::SetRunning) or,
// on the host interface, starts (SetStarting: its start writes a resumed
// command); its own seals take the caller's change in, and a cut before
// then leaves the areas as last sealed, as a cut just before the change
// would. Else Update_Commands_CS.
BOOL SealUnlessExecuting(int iInterface) EXCLUDES(CmdManagerMutex);
// At start, for areas that fail Check_Commands_CS after a cut between a
// change and its seal (Commands_CS still holds the last seal's checksum or
// the one before it): the areas, Commands_CS and CommandsBkp_CS taken back
// from the last sealed image. Check_Commands_CS of the result; 0, nothing
// changed, when no image was ever sealed or Commands_CS holds neither.
BOOL RestoreSealedCommands(int iInterface) EXCLUDES(CmdManagerMutex);
// 1 when the queues' links are sound, the manager's checksum equals
// Commands_CS and every slot is in a free or an execution queue.
BOOL Check_Commands_CS(int iInterface) EXCLUDES(CmdManagerMutex);
// 1 when every queue's links stay in its own area without a cycle.
BOOL Check_Commands_Pointers(int iInterface) EXCLUDES(CmdManagerMutex);
// Clears the interface's slots and rebuilds its queues; with
// bTryRollbackInternalBkp, a backup whose links and checksum hold and a
// power-fail counter above 0, the internal queue is rolled back from the
// backup instead of emptied. RestartQueues' result.
BOOL Restart_Commands(int iInterface, int bTryRollbackInternalBkp) EXCLUDES(CmdManagerMutex);
// At start, for sound areas with no command queued: Restart_Commands
// without rollback, the reply slot's command kept as it was. A host still
// fetching the parts of its reply (a download) then meets that command,
// marked as cut by the power failure, and gets the end of the reply
// instead of WAK for ever. RestartQueues' result.
BOOL RestartIdleCommands(int iInterface) EXCLUDES(CmdManagerMutex);
// At start, before any other use of the interface's commands: every
// command its queues keep (execution, internal execution, its backup and
// the reply slot) forgets what its pointers held in the ended process
// (Command::ForgetPreviousRun), and the reply image is marked kept across
// the restart. The checksums that held before hold after. 0, nothing
// changed, when the queues' links are not sound.
BOOL ForgetPreviousRunCommands(int iInterface) EXCLUDES(CmdManagerMutex);

#endif  // VELQARA_COMMANDS_COMMAND_MANAGER_H_
