// The mode record's start-up, its two stores and SetMode.

#include <stdio.h>
#include <string.h>

#include "journal_volume/mfd_service.h"
#include "mode_manager/mode_manager.h"
#include "mode_manager/mode_service.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/hardware.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/firmware_services.h"
#include "storage/component_logger.h"
#include "storage/mf_settings_registers.h"

FiscalDataController g_FDController;
ModeManager g_ModeManager;

namespace {

const char kModeFolder[] = "\\MODE";
const char kFirstModeFile[] = "M0000000.MOD";
constexpr int kModeNameSize = 255;
constexpr int kModePathSize = 256;
// A mode register's text is well under a kilobyte; a larger file is not one.
constexpr int kModeFileMaxSize = 4096;

bool IsModeValue(int mode) {
  switch (mode) {
    case MODE_MPF:
    case MODE_MNI:
    case MODE_MO:
    case MODE_MBT:
    case MODE_MIT:
    case MODE_MIL:
    case MODE_CMBD:
    case MODE_MBD:
      return true;
  }
  return false;
}

// The controller bound to the live model (bound on first use).
FiscalDataController& LiveController() {
  if (g_FDController.GetFiscalDataModel() == nullptr) g_FDController.Init(nullptr);
  return g_FDController;
}

// The decimal number after the leading 'M' of a mode file name.
int ModeFileNumber(const char* name) {
  // Reading stops at the first character that is no digit, so "M0000012.MOD" gives 12 and a name
  // without digits gives 0. The limit of seven digits keeps the number far inside an int.
  int number = 0;
  for (int i = 1; i <= 7 && name[i] >= '0' && name[i] <= '9'; ++i) {
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

}  // namespace

int CountModeRegisters() { return LiveController().Mode_MFGetRegistersCount(); }

ModeManager::ModeManager() : m_Data(ModeManagerRecord()) {}

// The order matters: the controller is bound and LoadMF run first, because do_Load asks it for the
// register count. A record whose checksum holds is kept as it stands; otherwise the stores are
// read, and the defaults are set when they give nothing.
int ModeManager::do_Init() {
  if (hardware_there_is_fail()) return 0;
  g_FDController.Init(nullptr);
  if (g_FDController.CheckFDModelHash() == 1) m_IsFiscalDataOK = 1;
  g_FDController.LoadMF();
  if (do_IsValid() != 1) {
    int found = do_Load();
    if (found == 0 || g_FDController.Mode_MFGetRegistersCount() <= 0) do_SetDefaults();
  }
  if (g_FDController.Mode_MFGetRegistersCount() <= 0) do_Save(1, 1);
  // A matching checksum proves that the bytes agree, not that the mode is a known value. An
  // unknown mode is replaced from the stores; with no register to read it becomes MODE_MBD, which
  // SetMode does not leave again.
  if (!IsModeValue(m_Data.m_Mode)) {
    if (do_Load() == 0) SetMode(MODE_MBD);
  }
  // Beyond MPF and MNI, a model whose hash fails holds back the tick and the MIL, MIT and cause
  // requests until MODE_MSG_RECOVERY_END clears the flag.
  m_RecoveryBlocked = m_Data.m_Mode != MODE_MPF && m_Data.m_Mode != MODE_MNI &&
                      g_FDController.CheckFDModelHash() != 1;
  return 0;
}

int ModeManager::do_IsValid() { return ModeRecordChecksum(m_Data) == m_Data.m_Checksum ? 1 : 0; }

void ModeManager::do_SetDefaults() {
  CheckPowerFail();
  // PublishMode is called directly, since SetMode refuses MODE_MPF as a target.
  PublishMode(&m_Data, MODE_MPF);
  PublishCauses(&m_Data, MC_NO_SERIAL | MC_MPF_TAMPER_NOT_INITIALIZED | MC_RTC_NOT_INITIALIZED);
  PublishExtCauses(&m_Data, 0);
  m_Data.m_Forced = 0;
  m_Data.m_Retry_Event = 0;
  m_Data.m_Date_Event = 0;
  m_Data.m_Summer_Flag_Event = 0;
  m_Data.m_Timeout_MIL_MIT = 0;
  show_crypto = 0;
  do_Save(1, 1);
}

int ModeManager::do_Load() {
  MFMode reg;
  int r = ReadMode(&reg);
  if (r != 1) return r;
  int entering = 1;
  reg.GetMode(&entering, &m_Data);
  // The register's text reads a checksum of 2^31 or more back as
  // 2147483647 (and nearly every checksum is that large), so the stored
  // value cannot vouch for the record: the loaded record gets its own.
  m_Data.m_Checksum = ModeRecordChecksum(m_Data);
  // A last register marked as leaving means that the next mode wrote none: it was MO or MBT, which
  // write no entering register, or the power went in between. So MIL left is read as MO, and MPF
  // left as MNI; a result other than MO gets the entering register it lacks.
  if (entering == 0) {
    switch (m_Data.m_Mode) {
      case MODE_MNI: PublishMode(&m_Data, MODE_MIL); break;
      case MODE_MBD: PublishMode(&m_Data, MODE_MBD); break;
      case MODE_MPF: PublishMode(&m_Data, MODE_MNI); break;
      default: PublishMode(&m_Data, MODE_MO); break;
    }
    if (m_Data.m_Mode == MODE_MO) {
      do_Save(0, 0);
    } else {
      do_Save(1, 1);
    }
  }
  return r;
}

int ModeManager::do_Save(int savemode, int entering) {
  // A change of the record must end in do_Save: a stale checksum makes do_CheckMode reload the
  // record from the stores and lose the change. With savemode 0 the checksum is all that is
  // renewed.
  m_Data.m_Checksum = ModeRecordChecksum(m_Data);
  if (savemode == 1) {
    MFMode reg;
    reg.SetMode(entering, &m_Data);
    SaveMode(&reg);
  }
  return 0;
}

int ModeManager::SaveMode(MFMode* reg) {
  if (bSavingMode) return 0;
  bSavingMode = 1;
  ModeManagerDataStruct record;
  memset(&record, 0, sizeof(record));
  reg->GetMode(nullptr, &record);
  // The whole word is compared, so a store is left out when its own read or write error is the
  // sole extended cause; the register then goes to the other store. One store taking it is enough
  // for the answer 1.
  const uint32_t ext = record.m_ExtCauses;
  const bool to_journal = ext != EMC_CMBD_MFD_WRITE_ERROR && ext != EMC_CMBD_MFD_READ_ERROR;
  const bool to_fiscal_memory = ext != EMC_CMBD_MF_WRITE_ERROR && ext != EMC_CMBD_MF_READ_ERROR;
  int in_fiscal_memory = to_fiscal_memory ? LiveController().Mode_MFStore(reg) : 0;
  int in_journal = to_journal ? MFDStoreMode(reg) : 0;
  bSavingMode = 0;
  return in_fiscal_memory != 0 || in_journal != 0 ? 1 : 0;
}

int ModeManager::ReadMode(MFMode* reg) {
  FiscalDataController& controller = LiveController();
  int count = controller.Mode_MFGetRegistersCount();
  // Without a count nothing is read, not even the journal. With a count of 5 the newest register
  // has index 4.
  if (count <= 0) return 0;
  MFMode from_fiscal_memory;
  MFMode from_journal;
  bool in_fiscal_memory = controller.Mode_MFLoad(&from_fiscal_memory, count - 1) == 0;
  bool in_journal = MFDReadMode(&from_journal) == 1;
  if (in_fiscal_memory && in_journal) {
    // On equal times the fiscal memory's copy wins.
    if (from_journal.Get_timeStamp().timeStamp > from_fiscal_memory.Get_timeStamp().timeStamp) {
      *reg = from_journal;
    } else {
      *reg = from_fiscal_memory;
    }
  } else if (in_fiscal_memory) {
    *reg = from_fiscal_memory;
  } else if (in_journal) {
    *reg = from_journal;
  } else {
    return 0;
  }
  return 1;
}

void ModeManager::FindLastModeMFD(char* a_strModeName, int a_iModeNameSize) {
  if (a_strModeName == nullptr || a_iModeNameSize <= 0) return;
  memset(a_strModeName, 0, static_cast<size_t>(a_iModeNameSize));
  FS_DIR* dir = fatfs_OpenDir(kModeFolder);
  if (dir == nullptr) {
    fatfs_MkDir(kModeFolder);
  } else {
    fatfs_CloseDir(dir);
  }
  FS_FIND_DATA find;
  memset(&find, 0, sizeof(find));
  char first[sizeof(find.m_FileName)] = {};
  if (fatfs_FindFirstFile(&find, kModeFolder, first, sizeof(first)) != 0) return;
  do {
    if (strcmp(find.m_FileName, ".") != 0 && strcmp(find.m_FileName, "..") != 0) {
      // Each entry replaces the one before, so the name left is the last one the directory lists;
      // the numbers are not compared. An empty name tells the callers that there is no file.
      snprintf(a_strModeName, static_cast<size_t>(a_iModeNameSize), "%s", find.m_FileName);
    }
  } while (fatfs_FindNextFile(&find) != 0);
  fatfs_FindClose(&find);
}

int ModeManager::MFDStoreMode(MFMode* reg) {
  char name[kModeNameSize];
  FindLastModeMFD(name, sizeof(name));
  char path[kModePathSize];
  if (name[0] == 'M') {
    // After "M0000012.MOD" comes "M0000013.MOD".
    snprintf(path, sizeof(path), "%s/M%07d.MOD", kModeFolder, ModeFileNumber(name) + 1);
  } else {
    snprintf(path, sizeof(path), "%s/%s", kModeFolder, kFirstModeFile);
  }
  CheckPowerFail("MFDStoreMode");
  MFDService volume;
  int handle = volume.mfdOpen(path, "w");
  if (handle == 0) return 0;
  ComponentLogger record;
  reg->GetDataToSave(&record);
  // The text stays with the record, so record.Free() must come after the write.
  PRN_BUFFER* text = record.GetComponentBuffer();
  int length = text != nullptr ? static_cast<int>(text->m_Length) : 0;
  if (text == nullptr || volume.mfdWrite(handle, path, text->m_Data, length) != length) {
    volume.mfdClose(handle);
    record.Free();
    return 0;
  }
  record.Free();
  return volume.mfdClose(handle) == 0 ? 1 : 0;
}

int ModeManager::MFDReadMode(MFMode* reg) {
  char name[kModeNameSize];
  FindLastModeMFD(name, sizeof(name));
  if (name[0] != 'M') return 0;
  char path[sizeof(kModeFolder) + kModeNameSize + 1];
  snprintf(path, sizeof(path), "%s\\%s", kModeFolder, name);
  MFDService volume;
  int handle = volume.mfdOpen(path, "r");
  if (handle == 0) return 0;
  int size = volume.mfdGetFileSize(handle);
  if (size <= 0 || size > kModeFileMaxSize) {
    volume.mfdClose(handle);
    return 0;
  }
  PRN_BUFFER* buffer = AllocatePrnBuffer(static_cast<unsigned>(size));
  if (buffer == nullptr) {
    volume.mfdClose(handle);
    return 0;
  }
  int got = volume.mfdRead(handle, buffer->m_Data, size);
  volume.mfdClose(handle);
  if (got <= 0) {
    ReleasePrnBuffer(buffer);
    return 0;
  }
  // A short read is accepted, so the length is what arrived, not the file's size.
  buffer->m_Length = static_cast<uint32_t>(got);
  ComponentLogger record;
  // From here record.Free() lets the buffer go, where the earlier exits call ReleasePrnBuffer.
  record.SetComponentBuffer(buffer);
  reg->GetDataToRead(&record);
  record.Free();
  return 1;
}

// Answers the mode held afterwards, which may not be the one asked for: MBD is not left, MPF is
// not entered, and MNI is reached from MPF alone. SetMode(MODE_MO) in MBD thus returns MODE_MBD.
unsigned ModeManager::SetMode(EFiscalMode newMode) {
  const EFiscalMode old = m_Data.m_Mode;
  if (newMode != old && old != MODE_MBD && newMode != MODE_MPF &&
      (newMode != MODE_MNI || old == MODE_MPF)) {
    // The leaving register must be written before PublishMode, because do_Save takes the mode from
    // the record. Going from MIL to MO leaves MIL, marked as leaving, as the last register, and
    // do_Load turns that back into MO.
    if (old == MODE_MIT || old == MODE_MIL || old == MODE_MNI || old == MODE_MPF) do_Save(1, 0);
    PublishMode(&m_Data, newMode);
    if (newMode == MODE_MO || newMode == MODE_MBT) {
      do_Save(0, 0);
    } else {
      do_Save(1, 1);
    }
  }
  return static_cast<unsigned>(m_Data.m_Mode);
}
