#include "commands/command_protocol.h"

#include <string.h>

#include "commands/command_manager.h"
#include "platform/device_stubs.h"
#include "platform/prn_buffer.h"
#include "storage/logger_service.h"

// The command services that belong to the queues, the reply framing and
// the journal writer, which run only on the firmware's live road.

void Command::SetReplyReady() {
  if (m_CmdManager != nullptr) m_CmdManager->SetReplyReady();
}

// A live command journals its version byte and raw frame with both times
// through the journal logger; other instance types write nothing.
BOOL Command::CommandLogger(int /*LoggerType*/) {
  if (m_eInstanceType != IT_EXEC_NORMAL) return 1;
  if (m_CmdRAW == nullptr) return 0;
  uint32_t length = m_CmdRAW->m_Length;
  PRN_BUFFER* record = AllocatePrnBuffer(length + 1);
  if (record == nullptr) return 0;
  record->m_Data[0] = static_cast<char>(m_iCmdVersion);
  memcpy(record->m_Data + 1, m_CmdRAW->m_Data, length);
  int written = LogEventWithTimes(m_dtExecStart.s, m_dtExecEnd.s, static_cast<int>(length + 1),
                                  reinterpret_cast<const unsigned char*>(record->m_Data));
  ReleasePrnBuffer(record);
  return written >= 0 ? 1 : 0;
}
