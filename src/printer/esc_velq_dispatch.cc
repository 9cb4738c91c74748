// The escape language's action record, parameter checks and dispatch to the
// interpreter.
#include <string.h>

#include "foundation/code_rows.h"
#include "printer/esc_velq.h"
#include "printer/nf_interpreter.h"

namespace {

// One record serves every command, so a command must be finished before the next one asks for it.
// Several checks below read its count or bytes directly instead of through the reader, so they
// work only on a reader built over this record.
TEscVelqAction g_action;

// Reads the parameters of one command into the action record. A byte past
// the end of the text reads as FF and marks the reader `ended`.
class ParamReader {
 public:
  // The checks index m_Buffer from 0, so the record must arrive with m_Count at 0 and yyscanner
  // set, as EscVelqGetBuffer leaves it once the command code is filled in.
  explicit ParamReader(TEscVelqAction* action) : action_(action) {}

  // Tells a real FF in the text from the FF that stands for its end. Once set it stays set for the
  // life of the reader.
  bool ended() const { return ended_; }

  // The next byte, not stored.
  int Read() {
    int b = EscVelqInput(action_->yyscanner);
    if (b < 0) {
      ended_ = true;
      // FF fails the digit, on/off and range sets, so most one-byte checks reject a missing
      // parameter without asking ended(). Checks that admit any value accept it as FF.
      return 0xFF;
    }
    return b;
  }

  // The next byte, stored.
  int Take() {
    int b = Read();
    // The substitute FF is stored and counted like a real byte, so a caller that must not accept
    // it has to test ended() afterwards.
    Store(b);
    return b;
  }

  void Store(int b) {
    // A byte beyond the limit is consumed from the text but not kept. As m_Count stops at
    // kMaxData, Terminate can write at that index at most, which is the extra last element of the
    // array.
    if (action_->m_Count < TEscVelqAction::kMaxData) {
      action_->m_Buffer[action_->m_Count++] = static_cast<unsigned char>(b);
    }
  }

  // Ends variable data with a zero byte that m_Count does not include.
  void Terminate() { action_->m_Buffer[action_->m_Count] = 0; }

  // n bytes, each stored, none checked. Rejected only when the text ends
  // inside them and `whole` is asked for.
  int TakeBlock(uint32_t n, bool whole) {
    for (uint32_t i = 0; i < n; ++i) {
      Take();
      // Without `whole`, the FF just stored stands as the parameter: a one-byte command at the
      // very end of a text is accepted with the value FF.
      if (ended_) return whole ? 1 : 0;
    }
    return 0;
  }

 private:
  TEscVelqAction* action_;
  bool ended_ = false;
};

bool IsDigit(int b) { return b >= 0x30 && b <= 0x39; }
// Accepts the binary values 0 and 1 and the characters '0' and '1'. Bit 0 is the same in both
// forms, which lets Dispatch test n & 1.
bool IsOnOff(int b) { return b == 0x00 || b == 0x01 || b == 0x30 || b == 0x31; }
bool IsImageMode(int b) {
  return (b >= 0x00 && b <= 0x03) || (b >= 0x30 && b <= 0x33);
}
// Digits, capital letters, space and $ % + - . / are allowed. The '*' is left out because it is a
// mark, not data: CheckCode39Nul handles it before asking here, and the counted form rejects it.
bool IsCode39(int b) {
  return IsDigit(b) || (b >= 0x41 && b <= 0x5A) || b == 0x20 || b == 0x24 ||
         b == 0x25 || b == 0x2B || b == 0x2D || b == 0x2E || b == 0x2F;
}
bool IsCodabar(int b) {
  return b == 0x24 || b == 0x2B || b == 0x2D || b == 0x2E || b == 0x2F ||
         IsDigit(b) || b == 0x41 || b == 0x43 || b == 0x44 ||
         (b >= 0x61 && b <= 0x64);
}
// Parameters arrive as ints from 0 to 255, so bytes from 80 up are not negative here and fail as
// intended.
bool IsBelow80(int b) { return b < 0x80; }
bool IsHexDigit(int b) {
  return IsDigit(b) || (b >= 0x41 && b <= 0x46) || (b >= 0x61 && b <= 0x66);
}
// Besides digits, the set holds the space, the hyphen and a capital X; a small x is rejected.
bool IsIsbn(int b) { return IsDigit(b) || b == 0x20 || b == 0x2D || b == 0x58; }
// The second half of the set is the first half plus 30: 02 to 0E becomes 32 to 3E, and 15 becomes
// 45. The byte is stored as read, not folded to one form.
bool IsCodepage(int b) {
  return (b >= 0x02 && b <= 0x0E) || b == 0x15 || (b >= 0x32 && b <= 0x3E) ||
         b == 0x45;
}

// One byte that must pass `ok`.
int CheckOne(ParamReader& r, bool ok(int)) { return ok(r.Take()) ? 0 : 1; }

// At the end of the text the byte reads as FF, which is not zero, so a missing parameter passes
// here with the value FF.
int CheckNotZero(ParamReader& r) { return r.Take() != 0x00 ? 0 : 1; }

// `count` bytes of the set, then a zero byte that must follow them.
int CheckFixedDigits(ParamReader& r, uint32_t count, bool nul) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsDigit(r.Take())) return 1;
  }
  // The closing zero is written by the reader, so both forms leave the same buffer: `count`
  // digits, a zero, and m_Count equal to `count`. The zero in the text is read but not stored.
  r.Terminate();
  if (nul && r.Read() != 0x00) return 1;
  return 0;
}

// Data of the set ended by a zero byte; at most kMaxData data bytes.
int CheckNulTerminated(ParamReader& r, bool ok(int), bool count_nul) {
  for (;;) {
    int b = r.Read();
    // Data that starts with the zero byte leaves the loop at once and is accepted with a count of
    // 0, unlike the Code 39 form below.
    if (b == 0x00 && !r.ended()) break;
    if (!ok(b) || r.ended()) return 1;
    // One byte is kept for the stored zero of the ISBN form.
    if (g_action.m_Count >= TEscVelqAction::kMaxData - (count_nul ? 1 : 0)) {
      return 1;
    }
    r.Store(b);
  }
  // Here the zero becomes part of the counted data: ten ISBN characters give m_Count 11. In the
  // other forms Terminate adds the zero outside the count.
  if (count_nul) r.Store(0x00);
  r.Terminate();
  return 0;
}

// The zero-terminated Code 39 form: a leading '*' is a start mark, a later
// '*' ends the data.
int CheckCode39Nul(ParamReader& r) {
  // Needed beside the count, because skipping the mark stores nothing. Without it a second '*'
  // would also look like a leading one.
  bool start_mark = false;
  for (;;) {
    int b = r.Read();
    if (r.ended()) return 1;
    if (b == 0x00) break;
    if (b == 0x2A) {
      // For the data *AB* the first '*' is skipped, A and B are stored, and the last '*' ends the
      // loop with a count of 2. For ** the second mark ends the loop with nothing stored, and the
      // code is rejected.
      if (g_action.m_Count == 0 && !start_mark) {
        start_mark = true;
        continue;
      }
      // Reading stops at the mark itself, so the bytes after it stay in the text for the scanner.
      break;
    }
    if (!IsCode39(b) || g_action.m_Count >= TEscVelqAction::kMaxData) return 1;
    r.Store(b);
  }
  if (g_action.m_Count == 0) return 1;
  r.Terminate();
  return 0;
}

// A count byte, then that many bytes of the set. `empty_ok`: a count of 0
// gives an empty code.
int CheckCounted(ParamReader& r, bool ok(int), bool empty_ok) {
  // The count is read but not stored, so m_Buffer starts with the first data byte and m_Count ends
  // up equal to n, at most 255.
  int n = r.Read();
  if (r.ended() || (n == 0 && !empty_ok)) return 1;
  for (int i = 0; i < n; ++i) {
    int b = r.Take();
    // A byte outside the set ends the check at once; the rest of the announced bytes is not
    // skipped and goes back to normal scanning.
    if (r.ended() || !ok(b)) return 1;
  }
  r.Terminate();
  return 0;
}

// Six option bytes and the data of a two-dimensional code.
int CheckPdf417(ParamReader& r) {
  if (r.Take() > 0x08) return 1;
  int b1 = r.Take();
  if (b1 < 0x01 || b1 > 0x08) return 1;
  int b2 = r.Take();
  if (b2 < 0x01 || b2 > 0x04) return 1;
  // This option is stored without a range check, to keep the six-byte layout complete.
  r.Take();
  // The length comes low byte first: 84 03 gives 132 + 3 * 256 = 900, the largest accepted. The
  // option and length bytes stay in front of the data, so m_Count is 6 + length.
  uint32_t length = static_cast<uint32_t>(r.Take());
  length += 256u * static_cast<uint32_t>(r.Take());
  if (r.ended() || length < 1 || length > 900) return 1;
  if (r.TakeBlock(length, true) != 0) return 1;
  r.Terminate();
  return 0;
}

// Checks six leading bytes and then the data block. All are stored, so the receiver finds the
// options at 0 to 3, the length at 4 and 5 and the data from 6 on.
int CheckQrCode(ParamReader& r) {
  if (r.Take() > 0x03) return 1;
  int b1 = r.Take();
  // The second byte carries two values: bit 0 picks the micro form and the upper seven bits are a
  // multiplier. A byte of 06 gives the normal form with s = 3.
  bool micro = (b1 & 1) != 0;
  int s = b1 >> 1;
  int v = r.Take();
  if (v > (micro ? 4 : 40)) return 1;
  // Keeps the scaled symbol within 640. With v = 40 the normal form gives 4 * 40 + 25 = 185, so s
  // = 3 makes 555 and passes, while s = 4 makes 740 and is rejected. The version limit above
  // depends on the form, so bit 0 must be split off first.
  if (s * (micro ? 2 * v + 15 : 4 * v + 25) > 640) return 1;
  if (r.Take() > 0x07) return 1;
  uint32_t length = static_cast<uint32_t>(r.Take());
  length += 256u * static_cast<uint32_t>(r.Take());
  // The upper limit is what the record can still hold: six bytes are already stored, and 6 + 16378
  // = 16384 = kMaxData.
  if (r.ended() || length < 1 || length > 16378) return 1;
  if (r.TakeBlock(length, true) != 0) return 1;
  r.Terminate();
  return 0;
}

// Column graphics: nL, nH, then N columns of `bytes_per_column`; columns
// past 640 are read and discarded.
int CheckColumnGraphics(ParamReader& r, uint32_t bytes_per_column) {
  uint32_t columns = static_cast<uint32_t>(r.Read());
  // The two reads stand in separate statements because the order of two calls inside one
  // expression is not fixed, and the low byte must be taken first.
  columns += 256u * static_cast<uint32_t>(r.Read());
  if (r.ended() || columns == 0) return 1;
  // For 700 columns of 3 bytes, 640 * 3 = 1920 bytes are stored and the loop below reads the other
  // 180 without storing them.
  uint32_t kept = columns < 640 ? columns : 640;
  if (r.TakeBlock(kept * bytes_per_column, true) != 0) return 1;
  // The surplus has to be consumed, or the scanner would take image bytes for characters and
  // commands. A text that ends within the surplus rejects the whole image.
  for (uint32_t i = kept * bytes_per_column; i < columns * bytes_per_column;
       ++i) {
    r.Read();
    if (r.ended()) return 1;
  }
  return 0;
}

// Tab marks: rising bytes up to a zero, at most 32; always accepted.
int CheckTabMarks(ParamReader& r) {
  // Starting at 0 makes the first mark at least 1, since each mark must be greater than the one
  // before.
  int previous = 0;
  for (int stored = 0; stored < 32; ++stored) {
    int b = r.Read();
    // The byte that ends the list is consumed but not stored: 08 10 0C keeps 08 and 10 and drops
    // 0C. After 32 marks the loop ends without reading further, so a zero that follows is left in
    // the text.
    if (b == 0x00 || b <= previous) break;
    r.Store(b);
    previous = b;
  }
  return 0;
}

// The two length bytes are followed by a fixed 21 ('!'), which the length does not count. The
// three leading bytes are stored ahead of the data.
int CheckSerialNumber(ParamReader& r) {
  uint32_t length = static_cast<uint32_t>(r.Take());
  length += 256u * static_cast<uint32_t>(r.Take());
  if (r.ended() || length < 1 || length > TEscVelqAction::kMaxData) return 1;
  if (r.Take() != 0x21) return 1;
  return r.TakeBlock(length, true);
}

// A first byte of 00 is a complete command by itself; 01 announces five more bytes and a block of
// variable length.
int CheckSnmpSettings(ParamReader& r) {
  int b0 = r.Take();
  if (b0 == 0x00) return 0;
  if (b0 != 0x01) return 1;
  if (r.TakeBlock(5, true) != 0) return 1;
  // The five bytes fill indexes 1 to 5, so index 5 is the last of them and gives the length of the
  // block. A length of 0 is accepted and reads nothing more.
  return r.TakeBlock(g_action.m_Buffer[5], true);
}

// Five leading bytes, of which those at 3 and 4 give the lengths of two blocks that follow back to
// back, at 5 and at 5 + first. The total is at most 5 + 255 + 255 = 515 bytes, well inside the
// buffer.
int CheckWifiSettings(ParamReader& r) {
  if (r.TakeBlock(5, true) != 0) return 1;
  uint32_t first = g_action.m_Buffer[3];
  uint32_t second = g_action.m_Buffer[4];
  if (r.TakeBlock(first, true) != 0) return 1;
  return r.TakeBlock(second, true);
}

// Six bytes: a fixed 04 00, an on/off byte, two free bytes and another on/off byte. The free bytes
// need no test for the end of the text, since the last byte would then read as FF and fail.
int CheckBuzzer(ParamReader& r) {
  if (r.Take() != 0x04) return 1;
  if (r.Take() != 0x00) return 1;
  if (!IsOnOff(r.Take())) return 1;
  r.Take();
  r.Take();
  return IsOnOff(r.Take()) ? 0 : 1;
}

// The zero-terminated and the counted form of a symbology give the same type, because their checks
// have already brought the data into a common layout. For a code that is no barcode the result is
// -1, which Dispatch uses as its test.
PrinterDevice::EBarcodeType BarcodeType(EEscVelqCmd code) {
  switch (code) {
    case PRINT_AN_UPC_A_BARCODE_NUL_CMD:
    case PRINT_AN_UPC_A_BARCODE_CMD: return PrinterDevice::BC_UPCA;
    case PRINT_AN_UPC_E_BARCODE_NUL_CMD:
    case PRINT_AN_UPC_E_BARCODE_CMD: return PrinterDevice::BC_UPCE;
    case PRINT_AN_EAN_13_BARCODE_NUL_CMD:
    case PRINT_AN_EAN_13_BARCODE_CMD: return PrinterDevice::BC_EAN13;
    case PRINT_AN_EAN_8_BARCODE_NUL_CMD:
    case PRINT_AN_EAN_8_BARCODE_CMD: return PrinterDevice::BC_EAN8;
    case PRINT_A_CODE_39_BARCODE_NUL_CMD:
    case PRINT_A_CODE_39_BARCODE_CMD: return PrinterDevice::BC_CODE39;
    case PRINT_AN_ITF_BARCODE_NUL_CMD:
    case PRINT_AN_ITF_BARCODE_CMD: return PrinterDevice::BC_ITF;
    case PRINT_A_CODABAR_BARCODE_NUL_CMD:
    case PRINT_A_CODABAR_BARCODE_CMD: return PrinterDevice::BC_CODABAR;
    case PRINT_A_CODE_93_BARCODE_CMD: return PrinterDevice::BC_CODE93;
    case PRINT_A_CODE_128_BARCODE_CMD: return PrinterDevice::BC_CODE128;
    case PRINT_A_PDF_417_BARCODE_CMD: return PrinterDevice::BC_PDF417;
    case PRINT_AN_ISBN_BARCODE_NUL_CMD: return PrinterDevice::BC_ISBN;
    case PRINT_A_MSI_BARCODE_NUL_CMD:
    case PRINT_A_MSI_BARCODE_CMD: return PrinterDevice::BC_MSI;
    case PRINT_A_PLESSEY_BARCODE_NUL_CMD:
    case PRINT_A_PLESSEY_BARCODE_CMD: return PrinterDevice::BC_PLESSEY;
    case PRINT_A_QR_CODE_CMD: return PrinterDevice::BC_QRCODE;
    default: return static_cast<PrinterDevice::EBarcodeType>(-1);
  }
}

}  // namespace

// Hands out the same record on each call and so ends the use of the previous command. The data
// bytes are not cleared; only those below m_Count belong to the current command.
TEscVelqAction* EscVelqGetBuffer(yyscan_t scanner) {
  g_action.m_Cmd = EMPTY_CMD;
  g_action.m_Count = 0;
  g_action.yyscanner = scanner;
  return &g_action;
}

// Nothing is freed. Code and count are reset, while the data bytes and the scanner pointer keep
// their values.
TEscVelqAction* EscVelqReleaseBuffer(TEscVelqAction* action) {
  action->m_Cmd = EMPTY_CMD;
  action->m_Count = 0;
  return action;
}

namespace {

// The checks that several codes share.
int AnyByte(ParamReader& r) { return r.TakeBlock(1, false); }
int AnyTwoBytes(ParamReader& r) { return r.TakeBlock(2, false); }
int OnOff(ParamReader& r) { return CheckOne(r, IsOnOff); }
// Stores the opposite of what it read: 00 is kept as 1 and 01 as 0. Dispatch is written for the
// stored value, so the two must change together. The character forms 30 and 31 are not accepted
// here.
int CharSet(ParamReader& r) {
  int n = r.Read();
  if (n != 0x00 && n != 0x01) return 1;
  r.Store(n == 0x00 ? 1 : 0);
  return 0;
}
// The accepted range is 50 to 200 in decimal.
int Drawer(ParamReader& r) {
  return CheckOne(r, [](int b) { return b >= 0x32 && b <= 0xC8; });
}
int DigitsNul(ParamReader& r) { return CheckNulTerminated(r, IsDigit, false); }
int Below80(ParamReader& r) { return CheckCounted(r, IsBelow80, false); }

// Pairs a code with its check. The lambdas in the table capture nothing, so they convert to this
// plain function pointer and the table can be constexpr.
struct CheckRow {
  EEscVelqCmd code;
  int (*check)(ParamReader& r);
};

// Every code's check, one row a code; a row that stands for a check of its
// own carries that check's name at its right.
constexpr CheckRow kCheckRows[] = {
    // One byte, any value.
    {SELECT_PRINT_MODE_CMD, AnyByte},
    {SET_LINE_FEED_CMD, AnyByte},
    {FEEDING_PAPER_CMD, AnyByte},
    {PERFORMS_A_FINE_LINE_FEED_CMD, AnyByte},  // ValidateCmdDataPerformsAFineLineFeed
    {SELECT_INTENSITY_CMD, AnyByte},
    {SET_RIGHT_MARGIN_CMD, AnyByte},
    {PRINT_A_SPECIFIC_UNICODE_CHARACTER_SET_CMD, AnyByte},
    {CHARACTER_ALIGNMENT_CMD, AnyByte},  // ValidateCmdDataCharacterAlignment
    {HORIZONTAL_SKIPPING_CMD, AnyByte},
    {VERTICAL_SKIPPING_CMD, AnyByte},
    {SET_LEFT_MARGIN_CMD, AnyByte},
    {SET_FONT_HRI_CMD, AnyByte},  // ValidateCmdDataSetFontHri
    {SET_PARTIAL_CUT_TIME_CMD, AnyByte},  // ValidateCmdDataSetPartialCutTime
    {GET_PRINTER_INFORMATION_CMD, AnyByte},  // ValidateCmdDataGetPrinterInformation
    {SET_SAVE_CODEPAGE_CMD, AnyByte},
    {SET_POS_IDEOGRAM_MODE_CMD, AnyByte},
    {GET_PRINTER_STATE_CMD, AnyByte},
    {SET_SAVE_DHCP_USAGE_CMD, AnyByte},
    {FILL_IN_BLANK_BIT_COLUMS_CMD, AnyTwoBytes},
    {ACTIVATE_BUZZER_ON_CUT_CMD, AnyTwoBytes},
    {PROGRAM_BARCODE_LEFT_MARGIN_CMD, AnyTwoBytes},
    // One byte of a set.
    {ENABLE_UNDERLINED_PRINT_MODE_CMD, OnOff},  // ValidateCmdDataEnableUnderlinedPrintMode
    {ENABLE_SUPER_AND_SUB_SCRIPT_MODE_CMD, OnOff},  // ValidateCmdDataEnableSuperAndSubScriptMode
    {ENABLE_DISABLE_EXPANDED_MODE_CMD, OnOff},  // ValidateCmdDataEnableDisableExpandedMode
    {SELECT_DRAWER_SENSOR_CMD, OnOff},  // ValidateCmdDataSelectDrawerSensor
    {ENABLE_DOUBLE_HEIGHT_PRINT_MODE_CMD, OnOff},  // ValidateCmdDataEnableDoubleHeightPrintMode
    {ENABLE_DISABLE_PANEL_KEYS_CMD, OnOff},  // ValidateCmdDataEnableDisablePanelKeys
    {ENABLE_AUTOMATIC_LINE_FEED_CMD, OnOff},  // ValidateCmdDataEnableAutomaticLineFeed
    {ENABLE_ROTATED_MODE_CMD, OnOff},  // ValidateCmdDataEnableRotatedMode
    {TEMP_COMMAND_SET_CMD, OnOff},  // ValidateCmdDataTempCommandSet
    {ENABLE_PAPER_NEAR_END_SENSOR_CMD, OnOff},  // ValidateCmdDataEnablePaperNearEndSensor
    {SELECT_VELQ_POS_MODE_CMD, OnOff},  // ValidateCmdDataSelectVelqPosMode
    {SET_PAGE_SIZE_IN_LINES_CMD, CheckNotZero},  // ValidateCmdDataSetPageSizeInLines
    {SET_BARCODE_HEIGHT_CMD, CheckNotZero},  // ValidateCmdDataSetBarcodeHeight
    // ValidateCmdDataSetPageSizeInMillimeters
    {SET_PAGE_SIZE_IN_MILLIMETERS_CMD,
     [](ParamReader& r) { return CheckNotZero(r) != 0 ? 1 : CheckNotZero(r); }},
    {CHAR_SET_SELECTION_CMD, CharSet},  // ValidateCmdDataCharSetSelection
    // ValidateCmdDataCodepageSelection
    {CODEPAGE_SELECTION_CMD, [](ParamReader& r) { return CheckOne(r, IsCodepage); }},
    {ACTIVATE_DRAWER_1_CMD, Drawer},  // ValidateCmdDataActivateDrawer
    {ACTIVATE_DRAWER_2_CMD, Drawer},  // ValidateCmdDataActivateDrawer
    // ValidateCmdDataPrintNvBitImage
    {PRINT_NV_BIT_IMAGE_CMD,
     [](ParamReader& r) {
       // The first byte is stored at 0 with any value; the mode that is checked lands at 1.
       r.Take();
       return CheckOne(r, IsImageMode);
     }},
    // ValidateCmdDataPrintDownloadedBitImage
    {PRINT_DOWNLOADED_BIT_IMAGE_CMD,
     [](ParamReader& r) { return CheckOne(r, IsImageMode); }},
    // ValidateCmdDataChoosePositionHriInBarcode
    {CHOOSE_POSITION_HRI_IN_BARCODE_CMD,
     [](ParamReader& r) { return CheckOne(r, [](int b) { return b <= 0x03; }); }},
    // ValidateCmdDataSetBarcodeWidth
    {SET_BARCODE_WIDTH_CMD,
     [](ParamReader& r) {
       return CheckOne(r, [](int b) { return b >= 0x02 && b <= 0x04; });
     }},
    // ValidateCmdDataTempCommandRestore
    {TEMP_COMMAND_RESTORE_CMD,
     [](ParamReader& r) {
       // The off values 00 and 30 are rejected, unlike in the on/off checks.
       return CheckOne(r, [](int b) { return b == 0x01 || b == 0x31; });
     }},
    // ValidateCmdDataSetPaperWitdh
    {SET_PAPER_WITDH_CMD,
     [](ParamReader& r) { return CheckOne(r, [](int b) { return b <= 0x09; }); }},
    // ValidateCmdDataSetPrinterPriority
    {SET_PRINTER_PRIORITY_CMD,
     [](ParamReader& r) {
       return CheckOne(r, [](int b) {
         return (b >= 0x00 && b <= 0x02) || (b >= 0x30 && b <= 0x32);
       });
     }},
    // ValidateCmdDataSetPrinterLanguage
    {SET_PRINTER_LANGUAGE_CMD,
     [](ParamReader& r) {
       return CheckOne(r, [](int b) {
         return b <= 0x08 || (b >= 0x30 && b <= 0x38);
       });
     }},
    // Blocks.
    {ACTVATE_BUZZER_CMD, CheckBuzzer},  // ValidateCmdDataActivateBuzzer
    // ValidateCmdDataGraphics24Bit
    {GRAPHICS_24_BIT_CMD, [](ParamReader& r) { return CheckColumnGraphics(r, 3); }},
    // ValidateCmdDataGraphics8Bit
    {GRAPHICS_8_BIT_CMD, [](ParamReader& r) { return CheckColumnGraphics(r, 1); }},
    {SET_HORIZONTAL_TAB_MARKS_CMD, CheckTabMarks},  // ValidateCmdDataSetHorizontalTabMarks
    {SET_GATEWAY_IP_CMD, [](ParamReader& r) { return r.TakeBlock(4, true); }},
    // ValidateCmdDataSetIPSubnet
    {SET_IP_SUBNET_CMD, [](ParamReader& r) { return r.TakeBlock(8, true); }},
    // ValidateCmdDataSetProductReleaseDate
    {SET_PRODUCT_RELEASE_DATE_CMD, [](ParamReader& r) { return r.TakeBlock(17, true); }},
    // ValidateCmdDataSetMotorDirection
    {SET_MOTOR_DIRECTION_CMD, [](ParamReader& r) { return r.TakeBlock(1, true); }},
    {SET_PRINTER_SERIAL_NUMBER_CMD, CheckSerialNumber},  // ValidateCmdDataSetPrinterSerialNumber
    {SET_SNMP_SETTINGS_CMD, CheckSnmpSettings},  // ValidateCmdDataSetSnmpSettings
    {SET_WIFI_SETTINGS_CMD, CheckWifiSettings},  // ValidateCmdDataSetWifiSettings
    // Barcodes.
    // ValidateCmdDataPrintAnUpcABarcodeNul
    {PRINT_AN_UPC_A_BARCODE_NUL_CMD, [](ParamReader& r) { return CheckFixedDigits(r, 11, true); }},
    // ValidateCmdDataPrintAnUpcEBarcodeNul
    {PRINT_AN_UPC_E_BARCODE_NUL_CMD, [](ParamReader& r) { return CheckFixedDigits(r, 6, true); }},
    // ValidateCmdDataPrintAnEan13BarcodeNul
    {PRINT_AN_EAN_13_BARCODE_NUL_CMD, [](ParamReader& r) { return CheckFixedDigits(r, 12, true); }},
    // ValidateCmdDataPrintAnEan8BarcodeNul
    {PRINT_AN_EAN_8_BARCODE_NUL_CMD, [](ParamReader& r) { return CheckFixedDigits(r, 7, true); }},
    // ValidateCmdDataPrintAnUpcABarcode
    {PRINT_AN_UPC_A_BARCODE_CMD, [](ParamReader& r) { return CheckFixedDigits(r, 11, false); }},
    // ValidateCmdDataPrintAnUpcEBarcode
    {PRINT_AN_UPC_E_BARCODE_CMD, [](ParamReader& r) { return CheckFixedDigits(r, 6, false); }},
    // ValidateCmdDataPrintAnEan13Barcode
    {PRINT_AN_EAN_13_BARCODE_CMD, [](ParamReader& r) { return CheckFixedDigits(r, 12, false); }},
    // ValidateCmdDataPrintAnEan8Barcode
    {PRINT_AN_EAN_8_BARCODE_CMD, [](ParamReader& r) { return CheckFixedDigits(r, 7, false); }},
    {PRINT_A_CODE_39_BARCODE_NUL_CMD, CheckCode39Nul},  // ValidateCmdDataPrintACode39BarcodeNul
    {PRINT_AN_ITF_BARCODE_NUL_CMD, DigitsNul},  // ValidateCmdDataPrintAnItfBarcodeNul
    {PRINT_A_MSI_BARCODE_NUL_CMD, DigitsNul},  // ValidateCmdDataPrintAMsiBarcodeNul
    // ValidateCmdDataPrintACodabarBarcodeNul
    {PRINT_A_CODABAR_BARCODE_NUL_CMD,
     [](ParamReader& r) { return CheckNulTerminated(r, IsCodabar, false); }},
    // ValidateCmdDataPrintAPlesseyBarcodeNul
    {PRINT_A_PLESSEY_BARCODE_NUL_CMD,
     [](ParamReader& r) { return CheckNulTerminated(r, IsHexDigit, false); }},
    // ValidateCmdDataPrintAnIsbnBarcodeNul
    {PRINT_AN_ISBN_BARCODE_NUL_CMD,
     [](ParamReader& r) { return CheckNulTerminated(r, IsIsbn, true); }},
    // ValidateCmdDataPrintACode39Barcode
    {PRINT_A_CODE_39_BARCODE_CMD, [](ParamReader& r) { return CheckCounted(r, IsCode39, false); }},
    // ValidateCmdDataPrintAnItfBarcode
    {PRINT_AN_ITF_BARCODE_CMD, [](ParamReader& r) { return CheckCounted(r, IsDigit, false); }},
    // ValidateCmdDataPrintACodabarBarcode
    {PRINT_A_CODABAR_BARCODE_CMD, [](ParamReader& r) { return CheckCounted(r, IsCodabar, false); }},
    {PRINT_A_CODE_93_BARCODE_CMD, Below80},  // ValidateCmdDataPrintACode93Barcode
    {PRINT_A_CODE_128_BARCODE_CMD, Below80},  // ValidateCmdDataPrintACode128Barcode
    // ValidateCmdDataPrintAMsiBarcode
    {PRINT_A_MSI_BARCODE_CMD, [](ParamReader& r) { return CheckCounted(r, IsDigit, true); }},
    // ValidateCmdDataPrintAPlesseyBarcode
    {PRINT_A_PLESSEY_BARCODE_CMD,
     [](ParamReader& r) { return CheckCounted(r, IsHexDigit, false); }},
    {PRINT_A_PDF_417_BARCODE_CMD, CheckPdf417},  // ValidateCmdDataPrintAPdf417Barcode
    {PRINT_A_QR_CODE_CMD, CheckQrCode},  // ValidateCmdDataPrintQrCode
};
// Stops the build when a code is listed twice, as a lookup by code yields a single row and the
// other check would not run.
static_assert(velqara::CodesUnique(kCheckRows), "one check per code");

}  // namespace

// Fills the record through the row's check. Codes without parameters, such as
// ENABLE_ITALIC_PRINT_CMD, have no row and would give 1 here, although Dispatch carries them out.
// A rejected command may leave the record partly filled until it is next fetched or released.
int ValidateCommandData(TEscVelqAction* action) {
  const CheckRow* row = velqara::FindRow(kCheckRows, action->m_Cmd);
  if (row == nullptr) return 1;  // no check: rejected before anything is read
  ParamReader r(action);
  return row->check(r);
}

int Dispatch(TEscVelqAction* action) {
  NFInterpreter* nfi =
      static_cast<NFInterpreter*>(esc_velq_get_extra(action->yyscanner));
  // Read before the code is known. For a command without parameters this is a leftover byte, so a
  // case may use n only if its command stored at least one byte.
  const unsigned n = action->m_Buffer[0];
  int result = 0;
  if (nfi == nullptr || nfi->m_Prn == nullptr) {
    EscVelqReleaseBuffer(action);
    return 1;
  }
  switch (action->m_Cmd) {
    // This code has no check row, so its byte must already be in m_Buffer[0] when the record gets
    // here.
    case SIMPLE_COMMAND_CMD: nfi->SimpleCommand(n); break;
    case CHARACTER_ALIGNMENT_CMD: nfi->SetAlignment(n); break;
    case ENABLE_UNDERLINED_PRINT_MODE_CMD:
      nfi->SetCharAttribute(NFInterpreter::ATTR_UNDERLINE, (n & 1) != 0, false);
      break;
    case ENABLE_ITALIC_PRINT_CMD:
    case DISABLE_ITALIC_PRINT_CMD:
      nfi->SetCharAttribute(NFInterpreter::ATTR_ITALIC,
                            action->m_Cmd == ENABLE_ITALIC_PRINT_CMD, false);
      break;
    case ENABLE_EMPHASIZED_PRINT_CMD:
    case DISABLE_EMPHASIZED_PRINT_CMD:
      nfi->SetCharAttribute(NFInterpreter::ATTR_BOLD,
                            action->m_Cmd == ENABLE_EMPHASIZED_PRINT_CMD,
                            false);
      break;
    case CHAR_SET_SELECTION_CMD:
      // n is the inverted value that CharSet stored: a parameter of 01 arrives as 0 and selects 3,
      // and a parameter of 00 arrives as 1 and selects 5.
      nfi->SetCodepage(n == 0 ? 3 : 5, NFInterpreter::ESC_NONE);
      break;
    case CODEPAGE_SELECTION_CMD:
      nfi->SetCodepage(n, NFInterpreter::ESC_NONE);
      break;
    case ENABLE_SUPER_AND_SUB_SCRIPT_MODE_CMD: {
      // The two attributes exclude each other, so both are set on each change: 00 or 30 turns
      // superscript on and subscript off, 01 or 31 the reverse.
      bool super = n == 0x00 || n == 0x30;
      nfi->SetCharAttribute(NFInterpreter::ATTR_SUPERSCRIPT, super, false);
      nfi->SetCharAttribute(NFInterpreter::ATTR_SUBSCRIPT, !super, false);
      break;
    }
    case DISABLE_SUPER_AND_SUB_SCRIPT_MODE_CMD:
      nfi->SetCharAttribute(NFInterpreter::ATTR_SUPERSCRIPT, false, false);
      nfi->SetCharAttribute(NFInterpreter::ATTR_SUBSCRIPT, false, false);
      break;
    case SELECT_PRINT_MODE_CMD: nfi->SelectPrintMode(n); break;
    case DISABLE_CONDENSED_MODE_CMD:
    case ENABLE_CONDENSED_MODE_CMD:
      nfi->SetCharAttribute(NFInterpreter::ATTR_CONDENSED,
                            action->m_Cmd == ENABLE_CONDENSED_MODE_CMD, false);
      break;
    case ENABLE_ON_LINE_EXPANDED_MODE_CMD: nfi->SetLineMultipleWidth(2); break;
    case ENABLE_ON_LINE_DOUBLE_HEIGHT_MODE_CMD:
      nfi->SetLineMultipleHeight(2);
      break;
    case ENABLE_DISABLE_EXPANDED_MODE_CMD:
      // The off values 00 and 30 go back to a factor of 1, the normal width.
      nfi->SetCharMultipleWidth((n == 0x01 || n == 0x31) ? 2 : 1);
      break;
    case SET_BARCODE_HEIGHT_CMD: nfi->SetBarcodeHeight(n); break;
    case SET_BARCODE_WIDTH_CMD: nfi->SetBarcodeWidth(n); break;
    case CHOOSE_POSITION_HRI_IN_BARCODE_CMD: nfi->Set_HRI_Position(n); break;
    case SET_FONT_HRI_CMD: nfi->Set_HRI_Font(n); break;
    case PROGRAM_BARCODE_LEFT_MARGIN_CMD:
      // Low byte first: 2C 01 gives 44 + 256 = 300.
      nfi->SetBarcodeLeftMargin(n + 256u * action->m_Buffer[1]);
      break;
    default: {
      int type = BarcodeType(action->m_Cmd);
      // Codes that have a check but no operation here, such as SET_IP_SUBNET_CMD and the column
      // graphics, end up as ignored. Their check is still needed, because it takes their parameter
      // bytes out of the text.
      if (type < 0) {
        result = 1;
        break;
      }
      // m_Count never exceeds 16384, so the narrowing to 16 bits loses nothing.
      nfi->PrintBarcode(static_cast<PrinterDevice::EBarcodeType>(type),
                        action->m_Buffer,
                        static_cast<uint16_t>(action->m_Count));
      break;
    }
  }
  // Must come after the switch, since releasing clears the code and count that the cases read.
  EscVelqReleaseBuffer(action);
  return result;
}
