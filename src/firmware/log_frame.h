// What the Log() aspects of the command families share: the frame a class
// builds for itself before it journals, and the one-line forms of the
// classes that journal their received frame or nothing at all.
#ifndef VELQARA_FIRMWARE_LOG_FRAME_H_
#define VELQARA_FIRMWARE_LOG_FRAME_H_

#include <stddef.h>

#include "commands/command.h"

namespace velqara {

// When a class builds its own frame: only for a command that has none yet
// (one the firmware created itself), or always, replacing a received one.
enum OwnFrame { kWhenNone, kAlways };

// Builds the frame of `code` around `size` bytes of `parameters` (a text
// when size is -1) as `when` says, then journals the command with record
// argument `logger_type`. Returns CommandLogger's answer.
BOOL LogOwnFrame(Command* command, OwnFrame when, EEscCmd code, const char* parameters,
                 int size, int logger_type) REQUIRES(main_manager_lock);

// Writes "ddmmyyyy|hhmmss|" of `moment` and then `tail` into `text` (`size`
// bytes); returns text.
char* MomentParameters(RtcAbsoluteTime moment, const char* tail, char* text, size_t size);

}  // namespace velqara

// The class journals the frame it received with this record argument.
#define LOG_RECEIVED_FRAME(Class, logger_type) \
  BOOL Class::Log() { return CommandLogger(logger_type); }
// The class builds a frame of `code` without parameters (`when`: kWhenNone
// or kAlways) and journals it with this record argument.
#define LOG_OWN_EMPTY_FRAME(Class, when, code, logger_type) \
  BOOL Class::Log() { return velqara::LogOwnFrame(this, velqara::when, code, "", 0, logger_type); }
// The class writes nothing and answers 1.
#define LOG_NOTHING(Class) \
  BOOL Class::Log() { return 1; }

#endif  // VELQARA_FIRMWARE_LOG_FRAME_H_
