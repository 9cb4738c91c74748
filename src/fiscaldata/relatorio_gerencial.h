// Management-report types: RelatorioGerencial, one programmed type with its
// name and its CER counter, and BaseRelatorioGerencial, the table of the 30
// types (index 0 to 29, the type number less one).
//
// Operations given an index outside 0 to 29 change nothing and answer as
// stated beside them. Plain value types, copied byte for byte inside the
// fiscal data model.

#ifndef VELQARA_FISCALDATA_RELATORIO_GERENCIAL_H_
#define VELQARA_FISCALDATA_RELATORIO_GERENCIAL_H_

#include <type_traits>

class ComponentLogger;

class RelatorioGerencial {
 public:
  static constexpr int m_nVersaoFD = 1;
  static constexpr int TamanhoNome = 23;

  RelatorioGerencial();

  // Not programmed, name of 23 spaces, CER 0; returns 0.
  int Init();

  int Getm_bProgramado() const { return m_bProgramado; }
  void SetProgramado(int a_bProgramado) { m_bProgramado = a_bProgramado; }

  // Zeroes the 23 name bytes and copies at most 23 (no terminator when
  // full).
  void SetNome(const char* a_sNome, int a_iSize);
  char* GetNome() { return Nome; }
  const char* GetNome() const { return Nome; }
  int GetTamanhoNome() const { return TamanhoNome; }

  // CER counter: 9999 + 1 gives 1.
  int IncrementaContador();
  int GetContador() const { return m_nContadorCER; }
  int SetContador(int a_nContadorCER);

  // Snapshot part (identifier 14); Load returns 0 for another identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  char Nome[TamanhoNome];
  int m_bProgramado;
  int m_nContadorCER;
};

class BaseRelatorioGerencial {
 public:
  static constexpr int m_nVersaoFD = 1;
  static constexpr int kNumeroRelGerencial = 30;

  BaseRelatorioGerencial();

  int Init();  // Init of every type; returns 0

  // The number of slots (30), not the number of programmed types.
  int GetNumeroRGProgramados() const { return kNumeroRelGerencial; }

  // 1 when the index is 0 to 29 and the size above 0.
  int CheckProgramaRG(int a_nRGIndex, const char* a_sNomeRG,
                      int a_iSizeNomeRG) const;
  // Sets name and flag when CheckProgramaRG accepts; the CER stays.
  // Returns 0.
  int ProgramaRelGerencial(int a_nRGIndex, const char* a_sNomeRG,
                           int a_iSizeNomeRG);
  // Name of 23 zero bytes and flag 0; the CER stays. Returns 1.
  int DesProgramaRelGerencial(int a_iIndiceTipoRG);

  RelatorioGerencial* GetRG(int a_nRGIndex);  // null outside 0 to 29
  const RelatorioGerencial* GetRG(int a_nRGIndex) const;
  int CheckRelGerencialProgramada(int a_nRGIndex) const;  // 0 outside

  // The entry's CER operations; 0 for an index outside 0 to 29.
  int IncrementaContador(int a_nRGIndex);
  int GetContador(int a_nRGIndex) const;
  int SetContador(int a_nRGIndex, int a_nContadorCER);
  int ZeraContadores();  // every CER to 0; returns 1

  // Snapshot part (identifier 12) with the 30 type parts. Load returns 0
  // only for another identifier; it reads the 30 parts whatever they
  // answer.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  int m_nNumeroRelGerencial;
  RelatorioGerencial m_RelGerencial[kNumeroRelGerencial];
};

static_assert(std::is_trivially_copyable<RelatorioGerencial>::value,
              "RelatorioGerencial is copied byte for byte");
static_assert(std::is_trivially_copyable<BaseRelatorioGerencial>::value,
              "BaseRelatorioGerencial is copied byte for byte");

#endif  // VELQARA_FISCALDATA_RELATORIO_GERENCIAL_H_
