// A command manager over slot areas of its own, initialised and ready:
// tests queue into it as the live road queues into the interface managers.
//
//   TestCommandManager manager;
//   command.SetCmdManager(&manager);
#ifndef VELQARA_TESTS_COMMANDS_TEST_COMMAND_MANAGER_H_
#define VELQARA_TESTS_COMMANDS_TEST_COMMAND_MANAGER_H_

#include <cstddef>
#include <string>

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

// A command's six execution flags in the order of SetExecutionFlags, '1'
// for set: "011010" is no fiscal check, fiscal effect, print, no post-print
// step, journal log, no reply.
inline std::string ExecutionFlags(const Command* c) {
  std::string f;
  for (BOOL b : {c->DoFiscalCheck(), c->DoFiscal(), c->DoPrint(), c->DoFiscalPostPrint(),
                 c->DoLog(), c->DoFillReply()})
    f += b ? '1' : '0';
  return f;
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMMANDS_TEST_COMMAND_MANAGER_H_
