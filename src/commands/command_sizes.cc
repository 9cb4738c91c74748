// The size of the replay buffer: the largest of every command class.
#include "commands/command.h"
#include "commands/fiscal_commands.h"

namespace {

template <class... Classes>
constexpr size_t LargestOf(CommandClassList<Classes...>) {
  return LargestCommandSize<Classes...>();
}

}  // namespace

unsigned MaxCmdSize() {
  constexpr size_t kLargest = LargestOf(AllCommandClasses());
  return static_cast<unsigned>(kLargest);
}
