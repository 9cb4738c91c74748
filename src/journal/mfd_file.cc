// Large-file offsets for pread on 32-bit hosts.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "journal/mfd_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

using velqara::kBlockDataSize;
using velqara::kNoSubFileType;
using velqara::kSubFileHeadSize;

namespace {

const uint32_t kReadBufferSize = 64 * 1024;
// What a read after a long jump takes: a walk over the heads of large
// sub-files reads a few bytes of each, not the whole file 64 KiB at a time.
// A jump that lands less than this past the bytes already read (the next
// head of a short sub-file) reads a whole buffer instead, so that a walk
// over many short sub-files finds most heads in one read.
const uint32_t kReadAfterJumpSize = 4 * 1024;
const uint32_t kMaxFileSize = 0xFFFFFFFFu;

}  // namespace

MfdFile::MfdFile()
    : modelo(DESCONHECIDO),
      m_oCurrentFile(nullptr),
      fileTotalSize(0),
      m_State(),
      m_pBuffer(nullptr),
      m_iBufferCapacity(0),
      m_iBufferStart(0),
      m_iBufferLength(0) {
  m_strFileName[0] = '\0';
}

MfdFile::~MfdFile() { Close(); }

void MfdFile::SetFileName(const char* name, MODELO_ECF a_modelo) {
  m_strFileName[0] = '\0';
  if (name != nullptr) {
    strncpy(m_strFileName, name, sizeof(m_strFileName) - 1);
    m_strFileName[sizeof(m_strFileName) - 1] = '\0';
  }
  modelo = a_modelo;
}

int MfdFile::Open() {
  Close();
  m_oCurrentFile = fopen(m_strFileName, "rb");
  if (m_oCurrentFile == nullptr) return 0;
  struct stat info;
  if (fstat(fileno(m_oCurrentFile), &info) != 0 || !S_ISREG(info.st_mode)) {
    Close();
    return 0;
  }
  // Offsets of the format are 32-bit: bytes past 4 GiB - 1 are not read.
  uint64_t size = static_cast<uint64_t>(info.st_size);
  fileTotalSize = static_cast<uint32_t>(std::min<uint64_t>(size, kMaxFileSize));
  m_iBufferCapacity = std::max<uint32_t>(
      1, std::min<uint32_t>(kReadBufferSize, fileTotalSize));
  m_pBuffer = new (std::nothrow) unsigned char[m_iBufferCapacity];
  if (m_pBuffer == nullptr) {
    Close();
    return 0;
  }
  m_iBufferStart = 0;
  m_iBufferLength = 0;
  m_State = ReaderState();
  LoadSubFileHead();
  return 1;
}

void MfdFile::Close() {
  if (m_oCurrentFile != nullptr) fclose(m_oCurrentFile);
  m_oCurrentFile = nullptr;
  delete[] m_pBuffer;
  m_pBuffer = nullptr;
  m_iBufferCapacity = m_iBufferStart = m_iBufferLength = 0;
  m_State = ReaderState();
  fileTotalSize = 0;
}

int MfdFile::IsOpen() const { return m_oCurrentFile != nullptr ? 1 : 0; }

// ---- buffered byte access -------------------------------------------------

bool MfdFile::FillBuffer() {
  const uint32_t read_end = m_iBufferStart + m_iBufferLength;
  const bool read_on = m_State.position >= read_end &&
                       m_State.position - read_end < kReadAfterJumpSize;
  m_iBufferStart = m_State.position;
  m_iBufferLength = 0;
  const uint32_t size =
      read_on ? m_iBufferCapacity
              : std::min(m_iBufferCapacity, kReadAfterJumpSize);
  uint32_t want = std::min<uint32_t>(size, fileTotalSize - m_State.position);
  int fd = fileno(m_oCurrentFile);
  while (m_iBufferLength < want) {
    ssize_t got = pread(fd, m_pBuffer + m_iBufferLength, want - m_iBufferLength,
                        static_cast<off_t>(m_iBufferStart) + m_iBufferLength);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    m_iBufferLength += static_cast<uint32_t>(got);
  }
  return m_iBufferLength > 0;
}

uint32_t MfdFile::ReadBytes(unsigned char* out, uint32_t n) {
  uint32_t done = 0;
  while (done < n && m_State.position < fileTotalSize) {
    if (m_State.position < m_iBufferStart ||
        m_State.position >= m_iBufferStart + m_iBufferLength) {
      if (!FillBuffer()) break;
    }
    uint32_t offset = m_State.position - m_iBufferStart;
    uint32_t chunk = std::min(n - done, m_iBufferLength - offset);
    if (out != nullptr) memcpy(out + done, m_pBuffer + offset, chunk);
    done += chunk;
    m_State.position += chunk;
  }
  return done;
}

void MfdFile::SeekTo(uint64_t position) {
  m_State.position = static_cast<uint32_t>(
      std::min<uint64_t>(position, fileTotalSize));
}

// ---- sub-files ------------------------------------------------------------

int MfdFile::IsCurrentSubFileValid() const {
  uint64_t end = static_cast<uint64_t>(m_State.curSubFileStartPos) + kSubFileHeadSize +
                 m_State.curSubFileSize;
  return m_State.head_whole && m_State.curSubFileType <= FD_REC_FILE &&
                 end <= fileTotalSize
             ? 1
             : 0;
}

int MfdFile::LoadSubFileHead() {
  unsigned char head[kSubFileHeadSize] = {0, 0, 0, 0, 0};
  m_State.curSubFileStartPos = m_State.position;
  uint32_t got = ReadBytes(head, kSubFileHeadSize);
  m_State.head_whole = got == kSubFileHeadSize;
  m_State.curSubFileSize = velqara::ReadBigEndian32(head) - 1;
  m_State.curSubFileReadBytes = 0;
  m_State.curBlockReadBytes = 0;
  m_State.curBlockMetaData = 0;
  m_State.damaged = false;
  m_State.curSubFileType = m_State.head_whole ? head[4] : kNoSubFileType;
  return IsCurrentSubFileValid();
}

int MfdFile::GoToNextSubFile() {
  if (!IsOpen()) return 0;
  m_State.previousSubFileStartPos = m_State.curSubFileStartPos;
  // The end of the current sub-file: always forward of its start.
  SeekTo(static_cast<uint64_t>(m_State.curSubFileStartPos) + kSubFileHeadSize +
         m_State.curSubFileSize);
  return LoadSubFileHead();
}

int MfdFile::BackToPreviousSubFile() {
  if (!IsOpen()) return 0;
  SeekTo(m_State.previousSubFileStartPos);
  m_State.previousSubFileStartPos = 0;
  return LoadSubFileHead();
}

int MfdFile::BackToCurSubFileBegin() {
  if (!IsOpen()) return 0;
  SeekTo(m_State.curSubFileStartPos);
  return LoadSubFileHead();
}

int MfdFile::GoToSubFileAt(uint32_t start) {
  if (!IsOpen()) return 0;
  m_State.previousSubFileStartPos = 0;
  SeekTo(start);
  return LoadSubFileHead();
}

uint32_t MfdFile::FindLastSnapshotSubFile() {
  if (!IsOpen()) return 0;
  const ReaderState saved = m_State;
  uint32_t last = 0;
  BackToCurSubFileBegin();
  // Every forward step moves strictly forward, so the loop ends.
  while (GoToNextSubFile()) {
    if (m_State.curSubFileType == REZ_FILE ||
        m_State.curSubFileType == FD_REC_FILE) {
      last = m_State.curSubFileStartPos;
    }
  }
  m_State = saved;
  return last;
}

unsigned char MfdFile::GetNextSubFileType() {
  if (!IsOpen()) return kNoSubFileType;
  const ReaderState saved = m_State;
  BackToCurSubFileBegin();
  unsigned char type =
      GoToNextSubFile() ? m_State.curSubFileType : kNoSubFileType;
  m_State = saved;
  return type;
}

int MfdFile::IsSubFileEnd() const {
  return m_State.damaged || m_State.curSubFileReadBytes == m_State.curSubFileSize ? 1 : 0;
}

int MfdFile::IsMFDFileEnd() const {
  return !IsOpen() || m_State.position >= fileTotalSize ? 1 : 0;
}

// ---- content --------------------------------------------------------------

int MfdFile::ReadMFDFile(unsigned char* buffer, int n) {
  return buffer == nullptr ? 0 : TakeContent(buffer, n);
}

int MfdFile::PassMFDFile(int n) { return TakeContent(nullptr, n); }

namespace {

unsigned char* At(unsigned char* buffer, uint32_t offset) {
  return buffer == nullptr ? nullptr : buffer + offset;
}

}  // namespace

int MfdFile::TakeContent(unsigned char* buffer, int n) {
  if (!IsOpen() || n <= 0) return 0;
  const uint32_t want = static_cast<uint32_t>(n);
  uint32_t taken = 0;
  while (taken < want && m_State.position < fileTotalSize) {
    if (m_State.damaged || m_State.curSubFileReadBytes == m_State.curSubFileSize) return 0;
    uint32_t left_in_subfile = m_State.curSubFileSize - m_State.curSubFileReadBytes;

    if (modelo == VQ7100RXSZ_II) {
      // Plain stored bytes: take what the request and the sub-file allow.
      uint32_t chunk = std::min(want - taken, left_in_subfile);
      uint32_t got = ReadBytes(At(buffer, taken), chunk);
      m_State.curSubFileReadBytes += got;
      taken += got;
      if (got < chunk) break;  // physical end of the file
      continue;
    }

    if (m_State.curBlockReadBytes == 0) {
      // Block start: the length byte, whose content must lie inside the
      // block and inside the sub-file.
      unsigned char length;
      if (ReadBytes(&length, 1) != 1) break;
      m_State.curBlockMetaData = length;
      m_State.curSubFileReadBytes += 1;
      if (length > kBlockDataSize || length > left_in_subfile - 1) {
        m_State.damaged = true;
        return 0;
      }
      left_in_subfile -= 1;
    }

    uint32_t remaining = m_State.curBlockMetaData - static_cast<uint32_t>(m_State.curBlockReadBytes);
    if (remaining < want - taken) {
      // The block's content ends inside the request: take it and skip the
      // padding to the next block (never past the sub-file's end).
      uint32_t got = ReadBytes(At(buffer, taken), remaining);
      m_State.curSubFileReadBytes += got;
      taken += got;
      if (got < remaining) {
        m_State.curBlockReadBytes += static_cast<int>(got);
        break;  // physical end of the file
      }
      uint32_t padding = std::min(kBlockDataSize - m_State.curBlockMetaData,
                                  m_State.curSubFileSize - m_State.curSubFileReadBytes);
      SeekTo(static_cast<uint64_t>(m_State.position) + padding);
      m_State.curSubFileReadBytes += padding;
      m_State.curBlockReadBytes = 0;
    } else {
      uint32_t chunk = want - taken;
      uint32_t got = ReadBytes(At(buffer, taken), chunk);
      m_State.curBlockReadBytes += static_cast<int>(got);
      m_State.curSubFileReadBytes += got;
      taken += got;
      if (got < chunk) break;  // physical end of the file
    }
  }
  return static_cast<int>(taken);
}

int MfdFile::GetCurSubFileHeader(FileHeader* header) {
  if (header == nullptr || m_State.curSubFileReadBytes != 0) return 0;
  unsigned char length = 0;
  if (ReadMFDFile(&length, 1) != 1) return 0;
  if (!velqara::IsValidFileHeaderLength(length)) return 0;
  // The rest of the header (elements and EOH) fits a small fixed buffer.
  unsigned char rest[256];
  int wanted = length - 1;
  if (ReadMFDFile(rest, wanted) != wanted) return 0;
  velqara::AddFileHeaderElements(header, rest, static_cast<uint32_t>(wanted - 1));
  return 1;
}

// ---- search ---------------------------------------------------------------

MfdFileSearchServices::MfdFileSearchServices(MfdFile* file)
    : m_StartParameter(0),
      m_EndParameter(0),
      m_ParameterType(DATA),
      m_StartSubFilePos(0),
      m_MFDFile(file) {}

void MfdFileSearchServices::SetParameters(EModoParametro type, uint32_t start,
                                          uint32_t end) {
  m_ParameterType = type;
  m_StartParameter = start;
  m_EndParameter = end;
}

int MfdFileSearchServices::SearchAndSetFilePosition(
    std::vector<VisitedHead>* visited) {
  uint8_t element_type;
  switch (m_ParameterType) {
    case DATA: element_type = hDATE; break;
    case CRZ: element_type = hCRZ; break;
    case COO: element_type = hCOO; break;
    default: return -1;
  }
  if (m_MFDFile == nullptr || !m_MFDFile->IsOpen()) return -1;
  MfdFile& file = *m_MFDFile;
  // Every forward step moves strictly forward, so the loop ends.
  while (!file.IsMFDFileEnd()) {
    VisitedHead head = {file.GetCurSubFileStartPos(), file.GetCurSubFileType(),
                        false, 0};
    if (head.type == SIGNATURE_FILE) {
      if (visited != nullptr) visited->push_back(head);
      return file.BackToPreviousSubFile() ? 0 : -1;
    }
    FileHeader header;
    file.GetCurSubFileHeader(&header);
    FileHeaderElement* element = header.GetFromType(element_type);
    if (visited != nullptr) {
      head.has_value = element != nullptr;
      head.value = element != nullptr ? element->m_oHeaderInfoValue : 0;
      visited->push_back(head);
    }
    if (element == nullptr) return -1;
    uint32_t value = element->m_oHeaderInfoValue;
    if (value < m_StartParameter) {
      if (!file.GoToNextSubFile()) return 0;
    } else if (value == m_StartParameter) {
      return file.BackToCurSubFileBegin() ? 0 : -1;
    } else {
      return file.BackToPreviousSubFile() ? 0 : -1;
    }
  }
  return 0;
}
