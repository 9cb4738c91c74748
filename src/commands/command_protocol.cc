#include "commands/command_protocol.h"

#include <string.h>

#include "commands/command_manager.h"
#include "platform/device_stubs.h"
#include "platform/prn_buffer.h"
#include "storage/logger_service.h"

// The command services that belong to the queues, the reply framing and
// the journal writer, which run only on the firmware's live road.

// A reply package carries the CAT and RET bytes of the command's error,
// which the live admission's mapping gives; until that mapping is in
// place no package is stored.
void Command::FillReplyProtocolBuffer(int /*iCmd*/, unsigned char /*spr*/, int /*tbr*/,
                                      BYTE* /*brs*/, int /*lastPackage*/) {}

void Command::SetReplyReady() {
  if (m_CmdManager != nullptr) m_CmdManager->SetReplyReady();
}
