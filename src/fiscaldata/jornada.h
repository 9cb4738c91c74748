// Jornada: the printer's fiscal day.
//
// A seven-state machine driven by the day-status command, the first
// document, the Z reduction and the RTD print; each transition answers 1
// when taken and 0, with nothing changed, when refused from the current
// status (a status outside 0 to 6, which only a damaged snapshot brings,
// is accepted by every transition as a starting point). It also keeps the
// operating time (counted from movement enable, minus pauses, capped at
// MAX_TEMPO_OPERACIONAL) and the time spent issuing fiscal documents.
// Time arithmetic never goes below 0. A plain value type, copied byte for
// byte inside the fiscal data model.

#ifndef VELQARA_FISCALDATA_JORNADA_H_
#define VELQARA_FISCALDATA_JORNADA_H_

#include <cstdint>
#include <type_traits>

#include "foundation/rtc_time.h"

class ComponentLogger;

enum JORNADA_STATUS_INDEX : int {
  JORNADA_STATUS_INVALIDO = 0,
  JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO = 1,
  JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO = 2,
  JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO = 3,
  JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO = 4,
  JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO = 5,
  JORNADA_INICIADA_EMITINDO_REDUCAO_Z = 6
};

class Jornada {
 public:
  static constexpr int m_nVersaoFD = 1;

  Jornada();  // everything 0

  int Init();  // status 0, counters 0, every date and time 0; returns 0

  // Transitions.
  int Inicia_Jornada(int a_CRZJornada, int a_iCOOInicioJornada,
                     RtcAbsoluteTime a_Data);
  int Habilita_MovimentoFiscal(RtcAbsoluteTime a_Data);
  int Inicia_MovimentoFiscal(RtcAbsoluteTime a_Data);
  int Bloqueia_MovimentoFiscal(RtcAbsoluteTime a_Data);
  int Aguarda_Rtd(RtcAbsoluteTime a_Data);
  int Encerra_JornadaEMovimentoFiscal(RtcAbsoluteTime a_Data, int a_iCOO);

  JORNADA_STATUS_INDEX GetStatus() const { return m_Status; }
  int GetCRZ() const { return m_CRZJornada; }
  int Getm_iCOOInicioJornada() const { return m_iCOOInicioJornada; }
  int Getm_iCOOFimJornada() const { return m_iCOOFimJornada; }
  RtcAbsoluteTime GetDataInicioJornada() const { return m_DataInicioJornada; }
  RtcAbsoluteTime GetDataInicioMovimento() const {
    return m_DataInicioMovimento;
  }
  RtcAbsoluteTime GetDataFimMovimento() const {
    return m_DataEncerramentoMovimento;
  }
  RtcAbsoluteTime GetDataUltimoComando() const { return m_DtUltimoComando; }
  void SetDataUltimoComando(RtcAbsoluteTime a_Data) {
    m_DtUltimoComando = a_Data;
  }
  RtcAbsoluteTime GetTempoOperacionalAbsoluto() const {
    return m_TempoOperacional;
  }

  // Copies CRZ, COO at start and end, start of day, start and end of
  // movement; nothing else. Returns 1.
  int CopiaJornada(const Jornada* a_pJornada);

  // Operating time. Starting the count and beginning a pause do nothing
  // while the count is held (mode MPF or MNI, or the first logical
  // intervention); ending a pause works in every mode.
  void StartTempoOperacionalStart(const RtcAbsoluteTime& a_Data);
  void IniciaPausaTempoOper(RtcAbsoluteTime a_Data);
  void FinalizaPausaTempoOper(RtcAbsoluteTime a_Data);
  // 0 when not counting, when `a_Agora` is 0 or in mode MPF or MNI; else
  // the time counted up to now (or to the start of a pause in progress),
  // at most MAX_TEMPO_OPERACIONAL.
  RtcRelativeTime GetTempoOperacional(RtcAbsoluteTime a_Agora) const;

  RtcRelativeTime GetTempoEmitindoDocFiscal() const {
    return m_TempoEmitindoDocFiscal;
  }
  void AcumulaTempoEmitindoDocFiscal(RtcRelativeTime a_Duracao);
  void DecrementaTempoEmitindoDocFiscal(RtcRelativeTime a_Duracao);

  // Snapshot part (identifier 7). The pause fields are not carried: Load
  // leaves them as they were. Load returns 0 at once for another
  // identifier, else 1.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  JORNADA_STATUS_INDEX m_Status;
  int m_CRZJornada;
  int m_iCOOInicioJornada;
  int m_iCOOFimJornada;
  RtcAbsoluteTime m_DataInicioJornada;
  RtcAbsoluteTime m_DataHabilitaMovimento;
  RtcAbsoluteTime m_DataBloqueioJornada;
  RtcAbsoluteTime m_DataEncerramentoJornada;
  RtcAbsoluteTime m_DataInicioMovimento;
  RtcAbsoluteTime m_DataBloqueioMovimento;
  RtcAbsoluteTime m_DataEncerramentoMovimento;
  RtcAbsoluteTime m_DtUltimoComando;
  RtcAbsoluteTime m_TempoOperacional;
  RtcAbsoluteTime m_InicioPausaTOper;
  RtcAbsoluteTime m_FimPausaTOper;
  RtcRelativeTime m_PausedTimeTOper;
  RtcRelativeTime m_TempoEmitindoDocFiscal;
};

static_assert(std::is_trivially_copyable<Jornada>::value,
              "Jornada is copied byte for byte");

namespace velqara {

// Where Jornada reads the operating mode: FirmwareServices' operating_mode
// (platform/services/firmware_services.h), or the mode manager's GetFiscalMode and
// FirstMIL without one.
struct OperatingModeSource {
  int (*fiscal_mode)();
  int (*first_mil)();
};

}  // namespace velqara

#endif  // VELQARA_FISCALDATA_JORNADA_H_
