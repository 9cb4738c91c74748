// CodificacaoGT: the coding word of the grand total.
//
// The word's letter at position d stands for the decimal digit d; coding a
// value text replaces each digit by its letter and drops every other
// character. The coded grand total is padded on the left with the letter
// for 0 to 18 letters. A plain value type inside the fiscal data model.

#ifndef VELQARA_FISCALDATA_CODIFICACAO_GT_H_
#define VELQARA_FISCALDATA_CODIFICACAO_GT_H_

#include <type_traits>

#include "foundation/financial.h"
#include "foundation/rtc_time.h"

class ComponentLogger;

class CodificacaoGT {
 public:
  static constexpr int m_GT_SIZE = 10;

  CodificacaoGT();
  int Init();  // word of ten zero bytes, not programmed, no date; returns 0

  // With a size of exactly 10: stores the word and the clock's current
  // date and time, marks it programmed and returns 1. Any other size keeps
  // word and date, clears the programmed flag and returns 0.
  int Setm_sCodificacaoGT(const char* a_sValor, int a_iSizeValor);
  // With a size of 10 or more clears `a_iSize` bytes of `a_sOut` and copies
  // the word; a smaller size leaves `a_sOut` untouched. Returns `a_sOut`.
  char* Getm_sCodificacaoGT(char* a_sOut, int a_iSize) const;

  // The coded value in exactly 18 letters (more when the value has more
  // digits) with a terminator when there is room. The output is left
  // untouched when the value size is not 1 to 24 or the output size is 17
  // or less. Returns `a_sValorCodificado`.
  char* Getm_sGTCodificado(const char* a_sValor, int a_iSizeValor,
                           char* a_sValorCodificado,
                           int a_iSizeValorCodificado) const;
  // The coded grand total of a money value: its two-decimal text coded as
  // above.
  char* Getm_sGTCodificado(const Financial& a_GT, char* a_sGTCodificado,
                           int a_iSizeGTCodificado) const;
  // The coded first min(value size, output size) characters, without pad
  // letters, terminated within the output. When the value size is not 1
  // to 24 or the output size is 17 or less, returns the text " " and
  // leaves the output untouched.
  char* Getm_sValorCodificado(const char* a_sValor, int a_iSizeValor,
                              char* a_sValorCodificado,
                              int a_iSizeValorCodificado) const;

  RtcAbsoluteTime Getm_DataHoraGravacao() const { return m_DataHoraGravacao; }
  int Getm_bGTProgramado() const { return m_bGTProgramado; }

  // Snapshot part (identifier 15, no version field); Load returns 0 for
  // another identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  char m_sGT[m_GT_SIZE];
  int m_bGTProgramado;
  RtcAbsoluteTime m_DataHoraGravacao;
};

static_assert(std::is_trivially_copyable<CodificacaoGT>::value,
              "CodificacaoGT is copied byte for byte");

#endif  // VELQARA_FISCALDATA_CODIFICACAO_GT_H_
