// The dump mode: a diagnostic facility that, once confirmed at the printer,
// prints every byte arriving on the host application's port as
// hexadecimal dump lines, so that a technician sees on paper what a host
// program sends. Asked for at power-on with the confirmation key held and
// the cover open (CheckDumpMode); nothing in the firmware's start-up asks
// for it.
//
// A dump line: the offset of its first byte ("%04X  "), each byte as
// "%02X ", three blanks for each missing byte of a short line, two blanks,
// the bytes as characters (00 to 1F shown as '.', the others as they are),
// then a line feed. The offset is the line number times 8; a pause on the
// port prints the bytes waiting, feeds 3 lines and starts again at offset
// 0000. Received bytes are only ever printed as text, never used as a
// format.
//
// Threads: DumpMode is the body of the thread "DumpMode"; everything
// prints on the global printerDevice. The key wait polls every kKeyPollMs
// on the platform clock, so tests with a fixed clock never wait.
#ifndef VELQARA_FIRMWARE_DUMP_MODE_H_
#define VELQARA_FIRMWARE_DUMP_MODE_H_

#include <stdint.h>

#include "fiscaldata/error_types.h"

class PrinterDevice;

namespace corvella {

// A controller: a name and the outcome of its last execution.
class Controller {
 public:
  // Copies the name (at most 63 characters); the outcome ERR_NO_ERROR.
  explicit Controller(const char* name);
  virtual ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  virtual int execute() = 0;
  // The text of the outcome (the error-text table).
  virtual const char* getMessageError();

  const char* getName() const { return name; }
  EErrorType getExecutionError() const { return cmdError; }
  void setCmdError(EErrorType error) { cmdError = error; }

 private:
  char name[64];
  EErrorType cmdError;
};

class DumpModeEvent : public Controller {
 public:
  explicit DumpModeEvent(const char* name) : Controller(name) {}

  // Starts the print services (outcome ERR_NO_ERROR, or ERR_UNKNOWN when
  // they do not start) and asks for confirmation: 0 when the operator does
  // not confirm; once confirmed it sleeps for as long as the dump runs.
  int execute() override;
  const char* getMessageError() override;
};

}  // namespace corvella

// 1 when the dump mode is asked for at power-on: the mechanism "mec" opens
// and reports its cover open, and the confirmation key (ReadKey(2)) is
// held; else 0.
int CheckDumpMode();
// Starts the print-buffer manager and the print engine (InitExecuter): 0
// when both run (an answer -17, already running, counts), else the first
// other answer.
int StartDumpMode();
// Prints the choice, waits up to 5 seconds for the confirmation key and
// prints the mode chosen; for the dump mode starts the thread "DumpMode".
// 1 for the dump mode, 0 for the normal mode (also when the thread cannot
// be made or no printer device comes).
int ConfirmDumpMode();
// Body of the thread "DumpMode": opens the host port ("ttyUSB", 115200
// baud) and prints what arrives until its thread is stopped (StopDumpMode,
// by the firmware's stop); ends at once when the port does not open.
void DumpMode(uintptr_t, uintptr_t);
// Prints one line of byte_counter bytes (at most bytes_per_line, at most 8)
// at offset line_counter * 8, then clears those bytes of line_buffer.
void PrintDumpLine(unsigned char* line_buffer, int line_counter, int byte_counter,
                   int bytes_per_line);

// The dump's line assembly, apart from the port: Add takes one received
// byte, Pause tells that nothing came.
class DumpLines {
 public:
  static constexpr int kBytesPerLine = 8;
  void Add(uint8_t byte);
  void Pause();

 private:
  unsigned char buffer_[kBytesPerLine] = {};
  int count_ = 0;
  int line_ = 0;
};

// Stops the thread "DumpMode" and waits for its end (nothing when none was
// started); a confirmed DumpModeEvent::execute then returns.
void StopDumpMode();

#endif  // VELQARA_FIRMWARE_DUMP_MODE_H_
