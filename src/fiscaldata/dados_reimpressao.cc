/*
 * Writes the re-print range, date and summer-time flag to a snapshot record and reads them back in
 * the same order, with the stored version deciding whether the flag is read.
 */
#include "fiscaldata/dados_reimpressao.h"

#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

DadosReimpressao::DadosReimpressao() : m_COOi(0), m_COOf(0), m_bHorarioVerao(0) {}

int DadosReimpressao::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_DADOS_REIMP));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_COOi);
  a_pComponent->SetField(m_COOf);
  a_pComponent->SetField(m_Data);
  a_pComponent->SetField(m_bHorarioVerao);
  return 1;
}

int DadosReimpressao::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_DADOS_REIMP) return 0;
  int version = a_pComponent->GetFieldInteger(-1);
  m_COOi = a_pComponent->GetFieldInteger(-1);
  m_COOf = a_pComponent->GetFieldInteger(-1);
  m_Data = a_pComponent->GetFieldDate(-1);
  // Reading a flag from a version 1 part would take a field that is not its own.
  m_bHorarioVerao = version < 2 ? 0 : a_pComponent->GetFieldInteger(-1);
  return 1;
}
