#include "printer/file_printer_device.h"

#include <string.h>

#include "printer/esc_velq.h"

FilePrinterDevice::FilePrinterDevice(const char* p_strFileName)
    : TextOutputDevice(HRI_POSITION_DEFAULT),
      m_bNameTooLong(false),
      m_bWriteError(false),
      m_ColCounter(0),
      m_TrailingBlanks(0) {
  m_strFileName[0] = '\0';
  if (p_strFileName != nullptr) {
    size_t length = strlen(p_strFileName);
    if (length >= sizeof(m_strFileName)) {
      m_bNameTooLong = true;
    } else {
      memcpy(m_strFileName, p_strFileName, length + 1);
    }
  }
}

FilePrinterDevice::~FilePrinterDevice() {}

int FilePrinterDevice::OpenOutFile() {
  if (m_bNameTooLong || m_strFileName[0] == '\0') return 0;
  m_bWriteError = false;
  m_TrailingBlanks = 0;
  return m_Output.Create(m_strFileName) ? 1 : 0;
}

int FilePrinterDevice::CloseOutFile() {
  // A report the disk did not take whole is removed.
  if (m_bWriteError) {
    m_Output.Discard();
  } else if (m_Output.is_open() && !m_Output.Close()) {
    m_bWriteError = true;
  }
  return m_bWriteError ? 0 : 1;
}

void FilePrinterDevice::Put(char c) {
  FILE* file = m_Output.get();
  if (file == nullptr) return;
  // The report's stream is this device's own and written from one thread:
  // each character goes without the stream's lock, which the C library
  // takes on every call once the process has a second thread (the input's
  // hash beside the replay).
  if (putc_unlocked(c, file) == EOF) m_bWriteError = true;
  m_TrailingBlanks = (c == ' ' || c == '\n') ? m_TrailingBlanks + 1 : 0;
}

int FilePrinterDevice::Puts(const char* s) {
  if (s == nullptr) return 0;
  int count = 0;
  for (; s[count] != '\0'; ++count) {
    char c = s[count];
    if (m_ColCounter >= COLS && c != '\n') {
      Put('\n');
      m_ColCounter = 0;
      ++m_Trigger.m_LinesCounter;
    }
    Put(c);
    ++m_ColCounter;
    if (c == '\n') {
      m_ColCounter = 0;
      if (m_Trigger.CountLine()) {
        for (const char* m = m_Trigger.m_LinesMessage; *m != '\0'; ++m) Put(*m);
        Put('\n');
      }
    }
  }
  return count;
}

int FilePrinterDevice::ReturnLines(int n) {
  FILE* file = m_Output.get();
  if (file == nullptr) return -1;
  long position = ftell(file);
  if (position < 0 || position - n < 0) return -1;
  if (fseek(file, position - n, SEEK_SET) != 0) return -1;
  m_TrailingBlanks = 0;  // what ends the text now is not known
  return 0;
}

int FilePrinterDevice::ReturnBlanks(int n) {
  FILE* file = m_Output.get();
  if (file == nullptr || n <= 0) return 0;
  const long position = ftell(file);
  if (position < n) return 0;
  const int back = m_TrailingBlanks < n ? m_TrailingBlanks : n;
  if (back == 0 || fseek(file, position - back, SEEK_SET) != 0) return 0;
  m_TrailingBlanks -= back;
  return back;
}

int FilePrinterDevice::PaperCut(EPaperCutType, int) {
  return Print("\t\t><\n");
}

int FilePrinterDevice::PrintCharacter(char c) {
  const char text[2] = {c, '\0'};
  return Puts(text);
}

int FilePrinterDevice::PrintString(const char* s, int size) {
  if (s == nullptr || size <= 0) return 0;
  if (!HasControlByte(s, size)) {
    // A plain text is written as it stands, whatever its length.
    size_t length = strnlen(s, static_cast<size_t>(size));
    for (size_t i = 0; i < length; ++i) PrintCharacter(s[i]);
    return static_cast<int>(length);
  }
  RunEscVelqText(&m_NFI, &m_Comm, this, s, size);
  return size;
}
