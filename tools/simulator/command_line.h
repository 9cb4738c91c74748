// The command-line rules the simulator's programs share: --help prints the
// usage on standard output (exit 0), --version the library's version (exit
// 0); an unknown option, a missing or bad value names the option, the value
// and the rule on standard error, with a pointer to --help (exit 2). Each
// program checks every argument before it makes or opens anything.
#ifndef VELQARA_TOOLS_SIMULATOR_COMMAND_LINE_H_
#define VELQARA_TOOLS_SIMULATOR_COMMAND_LINE_H_

#include <string>

namespace velqara_sim {

// Exit status of a usage error.
constexpr int kUsageError = 2;

// Prints "PROGRAM (velqara) VERSION" on standard output; 0.
int PrintVersion(const char* program);

// Prints "PROGRAM: MESSAGE" and "Try 'PROGRAM --help'." on standard error;
// kUsageError.
int UsageError(const char* program, const std::string& message);

// The message of an option whose value breaks its rule:
// "OPTION 'VALUE': RULE".
std::string BadValue(const std::string& option, const std::string& value,
                     const std::string& rule);

// `text` as a whole decimal number from `min` to `max`; false for anything
// else (signs, spaces, other characters, out of range).
bool WholeNumber(const char* text, long min, long max, long* value);

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_COMMAND_LINE_H_
