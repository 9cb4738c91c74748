/*
 * Keeps the state of a surcharge or discount in two flags, applied and cancelled, for an item
 * (AcrescimoDesconto) and for the subtotal (AcrescimoDescontoST). An insertion passes through the
 * class's own check, which relies on the shared CheckRecord, and only then overwrites the fields.
 * Cancelling sets a flag and leaves the amount in place, so the getters can tell live from
 * cancelled amounts by the flags alone.
 */
#include "fiscaldata/acrescimo_desconto.h"

namespace {

bool IsKind(CUPOM_OPER_ACR_DESC a_cTipo) {
  return a_cTipo == CUPOM_OPER_ACRESCIMO || a_cTipo == CUPOM_OPER_DESCONTO;
}

bool IsForm(CUPOM_OPER_PERC_VALOR a_cTipo) {
  return a_cTipo == CUPOM_OPER_VALOR || a_cTipo == CUPOM_OPER_PERCENTUAL;
}

// The checks both records make: an applied, not cancelled record gives 6;
// a kind or a form outside 0-1, or a negative amount, gives 3.
FD_CODIGO_RESPOSTA CheckRecord(int a_bAplicado, int a_bCancelado,
                               CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                               CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                               const Financial& a_FinValorAcrDesc) {
  // A record blocks a new operation only in the state applied 1, cancelled 0; with applied 1,
  // cancelled 1 it is free again.
  if (a_bAplicado == 1 && a_bCancelado == 0) {
    return FD_CODIGO_RESPOSTA_ERROR_AC_DESC_JA_APLICADO;
  }
  // Financial() serves as zero, so a zero amount is accepted.
  if (!IsKind(a_cTipo_Acr_Desc) || !IsForm(a_cTipo_Perc_Valor) ||
      a_FinValorAcrDesc < Financial()) {
    return FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO;
  }
  return FD_CODIGO_RESPOSTA_OK;
}

}  // namespace

int AcrescimoDesconto::Init() {
  m_bCancelado = 0;
  m_bAplicado = 0;
  m_cTipo_Acr_Desc = CUPOM_OPER_ACRESCIMO;
  m_cTipo_Perc_Valor = CUPOM_OPER_VALOR;
  m_nPerc = 0;
  m_FinValorAcrDesc = Financial();
  return 0;
}

Financial AcrescimoDesconto::Getm_FinValorAcrDesc() const {
  if (m_bAplicado == 1 && m_bCancelado == 0) return m_FinValorAcrDesc;
  return Financial();
}

Financial AcrescimoDesconto::Getm_FinValorCanceladoAcrDesc() const {
  if (m_bAplicado == 1 && m_bCancelado == 1) return m_FinValorAcrDesc;
  return Financial();
}

FD_CODIGO_RESPOSTA AcrescimoDesconto::CheckInsereOperacao(
    CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, uint32_t a_nPerc,
    Financial a_FinValorAcrDesc) const {
  FD_CODIGO_RESPOSTA t_Codigo =
      CheckRecord(m_bAplicado, m_bCancelado, a_cTipo_Acr_Desc,
                  a_cTipo_Perc_Valor, a_FinValorAcrDesc);
  // Runs only after kind and form have been found valid. A discount of 9999 passes and 10000 is
  // refused, while a surcharge of 10000 passes; for an amount operation a_nPerc is ignored.
  if (t_Codigo == FD_CODIGO_RESPOSTA_OK &&
      a_cTipo_Perc_Valor == CUPOM_OPER_PERCENTUAL &&
      a_cTipo_Acr_Desc == CUPOM_OPER_DESCONTO && a_nPerc > kMaxPercDesconto) {
    return FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO;
  }
  return t_Codigo;
}

FD_CODIGO_RESPOSTA AcrescimoDesconto::InsereOperacao(
    CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, uint32_t a_nPerc,
    Financial a_FinValorAcrDesc) {
  FD_CODIGO_RESPOSTA t_Codigo = CheckInsereOperacao(
      a_cTipo_Acr_Desc, a_cTipo_Perc_Valor, a_nPerc, a_FinValorAcrDesc);
  if (t_Codigo != FD_CODIGO_RESPOSTA_OK) return t_Codigo;
  // After a cancelled 500 percentage operation, an amount operation leaves m_nPerc at 500, so the
  // percentage has meaning only together with the form.
  if (a_cTipo_Perc_Valor == CUPOM_OPER_PERCENTUAL) m_nPerc = a_nPerc;
  // Reusing a cancelled record replaces its amount, so the earlier cancelled value can no longer
  // be read from it.
  m_FinValorAcrDesc = a_FinValorAcrDesc;
  m_cTipo_Perc_Valor = a_cTipo_Perc_Valor;
  m_cTipo_Acr_Desc = a_cTipo_Acr_Desc;
  m_bAplicado = 1;
  m_bCancelado = 0;
  return FD_CODIGO_RESPOSTA_OK;
}

int AcrescimoDesconto::CancelaOperacao() {
  // The applied flag stays as it is: on a record never applied, both amount getters still give 0.
  m_bCancelado = 1;
  return 0;
}

int AcrescimoDescontoST::Init() {
  m_bCancelado = 0;
  m_bAplicado = 0;
  m_cTipo_Acr_Desc = CUPOM_OPER_ACRESCIMO;
  m_cTipo_Perc_Valor = CUPOM_OPER_VALOR;
  m_nPercEfetivo = BigInt();
  m_nPercComandado = BigInt();
  m_FinValorAcrDesc = Financial();
  return 0;
}

Financial AcrescimoDescontoST::Getm_FinValorCanceladoAcrDesc() const {
  // Unlike the item record, this one can have its flags set directly by the setters, and the
  // cancelled flag alone decides here.
  if (m_bCancelado == 1) return m_FinValorAcrDesc;
  return Financial();
}

FD_CODIGO_RESPOSTA AcrescimoDescontoST::CheckInsereOperacao(
    CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, BigInt /*a_nPercEfetivo*/,
    BigInt /*a_nPercComandado*/, Financial a_FinValorAcrDesc) const {
  return CheckRecord(m_bAplicado, m_bCancelado, a_cTipo_Acr_Desc,
                     a_cTipo_Perc_Valor, a_FinValorAcrDesc);
}

FD_CODIGO_RESPOSTA AcrescimoDescontoST::InsereOperacao(
    CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, BigInt a_nPercEfetivo,
    BigInt a_nPercComandado, Financial a_FinValorAcrDesc) {
  FD_CODIGO_RESPOSTA t_Codigo =
      CheckInsereOperacao(a_cTipo_Acr_Desc, a_cTipo_Perc_Valor, a_nPercEfetivo,
                          a_nPercComandado, a_FinValorAcrDesc);
  if (t_Codigo != FD_CODIGO_RESPOSTA_OK) return t_Codigo;
  // Both percentages are replaced even for an amount operation, so none is left over from an
  // earlier use as in the item record.
  m_nPercEfetivo = a_nPercEfetivo;
  m_nPercComandado = a_nPercComandado;
  m_FinValorAcrDesc = a_FinValorAcrDesc;
  m_cTipo_Perc_Valor = a_cTipo_Perc_Valor;
  m_cTipo_Acr_Desc = a_cTipo_Acr_Desc;
  m_bAplicado = 1;
  m_bCancelado = 0;
  return FD_CODIGO_RESPOSTA_OK;
}
