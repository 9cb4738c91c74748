// A failing double of the reply texts' buffers (FirmwareServices'
// allocate_reply_text), installed over a copy of the installed services
// for its lifetime: the next `count` allocations of a reply text fail, the
// later ones are AllocatePrnBuffer's. One at a time.
#ifndef VELQARA_TESTS_FIRMWARE_FAILING_REPLY_TEXTS_H_
#define VELQARA_TESTS_FIRMWARE_FAILING_REPLY_TEXTS_H_

#include "platform/scoped_firmware_services.h"

namespace velqara_test {

class FailingReplyTexts {
 public:
  explicit FailingReplyTexts(int count);
  ~FailingReplyTexts();
  FailingReplyTexts(const FailingReplyTexts&) = delete;
  FailingReplyTexts& operator=(const FailingReplyTexts&) = delete;

 private:
  ScopedFirmwareServices services_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FIRMWARE_FAILING_REPLY_TEXTS_H_
