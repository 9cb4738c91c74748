// The command executor over a recording command class on the host
// interface's areas and the live model: the per-command sequence, status
// bookkeeping, power-fail control, the release of the slot, the start, the
// idle turn, a restart at every checkpoint, and the real thread.
#include "firmware/command_executor.h"

#include <string.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands.h"
#include "firmware/command_journal.h"
#include "firmware/executor_fixture.h"
#include "firmware/executor_locks.h"
#include "gtest/gtest.h"
#include "live_services/waiting_rtd_command.h"
#include "modes/mode_requests.h"
#include "firmware/power_fail.h"
#include "firmware/startup.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/devices/prn_buffer.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/buffer_manager.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"
#include "printer/recording_printer_device.h"
#include "wait_bound.h"

namespace velqara_test {
namespace {

// What a recording command's aspects answer and do.
struct Script {
  BOOL fiscal_check = 1;
  BOOL fiscal = 1;
  BOOL log = 1;
  BOOL first_fill_reply = 1;
  int coo_after_fiscal = 0;  // the COO its Fiscal leaves, when not 0
  bool needs_printer = false;  // its default conditions ask for a printer
  bool journals = false;       // its Log writes its record through the journal writer
  bool adds_to_coo = false;    // its Fiscal adds one to the COO it finds
  bool opens_day = false;      // its Fiscal opens the business day blocked by the Z
};

// The aspects run, in order; "*" marks an aspect that ran while the reply
// slot already held a copy of its command.
std::string events;
// The sequences of the reply images destroyed.
std::string destroyed;
int logged = 0;
EStatus status_at_reply = CMD_NEW;
ECmdState state_at_reply = CMD_LOST;
std::atomic<bool> freed{false};
// The business day a recording command found at its FiscalCheck (-1: none
// ran).
int day_at_fiscal_check = -1;
// What another thread's seal of the host interface's areas answered while
// a recording command printed (-1: none printed).
int seal_while_printing = -1;

// Cuts the power at the n-th checkpoint of the executor, or inside the
// n-th aspect a recording command runs (aspects_left; 0: none).
struct PowerCut {};
int aspects_left = 0;

class Recording : public CmdUnknown {
 public:
  Recording(int code, int seq, const Script& script = Script()) : script_(script) {
    m_eCmdType = static_cast<EEscCmd>(code);
    m_iCmdSeq = seq;
    m_bValidCmd = 1;
    m_eError = ERR_NO_ERROR;
    m_eStatusCmd = CMD_ACK;
    m_iCondicoes = script.needs_printer ? CONDICOES_CAN_PRINT : 0;
    m_PrinterDevice = nullptr;
    SetExecutionFlags(1, 1, 1, 0, 1, 1);
  }
  COMMAND_IN_PLACE_COPY(Recording)

  void MakeInvalid() { m_bValidCmd = 0; }

  BOOL FiscalCheck() override {
    day_at_fiscal_check = static_cast<int>(FDController->Jornada_GetStatus());
    return Outcome("FiscalCheck", script_.fiscal_check);
  }
  BOOL Fiscal() override {
    OwnModel own;
    if (script_.coo_after_fiscal != 0) {
      FDController->Contador_Set(COUNTER_COO, static_cast<uint32_t>(script_.coo_after_fiscal));
    }
    if (script_.opens_day) {
      RtcAbsoluteTime now;
      now.GetCurrentDateTime();
      g_FiscalDataModel.GetJornada()->Habilita_MovimentoFiscal(now);
    }
    if (script_.adds_to_coo) {
      FDController->Contador_Set(COUNTER_COO,
                                 static_cast<uint32_t>(FDController->Contador_Get(COUNTER_COO) + 1));
    }
    return Outcome("Fiscal", script_.fiscal);
  }
  BOOL Print() override {
    seal_while_printing = SealUnlessExecuting(0);
    return Outcome("Print", 1);
  }
  BOOL Log() override {
    OwnModel own;
    if (script_.journals) {
      Note("Log");
      return Command::Log();
    }
    if (script_.log == 1) ++logged;
    return Outcome("Log", script_.log);
  }
  BOOL FillReply(BYTE) override {
    status_at_reply = m_eStatusCmd;
    state_at_reply = m_State;
    // Its reply's data go into its slot, as a real reply's do.
    const bool first = replies_++ == 0;
    Note("FillReply");
    return first ? script_.first_fill_reply : 1;
  }
  void Free() override {
    Note("Free");
    freed = true;
  }
  void Destroy() override { destroyed += std::to_string(m_iCmdSeq); }

 private:
  void Note(const char* aspect) {
    if (!events.empty()) events += ",";
    events += aspect;
    Command* reply = m_CmdManager != nullptr ? m_CmdManager->GetToReply() : nullptr;
    if (reply != nullptr && reply != this && reply->GetSequenceCmd() == m_iCmdSeq) events += "*";
    if (aspects_left > 0 && --aspects_left == 0) throw PowerCut();
  }
  BOOL Outcome(const char* aspect, BOOL result) {
    Note(aspect);
    m_eError = result == 1 ? ERR_NO_ERROR : ERR_PAR_INVALIDO;
    return result;
  }

  Script script_;
  int replies_ = 0;
};

void Forget() {
  events.clear();
  destroyed.clear();
  logged = 0;
  status_at_reply = CMD_NEW;
  state_at_reply = CMD_LOST;
  freed = false;
  aspects_left = 0;
  day_at_fiscal_check = -1;
  seal_while_printing = -1;
}

class ExecutorTest : public LiveModelTest {
 protected:
  ExecutorTest() : clock_(4, 3, 2024, 10, 0, 0), executor_(&cmdPafManager) {
    Forget();
    check_mpf = 0;
    executor_.Start();
  }
  ~ExecutorTest() override {
    SetLiveFDController(nullptr);
    check_mpf = 1;
  }

  // Queues the command on the host interface and runs one turn; the slot
  // as the command left it.
  Command* RunExternal(const Recording& cmd) {
    EXPECT_EQ(1, cmdPafManager.AppendCmdToExecQueue(const_cast<Recording*>(&cmd), sizeof(cmd)));
    Command* slot = cmdPafManager.HeadExec();
    EXPECT_EQ(1, executor_.Turn());
    return slot;
  }

  // Queues the command on the host interface as an interrupted run left
  // it; the slot.
  static Command* QueueAsLeft(Recording cmd, ECmdState state, EStatus status) {
    EXPECT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&cmd, sizeof(cmd)));
    Command* slot = cmdPafManager.HeadExec();
    slot->SetState(state);
    slot->SetStatus(status);
    return slot;
  }

  // A fresh sealed model (COO 10) and empty areas, then the command `code`
  // as a cut left it right after its reply: at CMD_FILL_REPLY_OK, its
  // reply made, the control on, its effect (COO 11) not sealed. The slot.
  Command* QueueCutAfterItsReply(int code) {
  OwnModel own;
    SealFreshModel();
    Restart_Commands(0, 0);
    DisablePowerControl(0);
    ResetPowerFailRunFlags();
    g_bRZReturningFromPowerFail = 0;
    Forget();
    Script effect;
    effect.coo_after_fiscal = 11;
    Recording cmd(code, 21, effect);
    cmd.SetFillReply(0);
    cmd.SetError(ERR_NO_ERROR);
    Command* slot = QueueAsLeft(cmd, CMD_IN_EXECUTION, CMD_FILL_REPLY_OK);
    EnablePowerControl(0);
    Update_Commands_CS(0);
    fdc_.Contador_Set(COUNTER_COO, 11);
    return slot;
  }

  // Turns until nothing is current or queued (at most ten).
  static void RunUntilIdle(CommandExecutor* executor) {
    for (int turns = 0; turns < 10 && (executor->current() != nullptr ||
                                       cmdPafManager.GetInternalExecCount() > 0 ||
                                       cmdPafManager.GetExecCount() > 0);
         ++turns) {
      executor->Turn();
    }
  }

  // Gives the host item its frame (the caller releases it) and has its Log
  // write through the journal file below, emptied; null without a buffer.
  PRN_BUFFER* GiveJournaledFrame(Recording* item);

  // Empty areas, an empty journal file, and a sealed model whose day began
  // at 22:00 the evening before, blocked by that day's Z: the clock (10:00)
  // calls for its change.
  void BeginDayBlockedByAnEveningZ();
  // The day begun now, blocked by a Z until its end: nothing due.
  void BeginDayBlockedByTodaysZ() {
    OwnModel own;
    RtcAbsoluteTime start;
    start.GetCurrentDateTime();
    ASSERT_EQ(1, g_FiscalDataModel.GetJornada()->Inicia_Jornada(1, 1, start));
    fdc_.UpdateFDModelHash_AndBackupFiscalData();
  }

  velqara::ScopedFixedClock clock_;
  CommandExecutor executor_;
};

// A journal writer: the day's file, open, that takes every record; the
// power goes right after the record numbered `cut_after` reached it,
// before the command's status could say so.
struct JournalFile {
  int records = 0;
  int size = 100;
  int cut_after = 0;
};
JournalFile journal_file;
const velqara::JournalWriterCalls kJournalFile = {
    [] { return 3; },
    [] { return LiveFDController()->Jornada_GetCRZ(); },
    [](char* path) { path[0] = '\0'; return 0; },
    [] { return journal_file.size; },
    [] { return 0; },
    [](TIME*, int, FileHeader*, int) { return 0; },
    [](int, FileHeader*, int, int, const char*) { return 0; },
    [](FiscalDataController*) { return 0; },
    [](FiscalDataController*, ComponentLogger*) { return 0; },
    [](int, uint32_t, uint32_t, uint32_t, const unsigned char*, int size, const unsigned char*) {
      ++journal_file.records;
      journal_file.size += 3 + size;
      if (journal_file.records == journal_file.cut_after) throw PowerCut();
      return size;
    },
    [](unsigned) {},
    [](const char*) {},
};

// The host interface's areas emptied and the power-fail control and run
// flags as after a quiet start.
void ClearAreasAndPowerControl() {
  Restart_Commands(0, 0);
  DisablePowerControl(0);
  Update_Commands_CS(0);
  ResetPowerFailRunFlags();
  g_bRZReturningFromPowerFail = 0;  // kept across starts: no notice waits
}

void ExecutorTest::BeginDayBlockedByAnEveningZ() {
  journal_file = JournalFile();
  Forget();
  ClearAreasAndPowerControl();
  OwnModel own;
  Jornada* day = g_FiscalDataModel.GetJornada();
  day->Init();
  RtcAbsoluteTime evening;
  evening.Set(3, 3, 2024, 22, 0, 0);
  ASSERT_EQ(1, day->Inicia_Jornada(1, 1, evening));
  fdc_.UpdateFDModelHash_AndBackupFiscalData();
}

// A mode manager that answers every request and keeps the words of the
// mode checks it is asked for; and, at each release of a command's slot
// (the instant the next host frame may be admitted and judged by the
// mode), how many checks it had been asked for by then.
std::mutex checks_mutex;
std::vector<std::pair<uintptr_t, uintptr_t>> checks;
std::vector<size_t> checks_at_release;
constexpr uint32_t kStopModeDouble = 0x5C7B00FFu;

void ModeCheckRecorder(uintptr_t, uintptr_t) {
  for (;;) {
    VYR_MSG msg;
    TID from = 0;
    if (VyrReceiveMessage(&msg, &from) != 0) break;
    if (msg.command == MODE_MSG_CHECK_FISCAL_MODE) {
      std::lock_guard<std::mutex> lock(checks_mutex);
      checks.emplace_back(msg.param[2], msg.param[3]);
    }
    msg.param[1] = 0;
    VyrReplyMessage(from, &msg);
    if (msg.command == kStopModeDouble) break;
  }
  VyrRemoveThreadFromTable(VyrGetMyThreadId());
}

void NoteRelease(CommandManager*) {
  std::lock_guard<std::mutex> lock(checks_mutex);
  checks_at_release.push_back(checks.size());
}

// The recorder as the mode manager for its lifetime, and the releases
// noted. Turns and starts that may ask it run on kernel threads.
class ModeRecorder {
 public:
  explicit ModeRecorder(ScopedFirmwareServices* services) : saved_manager_(mode_mng) {
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
    {
      std::lock_guard<std::mutex> lock(checks_mutex);
      checks.clear();
      checks_at_release.clear();
    }
    TID tid = 0;
    EXPECT_EQ(0, VyrCreateThread("ModeManager", 4, 8192, 0, &tid, ModeCheckRecorder, 0, 0));
    mode_mng = static_cast<int32_t>(tid);
    (*services)->slot_released = NoteRelease;
  }
  ~ModeRecorder() { Stop(); }
  // Ends the recorder; its records stay.
  void Stop() {
    if (mode_mng == saved_manager_) return;
    EXPECT_TRUE(RunOnKernelThread([] {
      VYR_MSG stop = {};
      stop.command = kStopModeDouble;
      VyrSendMessage(static_cast<TID>(mode_mng), &stop);
    }));
    mode_mng = saved_manager_;
    velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
  }

 private:
  int32_t saved_manager_;
};

// The mode manager only tries the model's writers' lock, which the executor
// holds while it tells it: the executor tells it the day the command left,
// and does so before the command's slot is free, when the next frame may
// be admitted and judged by the mode. A command that leaves the day as it
// was asks for nothing.
TEST_F(ExecutorTest, ACommandThatMovesTheDayHasTheModeToldBeforeItsSlotIsFree) {
  ASSERT_NO_FATAL_FAILURE(BeginDayBlockedByTodaysZ());
  CommandExecutor executor(&cmdPafManager);
  executor.Start();  // on the day as it is: told (no mode manager yet)
  ModeRecorder mode(&services_);

  Recording keeps(CMD_ACIONA_GUILHOTINA, 20);
  Script opening;
  opening.opens_day = true;
  Recording opens(CMD_ALTERA_STATUS_JORNADA, 21, opening);
  for (Recording* cmd : {&keeps, &opens}) {
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(cmd, sizeof(*cmd)));
    EXPECT_TRUE(RunOnKernelThread([&executor] { EXPECT_EQ(1, executor.Turn()); }));
  }
  mode.Stop();

  std::lock_guard<std::mutex> lock(checks_mutex);
  ASSERT_EQ(1u, checks.size()) << "one check, after the command that moved the day";
  EXPECT_EQ(kDayGiven, checks[0].first);
  EXPECT_EQ(static_cast<uintptr_t>(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO),
            checks[0].second);
  EXPECT_EQ((std::vector<size_t>{0, 1}), checks_at_release)
      << "told before the slot of the command that moved the day was free";
}

// A mode manager that hears nothing: stopped (every request to it answers
// VYR_STOPPED) and kept in the thread table until it is let go.
std::atomic<bool> let_deaf_go{false};
void DeafModeManager(uintptr_t, uintptr_t) {
  while (!let_deaf_go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A day the mode manager did not get (the request failed) is told again at
// the end of the next step, although that step left the day as it was.
TEST_F(ExecutorTest, ADayTheModeManagerDidNotGetIsToldAgain) {
  ASSERT_NO_FATAL_FAILURE(BeginDayBlockedByTodaysZ());
  CommandExecutor executor(&cmdPafManager);
  executor.Start();
  ModeRecorder mode(&services_);
  const int32_t recorder = mode_mng;
  let_deaf_go = false;
  TID deaf = 0;
  ASSERT_EQ(0, VyrCreateThread("ModeManager", 4, 8192, VYR_THREAD_JOINABLE, &deaf,
                               DeafModeManager, 0, 0));
  ASSERT_EQ(0, VyrStopThread(deaf));
  mode_mng = static_cast<int32_t>(deaf);

  Script opening;
  opening.opens_day = true;
  Recording opens(CMD_ALTERA_STATUS_JORNADA, 21, opening);
  Recording keeps(CMD_ACIONA_GUILHOTINA, 22);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&opens, sizeof(opens)));
  EXPECT_TRUE(RunOnKernelThread([&executor] { EXPECT_EQ(1, executor.Turn()); }));
  mode_mng = recorder;
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&keeps, sizeof(keeps)));
  EXPECT_TRUE(RunOnKernelThread([&executor] { EXPECT_EQ(1, executor.Turn()); }));
  let_deaf_go = true;
  EXPECT_EQ(0, VyrJoinThread(deaf));
  mode.Stop();

  std::lock_guard<std::mutex> lock(checks_mutex);
  ASSERT_EQ(1u, checks.size()) << "the day told again after the step that kept it";
  EXPECT_EQ(static_cast<uintptr_t>(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO),
            checks[0].second);
}

// The morning after a Z at 22:00, the next day begun blocked by it: the
// day's change the clock calls for is queued by the idle turn's check, or
// by the check before a host frame that came first, and runs as an
// internal command. It has the mode told the day it made before its slot
// is free, ahead of any frame.
TEST_F(ExecutorTest, ADayChangeTheClockCallsForHasTheModeToldBeforeAnyFrame) {
  struct Case {
    const char* name;
    bool host_frame;  // a host frame waits (the check before it queues the change)
  };
  const Case cases[] = {{"idle turn", false}, {"before a host frame", true}};
  // The change journals its own frame, from the buffer manager's
  // non-volatile pool.
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
  if (InitPrnBufferManager(nullptr) == 0) {
    ASSERT_TRUE(RunOnKernelThread([] { ASSERT_EQ(0, InitNvramBuffer()); }));
  }
  services_->journal_writer = &kJournalFile;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(BeginDayBlockedByAnEveningZ());
    CommandExecutor executor(&cmdPafManager);
    executor.Start();
    ModeRecorder mode(&services_);
    Recording frame(CMD_ACIONA_GUILHOTINA, 7);
    if (c.host_frame) {
      ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&frame, sizeof(frame)));
    }
    EXPECT_TRUE(RunOnKernelThread([&executor] {
      executor.Turn();
      RunUntilIdle(&executor);
    }));
    mode.Stop();

    EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, fdc_.Jornada_GetStatus());
    std::lock_guard<std::mutex> lock(checks_mutex);
    ASSERT_EQ(1u, checks.size());
    EXPECT_EQ(static_cast<uintptr_t>(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO),
              checks[0].second);
    ASSERT_FALSE(checks_at_release.empty());
    EXPECT_EQ(1u, checks_at_release[0]) << "told before the change's slot was free";
    if (c.host_frame) {
      EXPECT_NE(std::string::npos, events.find("Fiscal")) << "the host frame ran after it";
    }
  }
}

// Switched on the morning after an evening Z: the start brings the day up
// to the clock before it lets the first frame in. The day's change is
// queued by the start itself (admission answers WAK while it waits) and
// runs first; no frame meets the day the Z blocked.
TEST_F(ExecutorTest, TheStartMovesTheDayTheClockCallsForBeforeAnyFrameIsLetIn) {
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
  if (InitPrnBufferManager(nullptr) == 0) {
    ASSERT_TRUE(RunOnKernelThread([] { ASSERT_EQ(0, InitNvramBuffer()); }));
  }
  services_->journal_writer = &kJournalFile;
  ASSERT_NO_FATAL_FAILURE(BeginDayBlockedByAnEveningZ());
  CommandExecutor executor(&cmdPafManager);
  CommandManager::SetStarting(true);
  EXPECT_TRUE(RunOnKernelThread([&executor] { executor.Start(); }));
  EXPECT_EQ(1u, static_cast<unsigned>(cmdPafManager.GetInternalExecCount()))
      << "the day's change queued by the start, ahead of any frame";
  EXPECT_TRUE(RunOnKernelThread([&executor] { RunUntilIdle(&executor); }));
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, fdc_.Jornada_GetStatus());
}

// A clock that moves one second at each reading, from `stepping_from`:
// every step of a turn that reads it reads a later second.
std::atomic<int64_t> stepping_from{0};
int64_t SteppingNow() { return stepping_from.fetch_add(1, std::memory_order_relaxed); }

// 02:00:00 of the day after a started movement is its last instant. A
// host frame whose check before it found the movement still open runs at
// the instant the check read: its start and end never name a later
// second, however many times the clock is read between the check and its
// stamps. The check reads each instant from a few seconds before the
// limit to the limit itself.
TEST_F(ExecutorTest, AHostFrameIsStampedWithTheInstantItsCheckJudgedBy) {
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
  if (InitPrnBufferManager(nullptr) == 0) {
    ASSERT_TRUE(RunOnKernelThread([] { ASSERT_EQ(0, InitNvramBuffer()); }));
  }
  services_->journal_writer = &kJournalFile;
  RtcAbsoluteTime limit;
  limit.Set(4, 3, 2024, 2, 0, 0);
  int in_movement = 0;
  for (int before = 0; before <= 6; ++before) {
    SCOPED_TRACE("the turn begins " + std::to_string(before) + " s before 02:00:00");
    journal_file = JournalFile();
    Forget();
    ClearAreasAndPowerControl();
    {
      OwnModel own;
      g_FiscalDataModel.GetJornada()->Init();
    }
    ASSERT_NO_FATAL_FAILURE(BeginMovementOn(3));
    // Started a minute before the limit: nothing due yet.
    ASSERT_TRUE(velqara::FixLocalClock(4, 3, 2024, 1, 59, 0));
    CommandExecutor executor(&cmdPafManager);
    executor.Start();
    ASSERT_EQ(0, cmdPafManager.GetInternalExecCount());
    Recording frame(CMD_ACIONA_GUILHOTINA, 7);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&frame, sizeof(frame)));
    Command* slot = cmdPafManager.HeadExec();
    // The stepping clock answers seconds since the epoch in UTC, as the
    // system's does; the limit is local time.
    struct tm local = {};
    local.tm_mday = 4;
    local.tm_mon = 2;
    local.tm_year = 2024 - 1900;
    local.tm_hour = 2;
    local.tm_isdst = -1;
    stepping_from = static_cast<int64_t>(mktime(&local)) - before;
    {
      velqara::ScopedFields stepping(&velqara::Env::now, &SteppingNow);
      RunUntilIdle(&executor);
    }
    ASSERT_NE(-1, day_at_fiscal_check) << "the frame ran: " << events << " status "
                                       << fdc_.Jornada_GetStatus() << " internal "
                                       << cmdPafManager.GetInternalExecCount() << " external "
                                       << cmdPafManager.GetExecCount();
    if (before == 0) {
      // The check read 02:00:00 itself: the last instant of the movement.
      EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, day_at_fiscal_check);
      EXPECT_EQ(limit.Seconds(), slot->GetExecStart().Seconds());
    }
    if (day_at_fiscal_check != JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO) continue;
    ++in_movement;
    EXPECT_LE(slot->GetExecStart().Seconds(), limit.Seconds());
    EXPECT_LE(slot->GetExecEnd().Seconds(), limit.Seconds());
  }
  EXPECT_GT(in_movement, 0) << "no frame ran in the movement";
}

// A frame admitted while a turn begins (the slot of the command before it
// just freed, the clock past the day blocked by the Z) runs only after the
// check before a host frame moved the day: a turn that did not see it at
// the head leaves it to the next one. The frame comes at instants spread
// over the turn's beginning; the executor never runs it on the old day.
TEST_F(ExecutorTest, AFrameAdmittedAsATurnBeginsWaitsForTheCheckBeforeIt) {
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
  if (InitPrnBufferManager(nullptr) == 0) {
    ASSERT_TRUE(RunOnKernelThread([] { ASSERT_EQ(0, InitNvramBuffer()); }));
  }
  services_->journal_writer = &kJournalFile;
  CommandExecutor executor(&cmdPafManager);
  constexpr int kRounds = 400;
  int old_day = 0;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_NO_FATAL_FAILURE(BeginDayBlockedByAnEveningZ());
    if (round == 0) executor.Start();
    Recording frame(CMD_ACIONA_GUILHOTINA, 7);
    std::atomic<bool> go{false};
    // The frame's delay after the turn began, in spins: 0 to 63.
    const int spins = round % 64;
    std::thread host([&go, &frame, spins] {
      while (!go.load(std::memory_order_acquire)) {
      }
      for (volatile int i = 0; i < spins; ++i) {
      }
      EXPECT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&frame, sizeof(frame)));
    });
    EXPECT_TRUE(RunOnKernelThread([&executor, &go] {
      go.store(true, std::memory_order_release);
      executor.Turn();
    }));
    host.join();
    EXPECT_TRUE(RunOnKernelThread([&executor] { RunUntilIdle(&executor); }));
    ASSERT_NE(-1, day_at_fiscal_check) << "the frame ran, round " << round;
    if (day_at_fiscal_check != JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO) ++old_day;
  }
  EXPECT_EQ(0, old_day) << "of " << kRounds << " frames, these ran on the day blocked by the Z";
}

// A Z reduction cut inside its print: its effects, the day closed among
// them, were sealed before the cut, so its resumed run only prints and
// moves nothing. The mode manager of the new power-on may hold the day as
// its record kept it (waiting for the Z): the start tells it the day, so
// that the first frame after the Z is judged by the day the printer is in.
TEST_F(ExecutorTest, AZResumedInsideItsPrintHasTheModeToldTheClosedDay) {
  Command* slot = QueueCutAfterItsReply(CMD_REDUCAO_Z);
  BeginMovementOn(4);
  {
    OwnModel own;
    RtcAbsoluteTime end;
    end.GetCurrentDateTime();
    ASSERT_EQ(1, g_FiscalDataModel.GetJornada()->Encerra_JornadaEMovimentoFiscal(end, 11));
    fdc_.UpdateFDModelHash_AndBackupFiscalData();
  }
  ModeRecorder mode(&services_);
  CommandExecutor restarted(&cmdPafManager);
  CommandManager::SetStarting(true);  // as the start-up leaves it
  EXPECT_TRUE(RunOnKernelThread([&restarted, slot] {
    restarted.Start();
    EXPECT_EQ(slot, restarted.current());
    {
      CommandLock lock;
      EXPECT_FALSE(CommandManager::StartingLocked()) << "frames are queued once the start ended";
    }
    RunUntilIdle(&restarted);
  }));
  mode.Stop();

  EXPECT_EQ("Print,Free", events);
  std::lock_guard<std::mutex> lock(checks_mutex);
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(static_cast<uintptr_t>(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO), checks[0].second);
  ASSERT_FALSE(checks_at_release.empty());
  EXPECT_GE(checks_at_release[0], 1u) << "told before the Z's slot was free";
}

// From its first step to its slot's release a command's slot is written
// without the command lock: a seal by another thread meanwhile (the mode
// manager's, after it queued a command) is left to the executor, and reads
// nothing; once the slot is released, the others seal again.
TEST_F(ExecutorTest, WhileACommandRunsOtherThreadsLeaveTheSealToTheExecutor) {
  RunExternal(Recording(CMD_LEITURA_X, 5));
  EXPECT_EQ(0, seal_while_printing);
  EXPECT_EQ(1, SealUnlessExecuting(0));
  EXPECT_EQ(1, Check_Commands_CS(0));
}

TEST_F(ExecutorTest, PerCommandSequence) {
  struct Case {
    const char* name;
    int code;
    BOOL valid;
    const char* flags;  // before it runs
    Script script;
    bool damaged;  // model and copy damaged, no journal to rebuild from
    const char* events;
    EErrorType error;
    bool replied;  // the reply slot holds it at the end
  } cases[] = {
      {"every aspect", CMD_LEITURA_X, 1, "111011", {}, false,
       "FiscalCheck*,Fiscal*,Log*,FillReply*,Print*,Free*", ERR_NO_ERROR, true},
      {"status request", CMD_STATUS, 1, "111011", {}, false, "FillReply,Free", ERR_NO_ERROR,
       false},
      {"synchronisation", CMD_SYNC, 1, "111011", {}, false, "FillReply,Free", ERR_NO_ERROR, false},
      {"unknown", CMD_UNKNOWN, 1, "111011", {}, false, "FillReply,Free", ERR_NO_ERROR, false},
      {"day change, not copied first", CMD_ALTERA_STATUS_JORNADA, 1, "111011", {}, false,
       "FiscalCheck,Fiscal,Log,FillReply,Print*,Free*", ERR_NO_ERROR, true},
      {"invalid", CMD_LEITURA_X, 0, "111011", {}, false, "FillReply*,Free*", ERR_NO_ERROR, true},
      {"fiscal and reply only", CMD_LEITURA_X, 1, "010001", {}, false,
       "Fiscal*,FillReply*,Free*", ERR_NO_ERROR, true},
      {"default conditions fail", CMD_LEITURA_X, 1, "111011", {1, 1, 1, 1, 0, true}, false,
       "FillReply*,Free*", ERR_FALHA_IMPRESSAO, true},
      {"fiscal check fails", CMD_LEITURA_X, 1, "111011", {0, 1, 1, 1, 0, false}, false,
       "FiscalCheck*,FillReply*,Free*", ERR_PAR_INVALIDO, true},
      {"fiscal fails", CMD_LEITURA_X, 1, "111011", {1, 0, 1, 1, 0, false}, false,
       "FiscalCheck*,Fiscal*,FillReply*,Free*", ERR_PAR_INVALIDO, true},
      {"totals step back", CMD_LEITURA_X, 1, "111011", {1, 1, 1, 1, 5, false}, false,
       "FiscalCheck*,Fiscal*,FillReply*,Free*", ERR_CAP_TOTALIZADOR, true},
      {"log fails", CMD_LEITURA_X, 1, "111011", {1, 1, 0, 1, 11, false}, false,
       "FiscalCheck*,Fiscal*,Log*,FillReply*,Free*", ERR_PAR_INVALIDO, true},
      {"integrity fails", CMD_LEITURA_X, 1, "111011", {}, true, "FillReply*,Free*",
       ERR_HASH_NVRAM, true},
      {"integrity fails, status request", CMD_STATUS, 1, "111011", {}, true, "FillReply,Free",
       ERR_NO_ERROR, false},
  };
  int seq = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    if (c.damaged) DamageModelAndCopy();
    Recording cmd(c.code, ++seq, c.script);
    const std::string& f = c.flags;
    cmd.SetExecutionFlags(f[0] == '1', f[1] == '1', f[2] == '1', f[3] == '1', f[4] == '1',
                          f[5] == '1');
    if (!c.valid) cmd.MakeInvalid();
    Command* slot = RunExternal(cmd);
    EXPECT_EQ(c.events, events);
    EXPECT_EQ(CMD_END_EXEC_OK, slot->GetStatus()) << "every command ends executed";
    Command* reply = cmdPafManager.GetToReply();
    const bool replied = reply != nullptr && reply->GetSequenceCmd() == seq;
    EXPECT_EQ(c.replied, replied);
    EXPECT_EQ(c.error, slot->GetError());
    if (replied) {
      EXPECT_EQ(slot->GetError(), reply->GetError()) << "the reply carries the error";
    }
    // Whatever failed, the model is sound and as before the command (COO
    // 10) unless the recovery could not rebuild it.
    if (!c.damaged) {
      EXPECT_EQ(1, fdc_.CheckFDModelHash());
      EXPECT_EQ(10u, Coo());
    }
    SealFreshModel();
  }
}

TEST_F(ExecutorTest, ASuccessfulCommandSealsItsModelChanges) {
  Script script;
  script.coo_after_fiscal = 11;
  RunExternal(Recording(CMD_LEITURA_X, 7, script));
  EXPECT_EQ(11u, Coo());
  EXPECT_EQ(1, fdc_.CheckFDModelHash());
  EXPECT_EQ(1, fdc_.CheckFDCopyHash()) << "and backs it up";
  EXPECT_EQ(1, logged);
}

TEST_F(ExecutorTest, DamagedModelRunsOnlyTheCommandsThatNeedNoIntegrity) {
  for (int code : {CMD_RECUPERA_FISCAL_DATA, CMD_DOWNLOAD_SB, CMD_DOWNLOAD_MF, CMD_DOWNLOAD_TDM,
                   CMD_UPLOAD_SB, CMD_DOWNLOAD_MFD, CMD_TEST_MF_MFD_READ_WRITE,
                   CMD_CAPTURA_ELETRONICA_DADOS}) {
    SCOPED_TRACE(code);
    Forget();
    DamageModelAndCopy();
    const int searches = journal_.searches;
    Command* slot = RunExternal(Recording(code, code));
    EXPECT_EQ(ERR_NO_ERROR, slot->GetError());
    EXPECT_NE(std::string::npos, events.find("Fiscal*,Log*")) << events;
    EXPECT_EQ(searches, journal_.searches) << "no recovery was tried";
    EXPECT_EQ(0, fdc_.CheckFDModelHash()) << "the damaged model is not sealed";
  }
}

TEST_F(ExecutorTest, StatusNeverGoesBackAndEveryCommandEndsExecuted) {
  // A resumed command already printed: only its reply remains.
  Command* slot = QueueAsLeft(Recording(CMD_LEITURA_X, 3), CMD_PF_RECOVER, CMD_PRINT_OK);
  slot->SetExecutionFlags(0, 0, 0, 0, 0, 1);
  ASSERT_EQ(1, executor_.Turn());
  EXPECT_EQ("FillReply*,Free*", events);
  EXPECT_EQ(CMD_PRINT_OK, status_at_reply) << "not lowered to CMD_FILL_REPLY_OK";
  EXPECT_EQ(CMD_PF_RECOVER, state_at_reply);
  EXPECT_EQ(CMD_END_EXEC_OK, slot->GetStatus());

  // A reply not complete at the first FillReply gets a second after the
  // print, and is then copied to the reply slot.
  Forget();
  Script script;
  script.first_fill_reply = 0;
  slot = RunExternal(Recording(CMD_LEITURA_X, 4, script));
  EXPECT_EQ("FiscalCheck*,Fiscal*,Log*,FillReply*,Print*,FillReply*,Free*", events);
  EXPECT_EQ(CMD_PRINT_OK, status_at_reply);
  EXPECT_EQ(CMD_END_EXEC_OK, slot->GetStatus());
}

TEST_F(ExecutorTest, PowerControlAfterACommand) {
  OwnModel own;
  CommandExecutor fisco(&cmdFiscoManager);
  fisco.Start();
  struct Case {
    const char* name;
    int code;
    int iface;
    bool internal_pending;
    bool enabled_before;
    bool enabled_after;
  } cases[] = {
      {"receipt item, nothing pending", CMD_VENDE_ITEM, 0, false, false, true},
      {"receipt opening", CMD_ABRE_CUPOM, 0, false, false, true},
      {"non-fiscal item", CMD_VENDE_ITEM_NF, 0, false, false, true},
      {"payment on the host interface", CMD_EFETUA_PAGAMENTO, 0, false, false, true},
      {"payment on the authority's", CMD_EFETUA_PAGAMENTO, 1, false, true, false},
      {"reading, idle, no document", CMD_LEITURA_X, 0, false, false, false},
      {"reading, internal command pending", CMD_LEITURA_X, 0, true, false, true},
      {"journal download keeps it off", CMD_DOWNLOAD_MFD, 0, false, false, false},
      {"journal download keeps it on", CMD_DOWNLOAD_MFD, 0, false, true, true},
      {"SB download keeps it on", CMD_DOWNLOAD_SB, 0, false, true, true},
      {"status request keeps it on", CMD_STATUS, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandManager* manager = c.iface == 0 ? &cmdPafManager : &cmdFiscoManager;
    CommandExecutor& executor = c.iface == 0 ? executor_ : fisco;
    if (c.enabled_before) {
      EnablePowerControl(c.iface);
    } else {
      DisablePowerControl(c.iface);
    }
    Recording cmd(c.code, 5);
    ASSERT_EQ(1, manager->AppendCmdToExecQueue(&cmd, sizeof(cmd)));
    Recording pending(CMD_LEITURA_X, 6);
    if (c.internal_pending) {
      ASSERT_EQ(1, manager->AppendCmdToInternalExecQueue(&pending, sizeof(pending)));
    }
    executor.Execute(manager->HeadExec(), false);
    EXPECT_EQ(c.enabled_after ? 1 : 0, IsPowerControlEnabled(c.iface));
    if (c.internal_pending) manager->ReleaseInternalCommand(manager->HeadInternalExec());
  }
}

CommandManager* refill_manager = nullptr;
void RefillAtRelease(CommandManager* manager) {
  Recording next(CMD_VENDE_ITEM, 99);
  ASSERT_EQ(1, manager->AppendCmdToExecQueue(&next, sizeof(next)));
  refill_manager = manager;
}

TEST_F(ExecutorTest, TheDispatcherMayRefillTheSlotAtItsRelease) {
  services_->slot_released = &RefillAtRelease;
  Command* slot = RunExternal(Recording(CMD_LEITURA_X, 8));
  ASSERT_EQ(&cmdPafManager, refill_manager);
  Command* next = cmdPafManager.HeadExec();
  ASSERT_EQ(slot, next) << "the one host slot holds the next command";
  EXPECT_EQ(99, next->GetSequenceCmd());
  EXPECT_EQ(CMD_EXEC, next->GetState());
  EXPECT_EQ(CMD_ACK, next->GetStatus()) << "the finished command's status is not written on it";
  EXPECT_EQ(0, IsPowerControlEnabled(0)) << "the reading's power control, taken before";
  EXPECT_EQ(1, Check_Commands_CS(0)) << "the checksum covers the refilled slot";
  EXPECT_EQ(8, cmdPafManager.GetToReply()->GetSequenceCmd());
}

TEST_F(ExecutorTest, AReplyImageIsDestroyedOnceAndNeverAcrossARestart) {
  Script twice;
  twice.first_fill_reply = 0;  // copied to the reply slot three times
  RunExternal(Recording(CMD_LEITURA_X, 1, twice));
  EXPECT_EQ("", destroyed) << "copies of the running command share what it holds";
  RunExternal(Recording(CMD_LEITURA_X, 2));
  EXPECT_EQ("1", destroyed) << "the next command's copy releases the first one's";

  CommandExecutor restarted(&cmdPafManager);
  restarted.Start();
  RunExternal(Recording(CMD_LEITURA_X, 3));
  EXPECT_EQ("1", destroyed) << "an image kept across a restart owns nothing";
  RunExternal(Recording(CMD_LEITURA_X, 4));
  EXPECT_EQ("13", destroyed);
}

TEST_F(ExecutorTest, InternalCommandsRunFirstAndLeaveTheBackup) {
  Recording external(CMD_LEITURA_X, 1);
  Recording first(CMD_LEITURA_X, 2);
  Recording second(CMD_LEITURA_X, 3);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&external, sizeof(external)));
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&first, sizeof(first)));
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&second, sizeof(second)));
  ASSERT_EQ(1, executor_.Turn());
  EXPECT_EQ(1, cmdPafManager.GetInternalExecCount());
  ASSERT_EQ(1, cmdPafManager.GetBackupInternalExecCount())
      << "the finished internal command is not in the backup";
  EXPECT_EQ(1, cmdPafManager.GetExecCount());
  ASSERT_EQ(1, executor_.Turn());
  ASSERT_EQ(1, executor_.Turn());
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  EXPECT_EQ(0, executor_.Turn()) << "idle";
}

TEST_F(ExecutorTest, PrintCommandEnabled) {
  OwnModel own;
  fdc_.Ext_SetImpressaoDocumentos(0);
  for (EEscCmd always : {CMD_LEITURA_X, CMD_REDUCAO_Z, CMD_LEITURA_MF, CMD_REIMPRESSAO_MFD,
                         CMD_UPLOAD_SB, CMD_ENTRADA_MIL_INTERNO, CMD_SAIDA_MIL_INTERNO,
                         CMD_LEITURA_X_ENTRADA_INTERVENCAO, CMD_LEITURA_X_SAIDA_INTERVENCAO,
                         CMD_ENTRADA_MBD_INTERNO, CMD_ENTRADA_MIT_INTERNO,
                         CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, CMD_TESTE_DE_GUILHOTINA}) {
    EXPECT_EQ(1, PrintCommandEnabled(&fdc_, always)) << always;
  }
  EXPECT_EQ(0, PrintCommandEnabled(&fdc_, CMD_VENDE_ITEM));
  fdc_.Ext_SetImpressaoDocumentos(1);
  EXPECT_EQ(1, PrintCommandEnabled(&fdc_, CMD_VENDE_ITEM));

  Forget();
  fdc_.Ext_SetImpressaoDocumentos(0);
  fdc_.UpdateFDModelHash_AndBackupFiscalData();
  Command* slot = RunExternal(Recording(CMD_VENDE_ITEM, 9));
  EXPECT_EQ("FiscalCheck*,Fiscal*,Log*,FillReply*,Free*", events) << "not printed";
  EXPECT_EQ(CMD_END_EXEC_OK, slot->GetStatus());
}

TEST_F(ExecutorTest, StartInManufacturingModeAppliesTheDefaultsOnce) {
  ModeManagerRecord().m_Mode = MODE_MPF;
  check_mpf = 1;
  g_COOUltimoCupomFiscal = 5;
  g_COOUltimoCCD = 6;
  journal_.replays = true;
  DamageModelAndCopy();
  CommandExecutor first(&cmdPafManager);
  first.Start();
  EXPECT_EQ(0, check_mpf);
  EXPECT_EQ(0, g_COOUltimoCupomFiscal);
  EXPECT_EQ(0, g_COOUltimoCCD);
  EXPECT_EQ(1, journal_.searches) << "a forced recovery from the journal";
  EXPECT_EQ(static_cast<uint32_t>(ScriptedRecoveryJournal::kJournalCoo), Coo());
  EXPECT_EQ(1, fdc_.CheckFDModelHash());
  EXPECT_EQ(0, g_iCCD_RG_TimerPauseFlag);
  EXPECT_EQ(first.controller(), LiveFDController());

  // The next start of the same run finds the defaults applied.
  g_COOUltimoCupomFiscal = 5;
  DamageModelAndCopy();
  CommandExecutor second(&cmdPafManager);
  second.Start();
  EXPECT_EQ(5, g_COOUltimoCupomFiscal);
  EXPECT_EQ(2, journal_.searches) << "the unforced check rebuilds it";
  EXPECT_EQ(1, fdc_.CheckFDModelHash());
}

TEST_F(ExecutorTest, StartOutsideManufacturingRestoresTheModelFromItsCopy) {
  OwnModel own;
  check_mpf = 1;
  fdc_.Contador_Set(COUNTER_COO, 12);  // not sealed
  ASSERT_EQ(0, fdc_.CheckFDModelHash());
  CommandExecutor restarted(&cmdPafManager);
  restarted.Start();
  EXPECT_EQ(10u, Coo());
  EXPECT_EQ(1, fdc_.CheckFDModelHash());
  EXPECT_EQ(0, journal_.searches);
  EXPECT_EQ(1, check_mpf) << "no defaults outside manufacturing mode";
  EXPECT_EQ(nullptr, restarted.current()) << "nothing to resume with the control off";
}

TEST_F(ExecutorTest, AModelNeitherSoundNorRebuiltAtStartStaysDamaged) {
  DamageModelAndCopy();
  CommandExecutor restarted(&cmdPafManager);
  restarted.Start();
  EXPECT_EQ(1, journal_.searches);
  EXPECT_EQ(0, fdc_.CheckFDModelHash()) << "not sealed by the start";
  Command* slot = RunExternal(Recording(CMD_LEITURA_X, 11));
  EXPECT_EQ(ERR_HASH_NVRAM, slot->GetError());
  EXPECT_EQ(2, journal_.searches) << "the check is repeated before the command";
  EXPECT_EQ("FillReply*,Free*", events);
}

// The idle turn keeps its digest proof while nothing writes the model, so
// a byte flipped behind every accessor goes unseen there; it is found
// where it always was, by the integrity check before the next command,
// which takes the model back from its copy.
TEST_F(ExecutorTest, AByteFlippedBehindTheModelIsCaughtBeforeTheNextCommand) {
  SealFreshModel();
  FiscalDataController* idle = executor_.controller();
  {
    MainManagerGuard executor;
    ASSERT_EQ(1, idle->CheckFDModelHashIfChanged());
  }
  unsigned char* byte = reinterpret_cast<unsigned char*>(&g_FiscalDataModel) +
                        sizeof(FiscalDataModel) / 2;
  const unsigned char sound = *byte;
  *byte ^= 0x5A;
  EXPECT_EQ(0, executor_.Turn());
  {
    MainManagerGuard executor;
    EXPECT_EQ(1, idle->CheckFDModelHashIfChanged()) << "unseen while nothing writes";
  }
  Command* slot = RunExternal(Recording(CMD_LEITURA_X, 7));
  EXPECT_EQ(ERR_NO_ERROR, slot->GetError());
  EXPECT_EQ(sound, *byte) << "taken back from the copy";
  EXPECT_EQ(1, fdc_.CheckFDModelHash());
}

TEST_F(ExecutorTest, StartResumesTheInterruptedCommand) {
  Command* slot =
      QueueAsLeft(Recording(CMD_VENDE_ITEM, 21), CMD_IN_EXECUTION, CMD_FILL_REPLY_OK);
  EnablePowerControl(0);
  Update_Commands_CS(0);

  CommandExecutor restarted(&cmdPafManager);
  restarted.Start();
  ASSERT_EQ(slot, restarted.current());
  EXPECT_EQ(CMD_PF_RECOVER, slot->GetState());
  EXPECT_EQ("001001", Flags(slot)) << "its reply was made: only the print remains";
  EXPECT_EQ(2u, PowerCounter[0]) << "one attempt used";
  EXPECT_EQ(CMD_RETORNO_FALTA_ENERGIA, cmdPafManager.HeadInternalExec()->GetCmdType());

  ASSERT_EQ(1, restarted.Turn());
  EXPECT_EQ("FillReply*,Print*,Free*", events);
  EXPECT_EQ(nullptr, restarted.current());
  EXPECT_EQ(1, IsPowerControlEnabled(0)) << "a receipt item keeps the control on";
}

// The power went after a command's reply and journal record but before its
// model changes were sealed: the start takes the model back from its copy
// (or rebuilds it from the journal, which holds the record). A document
// command the host was told succeeded must still have its effects, once,
// with no second record or reply.
TEST_F(ExecutorTest, AResumedCommandGetsBackTheEffectsThatTheStartTookAway) {
  struct Case {
    int code;
    bool journal_rebuilds;  // the copy fails too: the journal rebuilds the model
    uint32_t coo;
    const char* events;
  };
  const Case cases[] = {
      {CMD_VENDE_ITEM, false, 11, "FiscalCheck,Fiscal,Print,Free"},
      {CMD_ABRE_CCD, false, 11, "FiscalCheck,Fiscal,Print,Free"},
      {CMD_ABRE_GERENCIAL, false, 11, "FiscalCheck,Fiscal,Print,Free"},
      {CMD_VENDE_ITEM, true, ScriptedRecoveryJournal::kJournalCoo, "Print,Free"},
      // Its register already sits in the fiscal memory: not run again; with
      // no journal to rebuild the model from, the copy's model stays.
      {CMD_INSERE_MEIO_PAGAMENTO, false, 10, "Print,Free"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.journal_rebuilds ? " rebuilt" : " restored"));
    Command* slot = QueueCutAfterItsReply(c.code);
    if (c.journal_rebuilds) {
      DamageModelAndCopy();
      journal_.replays = true;
    }

    CommandExecutor restarted(&cmdPafManager);
    restarted.Start();
    ASSERT_EQ(slot, restarted.current());
    RunUntilIdle(&restarted);
    journal_.replays = false;
    EXPECT_EQ(c.events, events);
    EXPECT_EQ(0, logged) << "journaled once, before the cut";
    EXPECT_EQ(c.coo, Coo());
    EXPECT_EQ(1, fdc_.CheckFDModelHash());
    EXPECT_EQ(0, cmdPafManager.GetExecCount());
  }
}

// The same cut in a Z reduction: its register is in the fiscal memory and
// its record in the journal, and the host holds its reply. Taken back to
// the copy made before it, the model would lose the Z (COO and CRZ as
// before it) and running it again would store its register twice: the
// start rebuilds the model from the journal instead, and only the Z's
// print remains. A journal that cannot rebuild it leaves the copy's model.
TEST_F(ExecutorTest, AZCutBeforeItsModelWasSealedIsRebuiltFromTheJournal) {
  struct Case {
    bool journal_replays;
    uint32_t coo;
  };
  const Case cases[] = {
      {true, ScriptedRecoveryJournal::kJournalCoo},
      {false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal_replays ? "rebuilt from the journal" : "no journal to rebuild from");
    Command* slot = QueueCutAfterItsReply(CMD_REDUCAO_Z);
    journal_.searches = 0;
    journal_.replays = c.journal_replays;

    CommandExecutor restarted(&cmdPafManager);
    restarted.Start();
    journal_.replays = false;
    ASSERT_EQ(slot, restarted.current());
    EXPECT_EQ(1, journal_.searches) << "the start asks the journal for the Z";
    EXPECT_EQ(c.coo, Coo());
    EXPECT_EQ(1, fdc_.CheckFDModelHash());
    EXPECT_EQ("001000", Flags(slot)) << "only its print remains";
    RunUntilIdle(&restarted);
    EXPECT_EQ("Print,Free", events) << "neither its effect nor its record again";
    EXPECT_EQ(0, logged);
    EXPECT_EQ(c.coo, Coo());
    EXPECT_EQ(1, fdc_.CheckFDModelHash());
  }
}

// The power went after a command had ended (CMD_END_EXEC_OK), before its
// slot went back to the free queue. Whether or not the executor had turned
// the power-fail control off by then, the command is not run again: its
// document would be made twice.
TEST_F(ExecutorTest, ACommandThatEndedBeforeTheCutIsNeverRunAgain) {
  for (bool control_on : {false, true}) {
    SCOPED_TRACE(control_on ? "control on" : "control off");
    ClearAreasAndPowerControl();
    Forget();
    Recording z(CMD_REDUCAO_Z, 21);
    QueueAsLeft(z, CMD_IN_EXECUTION, CMD_END_EXEC_OK);
    if (control_on) EnablePowerControl(0);
    Update_Commands_CS(0);

    CommandExecutor restarted(&cmdPafManager);
    restarted.Start();
    RunUntilIdle(&restarted);
    EXPECT_EQ(std::string::npos, events.find("Fiscal")) << events;
    EXPECT_EQ(std::string::npos, events.find("Print")) << events;
    EXPECT_EQ(0, logged);
    EXPECT_EQ(0, cmdPafManager.GetExecCount());
    EXPECT_EQ(10u, Coo());
    EXPECT_EQ(1, Check_Commands_CS(0));
  }
}

TEST_F(ExecutorTest, StartWithTheControlOnAndNothingQueued) {
  EnablePowerControl(0);
  PowerCounter[0] = 1;
  CommandExecutor restarted(&cmdPafManager);
  restarted.Start();
  EXPECT_EQ(nullptr, restarted.current());
  EXPECT_EQ(1, IsPowerControlEnabled(0));
  EXPECT_EQ(1u, PowerCounter[0]) << "re-enabling keeps the attempts";
  EXPECT_EQ(1, Check_Commands_CS(0));
}

TEST_F(ExecutorTest, IdleTurn) {
  // A movement started two days ago: the day check blocks it, except in
  // CMBD, where the check is not made.
  BeginMovementOn(2);

  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  CmdDownloadMFD::stillDownloading = 1;
  CmdDownloadMFD::countTimeout = static_cast<unsigned long>(now.Seconds()) + 5ul;
  WaitingRtdCommand::setTimeoutRtdSeconds(60);
  WaitingRtdCommand* rtd = WaitingRtdCommand::getInstance();
  rtd->stopCount();
  rtd->startCount(7, 0);

  ModeManagerRecord().m_Mode = MODE_CMBD;
  EXPECT_EQ(0, executor_.Turn());
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount()) << "no day check in CMBD";
  EXPECT_EQ(1, CmdDownloadMFD::stillDownloading);
  EXPECT_EQ(1, rtd->IsActive());

  velqara::FixClock(velqara::ClockNow() + 61);
  ModeManagerRecord().m_Mode = MODE_MO;
  EXPECT_EQ(0, executor_.Turn());
  ASSERT_EQ(1, cmdPafManager.GetInternalExecCount());
  EXPECT_EQ(CMD_ALTERA_STATUS_JORNADA, cmdPafManager.HeadInternalExec()->GetCmdType());
  EXPECT_EQ(0, CmdDownloadMFD::stillDownloading) << "an abandoned download ends";
  EXPECT_EQ(0, rtd->IsActive()) << "the RTD wait ran out";
}

// The morning after a Z: the next day was begun blocked for the rest of
// the Z's day. A host frame that comes in before any idle turn has seen
// the new morning waits for the day's change the clock calls for, which
// takes the turn. (Here the change cannot write its journal record, so
// its effect is rolled back; the order is what counts.)
TEST_F(ExecutorTest, AHostCommandWaitsForTheBusinessDayTheClockCallsFor) {
  OwnModel own;
  Jornada* day = g_FiscalDataModel.GetJornada();
  RtcAbsoluteTime evening;
  evening.Set(3, 3, 2024, 22, 0, 0);
  ASSERT_EQ(1, day->Inicia_Jornada(1, 1, evening));
  fdc_.UpdateFDModelHash_AndBackupFiscalData();

  Recording receipt(CMD_ABRE_CUPOM, 7);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&receipt, sizeof(receipt)));
  ASSERT_EQ(1, executor_.Turn());
  EXPECT_EQ("", events) << "the host command ran first";
  EXPECT_EQ(1, cmdPafManager.GetExecCount());
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount()) << "the day's change ran";

  // A day that calls for nothing: the host command runs at once.
  Forget();
  Restart_Commands(0, 0);
  day->Init();
  RtcAbsoluteTime morning;
  morning.Set(4, 3, 2024, 8, 0, 0);
  ASSERT_EQ(1, day->Inicia_Jornada(1, 1, morning));
  ASSERT_EQ(1, day->Habilita_MovimentoFiscal(morning));
  fdc_.UpdateFDModelHash_AndBackupFiscalData();
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&receipt, sizeof(receipt)));
  ASSERT_EQ(1, executor_.Turn());
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  EXPECT_NE(std::string::npos, events.find("Fiscal")) << events;
}

int checkpoints_left = 0;
void CutAtCheckpoint(const char* name) {
  if (strcmp(name, "MainManager") != 0) return;
  if (--checkpoints_left == 0) throw PowerCut();
}


// One turn of `executor`; true when the power went during it.
bool TurnCut(CommandExecutor* executor) {
  try {
    executor->Turn();
  } catch (const PowerCut&) {
    return true;
  }
  return false;
}

// The start again, on the same areas and model, and the turns until
// nothing is left to run.
void StartAgainAndRunAll() {
  ResetPowerFailRunFlags();
  CommandExecutor after(&cmdPafManager);
  after.Start();
  for (int turns = 0; turns < 10 && (after.current() != nullptr ||
                                     cmdPafManager.GetInternalExecCount() > 0 ||
                                     cmdPafManager.GetExecCount() > 0);
       ++turns) {
    after.Turn();
  }
}

TEST_F(ExecutorTest, ARestartAtEveryCheckpointOfAnItem) {
  Script sale;
  sale.coo_after_fiscal = 11;
  // The uninterrupted run.
  Recording item(CMD_VENDE_ITEM, 31, sale);
  RunExternal(item);
  ASSERT_EQ(1, logged);
  ASSERT_EQ(11u, Coo());
  std::unique_ptr<FiscalDataModel> expected(new FiscalDataModel(g_FiscalDataModel));

  int cuts = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    SealFreshModel();
    ClearAreasAndPowerControl();
    Forget();

    CommandExecutor before(&cmdPafManager);
    before.Start();
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&item, sizeof(item)));
    checkpoints_left = n;
    services_->power_fail_checkpoint = &CutAtCheckpoint;
    const bool cut = TurnCut(&before);
    services_->power_fail_checkpoint = nullptr;
    if (!cut) break;
    ++cuts;

    StartAgainAndRunAll();
    EXPECT_EQ(0, cmdPafManager.GetExecCount());
    EXPECT_EQ(1, logged) << "journaled once";
    EXPECT_EQ(11u, Coo());
    EXPECT_EQ(1, fdc_.CheckFDModelHash());
    EXPECT_EQ(0, memcmp(expected.get(), &g_FiscalDataModel, sizeof(FiscalDataModel)))
        << "the model of an uninterrupted run";
  }
  EXPECT_EQ(4, cuts) << "after the end time, before and after the print, at the end";
}

PRN_BUFFER* ExecutorTest::GiveJournaledFrame(Recording* item) {
  item->SetInstanceType(IT_EXEC_NORMAL);
  PRN_BUFFER* frame = AllocatePrnBuffer(16);
  if (frame == nullptr) return nullptr;
  memcpy(frame->m_Data, "\x02ITEM|789|\x03", 11);
  frame->m_Length = 11;
  item->SetCmdRAW(frame);
  services_->journal_writer = &kJournalFile;
  journal_file = JournalFile();
  return frame;
}

TEST_F(ExecutorTest, ACutRightAfterTheRecordReachedTheJournalJournalsTheItemOnce) {
  Script sale;
  sale.coo_after_fiscal = 11;
  sale.journals = true;
  Recording item(CMD_VENDE_ITEM, 32, sale);
  PRN_BUFFER* frame = GiveJournaledFrame(&item);
  ASSERT_NE(nullptr, frame);
  journal_file.cut_after = 1;
  ClearAreasAndPowerControl();

  CommandExecutor before(&cmdPafManager);
  before.Start();
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&item, sizeof(item)));
  ASSERT_TRUE(TurnCut(&before));
  ASSERT_EQ(1, journal_file.records);

  // The start again: the item is resumed from its effects on.
  Forget();
  StartAgainAndRunAll();
  services_->journal_writer = nullptr;
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  EXPECT_NE(std::string::npos, events.find("Log")) << "its log step ran again: " << events;
  EXPECT_EQ(1, journal_file.records) << "journaled once";
  EXPECT_EQ(11u, Coo()) << "its effects once";
  EXPECT_EQ(1, fdc_.CheckFDModelHash());
  ReleasePrnBuffer(frame);
}

// A journaled sale whose effects add one to the COO.
Script JournaledSale() {
  Script sale;
  sale.adds_to_coo = true;
  sale.journals = true;
  return sale;
}

// A quiet start of `executor` on empty areas, then `cmd` queued and sealed
// as the admission leaves a host frame.
void StartAndQueue(CommandExecutor* executor, Recording* cmd) {
  ClearAreasAndPowerControl();
  Forget();
  executor->Start();
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(cmd, sizeof(*cmd)));
  Update_Commands_CS(0);
}

// Four items of one receipt, each cut right after its record reached the
// journal: the control stays on through the receipt, and each start uses
// one of its three attempts. Each item ran to its end after its start, so
// the fourth is resumed too, not dropped with its record already in the
// journal (the host would send it again and the journal hold it twice).
TEST_F(ExecutorTest, CutsInSeveralItemsOfAReceiptResumeEveryOne) {
  OwnModel own;
  const Script sale = JournaledSale();
  ClearAreasAndPowerControl();
  fdc_.GetFiscalDataModel()->GetCupom()->SetStatus(CUPOM_STATUS_ABERTO_SEM_ITENS);
  fdc_.UpdateFDModelHash_AndBackupFiscalData();  // the receipt open
  EnablePowerControl(0);
  Update_Commands_CS(0);
  std::unique_ptr<CommandExecutor> executor(new CommandExecutor(&cmdPafManager));
  executor->Start();
  RunUntilIdle(executor.get());  // the notice a start makes for the open receipt
  for (int item = 1; item <= 4; ++item) {
    SCOPED_TRACE(item);
    Recording cmd(CMD_VENDE_ITEM, 40 + item, sale);
    PRN_BUFFER* frame = GiveJournaledFrame(&cmd);
    ASSERT_NE(nullptr, frame);
    journal_file.cut_after = 1;
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&cmd, sizeof(cmd)));
    Update_Commands_CS(0);
    ASSERT_TRUE(TurnCut(executor.get()));

    Forget();
    CheckCommandAreasAtStart(0);
    ResetPowerFailRunFlags();
    executor.reset(new CommandExecutor(&cmdPafManager));
    executor->Start();
    RunUntilIdle(executor.get());
    services_->journal_writer = nullptr;
    EXPECT_EQ(static_cast<uint32_t>(10 + item), Coo()) << "each item's effects once";
    EXPECT_EQ(0, cmdPafManager.GetExecCount());
    EXPECT_EQ(1, IsPowerControlEnabled(0)) << "the receipt still open";
    ReleasePrnBuffer(frame);
  }
}

// A cut inside each aspect of a journaled item: the power goes with the
// executor between a change of its slot or of the model and the seal that
// covers it (the start time, the effects, the reply written into the
// slot), as a cut on the scanner's thread finds it. The start takes the
// areas back as last sealed: the item is resumed, its effects and its
// record once, and its reply is there for the host.
TEST_F(ExecutorTest, ACutInsideAnyAspectOfAnItemKeepsItsAreasAndRunsItOnce) {
  Script sale;
  sale.coo_after_fiscal = 11;
  sale.journals = true;
  int cuts = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    Recording item(CMD_VENDE_ITEM, 33, sale);
    PRN_BUFFER* frame = GiveJournaledFrame(&item);
    ASSERT_NE(nullptr, frame);
    SealFreshModel();
    ClearAreasAndPowerControl();
    Forget();

    CommandExecutor before(&cmdPafManager);
    before.Start();
    // As the admission leaves a host frame: queued and sealed.
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&item, sizeof(item)));
    Update_Commands_CS(0);
    aspects_left = n;
    const bool cut = TurnCut(&before);
    aspects_left = 0;
    if (!cut) {
      services_->journal_writer = nullptr;
      ReleasePrnBuffer(frame);
      break;
    }
    ++cuts;

    Forget();
    CheckCommandAreasAtStart(0);
    StartAgainAndRunAll();
    services_->journal_writer = nullptr;
    EXPECT_EQ(0, cmdPafManager.GetExecCount());
    EXPECT_EQ(1, journal_file.records) << "journaled once";
    EXPECT_EQ(11u, Coo()) << "its effects once";
    EXPECT_EQ(1, fdc_.CheckFDModelHash());
    Command* reply = cmdPafManager.GetToReply();
    ASSERT_NE(nullptr, reply) << "its reply kept for the host";
    EXPECT_EQ(33, reply->GetSequenceCmd());
    EXPECT_EQ(1, Check_Commands_CS(0));
    ReleasePrnBuffer(frame);
  }
  EXPECT_LE(4, cuts) << "its check, effects, record and reply at least";
}

// How many times the aspect `name` ran in `events`.
int Ran(const std::string& name) {
  int count = 0;
  size_t from = 0;
  while (from <= events.size()) {
    size_t end = events.find(',', from);
    if (end == std::string::npos) end = events.size();
    std::string aspect = events.substr(from, end - from);
    if (!aspect.empty() && aspect.back() == '*') aspect.pop_back();
    if (aspect == name) ++count;
    from = end + 1;
  }
  return count;
}

void CutAtTheSeal(const char* name) {
  if (strcmp(name, "Seal") == 0) throw PowerCut();
}

// A cut between the model's seal and the command's status: the model holds
// the command's effects and its status does not say so yet. The start
// takes the status up from the seal: the effects are neither made again
// (a second sale, a second register) nor lost (a closing the host was
// told of), the record is written once and the reply is kept.
TEST_F(ExecutorTest, ACutBetweenTheModelsSealAndTheStatusRunsTheCommandOnce) {
  for (int code : {CMD_VENDE_ITEM, CMD_FECHA_CUPOM, CMD_INSERE_MEIO_PAGAMENTO, CMD_REDUCAO_Z,
                   CMD_LEITURA_X}) {
    SCOPED_TRACE(code);
    // Counted, not journaled: the journal's record of a real Z or closing
    // is made from its own class.
    Script effect;
    effect.adds_to_coo = true;
    Recording cmd(code, 35, effect);
    SealFreshModel();
    CommandExecutor before(&cmdPafManager);
    StartAndQueue(&before, &cmd);
    services_->power_fail_checkpoint = &CutAtTheSeal;
    const bool cut = TurnCut(&before);
    services_->power_fail_checkpoint = nullptr;
    EXPECT_TRUE(cut) << "no checkpoint between the seal and the status";

    CheckCommandAreasAtStart(0);
    StartAgainAndRunAll();
    EXPECT_EQ(1, Ran("Fiscal")) << events;
    EXPECT_EQ(11u, Coo()) << "its effects once";
    EXPECT_EQ(1, logged) << "journaled once";
    EXPECT_EQ(1, fdc_.CheckFDModelHash());
    EXPECT_EQ(1, Check_Commands_CS(0));
    EXPECT_EQ(0, cmdPafManager.GetExecCount());
    Command* reply = cmdPafManager.GetToReply();
    ASSERT_NE(nullptr, reply) << "its reply kept for the host";
    EXPECT_EQ(35, reply->GetSequenceCmd());
  }
}

// A cut inside a command's effects: its areas were sealed with it in
// execution before them, so the start resumes it (the power-failure notice
// queued) rather than taking it for a command still waiting; its effects
// and record once.
TEST_F(ExecutorTest, ACutInsideTheEffectsResumesTheCommandInExecution) {
  Recording item(CMD_VENDE_ITEM, 36, JournaledSale());
  PRN_BUFFER* frame = GiveJournaledFrame(&item);
  ASSERT_NE(nullptr, frame);
  SealFreshModel();
  CommandExecutor before(&cmdPafManager);
  StartAndQueue(&before, &item);
  aspects_left = 2;  // its check, then inside its effects
  ASSERT_TRUE(TurnCut(&before));
  aspects_left = 0;
  ASSERT_EQ("FiscalCheck*,Fiscal*", events);

  CheckCommandAreasAtStart(0);
  ResetPowerFailRunFlags();
  CommandExecutor after(&cmdPafManager);
  after.Start();
  Command* slot = cmdPafManager.HeadExec();
  ASSERT_NE(nullptr, slot);
  EXPECT_EQ(slot, after.current()) << "resumed, not left waiting in its queue";
  EXPECT_EQ(CMD_PF_RECOVER, slot->GetState());
  EXPECT_LE(0, cmdPafManager.FindInternalExecCommand(CMD_RETORNO_FALTA_ENERGIA))
      << "the power-failure notice queued";
  RunUntilIdle(&after);
  services_->journal_writer = nullptr;
  EXPECT_EQ(2, Ran("Fiscal")) << "its effects made again on the model's copy: " << events;
  EXPECT_EQ(11u, Coo()) << "its effects once";
  EXPECT_EQ(1, fdc_.CheckFDModelHash());
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  ReleasePrnBuffer(frame);
}

// A command that prints through its own printer device (the base's
// notice).
class PrintingCommand : public Recording {
 public:
  explicit PrintingCommand(int code) : Recording(code, 0) {
    m_eOrigem = CMD_INTERNO;
    SetDefaultPrinterDevice();
  }
  COMMAND_IN_PLACE_COPY(PrintingCommand)
  BOOL Print() override { return Recording::Print() == 1 ? Command::Print() : 0; }
};

// The firmware's own commands queued when the power went, taken up by the
// next run: their images in non-volatile memory still name the ended
// run's printer, which this run may keep elsewhere (a new process). Each
// prints on this run's printer, the one resumed and those behind it.
TEST_F(ExecutorTest, CommandsQueuedByTheEndedRunPrintOnThisRunsPrinter) {
  RecordingPrinterDevice ended_run, this_run;
  PrinterDevice* const installed = SetCurrentPrinterDevice(&ended_run);
  SealFreshModel();
  ClearAreasAndPowerControl();
  Forget();
  {
    CommandExecutor before(&cmdPafManager);
    before.Start();
    PrintingCommand first(CMD_LEITURA_X), second(CMD_LEITURA_X);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&first, sizeof(first)));
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&second, sizeof(second)));
    BackupFilasComandosInternos(0, &cmdPafManager);
    EnablePowerControl(0);
    Update_Commands_CS(0);
  }
  SetCurrentPrinterDevice(&this_run);
  Forget();
  CheckCommandAreasAtStart(0);
  ResetPowerFailRunFlags();
  CommandExecutor after(&cmdPafManager);
  after.Start();
  RunUntilIdle(&after);
  SetCurrentPrinterDevice(installed);
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
  EXPECT_EQ(2, Ran("Print")) << events;
  size_t notices = 0;
  for (size_t at = this_run.text.find("Comando sem impress"); at != std::string::npos;
       at = this_run.text.find("Comando sem impress", at + 1)) {
    ++notices;
  }
  EXPECT_EQ(2u, notices) << this_run.text;
  EXPECT_TRUE(ended_run.calls.empty()) << "the ended run's printer is not touched";
}

// The checkpoints of the executor at which the host interface's areas
// failed their checksum.
std::string unsealed_at;
void NoteUnsealedCheckpoint(const char* name) {
  if (Check_Commands_CS(0) != 1) unsealed_at += std::string(name) + ";";
}

// Every checkpoint of a command's run finds its areas sealed: a cut there
// needs no image to keep them, whether the command's reply comes before
// its print or is made again after it.
TEST_F(ExecutorTest, EveryCheckpointOfACommandFindsItsAreasSealed) {
  Script late_reply;
  late_reply.first_fill_reply = 0;  // its reply made after its print
  for (int code : {CMD_VENDE_ITEM, CMD_LEITURA_X}) {
    SCOPED_TRACE(code);
    Recording cmd(code, 34, late_reply);
    unsealed_at.clear();
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&cmd, sizeof(cmd)));
    Update_Commands_CS(0);
    services_->power_fail_checkpoint = &NoteUnsealedCheckpoint;
    executor_.Turn();
    services_->power_fail_checkpoint = nullptr;
    EXPECT_EQ("", unsealed_at);
  }
}

void WaitFor(const std::atomic<bool>& flag) {
  for (unsigned i = 0; i < velqara_test::kWaitBoundMs && !flag.load(); ++i) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

TEST_F(ExecutorTest, TheThreadRunsQueuedCommands) {
  services_->executor_locks = &ExecutorLocks();
  TID tid = 0;
  ASSERT_EQ(0, VyrCreateThread("PafExecuter", 3, 131072, VYR_THREAD_JOINABLE, &tid, MainManager,
                               reinterpret_cast<uintptr_t>(&cmdPafManager), 0));
  Recording cmd(CMD_LEITURA_X, 41);
  {
    MainManagerGuard executor;
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&cmd, sizeof(cmd)));
  }
  WaitFor(freed);
  // The thread ends at its next turn once stopped, and leaves the table.
  ASSERT_EQ(0, VyrStopAndJoinThread(tid));
  char name[32];
  EXPECT_EQ(-3, VyrGetThreadName(tid, name, sizeof(name)));
  services_->executor_locks = nullptr;
  ASSERT_TRUE(freed.load());
  EXPECT_EQ("FiscalCheck*,Fiscal*,Log*,FillReply*,Print*,Free*", events);
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
}

}  // namespace
}  // namespace velqara_test
