// CCDInfo: the record of the last credit/debit voucher or management report
// of the open receipt: which payment record and instalment it served, the
// text printed on it (appended as it is printed, up to 20480 bytes), a line
// reader over that text, and its execution times.
//
// A plain fixed-size value held inside the receipt and copied byte for byte
// with it; not part of the fiscal-data snapshot. Text beyond the capacity is
// dropped; the readers never read or write outside the text area or the
// caller's size.
#ifndef VELQARA_FISCALDATA_CCD_INFO_H_
#define VELQARA_FISCALDATA_CCD_INFO_H_

#include <type_traits>

#include "foundation/rtc_time.h"

class CCDInfo {
 public:
  static constexpr int kTamanhoTexto = 20480;

  CCDInfo() { Init(); }

  // Indexes -1, text cleared, positions 0, times 0, instalment-absent flag
  // 0.
  void Init();

  void SetCCD_RPIndex(int a_nIndex) { m_nCCD_RPIndex = a_nIndex; }
  int GetCCD_RPIndex() const { return m_nCCD_RPIndex; }
  void SetCCD_Parcela(int a_nParcela) { m_nCCD_Parcela = a_nParcela; }
  int GetCCD_Parcela() const { return m_nCCD_Parcela; }
  void SetCCD_NrParcelasAusente(int a_bAusente) {
    m_bNrParcelaAusente = a_bAusente;
  }
  int GetCCD_NrParcelasAusente() const { return m_bNrParcelaAusente; }
  void setDtExecStart(RtcAbsoluteTime a_dt) { dtExecStart = a_dt; }
  RtcAbsoluteTime getDtExecStart() const { return dtExecStart; }
  void setDtExecEnd(RtcAbsoluteTime a_dt) { dtExecEnd = a_dt; }
  RtcAbsoluteTime getDtExecEnd() const { return dtExecEnd; }
  int GetCCD_LinhaIndex() const { return m_nLinhaIndex; }

  // Appends min(a_nSize, room left) bytes (the whole area is cleared first
  // when nothing is stored yet) and returns how many were kept; 0 for a
  // null text or a size below 1.
  int InsertCCD_Texto(const char* a_src, int a_nSize);

  // Copies stored bytes from a_nOffset, without a terminator, and returns
  // how many: the size is cut to what is stored after the offset; 0 for an
  // offset outside the stored text, a size below 1, or a range reaching the
  // end of the area.
  int GetCCD_Texto(char* a_dst, int a_nOffset, int a_nSize) const;

  // Reads the next line from the line position into a_dst without a
  // terminator and returns the number of characters copied: carriage
  // returns are skipped, a line feed is copied and ends the line, the
  // reading stops before a character that would make more than a_nSize, and
  // at the end of the area. Zero bytes past the stored text are copied like
  // characters. The line position moves to the first character not
  // consumed.
  int GetCCD_Linha(char* a_dst, int a_nSize);

  // The text area; *size receives the number of bytes stored.
  char* GetCCD_Buffer(int* size);

 private:
  int m_nCCD_RPIndex;  // payment record of the last voucher, -1 when none
  int m_nCCD_Parcela;  // its instalment, -1 when none
  char m_cTexto[kTamanhoTexto];
  int m_nTextoPos;    // bytes stored
  int m_nLinhaIndex;  // read position of the line reader
  RtcAbsoluteTime dtExecStart;
  RtcAbsoluteTime dtExecEnd;
  int m_bNrParcelaAusente;  // opened without an instalment number
};

static_assert(std::is_trivially_copyable<CCDInfo>::value,
              "CCDInfo is copied byte for byte");

#endif  // VELQARA_FISCALDATA_CCD_INFO_H_
