// ResumedPrintDevice: passes every operation of one document's print to the
// device that prints it, and counts what reaches the paper in a PrintCount
// its caller keeps where a power failure leaves it (non-volatile memory).
// Told that the first `done` of those are on paper already, it leaves them
// out (the settings between them, alignment, attributes, triggers, still
// reach the device), so that a print cut by a power failure and run again
// prints only its rest. The text it leaves out still reaches the device as
// text passed over (PassOverText), whose lines the device's lines trigger
// counts: the "every n lines" message falls where it fell before the cut.
//
// What it counts is what reaches the paper whole: a text line (a line of
// 48 columns, as the text devices lay text out, ended by its line end or
// by a character that finds it full), and a graphic, barcode or paper cut
// that stands at the start of a line. A printer composes a text line and
// hands it to its mechanism at the line's end: the texts, blanks and
// graphics that make a line (a label, its padding, its amount) are on
// paper together or not at all. So a print resumed after a cut starts at
// the beginning of the line the cut kept from the paper, whichever of the
// line's operations it came between; a text of several lines is passed on
// from that line. A rule or a bitmap is passed whole unless all of it is
// on paper. The message a text device prints every n lines (the lines
// trigger set through this device, counted as the text devices count it)
// counts as a line of the print, after the line it follows: it reaches the
// paper with that line.
//
// An operation that ends lines is bracketed in the count: before the
// device takes it, `intent` says what it ends (and `mark` what the device's
// paper gauge shows, when it has one); once taken, `done` moves there. A
// power failure in between leaves `intent` above `done`: Settle, at the
// next power-on and before anything prints, takes what the gauge shows
// reached the paper; without a gauge, the lines of that operation are
// printed again.
//
// Owns neither the target, the count nor the gauge; they outlive it. One
// thread.
#ifndef VELQARA_PRINTER_RESUMED_PRINT_DEVICE_H_
#define VELQARA_PRINTER_RESUMED_PRINT_DEVICE_H_

#include <stdint.h>

#include <string>

#include "platform/devices/serial_interface.h"
#include "printer/line_layout.h"
#include "printer/lines_trigger.h"
#include "printer/nf_interpreter.h"
#include "printer/paper_gauge.h"
#include "printer/printer_device.h"

// What a print has put on paper, kept across power failures.
struct PrintCount {
  uint32_t done;    // lines and graphics on paper
  uint32_t intent;  // what the operation being printed ends; `done` when none is
  uint64_t mark;    // the paper gauge's lines before that operation
};

class ResumedPrintDevice : public PrinterDevice {
 public:
  // Leaves out the first `count->done` lines and graphics and counts on
  // from there; `count` should be settled (Settle), or zeroed for a print
  // that starts. `gauge` may be null.
  ResumedPrintDevice(PrinterDevice* target, PrintCount* count, PaperGauge* gauge)
      : target_(target), skip_(count->done), count_(count), gauge_(gauge) {}

  // After a power failure, before anything prints: an operation cut in the
  // middle (`intent` above `done`) counts for what of it `gauge` (may be
  // null) shows on paper since `mark`; then `intent` and `done` agree.
  // Safe to cut at any instant and run again.
  static void Settle(PrintCount* count, PaperGauge* gauge);

  void HorizontalRule() override;
  void NewLine(int n) override;
  int Print(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
  void ExpandedOn() override { Target()->ExpandedOn(); }
  void ExpandedOff() override { Target()->ExpandedOff(); }
  void CondensedOn() override { Target()->CondensedOn(); }
  void CondensedOff() override { Target()->CondensedOff(); }
  void SuperScriptOn() override { Target()->SuperScriptOn(); }
  void SuperScriptOff() override { Target()->SuperScriptOff(); }
  void BoldOn() override { Target()->BoldOn(); }
  void BoldOff() override { Target()->BoldOff(); }
  void ItalicOn() override { Target()->ItalicOn(); }
  void ItalicOff() override { Target()->ItalicOff(); }
  void UnderlineOn() override { Target()->UnderlineOn(); }
  void UnderlineOff() override { Target()->UnderlineOff(); }
  void LeftAlign() override { Target()->LeftAlign(); }
  void CenterAlign() override { Target()->CenterAlign(); }
  void RightAlign() override { Target()->RightAlign(); }
  int PrintBarcode(EBarcodeType type, const char* data, int size, uint32_t extra) override;
  void SetBarcodeSize(int height, int width) override { Target()->SetBarcodeSize(height, width); }
  void SetBarcodeFont(EFontType type, EHRIPosition position) override {
    Target()->SetBarcodeFont(type, position);
  }
  void SetBarcodeMargin(int left, int right) override { Target()->SetBarcodeMargin(left, right); }
  int PrintRaw(const char* data, int data_size) override;
  int PrintBitmap(Bitmap* bitmap) override;
  int PaperCut(EPaperCutType type, int option) override;
  void SetCodepage(ECodepage cp) override { Target()->SetCodepage(cp); }
  int GetGraphicWidth() override { return target_->GetGraphicWidth(); }
  PrinterStatus GetStatus() override { return target_->GetStatus(); }
  int PrintGraphic8(const uint8_t* data, uint32_t count) override;
  int PrintGraphic24(const uint8_t* data, uint32_t count) override;
  void SetLinesTrigger(int lines, const char* msg, int msg_size) override;
  void WaitPrinting() override { Target()->WaitPrinting(); }
  int TakeKeyboardOwnership() override { return target_->TakeKeyboardOwnership(); }
  int ReleaseKeyboard() override { return target_->ReleaseKeyboard(); }
  int ReadKey(int key) override { return target_->ReadKey(key); }
  int GetKey() override { return target_->GetKey(); }
  int SetKeyboardBeepTime(int BeepTime) override { return target_->SetKeyboardBeepTime(BeepTime); }
  void SetLedDownloadState() override { target_->SetLedDownloadState(); }
  void ClearLedDownloadState() override { target_->ClearLedDownloadState(); }
  void SetLedCmbdState() override { target_->SetLedCmbdState(); }
  void ClearLedCmbdState() override { target_->ClearLedCmbdState(); }
  BOOL CanPrint() override { return target_->CanPrint(); }
  BOOL OpenCashDrawer(uint32_t drawer_num, uint32_t drawer_open_time) override {
    return target_->OpenCashDrawer(drawer_num, drawer_open_time);
  }
  void SetPrinterPriority(int priority) override { Target()->SetPrinterPriority(priority); }
  void HorizontalTab() override;
  void SetDefaultValues() override { Target()->SetDefaultValues(); }
  int PrintCharacter(char c) override;
  int PrintString(const char* s, int size) override;
  void SetMaxLines(int n) override { Target()->SetMaxLines(n); }
  EPrinterType GetPrinterType() override { return target_->GetPrinterType(); }
  void PassOverText(const char* s, int size) override { Target()->PassOverText(s, size); }

 private:
  // A formatted text's room: as large as any device's own.
  static constexpr int kTextSize = 1536;

  // Lays one byte of text; true when the line it belongs to is on paper.
  bool LayByte(char c);
  // Lays `size` bytes of text; the offset of the first byte whose line is
  // not on paper yet (`size` when every line is). The bytes before it reach
  // the device passed over.
  int LayText(const char* s, int size);
  // A graphic, barcode or paper cut: a unit of its own at the start of a
  // line, else part of the line it stands on. True when it is on paper.
  bool LayGraphic();
  // True when the line being laid out is on paper.
  bool LineOnPaper() const { return units_ < skip_; }
  // Lays out a text without formatting codes and passes on the part of it
  // not on paper; answers as PrintString does.
  int PassText(const char* s, int size);
  // Passes on the characters and line ends a formatted text printed since
  // its last other operation. Inside the language only as text no device
  // runs the language over again (a second run would overwrite the command
  // being carried out): other text character by character.
  void Flush();
  // The device, once what a formatted text printed before is passed on.
  PrinterDevice* Target() {
    Flush();
    return target_;
  }
  // Hands the device an operation (`take` does, answering its result)
  // once the text and graphics it carries are laid out: what it ends is
  // the intent before, and on paper after.
  template <class Take>
  int Pass(Take take);

  PrinterDevice* target_;
  uint32_t skip_;
  PrintCount* count_;
  PaperGauge* gauge_;
  uint32_t units_ = 0;  // lines and graphics of this print completed so far
  LineLayout layout_;
  LinesTrigger marks_;  // the device's lines trigger, as this print set it
  CBufferInterface comm_;  // a formatted text, read by the escape language
  NFInterpreter nfi_;      // carries its codes out on this device
  bool scanning_ = false;  // a formatted text is being carried out
  std::string run_;        // its characters and line ends not yet passed on
};

#endif  // VELQARA_PRINTER_RESUMED_PRINT_DEVICE_H_
