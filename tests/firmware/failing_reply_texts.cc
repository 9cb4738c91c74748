/*
 * Swaps in a reply-text allocator that returns null while a shared countdown lasts and then passes
 * requests on.
 */
#include "firmware/failing_reply_texts.h"

#include <atomic>

namespace velqara_test {

namespace {

std::atomic<int> failures_left{0};

PRN_BUFFER* FailThenAllocate(unsigned size) {
  int left = failures_left.load();
  while (left > 0) {
    // A lost exchange reloads left, so concurrent callers cannot spend the same failure twice.
    if (failures_left.compare_exchange_weak(left, left - 1)) return nullptr;
  }
  return AllocatePrnBuffer(size);
}

}  // namespace

FailingReplyTexts::FailingReplyTexts(int count) {
  failures_left.store(count);
  services_->allocate_reply_text = FailThenAllocate;
}

FailingReplyTexts::~FailingReplyTexts() { failures_left.store(0); }

}  // namespace velqara_test
