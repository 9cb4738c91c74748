/*
 * Builds the state a mode manager test starts from and gives the tests short ways to the data
 * model, the mode record, its two stores and the internal queue. The record and the model are
 * global, so both ends of the fixture clear them. Construction loads the fiscal memory and
 * prepares the model before it creates the manager, and destruction removes the manager first.
 * Helpers that change the model or the record renew the digest or the checksum as their last step,
 * since a later change would make the data invalid.
 */
#include "mode_manager/mode_fixture.h"

#include <string.h>

#include "commands/command_lock.h"
#include "commands/command_manager.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "journal_volume/mfd_service.h"
#include "mode_manager/mode_service.h"
#include "mode_manager/sb_version.h"
#include "platform/devices/fatfs.h"
#include "storage/component_logger.h"
#include "storage/mf_manager.h"

extern FiscalDataModel g_FiscalDataModel;

namespace velqara_test {

namespace {

// An all-zero record fails do_IsValid, which is how a test gets a first start without any further
// setup.
void ClearModeGlobals() {
  memset(&ModeManagerRecord(), 0, sizeof(ModeManagerDataStruct));
  g_OpTime = 0;
  CTMFlag = 0;
  UpdateOKFlag = 0;
  g_flagUploadSb = 0;
  gbMBD_mode.store(0);
  memset(&nvram_Verify_Versao_SB, 0, sizeof(nvram_Verify_Versao_SB));
}

}  // namespace

ModeManagerFixture::ModeManagerFixture()
    : clock_(kStart), fiscal_memory_installed_(&fiscal_memory_) {
  ClearModeGlobals();
  services_->count_mode_registers = CountModeRegisters;
  fiscal_memory_.SetRootPages(100, 1, 10);
  EXPECT_TRUE(fiscal_memory_installed_.installed());
  EXPECT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
  g_FiscalDataModel.Init(1);
  g_FDController.Init(nullptr);
  g_FDController.UpdateFDModelHash();
  printer_installed_.reset(new ScopedPrinterDevice(&printer_));
  PowerOnAgain();
}

// The record and both stores are left alone, so the new manager meets what the previous one left.
// The inner block gives the command lock back before that manager is constructed.
void ModeManagerFixture::PowerOnAgain() {
  {
    CommandLock lock;
    cmdPafManager.Init(PafUserCommands, PafInternalCommands, PafReplyCommands,
                       PafInternalCommandsBkp);
  }
  manager_.reset(new ModeManager);
}

ModeManagerFixture::~ModeManagerFixture() {
  manager_.reset();
  printer_installed_.reset();
  m_MFManager.MFFree();
  ClearModeGlobals();
  memset(static_cast<void*>(&g_FiscalDataModel), 0, sizeof(g_FiscalDataModel));
}

void ModeManagerFixture::ProgramManufacture() {
  OwnModel own;  // the test's model: no other thread writes it
  g_FDController.DadosECF_SetNrFabrECF("VQ0123456789ABCDEF01");
  g_FDController.DadosECF_SetMarca("VELQARA        ");
  g_FDController.DadosECF_SetModelo("VQ7100RXSZ          ");
  g_FDController.DadosECF_SetTipoECF("ECF-IF ");
  g_FDController.UpdateFDModelHash();
}

void ModeManagerFixture::ProgramUser(const char* cnpj, const char* ie, const char* im) {
  OwnModel own;  // the test's model: no other thread writes it
  g_FDController.ProgramaCnpjIeIm(cnpj, ie, im, "SP", "@@@");
  g_FDController.UpdateFDModelHash();
}

// The checksum covers the finished fields, so even a mode value outside the enumeration makes a
// record that passes do_IsValid.
void ModeManagerFixture::SetRecord(EFiscalMode mode, uint32_t causes, uint32_t ext) {
  ModeManagerDataStruct& r = ModeManagerRecord();
  memset(&r, 0, sizeof(r));
  r.m_Mode = mode;
  r.m_Causes = causes;
  r.m_ExtCauses = ext;
  r.m_Checksum = ModeRecordChecksum(r);
}

// Bypasses SetMode and do_Save, so the live record stays as it is. A failed ASSERT_EQ leaves this
// helper only; the calling test goes on.
void ModeManagerFixture::StoreInFiscalMemory(int entering, const ModeManagerDataStruct& record) {
  MFMode reg;
  reg.SetMode(entering, &record);
  ASSERT_EQ(1, g_FDController.Mode_MFStore(&reg));
}

void ModeManagerFixture::StoreInJournal(int entering, const ModeManagerDataStruct& record) {
  MFMode reg;
  reg.SetMode(entering, &record);
  ASSERT_EQ(1, manager().MFDStoreMode(&reg));
}

int ModeManagerFixture::FiscalMemoryModeRegisters() {
  return g_FDController.Mode_MFGetRegistersCount();
}

// An empty list means that the search found nothing.
std::vector<std::string> ModeManagerFixture::ModeFiles() {
  std::vector<std::string> names;
  FS_FIND_DATA find;
  memset(&find, 0, sizeof(find));
  char first[300] = {};
  if (fatfs_FindFirstFile(&find, "\\MODE", first, sizeof(first)) != 0) return names;
  do {
    std::string name(find.m_FileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (fatfs_FindNextFile(&find) != 0);
  fatfs_FindClose(&find);
  return names;
}

std::vector<int> ModeManagerFixture::QueuedCodes() {
  std::vector<int> codes;
  // Looks at the entries in place; nothing is taken from the queue.
  for (int i = 0; i < cmdPafManager.GetInternalExecCount(); ++i) {
    codes.push_back(cmdPafManager.InternalExecAt(i)->GetCmdType());
  }
  return codes;
}

}  // namespace velqara_test
