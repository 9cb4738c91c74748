#include "journal_volume/logger.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "foundation/compression.h"
#include "foundation/rtc_time.h"
#include "journal/journal_record.h"
#include "journal_volume/journal_search_rules.h"
#include "journal_volume/mfd_search.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/hardware.h"  // Time2Cal
#include "platform/devices/prn_buffer.h"
#include "platform/os/nonvolatile_section.h"
#include "platform/services/firmware_services.h"  // CheckPowerFail
#include "storage/logger_service.h"  // EMfdErrorCause

using namespace velqara;

namespace {

const int kNothingWritten = -1;
const int kNotFound = -2;
const int kHeaderNotWritten = -5;
const int kNoPath = -6;
const int kWrongBytes = -LOGGER_WRONG_NR_OF_BYTES_LOGGED;
const int kPathNotBuilt = -11;
const int kNoBuffer = -12;
const int kNothingToRecover = -19;
const int kDirNotCreated = -20;
const int kInvalid = -22;

const int kDirectoryTries = 5;
const int kFirstRecordProbe = 12;  // bytes read after the header at recovery
const int kDirectorySize = 16;

// The defragmentation of the journal volume: one step, or four passes of up
// to 15 calls each.
const uint32_t kSyncStepFreeBlock = 10;
const uint32_t kSyncStepBlocks = 5;
const uint32_t kSyncStepBusyPages = 30;
const uint32_t kSyncPassFreeBlock = 390;
const int kSyncPassCalls = 15;
struct SyncPass {
  uint32_t blocks;
  uint32_t busy_pages;
};
const SyncPass kSyncPasses[] = {{10, 15}, {4, 30}, {4, 60}, {2, 127}};

// A print buffer given back at the end of the scope.
class ScopedBuffer {
 public:
  explicit ScopedBuffer(uint32_t size) : buffer_(AllocatePrnBuffer(size)) {}
  ~ScopedBuffer() { ReleasePrnBuffer(buffer_); }
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;
  bool ok() const { return buffer_ != nullptr; }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(buffer_->m_Data); }

 private:
  PRN_BUFFER* buffer_;
};

// The writer's last volume write: which file (a digest of its path), where
// it began and how many bytes it was. Kept across a power cut, it tells the
// re-open the record that the cut tore (the last write, ending past the
// file's end) from a record damaged otherwise. Sealed last: a mark whose
// seal does not hold names no write.
struct WriteInFlight {
  uint32_t path;
  int32_t offset;
  int32_t length;
  uint32_t seal;
};
VELQARA_NONVOLATILE WriteInFlight write_in_flight = {0, 0, 0, 0};

uint32_t PathDigest(const char* path) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(path),
                                     static_cast<uInt>(strlen(path))));
}

// Never 0, so that a zeroed mark does not seal itself.
uint32_t SealOf(const WriteInFlight& mark) {
  const int32_t words[3] = {static_cast<int32_t>(mark.path), mark.offset,
                            mark.length};
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(words),
                                     sizeof(words))) |
         1u;
}

void MarkWrite(const char* path, int offset, uint32_t length) {
  WriteInFlight mark = {PathDigest(path), offset, static_cast<int32_t>(length),
                        0};
  mark.seal = SealOf(mark);
  // The order the re-open relies on, each step kept apart by a barrier (a
  // cut may fall between any two): the old seal broken, then the write's
  // place, then its seal, and all of it before the volume write starts. A
  // seal written early would seal a half-written place; a mark left for
  // after the volume write would leave the record that write tears
  // unnamed, read as damage.
  write_in_flight.seal = 0;
  NonVolatileWriteBarrier();
  write_in_flight.path = mark.path;
  write_in_flight.offset = mark.offset;
  write_in_flight.length = mark.length;
  NonVolatileWriteBarrier();
  write_in_flight.seal = mark.seal;
  NonVolatileWriteBarrier();
}

// The bytes of `path` from `at` to its end (`size`) are what is left of the
// writer's last write, which a cut ended before its last byte.
bool TornByTheCut(const char* path, int at, int size) {
  const WriteInFlight mark = write_in_flight;
  return mark.seal == SealOf(mark) && mark.path == PathDigest(path) &&
         mark.offset == at &&
         static_cast<int64_t>(at) + mark.length > static_cast<int64_t>(size);
}

// The records of a journal file behind a read handle, for the re-open's
// walk: its bytes from `start` on, counted as they are read.
class VolumeRecords : public JournalByteSource {
 public:
  VolumeRecords(MFDService* mfd, int handle, int start)
      : mfd_(mfd), handle_(handle), position_(start) {}
  int Read(uint8_t* buffer, uint32_t n) override {
    if (n == 0) return 0;
    const int got = mfd_->mfdRead(handle_, buffer, static_cast<int>(n));
    if (got > 0) position_ += got;
    return got;
  }
  int position() const { return position_; }

 private:
  MFDService* mfd_;
  int handle_;
  int position_;
};

bool EndsWith(const char* text, const char* tail) {
  size_t n = strlen(text), m = strlen(tail);
  return n >= m && memcmp(text + n - m, tail, m) == 0;
}

// Copies a text that fits (with its terminator) in size bytes; false, with
// nothing copied, when it does not.
bool CopyPath(char* out, size_t size, const char* text) {
  if (text == nullptr || strlen(text) >= size) return false;
  memcpy(out, text, strlen(text) + 1);
  return true;
}

uint32_t HeaderLength(int count) {
  return static_cast<uint32_t>(count) * kHeaderElementSize + kHeaderOverhead;
}

bool ValidHeaderArguments(FileHeader* header, int crz, int count) {
  return header != nullptr && crz >= 0 && count >= 0 &&
         static_cast<uint32_t>(count) <= header->Count();
}

// Makes a directory: up to five tries of creating it and checking that it
// opens.
int MakeDirectory(const char* dir) {
  for (int attempt = 0; attempt < kDirectoryTries; ++attempt) {
    Logger::VyrCreateDir(dir);
    if (Logger::CheckDirCreation(dir) == 1) return 0;
  }
  return kDirNotCreated;
}

}  // namespace

Logger::Logger()
    : m_oLogFile(0),
      m_bFDLogged(0),
      m_iCRZ(-1),
      m_iLoggerStatus(LOGGER_NOT_INITIALISED) {
  memset(m_strFilePath, 0, sizeof(m_strFilePath));
  memset(m_strCurrentDir, 0, sizeof(m_strCurrentDir));
}

Logger::~Logger() {
  m_iCRZ = -1;
  memset(m_strFilePath, 0, sizeof(m_strFilePath));
  m_oLogFile = 0;
  m_iLoggerStatus = LOGGER_NOT_INITIALISED;
}

void Logger::ForgetOpenFile() {
  m_oLogFile = 0;
  memset(m_strFilePath, 0, sizeof(m_strFilePath));
  m_iCRZ = -1;
  m_bFDLogged = 0;
}

// ---------------------------------------------------------------------------
// Power-failure recovery

int Logger::Init() {
  bool header_cut = false;
  const int taken = Recover(false, &header_cut);
  // A header that a cut left short: the file was let go and is written anew
  // when the period's file is created, so the start-up goes on as with no
  // file open (an error here would keep the printer from starting at all).
  return header_cut ? 0 : taken;
}

int Logger::RecoverLoggerFromBkp() {
  m_iCRZ = -1;
  memset(m_strFilePath, 0, sizeof(m_strFilePath));
  m_oLogFile = 0;
  int moved = Recover(true);
  if (m_oLogFile == 0 || moved != 0) return moved;
  return m_oLogFile;
}

int Logger::Recover(bool from_backup, bool* header_cut) {
  // A read error held over the file taken up before ends with it.
  HoldJournalReadError(false);
  char path[kMfdPathSize];
  memset(path, 0, sizeof(path));
  int handle = from_backup ? m_oMFDService.mfdRecoverMFDFileFromBkp(path)
                           : m_oMFDService.mfdRecoverMFDFileFromMemory(path);
  if (handle < 0) return handle;
  if (handle == 0) {
    m_iLoggerStatus = LOGGER_NO_FILE;
    return 0;
  }
  m_oLogFile = handle;
  path[sizeof(path) - 1] = '\0';
  memcpy(m_strFilePath, path, sizeof(m_strFilePath));
  if (m_strFilePath[0] == '\0') return kNothingToRecover;
  return TakeUpOpenFile(header_cut);
}

int Logger::TakeUpOpenFile(bool* header_cut) {
  MFDService& mfd = m_oMFDService;
  int reader = mfd.mfdOpen(m_strFilePath, "r");
  FileHeader header;
  int read = reader != 0 ? ReadJournalFileHeader(&mfd, reader, &header)
                         : kNotFound;
  if (read != 0) {
    // A header cut at its creation: the file is let go, and creating it
    // again writes it anew.
    if (reader != 0) mfd.mfdClose(reader);
    mfd.mfdClose(m_oLogFile);
    ForgetOpenFile();
    if (header_cut != nullptr) *header_cut = true;
    return read;
  }
  FileHeaderElement* crz = header.GetFromType(hCRZ);
  m_iCRZ = crz != nullptr ? static_cast<int>(crz->m_oHeaderInfoValue) : -1;
  int header_end = mfd.mfdGetFilePosition(reader);
  int size = mfd.mfdGetFileSize(reader);

  int type = velqara::DetectLogExtensiontype(m_strFilePath);
  bool snapshot_first = false;
  if (type == REC_FILE) {
    m_iLoggerStatus = LOGGER_RECOVERY_FILE;
    m_bFDLogged = 1;
  } else if (type == REZ_FILE || type == FD_REC_FILE) {
    uint8_t first[kFirstRecordProbe];
    memset(first, 0, sizeof(first));
    if (mfd.mfdRead(reader, first, kFirstRecordProbe) < 0) {
      mfd.mfdClose(reader);
      return HoldReadError();
    }
    snapshot_first = first[0] == FISCAL_DATA || first[0] == FISCAL_DATA_ZLIB;
  } else {
    mfd.mfdClose(reader);
    mfd.mfdClose(m_oLogFile);
    ForgetOpenFile();
    m_iLoggerStatus = LOGGER_NO_FILE;
    return kNothingToRecover;
  }

  // Every record stays; only a record torn by the power cut, the last write
  // at the file's end, is cut off, so that the next one follows the last
  // whole one. A damaged record keeps the file as it is and is a read error.
  int end = EndOfWholeRecords(reader, header_end, size);
  mfd.mfdClose(reader);
  if (end < 0) return HoldReadError();
  if (end < size && mfd.mfdSetFilePosition(m_oLogFile, end, 0) == 0) {
    mfd.mfdSetEndOfFile(m_oLogFile);
  }
  if (type != REC_FILE) {
    // A torn snapshot counts as missing.
    bool whole = snapshot_first && end != header_end;
    m_iLoggerStatus = whole ? LOGGER_READY : LOGGER_SNAPSHOT_MISSING;
    m_bFDLogged = whole ? 1 : 0;
  }
  HoldJournalReadError(false);
  return mfd.mfdSetAbsFilePosition(m_oLogFile,
                                   mfd.mfdGetAbsFileSize(m_oLogFile), 0);
}

int Logger::HoldReadError() {
  MFDService& mfd = m_oMFDService;
  m_iLoggerStatus = LOGGER_UNREADABLE;
  m_bFDLogged = 0;
  HoldJournalReadError(true);
  // Nothing is cut, but anything appended still goes to the end.
  if (m_oLogFile != 0) {
    mfd.mfdSetAbsFilePosition(m_oLogFile, mfd.mfdGetAbsFileSize(m_oLogFile),
                              0);
  }
  return 0;
}

int Logger::MarkJournalLost() { return HoldReadError(); }

int Logger::EndOfWholeRecords(int reader, int start, int size) {
  if (m_oMFDService.mfdSetFilePosition(reader, start, 0) != 0) return -1;
  VolumeRecords source(&m_oMFDService, reader, start);
  JournalRecordReader records;
  // The writer's records carry two-byte lengths only.
  records.SetLongForm(false);
  for (;;) {
    const int at = source.position();
    JournalRecord record;
    const int result = records.ReadNext(&source, &record);
    if (result == kNoMoreRecords) return at;
    if (result == kRecordRead) continue;
    const int damage = records.LastDamage();
    const bool cut_short =
        damage == kDamageHeadCut || damage == kDamagePayloadCut;
    return cut_short && TornByTheCut(m_strFilePath, at, size) ? at : -1;
  }
}

// ---------------------------------------------------------------------------
// Files

int Logger::CreateFile(const char* path, FileHeader* header, int count) {
  MFDService& mfd = m_oMFDService;
  // A journal file is never emptied: one that holds a whole header stays.
  int existing = mfd.mfdOpen(path, "r");
  if (existing != 0) {
    int size = mfd.mfdGetFileSize(existing);
    mfd.mfdClose(existing);
    if (size >= static_cast<int>(HeaderLength(count))) return kNotFound;
  }
  int handle = mfd.mfdOpen(path, "w");
  if (handle == 0) return kNotFound;
  // The file is on the volume, still empty: a cut here leaves it so.
  CheckPowerFail("CreateLogFile");
  m_oLogFile = handle;
  CopyPath(m_strFilePath, sizeof(m_strFilePath), path);
  if (WriteHeader(header, count) <= 0) {
    mfd.mfdClose(handle);
    ForgetOpenFile();
    return kHeaderNotWritten;
  }
  return 0;
}

bool Logger::FindHeaderlessFile(int crz, int count, char* path, int size) {
  // A cut between the file's creation and its header (before the file was
  // even known as open) leaves it the newest file of the volume: no file is
  // made after it until this one.
  char last[m_iFilePathSize];
  memset(last, 0, sizeof(last));
  if (MfdSearchServices::findLastFile(kJournalVolume, last, sizeof(last), 0) != 0) {
    return false;
  }
  last[sizeof(last) - 1] = '\0';
  // Its name: day, month, the CRZ (at least four digits), ".REZ".
  const char* leaf = last;
  for (const char* c = last; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') leaf = c + 1;
  }
  char own[24];
  snprintf(own, sizeof(own), "%.4d", crz);
  const size_t n = strlen(leaf), m = strlen(own);
  const size_t extension = sizeof(kRezExtension) - 1;
  if (n != 4 + m + extension || memcmp(leaf + 4, own, m) != 0 ||
      !(EndsWith(leaf, kRezExtension) || EndsWith(leaf, ".rez"))) {
    return false;
  }
  int handle = m_oMFDService.mfdOpen(last, "r");
  if (handle == 0) return false;
  const int bytes = m_oMFDService.mfdGetFileSize(handle);
  m_oMFDService.mfdClose(handle);
  if (bytes < 0 || static_cast<uint32_t>(bytes) >= HeaderLength(count)) return false;
  return CopyPath(path, static_cast<size_t>(size), last);
}

int Logger::CreateLogFile(TIME* openTime, int crz, FileHeader* header,
                          int count) {
  if (m_oLogFile != 0) return 0;
  if (!ValidHeaderArguments(header, crz, count)) return kInvalid;
  char path[m_iFilePathSize];
  if (!FindHeaderlessFile(crz, count, path, sizeof(path)) &&
      BuildFilePath(openTime, crz, path, sizeof(path), 1) != 0) {
    return kPathNotBuilt;
  }
  int created = CreateFile(path, header, count);
  if (created != 0) return created;
  m_iCRZ = crz;
  m_iLoggerStatus = LOGGER_SNAPSHOT_MISSING;
  m_bFDLogged = 0;
  HoldJournalReadError(false);
  return 0;
}

int Logger::CreateRecoverLogFile(int crz, FileHeader* header, int count,
                                 int type, const char* currentName) {
  if (!ValidHeaderArguments(header, crz, count)) return kInvalid;
  char path[m_iFilePathSize];
  if (BuildRecoverFilePath(path, sizeof(path), type, currentName) != 0) {
    return kPathNotBuilt;
  }
  // The caller closes the current file first; one still open is closed here
  // rather than lost.
  if (m_oLogFile != 0) CloseLogFile();
  int created = CreateFile(path, header, count);
  if (created != 0) return created;
  m_iCRZ = crz;
  m_iLoggerStatus = LOGGER_SNAPSHOT_MISSING;
  m_bFDLogged = 1;
  HoldJournalReadError(false);
  return 0;
}

int Logger::CloseLogFile() {
  if (m_oLogFile == 0) return 0;
  int closed = m_oMFDService.mfdClose(m_oLogFile);
  ForgetOpenFile();
  m_iLoggerStatus = LOGGER_NO_FILE;
  return closed;
}

int Logger::IsLoggerReady() {
  if (m_iLoggerStatus == LOGGER_UNREADABLE) return LOGGER_UNREADABLE;
  if (m_oLogFile == 0) return LOGGER_NO_FILE;
  if (m_bFDLogged != 1) return LOGGER_SNAPSHOT_MISSING;
  bool rec = EndsWith(m_strFilePath, kRecExtension) ||
             EndsWith(m_strFilePath, ".rec");
  m_iLoggerStatus = rec ? LOGGER_RECOVERY_FILE : LOGGER_READY;
  return m_iLoggerStatus;
}

// ---------------------------------------------------------------------------
// Writing

int Logger::WriteWhole(const uint8_t* bytes, uint32_t n) {
  if (m_oLogFile == 0) return kNothingWritten;
  MFDService& mfd = m_oMFDService;
  int start = mfd.mfdGetFilePosition(m_oLogFile);
  MarkWrite(m_strFilePath, start, n);
  int written = mfd.mfdWrite(m_oLogFile, m_strFilePath, bytes,
                             static_cast<int>(n));
  if (written == static_cast<int>(n)) return written;
  if (written <= 0) return kNothingWritten;
  // Written short: what went out is cut off again.
  if (start >= 0 && mfd.mfdSetFilePosition(m_oLogFile, start, 0) == 0) {
    mfd.mfdSetEndOfFile(m_oLogFile);
  }
  return kWrongBytes;
}

int Logger::WriteHeader(FileHeader* header, int count) {
  uint32_t length = HeaderLength(count);
  ScopedBuffer bytes(length);
  if (!bytes.ok()) return kHeaderNotWritten;
  if (WriteFileHeaderBytes(*header, static_cast<uint32_t>(count), bytes.data(),
                           length) != static_cast<int>(length)) {
    return kHeaderNotWritten;
  }
  int written = WriteWhole(bytes.data(), length);
  return written > 0 ? written : kHeaderNotWritten;
}

int Logger::WriteRecord(uint8_t type, const uint8_t* payload,
                        uint32_t length) {
  ScopedBuffer record(kRecordHeadSize + length);
  if (!record.ok()) return kNoBuffer;
  uint8_t* p = record.data();
  p[0] = type;
  WriteBigEndian16(static_cast<uint16_t>(length), p + 1);
  memcpy(p + kRecordHeadSize, payload, length);
  return WriteWhole(p, kRecordHeadSize + length);
}

int Logger::LogCommand(uint8_t type, uint32_t start, uint32_t finish,
                       uint32_t freeSpace, int sigSize,
                       const unsigned char* sig, int size,
                       const unsigned char* cmd) {
  const bool zlib = IsZlibRecordType(type);
  const uint32_t limit = zlib ? kCommandInflatedMax : kCommandPayloadMax;
  if (cmd == nullptr || size <= 0 || static_cast<uint32_t>(size) > limit) {
    return kInvalid;
  }
  const RecordPayloadLayout layout = RecordLayoutOf(type);
  if (layout.signature &&
      (sig == nullptr || sigSize < 0 ||
       static_cast<uint32_t>(sigSize) > kSignatureMax)) {
    return kInvalid;
  }
  uint32_t length = static_cast<uint32_t>(size) +
                    (layout.start ? kTimeFieldSize : 0) +
                    (layout.finish ? kTimeFieldSize : 0) +
                    (layout.free_space ? kTimeFieldSize : 0) +
                    (layout.signature ? 1 + static_cast<uint32_t>(sigSize) : 0);
  if (length > limit) return kInvalid;

  ScopedBuffer payload(length);
  if (!payload.ok()) return kNoBuffer;
  uint8_t* p = payload.data();
  const struct {
    bool present;
    uint32_t value;
  } words[] = {{layout.start, start},
               {layout.finish, finish},
               {layout.free_space, freeSpace}};
  for (const auto& word : words) {
    if (!word.present) continue;
    WriteBigEndian32(word.value, p);
    p += kTimeFieldSize;
  }
  if (layout.signature) {
    *p++ = static_cast<uint8_t>(sigSize);
    if (sigSize > 0) memcpy(p, sig, static_cast<size_t>(sigSize));
    p += sigSize;
  }
  memcpy(p, cmd, static_cast<size_t>(size));
  if (!zlib) return WriteRecord(type, payload.data(), length);

  ScopedBuffer compressed(kCompressBufferSize);
  if (!compressed.ok()) return kNoBuffer;
  int packed = zlib_compress(payload.data(), length, compressed.data(),
                             kCompressBufferSize);
  if (packed <= 0) return kNoBuffer;
  return WriteRecord(type, compressed.data(), static_cast<uint32_t>(packed));
}

int Logger::LogSnapshot(uint8_t type, int size, const char* text) {
  const bool zlib = IsZlibRecordType(type);
  const uint32_t limit = zlib ? kSnapshotInflatedMax : kSnapshotPayloadMax;
  if (text == nullptr || size <= 0 || static_cast<uint32_t>(size) > limit) {
    return kInvalid;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  int written;
  if (zlib) {
    ScopedBuffer compressed(kCompressBufferSize);
    if (!compressed.ok()) return kNoBuffer;
    int packed = zlib_compress(bytes, static_cast<uint32_t>(size),
                               compressed.data(), kCompressBufferSize);
    if (packed <= 0) return kNoBuffer;
    written = WriteRecord(type, compressed.data(),
                          static_cast<uint32_t>(packed));
  } else {
    written = WriteRecord(type, bytes, static_cast<uint32_t>(size));
  }
  if (written == kNoBuffer) return written;
  if (written > 0) {
    m_iLoggerStatus = LOGGER_READY;
    m_bFDLogged = 1;
    return written - static_cast<int>(kRecordHeadSize);
  }
  m_iLoggerStatus = LOGGER_SNAPSHOT_MISSING;
  m_bFDLogged = 0;
  return written;
}

#define VELQARA_LOGGER_WRITER(name, code, type, shape)          \
  int Logger::name(VELQARA_LOG_PARAMS_##shape(int)) {           \
    return LogCommand(type, VELQARA_LOG_ARGS_##shape);          \
  }
VELQARA_LOG_EVENTS(VELQARA_LOGGER_WRITER)
#undef VELQARA_LOGGER_WRITER

int Logger::LogItem(int size, const unsigned char* item) {
  return LogCommand(LOG_ITEM_COMPACTED_2, 0, 0, 0, 0, nullptr, size, item);
}
int Logger::LogFiscalData(int size, const char* text) {
  return LogSnapshot(FISCAL_DATA, size, text);
}
int Logger::LogFiscalDataZlib(int size, const char* text) {
  return LogSnapshot(FISCAL_DATA_ZLIB, size, text);
}

// ---------------------------------------------------------------------------
// Reading, sizes and positions

int Logger::OpenReadFile(TIME* time, int crz) {
  char path[m_iFilePathSize];
  if (BuildFilePath(time, crz, path, sizeof(path), 0) != 0) return kNotFound;
  return OpenReadFile(path);
}

int Logger::OpenReadFile(const char* name) {
  int handle = m_oMFDService.mfdOpen(name, "r");
  return handle != 0 ? handle : kNotFound;
}

int Logger::CloseReadFile(int handle) {
  return m_oMFDService.mfdClose(handle);
}

int Logger::VyrReadFile(int handle, unsigned char* buffer, int n) {
  if (handle == 0) return kNotFound;
  if (buffer == nullptr) return kInvalid;
  return MFDService().mfdRead(handle, buffer, n);
}

int Logger::VyrReadFileAbs(int handle, unsigned char* buffer, int n) {
  if (handle == 0) return kNotFound;
  if (buffer == nullptr) return kInvalid;
  return MFDService().mfdReadAbs(handle, buffer, n);
}

int Logger::GetHeader(int handle, FileHeader* header) {
  if (handle == 0) return kNotFound;
  return ReadJournalFileHeader(&m_oMFDService, handle, header);
}

int Logger::ConstructHeaderFile(FileHeader* header, const unsigned char* bytes,
                                int n) {
  if (n > 0) AddFileHeaderElements(header, bytes, static_cast<uint32_t>(n));
  return 0;
}

int Logger::GetReadFileSize(int handle) {
  return m_oMFDService.mfdGetFileSize(handle);
}
int Logger::GetReadFileAbsSize(int handle) {
  return m_oMFDService.mfdGetAbsFileSize(handle);
}
int Logger::SetFilePosition(int handle, int distance, int method) {
  return m_oMFDService.mfdSetFilePosition(handle, distance, method);
}
int Logger::SetAbsFilePosition(int handle, int distance, int method) {
  return m_oMFDService.mfdSetAbsFilePosition(handle, distance, method);
}
int Logger::GetFilePos(int handle) {
  return m_oMFDService.mfdGetFilePosition(handle);
}
int Logger::GetAbsFilePos(int handle) {
  return m_oMFDService.mfdGetAbsFilePosition(handle);
}
int Logger::GetLogFileSize() { return GetReadFileSize(m_oLogFile); }
int Logger::GetLogFileAbsSize() { return GetReadFileAbsSize(m_oLogFile); }
int Logger::GetLogFilePos() { return GetFilePos(m_oLogFile); }

int Logger::GetLogFileFullPath(char* buffer) {
  if (buffer == nullptr) return kInvalid;
  if (GetOpenLogFileFullPath(buffer) == 0) return 0;
  return MfdSearchServices::findLastFile(kJournalVolume, buffer,
                                         m_iFilePathSize, 0) == 0
             ? 0
             : kNoPath;
}

int Logger::GetOpenLogFileFullPath(char* buffer) {
  if (buffer == nullptr || m_oLogFile == 0 || m_strFilePath[0] == '\0') {
    return kNoPath;
  }
  memcpy(buffer, m_strFilePath, sizeof(m_strFilePath));
  return 0;
}

uint32_t Logger::GetMFDTotalSize() { return m_oMFDService.getMFDSize(); }
uint32_t Logger::GetMFDFreeSpace() { return m_oMFDService.getMFDFreeSpace(); }

int Logger::GetVolumeFreeSpace(const char* volume) {
  MFD_STATUS status = {0, 0};
  m_oMFDService.getVolumeStatus(&status, volume);
  return static_cast<int>(status.m_iFreeSpace);
}

int Logger::IsMounted(const char* volume) {
  return m_oMFDService.mfdIsMounted(volume);
}

int Logger::GetLastLogTime() {
  char path[m_iFilePathSize];
  memset(path, 0, sizeof(path));
  if (GetOpenLogFileFullPath(path) != 0) {
    if (MfdSearchServices::findLastFile(kJournalVolume, path, sizeof(path),
                                        0) != 0 ||
        !(EndsWith(path, kRezExtension) || EndsWith(path, ".rez"))) {
      return 0;
    }
  }
  int handle = m_oMFDService.mfdOpen(path, "r");
  if (handle == 0) return 0;
  int time = FindFileLastDate(handle);
  m_oMFDService.mfdClose(handle);
  // The moment's 32 bits (negative from 2038 on); 0 for a code.
  return static_cast<uint32_t>(time) <= kRtcMaxTime ? time : 0;
}

int Logger::FindFileLastDate(int handle) {
  MFDService& mfd = m_oMFDService;
  FileHeader header;
  if (mfd.mfdSetFilePosition(handle, 0, 0) != 0 ||
      ReadJournalFileHeader(&mfd, handle, &header) != 0) {
    return 0;
  }
  FileHeaderElement* opened = header.GetFromType(hDATE);
  uint32_t time = opened != nullptr ? opened->m_oHeaderInfoValue : 0;
  ScopedBuffer stored(kCommandPayloadMax);
  ScopedBuffer inflated(kCommandInflatedMax);
  if (!stored.ok() || !inflated.ok()) return kNoBuffer;

  for (;;) {
    uint8_t head[kRecordHeadSize];
    int got = mfd.mfdRead(handle, head, kRecordHeadSize);
    if (got < static_cast<int>(kRecordHeadSize)) {
      // The end of the file (a torn last head included), or a read error.
      return got >= 0 && mfd.mfdIsEndOfFileReached(handle) == 1
                 ? static_cast<int>(time)
                 : 0;
    }
    const uint8_t type = head[0];
    const uint32_t length = ReadBigEndian16(head + 1);
    const uint32_t limit = RecordPayloadLimit(type);
    if (limit == 0 || length > limit) return 0;
    const RecordPayloadLayout layout = RecordLayoutOf(type);
    if (!layout.start && !layout.finish) {
      // No time: skipped (a payload cut by the end of the file ends the walk).
      if (mfd.mfdSetFilePosition(handle, static_cast<int>(length), 1) != 0) {
        return static_cast<int>(time);
      }
      continue;
    }
    if (mfd.mfdRead(handle, stored.data(), static_cast<int>(length)) !=
        static_cast<int>(length)) {
      return static_cast<int>(time);  // a torn last record
    }
    const uint8_t* payload = stored.data();
    int payload_length = static_cast<int>(length);
    if (IsZlibRecordType(type)) {
      payload_length = zlib_decompress(stored.data(), length, inflated.data(),
                                       kCommandInflatedMax);
      if (payload_length <= 0) continue;
      payload = inflated.data();
    }
    JournalRecord record;
    if (!SplitRecordPayload(type, payload,
                            static_cast<uint32_t>(payload_length), &record)) {
      continue;  // too short for its time
    }
    time = layout.finish ? record.finish_time : record.start_time;
  }
}

int Logger::DetectLogExtensiontype(const char* name) {
  return velqara::DetectLogExtensiontype(name);
}

// ---------------------------------------------------------------------------
// Plain volume operations

int Logger::VyrCreateFile(const char* name) {
  int handle = MFDService().mfdOpen(name, "a+");
  return handle != 0 ? handle : kNotFound;
}

int Logger::VyrWriteFile(int handle, const unsigned char* buffer, int n,
                         const char* name) {
  if (buffer == nullptr) return kInvalid;
  return MFDService().mfdWrite(handle, name, buffer, n);
}

int Logger::VyrCloseFile(int handle) { return MFDService().mfdClose(handle); }

int Logger::VyrCreateDir(const char* name) { return fatfs_MkDir(name); }

int Logger::VyrCreateBigDir(const char* name) { return fatfs_MkDir(name); }

int Logger::CheckDirCreation(const char* dir) {
  if (dir == nullptr) return 0;
  FS_DIR* opened = fatfs_OpenDir(dir);
  if (opened == nullptr) return 0;
  fatfs_CloseDir(opened);
  return 1;
}

int Logger::MFDSync(int aux) {
  if (aux != 0) {
    CheckPowerFail("MFDSync");
    return m_oMFDService.mfdDefrag(kJournalVolume, kSyncStepFreeBlock,
                                   kSyncStepBlocks, kSyncStepBusyPages);
  }
  int result = 0;
  for (const SyncPass& pass : kSyncPasses) {
    for (int call = 0; call < kSyncPassCalls; ++call) {
      CheckPowerFail("MFDSync");
      result = m_oMFDService.mfdDefrag(kJournalVolume, kSyncPassFreeBlock,
                                       pass.blocks, pass.busy_pages);
      if (result <= 0) break;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Paths and search support

int Logger::BuildFilePath(TIME* time, int crz, char* path, int size,
                          int createDirs) {
  if (path == nullptr || time == nullptr || size <= m_iFilePathSize - 1) {
    return kInvalid;
  }
  memset(path, 0, static_cast<size_t>(size));
  CALENDAR calendar;
  memset(&calendar, 0, sizeof(calendar));
  if (Time2Cal(time, &calendar) != 0) return kInvalid;
  char dir[kDirectorySize];
  if (FormatJournalYearDir(calendar.year, dir, sizeof(dir)) < 0) {
    return kInvalid;
  }
  if (createDirs && MakeDirectory(dir) != 0) return kDirNotCreated;
  if (FormatJournalMonthDir(calendar.year, calendar.month, dir, sizeof(dir)) <
      0) {
    return kInvalid;
  }
  if (createDirs && MakeDirectory(dir) != 0) return kDirNotCreated;
  if (FormatJournalFilePath(calendar.year, calendar.month, calendar.day, crz,
                            path, static_cast<size_t>(size)) < 0) {
    return kInvalid;
  }
  return 0;
}

int Logger::BuildRecoverFilePath(char* path, int size, int type,
                                 const char* currentName) {
  if (path == nullptr || size < m_iFilePathSize) return kInvalid;
  char base[m_iFilePathSize];
  memset(base, 0, sizeof(base));
  if (velqara::DetectLogExtensiontype(currentName) != UNKNOWN_FILE) {
    if (!CopyPath(base, sizeof(base), currentName)) return kInvalid;
  } else if (GetLogFileFullPath(base) != 0) {
    return kInvalid;
  }
  size_t stem = strlen(base);
  if (stem < kExtensionLength) return kInvalid;
  stem -= kExtensionLength;
  memcpy(path, base, stem);
  memcpy(path + stem, type == REC_FILE ? kRecExtension : kRefExtension,
         kExtensionLength + 1);
  return 0;
}

void Logger::SetSearchParam(uint32_t mode, uint32_t initial, uint32_t end,
                            SearchParameters* params) {
  if (params == nullptr) return;
  params->m_iSearchMode = mode;
  params->m_iSearchIniValue = initial;
  params->m_iSearchEndValue = end;
  params->m_bSearchFlag = 0;
  params->m_iRezFileCounter = 0;
}

int Logger::ValidateFile(const char* name, SearchParameters* params) {
  return ValidateJournalFile(name, params);
}

int Logger::ValidateRZFile(const char* name, SearchParameters* params) {
  return ValidateRZJournalFile(name, params);
}
