// Surcharge (acrescimo) and discount (desconto) records.
//
// AcrescimoDesconto holds one operation on a receipt item (an item has two
// of them); AcrescimoDescontoST holds the receipt's single operation on its
// subtotal. A record is free while it is not applied; once applied it stays
// applied, and a cancelled record may be used again. The checks answer an
// FD_CODIGO_RESPOSTA and change nothing; the insertions run the check first
// and store nothing when it refuses.
//
// Both are plain values copied byte for byte with the receipt; neither is
// part of the fiscal-data snapshot.

#ifndef VELQARA_FISCALDATA_ACRESCIMO_DESCONTO_H_
#define VELQARA_FISCALDATA_ACRESCIMO_DESCONTO_H_

#include <stdint.h>

#include <type_traits>

#include "fiscaldata/fd_codigo_resposta.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"

// Kind of operation. Values outside 0-1 may arrive from a replayed journal;
// the checks refuse them.
enum CUPOM_OPER_ACR_DESC : int {
  CUPOM_OPER_ACRESCIMO = 0,
  CUPOM_OPER_DESCONTO = 1
};

// Form of the operation: an amount or a percentage.
enum CUPOM_OPER_PERC_VALOR : int {
  CUPOM_OPER_VALOR = 0,
  CUPOM_OPER_PERCENTUAL = 1
};

// One surcharge or discount on one item.
class AcrescimoDesconto {
 public:
  // Highest percentage (hundredths of a percent) of a percentage discount:
  // 99,99 %.
  static constexpr uint32_t kMaxPercDesconto = 9999;

  AcrescimoDesconto() { Init(); }

  // Both flags 0, kind and form 0, percentage and amount 0. Returns 0.
  int Init();

  CUPOM_OPER_ACR_DESC GetTipo_Acr_Desc() const { return m_cTipo_Acr_Desc; }
  CUPOM_OPER_PERC_VALOR GetTipo_Perc_Valor() const {
    return m_cTipo_Perc_Valor;
  }
  int Getm_bAplicado() const { return m_bAplicado; }
  int Getm_bCancelado() const { return m_bCancelado; }
  // The commanded percentage in hundredths of a percent.
  uint32_t Getm_PercAcrDesc() const { return m_nPerc; }

  // The amount while the operation is applied and not cancelled, else 0.
  Financial Getm_FinValorAcrDesc() const;
  // The amount once the operation is applied and cancelled, else 0.
  Financial Getm_FinValorCanceladoAcrDesc() const;

  // In this order: an applied, not cancelled record gives 6; a kind or a
  // form outside 0-1 gives 3; a percentage discount above 9999 gives 3 (a
  // percentage surcharge has no bound); a negative amount gives 3; else 0.
  FD_CODIGO_RESPOSTA CheckInsereOperacao(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                                         CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                                         uint32_t a_nPerc,
                                         Financial a_FinValorAcrDesc) const;
  // Runs the check and answers its code when it refuses. Otherwise stores
  // the operation (the percentage only for a percentage operation: an
  // amount operation keeps the previous one), marks the record applied and
  // not cancelled, and answers 0.
  FD_CODIGO_RESPOSTA InsereOperacao(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                                    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                                    uint32_t a_nPerc,
                                    Financial a_FinValorAcrDesc);
  // Marks the record cancelled, whatever it holds. Returns 0.
  int CancelaOperacao();

 private:
  int m_bCancelado;
  int m_bAplicado;
  CUPOM_OPER_ACR_DESC m_cTipo_Acr_Desc;
  CUPOM_OPER_PERC_VALOR m_cTipo_Perc_Valor;
  uint32_t m_nPerc;
  Financial m_FinValorAcrDesc;
};

// The receipt's surcharge or discount on its subtotal. Percentages are
// percent times 10^12.
class AcrescimoDescontoST {
 public:
  AcrescimoDescontoST() { Init(); }

  // Both flags 0, kind and form 0, both percentages 0, amount 0. Returns 0.
  int Init();

  void Setm_bAplicado(int a_bAplicado) { m_bAplicado = a_bAplicado; }
  void Setm_bCancelado(int a_bCancelado) { m_bCancelado = a_bCancelado; }
  int Getm_bAplicado() const { return m_bAplicado; }
  int Getm_bCancelado() const { return m_bCancelado; }
  CUPOM_OPER_ACR_DESC GetTipo_Acr_Desc() const { return m_cTipo_Acr_Desc; }
  CUPOM_OPER_PERC_VALOR GetTipo_Perc_Valor() const {
    return m_cTipo_Perc_Valor;
  }
  BigInt Getm_PercAcrDescEfetivo() const { return m_nPercEfetivo; }
  BigInt Getm_PercAcrDescComandado() const { return m_nPercComandado; }

  // The stored amount, whatever the flags.
  Financial Getm_FinValorAcrDesc() const { return m_FinValorAcrDesc; }
  // The amount when the record is cancelled (the applied flag is not looked
  // at), else 0.
  Financial Getm_FinValorCanceladoAcrDesc() const;

  // An applied, not cancelled record gives 6; a kind or a form outside 0-1
  // gives 3; a negative amount gives 3; else 0. No percentage bound here.
  FD_CODIGO_RESPOSTA CheckInsereOperacao(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                                         CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                                         BigInt a_nPercEfetivo,
                                         BigInt a_nPercComandado,
                                         Financial a_FinValorAcrDesc) const;
  // Runs the check and answers its code when it refuses; otherwise stores
  // both percentages, the amount, the form and the kind, marks the record
  // applied and not cancelled, and answers 0.
  FD_CODIGO_RESPOSTA InsereOperacao(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                                    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                                    BigInt a_nPercEfetivo,
                                    BigInt a_nPercComandado,
                                    Financial a_FinValorAcrDesc);

 private:
  int m_bCancelado;
  int m_bAplicado;
  CUPOM_OPER_ACR_DESC m_cTipo_Acr_Desc;
  CUPOM_OPER_PERC_VALOR m_cTipo_Perc_Valor;
  BigInt m_nPercEfetivo;
  BigInt m_nPercComandado;
  Financial m_FinValorAcrDesc;
};

static_assert(std::is_trivially_copyable<AcrescimoDesconto>::value,
              "AcrescimoDesconto is copied byte for byte with its item");
static_assert(std::is_trivially_copyable<AcrescimoDescontoST>::value,
              "AcrescimoDescontoST is copied byte for byte with the receipt");

#endif  // VELQARA_FISCALDATA_ACRESCIMO_DESCONTO_H_
