// The thermal printer device against a recorded mailbox: each operation's
// messages, in order, with their parameter words and data.
#include "printer/non_fiscal.h"

#include <string.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/serial_interface.h"
#include "platform/host/mailbox_queue.h"
#include "platform/devices/prn_buffer.h"
#include "printer/bitmap.h"
#include "print_engine/executer_commands.h"
#include "printer/nf_interpreter.h"

namespace velqara {
namespace {

// A message copied into plain values, so that whole lists can be compared with == after the
// buffers themselves have been released.
struct Msg {
  uint32_t cmd;
  uint32_t p0, p1, p2;
  std::string data;
  bool operator==(const Msg& o) const {
    return cmd == o.cmd && p0 == o.p0 && p1 == o.p1 && p2 == o.p2 &&
           data == o.data;
  }
};

// GoogleTest calls this to show a message when a comparison fails. Only the size of the data is
// written, since it may be binary and thousands of bytes long.
void PrintTo(const Msg& m, std::ostream* os) {
  *os << "{" << m.cmd << ", " << m.p0 << ", " << m.p1 << ", " << m.p2
      << ", " << m.data.size() << " bytes}";
}

// Kept outside the fixture because CountSleep is a free function; the fixture sets both back to
// zero so that no test sees the sleeps of another.
int sleeps = 0;
unsigned slept_ms = 0;
void CountSleep(unsigned ms) {
  ++sleeps;
  slept_ms += ms;
}

class NonFiscalTest : public ::testing::Test {
 protected:
  // The box holds 64 messages, room enough for the 19 that Init posts before a test first empties
  // it.
  NonFiscalTest() : box_(64), previous_(CurrentPrinterDevice()) {
    sleeps = 0;
    slept_ms = 0;
    nf_.SetSleep(CountSleep);
    nf_.Init(dev_open("mbox1", 2), &nfi_, &bi_);
  }
  ~NonFiscalTest() override {
    // Takes and releases whatever the test left in the box.
    Taken();
    SetCurrentPrinterDevice(previous_);
  }

  // The messages posted since the last call, released.
  std::vector<Msg> Taken() {
    std::vector<Msg> out;
    for (void* element : box_.Take()) {
      PRN_BUFFER* b = static_cast<PRN_BUFFER*>(element);
      // The data is copied by its length, since bitmap rows contain zero bytes, and before the
      // release below gives the buffer back.
      out.push_back({b->m_Cmd, b->m_Param[0], b->m_Param[1], b->m_Param[2],
                     std::string(b->m_Data, b->m_Length)});
      ReleasePrnBuffer(b);
    }
    return out;
  }

  MailboxQueue box_;
  NFInterpreter nfi_;
  CBufferInterface bi_;
  NonFiscal nf_;
  PrinterDevice* previous_;
};

TEST_F(NonFiscalTest, InitInstallsTheDeviceAndPostsTheDefaults) {
  EXPECT_EQ(CurrentPrinterDevice(), &nf_);
  // The order counts as well as the values. The right margin 576 is the distance between the two
  // PHY margins, 592 - 16. The five attribute messages carry 0 in their second word, which
  // switches each attribute off.
  const std::vector<Msg> expected = {
      {CMD_SET_MARGIN, PHY_LEFT, 16, 0, ""},
      {CMD_SET_MARGIN, PHY_RIGHT, 592, 0, ""},
      {CMD_SET_MARGIN, LEFT_MARGIN, 0, 0, ""},
      {CMD_SET_MARGIN, RIGHT_MARGIN, 576, 0, ""},
      {CMD_SET_CODEPAGE, CODEPAGE_WIN1252, 0, 0, ""},
      {CMD_SET_SPACE_LINES, 0, 1, 0, ""},
      {CMD_SET_MAX_LINES, 0, 0, 0, ""},
      {CMD_SET_CHAR_MULTIPLE_WIDTH, 1, 0, 0, ""},
      {CMD_SET_CHAR_ATTRIBUTE, 0x40, 0, 0, ""},
      {CMD_SET_CHAR_ATTRIBUTE, 0x04, 0, 0, ""},
      {CMD_SET_CHAR_ATTRIBUTE, 0x01, 0, 0, ""},
      {CMD_SET_CHAR_ATTRIBUTE, 0x02, 0, 0, ""},
      {CMD_SET_CHAR_ATTRIBUTE, 0x10, 0, 0, ""},
      {CMD_SET_ALIGNMENT, 0, 0, 0, ""},
      {CMD_SET_BARCODE_HEIGHT, 162, 0, 0, ""},
      {CMD_SET_BARCODE_WIDTH, 3, 0, 0, ""},
      {CMD_SET_BARCODE_MARGIN, 0, 0, 0, ""},
      {CMD_SET_HRI_FONT, 1, 0, 0, ""},
      {CMD_SET_HRI_POSITION, 1, 0, 0, ""},
  };
  EXPECT_EQ(Taken(), expected);
}

TEST_F(NonFiscalTest, EachOperationPostsItsMessages) {
  // Drops the defaults posted by Init, which would otherwise be counted with the first case.
  Taken();
  const std::string raw_max(2048, 'r');
  // Already one too many: a formatted text as long as INTERNAL_STRING_SIZE is refused with -1 and
  // nothing is posted.
  const std::string format_max(NonFiscal::INTERNAL_STRING_SIZE, 'f');
  // Two rows of 80 bytes. The 2-line case sends all 160 bytes although its width is 320, so a row
  // takes 80 bytes whatever width is given. The 25-line case passes this same short buffer, and
  // must be refused before any row is read.
  const std::string lines(2 * 80, '\x5A');
  // Plain text travels as one message, but a single accented letter makes the whole text go
  // character by character. A cut feeds 130 first; with the cut type disabled a second feed takes
  // the place of the cut, and with the cutter disabled only a line feed is left. A lines trigger
  // without a message is posted with a count of 0, not the 5 asked for.
  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
    std::vector<Msg> messages;
  } cases[] = {
      {"plain string", [&] { return nf_.PrintString("ABC", 3); }, 3,
       {{CMD_PRINT_STRING, 0, 0, 0, "ABC"}}},
      {"accented string", [&] { return nf_.PrintString("A\xE7", 2); }, 2,
       {{CMD_PRINT_CHAR, 0x41, 0, 0, ""}, {CMD_PRINT_CHAR, 0xE7, 0, 0, ""}}},
      {"null text", [&] { return nf_.PrintString(nullptr, 5); }, 0, {}},
      {"empty text", [&] { return nf_.PrintString("ABC", 0); }, 0, {}},
      {"null format", [&] { return nf_.Print(nullptr); }, 0, {}},
      {"1,536-character format",
       [&] { return nf_.Print("%s", format_max.c_str()); }, -1, {}},
      {"format", [&] { return nf_.Print("%d|%s", 42, "x"); }, 4,
       {{CMD_PRINT_STRING, 0, 0, 0, "42|x"}}},
      {"partial cut", [&] { return nf_.PaperCut(PrinterDevice::PARTIAL_PAPER_CUT, 5); }, 0,
       {{CMD_LINE_SKIP, 130, 0, 0, ""}, {CMD_PAPER_CUT, 0, 5, 0, ""}}},
      {"full cut pulled back", [&] { return nf_.PaperCut(PrinterDevice::FULL_PAPER_CUT, 1); }, 0,
       {{CMD_LINE_SKIP, 130, 0, 0, ""}, {CMD_PAPER_CUT, 1, 1, 0, ""},
        {CMD_MOVE_PAPER_BACK, 4, 0, 0, ""}}},
      {"full cut", [&] { return nf_.PaperCut(PrinterDevice::FULL_PAPER_CUT, 0); }, 0,
       {{CMD_LINE_SKIP, 130, 0, 0, ""}, {CMD_PAPER_CUT, 1, 0, 0, ""}}},
      {"cut type disabled", [&] { return nf_.PaperCut(PrinterDevice::PAPER_CUT_DISABLED, 0); }, 0,
       {{CMD_LINE_SKIP, 130, 0, 0, ""}, {CMD_LINE_SKIP, 130, 0, 0, ""}}},
      {"cutter disabled",
       [&] {
         nf_.setCutterEnabled(false);
         const int rc = nf_.PaperCut(PrinterDevice::FULL_PAPER_CUT, 1);
         // All cases share one device, so the cutter is switched on again for those that follow.
         nf_.setCutterEnabled(true);
         return rc;
       },
       0, {{CMD_LINE_FEED, 0, 0, 0, ""}}},
      {"barcode font, unknown type",
       [&] { nf_.SetBarcodeFont(PrinterDevice::FONT_UNKNOWN, PrinterDevice::HRI_POSITION_BOTH); return 0; },
       0, {{CMD_SET_HRI_POSITION, 3, 0, 0, ""}}},
      {"barcode font, condensed and default position",
       [&] { nf_.SetBarcodeFont(PrinterDevice::FONT_CONDENSED, PrinterDevice::HRI_POSITION_DEFAULT); return 0; },
       0, {{CMD_SET_HRI_FONT, 2, 0, 0, ""}, {CMD_SET_HRI_POSITION, 1, 0, 0, ""}}},
      {"barcode size, width only", [&] { nf_.SetBarcodeSize(-1, 4); return 0; }, 0,
       {{CMD_SET_BARCODE_WIDTH, 4, 0, 0, ""}}},
      {"code page 866", [&] { nf_.SetCodepage(PrinterDevice::CP866); return 0; }, 0,
       {{CMD_SET_CODEPAGE, CODEPAGE_850, 0, 0, ""}}},
      {"code page 860", [&] { nf_.SetCodepage(PrinterDevice::CP860); return 0; }, 0,
       {{CMD_SET_CODEPAGE, CODEPAGE_860, 0, 0, ""}}},
      {"raw 2,048 bytes", [&] { return nf_.PrintRaw(raw_max.data(), 2048); }, 0,
       {{CMD_PRINT_RAW, 0, 0, 0, raw_max}}},
      {"raw 2,049 bytes", [&] { return nf_.PrintRaw(raw_max.data(), 2049); }, -12, {}},
      {"2 lines", [&] { return nf_.PrintMultipleLines(reinterpret_cast<const uint8_t*>(lines.data()), 2, 320); }, 0,
       {{CMD_PRINT_MULTIPLE_LINES, 2, 320, 0, lines}}},
      {"25 lines", [&] { return nf_.PrintMultipleLines(reinterpret_cast<const uint8_t*>(lines.data()), 25, 640); }, -22, {}},
      {"barcode", [&] { return nf_.PrintBarcode(PrinterDevice::BC_PDF417, "data", 4, 0x02030204); }, 0,
       {{CMD_PRINT_BARCODE, PrinterDevice::BC_PDF417, 1, 0x02030204, "data"}}},
      {"barcode margin", [&] { nf_.SetBarcodeMargin(24, 99); return 0; }, 0,
       {{CMD_SET_BARCODE_MARGIN, 0, 24, 0, ""}}},
      {"three line feeds", [&] { nf_.NewLine(3); return 0; }, 0,
       {{CMD_LINE_FEED, 0, 0, 0, ""}, {CMD_LINE_FEED, 0, 0, 0, ""},
        {CMD_LINE_FEED, 0, 0, 0, ""}}},
      {"lines trigger without a message", [&] { nf_.SetLinesTrigger(5, "", 0); return 0; }, 0,
       {{CMD_SET_LINES_TRIGGER, 0, 0, 0, ""}}},
      {"lines trigger", [&] { nf_.SetLinesTrigger(5, "fim", 3); return 0; }, 0,
       {{CMD_SET_LINES_TRIGGER, 5, 0, 0, "fim"}}},
      {"expanded and bold",
       [&] { nf_.ExpandedOn(); nf_.BoldOn(); return 0; }, 0,
       {{CMD_SET_CHAR_MULTIPLE_WIDTH, 2, 0, 0, ""},
        {CMD_SET_CHAR_ATTRIBUTE, 0x01, 1, 0, ""}}},
      {"8-dot graphic", [&] { return nf_.PrintGraphic8(reinterpret_cast<const uint8_t*>("\x80"), 1); }, 0,
       {{CMD_PRINT_GRAPHIC_8, 0, 0, 0, "\x80"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(Taken(), c.messages);
  }
}

TEST_F(NonFiscalTest, WithoutAMailboxEveryMessageIsDropped) {
  // Init is not called on this device, so it has no mailbox to post to.
  NonFiscal lone;
  lone.SetSleep(CountSleep);
  // PrintCharacter still reports one character although its message was dropped; the barcode and
  // raw calls do return an error.
  EXPECT_EQ(lone.PrintCharacter('A'), 1);
  EXPECT_EQ(lone.PrintBarcode(PrinterDevice::BC_CODE128, "12", 2, 0), -9);
  EXPECT_EQ(lone.PrintRaw("x", 1), -9);
  EXPECT_EQ(sleeps, 0);  // dropped at once
  // Without a mechanism every fault is reported.
  const PrinterStatus s = lone.GetStatus();
  EXPECT_TRUE(s.coverOpen && !s.paperPresent && s.cutterError);
  EXPECT_FALSE(lone.CanPrint());
  lone.WaitPrinting();  // returns at once
}

TEST_F(NonFiscalTest, BitmapGoesOutIn24LineMessagesEachWithItsRows) {
  Taken();
  Bitmap bitmap;
  bitmap.Init(640, 50);
  // Row y has its only dots in byte y, with value 0x80 | y: row 25 holds 0x99 in byte 25. No two
  // rows are alike, so a row lost, repeated or swapped between messages would show.
  for (int y = 0; y < 50; ++y) bitmap.PutPixelsX(8 * (y % 80), y, 0x80 | y);
  EXPECT_EQ(nf_.PrintBitmap(&bitmap), 0);
  const std::vector<Msg> posted = Taken();
  ASSERT_EQ(posted.size(), 3u);
  const uint32_t counts[] = {24, 24, 2};
  int y = 0;
  for (size_t m = 0; m < 3; ++m) {
    EXPECT_EQ(posted[m].cmd, CMD_PRINT_MULTIPLE_LINES);
    EXPECT_EQ(posted[m].p0, counts[m]);
    EXPECT_EQ(posted[m].p1, 640u);
    ASSERT_EQ(posted[m].data.size(), counts[m] * 80);
    // y runs on across the messages while r starts again in each: the second message begins with
    // row 24.
    for (uint32_t r = 0; r < counts[m]; ++r, ++y) {
      std::string row(80, '\0');
      row[(y % 80)] = static_cast<char>(0x80 | y);
      EXPECT_EQ(posted[m].data.substr(r * 80, 80), row) << "row " << y;
    }
  }
  bitmap.Free();
  // A bitmap without Init has no picture and gives -22, a different error from the -9 for a null
  // pointer.
  Bitmap empty;
  EXPECT_EQ(nf_.PrintBitmap(&empty), -22);
  EXPECT_EQ(nf_.PrintBitmap(nullptr), -9);
  // The rule: rows 1 to 3 black out of 6.
  nf_.HorizontalRule();
  const std::vector<Msg> rule = Taken();
  ASSERT_EQ(rule.size(), 1u);
  EXPECT_EQ(rule[0].p0, 6u);
  // 80 + 240 + 160 = 480 bytes, six rows of 80: one white, three black, two white.
  EXPECT_EQ(rule[0].data, std::string(80, '\0') + std::string(240, '\xFF') +
                              std::string(160, '\0'));
}

TEST_F(NonFiscalTest, FullMailboxIsTried20Times50MsApartThenDropped) {
  Taken();
  MailboxQueue* full = &box_;
  // With the defaults taken out, exactly 64 messages fit, and none of them may have to wait.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(nf_.PrintRaw("x", 1), 0);
  EXPECT_EQ(full->Pending(), 64u);
  EXPECT_EQ(nf_.PrintRaw("y", 1), -28);
  // 20 waits of 50 ms make the 1000 ms checked next. The new message is then given up with -28,
  // and the 64 already waiting stay as they are.
  EXPECT_EQ(sleeps, 20);
  EXPECT_EQ(slept_ms, 1000u);
  EXPECT_EQ(full->Pending(), 64u);
}

TEST_F(NonFiscalTest, KeyboardGoesToOneThreadAtATime) {
  ASSERT_EQ(nf_.TakeKeyboardOwnership(), 0);
  // Atomic because the second thread writes it while this one reads it.
  std::atomic<bool> second_has_it(false);
  std::thread second([&] {
    // A release by a thread that does not hold the keyboard must have no effect; otherwise the
    // next line could succeed while the first thread still holds it.
    nf_.ReleaseKeyboard();  // not its to give back
    nf_.TakeKeyboardOwnership();
    second_has_it = true;
    nf_.ReleaseKeyboard();
  });
  // Holds whether or not the second thread has started yet, so the check does not depend on
  // timing.
  EXPECT_FALSE(second_has_it);  // cannot have it while this thread holds it
  EXPECT_EQ(nf_.ReleaseKeyboard(), 0);
  // The second thread can finish only after the release above, and the flag is read once it has.
  second.join();
  EXPECT_TRUE(second_has_it);
}

}  // namespace
}  // namespace velqara
