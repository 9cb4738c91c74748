/*
 * Serves the platform's mailbox calls from one in-process queue under a mutex and a condition
 * variable. The installed table holds plain functions, which reach the live object through a
 * file-level pointer. Writers push at the back without waiting for room; readers take from the
 * front and sleep while the queue is open and empty. Each change to the queue or to the closed
 * flag wakes the waiters, who then test their own condition again.
 */
#include "platform/host/mailbox_queue.h"
#include "platform/host/host_board.h"

#include <stdio.h>
#include <string.h>

#include <chrono>

namespace velqara {

namespace {

MailboxQueue* g_queue = nullptr;

int OpsCreate(uint32_t size) { return g_queue->Create(size); }
int OpsOpen(const char* path, unsigned access) {
  return g_queue->Open(path, access);
}
int OpsWrite(int handle, const void* element, uint32_t) {
  return g_queue->Write(handle, element);
}
int OpsRead(int handle, void** element) {
  return g_queue->Read(handle, element);
}
int OpsGetStat(int handle, MBOX_STAT* stat) {
  return g_queue->GetStat(handle, stat);
}

const MAILBOX_OPS kQueueOps = {OpsCreate, OpsOpen, OpsWrite, OpsRead,
                               OpsGetStat};

constexpr int kNoSuchHandle = -9;

}  // namespace

MailboxQueue::MailboxQueue(size_t capacity) : capacity_(capacity) {
  // The pointer is set before the table is installed, since a forwarded call goes straight through
  // it.
  g_queue = this;
  previous_ = velqara::ChangeBoard(&velqara::Board::mailbox, &kQueueOps);
}

MailboxQueue::~MailboxQueue() {
  velqara::ChangeBoard(&velqara::Board::mailbox, previous_);
  g_queue = nullptr;
}

void MailboxQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

size_t MailboxQueue::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

bool MailboxQueue::WaitForPending(size_t count, unsigned timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return queue_.size() >= count; });
}

std::vector<void*> MailboxQueue::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<void*> all(queue_.begin(), queue_.end());
  queue_.clear();
  changed_.notify_all();
  return all;
}

int MailboxQueue::Create(uint32_t) { return kNumber; }

int MailboxQueue::Open(const char* path, unsigned) {
  char name[16];
  snprintf(name, sizeof(name), "mbox%d", kNumber);
  return strcmp(path, name) == 0 ? kNumber : -2;
}

int MailboxQueue::Write(int handle, const void* element) {
  if (handle != kNumber) return kNoSuchHandle;
  std::lock_guard<std::mutex> lock(mutex_);
  // Closed is tested before full, so a full queue that has been closed answers -32 and not -28.
  if (closed_) return kClosed;
  if (queue_.size() >= capacity_) return kFull;
  queue_.push_back(const_cast<void*>(element));
  // Readers and WaitForPending sleep on the same condition variable; waking just one could pick a
  // waiter that has no use for this message.
  changed_.notify_all();
  return 0;
}

int MailboxQueue::Read(int handle, void** element) {
  if (handle != kNumber) return kNoSuchHandle;
  if (element == nullptr) return -22;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
  // Messages queued before Close are still handed out: with two left, two reads answer 0 and the
  // third -32.
  if (queue_.empty()) return kClosed;
  *element = queue_.front();
  queue_.pop_front();
  changed_.notify_all();
  return 0;
}

int MailboxQueue::GetStat(int handle, MBOX_STAT* stat) {
  if (handle != kNumber) return kNoSuchHandle;
  if (stat == nullptr) return -22;
  std::lock_guard<std::mutex> lock(mutex_);
  stat->mb_len = static_cast<uint32_t>(queue_.size());
  return 0;
}

}  // namespace velqara
