/*
 * Holds the figures of one Z reduction, turns them into register text and back, and answers totals
 * from them. Setters fill the object, GetDataToSave writes it out and GetDataToRead rebuilds it in
 * the same field order. The total getters store nothing: they work from the accounting base held
 * here, so they follow any change made to it.
 */
#include "fiscaldata/mf_reducao_z.h"

#include <string.h>

#include "storage/mf_register_text.h"

MFReducaoZ::MFReducaoZ() : m_TR(0) {
  for (int i = 0; i < kNumberOfSomas; ++i) m_SomaTotalizadores[i] = Financial(0);
  memset(m_Moeda, 0, sizeof(m_Moeda));
  // GetDataToSave hands this kind to the logger.
  m_Type = MFREDUCOESZ;
  m_Versao = MFRegisterVersion(MFREDUCOESZ);
}

// Leaves the currency, the transmission flag and the emission start as they are; a caller reusing
// the object must set those itself.
void MFReducaoZ::Init() {
  const Financial zero(0);
  for (int i = 0; i < kNumberOfBaseContabil; ++i) m_BaseContabil[i].Init(zero);
  for (int i = 0; i < kNumberOfContadores; ++i) m_Contadores[i].Init();
  for (int i = 0; i < kNumberOfSomas; ++i) m_SomaTotalizadores[i] = zero;
}

void MFReducaoZ::GetDataToSave(ComponentLogger* Component_MFReg) {
  // When the logger refuses to initialise, not even the header is written.
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFREDUCOESZ))) return;
  SaveStandardHeader(Component_MFReg);
  Component_MFReg->SetField(static_cast<int>(m_TR));
  velqara::SaveRegisterTime(Component_MFReg, m_timeStampInicioEmissao);
  // The order of these calls fixes the field positions, so a change here needs the same change in
  // GetDataToRead and in kTextFields.
  for (int i = 0; i < kNumberOfBaseContabil; ++i) m_BaseContabil[i].Save(Component_MFReg);
  for (int i = 0; i < kNumberOfContadores; ++i) m_Contadores[i].Save(Component_MFReg);
  for (int i = 0; i < kNumberOfSomas; ++i) Component_MFReg->SetField(m_SomaTotalizadores[i], 2);
  Component_MFReg->SetField(m_Moeda);
}

void MFReducaoZ::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  m_TR = Component_MFReg->GetFieldInteger(-1);
  velqara::ReadRegisterTime(Component_MFReg, &m_timeStampInicioEmissao);
  const Financial zero(0);
  for (int i = 0; i < kNumberOfBaseContabil; ++i) {
    // Resetting before each Load keeps values of an earlier read from surviving when the text ends
    // early.
    m_BaseContabil[i].Init(zero);
    m_BaseContabil[i].Load(Component_MFReg);
  }
  for (int i = 0; i < kNumberOfContadores; ++i) {
    m_Contadores[i].Init();
    m_Contadores[i].Load(Component_MFReg);
  }
  for (int i = 0; i < kNumberOfSomas; ++i) {
    m_SomaTotalizadores[i] = zero;
    m_SomaTotalizadores[i] = Component_MFReg->GetFieldFinancial(-1);
  }
  velqara::ReadRegisterText(Component_MFReg, m_Moeda, sizeof(m_Moeda));
}

// Both sizes are those of the object in memory, not the length of its text.
int MFReducaoZ::GetSizeToSave() { return static_cast<int>(sizeof(MFReducaoZ)); }

int MFReducaoZ::GetSizeToRead() { return static_cast<int>(sizeof(MFReducaoZ)); }

BaseContabil* MFReducaoZ::Get_BaseContabil(int Index) {
  if (Index < 0 || Index >= kNumberOfBaseContabil) return nullptr;
  // Points into the register itself, so changes made through it alter what is saved and what the
  // totals answer.
  return &m_BaseContabil[Index];
}

void MFReducaoZ::Set_BaseContabil(const BaseContabil* srcBaseContabil, int Index) {
  if (srcBaseContabil == nullptr || Index < 0 || Index >= kNumberOfBaseContabil) return;
  m_BaseContabil[Index].CopiaBaseContabil(srcBaseContabil);
}

Contador MFReducaoZ::Get_Contadores(int Index) const {
  if (Index < 0 || Index >= kNumberOfContadores) return Contador();
  return m_Contadores[Index];
}

void MFReducaoZ::Set_Contadores(const Contador* srcContadores, int Index) {
  if (srcContadores == nullptr || Index < 0 || Index >= kNumberOfContadores) return;
  m_Contadores[Index] = *srcContadores;
}

Financial MFReducaoZ::Get_SomaTotalizadores(int Index) const {
  if (Index < 0 || Index >= kNumberOfSomas) return Financial(0);
  return m_SomaTotalizadores[Index];
}

void MFReducaoZ::Set_SomaTotalizadores(Financial srcSoma, int Index) {
  if (Index < 0 || Index >= kNumberOfSomas) return;
  m_SomaTotalizadores[Index] = srcSoma;
}

void MFReducaoZ::Set_timeStampInicioEmissao(RtcAbsoluteTime srcInicioEmissao,
                                            BOOL srcVerao) {
  m_timeStampInicioEmissao.timeStamp = srcInicioEmissao;
  m_timeStampInicioEmissao.verao = srcVerao;
}

void MFReducaoZ::Set_Moeda(const char* srcMoeda, int srcsize) {
  velqara::CopyRegisterText(m_Moeda, sizeof(m_Moeda), srcMoeda, srcsize);
}

// Relies on a NUL within the five bytes. Get_Moeda hands out the writable buffer, so whoever
// writes through it must keep one.
int MFReducaoZ::Get_MoedaSize() const { return static_cast<int>(strlen(m_Moeda)); }

// Shared by the four totals below, which differ only in the Totalizador getter they pass as
// amount. An unknown tax base is caught by the null test on GetBaseImposto.
Financial MFReducaoZ::SumProgrammed(int BCIndex, int BIIndex,
                                    Financial (Totalizador::*amount)() const) const {
  Financial sum(0);
  if (BCIndex < 0 || BCIndex >= kNumberOfBaseContabil) return sum;
  const BaseImposto* base = m_BaseContabil[BCIndex].GetBaseImposto(BIIndex);
  if (base == nullptr) return sum;
  for (int i = 0; i < base->GetNumberOfTotalizadores(); ++i) {
    const Totalizador* tot = base->GetTotalizador(i);
    // Totalizers that are not programmed are skipped even if they hold an amount: 10.00 and 2.50
    // programmed with 5.00 not programmed give 12.50.
    if (tot != nullptr && tot->GetProgramado() == 1) sum += (tot->*amount)();
  }
  return sum;
}

Financial MFReducaoZ::GetTotCanc(int BCIndex, int BIIndex) const {
  return SumProgrammed(BCIndex, BIIndex, &Totalizador::GetFinCanc);
}

Financial MFReducaoZ::GetTotAcre(int BCIndex, int BIIndex) const {
  return SumProgrammed(BCIndex, BIIndex, &Totalizador::GetFinAcr);
}

Financial MFReducaoZ::GetTotDesc(int BCIndex, int BIIndex) const {
  return SumProgrammed(BCIndex, BIIndex, &Totalizador::GetFinDesc);
}

Financial MFReducaoZ::GetTotVL(int BCIndex, int BIIndex) const {
  return SumProgrammed(BCIndex, BIIndex, &Totalizador::GetFinVL);
}

// Unlike GetTotVL, this does not look at the programmed flag, so it can answer an amount that the
// sum leaves out.
Financial MFReducaoZ::GetTotBC(int BCIndex, int BIIndex, int TotIndex) const {
  if (BCIndex < 0 || BCIndex >= kNumberOfBaseContabil) return Financial(0);
  const Totalizador* tot = m_BaseContabil[BCIndex].GetTotalizador(BIIndex, TotIndex);
  return tot == nullptr ? Financial(0) : tot->GetFinVL();
}

Financial MFReducaoZ::GetTotVB(int BCIndex) const {
  if (BCIndex < 0 || BCIndex >= kNumberOfBaseContabil) return Financial(0);
  // Asks the base for its own gross value instead of adding up totalizers here.
  return m_BaseContabil[BCIndex].GetFinVB();
}
