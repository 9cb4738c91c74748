/*
 * Checks the reply protocol byte for byte against a channel that records what it is offered and
 * can cut a send short. The tests build packages with SetPackageBuffer, send them or short control
 * transmissions, and follow the state through SetReady, SetWaiting, Settle, CancelWaiting and
 * Init. The buffer and the state belong together: a package that no longer matches its checksum
 * counts as no reply. A protocol object needs a channel before it can build or send, which the
 * unbound objects in several tests show.
 */
#include "commands/own_command_areas.h"
#include "commands/reply_protocol.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "platform/devices/serial_interface.h"
#include "printer/recording_printer_device.h"

namespace {

using ByteList = std::vector<uint8_t>;

// A channel that records what is sent and takes at most `accept` bytes of
// each send (all of them when negative).
class RecordingChannel : public CSerialInterface {
 public:
  BOOL Open(const char*) override { return 1; }
  BOOL Config(uint32_t) override { return 1; }
  void setDeviceOffset(int) override {}
  int Receive(uint8_t*, int) override { return 0; }
  // Records the whole offered buffer even when it takes less, so a test can see what was
  // attempted. With accept 16 and 17 bytes offered, it records 17 and returns 16.
  int Send(const uint8_t* bytes, int count) override {
    int taken = accept < 0 || accept > count ? count : accept;
    sends.push_back(ByteList(bytes, bytes + count));
    return taken;
  }
  int Flush(BOOL, BOOL) override { return 0; }

  std::vector<ByteList> sends;
  int accept = -1;
};

class ReplyProtocolTest : public ::testing::Test {
 protected:
  ReplyProtocolTest() { reply_.SetCommInterface(&channel_); }

  // The length is the data size plus the fixed framing of 12 bytes, so three data bytes make a
  // package of 15.
  ByteList Package() const {
    velqara_test::OwnCommandAreas areas;
    return ByteList(reply_.GetBuffer(),
                 reply_.GetBuffer() + reply_.GetTbr() + reply_format::kFraming);
  }

  // Declared before reply_, so the channel is destroyed after the protocol object that points to
  // it.
  RecordingChannel channel_;
  ProtocoloRespostaFisco reply_;
};

// The last byte is the low byte of the sum of what precedes it, leaving out the first byte. For
// "three data bytes" that is 7 + 10 + 1 + 7 + 3 + 0x41 + 0x42 + 0x43 = 226, or 0xE2. A code above
// 255 is written as 0xFF followed by the code minus 255, so 300 gives 0xFF 0x2D.
TEST_F(ReplyProtocolTest, PackagesByteForByte) {
  velqara_test::OwnCommandAreas areas;
  const uint8_t ret[4] = {1, 0, 7, 0};
  const uint8_t data[3] = {0x41, 0x42, 0x43};
  struct Case {
    const char* name;
    int cmd;
    int tbr;
    const uint8_t* brs;
    ByteList expected;  // without the data when there are none
    uint8_t current_cmd;
  } cases[] = {
      {"three data bytes", 10, 3, data,
       {0x01, 0x07, 0x0A, 0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0x03, 0x00, 0x41, 0x42, 0x43, 0xE2},
       10},
      {"code 256", 256, 0, nullptr,
       {0x01, 0x07, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x0F}, 0},
      {"code 300", 300, 0, nullptr,
       {0x01, 0x07, 0xFF, 0x2D, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x3B}, 44},
      {"no data pointer, tbr 50", 10, 50, nullptr,
       {0x01, 0x07, 0x0A, 0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x19}, 10},
      {"a negative code", -1, 0, nullptr,
       {0x01, 0x07, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x0E}, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, reply_.SetPackageBuffer(0x07, c.cmd, 0, ret, c.tbr, c.brs));
    EXPECT_EQ(c.expected, Package());
    // The current command keeps only the low byte of the code: 300 gives 44, 256 gives 0 and -1
    // gives 0xFF.
    EXPECT_EQ(c.current_cmd, reply_.GetCurrentCmd());
    // The package number comes from the third RET byte, which is 7 here.
    EXPECT_EQ(7, reply_.GetCurrentSpr());
  }

  // A 4096-byte data part fits; the checksum covers all of it.
  std::vector<uint8_t> big(4096, 0x01);
  ASSERT_EQ(1, reply_.SetPackageBuffer(0, 1, 0, ret, 4096, big.data()));
  EXPECT_EQ(4108u, Package().size());
  // The terms are the code, the two nonzero RET bytes, the high byte of the size 0x1000, and 4096
  // data bytes of 1. They add up to 4121, whose low byte is 0x19.
  EXPECT_EQ(static_cast<uint8_t>(1 + 1 + 7 + 0x10 + 4096), Package().back());

  // An error package has no package number.
  const uint8_t error_ret[4] = {0, 0, 9, 0};
  ASSERT_EQ(1, reply_.SetPackageBuffer(1, 5, 2, error_ret, 0, nullptr));
  // The third RET byte is 9, yet the number reads 0.
  EXPECT_EQ(0, reply_.GetCurrentSpr());
}

TEST_F(ReplyProtocolTest, RefusedPackagesLeaveTheBufferAlone) {
  velqara_test::OwnCommandAreas areas;
  const uint8_t ret[4] = {1, 0, 3, 0};
  const uint8_t data[2] = {'o', 'k'};
  ASSERT_EQ(1, reply_.SetPackageBuffer(9, 20, 0, ret, 2, data));
  reply_.SetReady();
  const ByteList before = Package();
  // Larger than the sizes asked for below, so even the 4097-byte request has real memory behind
  // it.
  std::vector<uint8_t> large(5000, 0x33);
  // One byte over the limit, a negative size and a missing RET are each refused before anything in
  // the buffer or the state changes.
  EXPECT_EQ(0, reply_.SetPackageBuffer(1, 1, 0, ret, 4097, large.data()));
  EXPECT_EQ(0, reply_.SetPackageBuffer(1, 1, 0, ret, -1, large.data()));
  EXPECT_EQ(0, reply_.SetPackageBuffer(1, 1, 0, nullptr, 0, nullptr));
  EXPECT_EQ(before, Package());
  EXPECT_EQ(PRONTO, reply_.GetState());

  ProtocoloRespostaFisco unbound;
  EXPECT_EQ(0, unbound.SetPackageBuffer(1, 1, 0, ret, 2, data));
  EXPECT_EQ(0, unbound.GetTbr());
}

// Each case is a lambda without captures, because the table stores plain function pointers; the
// protocol object and the RET bytes come in as arguments. That lets the same case run on the bound
// object and on one without a channel.
TEST_F(ReplyProtocolTest, ControlTransmissions) {
  velqara_test::OwnCommandAreas areas;
  const uint8_t ret[4] = {0x2A, 0, 0, 0};
  // The sequence 0x33 set here is what SendSYN without an argument must send back.
  ASSERT_EQ(1, reply_.SetPackageBuffer(0x33, 1, 0, ret, 0, nullptr));
  struct Case {
    const char* name;
    BOOL (*send)(ProtocoloRespostaFisco&, const uint8_t*);
    ByteList expected;
  } cases[] = {
      {"ACK", [](ProtocoloRespostaFisco& r, const uint8_t*) { return r.SendACK(); }, {0x06}},
      {"NAK", [](ProtocoloRespostaFisco& r, const uint8_t* x) { return r.SendNAK(3, x); },
       {0x15, 3, 0x2A, 0, 0, 0}},
      {"NAK without RET", [](ProtocoloRespostaFisco& r, const uint8_t*) {
         return r.SendNAK(3, nullptr);
       }, {0x15, 3, 0, 0, 0, 0}},
      {"WAK", [](ProtocoloRespostaFisco& r, const uint8_t* x) { return r.SendWAK(5, x); },
       {0x11, 5, 0x2A, 0, 0, 0}},
      {"WAK without RET", [](ProtocoloRespostaFisco& r, const uint8_t*) {
         return r.SendWAK(5, nullptr);
       }, {0x11, 5, 0, 0, 0, 0}},
      {"SYN of the package", [](ProtocoloRespostaFisco& r, const uint8_t*) {
         // The thread analysis looks at a lambda as a function of its own, so the scope held by
         // the test does not reach in here.
         velqara_test::OwnCommandAreas areas;
         return r.SendSYN();
       }, {0x16, 0x33}},
      {"SYN with a sequence", [](ProtocoloRespostaFisco& r, const uint8_t*) {
         return r.SendSYN(0x44);
       }, {0x16, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channel_.sends.clear();
    channel_.accept = -1;
    EXPECT_EQ(1, c.send(reply_, ret));
    ASSERT_EQ(1u, channel_.sends.size());
    EXPECT_EQ(c.expected, channel_.sends[0]);
    // A one-byte ACK cannot be cut short by accept 1, so its failure is tested after the loop with
    // accept 0.
    if (c.expected.size() > 1) {
      channel_.accept = 1;  // a short write is a failed send
      EXPECT_EQ(0, c.send(reply_, ret));
    }
    ProtocoloRespostaFisco unbound;
    EXPECT_EQ(0, c.send(unbound, ret)) << "no channel";
  }
  channel_.accept = 0;
  EXPECT_EQ(0, reply_.SendACK());
}

TEST_F(ReplyProtocolTest, StatesAndTheBufferedPackage) {
  velqara_test::OwnCommandAreas areas;
  EXPECT_EQ(NAO_INICIALIZADO, reply_.GetState());
  reply_.SetReady();
  EXPECT_EQ(PRONTO, reply_.GetState());
  // Setting the same state twice must change nothing.
  reply_.SetReady();
  EXPECT_EQ(PRONTO, reply_.GetState());
  reply_.SetWaiting();
  EXPECT_EQ(AGUARDANDO, reply_.GetState());
  reply_.SetWaiting();
  EXPECT_EQ(AGUARDANDO, reply_.GetState());

  const uint8_t ret[4] = {1, 0, 2, 0};
  const uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(1, reply_.SetPackageBuffer(3, 40, 0, ret, 5, data));
  reply_.SetReady();
  EXPECT_EQ(1, reply_.SendReplyPackage());
  ASSERT_EQ(1u, channel_.sends.size());
  EXPECT_EQ(Package(), channel_.sends[0]);
  // Twelve framing bytes and the five of "hello".
  EXPECT_EQ(17u, channel_.sends[0].size());

  channel_.accept = 16;
  EXPECT_EQ(0, reply_.SendReplyPackage()) << "one byte short";
  ProtocoloRespostaFisco unbound;
  EXPECT_EQ(0, unbound.SendReplyPackage());
}

// With no package buffered, SendReplyPackage builds one from the printer's status and the fiscal
// mode. Its first RET byte is the one nonzero byte the checksum covers, so the checksum equals it.
TEST_F(ReplyProtocolTest, StatusOnlyPackage) {
  velqara_test::OwnCommandAreas areas;
  velqara_test::RecordingPrinterDevice printer;
  velqara_test::ScopedPrinterDevice installed(&printer);
  // The mode record is shared by the process, so a copy is taken here and put back at the end.
  ModeManagerData saved = ModeManagerRecord();
  struct Case {
    const char* name;
    BOOL cover_open;
    BOOL near_end;
    EFiscalMode mode;
    uint8_t ret0;
  } cases[] = {
      {"idle", 0, 0, MODE_MO, 0x01},
      {"cover open in MIL", 1, 0, MODE_MIL, 0x0D},
      {"paper near its end in MIT", 0, 1, MODE_MIT, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer.status.coverOpen = c.cover_open;
    printer.status.paperNearEnd = c.near_end;
    ModeManagerRecord().m_Mode = c.mode;
    channel_.sends.clear();
    channel_.accept = -1;
    ASSERT_EQ(1, reply_.SendReplyPackage());
    ASSERT_EQ(1u, channel_.sends.size());
    EXPECT_EQ(ByteList({0x01, 0, 0, 0, 0, c.ret0, 0, 0, 0, 0, 0, c.ret0}), channel_.sends[0]);
    EXPECT_EQ(ByteList(reply_format::kFraming, 0), Package()) << "the buffer is cleared";
    EXPECT_EQ(NAO_INICIALIZADO, reply_.GetState());

    // A failed send leaves the built package in the buffer. The next case nevertheless expects its
    // own RET byte, so the leftover must be built anew and not sent again.
    channel_.accept = 0;
    EXPECT_EQ(0, reply_.SendReplyPackage());
    EXPECT_EQ(c.ret0, Package()[reply_format::kRet]) << "kept after a failed send";
  }
  ModeManagerRecord() = saved;
}

// Init decides by the package itself. A whole one survives with its state and channel; a damaged
// one takes all three with it, so the channel must then be set again.
TEST_F(ReplyProtocolTest, InitKeepsAWholePackageAndDropsADamagedOne) {
  velqara_test::OwnCommandAreas areas;
  const uint8_t ret[4] = {1, 0, 4, 0};
  const uint8_t data[4] = {9, 8, 7, 6};
  ASSERT_EQ(1, reply_.SetPackageBuffer(2, 50, 0, ret, 4, data));
  reply_.SetReady();
  const ByteList whole = Package();
  reply_.Init();
  EXPECT_EQ(whole, Package());
  EXPECT_EQ(PRONTO, reply_.GetState());
  EXPECT_EQ(&channel_, reply_.GetCommInterface());

  // One data byte changes, as a power cut while it was written would.
  const_cast<uint8_t*>(reply_.GetBuffer())[reply_format::kData + 1] ^= 0x40;
  reply_.Init();
  EXPECT_EQ(ByteList(reply_format::kFraming, 0), Package());
  EXPECT_EQ(NAO_INICIALIZADO, reply_.GetState());
  EXPECT_EQ(nullptr, reply_.GetCommInterface());
}

// Settle ends a wait that no command will finish. It falls back to PRONTO when the buffer holds a
// whole package and to NAO_INICIALIZADO when it does not, and it leaves a reply that is not
// waiting as it is.
TEST_F(ReplyProtocolTest, AReplyAwaitedByACommandThatIsGoneSettles) {
  velqara_test::OwnCommandAreas areas;
  const uint8_t ret[4] = {1, 0, 0, 0};
  const uint8_t data[2] = {'1', '|'};
  struct Case {
    const char* what;
    bool package;  // a whole package buffered before
    bool waiting;
    EEstadoResposta settled;
  } cases[] = {
      {"the last whole package stands", true, true, PRONTO},
      {"nothing was ever answered", false, true, NAO_INICIALIZADO},
      {"a ready reply is kept", true, false, PRONTO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProtocoloRespostaFisco reply;
    reply.SetCommInterface(&channel_);
    if (c.package) {
      ASSERT_EQ(1, reply.SetPackageBuffer(27, 26, 0, ret, 2, data));
      reply.SetReady();
    }
    // The length is fixed at framing plus two, the size of data, so it does not depend on what the
    // object reports.
    const ByteList before(reply.GetBuffer(), reply.GetBuffer() + reply_format::kFraming + 2);
    if (c.waiting) reply.SetWaiting();
    reply.Settle();
    EXPECT_EQ(c.settled, reply.GetState());
    if (c.package) {
      EXPECT_EQ(before, ByteList(reply.GetBuffer(), reply.GetBuffer() + reply_format::kFraming + 2));
    }
  }
  // A half-written package is no reply.
  ProtocoloRespostaFisco torn;
  torn.SetCommInterface(&channel_);
  ASSERT_EQ(1, torn.SetPackageBuffer(27, 26, 0, ret, 2, data));
  torn.SetWaiting();
  // Flipping one bit turns '1' (0x31) into '!' (0x21), which the stored checksum no longer fits;
  // Settle then drops the package and its size reads 0.
  const_cast<uint8_t*>(torn.GetBuffer())[reply_format::kData] ^= 0x10;
  torn.Settle();
  EXPECT_EQ(NAO_INICIALIZADO, torn.GetState());
  EXPECT_EQ(0, torn.GetTbr());
}

// CancelWaiting is told which state to restore, so a caller must read the state before it calls
// SetWaiting.
TEST_F(ReplyProtocolTest, CancelledWaitingPutsBackTheStateFound) {
  velqara_test::OwnCommandAreas areas;
  for (EEstadoResposta found : {NAO_INICIALIZADO, PRONTO}) {
    ProtocoloRespostaFisco reply;
    if (found == PRONTO) reply.SetReady();
    reply.SetWaiting();
    reply.CancelWaiting(found);
    EXPECT_EQ(found, reply.GetState());
  }
}

}  // namespace
