/*
 * Moves the fiscal day from state to state and measures its operating time. Each transition first
 * tests the current status against a list of accepted ones, then stamps its date and sets the new
 * status, so a refusal leaves the object untouched. Opening a day wipes the previous one, and
 * enabling the movement starts the operating count. That count is kept as a start time, not as a
 * running total: ending a pause shifts the start forward, and the elapsed time is worked out only
 * when asked for. Save and Load must keep the same field order.
 */
#include "fiscaldata/jornada.h"

#include <initializer_list>

#include "fiscaldata/fiscal_data_components.h"
#include "modes/mode_requests.h"
#include "platform/services/firmware_services.h"
#include "storage/component_logger.h"

namespace {

// Turns a count of seconds into an absolute time. A time of 0 is the "not set" mark that the
// operating-time methods test for.
RtcAbsoluteTime AbsoluteSeconds(uint32_t seconds) {
  RtcAbsoluteTime t;
  t = seconds;
  return t;
}

// A status that no transition knows (a damaged snapshot) is accepted as a
// starting point by every transition.
bool UnknownStatus(JORNADA_STATUS_INDEX s) {
  return s < JORNADA_STATUS_INVALIDO || s > JORNADA_INICIADA_EMITINDO_REDUCAO_Z;
}

// Callers list the accepted statuses as plain numbers of JORNADA_STATUS_INDEX, so renumbering that
// enum would silently change which transitions are allowed.
bool StatusIn(JORNADA_STATUS_INDEX s, std::initializer_list<int> accepted) {
  if (UnknownStatus(s)) return true;
  for (int a : accepted) {
    if (s == a) return true;
  }
  return false;
}

// True in statuses 3 and 4, where the movement has begun and has no end time yet. The two closing
// transitions use it to decide whether to stamp that end.
bool MovementRunning(JORNADA_STATUS_INDEX s) {
  return s == JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO ||
         s == JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO;
}

const velqara::OperatingModeSource kModeManager = {GetFiscalMode, FirstMIL};
const velqara::OperatingModeSource& ModeSource() {
  // Looked up at every call and not cached, so a source installed later is used from the next
  // query on.
  const velqara::OperatingModeSource* installed = InstalledFirmwareServices().operating_mode;
  return installed != nullptr ? *installed : kModeManager;
}

int CurrentFiscalMode() { return ModeSource().fiscal_mode(); }

// The operating time is neither started nor paused in modes MPF and MNI
// nor during the first logical intervention.
bool OperatingTimeHeld() {
  int mode = CurrentFiscalMode();
  return mode == MODE_MPF || mode == MODE_MNI || ModeSource().first_mil() == 1;
}

}  // namespace

Jornada::Jornada() { Init(); }

int Jornada::Init() {
  m_Status = JORNADA_STATUS_INVALIDO;
  m_CRZJornada = 0;
  m_iCOOInicioJornada = 0;
  m_iCOOFimJornada = 0;
  const RtcAbsoluteTime zero = AbsoluteSeconds(0);
  m_DataInicioJornada = zero;
  m_DataHabilitaMovimento = zero;
  m_DataBloqueioJornada = zero;
  m_DataEncerramentoJornada = zero;
  m_DataInicioMovimento = zero;
  m_DataBloqueioMovimento = zero;
  m_DataEncerramentoMovimento = zero;
  m_DtUltimoComando = zero;
  m_TempoOperacional = zero;
  m_InicioPausaTOper = zero;
  m_FimPausaTOper = zero;
  m_PausedTimeTOper = RtcRelativeTime(0);
  m_TempoEmitindoDocFiscal = RtcRelativeTime(0);
  return 0;
}

int Jornada::Inicia_Jornada(int a_CRZJornada, int a_iCOOInicioJornada,
                            RtcAbsoluteTime a_Data) {
  if (!StatusIn(m_Status, {0, 5, 6})) return 0;
  // Must come after the status check, or a refused call would erase the day in progress, and
  // before the assignments below, which it would otherwise clear. It also resets the operating
  // time and the document-issuing time.
  Init();
  m_CRZJornada = a_CRZJornada;
  m_iCOOInicioJornada = a_iCOOInicioJornada;
  m_DataInicioJornada = a_Data;
  m_Status = JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO;
  return 1;
}

int Jornada::Habilita_MovimentoFiscal(RtcAbsoluteTime a_Data) {
  if (!StatusIn(m_Status, {1, 6})) return 0;
  m_DataHabilitaMovimento = a_Data;
  m_Status = JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO;
  // While the count is held this call does nothing, yet the transition still succeeds and the
  // operating time stays as it was.
  StartTempoOperacionalStart(m_DataHabilitaMovimento);
  return 1;
}

int Jornada::Inicia_MovimentoFiscal(RtcAbsoluteTime a_Data) {
  if (!StatusIn(m_Status, {2, 6})) return 0;
  m_DataInicioMovimento = a_Data;
  m_Status = JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO;
  return 1;
}

int Jornada::Bloqueia_MovimentoFiscal(RtcAbsoluteTime a_Data) {
  if (!StatusIn(m_Status, {3, 6})) return 0;
  m_DataBloqueioMovimento = a_Data;
  m_Status = JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO;
  return 1;
}

int Jornada::Aguarda_Rtd(RtcAbsoluteTime a_Data) {
  if (!StatusIn(m_Status, {2, 3, 4})) return 0;
  // Tests the status before it is overwritten below. From status 2 no movement ever began, so its
  // end time is left alone.
  if (MovementRunning(m_Status)) m_DataEncerramentoMovimento = a_Data;
  m_Status = JORNADA_INICIADA_EMITINDO_REDUCAO_Z;
  return 1;
}

int Jornada::Encerra_JornadaEMovimentoFiscal(RtcAbsoluteTime a_Data,
                                             int a_iCOO) {
  if (!StatusIn(m_Status, {2, 3, 4, 6})) return 0;
  // After Aguarda_Rtd the status is 6, which does not count as running, so the movement end
  // stamped there is kept: with the wait at 5000 and this call at 5060, the movement ends at 5000
  // and the day at 5060.
  if (MovementRunning(m_Status)) m_DataEncerramentoMovimento = a_Data;
  m_DataEncerramentoJornada = a_Data;
  m_iCOOFimJornada = a_iCOO;
  m_Status = JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO;
  return 1;
}

// The status and operating time of the target are kept, so the copy does not put it in the
// source's state. a_pJornada must not be null.
int Jornada::CopiaJornada(const Jornada* a_pJornada) {
  m_CRZJornada = a_pJornada->m_CRZJornada;
  m_iCOOInicioJornada = a_pJornada->m_iCOOInicioJornada;
  m_iCOOFimJornada = a_pJornada->m_iCOOFimJornada;
  m_DataInicioJornada = a_pJornada->m_DataInicioJornada;
  m_DataInicioMovimento = a_pJornada->m_DataInicioMovimento;
  m_DataEncerramentoMovimento = a_pJornada->m_DataEncerramentoMovimento;
  return 1;
}

void Jornada::StartTempoOperacionalStart(const RtcAbsoluteTime& a_Data) {
  if (OperatingTimeHeld()) return;
  m_TempoOperacional = a_Data;
  m_PausedTimeTOper = RtcRelativeTime(0);
  m_InicioPausaTOper = AbsoluteSeconds(0);
  m_FimPausaTOper = AbsoluteSeconds(0);
}

void Jornada::IniciaPausaTempoOper(RtcAbsoluteTime a_Data) {
  if (OperatingTimeHeld()) return;
  // A start other than 0 marks a pause in progress; GetTempoOperacional stops counting at this
  // moment until the pause is ended.
  m_InicioPausaTOper = a_Data;
}

void Jornada::FinalizaPausaTempoOper(RtcAbsoluteTime a_Data) {
  m_FimPausaTOper = a_Data;
  m_PausedTimeTOper = RtcRelativeTime(0);
  // With no pause in progress the count starts afresh at a_Data, which also starts one that was
  // held when the movement was enabled.
  if (m_InicioPausaTOper.Seconds() == 0) {
    m_TempoOperacional = a_Data;
  } else {
    // Move the start forward by the pause, so that it does not count.
    m_TempoOperacional = m_TempoOperacional + (a_Data - m_InicioPausaTOper);
  }
  // Clearing the pause start is what lets the count run again.
  m_InicioPausaTOper = AbsoluteSeconds(0);
  m_FimPausaTOper = AbsoluteSeconds(0);
}

RtcRelativeTime Jornada::GetTempoOperacional(RtcAbsoluteTime a_Agora) const {
  if (m_TempoOperacional.Seconds() == 0 || a_Agora.Seconds() == 0) {
    return RtcRelativeTime(0);
  }
  int mode = CurrentFiscalMode();
  if (mode == MODE_MNI || mode == MODE_MPF) return RtcRelativeTime(0);
  // During a pause the count is frozen: started at 1000 and paused at 1600, it answers 600
  // whatever the current time.
  RtcAbsoluteTime end =
      m_InicioPausaTOper.Seconds() != 0 ? m_InicioPausaTOper : a_Agora;
  RtcRelativeTime counted = (end - m_TempoOperacional) - m_PausedTimeTOper;
  if (counted.Seconds() > MAX_TEMPO_OPERACIONAL) {
    return RtcRelativeTime(MAX_TEMPO_OPERACIONAL);
  }
  return counted;
}

void Jornada::AcumulaTempoEmitindoDocFiscal(RtcRelativeTime a_Duracao) {
  m_TempoEmitindoDocFiscal = m_TempoEmitindoDocFiscal + a_Duracao;
}

void Jornada::DecrementaTempoEmitindoDocFiscal(RtcRelativeTime a_Duracao) {
  m_TempoEmitindoDocFiscal = m_TempoEmitindoDocFiscal - a_Duracao;
}

int Jornada::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_JORNADA));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(static_cast<int>(m_Status));
  a_pComponent->SetField(m_CRZJornada);
  a_pComponent->SetField(m_iCOOInicioJornada);
  a_pComponent->SetField(m_iCOOFimJornada);
  a_pComponent->SetField(m_DataInicioJornada);
  a_pComponent->SetField(m_DataBloqueioJornada);
  a_pComponent->SetField(m_DataEncerramentoJornada);
  a_pComponent->SetField(m_DataHabilitaMovimento);
  a_pComponent->SetField(m_DataInicioMovimento);
  a_pComponent->SetField(m_DataBloqueioMovimento);
  a_pComponent->SetField(m_DataEncerramentoMovimento);
  a_pComponent->SetField(m_DtUltimoComando);
  // This start already includes the shifts made by finished pauses, so they stay excluded after a
  // Load.
  a_pComponent->SetField(m_TempoOperacional);
  a_pComponent->SetField(m_TempoEmitindoDocFiscal);
  return 1;
}

int Jornada::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_JORNADA) return 0;
  a_pComponent->GetFieldInteger(-1);  // version
  // Cast without a range check; a value outside the enum is later caught by UnknownStatus.
  m_Status = static_cast<JORNADA_STATUS_INDEX>(a_pComponent->GetFieldInteger(-1));
  m_CRZJornada = a_pComponent->GetFieldInteger(-1);
  m_iCOOInicioJornada = a_pComponent->GetFieldInteger(-1);
  m_iCOOFimJornada = a_pComponent->GetFieldInteger(-1);
  m_DataInicioJornada = a_pComponent->GetFieldDate(-1);
  m_DataBloqueioJornada = a_pComponent->GetFieldDate(-1);
  m_DataEncerramentoJornada = a_pComponent->GetFieldDate(-1);
  m_DataHabilitaMovimento = a_pComponent->GetFieldDate(-1);
  m_DataInicioMovimento = a_pComponent->GetFieldDate(-1);
  m_DataBloqueioMovimento = a_pComponent->GetFieldDate(-1);
  m_DataEncerramentoMovimento = a_pComponent->GetFieldDate(-1);
  m_DtUltimoComando = a_pComponent->GetFieldDate(-1);
  m_TempoOperacional = a_pComponent->GetFieldDate(-1);
  // A duration, hence GetFieldTime where the fields above use GetFieldDate.
  m_TempoEmitindoDocFiscal = a_pComponent->GetFieldTime(-1);
  return 1;
}
