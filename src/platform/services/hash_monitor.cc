/*
 * Runs a thread that answers hash requests one at a time, and gives callers a function that packs
 * a request, sends it and waits for the reply. The stored thread id links the two: starting sets
 * it, stopping puts it back to -1, and a negative id makes the call fail before anything is sent.
 */
#include "platform/services/hash_monitor.h"

#include <string.h>

#include <atomic>

#include "foundation/murmur_hash3.h"
#include "platform/os/kernel.h"

namespace {

// The service's thread id; -1 until started.
std::atomic<int64_t> hash_monitor_tid{-1};

void HashMonitor(uintptr_t, uintptr_t) {
  for (;;) {
    VYR_MSG msg;
    TID from = 0;
    const int rc = VyrReceiveMessage(&msg, &from);
    if (rc == VYR_STOPPED) return;
    if (rc != 0) continue;
    int status = 0;
    if (msg.command == kHashMonitorHash) {
      // param[1] is still the output address here; the status overwrites it below. The digest goes
      // straight into the caller's memory.
      MurmurHash3_128_bits(reinterpret_cast<unsigned char*>(msg.param[1]),
                           reinterpret_cast<const unsigned char*>(msg.param[2]),
                           static_cast<unsigned>(msg.param[3]));
    } else if (msg.command != kHashMonitorNop) {
      status = -40;
    }
    // Widened through the signed type so that -40 is still -40 when the caller narrows it again.
    msg.param[1] = static_cast<uintptr_t>(static_cast<intptr_t>(status));
    VyrReplyMessage(from, &msg);
  }
}

}  // namespace

extern "C" int StartHashMonitor(void) {
  if (hash_monitor_tid.load() >= 0) return -17;
  TID tid = 0;
  const int rc = VyrCreateThread("HashMonitor", 3, 0x10000, VYR_THREAD_JOINABLE, &tid,
                                 HashMonitor, 0, 0);
  if (rc != 0) return rc;
  // It only digests: a thread holding the fiscal-data lock may ask it.
  VyrDeclareLockFreeService(tid);
  // Published last, so no caller can send to the thread before it is declared lock-free.
  hash_monitor_tid.store(tid);
  return rc;
}

extern "C" int StopHashMonitor(void) {
  const int64_t tid = hash_monitor_tid.load();
  if (tid < 0) return 0;
  VyrStopAndJoinThread(static_cast<TID>(tid));
  // Cleared only after the join, so a new start is refused with -17 until the old thread has
  // ended.
  hash_monitor_tid.store(-1);
  return 0;
}

extern "C" int MurmurHash3_128(unsigned char* a_Out, const unsigned char* a_Key,
                               unsigned a_Len) {
  const int64_t tid = hash_monitor_tid.load();
  if (tid < 0) return -19;
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  msg.command = kHashMonitorHash;
  msg.param[1] = reinterpret_cast<uintptr_t>(a_Out);
  msg.param[2] = reinterpret_cast<uintptr_t>(a_Key);
  msg.param[3] = a_Len;
  if (VyrSendMessage(static_cast<TID>(tid), &msg) != 0) return -19;
  return static_cast<int>(static_cast<intptr_t>(msg.param[1]));
}
