#include "commands/command_protocol.h"

#include <string.h>

#include "commands/command_manager.h"
#include "platform/devices/hardware.h"
#include "platform/devices/prn_buffer.h"
#include "storage/logger_service.h"

// The command services that belong to the queues, the reply framing and
// the journal writer, which run only on the firmware's live road.

void Command::SetReplyReady() {
  if (m_CmdManager != nullptr) m_CmdManager->SetReplyReady();
}
