#include "storage/mf_manager.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "foundation/c_conversions.h"
#include "foundation/compression.h"
#include "modes/mode_requests.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/firmware_services.h"

namespace {

// Open flags of the store: read an existing file, probe for an existing one,
// create a new one.
const int kOpenRead = 1;
const int kOpenExisting = 3;
const int kOpenCreate = 7;
const int kFileMode = 0600;
// Register file names must fit the file system's 31-character names.
const size_t kMaxFileName = 31;
// Smallest compression buffer of a write.
const uint32_t kMinCompressBuffer = 512;

void PauseBetweenTries() {
  std::this_thread::sleep_for(std::chrono::milliseconds(MF_RETRY_PAUSE_MS));
}

// Inflates `size` bytes of `data` into a fresh buffer whose m_Length is the
// text length. A text that fills the buffer is inflated again into a larger
// one, so that no register text is cut. Null when the data does not
// inflate or memory runs out.
PRN_BUFFER* InflateRegisterText(const char* data, uint32_t size) {
  uint32_t capacity = MF_DECOMPRESS_BUFFER_SIZE;
  for (;;) {
    PRN_BUFFER* text = AllocatePrnBuffer(capacity);
    if (text == nullptr) return nullptr;
    int produced = zlib_decompress(reinterpret_cast<const unsigned char*>(data), size,
                                   reinterpret_cast<unsigned char*>(text->m_Data), capacity);
    if (produced < 0) {
      ReleasePrnBuffer(text);
      return nullptr;
    }
    if (static_cast<uint32_t>(produced) < capacity || capacity >= MF_MAX_REGISTER_TEXT) {
      text->m_Length = static_cast<uint32_t>(produced);
      return text;
    }
    ReleasePrnBuffer(text);
    capacity *= 2;
  }
}

// True when both places of the kind in a register text (the record
// identifier and header field 11) name `type`.
bool TextIsOfKind(ComponentLogger* record, int type) {
  if (record->GetID() != type) return false;
  char expected[16];
  snprintf(expected, sizeof(expected), "%d", type);
  char field[16];
  record->GetTextField(field, sizeof(field), MF_REGISTER_HEADER_FIELDS - 1);
  return strcmp(field, expected) == 0;
}

}  // namespace

CMutex MFMutex;

void MFReports::Add(Event event) {
  // A full list keeps its first events; LoadFolders adds at most one per
  // folder.
  if (m_Count < kCapacity) m_Events[m_Count++] = event;
}

void MFReports::Tell() const {
  const uint32_t read_errors = EMC_CMBD_MF_READ_ERROR | EMC_CMBD_MF_DECOMPRESS_ERROR;
  const uint32_t write_errors = EMC_CMBD_MF_OPEN_FILE_ERROR | EMC_CMBD_MF_WRITE_ERROR;
  for (int i = 0; i < m_Count; ++i) {
    switch (m_Events[i]) {
      case kReadFailed: SetMFReadError(EMC_CMBD_MF_READ_ERROR); break;
      case kInflateFailed:
        if (GetFiscalMode() != MODE_CMBD) SetMFReadError(EMC_CMBD_MF_DECOMPRESS_ERROR);
        break;
      case kRead:
        if ((GetFlagFiscalMode() & MC_MBD_MF_MFD_READ_ERROR) != 0 &&
            (GetExtendedFlagFiscalMode() & read_errors) != 0) {
          ClearMfReadError();
        }
        break;
      case kNoRoom:
      case kWriteFailed: SetMFWriteError(EMC_CMBD_MF_WRITE_ERROR); break;
      case kCreateFailed: SetMFWriteError(EMC_CMBD_MF_OPEN_FILE_ERROR); break;
      case kWritten:
        if ((GetFlagFiscalMode() & MC_MBD_MF_MFD_WRITE_ERROR) != 0 &&
            (GetExtendedFlagFiscalMode() & write_errors) != 0) {
          ClearMfWriteError();
        }
        break;
    }
  }
}

MFFile::MFFile() : m_FileModDate(), m_Size(0) {
  memset(m_strName, 0, sizeof(m_strName));
  memset(&m_Stat, 0, sizeof(m_Stat));
}

bool MFFile::BuildName(const char* path, int index) {
  if (path == nullptr || index < 0) return false;
  int len = snprintf(m_strName, sizeof(m_strName), "%s/%04d", path, index);
  if (len < 0 || static_cast<size_t>(len) > kMaxFileName) {
    m_strName[0] = '\0';
    return false;
  }
  return true;
}

int MFFile::GetFileSize(const char* path, int index) {
  if (!BuildName(path, index)) return -1;
  memset(&m_Stat, 0, sizeof(m_Stat));
  if (mffs_stat(m_strName, &m_Stat) < 0) return -1;
  if (m_Stat.st_size > 0x7FFFFFFFu) return -1;
  return static_cast<int>(m_Stat.st_size);
}

int MFFile::Read(const char* path, int index, MFRegister* MFReg, MFReports* reports) {
  if (MFReg == nullptr || !BuildName(path, index)) return 1;
  int fd = mffs_open(m_strName, kOpenRead, kFileMode);
  if (fd < 0) return 1;

  int size = GetFileSize(path, index);
  if (size <= 0) {
    mffs_close(fd);
    return size < 0 ? 1 : 2;
  }
  PRN_BUFFER* file = AllocatePrnBuffer(static_cast<unsigned>(size) + 1);
  if (file == nullptr) {
    mffs_close(fd);
    return 1;
  }
  int got = -1;
  for (int attempt = 0; attempt < MF_IO_TRIES && got < 0; ++attempt) {
    if (attempt > 0) mffs_lseek(fd, 0, MFFS_SEEK_SET);
    got = mffs_read(fd, file->m_Data, static_cast<uint32_t>(size));
  }
  mffs_close(fd);
  if (got < 0) {
    reports->Add(MFReports::kReadFailed);
    ReleasePrnBuffer(file);
    return 1;
  }

  // Only the bytes actually read are inflated.
  PRN_BUFFER* text = InflateRegisterText(file->m_Data, static_cast<uint32_t>(got));
  ReleasePrnBuffer(file);
  if (text == nullptr) {
    reports->Add(MFReports::kInflateFailed);
    return 1;
  }
  ComponentLogger record;
  record.SetComponentBuffer(text);
  // A text of another kind is not this register.
  if (!TextIsOfKind(&record, MFReg->Get_Type())) {
    record.Free();
    return 1;
  }
  MFReg->GetDataToRead(&record);
  record.Free();
  reports->Add(MFReports::kRead);
  return 0;
}

int MFFile::Write(const char* path, int index, MFRegister* MFReg, RtcAbsoluteTime at,
                  MFReports* reports) {
  if (gbMBD_mode.load(std::memory_order_relaxed) == 1 || MFReg == nullptr) return 0;
  MFReg->Set_RegIndex(index);
  if (at.Seconds() == 0) at.GetCurrentDateTime();
  MFReg->Set_timeStamp(at, at.GetHorarioVerao());
  if (!BuildName(path, MFReg->Get_RegIndex())) return 0;

  ComponentLogger record;
  MFReg->GetDataToSave(&record);
  PRN_BUFFER* text = record.GetComponentBuffer();
  if (text == nullptr) return 0;
  uint32_t length = text->m_Length;
  // Room for the stream of a text that does not compress.
  uint32_t capacity = length + length / 256 + 64;
  if (capacity < kMinCompressBuffer) capacity = kMinCompressBuffer;
  PRN_BUFFER* packed = AllocatePrnBuffer(capacity);
  if (packed == nullptr) {
    record.Free();
    return 0;
  }
  int packed_size = zlib_compress(reinterpret_cast<const unsigned char*>(text->m_Data), length,
                                  reinterpret_cast<unsigned char*>(packed->m_Data), capacity);
  record.Free();
  if (packed_size <= 0) {
    ReleasePrnBuffer(packed);
    return 0;
  }

  // A register is never overwritten.
  int existing = mffs_open(m_strName, kOpenExisting, kFileMode);
  if (existing >= 0) {
    mffs_close(existing);
    ReleasePrnBuffer(packed);
    return 0;
  }
  if (mffs_freespace(m_strName) <= static_cast<int64_t>(packed_size)) {
    reports->Add(MFReports::kNoRoom);
    ReleasePrnBuffer(packed);
    return 0;
  }

  int fd = -1;
  for (int attempt = 0; attempt < MF_IO_TRIES && fd < 0; ++attempt) {
    CheckPowerFail("Write");
    fd = mffs_open(m_strName, kOpenCreate, kFileMode);
    if (fd < 0) PauseBetweenTries();
  }
  if (fd < 0) {
    reports->Add(MFReports::kCreateFailed);
    ReleasePrnBuffer(packed);
    return 0;
  }
  bool written = false;
  for (int attempt = 0; attempt < MF_IO_TRIES && !written; ++attempt) {
    CheckPowerFail("Write");
    // A try that wrote part of the text is redone from the start, so the
    // file holds exactly one copy.
    if (attempt > 0) mffs_lseek(fd, 0, MFFS_SEEK_SET);
    written = mffs_write(fd, packed->m_Data, static_cast<uint32_t>(packed_size)) == packed_size;
    if (!written) PauseBetweenTries();
  }
  int closed = mffs_close(fd);
  ReleasePrnBuffer(packed);
  if (closed == 0 && written) {
    reports->Add(MFReports::kWritten);
    return 1;
  }
  reports->Add(MFReports::kWriteFailed);
  return 0;
}

MFFolder::MFFolder() : m_iFileQuantity(0) { memset(m_strPath, 0, sizeof(m_strPath)); }

void MFFolder::SetPath(const char* path) {
  memset(m_strPath, 0, sizeof(m_strPath));
  if (path == nullptr) return;
  size_t len = strnlen(path, sizeof(m_strPath) - 1);
  memcpy(m_strPath, path, len);
}

int MFFolder::GetFilesCount() {
  char name[1024];
  memset(name, 0, sizeof(name));
  int len = mffs_get_last_file(m_strPath, name, static_cast<int>(sizeof(name)));
  if (len < 4) return 0;
  size_t end = strnlen(name, sizeof(name));
  if (static_cast<size_t>(len) < end) end = static_cast<size_t>(len);
  if (end < 4) return 0;
  return velqara::Atoi32(name + end - 4) + 1;
}

int MFFolder::LoadFiles(MFReports* reports) {
  m_iFileQuantity = GetFilesCount();
  if (m_iFileQuantity == 0) return 1;
  if (m_File.Read(m_strPath, m_iFileQuantity - 1, &m_File.m_MFReg, reports) == 1) return 0;
  m_DataLast = m_File.m_MFReg.Get_timeStamp();
  return 1;
}

MFManager::MFManager() : m_Init(0), m_Mounted(false) {
  // The folders know their paths from the start, so that counting and
  // reading work whether or not LoadFolders ran.
  for (int type = 0; type < MF_REGISTER_TYPE_COUNT; ++type) {
    m_Folder[type].SetPath(MFFolderPath[type]);
    m_Folder[type].m_File.m_MFReg.Set_Type(static_cast<MFRegisterType>(type));
  }
}

// No lock: nobody else uses a manager being destroyed, and the process-wide
// one goes at exit, after the lock itself may have gone.
MFManager::~MFManager() NO_THREAD_SAFETY_ANALYSIS {
  if (m_Mounted) mffs_stop();
}

int MFManager::MFLoadFromFile(const char* strMfFileName) {
  MFFS_CONFIG config;
  memset(&config, 0, sizeof(config));
  if (strMfFileName == nullptr || strlen(strMfFileName) >= sizeof(config.m_FlashDevice)) {
    return -22;
  }
  strcpy(config.m_FlashDevice, strMfFileName);
  config.m_MaxRootFiles = MF_MAX_ROOT_FILES;
  config.m_MaxReservedSpace = 0;
  config.m_MaxFileSize = 0;
  MFLock lock;
  int result = mffs_start(config);
  if (result == 0) m_Mounted = true;
  return result;
}

int MFManager::MFFree() {
  MFLock lock;
  m_Mounted = false;
  return mffs_stop();
}

int MFManager::GetInit() {
  MFLock lock;
  return m_Init;
}

void MFManager::SetInit(int init) {
  MFLock lock;
  m_Init = init;
}

namespace {

// The volume's folders are the prefixes of its file names: making one
// changes nothing and always succeeds, so a folder is made without first
// listing it (a listing walks every entry of the volume).
bool MakeFolder(const char* path) { return mffs_mkdir(path, 0) >= 0; }

}  // namespace

int MFManager::CreateFolder(const char* m_strPath) {
  MFLock lock;
  return MakeFolder(m_strPath) ? 1 : 0;
}

int MFManager::LoadFolders() {
  MFReports reports;
  int result;
  {
    MFLock lock;
    result = LoadFoldersLocked(&reports);
  }
  reports.Tell();
  return result;
}

int MFManager::LoadFoldersLocked(MFReports* reports) {
  m_Init = 1;
  if (!MakeFolder("/flash/cfg")) return 0;
  for (int type = 0; type < MF_REGISTER_TYPE_COUNT; ++type) {
    MFFolder& folder = m_Folder[type];
    folder.SetPath(MFFolderPath[type]);
    if (!MakeFolder(folder.m_strPath)) return 0;
    folder.m_File.m_MFReg.Set_Type(static_cast<MFRegisterType>(type));
    folder.LoadFiles(reports);
  }
  return 1;
}

int MFManager::RunLocked(RegisterStep step, MFRegister* MFReg) {
  MFReports reports;
  int result;
  {
    MFLock lock;
    result = (this->*step)(MFReg, &reports);
  }
  reports.Tell();
  return result;
}

int MFManager::MFRead(MFRegister* MFReg) { return RunLocked(&MFManager::ReadLocked, MFReg); }

int MFManager::ReadLocked(MFRegister* MFReg, MFReports* reports) {
  if (MFReg == nullptr || MFReg->Get_RegIndex() < 0) return 1;
  int type = MFReg->Get_Type();
  if (!MFRegisterTypeIsValid(type)) return 1;
  MFFolder& folder = m_Folder[type];
  return folder.m_File.Read(folder.m_strPath, MFReg->Get_RegIndex(), MFReg, reports);
}

int MFManager::MFWrite(MFRegister* MFReg, RtcAbsoluteTime at) {
  MFReports reports;
  int result;
  {
    MFLock lock;
    result = WriteLocked(MFReg, at, &reports);
  }
  reports.Tell();
  return result;
}

int MFManager::WriteLocked(MFRegister* MFReg, RtcAbsoluteTime at, MFReports* reports) {
  if (MFReg == nullptr) return 0;
  int type = MFReg->Get_Type();
  if (!MFRegisterTypeIsValid(type)) return 0;
  MFFolder& folder = m_Folder[type];
  if (folder.GetFilesCount() < 0) return 0;
  int result =
      folder.m_File.Write(folder.m_strPath, folder.m_iFileQuantity, MFReg, at, reports);
  if (result == 1) folder.m_iFileQuantity++;
  return result;
}

int MFManager::GetFolderInfo(MFRegisterType RegType) {
  if (!MFRegisterTypeIsValid(RegType)) return 0;
  MFLock lock;
  return m_Folder[RegType].GetFilesCount();
}
