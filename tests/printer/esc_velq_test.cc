/*
 * Feeds texts of printer control codes to RunEscVelqText and checks which calls reach a recording
 * device. Scan runs one text and joins the recorded calls into a string, so that a table row can
 * pair input bytes with expected calls. Other tests work on the action record directly, or run
 * several texts through one interpreter and channel to see what is left over between them. The
 * last two send mutated and very long texts, where staying inside the buffers matters as much as
 * the calls made.
 */
#include "printer/esc_velq.h"

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/serial_interface.h"
#include "printer/nf_interpreter.h"
#include "printer/recording_printer_device.h"

namespace {

using std::string_literals::operator""s;
using velqara_test::RecordingPrinterDevice;

// The device calls the first `size` bytes of a text (all of it for -1)
// produce, joined by blanks.
std::string Scan(const std::string& text, int size = -1) {
  // Device, interpreter and channel are new for every call, so what one text leaves in them cannot
  // reach the next. The action record behind EscVelqGetBuffer is not among them and lives on
  // between calls.
  RecordingPrinterDevice device;
  NFInterpreter nfi;
  CBufferInterface comm;
  // text.size() counts embedded 00 bytes, which many texts carry as parameters or terminators; a
  // length taken up to the first 00 would cut them short.
  RunEscVelqText(&nfi, &comm, &device, text.data(),
                 size < 0 ? static_cast<int>(text.size()) : size);
  std::string joined;
  for (const std::string& call : device.calls) {
    if (!joined.empty()) joined += ' ';
    joined += call;
  }
  return joined;
}

// One row of the table: a label for failures, the bytes sent and the joined calls expected. An
// empty calls string means that nothing may reach the device. Both texts are std::string because a
// 00 can occur in either, as in the ISBN row.
struct ScanCase {
  const char* what;
  std::string text;
  std::string calls;
};

// A literal is split after a hex escape when the next character is itself a hex digit, because the
// compiler would otherwise read it as part of the escape. The s suffix keeps 00 bytes, at which a
// plain literal converted to std::string would end.
TEST(EscVelqScannerTest, TextsToDeviceCalls) {
  // The margin comes low byte first: 10 01 is 16 + 256 = 272. The four setting bytes of a QR or
  // PDF417 block reach the device packed high byte first: 01 06 02 03 gives 0x01060203 = 17170947,
  // and the 04 00 after them is the data length 4. Column graphics with 02 00 consume 2 columns of
  // 3 bytes, the six digits. Rejected data is not always swallowed whole: in the UPC-A row the X
  // is taken, then 567890 is printed as text.
  const ScanCase cases[] = {
      // Attributes.
      {"bold pair", "\x1B\x45" "AB" "\x1B\x46"s,
       "BoldOn PrintCharacter(A) PrintCharacter(B) BoldOff"},
      {"italic pair", "\x1B\x34" "x" "\x1B\x35"s,
       "ItalicOn PrintCharacter(x) ItalicOff"},
      {"underline on and off", "\x1B\x2D\x01\x1B\x2D\x30"s,
       "UnderlineOn UnderlineOff"},
      {"condensed sequences", "\x1B\x0F\x1B\x48\x1B\x50"s,
       "CondensedOn CondensedOff CondensedOff"},
      {"superscript", "\x1B\x53\x00\x1B\x53\x31\x1B\x54"s,
       "SuperScriptOn SuperScriptOff SuperScriptOff"},
      {"print mode", "\x1B\x21\xA8"s, "BoldOn ExpandedOn UnderlineOn"},
      {"alignment", "\x1B\x61\x31\x1B\x61\x32\x1B\x61\x07"s,
       "CenterAlign RightAlign LeftAlign"},
      {"line-wide modes do nothing", "\x1B\x0E\x1B\x56\x1B\x57\x31"s, ""},
      // Rejected sequences and what they consume.
      {"underline with a bad parameter", "\x1B\x2D\x35\x41"s,
       "PrintCharacter(A)"},
      {"no check: rejected before reading", "\x1D\xF9\x2B\x41"s,
       "PrintCharacter(A)"},
      {"tab list ends at a smaller byte", "\x1B\x44\x08\x10\x05\x41"s,
       "PrintCharacter(A)"},
      {"column graphics of no columns", "\x1B\x2A\x21\x00\x00" "A"s,
       "PrintCharacter(A)"},
      {"column graphics consume their columns",
       "\x1B\x2A\x21\x02\x00" "123456" "A"s, "PrintCharacter(A)"},
      {"serial number without its 21", "\x1D\xF7\x04\x00\x28" "A"s,
       "PrintCharacter(A)"},
      {"gateway block ignored", "\x1D\xF7\x04\x00\x27" "abcd" "A"s,
       "PrintCharacter(A)"},
      {"raster sequence ignored, image bytes are text", "\x1D\x76\x30\x41"s,
       "PrintCharacter(A)"},
      {"1D F9 41 00 does nothing", "\x1D\xF9\x41\x00" "A"s,
       "PrintCharacter(A)"},
      // Bytes that complete no sequence are simple commands.
      {"trailing lone ESC", "AB\x1B"s, "PrintCharacter(A) PrintCharacter(B)"},
      {"unknown continuation", "\x1D\xF9\x99\x41"s,
       "PrintCharacter(\xF9) PrintCharacter(\x99) PrintCharacter(A)"},
      {"half a long sequence", "\x1D\xF9\x41\x01"s,
       "PrintCharacter(\xF9) PrintCharacter(A)"},
      {"control bytes", "\x01\x7F\x80\xFF\x18\x0C"s,
       "PrintCharacter(\x80) PrintCharacter(\xFF)"},
      {"line feed, tab, carriage return", "A\n\tB\r"s,
       "PrintCharacter(A) NewLine(1) HorizontalTab PrintCharacter(B)"},
      {"SO and DC4", "\x0E\x14\x0F\x12"s,
       "ExpandedOn ExpandedOff CondensedOn CondensedOff"},
      // Code pages.
      {"1B 52 00", "\x1B\x52\x00"s, "SetCodepage(3)"},
      {"1B 52 01", "\x1B\x52\x01"s, "SetCodepage(1)"},
      {"1B 52 02 dropped, parameter consumed", "\x1B\x52\x02" "X"s,
       "PrintCharacter(X)"},
      {"1B 74 07 accepted", "\x1B\x74\x07"s, "SetCodepage(0)"},
      {"1B 74 02", "\x1B\x74\x02"s, "SetCodepage(2)"},
      {"1B 74 38", "\x1B\x74\x38"s, "SetCodepage(6)"},
      {"1B 74 16 dropped", "\x1B\x74\x16"s, ""},
      // Barcode settings.
      {"HRI position", "\x1D\x48\x02\x1D\x48\x04"s, "SetBarcodeFont(3,2)"},
      {"HRI font", "\x1D\x66\x31\x1D\x66\x00"s,
       "SetBarcodeFont(2,5) SetBarcodeFont(1,5)"},
      {"barcode width", "\x1D\x77\x03\x1D\x77\x05"s, "SetBarcodeSize(-1,3)"},
      {"barcode height 0 refused", "\x1D\x68\x00\x1D\x68\x50"s,
       "SetBarcodeSize(80,-1)"},
      {"left margin", "\x1D\x6B\x84\x10\x01"s, "SetBarcodeMargin(272,-1)"},
      // Barcodes with their counts and terminators.
      {"Code 39 between start and stop marks",
       "\x1D\x6B\x04\x2A\x41\x42\x2A\x00\x43"s,
       "PrintBarcode(4,2,AB,0) PrintCharacter(C)"},
      {"Code 39 ended by 00", "\x1D\x6B\x04" "AB-1\x00"s,
       "PrintBarcode(4,4,AB-1,0)"},
      {"Code 39 of two marks", "\x1D\x6B\x04\x2A\x2A"s, ""},
      {"Code 39 empty", "\x1D\x6B\x04\x00"s, ""},
      {"Code 39 counted", "\x1D\x6B\x45\x03" "ABC"s, "PrintBarcode(4,3,ABC,0)"},
      {"Code 39 count 0", "\x1D\x6B\x45\x00"s, ""},
      {"ISBN keeps its 00", "\x1D\x6B\x15" "978\x00"s,
       "PrintBarcode(10,4,978\x00,0)"s},
      {"UPC-A", "\x1D\x6B\x41\x0B" "01234567890"s,
       "PrintBarcode(0,11,01234567890,0)"},
      {"UPC-A with a letter", "\x1D\x6B\x41\x0B" "0123X567890"s,
       "PrintCharacter(5) PrintCharacter(6) PrintCharacter(7) "
       "PrintCharacter(8) PrintCharacter(9) PrintCharacter(0)"},
      {"EAN-13 zero-terminated", "\x1D\x6B\x02" "789012345678\x00" "Z"s,
       "PrintBarcode(2,12,789012345678,0) PrintCharacter(Z)"},
      {"EAN-8 without its 00", "\x1D\x6B\x03" "1234567" "Z"s, ""},
      {"ITF zero-terminated", "\x1D\x6B\x05" "1234\x00"s,
       "PrintBarcode(5,4,1234,0)"},
      {"Codabar counted", "\x1D\x6B\x47\x03" "A1d"s,
       "PrintBarcode(6,3,A1d,0)"},
      {"Codabar refuses B", "\x1D\x6B\x47\x01" "B"s, ""},
      {"Code 128 refuses a high byte", "\x1D\x6B\x49\x02" "a\x80" "q"s,
       "PrintCharacter(q)"},
      {"MSI count 0 is an empty code", "\x1D\x6B\x82\x00"s,
       "PrintBarcode(11,0,,0)"},
      {"Plessey hexadecimal", "\x1D\x6B\x17" "0aF\x00"s,
       "PrintBarcode(12,3,0aF,0)"},
      {"QR block", "\x1D\x6B\x51\x01\x06\x02\x03\x04\x00" "ABCD"s,
       "PrintBarcode(13,4,ABCD,17170947)"},
      {"QR too large for the paper", "\x1D\x6B\x51\x01\x20\x28" "AB"s,
       "PrintCharacter(A) PrintCharacter(B)"},
      {"PDF417 block", "\x1D\x6B\x80\x02\x03\x02\x05\x03\x00" "abc"s,
       "PrintBarcode(9,3,abc,33751557)"},
      // Parameters missing at the end of the text.
      {"barcode height reads FF", "\x1D\x68"s, "SetBarcodeSize(255,-1)"},
      {"print mode reads FF", "\x1B\x21"s, "BoldOn ExpandedOn UnderlineOn"},
      {"digits cut short", "\x1D\x6B\x02" "123"s, ""},
      {"count missing", "\x1D\x6B\x49"s, ""},
      {"PDF417 data cut short", "\x1D\x6B\x80\x02\x03\x02\x05\x05\x00" "abc"s,
       ""},
  };
  // The rows run one after another on the same action record, so a row also fails if something
  // left by an earlier one leaks into it.
  for (const ScanCase& c : cases) {
    EXPECT_EQ(c.calls, Scan(c.text)) << c.what;
  }
}

TEST(EscVelqScannerTest, CutShortBlockNeverReusesEarlierBytes) {
  // A first PDF417 leaves its data in the shared record; a second one cut
  // short must not be printed with those bytes.
  EXPECT_EQ("PrintBarcode(9,4,WXYZ,33751557)",
            Scan("\x1D\x6B\x80\x02\x03\x02\x05\x04\x00" "WXYZ"s));
  // The length 04 00 announces four bytes and only W follows. Scan has made a new interpreter and
  // channel, so the old XYZ could only come from the record, whose data bytes are not wiped
  // between commands.
  EXPECT_EQ("", Scan("\x1D\x6B\x80\x02\x03\x02\x05\x04\x00" "W"s));
}

// Asking for the record is what clears it: the command and count set here are gone after the
// second EscVelqGetBuffer call. Code that still needs them must read them before it asks again.
TEST(EscVelqScannerTest, ActionRecordIsClearedForEachCommand) {
  TEscVelqAction* action = EscVelqGetBuffer(nullptr);
  action->m_Cmd = PRINT_A_QR_CODE_CMD;
  action->m_Count = 12;
  action->m_Buffer[0] = 0x55;
  // The address is the same as before, so a null argument leads to one record and not to a new one
  // per call. The checks below depend on this call having run.
  EXPECT_EQ(action, EscVelqGetBuffer(nullptr));
  EXPECT_EQ(EMPTY_CMD, action->m_Cmd);
  EXPECT_EQ(0u, action->m_Count);
  EXPECT_EQ(0x55, action->m_Buffer[0]);  // bytes are kept
  EXPECT_EQ(1, ValidateCommandData(action));  // EMPTY_CMD has no check
  EXPECT_EQ(1, Dispatch(action));             // and is not carried out
}

TEST(EscVelqScannerTest, EmptyOrNullTextScansNothing) {
  RecordingPrinterDevice device;
  NFInterpreter nfi;
  CBufferInterface comm;
  // Null is paired with a size of 5, so the size alone cannot decide whether there is something to
  // read.
  RunEscVelqText(&nfi, &comm, &device, nullptr, 5);
  RunEscVelqText(&nfi, &comm, &device, "", 0);
  RunEscVelqText(&nfi, &comm, &device, "AB", 0);
  // The recording is not cleared between runs, so this one check covers all three.
  EXPECT_TRUE(device.calls.empty());
  // A used channel has nothing left to read when the next text is empty.
  RunEscVelqText(&nfi, &comm, &device, "A", 1);
  // If the channel still held the A of the run before, the recording would have two entries
  // instead of one.
  RunEscVelqText(&nfi, &comm, &device, "", 0);
  EXPECT_EQ(std::vector<std::string>{"PrintCharacter(A)"}, device.calls);
}

// The C behind the second byte must stay unread although no 00 marks the end there.
TEST(EscVelqScannerTest, OnlyTheGivenSizeIsRead) {
  EXPECT_EQ("PrintCharacter(A) PrintCharacter(B)", Scan("ABCDEF", 2));
}

// Mutated texts: every byte value, sequence starts and truncations. Under the
// sanitizers this shows that no text makes the scanner read outside the
// text or the action record, or loop.
TEST(EscVelqScannerFuzzTest, MutatedTextsScanSafely) {
  // Sequences that carry data after their opening bytes. Changing a length byte or cutting the end
  // makes the announced size disagree with what follows, which is where an over-read would show.
  const std::string seeds[] = {
      "\x1D\x6B\x80\x02\x03\x02\x05\x03\x00" "abc"s,
      "\x1D\x6B\x51\x01\x06\x02\x03\x04\x00" "ABCD"s,
      "\x1B\x2A\x21\x02\x00" "123456"s,
      "\x1D\xF7\x04\x00\x21" "abcd"s,
      "\x1D\xF9\x57\x01\x02\x03\x02\x02" "abcd"s,
      "\x1D\xF9\x53\x01\x01\x02\x03\x04\x02" "ab"s,
      "\x1D\x6B\x04\x2A" "AB*\x00"s,
      "\x1B\x44\x01\x02\x03"s,
      "\x1B\x28\x41\x04\x00\x01\x02\x03\x30"s,
  };
  // The fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 random(20140305);
  // These three objects serve all rounds, so each text also meets the state that earlier mutated
  // texts left behind.
  RecordingPrinterDevice device;
  NFInterpreter nfi;
  CBufferInterface comm;
  for (int round = 0; round < 3000; ++round) {
    // The nine seeds take turns: 3000 rounds use each one 333 times and the first three once more.
    std::string text = seeds[round % (sizeof(seeds) / sizeof(seeds[0]))];
    int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations; ++m) {
      // The range includes text.size(), a valid place for insert and resize but not for replacing
      // a byte, hence the test in case 0. The + 1 also keeps the divisor above zero once a resize
      // to 0 has emptied the text.
      size_t at = random() % (text.size() + 1);
      switch (random() % 4) {
        case 0: if (at < text.size()) text[at] = static_cast<char>(random()); break;
        // Inserts 1B, 1C or 1D, so that new sequences can start in the middle of data.
        case 1: text.insert(at, 1, static_cast<char>(0x1B + random() % 3)); break;
        case 2: text.resize(at); break;
        default: text.insert(at, 1, static_cast<char>(0xFF)); break;
      }
    }
    // The text lives in a buffer of exactly its size, so that an over-read
    // is caught.
    std::vector<char> exact(text.begin(), text.end());
    // Without this the recording would grow over all 3000 rounds.
    device.Clear();
    RunEscVelqText(&nfi, &comm, &device, exact.data(),
                   static_cast<int>(exact.size()));
  }
  // No calls are compared, since a mutated text has no expected output; a failure shows as a
  // crash, a sanitizer report or a test that does not end.
  SUCCEED();
}

TEST(EscVelqScannerFuzzTest, LargestBlocksStayInsideTheRecord) {
  // A serial-number block of the largest length, and column graphics wider
  // than the paper, are read whole without writing past the record.
  std::string serial = "\x1D\xF7\x00\x40\x21"s + std::string(16384, 'x') + "A";
  // The length bytes 00 40 are 0x4000 = 16384. The single A behind the block proves that exactly
  // that many bytes were consumed: one too few would print an x, one too many would lose the A.
  EXPECT_EQ("PrintCharacter(A)", Scan(serial));
  std::string graphics =
      "\x1B\x2A\x21\xFF\xFF"s + std::string(3 * 65535, '\x01') + "A";
  // FF FF is 65535 columns, and at 3 bytes each the scanner has to take 196605 bytes before it
  // reaches the A.
  EXPECT_EQ("PrintCharacter(A)", Scan(graphics));
  // Barcode data of at most 16384 bytes.
  std::string longest = "\x1D\x6B\x05"s + std::string(16384, '1') + "\x00"s;
  // Only the first 21 characters are compared, up to the comma after the count, which leaves the
  // 16384 digits out of a failure message.
  EXPECT_EQ("PrintBarcode(5,16384,", Scan(longest).substr(0, 21));
  std::string too_long = "\x1D\x6B\x05"s + std::string(16385, '1') + "\x00"s;
  // One digit over the limit drops the whole barcode. The digits are not printed as text either.
  EXPECT_EQ("", Scan(too_long));
}

}  // namespace
