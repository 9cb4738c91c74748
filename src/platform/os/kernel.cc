// Threads and messages of the firmware's kernel on POSIX threads and AF_UNIX
// socket pairs.
//
// A table entry names a thread and points at its mailbox: the socket pair,
// the start record (with the recursive mutex that gates the start and
// serialises notices and ring writes), the ring of 16 bodies and the queue of
// notices that arrived while the thread waited for a reply. The mailbox is
// shared: the table, the running thread and a sender in flight each hold it,
// so removing or moving an entry never pulls a ring from under a sender, and
// the sockets close once nobody holds the mailbox.
#include "platform/os/kernel.h"

#include <assert.h>
#include <errno.h>
#include <pthread.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "foundation/env.h"

namespace {

constexpr int kMaxThreads = 64;
constexpr int kRingSlots = 16;
constexpr int kNameSize = 50;
constexpr int kLookupScans = 3;
constexpr unsigned kPeekPollsPerSleep = 100;

struct ThreadParams {
  THREAD_ENTRY_POINT entry_point;
  uintptr_t arg1;
  uintptr_t arg2;
  pthread_mutex_t mutex;  // recursive
};

// One notice: who sent, and which ring slot of the receiver holds the body.
struct messageBuffer {
  TID from;
  int32_t index;
};
static_assert(sizeof(messageBuffer) == 8, "a notice is 8 bytes on the wire");
// The index of the notice that VyrStopThread writes.
constexpr int32_t kStopNotice = -1;

class ThreadMailbox {
 public:
  ThreadMailbox(int sv0, int sv1_in, ThreadParams* params_in)
      : id(static_cast<TID>(sv0)), sv1(sv1_in), params(params_in) {
    memset(msgTable, 0, sizeof(msgTable));
  }
  ~ThreadMailbox() {
    close(static_cast<int>(id));
    close(sv1);
    pthread_mutex_destroy(&params->mutex);
    delete params;
  }
  ThreadMailbox(const ThreadMailbox&) = delete;
  ThreadMailbox& operator=(const ThreadMailbox&) = delete;

  // Puts the body into the next ring slot and writes the notice to the
  // thread's first socket, both under the thread's mutex so that concurrent
  // senders get distinct slots and whole notices. False when the notice
  // could not be written.
  bool AddMsg(TID from, const VYR_MSG* msg) {
    pthread_mutex_lock(&params->mutex);
    const int slot = msgTableIndex;
    msgTable[slot] = *msg;
    msgTableIndex = (msgTableIndex + 1) % kRingSlots;
    const bool written = WriteNotice({from, slot});
    pthread_mutex_unlock(&params->mutex);
    return written;
  }

  // Copies the body of ring slot `index`; false for a slot outside the ring.
  bool GetMsg(int index, VYR_MSG* out) {
    if (index < 0 || index >= kRingSlots) return false;
    pthread_mutex_lock(&params->mutex);
    *out = msgTable[index];
    pthread_mutex_unlock(&params->mutex);
    return true;
  }

  // Wakes the thread with the stop notice (no ring slot); false when it
  // could not be written.
  bool AddStopNotice() {
    pthread_mutex_lock(&params->mutex);
    const bool written = WriteNotice({0, kStopNotice});
    pthread_mutex_unlock(&params->mutex);
    return written;
  }

  // Writes a notice to the first socket; the caller holds the mutex.
  bool WriteNotice(const messageBuffer& notice) {
    ssize_t n;
    do {
      n = send(static_cast<int>(id), &notice, sizeof(notice), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof(notice));
  }

  // Reads one notice from the second socket. 1 read, 0 nothing waiting
  // (only when not blocking), -1 a failed or short read.
  int ReadNotice(bool block, messageBuffer* notice) {
    char* p = reinterpret_cast<char*>(notice);
    size_t got = 0;
    while (got < sizeof(*notice)) {
      const int flags = (block || got > 0) ? MSG_WAITALL : MSG_DONTWAIT;
      const ssize_t n = recv(sv1, p + got, sizeof(*notice) - got, flags);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && got == 0 && !block &&
          (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return 0;
      }
      if (n <= 0) return -1;
      got += static_cast<size_t>(n);
    }
    return 1;
  }

  const TID id;  // the first socket of the pair
  const int sv1;
  ThreadParams* const params;
  VYR_MSG msgTable[kRingSlots];
  int msgTableIndex = 0;
  std::deque<messageBuffer> bufferQueue;  // touched only by the owner
  std::atomic<bool> ended{false};         // the main function has returned
  std::atomic<bool> stopped{false};       // VyrStopThread
  // Serves without ever taking a no-wait lock or waiting on a thread that
  // may (VyrDeclareLockFreeService).
  std::atomic<bool> lock_free{false};
};

struct ThreadRegister {
  TID id = 0;
  char name[kNameSize] = {};
  pthread_t handle{};
  std::shared_ptr<ThreadMailbox> mailbox;
};

// Handed to the new thread; `registered` is settled before the start gate
// opens.
struct StartRecord {
  std::shared_ptr<ThreadMailbox> mailbox;
  bool registered = false;
};

pthread_mutex_t tableMutex = PTHREAD_MUTEX_INITIALIZER;

// Threads created VYR_THREAD_JOINABLE and not joined yet. An entry keeps
// the mailbox, so its id (a descriptor) is not reused before the join.
struct JoinableThread {
  TID id;
  pthread_t handle;
  std::shared_ptr<ThreadMailbox> mailbox;
};
struct JoinableThreads {
  std::mutex mutex;
  std::condition_variable ended;  // some main function returned
  std::vector<JoinableThread> threads;
};
JoinableThreads& Joinable() {
  static JoinableThreads* joinable = new JoinableThreads;
  return *joinable;
}

// The joinable thread of this id, or null; the caller holds its mutex.
JoinableThread* FindJoinable(JoinableThreads& j, TID id) {
  for (JoinableThread& t : j.threads) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// Marks the main function ended, also when the thread ends itself with
// VyrKillMe (the unwinding runs this).
struct EndMark {
  std::shared_ptr<ThreadMailbox> mailbox;
  ~EndMark() {
    JoinableThreads& j = Joinable();
    std::lock_guard<std::mutex> lock(j.mutex);
    mailbox->ended.store(true);
    j.ended.notify_all();
  }
};
std::atomic<int> bKill{0};

// The Env's pacing, the printer's own when it sets none.
const velqara::KernelPacing& Pacing() {
  const velqara::KernelPacing* pacing = velqara::CurrentEnv().pacing;
  return pacing != nullptr ? *pacing : velqara::kPrinterPacing;
}

// Registrations, counted, for the lookups that wait for one. Like the
// table, it lives as long as the process.
struct Registrations {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t count = 0;
};
Registrations& TableRegistrations() {
  static Registrations* registrations = new Registrations;
  return *registrations;
}

// Readable while the stop flag of peeking is raised, so that a peek that
// waits on its socket wakes for the flag too.
int StopPeekEvent() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

// The table lives as long as the process: threads that outlive the host's
// main function may still consult it while the process exits.
ThreadRegister* threadsTable() {
  static ThreadRegister* table = new ThreadRegister[kMaxThreads];
  return table;
}

void SleepMs(unsigned ms) {
  if (ms == 0) return;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// One scan under the table mutex.
std::shared_ptr<ThreadMailbox> ScanById(TID id) {
  std::shared_ptr<ThreadMailbox> found;
  if (id == 0) return found;
  pthread_mutex_lock(&tableMutex);
  ThreadRegister* table = threadsTable();
  for (int i = 0; i < kMaxThreads; ++i) {
    if (table[i].id == id) {
      found = table[i].mailbox;
      break;
    }
  }
  pthread_mutex_unlock(&tableMutex);
  return found;
}

bool ThreadExists(TID id) { return ScanById(id) != nullptr; }

// Paced: up to three scans, each followed by the lookup sleep (so a thread
// that is being registered can still be found). Prompt: scans again at
// each registration, within the same three sleeps' time.
std::shared_ptr<ThreadMailbox> FindThread(TID id) {
  const velqara::KernelPacing& pacing = Pacing();
  const unsigned pause_ms = pacing.lookup_sleep_ms;
  if (!pacing.prompt) {
    for (int scan = 0; scan < kLookupScans; ++scan) {
      std::shared_ptr<ThreadMailbox> found = ScanById(id);
      SleepMs(pause_ms);
      if (found) return found;
    }
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(kLookupScans * pause_ms);
  Registrations& r = TableRegistrations();
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      seen = r.count;
    }
    std::shared_ptr<ThreadMailbox> found = ScanById(id);
    if (found) return found;
    std::unique_lock<std::mutex> lock(r.mutex);
    if (!r.changed.wait_until(lock, deadline, [&] { return r.count != seen; })) {
      return nullptr;
    }
  }
}

// The calling thread's entry, found by its POSIX handle; an entry whose main
// function has returned no longer answers to its handle (handles are reused).
std::shared_ptr<ThreadMailbox> FindMyself() {
  std::shared_ptr<ThreadMailbox> found;
  const pthread_t self = pthread_self();
  pthread_mutex_lock(&tableMutex);
  ThreadRegister* table = threadsTable();
  for (int i = 0; i < kMaxThreads; ++i) {
    if (table[i].id != 0 && table[i].mailbox &&
        !table[i].mailbox->ended.load() &&
        pthread_equal(table[i].handle, self)) {
      found = table[i].mailbox;
      break;
    }
  }
  pthread_mutex_unlock(&tableMutex);
  return found;
}

bool TableHasRoom() {
  pthread_mutex_lock(&tableMutex);
  bool room = false;
  ThreadRegister* table = threadsTable();
  for (int i = 0; i < kMaxThreads && !room; ++i) room = table[i].id == 0;
  pthread_mutex_unlock(&tableMutex);
  return room;
}

// Stores a thread in the first free entry; 1 stored, 0 the table is full.
int AddThreadToTable(const char* name, const TID* tid, pthread_t handle,
                     const std::shared_ptr<ThreadMailbox>& mailbox) {
  int stored = 0;
  pthread_mutex_lock(&tableMutex);
  ThreadRegister* table = threadsTable();
  for (int i = 0; i < kMaxThreads; ++i) {
    if (table[i].id != 0) continue;
    memset(table[i].name, 0, sizeof(table[i].name));
    if (name != nullptr) strncpy(table[i].name, name, kNameSize - 1);
    table[i].id = *tid;
    table[i].handle = handle;
    table[i].mailbox = mailbox;
    stored = 1;
    break;
  }
  pthread_mutex_unlock(&tableMutex);
  if (stored == 1) {
    Registrations& r = TableRegistrations();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.count;
    r.changed.notify_all();
  }
  return stored;
}

void* StartRoutine(void* arg) {
  // Owned here: released when the main function returns, and also when the
  // thread ends itself through VyrKillMe (the unwinding runs destructors).
  std::unique_ptr<StartRecord> start(static_cast<StartRecord*>(arg));
  ThreadParams* params = start->mailbox->params;
  pthread_mutex_lock(&params->mutex);  // waits for the registration
  pthread_mutex_unlock(&params->mutex);
  EndMark end{start->mailbox};
  if (start->registered) {
    params->entry_point(params->arg1, params->arg2);
  }
  return nullptr;
}

int StartThread(pthread_t* handle, StartRecord* start, bool joinable) {
  // The thread keeps its creator's scheduling. A real-time round-robin
  // policy is never asked for: the services poll their sockets, and as
  // real-time threads on a privileged host they starve every ordinary
  // thread of the machine (the supervisor, the host, the tests) for as long
  // as they poll.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(
      &attr, joinable ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
  const int rc = pthread_create(handle, &attr, StartRoutine, start);
  pthread_attr_destroy(&attr);
  return rc;
}

// Delivers `msg` from the calling thread (0 when it is not registered) to
// `dest`, which was found registered. -3 when it vanished, -1 when the notice
// could not be written.
int Deliver(TID dest, const VYR_MSG* msg) {
  std::shared_ptr<ThreadMailbox> me = FindMyself();
  const TID from = me ? me->id : 0;
  std::shared_ptr<ThreadMailbox> receiver = FindThread(dest);
  if (!receiver) return -3;
  return receiver->AddMsg(from, msg) ? 0 : -1;
}

// An empty peek, paced: polls the socket, sleeping at every hundredth poll
// (the first included), until `timeout` polls or the stop flag. 1 with a
// notice, 0 timed out or stopped, -1 a failed read.
int PollNotice(ThreadMailbox* me, unsigned timeout, messageBuffer* notice) {
  for (unsigned polls = 0;;) {
    const int r = me->ReadNotice(false, notice);
    if (r != 0) return r;
    if (polls % kPeekPollsPerSleep == 0) SleepMs(Pacing().peek_sleep_ms);
    ++polls;
    if (polls >= timeout || bKill.load() != 0) return 0;
  }
}

// The same peek, prompt: waits on the socket and the stop flag for as long
// as the paced peek's sleeps would last, and takes the notice as soon as it
// comes.
int AwaitNotice(ThreadMailbox* me, unsigned timeout, messageBuffer* notice) {
  const unsigned sleeps =
      std::max(1u, (timeout + kPeekPollsPerSleep - 1) / kPeekPollsPerSleep);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(uint64_t{sleeps} * Pacing().peek_sleep_ms);
  for (;;) {
    const int r = me->ReadNotice(false, notice);
    if (r != 0) return r;
    if (bKill.load() != 0) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    struct pollfd ready[2] = {{me->sv1, POLLIN, 0}, {StopPeekEvent(), POLLIN, 0}};
    poll(ready, ready[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
  }
}

// Receive and peek: the oldest queued notice first, then the socket.
int TakeMessage(VYR_MSG* msg, TID* from, bool peek, unsigned timeout) {
  if (msg == nullptr) return -22;
  std::shared_ptr<ThreadMailbox> me = FindMyself();
  if (me) me = FindThread(me->id);
  if (!me) return -3;
  if (me->stopped.load()) return VYR_STOPPED;

  messageBuffer notice;
  if (!me->bufferQueue.empty()) {
    notice = me->bufferQueue.front();
    me->bufferQueue.pop_front();
  } else if (!peek) {
    if (me->ReadNotice(true, &notice) != 1) return -38;
  } else {
    const int r = Pacing().prompt ? AwaitNotice(me.get(), timeout, &notice)
                                      : PollNotice(me.get(), timeout, &notice);
    if (r < 0) return -38;
    if (r == 0) {
      msg->command = VYR_TIMEOUT_COMMAND;
      return 0;
    }
  }
  if (notice.index == kStopNotice) return VYR_STOPPED;
  if (!me->GetMsg(notice.index, msg)) return -38;
  if (from != nullptr) *from = notice.from;
  return 0;
}

// Timers: each one belongs to the thread that armed it and sends it the
// timer message (command VYR_TIMEOUT_COMMAND, param[0] the timer's
// parameter, sender 0) when it expires. A service thread of the process
// waits for the next expiry on the host's monotonic clock; tests switch to a
// manual clock that only moves when they advance it, and then the expiries
// are delivered on the advancing thread. The state lives as long as the
// process, like the thread table.
struct KernelTimer {
  TID owner;
  uint32_t param;
  uint64_t due_ms;
  unsigned period_ms;  // 0 for a one-shot timer
};

struct TimerState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<KernelTimer> timers;
  bool manual = false;
  uint64_t manual_now_ms = 0;
  bool service_started = false;
};

TimerState& Timers() {
  static TimerState* state = new TimerState;
  return *state;
}

uint64_t HostNowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Takes up the Env's timer clock when it was switched: the armed timers
// are dropped and the manual clock starts at 0. The caller holds the timer
// mutex; every timer call begins here.
void FollowTimerClock(TimerState& t) {
  const bool manual = velqara::CurrentEnv().manual_timer_clock;
  if (manual == t.manual) return;
  t.manual = manual;
  t.manual_now_ms = 0;
  t.timers.clear();
  t.changed.notify_all();
}

// Now on the clock in use; the caller holds the timer mutex.
uint64_t TimerNowMs(const TimerState& t) {
  return t.manual ? t.manual_now_ms : HostNowMs();
}

// Takes the timers due at `now` (re-arming the periodic ones) into `due`;
// the caller holds the timer mutex.
void TakeDueTimers(TimerState& t, uint64_t now, std::vector<KernelTimer>* due) {
  for (size_t i = 0; i < t.timers.size();) {
    KernelTimer& timer = t.timers[i];
    if (timer.due_ms > now) {
      ++i;
      continue;
    }
    due->push_back(timer);
    if (timer.period_ms != 0) {
      timer.due_ms += timer.period_ms;
      ++i;
    } else {
      t.timers.erase(t.timers.begin() + static_cast<long>(i));
    }
  }
  std::stable_sort(due->begin(), due->end(),
                   [](const KernelTimer& a, const KernelTimer& b) {
                     return a.due_ms < b.due_ms;
                   });
  t.changed.notify_all();
}

// Sends the timer messages, outside the timer mutex. A timer whose thread
// is gone is dropped with its message.
void DeliverTimers(const std::vector<KernelTimer>& due) {
  for (const KernelTimer& timer : due) {
    std::shared_ptr<ThreadMailbox> owner = ScanById(timer.owner);
    if (!owner) continue;
    VYR_MSG msg;
    memset(&msg, 0, sizeof(msg));
    msg.command = VYR_TIMEOUT_COMMAND;
    msg.param[0] = timer.param;
    owner->AddMsg(0, &msg);
  }
}

// Drops the timer of (owner, param); the caller holds the timer mutex.
void RemoveTimer(TimerState& t, TID owner, uint32_t param) {
  t.timers.erase(std::remove_if(t.timers.begin(), t.timers.end(),
                                [&](const KernelTimer& timer) {
                                  return timer.owner == owner &&
                                         timer.param == param;
                                }),
                 t.timers.end());
}

void TimerService() {
  TimerState& t = Timers();
  std::unique_lock<std::mutex> lock(t.mutex);
  for (;;) {
    FollowTimerClock(t);
    if (t.manual || t.timers.empty()) {
      t.changed.wait(lock);
      continue;
    }
    uint64_t next = t.timers[0].due_ms;
    for (const KernelTimer& timer : t.timers) next = std::min(next, timer.due_ms);
    const uint64_t now = HostNowMs();
    if (next > now) {
      t.changed.wait_for(lock, std::chrono::milliseconds(next - now));
      continue;
    }
    std::vector<KernelTimer> due;
    TakeDueTimers(t, now, &due);
    lock.unlock();
    DeliverTimers(due);
    lock.lock();
  }
}

}  // namespace

extern "C" {

int VyrCreateThread(const char* name, int prio, unsigned t_stack_size,
                    unsigned options, TID* tid, THREAD_ENTRY_POINT t_main,
                    uintptr_t arg1, uintptr_t arg2) {
  (void)prio;  // the creator's scheduling is kept (StartThread)
  (void)t_stack_size;
  const bool joinable = (options & VYR_THREAD_JOINABLE) != 0;
  if (tid == nullptr || t_main == nullptr) return -22;
  ThreadParams* params = new (std::nothrow) ThreadParams;
  if (params == nullptr) return -12;
  params->entry_point = t_main;
  params->arg1 = arg1;
  params->arg2 = arg2;

  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    delete params;
    return -38;
  }
  pthread_mutexattr_t mattr;
  pthread_mutexattr_init(&mattr);
  pthread_mutexattr_settype(&mattr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&params->mutex, &mattr);
  pthread_mutexattr_destroy(&mattr);

  StartRecord* start = new (std::nothrow) StartRecord;
  ThreadMailbox* box = new (std::nothrow) ThreadMailbox(sv[0], sv[1], params);
  if (start == nullptr || box == nullptr) {
    delete start;
    if (box != nullptr) {
      delete box;
    } else {
      close(sv[0]);
      close(sv[1]);
      pthread_mutex_destroy(&params->mutex);
      delete params;
    }
    return -12;
  }
  start->mailbox.reset(box);
  std::shared_ptr<ThreadMailbox> mailbox = start->mailbox;

  // A thread that could not be registered would run unreachable.
  if (!TableHasRoom()) {
    delete start;
    return -38;
  }

  pthread_mutex_lock(&params->mutex);
  pthread_t handle;
  if (StartThread(&handle, start, joinable) != 0) {
    pthread_mutex_unlock(&params->mutex);
    delete start;
    return -38;
  }
  // From here the thread owns `start`; it runs the main function only once
  // registered.
  const TID id = mailbox->id;
  start->registered = AddThreadToTable(name, &id, handle, mailbox) == 1;
  const bool registered = start->registered;
  if (joinable && registered) {
    JoinableThreads& j = Joinable();
    std::lock_guard<std::mutex> lock(j.mutex);
    j.threads.push_back({id, handle, mailbox});
  } else if (joinable) {
    pthread_detach(handle);  // nobody can join a thread without an id
  }
  pthread_mutex_unlock(&params->mutex);
  if (!registered) return -38;
  *tid = id;
  return 0;
}

TID VyrGetMyThreadId(void) {
  std::shared_ptr<ThreadMailbox> me = FindMyself();
  return me ? me->id : 0;
}

TID VyrGetThreadId(const char* name) {
  if (name == nullptr) return 0;
  const size_t len = strlen(name);
  TID id = 0;
  pthread_mutex_lock(&tableMutex);
  ThreadRegister* table = threadsTable();
  for (int i = 0; i < kMaxThreads; ++i) {
    if (table[i].id != 0 && strncmp(table[i].name, name, len) == 0) {
      id = table[i].id;
      break;
    }
  }
  pthread_mutex_unlock(&tableMutex);
  return id;
}

int VyrGetThreadName(TID tid, char* buffer, unsigned buf_size) {
  int result = -3;
  pthread_mutex_lock(&tableMutex);
  ThreadRegister* table = threadsTable();
  for (int i = 0; i < kMaxThreads && tid != 0; ++i) {
    if (table[i].id != tid) continue;
    if (buffer == nullptr) {
      result = -22;
    } else {
      // A name of buf_size or more characters is cut without terminator.
      const size_t len = strlen(table[i].name);
      if (len < buf_size) {
        memcpy(buffer, table[i].name, len + 1);
      } else {
        memcpy(buffer, table[i].name, buf_size);
      }
      result = 0;
    }
    break;
  }
  pthread_mutex_unlock(&tableMutex);
  return result;
}

int VyrRemoveThreadFromTable(TID tid) {
  std::shared_ptr<ThreadMailbox> removed;
  if (tid == 0) return 0;
  pthread_mutex_lock(&tableMutex);
  ThreadRegister* table = threadsTable();
  int i = 0;
  while (i < kMaxThreads && table[i].id != tid) ++i;
  if (i < kMaxThreads) {
    removed = std::move(table[i].mailbox);
    // The used entries stay together at the start of the table.
    for (; i + 1 < kMaxThreads && table[i + 1].id != 0; ++i) {
      table[i].id = table[i + 1].id;
      memcpy(table[i].name, table[i + 1].name, kNameSize);
      table[i].handle = table[i + 1].handle;
      table[i].mailbox = std::move(table[i + 1].mailbox);
    }
    table[i].id = 0;
    memset(table[i].name, 0, kNameSize);
    table[i].handle = pthread_t{};
    table[i].mailbox.reset();
  }
  pthread_mutex_unlock(&tableMutex);
  return removed ? 1 : 0;  // the mailbox is let go outside the lock
}

int VyrKillMe(void) {
  TID me = VyrGetMyThreadId();
  if (me == 0) return -3;
  VyrRemoveThreadFromTable(me);
  pthread_exit(nullptr);
}

int VyrThreadTableEmpty(void) {
  pthread_mutex_lock(&tableMutex);
  const int empty = threadsTable()[0].id == 0 ? 1 : 0;
  pthread_mutex_unlock(&tableMutex);
  return empty;
}

namespace {
thread_local int no_wait_locks_held = 0;
}  // namespace

void VyrEnterNoWaitLock(void) { ++no_wait_locks_held; }
void VyrLeaveNoWaitLock(void) { --no_wait_locks_held; }
int VyrNoWaitLocksHeld(void) { return no_wait_locks_held; }

int VyrDeclareLockFreeService(TID tid) {
  std::shared_ptr<ThreadMailbox> service = FindThread(tid);
  if (!service) return -3;
  service->lock_free.store(true);
  return 0;
}

int VyrSendMessage(TID dest, VYR_MSG* msg) {
  if (msg == nullptr) return -22;
  if (!ThreadExists(dest)) return -3;
  std::shared_ptr<ThreadMailbox> receiver = FindThread(dest);
  if (!receiver) return -3;
  // A receiver that may take the lock this thread holds could be waiting
  // for it: both would wait for ever.
  assert((no_wait_locks_held == 0 || receiver->lock_free.load()) &&
         "synchronous send under the fiscal-data lock");
  std::shared_ptr<ThreadMailbox> me = FindMyself();
  if (me) me = FindThread(me->id);
  if (!me) return -3;  // only registered threads get replies
  if (receiver->stopped.load() || me->stopped.load()) return VYR_STOPPED;
  if (!receiver->AddMsg(me->id, msg)) return -11;

  // A reply is recognised by its sender; other notices wait in the queue.
  messageBuffer notice;
  for (;;) {
    if (me->ReadNotice(true, &notice) != 1) return -11;
    if (notice.index == kStopNotice) return VYR_STOPPED;
    if (notice.from == dest) break;
    me->bufferQueue.push_back(notice);
  }
  if (!me->GetMsg(notice.index, msg)) return -11;
  return 0;
}

int VyrPutMessage(TID dest, VYR_MSG* msg) {
  if (!ThreadExists(dest)) return -3;
  if (msg == nullptr) return -22;
  const int rc = Deliver(dest, msg);
  return rc == -1 ? -38 : rc;
}

int VyrReplyMessage(TID sender, VYR_MSG* msg) {
  return VyrPutMessage(sender, msg);
}

int VyrReceiveMessage(VYR_MSG* msg, TID* from) {
  return TakeMessage(msg, from, false, 0);
}

int VyrPeekMessage(VYR_MSG* msg, TID* from, unsigned Timeout) {
  return TakeMessage(msg, from, true, Timeout);
}

void VyrStopPeekMessage(void) {
  bKill.store(1);
  const uint64_t one = 1;
  if (StopPeekEvent() >= 0) {
    ssize_t written = write(StopPeekEvent(), &one, sizeof(one));
    (void)written;
  }
}

int VyrStopThread(TID tid) {
  std::shared_ptr<ThreadMailbox> mailbox;
  {
    JoinableThreads& j = Joinable();
    std::lock_guard<std::mutex> lock(j.mutex);
    JoinableThread* joinable = FindJoinable(j, tid);
    if (joinable != nullptr) mailbox = joinable->mailbox;
  }
  if (!mailbox) mailbox = ScanById(tid);
  if (!mailbox) return -3;
  mailbox->stopped.store(true);
  mailbox->AddStopNotice();
  return 0;
}

int VyrStopRequested(void) {
  std::shared_ptr<ThreadMailbox> me = FindMyself();
  return me && me->stopped.load() ? 1 : 0;
}

int VyrJoinThread(TID tid) {
  // The thread joined may be waiting for the lock this thread holds.
  assert(no_wait_locks_held == 0 && "join under the fiscal-data lock");
  JoinableThreads& j = Joinable();
  JoinableThread joined;
  {
    std::unique_lock<std::mutex> lock(j.mutex);
    JoinableThread* thread = FindJoinable(j, tid);
    if (thread == nullptr) return -3;
    if (pthread_equal(thread->handle, pthread_self())) return -35;
    j.ended.wait(lock, [&] {
      const JoinableThread* t = FindJoinable(j, tid);
      return t == nullptr || t->mailbox->ended.load();
    });
    thread = FindJoinable(j, tid);
    if (thread == nullptr) return -3;  // joined meanwhile by another thread
    joined = *thread;
    j.threads.erase(j.threads.begin() + (thread - j.threads.data()));
  }
  pthread_join(joined.handle, nullptr);
  // An entry left by a main function that returned without leaving the
  // table; the id is still this thread's, as its mailbox is held here.
  VyrRemoveThreadFromTable(tid);
  return 0;
}

int VyrStopAndJoinThread(TID tid) {
  const int rc = VyrStopThread(tid);
  return rc != 0 ? rc : VyrJoinThread(tid);
}

int Sleep(unsigned msec) {
  void (*handler)(unsigned) = velqara::CurrentEnv().sleep;
  if (handler != nullptr) {
    handler(msec);
  } else {
    SleepMs(msec);
  }
  return 0;
}

int SetTime(uint32_t seconds) {
  int (*set_time)(uint32_t) = velqara::CurrentEnv().set_time;
  return set_time != nullptr ? set_time(seconds) : 0;
}

int GetTime(TIME* time) {
  (void)time;
  return 0;
}

int VyrSetTimer(unsigned period_msec, TIMER_MODE mode, uint32_t msg_param) {
  if (mode != ONE_SHOT_TIMER && mode != PERIODIC_TIMER) return -22;
  if (mode == PERIODIC_TIMER && period_msec == 0) return -22;
  // A thread outside the table has nowhere to receive the message.
  const TID owner = VyrGetMyThreadId();
  if (owner == 0) return 0;
  TimerState& t = Timers();
  std::lock_guard<std::mutex> lock(t.mutex);
  FollowTimerClock(t);
  RemoveTimer(t, owner, msg_param);  // arming a timer again replaces it
  const unsigned period = mode == PERIODIC_TIMER ? period_msec : 0;
  t.timers.push_back({owner, msg_param, TimerNowMs(t) + period_msec, period});
  if (!t.manual && !t.service_started) {
    std::thread(TimerService).detach();
    t.service_started = true;
  }
  t.changed.notify_all();
  return 0;
}

int VyrCancelTimer(uint32_t msg_param) {
  const TID owner = VyrGetMyThreadId();
  TimerState& t = Timers();
  std::lock_guard<std::mutex> lock(t.mutex);
  FollowTimerClock(t);
  RemoveTimer(t, owner, msg_param);
  t.changed.notify_all();
  return 0;
}

int InitSemaphore(SEM* sem, int resources) {
  (void)sem;
  (void)resources;
  return 0;
}

int PostSemaphore(SEM* sem) {
  (void)sem;
  return 0;
}

int WaitSemaphore(SEM* sem, unsigned timeout) {
  (void)sem;
  (void)timeout;
  return 0;
}

int CheckSemaphore(SEM* sem) {
  (void)sem;
  return 0;
}

int VyrSetEvent(void) { return 0; }
int VyrClearEvent(void) { return 0; }
int VyrWaitEvent(void) { return 0; }

void CPUTS(const char* str) {
  void (*writer)(const char*) = velqara::CurrentEnv().console_write;
  if (writer != nullptr && str != nullptr) writer(str);
}
char* CGETS(void) { return nullptr; }
int CDUP(void) { return 0; }

int RegisterCommand(const char* cmd, SHELL_FUNCTION callback,
                    const char* desc) {
  auto registrar = velqara::CurrentEnv().register_command;
  return registrar != nullptr ? registrar(cmd, callback, desc) : 0;
}

int ExecuteCommand(void) { return 0; }

}  // extern "C"

namespace velqara {

TID ThreadIdAtTableEntry(int index) {
  if (index < 0 || index >= kMaxThreads) return 0;
  pthread_mutex_lock(&tableMutex);
  const TID id = threadsTable()[index].id;
  pthread_mutex_unlock(&tableMutex);
  return id;
}

void ClearStopPeekFlag() {
  bKill.store(0);
  uint64_t count;
  if (StopPeekEvent() >= 0) {
    ssize_t read_back = read(StopPeekEvent(), &count, sizeof(count));
    (void)read_back;
  }
}

void AdvanceTimerClock(unsigned ms) {
  TimerState& t = Timers();
  std::unique_lock<std::mutex> lock(t.mutex);
  FollowTimerClock(t);
  if (!t.manual) return;
  const uint64_t end = t.manual_now_ms + ms;
  // Step from expiry to expiry, so that a periodic timer fires once for
  // every period that the advance covers.
  for (;;) {
    uint64_t next = end;
    for (const KernelTimer& timer : t.timers) next = std::min(next, timer.due_ms);
    t.manual_now_ms = std::max(t.manual_now_ms, next);
    std::vector<KernelTimer> due;
    TakeDueTimers(t, t.manual_now_ms, &due);
    if (due.empty()) break;
    lock.unlock();
    DeliverTimers(due);
    lock.lock();
  }
  t.manual_now_ms = end;
}

bool WaitForArmedTimers(size_t count, unsigned timeout_ms) {
  TimerState& t = Timers();
  std::unique_lock<std::mutex> lock(t.mutex);
  FollowTimerClock(t);
  return t.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return t.timers.size() >= count; });
}

}  // namespace velqara
