/*
 * Keeps one process-wide wait: starting during a wait changes nothing, and stopping leaves the
 * last CRZ readable.
 */
#include "platform/stand_ins/waiting_rtd_command.h"

WaitingRtdCommand* WaitingRtdCommand::getInstance() {
  static WaitingRtdCommand instance;
  return &instance;
}

int WaitingRtdCommand::startCount(int crz, int canSend) {
  if (active_) return 0;
  active_ = 1;
  crz_ = crz;
  can_send_ = canSend;
  return 0;
}

void WaitingRtdCommand::stopCount() { active_ = 0; }
