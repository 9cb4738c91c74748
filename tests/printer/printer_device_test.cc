/*
 * Checks what callers may expect of the printer device interface: the null device's fixed answers,
 * the enumeration values, how PrintRepeat adds up its prints, and how the global device is
 * installed, waited for and put back. The recording device serves where a test must see, in
 * `text`, what a print left. The tests that touch the global device do so under a
 * ScopedPrinterDevice, which hands the previous one back at the end.
 */
#include "printer/printer_device.h"

#include <string.h>

#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "printer/null_printer_device.h"
#include "printer/recording_printer_device.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

TEST(NullPrinterDeviceTest, FixedAnswers) {
  NullPrinterDevice device;
  PrinterDevice& d = device;  // through the interface, as commands call it
  d.HorizontalRule();
  d.NewLine(3);
  EXPECT_EQ(0, d.Print("x"));
  EXPECT_EQ(0, d.Print("%d", 12345));
  EXPECT_EQ(0, d.PrintBarcode(PrinterDevice::BC_EAN13, "789", 3, 0));
  EXPECT_EQ(0, d.PrintRaw("abc", 3));
  EXPECT_EQ(0, d.PrintBitmap(nullptr));
  EXPECT_EQ(0, d.PaperCut(PrinterDevice::FULL_PAPER_CUT, 1));
  EXPECT_EQ(0, d.GetGraphicWidth());
  const uint8_t columns[3] = {1, 2, 3};
  EXPECT_EQ(0, d.PrintGraphic8(columns, 3));
  EXPECT_EQ(0, d.PrintGraphic24(columns, 1));
  EXPECT_EQ(0, d.TakeKeyboardOwnership());
  EXPECT_EQ(0, d.ReleaseKeyboard());
  EXPECT_EQ(0, d.ReadKey(1));
  EXPECT_EQ(0, d.SetKeyboardBeepTime(-1));
  EXPECT_EQ(0, d.GetKey());
  EXPECT_EQ(0, d.CanPrint());
  EXPECT_EQ(0, d.OpenCashDrawer(1, 200));
  // Unlike Print, which answers 0, these two report all they were handed as taken: one character,
  // or the size passed in.
  EXPECT_EQ(1, d.PrintCharacter('a'));
  EXPECT_EQ(17, d.PrintString("seventeen bytes..", 17));
  EXPECT_EQ(0, d.PrintString("", 0));
  EXPECT_EQ(PrinterDevice::NULL_PRN, d.GetPrinterType());

  // RecordingPrinterDevice copies this status when it is built, so a change to these values also
  // changes what its tests start from.
  PrinterStatus status = d.GetStatus();
  EXPECT_EQ(0, status.coverOpen);
  EXPECT_EQ(1, status.paperPresent);
  EXPECT_EQ(0, status.paperNearEnd);
  EXPECT_EQ(0, status.cutterError);
  EXPECT_EQ(0, status.headOverheat);
  EXPECT_EQ(0, status.headLowVoltage);
  EXPECT_EQ(1, status.drawerState);

  EXPECT_EQ(0, d.PrintRepeat(" ", 5));
}

TEST(PrinterDeviceTest, EnumerationValues) {
  // Devices, layouts and stored settings rely on these numbers.
  EXPECT_EQ(0, PrinterDevice::TEXT_PRN);
  EXPECT_EQ(1, PrinterDevice::NON_FISCAL_PRN);
  EXPECT_EQ(2, PrinterDevice::FILL_REPLY_PRN);
  EXPECT_EQ(3, PrinterDevice::NULL_PRN);
  EXPECT_EQ(4, PrinterDevice::CONSOLE_PRN);
  EXPECT_EQ(5, PrinterDevice::FILE_PRN);
  EXPECT_EQ(9, PrinterDevice::BC_PDF417);
  EXPECT_EQ(13, PrinterDevice::BC_QRCODE);
  EXPECT_EQ(3, PrinterDevice::FONT_UNKNOWN);
  EXPECT_EQ(5, PrinterDevice::HRI_POSITION_UNKNOWN);
  EXPECT_EQ(2, PrinterDevice::PAPER_CUT_DISABLED);
  EXPECT_EQ(6, PrinterDevice::UTF8);
  EXPECT_EQ(PrinterDevice::HRI_POSITION_TOP,
            PrinterDevice::DEFAULT_HRI_POSITION);
  EXPECT_EQ(PrinterDevice::WINDOWS1252, PrinterDevice::DEFAULT_CODEPAGE);
  EXPECT_EQ(640, PrinterDevice::DEFAULT_GRAPHIC_WIDTH);
  EXPECT_EQ(4u, sizeof(PrinterDevice::EBarcodeType));
  EXPECT_EQ(7 * sizeof(BOOL), sizeof(PrinterStatus));
}

// The result is the sum of the lengths printed, not the repeat count: "%d%s" is four characters,
// so two prints give 8.
TEST(PrinterDeviceTest, PrintRepeatCountsAndSums) {
  struct Case {
    const char* str;
    int n;
    int result;
    const char* text;
  } cases[] = {
      {" ", -3, 0, ""},
      {" ", 0, 0, ""},
      {"-", 4, 4, "----"},
      {"=", 1, 1, "="},
      {"", 3, 0, ""},           // nothing printed, nothing summed
      {"%d%s", 2, 8, "%d%s%d%s"},  // a text, never a format
  };
  for (const Case& c : cases) {
    RecordingPrinterDevice device;
    EXPECT_EQ(c.result, device.PrintRepeat(c.str, c.n)) << c.str << c.n;
    EXPECT_EQ(c.text, device.text) << c.str << c.n;
  }
}

TEST(PrinterDeviceTest, PrintRepeatSkipsFailedPrints) {
  // A text longer than the device's internal string fails (-1) and is not
  // subtracted from the sum.
  RecordingPrinterDevice device;
  // 1024 characters and the closing null need 1025 bytes, one more than the string holds; the 1023
  // of `fits` just go in, so two prints sum to 2046.
  std::string too_long(RecordingPrinterDevice::kInternalStringSize, 'a');
  EXPECT_EQ(-1, device.Print("%s", too_long.c_str()));
  EXPECT_EQ(0, device.PrintRepeat(too_long.c_str(), 3));
  EXPECT_EQ("", device.text);
  std::string fits(RecordingPrinterDevice::kInternalStringSize - 1, 'b');
  EXPECT_EQ(2 * static_cast<int>(fits.size()),
            device.PrintRepeat(fits.c_str(), 2));
}

TEST(PrinterDeviceTest, PrintOfNullOrEmptyFormatIsZero) {
  RecordingPrinterDevice device;
  EXPECT_EQ(0, device.Print(nullptr));
  EXPECT_EQ(0, device.Print("%s", ""));
  EXPECT_EQ(5, device.Print("%05d", 42));
  EXPECT_EQ("00042", device.text);
}

TEST(PrinterDeviceTest, WaitPrinterDeviceReturnsOnceADeviceIsInstalled) {
  // Clears the global device first, so that the wait below cannot return on one installed earlier.
  ScopedPrinterDevice none(nullptr);
  NullPrinterDevice device;
  std::thread installer([&device] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    SetCurrentPrinterDevice(&device);
  });
  PrinterDevice::waitPrinterDevice();
  EXPECT_EQ(&device, CurrentPrinterDevice());
  // The thread holds a reference to `device`, and a std::thread destroyed while joinable ends the
  // program, so it is joined before the scope closes.
  installer.join();
}

TEST(PrinterDeviceTest, ScopedInstallPutsThePreviousDeviceBack) {
  NullPrinterDevice outer;
  ScopedPrinterDevice first(&outer);
  {
    RecordingPrinterDevice inner;
    // Locals are destroyed in reverse order: `second` puts `outer` back while `inner` still
    // exists.
    ScopedPrinterDevice second(&inner);
    EXPECT_EQ(&inner, CurrentPrinterDevice());
  }
  EXPECT_EQ(&outer, CurrentPrinterDevice());
}

}  // namespace
