/*
 * Keeps a fixed table of management reports, each with a name, a programmed flag and a counter,
 * and writes it to or reads it from a ComponentLogger. The table checks the index and passes the
 * work on to the slot, so a bad index changes nothing. Programming a slot and counting its reports
 * are independent: neither needs or alters the other. Save and Load must handle the same fields in
 * the same order, since the fields carry no names.
 */
#include "fiscaldata/relatorio_gerencial.h"

#include <cstring>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

constexpr int kMaxContadorCER = 9999;

bool ValidIndex(int a_nRGIndex) {
  return a_nRGIndex >= 0 &&
         a_nRGIndex < BaseRelatorioGerencial::kNumeroRelGerencial;
}

}  // namespace

RelatorioGerencial::RelatorioGerencial() { Init(); }

// A fresh slot has a name of spaces, whereas SetNome starts from zero bytes, so an unprogrammed
// slot may hold either.
int RelatorioGerencial::Init() {
  m_bProgramado = 0;
  std::memset(Nome, ' ', sizeof(Nome));
  m_nContadorCER = 0;
  return 0;
}

// Clearing first leaves no trace of a longer former name; a size above TamanhoNome is cut to it.
void RelatorioGerencial::SetNome(const char* a_sNome, int a_iSize) {
  std::memset(Nome, 0, sizeof(Nome));
  velqara::CopyFixedText(Nome, a_sNome,
                         a_iSize < TamanhoNome ? a_iSize : TamanhoNome);
}

int RelatorioGerencial::IncrementaContador() {
  ++m_nContadorCER;
  // The counter runs from 9999 back to 1, so 0 keeps meaning that nothing has been counted since
  // the last reset.
  if (m_nContadorCER > kMaxContadorCER) m_nContadorCER = 1;
  return m_nContadorCER;
}

// Stores the value without a range check; anything from 9999 up becomes 1 at the next increment.
int RelatorioGerencial::SetContador(int a_nContadorCER) {
  m_nContadorCER = a_nContadorCER;
  return m_nContadorCER;
}

int RelatorioGerencial::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_REL_GERENCIAL));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(Nome, TamanhoNome);
  a_pComponent->SetField(m_bProgramado);
  a_pComponent->SetField(m_nContadorCER);
  return 1;
}

int RelatorioGerencial::Load(ComponentLogger* a_pComponent) {
  // A wrong component code leaves the slot unchanged, though the code field itself has already
  // been read.
  if (a_pComponent->GetFieldInteger(-1) != FDC_REL_GERENCIAL) return 0;
  a_pComponent->GetFieldInteger(-1);  // version
  velqara::ReadFixedTextField(a_pComponent, Nome, TamanhoNome);
  m_bProgramado = a_pComponent->GetFieldBOOL(-1);
  m_nContadorCER = a_pComponent->GetFieldInteger(-1);
  return 1;
}

BaseRelatorioGerencial::BaseRelatorioGerencial() { Init(); }

int BaseRelatorioGerencial::Init() {
  m_nNumeroRelGerencial = kNumeroRelGerencial;
  for (RelatorioGerencial& rg : m_RelGerencial) rg.Init();
  return 0;
}

int BaseRelatorioGerencial::CheckProgramaRG(int a_nRGIndex,
                                            const char* /*a_sNomeRG*/,
                                            int a_iSizeNomeRG) const {
  // Only the index and the size count; the name pointer is not examined.
  return ValidIndex(a_nRGIndex) && a_iSizeNomeRG > 0 ? 1 : 0;
}

// The answer is 0 whether or not the slot was programmed, so a refusal shows only through
// CheckProgramaRG.
int BaseRelatorioGerencial::ProgramaRelGerencial(int a_nRGIndex,
                                                 const char* a_sNomeRG,
                                                 int a_iSizeNomeRG) {
  if (CheckProgramaRG(a_nRGIndex, a_sNomeRG, a_iSizeNomeRG)) {
    m_RelGerencial[a_nRGIndex].SetNome(a_sNomeRG, a_iSizeNomeRG);
    m_RelGerencial[a_nRGIndex].SetProgramado(1);
  }
  return 0;
}

// The counter survives, so a slot programmed again goes on from its old count. The answer is 1
// even for a bad index.
int BaseRelatorioGerencial::DesProgramaRelGerencial(int a_iIndiceTipoRG) {
  if (ValidIndex(a_iIndiceTipoRG)) {
    m_RelGerencial[a_iIndiceTipoRG].SetNome(nullptr, 0);
    m_RelGerencial[a_iIndiceTipoRG].SetProgramado(0);
  }
  return 1;
}

RelatorioGerencial* BaseRelatorioGerencial::GetRG(int a_nRGIndex) {
  return ValidIndex(a_nRGIndex) ? &m_RelGerencial[a_nRGIndex] : nullptr;
}

const RelatorioGerencial* BaseRelatorioGerencial::GetRG(int a_nRGIndex) const {
  return ValidIndex(a_nRGIndex) ? &m_RelGerencial[a_nRGIndex] : nullptr;
}

int BaseRelatorioGerencial::CheckRelGerencialProgramada(int a_nRGIndex) const {
  return ValidIndex(a_nRGIndex) ? m_RelGerencial[a_nRGIndex].Getm_bProgramado()
                                : 0;
}

int BaseRelatorioGerencial::IncrementaContador(int a_nRGIndex) {
  // A counter that starts at 0 or above never gives 0 here, so 0 then means a bad index.
  return ValidIndex(a_nRGIndex) ? m_RelGerencial[a_nRGIndex].IncrementaContador()
                                : 0;
}

int BaseRelatorioGerencial::GetContador(int a_nRGIndex) const {
  return ValidIndex(a_nRGIndex) ? m_RelGerencial[a_nRGIndex].GetContador() : 0;
}

int BaseRelatorioGerencial::SetContador(int a_nRGIndex, int a_nContadorCER) {
  return ValidIndex(a_nRGIndex)
             ? m_RelGerencial[a_nRGIndex].SetContador(a_nContadorCER)
             : 0;
}

int BaseRelatorioGerencial::ZeraContadores() {
  for (RelatorioGerencial& rg : m_RelGerencial) rg.SetContador(0);
  return 1;
}

int BaseRelatorioGerencial::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_BASE_RG));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_nNumeroRelGerencial);
  // Slots are written whether programmed or not, because Load reads the whole table back.
  for (const RelatorioGerencial& rg : m_RelGerencial) rg.Save(a_pComponent);
  return 1;
}

int BaseRelatorioGerencial::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_BASE_RG) return 0;
  a_pComponent->GetFieldInteger(-1);  // version
  // The table always keeps its 30 slots; a count no table could hold marks
  // a forged or shifted record.
  const int count = a_pComponent->GetFieldInteger(-1);
  // The count is only checked and not stored, so m_nNumeroRelGerencial keeps its value. A refusal
  // comes before any slot is touched.
  if (count < 0 || count > kNumeroRelGerencial) return 0;
  // The type parts are read whatever they answer.
  for (RelatorioGerencial& rg : m_RelGerencial) rg.Load(a_pComponent);
  return 1;
}
