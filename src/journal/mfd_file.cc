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

// Upper bound for the buffer: Open takes the smaller of this and the file size, so a 300-byte file
// gets a 300-byte buffer and a 10 MiB file gets 65536 bytes.
const uint32_t kReadBufferSize = 64 * 1024;
// A jump between sub-files over this many bytes or more is followed by a
// read of only kReadAfterJumpSize bytes (a sub-file head and its header), so
// that a walk over the heads of long sub-files does not read the bytes
// between them; reading on from there takes whole buffers again. A shorter
// jump reads a whole buffer, so that a walk over many short sub-files finds
// most heads in one read.
const uint32_t kFarJump = 4 * 1024;
const uint32_t kReadAfterJumpSize = 128;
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
      m_iBufferLength(0),
      m_bFarJump(false),
      m_bListEvery(false) {
  m_strFileName[0] = '\0';
}

MfdFile::~MfdFile() { Close(); }

// Keeps the name and the model for the next Open. A null name leaves the stored name empty and a
// longer one is cut to fit. The model also selects the framing used by the content reads, so it
// must match the file before the first read.
void MfdFile::SetFileName(const char* name, MODELO_ECF a_modelo) {
  m_strFileName[0] = '\0';
  if (name != nullptr) {
    strncpy(m_strFileName, name, sizeof(m_strFileName) - 1);
    // strncpy writes no terminator when the name fills the space it was given, so the last byte is
    // set here.
    m_strFileName[sizeof(m_strFileName) - 1] = '\0';
  }
  modelo = a_modelo;
}

// Returns 1 once a regular file is open and has its buffer, even when its first sub-file head is
// not valid; IsCurrentSubFileValid tells that apart. Any failure leaves the object closed.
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
  m_bFarJump = false;
  m_State = ReaderState();
  LoadSubFileHead();
  return 1;
}

// May be called at any time, also twice or after a half-done Open. The file name and the model are
// kept, so Open can follow directly.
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
  // The buffer restarts at the read position and drops what it held, so pointers from an earlier
  // Window call no longer point at the same bytes.
  m_iBufferStart = m_State.position;
  m_iBufferLength = 0;
  const uint32_t size = m_bFarJump
                            ? std::min(m_iBufferCapacity, kReadAfterJumpSize)
                            : m_iBufferCapacity;
  // The far-jump mark is used up by one fill; the next fill takes a whole buffer again.
  m_bFarJump = false;
  // Both callers have checked that the position is below fileTotalSize, so this subtraction cannot
  // wrap.
  uint32_t want = std::min<uint32_t>(size, fileTotalSize - m_State.position);
  int fd = fileno(m_oCurrentFile);
  // pread may give fewer bytes than asked, so the loop goes on until the wanted bytes are in. End
  // of file or an error other than EINTR stops it, and what came before still counts as a
  // successful fill.
  while (m_iBufferLength < want) {
    ssize_t got = pread(fd, m_pBuffer + m_iBufferLength, want - m_iBufferLength,
                        static_cast<off_t>(m_iBufferStart) + m_iBufferLength);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    m_iBufferLength += static_cast<uint32_t>(got);
  }
  return m_iBufferLength > 0;
}

// Gives the buffered bytes from the read position on, refilling when the position lies outside the
// buffer. With a buffer of 500 bytes starting at 1000 and a position of 1200, the offset is 200
// and 300 bytes are available. The position does not move; that is left to the caller.
const unsigned char* MfdFile::Window(uint32_t* available) {
  if (m_State.position < m_iBufferStart ||
      m_State.position >= m_iBufferStart + m_iBufferLength) {
    if (!FillBuffer()) return nullptr;
  }
  const uint32_t offset = m_State.position - m_iBufferStart;
  *available = m_iBufferLength - offset;
  return m_pBuffer + offset;
}

// Copies across as many buffer fills as needed and moves the position; a null out passes over the
// bytes instead. A result below n means the end of the file or a failed read. The sub-file and
// block counters are not touched, so callers that read content must advance them by the result.
uint32_t MfdFile::ReadBytes(unsigned char* out, uint32_t n) {
  uint32_t done = 0;
  uint32_t available;
  const unsigned char* at;
  while (done < n && m_State.position < fileTotalSize &&
         (at = Window(&available)) != nullptr) {
    const uint32_t chunk = std::min(n - done, available);
    if (out != nullptr) memcpy(out + done, at, chunk);
    done += chunk;
    m_State.position += chunk;
  }
  return done;
}

// The position is clamped to the file size, which keeps it at or below fileTotalSize. The 64-bit
// argument lets callers add a start, a head and a size without wrapping.
void MfdFile::SeekTo(uint64_t position) {
  m_State.position = static_cast<uint32_t>(
      std::min<uint64_t>(position, fileTotalSize));
}

void MfdFile::JumpTo(uint64_t position) {
  const uint32_t from = m_State.position;
  SeekTo(position);
  const uint32_t to = m_State.position;
  const bool held = to >= m_iBufferStart && to - m_iBufferStart < m_iBufferLength;
  // Set or cleared by each jump. Going from 100 to 5000000 is 4999900 bytes, above the 4194304 of
  // kFarJump, so the next fill reads 128 bytes, unless the target is already in the buffer.
  m_bFarJump = !held && (to > from ? to - from : from - to) >= kFarJump;
}

// ---- sub-files ------------------------------------------------------------

int MfdFile::IsCurrentSubFileValid() const {
  // Summed in 64 bits, since a damaged size field could wrap a 32-bit sum and make the end look as
  // if it lay inside the file.
  uint64_t end = static_cast<uint64_t>(m_State.curSubFileStartPos) + kSubFileHeadSize +
                 m_State.curSubFileSize;
  return m_State.head_whole && m_State.curSubFileType <= FD_REC_FILE &&
                 end <= fileTotalSize
             ? 1
             : 0;
}

// Reads the head at the current position and, unless m_bListEvery is set, steps forward over
// sub-files that hold no record. Since the moves between sub-files all end here, a move backward
// onto such a sub-file also comes to rest on a later one.
int MfdFile::LoadSubFileHead() {
  for (;;) {
    const int valid = LoadOneHead();
    if (!valid || m_bListEvery || !HoldsNoRecord()) return valid;
    // Every pass moves forward by a head at least, so the loop ends.
    JumpTo(static_cast<uint64_t>(m_State.curSubFileStartPos) +
           kSubFileHeadSize + m_State.curSubFileSize);
  }
}

bool MfdFile::HoldsNoRecord() {
  const uint8_t type = m_State.curSubFileType;
  if (type != REZ_FILE && type != REC_FILE && type != FD_REC_FILE) return false;
  if (m_State.curSubFileSize == 0) return true;
  // A cut at the file's creation leaves the first bytes of the header the
  // writer was writing, and nothing else: stored as they are, or, in
  // block framing, in the one block a header fits.
  const bool plain = modelo == VQ7100RXSZ_II;
  // Size alone rules out most sub-files before any content is read: plain framing needs fewer
  // bytes than a header, block framing exactly one block.
  if (plain ? m_State.curSubFileSize >= velqara::kJournalHeaderLength
            : m_State.curSubFileSize != velqara::kBlockSize) {
    return false;
  }
  const ReaderState saved = m_State;
  unsigned char content[velqara::kJournalHeaderLength];
  bool ended = false;
  const int n = ReadMFDFileUpTo(content, sizeof(content), &ended);
  const bool damaged = m_State.damaged;
  // Puts reading back just behind the head, as LoadOneHead left it. The buffer may have been
  // refilled meanwhile, which Window notices by itself.
  m_State = saved;
  // A block that is not well formed, a block with nothing in it, or bytes
  // that are not a header's first in the writer's form are damage, read as
  // any damage is.
  if (!ended || damaged || n <= 0 ||
      n >= static_cast<int>(velqara::kJournalHeaderLength)) {
    return false;
  }
  return velqara::BeginsJournalFileHeader(content, static_cast<uint32_t>(n));
}

int MfdFile::LoadOneHead() {
  unsigned char head[kSubFileHeadSize] = {0, 0, 0, 0, 0};
  // Taken before the head is read, because the moves to the next sub-file and back to this one are
  // computed from the head's first byte.
  m_State.curSubFileStartPos = m_State.position;
  uint32_t got = ReadBytes(head, kSubFileHeadSize);
  m_State.head_whole = got == kSubFileHeadSize;
  // The stored length counts the type byte, so a stored 101 means 100 bytes of content. A stored
  // 0, or a head cut before its first byte, wraps to 0xFFFFFFFF; the end then lies above
  // kMaxFileSize and IsCurrentSubFileValid answers 0.
  m_State.curSubFileSize = velqara::ReadBigEndian32(head) - 1;
  m_State.curSubFileReadBytes = 0;
  m_State.curBlockReadBytes = 0;
  m_State.curBlockMetaData = 0;
  m_State.damaged = false;
  m_State.curSubFileType = m_State.head_whole ? head[4] : kNoSubFileType;
  return IsCurrentSubFileValid();
}

// Moves by the current head's size, wherever reading stands inside the content. On 0 the state
// already describes the head that failed, not the sub-file just left.
int MfdFile::GoToNextSubFile() {
  if (!IsOpen()) return 0;
  // Only one step back is remembered. It is the sub-file being left, even when LoadSubFileHead
  // passes over empty ones on the way.
  m_State.previousSubFileStartPos = m_State.curSubFileStartPos;
  // The end of the current sub-file: always forward of its start.
  JumpTo(static_cast<uint64_t>(m_State.curSubFileStartPos) + kSubFileHeadSize +
         m_State.curSubFileSize);
  return LoadSubFileHead();
}

int MfdFile::BackToPreviousSubFile() {
  if (!IsOpen()) return 0;
  JumpTo(m_State.previousSubFileStartPos);
  // The remembered step is spent, so a second call in a row goes to the start of the file.
  m_State.previousSubFileStartPos = 0;
  return LoadSubFileHead();
}

// Loading the head again clears the read counters and the damage mark, so the content can be read
// anew from its first byte. The remembered previous sub-file stays.
int MfdFile::BackToCurSubFileBegin() {
  if (!IsOpen()) return 0;
  JumpTo(m_State.curSubFileStartPos);
  return LoadSubFileHead();
}

// The start must be the offset of a sub-file head, such as one kept from GetCurSubFileStartPos;
// the bytes found there are taken as a head. Stepping back afterwards goes to the start of the
// file.
int MfdFile::GoToSubFileAt(uint32_t start) {
  if (!IsOpen()) return 0;
  m_State.previousSubFileStartPos = 0;
  JumpTo(start);
  return LoadSubFileHead();
}

// Looks only at sub-files after the current one and stops at the first head that is not valid. 0
// means none was found; it cannot be a real result, as each step lands past the current start. The
// reading state is restored at the end.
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

// Looks ahead and restores the reading state, so a half-read sub-file can be read on. A closed
// file or a next head that is not valid gives kNoSubFileType.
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
  // Damage counts as the end, so a loop that waits for it stops. In block framing the count
  // includes length bytes and padding; after a read that ends exactly with a block's content,
  // padding still ahead keeps this at 0 until the next read.
  return m_State.damaged || m_State.curSubFileReadBytes == m_State.curSubFileSize ? 1 : 0;
}

int MfdFile::IsMFDFileEnd() const {
  return !IsOpen() || m_State.position >= fileTotalSize ? 1 : 0;
}

// ---- content --------------------------------------------------------------

int MfdFile::ReadMFDFile(unsigned char* buffer, int n) {
  // Null is turned away here because TakeContent takes a null buffer as a request to pass over the
  // bytes.
  return buffer == nullptr ? 0 : TakeContent(buffer, n);
}

int MfdFile::PassMFDFile(int n) { return TakeContent(nullptr, n); }

namespace {

unsigned char* At(unsigned char* buffer, uint32_t offset) {
  return buffer == nullptr ? nullptr : buffer + offset;
}

void CopyOut(unsigned char* out, const unsigned char* from, uint32_t n) {
  if (out != nullptr) memcpy(out, from, n);
}

}  // namespace

// Serves a request wholly from bytes already in the buffer, without a read. It works on a copy of
// the state and stores it only on full success, so after false TakeUpTo starts from the same place
// and writes the buffer again from its beginning.
bool MfdFile::TakeHeldContent(unsigned char* buffer, uint32_t want) {
  ReaderState s = m_State;
  if (s.damaged) return false;
  // Offsets below are from the buffer's start. A restored position may lie
  // outside the buffer, before or past it.
  const uint32_t start = m_iBufferStart;
  const uint32_t held_end = start + m_iBufferLength;
  if (s.position < start || s.position >= held_end) return false;
  if (modelo == VQ7100RXSZ_II) {
    if (want > s.curSubFileSize - s.curSubFileReadBytes ||
        want > held_end - s.position) {
      return false;
    }
    CopyOut(buffer, m_pBuffer + (s.position - start), want);
    s.position += want;
    s.curSubFileReadBytes += want;
  } else {
    uint32_t taken = 0;
    while (taken < want) {
      if (s.position >= held_end ||
          s.curSubFileReadBytes == s.curSubFileSize) {
        return false;
      }
      // No content taken from the block yet means that the position stands on its length byte.
      if (s.curBlockReadBytes == 0) {
        const uint8_t length = m_pBuffer[s.position - start];
        // The length byte itself uses one byte of the sub-file: with 10 bytes left, the content
        // may be 9 at most. A bad length is only declined here; TakeUpTo meets it again and marks
        // the damage.
        if (length > kBlockDataSize ||
            length > s.curSubFileSize - s.curSubFileReadBytes - 1) {
          return false;
        }
        s.curBlockMetaData = length;
        s.position += 1;
        s.curSubFileReadBytes += 1;
        if (s.position >= held_end) return false;
      }
      const uint32_t remaining =
          s.curBlockMetaData - static_cast<uint32_t>(s.curBlockReadBytes);
      const uint32_t chunk = std::min(remaining, want - taken);
      if (chunk > held_end - s.position) return false;
      CopyOut(buffer == nullptr ? nullptr : buffer + taken,
              m_pBuffer + (s.position - start), chunk);
      s.position += chunk;
      s.curSubFileReadBytes += chunk;
      taken += chunk;
      // Padding is skipped only when the request goes on. If a block holds 10 bytes and exactly 10
      // are asked, the count stays at 10; the next request finds 0 remaining and skips the padding
      // first. TakeUpTo must leave the same state, as either may serve the next call.
      if (chunk == remaining && taken < want) {
        const uint32_t padding =
            std::min(kBlockDataSize - s.curBlockMetaData,
                     s.curSubFileSize - s.curSubFileReadBytes);
        s.position = static_cast<uint32_t>(std::min<uint64_t>(
            static_cast<uint64_t>(s.position) + padding, fileTotalSize));
        s.curSubFileReadBytes += padding;
        s.curBlockReadBytes = 0;
      } else {
        s.curBlockReadBytes += static_cast<int>(chunk);
      }
    }
  }
  m_State = s;
  return true;
}

// All or nothing with regard to the sub-file: if it ends or proves damaged inside the request, the
// result is 0, though the bytes before that are consumed and may be in the buffer. Where the file
// itself ends first, the short count is returned.
int MfdFile::TakeContent(unsigned char* buffer, int n) {
  if (!IsOpen() || n <= 0) return 0;
  if (TakeHeldContent(buffer, static_cast<uint32_t>(n))) return n;
  bool sub_file_ended;
  const uint32_t taken =
      TakeUpTo(buffer, static_cast<uint32_t>(n), &sub_file_ended);
  return sub_file_ended ? 0 : static_cast<int>(taken);
}

// Unlike ReadMFDFile it keeps the short count when the sub-file ends: asking 100 bytes with 60
// left and more file behind them gives 60 and sets the flag. A request that ends exactly at the
// last content byte leaves the flag false.
int MfdFile::ReadMFDFileUpTo(unsigned char* buffer, int n,
                             bool* sub_file_ended) {
  *sub_file_ended = false;
  if (buffer == nullptr || !IsOpen() || n <= 0) return 0;
  if (TakeHeldContent(buffer, static_cast<uint32_t>(n))) return n;
  return static_cast<int>(
      TakeUpTo(buffer, static_cast<uint32_t>(n), sub_file_ended));
}

uint32_t MfdFile::TakeUpTo(unsigned char* buffer, uint32_t want,
                           bool* sub_file_ended) {
  *sub_file_ended = false;
  // Works on the live state, so whatever is taken stays taken when the request falls short.
  ReaderState& s = m_State;
  uint32_t taken = 0;
  while (taken < want && s.position < fileTotalSize) {
    if (s.damaged || s.curSubFileReadBytes == s.curSubFileSize) {
      *sub_file_ended = true;
      break;
    }
    uint32_t left_in_subfile = s.curSubFileSize - s.curSubFileReadBytes;

    if (modelo == VQ7100RXSZ_II) {
      // Plain stored bytes: take what the request and the sub-file allow.
      uint32_t chunk = std::min(want - taken, left_in_subfile);
      uint32_t got = ReadBytes(At(buffer, taken), chunk);
      s.curSubFileReadBytes += got;
      taken += got;
      if (got < chunk) break;  // physical end of the file
      continue;
    }

    if (s.curBlockReadBytes == 0) {
      // Block start: the length byte, whose content must lie inside the
      // block and inside the sub-file.
      uint32_t available;
      const unsigned char* at = Window(&available);
      if (at == nullptr) break;
      const uint8_t length = at[0];
      s.position += 1;
      s.curBlockMetaData = length;
      s.curSubFileReadBytes += 1;
      if (length > kBlockDataSize || length > left_in_subfile - 1) {
        // Stays set until a head is loaded again; further reads of this sub-file end at once.
        s.damaged = true;
        *sub_file_ended = true;
        break;
      }
      left_in_subfile -= 1;
    }

    uint32_t remaining =
        s.curBlockMetaData - static_cast<uint32_t>(s.curBlockReadBytes);
    // An equal count goes to the other branch, which leaves the padding for the next request just
    // as TakeHeldContent does.
    if (remaining < want - taken) {
      // The block's content ends inside the request: take it and skip the
      // padding to the next block (never past the sub-file's end).
      uint32_t got = ReadBytes(At(buffer, taken), remaining);
      s.curSubFileReadBytes += got;
      taken += got;
      if (got < remaining) {
        s.curBlockReadBytes += static_cast<int>(got);
        break;  // physical end of the file
      }
      uint32_t padding = std::min(kBlockDataSize - s.curBlockMetaData,
                                  s.curSubFileSize - s.curSubFileReadBytes);
      SeekTo(static_cast<uint64_t>(s.position) + padding);
      s.curSubFileReadBytes += padding;
      s.curBlockReadBytes = 0;
    } else {
      uint32_t chunk = want - taken;
      uint32_t got = ReadBytes(At(buffer, taken), chunk);
      s.curBlockReadBytes += static_cast<int>(got);
      s.curSubFileReadBytes += got;
      taken += got;
      if (got < chunk) break;  // physical end of the file
    }
  }
  return taken;
}

// Must come before any other read of the content; otherwise it returns 0. On success reading
// stands at the first byte after the header. After a failure part of the content may be consumed,
// and BackToCurSubFileBegin is needed to start over.
int MfdFile::GetCurSubFileHeader(FileHeader* header) {
  if (header == nullptr || m_State.curSubFileReadBytes != 0) return 0;
  unsigned char length = 0;
  if (ReadMFDFile(&length, 1) != 1) return 0;
  if (!velqara::IsValidFileHeaderLength(length)) return 0;
  // The rest of the header (elements and EOH) fits a small fixed buffer.
  unsigned char rest[256];
  // The length byte counts itself, and the last byte is the EOH. A length of 20 reads 19 more
  // bytes and hands 18 on as elements. A one-byte length gives 254 here at most, which fits the
  // buffer.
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

// Walks forward from the current sub-file and compares each header's value with the start
// parameter, which relies on values that rise through the file. With headers 10, 20 and 30, a
// start of 20 stops on the second, and a start of 25 passes it, meets 30 and steps back to it. -1
// means the search could not be done or a header lacks the element.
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
    // A signature sub-file ends the walk before any header is read from it, and the sub-file
    // before it becomes the result.
    if (head.type == SIGNATURE_FILE) {
      if (visited != nullptr) visited->push_back(head);
      return file.BackToPreviousSubFile() ? 0 : -1;
    }
    FileHeader header;
    file.GetCurSubFileHeader(&header);
    FileHeaderElement* element = header.GetFromType(element_type);
    // Recorded before the checks below, so the list also holds the head at which the walk stopped,
    // with or without a value.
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
      // Reading the header used up content, so the head is loaded again and the caller finds the
      // sub-file unread.
      return file.BackToCurSubFileBegin() ? 0 : -1;
    } else {
      return file.BackToPreviousSubFile() ? 0 : -1;
    }
  }
  return 0;
}
