// The print engine's message format, shared by the engine (CExecuter) and
// the thermal printer device that posts to it.
//
// A message is one PRN_BUFFER (platform/devices/prn_buffer.h): m_Cmd holds an
// EExecuterCommands value, m_Param the three parameter words (P0, P1, P2)
// and m_Data / m_Length the data block. A posted message belongs to the
// engine, which releases it once executed (or keeps it in the macro store).
// Codes 11, 34, 39, 45 and every code above 60 do nothing.
#ifndef VELQARA_PRINT_ENGINE_EXECUTER_COMMANDS_H_
#define VELQARA_PRINT_ENGINE_EXECUTER_COMMANDS_H_

#include <stdint.h>

enum EExecuterCommands : uint32_t {
  CMD_SET_LOW_PAPER_COUNT = 0,            // P0 on/off
  CMD_SET_MAX_LINES = 1,                  // P0 limit
  CMD_SET_LINES_TRIGGER = 2,              // P0 count, data message
  CMD_PRINT_SETUP = 3,
  CMD_LOAD_DEFAULT = 4,
  CMD_INIT_VALUES = 5,
  CMD_PRINT_CHAR = 6,                     // P0 byte
  CMD_PRINT_STRING = 7,                   // data, zero-terminated
  CMD_LINE_FEED = 8,
  CMD_PAGE_FEED = 9,
  CMD_SET_SPACE_LINES = 10,               // P0 rows, P1 fixed
  CMD_PRINT_LINE = 11,
  CMD_PRINT_MULTIPLE_LINES = 12,          // P0 count, P1 width, P2 raw, data
  CMD_SET_CODEPAGE = 13,                  // P0 ECodepage
  CMD_SET_FONT = 14,                      // P0 0 or 1
  CMD_SET_CHAR_ATTRIBUTE = 15,            // P0 bits, P1 on, P2 line start
  CMD_SET_LINE_ATTRIBUTE = 16,            // P0 bits, P1 on
  CMD_SET_PNES_BEHAVIOR = 17,             // P0
  CMD_START_CLEAR = 18,
  CMD_STOP_CLEAR = 19,
  CMD_CANCEL_LAST_CHAR = 20,
  CMD_CANCEL_LAST_LINE = 21,
  CMD_PAPER_CUT = 22,                     // P0 type, P1 option
  CMD_FEED_AND_PARTIAL_PAPER_CUT = 23,    // P0 rows
  CMD_PRINT_BARCODE = 24,                 // P0 type, P1 margin, P2 options
  CMD_SET_BARCODE_MARGIN = 25,            // P0 0, P1 dots
  CMD_SET_BARCODE_HEIGHT = 26,            // P0
  CMD_SET_BARCODE_WIDTH = 27,             // P0
  CMD_SET_HRI_FONT = 28,                  // P0
  CMD_SET_HRI_POSITION = 29,              // P0
  CMD_SET_MARGIN = 30,                    // P0 EMargin, P1 dots, P2 keep width
  CMD_SET_MARGIN_CHAR = 31,               // P0 EMargin, P1 characters
  CMD_SET_PAGE_SIZE = 32,                 // P0 unit, P1 size
  CMD_SET_ALIGNMENT = 33,                 // P0 0 to 2
  CMD_SET_INTENSITY = 34,
  CMD_SET_ABSOLUTE_COLUMN_POSITION = 35,  // P0 dots
  CMD_SET_RELATIVE_COLUMN_POSITION = 36,  // P0 dots
  CMD_PRINT_GRAPHIC = 37,                 // data, 3 bytes per column
  CMD_PRINT_GRAPHIC_8 = 38,               // data, 1 byte per column
  CMD_PRINT_GRAPHIC_FROM_FILE = 39,
  CMD_SET_SIDE_SPACING = 40,              // P0 ESide, P1 dots
  CMD_SET_PRINTER_PRIORITY = 41,          // P0 low byte
  CMD_PRINT_AND_FEED = 42,                // P0 rows, P1 print, P2 offset
  CMD_LINE_SKIP = 43,                     // P0 rows
  CMD_PRINT_SUPPORTED_UNICODE = 44,
  CMD_PRINT_UNICODE_SET = 45,
  CMD_SET_HORIZONTAL_TAB_MARKS = 46,      // data column numbers
  CMD_ESCPOS_HORIZONTAL_TAB = 47,
  CMD_SET_PRINTING_AREA_WIDTH = 48,       // P0 dots
  CMD_SET_KANJI_MODE = 49,                // P0 ECodepage
  CMD_EXIT_KANJI_MODE = 50,
  CMD_SET_CHAR_MULTIPLE_WIDTH = 51,       // P0 1 to 8
  CMD_SET_LINE_MULTIPLE_WIDTH = 52,       // P0 1 to 8
  CMD_SET_CHAR_MULTIPLE_HEIGHT = 53,      // P0 1 to 8
  CMD_SET_LINE_MULTIPLE_HEIGHT = 54,      // P0 1 to 8
  CMD_MACRO_RECORD_START = 55,
  CMD_MACRO_RECORD_ABORT = 56,
  CMD_MACRO_RECORD_STOP = 57,
  CMD_MACRO_EXECUTE = 58,                 // P0 times, P1 delay, P2 mode
  CMD_PRINT_RAW = 59,                     // data
  CMD_MOVE_PAPER_BACK = 60,               // P0 lines
};

// Character attribute bits (CMD_SET_CHAR_ATTRIBUTE, CMD_SET_LINE_ATTRIBUTE).
enum : uint32_t {
  ATTR_BOLD = 0x001,
  ATTR_ITALIC = 0x002,
  ATTR_SUPERSCRIPT = 0x004,
  ATTR_SUBSCRIPT = 0x008,
  ATTR_UNDERLINE = 0x010,
  ATTR_DOUBLE_UNDERLINE = 0x020,
  ATTR_CONDENSED = 0x040,
  ATTR_ROTATED = 0x080,
  ATTR_UPSIDE_DOWN = 0x100,
  ATTR_REVERSE = 0x400,
};

// The engine's code pages (CMD_SET_CODEPAGE, CMD_SET_KANJI_MODE); not the
// printer device's numbering.
enum ECodepage : uint32_t {
  CODEPAGE_850 = 0,
  CODEPAGE_437 = 1,
  CODEPAGE_860 = 2,
  CODEPAGE_858 = 3,
  CODEPAGE_WIN1252 = 4,
  INVALID_CODEPAGE = 5,
};

// CMD_SET_MARGIN and CMD_SET_MARGIN_CHAR.
enum EMargin : uint32_t {
  LEFT_MARGIN = 0,
  RIGHT_MARGIN = 1,
  PHY_LEFT = 2,
  PHY_RIGHT = 3,
};

// CMD_SET_SIDE_SPACING.
enum ESide : uint32_t {
  LEFT_SIDE = 0,
  RIGHT_SIDE = 1,
};

#endif  // VELQARA_PRINT_ENGINE_EXECUTER_COMMANDS_H_
