/*
 * Exports the fiscal-memory volume file by file, keeping one chunk loaded ahead of the caller.
 * Start fixes the range and loads the first chunk; GetData then copies the waiting chunk out and
 * has LoadNextChunk prepare its successor in the same m_Buffer. LoadNextChunk advances the volume
 * search, drops names that Wanted refuses and lets LoadChunk build the package. m_HasData says
 * that a chunk is waiting, m_HasFile that the search may go on.
 */
#include "storage/mf_extractor.h"

#include <limits.h>
#include <string.h>

#include "foundation/c_conversions.h"
#include "storage/mf_lock.h"

MF_Extractor::MF_Extractor()
    : m_Buffer(nullptr),
      m_BufferSize(0),
      m_UsedSize(0),
      m_TotalSize(0),
      m_FindHandle(-1),
      m_HasData(0),
      m_HasFile(0),
      m_Start(-1),
      m_End(-1),
      m_FD(-1),
      m_HeaderSize(static_cast<int>(velqara::kMfChunkHeadSize)) {
  memset(&m_FindData, 0, sizeof(m_FindData));
  memset(m_Version, 0, sizeof(m_Version));
  memcpy(m_Version, velqara::kMfExporterVersion,
         velqara::kMfExporterVersionSize);
  memset(&m_Info, 0, sizeof(m_Info));
}

MF_Extractor::~MF_Extractor() { Close(); }

int MF_Extractor::Init() {
  // Releasing first lets Init be called again without leaking the earlier buffer.
  Close();
  m_Buffer = AllocatePrnBuffer(INTERNAL_BUFFER_SIZE);
  if (m_Buffer == nullptr) return -1;
  m_BufferSize = INTERNAL_BUFFER_SIZE;
  return 0;
}

void MF_Extractor::Close() {
  if (m_Buffer != nullptr) ReleasePrnBuffer(m_Buffer);
  m_Buffer = nullptr;
  m_BufferSize = 0;
}

int MF_Extractor::Start(int start, int end) {
  if (m_Buffer == nullptr) return -1;
  // With start at INT_MAX only an open end passes the check below: Start(-99, -1) is accepted,
  // while Start(-99, 5) returns -3.
  if (start < -98) {
    start = INT_MAX;
  } else if (start < 0) {
    start = 0;
  }
  if (end < 0) end = INT_MAX;
  if (end < start) return -3;
  m_Start = start;
  m_End = end;
  m_HasFile = 1;
  // The result is 0 even if no chunk could be loaded; the first GetData then answers -1.
  LoadNextChunk();
  return 0;
}

int MF_Extractor::GetInfoSize() { return static_cast<int>(sizeof(m_Info)); }

const char* MF_Extractor::GetInfo() {
  MFFS_INFO info;
  mffs_get_info(&info);
  memcpy(m_Info.m_Version, m_Version, sizeof(m_Info.m_Version));
  memcpy(m_Info.m_MFFS_Version, info.m_MffsVersion,
         sizeof(m_Info.m_MFFS_Version));
  m_Info.m_MF_Type = info.m_MF_Type;
  m_Info.m_MF_Version = info.m_MF_Version;
  velqara::StoreBigEndian16(m_Info.m_RootReservedPages,
                            info.m_RootReservedPages);
  velqara::StoreBigEndian16(m_Info.m_RootFirstPage, info.m_RootFirstPage);
  velqara::StoreBigEndian16(m_Info.m_RootLastPage, info.m_RootLastPage);
  velqara::StoreBigEndian16(m_Info.m_FileEntrySize, info.m_FileEntrySize);
  velqara::StoreBigEndian16(m_Info.m_RootFileEntries, info.m_RootFileEntries);
  velqara::StoreBigEndian16(m_Info.m_FirstFilePage, info.m_FirstFilePage);
  velqara::StoreBigEndian16(m_Info.m_LastFilePage, info.m_LastFilePage);
  velqara::StoreBigEndian32(m_Info.m_TotalSpace, info.m_TotalSpace);
  velqara::StoreBigEndian32(m_Info.m_FreeSpace, info.m_FreeSpace);
  return reinterpret_cast<const char*>(&m_Info);
}

int MF_Extractor::GetData(char* buffer, int size) {
  if (m_Buffer == nullptr) return 0;
  if (!m_HasData) return -1;
  if (buffer == nullptr || size < m_UsedSize) return 0;
  memcpy(buffer, m_Buffer->m_Data, static_cast<size_t>(m_UsedSize));
  // Saved before LoadNextChunk, which overwrites m_UsedSize and may replace m_Buffer; for the same
  // reason the copy comes first.
  int handed_out = m_UsedSize;
  m_TotalSize = handed_out;
  LoadNextChunk();
  return handed_out;
}

const char* MF_Extractor::GetVersion() { return m_Version; }

bool MF_Extractor::Wanted(const char* name) const {
  const size_t z_path_length = sizeof(MF_Z_PATH) - 1;
  if (strncmp(name, MF_Z_PATH, z_path_length) != 0) return true;
  // With a range of 5 to 10, "/flash/mfreducoesz/0007" gives 7 and is exported, and 0011 is
  // skipped.
  int number = velqara::Atoi32(name + z_path_length);
  return m_Start <= number && number <= m_End;
}

void MF_Extractor::LoadNextChunk() {
  // One package's reads of the volume under the fiscal-memory lock, so that
  // a store of another thread never holds the volume's file slot meanwhile.
  MFLock lock;
  // Cleared first, so that every early return leaves no stale chunk for GetData.
  m_HasData = 0;
  while (m_HasFile) {
    int found = m_FindHandle == -1
                    ? mffs_findfirst(&m_FindHandle, MF_SEARCH_PATTERN)
                    : mffs_findnext(&m_FindHandle, MF_SEARCH_PATTERN);
    // A name that does not fit the chunk ends the export rather than being
    // written cut (it would name another file).
    if (found < 0 || mffs_findget(&m_FindHandle, &m_FindData) != 0) {
      m_HasFile = 0;
      return;
    }
    if (!Wanted(m_FindData.name)) continue;
    if (LoadChunk()) {
      m_HasData = 1;
    } else {
      // A file that fails to load ends the export instead of being skipped, and GetData reports it
      // with the same -1 as a normal end.
      m_HasFile = 0;
    }
    return;
  }
}

// The larger buffer is obtained before the old one is released, so a failure leaves m_Buffer
// usable. Old contents are not carried over, hence the call before the chunk is filled. With the
// 33-byte head, a 4063-byte file still fits the initial 4096 bytes.
bool MF_Extractor::ReserveChunk(uint32_t size) {
  if (size <= m_BufferSize) return true;
  PRN_BUFFER* larger = AllocatePrnBuffer(size);
  if (larger == nullptr) return false;
  ReleasePrnBuffer(m_Buffer);
  m_Buffer = larger;
  m_BufferSize = size;
  return true;
}

bool MF_Extractor::LoadChunk() {
  if (m_FindData.size < 0 ||
      static_cast<uint32_t>(m_FindData.size) > velqara::kMfMaxFileSize) {
    return false;
  }
  // The whole file goes into its chunk, so that the size field always
  // tells the bytes that follow it.
  const uint32_t file_size = static_cast<uint32_t>(m_FindData.size);
  const uint32_t head = static_cast<uint32_t>(m_HeaderSize);
  if (!ReserveChunk(head + file_size)) return false;

  uint8_t* chunk = reinterpret_cast<uint8_t*>(m_Buffer->m_Data);
  // Zeroing the head supplies the NUL padding, as the name is copied without its terminator.
  memset(chunk, 0, head);
  memcpy(chunk, m_FindData.name, strlen(m_FindData.name));
  // A 300-byte file (0x012C) stores 01 then 2C.
  velqara::StoreBigEndian16(chunk + velqara::kMfNameWidth,
                            static_cast<uint16_t>(file_size));

  m_FD = mffs_open(m_FindData.name, MFFS_O_READ, 0);
  if (m_FD < 0) return false;
  int got = mffs_read(m_FD, chunk + head, file_size);
  // Closed before the result is checked, so a failed read also frees the volume's open-file slot.
  mffs_close(m_FD);
  if (got < 0 || static_cast<uint32_t>(got) != file_size) return false;

  m_UsedSize = static_cast<int>(head + file_size);
  m_TotalSize = 0;
  m_Buffer->m_Length = static_cast<uint32_t>(m_UsedSize);
  return true;
}
