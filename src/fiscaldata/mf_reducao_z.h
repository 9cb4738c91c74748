// MFReducaoZ: the fiscal-memory register written at every Z reduction
// (kind MFREDUCOESZ, folder /flash/mfreducoesz).
//
// It keeps one accounting base (the fiscal base as it stood at the
// reduction, with both tax bases and all their totalizers), the twenty
// fiscal counters, five money sums, the start of the day's document
// emission, the currency symbol and the transmission flag. Its text has
// 1107 fields: the standard header (0-11), the flag (12), the start of
// emission (13-14), the base's record part (15-960), the counters' parts
// (961-1100, seven fields each), the sums (1101-1105, two decimals) and the
// currency (1106).
//
// Reading never fails: a text cut short or garbled reads what it holds and
// leaves the rest initialised (zero counters, sums and start time, empty
// currency). Indexes outside their tables (base 0, counters 0-19, sums 0-4)
// are refused: getters answer null or a zero value, setters do nothing.
#ifndef VELQARA_FISCALDATA_MF_REDUCAO_Z_H_
#define VELQARA_FISCALDATA_MF_REDUCAO_Z_H_

#include "fiscaldata/base_contabil.h"
#include "fiscaldata/contador.h"
#include "foundation/financial.h"
#include "storage/mf_register.h"

// The five sums of a Z-reduction register.
enum MF_TOT {
  ENTRADA = 0,         // non-fiscal entries of the day
  SAIDA = 1,           // non-fiscal exits of the day
  ULT_RZ_ICMS = 2,     // taxed ICMS total
  ULT_RZ_ISSQN = 3,    // taxed ISSQN total
  GT_FISCAL_ACUM = 4,  // grand total
};

class MFReducaoZ : public MFRegister {
 public:
  static const int kNumberOfBaseContabil = 1;
  static const int kNumberOfContadores = 20;
  static const int kNumberOfSomas = 5;
  static const int kMoedaSize = 5;
  // Number of fields of the register's text.
  static const int kTextFields = 1107;

  MFReducaoZ();
  virtual ~MFReducaoZ() {}

  // Empty base (grand-total start 0), initial counters, zero sums.
  void Init();

  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  BaseContabil* Get_BaseContabil(int Index);
  void Set_BaseContabil(const BaseContabil* srcBaseContabil, int Index);
  // A copy of the counter; a fresh counter for a bad index.
  Contador Get_Contadores(int Index) const;
  void Set_Contadores(const Contador* srcContadores, int Index);
  Financial Get_SomaTotalizadores(int Index) const;
  void Set_SomaTotalizadores(Financial srcSoma, int Index);
  LocalTimeStamp Get_timeStampInicioEmissao() const { return m_timeStampInicioEmissao; }
  void Set_timeStampInicioEmissao(RtcAbsoluteTime srcInicioEmissao, BOOL srcVerao);
  char* Get_Moeda() { return m_Moeda; }
  // Clears the currency and copies the first srcsize characters, at most 4.
  void Set_Moeda(const char* srcMoeda, int srcsize);
  int Get_MoedaSize() const;
  BOOL Get_TR() const { return m_TR; }
  void Set_TR(BOOL srcTR) { m_TR = srcTR; }

  // Sums over the programmed totalizers (flag exactly 1) of tax base
  // BIIndex; 0 when the base or the tax base does not exist.
  Financial GetTotCanc(int BCIndex, int BIIndex) const;
  Financial GetTotAcre(int BCIndex, int BIIndex) const;
  Financial GetTotDesc(int BCIndex, int BIIndex) const;
  Financial GetTotVL(int BCIndex, int BIIndex) const;
  // Net value of one totalizer; 0 when it does not exist.
  Financial GetTotBC(int BCIndex, int BIIndex, int TotIndex) const;
  // Gross value of the accounting base; 0 when it does not exist.
  Financial GetTotVB(int BCIndex) const;

 private:
  // Sum of one amount over the programmed totalizers of a tax base.
  Financial SumProgrammed(int BCIndex, int BIIndex,
                          Financial (Totalizador::*amount)() const) const;

  BaseContabil m_BaseContabil[kNumberOfBaseContabil];
  Contador m_Contadores[kNumberOfContadores];
  Financial m_SomaTotalizadores[kNumberOfSomas];
  LocalTimeStamp m_timeStampInicioEmissao;
  char m_Moeda[kMoedaSize];
  BOOL m_TR;
};

#endif  // VELQARA_FISCALDATA_MF_REDUCAO_Z_H_
