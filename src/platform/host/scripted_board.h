// ScriptedBoard: the communication board behind the device "etp1", for tests
// and tools. The printer's end of a socket pair is bound as "etp1" for the
// board's lifetime (platform/devices/serial_devices.h); the board keeps the other
// end and answers from a script, on the writer's own thread.
//
//   ScriptedBoard board;
//   board.AddPart(std::string(300, 'a'), /*last=*/true);  // header + data
//   board.AddRaw("{\"state\":1}");                         // a text part
//   board.AddSilence();                                    // no answer
//   board.AddReadFailure();                                // reads fail
//   ... the printer writes its requests and reads the answers ...
//   EXPECT_EQ(2u, board.requests().size());
//
// A request is a write that begins with {"class": (the board's JSON
// requests); every request takes the next step of the script, whose bytes
// are then waiting for the printer's reads. Other writes (a configuration
// block) are recorded and get no answer. With the script spent, a request
// gets silence. Silence: reads answer -11 (nothing waiting); a read failure:
// reads answer -5 until the next request; zero reads: reads answer 0.
//
// Faults: dev_open("etp1") refused (-19), writes that take nothing (0),
// dev_close refused (-5), and reads that deliver at most a few bytes each.
// The device is bound only when the socket pair could be made (ok()). Only
// one may exist at a time; one printer thread at a time.
#ifndef VELQARA_PLATFORM_HOST_SCRIPTED_BOARD_H_
#define VELQARA_PLATFORM_HOST_SCRIPTED_BOARD_H_

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/serial_devices.h"
#include "platform/host/host_serial_port.h"

namespace velqara {

class ScriptedBoard : public SerialDevice {
 public:
  ScriptedBoard();
  ~ScriptedBoard() override;
  ScriptedBoard(const ScriptedBoard&) = delete;
  ScriptedBoard& operator=(const ScriptedBoard&) = delete;

  bool ok() const { return bound_; }

  // A part as the board sends it: the last-part flag byte, the 16-bit
  // little-endian length of the whole part (header included, cut to 16
  // bits) and the data.
  static std::string Part(const std::string& data, bool last);

  // Script steps, one per request, in order.
  void AddPart(const std::string& data, bool last) { AddRaw(Part(data, last)); }
  void AddRaw(const std::string& bytes);
  void AddSilence();
  void AddReadFailure();
  void AddZeroReads();

  // Faults, until turned off.
  void FailOpen(bool fail) { fail_open_ = fail; }
  void FailWrites(bool fail) { fail_writes_ = fail; }
  void FailClose(bool fail) { fail_close_ = fail; }
  // At most `bytes` per read (0: as many as asked and waiting).
  void LimitReads(unsigned bytes) { read_limit_ = bytes; }

  // The requests received, the other writes, and how often the device was
  // opened and closed.
  const std::vector<std::string>& requests() const { return requests_; }
  const std::vector<std::string>& other_writes() const { return other_writes_; }
  int opens() const { return opens_; }
  int closes() const { return closes_; }
  // Steps not yet taken.
  size_t pending_steps() const { return script_.size(); }

  // The printer's side (SerialDevice).
  int Read(void* buffer, unsigned len) override;
  int Write(const void* buffer, unsigned len) override;
  int GetAttr(TERMIOS* settings) override;
  int SetAttr(int option, const TERMIOS* settings) override;
  int FlushQueue(int selector) override;
  int Open(unsigned access) override;
  int Close() override;

 private:
  enum class Kind { kBytes, kSilence, kReadFailure, kZeroReads };
  struct Step {
    Kind kind;
    std::string bytes;
  };

  void Answer();

  std::unique_ptr<HostSerialPort> printer_end_;
  int board_fd_ = -1;
  bool bound_ = false;
  std::deque<Step> script_;
  Kind reads_ = Kind::kSilence;
  bool fail_open_ = false;
  bool fail_writes_ = false;
  bool fail_close_ = false;
  unsigned read_limit_ = 0;
  std::vector<std::string> requests_;
  std::vector<std::string> other_writes_;
  int opens_ = 0;
  int closes_ = 0;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_SCRIPTED_BOARD_H_
