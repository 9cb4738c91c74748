// DadosECF: the printer's identification: brand, model, type, serial
// number, software version and the user's sequence number of the printer.
//
// Texts fill their arrays without a terminator. A plain value type inside
// the fiscal data model.

#ifndef VELQARA_FISCALDATA_DADOS_ECF_H_
#define VELQARA_FISCALDATA_DADOS_ECF_H_

#include <type_traits>

class ComponentLogger;

enum {
  SIZE_FAB_MARCA = 15,
  SIZE_FAB_MODELO = 20,
  SIZE_FAB_TIPO = 7,
  SIZE_FAB_SERIE = 20,
  SIZE_FAB_VERSAO = 15,
  SIZE_FAB_ORD_SEQ = 3
};

class DadosECF {
 public:
  static constexpr int m_nVersaoFD = 1;

  DadosECF();  // runs Init
  // Not programmed, texts cleared, sequence number "001"; returns 0.
  int Init();

  // Copy at most min(size, width) characters over the array (zero-filling
  // after a shorter text) and mark the identification programmed.
  void Setm_sMarca(const char* a_sSrc, int a_iSize);
  void Setm_sModelo(const char* a_sSrc, int a_iSize);
  void Setm_sTipo(const char* a_sSrc, int a_iSize);
  void Setm_sNumSerie(const char* a_sSrc, int a_iSize);
  // The same copy without touching the programmed flag.
  void Setm_sVersao(const char* a_sSrc, int a_iSize);
  void Setm_sNrOrdemSeq(const char* a_sSrc, int a_iSize);

  int Getm_bDadosECFProgramado() const { return m_bDadosECFProgramado; }
  char* Getm_sMarca() { return m_sMarca; }
  char* Getm_sModelo() { return m_sModelo; }
  char* Getm_sTipo() { return m_sTipo; }
  char* Getm_sNumSerie() { return m_sNumSerie; }
  char* Getm_sVersao() { return m_sVersao; }
  // An empty sequence number is first restored to "001".
  char* Getm_sNrOrdemSeq();
  int Getm_sMarcaSize() const { return SIZE_FAB_MARCA; }
  int Getm_sModeloSize() const { return SIZE_FAB_MODELO; }
  int Getm_sTipoSize() const { return SIZE_FAB_TIPO; }
  int Getm_sNumSerieSize() const { return SIZE_FAB_SERIE; }
  int Getm_sVersaoSize() const { return SIZE_FAB_VERSAO; }
  int Getm_sNrOrdemSeqSize() const { return SIZE_FAB_ORD_SEQ; }

  // Snapshot part (identifier 2); Load returns 0 for another identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  int m_bDadosECFProgramado;
  char m_sMarca[SIZE_FAB_MARCA];
  char m_sModelo[SIZE_FAB_MODELO];
  char m_sTipo[SIZE_FAB_TIPO];
  char m_sNumSerie[SIZE_FAB_SERIE];
  char m_sVersao[SIZE_FAB_VERSAO];
  char m_sNrOrdemSeq[SIZE_FAB_ORD_SEQ];
};

static_assert(std::is_trivially_copyable<DadosECF>::value,
              "DadosECF is copied byte for byte");

#endif  // VELQARA_FISCALDATA_DADOS_ECF_H_
