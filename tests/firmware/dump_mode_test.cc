/*
 * Tests the mode that prints incoming bytes as lines of offset, hex and characters, along with the
 * ways it is entered. The fixture fixes the clock and installs a printer that records its text, so
 * results are compared as strings. The line formatter is driven directly; the confirmed dump runs
 * its own thread, fed through a socket pair. That thread and the test share the printer, so the
 * test watches an atomic feed count and reads the dump's text only after StopDumpMode.
 */
#include "firmware/dump_mode.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "firmware/startup.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "platform/host/host_board.h"
#include "platform/host/host_serial_port.h"
#include "platform/host/mechanism_recorder.h"
#include "platform/host/scripted_keyboard.h"
#include "platform/os/kernel.h"
#include "printer/recording_printer_device.h"
#include "wait_bound.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

const std::string kFeeds3 = "\n\n\n";

// Counts the line feeds asked for, so that the test's thread sees the dump
// thread's progress without reading the text it writes.
class FeedCountingPrinter : public RecordingPrinterDevice {
 public:
  // Recording comes before counting, so a count seen by the test's thread does not run ahead of
  // the recorded feeds.
  void NewLine(int n) override {
    RecordingPrinterDevice::NewLine(n);
    feeds.fetch_add(n);
  }
  std::atomic<int> feeds{0};
};

class DumpModeTest : public ::testing::Test {
 protected:
  DumpModeTest() : clock_(25, 3, 2024, 10, 0, 0), installed_(&printer_) {
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
  }

  velqara::ScopedFixedClock clock_;
  FeedCountingPrinter printer_;
  ScopedPrinterDevice installed_;
};

TEST_F(DumpModeTest, LinesShowOffsetsHexAndCharacters) {
  struct Case {
    const char* name;
    std::vector<int> input;  // bytes; -1 a pause
    // The character column starts at position 32 however many bytes the line has: three bytes take
    // 6 + 8 places and need 18 spaces, one byte takes 6 + 2 and needs 24.
    std::string printed;
  } cases[] = {
      {"three bytes then a pause", {0x41, 0x42, 0x01, -1},
       "0000  41 42 01" + std::string(18, ' ') + "AB.\n" + kFeeds3},
      {"twenty bytes: two whole lines, the rest at the pause",
       {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,
        0x3F, 0x40, 0x41, 0x42, 0x43, -1},
       "0000  30 31 32 33 34 35 36 37   01234567\n"
       "0008  38 39 3A 3B 3C 3D 3E 3F   89:;<=>?\n"
       "0010  40 41 42 43" + std::string(15, ' ') + "@ABC\n" + kFeeds3},
      {"control bytes are dots, 0x7F and above themselves",
       {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xE9, 0xFF},
       "0000  00 1F 20 7E 7F 80 E9 FF   .. ~\x7F\x80\xE9\xFF\n"},
      {"a pause starts the offsets again",
       {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, -1, 0x6A, -1},
       "0000  61 62 63 64 65 66 67 68   abcdefgh\n"
       "0008  69" + std::string(24, ' ') + "i\n" + kFeeds3 +
       "0000  6A" + std::string(24, ' ') + "j\n" + kFeeds3},
      {"a pause after a whole line prints no empty line",
       {1, 2, 3, 4, 5, 6, 7, 8, -1}, "0000  01 02 03 04 05 06 07 08   ........\n" + kFeeds3},
      {"silence alone prints nothing", {-1, -1}, ""},
      {"a format text stays text", {'%', 's', '%', 'n', -1},
       "0000  25 73 25 6E" + std::string(15, ' ') + "%s%n\n" + kFeeds3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer_.Clear();
    DumpLines lines;
    // Add prints by itself on the eighth byte, as the case with no -1 shows. Pause prints a
    // partial line, adds three feeds and takes the offset back to 0; with no byte before it, it
    // prints nothing.
    for (int byte : c.input) {
      if (byte < 0) {
        lines.Pause();
      } else {
        lines.Add(static_cast<uint8_t>(byte));
      }
    }
    EXPECT_EQ(c.printed, printer_.text);
  }
}

TEST_F(DumpModeTest, PrintDumpLineClearsWhatItPrinted) {
  unsigned char line[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // The offset printed is the line's index times its width, 0x1FFF * 8 = 0xFFF8. Only the three
  // bytes printed are zeroed; the other five stay.
  PrintDumpLine(line, 0x1FFF, 3, 8);
  EXPECT_EQ("FFF8  61 62 63" + std::string(18, ' ') + "abc\n", printer_.text);
  EXPECT_EQ(std::string("\0\0\0defgh", 8), std::string(reinterpret_cast<char*>(line), 8));
}

TEST_F(DumpModeTest, NoKeyWithinFiveSecondsKeepsTheNormalMode) {
  // Sleeping moves the fixed clock forward, so the five-second wait costs no real time.
  velqara::ClockAdvancingSleep sleep;
  velqara::ScriptedKeyboard keys;
  const int64_t start = velqara::ClockNow();
  keys.PressAt(start + 7, 2);  // too late
  EXPECT_EQ(0, ConfirmDumpMode());
  EXPECT_NE(std::string::npos, printer_.text.find("MODO NORMAL"));
  EXPECT_EQ(std::string::npos, printer_.text.find("MODO DUMP"));
  EXPECT_EQ(0u, VyrGetThreadId("DumpMode")) << "no dump thread";
  EXPECT_EQ(start + 6, velqara::ClockNow()) << "waited past the fifth second, no longer";
  EXPECT_EQ(1, keys.pending());
}

// The confirmed dump prints what arrives on the host port.
TEST_F(DumpModeTest, AConfirmedDumpPrintsTheHostPortsBytes) {
  velqara::ClockAdvancingSleep sleep;
  velqara::ScriptedKeyboard keys;
  keys.PressAt(velqara::ClockNow() + 2, 2);
  int host = -1, printer_side = -1;
  ASSERT_TRUE(velqara::OpenHostSocketPair(&printer_side, &host));
  velqara::HostSerialPort port(printer_side, false);
  // The port has to be bound under this name before the mode is confirmed, since the dump thread
  // starts reading then.
  velqara::ScopedSerialBinding binding("ttyUSB", &port);
  ASSERT_TRUE(binding.bound());

  ASSERT_EQ(1, ConfirmDumpMode());
  EXPECT_NE(std::string::npos, printer_.text.find("MODO DUMP"));
  const size_t after_choice = printer_.text.size();
  const int feeds_after_choice = printer_.feeds.load();
  ASSERT_EQ(3, write(host, "AB\x01", 3));
  const std::string expected = "0000  41 42 01" + std::string(18, ' ') + "AB.\n" + kFeeds3;
  // The line's feed and the pause's three.
  for (unsigned i = 0;
       i < velqara_test::kWaitBoundMs / 5 && printer_.feeds.load() < feeds_after_choice + 4; ++i) {
    // The wait is bounded by the loop; if the feeds do not arrive, the text comparison below
    // reports it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopDumpMode();  // the thread's text is read once it has ended
  EXPECT_EQ(0u, VyrGetThreadId("DumpMode")) << "the thread has ended once stopped";
  // A global interface, closed while the port and its binding still exist.
  commPafInterface.Close();
  EXPECT_EQ(expected, printer_.text.substr(after_choice));
  close(host);
}

TEST_F(DumpModeTest, AskedForWithTheCoverOpenAndTheKeyHeld) {
  // CheckDumpMode answers 1 only when the mechanism opens, its state is read with 0, the cover is
  // open and the key is held; each other row breaks one of these.
  struct Case {
    int open_result, state_result;
    int cover_open;
    bool key_held;
    int asked;
  } cases[] = {
      {3, 0, 1, true, 1},   {3, 0, 0, true, 0}, {3, 0, 1, false, 0},
      {-1, 0, 1, true, 0},  {3, -5, 1, true, 0},
  };
  for (const Case& c : cases) {
    velqara::MechanismRecorder mechanism;
    velqara::ScriptedKeyboard keys;
    mechanism.SetOpenResult(c.open_result);
    mechanism.SetStateResult(c.state_result);
    MECHANISM_STATUS status = {};
    status.m_CoverOpen = c.cover_open;
    mechanism.SetStatus(status);
    if (c.key_held) keys.Hold(2);
    EXPECT_EQ(c.asked, CheckDumpMode()) << c.open_result << " " << c.state_result << " "
                                        << c.cover_open << " " << c.key_held;
    EXPECT_FALSE(keys.owned()) << "the keyboard is given back";
  }
  // The recorder of the last pass has gone out of scope here, leaving no mechanism installed.
  EXPECT_EQ(0, CheckDumpMode()) << "without a mechanism";
}

TEST_F(DumpModeTest, ControllerKeepsItsNameAndOutcome) {
  // 80 characters are cut to 63; the name is copied, since the temporary string is gone after this
  // statement.
  corvella::DumpModeEvent event(std::string(80, 'n').c_str());
  EXPECT_EQ(std::string(63, 'n'), event.getName());
  EXPECT_EQ(ERR_NO_ERROR, event.getExecutionError());
  EXPECT_STREQ("DumpMode n\xE3o foi poss\xEDvel ser inicializado", event.getMessageError());
  event.setCmdError(ERR_UNKNOWN);
  EXPECT_EQ(ERR_UNKNOWN, event.getExecutionError());
  corvella::Controller& base = event;
  EXPECT_STREQ(event.getMessageError(), base.getMessageError()) << "the subclass's text";
}

}  // namespace
