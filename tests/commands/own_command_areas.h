// A test's thread that drives the command areas (the managers, their
// queues and slots, the reply protocol's state) while no firmware thread
// touches them says so: the analysis of foundation/thread_annotations.h
// counts the command lock as held for the scope, and nothing happens at run
// time. A scope that also calls what takes the lock itself reads under
// CommandLock instead, as ReplyBuffer and ReplyState do.
#ifndef VELQARA_TESTS_COMMANDS_OWN_COMMAND_AREAS_H_
#define VELQARA_TESTS_COMMANDS_OWN_COMMAND_AREAS_H_

#include "commands/command_lock.h"
#include "commands/command_manager.h"
#include "foundation/thread_annotations.h"

namespace velqara_test {

class SCOPED_CAPABILITY OwnCommandAreas {
 public:
  OwnCommandAreas() ACQUIRE(CmdManagerMutex) {}
  ~OwnCommandAreas() RELEASE() {}
  OwnCommandAreas(const OwnCommandAreas&) = delete;
  OwnCommandAreas& operator=(const OwnCommandAreas&) = delete;
};

// The reply package buffered by `manager`'s reply protocol, taken under the
// command lock; it stays where it is until the next package is built.
inline const BYTE* ReplyBuffer(CommandManager& manager) {
  CommandLock lock;
  return manager.GetReplyProtocol()->GetBuffer();
}

// The state of `manager`'s reply protocol, read under the command lock.
inline EEstadoResposta ReplyState(CommandManager& manager) {
  CommandLock lock;
  return manager.GetReplyProtocol()->GetState();
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMMANDS_OWN_COMMAND_AREAS_H_
