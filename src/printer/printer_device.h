// PrinterDevice: the abstract printer through which every document, report
// and notice is printed.
//
// A command's Print() never writes bytes itself: it calls the operations of
// the device it holds, which Command::Init copies from the process-wide
// pointer `printerDevice`. The installed device decides what printing means
// (nothing, a text file, a captured text, a reply stream, the thermal
// printer).
//
// The order of the virtual operations below is the order every device
// fills; keep it. Text lines are 48 columns (a few condensed lines 63 or
// 64). Print() takes a printf format: callers pass literal formats and give
// stored or received texts as "%s" arguments, never as the format.
//
// PrinterDevice holds no data; devices are not copyable. `printerDevice`
// (CurrentPrinterDevice) does not own the device it points to: the road that installs a device
// keeps it alive until its last command has been destroyed, and resets the
// pointer when it ends.
#ifndef VELQARA_PRINTER_PRINTER_DEVICE_H_
#define VELQARA_PRINTER_PRINTER_DEVICE_H_

#include <stdarg.h>
#include <stdint.h>

#include "foundation/rtc_time.h"  // BOOL

class Bitmap;

// The printer's status record, returned by value by GetStatus().
struct PrinterStatusStruct {
  BOOL coverOpen;
  BOOL paperPresent;
  BOOL paperNearEnd;
  BOOL cutterError;
  BOOL headOverheat;
  BOOL headLowVoltage;
  BOOL drawerState;
};
typedef PrinterStatusStruct PrinterStatus;

class PrinterDevice {
 public:
  enum EPrinterType : int32_t {
    TEXT_PRN = 0,        // GetTextPrinterDevice
    NON_FISCAL_PRN = 1,  // NonFiscal, the thermal printer
    FILL_REPLY_PRN = 2,  // FillReplyPrinterDevice
    NULL_PRN = 3,        // NullPrinterDevice
    CONSOLE_PRN = 4,     // TextConsole
    FILE_PRN = 5,        // FilePrinterDevice
  };

  enum EBarcodeType : int32_t {
    BC_UPCA = 0,
    BC_UPCE = 1,
    BC_EAN13 = 2,
    BC_EAN8 = 3,
    BC_CODE39 = 4,
    BC_ITF = 5,
    BC_CODABAR = 6,
    BC_CODE93 = 7,
    BC_CODE128 = 8,
    BC_PDF417 = 9,
    BC_ISBN = 10,
    BC_MSI = 11,
    BC_PLESSEY = 12,
    BC_QRCODE = 13,
  };

  enum EFontType : int32_t {
    FONT_DEFAULT = 0,
    FONT_NORMAL = 1,
    FONT_CONDENSED = 2,
    FONT_UNKNOWN = 3,  // leaves the setting unchanged
  };

  enum EHRIPosition : int32_t {
    HRI_POSITION_DEFAULT = 0,
    HRI_POSITION_TOP = 1,
    HRI_POSITION_BOTTOM = 2,
    HRI_POSITION_BOTH = 3,
    HRI_POSITION_NONE = 4,
    HRI_POSITION_UNKNOWN = 5,  // leaves the setting unchanged
  };

  enum EPaperCutType : int32_t {
    PARTIAL_PAPER_CUT = 0,
    FULL_PAPER_CUT = 1,
    PAPER_CUT_DISABLED = 2,
  };

  enum EAlignment : int32_t {
    LEFT_ALIGN = 0,
    CENTER_ALIGN = 1,
    RIGHT_ALIGN = 2,
  };

  // The device's code pages; the print engine numbers its own differently.
  enum ECodepage : int32_t {
    WINDOWS1252 = 0,
    CP437 = 1,
    CP850 = 2,
    CP858 = 3,
    CP860 = 4,
    CP866 = 5,
    UTF8 = 6,
  };

  static constexpr EHRIPosition DEFAULT_HRI_POSITION = HRI_POSITION_TOP;
  static constexpr EFontType DEFAULT_HRI_FONT = FONT_NORMAL;
  static constexpr EFontType DEFAULT_FONT_TYPE = FONT_NORMAL;
  static constexpr EAlignment DEFAULT_ALIGNMENT = LEFT_ALIGN;
  static constexpr ECodepage DEFAULT_CODEPAGE = WINDOWS1252;
  static constexpr int DEFAULT_GRAPHIC_WIDTH = 640;

  PrinterDevice() {}
  virtual ~PrinterDevice() {}
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  // A full-width rule followed by a line end.
  virtual void HorizontalRule() = 0;
  // n line ends; n of 0 or less does nothing.
  virtual void NewLine(int n) = 0;
  // Formats one text and prints it: 0 for a null or empty format, -1 when
  // the formatted text does not fit the device's internal string, else the
  // printed length.
  virtual int Print(const char* fmt, ...)
      __attribute__((format(printf, 2, 3))) = 0;
  virtual void ExpandedOn() = 0;
  virtual void ExpandedOff() = 0;
  virtual void CondensedOn() = 0;
  virtual void CondensedOff() = 0;
  virtual void SuperScriptOn() = 0;
  virtual void SuperScriptOff() = 0;
  virtual void BoldOn() = 0;
  virtual void BoldOff() = 0;
  virtual void ItalicOn() = 0;
  virtual void ItalicOff() = 0;
  virtual void UnderlineOn() = 0;
  virtual void UnderlineOff() = 0;
  // Alignment of the following text.
  virtual void LeftAlign() = 0;
  virtual void CenterAlign() = 0;
  virtual void RightAlign() = 0;
  // A barcode of `size` data bytes; `extra` is an option word of BC_PDF417
  // and BC_QRCODE, 0 for the others.
  virtual int PrintBarcode(EBarcodeType type, const char* data, int size,
                           uint32_t extra) = 0;
  // -1 leaves a dimension unchanged.
  virtual void SetBarcodeSize(int height, int width) = 0;
  // FONT_UNKNOWN and HRI_POSITION_UNKNOWN leave a setting unchanged.
  virtual void SetBarcodeFont(EFontType type, EHRIPosition position) = 0;
  // -1 leaves a margin unchanged.
  virtual void SetBarcodeMargin(int left, int right) = 0;
  // Bytes sent to the printer as they stand.
  virtual int PrintRaw(const char* data, int data_size) = 0;
  virtual int PrintBitmap(Bitmap* bitmap) = 0;
  // Callers pass the configured pull-back value as `option` for
  // FULL_PAPER_CUT and 5 otherwise.
  virtual int PaperCut(EPaperCutType type, int option) = 0;
  virtual void SetCodepage(ECodepage cp) = 0;
  // Printable width in dots for graphics; 0 where the device has none.
  virtual int GetGraphicWidth() = 0;
  virtual PrinterStatus GetStatus() = 0;
  // Column graphics 8 dots high (a byte a column) and 24 dots high (three
  // bytes a column).
  virtual int PrintGraphic8(const uint8_t* data, uint32_t count) = 0;
  virtual int PrintGraphic24(const uint8_t* data, uint32_t count) = 0;
  // After every `lines` printed lines the message is printed; 0 switches it
  // off.
  virtual void SetLinesTrigger(int lines, const char* msg, int msg_size) = 0;
  // Returns when everything sent so far has been printed.
  virtual void WaitPrinting() = 0;
  // Keyboard: Take answers negative when the keys are busy; GetKey negative
  // when no key was pressed.
  virtual int TakeKeyboardOwnership() = 0;
  virtual int ReleaseKeyboard() = 0;
  virtual int ReadKey(int key) = 0;
  virtual int GetKey() = 0;
  virtual int SetKeyboardBeepTime(int BeepTime) = 0;
  virtual void SetLedDownloadState() = 0;
  virtual void ClearLedDownloadState() = 0;
  virtual void SetLedCmbdState() = 0;
  virtual void ClearLedCmbdState() = 0;
  // Whether a document can be printed now.
  virtual BOOL CanPrint() = 0;
  virtual BOOL OpenCashDrawer(uint32_t drawer_num,
                              uint32_t drawer_open_time) = 0;
  virtual void SetPrinterPriority(int priority) = 0;
  // Next tab stop.
  virtual void HorizontalTab() = 0;
  virtual void SetDefaultValues() = 0;
  virtual int PrintCharacter(char c) = 0;
  // A stored text of `size` bytes that may carry print-formatting escape
  // codes.
  virtual int PrintString(const char* s, int size) = 0;
  // The most lines the following text may take.
  virtual void SetMaxLines(int n) = 0;
  virtual EPrinterType GetPrinterType() = 0;
  // `size` bytes of text that a print resumed after a power failure leaves
  // out, whole lines on paper already: nothing is printed, and a device
  // that lays its lines out counts them on its lines trigger
  // (SetLinesTrigger) as printed ones, so that the message falls where it
  // fell before the failure. The text files and replies, which no resumed
  // print reaches, and the thermal printer, whose engine counts only the
  // lines it feeds, ignore it.
  virtual void PassOverText(const char* s, int size) = 0;

  // Prints `str` n times (a negative n counts as 0) and returns the sum of
  // the positive results. Layouts pad and draw rules with it. `str` is
  // printed as a text, never read as a format.
  int PrintRepeat(const char* str, int n);

  // Sleeps in steps of 100 ms until `printerDevice` is set. Firmware threads
  // only.
  static void waitPrinterDevice();

 protected:
  // The formatting shared by the devices' Print(): formats into `buf` of
  // `size` bytes. Returns 0 for a null or empty format (buf emptied), -1
  // when the text does not fit (buf emptied), else the text's length.
  static int FormatText(char* buf, int size, const char* fmt, va_list args);
};

// The status of a device without a mechanism: cover closed, paper present,
// no fault, and the given drawer flag.
PrinterStatus ReadyPrinterStatus(BOOL drawerState);

// The current device, `printerDevice`: null until a road installs one. Not
// owned. Any thread may read it: the load has acquire order, so a device
// published by SetCurrentPrinterDevice (release order) is seen whole. The
// device may be replaced or reset between two reads: a caller reads it
// once and uses that pointer.
PrinterDevice* CurrentPrinterDevice();
// Publishes `device` (null: none) and returns the device it replaces.
PrinterDevice* SetCurrentPrinterDevice(PrinterDevice* device);

#endif  // VELQARA_PRINTER_PRINTER_DEVICE_H_
