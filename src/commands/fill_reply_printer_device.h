// FillReplyPrinterDevice: turns a printed report into a byte stream that the
// live printer sends to the host in numbered parts (the X reading and the
// fiscal-memory reading on the file medium).
//
// The printing thread writes 48-column text (a line holds up to 49
// characters; centre and right alignment pad it with blanks in front) into a
// stream buffer that StartStream supplies; the reply thread takes parts out
// with read(). When the buffer is full, the writer sends the first part
// itself through the command's FillReply(0), or waits for the host to take
// parts; after 51 waits without room the pending bytes are discarded and the
// stream ends with PRINT_FAILED instead of READY, so a truncated reading is
// never reported as complete.
//
// `lock` guards the stream buffer, its two positions, the part count, the
// stream's status and its lost-data flag (the analysis of
// foundation/thread_annotations.h holds it); the line being assembled
// belongs to the printing thread. Neither the
// buffer nor the command is owned.
#ifndef VELQARA_COMMANDS_FILL_REPLY_PRINTER_DEVICE_H_
#define VELQARA_COMMANDS_FILL_REPLY_PRINTER_DEVICE_H_

#include "foundation/mutex.h"
#include "foundation/thread_annotations.h"
#include "printer/lines_trigger.h"
#include "printer/inert_printer_device.h"
#include "storage/mf_lock.h"

class Command;

class FillReplyPrinterDevice : public InertPrinterDevice {
 public:
  static constexpr int INTERNAL_STRING_SIZE = 256;
  static constexpr int COLS = 48;
  // Waits of the writer on a full buffer before it discards the bytes.
  static constexpr int kMaxWaits = 51;

  enum EStatusPrintReply {
    PRINTING = 0,      // the report is being written
    READY = 1,         // the report ended; the last part can be sent
    PRINT_FAILED = 2,  // the report ended after bytes were discarded
  };

  FillReplyPrinterDevice();

  // Starts a stream into `Stream` (streamSize bytes, one kept spare). A null
  // `cmd` keeps the previous command. 0 for a null buffer (nothing changes),
  // else 1.
  int StartStream(char* Stream, uint32_t streamSize, Command* cmd);
  // Ends the stream. When no part was taken out yet and there is a command,
  // runs its FillReply(0) and SetReplyReady() and returns FillReply's
  // result; otherwise 0. The line being assembled is not flushed.
  int EndStream();
  EStatusPrintReply GetStreamStatus() const {
    CMutexLock hold(&lock);
    return statusStream;
  }
  // The reader's side: up to `len` unread bytes into buffer + offset; the
  // count (0 when none). Each non-empty read is one part.
  int read(uint8_t* buffer, uint32_t offset, uint32_t len);
  // The writer's side: the bytes taken, which may be fewer than size.
  int write(const uint8_t* buffer, uint32_t size);
  // Parts taken out so far.
  int GetPartsTaken();

  // Test seam: the length of one wait on a full buffer (100 ms).
  void SetWaitMilliseconds(unsigned ms) { wait_ms_ = ms; }

  void HorizontalRule() override;
  void NewLine(int n) override;
  int Print(const char* fmt, ...) override
      __attribute__((format(printf, 2, 3)));
  void LeftAlign() override { m_Align = LEFT_ALIGN; }
  void CenterAlign() override { m_Align = CENTER_ALIGN; }
  void RightAlign() override { m_Align = RIGHT_ALIGN; }
  int PrintBarcode(EBarcodeType type, const char* data, int size,
                   uint32_t extra) override;
  void SetBarcodeFont(EFontType type, EHRIPosition position) override;
  int PrintRaw(const char* data, int data_size) override;
  int PrintBitmap(Bitmap* bitmap) override;
  PrinterStatus GetStatus() override { return ReadyPrinterStatus(1); }
  int PrintGraphic8(const uint8_t* data, uint32_t count) override;
  void SetLinesTrigger(int lines, const char* msg, int msg_size) override;
  int TakeKeyboardOwnership() override { return -16; }
  int ReleaseKeyboard() override { return 1; }
  int ReadKey(int) override { return 1; }
  int GetKey() override { return -2; }
  BOOL CanPrint() override { return 1; }
  BOOL OpenCashDrawer(uint32_t, uint32_t) override { return 1; }
  // Adds one byte to the line; 1.
  int PrintCharacter(char c) override;
  // Plain text goes to the line as it stands; a text with a control byte
  // (00-1F, 7F) goes byte by byte: '\n' ends the line, other control bytes
  // are dropped.
  int PrintString(const char* a_string, int size) override;
  EPrinterType GetPrinterType() override { return FILL_REPLY_PRN; }

 private:
  void AddBuffer(const char* buffer, int size);
  void Align();

  // A leaf of the lock order (firmware/threads.h): nothing is taken under it.
  mutable CMutex lock ACQUIRED_AFTER(MFMutex);
  char* s_buffer GUARDED_BY(lock);
  uint32_t bufferSize GUARDED_BY(lock);
  uint32_t writePosition GUARDED_BY(lock);
  uint32_t readPosition GUARDED_BY(lock);
  Command* m_Cmd;
  int m_Spr GUARDED_BY(lock);
  EStatusPrintReply statusStream GUARDED_BY(lock);
  bool m_bLostData GUARDED_BY(lock);
  char internalString[INTERNAL_STRING_SIZE + 1];
  char midBuffer[64];
  int midBufferPos;
  EHRIPosition font_pos;
  EFontType font_type;
  EAlignment m_Align;
  LinesTrigger m_Trigger;
  unsigned wait_ms_;
};

#endif  // VELQARA_COMMANDS_FILL_REPLY_PRINTER_DEVICE_H_
