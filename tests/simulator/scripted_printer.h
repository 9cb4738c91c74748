// A printer for the driver's tests: answers each request the driver writes
// with the next entry of a script ("" is silence), and never really waits.
//
//   ScriptedPrinter printer({kAck, Package(1, 11, 0, 1, 0, "ok|")});
//   PosDriver driver(&printer, nullptr);
//
// Package builds a reply package with the printer's own framing.
#ifndef VELQARA_TESTS_SIMULATOR_SCRIPTED_PRINTER_H_
#define VELQARA_TESTS_SIMULATOR_SCRIPTED_PRINTER_H_

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "simulator/pos_driver.h"

namespace velqara_test {

const std::string kAck = "\x06";
const std::string kNak("\x15\x0F\x02\x00\x00\x00", 6);
const std::string kWak("\x11\x00\x01\x00\x00\x00", 6);
inline std::string Syn(uint8_t seq) { return std::string("\x16", 1) + static_cast<char>(seq); }

// The package of command `cmd` for frame `seq`: CAT, RET0 and the package
// number `spr` (RET2), with `data`.
std::string Package(uint8_t seq, int cmd, uint8_t cat, uint8_t ret0, uint8_t spr,
                    const std::string& data);
// The same with the four RET bytes given whole.
std::string Package(uint8_t seq, int cmd, uint8_t cat, const uint8_t ret[4],
                    const std::string& data);

class ScriptedPrinter : public velqara_sim::PrinterPort {
 public:
  explicit ScriptedPrinter(std::vector<std::string> answers)
      : answers_(answers.begin(), answers.end()) {}
  bool Write(const std::string& bytes) override;
  std::string Read(size_t count, int timeout_ms) override;
  void Discard() override { waiting_.clear(); }
  void Pause(int ms) override {
    paused_ms += ms;
    paused_us += static_cast<int64_t>(ms) * 1000;
  }
  void PauseUs(int us) override {
    pauses_us.push_back(us);
    paused_us += us;
  }
  // A clock that moves only by the pauses and by the whole wait of each
  // read that finds nothing.
  int64_t NowMs() override { return paused_us / 1000 + silent_ms; }

  std::vector<std::string> requests;  // every write, in order
  int paused_ms = 0;                  // the pauses in milliseconds
  std::vector<int> pauses_us;         // every pause in microseconds, in order
  int64_t paused_us = 0;              // every pause of either kind
  int64_t silent_ms = 0;  // the waits of reads that found nothing

 private:
  std::deque<std::string> answers_;
  std::string waiting_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_SIMULATOR_SCRIPTED_PRINTER_H_
