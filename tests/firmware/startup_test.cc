/*
 * Runs InitCmdInterpreter and UserInit against services that record their names and answer from a
 * script, so that the order of the steps, and where a failure stops them, can be compared as one
 * string. RunStartup clears the record, runs the sequence on the test's own thread and returns the
 * calls. Further tests look at what start-up does to the command areas, the reply slots, the
 * keyboard and the wiring of the two interfaces. All of these work on globals, so the fixture
 * prepares them before each test and restores or empties them afterwards.
 */
#include "commands/own_command_areas.h"
#include "firmware/startup.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "firmware/executor_locks.h"
#include "firmware/power_fail.h"
#include "firmware/printer_services.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "platform/host/host_board.h"
#include "platform/host/scripted_keyboard.h"
#include "platform/os/kernel.h"
#include "printer/recording_printer_device.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

// ---- Services that record their calls and answer from a script ----

struct Script {
  // One queue of answers per service name, used from the front. A name without a queue, or with a
  // used-up one, gets the fallback given in RecordedServices.
  std::map<std::string, std::deque<int>> answers;
  std::vector<std::string> calls;

  // The next scripted answer of `name`, else `fallback`.
  int Answer(const std::string& name, int fallback) {
    // The call is recorded before the answer is looked up, so calls answered by the fallback are
    // recorded too. With {5, 6, 6} scripted for CheckFiscalMode, a fourth call would get the
    // fallback 4.
    calls.push_back(name);
    std::deque<int>& queue = answers[name];
    if (queue.empty()) return fallback;
    const int answer = queue.front();
    queue.pop_front();
    return answer;
  }

  // The calls with runs of one name written once, as "name*count".
  std::string Calls() const {
    std::string text;
    for (size_t i = 0; i < calls.size();) {
      // Counts how many equal names follow from i, then skips them all: the calls A, B, B, C give
      // "A,B*2,C". Only neighbours are joined, so a name that returns later is written again.
      size_t run = 1;
      while (i + run < calls.size() && calls[i + run] == calls[i]) ++run;
      if (!text.empty()) text += ",";
      text += calls[i];
      if (run > 1) text += "*" + std::to_string(run);
      i += run;
    }
    return text;
  }
};

// The recording lambdas capture nothing and reach the running test's script through this pointer.
// It is null outside a StartupTest, so the recorded services must not be called there.
Script* g_script = nullptr;
std::string g_console;

int Answer(const char* name, int fallback) { return g_script->Answer(name, fallback); }

// Stands for the executor and scanner entries. Its body is never needed, since the recorded
// CreateThread starts nothing, but the executor must not be null or start-up stops before making
// its thread.
void NoThread(uintptr_t, uintptr_t) {}

// The fallbacks are the answers that let start-up run to its end: 1 for the volume and the two
// ports, 0 for most others. A test therefore scripts only the answers it wants to differ.
StartupServices RecordedServices() {
  StartupServices s;
  s.RegisterSearchCommand = [] { Answer("RegisterSearchCommand", 0); };
  s.StartLogMonitor = [] { return Answer("StartLogMonitor", 0); };
  s.IsUsbVolumeMounted = [] { return Answer("IsUsbVolumeMounted", 1); };
  s.UploadFirmwareImage = [] { Answer("UploadFirmwareImage", 0); };
  s.RegisterFDCommands = [] { Answer("RegisterFDCommands", 0); };
  s.OpenCryptoChip = [] { Answer("OpenCryptoChip", 0); };
  s.SetPafPort = [] { return Answer("SetPafPort", 1); };
  s.SetFiscoPort = [] { return Answer("SetFiscoPort", 1); };
  s.InitPrnBufferManager = [] { return Answer("InitPrnBufferManager", 0); };
  s.StartHashMonitor = [] { return Answer("StartHashMonitor", 0); };
  // 15 free buffers are enough for start-up to leave InitNvramBuffer out; the case that scripts 4
  // gets the extra call.
  s.AvailableNvramBuffer = [] { return Answer("AvailableNvramBuffer", 15); };
  s.InitNvramBuffer = [] { Answer("InitNvramBuffer", 0); };
  s.InitLogger = [] { return Answer("InitLogger", 0); };
  s.InitModeManager = [] { return Answer("InitModeManager", 0); };
  s.CheckCryptochipStatus = [] { Answer("CheckCryptochipStatus", 0); };
  s.InitExecuter = [] { return Answer("InitExecuter", 0); };
  s.CheckFailDateRTC = [] { return Answer("CheckFailDateRTC", 0); };
  // A constant answer settles the mode at once: the second call equals the first, hence
  // "CheckFiscalMode*2" in kEveryStep.
  s.CheckFiscalMode = [] { return Answer("CheckFiscalMode", 4); };
  s.CheckJournal = [] { return Answer("CheckJournal", 0); };
  // The thread's name becomes part of the recorded name, so each thread can be scripted and found
  // on its own, as "CreateThread(PafExecuter)". No thread is started; the caller only gets an id.
  s.CreateThread = [](const char* name, int, unsigned, TID* tid, THREAD_ENTRY_POINT,
                      uintptr_t) {
    *tid = 7;
    return Answer((std::string("CreateThread(") + name + ")").c_str(), 0);
  };
  s.PrintByKeyBoard = [] { Answer("PrintByKeyBoard", 0); };
  s.RegisterExportCommand = [] { Answer("RegisterExportCommand", 0); };
  s.executor = NoThread;
  s.scanner = NoThread;
  return s;
}

// Every step, in order, when everything answers.
const std::vector<std::string> kEveryStep = {
    "IsUsbVolumeMounted", "UploadFirmwareImage", "RegisterFDCommands", "OpenCryptoChip",
    "SetPafPort", "SetFiscoPort", "InitPrnBufferManager", "StartHashMonitor",
    "AvailableNvramBuffer", "InitLogger", "InitModeManager", "CheckCryptochipStatus",
    "InitExecuter", "CheckFailDateRTC", "CheckFiscalMode*2", "CheckJournal",
    "CreateThread(PafExecuter)", "CreateThread(PafInterpreter)", "RegisterExportCommand"};

// Uses the same commas as Script::Calls, so the two strings compare directly. The steps must
// already be in its form, with a repeated call written as "name*count".
std::string Join(const std::vector<std::string>& steps) {
  std::string text;
  for (const std::string& step : steps) text += (text.empty() ? "" : ",") + step;
  return text;
}

// Every step up to `last` (included).
std::string UpTo(const std::string& last) {
  std::vector<std::string> steps;
  for (const std::string& step : kEveryStep) {
    steps.push_back(step);
    // The name must match an entry exactly, count included: "CheckFiscalMode" without "*2" would
    // never match and the whole sequence would come back.
    if (step == last) break;
  }
  return Join(steps);
}

// Every step with `step` replaced by `replacement` (several, comma-separated;
// empty: left out).
std::string Replacing(const std::string& step, const std::string& replacement) {
  std::vector<std::string> steps;
  for (const std::string& s : kEveryStep) {
    if (s != step) {
      steps.push_back(s);
    } else if (!replacement.empty()) {
      // The replacement goes in as one entry even when it names several steps; since Join also
      // uses commas, the text reads as if they were separate.
      steps.push_back(replacement);
    }
  }
  return Join(steps);
}

// Every step but those of `left_out`.
std::string Without(const std::vector<std::string>& left_out) {
  std::vector<std::string> steps;
  for (const std::string& step : kEveryStep) {
    bool kept = true;
    for (const std::string& out : left_out) kept = kept && step != out;
    if (kept) steps.push_back(step);
  }
  return Join(steps);
}

// Interface 0 and 1 areas empty and sound, control words cleared, no
// console text; a fixed clock whose sleeps cost nothing; a recording
// printer; the recorded services installed.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : clock_(25, 3, 2024, 10, 0, 0), installed_(&printer_) {
    for (int i = 0; i < kInterfaceCount; ++i) {
      // Restarting changes the area, so its CS is brought up to date right after. Otherwise
      // start-up could take the empty area for a damaged one and repair it.
      Restart_Commands(i, 0);
      Update_Commands_CS(i);
      PowerControl[i] = 0;
      PowerCounter[i] = 0;
    }
    // Set before the recorded services are installed, as any of them would go through this
    // pointer.
    g_script = &script_;
    g_console.clear();
    previous_writer_ = velqara::ChangeEnv(&velqara::Env::console_write, [](const char* text) { g_console += text; });
    services_ = RecordedServices();
    previous_services_ = SetStartupServices(&services_);
    saved_mode_ = ModeManagerRecord().m_Mode;
    saved_causes_ = ModeManagerRecord().m_Causes;
    // With this mode and no causes the fiscal state allows the keyboard menu; a test that needs
    // another state sets it after the fixture.
    ModeManagerRecord().m_Mode = MODE_MO;
    ModeManagerRecord().m_Causes = 0;
  }
  ~StartupTest() override {
    CommandManager::SetStarting(false);  // no executor here ends its start
    // The recorded services are taken out before g_script becomes null, so that none is left
    // installed that would go through a null pointer.
    SetStartupServices(previous_services_);
    velqara::ChangeEnv(&velqara::Env::console_write, previous_writer_);
    g_script = nullptr;
    ModeManagerRecord().m_Mode = saved_mode_;
    ModeManagerRecord().m_Causes = saved_causes_;
    for (int i = 0; i < kInterfaceCount; ++i) {
      Restart_Commands(i, 0);
      PowerControl[i] = 0;
      PowerCounter[i] = 0;
    }
  }

  std::string RunStartup() {
    // Only the record is cleared. Scripted answers not yet used, the command areas and the mode
    // carry over to the next run, so a test that runs start-up several times resets what it needs.
    script_.calls.clear();
    g_console.clear();
    InitCmdInterpreter(0, 0);
    return script_.Calls();
  }

  velqara::ScopedFixedClock clock_;
  velqara::ClockAdvancingSleep sleep_;
  RecordingPrinterDevice printer_;
  // Declared after printer_, which it points to, so the device exists before it is installed and
  // is destroyed only after this member.
  ScopedPrinterDevice installed_;
  Script script_;
  StartupServices services_;
  const StartupServices* previous_services_ = nullptr;
  decltype(velqara::Env::console_write) previous_writer_ = nullptr;
  EFiscalMode saved_mode_ = MODE_MO;
  uint32_t saved_causes_ = 0;
};

// The same answer can mean different things at different steps: -17 is accepted from
// InitPrnBufferManager and InitExecuter but stops start-up at StartHashMonitor and
// InitModeManager. The mode counts as settled when two answers in a row are equal, so 5, 6, 6
// takes three calls. After 20 calls without that, start-up stops with -1, unless the twentieth
// answer is itself an error, which is then the one reported.
TEST_F(StartupTest, EachAnswerDecidesWhereStartUpStopsAndWhatRuns) {
  struct Case {
    const char* name;
    std::map<std::string, std::deque<int>> answers;
    bool hardware_fail;
    std::string calls;
    const char* stop;  // the console line's part; null: no stop
  } cases[] = {
      {"everything answers", {}, false, Join(kEveryStep), nullptr},
      {"buffer manager already running", {{"InitPrnBufferManager", {-17}}}, false,
       Join(kEveryStep), nullptr},
      {"buffer manager fails", {{"InitPrnBufferManager", {-12}}}, false,
       UpTo("InitPrnBufferManager"), "InitPrnBufferManager: -12"},
      {"hash monitor already running", {{"StartHashMonitor", {-17}}}, false,
       UpTo("StartHashMonitor"), "StartHashMonitor: -17"},
      {"host port refused", {{"SetPafPort", {0}}}, false, UpTo("SetPafPort"), "host port: 0"},
      {"tax authority port refused", {{"SetFiscoPort", {0}}}, false, UpTo("SetFiscoPort"),
       "tax authority port: 0"},
      {"few non-volatile buffers", {{"AvailableNvramBuffer", {4}}}, false,
       Replacing("AvailableNvramBuffer", "AvailableNvramBuffer,InitNvramBuffer"), nullptr},
      {"logger fails", {{"InitLogger", {-19}}}, false, UpTo("InitLogger"), "InitLogger: -19"},
      {"mode manager already running", {{"InitModeManager", {-17}}}, false,
       UpTo("InitModeManager"), "InitModeManager: -17"},
      {"executer already running", {{"InitExecuter", {-17}}}, false, Join(kEveryStep), nullptr},
      {"no printer device", {{"InitExecuter", {-19}}}, false, UpTo("InitExecuter"),
       "InitExecuter: -19"},
      {"clock failure", {{"CheckFailDateRTC", {-3}}}, false, UpTo("CheckFailDateRTC"),
       "CheckFailDateRTC: -3"},
      {"mode settles at the third call", {{"CheckFiscalMode", {5, 6, 6}}}, false,
       Replacing("CheckFiscalMode*2", "CheckFiscalMode*3"), nullptr},
      {"mode answers an error", {{"CheckFiscalMode", {5, -3}}}, false,
       UpTo("CheckFiscalMode*2"), "CheckFiscalMode: -3"},
      {"mode never settles",
       {{"CheckFiscalMode", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}}},
       false, UpTo("CheckFailDateRTC") + ",CheckFiscalMode*20",
       "CheckFiscalMode never settled: -1"},
      {"mode answers an error at the last call",
       {{"CheckFiscalMode", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, -3}}},
       false, UpTo("CheckFailDateRTC") + ",CheckFiscalMode*20", "CheckFiscalMode: -3"},
      {"executor thread not made", {{"CreateThread(PafExecuter)", {-38}}}, false,
       UpTo("CreateThread(PafExecuter)"), "PafExecuter: -38"},
      {"scanner thread not made", {{"CreateThread(PafInterpreter)", {-12}}}, false,
       UpTo("CreateThread(PafInterpreter)"), "PafInterpreter: -12"},
      {"hardware failure skips logger, date check and settling", {}, true,
       Without({"InitLogger", "CheckFailDateRTC", "CheckFiscalMode*2", "CheckJournal"}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_.answers = c.answers;
    // Created only in the cases that ask for it and destroyed at the end of the loop body, so the
    // failure does not reach the next case.
    std::unique_ptr<velqara::ScopedHardwareFailure> fail;
    if (c.hardware_fail) fail.reset(new velqara::ScopedHardwareFailure(false));
    EXPECT_EQ(c.calls, RunStartup());
    if (c.stop == nullptr) {
      EXPECT_EQ("", g_console);
    } else {
      // The whole console text is compared, so a second message or a missing line end fails as
      // well.
      EXPECT_EQ(std::string("[InitCmdInterpreter] start-up stopped at ") + c.stop + "\n",
                g_console);
    }
  }
}

// From before the executor's thread is made, admission queues no frame
// until the executor's start has told the mode its day (its end clears
// it); a start-up that made no executor leaves frames free.
TEST_F(StartupTest, FramesWaitForTheExecutorsStart) {
  const struct {
    const char* name;
    int create_executor;
    bool starting;
  } cases[] = {{"executor made", 0, true}, {"executor not made", -38, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves the flag set, as no executor runs here to clear it. Without this reset
    // the second case could see the old value.
    CommandManager::SetStarting(false);
    script_.answers = {{"CreateThread(PafExecuter)", {c.create_executor}}};
    RunStartup();
    // StartingLocked is read with the command lock held, so the lock is taken after start-up has
    // returned and lasts to the end of the loop body.
    CommandLock lock;
    EXPECT_EQ(c.starting, CommandManager::StartingLocked());
  }
}

TEST_F(StartupTest, WithoutAnExecutorNothingMoreStarts) {
  services_.executor = nullptr;
  // The list ends before any CreateThread: the missing entry is noticed before a thread is asked
  // for, and the scanner's thread is not made either.
  EXPECT_EQ(UpTo("CheckJournal"), RunStartup());
  EXPECT_EQ("[InitCmdInterpreter] start-up stopped at no executor: -38\n", g_console);
}

TEST_F(StartupTest, UserInitStartsTheLoggerThenTheStartUpThread) {
  struct Case {
    const char* name;
    std::map<std::string, std::deque<int>> answers;
    bool hardware_fail;
    int result;
    const char* calls;
    bool services;  // the firmware's services installed
  } cases[] = {
      {"started", {}, false, 1,
       "RegisterSearchCommand,StartLogMonitor,CreateThread(InitCmdInterpreter)", true},
      {"logger monitors fail", {{"StartLogMonitor", {-17}}}, false, 0,
       "RegisterSearchCommand,StartLogMonitor", false},
      {"hardware failure: no logger monitors", {}, true, 1,
       "RegisterSearchCommand,CreateThread(InitCmdInterpreter)", true},
      {"no start-up thread", {{"CreateThread(InitCmdInterpreter)", {-12}}}, false, 0,
       "RegisterSearchCommand,StartLogMonitor,CreateThread(InitCmdInterpreter)", true},
  };
  // The order of the cases matters: the last one leaves the firmware's services installed, and the
  // check after the loop relies on that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_.answers = c.answers;
    script_.calls.clear();
    // Takes out what the previous case installed, so the address comparison below shows what this
    // call of UserInit did. A failure of the log monitors comes before the installation, a failed
    // thread after it.
    InstallFirmwareServices(nullptr);
    std::unique_ptr<velqara::ScopedHardwareFailure> fail;
    if (c.hardware_fail) fail.reset(new velqara::ScopedHardwareFailure(false));
    EXPECT_EQ(c.result, UserInit());
    EXPECT_EQ(c.calls, script_.Calls());
    EXPECT_EQ(c.services, &InstalledFirmwareServices() == &PrinterServices());
  }
  // Before any firmware thread runs, the executor's lock and flags are
  // behind the lower layers' calls.
  EXPECT_EQ(&ExecutorLocks(), InstalledFirmwareServices().executor_locks);
  InstallFirmwareServices(nullptr);
}

// The volume is asked for every 100 ms, 50 times at most: 50 * 100 = 5000 ms. Mounted at the third
// call means two sleeps, 200 ms. If it never appears, the image upload is left out and start-up
// goes on with RegisterFDCommands.
TEST_F(StartupTest, TheUsbVolumeIsAwaitedFiveSecondsAtMost) {
  struct Case {
    std::deque<int> mounted;
    const char* calls;
    uint64_t slept_ms;
  } cases[] = {
      {{0}, "IsUsbVolumeMounted*50", 5000},
      {{0, 0, 1}, "IsUsbVolumeMounted*3,UploadFirmwareImage", 200},
      {{1}, "IsUsbVolumeMounted,UploadFirmwareImage", 0},
  };
  for (const Case& c : cases) {
    // A new sleep for each case starts its count at zero. The count covers the whole start-up, so
    // a sleep added to another step would show up here too.
    velqara::ClockAdvancingSleep sleep;
    // The last answer is repeated up to 60 entries, more than the 50 calls possible. A queue that
    // ran dry would fall back to 1, which means mounted, and end the wait early.
    std::deque<int> answers = c.mounted;
    while (answers.size() < 60) answers.push_back(answers.back());
    script_.answers = {{"IsUsbVolumeMounted", answers}};
    const std::string calls = RunStartup();
    // Position 0 means that the calls begin with the expected text. The step appended to it makes
    // sure that nothing else was called in between.
    EXPECT_EQ(0u, calls.find(std::string(c.calls) + ",RegisterFDCommands")) << calls;
    EXPECT_EQ(c.slept_ms, sleep.slept_ms());
  }
}

// The keyboard is touched only if it is fitted, the clock has not failed and the mode allows it;
// otherwise the expected list is empty. Then ownership is taken, key 1 is read and the keyboard is
// released, whether or not the key was held. A busy keyboard is not owned, so it is neither read
// nor released.
TEST_F(StartupTest, TheKeyboardMenuIsOfferedOnlyWhenTheFiscalStateAllows) {
  struct Case {
    const char* name;
    uint32_t capabilities;
    uint32_t causes;
    EFiscalMode mode;
    bool held, busy;
    bool menu;
    std::vector<std::string> keyboard;  // the printer's keyboard calls
  } cases[] = {
      {"offered", HARDWARE_OK_KEYBOARD, 0, MODE_MO, true, false, true,
       {"TakeKeyboardOwnership", "ReadKey(1)", "ReleaseKeyboard"}},
      {"offered before initialisation", HARDWARE_OK_KEYBOARD, 0, MODE_MNI, true, false, true,
       {"TakeKeyboardOwnership", "ReadKey(1)", "ReleaseKeyboard"}},
      {"key not held", HARDWARE_OK_KEYBOARD, 0, MODE_MO, false, false, false,
       {"TakeKeyboardOwnership", "ReadKey(1)", "ReleaseKeyboard"}},
      {"keyboard busy", HARDWARE_OK_KEYBOARD, 0, MODE_MO, true, true, false,
       {"TakeKeyboardOwnership"}},
      {"no keyboard fitted", 0, 0, MODE_MO, true, false, false, {}},
      {"clock failure", HARDWARE_OK_KEYBOARD, MC_FAIL_DATE_RTC, MODE_MO, true, false, false, {}},
      {"factory mode", HARDWARE_OK_KEYBOARD, 0, MODE_MPF, true, false, false, {}},
      {"storage errors under test", HARDWARE_OK_KEYBOARD, 0, MODE_CMBD, true, false, false, {}},
      {"definitive block", HARDWARE_OK_KEYBOARD, 0, MODE_MBD, true, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velqara::ScopedHardwareCapabilities capabilities(c.capabilities);
    velqara::ScriptedKeyboard keys;
    if (c.held) keys.Hold(1);
    keys.SetBusy(c.busy);
    ModeManagerRecord().m_Causes = c.causes;
    ModeManagerRecord().m_Mode = c.mode;
    // Drops the calls of the previous case, since the recorded list is compared as a whole.
    printer_.Clear();
    const std::string calls = RunStartup();
    // The menu comes after the executor's thread is made and before the scanner's, which is why it
    // is placed right behind the first CreateThread.
    EXPECT_EQ(c.menu ? Replacing("CreateThread(PafExecuter)",
                                 "CreateThread(PafExecuter),PrintByKeyBoard")
                     : Join(kEveryStep),
              calls);
    EXPECT_EQ(c.keyboard, printer_.calls);
    // Checked in every case: a keyboard still owned after start-up would stay unavailable to other
    // users.
    EXPECT_FALSE(keys.owned());
  }
}

// A minimal command for the queues and the reply slot. Its type, 40, identifies it in the slot
// after start-up, and its status starts as CMD_INIT_OK so that the change to
// CMD_REPLY_ON_POWERFAIL can be seen.
class ReplySlotCommand : public CmdUnknown {
 public:
  ReplySlotCommand() {
    m_eCmdType = static_cast<EEscCmd>(40);
    m_eStatusCmd = CMD_INIT_OK;
    m_bValidCmd = 1;
  }
  COMMAND_IN_PLACE_COPY(ReplySlotCommand)
};

TEST_F(StartupTest, SoundCommandAreasAreKeptAndDamagedOnesRepaired) {
  // A sound area with a command queued: kept for the resume, its reply
  // marked as coming after a power failure.
  ReplySlotCommand command;
  for (CommandManager* manager : {&cmdPafManager, &cmdFiscoManager}) {
    ASSERT_EQ(1, manager->AppendCmdToExecQueue(&command, sizeof(command)));
    manager->CopyToReply(&command);
  }
  // The areas were changed by hand above, so their CS must follow; otherwise start-up would treat
  // them as damaged and empty the external queues.
  Update_Commands_CS(0);
  Update_Commands_CS(1);
  RunStartup();
  for (CommandManager* manager : {&cmdPafManager, &cmdFiscoManager}) {
    EXPECT_EQ(1, manager->GetExecCount());
    ASSERT_NE(nullptr, manager->GetToReply());
    EXPECT_EQ(CMD_REPLY_ON_POWERFAIL, manager->GetToReply()->GetStatus());
  }
  EXPECT_EQ(1, Check_Commands_CS(0));
  EXPECT_EQ(1, Check_Commands_CS(1));

  // A sound but idle area is restarted around its reply slot: the command
  // whose reply the host may still be fetching is kept, and marked.
  Restart_Commands(0, 0);
  // The command goes into the reply slot only and not into the queue. That makes the area idle,
  // yet with something to keep.
  cmdPafManager.CopyToReply(&command);
  Update_Commands_CS(0);
  RunStartup();
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  ASSERT_NE(nullptr, cmdPafManager.GetToReply());
  EXPECT_EQ(40, cmdPafManager.GetToReply()->GetCmdType());
  EXPECT_EQ(CMD_REPLY_ON_POWERFAIL, cmdPafManager.GetToReply()->GetStatus());
  EXPECT_EQ(1, Check_Commands_CS(0));

  // Damaged areas: interface 0 rolls its internal queue back from a sound
  // backup; interface 1 too, and its power-fail control is switched off.
  for (int iface : {0, 1}) {
    SCOPED_TRACE(iface);
    CommandManager* manager = iface == 0 ? &cmdPafManager : &cmdFiscoManager;
    Restart_Commands(iface, 0);
    ASSERT_EQ(1, manager->AppendCmdToInternalExecQueue(&command, sizeof(command)));
    // The backup is taken between the two appends, so it holds one command while the live queue
    // holds two. A count of 1 after start-up can then only come from the backup.
    BackupFilasComandosInternos(iface, manager);
    ASSERT_EQ(1, manager->AppendCmdToInternalExecQueue(&command, sizeof(command)));
    ASSERT_EQ(1, manager->AppendCmdToExecQueue(&command, sizeof(command)));
    EnablePowerControl(iface);
    Update_Commands_CS(iface);
    // Flipping one bit of the stored value makes the check fail while the area itself is
    // unchanged. It has to come after Update_Commands_CS, which would overwrite it.
    Commands_CS[iface] ^= 1;
    RunStartup();
    EXPECT_EQ(1, Check_Commands_CS(iface)) << "the repaired area is sound";
    EXPECT_EQ(0, manager->GetExecCount()) << "the external queue is emptied";
    EXPECT_EQ(1, manager->GetInternalExecCount()) << "the backup comes back";
    EXPECT_EQ(iface == 0 ? 1 : 0, IsPowerControlEnabled(iface));
  }
}

// A journal download cut while it ran: its slot and its reply image keep
// the ended process's file walk and open file. A status poll that comes
// before the resumed command runs ends the stream (the power failure's
// empty last package) and releases nothing it does not own: an invalid
// free would abort here.
TEST_F(StartupTest, AKeptDownloadForgetsTheEndedProcesssWalkBeforeAPollMeetsIt) {
  // Static storage that never came from the heap. Its address is non-null and aligned like a real
  // object's, but releasing it is invalid, just as with a pointer left by an ended process.
  alignas(std::max_align_t) static unsigned char not_ours[64];
  CmdDownloadMFD download;
  download.SetCmdManager(&cmdPafManager);
  download.SetStatus(CMD_INIT_OK);
  download.SetState(CMD_IN_EXECUTION);
  download.m_oFilesIterator = reinterpret_cast<FilesIterator*>(not_ours);
  // Any value but 0 would do: the check after start-up expects 0, so the field has to begin as
  // something else.
  download.m_iCurrentFileHandler = 7;
  download.SetFDController(reinterpret_cast<FiscalDataController*>(not_ours));
  // The queue and the reply slot each get their own image of the command, with the same stale
  // pointers. Start-up has to clear both, which is why the loop below looks at each.
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&download, sizeof(download)));
  cmdPafManager.CopyToReply(&download);
  Update_Commands_CS(0);

  RunStartup();
  ASSERT_EQ(1, cmdPafManager.GetExecCount());
  for (Command* kept : {cmdPafManager.HeadExec(), cmdPafManager.GetToReply()}) {
    ASSERT_NE(nullptr, kept);
    const auto* image = static_cast<const CmdDownloadMFD*>(kept);
    EXPECT_EQ(nullptr, image->m_oFilesIterator);
    EXPECT_EQ(0, image->m_iCurrentFileHandler);
    EXPECT_EQ(nullptr, image->GetFDController());
  }
  // Clearing the pointers changes the area, so its CS must have been updated afterwards; if not,
  // the next start would find it damaged.
  EXPECT_EQ(1, Check_Commands_CS(0)) << "the forgetting is recorded";

  BYTE spr = 0;
  {
    CommandLock lock;
    // The host asks for the package after the current one. The cast wraps the number within a
    // byte, so 255 is followed by 0.
    spr = static_cast<BYTE>(cmdPafManager.GetReplyProtocol()->GetCurrentSpr() + 1);
  }
  CmdSolicitaStatus poll(spr);
  poll.SetCmdManager(&cmdPafManager);
  // The result 1 means that a package was built for the poll, without the resumed command having
  // run.
  EXPECT_EQ(1, poll.FillReply(0));
  EXPECT_EQ(CMD_REPLY_ON_POWERFAIL, cmdPafManager.GetToReply()->GetStatus());
}

// Each interface has a manager, an extra record and a data record that refer to one another. Both
// sets are checked in full, so that a pointer crossed between the two interfaces shows. The areas
// must also still pass their check once the wiring is done.
TEST_F(StartupTest, BothInterfacesAreWiredToTheirPortsQueuesAndReplyDevices) {
  RunStartup();
  EXPECT_EQ(_PAF_, cmdPafManager.GetInterfaceType());
  EXPECT_EQ(&commPafInterface, cmdPafManager.GetCommInterface());
  EXPECT_EQ(&fillReplyPrinterDevicePaf, cmdPafManager.GetFillReplyPrinterDevice());
  EXPECT_EQ(&cmdPafManager, pafExtra.cmdManager);
  EXPECT_EQ(&cmdDataPaf, pafExtra.cmdData);
  EXPECT_EQ(&cmdPafManager, cmdDataPaf.m_CmdManager);
  EXPECT_EQ(_FISCO_, cmdFiscoManager.GetInterfaceType());
  EXPECT_EQ(&commFiscoInterface, cmdFiscoManager.GetCommInterface());
  EXPECT_EQ(&fillReplyPrinterDeviceFisco, cmdFiscoManager.GetFillReplyPrinterDevice());
  EXPECT_EQ(&cmdFiscoManager, fiscoExtra.cmdManager);
  EXPECT_EQ(&cmdDataFisco, fiscoExtra.cmdData);
  EXPECT_EQ(&cmdFiscoManager, cmdDataFisco.m_CmdManager);
  EXPECT_EQ(1, Check_Commands_CS(0));
  EXPECT_EQ(1, Check_Commands_CS(1));
}

}  // namespace
