// Config: the printer's configuration: currency symbol, header layout,
// summer-time flag, header-bitmap switch and the eight CF-e item defaults
// (EParItemCFe ORIG to INDINCFISC).
//
// Every text array has room for its terminator except the currency symbol,
// whose 5 bytes hold at most 4 characters and the terminator. A plain value
// type inside the fiscal data model.

#ifndef VELQARA_FISCALDATA_CONFIG_H_
#define VELQARA_FISCALDATA_CONFIG_H_

#include <type_traits>

#include "fiscaldata/par_item_cfe.h"

class ComponentLogger;

enum ETipoDeCabecalho : int {
  LOGOMARCA_ESQUERDA = 0,
  LOGOMARCA_CENTRALIZADA = 1,
  SEM_LOGOMARCA = 2
};

class Config {
 public:
  static constexpr int m_nVersaoFD = 4;
  static constexpr int m_SimboloMoeda_size = 5;
  static constexpr int m_Orig_Size = 1;
  static constexpr int m_CST_ICMS_Size = 2;
  static constexpr int m_CSOSN_Size = 3;
  static constexpr int m_cMUNFG_Size = 7;
  static constexpr int m_cListServ_Size = 5;
  static constexpr int m_cServTribMun_Size = 20;
  static constexpr int m_cNatOp_Size = 2;
  static constexpr int m_indIncFisc_Size = 1;

  Config();  // texts cleared, layout SEM_LOGOMARCA, both flags 0

  // As the constructor, but the summer-time flag follows the clock's
  // current date and time. Returns 0.
  int Init();

  // 0 when the text equals the stored symbol; otherwise stores it (cut to
  // 4 characters) with its terminator and returns 1.
  int Setm_SimboloMoeda(const char* a_sMoeda);
  char* Getm_SimboloMoeda() { return m_SimboloMoeda; }
  int Getm_SimboloMoedaSize() const { return m_SimboloMoeda_size; }

  ETipoDeCabecalho Get_TipoDeCabecalho() const { return m_TipoDeCabecalho; }
  void Set_TipoDeCabecalho(ETipoDeCabecalho a_eTipo) {
    m_TipoDeCabecalho = a_eTipo;
  }
  int Get_HorarioVerao() const { return m_bHorarioVerao; }
  void Set_HorarioVerao(int a_bHorarioVerao) { m_bHorarioVerao = a_bHorarioVerao; }
  int isBitmapHabilitado() const { return bitmapHabilitado; }
  void setBitmapHabilitado(int a_bHabilitado) { bitmapHabilitado = a_bHabilitado; }

  // The array of one of the eight item defaults; null for another value.
  char* GetParDefaultItemCFe(EParItemCFe a_eParametro);
  // Its width (ORIG 1 ... INDINCFISC 1); 0 for another value.
  int GetParDefaultItemCFeSize(EParItemCFe a_eParametro) const;
  // Copies at most the width's characters and a terminator after the
  // width; 1, or 0 with nothing changed for a value outside 6 to 13.
  int SetParDefaultItemCFe(EParItemCFe a_eParametro, const char* a_sParametro);
  // Writes the number zero-padded to the width (digits beyond the width
  // are cut); 1, or 0 for a value outside 6 to 13.
  int SetParDefaultItemCFe(EParItemCFe a_eParametro, int a_iParametro);

  // Snapshot part (identifier 1). Older versions lack the summer-time flag
  // (below 2, taken from the clock), the item defaults (below 3, cleared)
  // and the bitmap switch (below 4, 0). Load returns 0 for another
  // identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  void ClearItemDefaults();

  char m_SimboloMoeda[m_SimboloMoeda_size];
  ETipoDeCabecalho m_TipoDeCabecalho;
  int m_bHorarioVerao;
  int bitmapHabilitado;
  char m_Orig[m_Orig_Size + 1];
  char m_CST_ICMS[m_CST_ICMS_Size + 1];
  char m_CSOSN[m_CSOSN_Size + 1];
  char m_cMUNFG[m_cMUNFG_Size + 1];
  char m_cListServ[m_cListServ_Size + 1];
  char m_cServTribMun[m_cServTribMun_Size + 1];
  char m_cNatOp[m_cNatOp_Size + 1];
  char m_indIncFisc[m_indIncFisc_Size + 1];
};

static_assert(std::is_trivially_copyable<Config>::value,
              "Config is copied byte for byte");

#endif  // VELQARA_FISCALDATA_CONFIG_H_
