// NonFiscal: the printer device of the thermal mechanism on the firmware's
// road. It prints nothing itself: each operation becomes print-engine
// messages (print_engine/executer_commands.h) posted to the engine's
// mailbox, which the engine task alone reads, executes and releases.
//
// Texts with control bytes run through the escape language with the
// interpreter given to Init, which calls this device back; one such text is
// scanned at a time in the device (a scan lock of its own: the scanner's
// action record and the channel are single), and a text printed from inside
// a scan (a cut with the cutter disabled) is scanned over a channel of its
// own so that the outer text goes on where it was. Status, keyboard,
// indicators and cash drawer go straight to the platform's device calls.
//
// Threads: any thread may print; `mutex` keeps the messages of one
// operation together in the mailbox; `Keyboardmutex` gives the keyboard to
// one thread from TakeKeyboardOwnership to ReleaseKeyboard. The
// interpreter, the channel and the mailbox are not owned and must outlive
// the device's use. Posting retries a full mailbox 20 times 50 ms apart
// (the sleep is injectable) and then drops the message with -28; without a
// mailbox every post drops its message with -9.
#ifndef VELQARA_PRINTER_NON_FISCAL_H_
#define VELQARA_PRINTER_NON_FISCAL_H_

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "printer/printer_device.h"

class CBufferInterface;
class NFInterpreter;

class NonFiscal : public PrinterDevice {
 public:
  static constexpr int GRAPHIC_WIDTH = 640;
  static constexpr int INTERNAL_STRING_SIZE = 1536;
  static constexpr int RULE_WIDTH = 640;
  static constexpr int RULE_HEIGHT = 6;
  static constexpr int RULE_START = 1;
  static constexpr int RULE_END = 4;
  static constexpr int kPostTries = 20;
  static constexpr unsigned kPostRetryMs = 50;
  static constexpr unsigned kWaitPollMs = 20;
  static constexpr int kMaxRawSize = 2048;
  static constexpr int kMaxLinesPerMessage = 24;
  static constexpr int kLineBytes = 80;

  // No mailbox, no mechanism; the cutter enabled.
  NonFiscal();
  ~NonFiscal() override;

  // Installs the device as printerDevice, keeps the mailbox's writing end,
  // the interpreter and the channel, opens the mechanism and posts the
  // default settings.
  void Init(int hMailbox, NFInterpreter* nfi, CBufferInterface* bi);
  // Posts one message (priority 0): 0; -9 without a mailbox, -28 when the
  // mailbox stays full; a message not posted is released here.
  int Write2MBox(void* buffer, int priority);
  bool isCutterEnabled() const { return cutterEnabled; }
  void setCutterEnabled(bool enabled) { cutterEnabled = enabled; }
  // Test seam: the sleep between posting tries and status polls (the
  // platform's Sleep by default; null restores it).
  void SetSleep(void (*sleep)(unsigned ms));

  // PrinterDevice.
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
  int GetGraphicWidth() override { return GRAPHIC_WIDTH; }
  PrinterStatus GetStatus() override;
  int PrintGraphic8(const uint8_t* data, uint32_t count) override;
  int PrintGraphic24(const uint8_t* data, uint32_t count) override;
  void SetLinesTrigger(int lines, const char* msg, int msg_size) override;
  void WaitPrinting() override;
  int TakeKeyboardOwnership() override;
  int ReleaseKeyboard() override;
  int ReadKey(int key) override;
  int GetKey() override;
  int SetKeyboardBeepTime(int BeepTime) override;
  void SetLedDownloadState() override;
  void ClearLedDownloadState() override;
  void SetLedCmbdState() override;
  void ClearLedCmbdState() override;
  BOOL CanPrint() override;
  BOOL OpenCashDrawer(uint32_t drawer_num, uint32_t drawer_open_time) override;
  void SetPrinterPriority(int priority) override;
  void HorizontalTab() override;
  void SetDefaultValues() override;
  int PrintCharacter(char c) override;
  int PrintString(const char* s, int size) override;
  void SetMaxLines(int n) override;
  EPrinterType GetPrinterType() override { return NON_FISCAL_PRN; }
  // Nothing: the print engine counts for its trigger the lines it feeds
  // alone.
  void PassOverText(const char*, int) override {}

  // The device's own operations.
  void LineFeed(unsigned n);
  void SetCharAttribute(unsigned attr, unsigned value);
  void SetCharMultipleWidth(unsigned w);
  void SetAlignment(unsigned a);
  // At most 24 rows of 80 bytes: the post's result, -22 for more, -12.
  int PrintMultipleLines(const uint8_t* lines, int count, int width);
  void SetSpaceLines(int n);
  void SetMargin(unsigned margin, unsigned value, unsigned command);

 private:
  // Allocates, fills and posts one message: the post's result, or -12 when
  // it cannot be allocated. The caller holds `mutex`.
  int Post(uint32_t cmd, uint32_t p0 = 0, uint32_t p1 = 0, uint32_t p2 = 0,
           const void* data = nullptr, uint32_t size = 0);
  int Send(uint32_t cmd, uint32_t p0 = 0, uint32_t p1 = 0, uint32_t p2 = 0,
           const void* data = nullptr, uint32_t size = 0);
  void Scan(const char* s, int size);

  int m_MailBoxHandler;
  int m_Mechanism;
  CBufferInterface* m_Comm;
  NFInterpreter* m_NFI;
  std::mutex mutex;
  std::mutex Keyboardmutex;
  std::atomic<std::thread::id> keyboard_owner_;
  std::recursive_mutex scan_mutex_;
  int scan_depth_;
  bool cutterEnabled;
  void (*sleep_)(unsigned ms);
};

#endif  // VELQARA_PRINTER_NON_FISCAL_H_
