// The host side of the printer's command port: what a point-of-sale program
// does to have a command run and to fetch its reply.
//
// PosDriver sends one command frame at a time and waits for its answer: an
// ACK, then status polls (ENQ and the number of the package wanted) until
// the last package of the reply; a NAK makes it send the frame again, a WAK
// makes it pause (Limits: a pause that grows while the printer stays busy)
// and send again, for at most Limits::busy_wait_ms of WAKs in a row (a
// printer busy that long is given up: the result names its last answer).
// It never sends a frame again blind: after silence (a power cut) or any
// other answer (a garbled byte, a cut refusal)
// it asks for synchronisation (SYN) until the printer answers, for at most
// Limits::sync_wait_ms (a printer that stays silent that long is taken as
// off: the command fails), then polls
// for the reply when the printer has the command (the SYN byte is the
// frame's sequence number), or sends the frame again when it has not; so
// too when the printer acknowledged the frame and a cut made it lose it.
// A stream's empty package 0 is asked for again (its first part replaces
// it), and a download that a cut ended with an error (a cut heard as
// silence, or an error after the stream's first package: a printer back
// within the answer's wait leaves no silence) is asked for again.
// Every answer is written to the reply log, one line each, its bytes as
// printable ASCII and \xHH escapes. Every wait is bounded (Limits); a
// driver that runs out of them reports why in the result.
//
// Not thread-safe; one driver per port. The port and the log are not owned
// and must outlive the driver.
#ifndef VELQARA_TOOLS_SIMULATOR_POS_DRIVER_H_
#define VELQARA_TOOLS_SIMULATOR_POS_DRIVER_H_

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace velqara_sim {

// The byte channel to the printer and the driver's pauses.
class PrinterPort {
 public:
  virtual ~PrinterPort() {}
  // True when every byte went out.
  virtual bool Write(const std::string& bytes) = 0;
  // Up to `count` bytes, as soon as at least one came; "" after timeout_ms
  // of silence.
  virtual std::string Read(size_t count, int timeout_ms) = 0;
  // Drops what waits unread.
  virtual void Discard() = 0;
  // The driver's own pauses (after a WAK, between SYN attempts).
  virtual void Pause(int ms) = 0;
  // A pause in microseconds (the busy pauses, which may be shorter than a
  // millisecond); Pause of the microseconds rounded up unless a port can
  // pause finer.
  virtual void PauseUs(int us);
  // Milliseconds of a clock that never goes back, for the driver's time
  // limits; the host's monotonic clock unless a port plays its own.
  virtual int64_t NowMs();
};

// A PrinterPort over a descriptor (a terminal or a pty side), which it does
// not own; Pause really sleeps.
class DescriptorPort : public PrinterPort {
 public:
  explicit DescriptorPort(int fd) : fd_(fd) {}
  bool Write(const std::string& bytes) override;
  std::string Read(size_t count, int timeout_ms) override;
  void Discard() override;
  void Pause(int ms) override;
  void PauseUs(int us) override;

 private:
  int fd_;
};

// Opens a terminal path as a raw line (every byte value passes); -1 on
// failure.
int OpenRawTerminal(const std::string& path);

struct Limits {
  int answer_timeout_ms = 2000;  // silence that means "no answer"
  int byte_timeout_ms = 500;     // silence inside a package
  int refusal_attempts = 3;      // NAKs (and garbled answers) before giving up
  // The pause after a busy answer (a WAK, a stream's empty package 0)
  // follows the printer: a quarter of the time the driver already paused
  // for the command's busy answers, at least wak_first_pause_us and at most
  // wak_pause_ms. A reply ready after a busy time T is fetched at most
  // T / 4 (and one exchange) late; a printer busy for a moment is asked
  // again within a fraction of a millisecond, one that stays busy every
  // wak_pause_ms. wak_first_pause_us = wak_pause_ms * 1000 gives a fixed
  // pause.
  int wak_first_pause_us = 250;
  int wak_pause_ms = 20;
  int wak_attempts = 30000;      // WAKs before giving up (10 minutes at 20 ms)...
  int busy_wait_ms = 60000;      // ...or once WAKs in a row went on this long
  int empty_first_attempts = 100;  // polls of a stream's empty package 0
  int sync_pause_ms = 100;       // pause between SYN attempts after silence
  int sync_attempts = 600;       // SYN attempts before giving up...
  int sync_wait_ms = 60000;      // ...or once they went on this long
  int recovery_attempts = 5;     // sends of one command across cuts
};

// The outcome of one command.
struct CommandResult {
  bool replied = false;  // a reply was collected (it may carry an error)
  uint8_t cat = 0;       // CAT and RET of the last package
  uint8_t ret[4] = {0, 0, 0, 0};
  int packages = 0;
  std::string data;      // the data bytes of every package, in order
  std::string failure;   // why no reply was collected
  uint8_t sequence = 0;  // SEQ of the last package
  int code = 0;          // the command code the last package carries
  bool cut = false;      // the printer fell silent and was resynchronised
  bool recovered = false;  // done by the printer, its reply lost to a cut
  bool error() const { return !replied || cat != 0; }
};

// What the data capture (command 26) tells of the printer's documents: its
// counters (COO, CCF, GNF, CRZ...), its general totals and the state of the
// receipt in issue, each as the reply's text. Two reads that differ mean a
// command was done between them.
struct PrinterFootprint {
  std::string counters;
  std::string totals;
  std::string receipt_state;
  bool operator==(const PrinterFootprint& other) const {
    return counters == other.counters && totals == other.totals &&
           receipt_state == other.receipt_state;
  }
  bool operator!=(const PrinterFootprint& other) const { return !(*this == other); }
};

class PosDriver {
 public:
  PosDriver(PrinterPort* port, FILE* log, const Limits& limits = Limits());

  // Sends the frame of `code` with `params` and collects its whole reply.
  CommandResult Execute(int code, const std::string& params);
  // Status polls outside any command, from the SPR of the package the
  // printer holds ready (the last one this driver read: its RET2, or 0
  // after an error package; 0 before any), which the printer sends again:
  // its last reply, or its status-only package when it has none, as
  // Execute collects one. A poll with any other SPR after a reply of
  // several packages would be answered WAK for ever.
  CommandResult Status();
  // SYN; true and *seq set when the printer answered 0x16 and its byte.
  bool Sync(uint8_t* seq);

  // A command run as a point-of-sale program runs it across power cuts:
  // the footprint read before it; when a cut leaves no reply of its own
  // sequence (the printer never took the frame, or took it and lost the
  // reply), the footprint read again tells whether the printer did it. A
  // command done is not sent again: its result is `recovered`, with the
  // footprint's texts as its data; one not done is sent again (up to
  // limits.recovery_attempts times). Commands that change no counter,
  // total or receipt state (a report's text line) cannot be told apart and
  // are sent again.
  CommandResult ExecuteRecovering(int code, const std::string& params);
  // The footprint; false when a capture got no success reply.
  bool ReadFootprint(PrinterFootprint* footprint);
  // SYN until the printer answers (a printer starting up, or back from a
  // power cut), within Limits: at most sync_attempts, for at most
  // sync_wait_ms of the port's clock (the last answer's wait is cut to the
  // time left); false when it stays silent.
  bool Resynchronise(uint8_t* seq);

  const Limits& limits() const { return limits_; }

  // The sequence byte the next frame will carry (1-255, then 1 again).
  uint8_t next_sequence() const { return next_sequence_; }
  // Whether a package was read: before one, Status asks from SPR 0.
  bool read_a_package() const { return read_a_package_; }

 private:
  enum class Answer { kAck, kNak, kWak, kPackage, kSilence, kNoise };
  // Reads one answer: a byte, a refusal, or a whole package (into result).
  Answer ReadAnswer(int timeout_ms, CommandResult* result);
  bool ReadPackage(CommandResult* result);
  // Sync, waiting at most answer_timeout_ms for the answer.
  bool SyncWithin(uint8_t* seq, int answer_timeout_ms);
  // Polls from SPR `first_spr` until the last package (or an error
  // package). *lost (when given) is set when the printer, back from a cut,
  // holds another frame than `sequence`.
  CommandResult Collect(uint8_t sequence, bool* lost = nullptr, uint8_t first_spr = 0);
  // Whether WAKs in a row, the first at *busy_since_ms (-1: this is the
  // first, its time is noted), went on for Limits::busy_wait_ms; then
  // *failure says so with the last WAK.
  bool BusyTooLong(int64_t* busy_since_ms, std::string* failure);
  // One frame of the next sequence, sent until the printer holds it, and
  // its reply.
  CommandResult Exchange(int code, const std::string& params);
  // Pauses after a busy answer, for the time *waited_us already paused for
  // the command's busy answers, and adds the pause to it.
  void BusyPause(int64_t* waited_us);
  // ReadFootprint until it answers, within the SYN attempts' bounds (at
  // most sync_attempts reads, none begun after sync_wait_ms).
  bool AwaitFootprint(PrinterFootprint* footprint);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  PrinterPort* port_;
  FILE* log_;
  Limits limits_;
  uint8_t next_sequence_ = 1;
  // The SPR of the last package read, as the printer counts it for its
  // ready package: RET2 of a success, 0 of an error.
  uint8_t ready_spr_ = 0;
  bool read_a_package_ = false;
  // CAT and RET0 of the last WAK.
  uint8_t wak_cat_ = 0;
  uint8_t wak_ret0_ = 0;
  // While set, a frame the printer does not hold after a cut is left to
  // ExecuteRecovering instead of being sent again.
  bool recovering_ = false;
};

// The text of bytes as the reply log shows it: printable ASCII but the
// backslash as it is, every other byte as \xHH, at most `limit` bytes
// followed by "...(N bytes)".
std::string LogText(const std::string& bytes, size_t limit = 512);

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_POS_DRIVER_H_
