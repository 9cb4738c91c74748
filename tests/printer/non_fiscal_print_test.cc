// The thermal printer device end to end: its messages go through the
// mailbox to the print engine's task, which prints into the mechanism
// recorder; the printed symbols are read back by the outside barcode reader
// (where it is installed). And two threads printing through the escape
// language at once.
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/serial_interface.h"
#include "platform/host/mailbox_queue.h"
#include "platform/host/mechanism_recorder.h"
#include "print_engine/executer.h"
#include "printer/nf_interpreter.h"
#include "printer/non_fiscal.h"

#if VELQARA_BARCODE_READER
// Has to stand before the ZXing header: it makes text() return a std::string, which the tests
// compare with their codes.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

namespace velqara {
namespace {

// Replaces the waits of both the engine and the device, so that the tests lose no time in them.
void NoSleep(unsigned) {}

// The device with the engine's task behind it.
class PrintRoad {
 public:
  // The current device is remembered here because Init, further down, puts nf_ in its place.
  PrintRoad() : box_(4096), previous_(CurrentPrinterDevice()) {
    engine_.SetSleep(NoSleep);
    engine_.m_Mechanism = dev_open("mec", 2);
    const int reader = dev_open("mbox1", 1);
    // The engine needs its sleep function and mechanism before this point, since from here on it
    // runs in its own thread. Starting it ahead of nf_.Init means that a reader is already there
    // for the default settings Init posts.
    task_ = std::thread([this, reader] { engine_.ProcessQueue(reader); });
    nf_.SetSleep(NoSleep);
    nf_.Init(dev_open("mbox1", 2), &nfi_, &bi_);
  }
  ~PrintRoad() {
    // The task uses engine_ and box_, so it has to end before the members are destroyed;
    // destroying a std::thread that is still joinable would also end the program.
    Finish();
    // The current device pointer must not go on pointing at nf_ once this object is gone.
    SetCurrentPrinterDevice(previous_);
  }
  // Everything posted is printed once this returns.
  void Finish() {
    // Tests call Finish themselves and the destructor calls it again; the second call finds the
    // thread joined and does nothing.
    if (!task_.joinable()) return;
    // Closing the box is what lets ProcessQueue return; without it the join would wait for ever.
    box_.Close();
    task_.join();
  }

  NonFiscal& device() { return nf_; }
  // To be read after Finish, because until then the task may still be adding rows.
  const MechanismRecorder& mechanism() const { return mec_; }

 private:
  MechanismRecorder mec_;
  MailboxQueue box_;
  CExecuter engine_;
  NFInterpreter nfi_;
  CBufferInterface bi_;
  NonFiscal nf_;
  PrinterDevice* previous_;
  std::thread task_;
};

// Runs of consecutive rows with a dot: [first, end).
std::vector<std::pair<size_t, size_t>> InkedRuns(
    const std::vector<MechanismRecorder::Row>& rows) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t r = 0; r < rows.size(); ++r) {
    bool ink = false;
    for (uint8_t b : rows[r]) ink = ink || b != 0;
    if (!ink) continue;
    // A row that directly follows the last run extends it, any other starts a new one: ink in rows
    // 3, 4 and 7 gives [3, 5) and [7, 8).
    if (!runs.empty() && runs.back().second == r) {
      runs.back().second = r + 1;
    } else {
      runs.push_back({r, r + 1});
    }
  }
  return runs;
}

#if VELQARA_BARCODE_READER

// Rows [first, end) as a scanner sees them: 2 x 2 pixels a dot, white
// quiet zones.
ZXing::Result ReadRows(const std::vector<MechanismRecorder::Row>& rows,
                       size_t first, size_t end, ZXing::BarcodeFormat format) {
  constexpr int kScale = 2;
  constexpr int kQuiet = 48;
  // 640 * 2 + 2 * 48 = 1376 pixels wide. A symbol of 24 rows becomes 24 * 2 + 96 = 144 pixels
  // high.
  const int width = 640 * kScale + 2 * kQuiet;
  const int height = static_cast<int>(end - first) * kScale + 2 * kQuiet;
  // The picture starts all white (255), and only the dots are then written as 0.
  std::vector<uint8_t> pixels(size_t(width) * height, 255);
  for (size_t r = first; r < end; ++r) {
    for (int x = 0; x < 640; ++x) {
      // The highest bit is the leftmost dot: x = 9 is tested in byte 1 with mask 0x40.
      if (!(rows[r][x / 8] & (0x80 >> (x % 8)))) continue;
      for (int dy = 0; dy < kScale; ++dy) {
        const size_t y = kQuiet + (r - first) * kScale + dy;
        memset(&pixels[y * width + kQuiet + x * kScale], 0, kScale);
      }
    }
  }
  ZXing::DecodeHints hints;
  hints.setFormats(format).setTryHarder(true);
  return ZXing::ReadBarcode(
      ZXing::ImageView(pixels.data(), width, height, ZXing::ImageFormat::Lum),
      hints);
}

TEST(NonFiscalPrintTest, SignedDocumentCodesAndAnEscapePdf417ReadBack) {
  const std::string codes[2] = {"1234567890123456789012345678901234567890",
                                "9081726354453627189000112233445566778899"};
  // Every byte value but the terminator's, high and control bytes among.
  std::string block;
  // 37 and 255 have no common factor, so the first 255 steps give each value from 1 to 255 once
  // and the last 45 repeat. Zero cannot occur, as 1 is added after the remainder.
  for (int i = 0; i < 300; ++i) block += static_cast<char>(1 + (i * 37) % 255);
  PrintRoad road;
  NonFiscal& nf = road.device();
  nf.SetBarcodeSize(24, 2);
  // Digits printed with the bars would add ink of their own; without them each symbol is a single
  // run of rows, which the count of three below relies on.
  nf.SetBarcodeFont(PrinterDevice::FONT_DEFAULT,
                    PrinterDevice::HRI_POSITION_NONE);
  for (const std::string& code : codes) {
    ASSERT_EQ(nf.PrintBarcode(PrinterDevice::BC_CODE128, code.c_str(), 40, 0),
              0);
  }
  // GS k 80: level 2, rows 3 dots high, modules 2 dots, 6 columns, length.
  std::string text = "\x1D\x6B\x80";
  text += std::string("\x02\x03\x02\x06", 4);
  // The length goes low byte first: 300 is sent as 2C 01.
  text += static_cast<char>(block.size() % 256);
  text += static_cast<char>(block.size() / 256);
  text += block;
  ASSERT_EQ(nf.PrintString(text.data(), static_cast<int>(text.size())),
            static_cast<int>(text.size()));
  road.Finish();

  const std::vector<MechanismRecorder::Row> rows = road.mechanism().Rows();
  const auto runs = InkedRuns(rows);
  ASSERT_EQ(runs.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The 24 rows are the height set above through SetBarcodeSize.
    EXPECT_EQ(runs[i].second - runs[i].first, 24u);
    const ZXing::Result read = ReadRows(rows, runs[i].first, runs[i].second,
                                        ZXing::BarcodeFormat::Code128);
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.text(), codes[i]);
  }
  const ZXing::Result read = ReadRows(rows, runs[2].first, runs[2].second,
                                      ZXing::BarcodeFormat::PDF417);
  ASSERT_TRUE(read.isValid());
  // The raw bytes are compared and not text(), since the block holds control and high bytes that a
  // conversion to text could change.
  const ZXing::ByteArray& bytes = read.bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), block);
}

TEST(NonFiscalPrintTest, Pdf417WithoutColumnsReadsBack) {
  const std::string data = "uses the whole width left of the right margin";
  PrintRoad road;
  // The option word carries level 1, rows 3 dots high, modules of 1 dot and, in its lowest byte, 0
  // for the columns, which leaves their number to the printer.
  ASSERT_EQ(road.device().PrintBarcode(PrinterDevice::BC_PDF417, data.c_str(),
                                       static_cast<int>(data.size()),
                                       0x01030100),
            0);
  road.Finish();
  const std::vector<MechanismRecorder::Row> rows = road.mechanism().Rows();
  const auto runs = InkedRuns(rows);
  ASSERT_EQ(runs.size(), 1u);
  const ZXing::Result read = ReadRows(rows, runs[0].first, runs[0].second,
                                      ZXing::BarcodeFormat::PDF417);
  ASSERT_TRUE(read.isValid());
  const ZXing::ByteArray& bytes = read.bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
}

#else

// Stands in for the tests that read symbols back, so a build without the library reports a skip.
TEST(NonFiscalPrintTest, ReaderNotInstalled) {
  GTEST_SKIP() << "no barcode reader library in this build";
}

#endif

TEST(NonFiscalPrintTest, PrintedTextReachesTheMechanism) {
  PrintRoad road;
  road.device().Print("%s", "ABC");
  road.device().NewLine(1);
  // This text brings its own line end, while ABC needed the NewLine before it. The byte E7 also
  // takes text outside plain ASCII through to paper.
  road.device().PrintString("A\xE7\n", 3);
  road.Finish();
  const auto runs = InkedRuns(road.mechanism().Rows());
  EXPECT_EQ(runs.size(), 2u);  // two printed lines
}

// A line made of several prints (a label, its padding, its amount)
// reaches the mechanism only at its line end, whole, as one print of the
// whole line would: before it, nothing of it is on paper.
TEST(NonFiscalPrintTest, ALineOfSeveralPrintsReachesTheMechanismWholeAtItsEnd) {
  const std::string label = "TOTAL R$", amount = "55,27";
  // 48 - 8 - 5 = 35 spaces, so the three pieces fill the 48 columns exactly and only the NewLine
  // ends the line.
  const std::string padding(48 - label.size() - amount.size(), ' ');
  std::vector<MechanismRecorder::Row> whole;
  {
    // Each road opens the same device names, so the block ends this one before the next is built;
    // only its rows are kept, as the reference.
    PrintRoad road;
    road.device().Print("%s", (label + padding + amount).c_str());
    road.device().NewLine(1);
    road.Finish();
    whole = road.mechanism().Rows();
    ASSERT_EQ(1u, InkedRuns(whole).size());
  }
  {
    PrintRoad road;
    road.device().Print("%s", label.c_str());
    road.device().PrintRepeat(" ", static_cast<int>(padding.size()));
    road.device().Print("%s", amount.c_str());
    road.Finish();
    // Not even a blank row may be there: closing the mailbox does not push out a line that was
    // begun.
    EXPECT_EQ(0u, road.mechanism().RowCount()) << "the line begun";
  }
  PrintRoad road;
  road.device().Print("%s", label.c_str());
  road.device().PrintRepeat(" ", static_cast<int>(padding.size()));
  road.device().Print("%s", amount.c_str());
  road.device().NewLine(1);
  road.Finish();
  // All rows are compared, blank ones included, so the feed has to match as well as the ink.
  EXPECT_EQ(whole, road.mechanism().Rows());
}

TEST(NonFiscalPrintTest, TwoThreadsPrintingThroughTheEscapeLanguage) {
  // Nothing reads this box while the threads run, so it must hold everything they post: 2 * 1000 *
  // 23 = 46,000 messages.
  MailboxQueue box(100000);
  NFInterpreter nfi;
  CBufferInterface bi;
  NonFiscal nf;
  PrinterDevice* previous = CurrentPrinterDevice();
  nf.SetSleep(NoSleep);
  nf.Init(dev_open("mbox1", 2), &nfi, &bi);
  // The default settings posted by Init are removed first, so that the first text starts at index
  // 0 and the groups of 23 line up.
  for (void* m : box.Take()) ReleasePrnBuffer(static_cast<PRN_BUFFER*>(m));

  // Condensed on, 20 letters, condensed off, line end: 23 messages a text.
  constexpr int kTexts = 1000;
  constexpr size_t kPerText = 23;
  auto printer = [&nf](char letter) {
    const std::string text = "\x0F" + std::string(20, letter) + "\x12\n";
    for (int i = 0; i < kTexts; ++i) {
      nf.PrintString(text.data(), static_cast<int>(text.size()));
    }
  };
  std::thread a(printer, 'a');
  std::thread b(printer, 'b');
  a.join();
  b.join();
  SetCurrentPrinterDevice(previous);

  std::vector<void*> posted = box.Take();
  ASSERT_EQ(posted.size(), 2 * kTexts * kPerText);
  int whole[2] = {0, 0};
  for (size_t t = 0; t < posted.size(); t += kPerText) {
    // The message at t + 1 is the group's first letter. The other letters must equal it, with the
    // attribute message at t and the line feed at t + 22. Had the threads mixed inside a text, a
    // group would hold both letters or have the wrong command at one of its ends.
    const PRN_BUFFER* first = static_cast<PRN_BUFFER*>(posted[t + 1]);
    const uint32_t letter = first->m_Param[0];
    bool same = true;
    for (size_t k = 1; k <= 20; ++k) {
      const PRN_BUFFER* m = static_cast<PRN_BUFFER*>(posted[t + k]);
      same = same && m->m_Cmd == CMD_PRINT_CHAR && m->m_Param[0] == letter;
    }
    const PRN_BUFFER* on = static_cast<PRN_BUFFER*>(posted[t]);
    const PRN_BUFFER* feed = static_cast<PRN_BUFFER*>(posted[t + 22]);
    same = same && on->m_Cmd == CMD_SET_CHAR_ATTRIBUTE &&
           feed->m_Cmd == CMD_LINE_FEED;
    if (same && (letter == 'a' || letter == 'b')) ++whole[letter - 'a'];
  }
  // Whoever takes messages from the box releases them, here only after the checks, because those
  // read through the same pointers.
  for (void* m : posted) ReleasePrnBuffer(static_cast<PRN_BUFFER*>(m));
  EXPECT_EQ(whole[0], kTexts);
  EXPECT_EQ(whole[1], kTexts);
}

}  // namespace
}  // namespace velqara
