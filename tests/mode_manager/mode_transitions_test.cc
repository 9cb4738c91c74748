// The periodic tick and the transition step: printer conditions, memory
// errors and their confirmation, full storage, the MIL entry from MNI, the
// technical-intervention sensor and exit, the definitive-block notice, the
// hardware failure, and the factory mode's way to MNI.

#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_codes.h"
#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "firmware/executor_locks.h"
#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "mode_manager/sb_version.h"
#include "platform/scoped_firmware_services.h"

namespace velqara_test {
namespace {

class ModeTransitionsTest : public ModeManagerFixture {
 protected:
  ModeTransitionsTest() { manager().m_IsFiscalDataOK = 1; }

  // The bridge commands seen, but the clock's and summer time's.
  std::vector<uint16_t> SensorCalls() {
    std::vector<uint16_t> calls;
    for (uint16_t cmd : bridge_.calls()) {
      if (cmd != BRIDGE_CMD_GET_CLOCK && cmd != BRIDGE_CMD_GET_SUMMER_TIME) calls.push_back(cmd);
    }
    return calls;
  }

  static int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++count;
    }
    return count;
  }
};

TEST_F(ModeTransitionsTest, PaperOutBlocksAndPaperBackReleasesWithTheCausesCleared) {
  SetRecord(MODE_MO, 0);
  printer_.status.paperPresent = 0;
  EXPECT_EQ(static_cast<unsigned>(MODE_MBT), manager().do_CheckMode());
  EXPECT_EQ(static_cast<uint32_t>(MC_NO_PAPER), record().m_Causes & causes_MBT_Mask);
  printer_.status.paperPresent = 1;
  printer_.status.coverOpen = 1;
  EXPECT_EQ(static_cast<unsigned>(MODE_MBT), manager().do_CheckMode());
  EXPECT_EQ(static_cast<uint32_t>(MC_COVER_OPEN), record().m_Causes & causes_MBT_Mask);
  printer_.status.coverOpen = 0;
  EXPECT_EQ(static_cast<unsigned>(MODE_MO), manager().do_CheckMode());
  EXPECT_EQ(0u, record().m_Causes & causes_MBT_Mask);
  EXPECT_EQ(1, manager().do_IsValid());
}

// The tick reads the model holding its writers' lock, which it only tries:
// while a command holds it (and may be writing the model) the tick reads
// nothing of it and keeps what it last read; the first tick after the
// command reads again.
TEST_F(ModeTransitionsTest, WhileACommandHoldsTheModelTheTickKeepsWhatItLastRead) {
  SetRecord(MODE_MO, 0);
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  Jornada* day = g_FiscalDataModel.GetJornada();
  ASSERT_EQ(1, day->Inicia_Jornada(1, 1, now));  // the day's movement blocked
  g_FiscalDataModel.UpdateHash();
  velqara_test::ScopedFirmwareServices services;
  services->executor_locks = &ExecutorLocks();
  EXPECT_EQ(static_cast<unsigned>(MODE_MBT), manager().do_CheckMode());
  EXPECT_EQ(static_cast<uint32_t>(MC_Z_BLOCKED), record().m_Causes & causes_MBT_Mask);

  {
    MainManagerGuard executor;  // a command runs: it releases the day and is not sealed yet
    ASSERT_EQ(1, day->Habilita_MovimentoFiscal(now));
    manager().m_IsFiscalDataOK = 0;
    EXPECT_EQ(static_cast<unsigned>(MODE_MBT), manager().do_CheckMode());
    EXPECT_EQ(static_cast<uint32_t>(MC_Z_BLOCKED), record().m_Causes & causes_MBT_Mask);
    g_FiscalDataModel.UpdateHash();
    EXPECT_EQ(0, manager().m_IsFiscalDataOK) << "the digest is not proved meanwhile";
  }

  EXPECT_EQ(static_cast<unsigned>(MODE_MO), manager().do_CheckMode());
  EXPECT_EQ(0u, record().m_Causes & causes_MBT_Mask);
  EXPECT_EQ(1, manager().m_IsFiscalDataOK);

  // A power-on whose first tick meets a command decides nothing yet.
  ASSERT_EQ(1, day->Inicia_MovimentoFiscal(now));
  ASSERT_EQ(1, day->Bloqueia_MovimentoFiscal(now));  // waiting for the Z
  ModeManager power_on;
  MainManagerGuard executor;
  EXPECT_EQ(static_cast<unsigned>(MODE_MO), power_on.do_CheckMode());
  EXPECT_EQ(0u, record().m_Causes & causes_MBT_Mask);
}

TEST_F(ModeTransitionsTest, WithoutAPrinterTheTickWaitsBoundedAndLeavesPrinterCausesOut) {
  SetRecord(MODE_MO, MC_NO_PAPER);
  ScopedPrinterDevice none(nullptr);
  EXPECT_EQ(static_cast<unsigned>(MODE_MO), manager().do_CheckMode());
  EXPECT_EQ(0u, record().m_Causes & causes_MBT_Mask);
  EXPECT_LE(sleep_.slept_ms(), 1000u);
}

TEST_F(ModeTransitionsTest, ConfirmedJournalWriteErrorLeadsToTheDefinitiveBlock) {
  SetRecord(MODE_MO, 0);
  printer_.status.coverOpen = 1;
  keys_.PressAt(kStart + 3, 1);
  EXPECT_EQ(static_cast<unsigned>(MODE_CMBD),
            manager().do_SetCause(MC_MBD_MF_MFD_WRITE_ERROR, 1, EMC_CMBD_MFD_WRITE_ERROR));
  EXPECT_NE(0u, record().m_ExtCauses & EMC_MBD_MODE_CONFIRM);
  EXPECT_EQ(1, keys_.takes());
  EXPECT_FALSE(keys_.owned());
  EXPECT_EQ(-1, keys_.beep_time());
  EXPECT_EQ(0, chip_.erases());

  EXPECT_EQ(static_cast<unsigned>(MODE_MBD), manager().do_CheckMode());
  EXPECT_EQ(4, record().m_Retry_Event);
  EXPECT_EQ(1, chip_.erases());  // blocked by an error, not by full storage
  manager().do_CheckMode();
  EXPECT_EQ(1, gbMBD_mode.load());
  EXPECT_EQ(1, Count(printer_.text, "(4) WR2"));
  EXPECT_EQ(1, Count(printer_.text, " IMPRESSORA EM  MODO  DE\n  BLOQUEIO  DEFINITIVO"));
  manager().do_CheckMode();
  EXPECT_EQ(1, Count(printer_.text, "(4) WR2"));  // once per power-on
}

TEST_F(ModeTransitionsTest, UnconfirmedErrorWaitsTenSecondsAndStaysInCMBD) {
  SetRecord(MODE_MO, 0);
  printer_.status.coverOpen = 1;
  keys_.PressAt(kStart + 30, 1);  // too late
  EXPECT_EQ(static_cast<unsigned>(MODE_CMBD),
            manager().do_SetCause(MC_MBD_MF_MFD_WRITE_ERROR, 1, EMC_CMBD_MFD_WRITE_ERROR));
  EXPECT_EQ(0u, record().m_ExtCauses & EMC_MBD_MODE_CONFIRM);
  EXPECT_GE(velqara::ClockNow(), kStart + 10);
  EXPECT_LE(velqara::ClockNow(), kStart + 11);
  // Cover closed: no confirmation is asked; the memory tests are queued once.
  printer_.status.coverOpen = 0;
  EXPECT_EQ(static_cast<unsigned>(MODE_CMBD), manager().do_CheckMode());
  EXPECT_EQ((std::vector<int>{CMD_TEST_MF_MFD_READ_WRITE}), QueuedCodes());
  EXPECT_EQ(static_cast<unsigned>(MODE_CMBD), manager().do_CheckMode());
  EXPECT_EQ(1, static_cast<int>(QueuedCodes().size()));
}

// Each storage error of a printer held in CMBD queues the one memory test
// that can lift it, once per power-on: a journal record written short or
// wrong (a full volume) as every journal write error.
TEST_F(ModeTransitionsTest, EachStorageErrorQueuesTheTestThatCanLiftIt) {
  struct Case {
    uint32_t causes;
    uint32_t ext_causes;
    std::vector<std::pair<int, int>> tests;  // (memory, action)
  } cases[] = {
      {MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MFD_WRITE_ERROR, {{2, 2}}},
      {MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED, {{2, 2}}},
      {MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MFD_WRONG_DATA_LOGGED, {{2, 2}}},
      {MC_MBD_MF_MFD_READ_ERROR, EMC_CMBD_MFD_READ_ERROR, {{2, 1}}},
      {MC_MBD_MF_MFD_WRITE_ERROR | MC_MBD_MF_MFD_READ_ERROR,
       EMC_CMBD_MF_WRITE_ERROR | EMC_CMBD_MFD_READ_ERROR, {{2, 1}, {1, 2}}},
      {MC_MBD_MF_MFD_READ_ERROR, EMC_CMBD_MF_DECOMPRESS_ERROR, {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext_causes);
    SetRecord(MODE_CMBD, c.causes, c.ext_causes);
    PowerOnAgain();
    EXPECT_EQ(static_cast<unsigned>(MODE_CMBD), manager().do_CheckMode());
    std::vector<std::pair<int, int>> queued;
    for (int i = 0; i < cmdPafManager.GetInternalExecCount(); ++i) {
      auto* test = static_cast<CmdTestMfMfdReadWrite*>(cmdPafManager.InternalExecAt(i));
      EXPECT_EQ(CMD_TEST_MF_MFD_READ_WRITE, test->GetCmdType());
      queued.emplace_back(test->iMemory, test->iAction);
    }
    EXPECT_EQ(c.tests, queued);
    manager().do_CheckMode();
    EXPECT_EQ(c.tests.size(), static_cast<size_t>(cmdPafManager.GetInternalExecCount()))
        << "once per power-on";
  }
}

// A printer held in CMBD queues its memory test and seals the command
// areas, unless the executor runs a command: it writes that command's slot
// without the command lock (also while it lends its own lock out, for a
// streamed reading), and a seal then would read the slot as it changes.
// The executor's own seals (the steps of its command, its slot's release,
// the queued test's own run) take the test in.
TEST_F(ModeTransitionsTest, TheAreasAreSealedOnlyWhileNoCommandRuns) {
  for (const bool command_runs : {false, true}) {
    SCOPED_TRACE(command_runs ? "a command runs" : "the executor idle");
    SetRecord(MODE_CMBD, MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MFD_WRITE_ERROR);
    PowerOnAgain();
    ASSERT_EQ(1, Update_Commands_CS(0));
    const uint32_t sealed = Commands_CS[0];
    std::atomic<int> stage{command_runs ? 0 : 1};
    std::thread executor;
    if (command_runs) {
      executor = std::thread([&stage] {
        CommandManager::SetRunning(0, true);
        BYTE* slot_byte = &PafUserCommands[sizeof(PafUserCommands) - 1];
        const BYTE was = *slot_byte;
        stage = 1;
        for (BYTE n = 0; stage.load() == 1; ++n) *slot_byte = n;  // the command's steps
        *slot_byte = was;
        CommandManager::SetRunning(0, false);
      });
    }
    while (stage.load() == 0) std::this_thread::yield();
    EXPECT_EQ(static_cast<unsigned>(MODE_CMBD), manager().do_CheckMode());
    EXPECT_EQ((std::vector<int>{CMD_TEST_MF_MFD_READ_WRITE}), QueuedCodes());
    stage = 2;
    if (executor.joinable()) executor.join();
    if (command_runs) {
      EXPECT_EQ(sealed, Commands_CS[0]) << "the areas read for a seal while a command ran";
      EXPECT_EQ(1, SealUnlessExecuting(0)) << "the executor's seal, once it ended";
    } else {
      EXPECT_NE(sealed, Commands_CS[0]);
    }
    EXPECT_EQ(1, Check_Commands_CS(0)) << "the queued test sealed";
  }
}

TEST_F(ModeTransitionsTest, FullMemoryInMILQueuesTheExitTheLastZAndTheBlockKeepingTheMode) {
  SetRecord(MODE_MIL, MC_ENTER_MIL_COMMAND);
  fiscal_memory_.SetReportedFreeSpace(kMFFullBytes);
  EXPECT_EQ(static_cast<unsigned>(MODE_MIL), manager().do_CheckMode());
  EXPECT_EQ((std::vector<int>{CMD_SAIDA_MIL_INTERNO, CMD_REDUCAO_Z, CMD_ENTRADA_MBD_INTERNO}),
            QueuedCodes());
  EXPECT_NE(0u, record().m_Causes & MC_MBD_MF_MFD_FULL);
  EXPECT_EQ(MODE_MIL, record().m_Mode);
  // While they wait nothing more is queued.
  manager().do_CheckMode();
  EXPECT_EQ(3, static_cast<int>(QueuedCodes().size()));
  // The queued entry reports itself: MBD, and the chip keeps its keys.
  EXPECT_EQ(1, manager().do_SetEntradaMBD());
  EXPECT_EQ(MODE_MBD, record().m_Mode);
  manager().CheckCryptochipStatus();
  EXPECT_EQ(0, chip_.erases());
}

TEST_F(ModeTransitionsTest, RegisteredUserQueuesOneMILEntryHoweverManyTicks) {
  SetRecord(MODE_MNI, MC_NO_USER);
  ProgramUser("11222333000181", "", "IM1");
  for (int tick = 0; tick < 5; ++tick) {
    EXPECT_EQ(static_cast<unsigned>(MODE_MNI), manager().do_CheckMode());
  }
  EXPECT_EQ((std::vector<int>{CMD_ENTRADA_MIL_INTERNO}), QueuedCodes());
  EXPECT_EQ(static_cast<uint32_t>(MC_USER_REGISTERED),
            record().m_Causes & (MC_USER_REGISTERED | MC_NO_USER));
  // The queued command reports the entry.
  EXPECT_EQ(1, manager().do_EnterMIL(0));
  EXPECT_EQ(MODE_MIL, record().m_Mode);
  EXPECT_EQ(1, FirstMIL());
}

// The uninitialised step binds the controller and loads the model under the
// executor's lock, only tried: a tick that meets a command holding it (here
// with the controller bound to the backup) touches neither and queues
// nothing; the first tick after the command takes the step.
TEST_F(ModeTransitionsTest, WhileACommandHoldsTheModelTheUninitialisedStepWaitsForTheNextTick) {
  velqara_test::ScopedFirmwareServices services;
  services->executor_locks = &ExecutorLocks();
  SetRecord(MODE_MO, 0);
  ProgramUser("11222333000181", "", "IM1");
  EXPECT_EQ(static_cast<unsigned>(MODE_MO), manager().do_CheckMode());  // the user read
  SetRecord(MODE_MNI, 0);
  {
    MainManagerGuard executor;
    g_FDController.InitBackup();
    EXPECT_EQ(static_cast<unsigned>(MODE_MNI), manager().do_CheckMode());
    EXPECT_EQ(&g_FiscalDataModelCopy, g_FDController.GetFiscalDataModel())
        << "the executor's binding stands";
    EXPECT_TRUE(QueuedCodes().empty());
    g_FDController.Init(nullptr);  // the command ends
  }
  EXPECT_EQ(static_cast<unsigned>(MODE_MNI), manager().do_CheckMode());
  EXPECT_EQ((std::vector<int>{CMD_ENTRADA_MIL_INTERNO}), QueuedCodes());
}

TEST_F(ModeTransitionsTest, MILRequestFromMOAndItsTimeLimit) {
  SetRecord(MODE_MO, 0);
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  const uint32_t limit = now.Seconds() + 3600;
  EXPECT_EQ(1, manager().do_EnterMIL(limit));
  EXPECT_EQ(MODE_MIL, record().m_Mode);
  EXPECT_NE(0u, record().m_Causes & MC_ENTER_MIL_COMMAND);
  EXPECT_EQ(limit, record().m_Timeout_MIL_MIT);
  EXPECT_EQ(1, FiscalMemoryModeRegisters());  // the entering record only
  manager().do_CheckTimeoutMIL();             // before the limit: nothing
  EXPECT_TRUE(QueuedCodes().empty());
  Advance(3600);
  manager().do_CheckTimeoutMIL();
  manager().do_CheckTimeoutMIL();  // asked again until MIL is left
  EXPECT_EQ((std::vector<int>{CMD_SAIDA_MIL, CMD_SAIDA_MIL}), QueuedCodes());
  EXPECT_EQ(1, manager().do_ExitMIL());
  EXPECT_EQ(MODE_MO, record().m_Mode);
  EXPECT_EQ(0u, record().m_Timeout_MIL_MIT);
  EXPECT_EQ(0u, record().m_Causes & (MC_ENTER_MIL_COMMAND | MC_EXIT_MIL_COMMAND));
  EXPECT_EQ(2, FiscalMemoryModeRegisters());  // and the exit record
}

TEST_F(ModeTransitionsTest, WithoutAUserMNIPrintsItsNoticeOnce) {
  SetRecord(MODE_MNI, 0);
  manager().do_CheckMode();
  manager().do_CheckMode();
  EXPECT_EQ(1, Count(printer_.text, "Impressora em Modo N\xE3o Inicializado ( MNI )"));
  EXPECT_TRUE(QueuedCodes().empty());
}

TEST_F(ModeTransitionsTest, TechnicalInterventionSensorByMode) {
  struct Case {
    EFiscalMode mode;
    EFiscalMode after;
  } const cases[] = {
      {MODE_MO, MODE_MIT}, {MODE_MBT, MODE_MIT}, {MODE_MIL, MODE_MIT}, {MODE_MNI, MODE_MNI},
  };
  bridge_.SetTamperState(kTamperMIT);
  bridge_.SetRtcSeconds(1709290000);
  for (const Case& c : cases) {
    SetRecord(c.mode, 0);
    ModeManager power_on;
    power_on.do_CheckTamper();
    EXPECT_EQ(c.after, record().m_Mode) << GetModeName(c.mode);
    if (c.after == MODE_MIT) {
      EXPECT_EQ(1709290000u, record().m_Date_Event);
      EXPECT_EQ(0, record().m_Retry_Event);
    }
  }
}

TEST_F(ModeTransitionsTest, LeavingMITGoesToMILWhenARequestWasPending) {
  SetRecord(MODE_MIT, MC_MIT_TAMPER | MC_ENTER_MIL_COMMAND);
  EXPECT_EQ(1, manager().do_ExitMIT());
  EXPECT_EQ(MODE_MIL, record().m_Mode);
  EXPECT_EQ(static_cast<uint32_t>(MC_EXIT_MIL_COMMAND),
            record().m_Causes & (MC_EXIT_MIL_COMMAND | MC_ENTER_MIL_COMMAND | MC_MIT_TAMPER));
  // The entry event's command, retried once per power-on, then the exit.
  EXPECT_EQ((std::vector<int>{CMD_ENTRADA_MIT, CMD_SAIDA_MIL_INTERNO}), QueuedCodes());
  EXPECT_EQ(1, record().m_Retry_Event);

  SetRecord(MODE_MIT, MC_MIT_TAMPER);
  ModeManager power_on;
  EXPECT_EQ(1, power_on.do_ExitMIT());
  EXPECT_EQ(MODE_MO, record().m_Mode);
  // A sensor still open refuses the exit.
  SetRecord(MODE_MIT, MC_MIT_TAMPER);
  bridge_.SetAnswer(BRIDGE_CMD_RETRIGGER_MIT, 0, 1);
  EXPECT_EQ(0, power_on.do_ExitMIT());
  EXPECT_EQ(MODE_MIT, record().m_Mode);
  EXPECT_EQ(1, Count(printer_.text, "ATENCAO => Tamper MIT: Aberto"));
}

TEST_F(ModeTransitionsTest, DefinitiveBlockNoticeNamesTheFirstCause) {
  struct Case {
    uint32_t causes;
    uint32_t ext;
    const char* line;
  } const cases[] = {
      {MC_MBD_OF | MC_MBD_TAMPER, 0, "(8) OF"},
      {MC_MBD_TAMPER | MC_CRYPTOCHIP_DISABLED, 0, "(1) TMP"},
      {0, EMC_MBD_BATTERY | EMC_MBD_TEMPERATURE, "(10) BATT"},
      {MC_MBD_MF_MFD_READ_ERROR, EMC_CMBD_MF_LOAD_DATA_ERROR | EMC_CMBD_MFD_READ_ERROR, "(5) MFL1"},
      {MC_MBD_MF_MFD_WRITE_ERROR, 0, "(4) WR"},
      {MC_MBT_NVRAM_ERROR, EMC_CMBD_FD_RECOVER_CMD_ERROR, "(2) NVRAMCMD"},
      {MC_MBD_MF_MFD_FULL | MC_MBD_TIMESTAMP_UNDERFLOW, 0, "(6) FULL"},
      {MC_CRYPTOCHIP_DISABLED, 0, "(9) CRYP"},
      {MC_NO_PAPER, 0, "(0) UNK"},
  };
  for (const Case& c : cases) {
    SetRecord(MODE_MBD, c.causes, c.ext);
    printer_.Clear();
    ModeManager power_on;
    EXPECT_EQ(static_cast<unsigned>(MODE_MBD), power_on.SetNextMode(0, 0));
    EXPECT_EQ(1, Count(printer_.text, std::string("\n   ") + c.line + "\n")) << c.line;
  }
}

TEST_F(ModeTransitionsTest, SensorsTakeThePrinterToMBDOnlyOnce) {
  SetRecord(MODE_MO, 0);
  bridge_.SetTamperState(0x44);  // the MBD sensor and OF
  manager().do_CheckTamper();
  EXPECT_EQ(MODE_MBD, record().m_Mode);
  EXPECT_EQ(static_cast<uint32_t>(MC_MBD_TAMPER), record().m_Causes & (MC_MBD_TAMPER | MC_MBD_OF));
  EXPECT_EQ(1, chip_.erases());  // blocked by a sensor: the chip is erased
  const uint32_t stamp = record().m_Date_Event;
  Advance(5);
  manager().do_CheckTamper();  // recorded already: nothing
  EXPECT_EQ(stamp, record().m_Date_Event);
}

TEST_F(ModeTransitionsTest, HardwareFailureChangesNothingAndAnswersMBT) {
  SetRecord(MODE_MO, MC_NO_PAPER);
  ModeManagerDataStruct before = record();
  velqara::ScopedHardwareFailure failure(false);
  EXPECT_EQ(8u, manager().do_CheckMode());
  EXPECT_EQ(8u, manager().SetNextMode(MC_MBD_TAMPER, 0));
  EXPECT_EQ(0, memcmp(&before, &record(), sizeof(before)));
  EXPECT_EQ(0, FiscalMemoryModeRegisters());
}

class FactoryModeTest : public ModeTransitionsTest {
 protected:
  FactoryModeTest() {
    ProgramManufacture();
    SetRecord(MODE_MPF, MC_MPF_TAMPER_NOT_INITIALIZED | MC_MPF_PHASE2 | MC_NO_SERIAL);
  }
};

TEST_F(FactoryModeTest, NothingIsCheckedBeforePhaseTwo) {
  SetRecord(MODE_MPF, MC_NO_SERIAL);
  EXPECT_EQ(1u, manager().do_CheckMode());
  EXPECT_TRUE(SensorCalls().empty());
}

TEST_F(FactoryModeTest, LeavesForMNIWithKeysHardwareFlagsAndSensorsRearmed) {
  nvram_Verify_Versao_SB.Checksum = 1;
  EXPECT_EQ(static_cast<unsigned>(MODE_MPF), manager().do_CheckMode());  // chip checked
  EXPECT_EQ(static_cast<unsigned>(MODE_MNI), manager().do_CheckMode());
  EXPECT_EQ(MODE_MNI, record().m_Mode);
  EXPECT_EQ(0u, record().m_Causes & (MC_MPF_TAMPER_NOT_INITIALIZED | MC_MPF_PHASE2 | MC_NO_SERIAL));
  EXPECT_EQ(1, g_FDController.PublicKeys_MFGetRegistersCount());
  EXPECT_EQ(1, g_FDController.Hardware_MFGetRegistersCount());
  EXPECT_EQ(1, g_FDController.CodGT_MFGetRegistersCount());
  EXPECT_EQ(1, g_FDController.Moeda_MFGetRegistersCount());
  EXPECT_EQ((std::vector<uint16_t>{93, 97, 168, 169, 170, 171, 89, 172, 173}), SensorCalls());
  EXPECT_EQ(1, IsSbVersionRecordValid());
  EXPECT_EQ(std::string(3, '\xFF'), std::string(nvram_Verify_Versao_SB.versao, 3));
  // The stored keys are the chip's: a later comparison passes.
  EXPECT_EQ(1, manager().do_WritePublicKey());
}

TEST_F(FactoryModeTest, SensorEventKeepsMPFAndNamesTheSensor) {
  bridge_.SetAnswer(BRIDGE_CMD_EVENT_BATTERY, 0, 1);
  manager().do_CheckMode();
  manager().do_CheckMode();
  manager().do_CheckMode();
  EXPECT_EQ(MODE_MPF, record().m_Mode);
  EXPECT_EQ(1, Count(printer_.text, "ATENCAO => Tamper Bateria: Fraca"));
}

TEST_F(FactoryModeTest, FailedKeyStoreStaysInMPFAndPrintsOnce) {
  manager().do_CheckMode();
  fiscal_memory_.FailNextWrites(1000);
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_EQ(static_cast<unsigned>(MODE_MPF), manager().do_CheckMode());
  }
  EXPECT_EQ(MODE_MPF, record().m_Mode);
  EXPECT_EQ(1, Count(printer_.text, "ERRO => Falha na grava\xE7\xE3o das chaves na MF"));
  EXPECT_EQ(0, bridge_.CountOf(BRIDGE_CMD_SENSORS_INIT));
}

TEST_F(FactoryModeTest, OpenSensorsInPhaseTwoAskForARestart) {
  bridge_.SetTamperState(0x20);
  EXPECT_EQ(1u, manager().do_CheckMode());
  EXPECT_EQ(1u, manager().do_CheckMode());
  EXPECT_NE(0u, record().m_Causes & MC_RTC_NOT_INITIALIZED);
  EXPECT_EQ(1, bridge_.CountOf(BRIDGE_CMD_SENSORS_RESET));
  EXPECT_EQ(1, Count(printer_.text, "Desligue/Ligue a Impressora"));
  EXPECT_EQ(MODE_MPF, record().m_Mode);
}

}  // namespace
}  // namespace velqara_test
