// The escape-language scanner: sequence matching and the parameter checks.
#include <stdlib.h>

#include <mutex>

#include "platform/devices/serial_interface.h"
#include "printer/esc_velq.h"
#include "printer/nf_interpreter.h"

namespace {

// Longest sequence of the table, in bytes.
constexpr int kMaxSequence = 5;

// State of one scan. The array ahead works as a small queue whose first byte is the current
// position: Peek fills it from the channel and Drop takes bytes off its front. All members zero is
// the starting state, which both calloc and RunEscVelqText provide.
struct Scanner {
  NFInterpreter* extra;
  int input_handle;
  bool started;
  // Bytes read from the channel ahead of the current position.
  uint8_t ahead[kMaxSequence + 1];
  int ahead_count;
};

// What follows a matched sequence.
enum ParamKind {
  kNoParams,  // dispatched at once
  kChecked,   // ValidateCommandData reads the parameters
  kNothing,   // neither checked nor dispatched
};

// One row of the table. Only the first length bytes count: the rest are zero filled, and zero is
// also a real sequence byte (1B 66 00), so the end cannot be found from the bytes.
struct Sequence {
  uint8_t length;
  uint8_t bytes[kMaxSequence];
  EEscVelqCmd code;
  ParamKind params;
};

#define SEQ2(a, b, code, p) {2, {a, b}, code, p}
#define SEQ3(a, b, c, code, p) {3, {a, b, c}, code, p}
#define SEQ4(a, b, c, d, code, p) {4, {a, b, c, d}, code, p}
#define SEQ5(a, b, c, d, e, code, p) {5, {a, b, c, d, e}, code, p}

// Rows may share a prefix, since Match prefers the longer one whatever their order: 1D F7 04 00 27
// gives SET_GATEWAY_IP_CMD, while 1D F7 04 41 gives SET_PRINTER_SERIAL_NUMBER_CMD. A row must
// begin with 1B, 1C or 1D, because Match gives up on any other first byte.
const Sequence kSequences[] = {
    SEQ2(0x1B, 0x0E, ENABLE_ON_LINE_EXPANDED_MODE_CMD, kNoParams),
    SEQ2(0x1B, 0x0F, ENABLE_CONDENSED_MODE_CMD, kNoParams),
    SEQ2(0x1B, 0x21, SELECT_PRINT_MODE_CMD, kChecked),
    SEQ2(0x1B, 0x24, FILL_IN_BLANK_BIT_COLUMS_CMD, kChecked),
    SEQ3(0x1B, 0x28, 0x41, ACTVATE_BUZZER_CMD, kChecked),
    SEQ3(0x1B, 0x2A, 0x21, GRAPHICS_24_BIT_CMD, kChecked),
    SEQ2(0x1B, 0x2D, ENABLE_UNDERLINED_PRINT_MODE_CMD, kChecked),
    SEQ2(0x1B, 0x32, SET_TEXT_LINE_HEIGHT_CMD, kNoParams),
    SEQ2(0x1B, 0x33, SET_LINE_FEED_CMD, kChecked),
    SEQ2(0x1B, 0x34, ENABLE_ITALIC_PRINT_CMD, kNoParams),
    SEQ2(0x1B, 0x35, DISABLE_ITALIC_PRINT_CMD, kNoParams),
    SEQ2(0x1B, 0x40, INITIALIZE_PRINTER_CMD, kNoParams),
    SEQ2(0x1B, 0x41, FEEDING_PAPER_CMD, kChecked),
    SEQ2(0x1B, 0x43, SET_PAGE_SIZE_IN_LINES_CMD, kChecked),
    SEQ2(0x1B, 0x44, SET_HORIZONTAL_TAB_MARKS_CMD, kChecked),
    SEQ2(0x1B, 0x45, ENABLE_EMPHASIZED_PRINT_CMD, kNoParams),
    SEQ2(0x1B, 0x46, DISABLE_EMPHASIZED_PRINT_CMD, kNoParams),
    SEQ2(0x1B, 0x48, DISABLE_CONDENSED_MODE_CMD, kNoParams),
    SEQ2(0x1B, 0x4A, PERFORMS_A_FINE_LINE_FEED_CMD, kChecked),
    SEQ2(0x1B, 0x4B, GRAPHICS_8_BIT_CMD, kChecked),
    SEQ2(0x1B, 0x4E, SELECT_INTENSITY_CMD, kChecked),
    SEQ2(0x1B, 0x50, DISABLE_CONDENSED_MODE_CMD, kNoParams),
    SEQ2(0x1B, 0x51, SET_RIGHT_MARGIN_CMD, kChecked),
    SEQ2(0x1B, 0x52, CHAR_SET_SELECTION_CMD, kChecked),
    SEQ2(0x1B, 0x53, ENABLE_SUPER_AND_SUB_SCRIPT_MODE_CMD, kChecked),
    SEQ2(0x1B, 0x54, DISABLE_SUPER_AND_SUB_SCRIPT_MODE_CMD, kNoParams),
    SEQ2(0x1B, 0x56, ENABLE_ON_LINE_DOUBLE_HEIGHT_MODE_CMD, kNoParams),
    SEQ2(0x1B, 0x57, ENABLE_DISABLE_EXPANDED_MODE_CMD, kChecked),
    SEQ2(0x1B, 0x5A, PRINT_SUPPORTED_UNICODE_CHARACTER_CMD, kNoParams),
    SEQ2(0x1B, 0x5B, PRINT_A_SPECIFIC_UNICODE_CHARACTER_SET_CMD, kChecked),
    SEQ2(0x1B, 0x61, CHARACTER_ALIGNMENT_CMD, kChecked),
    SEQ2(0x1B, 0x62, SELECT_DRAWER_SENSOR_CMD, kChecked),
    SEQ2(0x1B, 0x63, SET_PAGE_SIZE_IN_MILLIMETERS_CMD, kChecked),
    SEQ2(0x1B, 0x64, ENABLE_DOUBLE_HEIGHT_PRINT_MODE_CMD, kChecked),
    SEQ3(0x1B, 0x66, 0x00, HORIZONTAL_SKIPPING_CMD, kChecked),
    SEQ3(0x1B, 0x66, 0x30, HORIZONTAL_SKIPPING_CMD, kChecked),
    SEQ3(0x1B, 0x66, 0x01, VERTICAL_SKIPPING_CMD, kChecked),
    SEQ3(0x1B, 0x66, 0x31, VERTICAL_SKIPPING_CMD, kChecked),
    SEQ2(0x1B, 0x69, FULL_PAPER_CUT_CMD, kNoParams),
    SEQ2(0x1B, 0x77, FULL_PAPER_CUT_CMD, kNoParams),
    SEQ2(0x1B, 0x6C, SET_LEFT_MARGIN_CMD, kChecked),
    SEQ2(0x1B, 0x6D, PARTIAL_PAPER_CUT_CMD, kNoParams),
    SEQ2(0x1B, 0x74, CODEPAGE_SELECTION_CMD, kChecked),
    SEQ2(0x1B, 0x76, ACTIVATE_DRAWER_1_CMD, kChecked),
    SEQ2(0x1B, 0x78, ENABLE_DUMP_MODE_CMD, kNoParams),
    SEQ2(0x1B, 0x79, ENABLE_DISABLE_PANEL_KEYS_CMD, kChecked),
    SEQ2(0x1B, 0x7A, ENABLE_AUTOMATIC_LINE_FEED_CMD, kChecked),
    SEQ2(0x1B, 0x7D, ENABLE_ROTATED_MODE_CMD, kChecked),
    SEQ2(0x1B, 0x80, ACTIVATE_DRAWER_2_CMD, kChecked),
    SEQ2(0x1C, 0x70, PRINT_NV_BIT_IMAGE_CMD, kChecked),
    SEQ2(0x1C, 0x71, DEFINE_NV_BIT_IMAGE_CMD, kNoParams),
    SEQ2(0x1D, 0x2A, DEFINE_DOWNLOADED_BIT_IMAGE_CMD, kNoParams),
    SEQ2(0x1D, 0x2F, PRINT_DOWNLOADED_BIT_IMAGE_CMD, kChecked),
    SEQ2(0x1D, 0x48, CHOOSE_POSITION_HRI_IN_BARCODE_CMD, kChecked),
    SEQ2(0x1D, 0x66, SET_FONT_HRI_CMD, kChecked),
    SEQ2(0x1D, 0x68, SET_BARCODE_HEIGHT_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x00, PRINT_AN_UPC_A_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x01, PRINT_AN_UPC_E_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x02, PRINT_AN_EAN_13_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x03, PRINT_AN_EAN_8_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x04, PRINT_A_CODE_39_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x05, PRINT_AN_ITF_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x06, PRINT_A_CODABAR_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x15, PRINT_AN_ISBN_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x16, PRINT_A_MSI_BARCODE_NUL_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x17, PRINT_A_PLESSEY_BARCODE_NUL_CMD, kChecked),
    SEQ4(0x1D, 0x6B, 0x41, 0x0B, PRINT_AN_UPC_A_BARCODE_CMD, kChecked),
    SEQ4(0x1D, 0x6B, 0x42, 0x06, PRINT_AN_UPC_E_BARCODE_CMD, kChecked),
    SEQ4(0x1D, 0x6B, 0x43, 0x0C, PRINT_AN_EAN_13_BARCODE_CMD, kChecked),
    SEQ4(0x1D, 0x6B, 0x44, 0x07, PRINT_AN_EAN_8_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x45, PRINT_A_CODE_39_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x46, PRINT_AN_ITF_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x47, PRINT_A_CODABAR_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x48, PRINT_A_CODE_93_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x49, PRINT_A_CODE_128_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x51, PRINT_A_QR_CODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x80, PRINT_A_PDF_417_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x82, PRINT_A_MSI_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x83, PRINT_A_PLESSEY_BARCODE_CMD, kChecked),
    SEQ3(0x1D, 0x6B, 0x84, PROGRAM_BARCODE_LEFT_MARGIN_CMD, kChecked),
    SEQ3(0x1D, 0x76, 0x30, PRINT_RASTER_BITMAP_CMD, kNoParams),
    SEQ2(0x1D, 0x77, SET_BARCODE_WIDTH_CMD, kChecked),
    SEQ5(0x1D, 0xF7, 0x04, 0x00, 0x27, SET_GATEWAY_IP_CMD, kChecked),
    SEQ5(0x1D, 0xF7, 0x08, 0x00, 0x22, SET_IP_SUBNET_CMD, kChecked),
    SEQ5(0x1D, 0xF7, 0x11, 0x00, 0x23, SET_PRODUCT_RELEASE_DATE_CMD, kChecked),
    SEQ2(0x1D, 0xF7, SET_PRINTER_SERIAL_NUMBER_CMD, kChecked),
    SEQ3(0x1D, 0xF8, 0x31, PRINTER_EXTENDED_STATUS_ENQUIRY_CMD, kNoParams),
    SEQ3(0x1D, 0xF8, 0x46, FORCE_PRINTER_RESET_CMD, kNoParams),
    SEQ3(0x1D, 0xF9, 0x1F, TEMP_COMMAND_RESTORE_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x20, TEMP_COMMAND_SET_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x21, SET_PAPER_WITDH_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x23, SET_PARTIAL_CUT_TIME_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x27, GET_PRINTER_INFORMATION_CMD, kChecked),
    SEQ4(0x1D, 0xF9, 0x28, 0x30, LOAD_DEFAULT_USER_CONFIGURATION_CMD,
         kNoParams),
    SEQ4(0x1D, 0xF9, 0x29, 0x30, PRINT_USER_CONFIGURATION_CMD, kNoParams),
    SEQ3(0x1D, 0xF9, 0x2B, SET_SAVE_INTENSITY_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x2C, ENABLE_PAPER_NEAR_END_SENSOR_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x2D, SET_PRINTER_PRIORITY_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x35, SELECT_VELQ_POS_MODE_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x37, SET_SAVE_CODEPAGE_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x38, SET_POS_IDEOGRAM_MODE_CMD, kChecked),
    SEQ4(0x1D, 0xF9, 0x41, 0x00, EMPTY_CMD, kNothing),
    SEQ3(0x1D, 0xF9, 0x43, GET_PRINTER_STATE_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x44, ACTIVATE_BUZZER_ON_CUT_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x45, SET_SAVE_DHCP_USAGE_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x49, SET_INTERFACE_DATA_CMD, kNoParams),
    SEQ3(0x1D, 0xF9, 0x53, SET_SNMP_SETTINGS_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x57, SET_WIFI_SETTINGS_CMD, kChecked),
    SEQ3(0x1D, 0xF9, 0x60, SET_MOTOR_DIRECTION_CMD, kChecked),
    SEQ2(0x1D, 0xFA, SET_PRINTER_LANGUAGE_CMD, kChecked),
    SEQ4(0x1D, 0xFF, 0x46, 0x54, FILE_TRANSFER_CMD, kNoParams),
};

#undef SEQ2
#undef SEQ3
#undef SEQ4
#undef SEQ5

// One text is scanned at a time in the whole process (the action record is
// shared). Recursive, so that a device that prints through its own
// PrintString from inside a scan does not lock itself out.
std::recursive_mutex& ScanLock() {
  static std::recursive_mutex lock;
  return lock;
}

Scanner* AsScanner(yyscan_t scanner) { return static_cast<Scanner*>(scanner); }

// The byte at `index` ahead of the current position, reading the channel as
// needed; -1 past the end of the text.
int Peek(Scanner* s, int index) {
  // Only as many bytes are read as the index asks for, so a plain character is handled without
  // touching what follows it in the channel. The index must not exceed kMaxSequence, the last
  // place in ahead.
  while (s->ahead_count <= index) {
    if (s->extra == nullptr || s->extra->m_Comm == nullptr) return -1;
    uint8_t byte;
    if (s->extra->m_Comm->Receive(&byte, 1) <= 0) return -1;
    s->ahead[s->ahead_count++] = byte;
  }
  return s->ahead[index];
}

void Drop(Scanner* s, int count) {
  // Moves the unread bytes to the front: with 1D F7 04 41 in ahead, dropping 2 leaves 04 41. The
  // caller must have peeked at least count bytes, or ahead_count would go negative.
  for (int i = count; i < s->ahead_count; ++i) s->ahead[i - count] = s->ahead[i];
  s->ahead_count -= count;
}

// The longest sequence of the table at the current position, or null.
const Sequence* Match(Scanner* s) {
  int first = Peek(s, 0);
  if (first != 0x1B && first != 0x1C && first != 0x1D) return nullptr;
  const Sequence* best = nullptr;
  for (const Sequence& seq : kSequences) {
    if (seq.bytes[0] != first) continue;
    if (best != nullptr && seq.length <= best->length) continue;
    bool complete = true;
    for (int i = 1; i < seq.length && complete; ++i) {
      // The loop stops at the first difference, which keeps the reading ahead short. At the end of
      // the text Peek gives -1, which equals no table byte, so a sequence cut off by the end never
      // matches.
      complete = Peek(s, i) == seq.bytes[i];
    }
    if (complete) best = &seq;
  }
  return best;
}

void HandleSequence(Scanner* s, const Sequence& seq) {
  // The sequence goes before the check runs, so that EscVelqInput next gives the first parameter
  // byte. Bytes that Match read beyond the sequence are still in ahead and come first.
  Drop(s, seq.length);
  // Leaves before a record is taken, so there is none to release: the four bytes 1D F9 41 00 are
  // swallowed without effect.
  if (seq.params == kNothing) return;
  TEscVelqAction* action = EscVelqGetBuffer(s);
  action->m_Cmd = seq.code;
  // The check is skipped for kNoParams. When it refuses, the record is released undispatched and
  // scanning goes on from wherever its reading stopped, as nothing here puts bytes back.
  if (seq.params == kNoParams || ValidateCommandData(action) == 0) {
    Dispatch(action);
  } else {
    EscVelqReleaseBuffer(action);
  }
}

// Hands on one byte, be it a printable character or a lead byte that began no known sequence. For
// 1B 01, the 1B goes out alone and 01 is then matched afresh. The caller must have peeked the
// byte, since ahead[0] is read directly.
void HandleSimpleCommand(Scanner* s) {
  TEscVelqAction* action = EscVelqGetBuffer(s);
  action->m_Cmd = SIMPLE_COMMAND_CMD;
  action->m_Buffer[0] = s->ahead[0];
  action->m_Count = 1;
  Drop(s, 1);
  Dispatch(action);
}

}  // namespace

int esc_velq_lex_init(yyscan_t* scanner) {
  if (scanner == nullptr) return 1;
  Scanner* s = static_cast<Scanner*>(calloc(1, sizeof(Scanner)));
  *scanner = s;
  return s == nullptr ? 1 : 0;
}

void esc_velq_set_in(int handle, yyscan_t scanner) {
  if (scanner != nullptr) AsScanner(scanner)->input_handle = handle;
}

// Has to come before esc_velq_lex: with no interpreter, or one without a channel, Peek reports the
// end and the scan finishes having handled nothing.
void esc_velq_set_extra(NFInterpreter* nfi, yyscan_t scanner) {
  if (scanner != nullptr) AsScanner(scanner)->extra = nfi;
}

void* esc_velq_get_extra(yyscan_t scanner) {
  return scanner == nullptr ? nullptr : AsScanner(scanner)->extra;
}

// For instances from esc_velq_lex_init only, as it calls free; the one RunEscVelqText keeps on its
// stack must never come here. Null is accepted, since free ignores it.
int esc_velq_lex_destroy(yyscan_t scanner) {
  free(scanner);
  return 0;
}

int esc_velq_wrap(yyscan_t) { return 1; }

void InitEscVelqObject() {}

int esc_velq_lex(yyscan_t scanner) {
  if (scanner == nullptr) return 0;
  Scanner* s = AsScanner(scanner);
  std::lock_guard<std::recursive_mutex> hold(ScanLock());
  if (!s->started) {
    s->started = true;
    InitEscVelqObject();
  }
  // Each round drops at least one byte, a whole sequence or a single character, so the loop ends
  // once the channel runs dry. One call thus handles the whole text.
  while (Peek(s, 0) >= 0) {
    const Sequence* seq = Match(s);
    if (seq != nullptr) {
      HandleSequence(s, *seq);
    } else {
      HandleSimpleCommand(s);
    }
  }
  return 0;
}

// Takes a byte only if Peek has already read it ahead and never touches the channel, so -1 means
// that none is waiting, not that the text is over.
int LookAhead(yyscan_t scanner) {
  Scanner* s = AsScanner(scanner);
  if (s == nullptr || s->ahead_count == 0) return -1;
  int byte = s->ahead[0];
  Drop(s, 1);
  return byte;
}

// Takes the next byte, from ahead first and then from the channel, which keeps the text in order
// after Match has read too far. Here -1 does mean the end of the text, or a null scanner.
int EscVelqInput(yyscan_t scanner) {
  Scanner* s = AsScanner(scanner);
  if (s == nullptr) return -1;
  int byte = Peek(s, 0);
  if (byte >= 0) Drop(s, 1);
  return byte;
}

// FilePrinterDevice::PrintString chooses by this between writing a text as it stands and scanning
// it. Line feeds and zero bytes count too. The text must be non-null when size is positive.
bool HasControlByte(const char* text, int size) {
  for (int i = 0; i < size; ++i) {
    // The signed cast turns bytes from 80 up negative, so the one test below 20 catches them even
    // on platforms where plain char is unsigned: 80 becomes -128.
    const signed char c = static_cast<signed char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Narrower than HasControlByte: line feeds, zero bytes and bytes from 80 up do not count, so
// "Total\n" gives false here and true there, while 0F gives true in both. A null text gives false.
bool HasFormattingCode(const char* text, int size) {
  for (int i = 0; text != nullptr && i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\0') || c == 0x7F) return true;
  }
  return false;
}

void RunEscVelqText(NFInterpreter* nfi, CBufferInterface* comm,
                    PrinterDevice* prn, const char* text, int size) {
  comm->SetBuffer(text, size);
  // The instance lives on the stack: printing a text allocates nothing.
  Scanner instance = {};
  yyscan_t scanner = &instance;
  esc_velq_set_in(-1, scanner);
  esc_velq_set_extra(nfi, scanner);
  nfi->m_Comm = comm;
  nfi->m_Prn = prn;
  nfi->yyscanner = scanner;
  nfi->yyscanner_velq = scanner;
  nfi->yyscanner_pos = scanner;
  esc_velq_lex(scanner);
  // The instance dies with this call, so the pointers to it are cleared. m_Comm and m_Prn stay
  // set.
  nfi->yyscanner = nullptr;
  nfi->yyscanner_velq = nullptr;
  nfi->yyscanner_pos = nullptr;
}
