// The checks behind the causes: factory identification, taxpayer, crypto
// chip, full storage, the serial-flash markers, the software version, the
// first key and hardware registers, and the operating-time bookkeeping.

#include <stdio.h>
#include <string.h>

#include <vector>

#include "commands/fiscal_commands_device.h"
#include "commands/fiscal_commands_interventions.h"
#include "foundation/clock_bridge.h"
#include "foundation/text_utils.h"
#include "journal_volume/mfd_service.h"
#include "mode_manager/mode_manager.h"
#include "mode_manager/mode_queue.h"
#include "mode_manager/operator_panel.h"
#include "mode_manager/sb_version.h"
#include "modes/cmbd_test_switches.h"
#include "platform/devices/hardware.h"
#include "platform/devices/mffs.h"
#include "platform/services/firmware_services.h"
#include "platform/services/signature.h"
#include "storage/mf_public_keys.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

// Zero stands for "not in service". The variable is process-wide, so the first do_SaveOpTime after
// a restart of the manager still finds the last serviced tick here and can measure the gap.
RtcAbsoluteTime g_OpTime;
uint32_t CTMFlag = 0;
uint32_t UpdateOKFlag = 0;
int g_flagUploadSb = 0;

namespace {

constexpr ModeCommandFlags kVersionChange = {0, 1, 1, 0, 1, 0};
constexpr ModeCommandFlags kOperatingTime = {0, 1, 0, 0, 1, 0};
constexpr int kMarkerErasePasses = 4;
constexpr uint32_t kSecondsPerDay = 86400;

// Reads a field of `width` characters through a controller getter.
template <class Getter>
bool FieldValid(Getter get, int width) {
  // The getter is told width + 1 bytes, the extra one for the terminator. The widest field read
  // here is 20, so 21 of the 32 bytes are offered; a width above 31 would offer more than the
  // buffer holds.
  char field[32] = {};
  get(field, width + 1);
  return CheckFieldValid(field, width) == 1;
}

}  // namespace

// Works in stages spread over several ticks. The show_ members remember what this power-on has
// already done, and the if/else chain at the end takes one branch per tick, so the chip test and
// the clearing of MC_NO_SERIAL fall in different ticks.
int ModeManager::FactoryChecks(unsigned* flags) {
  if (!(GetFlagFiscalMode() & MC_MPF_PHASE2)) return 1;  // nothing before phase 2
  int manufacture = CheckConfigManufacture();
  if (manufacture < 0 || manufacture == 2) return 1;  // checked again next tick
  if (manufacture == 1) {
    if (!show_mpf_nrserie) {
      show_mpf_nrserie = 1;
      PrintMsgNormal("Modo F\xE1" "brica\nAten\xE7\xE3o => N\xFAmero de S\xE9rie N\xE3o Programado");
    }
    return 1;
  }
  // The sensor stage is marked as done only after the bridge has answered, so a failed bridge
  // command ends the tick and the next one reads the sensors again.
  if (!show_mpf_battery) {
    DEV_BRIDGE_CMD tamper;
    memset(&tamper, 0, sizeof(tamper));
    tamper.cmd = BRIDGE_CMD_TAMPER_STATE;
    if (bridge_command(&tamper) < 0) return 1;
    // Only the bits of 0x6C count: a state of 0x04 takes this branch, a state of 0x02 gives 0 and
    // goes on.
    if (tamper.result & kTamperMBDMask) {
      DEV_BRIDGE_CMD reset;
      memset(&reset, 0, sizeof(reset));
      reset.cmd = BRIDGE_CMD_SENSORS_RESET;
      if (bridge_command(&reset) < 0) return 1;
      // Recorded only once the sensors were reset, so a failed reset is tried again. On this path
      // status_mpf_phase2 stays 0, and every later tick of this object ends at the test of that
      // member; it takes a new power-on to get further.
      SetCauseBits(&m_Data, MC_RTC_NOT_INITIALIZED);
      do_Save(0, 0);
      PrintMsgNormal("Modo F\xE1" "brica\nAten\xE7\xE3o => Desligue/Ligue a Impressora");
      show_mpf_battery = 1;
      return 1;
    }
    status_mpf_phase2 = 1;
    show_mpf_battery = 1;
  }
  if (!status_mpf_phase2) return 1;
  if (m_Data.m_Causes & MC_RTC_NOT_INITIALIZED) {
    *flags |= MC_RTC_NOT_INITIALIZED;
  } else if (!show_crypto) {
    // Set before the test, so the chip is opened here once per power-on whatever the outcome.
    // Later ticks go by the recorded cause instead.
    show_crypto = 1;
    if (CheckCryptoChip_MPF() == 1) {
      if (m_Data.m_Causes & MC_CRYPTOCHIP_DISABLED) {
        ClearCauseBits(&m_Data, static_cast<uint32_t>(MC_CRYPTOCHIP_DISABLED));
        do_Save(0, 0);
      }
    } else {
      *flags |= MC_CRYPTOCHIP_DISABLED;
    }
  } else if (m_Data.m_Causes & MC_CRYPTOCHIP_DISABLED) {
    *flags |= MC_CRYPTOCHIP_DISABLED;
  } else if ((manufacture = CheckConfigManufacture()) < 0) {
    // The first call gave the lock back, so a command may have taken it since; without a fresh
    // reading the cause is neither set nor cleared.
    return 1;
  } else if (manufacture != 0) {
    *flags |= MC_NO_SERIAL;
  } else if (m_Data.m_Causes & MC_NO_SERIAL) {
    ClearCauseBits(&m_Data, static_cast<uint32_t>(MC_NO_SERIAL));
    do_Save(0, 0);
  }
  return 0;
}

// The result starts at 2 and changes only when the digest is right, so fields of a damaged model
// are not judged at all. Every path that took the lock leaves through the single unlock at the
// end.
int ModeManager::CheckConfigManufacture() {
  if (MainManagerTryLock() == 0) return -1;
  FiscalDataController& fdc = g_FDController;
  int result = 2;
  if (fdc.CheckFDModelHash() == 1) {
    const bool programmed =
        FieldValid([&](char* b, int n) { fdc.DadosECF_GetNrFabrECF(b, n); }, 20) &&
        FieldValid([&](char* b, int n) { fdc.DadosECF_GetMarca(b, n); }, 15) &&
        FieldValid([&](char* b, int n) { fdc.DadosECF_GetModelo(b, n); }, 20) &&
        FieldValid([&](char* b, int n) { fdc.DadosECF_GetTipoECF(b, n); }, 7);
    result = programmed ? 0 : 1;
  }
  MainManagerUnLock();
  return result;
}

// Needs the CNPJ and at least one registration: a valid CNPJ with an invalid IE and a valid IM
// gives 1, a valid IE and IM without the CNPJ give 0. It takes no lock itself.
int ModeManager::CheckUser() {
  if (!m_IsFiscalDataOK) return 0;
  FiscalDataController& fdc = g_FDController;
  const bool cnpj = FieldValid([&](char* b, int n) { fdc.DadosContribuinte_GetCNPJ(b, n); }, 14);
  const bool ie = FieldValid([&](char* b, int n) { fdc.DadosContribuinte_GetIE(b, n); }, 20);
  const bool im = FieldValid([&](char* b, int n) { fdc.DadosContribuinte_GetIM(b, n); }, 20);
  return cnpj && (ie || im) ? 1 : 0;
}

// Answers 1 only for a status that was read and equals kCryptoReady. A device that cannot be
// opened or read gives 0 without a notice; the notice is kept for a chip that answered with
// another status.
int ModeManager::CheckCryptoChip_MPF() {
  int handle = dev_open("crypto0", 3);
  if (handle < 0) return 0;
  char status = 0;
  int read = CryptochipStatus(handle, &status);
  dev_close(handle);
  if (read != 0) return 0;
  if (status == kCryptoReady) return 1;
  char message[64];
  snprintf(message, sizeof(message), "Aten\xE7\xE3o => Cryptochip desativado (%d)", status);
  PrintMsgNormal(message);
  return 0;
}

// What the chip's status leads to depends on the mode: a definitive block may erase it, MPF leaves
// it to FactoryChecks, and the other modes may record a cause. A reported hardware failure leaves
// the chip untouched.
void ModeManager::CheckCryptochipStatus() {
  if (hardware_there_is_fail()) return;
  int handle = dev_open("crypto0", 3);
  if (handle < 0) return;
  char status = 0;
  if (CryptochipStatus(handle, &status) == 0) {
    switch (GetFiscalMode()) {
      case MODE_MBD:
        // Blocked for any reason but full storage: the chip's keys go.
        if (status == kCryptoReady && !(m_Data.m_Causes & MC_MBD_MF_MFD_FULL)) {
          CryptochipErase(handle);
        }
        break;
      case MODE_MPF:
        break;
      default:
        // The chip is blamed only when the bridge answers and no sensor of kTamperMBDMask is set.
        // With a sensor tripped or the bridge silent, no cause is recorded here.
        if (status != kCryptoReady) {
          DEV_BRIDGE_CMD tamper;
          memset(&tamper, 0, sizeof(tamper));
          tamper.cmd = BRIDGE_CMD_TAMPER_STATE;
          if (bridge_command(&tamper) >= 0 && !(tamper.result & kTamperMBDMask)) {
            do_SetCause(MC_CRYPTOCHIP_DISABLED, 1, 0);
          }
        }
        break;
    }
  }
  dev_close(handle);
}

// A volume whose information cannot be read counts as not full, so a read failure alone does not
// lead to the full-storage block.
int ModeManager::Is_MF_Full() {
  MFFS_INFO info;
  memset(&info, 0, sizeof(info));
  if (mffs_get_info(&info) < 0) return 0;
  // Full two pages before the reserve ends: with 64 reserved pages and a first page of 10, a last
  // page of 71 gives 61 and passes, 72 gives 62 and is full. The signed arithmetic keeps a reserve
  // below 2 negative instead of letting it wrap.
  const int used = static_cast<int>(info.m_RootLastPage) - static_cast<int>(info.m_RootFirstPage);
  if (used >= static_cast<int>(info.m_RootReservedPages) - 2) return 1;
  return info.m_FreeSpace <= kMFFullBytes ? 1 : 0;
}

int ModeManager::Is_MFD_Full() { return MFDService().getMFDFreeSpace() <= kMFDFullBytes ? 1 : 0; }

// The outputs are written only for a marker that is found, so the caller must set them beforehand.
// The page size must be known and not 0, as the page number is a division by it.
int ModeManager::do_GetFlags(uint32_t* FlagCTM, uint32_t* FlagUpdateOK) {
  int handle = dev_open("spiflash0", 3);
  if (handle < 0) return -5;
  SERIAL_FLASH_ID id;
  memset(&id, 0, sizeof(id));
  if (SerialFlashGetId(handle, &id) < 0 || id.m_PageSize == 0) {
    dev_close(handle);
    return -5;
  }
  // With pages of 256 bytes, 0x83DF00 / 256 is page 0x83DF with no remainder, which puts the
  // markers in the page's first two bytes.
  const uint32_t page = kMarkerAddress / id.m_PageSize;
  std::vector<char> bytes(id.m_PageSize, '\xFF');
  if (SerialFlashReadPage(handle, page, bytes.data(), id.m_PageSize) < 2) {
    dev_close(handle);
    return -5;
  }
  if (bytes[0] == 0) *FlagCTM = kCTMMarker;
  if (bytes[1] == 0) *FlagUpdateOK = kUpdateMarker;
  int result = 0;
  if (*FlagCTM == kCTMMarker || *FlagUpdateOK == kUpdateMarker) {
    // The caller's variables hold the markers by now. Left in the flash, they would be found again
    // by the next reading and handled twice.
    for (int i = 0; i < kMarkerErasePasses; ++i) {
      SerialFlashErasePage(handle, page);
      SerialFlashReadPage(handle, page, bytes.data(), id.m_PageSize);
    }
    result = -11;
  }
  dev_close(handle);
  return result;
}

void ModeManager::CheckMarkers() {
  // The flash is read only while no marker is pending, because the reading erases it: from then on
  // these two globals are the only trace of the work to do.
  if (UpdateOKFlag != kUpdateMarker && CTMFlag != kCTMMarker) do_GetFlags(&CTMFlag, &UpdateOKFlag);
  if (CTMFlag != 0 || UpdateOKFlag != 0) {
    if (CTMFlag == kCTMMarker) {
      // The model is written under the executor's lock, never waited for
      // here: while a command runs, the next check counts it.
      if (MainManagerTryLock() == 0) return;
      // Taken inside the executor's lock and released before it. The counter and the renewed
      // digest belong under the same lock, so that no reader holding it meets a model that
      // disagrees with its digest.
      FiscalDataLock();
      g_FDController.Contador_Incrementa(COUNTER_CTM, 1);
      g_FDController.UpdateFDModelHash_AndBackupFiscalData();
      FiscalDataUnLock();
      MainManagerUnLock();
      // Cleared before the update step, which may return early and be repeated at the next check;
      // a flag still set would count the same intervention twice.
      CTMFlag = 0;
      g_FDController.CTM_MFStore();
    }
    if (UpdateOKFlag == kUpdateMarker) {
      CmbdTestReset();
      if (!Check_SB_Version(1)) return;
    }
    CTMFlag = 0;
    UpdateOKFlag = 0;
  }
  // m_SB_Checked is set only at the end of Check_SB_Version, so a check that left early is
  // repeated here on the next call.
  if (!m_SB_Checked) Check_SB_Version(0);
}

bool ModeManager::Check_SB_Version(int update) {
  if (m_Data.m_Causes & MC_RTC_NOT_INITIALIZED) return true;
  FiscalDataController& fdc = g_FDController;
  int count = fdc.SB_MFGetRegistersCount();
  // The newest register is the last one: 3 registers give index 2. With none, the current version
  // is stored first and read back at index 0.
  int index = count - 1;
  if (count == 0) {
    fdc.SB_MFStore();
    index = 0;
  }
  MFSoftwareBasico stored;
  if (fdc.SB_MFLoad(&stored, index) == 1) return true;  // read again at the next tick
  const char* text = stored.Get_VersaoSB();
  // The length is bounded by the field's size, since a text that fills the field need not have a
  // terminator.
  const size_t length = strnlen(text, static_cast<size_t>(stored.Get_VersaoSBsize()));
  if (strncmp(text, kSoftwareVersion, length) != 0) {
    if (MainManagerTryLock() == 0) return false;
    // The register comes first: the model is changed, and the command queued, only when the fiscal
    // memory took the new version.
    const bool changed = fdc.SB_MFStore() == 1;
    if (changed) {
      FiscalDataLock();
      if (update == 1) {
        fdc.InvalidateFiscalData();
      } else {
        fdc.DadosECF_SetVersaoSB(kSoftwareVersion, 8);
        fdc.UpdateFDModelHash_AndBackupFiscalData();
      }
      FiscalDataUnLock();
    }
    MainManagerUnLock();
    // Queued after both locks are released, and only for an update, where the model was
    // invalidated instead of given the new version directly.
    if (changed && update == 1) {
      CmdAlteraVersaoSBInterno change(kSoftwareVersion);
      QueueModeCommand(&change, false, true, kVersionChange);
    }
  }
  m_SB_Checked = 1;
  return true;
}

// Gives 1 when the keys were just stored or the stored ones match the chip, else 0. The first load
// decides between the two: any answer but 0 leads to storing.
int ModeManager::do_WritePublicKey() {
  FiscalDataController& fdc = g_FDController;
  const char* failure = nullptr;
  MFPublicKeys keys;
  if (fdc.PublicKeys_MFLoad(&keys, fdc.PublicKeys_MFGetRegistersCount() - 1) != 0) {
    if (fdc.PublicKeys_MFStore() == 0) failure = "ERRO => Falha na grava\xE7\xE3o das chaves na MF";
  } else {
    // Emptied before the second load, so the comparison rests on that load alone.
    keys.Clean_keys();
    RSA_KEY file_key;
    RSA_KEY document_key;
    memset(&file_key, 0, sizeof(file_key));
    memset(&document_key, 0, sizeof(document_key));
    if (fdc.PublicKeys_MFLoad(&keys, fdc.PublicKeys_MFGetRegistersCount() - 1) != 0) {
      failure = "ERRO => Falha ao ler as chaves da MF";
    } else if (!CSignature::Export_Document_Key(&document_key) ||
               !CSignature::Export_File_Key(&file_key)) {
      failure = "ERRO => Falha ao ler as chaves do Cryptochip";
    } else {
      // Each byte takes two characters in the register, 0x1F being "1F", hence the doubled
      // lengths. Modulus and exponent of both keys must agree.
      const t_public_keys& stored = keys.m_public_keys;
      // The hexadecimal texts of the register against the chip's bytes.
      const bool same =
          CSignature::StreamCmpASCIItoHex(reinterpret_cast<const char*>(stored.File_Key.Modulo),
                                          file_key.Modulo, 2 * MFPublicKeys::kFileModuloBytes) &&
          CSignature::StreamCmpASCIItoHex(reinterpret_cast<const char*>(stored.File_Key.Expoente),
                                          file_key.Expoente,
                                          2 * MFPublicKeys::kFileExpoenteBytes) &&
          CSignature::StreamCmpASCIItoHex(reinterpret_cast<const char*>(stored.Doc_Key.Modulo),
                                          document_key.Modulo, 2 * MFPublicKeys::kDocModuloBytes) &&
          CSignature::StreamCmpASCIItoHex(reinterpret_cast<const char*>(stored.Doc_Key.Expoente),
                                          document_key.Expoente,
                                          2 * MFPublicKeys::kDocExpoenteBytes);
      if (!same) failure = "ERRO => Arquivo da MF diferente do Cryptochip";
    }
  }
  if (failure == nullptr) return 1;
  // The notice prints once per power-on, while the answer stays 0 on each failing call.
  if (!show_write_key_fail) {
    show_write_key_fail = 1;
    PrintMsgNormal(failure);
  }
  return 0;
}

// Only the answer 1 from loading register 0 leads to a store, so an existing register is not
// written again. The result is 0 only when that store fails.
int ModeManager::do_WriteHardwareFlags() {
  MFHardware hardware;
  hardware.setFlagAnswer(0);
  hardware.setFlagMountedModem(MODEM_NOT_IMPLEMENTED);
  if (g_FDController.Hardware_MFLoad(&hardware, 0) == 1) {
    MFHardware prepared;
    prepared.setFlagAnswer(0);
    prepared.setFlagMountedModem(MODEM_NOT_IMPLEMENTED);
    if (g_FDController.Hardware_MFStore(&prepared) == 0) return 0;
  }
  return 1;
}

void ModeManager::do_SaveOpTime() {
  const int mode = GetFiscalMode();
  FiscalDataController& fdc = g_FDController;
  // The catch-up is done once per power-on. Until these conditions hold, check_optime stays set
  // and a later call tries again.
  if (mode != MODE_MPF && mode != MODE_MNI && check_optime && FirstMIL() == 0 &&
      !(m_Data.m_Causes & MC_FAIL_DATE_RTC) && !hardware_there_is_fail()) {
    const RtcAbsoluteTime to = fdc.Jornada_GetTempoOperacionalAbsoluto();
    if (g_OpTime > to) {
      RtcAbsoluteTime now;
      now.GetCurrentDateTime();
      // Whole days by integer division: second 86399 is day 0, second 86400 is day 1. Times on the
      // same date thus compare equal whatever the hour.
      const uint32_t last_day = g_OpTime.Seconds() / kSecondsPerDay;
      const uint32_t today = now.Seconds() / kSecondsPerDay;
      const uint32_t movement_day = fdc.Jornada_GetDataMovimento().Seconds() / kSecondsPerDay;
      if (last_day == today || last_day == movement_day) {
        CmdSetaTempoOperacional catch_up;
        catch_up.InitCheck(nullptr);
        // Adds the time since the last serviced tick to the stored operating time: with 1000
        // stored, a last tick at 1300 and now 1900, the result is 1000 + 600 = 1600.
        catch_up.m_Timestamp = to + (now - g_OpTime);
        QueueModeCommand(&catch_up, false, true, kOperatingTime);
      }
    }
    g_OpTime = 0;
    check_optime = 0;
  }
  // This stamping must follow the catch-up above, which needs the old value. A blocked printer
  // (MBT) still counts as in service unless a Z report is what it waits for.
  if (mode == MODE_MO ||
      (mode == MODE_MBT && !(m_Data.m_Causes & (MC_Z_BLOCKED | MC_WAITING_Z)))) {
    g_OpTime.GetCurrentDateTime();
  } else {
    g_OpTime = 0;
  }
}

int Is_MF_Full() { return ModeManager::Is_MF_Full(); }
void CheckCryptochipStatus() { g_ModeManager.CheckCryptochipStatus(); }
