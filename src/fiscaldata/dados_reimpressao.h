// DadosReimpressao: the COO range and date of the last journal re-print.
// Every field starts at 0 and changes only through its setters or a
// snapshot load (the model's Init leaves it alone). A plain value type
// inside the fiscal data model.

#ifndef VELQARA_FISCALDATA_DADOS_REIMPRESSAO_H_
#define VELQARA_FISCALDATA_DADOS_REIMPRESSAO_H_

#include <type_traits>

#include "foundation/rtc_time.h"

class ComponentLogger;

class DadosReimpressao {
 public:
  static constexpr int m_nVersaoFD = 2;

  DadosReimpressao();

  int GetCOOInicial() const { return m_COOi; }
  int GetCOOFinal() const { return m_COOf; }
  RtcAbsoluteTime GetData() const { return m_Data; }
  int GetHorarioVerao() const { return m_bHorarioVerao; }
  void SetCOOInicial(int a_iCOO) { m_COOi = a_iCOO; }
  void SetCOOFinal(int a_iCOO) { m_COOf = a_iCOO; }
  // Date and summer-time flag together.
  void SetData(RtcAbsoluteTime a_Data, int a_bHorarioVerao) {
    m_Data = a_Data;
    m_bHorarioVerao = a_bHorarioVerao;
  }

  // Snapshot part (identifier 18). Version 1 has no summer-time flag (0);
  // from version 2 it is read as an integer, whatever its value. Load
  // returns 0 for another identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  int m_COOi;
  int m_COOf;
  RtcAbsoluteTime m_Data;
  int m_bHorarioVerao;
};

static_assert(std::is_trivially_copyable<DadosReimpressao>::value,
              "DadosReimpressao is copied byte for byte");

#endif  // VELQARA_FISCALDATA_DADOS_REIMPRESSAO_H_
