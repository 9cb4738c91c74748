/*
 * Feeds a FrameScanner with scripted bytes and silences and checks which frames it hands over, in
 * what order and with what contents. The scanner reads through the channel set on the command
 * manager, fills the one frame object it was given and calls RecordDispatch, which stores a text
 * form in dispatched. The globals outlive a test, so each test that scans clears dispatched first.
 */
#include "commands/frame_scanner.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "commands/frame_builder.h"
#include "commands/scripted_channel.h"
#include "commands/test_command_manager.h"
#include "gtest/gtest.h"
#include "platform/host/host_board.h"
#include "platform/os/step_clock.h"

namespace {

using velqara_test::kSilence;
using velqara_test::StepClock;
using velqara_test::ScriptedChannel;
using velqara_test::TestCommandManager;
using velqara_test::WireFrame;

// Every frame handed over, as "code control-bytes length checksum-ok" and
// the data bytes in hex while there are at most eight.
std::vector<std::string> dispatched;
std::vector<CommandManager*> dispatched_managers;
// RecordDispatch raises this on the second frame, and Run takes it as its stop flag. Table cases
// with two frames leave it true, so it must be reset before Run.
std::atomic<bool> stop_after_two{false};

// The text is made at once because one frame object serves all frames of a scanner: a stored
// pointer would show only the last one.
void RecordDispatch(CommandDataFisco* frame, Command* destination) {
  EXPECT_EQ(nullptr, destination);
  char text[64];
  std::string out = std::to_string(static_cast<int>(frame->m_Cmd)) + " ";
  for (unsigned char c : frame->m_CtrlBuffer) {
    snprintf(text, sizeof(text), "%02X", c);
    out += text;
  }
  out += " " + std::to_string(frame->m_CmdLength) + " " + std::to_string(frame->m_CmdIsOK);
  if (frame->m_CmdLength > 0 && frame->m_CmdLength <= 8) {
    out += " ";
    for (uint32_t i = 0; i < frame->m_CmdLength; ++i) {
      snprintf(text, sizeof(text), "%02X", frame->m_CmdBuffer[i]);
      out += text;
    }
  }
  dispatched.push_back(out);
  dispatched_managers.push_back(frame->m_CmdManager);
  if (dispatched.size() == 2) stop_after_two = true;
}

// The cast makes byte 0xFF the value 255 and not -1 where char is signed; the scripts are ints and
// also hold kSilence.
std::vector<int> ByteValues(const std::string& bytes) {
  std::vector<int> out;
  for (char c : bytes) out.push_back(static_cast<uint8_t>(c));
  return out;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const std::vector<int>& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A frame of 2000 declared bytes: 1024 data bytes and the next as the
// checksum of what was read.
std::vector<int> OverlongFrame() {
  // The length goes low byte first: 0xD0 + 7 * 256 = 2000.
  std::string wire = {0x01, 0x07, 0x0A, 0x00, static_cast<char>(0xD0), 0x07};
  // The leading 0x01 stays out of the sum, which starts at 232. The loop adds 1024 * 120, a
  // multiple of 256, so the checksum is 232 again at the end.
  uint8_t sum = 0x07 + 0x0A + 0x00 + 0xD0 + 0x07;
  for (int i = 0; i < 1024; ++i) {
    wire.push_back('x');
    sum = static_cast<uint8_t>(sum + 'x');
  }
  wire.push_back(static_cast<char>(sum));
  return ByteValues(wire);
}

TEST(FrameScannerTest, StreamsOfBytesAndSilences) {
  const std::string code10 = WireFrame(10, "", 7);  // 01 07 0A 00 00 00 11
  struct Case {
    const char* what;
    std::vector<int> script;
    std::vector<std::string> frames;
  };
  // After the prefix FF the code is 255 plus the next byte, so FF 01 gives 256. Code -2 stands for
  // a frame handed over as unknown, with length 0. In the 0x20 case the data bytes 16 05 2A would
  // come out as a SYN and an ENQ if they were not consumed with their frame.
  const Case cases[] = {
      {"SYN", {0x16}, {"-1 000000000000 0 1"}},
      {"ENQ and its package number", {0x05, 0x2A}, {"0 052A00000000 0 1"}},
      {"ENQ then silence", {0x05, kSilence, 0x2A}, {}},
      {"ENQ 01: the 01 is the package number, not a frame",
       Join({{0x05}, ByteValues(code10)}),
       {"0 050100000000 0 1"}},
      {"code 10 without data", ByteValues(code10), {"10 01070A000000 0 1"}},
      {"FF 01 is code 256", {0x01, 0x07, 0xFF, 0x01, 0x00, 0x00, 0x07}, {"256 0107FF010000 0 1"}},
      {"FF 03 is no code", {0x01, 0x07, 0xFF, 0x03, 0x00, 0x00, 0x09}, {"-2 0107FF030000 0 1"}},
      {"CMD 0x20 consumes its three data bytes and checksum",
       {0x01, 0x07, 0x20, 0x00, 0x03, 0x00, 0x16, 0x05, 0x2A, 0x00, kSilence, 0x16},
       {"-2 010720000300 0 1", "-1 000000000000 0 1"}},
      {"noise before a frame", Join({{0x00, 0xFF, 0x41}, ByteValues(code10)}), {"10 01070A000000 0 1"}},
      {"header cut after 01 07, then ENQ",
       {0x01, 0x07, kSilence, 0x05, 0x2A},
       {"0 052A00000000 0 1"}},
      {"cut-off header bytes scanned again as ENQ", {0x01, 0x07, 0x05, 0x2A}, {"0 052A00000000 0 1"}},
      {"cut-off header bytes scanned again as SYN", {0x01, 0x16, 0x01}, {"-1 000000000000 0 1"}},
      {"a 0x00 data byte is data",
       ByteValues(WireFrame(10, std::string("a\0|", 3), 7)),
       {"10 01070A000300 3 1 61007C"}},
      {"LEN 2000 reads 1024 data bytes and the next as checksum",
       Join({OverlongFrame(), {0x16}}),
       {"10 01070A00D007 1024 1", "-1 000000000000 0 1"}},
      {"data cut off by silence goes out unknown",
       {0x01, 0x07, 0x0A, 0x00, 0x03, 0x00, 'a', kSilence, 0x16},
       {"-2 01070A000300 0 1", "-1 000000000000 0 1"}},
      {"checksum cut off by silence goes out unknown",
       {0x01, 0x09, 0x0A, 0x00, 0x00, 0x00},
       {"-2 01090A000000 0 1"}},
      {"a bad checksum is the dispatcher's business", {0x01, 0x07, 0x0A, 0x00, 0x00, 0x00, 0x12},
       {"10 01070A000000 0 0"}},
  };
  for (const Case& c : cases) {
    dispatched.clear();
    dispatched_managers.clear();
    TestCommandManager manager;
    ScriptedChannel channel;
    channel.script.assign(c.script.begin(), c.script.end());
    manager.SetCommInterface(&channel);
    CommandDataFisco frame;
    FrameScanner scanner(&manager, &frame, &RecordDispatch);
    // The limit of ten calls makes a scanner that no longer consumes its script fail the check
    // below instead of hanging the test.
    for (int call = 0; call < 10 && !channel.script.empty(); ++call) {
      EXPECT_EQ(0, scanner.Scan()) << c.what;
    }
    EXPECT_TRUE(channel.script.empty()) << c.what;
    EXPECT_EQ(c.frames, dispatched) << c.what;
    for (CommandManager* m : dispatched_managers) EXPECT_EQ(&manager, m) << c.what;
  }
}

TEST(FrameScannerTest, TheCodeListsHoldSixtyThreeAndTwentyThreeCodes) {
  int one_byte = 0, extended = 0;
  for (int b = 0; b < 256; ++b) {
    one_byte += IsScannedOneByteCode(static_cast<uint8_t>(b)) ? 1 : 0;
    extended += IsScannedExtensionByte(static_cast<uint8_t>(b)) ? 1 : 0;
  }
  EXPECT_EQ(63, one_byte);
  EXPECT_EQ(23, extended);
  EXPECT_FALSE(IsScannedOneByteCode(0xFF));
  // An extended code is 255 plus its extension byte, so the subtraction gives the byte that
  // follows FF on the wire.
  EXPECT_TRUE(IsScannedExtensionByte(CMD_RETORNA_UF_ALIQUOTA - 255));
}

TEST(FrameScannerTest, TheLoopScansAgainAfterEachPause) {
  dispatched.clear();
  stop_after_two = false;
  TestCommandManager manager;
  ScriptedChannel channel;
  channel.Script({0x16, kSilence, kSilence, 0x05, 0x00});
  manager.SetCommInterface(&channel);
  CommandDataFisco frame;
  FrameScanner scanner(&manager, &frame, &RecordDispatch);
  StepClock clock;
  scanner.SetClock(&clock);
  // Run returns only once the flag is up, so the script must yield two frames. It holds four
  // items, SYN, two silences and ENQ, and three pauses are expected: none follows the frame that
  // raises the flag.
  scanner.Run(&stop_after_two);
  EXPECT_EQ((std::vector<std::string>{"-1 000000000000 0 1", "0 050000000000 0 1"}), dispatched);
  EXPECT_EQ((std::vector<unsigned>{10, 10, 10}), clock.pauses);
}

TEST(FrameScannerTest, AScannerWithoutItsOwnClockPausesOnTheOneInstalledSinceItWasMade) {
  dispatched.clear();
  stop_after_two = false;
  TestCommandManager manager;
  ScriptedChannel channel;
  channel.Script({0x16, kSilence, 0x16});
  manager.SetCommInterface(&channel);
  CommandDataFisco frame;
  // Made before the board gets the StepClock, and without SetClock. A scanner that fetched its
  // clock on construction would leave clock.pauses empty.
  FrameScanner scanner(&manager, &frame, &RecordDispatch);
  StepClock clock;
  {
    velqara::ScopedBoard board(&velqara::Board::channel_clock, &clock);
    scanner.Run(&stop_after_two);
  }
  EXPECT_EQ(2u, dispatched.size());
  EXPECT_EQ((std::vector<unsigned>{10, 10}), clock.pauses);
}

}  // namespace
