/*
 * Captures what a text prints, once as plain characters and once with the codes of four attributes
 * put back in. PrintString sends the text through RunEscVelqText with this device as the printer,
 * and the calls that come back fill the two buffers. The two positions are the only record of
 * length. Init has to come first, and SetDefaultValues between texts that are not to run together.
 */
#include "printer/get_text_printer_device.h"

#include <stdarg.h>
#include <string.h>

#include "printer/esc_velq.h"

GetTextPrinterDevice::GetTextPrinterDevice()
    : m_Comm(nullptr),
      m_NFI(nullptr),
      internalString{},
      savedString{},
      filteredString{},
      savedPos(0),
      filteredPos(0) {}

void GetTextPrinterDevice::Init(NFInterpreter* nfi, CBufferInterface* bi) {
  m_NFI = nfi;
  m_Comm = bi;
  SetDefaultValues();
}

void GetTextPrinterDevice::SetDefaultValues() {
  savedPos = 0;
  filteredPos = 0;
  savedString[0] = '\0';
  filteredString[0] = '\0';
}

int GetTextPrinterDevice::Print(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int length = FormatText(internalString, sizeof(internalString), fmt, args);
  va_end(args);
  if (length <= 0) return length;
  return PrintString(internalString, length);
}

int GetTextPrinterDevice::PrintCharacter(char c) {
  if (savedPos < INTERNAL_STRING_SIZE) savedString[savedPos++] = c;
  if (filteredPos < INTERNAL_STRING_SIZE) filteredString[filteredPos++] = c;
  return 1;
}

void GetTextPrinterDevice::AddFiltered(const char* code, int length) {
  // A code goes in whole or not at all, so a full capture never ends in half of one. At position
  // 253 two bytes still fit (255); at 254 they are dropped.
  if (filteredPos + length > INTERNAL_STRING_SIZE - 1) return;
  memcpy(filteredString + filteredPos, code, static_cast<size_t>(length));
  filteredPos += length;
}

void GetTextPrinterDevice::CondensedOn() { AddFiltered("\x0F", 1); }
void GetTextPrinterDevice::CondensedOff() { AddFiltered("\x12", 1); }
void GetTextPrinterDevice::BoldOn() { AddFiltered("\x1B\x45", 2); }
void GetTextPrinterDevice::BoldOff() { AddFiltered("\x1B\x46", 2); }
void GetTextPrinterDevice::ItalicOn() { AddFiltered("\x1B\x34", 2); }
void GetTextPrinterDevice::ItalicOff() { AddFiltered("\x1B\x35", 2); }
void GetTextPrinterDevice::UnderlineOn() { AddFiltered("\x1B\x2D\x01", 3); }
// The code holds a zero byte, so its length is given: strlen would stop at 2.
void GetTextPrinterDevice::UnderlineOff() { AddFiltered("\x1B\x2D\x00", 3); }

int GetTextPrinterDevice::PrintString(const char* s, int size) {
  if (m_NFI != nullptr && m_Comm != nullptr) {
    RunEscVelqText(m_NFI, m_Comm, this, s, size);
  }
  return size;
}

int GetTextPrinterDevice::CopyOut(const char* capture, int length, char* out,
                                  int outsize) {
  if (out == nullptr || outsize <= 0) return -22;
  // One place is kept for the terminator: a full capture of 256 bytes with an outsize of 256 gives
  // 255.
  int count = length < outsize - 1 ? length : outsize - 1;
  memcpy(out, capture, static_cast<size_t>(count));
  out[count] = '\0';
  return count;
}

int GetTextPrinterDevice::GetString(char* out, int outsize) const {
  return CopyOut(savedString, savedPos, out, outsize);
}

int GetTextPrinterDevice::GetFiltered(char* out, int outsize) const {
  return CopyOut(filteredString, filteredPos, out, outsize);
}
