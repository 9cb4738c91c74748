/*
 * Checks how an escape language for printers becomes calls on a printer device. A recording device
 * stores each call as a string such as NewLine(1), so a test compares both the calls and their
 * order. Some tests scan a whole text, others call the interpreter's methods directly, and the
 * raster tests set up a scanner by hand so that the image bytes come from the channel. Recorded
 * calls pile up until Clear, which therefore comes before each new comparison on the same device.
 */
#include "printer/nf_interpreter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/serial_interface.h"
#include "printer/esc_velq.h"
#include "printer/recording_printer_device.h"

namespace {

using std::string_literals::operator""s;
using velqara_test::RecordingPrinterDevice;
using Calls = std::vector<std::string>;

class NFInterpreterTest : public ::testing::Test {
 protected:
  NFInterpreterTest() { nfi.Init(&device, &comm); }

  void Scan(const std::string& text) {
    RunEscVelqText(&nfi, &comm, &device, text.data(),
                   static_cast<int>(text.size()));
  }

  RecordingPrinterDevice device;
  CBufferInterface comm;
  NFInterpreter nfi;
};

TEST_F(NFInterpreterTest, StartsWithEveryFieldDefined) {
  // Init is not called on this one, so the values seen come from construction alone.
  NFInterpreter fresh;
  EXPECT_FALSE(fresh.m_AutoCR);
  EXPECT_FALSE(fresh.m_OneLineExpanded);
  EXPECT_EQ(NFInterpreter::ESC_VELQ, fresh.m_CommandSet);
  EXPECT_EQ(-1, fresh.m_ttyHandle);
  EXPECT_EQ(nullptr, fresh.m_Comm);
  EXPECT_EQ(nullptr, fresh.m_Input);
  EXPECT_EQ(nullptr, fresh.m_PDF417_storage_area);
}

TEST_F(NFInterpreterTest, OneLineExpandedEndsAtTheNextLineFeed) {
  // The width goes back after the feed and not before it, so the line is fed while still expanded.
  // The second line feed finds the one-line state already cleared and only feeds.
  Scan("\x0E" "AB\n\n"s);
  EXPECT_EQ((Calls{"ExpandedOn", "PrintCharacter(A)", "PrintCharacter(B)",
                   "NewLine(1)", "ExpandedOff", "NewLine(1)"}),
            device.calls);

  // The state carries over to the next text on the same interpreter.
  device.Clear();
  Scan("\x0E"s);
  Scan("X\n"s);
  EXPECT_EQ((Calls{"ExpandedOn", "PrintCharacter(X)", "NewLine(1)",
                   "ExpandedOff"}),
            device.calls);

  // Select-print-mode expansion is not one-line.
  device.Clear();
  // Mode 0x20 has just the expanded bit set. The mode command also sends the off calls for bold
  // and underline, and no ExpandedOff follows the line feed.
  Scan("\x1B\x21\x20" "\n"s);
  EXPECT_EQ((Calls{"BoldOff", "ExpandedOn", "UnderlineOff", "NewLine(1)"}),
            device.calls);
}

TEST_F(NFInterpreterTest, CarriageReturnFeedsOnlyWithAutoCR) {
  // Of the four carriage returns only the second and third feed: 0x31 switches feeding on, 0x07
  // leaves it on, and 0x00 switches it off.
  nfi.CarriageReturn();
  EXPECT_TRUE(device.calls.empty());
  nfi.EnableAutomaticLineFeed(0x31);
  nfi.CarriageReturn();
  nfi.EnableAutomaticLineFeed(0x07);  // other values change nothing
  nfi.CarriageReturn();
  nfi.EnableAutomaticLineFeed(0x00);
  nfi.CarriageReturn();
  EXPECT_EQ((Calls{"NewLine(1)", "NewLine(1)"}), device.calls);
}

TEST_F(NFInterpreterTest, AttributeBitsMapToDeviceSwitches) {
  // Bits 0x08 and 0x20 have no device switch and cause no call. With 0xFF the calls come from the
  // lowest bit to the highest, leaving those two out.
  struct Case {
    unsigned attr;
    bool on;
    Calls calls;
  } cases[] = {
      {0x01, true, {"BoldOn"}},
      {0x02, false, {"ItalicOff"}},
      {0x04, true, {"SuperScriptOn"}},
      {0x08, true, {}},
      {0x10, true, {"UnderlineOn"}},
      {0x20, true, {}},
      {0x40, false, {"CondensedOff"}},
      {0xFF, true,
       {"BoldOn", "ItalicOn", "SuperScriptOn", "UnderlineOn", "CondensedOn"}},
  };
  for (const Case& c : cases) {
    device.Clear();
    nfi.SetCharAttribute(c.attr, c.on, true);
    EXPECT_EQ(c.calls, device.calls) << c.attr;
  }
  device.Clear();
  // 0xA8 is 0x80 + 0x20 + 0x08: underline, expanded and bold. These bits are not those of
  // SetCharAttribute, where bold is 0x01 and 0x08 does nothing. A mode replaces the earlier one
  // entirely, so 0x00 switches all three off.
  nfi.SelectPrintMode(0xA8);
  nfi.SelectPrintMode(0x00);
  EXPECT_EQ((Calls{"BoldOn", "ExpandedOn", "UnderlineOn", "BoldOff",
                   "ExpandedOff", "UnderlineOff"}),
            device.calls);
}

TEST_F(NFInterpreterTest, SettingTables) {
  // Each entry must cause exactly one device call. Arguments may be plain values or ASCII digits:
  // alignment 0x31 counts as 1 and centres, while 0x02 goes right. Values out of range fall back,
  // as alignment 5 does to the left and code page 0x45 to 0. Code pages are translated, not passed
  // on: 0x06 becomes 5.
  struct Case {
    void (*call)(NFInterpreter&);
    const char* expected;
  } cases[] = {
      {[](NFInterpreter& n) { n.SetAlignment(0x31); }, "CenterAlign"},
      {[](NFInterpreter& n) { n.SetAlignment(0x02); }, "RightAlign"},
      {[](NFInterpreter& n) { n.SetAlignment(0x05); }, "LeftAlign"},
      {[](NFInterpreter& n) { n.SetCodepage(0x07, 256); }, "SetCodepage(0)"},
      {[](NFInterpreter& n) { n.SetCodepage(0x45, 256); }, "SetCodepage(0)"},
      {[](NFInterpreter& n) { n.SetCodepage(0x38, 256); }, "SetCodepage(6)"},
      {[](NFInterpreter& n) { n.SetCodepage(0x34, 256); }, "SetCodepage(4)"},
      {[](NFInterpreter& n) { n.SetCodepage(0x06, 256); }, "SetCodepage(5)"},
      {[](NFInterpreter& n) { n.Set_HRI_Position(0); }, "SetBarcodeFont(3,4)"},
      {[](NFInterpreter& n) { n.Set_HRI_Position(0x33); },
       "SetBarcodeFont(3,3)"},
      {[](NFInterpreter& n) { n.Set_HRI_Font(0x31); }, "SetBarcodeFont(2,5)"},
      {[](NFInterpreter& n) { n.Set_HRI_Font(0x02); }, "SetBarcodeFont(1,5)"},
      {[](NFInterpreter& n) { n.SetBarcodeHeight(162); },
       "SetBarcodeSize(162,-1)"},
      {[](NFInterpreter& n) { n.TurnUnderlinedMode(0x32); }, "UnderlineOn"},
      {[](NFInterpreter& n) { n.TurnUnderlinedMode(0x30); }, "UnderlineOff"},
      {[](NFInterpreter& n) { n.TurnDoubleStrikeMode(3); }, "BoldOn"},
      {[](NFInterpreter& n) { n.PaperCut(1); }, "PaperCut(1,5)"},
      {[](NFInterpreter& n) { n.SetFont(NFInterpreter::FONT_09X24); },
       "CondensedOn"},
      {[](NFInterpreter& n) { n.InitializePrinter(); }, "SetDefaultValues"},
  };
  for (const Case& c : cases) {
    device.Clear();
    c.call(nfi);
    EXPECT_EQ(Calls{c.expected}, device.calls) << c.expected;
  }
  device.Clear();
  nfi.TurnUnderlinedMode(5);  // no effect
  // 300 is cut to 255, and as the underline call before it records nothing, all 255 calls come
  // from the skipping.
  nfi.HorizontalSkipping(300);
  EXPECT_EQ(255u, device.calls.size());
}

TEST_F(NFInterpreterTest, TwoDimensionalCodesCarryTheirOptionWord) {
  // The first four bytes are packed, first byte highest, into the option word 0x01060203. The next
  // two, 04 00, give the length 4 with the low byte first. The device receives just the four data
  // bytes after them, while the EAN-13 code has no such header and gets an option word of 0.
  const uint8_t qr[] = {0x01, 0x06, 0x02, 0x03, 0x04, 0x00, 'a', 'b', 'c', 'd'};
  nfi.PrintBarcode(PrinterDevice::BC_QRCODE, qr, 10);
  const uint8_t ean[] = {'7', '8', '9'};
  nfi.PrintBarcode(PrinterDevice::BC_EAN13, ean, 3);
  EXPECT_EQ((Calls{"PrintBarcode(13,4,abcd," + std::to_string(0x01060203u) +
                       ")",
                   "PrintBarcode(2,3,789,0)"}),
            device.calls);
}

// A raster image read through the interpreter's byte reader.
// (A text that begins with a zero byte is refused by the channel, so the
// images below use the mode bytes 30 to 33.)
class RasterTest : public NFInterpreterTest {
 protected:
  // Runs PrintRasterBitmap over `bytes`; returns what is left unread.
  std::string Raster(const std::string& bytes) {
    comm.SetBuffer(bytes.data(), static_cast<int>(bytes.size()));
    yyscan_t scanner = nullptr;
    EXPECT_EQ(0, esc_velq_lex_init(&scanner));
    esc_velq_set_extra(&nfi, scanner);
    nfi.yyscanner_velq = scanner;
    nfi.Configure(0);
    // Cleared right before the image is read, so that the recorder holds only the calls the image
    // causes.
    device.Clear();
    nfi.PrintRasterBitmap(scanner);
    std::string rest;
    // Whatever the image did not consume is read to the end of the input, which shows where the
    // next command would begin.
    for (int b; (b = EscVelqInput(scanner)) >= 0;) rest += static_cast<char>(b);
    esc_velq_lex_destroy(scanner);
    return rest;
  }
};

TEST_F(RasterTest, SmallImageIsOneBitmapOfItsRows) {
  // The header is the mode, then the bytes per row and the number of rows, each low byte first: 02
  // 00 is 2 bytes and 03 00 is 3 rows. Six image bytes follow, and Z must stay unread.
  EXPECT_EQ("Z", Raster("\x30\x02\x00\x03\x00" "\x80\x01\xF0\x0F\xAA\x55" "Z"s));
  ASSERT_EQ(Calls{"PrintBitmap(640x3)"}, device.calls);
  // Each row is widened to 80 bytes, 640 dots, with white on the right. Row n therefore starts at
  // byte 80 * n, and byte 161 is the second byte of the third row.
  const std::string& picture = device.bitmaps[0];
  EXPECT_EQ(0x80, static_cast<uint8_t>(picture[0]));
  EXPECT_EQ(0x01, static_cast<uint8_t>(picture[1]));
  EXPECT_EQ(0x00, static_cast<uint8_t>(picture[2]));
  EXPECT_EQ(0xF0, static_cast<uint8_t>(picture[80]));
  EXPECT_EQ(0x55, static_cast<uint8_t>(picture[161]));
}

TEST_F(RasterTest, WideRowsAreCutAtTheLineAndTheirRestDiscarded) {
  // x = 100 bytes a row: 80 printed, 20 read and discarded.
  std::string rows(200, '\x11');
  // 64 00 is 100 bytes a row. The rest of the last row must be read as well, or its 20 bytes would
  // stand before Z and be taken as text.
  EXPECT_EQ("Z", Raster("\x30\x64\x00\x02\x00"s + rows + "Z"));
  EXPECT_EQ(Calls{"PrintBitmap(640x2)"}, device.calls);
}

TEST_F(RasterTest, DoubleWidthAndHeight) {
  EXPECT_EQ("", Raster("\x03\x01\x00\x01\x00\x80"s));
  ASSERT_EQ(Calls{"PrintBitmap(640x2)"}, device.calls);
  // The single dot 0x80 becomes two dots, 0xC0, and the row is repeated 80 bytes further on.
  EXPECT_EQ(0xC0, static_cast<uint8_t>(device.bitmaps[0][0]));
  EXPECT_EQ(0xC0, static_cast<uint8_t>(device.bitmaps[0][80]));
}

TEST_F(RasterTest, BandsOf24Lines) {
  // 25 rows of double height: two bitmaps of 24 lines and one of 2.
  Raster("\x33\x01\x00\x19\x00"s + std::string(50, '\xFF'));
  EXPECT_EQ((Calls{"PrintBitmap(640x24)", "PrintBitmap(640x24)",
                   "PrintBitmap(640x2)"}),
            device.calls);
}

TEST_F(RasterTest, RefusedSizesReadNoImage) {
  // 00 09 is 0x0900, 2304 rows. A refused image still consumes its five header bytes, and what
  // follows is left as ordinary input.
  EXPECT_EQ("abc", Raster("\x30\x01\x00\x00\x09" "abc"s));  // 2304 rows
  EXPECT_EQ("abc", Raster("\x30\x00\x00\x05\x00" "abc"s));  // no bytes a row
  EXPECT_TRUE(device.calls.empty());
  // An image cut short by the end of the input stops there.
  EXPECT_EQ("", Raster("\x30\x01\x00\xFF\x08" "\xFF\xFF"s));
  EXPECT_EQ(Calls{"PrintBitmap(640x2)"}, device.calls);
}

}  // namespace
