// NFInterpreter: turns the commands of the print-formatting escape
// language into calls of a printer device.
//
// The scanner (printer/esc_velq.h) calls SimpleCommand for every byte that
// forms no command and one operation per accepted command; every device call
// goes to m_Prn. The interpreter keeps the little state that outlives one
// command: whether expanded printing ends at the next line feed (carried
// from one text to the next), whether a carriage return feeds a line
// (m_AutoCR, false from construction; no command of the language changes
// it) and the command set in force (always ESC_VELQ).
//
// The device that runs the scanner points m_Prn, m_Comm and the scanner
// handles at itself before every text. Neither is owned. One scanner at a
// time; no locks.
#ifndef VELQARA_PRINTER_NF_INTERPRETER_H_
#define VELQARA_PRINTER_NF_INTERPRETER_H_

#include <stdint.h>

#include "foundation/rtc_time.h"  // BOOL
#include "printer/printer_device.h"

class CSerialInterface;

class NFInterpreter {
 public:
  enum ECommandSet {
    ESC_END = 0,
    ESC_VELQ = 2,  // the native set
    ESC_POS = 3,
    ESC_NONE = 256,
  };

  enum FONT_SIZE {
    FONT_09X24 = 0,
    FONT_12X24 = 1,
    FONT_SOB = 2,
  };

  // Attribute bits of SetCharAttribute.
  static constexpr unsigned ATTR_BOLD = 0x01;
  static constexpr unsigned ATTR_ITALIC = 0x02;
  static constexpr unsigned ATTR_SUPERSCRIPT = 0x04;
  static constexpr unsigned ATTR_SUBSCRIPT = 0x08;
  static constexpr unsigned ATTR_UNDERLINE = 0x10;
  static constexpr unsigned ATTR_CONDENSED = 0x40;

  // Raster band of PrintRasterBitmap: 192 lines of 640 dots.
  static constexpr int kRasterLineBytes = 80;
  static constexpr int kRasterBandLines = 192;
  static constexpr int kRasterMaxRows = 2303;

  // m_Prn is the current global printerDevice, the command set ESC_VELQ,
  // every other field zero, false or null (m_ttyHandle -1).
  NFInterpreter();
  ~NFInterpreter() {}
  NFInterpreter(const NFInterpreter&) = delete;
  NFInterpreter& operator=(const NFInterpreter&) = delete;

  // Sets the device and the channel; clears macro recording and the
  // paper-near-end setting.
  void Init(PrinterDevice* prn, CSerialInterface* comm);
  // Native command set, EscVelqInput as the raster reader, the native
  // scanner instance, then InitializePrinter().
  void Configure(int);
  // Configure, then the PDF417 defaults.
  void SetDefaults();

  // Operations the escape language reaches.
  int SimpleCommand(unsigned c);
  int PrintCharacter(unsigned c);
  int LineFeed(unsigned n);
  int FeedOneLine();
  int CarriageReturn();
  int HorizontalTab();
  int EnableOnLineExpandedMode();
  int DisableOneLineExpandedPrint();
  int EnableCondensedMode();
  int DisableCondensedMode();
  int SetAlignment(unsigned n);
  int SetCharAttribute(unsigned attr, bool on, bool lineStart);
  int SelectPrintMode(unsigned n);
  unsigned SetCodepage(unsigned cp, unsigned force_command_set);
  int SetBarcodeHeight(unsigned n);
  int SetBarcodeWidth(unsigned n);
  int Set_HRI_Position(unsigned n);
  int Set_HRI_Font(unsigned n);
  // For BC_PDF417 and BC_QRCODE the first four bytes are the option word
  // (big-endian) and the data starts 6 bytes further.
  int PrintBarcode(PrinterDevice::EBarcodeType type, const uint8_t* data,
                   uint16_t len);
  int SetBarcodeLeftMargin(unsigned n);

  // Operations for callers that use the interpreter directly.
  int TurnEmphasizedMode(unsigned n);
  int TurnDoubleStrikeMode(unsigned n);
  int TurnUnderlinedMode(unsigned n);
  int PaperCut(unsigned type);
  int InitializePrinter();
  int PrintGraphic24(const uint8_t* data, unsigned count);
  int PrintGraphic8(const uint8_t* data, unsigned count);
  int EnableAutomaticLineFeed(unsigned n);
  int HorizontalSkipping(unsigned n);
  int SetPartialCutTime(unsigned n);
  int SetFont(FONT_SIZE f);
  int SetHorizontalAndVerticalMotionUnits(unsigned x, unsigned y);
  int WaitPrinting();
  int SetMotorDirection(unsigned d);
  bool CheckErrorCondition();
  int GenerateAtRealTime(unsigned m, unsigned t);
  // Reads a raster image (mode, xL, xH, yL, yH, rows) through m_Input and
  // prints it in bitmaps of up to 24 lines of 640 dots.
  int PrintRasterBitmap(void* yyscanner);

  // Operations that do nothing.
  int NoCommand(...) { return 0; }
  int ClearBuffer(...) { return 0; }
  int CancelLastChar(...) { return 0; }
  int CancelLastLine(...) { return 0; }
  int EndBuffer(...) { return 0; }
  int PrinterStatusEnquiry(...) { return 0; }
  int FeedOnePage(...) { return 0; }
  int SetSideSpacing(...) { return 0; }
  int SetAbsolutePrintPosition(...) { return 0; }
  int SelectBitImageMode(...) { return 0; }
  int SetLineSpacing(...) { return 0; }
  int SetHorizontalTabMarks(...) { return 0; }
  int PrintAndFeedPaper(...) { return 0; }
  int SelectCharacterFont(...) { return 0; }
  int SelectAnInternationalCharacterSet(...) { return 0; }
  int Turn90ClockwiseRotationMode(...) { return 0; }
  int SelectPaperSensorToStopPrinting(...) { return 0; }
  int EnableDisablePanelButtons(...) { return 0; }
  int PrintAndFeedNLines(...) { return 0; }
  int GeneratePulse(...) { return 0; }
  int SelectCharacterCodeTable(...) { return 0; }
  int TurnUpsideDownPrintMode(...) { return 0; }
  int SelectACharacterSize(...) { return 0; }
  int ExecuteTestPrint(...) { return 0; }
  int EnableDisableRealTimeCommand(...) { return 0; }
  int TransmitCommunicationsForSerialInterface(...) { return 0; }
  int TransmitNVGraphicsMemoryCapacityFN0_48(...) { return 0; }
  int PrintGraphicsDataInThePrintBufferFN2_50(...) { return 0; }
  int TransmitTheRemainingCapacityOfNVGraphicsMemoryFN3_51(...) { return 0; }
  int TransmitTheRemainingCapacityOfDownloadedGraphicsMemoryFN4_52(...) { return 0; }
  int TransmitKeyCodeListForDefinedNVGraphicsFN64(...) { return 0; }
  int DeleteAllNVGraphicsDataFN65(...) { return 0; }
  int DeleteSpecifiedNVGraphicsDataFN66(...) { return 0; }
  int DefineARasterNVGraphicsDataFN67(...) { return 0; }
  int PrintSpecifiedNVGraphicsDataFN69(...) { return 0; }
  int TransmitKeyCodeListForDefinedDownloadedGraphicsFN80(...) { return 0; }
  int DeleteAllDownloadedGraphicsDataFN81(...) { return 0; }
  int DeleteSpecifiedDownloadedGraphicsDataFN82(...) { return 0; }
  int DefineARasterGraphicsDataFN83(...) { return 0; }
  int PrintSpecifiedDownloadedGraphicsDataFN85(...) { return 0; }
  int DefineARasterGraphicsDataFN112(...) { return 0; }
  int SaveSettingFromWorkAreaToStorageArea(...) { return 0; }
  int RetrieveSettingFromStorageAreaToWorkArea(...) { return 0; }
  int SelectSettingToLoadedFromStorageToWorkAfterInitialization(...) { return 0; }
  int PDF417SetNumberOfColumnsInTheDataRegion(...) { return 0; }
  int PDF417SetNumberOfRows(...) { return 0; }
  int PDF417SetTheWidthOfTheModule(...) { return 0; }
  int PDF417SetTheHeightOfTheModule(...) { return 0; }
  int PDF417SetTheErrorCorrectionLevel(...) { return 0; }
  int PDF417_Ratio2Level(...) { return 0; }
  int PDF417StoreDataInTheSymbolStorageArea(...) { return 0; }
  int PDF417PrintSymbolDataInTheSymbolStorageArea(...) { return 0; }
  int PDF417TransmitTheSizeInformationOfTheSymbolDataInTheSymbol(...) { return 0; }
  int DefineDownloadedBitImage(...) { return 0; }
  int StartEndMacroDefinition(...) { return 0; }
  int TransmitPrinterID(...) { return 0; }
  int SetPrintingAreaWidth(...) { return 0; }
  int AbortMacro(...) { return 0; }
  int ExecuteMacro(...) { return 0; }
  int EnableDisableAutomaticStatusBack(...) { return 0; }
  int TurnSmoothMode(...) { return 0; }
  int SelectFontForHRICharacters(...) { return 0; }
  int TransmitStatus(...) { return 0; }
  int SetPrintModeForKanjiCharacters(...) { return 0; }
  int SelectKanjiCharacterMode(...) { return 0; }
  int TurnUnderlinedModeForKanjiCharacters(...) { return 0; }
  int ExitKanjiMode(...) { return 0; }
  int SelectKanjiCharacterCodeSystem(...) { return 0; }
  int SetLeftRightSideKanjiCharacterSpacing(...) { return 0; }
  int TurnQuadrupleSizeModeForKanjiCharacters(...) { return 0; }
  int EnterKanjiMode(...) { return 0; }
  int FeedAndPartialPaperCut(...) { return 0; }
  int SetPrinterPriority(...) { return 0; }
  int GetPrinterLog(...) { return 0; }
  int ClearPrinterLog(...) { return 0; }
  int LoadDefaultUserConfiguration(...) { return 0; }
  int SelectVelqPosMode(...) { return 0; }
  int SetSpaceLines(...) { return 0; }
  int FineLineFeed(...) { return 0; }
  int PaperFeed375(...) { return 0; }
  int SetAbsoluteColumnPosition(...) { return 0; }
  int SetRelativeColumnPosition(...) { return 0; }
  int Define_NV_Bitmap(...) { return 0; }
  int Print_NV_Bitmap(...) { return 0; }
  int Define_DL_Bitmap(...) { return 0; }
  int Print_DL_Bitmap(...) { return 0; }
  int TempCommandSet(...) { return 0; }
  int TempCommandRestore(...) { return 0; }
  int CheckExtended(...) { return 0; }
  int PrinterReset(...) { return 0; }
  int PrinterExtendedStatusEnquiry(...) { return 0; }
  int SelectDrawerSensor(...) { return 0; }
  int ActivateDrawer(...) { return 0; }
  int EnableDisablePanelKeys(...) { return 0; }
  int EnableDumpMode(...) { return 0; }
  int ActivateBuzzer(...) { return 0; }
  int SetMargin(...) { return 0; }
  int SetLogicalLeftMarginAndAdjust(...) { return 0; }
  int SetLineAttribute(...) { return 0; }
  int SetPaperWidth(...) { return 0; }
  int SetPNES(...) { return 0; }
  int SetPrinterLanguage(...) { return 0; }
  int GetPrinterInformation(...) { return 0; }
  int SetPrinterSerialNumber(...) { return 0; }
  int SetProductReleaseDate(...) { return 0; }
  int SetPageSizeInLines(...) { return 0; }
  int SetPageSizeInMillimeters(...) { return 0; }
  int PrintUserConfiguration(...) { return 0; }
  int RealTimeTransmission(...) { return 0; }
  int RealTimeRequestToPrinter(...) { return 0; }
  int ExecutePowerOffSequence(...) { return 0; }
  int PrintSupportedUnicodeCharacter(...) { return 0; }
  int PrintASpecificUnicodeCharacterSet(...) { return 0; }
  int SetInterfaceData(...) { return 0; }
  int SetSaveCodepage(...) { return 0; }
  int FileTransfer(...) { return 0; }
  int SetPosIdeogramMode(...) { return 0; }
  int GetPrinterState(...) { return 0; }
  int SaveGraphicsX(...) { return 0; }
  int StreamSaveGraphicsX(...) { return 0; }
  int PneSensorCtrl(...) { return 0; }
  int GetCodePage(...) { return 0; }
  int SetCharMultipleWidth(...) { return 0; }
  int SetLineMultipleWidth(...) { return 0; }
  int SetCharMultipleHeight(...) { return 0; }
  int SetLineMultipleHeight(...) { return 0; }
  int SetGateway(...) { return 0; }
  int Set_DHCP_Usage(...) { return 0; }
  int Set_IP_Subnet(...) { return 0; }
  int ActivateBuzzerOnCut(...) { return 0; }
  int SetWifiSettings(...) { return 0; }
  int SetSnmpSettings(...) { return 0; }
  int TransmitPeripheralDeviceStatus(...) { return 0; }
  int TransmitPaperSensorStatus(...) { return 0; }
  int Write2MBox(...) { return 0; }

  void* yyscanner;
  void* yyscanner_velq;
  void* yyscanner_pos;
  int mbox;
  CSerialInterface* m_Comm;
  PrinterDevice* m_Prn;
  int m_CommandSet;
  int m_TempCommandSet;
  bool m_AutoCR;
  int m_Mechanism;
  bool m_PnesSet;
  int m_Sensor;
  int m_Alignment;
  int m_PartialCutTime;
  int m_Codepage;
  float m_HorizontalMotionUnit;
  float m_VerticalMotionUnit;
  uint16_t m_SpaceLines;
  bool m_EnableGeneratePulseInRealTime;
  bool m_EnableExecutePowerOffSequence;
  int (*m_Input)(void* yyscanner);
  int m_Font;
  int m_ttyHandle;
  BOOL m_OverflowWarning;
  int m_PosPrinterModel;
  int m_JisMode;
  bool m_MacroRecording;
  bool m_OneLineExpanded;
  int m_BarcodeHeight;
  int m_BarcodeWidth;
  char* m_PDF417_storage_area;
  int m_PDF417_columns;
  int m_PDF417_row_height;
  int m_PDF417_pitch_width;
  bool m_PDF417_ecc_ratio;
  int m_PDF417_ecc_value;
  int m_PDF417_bmp_cols;
  int m_PDF417_bmp_rows;
  int m_PDF417_printable;
  bool m_PDF417_changed;

 private:
  void PrintRasterBand(uint8_t* band, int lines);
};

#endif  // VELQARA_PRINTER_NF_INTERPRETER_H_
