// Payment means: FormaPagamento, one programmed means of payment with its
// name, its voucher-link flag and the amount accumulated on it during the
// fiscal day, and BaseFormasPagamento, the table of the 20 means (index 0 to
// 19) with the day's accumulated change.
//
// Plain value types, copied byte for byte inside the fiscal data model; the
// table is part of the fiscal-data snapshot (identifier 4, with one part of
// identifier 5 per means). Operations given an index outside the table
// change nothing and answer as stated beside them.
#ifndef VELQARA_FISCALDATA_FORMA_PAGAMENTO_H_
#define VELQARA_FISCALDATA_FORMA_PAGAMENTO_H_

#include <type_traits>

#include "foundation/financial.h"
#include "foundation/rtc_time.h"

class ComponentLogger;

class FormaPagamento {
 public:
  static constexpr int m_nVersaoFD = 1;
  static constexpr int TamanhoNome = 15;

  FormaPagamento() { Init(); }

  // Not programmed, name of 15 spaces, not linked, accumulated 0; returns 0.
  int Init();
  // Accumulated amount 0; returns 0.
  int Zera();

  BOOL Getm_bProgramado() const { return m_bProgramado; }
  void SetProgramado(BOOL a_bProgramado) { m_bProgramado = a_bProgramado; }
  BOOL GetVinculado() const { return m_bPermiteVinculado; }
  void SetVinculado(BOOL a_bVinculado) { m_bPermiteVinculado = a_bVinculado; }
  void SetPerVincCCD(BOOL a_bVinculado) { m_bPermiteVinculado = a_bVinculado; }

  // The 15-character name, not terminated when full.
  char* GetNome() { return Nome; }
  const char* GetNome() const { return Nome; }
  int GetTamanhoNome() const { return TamanhoNome; }
  // Clears the 15 bytes and copies min(size, 15) bytes of nome.
  void SetNome(const char* nome, int size);

  // The accumulated amount when programmed, else 0.
  Financial Getm_FinValorAcumulado() const;
  // Adds v when programmed: 1; else 0.
  int AddValor(Financial v);
  // Subtracts v when programmed and v does not exceed the accumulated
  // amount: 1; else 0.
  int SubValor(Financial v);
  // Has no effect.
  void SetValor(Financial v);

  // Snapshot part: identifier 5, version, name, link flag, programmed flag,
  // accumulated amount. Load answers 0, having read only the identifier,
  // for another identifier; else 1.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  char Nome[TamanhoNome];  // 15 spaces never programmed, zeros unprogrammed
  BOOL m_bPermiteVinculado;
  BOOL m_bProgramado;
  Financial m_FinValorAcumulado;
};

class BaseFormasPagamento {
 public:
  static constexpr int m_nVersaoFD = 1;
  static constexpr int kNumeroFormasPagamento = 20;

  BaseFormasPagamento() { Init(); }

  // Count 20, change 0, every means reset; returns 0.
  int Init();
  // Count 20, change 0, every amount 0 (names, flags and programming stay);
  // returns 0.
  int Zera();

  int GetNumeroDeFormasDePagamento() const {
    return m_nNumeroDeFormasDePagamento;
  }
  // The means for 0 <= i < count, else null.
  FormaPagamento* GetFP(int i);
  const FormaPagamento* GetFP(int i) const;
  // Sum of the accumulated amounts of the means.
  Financial GetTotalFormasPagamento() const;

  // 1 when 0 <= i < count and size > 0, else 0.
  int CheckProgramaFP(int i, const char* nome, int size) const;
  // 1 when 0 <= i < count and the means is programmed, else 0.
  int CheckFormaPagamentoProgramada(int i) const;
  // When CheckProgramaFP passes: the name (up to its terminator, at most
  // min(size, 15) characters), the link flag, programmed 1; the accumulated
  // amount is kept whatever `zera` says. Returns 0.
  int ProgramaFP(int i, const char* nome, int size, BOOL permiteVinculado,
                 BOOL zera);
  // Name of zero bytes, not linked, not programmed, amount kept: 1. 0 for
  // an index outside 0 to 19, with nothing changed.
  int DesProgramaFP(int i);

  // -1 for i outside 0 to count - 1; else the means' AddValor or SubValor
  // (its answer is dropped) and 0.
  int AdicionaValor(int i, Financial v);
  int SubtraiValor(int i, Financial v);
  // -1 for a negative v, else the change grows by v: 0.
  int AdicionaTroco(Financial v);
  // -1 for a negative v or one above the change, else subtracted: 0.
  int SubtraiTroco(Financial v);
  Financial GetTroco() const { return m_FinTroco; }

  // Snapshot part: identifier 4, version, count, the 20 means parts, the
  // change. Load answers 0, having read only the identifier, for another
  // identifier; else it reads everything and answers 1. A count outside 0
  // to 20 (the writer always writes 20) reads as 20.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  int m_nNumeroDeFormasDePagamento;
  FormaPagamento m_FormasPagamento[kNumeroFormasPagamento];
  Financial m_FinTroco;
};

static_assert(std::is_trivially_copyable<FormaPagamento>::value,
              "FormaPagamento is copied byte for byte");
static_assert(std::is_trivially_copyable<BaseFormasPagamento>::value,
              "BaseFormasPagamento is copied byte for byte");

#endif  // VELQARA_FISCALDATA_FORMA_PAGAMENTO_H_
