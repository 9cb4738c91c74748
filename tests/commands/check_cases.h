// Tables of parameter-check cases for the command families: each case is
// a frame replayed with a layout version (or checked live in a mode) and
// the verdict expected, with an optional probe that reads a field of the
// resulting command as text.
//
//   auto medium = Probe<CmdLeituraX>([](CmdLeituraX& c) { return Num(c.m_eMidia); });
//   const CheckCase cases[] = {{"file", CMD_LEITURA_X, 1, "1|", 1, ERR_NO_ERROR, medium, "2"}};
//   RunReplayCases(cases);
#ifndef VELQARA_TESTS_COMMANDS_CHECK_CASES_H_
#define VELQARA_TESTS_COMMANDS_CHECK_CASES_H_

#include <stddef.h>

#include <functional>
#include <string>

#include "commands/command.h"
#include "modes/mode_record.h"

namespace velqara_test {

typedef std::function<std::string(Command*)> FieldProbe;

// Reads a field of a command of class T; "<wrong class>" for another class.
template <class T, class F>
FieldProbe Probe(F read) {
  return [read](Command* command) {
    T* typed = dynamic_cast<T*>(command);
    return typed == nullptr ? std::string("<wrong class>") : read(*typed);
  };
}

template <class N>
std::string Num(N value) {
  return std::to_string(static_cast<long long>(value));
}

inline std::string Bytes(const void* data, int length) {
  return length <= 0 ? std::string()
                     : std::string(static_cast<const char*>(data), static_cast<size_t>(length));
}

struct CheckCase {
  const char* name;
  int32_t code;
  unsigned char version;
  std::string params;
  BOOL valid;
  EErrorType error;
  FieldProbe probe;   // may be empty
  std::string value;  // what the probe reads
};

// Replays each case's frame with its version and checks the verdict.
void RunReplayCases(const CheckCase* cases, size_t count);
template <size_t N>
void RunReplayCases(const CheckCase (&cases)[N]) {
  RunReplayCases(cases, N);
}

// A frame checked live (as a host sends it) in a mode, with a layout
// version, and the verdict expected.
struct LiveCase {
  int32_t code;
  unsigned char version;
  std::string params;
  EFiscalMode mode;
  BOOL valid;
  EErrorType error;
};

class ReplayBuffer;

// Builds the command of the frame's class in `buffer`, makes it live with
// `version` and checks the frame again in the current mode.
Command* CheckLive(ReplayBuffer* buffer, int32_t code, unsigned char version,
                   const std::string& params);

void RunLiveCases(const LiveCase* cases, size_t count);
template <size_t N>
void RunLiveCases(const LiveCase (&cases)[N]) {
  RunLiveCases(cases, N);
}

// Sets the process's mode record for the life of the object.
class ScopedMode {
 public:
  ScopedMode(EFiscalMode mode, uint32_t causes = 0);
  ~ScopedMode();
  ScopedMode(const ScopedMode&) = delete;
  ScopedMode& operator=(const ScopedMode&) = delete;

 private:
  ModeManagerDataStruct saved_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMMANDS_CHECK_CASES_H_
