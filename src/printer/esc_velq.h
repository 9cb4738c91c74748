// The print-formatting escape language carried inside stored texts.
//
// A text may hold printer commands: byte sequences that begin with ESC (1B),
// FS (1C) or GS (1D), and single control bytes. The scanner splits a text
// into commands: at each position it takes the longest known sequence, reads
// and checks the parameter bytes that directly follow it, and hands an
// accepted command to the NFInterpreter bound to the scanner instance, which
// calls the device's operations. A byte that starts no complete sequence is
// handed over alone as a simple command (printed or acted on). A command
// whose check fails is dropped silently: the bytes its check read, up to and
// including the first that failed, are consumed. A parameter the text no
// longer holds reads as FF; a barcode or a length-given block cut short by
// the end of the text is rejected.
//
// Devices run a text through RunEscVelqText. One command is handled at a
// time in the whole process through a single action record; scanning is
// serialised by a process-wide lock, so two threads never scan at once.
#ifndef VELQARA_PRINTER_ESC_VELQ_H_
#define VELQARA_PRINTER_ESC_VELQ_H_

#include <stdint.h>

class CBufferInterface;
class NFInterpreter;
class PrinterDevice;

enum EEscVelqCmd : int32_t {
  EMPTY_CMD = 0,
  SET_MOTOR_DIRECTION_CMD,
  SET_WIFI_SETTINGS_CMD,
  SET_SNMP_SETTINGS_CMD,
  SIMPLE_COMMAND_CMD,
  SELECT_VELQ_POS_MODE_CMD,
  TEMP_COMMAND_SET_CMD,
  TEMP_COMMAND_RESTORE_CMD,
  SET_PRINTER_PRIORITY_CMD,
  SET_SAVE_INTENSITY_CMD,
  SET_IP_SUBNET_CMD,
  SET_GATEWAY_IP_CMD,
  SET_POS_IDEOGRAM_MODE_CMD,
  SET_PARTIAL_CUT_TIME_CMD,
  GET_PRINTER_STATE_CMD,
  ACTIVATE_BUZZER_ON_CUT_CMD,
  SET_SAVE_DHCP_USAGE_CMD,
  INITIALIZE_PRINTER_CMD,
  SELECT_DRAWER_SENSOR_CMD,
  ACTIVATE_DRAWER_1_CMD,
  ACTIVATE_DRAWER_2_CMD,
  FULL_PAPER_CUT_CMD,
  PARTIAL_PAPER_CUT_CMD,
  ENABLE_DISABLE_PANEL_KEYS_CMD,
  ENABLE_DUMP_MODE_CMD,
  ENABLE_AUTOMATIC_LINE_FEED_CMD,
  ACTVATE_BUZZER_CMD,
  SET_PAPER_WITDH_CMD,
  SET_HORIZONTAL_TAB_MARKS_CMD,
  ENABLE_PAPER_NEAR_END_SENSOR_CMD,
  SET_PRINTER_LANGUAGE_CMD,  // 30
  GET_PRINTER_INFORMATION_CMD,
  LOAD_DEFAULT_USER_CONFIGURATION_CMD,
  PRINT_USER_CONFIGURATION_CMD,
  SET_PRINTER_SERIAL_NUMBER_CMD,
  SET_PRODUCT_RELEASE_DATE_CMD,
  SET_PAGE_SIZE_IN_LINES_CMD,
  SET_PAGE_SIZE_IN_MILLIMETERS_CMD,
  PERFORMS_A_FINE_LINE_FEED_CMD,
  SET_TEXT_LINE_HEIGHT_CMD,
  SET_LINE_FEED_CMD,  // 40
  VERTICAL_SKIPPING_CMD,
  FEEDING_PAPER_CMD,
  HORIZONTAL_SKIPPING_CMD,
  HORIZONTAL_SKIPPING_00_CMD,
  SET_RIGHT_MARGIN_CMD,
  SET_LEFT_MARGIN_CMD,
  CHARACTER_ALIGNMENT_CMD,
  ENABLE_UNDERLINED_PRINT_MODE_CMD,
  ENABLE_ITALIC_PRINT_CMD,
  DISABLE_ITALIC_PRINT_CMD,  // 50
  ENABLE_EMPHASIZED_PRINT_CMD,
  DISABLE_EMPHASIZED_PRINT_CMD,
  CHAR_SET_SELECTION_CMD,
  CODEPAGE_SELECTION_CMD,
  ENABLE_SUPER_AND_SUB_SCRIPT_MODE_CMD,
  DISABLE_SUPER_AND_SUB_SCRIPT_MODE_CMD,
  SELECT_INTENSITY_CMD,
  SELECT_PRINT_MODE_CMD,
  ENABLE_ROTATED_MODE_CMD,
  PRINT_SUPPORTED_UNICODE_CHARACTER_CMD,  // 60
  PRINT_A_SPECIFIC_UNICODE_CHARACTER_SET_CMD,
  ENABLE_DOUBLE_HEIGHT_PRINT_MODE_CMD,
  DISABLE_CONDENSED_MODE_CMD,
  ENABLE_CONDENSED_MODE_CMD,
  ENABLE_ON_LINE_EXPANDED_MODE_CMD,
  ENABLE_ON_LINE_DOUBLE_HEIGHT_MODE_CMD,
  ENABLE_DISABLE_EXPANDED_MODE_CMD,
  FILL_IN_BLANK_BIT_COLUMS_CMD,
  GRAPHICS_24_BIT_CMD,
  GRAPHICS_8_BIT_CMD,  // 70
  PRINT_NV_BIT_IMAGE_CMD,
  DEFINE_NV_BIT_IMAGE_CMD,
  PRINT_DOWNLOADED_BIT_IMAGE_CMD,
  DEFINE_DOWNLOADED_BIT_IMAGE_CMD,
  PRINT_RASTER_BITMAP_CMD,
  PRINTER_EXTENDED_STATUS_ENQUIRY_CMD,
  FORCE_PRINTER_RESET_CMD,
  SET_BARCODE_HEIGHT_CMD,
  SET_BARCODE_WIDTH_CMD,
  CHOOSE_POSITION_HRI_IN_BARCODE_CMD,  // 80
  SET_FONT_HRI_CMD,
  PRINT_AN_UPC_A_BARCODE_NUL_CMD,
  PRINT_AN_UPC_A_BARCODE_CMD,
  PRINT_AN_UPC_E_BARCODE_NUL_CMD,
  PRINT_AN_UPC_E_BARCODE_CMD,
  PRINT_AN_EAN_13_BARCODE_NUL_CMD,
  PRINT_AN_EAN_13_BARCODE_CMD,
  PRINT_AN_EAN_8_BARCODE_NUL_CMD,
  PRINT_AN_EAN_8_BARCODE_CMD,
  PRINT_A_CODE_39_BARCODE_NUL_CMD,  // 90
  PRINT_A_CODE_39_BARCODE_CMD,
  PRINT_AN_ITF_BARCODE_NUL_CMD,
  PRINT_AN_ITF_BARCODE_CMD,
  PRINT_A_CODABAR_BARCODE_NUL_CMD,
  PRINT_A_CODABAR_BARCODE_CMD,
  PRINT_A_CODE_93_BARCODE_CMD,
  PRINT_A_CODE_128_BARCODE_CMD,
  PRINT_A_PDF_417_BARCODE_CMD,
  PRINT_AN_ISBN_BARCODE_NUL_CMD,
  PRINT_A_MSI_BARCODE_NUL_CMD,  // 100
  PRINT_A_MSI_BARCODE_CMD,
  PRINT_A_PLESSEY_BARCODE_NUL_CMD,
  PRINT_A_PLESSEY_BARCODE_CMD,
  PRINT_A_QR_CODE_CMD,
  PROGRAM_BARCODE_LEFT_MARGIN_CMD,
  SET_INTERFACE_DATA_CMD,
  SET_SAVE_CODEPAGE_CMD,
  FILE_TRANSFER_CMD,  // 108
};

// The command being handled. Variable-length data holds at most 16384 bytes
// and is followed by a zero byte.
struct TEscVelqAction {
  static constexpr uint32_t kMaxData = 16384;

  EEscVelqCmd m_Cmd;
  uint32_t m_Count;  // parameter bytes in m_Buffer
  unsigned char m_Buffer[kMaxData + 1];
  void* yyscanner;   // the scanner instance the command came from
};

// A scanner instance; its state lives in the instance.
typedef void* yyscan_t;

// Creates an instance: 0, or 1 when it cannot be allocated.
int esc_velq_lex_init(yyscan_t* scanner);
// The input handle (devices pass -1; the input hook does not use it).
void esc_velq_set_in(int handle, yyscan_t scanner);
// Binds the interpreter whose channel the instance reads and which receives
// the commands.
void esc_velq_set_extra(NFInterpreter* nfi, yyscan_t scanner);
void* esc_velq_get_extra(yyscan_t scanner);
// Handles every command of the text; 0 when the channel has no more bytes.
int esc_velq_lex(yyscan_t scanner);
int esc_velq_lex_destroy(yyscan_t scanner);
// 1: a text is the whole input.
int esc_velq_wrap(yyscan_t scanner);
// Does nothing.
void InitEscVelqObject();

// The next byte of the text for a check (0 to 255), -1 at the end: first the
// bytes the scanner read ahead, then the interpreter's channel.
int EscVelqInput(yyscan_t scanner);
// Takes back one byte the scanner read ahead of the matched sequence; -1
// when there is none.
int LookAhead(yyscan_t scanner);

// The process's action record with code and count cleared.
TEscVelqAction* EscVelqGetBuffer(yyscan_t scanner);
TEscVelqAction* EscVelqReleaseBuffer(TEscVelqAction* action);
// Reads and checks the command's parameters: 0 accepted, 1 rejected.
int ValidateCommandData(TEscVelqAction* action);
// Hands an accepted command to the interpreter: 0 carried out, 1 ignored.
// Releases the record either way.
int Dispatch(TEscVelqAction* action);

// True when one of the first `size` bytes is a control byte of the stored
// texts, which sends a text down the language on the devices: below 20,
// 7F, or (read as a signed byte) any byte from 80 up.
bool HasControlByte(const char* text, int size);

// True when one of the first `size` bytes changes what the language makes
// of a text beyond its characters and line ends: a control byte other than
// the line feed and the zero byte (01 to 09, 0B to 1F, ESC, FS and GS among
// them) or 7F. A text without one prints its bytes from 20 up and its line
// ends as they stand, whether or not the language runs over it.
bool HasFormattingCode(const char* text, int size);

// Runs `size` bytes of `text` through the scanner: the channel gets the
// text, the interpreter is pointed at the channel, the device and a new
// scanner instance, the text is scanned to its end and the instance freed.
// A null or empty text leaves the channel as it was.
void RunEscVelqText(NFInterpreter* nfi, CBufferInterface* comm,
                    PrinterDevice* prn, const char* text, int size);

#endif  // VELQARA_PRINTER_ESC_VELQ_H_
