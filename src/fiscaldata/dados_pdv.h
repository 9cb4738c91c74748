// DadosPDV: the point-of-sale data: store number, identification of the
// point-of-sale application and operator's name. Texts fill their arrays
// without a terminator. A plain value type inside the fiscal data model.

#ifndef VELQARA_FISCALDATA_DADOS_PDV_H_
#define VELQARA_FISCALDATA_DADOS_PDV_H_

#include <type_traits>

class ComponentLogger;

class DadosPDV {
 public:
  static constexpr int m_nVersaoFD = 1;
  static constexpr int kNrLojaSize = 4;
  static constexpr int kIdentificacaoAplicativoSize = 84;
  static constexpr int kNomeOperadorSize = 20;

  DadosPDV();  // runs Init
  int Init();  // clears the three texts; returns 0

  // Clear the array and copy at most min(size, width); return 1.
  int Setm_sIdentificacaoAplicativo(const char* a_sSrc, int a_iSize);
  int Setm_sNomeOperador(const char* a_sSrc, int a_iSize);
  // Copies at most min(size, 4) over the array; returns 1.
  int Setm_sNrLoja(const char* a_sSrc, int a_iSize);

  // Clear `a_iSize` bytes of `a_sOut`, then copy the whole array when the
  // size is at least the width, else `a_iSize` bytes; no terminator is
  // added beyond what the clearing left. Return `a_sOut`.
  char* Getm_sIdentificacaoAplicativo(char* a_sOut, int a_iSize) const;
  char* Getm_sNomeOperador(char* a_sOut, int a_iSize) const;
  char* Getm_sNrLoja(char* a_sOut, int a_iSize) const;

  // Snapshot part (identifier 16); Load returns 0 for another identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  char m_sNrLoja[kNrLojaSize];
  char m_sIdentificacaoAplicativo[kIdentificacaoAplicativoSize];
  char m_sNomeOperador[kNomeOperadorSize];
};

static_assert(std::is_trivially_copyable<DadosPDV>::value,
              "DadosPDV is copied byte for byte");

#endif  // VELQARA_FISCALDATA_DADOS_PDV_H_
