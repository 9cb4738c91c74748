// RecordingPrinterDevice: a printer device for tests that records every call.
//
//   velqara_test::RecordingPrinterDevice device;
//   ScopedPrinterDevice installed(&device);   // sets the global printerDevice
//   command.Print();
//   EXPECT_EQ((std::vector<std::string>{"CenterAlign", "NewLine(1)",
//              "Print(text)"}), device.calls);
//
// Each call is recorded as its name, followed by its arguments in
// parentheses when it has any: numbers in decimal, texts as they stand
// (Print records the formatted text, PrintString, PrintRaw and
// PassOverText their `size` bytes), enumerations as numbers; PrintBarcode
// as (type,size,data,extra), PrintBitmap as (WxH) with the picture's bytes
// kept in `bitmaps`. `text`
// gathers what would be on paper: the output of Print, PrintCharacter,
// PrintString and PrintRaw, and one '\n' per line end of NewLine and
// HorizontalRule. The answers of the query operations are public fields
// tests may change; the keyboard is the platform's (GetKey, which is polled,
// is not recorded), so a ScriptedKeyboard (platform/host) plays its keys.
#ifndef VELQARA_TESTS_PRINTER_RECORDING_PRINTER_DEVICE_H_
#define VELQARA_TESTS_PRINTER_RECORDING_PRINTER_DEVICE_H_

#include <mutex>
#include <string>
#include <vector>

#include "printer/printer_device.h"

namespace velqara_test {

class RecordingPrinterDevice : public PrinterDevice {
 public:
  // Print's internal string, as the text devices have.
  static constexpr int kInternalStringSize = 1024;

  RecordingPrinterDevice();

  // Forgets the recorded calls, text and bitmaps.
  void Clear();

  std::vector<std::string> calls;
  std::string text;
  std::vector<std::string> bitmaps;

  // Answers.
  BOOL can_print = 1;
  PrinterStatus status;  // as the null device: paper present, drawer 1
  EPrinterType printer_type = TEXT_PRN;
  int graphic_width = 0;

  void HorizontalRule() override;
  void NewLine(int n) override;
  int Print(const char* fmt, ...) override
      __attribute__((format(printf, 2, 3)));
  void ExpandedOn() override;
  void ExpandedOff() override;
  void CondensedOn() override;
  void CondensedOff() override;
  void SuperScriptOn() override;
  void SuperScriptOff() override;
  void BoldOn() override;
  void BoldOff() override;
  void ItalicOn() override;
  void ItalicOff() override;
  void UnderlineOn() override;
  void UnderlineOff() override;
  void LeftAlign() override;
  void CenterAlign() override;
  void RightAlign() override;
  int PrintBarcode(EBarcodeType type, const char* data, int size,
                   uint32_t extra) override;
  void SetBarcodeSize(int height, int width) override;
  void SetBarcodeFont(EFontType type, EHRIPosition position) override;
  void SetBarcodeMargin(int left, int right) override;
  int PrintRaw(const char* data, int data_size) override;
  int PrintBitmap(Bitmap* bitmap) override;
  int PaperCut(EPaperCutType type, int option) override;
  void SetCodepage(ECodepage cp) override;
  int GetGraphicWidth() override;
  PrinterStatus GetStatus() override;
  int PrintGraphic8(const uint8_t* data, uint32_t count) override;
  int PrintGraphic24(const uint8_t* data, uint32_t count) override;
  void SetLinesTrigger(int lines, const char* msg, int msg_size) override;
  void WaitPrinting() override;
  int TakeKeyboardOwnership() override;
  int ReleaseKeyboard() override;
  int ReadKey(int key_code) override;
  int GetKey() override;
  int SetKeyboardBeepTime(int BeepTime) override;
  void SetLedDownloadState() override;
  void ClearLedDownloadState() override;
  void SetLedCmbdState() override;
  void ClearLedCmbdState() override;
  BOOL CanPrint() override;
  BOOL OpenCashDrawer(uint32_t drawer_num,
                      uint32_t drawer_open_time) override;
  void SetPrinterPriority(int priority) override;
  void HorizontalTab() override;
  void SetDefaultValues() override;
  int PrintCharacter(char c) override;
  int PrintString(const char* s, int size) override;
  void SetMaxLines(int n) override;
  EPrinterType GetPrinterType() override;
  void PassOverText(const char* s, int size) override;

 private:
  // Two threads may ask the device at once (the status poll and the
  // executor reading its status): the record is taken under a lock.
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(record_mutex_);
    calls.push_back(call);
  }
  std::mutex record_mutex_;
};

// Installs a device as the global printerDevice for the length of a scope
// and puts the previous one back.
class ScopedPrinterDevice {
 public:
  explicit ScopedPrinterDevice(PrinterDevice* device);
  ~ScopedPrinterDevice();
  ScopedPrinterDevice(const ScopedPrinterDevice&) = delete;
  ScopedPrinterDevice& operator=(const ScopedPrinterDevice&) = delete;

 private:
  PrinterDevice* previous_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_PRINTER_RECORDING_PRINTER_DEVICE_H_
