/*
 * Collects text in a fixed buffer and hands it back by offset, line by line or as a direct
 * pointer. Appending and line reading keep separate positions, m_nTextoPos and m_nLinhaIndex, both
 * set to 0 by Init, which must therefore run before the first use.
 */
#include "fiscaldata/ccd_info.h"

#include <string.h>

void CCDInfo::Init() {
  m_nCCD_RPIndex = -1;
  m_nCCD_Parcela = -1;
  memset(m_cTexto, 0, sizeof(m_cTexto));
  m_nTextoPos = 0;
  m_nLinhaIndex = 0;
  dtExecStart = 0;
  dtExecEnd = 0;
  m_bNrParcelaAusente = 0;
}

int CCDInfo::InsertCCD_Texto(const char* a_src, int a_nSize) {
  if (a_src == nullptr || a_nSize < 1) return 0;
  int room = kTamanhoTexto - m_nTextoPos;
  // Text that does not fit is cut: with 10 bytes left, a 25-byte insert stores 10 and returns 10.
  int n = a_nSize < room ? a_nSize : room;
  if (m_nTextoPos == 0) memset(m_cTexto, 0, sizeof(m_cTexto));
  memcpy(m_cTexto + m_nTextoPos, a_src, n);
  m_nTextoPos += n;
  return n;
}

int CCDInfo::GetCCD_Texto(char* a_dst, int a_nOffset, int a_nSize) const {
  if (a_dst == nullptr || a_nOffset < 0 || a_nSize < 1) return 0;
  if (a_nOffset > kTamanhoTexto - 1 || a_nOffset > m_nTextoPos) return 0;
  int size = a_nSize;
  // Compared as differences, so that no sum can overflow.
  if (size >= m_nTextoPos - a_nOffset) size = m_nTextoPos - a_nOffset;
  if (size >= kTamanhoTexto - a_nOffset) return 0;
  memcpy(a_dst, m_cTexto + a_nOffset, size);
  return size;
}

int CCDInfo::GetCCD_Linha(char* a_dst, int a_nSize) {
  if (a_dst == nullptr) return 0;
  if (m_nLinhaIndex < 0 || m_nLinhaIndex > kTamanhoTexto - 1) return 0;
  int pos = m_nLinhaIndex;
  int copied = 0;
  while (pos < kTamanhoTexto) {
    char c = m_cTexto[pos];
    if (c == '\r') {
      ++pos;
      continue;
    }
    // Tested before the character is taken, so it waits for the next call: "AB\r\n" read with size
    // 2 gives "AB", then the line feed alone.
    if (copied >= a_nSize) break;
    a_dst[copied++] = c;
    ++pos;
    if (c == '\n') break;
  }
  m_nLinhaIndex = pos;
  return copied;
}

char* CCDInfo::GetCCD_Buffer(int* size) {
  if (size != nullptr) *size = m_nTextoPos;
  return m_cTexto;
}
