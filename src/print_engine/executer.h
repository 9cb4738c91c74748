// CExecuter: the thermal print engine.
//
// It executes print messages (executer_commands.h) one at a time: it lays
// characters into a work line of up to eight 24-row bands held in column
// form (3 bytes a column), aligns and converts the line into 80-byte dot
// rows, and writes them, paper feeds and cuts to the print mechanism
// (dev_open("mec")). It counts lines against a limit and a trigger message,
// keeps a page counter, and records and replays macros of messages.
//
// Threads: Execute and ProcessQueue run on one thread (the engine's task);
// the paper-near-end watcher that Init starts only reads the mechanism and
// posts CMD_SET_LOW_PAPER_COUNT to the engine's mailbox; it runs until
// StopWatcher stops and joins it. ProcessQueue returns when its mailbox is
// closed, a read fails or its thread is stopped.
//
// Mechanism writes stop on a negative handle or a negative answer; a write
// that takes no byte is retried after a sleep. Sleeps go through an
// injectable function (SetSleep). Setters answer 0 when a setting is
// accepted and -1 when it is refused, the state unchanged; Execute does not
// report them.
#ifndef VELQARA_PRINT_ENGINE_EXECUTER_H_
#define VELQARA_PRINT_ENGINE_EXECUTER_H_

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "platform/devices/hardware.h"
#include "platform/os/kernel.h"
#include "platform/devices/prn_buffer.h"
#include "print_engine/executer_commands.h"
#include "print_engine/glyph_sets.h"

// Where the engine keeps recorded macros. The store owns what it holds:
// Clear releases the buffers. The default store is the platform's (the
// buffer-manager service, at most 2,048 buffers).
class MacroStore {
 public:
  virtual ~MacroStore() = default;
  virtual int Append(PRN_BUFFER* buffer) = 0;  // 0, or negative when full
  virtual void Clear() = 0;
  virtual PRN_BUFFER* First() = 0;  // null after the last
  virtual PRN_BUFFER* Next() = 0;
};

class CExecuter {
 public:
  static constexpr int kDots = 640;
  static constexpr int kRowBytes = 80;
  static constexpr int kBandRows = 24;
  static constexpr int kBands = 8;  // all a height multiple of 8 needs
  static constexpr int kTabStops = 32;
  static constexpr int kMessageSize = 52;
  static constexpr unsigned PNES_CHECK_TIME = 100;  // ms

  // Mailbox and mechanism handles -1, then LoadDefault.
  CExecuter();
  // Stops the watcher thread when one was started.
  ~CExecuter();
  CExecuter(const CExecuter&) = delete;
  CExecuter& operator=(const CExecuter&) = delete;

  // Opens the mechanism, configures its paper-near-end sensor once per
  // process, loads the defaults and starts the watcher "PNES_Check";
  // returns the thread creation's result.
  int Init();
  // Executes the messages read from `mailbox` until it is closed, a read
  // fails or yields no message, or the thread is stopped (VyrStopThread,
  // seen between messages); a negative mailbox returns at once.
  void ProcessQueue(int mailbox);
  // Performs one operation; true when the caller releases the buffer
  // (false when the macro store keeps it).
  bool Execute(PRN_BUFFER* buffer);
  int GetLowPaperLines() const { return m_LowPaperLines; }
  // The mechanism state; the read's result (the record zeroed first).
  int GetMecStatus(MECHANISM_STATUS* status);
  void SetMailbox(int mailbox) { m_Mailbox.store(mailbox); }
  int Mailbox() const { return m_Mailbox.load(); }

  // Test seams: the sleep of mechanism retries, motor polls and macro
  // delays (the platform's Sleep by default), and the macro store (the
  // platform's by default; null restores it). The store must outlive its use.
  void SetSleep(void (*sleep)(unsigned ms));
  void SetMacroStore(MacroStore* store);
  // Ends the watcher thread and waits for it; nothing when none runs.
  void StopWatcher();

  void LoadDefault();

  // Operations reached from the message table; public for the watcher and
  // for tests that drive the engine directly.
  void LineFeed(bool clearFlags);
  void PrintAndFeed(int lines, bool print, bool use_offset);
  void PageFeed();
  int SetPageSize(uint32_t unit, uint32_t size);
  void ClearWorkLine();
  void CancelLastChar();
  int SetMargin(uint32_t margin, int64_t value, bool adjust);
  int SetAlignment(uint32_t alignment);
  int SetColumnPosition(int64_t column);
  void SetSpaceLines(uint16_t rows, bool fixed);
  void SetPrinterPriority(uint8_t priority);
  void SetHorizontalTabMarks(uint32_t count, const uint8_t* columns);
  void PrintHorizontalTab();
  void MacroExecute(uint32_t times, uint32_t delay, uint32_t mode);
  void MovePaperBack(int lines);
  int SetDirection(int direction);
  int MechanismWriteCheck(int device, const void* data, int64_t size);

  // Characters and their conversion into dot rows (rasteriser.cc).
  void PrintChar(uint8_t byte);
  void PrintString(const char* text, uint32_t max_length);
  const uint8_t* GetGlyph(uint16_t code_point);
  void PrepareToPrint();
  int SetFont(uint32_t font);
  void SetCodepage(uint32_t codepage);
  int SetCharAttribute(uint32_t bits, bool on, bool line_start);
  void SetLineAttribute(uint32_t bits, bool on);
  int SetCharMultipleWidth(uint32_t m);
  int SetLineMultipleWidth(uint32_t m);
  int SetCharMultipleHeight(uint32_t m);
  int SetLineMultipleHeight(uint32_t m);
  void SetSideSpacing(uint32_t side, uint32_t dots);
  // Multi-byte decoders (no message uses them): 0 when a character is
  // complete in m_UnicodeChar, else the decoder's state.
  uint8_t GetCharUCS2(uint8_t byte);
  uint8_t GetCharUTF8(uint8_t byte);

  // Graphics, raster lines, bitmaps, barcodes, PDF417 and the QR request
  // (graphics.cc). Nothing they print ever reaches past dot 639.
  // Column graphics: 3 bytes a column (24 dots), or 1 byte a column with
  // every bit tripled; they stop at the logical right margin.
  void PrintGraphic(const uint8_t* data, uint32_t count);
  void PrintGraphic8(const uint8_t* data, uint32_t count);
  // `count` 80-byte dot rows (at most 24, else -1), each aligned over
  // `width` dots unless raw, written at once; 0.
  int PrintMultipleLines(const uint8_t* data, uint32_t count, uint32_t width,
                         bool raw);
  // Moves the first `size` dots of an 80-byte row to the place the current
  // alignment gives them in the logical area; the rest becomes blank. 0.
  int LineAlign(uint8_t* line, int size);
  // A 1-bit picture (one bit stream in row order, the first pixel of each
  // byte in its most significant bit). Bit 0 of options double width, bit 1
  // double height. 0, or -12.
  int PrintBitmap1Plane(const uint8_t* bits, int width, int height,
                        uint32_t options);
  // A barcode of `type` (PrinterDevice's numbering) with its text: 0 when
  // handled, -1 over the line limit, -2 without memory, -3 when the symbol
  // cannot be drawn (nothing printed then).
  int PrintBarcode(uint32_t type, const char* data, int datalen,
                   bool use_bc_lmargin, uint32_t extra);
  int PrintPDF417(int ecc, int height, int width, int codewords,
                  const char* data, int datalen, bool use_bc_lmargin);
  // No QR encoder on this printer: prints nothing; 0.
  int PrintQRCode(int level, char type, int size, int version, int mode,
                  const char* str, int length, bool use_bc_lmargin);

  bool AtLineStart() const { return m_WorkLineIndex == m_LogicalLeftMargin; }

  // State, named as the engine's own (read by tests).
  int m_Mechanism;
  int m_BarcodeLeftMargin;
  int m_BarcodeHeight;
  int m_BarcodeWidth;
  int m_LogicalLeftMargin, m_LogicalRightMargin;
  int m_PhysicalLeftMargin, m_PhysicalRightMargin;
  int m_NextLeftMargin, m_NextRightMargin;
  int m_Alignment;
  uint32_t m_CharFlags;
  uint32_t m_CurrentFlags;
  uint32_t m_LineFlags;
  int m_WorkLineIndex;
  int m_SavedWorkLineIndex;
  uint32_t m_AbsolutePosition;
  uint32_t m_CurrentMultipleHeight, m_CurrentMultipleWidth;
  uint32_t m_LineMultipleHeight, m_LineMultipleWidth;
  uint32_t m_CharMultipleHeight, m_CharMultipleWidth;
  uint32_t m_KanjiCurrentMultipleHeight, m_KanjiCurrentMultipleWidth;
  uint32_t m_KanjiLineMultipleHeight, m_KanjiLineMultipleWidth;
  int m_MaxLines;
  int m_LinesCounter;
  int m_TriggerCounter;
  int m_LinesTrigger;
  char m_LinesMessage[kMessageSize];
  int m_LowPaperLines;
  int m_LowPaperCount;
  uint32_t m_WorkLineHeight;
  uint32_t m_SavedWorkLineHeight;
  uint16_t m_PrintedLines;
  uint16_t m_PageLines;
  uint16_t m_SpaceLines;
  uint8_t m_CharState;
  uint8_t m_CharSize;
  uint8_t m_CharHeight;
  FONT_SIZE m_NormalFont, m_SmallFont;
  uint8_t m_PrinterPriority;
  uint8_t m_HRI_Position;
  uint8_t m_HRI_Font;
  bool m_LastIsChar;
  bool m_FixedLineSpacing;
  bool m_KanjiMode;
  uint32_t m_KanjiCurrentFlags, m_KanjiLineFlags;
  uint32_t m_KanjiLeftSideSpacing, m_KanjiRightSideSpacing;
  uint16_t m_UnicodeChar;
  ECodepage m_Codepage;
  uint8_t m_WorkLine[kBands][kDots][3];
  uint8_t m_PrintableLine[kBandRows][kRowBytes];
  uint32_t m_TabMarks[kTabStops];
  uint32_t m_RightSideSpacing;
  uint8_t m_HalfColumn;
  int m_SavedRightMargin;
  bool m_MarginOverflow;
  bool m_MacroRecording;
  bool m_MacroError;
  const uint16_t* Tab_CodePage;

 private:
  friend struct ExecuterRows;  // the message table (executer.cc)

  void Sleep(unsigned ms) const { sleep_(ms); }
  MacroStore& Store();
  void SetWorkLineHeight(uint32_t height);
  void WriteBlankRows(int rows);
  void ConvertCharToWorkLine(uint16_t code_point);
  void ExplodeChar(int cell_start, int glyph_start, uint32_t spacing);
  void ConvertWorkLineToPrintableLine(int band);
  void PrintPrintableLine(int first_row, int rows);
  void PrintSupportedUnicode();
  int AlignedStart(int size) const;
  void WriteRepeatedRow(const uint8_t* row, int times);
  static void PNES_Check(uintptr_t engine, uintptr_t unused);
  void WatchPaperNearEnd();

  std::atomic<int> m_Mailbox;
  bool macro_running_;
  void (*sleep_)(unsigned ms);
  MacroStore* macro_store_;
  // The watcher thread's id (0 none) and its end.
  TID watcher_;
  std::mutex watcher_mutex_;
};

#endif  // VELQARA_PRINT_ENGINE_EXECUTER_H_
