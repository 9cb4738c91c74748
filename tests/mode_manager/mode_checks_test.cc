// The checks behind the causes: the taxpayer, the storage limits, the
// serial-flash markers and the software version, the crypto chip by mode,
// and the operating-time catch-up.

#include <string.h>

#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "commands/command_manager.h"
#include "commands/fiscal_commands_interventions.h"
#include "firmware/executor_locks.h"
#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "mode_manager/sb_version.h"
#include "modes/cmbd_test_switches.h"
#include "platform/host/file_flash.h"
#include "platform/scoped_firmware_services.h"
#include "storage/mf_registers.h"

namespace velqara_test {
namespace {

class ModeChecksTest : public ModeManagerFixture {
 protected:
  // The taxpayer check answers 0 while this flag is 0, whatever is programmed, so the tests start
  // with it set.
  ModeChecksTest() { manager().m_IsFiscalDataOK = 1; }

  // Stores a software-version register with the given text.
  void StoreVersion(const char* version) {
    // Writes the register straight to the fiscal memory, past the model, so the stored version can
    // differ from the running one. The length is fixed at 8, so pass a text of eight characters,
    // such as "01.00.01".
    MFSoftwareBasico reg;
    reg.Set_VersaoSB(version, 8);
    g_FDController.SetCrzMovimentoVersaoDefault(reg);
    m_MFManager.LoadFolders();
    ASSERT_EQ(1, m_MFManager.MFWrite(&reg));
  }
};

TEST_F(ModeChecksTest, UserNeedsTheCNPJAndTheIEOrTheIM) {
  // Fields made only of zeros count as empty: a CNPJ of zeros fails like a missing one, and "000"
  // with "0000" gives neither an IE nor an IM.
  struct Case {
    const char* cnpj;
    const char* ie;
    const char* im;
    int user;
  } const cases[] = {
      {"11222333000181", "", "IM1", 1},        {"11222333000181", "123456", "", 1},
      {"", "123456", "IM1", 0},                {"11222333000181", "", "", 0},
      {"00000000000000", "123456", "IM1", 0},  {"11222333000181", "000", "0000", 0},
  };
  for (const Case& c : cases) {
    // Starts from an empty model, so that no field of the previous case can fill a gap in this
    // one.
    g_FiscalDataModel.Init(1);
    ProgramUser(c.cnpj, c.ie, c.im);
    EXPECT_EQ(c.user, manager().CheckUser()) << c.cnpj << "/" << c.ie << "/" << c.im;
  }
  manager().m_IsFiscalDataOK = 0;
  EXPECT_EQ(0, manager().CheckUser());
}

TEST_F(ModeChecksTest, ManufactureNeedsEveryFieldAndAGoodDigest) {
  OwnModel own;
  EXPECT_EQ(1, manager().CheckConfigManufacture());
  ProgramManufacture();
  EXPECT_EQ(0, manager().CheckConfigManufacture());
  // A type of zeros counts as missing. The digest is renewed after the change, so the 1 comes from
  // the field and not from the digest.
  g_FDController.DadosECF_SetTipoECF("0000000");
  g_FDController.UpdateFDModelHash();
  EXPECT_EQ(1, manager().CheckConfigManufacture());
  g_FDController.InvalidateFiscalData();
  // The type is still all zeros here, yet the answer is 2 and no longer 1: a bad digest is
  // reported ahead of a missing field.
  EXPECT_EQ(2, manager().CheckConfigManufacture());
}

TEST_F(ModeChecksTest, StorageFullLimits) {
  // The root is full when last - first >= reserved - 2: with 100 reserved, 99 - 1 = 98 is full and
  // 98 - 1 = 97 is not. In the first two rows the root has room, so free space decides: 5120 bytes
  // is full and 5121 is not, and for the journal 98147 and 98148.
  struct Case {
    uint16_t reserved, first, last;
    uint32_t mf_free;
    uint32_t mfd_free;
    int mf_full;
    int mfd_full;
  } const cases[] = {
      {100, 1, 10, 5120, 98147, 1, 1},   {100, 1, 10, 5121, 98148, 0, 0},
      {100, 1, 99, 900000, 1 << 20, 1, 0}, {100, 1, 98, 900000, 1 << 20, 0, 0},
      {1, 5, 3, 900000, 1 << 20, 0, 0},  // root counted signed: -2 >= -1 is false
  };
  for (const Case& c : cases) {
    fiscal_memory_.SetRootPages(c.reserved, c.first, c.last);
    fiscal_memory_.SetReportedFreeSpace(c.mf_free);
    journal_.volume().SetFreeSpace(c.mfd_free);
    EXPECT_EQ(c.mf_full, ModeManager::Is_MF_Full()) << c.last << " " << c.mf_free;
    EXPECT_EQ(c.mfd_full, ModeManager::Is_MFD_Full()) << c.mfd_free;
  }
}

TEST_F(ModeChecksTest, BothMarkersCountACTMUpdateTheVersionAndEraseThePage) {
  // Both rows describe a flash of 8650752 bytes, cut into large or small pages. The marker page
  // starts at the same byte in each, 8184 * 1056 = 32736 * 264 = 8642304.
  struct Case {
    uint32_t page_size;
    uint32_t page_count;
    uint32_t marker_page;
  } const cases[] = {{1056, 8192, 8184}, {264, 32768, 32736}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page_size);
    g_FiscalDataModel.Init(1);
    g_FiscalDataModel.UpdateHash();
    cmdPafManager.ResetInternalQueues(PafInternalCommands);
    StoreVersion("01.00.01");
    velqara::FileFlash flash("AT45DB642D", c.page_size, c.page_count);
    // Two zero bytes set both markers: byte 0 asks for the CTM count, byte 1 reports the update.
    // Erased flash reads 0xFF, which means no marker.
    ASSERT_TRUE(flash.Poke(c.marker_page, 0, std::string(2, '\0')));
    SetRecord(MODE_MO, 0);
    ModeManager power_on;
    // Registers pile up in the fiscal memory over the two cases, so they are compared with a count
    // taken here. The counter itself starts again with the model's Init and must be exactly 1.
    const int ctm_registers = g_FDController.CTM_MFGetRegistersCount();
    power_on.do_CheckMode();
    EXPECT_EQ(1, g_FDController.Contador_Get(COUNTER_CTM));
    EXPECT_EQ(ctm_registers + 1, g_FDController.CTM_MFGetRegistersCount());
    EXPECT_EQ((std::vector<int>{CMD_ALTERA_VERSAO_SB_INTERNO}), QueuedCodes());
    EXPECT_EQ(0, g_FDController.CheckFDModelHash());  // invalidated for the change
    EXPECT_EQ(4, flash.erases(c.marker_page));
    EXPECT_EQ(std::string(c.page_size, '\xFF'), flash.Peek(c.marker_page));
    EXPECT_EQ(0u, CTMFlag);
    EXPECT_EQ(0u, UpdateOKFlag);
    // The page is erased: the next tick finds nothing.
    g_FDController.UpdateFDModelHash();
    // The first tick left the digest invalid for the queued command, so it was renewed before this
    // one. An unchanged counter and erase count show that the markers were used up.
    power_on.do_CheckMode();
    EXPECT_EQ(1, g_FDController.Contador_Get(COUNTER_CTM));
    EXPECT_EQ(4, flash.erases(c.marker_page));
  }
}

// The mode manager writes the model under the executor's lock, which it
// only tries: while a command holds it, the markers write nothing and stay
// for the next check, which counts and updates as usual.
TEST_F(ModeChecksTest, MarkersFoundWhileACommandRunsWaitForTheNextCheck) {
  velqara_test::ScopedFirmwareServices services;
  g_FiscalDataModel.Init(1);
  g_FiscalDataModel.UpdateHash();
  cmdPafManager.ResetInternalQueues(PafInternalCommands);
  StoreVersion("01.00.01");
  velqara::FileFlash flash("AT45DB642D", 1056, 8192);
  ASSERT_TRUE(flash.Poke(8184, 0, std::string(2, '\0')));
  SetRecord(MODE_MO, 0);
  // Connects the real executor lock for this test, after the setup has written its registers and
  // record.
  services->executor_locks = &ExecutorLocks();
  ModeManager power_on;
  const int ctm_registers = g_FDController.CTM_MFGetRegistersCount();
  const int sb_registers = g_FDController.SB_MFGetRegistersCount();

  // The lock is taken on the thread that also runs the tick, so the tick has to give up at once;
  // waiting for the lock would never end.
  MainManagerLock();  // the executor runs a command
  power_on.do_CheckMode();
  MainManagerUnLock();
  EXPECT_EQ(0, g_FDController.Contador_Get(COUNTER_CTM));
  EXPECT_EQ(ctm_registers, g_FDController.CTM_MFGetRegistersCount());
  EXPECT_EQ(sb_registers, g_FDController.SB_MFGetRegistersCount());
  EXPECT_TRUE(QueuedCodes().empty());
  EXPECT_EQ(1, g_FDController.CheckFDModelHash()) << "the model untouched";
  // The flags in memory carry the markers over to the next tick. Clearing them without having done
  // the work would lose both the CTM count and the version update.
  EXPECT_NE(0u, CTMFlag) << "the marker is kept";
  EXPECT_NE(0u, UpdateOKFlag);

  power_on.do_CheckMode();
  services->executor_locks = nullptr;
  EXPECT_EQ(1, g_FDController.Contador_Get(COUNTER_CTM));
  EXPECT_EQ(ctm_registers + 1, g_FDController.CTM_MFGetRegistersCount());
  EXPECT_EQ((std::vector<int>{CMD_ALTERA_VERSAO_SB_INTERNO}), QueuedCodes());
  EXPECT_EQ(0u, CTMFlag);
  EXPECT_EQ(0u, UpdateOKFlag);
}

// The update marker clears the data-corruption test switches; a check
// without it leaves them as the console set them.
TEST_F(ModeChecksTest, UpdateMarkerClearsTheTestSwitches) {
  std::atomic<BOOL>* const switches[] = {&g_MfdWriteTestError, &g_MfdReadTestError,
                                         &g_MfWriteTestError, &g_MfReadTestError,
                                         &g_FiscalDataLoadTestError};
  g_FiscalDataModel.Init(1);
  g_FiscalDataModel.UpdateHash();
  cmdPafManager.ResetInternalQueues(PafInternalCommands);
  velqara::FileFlash flash("AT45DB642D", 1056, 8192);
  SetRecord(MODE_MO, 0);
  for (std::atomic<BOOL>* flag : switches) flag->store(1);
  ModeManager power_on;
  // This tick finds no marker and the next one does, on the same manager: the flash is looked at
  // again after the first check.
  power_on.do_CheckMode();
  for (std::atomic<BOOL>* flag : switches) EXPECT_EQ(1, flag->load()) << "no marker";

  // Offset 1 leaves byte 0 at 0xFF, so no CTM count is asked for.
  ASSERT_TRUE(flash.Poke(8184, 1, std::string(1, '\0')));  // the update marker alone
  power_on.do_CheckMode();
  EXPECT_EQ(0u, UpdateOKFlag);
  for (std::atomic<BOOL>* flag : switches) EXPECT_EQ(0, flag->load());
}

TEST_F(ModeChecksTest, DifferentStoredVersionWithoutAMarkerUpdatesTheECFData) {
  StoreVersion("01.00.01");
  SetRecord(MODE_MO, 0);
  // Counted after StoreVersion has written its own register, so the one extra below belongs to the
  // check.
  const int registers = g_FDController.SB_MFGetRegistersCount();
  manager().do_CheckMode();
  EXPECT_EQ(registers + 1, g_FDController.SB_MFGetRegistersCount());
  char version[16] = {};
  g_FDController.DadosECF_GetVersaoSB(version, sizeof(version));
  EXPECT_STREQ(kSoftwareVersion, version);
  EXPECT_EQ(1, g_FDController.CheckFDModelHash());
  // Without a marker the check writes the new version itself and renews the digest; with one it
  // leaves the change to a queued command.
  EXPECT_TRUE(QueuedCodes().empty());
  EXPECT_EQ(1, manager().m_SB_Checked);
  // Checked once per power-on.
  manager().do_CheckMode();
  EXPECT_EQ(registers + 1, g_FDController.SB_MFGetRegistersCount());
}

TEST_F(ModeChecksTest, VersionIsNotCheckedBeforeTheClockIsSet) {
  SetRecord(MODE_MO, MC_RTC_NOT_INITIALIZED);
  manager().Check_SB_Version(0);
  EXPECT_EQ(0, g_FDController.SB_MFGetRegistersCount());
  // The check is not used up, so it can still run once the clock is set.
  EXPECT_EQ(0, manager().m_SB_Checked);
}

TEST_F(ModeChecksTest, UnreadableFlashLeavesTheMarkers) {
  velqara::FileFlash flash("AT45DB642D", 1056, 8192);
  ASSERT_TRUE(flash.Poke(8184, 0, std::string(2, '\0')));
  uint32_t ctm = 0;
  uint32_t update = 0;
  // One fault at a time, each lifted before the next, so that every step of the read proves its
  // own -5: the chip's id, opening it and reading the page.
  flash.FailGetId(true);
  EXPECT_EQ(-5, ModeManager::do_GetFlags(&ctm, &update));
  flash.FailGetId(false);
  flash.FailOpen(true);
  EXPECT_EQ(-5, ModeManager::do_GetFlags(&ctm, &update));
  flash.FailOpen(false);
  flash.FailPage(8184);
  EXPECT_EQ(-5, ModeManager::do_GetFlags(&ctm, &update));
  EXPECT_EQ(0u, ctm);
  EXPECT_EQ(0u, update);
  // A failed read must not erase the page, or a marker that could not be read would be lost.
  EXPECT_EQ(0, flash.erases(8184));
}

TEST_F(ModeChecksTest, CryptoChipStatusByMode) {
  // Status 7 erases the chip only in MODE_MBD with the tamper cause; the same mode with full
  // memories keeps it. Status 3 changes the mode only from MODE_MO, while MODE_MPF stays as it is.
  struct Case {
    EFiscalMode mode;
    uint32_t causes;
    char status;
    int erased;
    EFiscalMode after;
  } const cases[] = {
      {MODE_MBD, MC_MBD_TAMPER, 7, 1, MODE_MBD},
      {MODE_MBD, MC_MBD_MF_MFD_FULL, 7, 0, MODE_MBD},
      {MODE_MBD, MC_MBD_TAMPER, 3, 0, MODE_MBD},
      {MODE_MPF, 0, 3, 0, MODE_MPF},
      {MODE_MO, 0, 7, 0, MODE_MO},
      {MODE_MO, 0, 3, 0, MODE_MBD},  // disabled chip: definitive block
  };
  for (const Case& c : cases) {
    velqara::SoftwareCryptoChip* chip = &chip_;
    // The chip counts its erases over all the cases, so each one looks at the difference.
    const int before = chip->erases();
    chip->SetStatus(c.status);
    SetRecord(c.mode, c.causes);
    ModeManager power_on;
    power_on.CheckCryptochipStatus();
    EXPECT_EQ(c.erased, chip->erases() - before) << GetModeName(c.mode) << " " << int(c.status);
    EXPECT_EQ(c.after, record().m_Mode) << GetModeName(c.mode) << " " << int(c.status);
  }
  // With a blocking sensor open the chip's state is not taken as a cause.
  chip_.SetStatus(3);
  bridge_.SetTamperState(0x04);
  SetRecord(MODE_MO, 0);
  manager().CheckCryptochipStatus();
  // Same mode and status as the table's last row, which ended in MODE_MBD; the open sensor makes
  // the difference.
  EXPECT_EQ(MODE_MO, record().m_Mode);
}

TEST_F(ModeChecksTest, OperatingTimeCatchUp) {
  OwnModel own;
  // A catch-up is queued when the last tick is of the same day and later than the stored time.
  // Modes and causes decide two things apart: MODE_MBT with MC_Z_BLOCKED still catches up but
  // leaves g_OpTime at 0, out of service.
  struct Case {
    EFiscalMode mode;
    uint32_t causes;
    int64_t last_tick;  // g_OpTime, seconds before now (0: none)
    int64_t stored;     // the day's operating time, seconds before now
    bool queued;
    bool in_service;    // g_OpTime afterwards is now
  } const cases[] = {
      {MODE_MO, 0, 100, 1000, true, true},
      {MODE_MO, 0, 100, 50, false, true},           // stored is later
      {MODE_MO, 0, 2 * 86400, 3 * 86400, false, true},  // another day
      {MODE_MNI, 0, 100, 1000, false, false},
      {MODE_MBT, MC_Z_BLOCKED, 100, 1000, true, false},
      {MODE_MBT, MC_NO_PAPER, 0, 1000, false, true},
      {MODE_MO, MC_FAIL_DATE_RTC, 100, 1000, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetModeName(c.mode));
    cmdPafManager.ResetInternalQueues(PafInternalCommands);
    SetRecord(c.mode, c.causes);
    RtcAbsoluteTime local_now;
    local_now.GetCurrentDateTime();
    const uint32_t now = local_now.Seconds();
    RtcAbsoluteTime stored;
    stored = now - c.stored;
    g_FDController.Jornada_SetTempoOperacional(stored);
    g_OpTime = c.last_tick == 0 ? 0 : now - c.last_tick;
    ModeManager power_on;
    power_on.do_SaveOpTime();
    // Stops the test before the first queue entry is fetched if the queue has no such entry.
    ASSERT_EQ(c.queued ? 1 : 0, static_cast<int>(QueuedCodes().size()));
    if (c.queued) {
      auto* catch_up = static_cast<CmdSetaTempoOperacional*>(cmdPafManager.InternalExecAt(0));
      EXPECT_EQ(CMD_SETA_TEMPO_OPERACIONAL, catch_up->GetCmdType());
      // The time since the last tick is added to the stored time. In the first row that is now -
      // 1000 + 100 = now - 900.
      EXPECT_EQ(stored.Seconds() + c.last_tick, catch_up->m_Timestamp.Seconds());
    }
    EXPECT_EQ(c.in_service ? now : 0u, g_OpTime.Seconds());
    // The catch-up runs once per power-on, where it may run at all.
    const bool may_run = c.mode != MODE_MNI && !(c.causes & MC_FAIL_DATE_RTC);
    // check_optime drops to 0 even when nothing had to be queued, as in the second row. Where the
    // catch-up may not run it stays 1, so the chance is kept for a later tick.
    EXPECT_EQ(may_run ? 0 : 1, power_on.check_optime);
  }
}

}  // namespace
}  // namespace velqara_test
