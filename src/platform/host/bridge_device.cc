/*
 * Answers bridge commands in place of a board controller. The constructor points the Env's bridge
 * at a static handler, which reaches the live object through g_bridge. A request is logged first,
 * then a programmed answer is looked up, and unless that is negative the command's own data is
 * filled in.
 */
#include "platform/host/bridge_device.h"

#include "foundation/rtc_time.h"

namespace velqara {

namespace {
BridgeDevice* g_bridge = nullptr;
}  // namespace

BridgeDevice::BridgeDevice() {
  g_bridge = this;
  env_.Change(&Env::bridge, Handle);
}

BridgeDevice::~BridgeDevice() {
  env_.Restore();
  g_bridge = nullptr;
}

void BridgeDevice::SetAnswer(uint16_t cmd, int ret, int result_byte) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_[cmd] = std::make_pair(ret, result_byte);
}

int BridgeDevice::CountOf(uint16_t cmd) const {
  std::lock_guard<std::mutex> lock(mu_);
  int count = 0;
  for (uint16_t seen : calls_) count += seen == cmd ? 1 : 0;
  return count;
}

int BridgeDevice::Handle(DEV_BRIDGE_CMD* request) {
  BridgeDevice* self = g_bridge;
  if (self == nullptr || request == nullptr) return -22;
  std::lock_guard<std::mutex> lock(self->mu_);
  self->calls_.push_back(request->cmd);
  int ret = 0;
  int result = 0;
  auto answer = self->answers_.find(request->cmd);
  if (answer != self->answers_.end()) {
    ret = answer->second.first;
    result = answer->second.second;
  }
  // The command is already in calls_, so a failed one still counts in CountOf.
  if (ret < 0) return ret;
  switch (request->cmd) {
    case BRIDGE_CMD_TAMPER_STATE:
      // A programmed result byte wins over the tamper state, even when it is 0.
      if (answer == self->answers_.end()) result = self->tamper_;
      break;
    case BRIDGE_CMD_GET_CLOCK:
      if (self->rtc_set_) {
        request->sec = self->rtc_;
      } else {
        RtcAbsoluteTime now;
        now.GetCurrentDateTime();
        request->sec = now.Seconds();
      }
      break;
    case BRIDGE_CMD_GET_SUMMER_TIME:
      request->summer_time = self->summer_ ? 1 : 0;
      break;
    default:
      break;
  }
  request->result = static_cast<char>(result);
  return ret;
}

}  // namespace velqara
