/*
 * Turns calls on a printer device into strings a test can compare, and keeps the printed text and
 * picture bytes beside them. The small helpers format the arguments, Record appends the result to
 * `calls`, and the printing operations then add their output to `text` or `bitmaps`. Record's lock
 * covers `calls` alone, so operations that print are for one thread at a time. Queries answer from
 * fields the test sets, and keyboard operations go on to the platform's functions. The scoped
 * installer at the end swaps the global device and restores it.
 */
#include "printer/recording_printer_device.h"

#include <stdarg.h>

#include "platform/devices/hardware.h"
#include "printer/bitmap.h"
#include "printer/null_printer_device.h"

namespace velqara_test {

namespace {

// Taking long long lets int, uint32_t and the plain enumerations share one helper without losing a
// value: NewLine with 3 becomes "NewLine(3)".
std::string Call(const char* name, long long a) {
  return std::string(name) + "(" + std::to_string(a) + ")";
}

std::string Call(const char* name, long long a, long long b) {
  return std::string(name) + "(" + std::to_string(a) + "," +
         std::to_string(b) + ")";
}

// Goes by `size`, not by a closing null, so zero bytes inside the data are kept. The check also
// stops a negative size from turning into a huge size_t.
std::string Bytes(const char* data, int size) {
  if (data == nullptr || size <= 0) return std::string();
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

// The status is copied out by value, so the temporary null device may go at once.
RecordingPrinterDevice::RecordingPrinterDevice()
    : status(NullPrinterDevice().GetStatus()) {}

// Leaves the answers, such as `status` and `can_print`, as the test set them.
void RecordingPrinterDevice::Clear() {
  calls.clear();
  text.clear();
  bitmaps.clear();
}

void RecordingPrinterDevice::HorizontalRule() {
  Record("HorizontalRule");
  text += '\n';
}

// A count of zero or less is still recorded but adds no line end to `text`.
void RecordingPrinterDevice::NewLine(int n) {
  Record(Call("NewLine", n));
  for (int i = 0; i < n; ++i) text += '\n';
}

int RecordingPrinterDevice::Print(const char* fmt, ...) {
  char buf[kInternalStringSize];
  va_list args;
  va_start(args, fmt);
  int length = FormatText(buf, sizeof(buf), fmt, args);
  // Done before the branches below, as each of them returns.
  va_end(args);
  // Null is tested before the first character is read. A format such as "%s" with an empty
  // argument goes past this branch, yet ends in the same "Print()" record and the answer 0.
  if (length == 0 && (fmt == nullptr || fmt[0] == '\0')) {
    Record("Print()");
    return 0;
  }
  // A text that does not fit is dropped whole: `text` gets no shortened part of it, and the caller
  // sees -1.
  if (length < 0) {
    Record("Print(<too long>)");
    return -1;
  }
  Record("Print(" + std::string(buf) + ")");
  text += buf;
  return length;
}

void RecordingPrinterDevice::ExpandedOn() { Record("ExpandedOn"); }
void RecordingPrinterDevice::ExpandedOff() { Record("ExpandedOff"); }
void RecordingPrinterDevice::CondensedOn() { Record("CondensedOn"); }
void RecordingPrinterDevice::CondensedOff() { Record("CondensedOff"); }
void RecordingPrinterDevice::SuperScriptOn() { Record("SuperScriptOn"); }
void RecordingPrinterDevice::SuperScriptOff() { Record("SuperScriptOff"); }
void RecordingPrinterDevice::BoldOn() { Record("BoldOn"); }
void RecordingPrinterDevice::BoldOff() { Record("BoldOff"); }
void RecordingPrinterDevice::ItalicOn() { Record("ItalicOn"); }
void RecordingPrinterDevice::ItalicOff() { Record("ItalicOff"); }
void RecordingPrinterDevice::UnderlineOn() { Record("UnderlineOn"); }
void RecordingPrinterDevice::UnderlineOff() { Record("UnderlineOff"); }
void RecordingPrinterDevice::LeftAlign() { Record("LeftAlign"); }
void RecordingPrinterDevice::CenterAlign() { Record("CenterAlign"); }
void RecordingPrinterDevice::RightAlign() { Record("RightAlign"); }

// The size is recorded as passed, even where Bytes yields nothing for null data. Type 8 with the
// two bytes "12" gives "PrintBarcode(8,2,12,0)".
int RecordingPrinterDevice::PrintBarcode(EBarcodeType type, const char* data,
                                         int size, uint32_t extra) {
  Record("PrintBarcode(" + std::to_string(type) + "," + std::to_string(size) +
         "," + Bytes(data, size) + "," + std::to_string(extra) + ")");
  return 0;
}

void RecordingPrinterDevice::SetBarcodeSize(int height, int width) {
  Record(Call("SetBarcodeSize", height, width));
}

void RecordingPrinterDevice::SetBarcodeFont(EFontType type,
                                            EHRIPosition position) {
  Record(Call("SetBarcodeFont", type, position));
}

void RecordingPrinterDevice::SetBarcodeMargin(int left, int right) {
  Record(Call("SetBarcodeMargin", left, right));
}

// Answers the bytes actually kept, so null data or a negative size gives 0.
int RecordingPrinterDevice::PrintRaw(const char* data, int data_size) {
  std::string bytes = Bytes(data, data_size);
  Record("PrintRaw(" + bytes + ")");
  text += bytes;
  return static_cast<int>(bytes.size());
}

int RecordingPrinterDevice::PrintBitmap(Bitmap* bitmap) {
  // A null or invalid picture is recorded without dimensions, which tells it apart from a printed
  // one, since both answer 0.
  if (bitmap == nullptr || !bitmap->IsValid()) {
    Record("PrintBitmap");
    return 0;
  }
  Record("PrintBitmap(" + std::to_string(bitmap->GetWidth()) + "x" +
         std::to_string(bitmap->GetHeight()) + ")");
  // Copies the picture's bytes, so the caller may change or free the bitmap after the call.
  bitmaps.push_back(std::string(
      reinterpret_cast<const char*>(bitmap->GetBitmap()),
      static_cast<size_t>(
          Bitmap::ByteCount(bitmap->GetWidth(), bitmap->GetHeight()))));
  return 0;
}

int RecordingPrinterDevice::PaperCut(EPaperCutType type, int option) {
  Record(Call("PaperCut", type, option));
  return 0;
}

void RecordingPrinterDevice::SetCodepage(ECodepage cp) {
  Record(Call("SetCodepage", cp));
}

int RecordingPrinterDevice::GetGraphicWidth() {
  Record("GetGraphicWidth");
  return graphic_width;
}

PrinterStatus RecordingPrinterDevice::GetStatus() {
  Record("GetStatus");
  return status;
}

// The columns are not read or kept, only their count.
int RecordingPrinterDevice::PrintGraphic8(const uint8_t*, uint32_t count) {
  Record(Call("PrintGraphic8", count));
  return 0;
}

int RecordingPrinterDevice::PrintGraphic24(const uint8_t*, uint32_t count) {
  Record(Call("PrintGraphic24", count));
  return 0;
}

// No mark is ever added to `text`: 10 lines with "MARCA" and size 5 just records
// "SetLinesTrigger(10,MARCA)".
void RecordingPrinterDevice::SetLinesTrigger(int lines, const char* msg,
                                             int msg_size) {
  Record("SetLinesTrigger(" + std::to_string(lines) + "," +
         Bytes(msg, msg_size) + ")");
}

void RecordingPrinterDevice::WaitPrinting() { Record("WaitPrinting"); }

int RecordingPrinterDevice::TakeKeyboardOwnership() {
  Record("TakeKeyboardOwnership");
  // The leading :: picks the platform's function; without it the name would find this method,
  // which would call itself without end. The same holds for the keyboard calls below.
  return ::TakeKeyboardOwnership();
}

int RecordingPrinterDevice::ReleaseKeyboard() {
  Record("ReleaseKeyboard");
  return ::ReleaseKeyboard();
}

int RecordingPrinterDevice::ReadKey(int key_code) {
  Record(Call("ReadKey", key_code));
  return ::ReadKey(key_code);
}

int RecordingPrinterDevice::GetKey() { return ::GetKey(); }

int RecordingPrinterDevice::SetKeyboardBeepTime(int BeepTime) {
  Record(Call("SetKeyboardBeepTime", BeepTime));
  return ::SetKeyboardBeepTime(BeepTime);
}

void RecordingPrinterDevice::SetLedDownloadState() {
  Record("SetLedDownloadState");
}
void RecordingPrinterDevice::ClearLedDownloadState() {
  Record("ClearLedDownloadState");
}
void RecordingPrinterDevice::SetLedCmbdState() { Record("SetLedCmbdState"); }
void RecordingPrinterDevice::ClearLedCmbdState() {
  Record("ClearLedCmbdState");
}

BOOL RecordingPrinterDevice::CanPrint() {
  Record("CanPrint");
  return can_print;
}

// Answers 1 whatever the drawer, where the null device answers 0.
BOOL RecordingPrinterDevice::OpenCashDrawer(uint32_t drawer_num,
                                            uint32_t drawer_open_time) {
  Record(Call("OpenCashDrawer", drawer_num, drawer_open_time));
  return 1;
}

void RecordingPrinterDevice::SetPrinterPriority(int priority) {
  Record(Call("SetPrinterPriority", priority));
}

void RecordingPrinterDevice::HorizontalTab() { Record("HorizontalTab"); }
void RecordingPrinterDevice::SetDefaultValues() { Record("SetDefaultValues"); }

int RecordingPrinterDevice::PrintCharacter(char c) {
  Record("PrintCharacter(" + std::string(1, c) + ")");
  text += c;
  return 1;
}

int RecordingPrinterDevice::PrintString(const char* s, int size) {
  std::string bytes = Bytes(s, size);
  Record("PrintString(" + bytes + ")");
  text += bytes;
  // Answers the size passed in, even if the data was null and nothing was kept, unlike PrintRaw.
  return size;
}

void RecordingPrinterDevice::SetMaxLines(int n) { Record(Call("SetMaxLines", n)); }

PrinterDevice::EPrinterType RecordingPrinterDevice::GetPrinterType() {
  Record("GetPrinterType");
  return printer_type;
}

// Kept out of `text`, which holds what this device was asked to print, not what was passed over.
void RecordingPrinterDevice::PassOverText(const char* s, int size) {
  Record("PassOverText(" + Bytes(s, size) + ")");
}

// The previous device is read in the initializer, before the body replaces it. A null `device`
// leaves none installed for the scope.
ScopedPrinterDevice::ScopedPrinterDevice(PrinterDevice* device)
    : previous_(CurrentPrinterDevice()) {
  SetCurrentPrinterDevice(device);
}

// Restores the saved pointer whatever was installed meanwhile, and deletes neither device: the
// caller owns both. Nested scopes must end in reverse order to unwind correctly.
ScopedPrinterDevice::~ScopedPrinterDevice() { SetCurrentPrinterDevice(previous_); }

}  // namespace velqara_test
