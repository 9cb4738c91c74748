// The print engine's messages, lines, feeds, margins, tabs, line limit and
// trigger, macros, paper back, mechanism writes, task and watcher. The laying
// of characters and the conversion of the work line are in rasteriser.cc.
#include "printer/engine/executer.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/buffer_manager.h"
#include "printer/engine/code_pages.h"

namespace {

constexpr int kMinAreaWidth = 48;     // dots a logical area keeps at least
constexpr int kMaxFeed = 8120;        // rows of one line's spacing, at most
// The pause shared by the key wait of a macro, the direction poll and a partly accepted write.
constexpr unsigned kRetrySleepMs = 50;
// At kRetrySleepMs each, SetDirection waits at most 10 x 50 = 500 ms for the mechanism to drain.
constexpr int kDirectionPolls = 10;
constexpr uint32_t kWatcherTimer = 1;            // the watcher's timer param
constexpr unsigned kWatcherFirstTimerMs = 2;
constexpr int kKeyContinue = 2;

// Zero rows for every paper feed.
const uint8_t m_BlankMicroLine[CExecuter::kBandRows * CExecuter::kRowBytes] =
    {};

// The file's lock and flag: the paper-near-end sensor is configured once.
std::mutex mutex;
bool pnes_inited = false;

// Wraps the platform call in the plain function signature that sleep_ holds and SetSleep accepts.
void PlatformSleep(unsigned ms) { ::Sleep(ms); }

// Forwards to the global macro functions and keeps no state of its own, so one instance serves
// every engine that has no store set.
class PlatformMacroStore : public MacroStore {
 public:
  int Append(PRN_BUFFER* buffer) override { return MacroAppend(buffer); }
  void Clear() override { MacroClear(); }
  PRN_BUFFER* First() override { return MacroFindFirst(); }
  PRN_BUFFER* Next() override { return MacroFindNext(); }
};

PlatformMacroStore platform_macro_store;

// Message parameters travel as unsigned words; this reads one back as signed, so 0xFFFFFFFF
// becomes -1 and the range tests can reject it.
int32_t Signed(uint32_t word) { return static_cast<int32_t>(word); }

}  // namespace

// A device or mailbox of -1 means none: writes then fail in MechanismWriteCheck and the watcher
// posts nothing. The watcher thread is started only by Init.
CExecuter::CExecuter()
    : m_Mechanism(-1),
      m_Mailbox(-1),
      macro_running_(false),
      sleep_(PlatformSleep),
      macro_store_(nullptr),
      watcher_(0) {
  LoadDefault();
}

// The watcher thread holds a pointer to this engine, so it must be joined before the members go
// away.
CExecuter::~CExecuter() { StopWatcher(); }

void CExecuter::SetSleep(void (*sleep)(unsigned ms)) {
  sleep_ = sleep != nullptr ? sleep : PlatformSleep;
}

void CExecuter::SetMacroStore(MacroStore* store) { macro_store_ = store; }

// The store is chosen at each call, so a null store set through SetMacroStore brings back the
// platform's. The caller of SetMacroStore keeps ownership.
MacroStore& CExecuter::Store() {
  return macro_store_ != nullptr ? *macro_store_ : platform_macro_store;
}

// Resets the formatting, counters and macro flags, but not the device, mailbox, sleep function,
// macro store or watcher. It also runs for CMD_LOAD_DEFAULT, where clearing m_MacroRecording ends
// a recording before that message could be stored.
void CExecuter::LoadDefault() {
  m_BarcodeLeftMargin = 0;
  m_BarcodeHeight = 162;
  m_BarcodeWidth = 3;
  m_PhysicalLeftMargin = 8;
  m_PhysicalRightMargin = 592;
  // Each logical margin has a pending twin: the Next value is what ClearWorkLine puts in force for
  // the following line.
  m_LogicalLeftMargin = m_NextLeftMargin = 8;
  m_LogicalRightMargin = m_NextRightMargin = 592;
  m_WorkLineIndex = m_SavedWorkLineIndex = 8;
  m_Alignment = 0;
  m_CharFlags = m_CurrentFlags = m_LineFlags = 0;
  m_KanjiCurrentFlags = m_KanjiLineFlags = 0;
  m_AbsolutePosition = 0;
  m_CurrentMultipleHeight = m_CurrentMultipleWidth = 1;
  m_LineMultipleHeight = m_LineMultipleWidth = 1;
  m_CharMultipleHeight = m_CharMultipleWidth = 1;
  m_KanjiCurrentMultipleHeight = m_KanjiCurrentMultipleWidth = 1;
  m_KanjiLineMultipleHeight = m_KanjiLineMultipleWidth = 1;
  m_MaxLines = m_LinesCounter = 0;
  m_TriggerCounter = m_LinesTrigger = 0;
  memset(m_LinesMessage, 0, sizeof(m_LinesMessage));
  m_LowPaperLines = 0;
  m_LowPaperCount = 0;
  m_WorkLineHeight = m_SavedWorkLineHeight = 1;
  m_PrintedLines = 0;
  m_PageLines = 288;
  m_SpaceLines = 10;
  m_FixedLineSpacing = true;
  m_CharState = 0;
  m_UnicodeChar = 0;
  m_CharSize = 12;
  m_CharHeight = 24;
  m_NormalFont = FONT_12X24;
  m_SmallFont = FONT_09X24;
  m_PrinterPriority = 1;
  m_HRI_Position = 1;
  m_HRI_Font = 1;
  m_LastIsChar = false;
  m_KanjiMode = false;
  m_KanjiLeftSideSpacing = m_KanjiRightSideSpacing = 0;
  m_RightSideSpacing = 0;
  m_HalfColumn = 0;
  m_SavedRightMargin = 0;
  m_MarginOverflow = false;
  m_MacroRecording = false;
  m_MacroError = false;
  m_Codepage = CODEPAGE_850;
  Tab_CodePage = Codepage850;
  memset(m_WorkLine, 0, sizeof(m_WorkLine));
  memset(m_PrintableLine, 0, sizeof(m_PrintableLine));
  // The character size, spacing and multiple must already be set above. With a cell of 12 dots and
  // a left margin of 8, the stops fall every 8 characters at 104, 200, 296 and so on.
  const uint32_t cell =
      (m_CharSize + m_RightSideSpacing) * m_CharMultipleWidth;
  for (int i = 0; i < kTabStops; ++i) {
    m_TabMarks[i] = static_cast<uint32_t>(m_LogicalLeftMargin) + 8 * cell * (i + 1);
  }
}

// A failed open is reported but does not end the start-up; the result returned is that of creating
// the watcher thread. The device is opened first because the watcher reads its status through
// m_Mechanism.
int CExecuter::Init() {
  m_Mechanism = dev_open("mec", 2);
  if (m_Mechanism < 0) {
    CPUTS("\n[Executer][Init] Error opening printer mechanism\n\n");
  } else {
    std::lock_guard<std::mutex> lock(mutex);
    // The flag belongs to the process, so a later Init, of this or another engine, does not undo a
    // setting made since by CMD_SET_PNES_BEHAVIOR.
    if (!pnes_inited) {
      MechanismPaperNearEndConfig(m_Mechanism, 1);
      pnes_inited = true;
    }
  }
  LoadDefault();
  StopWatcher();  // one watcher per engine
  TID tid = 0;
  // Joinable, because StopWatcher waits for the thread to end.
  const int rc = VyrCreateThread("PNES_Check", 3, 512, VYR_THREAD_JOINABLE, &tid, PNES_Check,
                                 reinterpret_cast<uintptr_t>(this), 0);
  if (rc == 0) {
    std::lock_guard<std::mutex> lock(watcher_mutex_);
    watcher_ = tid;
  }
  return rc;
}

// The engine's task loop: it runs until a stop is requested, a read fails or a null element
// arrives. Messages are executed one at a time in mailbox order.
void CExecuter::ProcessQueue(int mailbox) {
  if (mailbox < 0) return;
  // Publishes the mailbox to the watcher thread, which until then has nowhere to post its notices.
  m_Mailbox.store(mailbox);
  while (VyrStopRequested() == 0) {
    void* element = nullptr;
    if (MBoxRead(mailbox, &element) < 0 || element == nullptr) return;
    PRN_BUFFER* buffer = static_cast<PRN_BUFFER*>(element);
    // A false result means the macro store has kept the buffer, so releasing it here would leave
    // the store with a dangling pointer.
    if (Execute(buffer)) ReleasePrnBuffer(buffer);
  }
}

int CExecuter::GetMecStatus(MECHANISM_STATUS* status) {
  // Cleared first, so a field the driver does not fill reads as 0.
  memset(status, 0, sizeof(*status));
  return MechanismGetState(m_Mechanism, status);
}

// Carries out one message and, while a macro is being recorded, also hands its buffer to the
// store. Returns true when the caller still owns the buffer and must release it, false when the
// store took it.
bool CExecuter::Execute(PRN_BUFFER* buf) {
  const uint32_t code = buf->m_Cmd;
  const uint32_t p0 = buf->m_Param[0];
  const uint32_t p1 = buf->m_Param[1];
  const uint32_t p2 = buf->m_Param[2];
  // A message without data counts as length 0 whatever m_Length says, so the cases below need not
  // test both.
  const uint32_t length = buf->m_Data != nullptr ? buf->m_Length : 0;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(buf->m_Data);

  switch (code) {
    case CMD_SET_LOW_PAPER_COUNT:
      m_LowPaperCount = Signed(p0);
      // Only a notice of 0 resets the line count; LineFeed adds to it while m_LowPaperCount is
      // exactly 1.
      if (p0 == 0) m_LowPaperLines = 0;
      break;
    case CMD_SET_MAX_LINES:
      // Sending the same limit again leaves the counter running. A negative limit is stored as 0,
      // which LineFeed takes as no limit.
      if (Signed(p0) != m_MaxLines) {
        m_LinesCounter = 0;
        m_MaxLines = std::max(Signed(p0), 0);
      }
      break;
    case CMD_SET_LINES_TRIGGER:
      if (Signed(p0) != m_LinesTrigger) {
        m_TriggerCounter = 0;
        m_LinesTrigger = std::max(Signed(p0), 0);
        memset(m_LinesMessage, 0, sizeof(m_LinesMessage));
        if (data != nullptr) {
          // Copying at most kMessageSize - 1 bytes into the cleared array keeps a zero byte at the
          // end.
          memcpy(m_LinesMessage, data,
                 std::min<uint32_t>(length, kMessageSize - 1));
        }
      }
      break;
    case CMD_PRINT_SETUP:  // the configuration printout prints nothing here
      break;
    case CMD_LOAD_DEFAULT:
      LoadDefault();
      break;
    case CMD_INIT_VALUES: {
      // Asked before the margins change, so the answer is about the line as it stood. A line that
      // already has content keeps its write position.
      const bool empty = AtLineStart();
      m_KanjiMode = false;
      m_KanjiCurrentMultipleHeight = m_KanjiCurrentMultipleWidth = 1;
      m_KanjiLineMultipleHeight = m_KanjiLineMultipleWidth = 1;
      m_KanjiCurrentFlags = m_KanjiLineFlags = 0;
      m_CharState = 0;
      m_UnicodeChar = 0;
      m_LogicalLeftMargin = m_NextLeftMargin = m_PhysicalLeftMargin;
      m_LogicalRightMargin = m_NextRightMargin = m_PhysicalRightMargin;
      if (empty) m_WorkLineIndex = m_LogicalLeftMargin;
      m_AbsolutePosition = 0;
      break;
    }
    case CMD_PRINT_CHAR:
      PrintChar(static_cast<uint8_t>(p0));
      break;
    case CMD_PRINT_STRING:
      PrintString(reinterpret_cast<const char*>(data), length);
      break;
    case CMD_LINE_FEED:
      LineFeed(true);
      break;
    case CMD_PAGE_FEED:
      PageFeed();
      break;
    case CMD_SET_SPACE_LINES:
      SetSpaceLines(static_cast<uint16_t>(p0), p1 != 0);
      break;
    case CMD_SET_CODEPAGE:
      SetCodepage(p0);
      break;
    case CMD_SET_FONT:
      SetFont(p0);
      break;
    case CMD_SET_CHAR_ATTRIBUTE:
      SetCharAttribute(p0, p1 != 0, p2 != 0);
      break;
    case CMD_SET_LINE_ATTRIBUTE:
      SetLineAttribute(p0, p1 != 0);
      break;
    case CMD_SET_PNES_BEHAVIOR:
      MechanismPaperNearEndConfig(m_Mechanism, Signed(p0));
      break;
    case CMD_START_CLEAR:
    case CMD_STOP_CLEAR:
    case CMD_CANCEL_LAST_LINE:
      ClearWorkLine();
      break;
    case CMD_CANCEL_LAST_CHAR:
      CancelLastChar();
      break;
    case CMD_PAPER_CUT:
      if (p0 == 0) {
        MechanismPartialCut(m_Mechanism, p1);
      } else if (p0 == 1) {
        MechanismFullCut(m_Mechanism);
      }
      break;
    case CMD_FEED_AND_PARTIAL_PAPER_CUT:
      if (AtLineStart()) {
        PrintAndFeed(Signed(p0), true, false);
        MechanismPartialCut(m_Mechanism, 0);
      }
      break;
    case CMD_SET_BARCODE_MARGIN:
      if (p0 == 0) m_BarcodeLeftMargin = Signed(p1);
      break;
    case CMD_SET_BARCODE_HEIGHT:
      if (p0 >= 1 && p0 <= 255) m_BarcodeHeight = Signed(p0);
      break;
    case CMD_SET_BARCODE_WIDTH:
      // A width outside 2 to 6 falls back to 3, whereas a height outside 1 to 255 leaves the
      // earlier one in place.
      m_BarcodeWidth = (p0 >= 2 && p0 <= 6) ? Signed(p0) : 3;
      break;
    case CMD_SET_HRI_FONT:
      if (p0 == 0) {
        m_HRI_Font = 1;
      } else if (p0 <= 2) {
        m_HRI_Font = static_cast<uint8_t>(p0);
      }
      break;
    case CMD_SET_HRI_POSITION:
      if (p0 == 0) {
        m_HRI_Position = 1;
      } else if (p0 <= 4) {
        m_HRI_Position = static_cast<uint8_t>(p0);
      }
      break;
    case CMD_SET_MARGIN:
      SetMargin(p0, Signed(p1), p2 != 0);
      break;
    case CMD_SET_MARGIN_CHAR:
      // The product is formed in 64 bits so that SetMargin's range test sees the true value. Four
      // characters of 12 dots ask for 48.
      SetMargin(p0, static_cast<int64_t>(Signed(p1)) * m_CharSize, false);
      break;
    case CMD_SET_PAGE_SIZE:
      SetPageSize(p0, p1);
      break;
    case CMD_SET_ALIGNMENT:
      SetAlignment(p0);
      break;
    case CMD_SET_ABSOLUTE_COLUMN_POSITION: {
      const int64_t column = static_cast<int64_t>(m_LogicalLeftMargin) + p0;
      SetColumnPosition(column);
      m_AbsolutePosition = static_cast<uint32_t>(column);
      break;
    }
    case CMD_SET_RELATIVE_COLUMN_POSITION:
      SetColumnPosition(static_cast<int64_t>(m_WorkLineIndex) + p0);
      m_AbsolutePosition = 0;
      break;
    case CMD_SET_SIDE_SPACING:
      SetSideSpacing(p0, p1);
      break;
    case CMD_SET_PRINTER_PRIORITY:
      SetPrinterPriority(static_cast<uint8_t>(p0));
      break;
    case CMD_PRINT_AND_FEED:
      PrintAndFeed(Signed(p0), p1 != 0, p2 != 0);
      break;
    case CMD_LINE_SKIP:
      PrintAndFeed(Signed(p0), false, false);
      break;
    case CMD_PRINT_SUPPORTED_UNICODE:
      PrintSupportedUnicode();
      break;
    case CMD_SET_HORIZONTAL_TAB_MARKS:
      SetHorizontalTabMarks(length, data);
      break;
    case CMD_ESCPOS_HORIZONTAL_TAB:
      PrintHorizontalTab();
      break;
    case CMD_SET_PRINTING_AREA_WIDTH:
      if (AtLineStart()) {
        // SetMargin adds the physical left margin to the value, so it is taken off here to make
        // the area p0 dots wide. With margins 20 logical and 8 physical, p0 of 400 passes 412 and
        // the right margin lands at 420.
        SetMargin(RIGHT_MARGIN,
                  static_cast<int64_t>(m_LogicalLeftMargin) -
                      m_PhysicalLeftMargin + p0,
                  false);
      }
      break;
    case CMD_SET_KANJI_MODE:
      SetCodepage(p0);
      m_KanjiMode = true;
      break;
    case CMD_EXIT_KANJI_MODE:
      m_KanjiMode = false;
      break;
    case CMD_SET_CHAR_MULTIPLE_WIDTH:
      SetCharMultipleWidth(p0);
      break;
    case CMD_SET_LINE_MULTIPLE_WIDTH:
      SetLineMultipleWidth(p0);
      break;
    case CMD_SET_CHAR_MULTIPLE_HEIGHT:
      SetCharMultipleHeight(p0);
      break;
    case CMD_SET_LINE_MULTIPLE_HEIGHT:
      SetLineMultipleHeight(p0);
      break;
    // A macro being run does not touch the store it is walked from.
    case CMD_MACRO_RECORD_START:
      if (!macro_running_) {
        Store().Clear();
        m_MacroError = false;
        m_MacroRecording = true;
      }
      break;
    case CMD_MACRO_RECORD_ABORT:
      if (!macro_running_) Store().Clear();
      break;
    case CMD_MACRO_RECORD_STOP:
      // Cleared before the recording step below, so the stop message itself is not stored.
      m_MacroRecording = false;
      break;
    case CMD_MACRO_EXECUTE:
      if (!macro_running_) MacroExecute(p0, p1, p2);
      break;
    case CMD_PRINT_RAW:
      // Raw bytes go straight to the device, past the work line and without advancing
      // m_PrintedLines.
      MechanismWriteCheck(m_Mechanism, data, length);
      break;
    case CMD_PRINT_MULTIPLE_LINES:
      // The data must hold p0 full rows; the 64-bit product keeps a huge row count from wrapping
      // to a small size that would pass.
      if (data != nullptr && uint64_t(p0) * kRowBytes <= length) {
        PrintMultipleLines(data, p0, p1, p2 != 0);
      }
      break;
    case CMD_PRINT_GRAPHIC:
      PrintGraphic(data, length);
      break;
    case CMD_PRINT_GRAPHIC_8:
      PrintGraphic8(data, length);
      break;
    case CMD_PRINT_BARCODE:
      PrintBarcode(p0, reinterpret_cast<const char*>(data),
                   static_cast<int>(std::min<uint32_t>(length, 0x7FFFFFFF)),
                   p1 != 0, p2);
      break;
    case CMD_MOVE_PAPER_BACK:
      MovePaperBack(Signed(p0));
      break;
    default:  // no effect
      break;
  }

  bool release = true;
  // A macro never records itself: neither the run of a stored one nor its
  // request, nor the watcher's low-paper notices.
  if (m_MacroRecording && !m_MacroError && !macro_running_ &&
      code != CMD_MACRO_RECORD_START && code != CMD_MACRO_EXECUTE &&
      code != CMD_SET_LOW_PAPER_COUNT) {
    // On success the store owns the buffer. On failure the partial macro is dropped, and
    // m_MacroError blocks further storing until the next record start or load of defaults.
    if (Store().Append(buf) == 0) {
      release = false;
    } else {
      m_MacroError = true;
      Store().Clear();
    }
  }
  // Set after the command has run, because CancelLastChar needs to know what the message before it
  // was.
  m_LastIsChar = code == CMD_PRINT_CHAR || code == CMD_PRINT_STRING;
  return release;
}

// Prints the work line, feeds the spacing after it and keeps the line counters. clearFlags false
// carries the line attributes and multiples over to the next line, as the tab and the trigger
// message need.
void CExecuter::LineFeed(bool clearFlags) {
  // Once the limit is reached the line is discarded, not printed: with a limit of 3 the fourth
  // feed only clears. This lasts until a different limit or the defaults are set.
  if (m_MaxLines != 0 && m_LinesCounter == m_MaxLines) {
    ClearWorkLine();
    return;
  }
  ++m_TriggerCounter;
  if (m_LowPaperCount == 1) ++m_LowPaperLines;

  int feed = 0;
  if (AtLineStart()) {
    SetWorkLineHeight(kBandRows);
    feed = m_SpaceLines;
  }
  // A rotated line with content gets no spacing, since feed is still 0 here; an empty one keeps
  // m_SpaceLines.
  if ((m_CharFlags & ATTR_ROTATED) == 0) {
    if (m_FixedLineSpacing) {
      feed = m_SpaceLines;
    } else {
      const int bands = static_cast<int>((m_WorkLineHeight + 23) / 24);
      feed = std::max(m_SpaceLines - kBandRows * bands, 3 * bands);
    }
    feed = std::min(feed, kMaxFeed);
  }
  PrintAndFeed(feed, true, false);
  if (clearFlags) {
    m_LineFlags = 0;
    m_LineMultipleHeight = m_LineMultipleWidth = 1;
    m_KanjiLineFlags = 0;
    m_KanjiLineMultipleHeight = m_KanjiLineMultipleWidth = 1;
  }
  ++m_LinesCounter;

  // The nested LineFeed raises the counter past the trigger, so it cannot fire again inside
  // itself: a trigger of 5 fires at 5 and the message line makes it 6. Setting it to 0 afterwards
  // leaves the message line out of the next count.
  if (m_LinesTrigger != 0 && m_TriggerCounter == m_LinesTrigger) {
    const int alignment = m_Alignment;
    m_Alignment = 1;
    PrintString(m_LinesMessage, kMessageSize);
    LineFeed(false);
    m_Alignment = alignment;
    m_TriggerCounter = 0;
  }
}

// Sends the work line when print is set or it has content, then feeds blank rows and starts a new
// line. A negative count does nothing at all, not even clearing the line.
void CExecuter::PrintAndFeed(int lines, bool print, bool use_offset) {
  if (lines < 0) return;
  const bool content = !AtLineStart();
  // The height is read before PrepareToPrint runs and before ClearWorkLine sets it back to 1.
  const int offset = use_offset ? static_cast<int>(m_WorkLineHeight) : 0;
  if (print || content) PrepareToPrint();
  int feed = lines;
  if (use_offset) {
    // For a line with content the feed is shortened by twice its height plus the spacing: 100 rows
    // asked with height 24 and spacing 10 leave 100 - 58 = 42. For an empty line the count is
    // scaled, 203 becoming 100. A negative result is raised to 0.
    feed = content ? lines - (2 * offset + m_SpaceLines) : lines * 100 / 203;
    feed = std::max(feed, 0);
  }
  WriteBlankRows(feed);
  ClearWorkLine();
}

// Feeds by writing zero rows, at most one band at a time because m_BlankMicroLine holds no more.
// The page position wraps: 280 rows plus 24 on a page of 288 gives 16.
void CExecuter::WriteBlankRows(int rows) {
  while (rows > 0) {
    const int n = std::min(rows, kBandRows);
    MechanismWriteCheck(m_Mechanism, m_BlankMicroLine, n * kRowBytes);
    m_PrintedLines = static_cast<uint16_t>((m_PrintedLines + n) % m_PageLines);
    rows -= n;
  }
}

void CExecuter::PageFeed() {
  // At the very top of a page m_PrintedLines is 0, so a whole blank page is fed.
  WriteBlankRows(m_PageLines - m_PrintedLines);
  m_PrintedLines = 0;
}

int CExecuter::SetPageSize(uint32_t unit, uint32_t size) {
  int64_t rows = Signed(size);
  // A nonzero unit counts the size in text lines, each one band plus the spacing in force now;
  // later changes of m_SpaceLines do not alter the page.
  if (unit != 0) rows *= m_SpaceLines + kBandRows;
  // A page must hold a line and fit the 16-bit counter.
  if (rows < kBandRows || rows > 0xFFFF) return -1;
  m_PageLines = static_cast<uint16_t>(rows);
  m_PrintedLines = 0;
  return 0;
}

void CExecuter::SetWorkLineHeight(uint32_t height) {
  // Saved even when the height does not grow, so that CancelLastChar puts back the right value.
  // The height only rises within a line, and no higher than the bands of m_WorkLine.
  m_SavedWorkLineHeight = m_WorkLineHeight;
  if (height > m_WorkLineHeight) {
    m_WorkLineHeight = std::min<uint32_t>(height, kBands * kBandRows);
  }
}

void CExecuter::ClearWorkLine() {
  // Every band, not only those of the line's height: a cell expanded past
  // the height must not come back in a taller line.
  memset(m_WorkLine, 0, sizeof(m_WorkLine));
  // Margins changed in the middle of a line take effect here, as the new line begins.
  m_LogicalLeftMargin = m_WorkLineIndex = m_NextLeftMargin;
  m_LogicalRightMargin = m_NextRightMargin;
  m_HalfColumn = 0;
  m_WorkLineHeight = 1;
  m_AbsolutePosition = 0;
}

// Wipes the columns between the saved and the current position and steps back. It acts only
// directly after a print message, and only once, since the flag is cleared.
void CExecuter::CancelLastChar() {
  if (!m_LastIsChar) return;
  const int bands = static_cast<int>((m_WorkLineHeight + 23) / 24);
  for (int b = 0; b < bands; ++b) {
    for (int c = m_SavedWorkLineIndex; c < m_WorkLineIndex && c < kDots; ++c) {
      memset(m_WorkLine[b][c], 0, 3);
    }
  }
  m_WorkLineIndex = m_SavedWorkLineIndex;
  m_WorkLineHeight = m_SavedWorkLineHeight;
  m_LastIsChar = false;
}

// Changes one margin, returning -1 when it is refused. For the logical margins value counts from
// the physical left margin; for the physical ones it is the position itself.
int CExecuter::SetMargin(uint32_t margin, int64_t value, bool adjust) {
  if (value < 0 || value > kDots) return -1;
  const bool start = AtLineStart();
  switch (margin) {
    case LEFT_MARGIN: {
      int left = m_PhysicalLeftMargin + static_cast<int>(value);
      if (adjust) {
        if (!start) return -1;
        // With adjust the area moves as a whole and keeps its width. Moving left from 8 to 108
        // with right at 592 wants 692, so 692 is saved and 592 used; moving back to 8 computes 8 +
        // 692 - 108 = 592 and the full width returns.
        const int base =
            m_MarginOverflow ? m_SavedRightMargin : m_LogicalRightMargin;
        const int right = left + base - m_LogicalLeftMargin;
        int new_right = right;
        if (right > m_PhysicalRightMargin) {
          m_MarginOverflow = true;
          m_SavedRightMargin = right;
          new_right = m_PhysicalRightMargin;
          if (new_right - left < kMinAreaWidth) {
            // Too little room is left, so the left margin is pulled back to keep kMinAreaWidth. A
            // left of 568 against 592 leaves 24 dots: moved is 24 and left becomes 544. The saved
            // right margin shifts by as much, to keep the remembered width.
            const int moved = left - (m_PhysicalRightMargin - kMinAreaWidth);
            left -= moved;
            m_SavedRightMargin -= moved;
          }
        } else {
          m_MarginOverflow = false;
        }
        m_LogicalRightMargin = m_NextRightMargin = new_right;
      } else if (left + kMinAreaWidth > m_LogicalRightMargin) {
        return -1;
      }
      m_NextLeftMargin = left;
      // With content already on the line only the pending margin changes, because the dots laid so
      // far were placed by the old one.
      if (start) m_LogicalLeftMargin = m_WorkLineIndex = left;
      return 0;
    }
    case RIGHT_MARGIN: {
      int right = m_PhysicalLeftMargin + static_cast<int>(value);
      // Too narrow an area is refused, but one past the physical margin is cut back to it.
      if (right < m_LogicalLeftMargin + kMinAreaWidth) return -1;
      right = std::min(right, m_PhysicalRightMargin);
      m_NextRightMargin = m_SavedRightMargin = right;
      if (start) m_LogicalRightMargin = right;
      return 0;
    }
    case PHY_LEFT:
      m_PhysicalLeftMargin = static_cast<int>(value);
      // The logical margin may not lie outside the physical one; a value of 0 asks for exactly the
      // new physical margin.
      if (m_LogicalLeftMargin < m_PhysicalLeftMargin) {
        SetMargin(LEFT_MARGIN, 0, false);
      }
      return 0;
    case PHY_RIGHT:
      m_PhysicalRightMargin = static_cast<int>(value);
      if (m_LogicalRightMargin > m_PhysicalRightMargin) {
        m_LogicalRightMargin = m_NextRightMargin = m_PhysicalRightMargin;
      }
      return 0;
    default:
      return -1;
  }
}

int CExecuter::SetAlignment(uint32_t alignment) {
  // Refused once the line has content, as one alignment holds for a whole line.
  if (alignment > 2 || !AtLineStart()) return -1;
  m_Alignment = static_cast<int>(alignment);
  return 0;
}

int CExecuter::SetColumnPosition(int64_t column) {
  // The position moves only forward and stays short of the right margin. The 64-bit argument lets
  // callers add a full 32-bit parameter without wrapping.
  if (column <= m_WorkLineIndex || column >= m_LogicalRightMargin) return -1;
  m_WorkLineIndex = static_cast<int>(column);
  return 0;
}

void CExecuter::SetSpaceLines(uint16_t rows, bool fixed) {
  m_SpaceLines = rows;
  m_FixedLineSpacing = fixed;
}

void CExecuter::SetPrinterPriority(uint8_t priority) {
  priority &= 3;
  // A priority of 3 keeps the current one but still sends it to the mechanism again. Higher bits
  // are ignored, so 5 counts as 1.
  if (priority != 3) m_PrinterPriority = priority;
  MechanismSetNewControlMode(m_Mechanism, m_PrinterPriority);
}

// Turns character columns, counted from 1, into dot positions, using the cell size of this moment;
// a later font change does not move them. With left margin 8 and cell 12, column 9 gives 8 + 12 *
// 8 = 104. Unused places become 0, which ends the list for PrintHorizontalTab, so a null or empty
// list removes every stop.
void CExecuter::SetHorizontalTabMarks(uint32_t count, const uint8_t* columns) {
  const uint32_t cell =
      (m_CharSize + m_RightSideSpacing) * m_CharMultipleWidth;
  const uint32_t n = columns != nullptr ? std::min<uint32_t>(count, kTabStops) : 0;
  for (uint32_t i = 0; i < kTabStops; ++i) {
    if (i < n) {
      const uint32_t column = std::max<uint32_t>(columns[i], 1);
      m_TabMarks[i] = static_cast<uint32_t>(m_LogicalLeftMargin) + cell * (column - 1);
    } else {
      m_TabMarks[i] = 0;
    }
  }
}

void CExecuter::PrintHorizontalTab() {
  // Takes the first stop to the right of the position, in stored order: from 50, stops 104 and 200
  // lead to 104. A stop past the right margin ends the line instead, and if no stop lies ahead
  // nothing happens.
  for (int i = 0; i < kTabStops; ++i) {
    const uint32_t stop = m_TabMarks[i];
    if (stop == 0) return;
    if (stop > static_cast<uint32_t>(m_LogicalRightMargin)) {
      LineFeed(false);
      return;
    }
    if (stop > static_cast<uint32_t>(m_WorkLineIndex)) {
      m_WorkLineIndex = static_cast<int>(stop);
      return;
    }
  }
}

void CExecuter::MacroExecute(uint32_t times, uint32_t delay, uint32_t mode) {
  // While set, Execute neither records nor lets a stored message clear or restart the store, which
  // would break the First and Next walk below.
  macro_running_ = true;
  for (uint32_t t = 0; t < times; ++t) {
    // The delay is in units of 100 ms and comes before every run, the first included.
    if (delay != 0) Sleep(delay * 100);
    // Mode 1 waits before each run for the continue key, but only if the keyboard could be taken;
    // otherwise the run goes ahead without waiting.
    if (mode == 1 && TakeKeyboardOwnership() == 0) {
      while (GetKey() != kKeyContinue) Sleep(kRetrySleepMs);
      ReleaseKeyboard();
    }
    // The stored buffers stay the store's.
    for (PRN_BUFFER* b = Store().First(); b != nullptr; b = Store().Next()) {
      // The result can be ignored: nothing is appended while a macro runs, so the buffers'
      // ownership does not change.
      Execute(b);
    }
  }
  macro_running_ = false;
}

void CExecuter::MovePaperBack(int lines) {
  MECHANISM_STATUS status;
  if (GetMecStatus(&status) < 0) return;
  // Only 2 to 4 lines are accepted, and none when the paper is near its end, the cutter has an
  // error or the cover is open.
  if (lines < 2 || lines > 4) return;
  if (status.m_NearEndPaper || status.m_CutterError || status.m_CoverOpen) {
    return;
  }
  SetDirection(0);
  // These are ordinary line feeds, so they count towards the line limit and the trigger as well.
  for (int i = 0; i < lines; ++i) LineFeed(true);
  // The normal direction is set again before the last feed, which therefore runs the other way
  // from those above.
  SetDirection(1);
  LineFeed(true);
}

// Waits for the queued lines to finish so that they are not moved in the new direction; when the
// polls run out the direction is set anyway. If the status cannot be read, direction 1 is set
// whatever was asked.
int CExecuter::SetDirection(int direction) {
  for (int poll = 0; poll < kDirectionPolls; ++poll) {
    MECHANISM_STATUS status;
    if (GetMecStatus(&status) < 0) {
      direction = 1;
      break;
    }
    if (status.m_LinesToPrint == 0) break;
    Sleep(kRetrySleepMs);
  }
  return MechanismSetMotorDirection(m_Mechanism, direction);
}

// Repeats the write until the device has taken everything, as it may accept only part: of 100
// bytes, 60 taken leaves 40 to send after a pause. An empty write succeeds even with no device; a
// negative result from the device is passed back.
int CExecuter::MechanismWriteCheck(int device, const void* data, int64_t size) {
  if (size <= 0 || data == nullptr) return 0;
  if (device < 0) return -1;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const int n = MechanismWrite(device, p, static_cast<uint32_t>(size));
    if (n < 0) return n;  // a refusing device: the rest is dropped
    // Limits the count to what was offered, so p and size stay within the data.
    const int64_t taken = std::min<int64_t>(n, size);
    p += taken;
    size -= taken;
    if (size > 0) Sleep(kRetrySleepMs);
  }
  return 0;
}

void CExecuter::PrintSupportedUnicode() {
  static const char* const kFonts[] = {"09x24", "10x24", "12x24", "14x24",
                                       "24x24"};
  static const char kDigits[] = "0123456789ABCDEF";
  // No font reports its characters on this printer: every map is empty.
  uint16_t maps[5][16] = {};
  // Each font takes 20 line feeds: the title, the column heading, 16 rows and two blank lines.
  for (int f = 0; f < 5; ++f) {
    char text[64];
    snprintf(text, sizeof(text), "FONT %s", kFonts[f]);
    PrintString(text, sizeof(text));
    LineFeed(true);
    PrintString("  0 1 2 3 4 5 6 7 8 9 A B C D E F", 64);
    LineFeed(true);
    for (int row = 0; row < 16; ++row) {
      // A row needs 34 bytes: the row digit, 16 pairs of a space and a mark, and the closing zero.
      // Bit 0 is the leftmost mark and lies under the heading's 0.
      char line[40];
      int n = 0;
      line[n++] = kDigits[row];
      for (int bit = 0; bit < 16; ++bit) {
        line[n++] = ' ';
        line[n++] = (maps[f][row] >> bit) & 1 ? '#' : '.';
      }
      line[n] = '\0';
      PrintString(line, sizeof(line));
      LineFeed(true);
    }
    LineFeed(true);
    LineFeed(true);
  }
}

// The thread entry point takes plain integers, so Init passes the engine's address as one and it
// is turned back here.
void CExecuter::PNES_Check(uintptr_t engine, uintptr_t) {
  reinterpret_cast<CExecuter*>(engine)->WatchPaperNearEnd();
}

// The watcher never touches the engine's state: a change of the sensor goes
// to the engine's mailbox as CMD_SET_LOW_PAPER_COUNT, and is remembered only
// once posted (so an engine without a task gets it later).
void CExecuter::WatchPaperNearEnd() {
  // Starting from 0 means that paper already near its end is reported at the first check, while a
  // full roll causes no message.
  int last = 0;
  VyrSetTimer(kWatcherFirstTimerMs, ONE_SHOT_TIMER, kWatcherTimer);
  for (;;) {
    VYR_MSG msg;
    TID from = 0;
    if (VyrReceiveMessage(&msg, &from) != 0) break;  // stopped
    // Other messages are skipped without arming a timer, as the one already set is still to come.
    if (msg.command != VYR_TIMEOUT_COMMAND) continue;
    MECHANISM_STATUS status;
    if (GetMecStatus(&status) < 0) continue;
    if (status.m_NearEndPaper != last) {
      PRN_BUFFER* buf = AllocatePrnBuffer(0);
      const int mailbox = m_Mailbox.load();
      if (buf != nullptr) {
        buf->m_Cmd = CMD_SET_LOW_PAPER_COUNT;
        buf->m_Param[0] = static_cast<uint32_t>(status.m_NearEndPaper);
        // A successful write passes the buffer to the engine's task. Otherwise it is released here
        // and last stays as it was, so the next check tries again.
        if (mailbox >= 0 && MBoxWrite(mailbox, buf, 0) == 0) {
          last = status.m_NearEndPaper;
        } else {
          ReleasePrnBuffer(buf);
        }
      }
    }
    VyrSetTimer(PNES_CHECK_TIME, ONE_SHOT_TIMER, kWatcherTimer);
  }
  VyrCancelTimer(kWatcherTimer);
}

// Taking the id out under the lock means only one caller joins the thread and a repeated call does
// nothing. The join itself happens after the lock is dropped, so nobody is blocked on it while the
// thread winds down.
void CExecuter::StopWatcher() {
  TID watcher;
  {
    std::lock_guard<std::mutex> lock(watcher_mutex_);
    watcher = watcher_;
    watcher_ = 0;
  }
  if (watcher != 0) VyrStopAndJoinThread(watcher);
}
