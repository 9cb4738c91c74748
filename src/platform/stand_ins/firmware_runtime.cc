#include "platform/stand_ins/firmware_runtime.h"

#include <mutex>

namespace {

std::mutex m_MutexUserCancel;
int user_cancelled[2] = {0, 0};

}  // namespace

int IsUserCancelled(int iface) {
  if (iface != 0 && iface != 1) return 0;
  std::lock_guard<std::mutex> lock(m_MutexUserCancel);
  return user_cancelled[iface];
}
