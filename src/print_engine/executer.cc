// The print engine's messages, lines, feeds, margins, tabs, line limit and
// trigger, macros, paper back, mechanism writes, task and watcher. The laying
// of characters and the conversion of the work line are in rasteriser.cc.
#include "print_engine/executer.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "foundation/code_rows.h"
#include "platform/services/buffer_manager.h"
#include "print_engine/code_pages.h"

namespace {

constexpr int kMinAreaWidth = 48;     // dots a logical area keeps at least
constexpr int kMaxFeed = 8120;        // rows of one line's spacing, at most
// Pause between retries of a partial mechanism write, a direction poll and a macro's key wait.
constexpr unsigned kRetrySleepMs = 50;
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

void PlatformSleep(unsigned ms) { ::Sleep(ms); }

// Forwards the macro store interface to the platform's macro functions. Store() falls back to the
// single instance below, so engines without a store of their own share one recorded macro.
class PlatformMacroStore : public MacroStore {
 public:
  int Append(PRN_BUFFER* buffer) override { return MacroAppend(buffer); }
  void Clear() override { MacroClear(); }
  PRN_BUFFER* First() override { return MacroFindFirst(); }
  PRN_BUFFER* Next() override { return MacroFindNext(); }
};

PlatformMacroStore platform_macro_store;

// Message parameters arrive as unsigned words. Reading 0xFFFFFFFF as -1 lets the range checks
// treat it as negative.
int32_t Signed(uint32_t word) { return static_cast<int32_t>(word); }

}  // namespace

CExecuter::CExecuter()
    : m_Mechanism(-1),
      m_Mailbox(-1),
      macro_running_(false),
      sleep_(PlatformSleep),
      macro_store_(nullptr),
      watcher_(0) {
  LoadDefault();
}

// The watcher thread holds a raw pointer to this engine, so it must be joined before the members
// go away.
CExecuter::~CExecuter() { StopWatcher(); }

void CExecuter::SetSleep(void (*sleep)(unsigned ms)) {
  sleep_ = sleep != nullptr ? sleep : PlatformSleep;
}

void CExecuter::SetMacroStore(MacroStore* store) { macro_store_ = store; }

MacroStore& CExecuter::Store() {
  return macro_store_ != nullptr ? *macro_store_ : platform_macro_store;
}

// Resets the print state, both at start-up and as a command. Pending text in m_WorkLine is erased
// without being printed. A running recording ends, but the stored macro, the mechanism handle, the
// mailbox and the watcher are left alone.
void CExecuter::LoadDefault() {
  m_BarcodeLeftMargin = 0;
  m_BarcodeHeight = 162;
  m_BarcodeWidth = 3;
  m_PhysicalLeftMargin = 8;
  m_PhysicalRightMargin = 592;
  // Current and pending margins start equal because ClearWorkLine() copies the pending ones over
  // the current ones.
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
  // Default stops stand eight character cells apart. With the values set above a cell is (12 + 0)
  // * 1 = 12 dots, so the first stop is 8 + 96 = 104 and the second 200.
  const uint32_t cell =
      (m_CharSize + m_RightSideSpacing) * m_CharMultipleWidth;
  for (int i = 0; i < kTabStops; ++i) {
    m_TabMarks[i] = static_cast<uint32_t>(m_LogicalLeftMargin) + 8 * cell * (i + 1);
  }
}

// Opens the mechanism, resets the print state and starts the paper watcher; the result is that of
// the thread creation. After a failed open the handle stays negative, and MechanismWriteCheck()
// then answers -1 for real data.
int CExecuter::Init() {
  m_Mechanism = dev_open("mec", 2);
  if (m_Mechanism < 0) {
    CPUTS("\n[Executer][Init] Error opening printer mechanism\n\n");
  } else {
    std::lock_guard<std::mutex> lock(mutex);
    if (!pnes_inited) {
      MechanismPaperNearEndConfig(m_Mechanism, 1);
      pnes_inited = true;
    }
  }
  LoadDefault();
  StopWatcher();  // one watcher per engine
  TID tid = 0;
  const int rc = VyrCreateThread("PNES_Check", 3, 512, VYR_THREAD_JOINABLE, &tid, PNES_Check,
                                 reinterpret_cast<uintptr_t>(this), 0);
  if (rc == 0) {
    std::lock_guard<std::mutex> lock(watcher_mutex_);
    watcher_ = tid;
  }
  return rc;
}

// The task loop: it runs until a stop is requested, the mailbox read fails or a null element
// arrives. Publishing the mailbox first lets the watcher post to it. An executed buffer is
// released here unless Execute() answers false, which means the macro store has kept it.
void CExecuter::ProcessQueue(int mailbox) {
  if (mailbox < 0) return;
  m_Mailbox.store(mailbox);
  while (VyrStopRequested() == 0) {
    void* element = nullptr;
    if (MBoxRead(mailbox, &element) < 0 || element == nullptr) return;
    PRN_BUFFER* buffer = static_cast<PRN_BUFFER*>(element);
    if (Execute(buffer)) ReleasePrnBuffer(buffer);
  }
}

int CExecuter::GetMecStatus(MECHANISM_STATUS* status) {
  // Cleared first, so that callers see zeros in whatever the driver leaves unwritten.
  memset(status, 0, sizeof(*status));
  return MechanismGetState(m_Mechanism, status);
}

// One row per message code: what the engine does with it. A code without a
// row has no effect.
struct ExecuterRows {
  // One message's words as the operations read them.
  struct Message {
    uint32_t p0, p1, p2;
    uint32_t length;  // 0 without data
    const uint8_t* data;
  };
  // Lambdas without captures convert to this plain pointer, which lets the table be a compile-time
  // constant.
  typedef void (*Operation)(CExecuter& e, const Message& m);
  struct Row {
    uint32_t code;
    Operation run;
  };
  static const Row kRows[];
};

namespace {
using M = ExecuterRows::Message;
using E = CExecuter;
}  // namespace

constexpr ExecuterRows::Row ExecuterRows::kRows[] = {
    {CMD_SET_LOW_PAPER_COUNT,
     [](E& e, const M& m) {
       e.m_LowPaperCount = Signed(m.p0);
       if (m.p0 == 0) e.m_LowPaperLines = 0;
     }},
    {CMD_SET_MAX_LINES,
     [](E& e, const M& m) {
       // Repeating the current limit must not restart the count. A negative limit is stored as 0,
       // which LineFeed() reads as no limit.
       if (Signed(m.p0) == e.m_MaxLines) return;
       e.m_LinesCounter = 0;
       e.m_MaxLines = std::max(Signed(m.p0), 0);
     }},
    {CMD_SET_LINES_TRIGGER,
     [](E& e, const M& m) {
       if (Signed(m.p0) == e.m_LinesTrigger) return;
       e.m_TriggerCounter = 0;
       e.m_LinesTrigger = std::max(Signed(m.p0), 0);
       // Wiping first and copying at most kMessageSize - 1 bytes keeps a zero byte at the end.
       memset(e.m_LinesMessage, 0, sizeof(e.m_LinesMessage));
       if (m.data != nullptr) {
         memcpy(e.m_LinesMessage, m.data,
                std::min<uint32_t>(m.length, CExecuter::kMessageSize - 1));
       }
     }},
    // The configuration printout prints nothing here.
    {CMD_PRINT_SETUP, [](E&, const M&) {}},
    {CMD_LOAD_DEFAULT, [](E& e, const M&) { e.LoadDefault(); }},
    {CMD_INIT_VALUES,
     [](E& e, const M&) {
       // Asked before the margins are reset, so the answer concerns the line as it stood. A line
       // with content keeps its position.
       const bool empty = e.AtLineStart();
       e.m_KanjiMode = false;
       e.m_KanjiCurrentMultipleHeight = e.m_KanjiCurrentMultipleWidth = 1;
       e.m_KanjiLineMultipleHeight = e.m_KanjiLineMultipleWidth = 1;
       e.m_KanjiCurrentFlags = e.m_KanjiLineFlags = 0;
       e.m_CharState = 0;
       e.m_UnicodeChar = 0;
       e.m_LogicalLeftMargin = e.m_NextLeftMargin = e.m_PhysicalLeftMargin;
       e.m_LogicalRightMargin = e.m_NextRightMargin = e.m_PhysicalRightMargin;
       if (empty) e.m_WorkLineIndex = e.m_LogicalLeftMargin;
       e.m_AbsolutePosition = 0;
     }},
    {CMD_PRINT_CHAR,
     [](E& e, const M& m) { e.PrintChar(static_cast<uint8_t>(m.p0)); }},
    {CMD_PRINT_STRING,
     [](E& e, const M& m) {
       e.PrintString(reinterpret_cast<const char*>(m.data), m.length);
     }},
    {CMD_LINE_FEED, [](E& e, const M&) { e.LineFeed(true); }},
    {CMD_PAGE_FEED, [](E& e, const M&) { e.PageFeed(); }},
    {CMD_SET_SPACE_LINES,
     [](E& e, const M& m) {
       e.SetSpaceLines(static_cast<uint16_t>(m.p0), m.p1 != 0);
     }},
    {CMD_SET_CODEPAGE, [](E& e, const M& m) { e.SetCodepage(m.p0); }},
    {CMD_SET_FONT, [](E& e, const M& m) { e.SetFont(m.p0); }},
    {CMD_SET_CHAR_ATTRIBUTE,
     [](E& e, const M& m) { e.SetCharAttribute(m.p0, m.p1 != 0, m.p2 != 0); }},
    {CMD_SET_LINE_ATTRIBUTE,
     [](E& e, const M& m) { e.SetLineAttribute(m.p0, m.p1 != 0); }},
    {CMD_SET_PNES_BEHAVIOR,
     [](E& e, const M& m) {
       MechanismPaperNearEndConfig(e.m_Mechanism, Signed(m.p0));
     }},
    {CMD_START_CLEAR, [](E& e, const M&) { e.ClearWorkLine(); }},
    {CMD_STOP_CLEAR, [](E& e, const M&) { e.ClearWorkLine(); }},
    {CMD_CANCEL_LAST_LINE, [](E& e, const M&) { e.ClearWorkLine(); }},
    {CMD_CANCEL_LAST_CHAR, [](E& e, const M&) { e.CancelLastChar(); }},
    {CMD_PAPER_CUT,
     [](E& e, const M& m) {
       if (m.p0 == 0) {
         MechanismPartialCut(e.m_Mechanism, m.p1);
       } else if (m.p0 == 1) {
         MechanismFullCut(e.m_Mechanism);
       }
     }},
    {CMD_FEED_AND_PARTIAL_PAPER_CUT,
     [](E& e, const M& m) {
       if (!e.AtLineStart()) return;
       e.PrintAndFeed(Signed(m.p0), true, false);
       MechanismPartialCut(e.m_Mechanism, 0);
     }},
    {CMD_SET_BARCODE_MARGIN,
     [](E& e, const M& m) {
       if (m.p0 == 0) e.m_BarcodeLeftMargin = Signed(m.p1);
     }},
    {CMD_SET_BARCODE_HEIGHT,
     [](E& e, const M& m) {
       // A height outside 1 to 255 leaves the old one in place, while the width below falls back
       // to 3 when outside 2 to 6.
       if (m.p0 >= 1 && m.p0 <= 255) e.m_BarcodeHeight = Signed(m.p0);
     }},
    {CMD_SET_BARCODE_WIDTH,
     [](E& e, const M& m) {
       e.m_BarcodeWidth = (m.p0 >= 2 && m.p0 <= 6) ? Signed(m.p0) : 3;
     }},
    {CMD_SET_HRI_FONT,
     [](E& e, const M& m) {
       // 0 selects font 1, 1 and 2 are taken as they are, and larger values change nothing. The
       // HRI position follows the same pattern up to 4.
       if (m.p0 == 0) {
         e.m_HRI_Font = 1;
       } else if (m.p0 <= 2) {
         e.m_HRI_Font = static_cast<uint8_t>(m.p0);
       }
     }},
    {CMD_SET_HRI_POSITION,
     [](E& e, const M& m) {
       if (m.p0 == 0) {
         e.m_HRI_Position = 1;
       } else if (m.p0 <= 4) {
         e.m_HRI_Position = static_cast<uint8_t>(m.p0);
       }
     }},
    {CMD_SET_MARGIN,
     [](E& e, const M& m) { e.SetMargin(m.p0, Signed(m.p1), m.p2 != 0); }},
    {CMD_SET_MARGIN_CHAR,
     [](E& e, const M& m) {
       // Turns columns into dots by the base character size: 5 columns at size 12 are 60 dots. The
       // 64-bit product lets a huge count reach SetMargin()'s range check without wrapping.
       e.SetMargin(m.p0, static_cast<int64_t>(Signed(m.p1)) * e.m_CharSize,
                   false);
     }},
    {CMD_SET_PAGE_SIZE, [](E& e, const M& m) { e.SetPageSize(m.p0, m.p1); }},
    {CMD_SET_ALIGNMENT, [](E& e, const M& m) { e.SetAlignment(m.p0); }},
    {CMD_SET_ABSOLUTE_COLUMN_POSITION,
     [](E& e, const M& m) {
       const int64_t column = static_cast<int64_t>(e.m_LogicalLeftMargin) + m.p0;
       e.SetColumnPosition(column);
       e.m_AbsolutePosition = static_cast<uint32_t>(column);
     }},
    {CMD_SET_RELATIVE_COLUMN_POSITION,
     [](E& e, const M& m) {
       e.SetColumnPosition(static_cast<int64_t>(e.m_WorkLineIndex) + m.p0);
       e.m_AbsolutePosition = 0;
     }},
    {CMD_SET_SIDE_SPACING,
     [](E& e, const M& m) { e.SetSideSpacing(m.p0, m.p1); }},
    {CMD_SET_PRINTER_PRIORITY,
     [](E& e, const M& m) {
       e.SetPrinterPriority(static_cast<uint8_t>(m.p0));
     }},
    {CMD_PRINT_AND_FEED,
     [](E& e, const M& m) {
       e.PrintAndFeed(Signed(m.p0), m.p1 != 0, m.p2 != 0);
     }},
    {CMD_LINE_SKIP,
     [](E& e, const M& m) { e.PrintAndFeed(Signed(m.p0), false, false); }},
    {CMD_PRINT_SUPPORTED_UNICODE,
     [](E& e, const M&) { e.PrintSupportedUnicode(); }},
    {CMD_SET_HORIZONTAL_TAB_MARKS,
     [](E& e, const M& m) { e.SetHorizontalTabMarks(m.length, m.data); }},
    {CMD_ESCPOS_HORIZONTAL_TAB, [](E& e, const M&) { e.PrintHorizontalTab(); }},
    {CMD_SET_PRINTING_AREA_WIDTH,
     [](E& e, const M& m) {
       if (!e.AtLineStart()) return;
       // SetMargin() counts from the physical left margin, so the distance to the logical one is
       // added to the width. With margins 8 and 108, a width of 300 passes 400 and puts the right
       // margin at 408.
       e.SetMargin(RIGHT_MARGIN,
                   static_cast<int64_t>(e.m_LogicalLeftMargin) -
                       e.m_PhysicalLeftMargin + m.p0,
                   false);
     }},
    {CMD_SET_KANJI_MODE,
     [](E& e, const M& m) {
       e.SetCodepage(m.p0);
       e.m_KanjiMode = true;
     }},
    {CMD_EXIT_KANJI_MODE, [](E& e, const M&) { e.m_KanjiMode = false; }},
    {CMD_SET_CHAR_MULTIPLE_WIDTH,
     [](E& e, const M& m) { e.SetCharMultipleWidth(m.p0); }},
    {CMD_SET_LINE_MULTIPLE_WIDTH,
     [](E& e, const M& m) { e.SetLineMultipleWidth(m.p0); }},
    {CMD_SET_CHAR_MULTIPLE_HEIGHT,
     [](E& e, const M& m) { e.SetCharMultipleHeight(m.p0); }},
    {CMD_SET_LINE_MULTIPLE_HEIGHT,
     [](E& e, const M& m) { e.SetLineMultipleHeight(m.p0); }},
    // A macro being run does not touch the store it is walked from.
    {CMD_MACRO_RECORD_START,
     [](E& e, const M&) {
       if (e.macro_running_) return;
       e.Store().Clear();
       e.m_MacroError = false;
       e.m_MacroRecording = true;
     }},
    {CMD_MACRO_RECORD_ABORT,
     [](E& e, const M&) {
       if (!e.macro_running_) e.Store().Clear();
     }},
    {CMD_MACRO_RECORD_STOP, [](E& e, const M&) { e.m_MacroRecording = false; }},
    {CMD_MACRO_EXECUTE,
     [](E& e, const M& m) {
       if (!e.macro_running_) e.MacroExecute(m.p0, m.p1, m.p2);
     }},
    {CMD_PRINT_RAW,
     [](E& e, const M& m) {
       e.MechanismWriteCheck(e.m_Mechanism, m.data, m.length);
     }},
    {CMD_PRINT_MULTIPLE_LINES,
     [](E& e, const M& m) {
       // The row count comes from the message itself. Its 64-bit product must fit the data, or the
       // message is dropped instead of being read past its end.
       if (m.data != nullptr && uint64_t(m.p0) * CExecuter::kRowBytes <= m.length) {
         e.PrintMultipleLines(m.data, m.p0, m.p1, m.p2 != 0);
       }
     }},
    {CMD_PRINT_GRAPHIC, [](E& e, const M& m) { e.PrintGraphic(m.data, m.length); }},
    {CMD_PRINT_GRAPHIC_8,
     [](E& e, const M& m) { e.PrintGraphic8(m.data, m.length); }},
    {CMD_PRINT_BARCODE,
     [](E& e, const M& m) {
       // Capped before the cast, because a larger word would become a negative int.
       e.PrintBarcode(m.p0, reinterpret_cast<const char*>(m.data),
                      static_cast<int>(std::min<uint32_t>(m.length, 0x7FFFFFFF)),
                      m.p1 != 0, m.p2);
     }},
    {CMD_MOVE_PAPER_BACK,
     [](E& e, const M& m) { e.MovePaperBack(Signed(m.p0)); }},
};

static_assert(velqara::CodesUnique(ExecuterRows::kRows), "one row per message code");

// Runs one message through its row, then offers the buffer to the macro store while recording.
// True means the caller still owns the buffer and releases it; false means the store has kept it.
// A code without a row is still recorded and still clears m_LastIsChar.
bool CExecuter::Execute(PRN_BUFFER* buf) {
  const uint32_t code = buf->m_Cmd;
  ExecuterRows::Message message;
  message.p0 = buf->m_Param[0];
  message.p1 = buf->m_Param[1];
  message.p2 = buf->m_Param[2];
  message.length = buf->m_Data != nullptr ? buf->m_Length : 0;
  message.data = reinterpret_cast<const uint8_t*>(buf->m_Data);
  const ExecuterRows::Row* row = velqara::FindRow(ExecuterRows::kRows, code);
  // The handler runs before the recording test: the stop message has already switched recording
  // off and is not stored, while the start message has just switched it on and must be excluded by
  // its code.
  if (row != nullptr) row->run(*this, message);

  bool release = true;
  // A macro never records itself: neither the run of a stored one nor its
  // request, nor the watcher's low-paper notices.
  if (m_MacroRecording && !m_MacroError && !macro_running_ &&
      code != CMD_MACRO_RECORD_START && code != CMD_MACRO_EXECUTE &&
      code != CMD_SET_LOW_PAPER_COUNT) {
    // Zero means the store took the buffer. On any other answer the partial macro is thrown away,
    // and m_MacroError blocks further appends until a new recording starts.
    if (Store().Append(buf) == 0) {
      release = false;
    } else {
      m_MacroError = true;
      Store().Clear();
    }
  }
  // Updated after the handler, so CancelLastChar() sees whether the message before it printed
  // text.
  m_LastIsChar = code == CMD_PRINT_CHAR || code == CMD_PRINT_STRING;
  return release;
}

void CExecuter::LineFeed(bool clearFlags) {
  // At the limit the line is dropped without being printed or counted. With a limit of 3, three
  // feeds print and the fourth only clears the work line.
  if (m_MaxLines != 0 && m_LinesCounter == m_MaxLines) {
    ClearWorkLine();
    return;
  }
  ++m_TriggerCounter;
  if (m_LowPaperCount == 1) ++m_LowPaperLines;

  int feed = 0;
  // ClearWorkLine() leaves a height of 1, so an empty line is raised to one band before it is
  // printed.
  if (AtLineStart()) {
    SetWorkLineHeight(kBandRows);
    feed = m_SpaceLines;
  }
  // A rotated line with content keeps feed at 0, so no blank rows follow it.
  if ((m_CharFlags & ATTR_ROTATED) == 0) {
    if (m_FixedLineSpacing) {
      feed = m_SpaceLines;
    } else {
      // Variable spacing subtracts the line's own bands from m_SpaceLines but keeps at least 3
      // rows per band. A height of 48 gives (48 + 23) / 24 = 2 bands, hence at least 6 rows.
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

  // The counter is cleared only after the nested LineFeed(). With a trigger of 5 that call raises
  // it to 6, the equality fails, and the message cannot trigger itself.
  if (m_LinesTrigger != 0 && m_TriggerCounter == m_LinesTrigger) {
    const int alignment = m_Alignment;
    m_Alignment = 1;
    PrintString(m_LinesMessage, kMessageSize);
    LineFeed(false);
    m_Alignment = alignment;
    m_TriggerCounter = 0;
  }
}

// Prints the work line when asked to or when it has content, feeds blank rows and clears the line.
// A negative count returns at once and leaves the line pending.
void CExecuter::PrintAndFeed(int lines, bool print, bool use_offset) {
  if (lines < 0) return;
  const bool content = !AtLineStart();
  const int offset = use_offset ? static_cast<int>(m_WorkLineHeight) : 0;
  if (print || content) PrepareToPrint();
  int feed = lines;
  if (use_offset) {
    // After content, twice the line height and the spacing come off the distance: 100 rows with
    // height 24 and spacing 10 leave 100 - 58 = 42. An empty line scales the distance instead, so
    // 203 becomes 100.
    feed = content ? lines - (2 * offset + m_SpaceLines) : lines * 100 / 203;
    feed = std::max(feed, 0);
  }
  WriteBlankRows(feed);
  ClearWorkLine();
}

void CExecuter::WriteBlankRows(int rows) {
  while (rows > 0) {
    // The zero buffer holds kBandRows rows, so longer feeds go out in pieces. The modulo below
    // keeps m_PrintedLines a position within the page.
    const int n = std::min(rows, kBandRows);
    MechanismWriteCheck(m_Mechanism, m_BlankMicroLine, n * kRowBytes);
    m_PrintedLines = static_cast<uint16_t>((m_PrintedLines + n) % m_PageLines);
    rows -= n;
  }
}

void CExecuter::PageFeed() {
  // With 288 rows per page and 100 used, 188 are fed. At the top of a page a whole blank page goes
  // out.
  WriteBlankRows(m_PageLines - m_PrintedLines);
  m_PrintedLines = 0;
}

int CExecuter::SetPageSize(uint32_t unit, uint32_t size) {
  int64_t rows = Signed(size);
  // A nonzero unit gives the size in text lines, converted with the spacing in force now; a later
  // spacing change does not alter the page.
  if (unit != 0) rows *= m_SpaceLines + kBandRows;
  // A page must hold a line and fit the 16-bit counter.
  if (rows < kBandRows || rows > 0xFFFF) return -1;
  m_PageLines = static_cast<uint16_t>(rows);
  m_PrintedLines = 0;
  return 0;
}

void CExecuter::SetWorkLineHeight(uint32_t height) {
  // Saved even when the height does not grow, because CancelLastChar() restores it together with
  // the saved index. Within a line the height only rises, up to the last band of m_WorkLine.
  m_SavedWorkLineHeight = m_WorkLineHeight;
  if (height > m_WorkLineHeight) {
    m_WorkLineHeight = std::min<uint32_t>(height, kBands * kBandRows);
  }
}

void CExecuter::ClearWorkLine() {
  // Every band, not only those of the line's height: a cell expanded past
  // the height must not come back in a taller line.
  memset(m_WorkLine, 0, sizeof(m_WorkLine));
  // Margins changed in the middle of a line wait in the m_Next fields and take effect here, as the
  // new line begins.
  m_LogicalLeftMargin = m_WorkLineIndex = m_NextLeftMargin;
  m_LogicalRightMargin = m_NextRightMargin;
  m_HalfColumn = 0;
  m_WorkLineHeight = 1;
  m_AbsolutePosition = 0;
}

void CExecuter::CancelLastChar() {
  // There is one saved position, so only one step back is possible, directly after a text message.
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

// Sets a margin from a distance in dots and answers -1 when it refuses. Logical margins are
// measured from the physical left one; set in the middle of a line without adjust, they stay
// pending until ClearWorkLine().
int CExecuter::SetMargin(uint32_t margin, int64_t value, bool adjust) {
  if (value < 0 || value > kDots) return -1;
  const bool start = AtLineStart();
  switch (margin) {
    case LEFT_MARGIN: {
      int left = m_PhysicalLeftMargin + static_cast<int>(value);
      if (adjust) {
        if (!start) return -1;
        // With adjust the right margin moves along to keep the width, and the uncut value is
        // remembered. From 8 to 592, a value of 100 gives left 108 and right 692, cut to 592 with
        // 692 saved. A later value of 0 starts from the saved 692 and gets 8 + 692 - 108 = 592
        // back, so the width is not lost.
        const int base =
            m_MarginOverflow ? m_SavedRightMargin : m_LogicalRightMargin;
        const int right = left + base - m_LogicalLeftMargin;
        int new_right = right;
        if (right > m_PhysicalRightMargin) {
          m_MarginOverflow = true;
          m_SavedRightMargin = right;
          new_right = m_PhysicalRightMargin;
          if (new_right - left < kMinAreaWidth) {
            // Too narrow an area pulls both edges back. With limits 8 and 592, a value of 576
            // gives left 584; the last allowed is 592 - 48 = 544, so left and the saved right
            // margin each move back by 40.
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
      if (start) m_LogicalLeftMargin = m_WorkLineIndex = left;
      return 0;
    }
    case RIGHT_MARGIN: {
      int right = m_PhysicalLeftMargin + static_cast<int>(value);
      if (right < m_LogicalLeftMargin + kMinAreaWidth) return -1;
      right = std::min(right, m_PhysicalRightMargin);
      // Also stored as the saved margin, so a later adjusted left move starts from this request
      // and not from an older overflow.
      m_NextRightMargin = m_SavedRightMargin = right;
      if (start) m_LogicalRightMargin = right;
      return 0;
    }
    case PHY_LEFT:
      m_PhysicalLeftMargin = static_cast<int>(value);
      if (m_LogicalLeftMargin < m_PhysicalLeftMargin) {
        SetMargin(LEFT_MARGIN, 0, false);
      }
      return 0;
    case PHY_RIGHT:
      m_PhysicalRightMargin = static_cast<int>(value);
      if (m_LogicalRightMargin > m_PhysicalRightMargin) {
        // Unlike RIGHT_MARGIN, this applies to the current line even when it already has content.
        m_LogicalRightMargin = m_NextRightMargin = m_PhysicalRightMargin;
      }
      return 0;
    default:
      return -1;
  }
}

int CExecuter::SetAlignment(uint32_t alignment) {
  if (alignment > 2 || !AtLineStart()) return -1;
  m_Alignment = static_cast<int>(alignment);
  return 0;
}

int CExecuter::SetColumnPosition(int64_t column) {
  // The position moves only to the right and stays short of the margin, so dots already laid are
  // not overwritten.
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
  // 3 keeps the stored priority, but the mechanism is told in either case. After the mask, 6
  // counts as 2 and 7 as 3.
  if (priority != 3) m_PrinterPriority = priority;
  MechanismSetNewControlMode(m_Mechanism, m_PrinterPriority);
}

void CExecuter::SetHorizontalTabMarks(uint32_t count, const uint8_t* columns) {
  const uint32_t cell =
      (m_CharSize + m_RightSideSpacing) * m_CharMultipleWidth;
  const uint32_t n = columns != nullptr ? std::min<uint32_t>(count, kTabStops) : 0;
  for (uint32_t i = 0; i < kTabStops; ++i) {
    if (i < n) {
      // Columns count from 1, and 0 is read as 1. With left margin 8 and a 12-dot cell, column 9
      // gives 8 + 12 * 8 = 104. Stops are kept in dots, so a later font change does not move them.
      const uint32_t column = std::max<uint32_t>(columns[i], 1);
      m_TabMarks[i] = static_cast<uint32_t>(m_LogicalLeftMargin) + cell * (column - 1);
    } else {
      // Zero ends the list for PrintHorizontalTab().
      m_TabMarks[i] = 0;
    }
  }
}

void CExecuter::PrintHorizontalTab() {
  for (int i = 0; i < kTabStops; ++i) {
    // The first stop in table order beyond the current position wins, so the columns need to be in
    // rising order. A stop past the right margin starts a new line instead.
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
  // While this is set, replayed messages are not recorded and cannot clear or restart the store
  // being walked. Execute() therefore answers true for them, and its result can be ignored.
  macro_running_ = true;
  for (uint32_t t = 0; t < times; ++t) {
    // The delay counts tenths of a second: 5 waits 500 ms before each pass, the first included.
    if (delay != 0) Sleep(delay * 100);
    if (mode == 1 && TakeKeyboardOwnership() == 0) {
      while (GetKey() != kKeyContinue) Sleep(kRetrySleepMs);
      ReleaseKeyboard();
    }
    // The stored buffers stay the store's.
    for (PRN_BUFFER* b = Store().First(); b != nullptr; b = Store().Next()) {
      Execute(b);
    }
  }
  macro_running_ = false;
}

void CExecuter::MovePaperBack(int lines) {
  MECHANISM_STATUS status;
  if (GetMecStatus(&status) < 0) return;
  if (lines < 2 || lines > 4) return;
  if (status.m_NearEndPaper || status.m_CutterError || status.m_CoverOpen) {
    return;
  }
  // Each step is a full LineFeed(), so it also resets the line attributes and counts toward the
  // line limit and the trigger. The direction must be restored before the last feed, which runs
  // forward.
  SetDirection(0);
  for (int i = 0; i < lines; ++i) LineFeed(true);
  SetDirection(1);
  LineFeed(true);
}

int CExecuter::SetDirection(int direction) {
  // Lets queued rows finish before the motor turns: up to 10 polls 50 ms apart, about half a
  // second, after which the direction is set anyway. An unreadable state forces direction 1, the
  // one MovePaperBack() ends with.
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

// Sends the whole block even if the device takes it in parts. Nothing to write counts as success,
// even without a device.
int CExecuter::MechanismWriteCheck(int device, const void* data, int64_t size) {
  if (size <= 0 || data == nullptr) return 0;
  if (device < 0) return -1;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const int n = MechanismWrite(device, p, static_cast<uint32_t>(size));
    if (n < 0) return n;  // a refusing device: the rest is dropped
    // The cap keeps p and size in range if the driver reports more than it was given. An answer of
    // 0 is retried after the pause, so the call blocks until the device accepts the data or
    // refuses it.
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
  for (int f = 0; f < 5; ++f) {
    char text[64];
    snprintf(text, sizeof(text), "FONT %s", kFonts[f]);
    PrintString(text, sizeof(text));
    LineFeed(true);
    PrintString("  0 1 2 3 4 5 6 7 8 9 A B C D E F", 64);
    LineFeed(true);
    for (int row = 0; row < 16; ++row) {
      // The digit, sixteen pairs of blank and mark, and the final zero take 1 + 32 + 1 = 34 bytes.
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

void CExecuter::PNES_Check(uintptr_t engine, uintptr_t) {
  reinterpret_cast<CExecuter*>(engine)->WatchPaperNearEnd();
}

// The watcher never touches the engine's state: a change of the sensor goes
// to the engine's mailbox as CMD_SET_LOW_PAPER_COUNT, and is remembered only
// once posted (so an engine without a task gets it later).
void CExecuter::WatchPaperNearEnd() {
  // Starting from 0, the first notice goes out only once the sensor reads nonzero.
  int last = 0;
  VyrSetTimer(kWatcherFirstTimerMs, ONE_SHOT_TIMER, kWatcherTimer);
  for (;;) {
    VYR_MSG msg;
    TID from = 0;
    if (VyrReceiveMessage(&msg, &from) != 0) break;  // stopped
    if (msg.command != VYR_TIMEOUT_COMMAND) continue;
    MECHANISM_STATUS status;
    if (GetMecStatus(&status) < 0) continue;
    if (status.m_NearEndPaper != last) {
      PRN_BUFFER* buf = AllocatePrnBuffer(0);
      const int mailbox = m_Mailbox.load();
      if (buf != nullptr) {
        buf->m_Cmd = CMD_SET_LOW_PAPER_COUNT;
        buf->m_Param[0] = static_cast<uint32_t>(status.m_NearEndPaper);
        // A posted buffer belongs to the mailbox's reader, and ProcessQueue() disposes of it.
        // Without a mailbox, or after a failed write, it is released here and last keeps its old
        // value.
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

// Taking the id and clearing it under the lock means one caller joins the thread and a second call
// finds nothing to do. The join waits outside the lock, so it holds up no one who needs the id.
void CExecuter::StopWatcher() {
  TID watcher;
  {
    std::lock_guard<std::mutex> lock(watcher_mutex_);
    watcher = watcher_;
    watcher_ = 0;
  }
  if (watcher != 0) VyrStopAndJoinThread(watcher);
}
