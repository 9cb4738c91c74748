/*
 * Checks a printer device that keeps what it is given in memory, to be read back as plain text or
 * as text with a few style codes left in. Text goes in through PrintString, with an interpreter
 * and a byte channel wired to the device, or through direct calls such as BoldOn and Print.
 * GetString and GetFiltered then copy out the two captures without emptying them. SetDefaultValues
 * starts both afresh, which lets one device serve several cases.
 */
#include "printer/get_text_printer_device.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/devices/serial_interface.h"
#include "printer/nf_interpreter.h"

namespace {

using std::string_literals::operator""s;

class GetTextPrinterDeviceTest : public ::testing::Test {
 protected:
  GetTextPrinterDeviceTest() { device.Init(&nfi, &comm); }

  void Capture(const std::string& text) {
    EXPECT_EQ(static_cast<int>(text.size()),
              device.PrintString(text.data(), static_cast<int>(text.size())));
  }
  std::string Plain(int outsize = 300) {
    // The buffer is filled with a byte other than zero, so a zero found at out[n] must have been
    // written by GetString.
    std::string out(static_cast<size_t>(outsize), '\x7E');
    int n = device.GetString(&out[0], outsize);
    EXPECT_EQ('\0', out[static_cast<size_t>(n)]);
    return out.substr(0, static_cast<size_t>(n));
  }
  std::string Filtered(int outsize = 300) {
    std::string out(static_cast<size_t>(outsize), '\x7E');
    int n = device.GetFiltered(&out[0], outsize);
    return out.substr(0, static_cast<size_t>(n));
  }

  CBufferInterface comm;
  NFInterpreter nfi;
  GetTextPrinterDevice device;
};

TEST_F(GetTextPrinterDeviceTest, PlainAndFilteredCaptures) {
  // The filtered text is put in one form, not copied: ESC 2D 31 comes back as ESC 2D 01, ESC 0F as
  // a lone 0F, and ESC 48 as 12.
  struct Case {
    std::string raw, plain, filtered;
  } cases[] = {
      {"AB\x1B\x45" "CD\x1B\x46"s, "ABCD", "AB\x1B\x45" "CD\x1B\x46"s},
      {"\x1B\x34i\x1B\x35\x1B\x2D\x31u\x1B\x2D\x30"s, "iu",
       "\x1B\x34i\x1B\x35\x1B\x2D\x01u\x1B\x2D\x00"s},
      {"\x0F" "c\x12\x1B\x0F" "d\x1B\x48"s, "cd", "\x0F" "c\x12\x0F" "d\x12"s},
      // Expanded, alignment, code page, line feeds and barcodes leave no
      // trace; accented letters are kept.
      {"\x0E" "S\x1B\x61\x01\xC3\n\x1B\x74\x02\x1D\x6B\x45\x01" "A" "o"s,
       "S\xC3o", "S\xC3o"},
  };
  for (const Case& c : cases) {
    device.SetDefaultValues();
    Capture(c.raw);
    EXPECT_EQ(c.plain, Plain()) << c.raw;
    EXPECT_EQ(c.filtered, Filtered()) << c.raw;
  }
}

TEST_F(GetTextPrinterDeviceTest, GetStringLimits) {
  Capture(std::string(50, 'n'));
  // The terminator counts in the size: 41 bytes take 40 characters, and a size of 1 takes none.
  EXPECT_EQ(std::string(40, 'n'), Plain(41));
  EXPECT_EQ("", Plain(1));
  char out[4];
  EXPECT_EQ(-22, device.GetString(nullptr, 41));
  EXPECT_EQ(-22, device.GetString(out, 0));
  EXPECT_EQ(-22, device.GetFiltered(out, -5));
  device.SetDefaultValues();
  Capture("0123456789");
  EXPECT_EQ("0123456789", Plain(41));
}

TEST_F(GetTextPrinterDeviceTest, CapturesStopAtTheirSize) {
  Capture(std::string(254, 'f'));
  device.BoldOn();  // 254 + 2 passes 255: dropped whole
  EXPECT_EQ(254u, Filtered().size());
  device.PrintCharacter('g');  // still room for a character
  EXPECT_EQ(std::string(254, 'f') + "g", Filtered());
  device.CondensedOn();  // 255 + 1 passes 255 too
  device.PrintCharacter('h');
  device.PrintCharacter('i');  // the 257th byte is dropped
  EXPECT_EQ(std::string(254, 'f') + "gh", Filtered());
  // Plain text stops at the same length: 254 + g + h = 256, well below the 300 bytes offered.
  EXPECT_EQ(256u, Plain().size());
}

TEST_F(GetTextPrinterDeviceTest, PrintFormatsIntoTheCapture) {
  EXPECT_EQ(3, device.Print("%d", 123));
  EXPECT_EQ(0, device.Print("%s", ""));
  // A formatted text of 256 characters is refused whole, so the capture still holds just 123
  // afterwards.
  EXPECT_EQ(-1, device.Print("%s", std::string(256, 'x').c_str()));
  EXPECT_EQ("123", Plain());
  PrinterStatus status = device.GetStatus();
  EXPECT_EQ(1, status.paperPresent);
  EXPECT_EQ(0, status.drawerState);
  EXPECT_EQ(1, device.CanPrint());
  EXPECT_EQ(640, device.GetGraphicWidth());
  EXPECT_EQ(PrinterDevice::TEXT_PRN, device.GetPrinterType());
}

}  // namespace
