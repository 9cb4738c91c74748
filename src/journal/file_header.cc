/*
 * Keeps journal header elements in a fixed pool and converts them to and from stored bytes. An
 * element moves between the free and header queues, linked by pool index: Add takes one from the
 * free queue, while Remove and Erase clear it and give it back. Writing and decoding go through
 * these operations, so the order of the header queue is the order of the stored elements. The
 * constructor sets up both queues before any other call.
 */
#include "journal/file_header.h"

FileHeader::FileHeader() { HeaderQueueInit(); }

void FileHeader::HeaderQueueInit() {
  // Tails must be reset with the heads, because the append tests fe_tail to tell an empty queue.
  m_FreeQueue.fe_head = m_FreeQueue.fe_tail = kNoElement;
  m_HeaderQueue.fe_head = m_HeaderQueue.fe_tail = kNoElement;
  for (uint32_t i = 0; i < velqara::kHeaderMaxElements; ++i) {
    Clear(&m_Elements[i]);
    FileHeaderQAppend(&m_FreeQueue, &m_Elements[i]);
  }
}

void FileHeader::Clear(FileHeaderElement* element) {
  element->m_oHeaderInfoType = 0;
  element->m_oHeaderInfoValue = 0;
  element->m_oNext = kNoElement;
}

// Compares addresses, so null or an element of another header gives kNoElement, which the callers
// refuse.
uint8_t FileHeader::IndexOf(const FileHeaderElement* element) const {
  for (uint32_t i = 0; i < velqara::kHeaderMaxElements; ++i) {
    if (element == &m_Elements[i]) return static_cast<uint8_t>(i);
  }
  return kNoElement;
}

void FileHeader::FileHeaderQAppend(FileHeaderQueue* queue,
                                   FileHeaderElement* element) {
  uint8_t index = IndexOf(element);
  if (queue == nullptr || index == kNoElement) return;
  // The new tail must end the chain, since the walks rely on kNoElement to stop.
  element->m_oNext = kNoElement;
  if (queue->fe_tail == kNoElement) {
    queue->fe_head = index;
  } else {
    m_Elements[queue->fe_tail].m_oNext = index;
  }
  queue->fe_tail = index;
}

FileHeaderElement* FileHeader::FileHeaderQRemove(FileHeaderQueue* queue) {
  if (queue == nullptr || queue->fe_head == kNoElement) return nullptr;
  FileHeaderElement* element = &m_Elements[queue->fe_head];
  queue->fe_head = element->m_oNext;
  // An emptied queue must lose its tail too, or the next append would link behind a removed
  // element.
  if (queue->fe_head == kNoElement) queue->fe_tail = kNoElement;
  element->m_oNext = kNoElement;
  return element;
}

FileHeaderElement* FileHeader::FileHeaderQRemoveObject(
    FileHeaderElement* element) {
  uint8_t target = IndexOf(element);
  if (target == kNoElement) return nullptr;
  // Links run forward only, so the walk carries the preceding index for unlinking.
  uint8_t previous = kNoElement;
  for (uint8_t i = m_HeaderQueue.fe_head; i != kNoElement;
       previous = i, i = m_Elements[i].m_oNext) {
    if (i != target) continue;
    if (previous == kNoElement) {
      m_HeaderQueue.fe_head = element->m_oNext;
    } else {
      m_Elements[previous].m_oNext = element->m_oNext;
    }
    // Removing the tail moves it back one; for a sole element previous is kNoElement, which leaves
    // the queue empty at both ends.
    if (m_HeaderQueue.fe_tail == target) m_HeaderQueue.fe_tail = previous;
    element->m_oNext = kNoElement;
    return element;
  }
  return nullptr;
}

FileHeaderElement* FileHeader::Add(uint8_t type, uint32_t value) {
  FileHeaderElement* element = FileHeaderQRemove(&m_FreeQueue);
  if (element == nullptr) return nullptr;
  element->m_oHeaderInfoType = type;
  element->m_oHeaderInfoValue = value;
  FileHeaderQAppend(&m_HeaderQueue, element);
  return element;
}

FileHeaderElement* FileHeader::GetFromType(uint8_t type) {
  for (uint8_t i = m_HeaderQueue.fe_head; i != kNoElement;
       i = m_Elements[i].m_oNext) {
    if (m_Elements[i].m_oHeaderInfoType == type) return &m_Elements[i];
  }
  return nullptr;
}

const FileHeaderElement* FileHeader::GetFromIndex(uint32_t index) const {
  uint8_t i = m_HeaderQueue.fe_head;
  // The walk also ends at kNoElement, so an index past the end gives null.
  for (; i != kNoElement && index > 0; --index) i = m_Elements[i].m_oNext;
  return i == kNoElement ? nullptr : &m_Elements[i];
}

FileHeaderElement* FileHeader::GetFromIndex(uint32_t index) {
  return const_cast<FileHeaderElement*>(
      static_cast<const FileHeader*>(this)->GetFromIndex(index));
}

void FileHeader::Remove(uint32_t index) {
  FileHeaderElement* element = GetFromIndex(index);
  if (element == nullptr) return;
  // Unlink before clearing: Clear wipes m_oNext, and the elements behind this one would be lost
  // from the header queue.
  FileHeaderQRemoveObject(element);
  Clear(element);
  FileHeaderQAppend(&m_FreeQueue, element);
}

void FileHeader::Erase() {
  while (FileHeaderElement* element = FileHeaderQRemove(&m_HeaderQueue)) {
    Clear(element);
    FileHeaderQAppend(&m_FreeQueue, element);
  }
}

uint32_t FileHeader::Count() const {
  uint32_t count = 0;
  for (uint8_t i = m_HeaderQueue.fe_head; i != kNoElement;
       i = m_Elements[i].m_oNext) {
    ++count;
  }
  return count;
}

namespace velqara {

bool IsValidFileHeaderLength(uint32_t n) {
  // The first test keeps the unsigned subtraction from wrapping. 22 passes as 4 * 5 + 2; 20 leaves
  // 18, which is no multiple of 5.
  return n >= kHeaderOverhead && (n - kHeaderOverhead) % kHeaderElementSize == 0;
}

int WriteFileHeaderBytes(const FileHeader& header, uint32_t count,
                         uint8_t* out, size_t size) {
  // This also guarantees that GetFromIndex finds an element on each pass of the loop below.
  if (count > header.Count()) return -1;
  uint32_t length = count * kHeaderElementSize + kHeaderOverhead;
  if (out == nullptr || size < length) return -1;
  uint8_t* p = out;
  *p++ = static_cast<uint8_t>(length);
  for (uint32_t i = 0; i < count; ++i) {
    const FileHeaderElement* element = header.GetFromIndex(i);
    *p++ = element->m_oHeaderInfoType;
    WriteBigEndian32(element->m_oHeaderInfoValue, p);
    p += 4;
  }
  *p = kHeaderTerminator;
  return static_cast<int>(length);
}

void MakeJournalFileHeader(FileHeader* header, uint32_t open_time, uint32_t crz,
                           uint32_t coo, uint32_t ccf) {
  const uint32_t values[kJournalHeaderElements] = {open_time, crz, coo, ccf};
  // Frees the pool first, since Add gives null when no element is free.
  header->Erase();
  for (uint32_t i = 0; i < kJournalHeaderElements; ++i) {
    header->Add(kJournalHeaderTypes[i], values[i]);
  }
}

bool BeginsJournalFileHeader(const uint8_t* bytes, uint32_t n) {
  if (n > kJournalHeaderLength || (n > 0 && bytes == nullptr)) return false;
  // Checks only as far as n reaches, so an n of 0 is true. Types stand at 1, 6, 11 and so on; the
  // value bytes between them match whatever they hold.
  for (uint32_t at = 0; at < n; ++at) {
    if (at == 0) {
      if (bytes[at] != kJournalHeaderLength) return false;
    } else if (at == kJournalHeaderLength - 1) {
      if (bytes[at] != kHeaderTerminator) return false;
    } else if ((at - 1) % kHeaderElementSize == 0) {
      if (bytes[at] != kJournalHeaderTypes[(at - 1) / kHeaderElementSize]) return false;
    }
  }
  return true;
}

uint32_t AddFileHeaderElements(FileHeader* header, const uint8_t* elements,
                               uint32_t length) {
  uint32_t added = 0;
  if (header == nullptr || elements == nullptr) return 0;
  // A length of 12 gives elements at 0 and 5; the last 2 bytes are skipped.
  for (uint32_t at = 0; at + kHeaderElementSize <= length;
       at += kHeaderElementSize) {
    if (header->Add(elements[at], ReadBigEndian32(elements + at + 1)) !=
        nullptr) {
      ++added;
    }
  }
  return added;
}

}  // namespace velqara
