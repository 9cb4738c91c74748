// Command frames through Dispatch and each class's InitCheck, as the replay
// builds them. Input: the layout version byte, the six control bytes, then
// the parameter bytes (at most 1024 kept; the control bytes' length is
// used as stored). The checksum is made to hold unless the version byte's
// high bit is set, so that most frames reach the parameter checks.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/replay_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const uint8_t version = data[0] & 0x7F;
  const bool keep_checksum = (data[0] & 0x80) != 0;
  // On the heap, so that a read past the frame's buffers is seen.
  std::unique_ptr<CommandDataFisco> frame(new CommandDataFisco);
  memcpy(frame->m_CtrlBuffer, data + 1, 6);
  size_t params = size - 7;
  if (params > CommandDataFisco::kMaxParameterBytes) {
    params = CommandDataFisco::kMaxParameterBytes;
  }
  memcpy(frame->m_CmdBuffer, data + 7, params);
  frame->SetCommandLength(frame->m_CtrlBuffer);
  frame->m_Cmd = frame->DecodeCommandCode();
  if (keep_checksum) {
    frame->m_Checksum = data[size - 1];
  } else {
    frame->RecalculateChecksum();
  }
  frame->Validate();

  velqara_test::ReplayBuffer buffer;
  Command* command = buffer.Dispatch(frame.get(), version);
  command->IsValid();
  command->GetError();
  command->Destroy();
  return 0;
}
