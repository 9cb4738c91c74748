// FD_CODIGO_RESPOSTA: the result codes of the fiscal data model's surcharge,
// discount and payment checks. 0 means accepted (or done); every other code
// names the reason for a refusal, and a refused operation changes nothing.

#ifndef VELQARA_FISCALDATA_FD_CODIGO_RESPOSTA_H_
#define VELQARA_FISCALDATA_FD_CODIGO_RESPOSTA_H_

enum FD_CODIGO_RESPOSTA : int {
  FD_CODIGO_RESPOSTA_OK = 0,
  // Kind of operation outside 0-1.
  FD_CODIGO_RESPOSTA_ERROR = 1,
  // Receipt, accounting base or totalizer missing.
  FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD = 2,
  // Bad selector, percentage, amount or item index.
  FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO = 3,
  // Not possible in this state, or nowhere to put an apportioned rest.
  FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO = 4,
  FD_CODIGO_RESPOSTA_ERROR_CUPOM_NAO_SUBTOTALIZADO = 5,
  // The record already holds an applied, not cancelled operation.
  FD_CODIGO_RESPOSTA_ERROR_AC_DESC_JA_APLICADO = 6,
  FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO = 7,
  // The item has no free surcharge/discount record.
  FD_CODIGO_RESPOSTA_ERROR_MAX_ACR_DESC_ATINGIDO = 8,
  // Reversal refused: a credit/debit voucher was already issued.
  FD_CODIGO_RESPOSTA_ESTORNO_CCD_JA_EMITIDO = 9
};

#endif  // VELQARA_FISCALDATA_FD_CODIGO_RESPOSTA_H_
