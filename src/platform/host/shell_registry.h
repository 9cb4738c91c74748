// ShellRegistry: the printer console's shell on the host. While it lives,
// RegisterCommand (platform/os/kernel.h) records the firmware's shell commands
// in it, and Run executes a line as the console would: the first word names
// the command, every word (the name included) becomes an argument, and what
// the command writes through CPUTS is captured.
//
//   ShellRegistry shell;
//   RegisterFDCommands();                 // registers "fd"
//   std::string text;
//   int answer = shell.Run("fd compare", &text);
//
// A name registered twice keeps its first command; a null callback or name
// is refused (RegisterCommand answers -22), at most 64 commands (then -12).
// Run answers the command's result, or -1 for an empty line or an unknown
// name (nothing runs). At most 16 words are passed. Only one registry at a
// time; Run is not reentrant and replaces the console writer while it runs.
#ifndef VELQARA_PLATFORM_HOST_SHELL_REGISTRY_H_
#define VELQARA_PLATFORM_HOST_SHELL_REGISTRY_H_

#include <string>
#include <vector>

#include "platform/host/host_env.h"
#include "platform/os/kernel.h"

namespace velqara {

class ShellRegistry {
 public:
  ShellRegistry();
  ~ShellRegistry();
  ShellRegistry(const ShellRegistry&) = delete;
  ShellRegistry& operator=(const ShellRegistry&) = delete;

  int Run(const std::string& line, std::string* output);
  std::vector<std::string> Names() const;
  // The name `callback` was registered under; empty when it was not.
  std::string NameOf(SHELL_FUNCTION callback) const;

 private:
  struct Entry {
    std::string name;
    SHELL_FUNCTION callback;
  };
  static int Register(const char* cmd, SHELL_FUNCTION callback, const char* desc);

  std::vector<Entry> commands_;
  ScopedEnv env_;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_SHELL_REGISTRY_H_
