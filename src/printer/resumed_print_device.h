// ResumedPrintDevice: passes every operation of one document's print to the
// device that prints it, and counts the operations that put something on
// paper (texts, line ends, rules, tabs, barcodes, graphics, paper cuts) in a
// counter its caller keeps where a power failure leaves it (non-volatile
// memory). Told that the first `skip` of them are on paper already, it
// leaves those out (the settings between them, alignment, attributes,
// triggers, still reach the device), so that a print cut by a power failure
// and run again prints only its rest. An operation cut halfway is not
// counted: it prints again whole.
//
// Owns neither the target nor the counter; both outlive it. One thread.
#ifndef VELQARA_PRINTER_RESUMED_PRINT_DEVICE_H_
#define VELQARA_PRINTER_RESUMED_PRINT_DEVICE_H_

#include <stdint.h>

#include "printer/printer_device.h"

class ResumedPrintDevice : public PrinterDevice {
 public:
  // `*done` is set to the count of output operations on paper after each
  // one; it should hold `skip` when the print resumes, 0 when it starts.
  ResumedPrintDevice(PrinterDevice* target, uint32_t skip, uint32_t* done)
      : target_(target), skip_(skip), done_(done) {}

  void HorizontalRule() override;
  void NewLine(int n) override;
  int Print(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
  void ExpandedOn() override { target_->ExpandedOn(); }
  void ExpandedOff() override { target_->ExpandedOff(); }
  void CondensedOn() override { target_->CondensedOn(); }
  void CondensedOff() override { target_->CondensedOff(); }
  void SuperScriptOn() override { target_->SuperScriptOn(); }
  void SuperScriptOff() override { target_->SuperScriptOff(); }
  void BoldOn() override { target_->BoldOn(); }
  void BoldOff() override { target_->BoldOff(); }
  void ItalicOn() override { target_->ItalicOn(); }
  void ItalicOff() override { target_->ItalicOff(); }
  void UnderlineOn() override { target_->UnderlineOn(); }
  void UnderlineOff() override { target_->UnderlineOff(); }
  void LeftAlign() override { target_->LeftAlign(); }
  void CenterAlign() override { target_->CenterAlign(); }
  void RightAlign() override { target_->RightAlign(); }
  int PrintBarcode(EBarcodeType type, const char* data, int size, uint32_t extra) override;
  void SetBarcodeSize(int height, int width) override { target_->SetBarcodeSize(height, width); }
  void SetBarcodeFont(EFontType type, EHRIPosition position) override {
    target_->SetBarcodeFont(type, position);
  }
  void SetBarcodeMargin(int left, int right) override { target_->SetBarcodeMargin(left, right); }
  int PrintRaw(const char* data, int data_size) override;
  int PrintBitmap(Bitmap* bitmap) override;
  int PaperCut(EPaperCutType type, int option) override;
  void SetCodepage(ECodepage cp) override { target_->SetCodepage(cp); }
  int GetGraphicWidth() override { return target_->GetGraphicWidth(); }
  PrinterStatus GetStatus() override { return target_->GetStatus(); }
  int PrintGraphic8(const uint8_t* data, uint32_t count) override;
  int PrintGraphic24(const uint8_t* data, uint32_t count) override;
  void SetLinesTrigger(int lines, const char* msg, int msg_size) override {
    target_->SetLinesTrigger(lines, msg, msg_size);
  }
  void WaitPrinting() override { target_->WaitPrinting(); }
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
  void SetPrinterPriority(int priority) override { target_->SetPrinterPriority(priority); }
  void HorizontalTab() override;
  void SetDefaultValues() override { target_->SetDefaultValues(); }
  int PrintCharacter(char c) override;
  int PrintString(const char* s, int size) override;
  void SetMaxLines(int n) override { target_->SetMaxLines(n); }
  EPrinterType GetPrinterType() override { return target_->GetPrinterType(); }

 private:
  // A formatted text's room: as large as any device's own.
  static constexpr int kTextSize = 1536;

  // True when the next output operation is on paper already (it is then
  // passed over and counted as such).
  bool OnPaper();
  // Counts an output operation that reached the target.
  void Printed() { *done_ = ++next_; }

  PrinterDevice* target_;
  uint32_t skip_;
  uint32_t* done_;
  uint32_t next_ = 0;  // output operations of this print so far
};

#endif  // VELQARA_PRINTER_RESUMED_PRINT_DEVICE_H_
