// MfdFile: reader of a downloaded journal container (MFD file).
//
// The container is a chain of sub-files (journal/journal_format.h). MfdFile
// stands on one sub-file at a time and hands out its content (journal header,
// then records) as plain bytes, hiding the sub-file heads and, for every
// model but VQ7100RXSZ_II, the 32-byte block framing.
//
// Calling order: SetFileName, Open, then GetCurSubFileHeader / ReadMFDFile on
// the current sub-file, GoToNextSubFile between sub-files, Close (or the
// destructor). One reader serves one thread.
//
// A sub-file is valid when it lies wholly inside the file and its type is at
// most 3; the signature sub-file (size field 0) is never valid. The steps
// between sub-files return 1 when the sub-file they reach is valid and 0
// otherwise; the head read stays loaded either way. The container is
// untrusted: a block length byte above 31 or a block running past its
// sub-file marks the sub-file damaged (ReadMFDFile then returns 0 and
// IsSubFileEnd 1); nothing is read outside the file, positions only move
// forward between sub-files, and nothing of a stated size is allocated.
//
// A journal sub-file (REZ, REC or REF) that holds what a power cut at the
// journal file's creation leaves of it, and so no record, is passed over by
// every step and by Open, as if the container did not hold it: every reader
// of the journal reads it the same way. That is nothing stored, or the
// first 1 to 21 bytes of the header the writer was writing, in its form
// (length byte 22, element types 0, 1, 2, 3 in order: journal/file_header.h),
// stored as they are (VQ7100RXSZ_II) or in one 32-byte block. Only a
// listing of the container itself asks to see it (ListEverySubFile).
// Anything else -- a whole header, a header of another form, blocks with
// nothing in them -- is read as it is, damage included.
//
// Reading is buffered (one buffer of up to 64 KiB per open file, filled with
// a few bytes only after a jump of 4 KiB or more between sub-files, enough
// for a head and its header); no system call is made per byte or per
// record.

#ifndef VELQARA_JOURNAL_MFD_FILE_H_
#define VELQARA_JOURNAL_MFD_FILE_H_

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "journal/file_header.h"
#include "journal/journal_format.h"

class MfdFile {
 public:
  MfdFile();
  ~MfdFile();

  MfdFile(const MfdFile&) = delete;
  MfdFile& operator=(const MfdFile&) = delete;

  // Copies the path (at most 299 characters) and stores the model.
  void SetFileName(const char* name, MODELO_ECF modelo);
  // Whether the steps stop also on journal sub-files that hold no record
  // (default: no, they are passed over). Set before Open.
  void ListEverySubFile(bool every) { m_bListEvery = every; }
  // Opens the named file for binary reading and loads the first sub-file's
  // head (not validated). 1 on success, 0 when the file cannot be opened.
  int Open();
  // Closes the file and clears the block and sub-file counters.
  void Close();
  int IsOpen() const;

  // Reads n content bytes of the current sub-file into buffer. Returns n,
  // fewer at the physical end of the file, or 0 when the sub-file ends (or is
  // found damaged) before n bytes were taken; bytes taken by a call that
  // returns 0 are lost to the caller.
  int ReadMFDFile(unsigned char* buffer, int n);
  // Passes over n content bytes as ReadMFDFile would read them, copying
  // nothing; the same result.
  int PassMFDFile(int n);
  // Reads up to n content bytes into buffer as ReadMFDFile does, but keeps
  // what it took when the sub-file ends (or is found damaged) first: the
  // bytes read, fewer than n when the sub-file ended (*sub_file_ended then
  // set) or the file ended or failed.
  int ReadMFDFileUpTo(unsigned char* buffer, int n, bool* sub_file_ended);
  // 1 when the current sub-file is fully consumed (or damaged).
  int IsSubFileEnd() const;
  // 1 when no file is open or the position is at or past the file's end.
  int IsMFDFileEnd() const;

  // Remembers the current sub-file, moves to the next one and loads its head;
  // 1 when it is valid.
  int GoToNextSubFile();
  // Moves to the remembered previous sub-file (offset 0 when none), forgets
  // it and loads its head; 1 when it is valid.
  int BackToPreviousSubFile();
  // Moves back to the current sub-file's start and loads its head again; 1
  // when it is valid.
  int BackToCurSubFileBegin();
  // Stands on the sub-file that starts at `start`, an offset this reader
  // gave as GetCurSubFileStartPos on the same file: 1 when it is valid.
  int GoToSubFileAt(uint32_t start);
  // Start of the last valid REZ or REF sub-file after the current one (one
  // that opens with a snapshot), or 0 when there is none. The reader is left
  // exactly as it was.
  uint32_t FindLastSnapshotSubFile();

  unsigned char GetCurSubFileType() const { return m_State.curSubFileType; }
  // Type of the sub-file after the current one, or 255 when there is no
  // valid one. The reader is left exactly as it was.
  unsigned char GetNextSubFileType();
  uint32_t GetCurSubFileStartPos() const {
    return m_State.curSubFileStartPos;
  }
  uint32_t GetCurSubFileSize() const { return m_State.curSubFileSize; }
  // Reads the journal header at the start of the current sub-file into
  // header. 0 when part of the sub-file was already read, or when the header
  // is damaged (length byte below 2 or not count * 5 + 2, or cut short);
  // otherwise 1.
  int GetCurSubFileHeader(FileHeader* header);
  uint32_t GetMFDCurrentPos() const { return m_State.position; }

 private:
  // Loads the sub-file head at the current position, passing over journal
  // sub-files that hold no record unless every one is listed; 1 when the
  // sub-file it stands on is valid.
  int LoadSubFileHead();
  // Loads the one head at the current position; 1 when it is valid.
  int LoadOneHead();
  int IsCurrentSubFileValid() const;
  // Whether the current (valid) sub-file is a journal one that holds only
  // what a cut at the file's creation leaves (above). The reader is left as
  // it was.
  bool HoldsNoRecord();

  // Takes n content bytes into buffer, or passes over them when buffer is
  // null: ReadMFDFile's result.
  int TakeContent(unsigned char* buffer, int n);
  // TakeContent's loop: the bytes taken, *sub_file_ended set when it
  // stopped at the sub-file's end or damage.
  uint32_t TakeUpTo(unsigned char* buffer, uint32_t want, bool* sub_file_ended);
  // TakeContent's road for a request that the buffered bytes satisfy
  // whole: false, with nothing moved, when they do not (or the sub-file ends
  // or is damaged first), and TakeContent's loop takes it.
  bool TakeHeldContent(unsigned char* buffer, uint32_t want);
  // Buffered access to the file's bytes (passed over when out is null); the
  // position never passes the file's end.
  uint32_t ReadBytes(unsigned char* out, uint32_t n);
  // The buffered bytes from the position on (at least one, the buffer
  // refilled when it holds none), or null at the file's end or on a read
  // error.
  const unsigned char* Window(uint32_t* available);
  void SeekTo(uint64_t position);
  // SeekTo between sub-files; a far jump makes the next fill a short one.
  void JumpTo(uint64_t position);
  bool FillBuffer();

  // Where the reader stands: everything that moves with reading and stepping
  // (GetNextSubFileType saves and restores it whole).
  struct ReaderState {
    uint8_t curSubFileType;
    uint8_t curBlockMetaData;   // length byte of the current block
    int curBlockReadBytes;      // content bytes taken from the current block
    uint32_t curSubFileStartPos;
    uint32_t curSubFileSize;    // the size field minus 1
    uint32_t previousSubFileStartPos;
    uint32_t curSubFileReadBytes;  // stored bytes consumed, framing included
    bool damaged;               // a block of the current sub-file is malformed
    bool head_whole;            // all 5 bytes of the current head were read
    uint32_t position;          // logical file offset
  };

  MODELO_ECF modelo;
  FILE* m_oCurrentFile;
  char m_strFileName[300];
  uint32_t fileTotalSize;
  ReaderState m_State;
  unsigned char* m_pBuffer;
  uint32_t m_iBufferCapacity;
  uint32_t m_iBufferStart;  // file offset of m_pBuffer[0]
  uint32_t m_iBufferLength; // bytes of the file held in m_pBuffer
  bool m_bFarJump;          // the position was reached by a far jump
  bool m_bListEvery;        // record-less journal sub-files are listed
};

// Positions an MfdFile at the sub-file in which a date, CRZ or COO range
// begins, by the values of the sub-file headers. The reader is not owned and
// must outlive this object.
class MfdFileSearchServices {
 public:
  explicit MfdFileSearchServices(MfdFile* file);
  ~MfdFileSearchServices() {}

  void SetParameters(EModoParametro type, uint32_t start, uint32_t end);
  // 0 when the search ended without failure: the reader stands at the start
  // of the sub-file where the range begins, at the first sub-file when the
  // range begins before the journal, or on the signature sub-file's head when
  // it begins in the last period or after it. -1 for a header without the
  // searched element (or damaged), a failed step back, a container that
  // starts with the signature sub-file, or a type other than DATA, CRZ, COO.
  // With `visited`, the head of every sub-file the search looked at is
  // appended to it, in journal order.
  struct VisitedHead {
    uint32_t start;    // GetCurSubFileStartPos
    uint8_t type;      // ESubFileType
    bool has_value;    // the header holds the searched element
    uint32_t value;
  };
  int SearchAndSetFilePosition(std::vector<VisitedHead>* visited = nullptr);

 private:
  uint32_t m_StartParameter;
  uint32_t m_EndParameter;
  EModoParametro m_ParameterType;
  [[maybe_unused]] uint32_t m_StartSubFilePos;
  MfdFile* m_MFDFile;
};

#endif  // VELQARA_JOURNAL_MFD_FILE_H_
