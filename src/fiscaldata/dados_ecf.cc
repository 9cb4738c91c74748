/*
 * Holds the identification texts of an ECF in fixed-width arrays, with one flag telling whether it
 * was programmed, and stores them through a ComponentLogger. The setters for m_sMarca, m_sModelo,
 * m_sTipo and m_sNumSerie raise that flag; those for m_sVersao and m_sNrOrdemSeq leave it alone.
 * The sequence number defaults to "001", set by Init and restored by its getter. Save and Load
 * have to handle the fields in the same order.
 */
#include "fiscaldata/dados_ecf.h"

#include <cstring>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

// The smaller of size and width is used, so a long source is cut at the array's end and cannot run
// into the next member.
void CopyOver(char* a_sField, int a_iWidth, const char* a_sSrc, int a_iSize) {
  velqara::CopyFixedText(a_sField, a_sSrc, a_iSize < a_iWidth ? a_iSize : a_iWidth);
}

}  // namespace

DadosECF::DadosECF() { Init(); }

int DadosECF::Init() {
  m_bDadosECFProgramado = 0;
  std::memset(m_sMarca, 0, sizeof(m_sMarca));
  std::memset(m_sModelo, 0, sizeof(m_sModelo));
  std::memset(m_sTipo, 0, sizeof(m_sTipo));
  std::memset(m_sNumSerie, 0, sizeof(m_sNumSerie));
  std::memset(m_sVersao, 0, sizeof(m_sVersao));
  std::memcpy(m_sNrOrdemSeq, "001", SIZE_FAB_ORD_SEQ);
  return 0;
}

void DadosECF::Setm_sMarca(const char* a_sSrc, int a_iSize) {
  CopyOver(m_sMarca, SIZE_FAB_MARCA, a_sSrc, a_iSize);
  // Raised whatever the source holds, so setting an empty text also marks the data as programmed.
  m_bDadosECFProgramado = 1;
}

void DadosECF::Setm_sModelo(const char* a_sSrc, int a_iSize) {
  CopyOver(m_sModelo, SIZE_FAB_MODELO, a_sSrc, a_iSize);
  m_bDadosECFProgramado = 1;
}

void DadosECF::Setm_sTipo(const char* a_sSrc, int a_iSize) {
  CopyOver(m_sTipo, SIZE_FAB_TIPO, a_sSrc, a_iSize);
  m_bDadosECFProgramado = 1;
}

void DadosECF::Setm_sNumSerie(const char* a_sSrc, int a_iSize) {
  CopyOver(m_sNumSerie, SIZE_FAB_SERIE, a_sSrc, a_iSize);
  m_bDadosECFProgramado = 1;
}

void DadosECF::Setm_sVersao(const char* a_sSrc, int a_iSize) {
  CopyOver(m_sVersao, SIZE_FAB_VERSAO, a_sSrc, a_iSize);
}

void DadosECF::Setm_sNrOrdemSeq(const char* a_sSrc, int a_iSize) {
  CopyOver(m_sNrOrdemSeq, SIZE_FAB_ORD_SEQ, a_sSrc, a_iSize);
}

char* DadosECF::Getm_sNrOrdemSeq() {
  // An empty number, left by a setter or a load, is replaced in the member itself, which is why
  // this getter is not const. Save writes the array directly, so an empty number is stored as it
  // stands unless this ran before.
  if (m_sNrOrdemSeq[0] == '\0') std::memcpy(m_sNrOrdemSeq, "001", SIZE_FAB_ORD_SEQ);
  return m_sNrOrdemSeq;
}

int DadosECF::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_DADOS_ECF));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_bDadosECFProgramado);
  a_pComponent->SetField(m_sMarca, SIZE_FAB_MARCA);
  a_pComponent->SetField(m_sModelo, SIZE_FAB_MODELO);
  a_pComponent->SetField(m_sTipo, SIZE_FAB_TIPO);
  a_pComponent->SetField(m_sNumSerie, SIZE_FAB_SERIE);
  a_pComponent->SetField(m_sVersao, SIZE_FAB_VERSAO);
  a_pComponent->SetField(m_sNrOrdemSeq, SIZE_FAB_ORD_SEQ);
  return 1;
}

int DadosECF::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_DADOS_ECF) return 0;
  // Read only to step past it to the next field: records of every version are taken with the same
  // layout.
  a_pComponent->GetFieldInteger(-1);  // version
  // The flag is restored from the record, since the texts below are read straight into their
  // arrays without the setters that would raise it.
  m_bDadosECFProgramado = a_pComponent->GetFieldInteger(-1);
  velqara::ReadFixedTextField(a_pComponent, m_sMarca, SIZE_FAB_MARCA);
  velqara::ReadFixedTextField(a_pComponent, m_sModelo, SIZE_FAB_MODELO);
  velqara::ReadFixedTextField(a_pComponent, m_sTipo, SIZE_FAB_TIPO);
  velqara::ReadFixedTextField(a_pComponent, m_sNumSerie, SIZE_FAB_SERIE);
  velqara::ReadFixedTextField(a_pComponent, m_sVersao, SIZE_FAB_VERSAO);
  velqara::ReadFixedTextField(a_pComponent, m_sNrOrdemSeq, SIZE_FAB_ORD_SEQ);
  return 1;
}
