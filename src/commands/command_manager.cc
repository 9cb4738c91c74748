/*
 * Holds the commands of two interfaces in fixed slots and keeps enough beside them to tell, and
 * often undo, damage done by a power cut. A command is copied into a slot from a free queue,
 * linked into an execution queue, and on release from the head its slot returns to the free queue;
 * a copy may stand in the reply queue. Queues link slots by pointer, so a manager and its slot
 * areas mean something only together. Sealing records a checksum and a whole image of them; later
 * checks compare with that checksum, and restoring or restarting replaces areas that no longer
 * match.
 */
#include "commands/command_manager.h"

#include <string.h>

#include "commands/fiscal_commands_control.h"
#include "commands/work_notice.h"
#include "foundation/mutex.h"
#include "platform/os/nonvolatile_section.h"

CMutex CmdManagerMutex;

// Constructed at load in this order: the Fisco manager, the Paf manager.
VELQARA_NONVOLATILE CommandManager cmdFiscoManager;
VELQARA_NONVOLATILE CommandManager cmdPafManager;

// Commands are copied into these byte arrays and used there as objects, so each array starts at
// the strictest alignment. The queues keep raw pointers into them, and those pointers are also
// summed into the checksum.
#define SLOT_AREA alignas(std::max_align_t) VELQARA_NONVOLATILE
SLOT_AREA BYTE PafUserCommands[kUserCommandSlots * kCommandSlotSize];
SLOT_AREA BYTE PafInternalCommands[kInternalCommandSlots * kCommandSlotSize];
SLOT_AREA BYTE PafReplyCommands[kReplyCommandSlots * kCommandSlotSize];
SLOT_AREA BYTE PafInternalCommandsBkp[kInternalCommandSlots * kCommandSlotSize];
SLOT_AREA BYTE FiscoUserCommands[kUserCommandSlots * kCommandSlotSize];
SLOT_AREA BYTE FiscoInternalCommands[kInternalCommandSlots * kCommandSlotSize];
SLOT_AREA BYTE FiscoReplyCommands[kReplyCommandSlots * kCommandSlotSize];
SLOT_AREA BYTE FiscoInternalCommandsBkp[kInternalCommandSlots * kCommandSlotSize];
#undef SLOT_AREA

// Both checksum arrays are indexed by the interface number. This one covers the manager's fields
// and the queued user, internal and reply commands; the backup's commands are covered by
// CommandsBkp_CS alone, so that the backup can be judged when the live areas are damaged.
VELQARA_NONVOLATILE uint32_t Commands_CS[kInterfaceCount];
VELQARA_NONVOLATILE uint32_t CommandsBkp_CS[kInterfaceCount];
// Restart_Commands rolls the internal queue back from its backup only while the interface's entry
// here is not zero.
VELQARA_NONVOLATILE uint32_t PowerCounter[kInterfaceCount];
VELQARA_NONVOLATILE uint32_t PowerControl[kInterfaceCount];

// Every object above holds command images or what describes them.
VELQARA_NONVOLATILE_COMMAND_AREA(cmdFiscoManager);
VELQARA_NONVOLATILE_COMMAND_AREA(cmdPafManager);
VELQARA_NONVOLATILE_COMMAND_AREA(PafUserCommands);
VELQARA_NONVOLATILE_COMMAND_AREA(PafInternalCommands);
VELQARA_NONVOLATILE_COMMAND_AREA(PafReplyCommands);
VELQARA_NONVOLATILE_COMMAND_AREA(PafInternalCommandsBkp);
VELQARA_NONVOLATILE_COMMAND_AREA(FiscoUserCommands);
VELQARA_NONVOLATILE_COMMAND_AREA(FiscoInternalCommands);
VELQARA_NONVOLATILE_COMMAND_AREA(FiscoReplyCommands);
VELQARA_NONVOLATILE_COMMAND_AREA(FiscoInternalCommandsBkp);
VELQARA_NONVOLATILE_COMMAND_AREA(Commands_CS);
VELQARA_NONVOLATILE_COMMAND_AREA(CommandsBkp_CS);
VELQARA_NONVOLATILE_COMMAND_AREA(PowerCounter);
VELQARA_NONVOLATILE_COMMAND_AREA(PowerControl);

namespace {

// An interface's command areas as one seal left them: the manager, every
// slot area, the backup's checksum, and the checksum that sealed them.
struct SealedAreas {
  uint32_t cs;
  uint32_t backup_cs;
  // Raw bytes of the manager, whose queue pointers lead into the live slot areas and not into this
  // image. The image is therefore never used in place: all five parts are copied back to where
  // they came from.
  alignas(std::max_align_t) BYTE manager[sizeof(CommandManager)];
  alignas(std::max_align_t) BYTE user[kUserCommandSlots * kCommandSlotSize];
  alignas(std::max_align_t) BYTE internal[kInternalCommandSlots * kCommandSlotSize];
  alignas(std::max_align_t) BYTE reply[kReplyCommandSlots * kCommandSlotSize];
  alignas(std::max_align_t) BYTE backup[kInternalCommandSlots * kCommandSlotSize];
};

// Two images per interface and the word that chooses one (0: none yet,
// 1 or 2: that image). A seal writes the image not chosen and then
// chooses it, so that a cut at any instant leaves one whole sealed image.
VELQARA_NONVOLATILE SealedAreas PafSealed[2];
VELQARA_NONVOLATILE SealedAreas FiscoSealed[2];
VELQARA_NONVOLATILE uint32_t SealedChoice[kInterfaceCount];

}  // namespace

VELQARA_NONVOLATILE_COMMAND_AREA(PafSealed);
VELQARA_NONVOLATILE_COMMAND_AREA(FiscoSealed);
VELQARA_NONVOLATILE_COMMAND_AREA(SealedChoice);

namespace {

// Walks never go further than any queue can reach: every slot of an
// interface.
constexpr uint32_t kMaxWalk =
    kUserCommandSlots + kInternalCommandSlots * 2 + kReplyCommandSlots;

// Sums start here and wrap modulo 2^32: the bytes 1 and 2 give 0xFFFFFFFF + 3 = 2. Since the start
// is not zero, an empty range gives 0xFFFFFFFF rather than 0.
constexpr uint32_t kChecksumStart = 0xFFFFFFFFu;

// Adds the field's own bytes; for a pointer that is the address, not what it points to. Fields are
// added one at a time, so padding between them, whose bytes are not defined, never enters the sum.
template <class T>
uint32_t AddField(uint32_t sum, const T& field) {
  return do_Update_Commands_CS(sum, reinterpret_cast<const BYTE*>(&field), sizeof(field));
}

BYTE* SlotAt(BYTE* area, int index) {
  return area + static_cast<size_t>(index) * kCommandSlotSize;
}

// The empty command that a free slot holds.
Command* MakeEmptyCommand(BYTE* slot) {
  // The slot may hold only zero bytes when this is called, and the queue calls SetNext and
  // SetState on it straight afterwards. Copying a constructed command in first makes those calls
  // valid.
  static const CmdUnknown seed;
  Command* cmd = seed.CopyInto(slot);
  cmd->Init();
  return cmd;
}

struct InterfaceAreas {
  CommandManager* manager;
  BYTE* user;
  BYTE* internal;
  BYTE* reply;
  BYTE* backup;
};

// Fills in the areas of a known interface and returns true. For any other number it returns false
// and leaves *areas unset, so callers must test the result before using it, or before indexing an
// array by the interface.
bool AreasOf(int iInterface, InterfaceAreas* areas) {
  if (iInterface == _PAF_) {
    *areas = {&cmdPafManager, PafUserCommands, PafInternalCommands, PafReplyCommands,
              PafInternalCommandsBkp};
    return true;
  }
  if (iInterface == _FISCO_) {
    *areas = {&cmdFiscoManager, FiscoUserCommands, FiscoInternalCommands, FiscoReplyCommands,
              FiscoInternalCommandsBkp};
    return true;
  }
  return false;
}

// The number of commands reachable from the head by links (bounded).
uint32_t Reachable(const CommandQueue& queue) REQUIRES(CmdManagerMutex) {
  // The walk ends after kMaxWalk + 1 steps at the latest, so links that form a ring give a number
  // larger than any area's slot count. Such a result can't equal the count of a queue that passed
  // validation.
  uint32_t n = 0;
  for (const Command* c = queue.m_Head; c != nullptr && n <= kMaxWalk; c = c->GetNext()) ++n;
  return n;
}

}  // namespace

// A plain sum of bytes: it depends on their values and not on their order, and it can be continued
// over several ranges by passing the last result as start_cs. A null array adds nothing.
uint32_t do_Update_Commands_CS(uint32_t start_cs, const BYTE* array, unsigned array_size) {
  uint32_t sum = start_cs;
  if (array == nullptr) return sum;
  for (unsigned i = 0; i < array_size; ++i) sum += array[i];
  return sum;
}

// A size of zero or less counts as no bytes, so a negative size can't turn into a huge unsigned
// one.
uint32_t CalcCommandsCS(const BYTE* array, int array_size) {
  return do_Update_Commands_CS(kChecksumStart, array,
                               array_size > 0 ? static_cast<unsigned>(array_size) : 0u);
}

// CommandQueue

void CommandQueue::Init(ECmdState state) {
  m_Head = nullptr;
  m_Tail = nullptr;
  m_Count = 0;
  m_State = state;
  m_HWM = 0;
  m_Max = 0;
}

// Makes count and tail agree with the links. With a count of 5 and a chain that ends after three
// commands, the walk meets null at i = 3, sets the count to 3 and the tail to the third command.
// Each write happens only where a value differs, so on a sound queue nothing changes and calling
// this from mere readers such as GetCount leaves the sealed checksum true. Links are followed
// without a range check, which is why ValidateCommandQueue must come first on areas that may be
// damaged.
void CommandQueue::CheckSanity() {
  if (m_Head != nullptr && m_Head == m_Tail && m_Count != 1) m_Count = 1;
  if (m_Head == nullptr && (m_Tail != nullptr || m_Count != 0)) {
    m_Count = 0;
    m_Tail = nullptr;
  }
  Command* last = nullptr;
  Command* c = m_Head;
  for (uint32_t i = 0; i < m_Count && i <= kMaxWalk; ++i) {
    if (c == nullptr) {
      m_Count = i;
      if (m_Tail != last) m_Tail = last;
      break;
    }
    last = c;
    c = c->GetNext();
  }
  if (m_Count > m_HWM) m_HWM = m_Count;
}

// Unlinks the head and hands its slot to the caller. The slot is then in no queue and marked
// CMD_LOST, so the caller must link it into one again or the slot is gone from circulation.
// Returns null when the queue is empty.
Command* CommandQueue::Get() {
  CheckSanity();
  if (m_Count == 0 || m_Head == nullptr) return nullptr;
  Command* cmd = m_Head;
  m_Head = cmd->GetNext();
  --m_Count;
  if (m_Count == 0) {
    m_Head = nullptr;
    m_Tail = nullptr;
  }
  cmd->SetNext(nullptr);
  cmd->SetState(CMD_LOST);
  return cmd;
}

Command* CommandQueue::Head() {
  CheckSanity();
  return m_Count > 0 ? m_Head : nullptr;
}

// Expects CheckSanity to have run and the command to be in no queue, since its link is
// overwritten. The count decides whether the queue is empty: at zero the head is replaced,
// whatever it pointed to. Joining a queue also gives the command that queue's state.
void CommandQueue::LinkLast(Command* cmd) {
  cmd->SetNext(nullptr);
  if (m_Count > 0 && m_Tail != nullptr) {
    m_Tail->SetNext(cmd);
  } else {
    m_Head = cmd;
  }
  m_Tail = cmd;
  ++m_Count;
  cmd->SetState(m_State);
  if (m_Count > m_HWM) m_HWM = m_Count;
}

// A head that is in execution keeps its place, because release accepts the head only and the
// running command must still be found there. With X running in front of B, a new N gives X, N, B;
// if X is not running the result is N, X, B.
void CommandQueue::LinkFirst(Command* cmd) {
  if (m_Count > 0 && m_Head->GetState() == CMD_IN_EXECUTION) {
    cmd->SetNext(m_Head->GetNext());
    m_Head->SetNext(cmd);
    // The running command was also the last one, so the new command becomes the tail; otherwise
    // the next LinkLast would link behind the old tail and drop this one from the chain.
    if (m_Tail == m_Head) m_Tail = cmd;
  } else {
    cmd->SetNext(m_Count > 0 ? m_Head : nullptr);
    m_Head = cmd;
    if (m_Count == 0) m_Tail = cmd;
  }
  ++m_Count;
  cmd->SetState(m_State);
  if (m_Count > m_HWM) m_HWM = m_Count;
}

void CommandQueue::Append(Command* cmd) {
  if (cmd == nullptr) return;
  CheckSanity();
  LinkLast(cmd);
}

void CommandQueue::AppendFirst(Command* cmd) {
  if (cmd == nullptr) return;
  CheckSanity();
  LinkFirst(cmd);
}

// The place is counted from zero and is where the command ends up: place 2 in A, B, C gives A, B,
// N, C. Place 0 follows the rule of LinkFirst and so lands second behind a running head; a place
// at or past the count appends.
void CommandQueue::InsertCmd(Command* a_oNewCmd, unsigned a_iPlace) {
  if (a_oNewCmd == nullptr) return;
  CheckSanity();
  if (a_iPlace == 0) {
    LinkFirst(a_oNewCmd);
    return;
  }
  if (a_iPlace >= m_Count) {
    LinkLast(a_oNewCmd);
    return;
  }
  Command* before = m_Head;
  // One step fewer than the place stops on the command before it: for place 2 the loop runs once
  // and stands on the second command. The place is below the count here, so the walk stays within
  // the queue.
  for (unsigned i = 1; i < a_iPlace; ++i) before = before->GetNext();
  a_oNewCmd->SetNext(before->GetNext());
  before->SetNext(a_oNewCmd);
  ++m_Count;
  a_oNewCmd->SetState(m_State);
  if (m_Count > m_HWM) m_HWM = m_Count;
}

int CommandQueue::GetCount() {
  CheckSanity();
  return static_cast<int>(m_Count);
}

uint32_t CommandQueue::AddToChecksum(uint32_t sum) const {
  sum = AddField(sum, m_Head);
  sum = AddField(sum, m_Tail);
  sum = AddField(sum, m_Count);
  sum = AddField(sum, m_State);
  sum = AddField(sum, m_HWM);
  return AddField(sum, m_Max);
}

// Sums the whole slot of each linked command, including bytes past the command's own object, and
// then the queue's fields. It repairs nothing, unlike GetCount and Head, so the result describes
// the queue exactly as it stands.
uint32_t CommandQueue::GetCS() const {
  uint32_t sum = kChecksumStart;
  const Command* c = m_Head;
  for (uint32_t i = 0; i < m_Count && i <= kMaxWalk && c != nullptr; ++i) {
    sum += CalcCommandsCS(reinterpret_cast<const BYTE*>(c), kCommandSlotSize);
    c = c->GetNext();
  }
  return sum + AddToChecksum(kChecksumStart);
}

// Must pass before a queue from a restart is walked, because it tests each pointer before reading
// through it. It rejects a count above the area's slots, a pointer that isn't the start of a slot,
// and a slot met twice, which would be a ring. A chain shorter than its count passes; for the free
// queues CheckManager catches that.
BOOL CommandQueue::ValidateCommandQueue(const BYTE* area, unsigned slots) const {
  if (area == nullptr || m_Count > slots) return 0;
  const uintptr_t start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t size = static_cast<uintptr_t>(slots) * kCommandSlotSize;
  // The slot index of a pointer, or -1 when it is not a slot start.
  auto slot_of = [&](const Command* c) -> long {
    uintptr_t p = reinterpret_cast<uintptr_t>(c);
    // The test against start comes first, so the subtraction can't wrap. An address two slot sizes
    // past the start gives index 2; one byte further leaves a remainder and gives -1.
    if (p < start || p - start >= size || (p - start) % kCommandSlotSize != 0) return -1;
    return static_cast<long>((p - start) / kCommandSlotSize);
  };
  if (m_Tail != nullptr && slot_of(m_Tail) < 0) return 0;
  bool seen[kMaxWalk + 1] = {};
  if (slots > kMaxWalk + 1) return 0;
  const Command* c = m_Head;
  for (uint32_t i = 0; i < m_Count && c != nullptr; ++i) {
    long slot = slot_of(c);
    if (slot < 0 || seen[slot]) return 0;
    seen[slot] = true;
    c = c->GetNext();
  }
  return 1;
}

// CommandManager

CommandManager::CommandManager()
    : cmdInterfaceType(_PAF_),
      cmdFreeQueue(),
      cmdExecQueue(),
      cmdReplyQueue(),
      cmdInternalFreeQueue(),
      cmdInternalExecQueue(),
      cmdBkpInternalFreeQueue(),
      cmdBkpInternalExecQueue(),
      bReplyCmdIsValid(0),
      m_CommInterface(nullptr),
      m_ReplyProtocol(),
      m_FillReplyPrinterDevice(nullptr),
      m_ReplySource(nullptr),
      m_ReplyKeptAcrossRestart(0) {}

// Writes an empty command into each slot and links them in area order, so Get hands out the lowest
// slot first. Whatever the area held is lost. The limit is set after Init, which zeroes it.
BOOL CommandManager::InitFreeQueues(CommandQueue* a_cmdQueue, BYTE* aCommands,
                                    ECmdState a_eCmdState, int a_iMaxCommands) {
  if (a_cmdQueue == nullptr || aCommands == nullptr) return 0;
  a_cmdQueue->Init(a_eCmdState);
  for (int i = 0; i < a_iMaxCommands; ++i) {
    a_cmdQueue->Append(MakeEmptyCommand(SlotAt(aCommands, i)));
  }
  a_cmdQueue->m_Max = static_cast<uint32_t>(a_iMaxCommands);
  // Its mark is the count it now holds: were it lower, the next count of
  // the queue would raise it outside any checksum update.
  a_cmdQueue->m_HWM = a_cmdQueue->m_Count;
  return 1;
}

// Rebuilds the user and reply queues always, the internal and backup ones only when their area is
// given; a null there keeps the queue as it is, which is how a rollback's result survives.
// bReplyCmdIsValid isn't touched. No lock is taken here, so the caller provides for it.
BOOL CommandManager::RestartQueues(BYTE* aUserCommands, BYTE* aInternalCommands,
                                   BYTE* aReplyCommands, BYTE* aInternalCommandsBkp) {
  if (aUserCommands == nullptr || aReplyCommands == nullptr) return 0;
  m_ReplySource = nullptr;
  m_ReplyKeptAcrossRestart = 0;
  // A reply awaited by a command these queues no longer hold would keep
  // the host's poll at WAK for ever.
  m_ReplyProtocol.Settle();
  cmdExecQueue.Init(CMD_EXEC);
  InitFreeQueues(&cmdFreeQueue, aUserCommands, CMD_FREE, kUserCommandSlots);
  InitFreeQueues(&cmdReplyQueue, aReplyCommands, CMD_TOREPLY, kReplyCommandSlots);
  cmdExecQueue.m_Max = kUserCommandSlots;
  if (aInternalCommands != nullptr) {
    cmdInternalExecQueue.Init(CMD_INTERNAL_EXEC);
    InitFreeQueues(&cmdInternalFreeQueue, aInternalCommands, CMD_INTERNAL_FREE,
                   kInternalCommandSlots);
  }
  if (aInternalCommandsBkp != nullptr) {
    cmdBkpInternalExecQueue.Init(CMD_INTERNAL_EXEC);
    InitFreeQueues(&cmdBkpInternalFreeQueue, aInternalCommandsBkp, CMD_INTERNAL_FREE,
                   kInternalCommandSlots);
  }
  // The queues made anew start their high-water marks again, at the count
  // they hold; the internal ones kept by a rollback keep theirs. A mark
  // below a queue's count moves at the queue's next count, outside any
  // checksum update, and the area reads as damaged at the next start.
  struct Made {
    CommandQueue* queue;
    uint32_t max;
    bool anew;
  } const made[] = {
      {&cmdFreeQueue, kUserCommandSlots, true},
      {&cmdExecQueue, kUserCommandSlots, true},
      {&cmdReplyQueue, kReplyCommandSlots, true},
      {&cmdInternalFreeQueue, kInternalCommandSlots, aInternalCommands != nullptr},
      {&cmdInternalExecQueue, kInternalCommandSlots, aInternalCommands != nullptr},
      {&cmdBkpInternalFreeQueue, kInternalCommandSlots, aInternalCommandsBkp != nullptr},
      {&cmdBkpInternalExecQueue, kInternalCommandSlots, aInternalCommandsBkp != nullptr},
  };
  for (const Made& m : made) {
    m.queue->m_Max = m.max;
    if (m.anew || m.queue->m_HWM < m.queue->m_Count) m.queue->m_HWM = m.queue->m_Count;
  }
  return 1;
}

// Unlike RestartQueues it needs all four areas, and it also drops the reply and the communication
// interface. Nothing is changed when an area is null. SetCommInterface has to be called again
// afterwards.
BOOL CommandManager::Init(BYTE* aUserCommands, BYTE* aInternalCommands, BYTE* aReplyCommands,
                          BYTE* aInternalCommandsBkp) {
  if (aUserCommands == nullptr || aInternalCommands == nullptr || aReplyCommands == nullptr ||
      aInternalCommandsBkp == nullptr) {
    return 0;
  }
  bReplyCmdIsValid = 0;
  m_CommInterface = nullptr;
  m_ReplyProtocol.SetCommInterface(nullptr);
  m_ReplyProtocol.Init();
  return RestartQueues(aUserCommands, aInternalCommands, aReplyCommands, aInternalCommandsBkp);
}

BOOL CommandManager::ResetInternalQueues(BYTE* aCommands) {
  if (aCommands == nullptr) return 0;
  CommandLock lock;
  return ResetInternalQueuesLocked(aCommands, false);
}

// Empties the internal queues but keeps the reply if it belongs to the resumed command, that is,
// if DoFillReply gives 0 and the reply slot has the same type and sequence. The resumed command
// must not stand in aCommands: the area is zeroed before the command is read.
BOOL CommandManager::ResetInternalQueuesForResumed(BYTE* aCommands, const Command& resumed) {
  if (aCommands == nullptr) return 0;
  CommandLock lock;
  memset(aCommands, 0, kInternalCommandSlots * kCommandSlotSize);
  const Command* slot = GetToReplyLocked();
  const bool built = resumed.DoFillReply() == 0 && slot != nullptr &&
                     slot->GetCmdType() == resumed.GetCmdType() &&
                     slot->GetSequenceCmd() == resumed.GetSequenceCmd();
  return ResetInternalQueuesLocked(aCommands, built);
}

BOOL CommandManager::ResetInternalQueuesLocked(BYTE* aCommands, bool keep_reply) {
  if (!keep_reply) bReplyCmdIsValid = 0;
  cmdInternalExecQueue.Init(CMD_INTERNAL_EXEC);
  cmdInternalExecQueue.m_Max = kInternalCommandSlots;
  return InitFreeQueues(&cmdInternalFreeQueue, aCommands, CMD_INTERNAL_FREE,
                        kInternalCommandSlots);
}

// Rebuilds both target queues over the area and copies the source's commands into it in order. The
// source's own slots must lie outside that area, which is overwritten first.
void CommandManager::CopyQueue(const CommandQueue& source, CommandQueue* free_queue,
                               CommandQueue* exec_queue, BYTE* area) {
  exec_queue->Init(CMD_INTERNAL_EXEC);
  exec_queue->m_Max = kInternalCommandSlots;
  InitFreeQueues(free_queue, area, CMD_INTERNAL_FREE, kInternalCommandSlots);
  const Command* c = source.m_Head;
  for (uint32_t i = 0; i < source.m_Count && c != nullptr; ++i, c = c->GetNext()) {
    Command* slot = free_queue->Get();
    if (slot == nullptr) break;
    // A slot image is written only where it differs.
    if (memcmp(reinterpret_cast<const BYTE*>(slot), reinterpret_cast<const BYTE*>(c),
               kCommandSlotSize) != 0) {
      slot = c->CopyInto(slot);
    }
    // The copy brought along the source's link, which leads into the other area; it is cleared
    // before the copy joins its new queue. Append also sets CMD_INTERNAL_EXEC, so a command copied
    // while in execution arrives as merely queued.
    slot->SetNext(nullptr);
    exec_queue->Append(slot);
  }
}

void CommandManager::BackupInternalQueue(BYTE* aInternalCommandsBkp, const Command* finished) {
  if (aInternalCommandsBkp == nullptr) return;
  CommandLock lock;
  cmdInternalExecQueue.CheckSanity();
  // Only the queue's fields are copied, so the finished command can be skipped here without
  // unlinking it from the live queue. With F, B, C queued and F finished, the backup gets B, C and
  // the live queue still holds all three. The stale tail doesn't matter, as CopyQueue reads only
  // head and count.
  CommandQueue source = cmdInternalExecQueue;
  if (finished != nullptr && source.m_Count > 0 && source.m_Head == finished) {
    source.m_Head = finished->GetNext();
    --source.m_Count;
  }
  CopyQueue(source, &cmdBkpInternalFreeQueue, &cmdBkpInternalExecQueue, aInternalCommandsBkp);
  if (cmdInterfaceType == _PAF_ || cmdInterfaceType == _FISCO_) {
    CommandsBkp_CS[cmdInterfaceType] = cmdBkpInternalExecQueue.GetCS();
  }
}

void CommandManager::RollBackInternalQueue(BYTE* aInternalCommands) {
  if (aInternalCommands == nullptr) return;
  CommandLock lock;
  memset(aInternalCommands, 0, kInternalCommandSlots * kCommandSlotSize);
  RollBackLocked(aInternalCommands);
}

void CommandManager::RollBackLocked(BYTE* aInternalCommands) {
  if (aInternalCommands == nullptr) return;
  CopyQueue(cmdBkpInternalExecQueue, &cmdInternalFreeQueue, &cmdInternalExecQueue,
            aInternalCommands);
}

// Covers the fields of all seven queues but the contents of only three: user execution, reply and
// internal execution. Bytes in free slots can change without notice. The backup's commands are
// left to CommandsBkp_CS, while m_ReplySource and m_ReplyKeptAcrossRestart aren't covered at all.
uint32_t CommandManager::GetCS() const {
  uint32_t own = kChecksumStart;
  own = AddField(own, cmdInterfaceType);
  const CommandQueue* all[] = {&cmdFreeQueue,         &cmdExecQueue,         &cmdReplyQueue,
                               &cmdInternalFreeQueue, &cmdInternalExecQueue,
                               &cmdBkpInternalFreeQueue, &cmdBkpInternalExecQueue};
  for (const CommandQueue* q : all) own = q->AddToChecksum(own);
  own = AddField(own, bReplyCmdIsValid);
  own = AddField(own, m_CommInterface);
  own = m_ReplyProtocol.AddToChecksum(own);
  own = AddField(own, m_FillReplyPrinterDevice);
  return cmdExecQueue.GetCS() + cmdReplyQueue.GetCS() + cmdInternalExecQueue.GetCS() + own;
}

BOOL CommandManager::ValidateCommandQueues(const BYTE* aUserCommands,
                                           const BYTE* aInternalCommands,
                                           const BYTE* aReplyCommands,
                                           const BYTE* aInternalCommandsBkp) const {
  return cmdFreeQueue.ValidateCommandQueue(aUserCommands, kUserCommandSlots) &&
         cmdExecQueue.ValidateCommandQueue(aUserCommands, kUserCommandSlots) &&
         cmdReplyQueue.ValidateCommandQueue(aReplyCommands, kReplyCommandSlots) &&
         cmdInternalFreeQueue.ValidateCommandQueue(aInternalCommands, kInternalCommandSlots) &&
         cmdInternalExecQueue.ValidateCommandQueue(aInternalCommands, kInternalCommandSlots) &&
         cmdBkpInternalFreeQueue.ValidateCommandQueue(aInternalCommandsBkp,
                                                      kInternalCommandSlots) &&
         cmdBkpInternalExecQueue.ValidateCommandQueue(aInternalCommandsBkp,
                                                      kInternalCommandSlots);
}

// Queues a copy, never the caller's own object, and returns 0 with nothing queued when the command
// is null or no slot is free. The notice goes out after linking, so that whoever it wakes finds
// the command in the queue.
BOOL CommandManager::QueueCopy(CommandQueue* free_queue, CommandQueue* exec_queue, Command* cmd,
                               bool insert, unsigned place) {
  if (cmd == nullptr) return 0;
  Command* slot = free_queue->Get();
  if (slot == nullptr) return 0;
  Command* copy = cmd->CopyInto(slot);
  copy->SetNext(nullptr);
  if (insert) {
    exec_queue->InsertCmd(copy, place);
  } else {
    exec_queue->Append(copy);
  }
  NotifyQueuedWork();
  return 1;
}

BOOL CommandManager::AppendCmdToExecQueue(Command* cmd, unsigned) {
  CommandLock lock;
  return AppendCmdToExecQueueLocked(cmd);
}

// For callers that already hold the lock, so that a busy test through IsBusyLocked and the enqueue
// can form one step.
BOOL CommandManager::AppendCmdToExecQueueLocked(Command* cmd) {
  return QueueCopy(&cmdFreeQueue, &cmdExecQueue, cmd, false, 0);
}

BOOL CommandManager::AppendCmdToInternalExecQueue(Command* cmd, unsigned) {
  CommandLock lock;
  return QueueCopy(&cmdInternalFreeQueue, &cmdInternalExecQueue, cmd, false, 0);
}

BOOL CommandManager::InsertCmdToInternalExecQueue(Command* cmd, unsigned, unsigned a_iPlace) {
  CommandLock lock;
  return QueueCopy(&cmdInternalFreeQueue, &cmdInternalExecQueue, cmd, true, a_iPlace);
}

// Only the head can be released; any other pointer, or an empty queue, gives 0 and changes
// nothing.
BOOL CommandManager::Release(CommandQueue* exec_queue, CommandQueue* free_queue, Command* cmd) {
  if (cmd == nullptr || cmd != exec_queue->Head()) return 0;
  // From here the reply image alone holds what the command acquired.
  if (cmd == m_ReplySource) m_ReplySource = nullptr;
  free_queue->Append(exec_queue->Get());
  ++s_released;
  return 1;
}

// A mark of change shared by both interfaces, not a pure count of releases: NoteDayMoved and the
// end of a start also move it.
uint32_t CommandManager::s_released = 0;

uint32_t CommandManager::ReleasedCount() {
  CommandLock lock;
  return s_released;
}

uint32_t CommandManager::ReleasedCountLocked() { return s_released; }

void CommandManager::NoteDayMoved() {
  CommandLock lock;
  ++s_released;
}

uint32_t CommandManager::s_judged_at[2] = {0, 0};

void CommandManager::SetJudgedAtLocked(uint32_t count) {
  s_judged_at[cmdInterfaceType == _PAF_ ? 0 : 1] = count;
}

uint32_t CommandManager::JudgedAt() {
  CommandLock lock;
  return s_judged_at[cmdInterfaceType == _PAF_ ? 0 : 1];
}

bool CommandManager::s_starting = false;

void CommandManager::SetStarting(bool starting) {
  CommandLock lock;
  // Only the change from starting to not starting moves the count; repeated calls with false add
  // nothing.
  if (s_starting && !starting) ++s_released;
  s_starting = starting;
}

bool CommandManager::StartingLocked() { return s_starting; }

bool CommandManager::s_running[2] = {false, false};

void CommandManager::SetRunning(int iface, bool running) {
  if (iface != 0 && iface != 1) return;
  CommandLock lock;
  s_running[iface] = running;
}

bool CommandManager::RunningLocked(int iface) {
  return (iface == 0 || iface == 1) && s_running[iface];
}

BOOL CommandManager::ReleaseCommand(Command* cmd) {
  CommandLock lock;
  return Release(&cmdExecQueue, &cmdFreeQueue, cmd);
}

BOOL CommandManager::ReleaseInternalCommand(Command* cmd) {
  CommandLock lock;
  return Release(&cmdInternalExecQueue, &cmdInternalFreeQueue, cmd);
}

Command* CommandManager::InternalExecAt(int index) {
  if (index < 0) return nullptr;
  CommandLock lock;
  int count = cmdInternalExecQueue.GetCount();
  Command* c = cmdInternalExecQueue.m_Head;
  for (int i = 0; i < count && c != nullptr; ++i, c = c->GetNext()) {
    if (i == index) return c;
  }
  return nullptr;
}

// Returns the first command of the type, while FindInternalExecCommand gives the index of the
// last: with types A, B, A queued, this finds index 0 and the other returns 2. The pointer is into
// the live slot, so it stands for this command only until the command is released.
Command* CommandManager::GetCommand(EEscCmd a_CmdType) {
  CommandLock lock;
  int count = cmdInternalExecQueue.GetCount();
  Command* c = cmdInternalExecQueue.m_Head;
  for (int i = 0; i < count && c != nullptr; ++i, c = c->GetNext()) {
    if (c->GetCmdType() == a_CmdType) return c;
  }
  return nullptr;
}

int CommandManager::FindInternalExecCommand(EEscCmd a_cmd) {
  int found = -1;
  CommandLock lock;
  int count = cmdInternalExecQueue.GetCount();
  Command* c = cmdInternalExecQueue.m_Head;
  for (int i = 0; i < count && c != nullptr; ++i, c = c->GetNext()) {
    if (c->GetCmdType() == a_cmd) found = i;
  }
  return found;
}

BOOL CommandManager::isBusy() {
  CommandLock lock;
  return IsBusyLocked() ? 1 : 0;
}

bool CommandManager::IsBusyLocked() {
  return cmdInternalExecQueue.GetCount() > 0 || cmdExecQueue.GetCount() > 0;
}

int CommandManager::CountOf(CommandQueue* queue) {
  CommandLock lock;
  return queue->GetCount();
}

Command* CommandManager::HeadOf(CommandQueue* queue) {
  CommandLock lock;
  return queue->Head();
}

int CommandManager::GetBackupInternalExecCount() { return CountOf(&cmdBkpInternalExecQueue); }
int CommandManager::GetExecCount() { return CountOf(&cmdExecQueue); }
int CommandManager::GetFreeCount() { return CountOf(&cmdFreeQueue); }
int CommandManager::GetInternalFreeCount() { return CountOf(&cmdInternalFreeQueue); }
int CommandManager::GetInternalExecCount() { return CountOf(&cmdInternalExecQueue); }
Command* CommandManager::HeadFree() { return HeadOf(&cmdFreeQueue); }
Command* CommandManager::HeadInternalFree() { return HeadOf(&cmdInternalFreeQueue); }
Command* CommandManager::HeadExec() { return HeadOf(&cmdExecQueue); }
Command* CommandManager::HeadInternalExec() { return HeadOf(&cmdInternalExecQueue); }

// Replaces the reply image and marks it valid. With a null command the slot goes back as it was
// and the validity stays unchanged.
void CommandManager::CopyToReply(Command* cmd) {
  CommandLock lock;
  Command* slot = cmdReplyQueue.Get();
  if (slot == nullptr) return;
  if (cmd != nullptr && cmd != slot) {
    // An image copied from this very command shares what it acquired, and
    // one kept across a restart owns nothing: neither is destroyed.
    const bool owns = bReplyCmdIsValid == 1 && slot->IsValid() && m_ReplySource != cmd &&
                      m_ReplyKeptAcrossRestart == 0;
    // Must come before the copy, which overwrites the only record of what the old reply had
    // acquired.
    if (owns) slot->Destroy();
    slot = cmd->CopyInto(slot);
    slot->SetNext(nullptr);
    m_ReplySource = cmd;
    m_ReplyKeptAcrossRestart = 0;
  }
  // The slot is linked again on every path past Get; without this the reply queue would stay
  // empty. It also restores the state that Get replaced with CMD_LOST.
  cmdReplyQueue.Append(slot);
  if (cmd != nullptr) bReplyCmdIsValid = 1;
}

void CommandManager::ReplyKeptAcrossRestart() {
  CommandLock lock;
  ReplyKeptAcrossRestartLocked();
}

void CommandManager::ReplyKeptAcrossRestartLocked() {
  m_ReplySource = nullptr;
  m_ReplyKeptAcrossRestart = 1;
}

// The reply slot is read where it stands: taken out and put back, the
// queue would pass through states no checksum covers, and a power cut
// there (the poll runs beside the executor) would have the whole command
// area thrown away at the next start.
Command* CommandManager::GetToReply() {
  CommandLock lock;
  return GetToReplyLocked();
}

Command* CommandManager::GetToReplyLocked() {
  Command* slot = cmdReplyQueue.Head();
  return slot != nullptr && bReplyCmdIsValid == 1 ? slot : nullptr;
}

void CommandManager::UpdateStatusOfCommandToReply(EStatus status) {
  CommandLock lock;
  Command* slot = cmdReplyQueue.Head();
  // The reply's bytes are under the manager's checksum, so a changed status differs from the last
  // seal until the next one is made.
  if (slot != nullptr && bReplyCmdIsValid == 1) slot->SetStatus(status);
}

void CommandManager::SetReplyReady() {
  CommandLock lock;
  m_ReplyProtocol.SetReady();
}

bool CommandManager::ReplyHoldsFinalPackage() {
  CommandLock lock;
  return m_ReplyProtocol.HoldsFinalPackage();
}

void CommandManager::SetCommInterface(CSerialInterface* comm) {
  CommandLock lock;
  m_CommInterface = comm;
  m_ReplyProtocol.SetCommInterface(comm);
}

CSerialInterface* CommandManager::GetCommInterface(CSerialInterface** ptrComm) const {
  if (ptrComm != nullptr) *ptrComm = m_CommInterface;
  return m_CommInterface;
}

// The free functions of the interfaces.

namespace {

// The bytes of one area and of its image, side by side.
struct AreaCopy {
  BYTE* live;
  BYTE* image;
  size_t size;
};

// Sealing and restoring both use this list, one copying live to image and the other image to live,
// so the two can't disagree on what is covered. The sizes come from the image, whose arrays are
// declared with the same constants as the live ones.
void AreaCopies(const InterfaceAreas& a, SealedAreas* image, AreaCopy (&copies)[5]) {
  copies[0] = {reinterpret_cast<BYTE*>(a.manager), image->manager, sizeof(image->manager)};
  copies[1] = {a.user, image->user, sizeof(image->user)};
  copies[2] = {a.internal, image->internal, sizeof(image->internal)};
  copies[3] = {a.reply, image->reply, sizeof(image->reply)};
  copies[4] = {a.backup, image->backup, sizeof(image->backup)};
}

SealedAreas* SealedImages(int iInterface) {
  return iInterface == _PAF_ ? PafSealed : FiscoSealed;
}

// Writes the image not chosen from the live areas and chooses it, unless
// the areas changed while they were copied (the executor's step on the
// command it runs, which it writes without the lock, not yet sealed): the
// image chosen before then stays.
void KeepSealedImage(int iInterface, const InterfaceAreas& a, uint32_t cs)
    REQUIRES(CmdManagerMutex) {
  const uint32_t chosen = __atomic_load_n(&SealedChoice[iInterface], __ATOMIC_ACQUIRE);
  // A choice of 0 or 2 writes image 1, and a choice of 1 writes image 2, so the chosen image is
  // never the one being overwritten.
  const uint32_t next = chosen == 1 ? 2 : 1;
  SealedAreas* image = &SealedImages(iInterface)[next - 1];
  AreaCopy copies[5];
  AreaCopies(a, image, copies);
  for (const AreaCopy& c : copies) memcpy(c.image, c.live, c.size);
  image->cs = cs;
  image->backup_cs = CommandsBkp_CS[iInterface];
  if (a.manager->GetCS() != cs) return;
  // Release order makes the image's bytes visible before the word that chooses it; a choice seen
  // earlier could point at a half-written image.
  __atomic_store_n(&SealedChoice[iInterface], next, __ATOMIC_RELEASE);
}

}  // namespace

BOOL Update_Commands_CS(int iInterface) {
  CommandLock lock;
  return SealCommandAreasLocked(iInterface);
}

// Returns 0 without sealing while the interface's command runs, since the executor writes to it
// without the lock and the image could catch it halfway. For _PAF_ a start in progress has the
// same effect.
BOOL SealUnlessExecuting(int iInterface) {
  CommandLock lock;
  if (CommandManager::RunningLocked(iInterface)) return 0;
  if (iInterface == _PAF_ && CommandManager::StartingLocked()) return 0;
  return SealCommandAreasLocked(iInterface);
}

BOOL SealCommandAreasLocked(int iInterface) {
  InterfaceAreas a;
  if (!AreasOf(iInterface, &a)) return 0;
  const uint32_t cs = a.manager->GetCS();
  // The image is kept before the checksum word is written. If power fails between them with the
  // choice just moved from 1 to 2, the word still equals the seal of image 1, which
  // RestoreSealedCommands accepts before it restores image 2.
  KeepSealedImage(iInterface, a, cs);
  Commands_CS[iInterface] = cs;
  return 1;
}

namespace {

BOOL CheckPointersLocked(int iInterface) REQUIRES(CmdManagerMutex) {
  InterfaceAreas a;
  if (!AreasOf(iInterface, &a)) return 0;
  return a.manager->ValidateCommandQueues(a.user, a.internal, a.reply, a.backup);
}

// Every slot of the internal and user areas is in its free or its
// execution queue.
bool CheckManager(const CommandManager& m) REQUIRES(CmdManagerMutex) {
  return m.cmdInternalFreeQueue.m_Count == Reachable(m.cmdInternalFreeQueue) &&
         m.cmdInternalFreeQueue.m_Count + m.cmdInternalExecQueue.m_Count ==
             kInternalCommandSlots &&
         m.cmdFreeQueue.m_Count == Reachable(m.cmdFreeQueue) &&
         m.cmdFreeQueue.m_Count + m.cmdExecQueue.m_Count == kUserCommandSlots;
}

BOOL CheckChecksumLocked(int iInterface) REQUIRES(CmdManagerMutex) {
  InterfaceAreas a;
  if (!AreasOf(iInterface, &a)) return 0;
  // A queue whose links leave its area is never walked.
  if (!CheckPointersLocked(iInterface)) return 0;
  // The checksum alone covers no links inside the free queues, so CheckManager adds that each free
  // chain has its full length and that free and queued slots together make up the area.
  return a.manager->GetCS() == Commands_CS[iInterface] && CheckManager(*a.manager) ? 1 : 0;
}

}  // namespace

// Copies the chosen image over the live areas and returns 1 only if the result then passes the
// full check. With no image chosen, or a checksum word that matches neither image, it returns 0
// and leaves the live areas untouched.
BOOL RestoreSealedCommands(int iInterface) {
  InterfaceAreas a;
  if (!AreasOf(iInterface, &a)) return 0;
  CommandLock lock;
  const uint32_t chosen = __atomic_load_n(&SealedChoice[iInterface], __ATOMIC_ACQUIRE);
  if (chosen != 1 && chosen != 2) return 0;
  SealedAreas* image = &SealedImages(iInterface)[chosen - 1];
  // This is also the image written last when a seal found the areas changing and kept the old
  // choice. With image 1 chosen, image 2 then holds the new checksum and so does the word; the
  // match here lets image 1 be restored.
  const SealedAreas& before = SealedImages(iInterface)[chosen == 1 ? 1 : 0];
  // A cut leaves the word as the chosen image's seal or the one before it
  // (cut between the choice and the word); any other value is damage that
  // no seal explains, repaired as such.
  if (Commands_CS[iInterface] != image->cs && Commands_CS[iInterface] != before.cs) return 0;
  AreaCopy copies[5];
  AreaCopies(a, image, copies);
  for (const AreaCopy& c : copies) memcpy(c.live, c.image, c.size);
  Commands_CS[iInterface] = image->cs;
  CommandsBkp_CS[iInterface] = image->backup_cs;
  return CheckChecksumLocked(iInterface);
}

BOOL Check_Commands_Pointers(int iInterface) {
  CommandLock lock;
  return CheckPointersLocked(iInterface);
}

BOOL Check_Commands_CS(int iInterface) {
  CommandLock lock;
  return CheckChecksumLocked(iInterface);
}

// Empties the user and reply areas in any case. The internal queue comes back from the backup if
// asked for and the backup proves sound; otherwise it and the backup start empty. Neither checksum
// word is written here, so sealing is a separate step.
BOOL Restart_Commands(int iInterface, int bTryRollbackInternalBkp) {
  InterfaceAreas a;
  if (!AreasOf(iInterface, &a)) return 0;
  CommandLock lock;
  memset(a.user, 0, kUserCommandSlots * kCommandSlotSize);
  memset(a.internal, 0, kInternalCommandSlots * kCommandSlotSize);
  memset(a.reply, 0, kReplyCommandSlots * kCommandSlotSize);
  const CommandQueue& backup = a.manager->cmdBkpInternalExecQueue;
  // The order of the tests matters: the backup's pointers are validated before its checksum is
  // taken, because that walks the links.
  bool roll_back = bTryRollbackInternalBkp != 0 &&
                   backup.ValidateCommandQueue(a.backup, kInternalCommandSlots) &&
                   CommandsBkp_CS[iInterface] == a.manager->GetInternalBkpQueueCS() &&
                   PowerCounter[iInterface] != 0;
  if (roll_back) {
    a.manager->RollBackLocked(a.internal);
    // The nulls keep the internal queue just rolled back and the backup it came from; passing the
    // areas would empty both.
    return a.manager->RestartQueues(a.user, nullptr, a.reply, nullptr);
  }
  memset(a.backup, 0, kInternalCommandSlots * kCommandSlotSize);
  return a.manager->RestartQueues(a.user, a.internal, a.reply, a.backup);
}

BOOL RestartIdleCommands(int iInterface) {
  InterfaceAreas a;
  if (!AreasOf(iInterface, &a)) return 0;
  // Restart_Commands zeroes the reply area, so its bytes are saved here first. The lock is held
  // only for the copy, as Restart_Commands takes it for itself.
  BYTE reply[kReplyCommandSlots * kCommandSlotSize];
  {
    CommandLock lock;
    memcpy(reply, a.reply, sizeof reply);
  }
  const BOOL restarted = Restart_Commands(iInterface, 0);
  // The queues were rebuilt over the same slot: its bytes put back are the
  // command the reply queue held, and bReplyCmdIsValid was left alone.
  CommandLock lock;
  if (restarted) memcpy(a.reply, reply, sizeof reply);
  return restarted;
}

namespace {

// Calls the hook on each command of the queue, following its links for at
// most its count.
void ForgetQueue(const CommandQueue& queue) REQUIRES(CmdManagerMutex) {
  Command* c = queue.m_Head;
  for (uint32_t i = 0; i < queue.m_Count && i <= kMaxWalk && c != nullptr; ++i) {
    c->ForgetPreviousRun();
    c = c->GetNext();
  }
}

}  // namespace

// Calls ForgetPreviousRun on the queued, reply and backup commands after a restart, then renews
// the checksums. Returns 0 without touching a command if a queue's pointers don't validate.
BOOL ForgetPreviousRunCommands(int iInterface) {
  InterfaceAreas a;
  if (!AreasOf(iInterface, &a)) return 0;
  CommandLock lock;
  if (!CheckPointersLocked(iInterface)) return 0;
  CommandManager* m = a.manager;
  // Both verdicts are taken before the commands are changed, since the hook may alter bytes under
  // the checksums. Only an area that matched before gets a new checksum; sealing one that didn't
  // would make its damage look valid to the next check.
  const bool live_sound = m->GetCS() == Commands_CS[iInterface];
  const bool backup_sound = m->GetInternalBkpQueueCS() == CommandsBkp_CS[iInterface];
  for (const CommandQueue* queue : {&m->cmdExecQueue, &m->cmdInternalExecQueue,
                                    &m->cmdReplyQueue, &m->cmdBkpInternalExecQueue}) {
    ForgetQueue(*queue);
  }
  m->ReplyKeptAcrossRestartLocked();
  if (live_sound) SealCommandAreasLocked(iInterface);
  if (backup_sound) CommandsBkp_CS[iInterface] = m->GetInternalBkpQueueCS();
  return 1;
}
