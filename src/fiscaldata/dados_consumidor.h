// DadosConsumidor: the consumer identification printed on a document
// (CPF/CNPJ, name, address). The receipt holds two of them; they are not
// part of the fiscal-data snapshot.
//
// Kept trivially copyable: the firmware's assignment between consumer
// blocks, which goes through the setters, is Assign.

#ifndef VELQARA_FISCALDATA_DADOS_CONSUMIDOR_H_
#define VELQARA_FISCALDATA_DADOS_CONSUMIDOR_H_

#include <type_traits>

class DadosConsumidor {
 public:
  static constexpr int m_CNPJ_CPF_size = 14;
  static constexpr int m_Nome_size = 30;
  static constexpr int m_Endereco_size = 79;

  DadosConsumidor();  // texts zeroed, flags 0
  int Init();         // texts filled with spaces, flags 0; returns 0

  // Each clears its array and copies at most min(size, width) bytes; when
  // the array then begins with a character the block counts as programmed
  // and 1 is returned, else 0 with the flag as it was.
  int Setm_CNPJ_CPF(const char* a_sSrc, int a_iSize);
  int Setm_Nome(const char* a_sSrc, int a_iSize);
  int Setm_Endereco(const char* a_sSrc, int a_iSize);

  // The three setters with the full widths on the other block's texts.
  void Assign(const DadosConsumidor& a_Other);

  char* Getm_CNPJ_CPF() { return m_sCNPJ_CPF; }
  char* Getm_Nome() { return m_sNome; }
  char* Getm_Endereco() { return m_sEndereco; }
  int GetDados_Consumidor_Programado() const {
    return m_bDados_Consumidor_Programado;
  }
  int GetDados_Consumidor_ImprimeCabecalho() const {
    return m_bDados_Consumidor_ImprimeCabecalho;
  }
  // Sets the print-in-header flag; only Init clears it.
  void SetDados_Consumidor_ImprimeCabecalho() {
    m_bDados_Consumidor_ImprimeCabecalho = 1;
  }

 private:
  int SetText(char* a_sField, int a_iWidth, const char* a_sSrc, int a_iSize);

  char m_sCNPJ_CPF[m_CNPJ_CPF_size];
  char m_sNome[m_Nome_size];
  char m_sEndereco[m_Endereco_size];
  int m_bDados_Consumidor_Programado;
  int m_bDados_Consumidor_ImprimeCabecalho;
};

static_assert(std::is_trivially_copyable<DadosConsumidor>::value,
              "DadosConsumidor is copied byte for byte");

#endif  // VELQARA_FISCALDATA_DADOS_CONSUMIDOR_H_
