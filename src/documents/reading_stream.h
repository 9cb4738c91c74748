// A reading streamed to the host (medium ARQUIVO): the command prints into
// its manager's reply-stream device, whose parts the command's FillReply
// hands out as the host polls.
//
// ServeReadingStream attaches the command, then asks the executor to serve
// it without its lock (ServeWithoutMainManagerLock of
// platform/services/firmware_services.h), so that status polls are served while the
// report is written: the reading's body runs and the stream ends within
// that one call, and the lock is held again when it returns. It is called
// from the command's Print, on the executor's thread; nothing here takes
// or releases a lock itself.
//
// Attaching allocates the command's 8192-byte m_pBuffer (released by the
// command's Destroy), makes the stream device the command's printer,
// starts the stream and copies the command to the reply slot. Without a
// manager, stream or buffer nothing changes but ERR_UNKNOWN is set, the
// body does not run and the answer is 0.
#ifndef VELQARA_DOCUMENTS_READING_STREAM_H_
#define VELQARA_DOCUMENTS_READING_STREAM_H_

#include <string.h>

#include "commands/command_manager.h"
#include "commands/fill_reply_printer_device.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/firmware_services.h"

namespace reading_stream {

constexpr int kStreamSize = 8192;

// The attached stream device, or null (ERR_UNKNOWN set, nothing changed).
template <class Reading>
FillReplyPrinterDevice* AttachReadingStream(Reading* cmd) {
  CommandManager* manager = cmd->GetCmdManager();
  FillReplyPrinterDevice* stream =
      manager != nullptr ? manager->GetFillReplyPrinterDevice() : nullptr;
  if (stream != nullptr && cmd->GetFDController() != nullptr) {
    cmd->m_pBuffer = AllocatePrnBuffer(kStreamSize);
  }
  if (stream == nullptr || cmd->m_pBuffer == nullptr) {
    cmd->SetError(ERR_UNKNOWN);
    return nullptr;
  }
  cmd->SetPrinterDevice(stream);
  memset(cmd->m_pBuffer->m_Data, 0, kStreamSize);
  stream->StartStream(cmd->m_pBuffer->m_Data, kStreamSize, cmd);
  cmd->m_file_buffer_size = 0;
  cmd->m_file_buffer_send = 0;
  cmd->SetFillReply(0);
  manager->CopyToReply(cmd);
  return stream;
}

// Attaches the reading and runs body() (answering BOOL) and the stream's
// end with the executor's lock lent out; body's answer, or 0 when the
// stream could not be attached.
template <class Reading, class Body>
BOOL ServeReadingStream(Reading* cmd, Body body) {
  struct Serving {
    Body* body;
    FillReplyPrinterDevice* stream;
    BOOL result;
  };
  Serving serving = {&body, AttachReadingStream(cmd), 0};
  if (serving.stream == nullptr) return 0;
  ServeWithoutMainManagerLock(
      [](void* arg) {
        Serving* s = static_cast<Serving*>(arg);
        s->result = (*s->body)();
        s->stream->EndStream();
      },
      &serving);
  return serving.result;
}

}  // namespace reading_stream

#endif  // VELQARA_DOCUMENTS_READING_STREAM_H_
