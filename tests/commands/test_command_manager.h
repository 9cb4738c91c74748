// A command manager over slot areas of its own, initialised and ready:
// tests queue into it as the live road queues into the interface managers.
//
//   TestCommandManager manager;
//   command.SetCmdManager(&manager);
#ifndef VELQARA_TESTS_COMMANDS_TEST_COMMAND_MANAGER_H_
#define VELQARA_TESTS_COMMANDS_TEST_COMMAND_MANAGER_H_

#include <cstddef>

#include "commands/command_manager.h"

namespace velqara_test {

class TestCommandManager : public CommandManager {
 public:
  TestCommandManager() { Init(user, internal, reply, backup); }

  alignas(std::max_align_t) BYTE user[kUserCommandSlots * kCommandSlotSize] = {};
  alignas(std::max_align_t) BYTE internal[kInternalCommandSlots * kCommandSlotSize] = {};
  alignas(std::max_align_t) BYTE reply[kReplyCommandSlots * kCommandSlotSize] = {};
  alignas(std::max_align_t) BYTE backup[kInternalCommandSlots * kCommandSlotSize] = {};
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMMANDS_TEST_COMMAND_MANAGER_H_
