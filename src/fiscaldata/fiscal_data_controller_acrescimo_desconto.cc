// The controller's surcharge and discount operations on items and on the
// subtotal, with their posting into the totalizers, the subtotal getters
// and the apportioning of the subtotal operation.

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/rateio_acr_desc.h"

namespace {

// Any enum value other than these two is turned away, so code that runs after this test can treat
// "not a surcharge" as "a discount" and use a plain else.
bool ValidKind(CUPOM_OPER_ACR_DESC a_Tipo) {
  return a_Tipo == CUPOM_OPER_ACRESCIMO || a_Tipo == CUPOM_OPER_DESCONTO;
}

// Multiplies step by step in BigInt because the powers used here outgrow a 32-bit int:
// PowerOfTen(10) is 10,000,000,000. An exponent of zero or less skips the loop and gives 1.
BigInt PowerOfTen(int a_nExponent) {
  BigInt value(1);
  for (int i = 0; i < a_nExponent; ++i) value *= BigInt(10);
  return value;
}

// Percent times 10^12 to hundredths of a percent, truncated.
int Hundredths(const BigInt& a_Perc) {
  // Ten of the twelve decimal places are divided away, which leaves two. For example, 12.345% is
  // held as 12,345,000,000,000; divided by 10^10 this gives 1234, that is 12.34%, and the last
  // digit is dropped, not rounded. The quotient must fit the single word read from number[0].
  return static_cast<int>((a_Perc / PowerOfTen(10)).number[0]);
}

// A cancelled operation can still carry its applied flag, so both flags are tested before its
// value is apportioned.
bool Active(const AcrescimoDescontoST& a_Operacao) {
  return a_Operacao.Getm_bAplicado() && !a_Operacao.Getm_bCancelado();
}

}  // namespace

// ---- Item operations ----

FD_CODIGO_RESPOSTA FiscalDataController::Cupom_CheckInsereAcrDescItemCF(
    int a_nRegistroIndex, CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor, uint32_t a_nPerc,
    Financial m_FinValorAcrDesc) {
  return m_FiscalDataModel->GetCupom()->CheckInsereOperacaoAcrDescEmItem(
      a_nRegistroIndex, a_Tipo_Acr_Desc, a_Tipo_Perc_Valor, a_nPerc,
      m_FinValorAcrDesc);
}

// Records the operation on the receipt first and then posts the amount to the totalizer of that
// item. The amount posted is m_FinValorAcrDesc as given, also for a percentage operation, so the
// caller must pass the money value already worked out; a_nPerc goes to the receipt alone.
int FiscalDataController::Cupom_InsereAcrDescItemCF(
    int a_nRegistroIndex, CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor, uint32_t a_nPerc,
    Financial m_FinValorAcrDesc) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  int taken = cupom->InsereAcrDescEmItem(a_nRegistroIndex, a_Tipo_Acr_Desc,
                                         a_Tipo_Perc_Valor, a_nPerc,
                                         m_FinValorAcrDesc);
  if (!ValidKind(a_Tipo_Acr_Desc)) return FD_CODIGO_RESPOSTA_ERROR;
  // The totalizer follows the receipt: an operation the receipt refused is
  // not posted.
  if (taken != FD_CODIGO_RESPOSTA_OK) return FD_CODIGO_RESPOSTA_OK;
  // The totalizer is found by three indexes read from the receipt: its accounting base, then the
  // tax base and the totalizer of the item.
  Totalizador* tot =
      GetTotalizador(cupom->GetBaseContabilIndex(),
                     cupom->GetItemBaseImpostoIndex(a_nRegistroIndex),
                     cupom->GetItemTotalizadorIndex(a_nRegistroIndex));
  // With no totalizer for the item there is nothing to post to, but the operation stays on the
  // receipt and the call still reports OK.
  if (tot == nullptr) return FD_CODIGO_RESPOSTA_OK;
  if (a_Tipo_Acr_Desc == CUPOM_OPER_ACRESCIMO) {
    tot->AddAcr(m_FinValorAcrDesc);
  } else {
    tot->AddDesc(m_FinValorAcrDesc);
  }
  return FD_CODIGO_RESPOSTA_OK;
}

int FiscalDataController::Cupom_CancelaAcrDescItemCF(
    int a_nRegistroIndex, CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc) {
  if (!ValidKind(a_Tipo_Acr_Desc)) return FD_CODIGO_RESPOSTA_ERROR;
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  // The totalizer is corrected before the receipt is changed, because the amounts to take back are
  // read from the item while its operation still stands.
  Totalizador* tot =
      GetTotalizador(cupom->GetBaseContabilIndex(),
                     cupom->GetItemBaseImpostoIndex(a_nRegistroIndex),
                     cupom->GetItemTotalizadorIndex(a_nRegistroIndex));
  if (tot != nullptr) {
    if (a_Tipo_Acr_Desc == CUPOM_OPER_DESCONTO) {
      tot->SubDesc(cupom->GetItemValorDesc(a_nRegistroIndex));
    } else {
      // A cancelled surcharge leaves the surcharge sum and is also added to the cancellations,
      // while a cancelled discount is just taken out of the discount sum. A surcharge of 5.00 thus
      // ends as 5.00 less in surcharges and 5.00 more in cancellations.
      Financial valor = cupom->GetItemValorAcr(a_nRegistroIndex);
      tot->SubAcr(valor);
      tot->AddCanc(valor);
    }
  }
  cupom->CancelaAcrDescEmItem(a_nRegistroIndex, a_Tipo_Acr_Desc);
  return FD_CODIGO_RESPOSTA_OK;
}

// ---- Subtotal operations ----

FD_CODIGO_RESPOSTA FiscalDataController::Cupom_CheckInsereAcrDescSubTotalCF(
    CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor, BigInt a_Valor) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  // The value and both percentages are worked out from the current subtotal by the same function
  // the insertion uses, so check and insertion agree as long as the subtotal does not change
  // between them.
  velqara::SubtotalOperationValues v;
  if (velqara::ComputeSubtotalOperation(cupom->GetSubTotal(),
                                        a_Tipo_Perc_Valor, a_Valor,
                                        &v) != FD_CODIGO_RESPOSTA_OK) {
    return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
  }
  if (a_Tipo_Acr_Desc == CUPOM_OPER_DESCONTO &&
      a_Tipo_Perc_Valor == CUPOM_OPER_PERCENTUAL) {
    // kMaxPercDesconto is in hundredths of a percent and v holds percent times 10^12, so the limit
    // is scaled by 10^10. A limit of 5000 would become 50 times 10^12, which is 50%.
    const BigInt limit =
        BigInt(static_cast<int>(AcrescimoDesconto::kMaxPercDesconto)) *
        PowerOfTen(10);
    // Both the effective and the commanded percentage must keep within the limit; one that equals
    // it passes. Surcharges and discounts given as a value do not go through this test.
    if (v.percEfetivo > limit || v.percComandado > limit) {
      return FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO;
    }
  }
  return cupom->CheckInsereOperacaoAcrDescEmST(a_Tipo_Acr_Desc,
                                               a_Tipo_Perc_Valor, v.percEfetivo,
                                               v.percComandado, v.valor);
}

int FiscalDataController::Cupom_InsereAcrDescSubTotalCF(
    CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor, BigInt a_Valor) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  const int bc = cupom->GetBaseContabilIndex();
  // The accounting base is looked up before the receipt is touched, so a missing base ends the
  // call with nothing recorded.
  if (GetBaseContabil(bc) == nullptr) {
    return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
  }
  velqara::SubtotalOperationValues v;
  if (velqara::ComputeSubtotalOperation(cupom->GetSubTotal(),
                                        a_Tipo_Perc_Valor, a_Valor,
                                        &v) != FD_CODIGO_RESPOSTA_OK) {
    return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
  }
  // The totalizers follow the receipt: an operation the receipt refused is
  // not posted (nor is an earlier one posted again).
  if (cupom->InsereAcrDescEmST(a_Tipo_Acr_Desc, a_Tipo_Perc_Valor,
                               v.percEfetivo, v.percComandado,
                               v.valor) != FD_CODIGO_RESPOSTA_OK) {
    return FD_CODIGO_RESPOSTA_OK;
  }
  // The shares are worked out on a local base filled from the receipt, and the real totalizers are
  // not touched until PostSubtotalShares adds the result to them. The operation is read back from
  // the receipt after the insertion, so it is the recorded one that is apportioned.
  BaseContabil scratch;
  GetCupomBC_ST(&scratch);
  AcrescimoDescontoST operacao = cupom->GetAcrescimoDescontoST();
  if (Active(operacao)) RateiaAcrDescSt(&scratch, operacao);
  // The last argument tells the two directions apart: false when an operation is inserted, true
  // when Cupom_CancelaAcrDescSubTotalCF takes one back.
  return velqara::PostSubtotalShares(GetBaseContabil(bc), scratch,
                                     a_Tipo_Acr_Desc, false);
}

int FiscalDataController::Cupom_CancelaAcrDescSubTotalCF() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  const int bc = cupom->GetBaseContabilIndex();
  if (GetBaseContabil(bc) == nullptr) {
    return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
  }
  // Rebuilds the shares from the receipt instead of keeping those of the insertion. This has to
  // come before CancelaAcrDescEmST, while the receipt still shows the operation as active. With no
  // active operation nothing is posted.
  BaseContabil scratch;
  GetCupomBC_ST(&scratch);
  AcrescimoDescontoST operacao = cupom->GetAcrescimoDescontoST();
  if (Active(operacao)) {
    RateiaAcrDescSt(&scratch, operacao);
    int posted = velqara::PostSubtotalShares(
        GetBaseContabil(bc), scratch, operacao.GetTipo_Acr_Desc(), true);
    // A failed posting returns before the receipt is changed, so the operation remains active
    // there.
    if (posted != FD_CODIGO_RESPOSTA_OK) return posted;
  }
  cupom->CancelaAcrDescEmST();
  return FD_CODIGO_RESPOSTA_OK;
}

int FiscalDataController::Cupom_GetSTAcrAplicado() {
  return m_FiscalDataModel->GetCupom()->GetSTAcrAplicado();
}

int FiscalDataController::Cupom_GetSTDescAplicado() {
  return m_FiscalDataModel->GetCupom()->GetSTDescAplicado();
}

int FiscalDataController::Cupom_GetSTAcrCancelado() {
  return m_FiscalDataModel->GetCupom()->GetSTAcrCancelado();
}

int FiscalDataController::Cupom_GetSTDescCancelado() {
  return m_FiscalDataModel->GetCupom()->GetSTDescCancelado();
}

Financial FiscalDataController::Cupom_GetSTValorDescAcr() {
  return m_FiscalDataModel->GetCupom()->GetSTValorDescAcr();
}

Financial FiscalDataController::Cupom_GetSTValorCanceladoDescAcr() {
  return m_FiscalDataModel->GetCupom()->GetSTValorCanceladoDescAcr();
}

// The receipt keeps the percentage times 10^12; callers get it in hundredths of a percent, so 10%
// is returned as 1000.
int FiscalDataController::Cupom_GetSTPercDescAcrEfetivo() {
  return Hundredths(m_FiscalDataModel->GetCupom()->GetSTPercDescAcrEfetivo());
}

int FiscalDataController::Cupom_GetSTPercDescAcrComandado() {
  return Hundredths(m_FiscalDataModel->GetCupom()->GetSTPercDescAcrComandado());
}

// ---- Apportioning ----

int FiscalDataController::GetCupomBC_ST(BaseContabil* a_BCCupom) {
  // The result is a 1 or 0 flag, not an FD_CODIGO_RESPOSTA code: 0 means no destination was given.
  if (a_BCCupom == nullptr) return 0;
  // The reference base is the one at BC_IND_FISCAL, whatever base index the receipt itself holds.
  velqara::FillReceiptBase(*m_FiscalDataModel->GetCupom(),
                           GetBaseContabil(BC_IND_FISCAL), a_BCCupom);
  return 1;
}

// Works in place on a_BC_dst, which must already hold the receipt's figures from GetCupomBC_ST.
int FiscalDataController::RateiaAcrDescSt(
    BaseContabil* a_BC_dst, AcrescimoDescontoST a_AcrescimoDescontoST) {
  if (a_BC_dst == nullptr) return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
  return velqara::ApportionOverTotalizers(a_BC_dst, a_AcrescimoDescontoST,
                                          m_FiscalDataModel->GetCupom());
}

int FiscalDataController::Cupom_GetRateioPorItem(Cupom* a_Cupom_dst) {
  // As in GetCupomBC_ST, a null destination gives 0; otherwise the result of ApportionOverItems is
  // handed on unchanged.
  if (a_Cupom_dst == nullptr) return 0;
  return velqara::ApportionOverItems(*m_FiscalDataModel->GetCupom(),
                                     GetBaseContabil(BC_IND_FISCAL),
                                     a_Cupom_dst);
}
