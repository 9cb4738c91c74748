// The printer of the live-road fuzz targets, in the fuzzing process on the
// host doubles: a programmed printer (the live model and its copy, bound to
// g_FDController and published in g_pFDController) whose fiscal memory is
// an in-memory volume, in operation with its business day begun, the clock
// fixed at 4 March 2024 10:03, the software crypto chip (with the keys that
// signed the recorded seeds, tests/fuzz/seeds/keys), a recording printer,
// the buffer pool, the executor's locks and the fiscal mode MO.
// Nothing runs the executor.
//
//   velqara_fuzz::LivePrinter& printer = velqara_fuzz::LivePrinter::Get();
//   printer.Reset();                     // the programmed state again
//   printer.OnKernelThread([&] { ... }); // where the firmware's services answer
//
// Built once, on first use, and kept for the life of the process; not
// thread-safe (one fuzzing thread).
#ifndef VELQARA_TESTS_FUZZ_LIVE_PRINTER_H_
#define VELQARA_TESTS_FUZZ_LIVE_PRINTER_H_

#include <stdint.h>

#include <deque>
#include <functional>
#include <string>

#include "platform/devices/serial_interface.h"

namespace velqara_fuzz {

class LivePrinter {
 public:
  static LivePrinter& Get();

  // The live model and its copy as programmed (or as last kept), the mode
  // MO, the cancel flags lowered, the printer's record emptied.
  void Reset();
  // Seals the live model and backs it up; Reset gives back this state from
  // now on (a target that programs more than the set-up).
  void Keep();
  // Runs `body` on the process's one worker kernel thread (the firmware's
  // services answer kernel threads only) and waits for it; no bound: a body
  // that hangs is the fuzzer's time-out.
  void OnKernelThread(const std::function<void()>& body);
  // Empties the execution queues of both interfaces without running their
  // commands (their raw frames go back to the pool), then rebuilds both
  // managers with `paf` as interface 0's channel. On the kernel thread.
  void ClearQueues(CSerialInterface* paf);

  struct State;  // defined by the .cc

 private:
  LivePrinter();
  State* state_;
};

// A command channel that serves a fuzz input as a host's byte stream.
//
// The input is the bytes on the wire, with the pauses of the channel's
// one-byte time-out written into it: 0xFE 0xFE is the byte 0xFE; 0xFE and
// any other byte is a pause (a receive that brings nothing; the second
// byte is not data), and so is a 0xFE at the end. A flush of
// the input drops the bytes up to the next pause: those had arrived, the
// ones after a pause had not. What the printer sends is kept in `sent`.
class FuzzChannel : public CSerialInterface {
 public:
  static constexpr uint8_t kPause = 0xFE;

  void Load(const uint8_t* data, size_t size);
  bool empty() const { return entries_.empty(); }
  // True once when a pause was served since the last call.
  bool TakePause();

  using CSerialInterface::Open;
  BOOL Open(const char*) override { return 1; }
  BOOL Config(uint32_t) override { return 1; }
  void setDeviceOffset(int) override {}
  int Receive(uint8_t* buffer, int count) override;
  int Send(const uint8_t* bytes, int count) override;
  int Flush(BOOL input, BOOL output) override;

  std::string sent;

 private:
  static constexpr int kSilence = -1;
  std::deque<int> entries_;
  bool paused_ = false;
};

// The maker's authorisation of a logical intervention on the programmed
// printer (its serial and CNPJ, any CRO) from the host port, until 2030:
// version "010" may be installed; commands 21 and 256 are permitted. The
// 256 hexadecimal characters, signed with the maker's key of the software
// crypto chip's keys in use.
std::string MakerInterventionAuthorisation();

// Encodes wire bytes and pauses as FuzzChannel reads them: the bytes with
// every 0xFE doubled, and a pause as 0xFE 0x00 (a lone 0xFE at the end).
std::string EncodeWire(const std::string& bytes);
std::string EncodePause();

}  // namespace velqara_fuzz

#endif  // VELQARA_TESTS_FUZZ_LIVE_PRINTER_H_
