// FileHeader: the in-memory header of a journal file.
//
// A header owns a pool of four elements and two queues over them: the free
// queue and the header queue, whose order is the order in which elements are
// written and read. Add() fails (null) once the four elements are in use, so
// a header read from a file keeps its first four elements and drops the rest.
// Links are pool indexes, so a FileHeader may be copied byte for byte; the
// element pointers that the operations return point into the header itself
// and live as long as it does.
//
// WriteFileHeaderBytes / AddFileHeaderElements turn a header into its stored
// bytes and back (see journal/journal_format.h for the layout);
// MakeJournalFileHeader and BeginsJournalFileHeader are the one definition of
// the header the journal writer gives every journal file, for the writer and
// the readers alike.

#ifndef VELQARA_JOURNAL_FILE_HEADER_H_
#define VELQARA_JOURNAL_FILE_HEADER_H_

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "journal/journal_format.h"

struct FileHeaderElement {
  uint8_t m_oHeaderInfoType;    // HEADER_INFO
  uint32_t m_oHeaderInfoValue;
  uint8_t m_oNext;              // pool index of the next element, or none
};

struct FileHeaderQueue {
  uint8_t fe_head;  // pool index, or none
  uint8_t fe_tail;
};

class FileHeader {
 public:
  static constexpr uint8_t kNoElement = 0xFF;

  FileHeader();

  // Empties both queues and puts the four cleared elements on the free queue.
  void HeaderQueueInit();

  // Takes a free element, sets it and appends it to the header; null when all
  // four are in use.
  FileHeaderElement* Add(uint8_t type, uint32_t value);
  // The first element of the header with this type, or null.
  FileHeaderElement* GetFromType(uint8_t type);
  // The element i steps from the head, or null when i is at or past the end.
  FileHeaderElement* GetFromIndex(uint32_t i);
  const FileHeaderElement* GetFromIndex(uint32_t i) const;
  // Returns element i, cleared, to the free queue; out of range: no change.
  void Remove(uint32_t i);
  // Returns every element, cleared, to the free queue.
  void Erase();
  // Number of elements in the header.
  uint32_t Count() const;

  // Queue primitives over this header's pool.
  void FileHeaderQAppend(FileHeaderQueue* queue, FileHeaderElement* element);
  FileHeaderElement* FileHeaderQRemove(FileHeaderQueue* queue);
  // Unlinks element from the header queue; null when it is not there.
  FileHeaderElement* FileHeaderQRemoveObject(FileHeaderElement* element);

 private:
  uint8_t IndexOf(const FileHeaderElement* element) const;
  void Clear(FileHeaderElement* element);

  FileHeaderElement m_Elements[velqara::kHeaderMaxElements];
  FileHeaderQueue m_FreeQueue;
  FileHeaderQueue m_HeaderQueue;
};

static_assert(std::is_trivially_copyable<FileHeader>::value,
              "FileHeader is copied byte for byte");

namespace velqara {

// True when a header length byte n has the form count * 5 + 2.
bool IsValidFileHeaderLength(uint32_t n);

// Writes the stored form of the first count elements of header: length byte,
// elements (type, big-endian value), EOH. Returns the byte count
// (count * 5 + 2), or -1 when count exceeds the elements held or size is too
// small.
int WriteFileHeaderBytes(const FileHeader& header, uint32_t count,
                         uint8_t* out, size_t size);

// Makes header the one the journal writer gives a new journal file: the
// elements of kJournalHeaderTypes with these values, in that order (what
// it held before is erased).
void MakeJournalFileHeader(FileHeader* header, uint32_t open_time, uint32_t crz,
                           uint32_t coo, uint32_t ccf);

// True when the n bytes at `bytes` are the first n bytes of a header in the
// journal writer's form, whatever its values: the length byte
// kJournalHeaderLength, the element types of kJournalHeaderTypes in order,
// then EOH. False when n is above kJournalHeaderLength.
bool BeginsJournalFileHeader(const uint8_t* bytes, uint32_t n);

// Decodes length bytes of stored elements (the bytes between the length byte
// and EOH) in steps of five and adds each to header; a trailing partial
// element is ignored, elements beyond the header's room are dropped.
// Returns the number of elements added.
uint32_t AddFileHeaderElements(FileHeader* header, const uint8_t* elements,
                               uint32_t length);

}  // namespace velqara

#endif  // VELQARA_JOURNAL_FILE_HEADER_H_
