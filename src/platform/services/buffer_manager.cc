/*
 * Hands out print buffers through one service thread, which also keeps the list of recorded macro
 * buffers and the table of non-volatile buffers. The C functions pack a request into a message,
 * Request sends it to the thread named by buf_mng, Serve does the work there, and the answer
 * returns in param[0]. Because that one thread carries out the requests in turn, the macro list
 * and the table need no lock. InitPrnBufferManager has to come first: without a running service
 * the requests answer -3 or null. The pool classes can hold preallocated buffers by size, but the
 * service is started without building a pool.
 */
#include "platform/services/buffer_manager.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include "foundation/string_util.h"
#include "platform/os/kernel.h"
#include "platform/os/nonvolatile_section.h"

// Equals kNvramMagic once the table has been set up; until then TakeNvramBuffer goes to the heap
// and the free count is 0. It lies in the kept section, so a restart over the same bytes finds the
// table still in use, with its busy marks.
VELQARA_NONVOLATILE uint32_t m_NvramMagicNumber = 0;

// ---------------------------------------------------------------------------
// Pools.

UsrBufferQueue::UsrBufferQueue()
    : m_Next(nullptr),
      m_Head(nullptr),
      m_Tail(nullptr),
      m_Current(nullptr),
      m_BufSize(0),
      m_Count(0),
      m_LWM(0),
      m_Reject(0) {}

// The low water mark starts at the planned count although the queue is still empty: Append does
// not touch it, and Get can only lower it.
void UsrBufferQueue::Init(uint32_t bufsize, uint32_t bufcnt) {
  m_Head = m_Tail = m_Current = nullptr;
  m_BufSize = bufsize;
  m_Count = 0;
  m_LWM = bufcnt;
  m_Reject = 0;
}

// Takes the head, so buffers are reused in the order they came back. With 3 buffers, two calls
// bring the low water mark to 1; appending both again restores the count to 3 but leaves the mark
// at 1.
USR_BUFFER* UsrBufferQueue::Get() {
  USR_BUFFER* buffer = m_Head;
  if (buffer == nullptr) {
    ++m_Reject;
    return nullptr;
  }
  m_Head = buffer->m_Next;
  if (m_Head == nullptr) m_Tail = nullptr;
  // A search cursor on the buffer being taken moves to the new head, since the taken buffer's link
  // is cleared next and a search would end there.
  if (m_Current == buffer) m_Current = m_Head;
  buffer->m_Next = nullptr;
  --m_Count;
  if (m_Count < m_LWM) m_LWM = m_Count;
  return buffer;
}

// The buffer must not be in a queue already: clearing its link would cut off the buffers that
// follow it.
void UsrBufferQueue::Append(USR_BUFFER* buffer) {
  buffer->m_Next = nullptr;
  if (m_Tail == nullptr) {
    m_Head = buffer;
  } else {
    m_Tail->m_Next = buffer;
  }
  m_Tail = buffer;
  ++m_Count;
}

USR_BUFFER* UsrBufferQueue::FindFirst() {
  m_Current = m_Head;
  return m_Current;
}

USR_BUFFER* UsrBufferQueue::FindNext() {
  if (m_Current != nullptr) m_Current = m_Current->m_Next;
  return m_Current;
}

UsrBufferManager::UsrBufferManager()
    : m_Head(nullptr), m_Tail(nullptr), m_MaxSize(0), m_Cfg(nullptr) {}

// Frees the buffers through m_Built rather than through the queues, so those still handed out are
// freed too; no pointer from Get may be used after this.
UsrBufferManager::~UsrBufferManager() {
  for (USR_BUFFER* buffer : m_Built) {
    free(buffer->m_Buffer.m_Data);
    delete buffer;
  }
  while (m_Head != nullptr) {
    UsrBufferQueue* next = m_Head->m_Next;
    delete m_Head;
    m_Head = next;
  }
}

// Builds one pool per entry up to the first with count 0. When memory runs out it returns -12 and
// leaves what it has built linked, for the destructor to release. A pool of buffer size 0 gets
// records whose data pointer is null.
int UsrBufferManager::Init(const PRN_BUF_CFG* cfg) {
  m_Cfg = cfg;
  for (; cfg != nullptr && cfg->m_Count != 0; ++cfg) {
    UsrBufferQueue* queue = new (std::nothrow) UsrBufferQueue;
    if (queue == nullptr) return -12;
    queue->Init(cfg->m_BufSize, cfg->m_Count);
    if (m_Tail == nullptr) {
      m_Head = queue;
    } else {
      m_Tail->m_Next = queue;
    }
    m_Tail = queue;
    if (cfg->m_BufSize > m_MaxSize) m_MaxSize = cfg->m_BufSize;
    for (uint32_t i = 0; i < cfg->m_Count; ++i) {
      USR_BUFFER* buffer = new (std::nothrow) USR_BUFFER;
      if (buffer == nullptr) return -12;
      memset(buffer, 0, sizeof(*buffer));
      buffer->m_Owner = queue;
      if (cfg->m_BufSize != 0) {
        buffer->m_Buffer.m_Data =
            static_cast<char*>(calloc(1, cfg->m_BufSize));
        if (buffer->m_Buffer.m_Data == nullptr) {
          delete buffer;
          return -12;
        }
      }
      m_Built.push_back(buffer);
      queue->Append(buffer);
    }
  }
  return 0;
}

// Tries the pools in configuration order and takes from the first that fits and is not empty. With
// pools of 64 and 256 bytes, a request for 100 passes over the first without a reject; a request
// for 50 that finds the first empty counts a reject there and gets a 256-byte buffer.
PRN_BUFFER* UsrBufferManager::Get(uint32_t size) {
  if (size > m_MaxSize) return nullptr;
  for (UsrBufferQueue* queue = m_Head; queue != nullptr;
       queue = queue->m_Next) {
    if (queue->Size() < size) continue;
    USR_BUFFER* buffer = queue->Get();  // an empty pool counts a reject
    if (buffer != nullptr) return &buffer->m_Buffer;
  }
  return nullptr;
}

// Compares addresses only and never reads through `buffer`, so a pointer that belongs to no pool
// can be tested as well.
USR_BUFFER* UsrBufferManager::Find(PRN_BUFFER* buffer) {
  for (USR_BUFFER* built : m_Built) {
    if (&built->m_Buffer == buffer) return built;
  }
  return nullptr;
}

// The -22 for a buffer of no pool is also how MacroQueue::Clear learns that it has to release the
// buffer to the heap.
int UsrBufferManager::Append(PRN_BUFFER* buffer) {
  USR_BUFFER* record = Find(buffer);
  if (record == nullptr) return -22;
  record->m_Owner->Append(record);
  return 0;
}

// Wants the exact pool size, unlike Get. Without such a pool *state is left as it was, so the
// caller should set it beforehand.
void UsrBufferManager::GetState(uint32_t size, PRN_BUF_STATE* state) {
  for (UsrBufferQueue* queue = m_Head; queue != nullptr;
       queue = queue->m_Next) {
    if (queue->Size() != size) continue;
    state->m_Count = queue->Count();
    state->m_LWM = queue->LWM();
    state->m_Reject = queue->Rejected();
    return;
  }
}

// ---------------------------------------------------------------------------
// The service.

namespace {

// Thread id of the service, or -1 while there is none; Running() tests the sign.
std::atomic<int64_t> buf_mng{-1};

// The pools of the service (never built in this system) and the remembered
// configuration; they live as long as the process.
UsrBufferManager& PoolManager() {
  static UsrBufferManager* m_BufMng = new UsrBufferManager;
  return *m_BufMng;
}

// The print engine's recorded messages, in order. The queue has list nodes
// of its own: a queued buffer need not be a pool buffer.
class MacroQueue {
 public:
  // On 0 the queue takes over the buffer until Clear gives it back; on -12 (queue full or no
  // memory) it stays with the caller. A buffer may be queued only once, since Clear gives back the
  // buffer of every node.
  int Append(PRN_BUFFER* buffer) {
    if (count_ >= kMaxMacroBuffers) return -12;
    Node* node = new (std::nothrow) Node{nullptr, buffer};
    if (node == nullptr) return -12;
    if (tail_ == nullptr) {
      head_ = node;
    } else {
      tail_->next = node;
    }
    tail_ = node;
    ++count_;
    return 0;
  }
  // Pool buffers go back to their pool, heap buffers are released.
  void Clear() {
    while (head_ != nullptr) {
      Node* node = head_;
      head_ = node->next;
      if (PoolManager().Append(node->buffer) != 0) {
        ReleasePrnBuffer(node->buffer);
      }
      delete node;
    }
    tail_ = current_ = nullptr;
    count_ = 0;
  }
  PRN_BUFFER* FindFirst() {
    current_ = head_;
    return current_ != nullptr ? current_->buffer : nullptr;
  }
  // Once past the last node the cursor stays null, and further calls return null until FindFirst
  // sets it again.
  PRN_BUFFER* FindNext() {
    if (current_ != nullptr) current_ = current_->next;
    return current_ != nullptr ? current_->buffer : nullptr;
  }
  unsigned Count() const { return count_; }

 private:
  struct Node {
    Node* next;
    PRN_BUFFER* buffer;
  };
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  // One cursor serves all callers, so only one walk over the list can be under way at a time.
  Node* current_ = nullptr;
  unsigned count_ = 0;
};

MacroQueue m_MacroQueue;
// The non-volatile table: its records point into the buffers and hold the
// raw frames of queued commands, so it is a command area as a whole.
VELQARA_NONVOLATILE PRN_BUFFER m_NvramBuffer[kNvramBufferCount];
// Nonzero while the entry of the same index is taken. Being kept, it still reserves the buffer of
// a queued command after a restart.
VELQARA_NONVOLATILE int m_NvramBusy[kNvramBufferCount];
VELQARA_NONVOLATILE char m_NvramInternalBuffer[kNvramBufferCount * kNvramBufferSize];
VELQARA_NONVOLATILE_COMMAND_AREA(m_NvramBuffer);
VELQARA_NONVOLATILE_COMMAND_AREA(m_NvramBusy);
VELQARA_NONVOLATILE_COMMAND_AREA(m_NvramInternalBuffer);
constexpr size_t kAllocatedTableSize = 32768;
PRN_BUFFER** m_Allocated = nullptr;  // cleared at start, filled by nothing

// The entry of the non-volatile table that `buf` is, or -1.
int NvramTableEntry(const PRN_BUFFER* buf) {
  for (int i = 0; i < kNvramBufferCount; ++i) {
    if (buf == &m_NvramBuffer[i]) return i;
  }
  return -1;
}

// A buffer of `size` bytes that survives a power cut: a free entry of the
// kept table once it is initialised, else (too large, or all taken) one from
// the heap as before. The raw frame of a queued command lives here, and a
// command resumed after a power cut gives it back: a heap buffer of the
// process that wrote it would be gone by then.
PRN_BUFFER* TakeNvramBuffer(unsigned size) {
  if (m_NvramMagicNumber == kNvramMagic && size > 0 && size <= kNvramBufferSize) {
    for (int i = 0; i < kNvramBufferCount; ++i) {
      if (m_NvramBusy[i]) continue;
      m_NvramBusy[i] = 1;
      // Only the record is cleared; the data bytes still hold what the last user of the entry
      // wrote.
      memset(&m_NvramBuffer[i], 0, sizeof(m_NvramBuffer[i]));
      // Set on each take rather than relied on from the set-up: a host may put the table back to
      // its load state and yet keep the magic number, which is not listed as a command area.
      m_NvramBuffer[i].m_Data = &m_NvramInternalBuffer[i * kNvramBufferSize];
      return &m_NvramBuffer[i];
    }
  }
  return AllocatePrnBuffer(size);
}

// Judges the pointer's value without reading memory: null fails, and so does an address with all
// bits of the mask set, such as 0xDEAD1234.
bool isValidNvramBuffer(const void* p) {
  const uintptr_t mask = 0xDEAD0000u;
  return p != nullptr && (reinterpret_cast<uintptr_t>(p) & mask) != mask;
}

// Carries a negative code through the unsigned message word; AnswerAsInt turns it back, so -22
// arrives as -22.
uintptr_t Word(intptr_t value) { return static_cast<uintptr_t>(value); }

// Runs on the service thread. Pointers, counts and negative codes all share the one returned word,
// and the function that sent the command knows which to expect.
uintptr_t Serve(const VYR_MSG& msg) {
  switch (msg.command) {
    case kBufMngGetBuffer:
      return reinterpret_cast<uintptr_t>(AllocatePrnBuffer(static_cast<unsigned>(msg.param[0])));
    case kBufMngGetNvram:
      return reinterpret_cast<uintptr_t>(TakeNvramBuffer(static_cast<unsigned>(msg.param[0])));
    case kBufMngReleaseBuffer:
      ReleasePrnBuffer(reinterpret_cast<PRN_BUFFER*>(msg.param[0]));
      return 0;
    case kBufMngPoolState:
      // param[1] is the address of the caller's own record, filled in directly; it has to stay
      // valid until the reply.
      PoolManager().GetState(static_cast<uint32_t>(msg.param[0]),
                             reinterpret_cast<PRN_BUF_STATE*>(msg.param[1]));
      return msg.param[0];
    case kBufMngMacroFirst:
      return reinterpret_cast<uintptr_t>(m_MacroQueue.FindFirst());
    case kBufMngMacroNext:
      return reinterpret_cast<uintptr_t>(m_MacroQueue.FindNext());
    case kBufMngMacroClear:
      m_MacroQueue.Clear();
      return msg.param[0];
    case kBufMngMacroAppend:
      return Word(m_MacroQueue.Append(
          reinterpret_cast<PRN_BUFFER*>(msg.param[0])));
    case kBufMngMacroCount:
      return m_MacroQueue.Count();
    case kBufMngReleaseNvram: {
      PRN_BUFFER* buf = reinterpret_cast<PRN_BUFFER*>(msg.param[0]);
      // Mirrors the two sources of TakeNvramBuffer: a table entry is only marked free, as its
      // storage is static, while a buffer from the heap has its data and then its record freed.
      const int entry = NvramTableEntry(buf);
      if (entry >= 0) {
        m_NvramBusy[entry] = 0;
      } else if (isValidNvramBuffer(buf)) {
        if (isValidNvramBuffer(buf->m_Data)) free(buf->m_Data);
        free(buf);
      }
      return 0;
    }
    case kBufMngInitNvram:
      // Takes back every entry, including those still held, so a table buffer obtained before this
      // may be handed out a second time. The data bytes are not cleared.
      for (int i = 0; i < kNvramBufferCount; ++i) {
        memset(&m_NvramBuffer[i], 0, sizeof(m_NvramBuffer[i]));
        m_NvramBuffer[i].m_Data = &m_NvramInternalBuffer[i * kNvramBufferSize];
        m_NvramBusy[i] = 0;
      }
      m_NvramMagicNumber = kNvramMagic;
      return msg.param[0];
    case kBufMngCountNvram:
      return kNvramBufferCount;
    case kBufMngFreeNvram: {
      // Before the set-up no request is served from the table, so none of its entries counts as
      // available.
      if (m_NvramMagicNumber != kNvramMagic) return 0;
      uintptr_t available = 0;
      for (int i = 0; i < kNvramBufferCount; ++i) {
        if (!m_NvramBusy[i]) ++available;
      }
      return available;
    }
    case kBufMngIsAllocated:
      for (size_t i = 0; i < kAllocatedTableSize; ++i) {
        if (m_Allocated[i] != nullptr &&
            reinterpret_cast<uintptr_t>(m_Allocated[i]) == msg.param[0]) {
          return 1;
        }
      }
      return 0;
    default:
      return Word(-22);
  }
}

void BufferManager(uintptr_t, uintptr_t) {
  // Has to exist before the first message, because kBufMngIsAllocated reads all its entries
  // without checking the table pointer.
  m_Allocated = new PRN_BUFFER*[kAllocatedTableSize]();
  for (;;) {
    VYR_MSG msg;
    TID from = 0;
    const int rc = VyrReceiveMessage(&msg, &from);
    if (rc != 0) {
      if (rc == VYR_STOPPED || VyrGetMyThreadId() == 0) break;  // stopped, or taken out
      continue;
    }
    // The answer replaces the first parameter. An unknown command is answered too, with -22, so
    // its sender also gets a reply.
    msg.param[0] = Serve(msg);
    VyrReplyMessage(from, &msg);
  }
  delete[] m_Allocated;
  m_Allocated = nullptr;
}

bool Running() { return buf_mng.load() >= 0; }

// One request; the send result, with the answer in *answer.
int Request(uint32_t command, uintptr_t p0, uintptr_t p1, uintptr_t* answer) {
  // The result tells only whether the exchange worked; what the service made of the command is in
  // *answer, which is left alone on a send error.
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  msg.command = command;
  msg.param[0] = p0;
  msg.param[1] = p1;
  const int rc = VyrSendMessage(static_cast<TID>(buf_mng.load()), &msg);
  if (rc == 0 && answer != nullptr) *answer = msg.param[0];
  return rc;
}

int AnswerAsInt(uintptr_t answer) {
  return static_cast<int>(static_cast<intptr_t>(answer));
}

// *err covers the exchange, not the allocation: when the size limit or lack of memory refuses the
// buffer, *err is 0 and the result null. Callers have to check the pointer.
PRN_BUFFER* GetBuffer(uint32_t command, unsigned size, int* err) {
  if (!Running()) {
    if (err != nullptr) *err = -3;
    return nullptr;
  }
  uintptr_t answer = 0;
  const int rc = Request(command, size, 0, &answer);
  if (err != nullptr) *err = rc;
  return rc == 0 ? reinterpret_cast<PRN_BUFFER*>(answer) : nullptr;
}

// -3 without service, a negative send error, else the answer.
int AskInt(uint32_t command, uintptr_t p0) {
  if (!Running()) return -3;
  uintptr_t answer = 0;
  const int rc = Request(command, p0, 0, &answer);
  return rc != 0 ? rc : AnswerAsInt(answer);
}

// Null stands for the end of the list as well as for a missing service or a send error.
PRN_BUFFER* AskBuffer(uint32_t command) {
  if (!Running()) return nullptr;
  uintptr_t answer = 0;
  if (Request(command, 0, 0, &answer) != 0) return nullptr;
  return reinterpret_cast<PRN_BUFFER*>(answer);
}

const char kHelpText[] =
    "Options:\n"
    "  \"help\" or \"?\"      Display this information\n"
    "  \"stat\"             Show buffer manager current state\n\n";

}  // namespace

extern "C" {

int InitPrnBufferManager(const PRN_BUF_CFG* cfg) {
  (void)cfg;  // no pool is built
  if (Running()) return -17;
  TID tid = 0;
  const int rc = VyrCreateThread("BufferManager", 4, 512, VYR_THREAD_JOINABLE, &tid,
                                 BufferManager, 0, 0);
  if (rc == 0) {
    // It only hands out buffers: a thread holding the fiscal-data lock may
    // ask it.
    VyrDeclareLockFreeService(tid);
    // Stored after the declaration above: Running() becomes true here, so no request reaches the
    // thread before it is declared.
    buf_mng.store(tid);
  }
  Sleep(100);
  if (rc != 0) return rc;
  RegisterCommand("bufmng", bufmng_cmd, "Buffer manager state checker");
  return 0;
}

int StopPrnBufferManager(void) {
  const int64_t tid = buf_mng.load();
  if (tid < 0) return 0;
  // The id is cleared only after the join, so until the old thread has ended InitPrnBufferManager
  // answers -17 and starts no second one. The macro list and the non-volatile table live outside
  // the thread and are not emptied.
  VyrStopAndJoinThread(static_cast<TID>(tid));
  buf_mng.store(-1);
  return 0;
}

PRN_BUFFER* GetPrnBuffer(unsigned size, int* err) {
  return GetBuffer(kBufMngGetBuffer, size, err);
}

// The buffer may be a table entry or come from the heap. Give it back with ReleaseNvramBuffer:
// ReleasePrnBuffer would call free() on the static storage of an entry.
PRN_BUFFER* GetNvramBuffer(unsigned size, int* err) {
  return GetBuffer(kBufMngGetNvram, size, err);
}

int ReleaseNvramBuffer(PRN_BUFFER* buf) {
  if (buf == nullptr) return -22;
  return AskInt(kBufMngReleaseNvram, reinterpret_cast<uintptr_t>(buf));
}

int InitNvramBuffer(void) {
  if (!Running()) return -3;
  return Request(kBufMngInitNvram, 0, 0, nullptr);
}

int CountNvramBuffer(void) { return AskInt(kBufMngCountNvram, 0); }

int AvailableNvramBuffer(void) { return AskInt(kBufMngFreeNvram, 0); }

int IsAllocated(PRN_BUFFER* buf) {
  if (buf == nullptr) return -22;
  return AskInt(kBufMngIsAllocated, reinterpret_cast<uintptr_t>(buf));
}

PRN_BUFFER* MacroFindFirst(void) { return AskBuffer(kBufMngMacroFirst); }

PRN_BUFFER* MacroFindNext(void) { return AskBuffer(kBufMngMacroNext); }

int MacroAppend(PRN_BUFFER* buffer) {
  return AskInt(kBufMngMacroAppend, reinterpret_cast<uintptr_t>(buffer));
}

int MacroClear(void) {
  if (!Running()) return -3;
  return Request(kBufMngMacroClear, 0, 0, nullptr);
}

// A result of 0 means the request was served, not that a pool of this size exists.
int GetPrnBufferStatus(unsigned size, PRN_BUF_STATE* state) {
  if (!Running()) return -3;
  return Request(kBufMngPoolState, size, reinterpret_cast<uintptr_t>(state),
                 nullptr);
}

// *count is written only on success.
int GetMacroBufferStatus(unsigned* count) {
  if (!Running()) return -3;
  if (count == nullptr) return -22;
  uintptr_t answer = 0;
  const int rc = Request(kBufMngMacroCount, 0, 0, &answer);
  if (rc != 0) return rc;
  *count = static_cast<unsigned>(answer);
  return 0;
}

// Without an option it acts as for "stat"; an unknown option does nothing and still returns 0.
int bufmng_cmd(int argc, char** argv) {
  const char* option = (argc > 1 && argv != nullptr) ? argv[1] : nullptr;
  if (option == nullptr || strcmp(option, "stat") == 0) {
    BufMngState(1, nullptr, 0);
  } else if (strcmp(option, "help") == 0 || strcmp(option, "?") == 0) {
    CPUTS(kHelpText);
  }
  return 0;
}

void BufMngState(int shell, char* buffer, unsigned buffer_size) {
  const PRN_BUF_CFG* cfg = PoolManager().Config();
  unsigned macros = 0;
  if (shell == 1) {
    CPUTS("\nPrinter buffer state :\n");
    for (; cfg != nullptr && cfg->m_Count != 0; ++cfg) {
      PRN_BUF_STATE state = {0, 0, 0};
      GetPrnBufferStatus(cfg->m_BufSize, &state);
    }
    CPUTS("\nMacro buffer state :\n");
    GetMacroBufferStatus(&macros);
    return;
  }
  if (buffer == nullptr) return;
  StringPrintf(buffer, buffer_size, "\nPrinter buffer state:");
  uint64_t in_use = 0;
  for (; cfg != nullptr && cfg->m_Count != 0; ++cfg) {
    PRN_BUF_STATE state = {0, 0, 0};
    GetPrnBufferStatus(cfg->m_BufSize, &state);
    StringPrintf(buffer, buffer_size, "\n-> Buffer size         : %u\n",
                 cfg->m_BufSize);
    StringPrintf(buffer, buffer_size, "-> Buffer count        : %u\n",
                 cfg->m_Count);
    StringPrintf(buffer, buffer_size, "-> Buffer(s) available : %u\n",
                 state.m_Count);
    StringPrintf(buffer, buffer_size, "-> Low water mark      : %u\n",
                 state.m_LWM);
    StringPrintf(buffer, buffer_size, "-> Rejected requests   : %u\n",
                 state.m_Reject);
    // A pool of 10 with 7 available adds 3; with 1 queued macro, 2 are then reported lost. The
    // test keeps the unsigned difference from wrapping.
    if (cfg->m_Count > state.m_Count) in_use += cfg->m_Count - state.m_Count;
  }
  GetMacroBufferStatus(&macros);
  // Queued macros may be heap buffers that no pool accounts for: the lost
  // count does not go below 0.
  const unsigned lost =
      in_use > macros ? static_cast<unsigned>(in_use - macros) : 0;
  StringPrintf(buffer, buffer_size, "\nMacro buffer state :\n");
  StringPrintf(buffer, buffer_size, "-> Buffer count        : %u\n", macros);
  StringPrintf(buffer, buffer_size, "-> Buffers lost        : %u\n", lost);
}

}  // extern "C"
