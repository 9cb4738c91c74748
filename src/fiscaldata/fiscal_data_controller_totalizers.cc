// The controller's totalizer family: resolution of a sale's tax situation,
// single and summed queries, the grand total, programming of rates, fixed
// tax situations, state codes and non-fiscal totalizers, and the Z
// reduction's operations on whole accounting bases.

#include <cstring>

#include "fiscaldata/fiscal_data_controller.h"

namespace {

// Last rate number of each tax; fixed tax situations are numbered 1 to 3.
constexpr int kMaxRateNumber = 30;
constexpr int kMaxFixedSituation = 3;
// Totalizer numbers start at 1 and indexes at 0, so number 38 is index 37.
constexpr int kMaxTotalizerNumber = 38;
// First totalizer index of tax substitution (F), exempt (I) and not subject
// to the tax (N).
constexpr int kFirstIndexF = 30;
constexpr int kFirstIndexI = 33;
constexpr int kFirstIndexN = 36;

// Takes the first letter of a tax situation only, in upper case; the callers look at the second
// letter themselves.
bool IsFixedSituation(char a_cTipo) {
  return a_cTipo == 'F' || a_cTipo == 'I' || a_cTipo == 'N';
}

}  // namespace

// ---- Lookups ----

BaseContabil* FiscalDataController::GetBaseContabil(int a_BCIndex) {
  // The model answers null for an index outside its slots. The methods below turn that null into a
  // zero amount, 0, -1 or a null of their own.
  return m_FiscalDataModel->GetBaseContabil(a_BCIndex);
}

BaseImposto* FiscalDataController::GetBaseImposto(int a_BCIndex,
                                                  int a_BIIndex) {
  BaseContabil* base = GetBaseContabil(a_BCIndex);
  return base == nullptr ? nullptr : base->GetBaseImposto(a_BIIndex);
}

// A null at any step of base, tax base and totalizer comes out as null, so callers need a single
// test for a bad index.
Totalizador* FiscalDataController::GetTotalizador(int a_BCIndex, int a_BIIndex,
                                                  int a_nTotIndex) {
  BaseImposto* base = GetBaseImposto(a_BCIndex, a_BIIndex);
  return base == nullptr ? nullptr : base->GetTotalizador(a_nTotIndex);
}

// Looks at the same index in the entry base first and then in the exit base, and returns the first
// totalizer that is programmed. If both are programmed, the entry one wins. The loop counts from
// one constant to the other, so ENTRADA has to come before SAIDA.
Totalizador* FiscalDataController::FindTotNF(int a_BCIndex, int a_nIndex,
                                             int* a_pBIIndex) {
  for (int bi = BC_IND_NAO_FISCAL_BI_ENTRADA; bi <= BC_IND_NAO_FISCAL_BI_SAIDA;
       ++bi) {
    Totalizador* tot = GetTotalizador(a_BCIndex, bi, a_nIndex);
    if (tot != nullptr && tot->GetProgramado() == 1) {
      // Written only when a totalizer is found; callers that pass a pointer preset their variable
      // to -1 and rely on it staying so otherwise.
      if (a_pBIIndex != nullptr) *a_pBIIndex = bi;
      return tot;
    }
  }
  return nullptr;
}

// The getter is passed as a member pointer, so one loop serves values, cancellations, discounts
// and surcharges. A missing base gives the starting sum, the same as a base with nothing
// programmed.
Financial FiscalDataController::SumProgrammed(
    int a_BCIndex, int a_BIIndex, Financial (Totalizador::*a_Amount)() const) {
  Financial sum;
  BaseImposto* base = GetBaseImposto(a_BCIndex, a_BIIndex);
  if (base == nullptr) return sum;
  for (int i = 0; i < base->GetNumberOfTotalizadores(); ++i) {
    // Used without a null test, so GetTotalizador has to return an entry for each index below
    // GetNumberOfTotalizadores.
    const Totalizador* tot = base->GetTotalizador(i);
    // Only a flag of exactly 1 counts; another nonzero value leaves the totalizer out of the sum.
    if (tot->GetProgramado() == 1) sum = sum + (tot->*a_Amount)();
  }
  return sum;
}

// Adds up a figure that each tax base reports for itself. No programmed flag is tested here, which
// is the difference from SumProgrammed.
Financial FiscalDataController::SumBothBases(
    int a_BCIndex, Financial (BaseImposto::*a_Amount)() const) {
  Financial sum;
  BaseContabil* base = GetBaseContabil(a_BCIndex);
  if (base == nullptr) return sum;
  for (int bi = 0; bi < base->GetNumberOfBaseImposto(); ++bi) {
    sum = sum + (base->GetBaseImposto(bi)->*a_Amount)();
  }
  return sum;
}

// ---- Resolution of a tax situation ----

BASE_CONTABIL_FISCAL_BASE_IMPOSTO_INDEXES
FiscalDataController::ResolveBaseImpostoIndex(const char* a_cSitTribTipo,
                                              int a_SitTribTotIndex) {
  // ICMS is the answer for null and for any letter not handled below, so this method has no error
  // result. Bad input is reported by ResolveTotIndex, which returns -1.
  if (a_cSitTribTipo == nullptr) return BC_IND_FISCAL_BI_IND_ICMS;
  const char first = a_cSitTribTipo[0];
  if (IsFixedSituation(first)) {
    // The second letter picks the tax: "FS" with 2 gives ISSQN and "F" with 2 gives ICMS. "FS"
    // with 4 falls back to ICMS, and ResolveTotIndex then rejects the number. The first letter is
    // known not to be the terminator, so reading the second stays inside the string.
    return a_SitTribTotIndex <= kMaxFixedSituation && a_cSitTribTipo[1] == 'S'
               ? BC_IND_FISCAL_BI_IND_ISSQN
               : BC_IND_FISCAL_BI_IND_ICMS;
  }
  if (first == 'S') {
    // "S" with 30 is still an ISSQN rate, while "S" with 31 is looked up under ICMS. Numbers below
    // 1 are not caught here but in ResolveTotIndex.
    return a_SitTribTotIndex <= kMaxRateNumber ? BC_IND_FISCAL_BI_IND_ISSQN
                                               : BC_IND_FISCAL_BI_IND_ICMS;
  }
  return BC_IND_FISCAL_BI_IND_ICMS;
}

int FiscalDataController::ResolveTotIndex(
    BASE_CONTABIL_FISCAL_BASE_IMPOSTO_INDEXES /*a_BIIndex*/,
    const char* a_cSitTribTipo, int a_SitTribTotIndex) {
  // The tax base parameter is unused because rates and fixed situations sit at the same indexes
  // for both taxes. A result of -1 means that the situation was rejected.
  if (a_cSitTribTipo == nullptr) return -1;
  const char first = a_cSitTribTipo[0];
  if (first == 'T' || first == 'S') {
    // Turns the number, counted from 1, into an index counted from 0: "T" with 1 gives 0 and "T"
    // with 38 gives 37. Both 0 and 39 give -1.
    if (a_SitTribTotIndex >= 1 && a_SitTribTotIndex <= kMaxTotalizerNumber) {
      return a_SitTribTotIndex - 1;
    }
    return -1;
  }
  if (!IsFixedSituation(first)) return -1;
  const char second = a_cSitTribTipo[1];
  // "F" and "FS" pass and "FX" is rejected. Characters after the second are not looked at.
  if (second != '\0' && second != 'S') return -1;
  if (a_SitTribTotIndex < 1 || a_SitTribTotIndex > kMaxFixedSituation) {
    return -1;
  }
  // Picks the start of the letter's group, to which the number is added less 1: "I" with 2 gives
  // 33 + 2 - 1 = 34, and "NS" with 3 gives 36 + 3 - 1 = 38.
  const int firstIndex =
      first == 'F' ? kFirstIndexF : (first == 'I' ? kFirstIndexI : kFirstIndexN);
  return firstIndex + a_SitTribTotIndex - 1;
}

// ---- Grand total and base totals ----

Financial FiscalDataController::Totalizador_GetGT() {
  // Takes no index: the grand total is read from the current fiscal base, not from the copy that
  // BaseContabilFiscal_Salva makes.
  BaseContabil* base = GetBaseContabil(BC_IND_FISCAL);
  return base == nullptr ? Financial() : base->GetFinGT();
}

Financial FiscalDataController::Totalizador_GetGTIni(int BCIndex) {
  BaseContabil* base = GetBaseContabil(BCIndex);
  return base == nullptr ? Financial() : base->GetFinGTIni();
}

Financial FiscalDataController::Totalizador_GetVB(int BCIndex) {
  BaseContabil* base = GetBaseContabil(BCIndex);
  return base == nullptr ? Financial() : base->GetFinVB();
}

// ---- Single totalizer ----

Financial FiscalDataController::Totalizador_GetTot(int a_BCIndex, int a_BIIndex,
                                                   int a_nTotIndex) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nTotIndex);
  // A missing totalizer yields a zero amount, so a caller cannot tell a wrong index from a
  // totalizer without sales.
  return tot == nullptr ? Financial() : tot->GetFinVL();
}

Financial FiscalDataController::Totalizador_GetTotTrib(int a_BCIndex,
                                                       int a_BIIndex,
                                                       int a_nTotIndex) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nTotIndex);
  if (tot == nullptr) return Financial();
  // Arredonda is applied to a local value, so the amount held by the totalizer is not altered by
  // this query.
  Financial tax = tot->GetTrib();
  tax.Arredonda(2);
  return tax;
}

int FiscalDataController::Totalizador_GetTotPercTrib(int a_BCIndex,
                                                     int a_BIIndex,
                                                     int a_nTotIndex) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nTotIndex);
  return tot == nullptr ? 0 : tot->GetPercTrib();
}

BOOL FiscalDataController::Totalizador_GetTotProgramado(int a_BCIndex,
                                                        int a_BIIndex,
                                                        int a_nTotIndex) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nTotIndex);
  // The flag is passed on as stored. Code in this class that compares it with 1 is therefore
  // stricter than a plain test for nonzero.
  return tot == nullptr ? 0 : tot->GetProgramado();
}

BOOL FiscalDataController::Totalizador_GetTotUFProgramado(int a_BCIndex,
                                                          int a_BIIndex,
                                                          int a_nTotIndex) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nTotIndex);
  return tot == nullptr ? 0 : tot->GetUFProgramado();
}

char* FiscalDataController::Totalizador_GetTotUF(int a_BCIndex, int a_BIIndex,
                                                 int a_nTotIndex, char* aux,
                                                 int maxsize) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nTotIndex);
  // Both flags must be exactly 1. Otherwise the result is null and aux is left untouched, so the
  // caller must test the result before using the buffer.
  if (tot == nullptr || tot->GetProgramado() != 1 ||
      tot->GetUFProgramado() != 1) {
    return nullptr;
  }
  return Suporte_GetInfo(aux, maxsize, tot->GetUF(), tot->GetTamanhoUF());
}

// ---- Sums over one tax base ----

Financial FiscalDataController::Totalizador_GetSoma_Tot_VL(int a_BCIndex,
                                                           int a_BIIndex) {
  return SumProgrammed(a_BCIndex, a_BIIndex, &Totalizador::GetFinVL);
}

Financial FiscalDataController::Totalizador_GetSoma_Tot_Canc(int a_BCIndex,
                                                             int a_BIIndex) {
  return SumProgrammed(a_BCIndex, a_BIIndex, &Totalizador::GetFinCanc);
}

Financial FiscalDataController::Totalizador_GetSoma_Tot_Desc(int a_BCIndex,
                                                             int a_BIIndex) {
  return SumProgrammed(a_BCIndex, a_BIIndex, &Totalizador::GetFinDesc);
}

Financial FiscalDataController::Totalizador_GetSoma_Tot_Acr(int a_BCIndex,
                                                            int a_BIIndex) {
  return SumProgrammed(a_BCIndex, a_BIIndex, &Totalizador::GetFinAcr);
}

Financial FiscalDataController::Totalizador_GetSomaTotNF(
    int a_BCIndex, BASE_CONTABIL_NAO_FISCAL_BASE_IMPOSTO_INDEXES BCNFIndex) {
  // The non-fiscal index type serves as an ordinary tax base index here, so the same rule applies:
  // only programmed totalizers count.
  return SumProgrammed(a_BCIndex, BCNFIndex, &Totalizador::GetFinVL);
}

Financial FiscalDataController::Totalizador_GetSoma_TotTrib(int a_BCIndex,
                                                            int a_BIIndex) {
  BaseImposto* base = GetBaseImposto(a_BCIndex, a_BIIndex);
  // Asks the tax base for its own tax total and applies no programmed filter here, unlike the sums
  // above.
  return base == nullptr ? Financial() : base->GetFinTrib();
}

// ---- Sums over both tax bases, programmed or not ----

Financial FiscalDataController::Totalizador_GetAcrNF(int a_BCIndex) {
  // The getter belongs to BaseImposto, so the amount comes from the totals of the tax bases and
  // not from a walk over totalizers.
  return SumBothBases(a_BCIndex, &BaseImposto::GetFinAcr);
}

Financial FiscalDataController::Totalizador_GetDescNF(int a_BCIndex) {
  return SumBothBases(a_BCIndex, &BaseImposto::GetFinDesc);
}

Financial FiscalDataController::Totalizador_GetCancNF(int a_BCIndex) {
  return SumBothBases(a_BCIndex, &BaseImposto::GetFinCanc);
}

// ---- Programming ----

BOOL FiscalDataController::Totalizador_ProgramaTotalizador(
    int a_BCIndex, int a_BIIndex, int a_nTotIndex, int a_nPercTrib,
    const char* Nome, int NomeSize, BOOL a_bZera, BOOL a_bHabilita) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nTotIndex);
  if (tot == nullptr) return 0;
  tot->SetPercTrib(a_nPercTrib);
  tot->SetNome(Nome, NomeSize);
  tot->SetProgramado(a_bHabilita);
  // Runs after the rate, name and flag are set, so Zera must leave those three alone. Any a_bZera
  // other than 1 keeps the accumulated amounts.
  if (a_bZera == 1) tot->Zera();
  return 1;
}

BOOL FiscalDataController::Totalizador_DesProgramaTotalizador(int a_BCIndex,
                                                              int a_BIIndex,
                                                              int a_nTotIndex) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nTotIndex);
  if (tot == nullptr) return 0;
  // Init resets the totalizer as a whole, whereas the Habilita methods below change nothing but
  // its programmed flag.
  tot->Init();
  return 1;
}

BOOL FiscalDataController::Totalizador_SetICMS(int a_nIndex,
                                               int a_nValorPercentual,
                                               int a_BCIndex) {
  // The last two arguments ask for zeroing and enabling, so setting a rate also discards what the
  // totalizer had accumulated. a_nIndex is an index, not a rate number: rate 1 is at index 0.
  return Totalizador_ProgramaTotalizador(a_BCIndex, BC_IND_FISCAL_BI_IND_ICMS,
                                         a_nIndex, a_nValorPercentual, "", 0,
                                         1, 1);
}

BOOL FiscalDataController::Totalizador_SetISSQN(int a_nIndex,
                                                int a_nValorPercentual,
                                                int a_BCIndex) {
  // Zeroes and enables the totalizer just as Totalizador_SetICMS does, but in the ISSQN base.
  return Totalizador_ProgramaTotalizador(a_BCIndex, BC_IND_FISCAL_BI_IND_ISSQN,
                                         a_nIndex, a_nValorPercentual, "", 0,
                                         1, 1);
}

BOOL FiscalDataController::Totalizador_Set_UF(int a_nIndex, const char* a_UF,
                                              int size, BOOL programado,
                                              int a_BIIndex, int a_BCIndex) {
  Totalizador* tot = GetTotalizador(a_BCIndex, a_BIIndex, a_nIndex);
  if (tot == nullptr) return 0;
  // The flag is stored as given, and Totalizador_GetTotUF needs it to be 1. Clearing it leaves the
  // old state code in place, but that query then no longer returns it.
  tot->SetUFProgramado(programado);
  if (programado != 0) tot->SetUF(a_UF, size);
  return 1;
}

BOOL FiscalDataController::Totalizador_HabilitaICMS_NaoTributados(
    int a_iAliquota_F_I_N, BOOL a_bHabilita) {
  // Expects an index of a fixed situation, such as 33 for the first I. The range is not tested, so
  // an index from 0 to 29 would switch a rate instead.
  Totalizador* tot =
      GetTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, a_iAliquota_F_I_N);
  if (tot == nullptr) return 0;
  tot->SetProgramado(a_bHabilita);
  return 1;
}

BOOL FiscalDataController::Totalizador_HabilitaISSQN_NaoTributados(
    int a_iAliquota_FS_IS_NS, BOOL a_bHabilita) {
  // Uses the same indexes as the ICMS variant, 30 to 38, in the ISSQN base.
  Totalizador* tot = GetTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN,
                                    a_iAliquota_FS_IS_NS);
  if (tot == nullptr) return 0;
  tot->SetProgramado(a_bHabilita);
  return 1;
}

BOOL FiscalDataController::Totalizador_GetICMS_NaoTributados_Programado(
    int a_iAliquota_F_I_N) {
  return Totalizador_GetTotProgramado(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS,
                                      a_iAliquota_F_I_N);
}

BOOL FiscalDataController::Totalizador_GetISSQN_NaoTributados_Programado(
    int a_iAliquota_FS_IS_NS) {
  return Totalizador_GetTotProgramado(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN,
                                      a_iAliquota_FS_IS_NS);
}

// ---- Non-fiscal totalizers ----

BOOL FiscalDataController::Totalizador_SetTotNF(int Indice, const char* Nome,
                                                char EntradaSaida) {
  int base;
  // The letter chooses the base, 'E' for entry and 'S' for exit; any other letter ends the call
  // with nothing changed.
  if (EntradaSaida == 'E') {
    base = BC_IND_NAO_FISCAL_BI_ENTRADA;
  } else if (EntradaSaida == 'S') {
    base = BC_IND_NAO_FISCAL_BI_SAIDA;
  } else {
    return 0;
  }
  // A null name counts as length 0, since strlen must not be given a null pointer.
  const int size = Nome == nullptr ? 0 : static_cast<int>(std::strlen(Nome));
  // The result is not passed on, so a return of 1 says only that the letter was valid. The other
  // direction is not cleared: if the index is already programmed as 'E', adding 'S' leaves both
  // set and FindTotNF keeps finding the entry one. Totalizador_ReSetTotNF clears both first.
  Totalizador_ProgramaTotalizador(BC_IND_NAO_FISCAL, base, Indice, 0, Nome,
                                  size, 1, 1);
  return 1;
}

BOOL FiscalDataController::Totalizador_ReSetTotNF(int Indice) {
  // The index does not say which direction was programmed, so both are reset.
  Totalizador_DesProgramaTotalizador(BC_IND_NAO_FISCAL,
                                     BC_IND_NAO_FISCAL_BI_ENTRADA, Indice);
  Totalizador_DesProgramaTotalizador(BC_IND_NAO_FISCAL,
                                     BC_IND_NAO_FISCAL_BI_SAIDA, Indice);
  return 1;
}

int FiscalDataController::Totalizador_GetTotNFProgramado(int a_BCIndex,
                                                         int a_nIndex) {
  const int entrada = Totalizador_GetTotProgramado(
      a_BCIndex, BC_IND_NAO_FISCAL_BI_ENTRADA, a_nIndex);
  // Any nonzero flag on the entry side ends the search, while FindTotNF asks for exactly 1.
  if (entrada != 0) return entrada;
  return Totalizador_GetTotProgramado(a_BCIndex, BC_IND_NAO_FISCAL_BI_SAIDA,
                                      a_nIndex);
}

Financial FiscalDataController::Totalizador_GetTotalNF(int a_BCIndex,
                                                       int a_nIndex) {
  Totalizador* tot = FindTotNF(a_BCIndex, a_nIndex, nullptr);
  return tot == nullptr ? Financial() : tot->GetFinVL();
}

char* FiscalDataController::Totalizador_GetNomeNF(int a_BCIndex,
                                                  int a_nIndexTotNF, char* aux,
                                                  int maxsize) {
  Totalizador* tot = FindTotNF(a_BCIndex, a_nIndexTotNF, nullptr);
  // Null means that no totalizer is programmed at this index in either direction; aux is not
  // written in that case.
  if (tot == nullptr) return nullptr;
  return Suporte_GetInfo(aux, maxsize, tot->GetNome(), tot->GetTamanhoNome());
}

int FiscalDataController::Totalizador_GetCON(int a_BCIndex,
                                             int a_nIndexTotNF) {
  Totalizador* tot = FindTotNF(a_BCIndex, a_nIndexTotNF, nullptr);
  // Here -1 marks a missing totalizer, which keeps it apart from a counter that stands at 0.
  return tot == nullptr ? -1 : tot->GetContador();
}

char FiscalDataController::Totalizador_GetEntradaSaidaTotNF(int a_BCIndex,
                                                            int a_nIndexTotNF) {
  int bi = -1;
  if (FindTotNF(a_BCIndex, a_nIndexTotNF, &bi) == nullptr) {
    // Whether char is signed depends on the platform, so compare the result with
    // static_cast<char>(-1) and not with the int -1.
    return static_cast<char>(-1);
  }
  return bi == BC_IND_NAO_FISCAL_BI_ENTRADA ? 'E' : 'S';
}

int FiscalDataController::Totalizador_GetBIIndexTotNF(int a_BCIndex,
                                                      int a_nIndexTotNF) {
  // This preset is the result when FindTotNF finds nothing, which is why its return value can be
  // ignored.
  int bi = -1;
  FindTotNF(a_BCIndex, a_nIndexTotNF, &bi);
  return bi;
}

BOOL FiscalDataController::Totalizador_LoadTotNF(int a_nIndex, int a_iCON,
                                                 Financial a_fFinValue) {
  Totalizador* tot = FindTotNF(BC_IND_NAO_FISCAL, a_nIndex, nullptr);
  if (tot != nullptr) {
    // The amount is added while the counter is replaced. Loading 10.00 twice onto an empty
    // totalizer leaves 20.00, but the counter is simply the last one given.
    tot->Add(a_fFinValue);
    tot->SetContador(a_iCON);
  }
  return 1;
}

// ---- Whole accounting bases ----

int FiscalDataController::SalvaBase(int a_nFrom, int a_nTo) {
  BaseContabil* from = GetBaseContabil(a_nFrom);
  BaseContabil* to = GetBaseContabil(a_nTo);
  if (from == nullptr || to == nullptr) return 0;
  // Overwrites the target base, so the copy saved there before is lost.
  to->CopiaBaseContabil(from);
  return 1;
}

int FiscalDataController::ConsolidaBase(int a_nBase) {
  BaseContabil* base = GetBaseContabil(a_nBase);
  if (base == nullptr) return 0;
  // Must be computed before Zera, which resets the figures it is made of. With an initial total of
  // 1000.00 and a VB of 250.00 the base restarts from 1250.00.
  const Financial start = base->GetFinGTIni() + base->GetFinVB();
  base->Zera(start);
  return 1;
}

int FiscalDataController::ZeraBase(int a_nBase) {
  BaseContabil* base = GetBaseContabil(a_nBase);
  if (base == nullptr) return 0;
  // The same reset as in ConsolidaBase, but starting from zero, so the accumulated grand total is
  // not carried over.
  base->Zera(Financial());
  return 1;
}

int FiscalDataController::BaseContabilFiscal_Salva() {
  // Belongs before BaseContabilFiscal_Consolida or BaseContabilFiscal_Zera; afterwards the base
  // has been reset and its figures can no longer be saved.
  return SalvaBase(BC_IND_FISCAL, BC_IND_FISCAL_ULTIMA_RZ);
}

int FiscalDataController::BaseContabilNaoFiscal_Salva() {
  return SalvaBase(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_ULTIMA_RZ);
}

int FiscalDataController::BaseContabilFiscal_Consolida() {
  return ConsolidaBase(BC_IND_FISCAL);
}

int FiscalDataController::BaseContabilNaoFiscal_Consolida() {
  return ConsolidaBase(BC_IND_NAO_FISCAL);
}

int FiscalDataController::BaseContabilFiscal_Zera() {
  return ZeraBase(BC_IND_FISCAL);
}

int FiscalDataController::BaseContabilNaoFiscal_Zera() {
  return ZeraBase(BC_IND_NAO_FISCAL);
}

// Resets the entire fiscal base, exactly as BaseContabilFiscal_Zera does, and not the grand total
// alone.
int FiscalDataController::ZeraGT() { return ZeraBase(BC_IND_FISCAL); }
