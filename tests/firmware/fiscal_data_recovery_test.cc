// The fiscal-data recovery over the live model, a scripted journal and an
// in-memory fiscal memory, with a mode manager double that records what it
// is told; the "fd" console command; the lower layers' check.
#include "firmware/fiscal_data_recovery.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "firmware/executor_fixture.h"
#include "firmware/executor_locks.h"
#include "firmware/printer_services.h"
#include "fiscal/fiscal_data_check.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "gtest/gtest.h"
#include "modes/mode_requests.h"
#include "platform/devices/hardware.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/nvram_config.h"
#include "storage/mf_manager.h"

namespace velqara_test {
namespace {

// ---- A mode manager that answers every request and keeps the recovery's.

std::mutex told_mutex;
std::vector<uint32_t> told;
constexpr uint32_t kStopDouble = 0x5C7B00FFu;

// Runs on its own thread until the stop code arrives or a receive fails. Each message is answered,
// whatever its code, but just the three recovery codes are kept, so other requests do not disturb
// the sequences the tests compare.
void ModeManagerDouble(uintptr_t, uintptr_t) {
  for (;;) {
    VYR_MSG msg;
    TID from = 0;
    if (VyrReceiveMessage(&msg, &from) != 0) break;
    const uint32_t code = msg.command;
    if (code == MODE_MSG_RECOVERY_START || code == MODE_MSG_RECOVERY_END ||
        code == MODE_MSG_SET_MPF_PHASE2) {
      std::lock_guard<std::mutex> lock(told_mutex);
      // Kept before the reply goes out, so a sender that waits for its answer finds the code in
      // told afterwards.
      told.push_back(code);
    }
    msg.param[1] = 0;
    VyrReplyMessage(from, &msg);
    if (code == kStopDouble) break;
  }
  VyrRemoveThreadFromTable(VyrGetMyThreadId());
}

// Joins the kept codes in order of arrival and empties the list, so each call reports what came
// since the previous one: a check in manufacturing mode gives "start,phase2,end", no event an
// empty string.
std::string Told() {
  std::lock_guard<std::mutex> lock(told_mutex);
  std::string text;
  for (uint32_t code : told) {
    if (!text.empty()) text += ",";
    text += code == MODE_MSG_RECOVERY_START ? "start" : code == MODE_MSG_RECOVERY_END ? "end"
                                                                                      : "phase2";
  }
  told.clear();
  return text;
}

int Failing() { return 1; }
int NotCritical() { return 0; }
const HARDWARE_FAIL_OPS kHardwareFailure = {Failing, NotCritical};

std::string console;
void Capture(const char* text) { console += text; }

// Puts a thread in the mode manager's place for each test; mode_mng is global, so it is saved and
// put back.
class RecoveryTest : public LiveModelTest {
 protected:
  RecoveryTest() : clock_(4, 3, 2024, 10, 0, 0), install_(&fs_) {
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
    saved_mode_thread_ = mode_mng;
    TID tid = 0;
    EXPECT_EQ(0, VyrCreateThread("ModeManager", 4, 8192, 0, &tid, ModeManagerDouble, 0, 0));
    mode_mng = static_cast<int32_t>(tid);
    Told();
  }
  ~RecoveryTest() override {
    // Sent while mode_mng still names the double, since the lambda reads its target from there;
    // putting the saved thread back first would send the stop elsewhere and leave the double
    // running.
    RunOnKernelThread([] {
      VYR_MSG stop = {};
      stop.command = kStopDouble;
      VyrSendMessage(static_cast<TID>(mode_mng), &stop);
    });
    mode_mng = saved_mode_thread_;
    velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
    velqara::ChangeBoard(&velqara::Board::hardware_fail, nullptr);
    m_MFManager.MFFree();
    g_iCCD_RG_TimerPauseFlag = 0;
  }

  // The check as the executor makes it, on a kernel thread (only those are
  // answered by the mode manager).
  int Check(int force) {
    // Neither 0 nor 1, so a check that did not run cannot pass for a result.
    int result = -1;
    EXPECT_TRUE(RunOnKernelThread([&] {
      OwnModel own;  // the test's model, as the executor holds it
      result = CheckRecoverFiscalData(&fdc_, &cmdPafManager, force);
    }));
    return result;
  }

  // The fiscal memory holds an operating time of 7, the cutter's full cut
  // with the paper back on, and the reprint range 100 to 200.
  void FillFiscalMemory() {
    OwnModel own;
    ASSERT_TRUE(install_.installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    fdc_.Contador_Set(COUNTER_CTM, 7);
    ASSERT_EQ(1, fdc_.CTM_MFStore());
    ASSERT_EQ(1, fdc_.Guilhotina_MFStore(1, 1));
    fdc_.DadosReimpressao_SetCOOInicial(100);
    fdc_.DadosReimpressao_SetCOOFinal(200);
    ASSERT_EQ(1, fdc_.DadosReimpressao_MFStore());
    // Renewing the model after the stores leaves the 7 and the range 100 to 200 in the fiscal
    // memory alone, so a test that finds them in the model again knows where they came from.
    SealFreshModel();
    nvramConfig.Init();
  }

  velqara::ScopedFixedClock clock_;
  velqara::MemoryFileSystem fs_;
  // Built over fs_, so it must stay declared after it: members are constructed in this order and
  // destroyed in reverse, which keeps fs_ alive as long as it is installed.
  velqara::ScopedMemoryFileSystem install_;
  int32_t saved_mode_thread_;
};

// A sound model or a good copy gives 1 without a search and keeps COO 10. Damage to both, or
// force, searches the journal once and takes COO 30 from its snapshot. With no journal to start
// from, the result is 0 and the damaged model keeps COO 10.
TEST_F(RecoveryTest, ProvedSoundOrRebuilt) {
  struct Case {
    const char* name;
    int damage;  // 0 none, 1 the model, 2 the model and its copy
    int force;
    bool replays;
    int result;
    int searches;
    uint32_t coo;
  } cases[] = {
      {"sound", 0, 0, true, 1, 0, 10},
      {"model damaged, copy good", 1, 0, true, 1, 0, 10},
      {"both damaged", 2, 0, true, 1, 1,
       ScriptedRecoveryJournal::kJournalCoo},
      {"forced on a sound model", 0, 1, true, 1, 1, ScriptedRecoveryJournal::kJournalCoo},
      {"both damaged, no journal", 2, 0, false, 0, 1, 10},
  };
  // In manufacturing mode, where the second phase is asked for.
  ModeManagerRecord().m_Mode = MODE_MPF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealFreshModel();
    if (c.damage == 1) DamageModel();
    if (c.damage == 2) DamageModelAndCopy();
    journal_.replays = c.replays;
    journal_.searches = 0;
    EXPECT_EQ(c.result, Check(c.force));
    EXPECT_EQ(c.searches, journal_.searches);
    if (c.searches > 0) {
      EXPECT_EQ(1, journal_.pause_flag_at_search) << "the closing timer paused for the replay";
    }
    EXPECT_EQ(c.coo, Coo());
    EXPECT_EQ(c.result, fdc_.CheckFDModelHash());
    EXPECT_EQ("start,phase2,end", Told());
    EXPECT_EQ(0, g_iCCD_RG_TimerPauseFlag) << "the closing timer runs again";
    EXPECT_EQ(0, IsRecovering());
  }
}

// A failure is not remembered: two failed checks make two searches, and once the journal can
// replay, the third check succeeds.
TEST_F(RecoveryTest, AFailedRebuildIsTriedAgainAtTheNextCheck) {
  DamageModelAndCopy();
  EXPECT_EQ(0, Check(0));
  EXPECT_EQ(0, Check(0));
  EXPECT_EQ(2, journal_.searches);
  journal_.replays = true;
  EXPECT_EQ(1, Check(0));
  EXPECT_EQ(1, fdc_.CheckFDCopyHash()) << "the rebuilt model is backed up";
}

// Just the model is damaged, so without the hardware failure Check(0) would return 1 from the
// copy. Both checks return 0 instead, and force makes no difference.
TEST_F(RecoveryTest, HardwareFailureRecoversNothing) {
  velqara::ChangeBoard(&velqara::Board::hardware_fail, &kHardwareFailure);
  DamageModel();
  EXPECT_EQ(0, Check(0));
  EXPECT_EQ(0, Check(1));
  EXPECT_EQ("", Told()) << "no recovery events";
  EXPECT_EQ(0, journal_.searches);
  EXPECT_EQ(0, fdc_.CheckFDModelHash()) << "not even restored from the copy";
}

// Tells two sources apart: COO 30 comes from the journal's snapshot, whereas the operating time 7,
// the reprint range and the cutter settings were stored in the fiscal memory, so finding them
// shows a restore on top of the replay.
TEST_F(RecoveryTest, TheRebuildRestoresWhatTheJournalDoesNotCarry) {
  FillFiscalMemory();
  journal_.replays = true;
  EXPECT_EQ(1, Check(1));
  EXPECT_EQ(static_cast<uint32_t>(ScriptedRecoveryJournal::kJournalCoo), Coo());
  EXPECT_EQ(7u, fdc_.Contador_Get(COUNTER_CTM));
  EXPECT_EQ(100, fdc_.DadosReimpressao_GetCOOInicial());
  EXPECT_EQ(200, fdc_.DadosReimpressao_GetCOOFinal());
  EXPECT_EQ(1, nvramConfig.GetPaperCutType());
  EXPECT_EQ(1, nvramConfig.GetPaperBackConfig());
  EXPECT_EQ(1, fdc_.CheckFDModelHash()) << "sealed after the restore";
}

TEST_F(RecoveryTest, RegistersThatCannotBeReadAreSkipped) {
  // No fiscal memory at all: the journal's values stay.
  journal_.replays = true;
  EXPECT_EQ(1, Check(1));
  EXPECT_EQ(0u, fdc_.Contador_Get(COUNTER_CTM));
  EXPECT_EQ(0, fdc_.DadosReimpressao_GetCOOInicial());
  EXPECT_EQ(1, fdc_.CheckFDModelHash());
}

TEST_F(RecoveryTest, TheFirmwaresServicesPutItBehindTheLowerLayersCheck) {
  DamageModel();
  velqara_test::ScopedFirmwareServices services;  // the scripted journal's
  // The one hook taken from the printer's services; the rest of this local copy keeps the doubles,
  // so a journal search would still reach journal_.
  services->recover_fiscal_data = PrinterServices().recover_fiscal_data;
  EXPECT_EQ(1, AskFiscalDataRecovery(&fdc_, &cmdPafManager, 0));
  EXPECT_EQ(1, fdc_.CheckFDModelHash()) << "restored from the copy";
}

// ---- The console command.

const char kHelp[] =
    "Options:\n"
    "  \"help\" or \"?\"      Display this information\n"
    "  \"compare\"          Compare FiscalData with its copy\n"
    "  \"recover\"          Perform a recovery process reading commands from MFD and MF\n"
    "  \"invalidate\"       Invalidate FiscalData digest to force recovering process\n\n";
const char kRefused[] = "fd: only in the technical intervention mode (MIT)\n";

// fd_cmd gets no controller as an argument, so fdc_ is published as the live one for the test's
// length, and the console text is diverted to Capture. The destructor undoes both before the base
// class stops the mode manager double.
class FdCommandTest : public RecoveryTest {
 protected:
  FdCommandTest() : previous_writer_(velqara::ChangeEnv(&velqara::Env::console_write, Capture)) {
    SetLiveFDController(&fdc_);
    console.clear();
  }
  ~FdCommandTest() override {
    velqara::ChangeEnv(&velqara::Env::console_write, previous_writer_);
    SetLiveFDController(nullptr);
  }

  // Taken by value because fd_cmd receives writable pointers into these words. It returns 0 for
  // refused and unknown commands as well, so the tests judge by text and effect.
  std::string Run(std::vector<std::string> words) {
    console.clear();
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    EXPECT_EQ(0, fd_cmd(static_cast<int>(argv.size()), argv.data()));
    return console;
  }

  decltype(velqara::Env::console_write) previous_writer_;
};

// Read as model digest, copy digest and COO: kNothing is 1, 1, 10; kModelDamaged 0, 1, 10;
// kBothDamaged 0, 0, 10; kRebuilt 1, 1, 30 with one journal search.
enum Effect { kNothing, kModelDamaged, kBothDamaged, kRebuilt };

// Arguments are checked before the mode: in MODE_MO "invalidate zero" is ignored silently while
// "invalidate 1" is refused. The short forms "inv" and "rec" act as the whole word, "0x1" counts
// as 1, and a surplus word makes the command do nothing.
TEST_F(FdCommandTest, OptionsAndArguments) {
  struct Case {
    std::vector<std::string> words;
    EFiscalMode mode;
    const char* text;
    Effect effect;
  } cases[] = {
      {{"fd"}, MODE_MO, kHelp, kNothing},
      {{"fd", "help"}, MODE_MO, kHelp, kNothing},
      {{"fd", "?"}, MODE_MO, kHelp, kNothing},
      {{"fd", "help", "more"}, MODE_MO, "", kNothing},
      {{"fd", "compare"}, MODE_MO, "", kNothing},
      {{"fd", "comp"}, MODE_MIT, "", kNothing},
      {{"fd", "list"}, MODE_MIT, "", kNothing},
      {{"fd", "invalidate", "0"}, MODE_MIT, "", kModelDamaged},
      {{"fd", "inv", "1"}, MODE_MIT, "", kBothDamaged},
      {{"fd", "invalidate", "0x1"}, MODE_MIT, "", kBothDamaged},
      {{"fd", "invalidate", "2"}, MODE_MIT, "", kNothing},
      {{"fd", "invalidate", "zero"}, MODE_MIT, "", kNothing},
      {{"fd", "invalidate", "zero"}, MODE_MO, "", kNothing},
      {{"fd", "invalidate"}, MODE_MIT, "", kNothing},
      {{"fd", "invalidate", "0", "1"}, MODE_MIT, "", kNothing},
      {{"fd", "recover"}, MODE_MIT, "", kRebuilt},
      {{"fd", "rec"}, MODE_MIT, "", kRebuilt},
      {{"fd", "recover", "now"}, MODE_MIT, "", kNothing},
      {{"fd", "invalidate", "1"}, MODE_MO, kRefused, kNothing},
      {{"fd", "invalidate", "0"}, MODE_MIL, kRefused, kNothing},
      {{"fd", "recover"}, MODE_MO, kRefused, kNothing},
      {{"fd", "recover"}, MODE_MPF, kRefused, kNothing},
  };
  journal_.replays = true;
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& w : c.words) trace += w + " ";
    SCOPED_TRACE(trace + GetModeName(c.mode));
    SealFreshModel();
    ModeManagerRecord().m_Mode = c.mode;
    journal_.searches = 0;
    EXPECT_EQ(c.text, Run(c.words));
    EXPECT_EQ(c.effect == kRebuilt ? 1 : 0, journal_.searches);
    EXPECT_EQ(c.effect == kNothing || c.effect == kRebuilt ? 1 : 0, fdc_.CheckFDModelHash());
    EXPECT_EQ(c.effect == kBothDamaged ? 0 : 1, fdc_.CheckFDCopyHash());
    EXPECT_EQ(c.effect == kRebuilt ? static_cast<uint32_t>(ScriptedRecoveryJournal::kJournalCoo)
                                   : 10u,
              Coo());
    EXPECT_EQ(0, g_iCCD_RG_TimerPauseFlag);
  }
}

// The argument decides how the next check repairs the model: 0 leaves the copy good, so COO stays
// 10 with no search, while 1 spoils both and the rebuild brings COO 30.
TEST_F(FdCommandTest, InvalidateThenTheNextCheck) {
  ModeManagerRecord().m_Mode = MODE_MIT;
  journal_.replays = true;
  Run({"fd", "invalidate", "0"});
  EXPECT_EQ(1, Check(0));
  EXPECT_EQ(0, journal_.searches) << "restored from the copy";
  EXPECT_EQ(10u, Coo());

  Run({"fd", "invalidate", "1"});
  EXPECT_EQ(1, Check(0));
  EXPECT_EQ(1, journal_.searches) << "rebuilt from the journal";
  EXPECT_EQ(static_cast<uint32_t>(ScriptedRecoveryJournal::kJournalCoo), Coo());
}

// With no file to start from, the forced rebuild fails after its one search; the command must
// still leave the pause flag at 0, or the closing timer would stay paused.
TEST_F(FdCommandTest, AFailedForcedRecoveryStillClearsThePauseFlag) {
  ModeManagerRecord().m_Mode = MODE_MIT;
  journal_.replays = false;
  Run({"fd", "recover"});
  EXPECT_EQ(1, journal_.searches);
  EXPECT_EQ(0, g_iCCD_RG_TimerPauseFlag);
  EXPECT_EQ(0, IsRecovering());
}

// Five commands leave three lines: "invalidate zero" and "compare" change nothing and are not
// logged. The times can be compared exactly because clock_ stands at 10:00:00 on 4 March 2024,
// which also fixes the date in the file's name.
TEST_F(FdCommandTest, EachUseThatChangesTheDataIsLoggedRefusedOrNot) {
  char dir[] = "/tmp/fd_log_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  velqara::ChangeEnv(&velqara::Env::log_directory, dir);
  setenv("VELQARA_LOG", "", 1);
  ModeManagerRecord().m_Mode = MODE_MO;
  Run({"fd", "invalidate", "1"});
  ModeManagerRecord().m_Mode = MODE_MIT;
  Run({"fd", "invalidate", "0"});
  Run({"fd", "invalidate", "zero"});
  Run({"fd", "compare"});
  Run({"fd", "recover"});
  unsetenv("VELQARA_LOG");
  char name[64];
  snprintf(name, sizeof(name), "%s/Velqara_04032024.log", dir);
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  unlink(name);
  rmdir(dir);
  velqara::ChangeEnv(&velqara::Env::log_directory, nullptr);
  EXPECT_EQ(
      "04/03/2024 10:00:00 - fd invalidate 1 refused outside the technical intervention\n"
      "04/03/2024 10:00:00 - fd invalidate 0 accepted\n"
      "04/03/2024 10:00:00 - fd recover accepted\n",
      text.str());
}

}  // namespace
}  // namespace velqara_test
