/*
 * Builds storage that starts out holding a CmdUnknown, so that a version can be set on a real
 * command before Dispatch puts the frame's command there.
 */
#include "commands/replay_buffer.h"

#include "commands/dispatch.h"
#include "commands/fiscal_commands_control.h"

namespace velqara_test {

// Rounds up to whole elements: with 16-byte elements, 100 bytes would take 7.
ReplayBuffer::ReplayBuffer()
    : storage_((MaxCmdSize() + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
  CmdUnknown empty;
  empty.CopyInto(storage_.data());
}

Command* ReplayBuffer::Dispatch(CommandDataFisco* frame, unsigned char version) {
  command()->SetCmdVersion(version);
  ::Dispatch(frame, command());
  return command();
}

}  // namespace velqara_test
