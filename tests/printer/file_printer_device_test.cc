/*
 * Runs short print sequences against the two text devices and compares the bytes that end up in a
 * real file. FileAfter opens a FilePrinterDevice, hands it to a lambda, closes it and reads the
 * file back; ConsoleAfter does the same for a TextConsole on a stream that it opens itself. The
 * tables of cases build on these helpers. Separate tests cover the fixed answers of the device and
 * its behaviour with a full file system, unusable paths or no open file.
 */
#include "printer/file_printer_device.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "printer/text_console.h"
#include "reports/report_fixtures.h"

namespace {

using velqara_test::ReadFile;
using velqara_test::TempDir;

// One private folder for the files of these tests.
const TempDir& Folder() {
  // A static local is made on the first call and shared by all later ones, so both helpers write
  // into the same folder under different names.
  static TempDir dir;
  return dir;
}

// What a sequence of device calls leaves in the file (created or emptied).
std::string FileAfter(const std::function<void(FilePrinterDevice&)>& print) {
  // The name is the same for each case, so the cases rely on OpenOutFile to empty the file that
  // the previous one left.
  std::string path = Folder().File("copy.txt");
  FilePrinterDevice device(path.c_str());
  EXPECT_EQ(1, device.OpenOutFile());
  print(device);
  // The file is read only after the close, because output may still be buffered until then and
  // because a failed write is reported here.
  EXPECT_EQ(1, device.CloseOutFile());
  return ReadFile(path);
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(FilePrinterDeviceTest, WhatReachesTheFile) {
  // With its line end this is 48 bytes but only 47 columns, so it does not wrap. Two of them and
  // the four bytes of the last line make the 100.
  const std::string l47 = Repeat('x', 47) + "\n";
  const std::string hundred = l47 + l47 + "abc\n";  // 100 bytes
  struct Case {
    const char* what;
    std::function<void(FilePrinterDevice&)> print;
    std::string file;
  } cases[] = {
      {"48 characters and a line end",
       [](FilePrinterDevice& d) { d.Print("%s\n", Repeat('a', 48).c_str()); },
       Repeat('a', 48) + "\n"},
      {"49 characters wrap",
       [](FilePrinterDevice& d) {
         // The wrap comes with the 49th character, not after the 48th. That is why the case above
         // gets one line end and not two.
         d.Print("%s", Repeat('b', 49).c_str());
         d.NewLine(1);
       },
       Repeat('b', 48) + "\nb\n"},
      {"a 63-column condensed line",
       [](FilePrinterDevice& d) {
         // Condensed print does not widen the line in the file: 63 characters still break at 48
         // and leave 15.
         d.CondensedOn();
         d.Print("%s", Repeat('c', 63).c_str());
         d.CondensedOff();
         d.NewLine(1);
       },
       Repeat('c', 48) + "\n" + Repeat('c', 15) + "\n"},
      {"CR does not feed a line", [](FilePrinterDevice& d) { d.PrintString("AB\rCD", 5); },
       "ABCD"},
      {"paper cut tag",
       [](FilePrinterDevice& d) { d.PaperCut(PrinterDevice::FULL_PAPER_CUT, 1); },
       "\t\t><\n"},
      {"bitmap tag", [](FilePrinterDevice& d) { d.PrintBitmap(nullptr); },
       "|-Bitmap-|\n"},
      {"barcode margin tag, barcodes leave no trace",
       [](FilePrinterDevice& d) {
         d.SetBarcodeMargin(10, -1);
         d.PrintBarcode(PrinterDevice::BC_EAN13, "789", 3, 0);
         // These bytes are a margin sequence inside a text. PrintString has it interpreted, which
         // ends in SetBarcodeMargin and writes the second tag.
         d.PrintString("\x1D\x6B\x84\x05\x00", 5);
       },
       "|-Barcode Margin-|\n|-Barcode Margin-|\n"},
      {"raw bytes, a zero byte writes nothing",
       [](FilePrinterDevice& d) { EXPECT_EQ(0, d.PrintRaw("A\0B", 3)); }, "AB"},
      {"a rule", [](FilePrinterDevice& d) { d.HorizontalRule(); },
       Repeat('-', 48) + "\n"},
      {"ReturnLines moves the write position back",
       [hundred](FilePrinterDevice& d) {
         d.Print("%s", hundred.c_str());
         // The 9 counts bytes here, not lines: the position goes from 100 to 91. ZZ then
         // overwrites bytes 91 and 92, and the rest of the old text stays because the file is not
         // cut.
         EXPECT_EQ(0, d.ReturnLines(9));
         d.Print("ZZ");
       },
       hundred.substr(0, 91) + "ZZ" + hundred.substr(93)},
      {"ReturnLines before the start fails",
       [](FilePrinterDevice& d) {
         d.Print("abc");
         // Only three bytes were written, so going back nine is impossible. The position stays
         // where it was and the d lands behind abc.
         EXPECT_EQ(-1, d.ReturnLines(9));
         d.Print("d");
       },
       "abcd"},
      {"ReturnBlanks moves back over the ending blanks only",
       [](FilePrinterDevice& d) {
         d.Print("TROCO R$ 17,62\n");
         // Nine are asked for, but only the line end lies behind the digit 2, so the answer is 1.
         // The next text starts with a line end that takes the place of the old one.
         EXPECT_EQ(1, d.ReturnBlanks(9));
         d.Print("\nPF");
       },
       "TROCO R$ 17,62\nPF"},
      {"ReturnBlanks takes at most n blanks, spaces included",
       [](FilePrinterDevice& d) {
         d.Print("FIM  \n\n\n\n\n\n\n\n\n\n");
         // The text has 5 + 10 = 15 bytes, and going back 9 leaves the position at 6, just behind
         // the first line end. PF replaces two of the nine line ends, which leaves seven after it.
         EXPECT_EQ(9, d.ReturnBlanks(9));
         d.Print("PF");
         // Blanks are looked for before the write position, not at the end of the file, where
         // seven line ends still stand.
         EXPECT_EQ(0, d.ReturnBlanks(9));  // "PF" ends the text now
       },
       "FIM  \nPF\n\n\n\n\n\n\n"},
      {"ReturnBlanks after a printed character moves nothing",
       [](FilePrinterDevice& d) {
         d.Print("Cartao Credito 100,00");
         EXPECT_EQ(0, d.ReturnBlanks(9));
         d.Print("|");
       },
       "Cartao Credito 100,00|"},
      {"ReturnBlanks with fewer than n bytes written moves nothing",
       [](FilePrinterDevice& d) {
         d.Print("ab\n");
         // The last byte is a blank, yet nothing moves, because the file holds 3 bytes and 9 were
         // asked for.
         EXPECT_EQ(0, d.ReturnBlanks(9));
         d.Print("PF");
       },
       "ab\nPF"},
      {"the 10-line trigger",
       [](FilePrinterDevice& d) {
         // The tenth line end brings the notice, followed by a line end of its own, before the
         // eleventh l.
         d.SetLinesTrigger(10, "N\xE3o \xE9 documento Fiscal", 22);
         for (int i = 0; i < 11; ++i) d.Print("l\n");
         // A count of 0 turns the notice off. Otherwise the ten lines that follow would bring it
         // again.
         d.SetLinesTrigger(0, "", 0);
         for (int i = 0; i < 10; ++i) d.Print("m\n");
       },
       Repeat('l', 1).append("\n") + "l\nl\nl\nl\nl\nl\nl\nl\nl\n"
           "N\xE3o \xE9 documento Fiscal\nl\n" +
           "m\nm\nm\nm\nm\nm\nm\nm\nm\nm\n"},
      // The line end the wrap inserts does not print the notice, but it
      // counts: a wrap that reaches the count moves the notice to the next
      // line end instead of stopping it for good.
      {"a wrapped line at the trigger's count delays the notice",
       [](FilePrinterDevice& d) {
         // The two a lines make 2 and the wrap after 48 w makes 3 in silence, so msg waits for the
         // line end after the other 12 w. The count then starts over and the third b brings msg
         // again.
         d.SetLinesTrigger(3, "msg", 3);
         d.Print("a\na\n%s\n", Repeat('w', 60).c_str());
         d.Print("b\nb\nb\n");
       },
       "a\na\n" + Repeat('w', 48) + "\n" + Repeat('w', 12) + "\nmsg\nb\nb\nb\nmsg\n"},
      {"a high byte takes the scanner road and is written unchanged",
       [](FilePrinterDevice& d) {
         EXPECT_EQ(4, d.PrintString("Jo\xE3o", 4));
         d.PrintString("\xE3\x1B\x45X", 4);  // the bold code is consumed
       },
       "Jo\xE3o\xE3X"},
      {"a plain text with % is not a format",
       [](FilePrinterDevice& d) { EXPECT_EQ(4, d.PrintString("100%", 4)); },
       "100%"},
      {"empty, null and too long formats write nothing",
       [](FilePrinterDevice& d) {
         EXPECT_EQ(0, d.Print(nullptr));
         EXPECT_EQ(0, d.Print("%s", ""));
         // The limit applies to the formatted result, not to the format string, which is two
         // characters long here. Nothing is written, not even a part; the PrintString case below
         // has no such limit.
         EXPECT_EQ(-1, d.Print("%s", Repeat('y', 1100).c_str()));
       },
       ""},
      {"a plain text of 1024 bytes or more is written whole",
       [](FilePrinterDevice& d) {
         std::string text = Repeat('p', 1100);
         EXPECT_EQ(1100, d.PrintString(text.data(), 1100));
       },
       [] {
         std::string out;
         // 22 full lines take 22 * 48 = 1056 characters, and the 44 left over end without a line
         // end.
         for (int i = 0; i < 22; ++i) out += Repeat('p', 48) + "\n";
         return out + Repeat('p', 44);
       }()},
  };
  // Each case gets its own device, so a trigger or condensed mode set in one does not carry over.
  for (const Case& c : cases) {
    EXPECT_EQ(c.file, FileAfter(c.print)) << c.what;
  }
}

TEST(FilePrinterDeviceTest, AnswersOfTheTextDevice) {
  // OpenOutFile is not called, so these answers have to come without a file.
  FilePrinterDevice device("unused");
  PrinterStatus status = device.GetStatus();
  EXPECT_EQ(1, status.paperPresent);
  EXPECT_EQ(1, status.drawerState);
  EXPECT_EQ(0, status.coverOpen);
  EXPECT_EQ(1, device.CanPrint());
  EXPECT_EQ(-16, device.TakeKeyboardOwnership());
  EXPECT_EQ(-2, device.GetKey());
  EXPECT_EQ(PrinterDevice::FILE_PRN, device.GetPrinterType());
  EXPECT_EQ(0, device.GetGraphicWidth());
}

TEST(FilePrinterDeviceFailureTest, FullFileSystemIsReportedAtClose) {
  FilePrinterDevice device("/dev/full");
  // On Linux /dev/full can be opened but refuses each write for lack of space, which separates a
  // write error from an open error.
  if (device.OpenOutFile() == 0) GTEST_SKIP() << "no /dev/full";
  for (int i = 0; i < 200; ++i) device.Print("%s\n", Repeat('z', 47).c_str());
  // Print may only fill a buffer, so its answers are not checked here; the close has to report the
  // loss.
  EXPECT_EQ(0, device.CloseOutFile());
  EXPECT_TRUE(device.HasWriteError());
}

TEST(FilePrinterDeviceFailureTest, PathsAreUsedAsGivenOrRefused) {
  TempDir dir;
  // Blanks and dots are kept.
  std::string odd = dir.File(" odd name..txt");
  FilePrinterDevice device(odd.c_str());
  ASSERT_EQ(1, device.OpenOutFile());
  device.Print("x");
  EXPECT_EQ(1, device.CloseOutFile());
  EXPECT_EQ("x", ReadFile(odd));

  // A path longer than the system allows is refused, not cut.
  std::string long_path = dir.path() + "/" + Repeat('d', PATH_MAX);
  // The last part alone has PATH_MAX characters, so the path is over the limit whatever folder the
  // test runs in.
  FilePrinterDevice refused(long_path.c_str());
  EXPECT_EQ(0, refused.OpenOutFile());
  // A file that cannot be created.
  FilePrinterDevice missing((dir.path() + "/no/such/folder/x.txt").c_str());
  EXPECT_EQ(0, missing.OpenOutFile());
  // Printing without an open file writes nowhere and does not crash.
  missing.Print("x");
  EXPECT_EQ(-1, missing.ReturnLines(1));
}

std::string ConsoleAfter(const std::function<void(TextConsole&)>& print) {
  std::string path = Folder().File("console.txt");
  FILE* out = fopen(path.c_str(), "w");
  EXPECT_NE(nullptr, out);
  {
    // The inner block ends the console before fclose, so it cannot touch a closed stream. The
    // stream is opened and closed by this helper.
    TextConsole console(out);
    print(console);
  }
  fclose(out);
  return ReadFile(path);
}

TEST(TextConsoleTest, TagsAndNoWrap) {
  struct Case {
    const char* what;
    std::function<void(TextConsole&)> print;
    std::string out;
  } cases[] = {
      {"EAN-13 with the HRI on top",
       [](TextConsole& c) {
         // The printed digits leave out the last of the 13 passed. The QR case below likewise
         // turns abc into ab.
         c.PrintBarcode(PrinterDevice::BC_EAN13, "7891234567895", 13, 0);
       },
       "\n789123456789\n|-EAN13-|\n"},
      {"HRI below, QR has no tag of its own",
       [](TextConsole& c) {
         c.SetBarcodeFont(PrinterDevice::FONT_UNKNOWN,
                          PrinterDevice::HRI_POSITION_BOTTOM);
         c.PrintBarcode(PrinterDevice::BC_QRCODE, "abc", 3, 7);
       },
       "\n|-invalid-|\nab\n"},
      {"no HRI", [](TextConsole& c) {
         c.SetBarcodeFont(PrinterDevice::FONT_DEFAULT,
                          PrinterDevice::HRI_POSITION_NONE);
         c.PrintBarcode(PrinterDevice::BC_ITF, "12", 2, 0);
       },
       "\n|-ITF-|\n"},
      {"cut, bitmap, settings and graphics",
       [](TextConsole& c) {
         // The 5 does not show up as five line ends in the output.
         c.PaperCut(PrinterDevice::PARTIAL_PAPER_CUT, 5);
         c.PrintBitmap(nullptr);
         c.SetBarcodeSize(10, 2);
         c.SetBarcodeMargin(1, 1);
         // Null data and a count of 0 still leave an x in the output.
         c.PrintGraphic8(nullptr, 0);
       },
       "\n\n\t\t><\n\n|-Bitmap-|\n|-Barcode Size-|\n|-Barcode Margin-|\nx"},
      {"no column wrap, strings as they stand, characters dropped",
       [](TextConsole& c) {
         // Unlike the file device, the console does not break the line at 48 columns.
         c.Print("%s", Repeat('w', 60).c_str());
         c.PrintCharacter('q');
         // The bold code goes out as raw bytes here, while the file device consumes it.
         c.PrintString("\x1B\x45" "b", 3);
       },
       Repeat('w', 60) + "\x1B\x45" "b"},
      {"lines trigger",
       [](TextConsole& c) {
         // The second of the three line ends completes the count, so msg and its own line end come
         // before the third.
         c.SetLinesTrigger(2, "msg", 3);
         c.NewLine(3);
       },
       "\n\nmsg\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, ConsoleAfter(c.print)) << c.what;
  TextConsole console;
  EXPECT_EQ(PrinterDevice::CONSOLE_PRN, console.GetPrinterType());
  EXPECT_EQ(1, console.GetStatus().drawerState);
}

}  // namespace
