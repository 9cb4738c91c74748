// Totalizador: the accumulator of one tax rate, fixed tax situation or
// non-fiscal operation.
//
// Holds the gross value (registered amounts plus surcharges), surcharges,
// discounts and cancellations as Financial amounts, the tax rate in
// hundredths of a percent and, for non-fiscal totalizers, an operation
// counter. The net value is gross - (cancellations + discounts); the tax is
// net x rate / 10000 truncated to 4 decimals. A plain value type, copied
// byte for byte inside the fiscal data model and the Z-reduction register.

#ifndef VELQARA_FISCALDATA_TOTALIZADOR_H_
#define VELQARA_FISCALDATA_TOTALIZADOR_H_

#include <cstdint>
#include <type_traits>

#include "foundation/financial.h"

class ComponentLogger;

class Totalizador {
 public:
  static constexpr int m_nVersaoFD = 3;
  static constexpr int TamanhoNome = 15;
  static constexpr int TamanhoUF = 2;

  Totalizador();

  // Clears name, state code, flags, rate, counter and amounts; returns 0.
  int Init();
  // Clears the amounts and the operation counter only; returns 0.
  int Zera();

  // Adds another totalizer's amounts into this one: the programmed flags
  // are or-ed, a non-zero rate of `a_Tot` replaces this one's; returns 0.
  int AdicionaTotalizador(const Totalizador* a_Tot);
  // Copies every field; name and state code as bounded texts; returns 0.
  int CopiaTotalizador(const Totalizador* a_Tot);

  int GetProgramado() const { return m_bProgramado; }
  void SetProgramado(int a_bProgramado) { m_bProgramado = a_bProgramado; }
  int GetUFProgramado() const { return m_bProgUF; }
  void SetUFProgramado(int a_bProgUF) { m_bProgUF = a_bProgUF; }

  void Add(const Financial& a_Valor);     // sale: gross value
  void AddAcr(const Financial& a_Valor);  // surcharge: surcharges and gross
  void SubAcr(const Financial& a_Valor);  // surcharges only
  void AddDesc(const Financial& a_Valor);
  void SubDesc(const Financial& a_Valor);
  void AddCanc(const Financial& a_Valor);

  Financial GetFinVB() const { return m_FinVB; }
  Financial GetFinAcr() const { return m_FinAcr; }
  Financial GetFinDesc() const { return m_FinDesc; }
  Financial GetFinCanc() const { return m_FinCanc; }
  Financial GetFinVL() const;
  Financial GetTrib() const;

  int GetPercTrib() const { return m_nPercTrib; }
  // Stores a rate of 1 to 9999; any other value stores 0.
  void SetPercTrib(int a_nPercTrib);

  // Clears the name and copies at most 15 bytes (no terminator when full).
  void SetNome(const char* a_sNome, int a_iSize);
  char* GetNome() { return Nome; }
  const char* GetNome() const { return Nome; }
  int GetTamanhoNome() const { return TamanhoNome; }

  // Clears the state code and copies at most 2 bytes (never terminated).
  void SetUF(const char* a_sUF, int a_iSize);
  char* GetUF() { return UF; }
  const char* GetUF() const { return UF; }
  int GetTamanhoUF() const { return TamanhoUF; }

  // Operation counter of a non-fiscal totalizer: 999 + 1 gives 1.
  int IncrementaContador();
  int GetContador() const { return m_iOpCounter; }
  int SetContador(int a_iOpCounter);

  // Snapshot part (identifier 11). Money keeps two decimals. Load returns 0
  // at once for another identifier; older versions carry the rate as a
  // decimal percentage (version 1) and no state code (versions 1 and 2).
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  char Nome[TamanhoNome];
  char UF[TamanhoUF];
  int m_bProgUF;
  int m_bProgramado;
  Financial m_FinVB;
  Financial m_FinAcr;
  Financial m_FinDesc;
  Financial m_FinCanc;
  uint16_t m_nPercTrib;
  int m_iOpCounter;
};

static_assert(std::is_trivially_copyable<Totalizador>::value,
              "Totalizador is copied byte for byte");

#endif  // VELQARA_FISCALDATA_TOTALIZADOR_H_
