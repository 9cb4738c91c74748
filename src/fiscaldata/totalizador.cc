/*
 * Keeps the running amounts of one totalizer and derives its net value and tax from them.
 * Registrations only add to or subtract from the four stored amounts; GetFinVL and GetTrib compute
 * their results on demand, so nothing derived can go stale. Whole totalizers are merged or copied
 * by AdicionaTotalizador and CopiaTotalizador. Save and Load exchange the state with the snapshot
 * as a sequence of fields whose order must agree in both.
 */
#include "fiscaldata/totalizador.h"

#include <cstring>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

// Highest rate in hundredths of a percent (99,99 %).
constexpr int kMaxPercTrib = 9999;

// Copies a fixed-width text up to its terminator, as the firmware copies
// names between totalizers; bytes after the terminator stay as they were.
void CopyTextUpToTerminator(char* dst, const char* src, int width) {
  // A text shorter than the field gets a terminator: a 4-character name in a 15-byte field writes
  // bytes 0 to 4. A text that fills the field is copied without one.
  int n = velqara::FixedTextLength(src, width);
  std::memcpy(dst, src, n);
  if (n < width) dst[n] = '\0';
}

}  // namespace

Totalizador::Totalizador() { Init(); }

int Totalizador::Init() {
  std::memset(Nome, 0, sizeof(Nome));
  std::memset(UF, 0, sizeof(UF));
  m_bProgramado = 0;
  m_bProgUF = 0;
  m_nPercTrib = 0;
  m_iOpCounter = 0;
  m_FinVB = Financial();
  m_FinAcr = Financial();
  m_FinDesc = Financial();
  m_FinCanc = Financial();
  return 0;
}

// Name, state code, flags and rate survive, so a programmed totalizer stays programmed and can
// accumulate again from zero.
int Totalizador::Zera() {
  m_FinVB = Financial();
  m_FinAcr = Financial();
  m_FinDesc = Financial();
  m_FinCanc = Financial();
  m_iOpCounter = 0;
  return 0;
}

// The name, the state code with its flag and the operation counter of this totalizer are left
// alone. A zero rate in the source does not erase the rate already held here.
int Totalizador::AdicionaTotalizador(const Totalizador* a_Tot) {
  m_bProgramado |= a_Tot->m_bProgramado;
  m_FinVB += a_Tot->m_FinVB;
  m_FinAcr += a_Tot->m_FinAcr;
  m_FinDesc += a_Tot->m_FinDesc;
  m_FinCanc += a_Tot->m_FinCanc;
  if (a_Tot->m_nPercTrib != 0) m_nPercTrib = a_Tot->m_nPercTrib;
  return 0;
}

int Totalizador::CopiaTotalizador(const Totalizador* a_Tot) {
  m_bProgramado = a_Tot->m_bProgramado;
  m_FinVB = a_Tot->m_FinVB;
  m_FinAcr = a_Tot->m_FinAcr;
  m_FinDesc = a_Tot->m_FinDesc;
  m_FinCanc = a_Tot->m_FinCanc;
  m_nPercTrib = a_Tot->m_nPercTrib;
  CopyTextUpToTerminator(Nome, a_Tot->Nome, TamanhoNome);
  CopyTextUpToTerminator(UF, a_Tot->UF, TamanhoUF);
  m_iOpCounter = a_Tot->m_iOpCounter;
  m_bProgUF = a_Tot->m_bProgUF;
  return 0;
}

void Totalizador::Add(const Financial& a_Valor) { m_FinVB += a_Valor; }

// A surcharge also raises the gross value: 10,00 on a gross of 100,00 leaves 110,00. SubAcr lowers
// the surcharge amount alone.
void Totalizador::AddAcr(const Financial& a_Valor) {
  m_FinAcr += a_Valor;
  m_FinVB += a_Valor;
}

void Totalizador::SubAcr(const Financial& a_Valor) { m_FinAcr -= a_Valor; }

void Totalizador::AddDesc(const Financial& a_Valor) { m_FinDesc += a_Valor; }

void Totalizador::SubDesc(const Financial& a_Valor) { m_FinDesc -= a_Valor; }

void Totalizador::AddCanc(const Financial& a_Valor) { m_FinCanc += a_Valor; }

// Surcharges are already inside the gross value and are not added again. Gross 110,00 with 20,00
// cancelled and 5,00 discounted gives 85,00.
Financial Totalizador::GetFinVL() const {
  return m_FinVB - (m_FinCanc + m_FinDesc);
}

// A net value of 85,00 at rate 1800 gives a tax of 15,30.
Financial Totalizador::GetTrib() const {
  // Both constructors take raw values: the rate 1800 is the factor 0,1800.
  return GetFinVL() * Financial(static_cast<int>(m_nPercTrib)) /
         Financial(10000);
}

void Totalizador::SetPercTrib(int a_nPercTrib) {
  // The range is tested on the int before it is narrowed to 16 bits; otherwise 65537 would be
  // stored as 1. Values outside the range are not clamped: 10000 becomes 0, not 9999.
  m_nPercTrib = (a_nPercTrib >= 1 && a_nPercTrib <= kMaxPercTrib)
                    ? static_cast<uint16_t>(a_nPercTrib)
                    : 0;
}

void Totalizador::SetNome(const char* a_sNome, int a_iSize) {
  std::memset(Nome, 0, sizeof(Nome));
  velqara::CopyFixedText(Nome, a_sNome,
                         a_iSize < TamanhoNome ? a_iSize : TamanhoNome);
}

void Totalizador::SetUF(const char* a_sUF, int a_iSize) {
  std::memset(UF, 0, sizeof(UF));
  velqara::CopyFixedText(UF, a_sUF, a_iSize < TamanhoUF ? a_iSize : TamanhoUF);
}

int Totalizador::IncrementaContador() {
  ++m_iOpCounter;
  // The counter restarts at 1, so an increment from 999 never answers 0.
  if (m_iOpCounter >= 1000) m_iOpCounter = 1;
  return m_iOpCounter;
}

int Totalizador::SetContador(int a_iOpCounter) {
  m_iOpCounter = a_iOpCounter;
  return m_iOpCounter;
}

// Load reads these fields in this same order. A field added or moved here needs the matching
// change there and a new version number, by which Load tells the layouts apart.
int Totalizador::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_TOTALIZADORES));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(Nome, TamanhoNome);
  a_pComponent->SetField(m_bProgramado);
  a_pComponent->SetField(m_FinVB, 2);
  a_pComponent->SetField(m_FinAcr, 2);
  a_pComponent->SetField(m_FinDesc, 2);
  a_pComponent->SetField(m_FinCanc, 2);
  a_pComponent->SetField(static_cast<int>(m_nPercTrib));
  a_pComponent->SetField(m_iOpCounter);
  a_pComponent->SetField(m_bProgUF);
  a_pComponent->SetField(UF, TamanhoUF);
  return 1;
}

int Totalizador::Load(ComponentLogger* a_pComponent) {
  // Another identifier leaves every member as it was.
  if (a_pComponent->GetFieldInteger(-1) != FDC_TOTALIZADORES) return 0;
  int version = a_pComponent->GetFieldInteger(-1);
  velqara::ReadFixedTextField(a_pComponent, Nome, TamanhoNome);
  m_bProgramado = a_pComponent->GetFieldBOOL(-1);
  m_FinVB = a_pComponent->GetFieldFinancial(-1);
  m_FinAcr = a_pComponent->GetFieldFinancial(-1);
  m_FinDesc = a_pComponent->GetFieldFinancial(-1);
  m_FinCanc = a_pComponent->GetFieldFinancial(-1);
  if (version < 2) {
    // Version 1 wrote the rate as a percentage with decimals (18.000).
    int64_t rate = velqara::ReadDecimalFieldHundredths(a_pComponent) % 10000;
    // A version 1 rate of 18.000 arrives as 1800 hundredths. The remainder by 10000 keeps it
    // within four digits, and a negative rate becomes 0.
    m_nPercTrib = rate > 0 ? static_cast<uint16_t>(rate) : 0;
  } else {
    m_nPercTrib = static_cast<uint16_t>(a_pComponent->GetFieldInteger(-1));
  }
  m_iOpCounter = a_pComponent->GetFieldInteger(-1);
  // With version 1 or 2 the state code and its flag keep the values they had before the load.
  if (version > 2) {
    m_bProgUF = a_pComponent->GetFieldBOOL(-1);
    velqara::ReadFixedTextField(a_pComponent, UF, TamanhoUF);
  }
  return 1;
}
