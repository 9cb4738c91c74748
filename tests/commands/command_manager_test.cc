/*
 * Exercises command queues on three levels: a bare CommandQueue over six slots, a CommandManager
 * with slots of its own, and the global interface managers kept in non-volatile memory. Commands
 * go in as copies, move between free, executing, reply and backup storage, and are then recognised
 * by sequence number, state or class. The tests on the global managers damage links, counts, bytes
 * or checksums, then check what the Check, Restart and Forget functions make of it. Those managers
 * are shared state, so a fixture restarts them around each of its tests. Direct changes to their
 * state must be followed by Update_Commands_CS before a checksum can match again.
 */
#include "commands/command_manager.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/fiscal_commands_control.h"
#include "commands/own_command_areas.h"
#include "commands/scripted_channel.h"
#include "commands/test_command_manager.h"
#include "gtest/gtest.h"
#include "platform/os/kernel.h"
#include "platform/os/nonvolatile_section.h"
#include "printer/recording_printer_device.h"

namespace {

using velqara_test::TestCommandManager;

// A command with a code and a sequence number of the test's choosing.
class TaggedCommand : public CmdUnknown {
 public:
  TaggedCommand(int code, int seq) {
    m_eCmdType = static_cast<EEscCmd>(code);
    m_iCmdSeq = seq;
  }
  // A slot must hold a copy of the real class, not of a base. The dynamic_cast checks further down
  // rely on this, so a further subclass repeats the macro for itself.
  COMMAND_IN_PLACE_COPY(TaggedCommand)
};

// A bare queue over six slots, holding the first `n` in order.
struct QueueRig {
  // All six commands are built whatever `n` is; only the queueing stops at `n`. QueueRig(2) links
  // slots 0 and 1 and leaves 2 to 5 as spare commands for the operation under test, which is why
  // the cases can insert slot 5.
  explicit QueueRig(int n) {
    for (int i = 0; i < kSlots; ++i) {
      slot[i] = TaggedCommand(100 + i, i).CopyInto(area + i * kCommandSlotSize);
    }
    // The state given here is the one Append stamps on each command it takes, so a slot queued
    // later must read CMD_EXEC.
    queue.Init(CMD_EXEC);
    for (int i = 0; i < n; ++i) queue.Append(slot[i]);
  }
  int IndexOf(const Command* c) const {
    for (int i = 0; i < kSlots; ++i) {
      if (slot[i] == c) return i;
    }
    // No slot pointer is null, so a null tail also gives -1, which the table uses for an empty
    // queue.
    return -1;
  }
  // The slots from the head, for at most the count.
  std::vector<int> Order() const {
    velqara_test::OwnCommandAreas areas;
    std::vector<int> order;
    const Command* c = queue.m_Head;
    // Follows the raw links instead of asking the queue, so a wrong link shows even if the queue's
    // own methods agree with one another. Both limits are needed: the count ends the walk when a
    // stale head is left behind, the null link when the count is too high.
    for (uint32_t i = 0; i < queue.m_Count && c != nullptr; ++i, c = c->GetNext()) {
      order.push_back(IndexOf(c));
    }
    return order;
  }

  static constexpr int kSlots = 6;
  // Commands are constructed directly in these bytes, so the array needs the strictest alignment;
  // a plain BYTE array would promise none.
  alignas(std::max_align_t) BYTE area[kSlots * kCommandSlotSize] = {};
  Command* slot[kSlots];
  CommandQueue queue;
};

// Each row starts with `queued` commands, runs its operation, and is then judged by the links, the
// count, the tail and Head together. An operation that fixes the order but forgets the tail
// therefore still fails.
TEST(CommandQueueTest, Operations) {
  velqara_test::OwnCommandAreas areas;
  struct Case {
    const char* name;
    int queued;
    std::function<void(QueueRig&)> operation;
    std::vector<int> order;
    int tail;  // slot index, -1 for none
  } cases[] = {
      {"Get on an empty queue", 0,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         EXPECT_EQ(nullptr, r.queue.Get());
       }, {}, -1},
      {"Get takes the head, unlinked and lost", 2,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         Command* head = r.queue.Get();
         EXPECT_EQ(r.slot[0], head);
         EXPECT_EQ(nullptr, head->GetNext());
         EXPECT_EQ(CMD_LOST, head->GetState());
       },
       {1}, 1},
      {"the last Get clears the tail", 1,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         EXPECT_EQ(r.slot[0], r.queue.Get());
       }, {}, -1},
      {"Head of a stale record with count 0", 0,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         // The head points at a real command while the count is 0. The count decides: Head must
         // answer null rather than hand out a command that is no longer queued.
         r.queue.m_Head = r.slot[3];
         EXPECT_EQ(nullptr, r.queue.Head());
       },
       {}, -1},
      {"Append stamps the queue's state", 1,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         r.queue.Append(r.slot[5]);
         // A null command must change nothing; the expected order {0, 5} would show a count raised
         // by mistake.
         r.queue.Append(nullptr);
         EXPECT_EQ(CMD_EXEC, r.slot[5]->GetState());
       },
       {0, 5}, 5},
      {"AppendFirst behind a head in execution", 1,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         // A command in execution must keep the head position, as release works on the head only.
         // The newcomer goes second, and the running command's state must not be stamped over.
         r.slot[0]->SetState(CMD_IN_EXECUTION);
         r.queue.AppendFirst(r.slot[5]);
         EXPECT_EQ(CMD_IN_EXECUTION, r.slot[0]->GetState());
       },
       {0, 5}, 5},
      {"AppendFirst before any other head", 2,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         r.queue.AppendFirst(r.slot[5]);
       }, {5, 0, 1}, 1},
      {"InsertCmd at 0", 4, [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         r.queue.InsertCmd(r.slot[5], 0);
       },
       {5, 0, 1, 2, 3}, 3},
      {"InsertCmd at 2", 4, [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         // The position counts from 0 at the head, and the newcomer goes before the command now
         // there: inserting slot 5 at 2 in {0, 1, 2, 3} gives {0, 1, 5, 2, 3} and leaves the tail
         // alone.
         r.queue.InsertCmd(r.slot[5], 2);
       },
       {0, 1, 5, 2, 3}, 3},
      {"InsertCmd at 4", 4, [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         // A position equal to the count is an append, so here the tail must move to slot 5. Any
         // larger position, such as 9 in the next case, ends the same way.
         r.queue.InsertCmd(r.slot[5], 4);
       },
       {0, 1, 2, 3, 5}, 5},
      {"InsertCmd beyond the count", 4, [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         r.queue.InsertCmd(r.slot[5], 9);
       },
       {0, 1, 2, 3, 5}, 5},
      {"InsertCmd at 0 behind a head in execution", 2,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         // Position 0 is taken by the running command, so the request for 0 lands at 1, the same
         // rule as for AppendFirst.
         r.slot[0]->SetState(CMD_IN_EXECUTION);
         r.queue.InsertCmd(r.slot[5], 0);
       },
       {0, 5, 1}, 1},
      {"sanity: head equal to tail with count 3", 1,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         // One command is both head and tail, which contradicts a count of 3. GetCount must
         // believe the links and answer 1.
         r.queue.m_Count = 3;
         EXPECT_EQ(1, r.queue.GetCount());
       },
       {0}, 0},
      {"sanity: a null head with count 2", 0,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         r.queue.m_Count = 2;
         // With no head there is nothing to reach, so the count of 2 and the leftover tail are
         // both wrong. GetCount must answer 0, and the row also expects the tail to be cleared.
         r.queue.m_Tail = r.slot[1];
         EXPECT_EQ(0, r.queue.GetCount());
       },
       {}, -1},
      {"sanity: a count beyond the links", 3,
       [](QueueRig& r) {
         velqara_test::OwnCommandAreas areas;
         r.queue.m_Count = 5;
         // Count and tail both claim more than the three linked slots. GetCount must repair the
         // record as well as answer 3: the row expects the tail back at slot 2, and the high-water
         // mark must not have risen to 5.
         r.queue.m_Tail = r.slot[4];
         EXPECT_EQ(3, r.queue.GetCount());
         EXPECT_EQ(3u, r.queue.m_HWM) << "a damaged count is never a high-water mark";
       },
       {0, 1, 2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for every row keeps damage done by one operation out of the next.
    QueueRig rig(c.queued);
    c.operation(rig);
    EXPECT_EQ(c.order, rig.Order());
    EXPECT_EQ(c.order.size(), static_cast<size_t>(rig.queue.GetCount()));
    EXPECT_EQ(c.tail, rig.IndexOf(rig.queue.m_Tail));
    if (c.order.empty()) {
      EXPECT_EQ(nullptr, rig.queue.Head());
    } else {
      EXPECT_EQ(rig.slot[c.order[0]], rig.queue.Head());
    }
  }
}

TEST(CommandManagerTest, InternalQueueFindAndGetWithRepeatedCodes) {
  TestCommandManager manager;
  const int codes[] = {10, 20, 30, 20, 40};
  for (int i = 0; i < 5; ++i) {
    // This command dies at the end of each pass, so the queue can only work if the manager copied
    // it into a slot. The sequence number equals the position, which lets the checks below tell
    // the two commands with code 20 apart.
    TaggedCommand cmd(codes[i], i);
    ASSERT_EQ(1, manager.AppendCmdToInternalExecQueue(&cmd, sizeof(cmd)));
  }
  // The two lookups differ on repeated codes: Find gives the position of the last match, 3, while
  // GetCommand gives the first match, whose sequence number is 1. Callers must not mix the two
  // results.
  EXPECT_EQ(3, manager.FindInternalExecCommand(static_cast<EEscCmd>(20)));
  ASSERT_NE(nullptr, manager.GetCommand(static_cast<EEscCmd>(20)));
  EXPECT_EQ(1, manager.GetCommand(static_cast<EEscCmd>(20))->GetSequenceCmd());
  EXPECT_EQ(-1, manager.FindInternalExecCommand(static_cast<EEscCmd>(99)));
  EXPECT_EQ(nullptr, manager.GetCommand(static_cast<EEscCmd>(99)));
  EXPECT_EQ(CMD_INTERNAL_EXEC, manager.InternalExecAt(4)->GetState());
  EXPECT_NE(nullptr, dynamic_cast<TaggedCommand*>(manager.InternalExecAt(4)))
      << "the slot holds the command with its class";

  TestCommandManager empty;
  EXPECT_EQ(-1, empty.FindInternalExecCommand(static_cast<EEscCmd>(20)));
}

TEST(CommandManagerTest, SlotsRunOutAndOnlyTheHeadIsReleased) {
  TestCommandManager manager;
  TaggedCommand cmd(7, 1);
  ASSERT_EQ(1, manager.AppendCmdToExecQueue(&cmd, sizeof(cmd)));
  EXPECT_EQ(0, manager.AppendCmdToExecQueue(&cmd, sizeof(cmd))) << "the one slot is in use";
  EXPECT_EQ(0, manager.AppendCmdToExecQueue(nullptr, 0));
  EXPECT_EQ(1, manager.isBusy());

  for (int i = 0; i < kInternalCommandSlots; ++i) {
    ASSERT_EQ(1, manager.AppendCmdToInternalExecQueue(&cmd, sizeof(cmd)));
  }
  // Inserting needs a free slot just as appending does; asking for the front of the queue does not
  // push another command out.
  EXPECT_EQ(0, manager.InsertCmdToInternalExecQueue(&cmd, sizeof(cmd), 0));
  EXPECT_EQ(0, manager.GetInternalFreeCount());

  Command* second = manager.InternalExecAt(1);
  // Only the head may be released. The second command is refused and the count stays at its full
  // value, so a caller must release in queue order.
  EXPECT_EQ(0, manager.ReleaseInternalCommand(second));
  EXPECT_EQ(kInternalCommandSlots, manager.GetInternalExecCount());
  EXPECT_EQ(0, manager.ReleaseCommand(&cmd)) << "not a queued command";
  EXPECT_EQ(1, manager.GetExecCount());

  EXPECT_EQ(1, manager.ReleaseInternalCommand(manager.HeadInternalExec()));
  EXPECT_EQ(1, manager.GetInternalFreeCount());
  // The free queue was empty before this release, so its head is the slot just given back, now
  // stamped with the free state.
  EXPECT_EQ(CMD_INTERNAL_FREE, manager.HeadInternalFree()->GetState());
  EXPECT_EQ(1, manager.ReleaseCommand(manager.HeadExec()));
  EXPECT_EQ(1, manager.GetFreeCount());
  EXPECT_EQ(0, manager.GetExecCount());
}

TEST(CommandManagerTest, TheReplySlot) {
  TestCommandManager manager;
  EXPECT_EQ(nullptr, manager.GetToReply());
  // Nothing is waiting to be answered yet, so this call has no command to mark and must simply
  // return.
  manager.UpdateStatusOfCommandToReply(CMD_REPLY_ON_POWERFAIL);
  TaggedCommand first(5, 11);
  manager.CopyToReply(&first);
  Command* reply = manager.GetToReply();
  ASSERT_NE(nullptr, reply);
  EXPECT_EQ(11, reply->GetSequenceCmd());
  EXPECT_EQ(CMD_TOREPLY, reply->GetState());
  manager.UpdateStatusOfCommandToReply(CMD_REPLY_ON_POWERFAIL);
  EXPECT_EQ(CMD_REPLY_ON_POWERFAIL, reply->GetStatus());
  manager.CopyToReply(reply);  // the slot's own command stays as it is
  EXPECT_EQ(11, manager.GetToReply()->GetSequenceCmd());
  TaggedCommand second(6, 12);
  manager.CopyToReply(&second);
  // The slot is reused in place: the pointer obtained for the first reply is still the current
  // one, but now reads as sequence 12. Whoever keeps it across a CopyToReply sees the newer
  // command.
  EXPECT_EQ(reply, manager.GetToReply());
  EXPECT_EQ(12, reply->GetSequenceCmd());

  {
    // The inner block gives the lock up before SetReplyReady is called; it is taken again only to
    // read the state.
    CommandLock lock;
    manager.GetReplyProtocol()->SetWaiting();
  }
  manager.SetReplyReady();
  CommandLock lock;
  EXPECT_EQ(PRONTO, manager.GetReplyProtocol()->GetState());
}

// The interface managers over their non-volatile areas, each test starting
// from a restarted interface.
class CommandAreasTest : public ::testing::Test {
 protected:
  // The managers are globals, so whatever an earlier test left is dropped first, with no rollback
  // asked. The checksum is recorded after the restart because the restart changes the bytes it
  // covers. EXPECT is used since gtest's ASSERT macros cannot return from a constructor.
  CommandAreasTest() {
    for (int i = 0; i < kInterfaceCount; ++i) {
      EXPECT_EQ(1, Restart_Commands(i, 0));
      EXPECT_EQ(1, Update_Commands_CS(i));
      PowerCounter[i] = 0;
    }
  }
  ~CommandAreasTest() override {
    for (int i = 0; i < kInterfaceCount; ++i) Restart_Commands(i, 0);
  }

  static void QueueInternal(CommandManager& m, int code, int seq) {
    TaggedCommand cmd(code, seq);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(1, m.AppendCmdToInternalExecQueue(&cmd, sizeof(cmd)));
  }
  static std::vector<int> InternalSeqs(CommandManager& m) {
    std::vector<int> seqs;
    for (int i = 0; i < m.GetInternalExecCount(); ++i) {
      seqs.push_back(m.InternalExecAt(i)->GetSequenceCmd());
    }
    return seqs;
  }
};

TEST_F(CommandAreasTest, TheAreasLieInTheNonVolatileSection) {
  const uint8_t* begin = velqara::NonVolatileBegin();
  const uint8_t* end = velqara::NonVolatileEnd();
  const void* kept[] = {&cmdPafManager, &cmdFiscoManager, PafInternalCommandsBkp,
                        FiscoUserCommands, Commands_CS, CommandsBkp_CS, PowerCounter};
  for (const void* p : kept) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // The section is half-open: an object may start at `begin`, but `end` is already outside.
    EXPECT_TRUE(b >= begin && b < end);
  }
}

TEST_F(CommandAreasTest, ChecksumsCatchAChangedByteAndALostSlot) {
  for (int i = 0; i < kInterfaceCount; ++i) {
    SCOPED_TRACE(i);
    CommandManager& m = i == 0 ? cmdPafManager : cmdFiscoManager;
    EXPECT_EQ(1, Check_Commands_CS(i));
    QueueInternal(m, 30, 1);
    QueueInternal(m, 31, 2);
    EXPECT_EQ(0, Check_Commands_CS(i)) << "a change not yet recorded";
    ASSERT_EQ(1, Update_Commands_CS(i));
    EXPECT_EQ(1, Check_Commands_CS(i));

    // One byte of the second queued command, far into its slot.
    BYTE* image = reinterpret_cast<BYTE*>(m.InternalExecAt(1));
    // The checksum must cover the whole slot, down to its last byte. Flipping the same bit a
    // second time restores the byte, so the later 1 shows that this flip alone caused the failure.
    image[kCommandSlotSize - 1] ^= 0x01;
    EXPECT_EQ(0, Check_Commands_CS(i));
    image[kCommandSlotSize - 1] ^= 0x01;
    EXPECT_EQ(1, Check_Commands_CS(i));

    // A slot taken out of the free queue and put nowhere.
    {
      CommandLock lock;
      ASSERT_NE(nullptr, m.cmdInternalFreeQueue.Get());
    }
    // Recording the checksum now makes the bytes match again, so the 0 that follows can come only
    // from counting slots: 2 queued and 7 free make 9.
    ASSERT_EQ(1, Update_Commands_CS(i));
    EXPECT_EQ(0, Check_Commands_CS(i)) << "nine slots where ten must be";
  }
}

TEST_F(CommandAreasTest, ARestartLeavesNoReplyAwaitedByACommandItDropped) {
  // The last reply went out; the next command was acknowledged, then the
  // area failed its checksum at the start: the queues are made anew.
  velqara_test::ScriptedChannel port;
  cmdPafManager.SetCommInterface(&port);
  ProtocoloRespostaFisco* reply = cmdPafManager.GetReplyProtocol();
  const BYTE ret[4] = {1, 0, 0, 0};
  {
    CommandLock lock;
    // 27 is the sequence number the test looks for in the buffer at the end; 3 is the length of
    // the text "10|".
    ASSERT_EQ(1, reply->SetPackageBuffer(27, 26, 0, ret, 3, reinterpret_cast<const BYTE*>("10|")));
    reply->SetReady();
  }
  TaggedCommand acknowledged(2, 28);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&acknowledged, sizeof(acknowledged)));
  {
    CommandLock lock;
    // Replays an acknowledgement: command 28 is queued and the reply goes from ready to waiting.
    // If the restart dropped the command and left this state, nothing would ever make the reply
    // ready again.
    reply->SetWaiting();
  }
  ASSERT_EQ(1, Restart_Commands(0, 1));
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  {
    // The host's poll gets the reply of sequence 27, not WAK for ever, and
    // tells by it that its command 28 was not done.
    CommandLock lock;
    EXPECT_EQ(PRONTO, reply->GetState());
    EXPECT_EQ(27, reply->GetBuffer()[reply_format::kSeq]);
  }
  // The port is local to this test while the manager is global, so the pointer must be taken back
  // before the port is destroyed.
  cmdPafManager.SetCommInterface(nullptr);
}

TEST_F(CommandAreasTest, ALinkOutsideItsAreaRestartsTheQueuesUnwalked) {
  struct Case {
    const char* name;
    std::function<void(CommandManager&)> damage;
  } cases[] = {
      {"a head far outside memory",
       [](CommandManager& m) {
         velqara_test::OwnCommandAreas areas;
         // The address must be rejected by comparing it with the area's bounds, as reading through
         // it could end the process.
         m.cmdInternalExecQueue.m_Head = reinterpret_cast<Command*>(0x10);
       }},
      {"a link into another queue's area",
       [](CommandManager& m) {
         velqara_test::OwnCommandAreas areas;
         // This address is the start of a real slot, but in the other area, so each queue has to
         // be checked against its own range.
         m.cmdInternalExecQueue.m_Head->SetNext(reinterpret_cast<Command*>(PafUserCommands));
       }},
      {"a link into the middle of a slot",
       [](CommandManager& m) {
         velqara_test::OwnCommandAreas areas;
         // Eight bytes past a slot's start lies inside the right area, so a range check alone
         // would accept it; the distance from the area's start must also be a multiple of the slot
         // size.
         m.cmdInternalExecQueue.m_Head->SetNext(
             reinterpret_cast<Command*>(reinterpret_cast<BYTE*>(m.cmdInternalExecQueue.m_Head) + 8));
       }},
      {"a cycle",
       [](CommandManager& m) {
         velqara_test::OwnCommandAreas areas;
         // Every link here is a proper slot address, and with the count raised to 3 a walk of
         // first, second, first fits the count. Only noticing the repeated slot or the missing end
         // gives it away.
         m.cmdInternalExecQueue.m_Tail->SetNext(m.cmdInternalExecQueue.m_Head);
         m.cmdInternalExecQueue.m_Count = 3;
       }},
      {"a count beyond the area",
       [](CommandManager& m) {
         velqara_test::OwnCommandAreas areas;
         // The area has ten slots, so a count of 11 is impossible whatever the links say.
         m.cmdInternalFreeQueue.m_Count = 11;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, Restart_Commands(0, 0));
    QueueInternal(cmdPafManager, 40, 1);
    QueueInternal(cmdPafManager, 41, 2);
    ASSERT_EQ(1, Update_Commands_CS(0));
    ASSERT_EQ(1, Check_Commands_Pointers(0));
    c.damage(cmdPafManager);
    EXPECT_EQ(0, Check_Commands_Pointers(0));
    // The checksum test must also answer 0 for these links, and must get there without following
    // them.
    EXPECT_EQ(0, Check_Commands_CS(0));

    // What start-up does with it.
    ASSERT_EQ(1, Restart_Commands(0, 1));
    EXPECT_EQ(1, Check_Commands_Pointers(0));
    EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
    EXPECT_EQ(kInternalCommandSlots, cmdPafManager.GetInternalFreeCount());
    ASSERT_EQ(1, Update_Commands_CS(0));
    EXPECT_EQ(1, Check_Commands_CS(0));
  }
}

// A rollback needs three things at once: it is asked for, PowerCounter is not 0, and the backup
// matches its own checksum. The first row has them all, and each other row takes one away.
TEST_F(CommandAreasTest, BackupRestartAndRollBack) {
  struct Case {
    const char* name;
    uint32_t power_counter;
    bool spoil_backup_checksum;
    int try_rollback;
    std::vector<int> internal_after;
  } cases[] = {
      {"rolled back", 3, false, 1, {1, 2, 3}},
      {"no resume attempts left", 0, false, 1, {}},
      {"a damaged backup", 3, true, 1, {}},
      {"no rollback asked", 3, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, Restart_Commands(0, 0));
    for (int seq = 1; seq <= 3; ++seq) QueueInternal(cmdPafManager, 50 + seq, seq);
    // Clears what the previous row left in the backup area, so the count of 3 can come only from
    // the backup made next.
    memset(PafInternalCommandsBkp, 0, sizeof(PafInternalCommandsBkp));
    cmdPafManager.BackupInternalQueue(PafInternalCommandsBkp);
    EXPECT_EQ(3, cmdPafManager.GetBackupInternalExecCount());
    {
      CommandLock lock;
      EXPECT_EQ(CommandsBkp_CS[0], cmdPafManager.GetInternalBkpQueueCS());
    }

    // Running on: one command done and released, a host command queued,
    // then the power goes with the checksum not recorded.
    cmdPafManager.ReleaseInternalCommand(cmdPafManager.HeadInternalExec());
    TaggedCommand host(9, 77);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&host, sizeof(host)));
    PowerCounter[0] = c.power_counter;
    if (c.spoil_backup_checksum) CommandsBkp_CS[0] ^= 1;

    // The links are sound and only the checksum is out of date. This precondition keeps the row
    // about rollback and not about damaged pointers.
    ASSERT_EQ(1, Check_Commands_Pointers(0));
    ASSERT_EQ(0, Check_Commands_CS(0));
    ASSERT_EQ(1, Restart_Commands(0, c.try_rollback));
    ASSERT_EQ(1, Update_Commands_CS(0));
    EXPECT_EQ(1, Check_Commands_CS(0));
    EXPECT_EQ(c.internal_after, InternalSeqs(cmdPafManager));
    EXPECT_EQ(0, cmdPafManager.GetExecCount()) << "host commands are dropped";
    EXPECT_EQ(1, cmdPafManager.GetFreeCount());
    EXPECT_EQ(kInternalCommandSlots,
              cmdPafManager.GetInternalExecCount() + cmdPafManager.GetInternalFreeCount());
    EXPECT_EQ(c.internal_after.size(),
              static_cast<size_t>(cmdPafManager.GetBackupInternalExecCount()))
        << "the backup survives a rollback only";
    // Counting the queues (as above) moves nothing the checksum covers: a
    // queue kept by the rollback keeps a high-water mark no lower than its
    // count, or the area would read as damaged at the next start.
    EXPECT_EQ(1, Check_Commands_CS(0)) << "a count moved a high-water mark";
    for (int i = 0; i < cmdPafManager.GetInternalExecCount(); ++i) {
      EXPECT_EQ(CMD_INTERNAL_EXEC, cmdPafManager.InternalExecAt(i)->GetState());
      // The rollback must bring back whole command objects, so that virtual calls still reach the
      // right class, besides restoring the state.
      EXPECT_NE(nullptr, dynamic_cast<TaggedCommand*>(cmdPafManager.InternalExecAt(i)));
    }
  }
}

// A command that tells whether the start-up had it forget the ended
// process's pointers.
class ForgettingCommand : public TaggedCommand {
 public:
  ForgettingCommand(int code, int seq) : TaggedCommand(code, seq) {}
  COMMAND_IN_PLACE_COPY(ForgettingCommand)
  void ForgetPreviousRun() override {
    // This override does not touch the printer itself, so the base call has to stay for whatever
    // the base drops.
    TaggedCommand::ForgetPreviousRun();
    forgotten = 1;
  }
  int forgotten = 0;
};

TEST_F(CommandAreasTest, EveryKeptCommandForgetsThePreviousRunAndTheChecksumsHold) {
  auto forgotten = [](Command* c) {
    // Its printer was the ended process's object.
    EXPECT_EQ(nullptr, c->GetPrinterDevice());
    return static_cast<ForgettingCommand*>(c)->forgotten;
  };
  velqara_test::RecordingPrinterDevice ended_run;
  ForgettingCommand cmd(60, 1);
  cmd.SetPrinterDevice(&ended_run);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&cmd, sizeof(cmd)));
  // The backup is taken while one command is queued and the second is added afterwards, so the two
  // can be told apart: a rollback must give one command, not two.
  cmdPafManager.BackupInternalQueue(PafInternalCommandsBkp);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&cmd, sizeof(cmd)));
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&cmd, sizeof(cmd)));
  cmdPafManager.CopyToReply(&cmd);
  // The checksum has to hold before the call below, since only then is it brought up to date for
  // the changed commands.
  ASSERT_EQ(1, Update_Commands_CS(0));

  // Forgetting changes bytes inside the slots. The test makes no Update call after it, so the
  // checks below pass only if the function recorded both the live and the backup checksum itself.
  ASSERT_EQ(1, ForgetPreviousRunCommands(0));
  EXPECT_EQ(1, forgotten(cmdPafManager.HeadExec()));
  EXPECT_EQ(1, forgotten(cmdPafManager.InternalExecAt(0)));
  EXPECT_EQ(1, forgotten(cmdPafManager.InternalExecAt(1)));
  EXPECT_EQ(1, forgotten(cmdPafManager.GetToReply()));
  EXPECT_EQ(1, Check_Commands_CS(0));
  {
    CommandLock lock;
    EXPECT_EQ(CommandsBkp_CS[0], cmdPafManager.GetInternalBkpQueueCS());
  }
  // The backup, rolled back, brings the forgotten image.
  cmdPafManager.RollBackInternalQueue(PafInternalCommands);
  ASSERT_EQ(1, cmdPafManager.GetInternalExecCount());
  EXPECT_EQ(1, forgotten(cmdPafManager.InternalExecAt(0)));

  // A checksum that did not hold is not made to.
  ASSERT_EQ(1, Restart_Commands(0, 0));
  // Queued after the restart with no checksum recorded, so the stored value is already out of
  // date. The call must still succeed yet leave the mismatch visible, or real damage would be
  // covered up.
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&cmd, sizeof(cmd)));
  ASSERT_EQ(1, ForgetPreviousRunCommands(0));
  EXPECT_EQ(0, Check_Commands_CS(0));
  // Links that leave their area are not followed.
  {
    // The queue's members are changed directly here, so the test takes the command lock itself.
    CommandLock lock;
    cmdPafManager.cmdExecQueue.m_Head = reinterpret_cast<Command*>(0x10);
  }
  EXPECT_EQ(0, ForgetPreviousRunCommands(0));
}

TEST_F(CommandAreasTest, OnlyInterfacesZeroAndOneExist) {
  // Kept to show that a refused index writes nothing: the numbers just outside the range, -1 and
  // 2, must not reach the neighbouring checksums.
  const uint32_t before[] = {Commands_CS[0], Commands_CS[1]};
  for (int iface : {-1, 2, 7}) {
    SCOPED_TRACE(iface);
    EXPECT_EQ(0, Update_Commands_CS(iface));
    EXPECT_EQ(0, Check_Commands_CS(iface));
    EXPECT_EQ(0, Check_Commands_Pointers(iface));
    EXPECT_EQ(0, Restart_Commands(iface, 1));
  }
  EXPECT_EQ(before[0], Commands_CS[0]);
  EXPECT_EQ(before[1], Commands_CS[1]);
}

TEST(CommandManagerTest, NullAreasAreRefused) {
  CommandManager manager;
  // One array can stand in for several areas because the calls are expected to refuse before
  // putting it to use; the free count of 0 at the end confirms that no slots were set up.
  alignas(std::max_align_t) static BYTE area[kInternalCommandSlots * kCommandSlotSize];
  {
    CommandLock lock;
    EXPECT_EQ(0, manager.Init(area, area, nullptr, area));
    EXPECT_EQ(0, manager.RestartQueues(nullptr, area, area, area));
  }
  EXPECT_EQ(0, manager.ResetInternalQueues(nullptr));
  EXPECT_EQ(0, manager.GetInternalFreeCount());
}

#ifndef NDEBUG
// A peer that waits for one message and ends: not a lock-free service.
void WaitOnce(uintptr_t, uintptr_t) {
  VYR_MSG msg;
  TID from = 0;
  VyrPeekMessage(&msg, &from, 1000);
  VyrKillMe();
}

void SendUnderTheCommandLock() {
  TID peer = 0;
  // If the thread cannot be created the function returns normally, and the death test then fails
  // instead of passing for the wrong reason.
  if (VyrCreateThread("CmdLockPeer", 4, 512, 0, &peer, WaitOnce, 0, 0) != 0) return;
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  // Taken only once the peer exists and the message is cleared, so the send is the one call made
  // under the lock.
  CommandLock lock;
  VyrSendMessage(peer, &msg);
}
#endif

// The command lock is held only briefly: the scanner and the executor wait
// for it, so no thread may wait on another under it. It counts itself on
// its holder's thread, and a debug build stops a synchronous send made
// under it.
TEST(CommandLockTest, ASendUnderTheCommandLockStopsADebugBuild) {
  {
    CommandLock lock;
    EXPECT_EQ(1, VyrNoWaitLocksHeld());
  }
  EXPECT_EQ(0, VyrNoWaitLocksHeld());
#ifdef NDEBUG
  GTEST_SKIP() << "the assertion is made by debug builds";
#else
  // EXPECT_DEATH runs the call in a child process, so the lock and the peer thread end with that
  // child. The text must match what the child writes to stderr, so some other crash does not
  // count.
  EXPECT_DEATH(SendUnderTheCommandLock(), "synchronous send under");
#endif
}

}  // namespace
