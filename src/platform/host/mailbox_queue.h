// MailboxQueue: a host stand-in for the platform's mailboxes, one bounded
// queue of message pointers.
//
// While it lives it is installed through the platform's mailbox seam
// (the Board's `mailbox`): MBoxCreate answers its number, dev_open of "mbox" and
// that number answers it as the handle (for reading and writing alike), and
// MBoxWrite, MBoxRead and MBoxGetStat reach the queue. A write to a full or
// closed queue is refused (-28, -32); a read blocks until a message arrives
// and, once the queue is closed and drained, answers -32. Close wakes every
// blocked reader.
//
// One queue at a time; it must outlive the threads that use it. Messages
// still queued when it is destroyed are not released: Take them first. All
// calls may come from any thread.
#ifndef VELQARA_PLATFORM_HOST_MAILBOX_QUEUE_H_
#define VELQARA_PLATFORM_HOST_MAILBOX_QUEUE_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/devices/hardware.h"

namespace velqara {

class MailboxQueue {
 public:
  static constexpr int kNumber = 1;  // MBoxCreate's answer; "mbox1"
  static constexpr int kFull = -28;
  static constexpr int kClosed = -32;

  explicit MailboxQueue(size_t capacity);
  ~MailboxQueue();
  MailboxQueue(const MailboxQueue&) = delete;
  MailboxQueue& operator=(const MailboxQueue&) = delete;

  void Close();
  size_t Pending() const;
  // Waits until at least `count` messages are queued, at most timeout_ms;
  // whether they are.
  bool WaitForPending(size_t count, unsigned timeout_ms) const;
  // Removes and returns every queued message.
  std::vector<void*> Take();

  // The seam's entries.
  int Create(uint32_t size);
  int Open(const char* path, unsigned access);
  int Write(int handle, const void* element);
  int Read(int handle, void** element);
  int GetStat(int handle, MBOX_STAT* stat);

 private:
  const MAILBOX_OPS* previous_;
  const size_t capacity_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<void*> queue_;
  bool closed_ = false;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_MAILBOX_QUEUE_H_
