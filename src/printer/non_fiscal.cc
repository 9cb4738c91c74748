/*
 * Turns printer calls into PRN_BUFFER messages, each with a command, three parameters and a copy
 * of its data, and queues them in a mailbox. Send takes the mutex and calls Post, which fills a
 * buffer for Write2MBox to deliver; methods that need several messages kept together hold the
 * mutex themselves and call Post. Text with control bytes goes through Scan to the interpreter,
 * whose operations call back into this device, so the mutex must be free during a scan. Init has
 * to run first, because messages are dropped until a mailbox is set. Status queries and the second
 * half of WaitPrinting ask the mechanism directly.
 */
#include "printer/non_fiscal.h"

#include <stdarg.h>
#include <string.h>

#include <vector>

#include "platform/devices/hardware.h"
#include "platform/devices/serial_interface.h"
#include "platform/os/kernel.h"
#include "platform/devices/prn_buffer.h"
#include "printer/bitmap.h"
#include "print_engine/executer_commands.h"
#include "printer/esc_velq.h"
#include "printer/nf_interpreter.h"

namespace {

// The error results are negative, so callers can test rc < 0 while 0 or a positive byte count
// means the call went through.
constexpr int kNoMailbox = -9;
constexpr int kMailboxFull = -28;
constexpr int kNoMemory = -12;
constexpr int kInvalid = -22;
constexpr uint32_t kSkipRows = 130;
constexpr uint32_t kPaperBackLines = 4;

void PlatformSleep(unsigned ms) { ::Sleep(ms); }

uint32_t EngineCodepage(PrinterDevice::ECodepage cp) {
  switch (cp) {
    case PrinterDevice::WINDOWS1252: return CODEPAGE_WIN1252;
    case PrinterDevice::CP437: return CODEPAGE_437;
    case PrinterDevice::CP858: return CODEPAGE_858;
    case PrinterDevice::CP860: return CODEPAGE_860;
    default: return CODEPAGE_850;  // CP850, CP866, UTF8 and the rest
  }
}

}  // namespace

NonFiscal::NonFiscal()
    : m_MailBoxHandler(-1),
      m_Mechanism(-1),
      m_Comm(nullptr),
      m_NFI(nullptr),
      scan_depth_(0),
      cutterEnabled(true),
      sleep_(PlatformSleep) {}

NonFiscal::~NonFiscal() {}

void NonFiscal::SetSleep(void (*sleep)(unsigned ms)) {
  // Null brings the platform sleep back, so the retry and polling loops can call sleep_ without a
  // test.
  sleep_ = sleep != nullptr ? sleep : PlatformSleep;
}

void NonFiscal::Init(int hMailbox, NFInterpreter* nfi, CBufferInterface* bi) {
  // The mailbox handle has to be stored before SetDefaultValues runs, since that call already
  // posts messages and they would be released unsent.
  m_MailBoxHandler = hMailbox;
  m_NFI = nfi;
  m_Comm = bi;
  m_Mechanism = dev_open("mec", 1);
  SetDefaultValues();
  // Published last, whole, for the threads that wait for the printer to
  // exist (they read it with an acquiring load and then post to its
  // mailbox).
  SetCurrentPrinterDevice(this);
}

// Takes over the buffer on every path: it is delivered, or released here on failure, so the caller
// must not touch it afterwards. A full mailbox is retried up to kPostTries times, and callers
// holding the mutex keep other printing threads waiting meanwhile.
int NonFiscal::Write2MBox(void* buffer, int priority) {
  if (m_MailBoxHandler < 0) {
    ReleasePrnBuffer(static_cast<PRN_BUFFER*>(buffer));
    return kNoMailbox;
  }
  for (int attempt = 0; attempt < kPostTries; ++attempt) {
    if (MBoxWrite(m_MailBoxHandler, buffer, static_cast<uint32_t>(priority)) ==
        0) {
      return 0;
    }
    sleep_(kPostRetryMs);
  }
  ReleasePrnBuffer(static_cast<PRN_BUFFER*>(buffer));
  return kMailboxFull;
}

// Expects the caller to hold the mutex. The data is copied into the message, so the caller's
// memory may be reused as soon as this returns.
int NonFiscal::Post(uint32_t cmd, uint32_t p0, uint32_t p1, uint32_t p2,
                    const void* data, uint32_t size) {
  PRN_BUFFER* buf = AllocatePrnBuffer(size);
  if (buf == nullptr) return kNoMemory;
  buf->m_Cmd = cmd;
  buf->m_Param[0] = p0;
  buf->m_Param[1] = p1;
  buf->m_Param[2] = p2;
  if (data != nullptr && size != 0) memcpy(buf->m_Data, data, size);
  buf->m_Length = size;
  return Write2MBox(buf, 0);
}

int NonFiscal::Send(uint32_t cmd, uint32_t p0, uint32_t p1, uint32_t p2,
                    const void* data, uint32_t size) {
  // The mutex is not recursive: a method that already holds it has to call Post, because calling
  // Send would lock it a second time on the same thread.
  std::lock_guard<std::mutex> hold(mutex);
  return Post(cmd, p0, p1, p2, data, size);
}

void NonFiscal::NewLine(int n) {
  // One lock covers the whole run, so text from another thread cannot land between the feeds. A
  // count of 0 or less posts nothing.
  std::lock_guard<std::mutex> hold(mutex);
  for (int i = 0; i < n; ++i) Post(CMD_LINE_FEED);
}

void NonFiscal::LineFeed(unsigned n) {
  std::lock_guard<std::mutex> hold(mutex);
  for (unsigned i = 0; i < n; ++i) Post(CMD_LINE_FEED);
}

int NonFiscal::PrintCharacter(char c) {
  // The cast to uint8_t stops sign extension where char is signed: byte E9 is sent as 233, not
  // FFFFFFE9.
  const int rc = Send(CMD_PRINT_CHAR, static_cast<uint8_t>(c));
  // Just an allocation failure is reported; a message that Write2MBox had to drop still counts as
  // one character.
  return rc == kNoMemory ? kNoMemory : 1;
}

// Formats on the caller's stack, so that two printing threads never share
// the formatting buffer.
int NonFiscal::Print(const char* fmt, ...) {
  char text[INTERNAL_STRING_SIZE];
  va_list args;
  va_start(args, fmt);
  const int length = FormatText(text, sizeof(text), fmt, args);
  va_end(args);
  if (length <= 0) return length;
  return PrintString(text, length);
}

int NonFiscal::PrintString(const char* s, int size) {
  if (s == nullptr || size < 1) return 0;
  // Tested before the mutex is taken, because the operations that Scan triggers lock it
  // themselves.
  if (HasControlByte(s, size)) {
    Scan(s, size);
    return size;
  }
  std::vector<char> text(s, s + size);
  text.push_back('\0');  // the engine reads up to the zero byte
  std::lock_guard<std::mutex> hold(mutex);
  PRN_BUFFER* buf = AllocatePrnBuffer(static_cast<unsigned>(text.size()));
  if (buf == nullptr) return kNoMemory;
  buf->m_Cmd = CMD_PRINT_STRING;
  memcpy(buf->m_Data, text.data(), text.size());
  // The length leaves out the added zero byte: "ABC" takes 4 bytes of data and is recorded as 3.
  buf->m_Length = static_cast<uint32_t>(size);
  Write2MBox(buf, 0);
  return size;
}

void NonFiscal::Scan(const char* s, int size) {
  if (m_NFI == nullptr || m_Comm == nullptr) return;
  // Recursive because an operation of the scanned text may print again on the same thread, as
  // HorizontalSkipping does through Print. Other threads wait here, so a depth above 0 means a
  // nested call of the running scan.
  std::lock_guard<std::recursive_mutex> hold(scan_mutex_);
  if (scan_depth_ == 0) {
    ++scan_depth_;
    RunEscVelqText(m_NFI, m_Comm, this, s, size);
    --scan_depth_;
    return;
  }
  // A text printed by an operation of the text being scanned: its own
  // channel, and the outer scan's bindings back afterwards.
  CBufferInterface inner;
  NFInterpreter& nfi = *m_NFI;
  // RunEscVelqText is given the same interpreter for the nested text, so the bindings the outer
  // scan still needs are saved first.
  CSerialInterface* const comm = nfi.m_Comm;
  PrinterDevice* const prn = nfi.m_Prn;
  void* const scanners[3] = {nfi.yyscanner, nfi.yyscanner_velq,
                             nfi.yyscanner_pos};
  ++scan_depth_;
  RunEscVelqText(m_NFI, &inner, this, s, size);
  --scan_depth_;
  // Without this the outer scan would continue with the handles of the finished run, and m_Comm
  // could be left pointing at `inner`, which is gone once this method returns.
  nfi.m_Comm = comm;
  nfi.m_Prn = prn;
  nfi.yyscanner = scanners[0];
  nfi.yyscanner_velq = scanners[1];
  nfi.yyscanner_pos = scanners[2];
}

void NonFiscal::SetCharAttribute(unsigned attr, unsigned value) {
  Send(CMD_SET_CHAR_ATTRIBUTE, attr, value, 0);
}

void NonFiscal::BoldOn() { SetCharAttribute(0x01, 1); }
void NonFiscal::BoldOff() { SetCharAttribute(0x01, 0); }
void NonFiscal::ItalicOn() { SetCharAttribute(0x02, 1); }
void NonFiscal::ItalicOff() { SetCharAttribute(0x02, 0); }
void NonFiscal::SuperScriptOn() { SetCharAttribute(0x04, 1); }
void NonFiscal::SuperScriptOff() { SetCharAttribute(0x04, 0); }
void NonFiscal::UnderlineOn() { SetCharAttribute(0x10, 1); }
void NonFiscal::UnderlineOff() { SetCharAttribute(0x10, 0); }
void NonFiscal::CondensedOn() { SetCharAttribute(0x40, 1); }
void NonFiscal::CondensedOff() { SetCharAttribute(0x40, 0); }

void NonFiscal::SetCharMultipleWidth(unsigned w) {
  Send(CMD_SET_CHAR_MULTIPLE_WIDTH, w);
}

// The value is a width factor: 2 doubles the characters and 1 restores them.
void NonFiscal::ExpandedOn() { SetCharMultipleWidth(2); }
void NonFiscal::ExpandedOff() { SetCharMultipleWidth(1); }

void NonFiscal::SetAlignment(unsigned a) { Send(CMD_SET_ALIGNMENT, a); }
void NonFiscal::LeftAlign() { SetAlignment(0); }
void NonFiscal::CenterAlign() { SetAlignment(1); }
void NonFiscal::RightAlign() { SetAlignment(2); }

void NonFiscal::HorizontalTab() { Send(CMD_ESCPOS_HORIZONTAL_TAB); }

int NonFiscal::PrintBarcode(EBarcodeType type, const char* data, int size,
                            uint32_t extra) {
  // A negative size has to be caught before the cast below, which would turn it into a huge
  // unsigned length. Null data is accepted with size 0.
  if (size < 0 || (data == nullptr && size > 0)) return kInvalid;
  return Send(CMD_PRINT_BARCODE, static_cast<uint32_t>(type), 1, extra, data,
              static_cast<uint32_t>(size));
}

// A negative dimension is left as it is: (162, -1) posts just the height. When both are given, one
// lock keeps the two messages together.
void NonFiscal::SetBarcodeSize(int height, int width) {
  std::lock_guard<std::mutex> hold(mutex);
  if (height >= 0) Post(CMD_SET_BARCODE_HEIGHT, static_cast<uint32_t>(height));
  if (width >= 0) Post(CMD_SET_BARCODE_WIDTH, static_cast<uint32_t>(width));
}

void NonFiscal::SetBarcodeFont(EFontType type, EHRIPosition position) {
  std::lock_guard<std::mutex> hold(mutex);
  if (type != FONT_UNKNOWN) Post(CMD_SET_HRI_FONT, type == FONT_CONDENSED ? 2 : 1);
  if (position == HRI_POSITION_UNKNOWN) return;
  // The range test relies on the declared positions lying between HRI_POSITION_TOP and
  // HRI_POSITION_NONE; a value outside falls back to 1.
  const uint32_t p = (position >= HRI_POSITION_TOP && position <= HRI_POSITION_NONE)
                         ? static_cast<uint32_t>(position)
                         : 1;
  Post(CMD_SET_HRI_POSITION, p);
}

void NonFiscal::SetBarcodeMargin(int left, int) {
  Send(CMD_SET_BARCODE_MARGIN, 0, static_cast<uint32_t>(left));
}

int NonFiscal::PrintRaw(const char* data, int data_size) {
  // Oversized data is refused whole, not split, and gets the out-of-memory code although nothing
  // has been allocated yet.
  if (data_size > kMaxRawSize) return kNoMemory;
  if (data_size < 0 || (data == nullptr && data_size > 0)) return kInvalid;
  return Send(CMD_PRINT_RAW, 0, 0, 0, data, static_cast<uint32_t>(data_size));
}

// `lines` must hold `count` rows of kLineBytes each, whatever `width` says, because full rows are
// copied into the message.
int NonFiscal::PrintMultipleLines(const uint8_t* lines, int count, int width) {
  if (count > kMaxLinesPerMessage) return kInvalid;
  if (count < 0 || (lines == nullptr && count > 0)) return kInvalid;
  return Send(CMD_PRINT_MULTIPLE_LINES, static_cast<uint32_t>(count),
              static_cast<uint32_t>(width), 0, lines,
              static_cast<uint32_t>(count * kLineBytes));
}

int NonFiscal::PrintBitmap(Bitmap* bitmap) {
  if (bitmap == nullptr) return kNoMailbox;
  const int height = bitmap->GetHeight();
  const int width = bitmap->GetWidth();
  if (bitmap->GetBitmap() == nullptr || height <= 0 || width <= 0) {
    return kInvalid;
  }
  // Dots beyond the device's graphic width are cut off, not scaled.
  const int w = width < GetGraphicWidth() ? width : GetGraphicWidth();
  std::vector<uint8_t> lines;
  lines.reserve(size_t(kMaxLinesPerMessage) * kLineBytes);
  int count = 0;
  for (int y = 0; y < height; ++y) {
    // New bytes are filled with 0, so the part of each row to the right of the image stays clear.
    lines.resize(size_t(count + 1) * kLineBytes, 0);
    uint8_t* line = &lines[size_t(count) * kLineBytes];
    // Each step moves eight pixels into one byte, so x = 16 fills byte 2 of the row.
    for (int x = 0; x < w; x += 8) line[x / 8] = bitmap->GetPixelsX(x, y);
    if (++count == kMaxLinesPerMessage) {
      const int rc = PrintMultipleLines(lines.data(), count, w);
      if (rc < 0) return rc;
      count = 0;
      // Emptying the vector makes the next resize write zeros again; resetting just the count
      // would leave old rows in place.
      lines.clear();
    }
  }
  // Sends the rows left over when the height is not a multiple of kMaxLinesPerMessage.
  if (count > 0) {
    const int rc = PrintMultipleLines(lines.data(), count, w);
    if (rc < 0) return rc;
  }
  return 0;
}

void NonFiscal::HorizontalRule() {
  Bitmap rule;
  rule.Init(RULE_WIDTH, RULE_HEIGHT);
  if (!rule.IsValid()) return;
  for (int y = RULE_START; y < RULE_END; ++y) {
    for (int x = 0; x < RULE_WIDTH; x += 8) rule.PutPixelsX(x, y, 0xFF);
  }
  PrintBitmap(&rule);
  // The bitmap can go at once because the queued messages carry copies of its rows.
  rule.Free();
}

int NonFiscal::PaperCut(EPaperCutType type, int option) {
  // Handled before the lock is taken, since Print locks the mutex itself.
  if (!cutterEnabled) {
    Print("\n");
    return 0;
  }
  std::lock_guard<std::mutex> hold(mutex);
  int rc = Post(CMD_LINE_SKIP, kSkipRows);
  if (rc < 0) return rc;
  // With cutting disabled a second feed replaces the cut, so the paper moves 260 rows in total.
  if (type == PAPER_CUT_DISABLED) return Post(CMD_LINE_SKIP, kSkipRows);
  rc = Post(CMD_PAPER_CUT, static_cast<uint32_t>(type),
            static_cast<uint32_t>(option), 0);
  if (rc < 0) return rc;
  // The paper is pulled back just for a full cut with option 1, and under the same lock, so no
  // other output gets in between.
  if (type == FULL_PAPER_CUT && option == 1) {
    rc = Post(CMD_MOVE_PAPER_BACK, kPaperBackLines);
    if (rc < 0) return rc;
  }
  return 0;
}

void NonFiscal::SetCodepage(ECodepage cp) {
  Send(CMD_SET_CODEPAGE, EngineCodepage(cp));
}

// Returns 0 whether or not the message was queued, while PrintGraphic24 passes the result of Send
// on.
int NonFiscal::PrintGraphic8(const uint8_t* data, uint32_t count) {
  if (data != nullptr) Send(CMD_PRINT_GRAPHIC_8, 0, 0, 0, data, count);
  return 0;
}

int NonFiscal::PrintGraphic24(const uint8_t* data, uint32_t count) {
  if (data == nullptr && count > 0) return kInvalid;
  return Send(CMD_PRINT_GRAPHIC, 0, 0, 0, data, count);
}

void NonFiscal::SetLinesTrigger(int lines, const char* msg, int msg_size) {
  // An incomplete setting is sent as 0 lines with no message. Null and size are tested before
  // msg[0] is read, and the cleared size keeps Post from copying.
  if (lines <= 0 || msg_size < 0 || msg == nullptr || msg_size == 0 ||
      msg[0] == '\0') {
    lines = 0;
    msg_size = 0;
  }
  Send(CMD_SET_LINES_TRIGGER, static_cast<uint32_t>(lines), 0, 0, msg,
       static_cast<uint32_t>(msg_size));
}

void NonFiscal::SetMaxLines(int n) {
  Send(CMD_SET_MAX_LINES, static_cast<uint32_t>(n));
}

void NonFiscal::SetPrinterPriority(int p) {
  Send(CMD_SET_PRINTER_PRIORITY, static_cast<uint32_t>(p));
}

void NonFiscal::SetSpaceLines(int n) {
  Send(CMD_SET_SPACE_LINES, static_cast<uint32_t>(n), 1);
}

void NonFiscal::SetMargin(unsigned margin, unsigned value, unsigned command) {
  Send(command, margin, value, 0);
}

void NonFiscal::SetDefaultValues() {
  // The physical margins 16 and 592 enclose 576 dots, the same span as the logical margins 0 to
  // 576 set next. Every call here locks the mutex for itself, so it must not be held on entry.
  SetMargin(PHY_LEFT, 16, CMD_SET_MARGIN);
  SetMargin(PHY_RIGHT, 592, CMD_SET_MARGIN);
  SetMargin(LEFT_MARGIN, 0, CMD_SET_MARGIN);
  SetMargin(RIGHT_MARGIN, 576, CMD_SET_MARGIN);
  SetCodepage(WINDOWS1252);
  SetSpaceLines(0);
  SetMaxLines(0);
  ExpandedOff();
  CondensedOff();
  SuperScriptOff();
  BoldOff();
  ItalicOff();
  UnderlineOff();
  LeftAlign();
  SetBarcodeSize(162, 3);
  SetBarcodeMargin(0, -1);
  SetBarcodeFont(FONT_NORMAL, HRI_POSITION_TOP);
}

PrinterStatus NonFiscal::GetStatus() {
  PrinterStatus status;
  // Without an opened mechanism every error is reported and the paper counts as missing, which
  // makes CanPrint return 0.
  if (m_Mechanism < 0) {
    status.coverOpen = 1;
    status.paperPresent = 0;
    status.paperNearEnd = 1;
    status.cutterError = 1;
    status.headOverheat = 1;
    status.headLowVoltage = 1;
    status.drawerState = 0;
    return status;
  }
  MECHANISM_STATUS state;
  // The result of the query is not tested; if it fills nothing in, the zeroed state reads as no
  // paper and CanPrint returns 0.
  memset(&state, 0, sizeof(state));
  MechanismGetState(m_Mechanism, &state);
  status.coverOpen = state.m_CoverOpen;
  status.paperPresent = state.m_PaperPresent;
  status.paperNearEnd = state.m_NearEndPaper;
  status.cutterError = state.m_CutterError;
  status.headOverheat = state.m_HeadOverheat;
  status.headLowVoltage = state.m_HeadLowVoltage;
  status.drawerState = CashDrawerState() > 0 ? 1 : 0;
  return status;
}

BOOL NonFiscal::CanPrint() {
  const PrinterStatus s = GetStatus();
  return (s.coverOpen || !s.paperPresent || s.cutterError || s.headOverheat ||
          s.headLowVoltage)
             ? 0
             : 1;
}

void NonFiscal::WaitPrinting() {
  if (m_MailBoxHandler < 0) return;
  // The mailbox has to drain before the mechanism is asked, because messages still queued may add
  // lines to print. A failed query ends its loop, but there is no time limit.
  for (;;) {
    MBOX_STAT stat;
    memset(&stat, 0, sizeof(stat));
    if (MBoxGetStat(m_MailBoxHandler, &stat) < 0 || stat.mb_len == 0) break;
    sleep_(kWaitPollMs);
  }
  for (;;) {
    MECHANISM_STATUS state;
    memset(&state, 0, sizeof(state));
    if (MechanismGetState(m_Mechanism, &state) < 0 ||
        state.m_LinesToPrint == 0) {
      break;
    }
    sleep_(kWaitPollMs);
  }
}

int NonFiscal::TakeKeyboardOwnership() {
  // Blocks while another thread holds the keyboard. The lock stays held whatever the platform call
  // returns, so each call needs its ReleaseKeyboard on the same thread.
  Keyboardmutex.lock();
  keyboard_owner_.store(std::this_thread::get_id());
  return ::TakeKeyboardOwnership();
}

// Only the thread that holds the keyboard gives it back; a release by any
// other thread reaches the platform and leaves the holder alone.
int NonFiscal::ReleaseKeyboard() {
  const int rc = ::ReleaseKeyboard();
  if (keyboard_owner_.load() == std::this_thread::get_id()) {
    // Cleared before the unlock; done afterwards, it could wipe out the id of a thread that had
    // just taken the keyboard.
    keyboard_owner_.store(std::thread::id());
    Keyboardmutex.unlock();
  }
  return rc;
}

// The leading :: picks the platform function; without it these methods would call themselves.
int NonFiscal::ReadKey(int key) { return ::ReadKey(key); }
int NonFiscal::GetKey() { return ::GetKey(); }
int NonFiscal::SetKeyboardBeepTime(int t) { return ::SetKeyboardBeepTime(t); }
void NonFiscal::SetLedDownloadState() { ::SetLedDownloadState(); }
void NonFiscal::ClearLedDownloadState() { ::ClearLedDownloadState(); }
void NonFiscal::SetLedCmbdState() { ::SetLedCmbdState(); }
void NonFiscal::ClearLedCmbdState() { ::ClearLedCmbdState(); }

BOOL NonFiscal::OpenCashDrawer(uint32_t drawer, uint32_t time) {
  // Turns the platform's 0 for success into 1, and other results into 0.
  return CashDrawerOpen(drawer, time) == 0 ? 1 : 0;
}
