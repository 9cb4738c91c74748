// The driver over a noisy line: a proxy between the point of sale and the
// printer simulator's port changes the printer's ACK of each frame once,
// into another byte, into nothing or into two ACKs. The driver never sends
// a frame again blind, so each script line is done once and the receipt
// ends as on a clean line.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "commands/command_codes.h"
#include "gtest/gtest.h"
#include "platform/host/host_serial_port.h"
#include "simulator/day_script.h"
#include "simulator/loop_harness.h"
#include "simulator/pos_driver.h"

namespace {

using velqara_loop::LoopHarness;
using velqara_sim::PrinterFootprint;

// A sale: the receipt, three items, an item discount, two payments, the
// closing.
const char kSale[] =
    "1 |||\n"
    "2 789|CAFE|T01|UN|2000|3|250|2|A|\n"
    "2 790|PAO|T02|UN|3|0|75|2|A|\n"
    "2 791|LEITE|T01|UN|1000|2|480|2|A|\n"
    "26 1|0|\n"
    "27 1|0|100|2|\n"
    "4 2|2000|1||03|\n"
    "4 1|5000|1||01|\n"
    "5 0|0|OBRIGADO|\n";

// Relays bytes between the point of sale's pty and the printer's port. The
// first answer to each frame, when it is an ACK and the frame was never
// answered before, comes out changed: in turn a garbled byte (0x07, then
// 0x86), nothing, two ACKs.
class NoisyLine {
 public:
  NoisyLine(int host, int printer) : host_(host), printer_(printer) {}
  ~NoisyLine() { Stop(); }
  void Start() { relay_ = std::thread([this] { Relay(); }); }
  void Stop() {
    stop_ = true;
    if (relay_.joinable()) relay_.join();
  }
  int changed() const { return changed_; }
  int kinds() const { return static_cast<int>(kinds_.size()); }

 private:
  void Relay() {
    while (!stop_.load()) {
      struct pollfd p[2] = {{host_, POLLIN, 0}, {printer_, POLLIN, 0}};
      if (poll(p, 2, 20) <= 0) continue;
      char bytes[8192];
      if ((p[0].revents & POLLIN) != 0) {
        ssize_t n = read(host_, bytes, sizeof bytes);
        if (n > 0) {
          FromHost(std::string(bytes, static_cast<size_t>(n)));
          WriteAll(printer_, std::string(bytes, static_cast<size_t>(n)));
        }
      }
      if ((p[1].revents & POLLIN) != 0) {
        ssize_t n = read(printer_, bytes, sizeof bytes);
        if (n > 0) WriteAll(host_, FromPrinter(std::string(bytes, static_cast<size_t>(n))));
      }
    }
  }
  // Follows the host's transmissions: a whole SOH frame makes the next
  // answer byte the frame's.
  void FromHost(const std::string& bytes) {
    for (char c : bytes) {
      if (pending_.empty() && enq_byte_) {
        enq_byte_ = false;
        continue;
      }
      if (pending_.empty()) {
        if (c == 0x05) enq_byte_ = true;
        if (c == 0x01) pending_.push_back(c);
        continue;
      }
      pending_.push_back(c);
      if (pending_.size() >= 6) {
        const size_t length = static_cast<uint8_t>(pending_[4]) | (static_cast<uint8_t>(pending_[5]) << 8);
        if (pending_.size() == 6 + length + 1) {
          answered_ = false;
          frame_ = pending_;
          pending_.clear();
        }
      }
    }
  }
  std::string FromPrinter(std::string bytes) {
    if (answered_ || bytes.empty()) return bytes;
    answered_ = true;
    if (bytes[0] != 0x06 || !changed_frames_.insert(frame_).second) return bytes;
    const int kind = changed_++ % 3;
    kinds_.insert(kind);
    switch (kind) {
      case 0:
        bytes[0] = (changed_ / 3) % 2 == 0 ? '\x07' : '\x86';
        return bytes;
      case 1:
        return bytes.substr(1);
      default:
        return "\x06" + bytes;
    }
  }
  static void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  int host_, printer_;
  std::thread relay_;
  std::atomic<bool> stop_{false};
  std::string pending_, frame_;
  bool enq_byte_ = false;
  bool answered_ = true;
  std::set<std::string> changed_frames_;
  std::set<int> kinds_;
  int changed_ = 0;
};

// The sale on a fresh printer, through the noisy line when `noisy`; the
// footprint at its end.
PrinterFootprint Sale(bool noisy, int* changed, int* kinds, std::string* log) {
  PrinterFootprint footprint;
  LoopHarness printer;
  std::string error;
  EXPECT_TRUE(printer.Start(&error)) << error;
  EXPECT_EQ("ok", printer.Control("clock 2026-03-02 08:00:00"));
  EXPECT_EQ("ok on", printer.Control("power on"));
  const int port = velqara_sim::OpenRawTerminal(printer.File("ttyECF"));
  int master = -1, slave = -1;
  std::string path;
  EXPECT_GE(port, 0);
  if (port < 0 || !velqara::OpenHostPty(&master, &slave, &path)) return footprint;
  const int host = velqara_sim::OpenRawTerminal(path);
  NoisyLine line(master, port);
  velqara_sim::DescriptorPort direct(port), proxied(host);
  velqara_sim::PrinterPort* used = noisy ? static_cast<velqara_sim::PrinterPort*>(&proxied) : &direct;
  if (noisy) line.Start();
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  velqara_sim::Limits limits;
  limits.answer_timeout_ms = 300;
  limits.sync_pause_ms = 20;
  velqara_sim::PosDriver driver(used, out, limits);
  uint8_t seq = 0;
  for (int i = 0; i < 300 && !driver.Sync(&seq); ++i) used->Pause(20);
  velqara_sim::DayScript day(&driver, nullptr, printer.dir(), out);
  FILE* script = fmemopen(const_cast<char*>(kSale), sizeof kSale - 1, "r");
  EXPECT_EQ(0, day.Run(script, &error)) << error;
  fclose(script);
  EXPECT_TRUE(driver.ReadFootprint(&footprint));
  line.Stop();
  fclose(out);
  *log = std::string(text, size);
  free(text);
  *changed = line.changed();
  *kinds = line.kinds();
  close(host);
  close(master);
  close(slave);
  close(port);
  return footprint;
}

TEST(NoisyLineTest, EachLineOfASaleIsDoneOnceWhateverHappensToItsAck) {
  int changed = 0, kinds = 0;
  std::string clean_log, noisy_log;
  const PrinterFootprint clean = Sale(false, &changed, &kinds, &clean_log);
  ASSERT_FALSE(clean.counters.empty()) << clean_log;
  const PrinterFootprint noisy = Sale(true, &changed, &kinds, &noisy_log);
  // Every frame of the sale (and of the captures) had its ACK changed.
  EXPECT_GE(changed, 9) << noisy_log;
  EXPECT_EQ(3, kinds);
  EXPECT_EQ(clean.counters, noisy.counters) << noisy_log;
  EXPECT_EQ(clean.totals, noisy.totals) << noisy_log;
  EXPECT_EQ(clean.receipt_state, noisy.receipt_state) << noisy_log;
}

}  // namespace
