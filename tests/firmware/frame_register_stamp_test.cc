// The fiscal-memory registers a host frame writes, found again by the
// recovery from the journal: a taxpayer registration admitted and run by the
// executor while the clock's second turns, its record journaled, then the
// live model rebuilt from the journal (the recovery replay, which takes the
// user register stamped between the frame's start and end).
#include <stdint.h>
#include <string.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands.h"
#include "commands/frame_builder.h"
#include "commands/live_road.h"
#include "firmware/command_executor.h"
#include "firmware/command_journal.h"
#include "firmware/executor_fixture.h"
#include "fiscal/fiscal_recovery.h"
#include "fiscaldata/dados_contribuinte.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/os/kernel_thread_runner.h"
#include "printer/recording_printer_device.h"
#include "storage/mf_manager.h"

namespace velqara_test {
namespace frame_register_stamp {

// The records the executor's commands journal, kept for the recovery's
// replay; the day's file is open and takes each.
std::vector<JournaledCommand>* journaled = nullptr;
const velqara::JournalWriterCalls kKeptJournal = {
    [] { return 3; },
    [] { return LiveFDController()->Jornada_GetCRZ(); },
    [](char* path) {
      path[0] = '\0';
      return 0;
    },
    [] { return 100; },
    [] { return 0; },
    [](TIME*, int, FileHeader*, int) { return 0; },
    [](int, FileHeader*, int, int, const char*) { return 0; },
    [](FiscalDataController*) { return 0; },
    [](FiscalDataController*, ComponentLogger*) { return 0; },
    [](int, uint32_t start, uint32_t end, uint32_t, const unsigned char*, int size,
       const unsigned char* payload) {
      journaled->push_back({start, end, std::string(reinterpret_cast<const char*>(payload),
                                                    static_cast<size_t>(size))});
      return size;
    },
    [](unsigned) {},
    [](const char*) {},
};

// A clock whose second turns inside a run: it reads `base` up to the
// `turn_after`-th of the run's steps, and the next second from then on. The
// steps are its readings and the power-fail checkpoints, in the order they
// come (the first is the turn's check, which reads it).
std::atomic<int64_t> base{0};
std::atomic<int> steps{0};
std::atomic<int> turn_after{0};
int64_t TurningNow() { return base.load() + (steps.fetch_add(1) >= turn_after.load() ? 1 : 0); }
void CountStep(const char*) { steps.fetch_add(1); }

const char kCnpj[] = "12345678000195";
const char kIe[] = "111222";

// The maker's authorisation of the registration below, for any serial.
std::string Authorisation() {
  std::array<unsigned char, 128> b = {};
  memset(&b[0], ' ', 93);
  memcpy(&b[0], "VELQUIST", 8);
  memcpy(&b[13], "***", 3);
  memcpy(&b[33], kCnpj, 14);
  memcpy(&b[47], kIe, strlen(kIe));
  memcpy(&b[87], "SP", 2);
  b[92] = '0';
  return velqara::SoftwareCryptoChip::MakerSign(b.data());
}

// What a taxpayer registration decides in the model: the registrations, the
// flags, whether IE and IM count as programmed, and the F1, I1 and N1
// totalizers' switches of ICMS and ISSQN.
std::string Taxpayer(FiscalDataController* fdc) {
  DadosContribuinte d;
  fdc->DadosContribuinte_Get(&d);
  char cnpj[32] = {};
  char ie[32] = {};
  char im[32] = {};
  std::string text = std::string(fdc->DadosContribuinte_GetCNPJ(cnpj, sizeof(cnpj))) + "/" +
                     fdc->DadosContribuinte_GetIE(ie, sizeof(ie)) + "/" +
                     fdc->DadosContribuinte_GetIM(im, sizeof(im)) + " flags " +
                     std::string(d.getFlag(), DadosContribuinte::kFlagSize) + " IE " +
                     std::to_string(fdc->DadosContribuinte_GetIEProgramado()) + " IM " +
                     std::to_string(fdc->DadosContribuinte_GetIMProgramado()) + " ICMS ";
  for (int index : {30, 33, 36}) {
    text += std::to_string(fdc->Totalizador_GetICMS_NaoTributados_Programado(index));
  }
  text += " ISSQN ";
  for (int index : {30, 33, 36}) {
    text += std::to_string(fdc->Totalizador_GetISSQN_NaoTributados_Programado(index));
  }
  return text;
}

// A printer without a user (MNI) whose movement runs, an empty fiscal
// memory, the maker's chip and a ready printer: the first taxpayer
// registration, sent by the host, runs on the executor.
class FrameRegisterStampTest : public LiveModelTest {
 protected:
  FrameRegisterStampTest()
      : clock_(4, 3, 2024, 10, 0, 0), use_memory_(&memory_), printer_installed_(&printer_) {}

  void SetUp() override {
    ASSERT_TRUE(StartBufferPool());
    ASSERT_TRUE(use_memory_.installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    services_->journal_writer = &kKeptJournal;
    journaled = &journal_.records;
    ModeManagerRecord().m_Mode = MODE_MNI;
  }
  void TearDown() override {
    journaled = nullptr;
    m_MFManager.MFFree();
    velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
  }

  // The registration admitted, then run by a turn of a new executor while
  // the clock's second turns after the `turn_after_steps`-th step of the
  // turn (TurningNow); the number of steps the turn made. The live model's
  // taxpayer after it goes to *live.
  int RunRegistration(int turn_after_steps, std::string* live) {
    for (const std::string& name : memory_.FileNames()) memory_.RemoveFile(name);
    journal_.records.clear();
    SealFreshModel();
    {
      OwnModel own;  // the test's model: no other thread writes it
      fdc_.Contador_InsereQtdCOOAutorizados(999999999);  // no quota
    }
    BeginMovementOn(4);
    *journal_.snapshot = g_FiscalDataModel;
    CommandExecutor executor(&cmdPafManager);
    executor.Start();
    const std::string params = std::string(kCnpj) + "|" + kIe + "||SP||0|" + Authorisation() + "|";
    CommandDataFisco frame = BuildFrame(CMD_PROGRAMA_CNPJ_IE_IM, params, 7);
    frame.m_CmdManager = &cmdPafManager;
    CmdProgramaCNPJ_IE_IM registration;
    EXPECT_TRUE(RunOnKernelThread(
        [&] { AdmitLiveCommand(&registration, sizeof(registration), &frame); }));
    EXPECT_EQ(1, cmdPafManager.GetExecCount()) << "admitted";
    base = velqara::ClockNow();
    steps = 0;
    turn_after = turn_after_steps;
    services_->power_fail_checkpoint = CountStep;
    {
      velqara::ScopedFields turning(&velqara::Env::now, &TurningNow);
      EXPECT_EQ(1, executor.Turn());
    }
    services_->power_fail_checkpoint = nullptr;
    SetLiveFDController(nullptr);
    *live = Taxpayer(&fdc_);
    return steps.load();
  }

  // The live model rebuilt from the journal: the snapshot, then the
  // journaled commands replayed.
  void RecoverFromTheJournal() {
    journal_.replays = true;
    OwnModel own;  // the test's model, as the executor holds it
    EXPECT_EQ(1, RecuperaFiscalDataMFD(&fdc_, &cmdPafManager, 0));
    journal_.replays = false;
  }

  velqara::ScopedFixedClock clock_;
  velqara::MemoryFileSystem memory_;
  velqara::ScopedMemoryFileSystem use_memory_;
  velqara::SoftwareCryptoChip chip_;
  RecordingPrinterDevice printer_;
  ScopedPrinterDevice printer_installed_;
};

const char kRegistered[] = "12345678000195/111222/ flags AA@ IE 1 IM 0 ICMS 111 ISSQN 000";

// The clock moves a second right after the turn's check (its first step):
// the frame's start and end name the check's instant, and the user register
// it writes is found by the recovery between them, so the rebuilt model
// takes the flags the printer stored, not the frame's own.
TEST_F(FrameRegisterStampTest, ARecoveryFindsTheRegisterOfAFrameRunAsTheSecondTurns) {
  std::string live;
  RunRegistration(1, &live);
  ASSERT_EQ(kRegistered, live) << "the registration ran";
  ASSERT_EQ(1u, journal_.records.size());
  RtcAbsoluteTime check;
  check.Set(4, 3, 2024, 10, 0, 0);
  EXPECT_EQ(check.Seconds(), journal_.records[0].start) << "the check's instant";
  EXPECT_EQ(check.Seconds(), journal_.records[0].end);
  RecoverFromTheJournal();
  EXPECT_EQ(live, Taxpayer(&fdc_));
}

// The second turns at each step of the frame's run, from the turn's check
// to its end (each reading of the clock and each checkpoint): every
// rebuilt model is the live one.
TEST_F(FrameRegisterStampTest, WhereverTheSecondTurnsTheRecoveryRebuildsTheLiveTaxpayer) {
  std::string live;
  const int count = RunRegistration(1 << 20, &live);
  ASSERT_GT(count, 1);
  for (int turn = 1; turn < count; ++turn) {
    SCOPED_TRACE("the second turns after step " + std::to_string(turn) + " of " +
                 std::to_string(count));
    EXPECT_GT(RunRegistration(turn, &live), turn) << "the second turned during the run";
    ASSERT_EQ(kRegistered, live);
    RecoverFromTheJournal();
    EXPECT_EQ(live, Taxpayer(&fdc_));
  }
}

}  // namespace frame_register_stamp
}  // namespace velqara_test
