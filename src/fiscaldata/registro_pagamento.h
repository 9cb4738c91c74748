// RegistroPagamento: one payment of the open receipt (the payment means, the
// amount, the number of instalments and the CF-e payment code), and
// RP_Parcela, one instalment of it with the state of the credit/debit
// voucher issued for it.
//
// Plain fixed-size records, copied byte for byte with the receipt; they own
// nothing. A record refuses an instalment count outside 0 to
// kMaxNumeroParcelas (SetNrParcelas answers -1 and keeps the old count), so
// GetParcela never reaches past the instalment array; it answers null for
// any instalment that does not exist.
#ifndef VELQARA_FISCALDATA_REGISTRO_PAGAMENTO_H_
#define VELQARA_FISCALDATA_REGISTRO_PAGAMENTO_H_

#include <stdint.h>

#include <type_traits>

#include "foundation/financial.h"

enum FD_RP_STATUS : int {
  RP_NAO_REGISTRADO = 0,
  RP_REGISTRADO = 1,
  RP_ESTORNADO = 2  // the whole amount was reversed
};

// Print state of an instalment's voucher.
enum FD_RP_PARC_STATUS_IMPRESSAO : int {
  FD_RP_PARC_NAO_IMPRESSO = 0,
  FD_RP_PARC_IMPRESSO_VIA1 = 1,
  FD_RP_PARC_REIMPRESSO_VIA1 = 2,
  FD_RP_PARC_IMPRESSO_VIA2 = 3,
  FD_RP_PARC_REIMPRESSO_VIA2 = 4
};

// Issue state of an instalment's voucher.
enum FD_RP_PARC_STATUS_EMISSAO : int {
  FD_RP_PARC_NAO_EMITIDO = 0,
  FD_RP_PARC_EMITIDO = 1,
  FD_RP_PARC_ESTORNADO = 2,
  FD_RP_PARC_REEMITIDO = 3,
  FD_RP_PARC_REESTORNADO = 4
};

class RP_Parcela {
 public:
  RP_Parcela() { Init(); }
  int Init();  // both states 0, COO 0; returns 0

  FD_RP_PARC_STATUS_IMPRESSAO GetStatusImpressao() const {
    return m_CCDStatusImpressao;
  }
  void SetStatusImpressao(FD_RP_PARC_STATUS_IMPRESSAO a_Status) {
    m_CCDStatusImpressao = a_Status;
  }
  FD_RP_PARC_STATUS_EMISSAO GetStatusEmissao() const {
    return m_CCDStatusEmissao;
  }
  void SetStatusEmissao(FD_RP_PARC_STATUS_EMISSAO a_Status) {
    m_CCDStatusEmissao = a_Status;
  }
  uint32_t GetCOO_do_CCD() const { return m_nCOO_do_CCD; }
  void SetCOO_do_CCD(uint32_t a_nCOO) { m_nCOO_do_CCD = a_nCOO; }

 private:
  FD_RP_PARC_STATUS_IMPRESSAO m_CCDStatusImpressao;
  FD_RP_PARC_STATUS_EMISSAO m_CCDStatusEmissao;
  uint32_t m_nCOO_do_CCD;  // 0 when no voucher was issued
};

class RegistroPagamento {
 public:
  static constexpr int kMaxNumeroParcelas = 99;
  // CF-e payment code of a payment for which none was given ("Outros").
  static constexpr int kCodPagamentoCFeOutros = 7;

  RegistroPagamento() { Init(); }
  // Means -1, amount 0, no instalments, RP_NAO_REGISTRADO, CF-e code 7,
  // every instalment reset; returns 0.
  int Init();
  // True when Init() would change no byte: every byte equals that of a
  // record made in cleared memory and reset (so a receipt's reset can pass
  // by the records it never used).
  bool IsReset() const;

  int GetIndicePagto() const { return m_nIndicePagto; }
  int SetIndicePagto(unsigned a_nIndice) {
    m_nIndicePagto = static_cast<int>(a_nIndice);
    return 0;
  }
  Financial GetFinValor() const { return m_FinValor; }
  void SetFinValor(Financial a_Valor) { m_FinValor = a_Valor; }
  int GetNrParcelas() const { return m_nNrParcelas; }
  // 0 when 0 <= a_nNrParcelas <= 99; -1 with the count unchanged otherwise.
  int SetNrParcelas(int a_nNrParcelas);
  FD_RP_STATUS GetStatus() const { return m_RPStatus; }
  void SetStatus(FD_RP_STATUS a_Status) { m_RPStatus = a_Status; }
  int GetCodPagamentoCFe() const { return m_iCodPagamentoCFe; }
  void SetCodPagamentoCFe(int a_iCod) { m_iCodPagamentoCFe = a_iCod; }

  // Instalment n for 0 <= n < the number of instalments; else null.
  RP_Parcela* GetParcela(int n);
  const RP_Parcela* GetParcela(int n) const;

  // The Windows-1252 name of the record's CF-e payment code, whole when
  // shorter than `size`, else cut to size - 1 characters; always terminated
  // (nothing is written for a size below 1). Returns str.
  char* GetStrPagamentoCFe(char* str, int size) const;

 private:
  int m_nIndicePagto;  // payment means, -1 when free
  Financial m_FinValor;  // reduced by reversals
  int m_nNrParcelas;
  FD_RP_STATUS m_RPStatus;
  RP_Parcela m_RP_Parcelas[kMaxNumeroParcelas];
  int m_iCodPagamentoCFe;
};

// The Windows-1252 name of a CF-e payment code: 1 "Dinheiro" to 6; any other
// code "Outros".
const char* GetTextoPagamentoCFe(int a_iCodPagamentoCFe);

static_assert(std::is_trivially_copyable<RP_Parcela>::value,
              "RP_Parcela is copied byte for byte");
static_assert(std::is_trivially_copyable<RegistroPagamento>::value,
              "RegistroPagamento is copied byte for byte");

#endif  // VELQARA_FISCALDATA_REGISTRO_PAGAMENTO_H_
