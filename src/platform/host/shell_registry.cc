/*
 * Collects shell commands through a replaced register_command hook and runs them from a text line.
 * Both hooks are plain functions, so Register finds its object through g_registry and Capture its
 * buffer through g_output. Run splits the line, looks up the first word and points the console
 * writer at a local string during the callback.
 */
#include "platform/host/shell_registry.h"

#include <sstream>

namespace velqara {

namespace {

ShellRegistry* g_registry = nullptr;
std::string* g_output = nullptr;

constexpr size_t kMaxCommands = 64;
constexpr size_t kMaxWords = 16;

void Capture(const char* text) {
  if (g_output != nullptr) g_output->append(text);
}

}  // namespace

ShellRegistry::ShellRegistry() {
  g_registry = this;
  env_.Change(&Env::register_command, &ShellRegistry::Register);
}

ShellRegistry::~ShellRegistry() {
  env_.Restore();
  g_registry = nullptr;
}

int ShellRegistry::Register(const char* cmd, SHELL_FUNCTION callback, const char*) {
  if (g_registry == nullptr || cmd == nullptr || callback == nullptr || *cmd == '\0') return -22;
  for (const Entry& entry : g_registry->commands_) {
    // The duplicate test comes before the limit, so a known name still answers 0 when 64 are
    // stored.
    if (entry.name == cmd) return 0;
  }
  if (g_registry->commands_.size() >= kMaxCommands) return -12;
  g_registry->commands_.push_back(Entry{cmd, callback});
  return 0;
}

std::vector<std::string> ShellRegistry::Names() const {
  std::vector<std::string> names;
  for (const Entry& entry : commands_) names.push_back(entry.name);
  return names;
}

std::string ShellRegistry::NameOf(SHELL_FUNCTION callback) const {
  for (const Entry& entry : commands_) {
    if (entry.callback == callback) return entry.name;
  }
  return std::string();
}

int ShellRegistry::Run(const std::string& line, std::string* output) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (words.size() < kMaxWords && in >> word) words.push_back(word);
  if (words.empty()) return -1;
  SHELL_FUNCTION callback = nullptr;
  for (const Entry& entry : commands_) {
    if (entry.name == words[0]) callback = entry.callback;
  }
  if (callback == nullptr) return -1;
  std::vector<char*> argv;
  // The arguments point into the strings of words, which must not change size or be moved until
  // the callback returns.
  for (std::string& w : words) argv.push_back(&w[0]);
  // The closing null follows the C argv custom and is not counted in the argument count.
  argv.push_back(nullptr);
  std::string captured;
  g_output = &captured;
  ScopedEnv capturing(&Env::console_write, Capture);
  const int answer = callback(static_cast<int>(words.size()), argv.data());
  capturing.Restore();
  g_output = nullptr;
  if (output != nullptr) *output = captured;
  return answer;
}

}  // namespace velqara
