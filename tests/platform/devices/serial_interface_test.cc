/*
 * Exercises the serial channels' settings, waiting, chunking, reopening and error codes. A
 * ScopedSerialBinding ties a port name to a device, Open looks the name up, and Send, Receive,
 * Config and Flush then end in that device's methods. Most tests bind a ScriptedDevice, which
 * replays queued bytes and records what reaches it, and set a StepClock, so that pauses can be
 * checked as numbers. The last two tests use a real pseudo-terminal and a socket pair to cover the
 * path through host descriptors.
 */
#include "platform/devices/serial_interface.h"

#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/hardware.h"
#include "platform/devices/terminal_settings.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/host_serial_port.h"
#include "platform/os/kernel.h"
#include "platform/os/step_clock.h"

namespace {

using velqara::HostSerialPort;
using velqara::ScopedSerialBinding;
using velqara::SerialDevice;
using velqara_test::StepClock;

// A device that serves queued bytes, records every write and every line
// setting, and fails where a test says.
class ScriptedDevice : public SerialDevice {
 public:
  // Hands over at most len queued bytes and answers -11 when there are none, so silence reaches
  // the channel as an error code and not as 0. Empty reads are counted too, which lets tests tell
  // how often the device was asked.
  int Read(void* buffer, unsigned len) override {
    ++reads;
    if (inbound.empty()) return -11;
    unsigned n = 0;
    while (n < len && !inbound.empty()) {
      static_cast<uint8_t*>(buffer)[n++] = inbound.front();
      inbound.pop_front();
    }
    return static_cast<int>(n);
  }
  int Write(const void* buffer, unsigned len) override {
    // Each write uses up one scripted result. Zero or less is returned at once and records
    // nothing; a positive one just lets the write through, and the full len is reported. With the
    // script used up, writes succeed.
    if (!write_results.empty()) {
      int result = write_results.front();
      write_results.pop_front();
      if (result <= 0) return result;
    }
    writes.push_back(std::string(static_cast<const char*>(buffer), len));
    return static_cast<int>(len);
  }
  int GetAttr(TERMIOS*) override { return get_attr_result; }
  int SetAttr(int option, const TERMIOS* settings) override {
    options.push_back(option);
    settings_applied.push_back(*settings);
    // Runs after the settings are recorded, which lets a test make something happen in the middle
    // of a reopen.
    if (on_set_attr) on_set_attr();
    return 0;
  }
  int FlushQueue(int selector) override {
    flushes.push_back(selector);
    return 0;
  }

  std::deque<uint8_t> inbound;
  std::deque<int> write_results;
  std::vector<std::string> writes;
  std::vector<int> options;
  std::vector<TERMIOS> settings_applied;
  std::vector<int> flushes;
  int get_attr_result = 0;
  int reads = 0;
  void (*on_set_attr)() = nullptr;
};

class SerialInterfaceTest : public ::testing::Test {
 protected:
  SerialInterfaceTest() : binding_("ttyUSB", &device_) {
    port_.SetClock(&clock_);
    EXPECT_TRUE(binding_.bound());
  }

  BOOL OpenPort(uint32_t baud = 115200) {
    port_.SetPort("ttyUSB", baud);
    return port_.Open();
  }

  // The order matters: members are destroyed in reverse, so the port goes first, then the binding,
  // and last the device and clock that they point to.
  StepClock clock_;
  ScriptedDevice device_;
  ScopedSerialBinding binding_;
  CVyrSerialInterface port_;
};

TEST_F(SerialInterfaceTest, LineSettingsAndPortName) {
  ASSERT_EQ(1, OpenPort(0));
  EXPECT_TRUE(device_.settings_applied.empty()) << "Config(0) changes nothing";
  EXPECT_EQ(0u, port_.GetBaudRate());

  struct Case {
    uint32_t asked;
    // An unsupported 4800 falls back to 115200 on the line, while GetBaudRate still reports the
    // 4800 that was asked for.
    uint32_t line_speed;
  } cases[] = {{4800, 115200}, {9600, 9600}, {230400, 230400}, {115200, 115200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    ASSERT_EQ(1, port_.Config(c.asked));
    const TERMIOS& set = device_.settings_applied.back();
    EXPECT_EQ(c.line_speed, set.c_speed);
    EXPECT_EQ(kRawLineInputFlags, set.c_iflag);
    EXPECT_EQ(kRawLineOutputFlags, set.c_oflag);
    EXPECT_EQ(kRawLineControlFlags, set.c_cflag);
    EXPECT_EQ(kRawLineLocalFlags, set.c_lflag);
    EXPECT_EQ(kApplyAfterOutput, device_.options.back());
    EXPECT_EQ(c.asked, port_.GetBaudRate());
  }

  // Settings that cannot be read close the port.
  device_.get_attr_result = -5;
  EXPECT_EQ(0, port_.Config(9600));
  EXPECT_FALSE(port_.IsOpen());
  // The closed port is noticed before the arguments: a null buffer gives -9 here, but -22 on an
  // open port.
  EXPECT_EQ(-9, port_.Receive(nullptr, 0));

  std::string forty(40, 'x');
  // Marks the front of the name, so the check shows that the first 29 characters are kept and the
  // tail is cut.
  forty[0] = 'A';
  port_.SetPort(forty.c_str(), 9600);
  EXPECT_EQ(forty.substr(0, 29), port_.GetPortName());
}

TEST_F(SerialInterfaceTest, ReceiveEdges) {
  uint8_t buffer[16];
  EXPECT_EQ(-9, port_.Receive(buffer, 0)) << "closed";
  ASSERT_EQ(1, OpenPort());
  EXPECT_EQ(0, port_.Receive(buffer, 0));
  EXPECT_EQ(-22, port_.Receive(nullptr, 4));
  EXPECT_EQ(-22, port_.Receive(buffer, -1));

  device_.inbound = {1, 2, 3};
  // Three of ten bytes are there, so the call waits for the rest until its time is used up and
  // then returns what it has.
  uint32_t before = clock_.now;
  EXPECT_EQ(3, port_.Receive(buffer, 10));
  EXPECT_EQ(3u, clock_.now - before) << "10 / 10 + 2 ms of waiting";
  EXPECT_EQ(0, memcmp(buffer, "\x01\x02\x03", 3));

  device_.inbound = {9};
  before = clock_.now;
  EXPECT_EQ(1, port_.Receive(buffer, 1));
  EXPECT_EQ(before, clock_.now) << "a complete read does not wait";
}

TEST_F(SerialInterfaceTest, EtpReceiveTakesWhatIsWaiting) {
  ScriptedDevice etp_device;
  ScopedSerialBinding etp_binding("etp1", &etp_device);
  CEtpSerialInterface etp;
  etp.SetClock(&clock_);
  uint8_t buffer[10];
  etp.SetPort("etp1", 0);
  ASSERT_EQ(1, etp.Open());
  etp_device.inbound = {'a', 'b', 'c'};
  EXPECT_EQ(3, etp.Receive(buffer, 10));
  EXPECT_EQ(0, memcmp(buffer, "abc", 3));
  EXPECT_EQ(0, etp.Receive(buffer, 10));

  // One device read fills the buffer; the next read comes once it is empty.
  etp_device.inbound = {'d', 'e', 'f', 'g'};
  // The device gives up all four bytes, but just two are handed out; f and g stay in the channel's
  // own buffer.
  EXPECT_EQ(2, etp.Receive(buffer, 2));
  int reads = etp_device.reads;
  etp_device.inbound.push_back('h');
  // Takes f and g from that buffer, reads h from the device, and stops when one more read finds
  // nothing.
  EXPECT_EQ(3, etp.Receive(buffer, 10));
  EXPECT_EQ(0, memcmp(buffer, "fgh", 3));
  EXPECT_EQ(reads + 2, etp_device.reads) << "the refill, then the empty read that ends";
}

TEST_F(SerialInterfaceTest, SendsInChunksThatNeverEndOnATransferUnit) {
  // A chunk whose length is a multiple of 64 is shortened by one byte, so 64 goes as 63 + 1 and
  // 128 as 127 + 1, while 100 goes whole. A long send is split at 4159, since 4160 is 65 times 64:
  // 8320 becomes 4159 + 4159 + 2. The 2 ms pauses lie between chunks, with none after the last.
  struct Case {
    int count;
    std::vector<size_t> chunks;
    std::vector<unsigned> pauses;
  } cases[] = {
      {64, {63, 1}, {2}},
      {100, {100}, {}},
      {128, {127, 1}, {2}},
      {4160, {4159, 1}, {2}},
      {4161, {4159, 2}, {2}},
      {8320, {4159, 4159, 2}, {2, 2}},
  };
  ASSERT_EQ(1, OpenPort());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    device_.writes.clear();
    clock_.pauses.clear();
    std::vector<uint8_t> data(static_cast<size_t>(c.count));
    // Multiplying by 7 runs through all 256 byte values before repeating, so lost or swapped
    // chunks would show in the joined data.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(c.count, port_.Send(data.data(), c.count));
    std::vector<size_t> chunks;
    std::string joined;
    for (const std::string& w : device_.writes) {
      chunks.push_back(w.size());
      joined += w;
    }
    EXPECT_EQ(c.chunks, chunks);
    EXPECT_EQ(c.pauses, clock_.pauses);
    EXPECT_EQ(std::string(data.begin(), data.end()), joined);
  }

  // Failed writes: four are waited out, the fifth ends the call short.
  device_.writes.clear();
  clock_.pauses.clear();
  // Zero and -5 count alike as failed attempts. Five of them give four pauses, as the fifth
  // returns without another wait.
  device_.write_results = {0, -5, 0, 0, 0};
  uint8_t data[10] = {};
  EXPECT_EQ(0, port_.Send(data, 10));
  EXPECT_EQ(std::vector<unsigned>({2, 2, 2, 2}), clock_.pauses);
  EXPECT_EQ(0, port_.Send(nullptr, 10));
  EXPECT_EQ(0, port_.Send(data, 0));
}

// A byte that arrives while the silent port is being reopened.
ScriptedDevice* reopened_device = nullptr;
// The device's hook is a plain function pointer, so this finds its device through the global
// above.
void ByteArrives() { reopened_device->inbound.push_back(0x5A); }

TEST_F(SerialInterfaceTest, FiveSilentReceivesReopenThePortWithItsSettings) {
  ASSERT_EQ(1, OpenPort(19200));
  ASSERT_EQ(1u, device_.settings_applied.size());
  uint8_t byte = 0;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, port_.Receive(&byte, 1));
  EXPECT_EQ(1u, device_.settings_applied.size()) << "four silent receives change nothing";

  reopened_device = &device_;
  device_.on_set_attr = ByteArrives;
  // Still returns 0 although a byte arrived during the reopen. The byte is not lost: the next
  // Receive delivers it.
  EXPECT_EQ(0, port_.Receive(&byte, 1));
  device_.on_set_attr = nullptr;
  ASSERT_EQ(2u, device_.settings_applied.size()) << "the fifth reopened the port";
  EXPECT_EQ(19200u, device_.settings_applied.back().c_speed);
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_STREQ("ttyUSB", port_.GetPortName());
  EXPECT_EQ(1, port_.Receive(&byte, 1));
  EXPECT_EQ(0x5A, byte);

  // A received byte starts the count again.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, port_.Receive(&byte, 1));
  device_.inbound = {1};
  EXPECT_EQ(1, port_.Receive(&byte, 1));
  // Eight silent receives in all, but never five in a row, so the port is not reopened again.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, port_.Receive(&byte, 1));
  EXPECT_EQ(2u, device_.settings_applied.size());
}

// A host clock installed after the channel was made (the firmware's port is
// made before the host's code runs): its pauses are where the bytes come.
class ArrivalClock : public StepClock {
 public:
  // Time moves first and the bytes arrive after it, once: the list is cleared, so a second pause
  // brings nothing.
  void SleepMs(unsigned ms) override {
    StepClock::SleepMs(ms);
    for (uint8_t byte : arriving) device->inbound.push_back(byte);
    arriving.clear();
  }
  void AwaitInput(unsigned pause_ms, unsigned left_ms) override {
    lefts.push_back(left_ms);
    // Goes to ChannelClock's version, whose pause comes back through SleepMs above; that is how
    // the bytes arrive during a receive.
    ChannelClock::AwaitInput(pause_ms, left_ms);
  }
  ScriptedDevice* device = nullptr;
  std::vector<uint8_t> arriving;
  std::vector<unsigned> lefts;  // the time-out left at each receive pause
};

std::vector<unsigned> platform_sleeps;
// Catches pauses that go to the platform's sleep and not to the installed clock; the test expects
// none.
void RecordPlatformSleep(unsigned ms) { platform_sleeps.push_back(ms); }

TEST(SerialInterfaceClockTest, AChannelWithoutItsOwnClockWaitsOnTheOneInstalledSinceItWasMade) {
  ScriptedDevice device;
  ScopedSerialBinding binding("ttyUSB", &device);
  CVyrSerialInterface port;  // before the host's clock, as the firmware's
  port.SetPort("ttyUSB", 0);
  ASSERT_EQ(1, port.Open());
  ArrivalClock clock;
  clock.device = &device;
  velqara::ScopedBoard board(&velqara::Board::channel_clock, &clock);
  // Pauses of the host's clock would go nowhere: the bytes never come.
  platform_sleeps.clear();
  velqara::ScopedEnv sleep(&velqara::Env::sleep, RecordPlatformSleep);

  clock.arriving = {0x05, 0x00};
  uint8_t bytes[2] = {};
  const int got = port.Receive(bytes, 2);
  // Copied and cleared here, so that the pauses of the send below are checked on their own.
  const std::vector<unsigned> receive_pauses = clock.pauses;
  clock.pauses.clear();
  uint8_t chunk[CVyrSerialInterface::kTransferUnit] = {};  // goes as 63 + 1
  const int sent = port.Send(chunk, CVyrSerialInterface::kTransferUnit);

  // Both overrides are undone once the calls are made, so the checks below work on recorded values
  // alone.
  sleep.Restore();
  board.Restore();
  EXPECT_EQ(2, got) << "taken in the pause of the installed clock";
  EXPECT_EQ(0, memcmp(bytes, "\x05\x00", 2));
  EXPECT_EQ(std::vector<unsigned>({1}), receive_pauses);
  EXPECT_EQ(std::vector<unsigned>({2}), clock.lefts) << "2 / 10 + 2 ms, none waited yet";
  EXPECT_EQ(CVyrSerialInterface::kTransferUnit, sent);
  EXPECT_EQ(std::vector<unsigned>({2}), clock.pauses) << "a send's pause too";
  EXPECT_TRUE(platform_sleeps.empty());
}

TEST_F(SerialInterfaceTest, FlushReachesTheDeviceOnlyWhenOpen) {
  EXPECT_EQ(-1, port_.Flush(1, 1));
  ASSERT_EQ(1, OpenPort());
  EXPECT_EQ(0, port_.Flush(1, 0));
  EXPECT_EQ(0, port_.Flush(1, 1));
  // The first argument selects input and the second output. The first call flushes input, the
  // second input and then output, and the call on the closed port adds nothing.
  EXPECT_EQ(std::vector<int>({kFlushInput, kFlushInput, kFlushOutput}), device_.flushes);
}

TEST(SerialDeviceTableTest, UnboundNamesStayInert) {
  EXPECT_EQ(0, dev_open("ttyUSB", 7));
  EXPECT_EQ(0, dev_open("etp1", 3));
  CVyrSerialInterface port;
  StepClock clock;
  port.SetClock(&clock);
  port.SetPort("ttyUSB", 115200);
  // Opening an unbound name still reports success; the port then receives and sends 0 bytes.
  ASSERT_EQ(1, port.Open());
  uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(0, port.Receive(data, 4));
  EXPECT_EQ(0, port.Send(data, 4));

  ScriptedDevice device;
  {
    ScopedSerialBinding binding("ttyUSB", &device);
    EXPECT_EQ(velqara::kFirstSerialHandle, dev_open("ttyUSB", 7));
    // Binding one name does not change the answer for another, and the check after the block shows
    // that the binding ends with its scope.
    EXPECT_EQ(0, dev_open("etp1", 3));
  }
  EXPECT_EQ(0, dev_open("ttyUSB", 7));
}

// Waits (at most a second) until the descriptor has something to read.
bool Readable(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 1000) == 1;
}

// Collects bytes until want is reached, a second passes in silence, or the read fails or ends. It
// may return more than want, since a read takes up to 512 bytes, so surplus output also fails the
// comparison.
std::string DrainPeer(int fd, size_t want) {
  std::string got;
  char chunk[512];
  while (got.size() < want && Readable(fd)) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

// Includes values such as 0x03, 0x0A and 0x11, which a terminal outside raw mode would act on or
// translate.
std::string EveryByteValue() {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  return all;
}

TEST(HostSerialPortTest, APtyCarriesEveryByteValueBothWays) {
  int master = -1, slave = -1;
  std::string path;
  if (!velqara::OpenHostPty(&master, &slave, &path)) GTEST_SKIP() << "no pty on this host";
  HostSerialPort device(slave, true);
  ScopedSerialBinding binding("ttyUSB", &device);
  CVyrSerialInterface port;
  StepClock clock;
  port.SetClock(&clock);
  port.SetPort("ttyUSB", 115200);
  ASSERT_EQ(1, port.Open());

  const std::string all = EveryByteValue();
  ASSERT_EQ(256, port.Send(reinterpret_cast<const uint8_t*>(all.data()), 256));
  EXPECT_EQ(all, DrainPeer(master, 256)) << "nothing translated on the way out";

  ASSERT_EQ(256, write(master, all.data(), 256));
  std::string in;
  uint8_t chunk[300];
  // The bytes may arrive in parts, so each round asks just for what is missing. The limit of 50
  // rounds and the one-second poll keep a broken line from hanging the test.
  for (int tries = 0; in.size() < 256 && tries < 50 && Readable(slave); ++tries) {
    int n = port.Receive(chunk, static_cast<int>(256 - in.size()));
    if (n > 0) in.append(reinterpret_cast<char*>(chunk), static_cast<size_t>(n));
  }
  EXPECT_EQ(all, in) << "nothing translated, echoed or held back on the way in";
  close(master);
}

TEST(HostSerialPortTest, ASocketPairEndServesTheEtpPortAcrossAReopen) {
  int ours = -1, peer = -1;
  ASSERT_TRUE(velqara::OpenHostSocketPair(&ours, &peer));
  HostSerialPort device(ours, false);
  ScopedSerialBinding binding("etp1", &device);
  CEtpSerialInterface etp;
  etp.SetPort("etp1", 0);
  ASSERT_EQ(1, etp.Open());
  uint8_t buffer[10];
  EXPECT_EQ(0, etp.Receive(buffer, 10)) << "reads never wait";

  // The length is given explicitly because the data starts with a zero byte, which would end a
  // string.
  ASSERT_EQ(3, write(peer, "\x00\xFF\x10", 3));
  etp.Close();  // the binding and the waiting bytes stay
  ASSERT_EQ(1, etp.Open());
  EXPECT_EQ(1, etp.Config(9600)) << "terminal calls do nothing on a socket";
  EXPECT_EQ(3, etp.Receive(buffer, 10));
  EXPECT_EQ(0, memcmp(buffer, "\x00\xFF\x10", 3));

  EXPECT_EQ(5, etp.Send(reinterpret_cast<const uint8_t*>("hello"), 5));
  EXPECT_EQ("hello", DrainPeer(peer, 5));
  close(peer);
  // An open peer with nothing to say gave 0 above; after its close the same call gives -5, so
  // callers can tell silence from a lost line.
  EXPECT_EQ(-5, etp.Receive(buffer, 10)) << "a peer that is gone is an error";
}

}  // namespace
