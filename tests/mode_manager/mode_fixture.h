// A printer for the mode manager's tests: a fixed clock whose sleeps cost
// nothing, a fiscal-memory volume in memory, a journal volume in a private
// directory, the bridge, keys, crypto chip and a recording printer, the
// live fiscal data model with a good digest, the interface-0 queues empty,
// and the mode record, its globals and the version record cleared. Each
// test's `manager` is a fresh power-on.
#ifndef VELQARA_TESTS_MODE_MANAGER_MODE_FIXTURE_H_
#define VELQARA_TESTS_MODE_MANAGER_MODE_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "mode_manager/mode_manager.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/bridge_device.h"
#include "platform/host/host_board.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/scripted_keyboard.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/scoped_firmware_services.h"
#include "printer/recording_printer_device.h"
#include "storage/mf_manager.h"
#include "storage/mf_settings_registers.h"

namespace velqara_test {

class ModeManagerFixture : public ::testing::Test {
 protected:
  // 1 March 2024, 10:00 local time.
  static constexpr int64_t kStart = 1709298000;

  ModeManagerFixture();
  ~ModeManagerFixture() override;

  // A model whose manufacture data are programmed (and digest good).
  void ProgramManufacture();
  // A taxpayer with the given texts (empty: not programmed).
  void ProgramUser(const char* cnpj, const char* ie, const char* im);
  // The record as given, checksum included.
  void SetRecord(EFiscalMode mode, uint32_t causes, uint32_t ext = 0);
  // Saves a register directly into the fiscal memory or the journal volume.
  void StoreInFiscalMemory(int entering, const ModeManagerDataStruct& record);
  void StoreInJournal(int entering, const ModeManagerDataStruct& record);
  int FiscalMemoryModeRegisters();
  // The mode files of the journal volume, in creation order.
  std::vector<std::string> ModeFiles();
  // The codes of the internal execution queue, from its head.
  std::vector<int> QueuedCodes();
  // Another power-on: the interface-0 queues empty and a new manager.
  void PowerOnAgain();
  // Advances the fixed clock.
  void Advance(int64_t seconds) { velqara::FixClock(velqara::ClockNow() + seconds); }

  velqara::ScopedFixedClock clock_;
  velqara::ClockAdvancingSleep sleep_;
  // The mode service's count of mode registers; a test that starts the
  // manager's thread adds its cause handlers.
  ScopedFirmwareServices services_;
  velqara::MemoryFileSystem fiscal_memory_;
  velqara::ScopedMemoryFileSystem fiscal_memory_installed_;
  ScopedVolume journal_;
  velqara::BridgeDevice bridge_;
  velqara::ScriptedKeyboard keys_;
  velqara::SoftwareCryptoChip chip_;
  RecordingPrinterDevice printer_;
  std::unique_ptr<ScopedPrinterDevice> printer_installed_;
  std::unique_ptr<ModeManager> manager_;
  ModeManager& manager() { return *manager_; }
  ModeManagerDataStruct& record() { return ModeManagerRecord(); }
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_MODE_MANAGER_MODE_FIXTURE_H_
