/*
 * Carries out escape-language operations on the device in m_Prn, mapping command arguments to its
 * settings and handing it text, barcodes and bitmaps. Single bytes enter through SimpleCommand,
 * which sends control codes to their handlers and printable bytes to PrintCharacter. Configure has
 * to run before a raster image can be read, because it stores the byte reader in m_Input.
 * PrintRasterBitmap then pulls rows through that reader into a heap band, and PrintRasterBand cuts
 * the band into bitmaps for the device.
 */
#include "printer/nf_interpreter.h"

#include <stdlib.h>
#include <string.h>

#include "platform/devices/hardware.h"
#include "printer/bitmap.h"
#include "printer/esc_velq.h"

NFInterpreter::NFInterpreter()
    : yyscanner(nullptr),
      yyscanner_velq(nullptr),
      yyscanner_pos(nullptr),
      mbox(0),
      m_Comm(nullptr),
      m_Prn(CurrentPrinterDevice()),
      m_CommandSet(ESC_VELQ),
      m_TempCommandSet(0),
      m_AutoCR(false),
      m_Mechanism(0),
      m_PnesSet(false),
      m_Sensor(0),
      m_Alignment(0),
      m_PartialCutTime(0),
      m_Codepage(0),
      m_HorizontalMotionUnit(0),
      m_VerticalMotionUnit(0),
      m_SpaceLines(0),
      m_EnableGeneratePulseInRealTime(false),
      m_EnableExecutePowerOffSequence(false),
      m_Input(nullptr),
      m_Font(0),
      m_ttyHandle(-1),
      m_OverflowWarning(0),
      m_PosPrinterModel(0),
      m_JisMode(0),
      m_MacroRecording(false),
      m_OneLineExpanded(false),
      m_BarcodeHeight(0),
      m_BarcodeWidth(0),
      m_PDF417_storage_area(nullptr),
      m_PDF417_columns(0),
      m_PDF417_row_height(3),
      m_PDF417_pitch_width(3),
      m_PDF417_ecc_ratio(true),
      m_PDF417_ecc_value(1),
      m_PDF417_bmp_cols(0),
      m_PDF417_bmp_rows(0),
      m_PDF417_printable(0),
      m_PDF417_changed(false) {}

// Binds pointers and clears two flags without sending anything to the device; its settings are
// reset by Configure. m_OneLineExpanded is left as it was.
void NFInterpreter::Init(PrinterDevice* prn, CSerialInterface* comm) {
  m_Prn = prn;
  m_Comm = comm;
  m_MacroRecording = false;
  m_PnesSet = false;
}

// Ignores its argument. yyscanner_velq has to be set beforehand, since its current value is copied
// here, and m_Prn must point to a device because InitializePrinter calls it.
void NFInterpreter::Configure(int) {
  EnableDisableAutomaticStatusBack(0);
  m_CommandSet = ESC_VELQ;
  m_Input = EscVelqInput;
  yyscanner = yyscanner_velq;
  InitializePrinter();
}

void NFInterpreter::SetDefaults() {
  Configure(m_TempCommandSet);
  if (m_PDF417_storage_area != nullptr) m_PDF417_storage_area[0] = '\0';
  m_PDF417_ecc_ratio = true;
  m_PDF417_ecc_value = 1;
  m_PDF417_row_height = 3;
  m_PDF417_pitch_width = 3;
  m_PDF417_columns = 0;
  m_PDF417_bmp_cols = 0;
  m_PDF417_bmp_rows = 0;
  m_PDF417_changed = false;
}

int NFInterpreter::SimpleCommand(unsigned c) {
  switch (c) {
    case 0x02: return ClearBuffer();
    case 0x03: return EndBuffer();
    case 0x05: return PrinterStatusEnquiry();
    case 0x09: return HorizontalTab();
    case 0x0A: return LineFeed(1);
    case 0x0C: return FeedOnePage();
    case 0x0D: return CarriageReturn();
    case 0x0E: return EnableOnLineExpandedMode();
    case 0x0F: return EnableCondensedMode();
    case 0x12: return DisableCondensedMode();
    case 0x14: return DisableOneLineExpandedPrint();
    case 0x18: return CancelLastLine();
    case 0x7F: return CancelLastChar();
    default: break;
  }
  // Control codes without a case are dropped here, so 0x07 prints nothing while 0x41 goes on to
  // the device. 0x7F needs its own case because it would pass this test.
  if (c < 0x20) return NoCommand(c);
  return PrintCharacter(c);
}

int NFInterpreter::PrintCharacter(unsigned c) {
  return m_Prn->PrintCharacter(static_cast<char>(c));
}

int NFInterpreter::LineFeed(unsigned n) {
  m_Prn->NewLine(static_cast<int>(n));
  // Runs after NewLine, so the line being ended keeps its double width and the next one starts
  // normal. A feed of 0 lines ends the mode too.
  if (m_OneLineExpanded) {
    m_Prn->ExpandedOff();
    m_OneLineExpanded = false;
  }
  return 0;
}

int NFInterpreter::FeedOneLine() { return LineFeed(1); }

int NFInterpreter::CarriageReturn() {
  // With m_AutoCR false the byte does nothing, so a CR LF pair feeds one line; with it true the
  // pair feeds two.
  if (m_AutoCR) LineFeed(1);
  return 0;
}

int NFInterpreter::HorizontalTab() {
  m_Prn->HorizontalTab();
  return 0;
}

int NFInterpreter::EnableOnLineExpandedMode() {
  m_Prn->ExpandedOn();
  m_OneLineExpanded = true;
  return 0;
}

int NFInterpreter::DisableOneLineExpandedPrint() {
  m_Prn->ExpandedOff();
  m_OneLineExpanded = false;
  return 0;
}

int NFInterpreter::EnableCondensedMode() {
  m_Prn->CondensedOn();
  return 0;
}

int NFInterpreter::DisableCondensedMode() {
  m_Prn->CondensedOff();
  return 0;
}

// Takes the number as a binary value or as an ASCII digit: 0x01 and 0x31 both centre. Values
// outside the two tests, 0x30 or 7 for example, align left.
int NFInterpreter::SetAlignment(unsigned n) {
  if (n == 0x01 || n == 0x31) {
    m_Prn->CenterAlign();
  } else if (n == 0x02 || n == 0x32) {
    m_Prn->RightAlign();
  } else {
    m_Prn->LeftAlign();
  }
  return 0;
}

// The bits are independent, so one call can switch several styles: attr 0x11 with `on` true calls
// BoldOn and then UnderlineOn. Styles whose bit is clear stay unchanged.
int NFInterpreter::SetCharAttribute(unsigned attr, bool on, bool) {
  if (attr & ATTR_BOLD) on ? m_Prn->BoldOn() : m_Prn->BoldOff();
  if (attr & ATTR_ITALIC) on ? m_Prn->ItalicOn() : m_Prn->ItalicOff();
  if (attr & ATTR_SUPERSCRIPT) {
    on ? m_Prn->SuperScriptOn() : m_Prn->SuperScriptOff();
  }
  if (attr & ATTR_UNDERLINE) on ? m_Prn->UnderlineOn() : m_Prn->UnderlineOff();
  if (attr & ATTR_CONDENSED) on ? m_Prn->CondensedOn() : m_Prn->CondensedOff();
  return 0;
}

// Sets three styles at once, and a clear bit switches its style off: 0x28 gives bold and expanded
// without underline. m_OneLineExpanded is not touched, so while that flag is clear, expanded width
// chosen here outlasts line feeds.
int NFInterpreter::SelectPrintMode(unsigned n) {
  (n & 0x08) ? m_Prn->BoldOn() : m_Prn->BoldOff();
  (n & 0x20) ? m_Prn->ExpandedOn() : m_Prn->ExpandedOff();
  (n & 0x80) ? m_Prn->UnderlineOn() : m_Prn->UnderlineOff();
  return 0;
}

// Returns `cp` as given, even when an unlisted number such as 0x07 selected WINDOWS1252, so the
// result does not show which page was applied.
unsigned NFInterpreter::SetCodepage(unsigned cp, unsigned) {
  PrinterDevice::ECodepage page;
  switch (cp) {
    case 0x02: case 0x32: page = PrinterDevice::CP850; break;
    case 0x03: case 0x33: page = PrinterDevice::CP437; break;
    case 0x04: case 0x34: page = PrinterDevice::CP860; break;
    case 0x05: case 0x35: page = PrinterDevice::CP858; break;
    case 0x06: case 0x36: page = PrinterDevice::CP866; break;
    case 0x08: case 0x38: page = PrinterDevice::UTF8; break;
    default: page = PrinterDevice::WINDOWS1252; break;
  }
  m_Prn->SetCodepage(page);
  return cp;
}

int NFInterpreter::SetBarcodeHeight(unsigned n) {
  // A dimension of -1 tells the device to leave that one unchanged; SetBarcodeWidth uses the same
  // convention.
  m_Prn->SetBarcodeSize(static_cast<int>(n), -1);
  return 0;
}

int NFInterpreter::SetBarcodeWidth(unsigned n) {
  m_Prn->SetBarcodeSize(-1, static_cast<int>(n));
  return 0;
}

int NFInterpreter::Set_HRI_Position(unsigned n) {
  PrinterDevice::EHRIPosition position = PrinterDevice::HRI_POSITION_NONE;
  if (n == 0x01 || n == 0x31) position = PrinterDevice::HRI_POSITION_TOP;
  if (n == 0x02 || n == 0x32) position = PrinterDevice::HRI_POSITION_BOTTOM;
  if (n == 0x03 || n == 0x33) position = PrinterDevice::HRI_POSITION_BOTH;
  // FONT_UNKNOWN keeps the current font, as HRI_POSITION_UNKNOWN keeps the position in
  // Set_HRI_Font, so the two commands do not undo each other.
  m_Prn->SetBarcodeFont(PrinterDevice::FONT_UNKNOWN, position);
  return 0;
}

int NFInterpreter::Set_HRI_Font(unsigned n) {
  m_Prn->SetBarcodeFont((n == 0x01 || n == 0x31) ? PrinterDevice::FONT_CONDENSED
                                                 : PrinterDevice::FONT_NORMAL,
                        PrinterDevice::HRI_POSITION_UNKNOWN);
  return 0;
}

int NFInterpreter::PrintBarcode(PrinterDevice::EBarcodeType type,
                                const uint8_t* data, uint16_t len) {
  uint32_t extra = 0;
  int length = len;
  if (type == PrinterDevice::BC_PDF417 || type == PrinterDevice::BC_QRCODE) {
    if (len < 6) return 0;  // no option bytes: nothing to print
    // Bytes 00 00 01 02 give 0x0102, or 258. The casts come before the shifts so that a first byte
    // of 0x80 or more does not shift into the sign bit of an int.
    extra = (static_cast<uint32_t>(data[0]) << 24) |
            (static_cast<uint32_t>(data[1]) << 16) |
            (static_cast<uint32_t>(data[2]) << 8) | data[3];
    // Bytes 4 and 5 are skipped unread. A `len` of exactly 6 leaves a length of 0 for the device.
    data += 6;
    length -= 6;
  }
  return m_Prn->PrintBarcode(type, reinterpret_cast<const char*>(data),
                             length, extra);
}

int NFInterpreter::SetBarcodeLeftMargin(unsigned n) {
  m_Prn->SetBarcodeMargin(static_cast<int>(n), -1);
  return 0;
}

int NFInterpreter::TurnEmphasizedMode(unsigned n) {
  (n & 1) ? m_Prn->BoldOn() : m_Prn->BoldOff();
  return 0;
}

// Double strike shares the bold style with emphasized mode, so switching either one off ends both.
int NFInterpreter::TurnDoubleStrikeMode(unsigned n) {
  return TurnEmphasizedMode(n);
}

int NFInterpreter::TurnUnderlinedMode(unsigned n) {
  // Folds ASCII digits onto numbers, 0x32 becoming 2. Results above 2 change nothing, and 1 and 2
  // give the same underline.
  if (n >= 0x30) n -= 0x30;
  if (n == 0) m_Prn->UnderlineOff();
  if (n == 1 || n == 2) m_Prn->UnderlineOn();
  return 0;
}

int NFInterpreter::PaperCut(unsigned type) {
  // Option 5 differs from the 1 that NonFiscal::PaperCut tests for, so a full cut made here is not
  // followed by pulling the paper back.
  return m_Prn->PaperCut(static_cast<PrinterDevice::EPaperCutType>(type), 5);
}

int NFInterpreter::InitializePrinter() {
  m_Prn->SetDefaultValues();
  return 0;
}

int NFInterpreter::PrintGraphic24(const uint8_t* data, unsigned count) {
  m_Prn->PrintGraphic24(data, count);
  return 0;
}

int NFInterpreter::PrintGraphic8(const uint8_t* data, unsigned count) {
  m_Prn->PrintGraphic8(data, count);
  return 0;
}

int NFInterpreter::EnableAutomaticLineFeed(unsigned n) {
  if (n == 0x00 || n == 0x30) m_AutoCR = false;
  if (n == 0x01 || n == 0x31) m_AutoCR = true;
  return 0;
}

int NFInterpreter::HorizontalSkipping(unsigned n) {
  // Limits the number of device calls one command can cause: n of 1000 prints 255 spaces.
  unsigned count = n < 255 ? n : 255;
  for (unsigned i = 0; i < count; ++i) m_Prn->Print(" ");
  return 0;
}

int NFInterpreter::SetPartialCutTime(unsigned n) {
  m_PartialCutTime = static_cast<int>(n);
  return 0;
}

int NFInterpreter::SetFont(FONT_SIZE f) {
  m_Font = f;
  f == FONT_09X24 ? m_Prn->CondensedOn() : m_Prn->CondensedOff();
  return 0;
}

int NFInterpreter::SetHorizontalAndVerticalMotionUnits(unsigned x,
                                                       unsigned y) {
  // Zero selects the default unit and also keeps the divisions below defined. With x 180 the
  // horizontal unit is 588/504, about 1.17; with y 360 the vertical one is 203/360, about 0.56.
  if (x == 0) x = 180;
  if (y == 0) y = 360;
  m_HorizontalMotionUnit = 180.0f / x * 588.0f / 504.0f;
  m_VerticalMotionUnit = 203.0f / y;
  return 0;
}

int NFInterpreter::WaitPrinting() {
  m_Prn->WaitPrinting();
  return 1;
}

int NFInterpreter::SetMotorDirection(unsigned d) {
  // Output already queued has to finish first, or the direction would change while earlier lines
  // are still printing.
  WaitPrinting();
  MechanismSetMotorDirection(m_Mechanism, static_cast<int>(d & 1));
  return 0;
}

// Paper near its end is not an error here, since printing can go on; missing paper is.
bool NFInterpreter::CheckErrorCondition() {
  PrinterStatus status = m_Prn->GetStatus();
  return status.coverOpen || status.cutterError || status.headLowVoltage ||
         status.headOverheat || !status.paperPresent;
}

int NFInterpreter::GenerateAtRealTime(unsigned m, unsigned t) {
  if (m_EnableGeneratePulseInRealTime && !CheckErrorCondition()) {
    ActivateDrawer((m & 1) ^ 1, (t < 8 ? t : 8) * 100);
  }
  return 0;
}

// Splits 50 lines into pieces of 24, 24 and 2, and prints nothing for 0. The caller refills or
// frees the band after the return, so the device must be done with the pixels by then.
void NFInterpreter::PrintRasterBand(uint8_t* band, int lines) {
  for (int first = 0; first < lines; first += 24) {
    int piece = lines - first < 24 ? lines - first : 24;
    Bitmap bitmap;
    bitmap.SetBitmap(kRasterLineBytes * 8, piece,
                     band + first * kRasterLineBytes);
    m_Prn->PrintBitmap(&bitmap);
  }
}

int NFInterpreter::PrintRasterBitmap(void* scanner) {
  if (m_Input == nullptr) return 0;
  uint8_t* band = nullptr;
  // Makes up to 31 tries with 100 ms after each failure, so a shortage of memory holds the caller
  // for about three seconds before the image is given up.
  for (int attempt = 0; attempt < 31 && band == nullptr; ++attempt) {
    band = static_cast<uint8_t*>(
        malloc(kRasterBandLines * kRasterLineBytes));
    if (band == nullptr) Sleep(100);
  }
  if (band == nullptr) return 0;

  // A byte past the end of the input reads as FF; the end also stops the
  // image, so that a text cut short cannot keep the loop reading.
  bool ended = false;
  auto next = [&]() -> int {
    int b = m_Input(scanner);
    if (b < 0) {
      ended = true;
      return 0xFF;
    }
    return b;
  };

  int mode = next();
  if (!((mode >= 0x00 && mode <= 0x03) || (mode >= 0x30 && mode <= 0x33))) {
    mode = 0;
  }
  bool double_width = (mode & 1) != 0;
  bool double_height = (mode & 2) != 0;
  // Separate statements fix the order of the reads, low byte first; inside one expression the two
  // calls could run in either order. Bytes 50 00 give x = 80, a row of 640 dots.
  int x = next();
  x += 256 * next();
  int y = next();
  y += 256 * next();
  if (ended || y > kRasterMaxRows || x == 0) {
    free(band);
    return 0;
  }

  // Pixels are written through `line` but copied out of `line_data`, so the code relies on the
  // bitmap drawing straight into this array. Clearing it once keeps the dots right of a narrow
  // image at 0.
  uint8_t line_data[kRasterLineBytes];
  memset(line_data, 0, sizeof(line_data));
  Bitmap line;
  line.SetBitmap(kRasterLineBytes * 8, 1, line_data);
  int w = 8 * x < 640 ? 8 * x : 640;
  int band_lines = 0;
  for (int row = 0; row < y && !ended; ++row) {
    for (int i = 0; i < w / 8; ++i) {
      line.PutPixelsX(8 * i, 0, static_cast<uint8_t>(next()));
    }
    if (ended) break;
    if (double_width) {
      // Works from right to left because pixel p lands on 2p and 2p + 1; the other way, p = 1
      // would overwrite pixel 2 before it was read. Only 320 source dots fit the 640-dot line.
      for (int p = (w < 320 ? w : 320) - 1; p >= 0; --p) {
        int c = line.GetPixel(p, 0);
        line.PutPixel(2 * p, 0, c);
        line.PutPixel(2 * p + 1, 0, c);
      }
    }
    for (int copy = 0; copy < (double_height ? 2 : 1); ++copy) {
      memcpy(band + band_lines * kRasterLineBytes, line_data,
             kRasterLineBytes);
      // Tested after each copy, so a doubled row cannot run past the band. 192 lines make eight
      // full pieces of 24.
      if (++band_lines == kRasterBandLines) {
        PrintRasterBand(band, band_lines);
        band_lines = 0;
      }
    }
    // Reads off the bytes beyond the printable width so that the next row starts at its own first
    // byte: with x = 100, 80 are used and 20 dropped.
    for (int i = w / 8; i < x && !ended; ++i) next();
  }
  PrintRasterBand(band, band_lines);
  free(band);
  return 0;
}
