// A replay buffer as the journal retriever holds one: MaxCmdSize() bytes,
// aligned for any command, holding a command whose version tells Dispatch
// which parameter layout to read.
//
//   ReplayBuffer buffer;
//   Command* command = buffer.Dispatch(&frame, 2);
//   auto* payment = buffer.As<CmdEfetuaPagamento>();  // null for another class
#ifndef VELQARA_TESTS_COMMANDS_REPLAY_BUFFER_H_
#define VELQARA_TESTS_COMMANDS_REPLAY_BUFFER_H_

#include <cstddef>
#include <vector>

#include "commands/command.h"
#include "commands/command_data.h"

namespace velqara_test {

class ReplayBuffer {
 public:
  ReplayBuffer();

  // Writes `version` into the buffer, dispatches the frame into it and
  // returns the buffer's command.
  Command* Dispatch(CommandDataFisco* frame, unsigned char version);

  Command* command() { return reinterpret_cast<Command*>(storage_.data()); }
  template <class T>
  T* As() {
    return dynamic_cast<T*>(command());
  }

 private:
  std::vector<std::max_align_t> storage_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMMANDS_REPLAY_BUFFER_H_
