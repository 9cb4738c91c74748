/*
 * Collects upload bytes and notice flags in two function-local statics, each built on first use.
 */
#include "platform/upload_buffer.h"

#include <stdio.h>
#include <string.h>

UploadBuffer* UploadBuffer::getInstance() {
  static UploadBuffer buffer;
  return &buffer;
}

int UploadBuffer::Append(const unsigned char* bytes, int size) {
  // Comparing with the room left, instead of adding size to size_, keeps a huge size from
  // overflowing the int.
  if (bytes == nullptr || size < 0 || size > kCapacity - size_) return 0;
  memcpy(data_ + size_, bytes, static_cast<size_t>(size));
  size_ += size;
  return 1;
}

Uploader* Uploader::getInstance() {
  static Uploader uploader;
  return &uploader;
}

int Uploader::getFlagPrintUploadStart() {
  const int flag = flag_start_;
  flag_start_ = 0;
  return flag;
}

void Uploader::reboot(int /*msec*/) {}

void Uploader::SetReturnCommand(const char* reply) {
  memset(reply_, 0, sizeof reply_);
  if (reply != nullptr) snprintf(reply_, sizeof reply_, "%s", reply);
}
