// The buffer-manager service "BufferManager": a firmware thread that hands
// out heap and non-volatile buffers by message, keeps the print engine's
// macro queue and a table of fifteen 1280-byte non-volatile buffers, and
// owns the design of fixed-size buffer pools.
//
// Only the firmware's start-up starts it (InitPrnBufferManager). Until then
// every wrapper fails at once without sending anything: -3, or a null buffer
// (with *err -3) where a buffer is returned. A started service is reached by
// synchronous messages, so its wrappers must be called from kernel threads;
// all pool, macro and non-volatile bookkeeping is touched only by the
// service thread.
//
// The macro queue owns what is queued: MacroClear gives pool buffers back to
// their pool and releases plain heap buffers (AllocatePrnBuffer) with
// ReleasePrnBuffer.
#ifndef VELQARA_PLATFORM_SERVICES_BUFFER_MANAGER_H_
#define VELQARA_PLATFORM_SERVICES_BUFFER_MANAGER_H_

#include <stdint.h>

#include <vector>

#include "platform/devices/prn_buffer.h"

// Message codes of the service (VYR_MSG command); the answer comes back in
// param[0] of the replied message.
constexpr uint32_t kBufMngGetBuffer = 0x5C7A0080;
constexpr uint32_t kBufMngReleaseBuffer = 0x5C7A0081;
constexpr uint32_t kBufMngPoolState = 0x5C7A0082;
constexpr uint32_t kBufMngMacroFirst = 0x5C7A0083;
constexpr uint32_t kBufMngMacroNext = 0x5C7A0084;
constexpr uint32_t kBufMngMacroClear = 0x5C7A0085;
constexpr uint32_t kBufMngMacroAppend = 0x5C7A0086;
constexpr uint32_t kBufMngMacroCount = 0x5C7A0087;
constexpr uint32_t kBufMngGetNvram = 0x5C7A0088;
constexpr uint32_t kBufMngReleaseNvram = 0x5C7A0089;
constexpr uint32_t kBufMngInitNvram = 0x5C7A008A;
constexpr uint32_t kBufMngCountNvram = 0x5C7A008B;
constexpr uint32_t kBufMngFreeNvram = 0x5C7A008C;
constexpr uint32_t kBufMngIsAllocated = 0x5C7A008D;

constexpr int kNvramBufferCount = 15;
constexpr unsigned kNvramBufferSize = 1280;
constexpr uint32_t kNvramMagic = 0x19760113;
constexpr unsigned kMaxMacroBuffers = 2048;

// 0x19760113 once the non-volatile table has been initialised.
extern uint32_t m_NvramMagicNumber;

class UsrBufferQueue;

// A pool buffer: the PRN_BUFFER handed out is embedded.
struct USR_BUFFER {
  USR_BUFFER* m_Next;
  UsrBufferQueue* m_Owner;
  PRN_BUFFER m_Buffer;
};

// One pool: a FIFO of available buffers of one size, with its count,
// low-water mark and rejected requests.
class UsrBufferQueue {
 public:
  UsrBufferQueue();
  void Init(uint32_t bufsize, uint32_t bufcnt);
  USR_BUFFER* Get();                // the head, or null (a rejected request)
  void Append(USR_BUFFER* buffer);  // at the tail
  USR_BUFFER* FindFirst();          // walk without taking; null after last
  USR_BUFFER* FindNext();
  uint32_t Size() const { return m_BufSize; }
  uint32_t Count() const { return m_Count; }
  uint32_t LWM() const { return m_LWM; }
  uint32_t Rejected() const { return m_Reject; }

  UsrBufferQueue* m_Next;  // next pool of the manager

 private:
  USR_BUFFER* m_Head;
  USR_BUFFER* m_Tail;
  USR_BUFFER* m_Current;
  uint32_t m_BufSize;
  uint32_t m_Count;
  uint32_t m_LWM;
  uint32_t m_Reject;
};

// The pools, in configuration-table order. The manager owns every queue and
// buffer it built and frees them when destroyed.
class UsrBufferManager {
 public:
  UsrBufferManager();
  ~UsrBufferManager();
  UsrBufferManager(const UsrBufferManager&) = delete;
  UsrBufferManager& operator=(const UsrBufferManager&) = delete;

  // Builds the pools of `cfg` (ended by a count of 0); 0, or -12 as soon as
  // an allocation fails.
  int Init(const PRN_BUF_CFG* cfg);
  // A buffer of at least `size` bytes from the first pool that fits and is
  // not empty; null when none.
  PRN_BUFFER* Get(uint32_t size);
  // Gives a pool buffer back to its pool: 0, or -22 for a buffer that no
  // pool of this manager made.
  int Append(PRN_BUFFER* buffer);
  // Fills `state` from the pool of exactly `size` bytes; untouched when none.
  void GetState(uint32_t size, PRN_BUF_STATE* state);
  // The pool buffer record of `buffer`, or null when it is not one of ours.
  USR_BUFFER* Find(PRN_BUFFER* buffer);
  // The configuration table of the last Init, or null.
  const PRN_BUF_CFG* Config() const { return m_Cfg; }

 private:
  UsrBufferQueue* m_Head;
  UsrBufferQueue* m_Tail;
  uint32_t m_MaxSize;
  const PRN_BUF_CFG* m_Cfg;
  std::vector<USR_BUFFER*> m_Built;
};

extern "C" {

// Starts the service: -17 when it already runs, the thread creation error,
// or 0. The configuration is not used (no pool is built).
int InitPrnBufferManager(const PRN_BUF_CFG* cfg);
// Stops the service and waits for its thread's end; it may be started
// again. 0, also when it was not running. Only the firmware's stop calls it.
int StopPrnBufferManager(void);

PRN_BUFFER* GetPrnBuffer(unsigned size, int* err);
// A buffer that survives a power cut: a free entry of the non-volatile
// table (marked taken) when the table is initialised and `size` is 1 to
// 1280, else one from the heap. Released: a table entry is marked free, a
// heap buffer freed.
PRN_BUFFER* GetNvramBuffer(unsigned size, int* err);
int ReleaseNvramBuffer(PRN_BUFFER* buf);
int InitNvramBuffer(void);
int CountNvramBuffer(void);
int AvailableNvramBuffer(void);
int IsAllocated(PRN_BUFFER* buf);
PRN_BUFFER* MacroFindFirst(void);
PRN_BUFFER* MacroFindNext(void);
int MacroAppend(PRN_BUFFER* buffer);
int MacroClear(void);
int GetPrnBufferStatus(unsigned size, PRN_BUF_STATE* state);
int GetMacroBufferStatus(unsigned* count);

// The shell command "bufmng": "help" or "?" prints the help, "stat" or no
// argument the state; always 0. argv[0] is the command's own name.
int bufmng_cmd(int argc, char** argv);

// The state report: to the console when shell is 1, otherwise appended to
// `buffer` (buffer_size bytes with its terminator).
void BufMngState(int shell, char* buffer, unsigned buffer_size);

}  // extern "C"

#endif  // VELQARA_PLATFORM_SERVICES_BUFFER_MANAGER_H_
