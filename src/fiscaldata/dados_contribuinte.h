// DadosContribuinte: the taxpayer's registration: CNPJ, state and municipal
// registrations with their programmed flags, state, flag characters,
// municipality abbreviation and the CF-e tax regime codes.
//
// Texts fill their arrays without a terminator. The programmed flags are
// set by the setters and cleared only by Init or a snapshot load. A plain
// value type inside the fiscal data model.

#ifndef VELQARA_FISCALDATA_DADOS_CONTRIBUINTE_H_
#define VELQARA_FISCALDATA_DADOS_CONTRIBUINTE_H_

#include <type_traits>

class ComponentLogger;

class DadosContribuinte {
 public:
  static constexpr int m_nVersaoFD = 2;
  static constexpr int m_CNPJ_size = 14;
  static constexpr int m_IE_size = 20;
  static constexpr int m_IM_size = 20;
  static constexpr int m_UF_size = 2;
  static constexpr int kFlagSize = 3;
  static constexpr int kSiglaMunSize = 4;
  static constexpr int kCRTSize = 2;            // one character + terminator
  static constexpr int kRegTribISSQNSize = 2;   // one character + terminator

  // Runs Init, then sets each text that is not null as its setter does
  // (CNPJ 14 characters, IE and IM 20, UF 2, flag 3).
  DadosContribuinte(const char* a_sCNPJ = nullptr, const char* a_sIE = nullptr,
                    const char* a_sIM = nullptr, const char* a_sUF = nullptr,
                    const char* a_sFlag = nullptr);

  // Texts cleared, flags 0, flag characters "@@@"; returns 0.
  int Init();

  // Copy at most min(size, width) characters over the array (zero-filling
  // after a shorter text); when the text is not empty the field's
  // programmed flag becomes 1 and 1 is returned, else 0 with the flag as
  // it was.
  int Setm_CNPJ(const char* a_sSrc, int a_iSize);
  int Setm_IE(const char* a_sSrc, int a_iSize);
  int Setm_IM(const char* a_sSrc, int a_iSize);
  void setUF(const char* a_sSrc);    // 2 characters
  void setFlag(const char* a_sSrc);  // 3 characters
  // Clears the 4 bytes and copies at most min(size, 4).
  void SetSiglaMun(const char* a_sSrc, int a_iSize);

  // Takes flag, CNPJ, IE, UF, IM and the municipality abbreviation of
  // another record (not the CF-e codes); returns 1.
  int Set(const DadosContribuinte* a_pNewValue);

  // The CF-e codes keep one character: the first of the text, or the first
  // digit of the number written with "%1d" (12 is stored as 1).
  void Set_CRT(const char* a_sCRT);
  void Set_CRT(int a_iCRT);
  void Set_cRegTribISSQN(const char* a_sRegTrib);
  void Set_cRegTribISSQN(int a_iRegTrib);

  char* Getm_CNPJ() { return m_CNPJ; }
  char* Getm_IE() { return m_IE; }
  char* Getm_IM() { return m_IM; }
  char* getUF() { return m_UF; }
  char* getFlag() { return m_flag; }
  char* GetSiglaMun() { return m_SiglaMun; }
  char* Get_CRT() { return m_CRT; }
  char* Get_cRegTribISSQN() { return m_cRegTribISSQN; }
  int GetCNPJProgramado() const { return m_bCNPJProgramado; }
  int GetIEProgramado() const { return m_bIEProgramado; }
  int GetIMProgramado() const { return m_bIMProgramado; }
  int Getm_CNPJ_size() const { return m_CNPJ_size; }
  int Getm_IE_size() const { return m_IE_size; }
  int Getm_IM_size() const { return m_IM_size; }
  int getUF_size() const { return m_UF_size; }
  int getFlag_size() const { return kFlagSize; }
  int GetSiglaMun_size() const { return kSiglaMunSize; }
  int Get_CRT_Size() const { return kCRTSize; }
  int Get_cRegTribISSQN_Size() const { return kRegTribISSQNSize; }

  // Snapshot part (identifier 3); the municipality abbreviation is not
  // carried. Version 1 has no CF-e codes (they are cleared). Load returns 0
  // for another identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  char m_CNPJ[m_CNPJ_size];
  char m_IE[m_IE_size];
  char m_IM[m_IM_size];
  int m_bCNPJProgramado;
  int m_bIEProgramado;
  int m_bIMProgramado;
  char m_UF[m_UF_size];
  char m_flag[kFlagSize];
  char m_SiglaMun[kSiglaMunSize];
  char m_CRT[kCRTSize];
  char m_cRegTribISSQN[kRegTribISSQNSize];
};

static_assert(std::is_trivially_copyable<DadosContribuinte>::value,
              "DadosContribuinte is copied byte for byte");

#endif  // VELQARA_FISCALDATA_DADOS_CONTRIBUINTE_H_
