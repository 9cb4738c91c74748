/*
 * Collects printed text into lines and moves them through a shared buffer from a printing thread
 * to a reply thread. Print calls end in AddBuffer, which fills midBuffer; NewLine aligns the
 * finished line and pushes it with write(), and read() drains the buffer from the front.
 * StartStream must come first, since without a buffer write() drops everything, and EndStream
 * fixes the final status. The lock is released around each call into the command and each sleep,
 * so that the reader can make room.
 */
#include "commands/fill_reply_printer_device.h"

#include <stdarg.h>
#include <string.h>

#include "commands/command.h"
#include "platform/os/kernel.h"

// No buffer is attached yet, so text printed before StartStream is counted as lost.
FillReplyPrinterDevice::FillReplyPrinterDevice()
    : s_buffer(nullptr),
      bufferSize(0),
      writePosition(0),
      readPosition(0),
      m_Cmd(nullptr),
      m_Spr(0),
      statusStream(PRINTING),
      m_bLostData(false),
      internalString{},
      midBuffer{},
      midBufferPos(0),
      font_pos(HRI_POSITION_TOP),
      font_type(FONT_NORMAL),
      m_Align(LEFT_ALIGN),
      wait_ms_(100) {}

int FillReplyPrinterDevice::StartStream(char* Stream, uint32_t streamSize,
                                        Command* cmd) {
  if (Stream == nullptr) return 0;
  lock.Acquire();
  statusStream = PRINTING;
  m_bLostData = false;
  m_Spr = 0;
  writePosition = 0;
  readPosition = 0;
  s_buffer = Stream;
  // One byte is held back, so a stream of 4096 bytes takes 4095. A size of 0 or 1 leaves no
  // capacity, and write() then discards instead of waiting.
  bufferSize = streamSize > 0 ? streamSize - 1 : 0;
  lock.Release();
  // Drops any unfinished line of the previous report; it needs no lock because only the printing
  // thread touches the line.
  midBufferPos = 0;
  if (cmd != nullptr) m_Cmd = cmd;
  return 1;
}

int FillReplyPrinterDevice::EndStream() {
  lock.Acquire();
  // The final status is set before FillReply runs, so the reply built there already sees that the
  // report has ended.
  statusStream = m_bLostData ? PRINT_FAILED : READY;
  bool send_first = m_Spr == 0 && m_Cmd != nullptr;
  lock.Release();
  if (!send_first) return 0;
  int result = m_Cmd->FillReply(0);
  m_Cmd->SetReplyReady();
  return result;
}

int FillReplyPrinterDevice::GetPartsTaken() {
  lock.Acquire();
  int parts = m_Spr;
  lock.Release();
  return parts;
}

// Copies a part out, then closes the gap. With 10 bytes pending and len 4, four are copied, the
// other six move to the start, and writePosition becomes 6. readPosition is therefore 0 whenever
// the lock is free.
int FillReplyPrinterDevice::read(uint8_t* buffer, uint32_t offset,
                                 uint32_t len) {
  lock.Acquire();
  uint32_t copied = 0;
  if (s_buffer != nullptr && buffer != nullptr &&
      readPosition < writePosition) {
    uint32_t unread = writePosition - readPosition;
    copied = len < unread ? len : unread;
    memcpy(buffer + offset, s_buffer + readPosition, copied);
    readPosition += copied;
    ++m_Spr;
  }
  uint32_t rest = writePosition > readPosition ? writePosition - readPosition
                                               : 0;
  if (rest > 0 && readPosition > 0) {
    // Source and destination can overlap, hence memmove.
    memmove(s_buffer, s_buffer + readPosition, rest);
  }
  writePosition = rest;
  readPosition = 0;
  lock.Release();
  return static_cast<int>(copied);
}

// Waits only while the buffer is completely full; otherwise it takes what fits. With 3 bytes free
// and a size of 10 it returns 3, and the caller must offer the rest again.
int FillReplyPrinterDevice::write(const uint8_t* buffer, uint32_t size) {
  lock.Acquire();
  if (s_buffer == nullptr || bufferSize == 0) {
    // No stream to write into: the bytes are lost, not waited on forever.
    if (size > 0) m_bLostData = true;
    lock.Release();
    return static_cast<int>(size);
  }
  int waits = 0;
  while (writePosition >= bufferSize) {
    // Decided under the lock but acted on after its release, because read() takes the same lock.
    bool send_first = m_Spr == 0 && m_Cmd != nullptr;
    lock.Release();
    if (send_first) {
      m_Cmd->FillReply(0);
      m_Cmd->SetReplyReady();
    } else {
      Sleep(wait_ms_);
    }
    lock.Acquire();
    // Sending the first part counts as a wait too. Discarding empties the buffer, which ends the
    // loop, so a silent host cannot block printing forever.
    if (writePosition >= bufferSize && ++waits >= kMaxWaits) {
      writePosition = 0;
      readPosition = 0;
      m_bLostData = true;
    }
  }
  uint32_t room = bufferSize - writePosition;
  uint32_t taken = size < room ? size : room;
  memcpy(s_buffer + writePosition, buffer, taken);
  writePosition += taken;
  lock.Release();
  return static_cast<int>(taken);
}

// Pads in place, just before the line is sent. Ten characters get 24 - 5 = 19 blanks when centred
// and 49 - 10 = 39 when right-aligned; lines of 48 or more stay as they are. The widest result,
// 49, fits the 64-byte midBuffer.
void FillReplyPrinterDevice::Align() {
  int n = midBufferPos;
  if (n >= COLS) return;
  int blanks = 0;
  if (m_Align == CENTER_ALIGN) blanks = COLS / 2 - n / 2;
  if (m_Align == RIGHT_ALIGN) blanks = COLS + 1 - n;
  if (blanks <= 0) return;
  memmove(midBuffer + blanks, midBuffer, static_cast<size_t>(n));
  memset(midBuffer, ' ', static_cast<size_t>(blanks));
  midBufferPos = n + blanks;
}

void FillReplyPrinterDevice::NewLine(int n) {
  if (n <= 0) return;
  if (midBufferPos > 0) {
    Align();
    int sent = 0;
    // write() may accept only part of the line, so the remainder is offered until all of it is
    // taken.
    while (sent < midBufferPos) {
      sent += write(reinterpret_cast<const uint8_t*>(midBuffer) + sent,
                    static_cast<uint32_t>(midBufferPos - sent));
    }
    midBufferPos = 0;
  }
  const uint8_t end = '\n';
  // The first '\n' ends the pending text and the others make empty lines: n = 3 after some text
  // gives two blank lines.
  for (int i = 0; i < n; ++i) {
    while (write(&end, 1) != 1) {
    }
  }
}

void FillReplyPrinterDevice::AddBuffer(const char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  if (midBufferPos > COLS) NewLine(1);
  for (int i = 0; i < size; ++i) {
    midBuffer[midBufferPos++] = buffer[i];
    // The 49th character forces the break, which keeps the index inside midBuffer. An explicit
    // '\n' right after it adds an empty line.
    if (midBufferPos > COLS) NewLine(1);
  }
}

int FillReplyPrinterDevice::PrintCharacter(char c) {
  AddBuffer(&c, 1);
  return 1;
}

int FillReplyPrinterDevice::PrintString(const char* a_string, int size) {
  if (a_string == nullptr || a_string[0] == '\0' || size <= 0) return 0;
  bool control = false;
  for (int i = 0; i < size && !control; ++i) {
    // Unsigned, so that accented characters from 0x80 up are not mistaken for control bytes.
    unsigned char c = static_cast<unsigned char>(a_string[i]);
    control = c < 0x20 || c == 0x7F;
  }
  if (!control) {
    AddBuffer(a_string, size);
    return size;
  }
  // "AB\nC" sends the line AB and leaves C pending. The result counts dropped bytes as well.
  for (int i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(a_string[i]);
    if (c == '\n') {
      NewLine(1);
    } else if (c >= 0x20) {
      PrintCharacter(static_cast<char>(c));
    }
  }
  return size;
}

int FillReplyPrinterDevice::Print(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int length = FormatText(internalString, INTERNAL_STRING_SIZE, fmt, args);
  va_end(args);
  if (length <= 0) return length;
  return PrintString(internalString, length);
}

// The dashes join any text still pending on the line.
void FillReplyPrinterDevice::HorizontalRule() {
  Print("------------------------------------------------\n");
}

int FillReplyPrinterDevice::PrintBarcode(EBarcodeType, const char*, int,
                                         uint32_t) {
  Print("-BarCode-\n");
  return 0;
}

void FillReplyPrinterDevice::SetBarcodeFont(EFontType type,
                                            EHRIPosition position) {
  // An unknown value keeps the earlier setting, so either one can be changed alone.
  if (type != FONT_UNKNOWN) font_type = type;
  if (position != HRI_POSITION_UNKNOWN) font_pos = position;
}

int FillReplyPrinterDevice::PrintRaw(const char* data, int data_size) {
  // A zero byte arrives as an empty text and adds nothing to the line.
  for (int i = 0; data != nullptr && i < data_size; ++i) Print("%c", data[i]);
  return 0;
}

int FillReplyPrinterDevice::PrintBitmap(Bitmap*) {
  Print("-BM-\n");
  return 0;
}

// Unlike the other two markers, this one does not end the line.
int FillReplyPrinterDevice::PrintGraphic8(const uint8_t*, uint32_t) {
  return Print("BR");
}

void FillReplyPrinterDevice::SetLinesTrigger(int lines, const char* msg,
                                             int msg_size) {
  m_Trigger.Set(lines, msg, msg_size);
}
