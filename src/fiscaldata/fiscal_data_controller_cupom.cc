// The controller's receipt operations: opening, closing, cancellation with
// everything it reverses, the receipt getters and its tax amounts.

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/rateio_acr_desc.h"

namespace {

// An operation applied and later cancelled no longer affects the receipt. Both the tax amounts and
// the reversal in Cupom_CancelaCupom go by this test, so they agree on whether there are shares at
// all.
bool SubtotalOperationActive(const AcrescimoDescontoST& a_Operacao) {
  return a_Operacao.Getm_bAplicado() && !a_Operacao.Getm_bCancelado();
}

// The receipt's live items per totalizer, with its subtotal operation
// apportioned when one is applied and not cancelled.
void ApportionedReceiptBase(FiscalDataModel* a_pModel, BaseContabil* a_pBase) {
  Cupom* cupom = a_pModel->GetCupom();
  // The base must be filled before the apportioning, which spreads the subtotal operation over the
  // item values found in it.
  velqara::FillReceiptBase(*cupom, a_pModel->GetBaseContabil(BC_IND_FISCAL),
                           a_pBase);
  AcrescimoDescontoST operacao = cupom->GetAcrescimoDescontoST();
  if (SubtotalOperationActive(operacao)) {
    velqara::ApportionOverTotalizers(a_pBase, operacao, cupom);
  }
}

enum TaxAmount { kTaxableAmount, kTax };

Financial ReceiptTaxAmount(FiscalDataModel* a_pModel, int a_nBaseImposto,
                           TaxAmount a_Amount) {
  // Nothing is cached: each call rebuilds the receipt's base in a local object, so the four tax
  // getters follow every change to the items or the subtotal operation, at the cost of a full
  // recalculation each time.
  BaseContabil base;
  ApportionedReceiptBase(a_pModel, &base);
  const BaseImposto* imposto = base.GetBaseImposto(a_nBaseImposto);
  if (imposto == nullptr) return Financial();
  return a_Amount == kTaxableAmount ? imposto->GetFinBaseCalcTrib()
                                    : imposto->GetFinTrib();
}

}  // namespace

int FiscalDataController::Cupom_InitCupom() {
  // Starting a receipt also initialises the CFe data; Cupom_ResetCupom resets the receipt alone
  // and leaves that data as it is.
  m_FiscalDataModel->GetCupom()->Init();
  CFe_CFeDataInit();
  return 0;
}

int FiscalDataController::Cupom_ResetCupom() {
  m_FiscalDataModel->GetCupom()->Init();
  return 0;
}

void FiscalDataController::Cupom_OpenCupom(
    FD_TIPO_CUPOM a_TipoCupom, const char* a_cCPF, int a_nCPFSize,
    const char* a_cNomeCliente, int a_nNomeClienteSize,
    const char* a_cEndereco, int a_nEnderecoSize) {
  DadosConsumidor consumidor;
  int filled = consumidor.Setm_CNPJ_CPF(a_cCPF, a_nCPFSize);
  // The results are joined with |= so that all three setters run. A short-circuiting || would skip
  // the name and address once the CNPJ/CPF had been accepted.
  filled |= consumidor.Setm_Nome(a_cNomeCliente, a_nNomeClienteSize);
  filled |= consumidor.Setm_Endereco(a_cEndereco, a_nEnderecoSize);
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (a_TipoCupom == COMPROVANTE_NAO_FISCAL) {
    // A non-fiscal receipt takes the consumer data only if some field was filled, whereas a fiscal
    // one receives the object even when it is empty.
    if (filled) cupom->InsereDadosConsumidor(consumidor);
    // The counters are read as they stand and not advanced here, so the caller must have
    // incremented them if the new document is to carry new numbers. A non-fiscal receipt is
    // numbered by GNF, a fiscal one by CCF, and both also carry the COO. Any other type opens
    // nothing.
    cupom->AbreCupom(COMPROVANTE_NAO_FISCAL, BC_IND_NAO_FISCAL,
                     Contador_Get(COUNTER_GNF), Contador_Get(COUNTER_COO));
  } else if (a_TipoCupom == CUPOM_FISCAL) {
    cupom->InsereDadosConsumidor(consumidor);
    cupom->AbreCupom(CUPOM_FISCAL, BC_IND_FISCAL, Contador_Get(COUNTER_CCF),
                     Contador_Get(COUNTER_COO));
  }
}

void FiscalDataController::Cupom_EncerraCupom() {
  m_FiscalDataModel->GetCupom()->EncerraCupom();
}

CURRENT_CUPOM_STATUS FiscalDataController::Cupom_GetStatusCupomAtual() {
  return m_FiscalDataModel->GetCupom()->GetStatus();
}

FD_TIPO_CUPOM FiscalDataController::Cupom_GetTipoCupom() {
  return m_FiscalDataModel->GetCupom()->GetTipoCupom();
}

int FiscalDataController::Cupom_GetCOO() {
  return m_FiscalDataModel->GetCupom()->GetCOOCupom();
}

int FiscalDataController::Cupom_GetCCF_GNF() {
  return m_FiscalDataModel->GetCupom()->GetCCF_GNFCupom();
}

int FiscalDataController::Cupom_CheckCancelaCupom() {
  const Cupom* cupom = m_FiscalDataModel->GetCupom();
  int records = cupom->GetFPQuantidadePagamentosRegistrados();
  for (int rp = 0; rp < records; ++rp) {
    int parcelas = cupom->GetNumParcelas(rp);
    for (int parcela = 0; parcela < parcelas; ++parcela) {
      FD_RP_PARC_STATUS_EMISSAO status =
          cupom->GetParcelaStatusEmissao(rp, parcela);
      // One standing voucher is enough to block the cancellation; it has to be reversed first. A
      // receipt without payments, or with all its vouchers reversed, may be cancelled.
      // Cupom_CancelaCupom does not repeat this test, so callers need to ask beforehand.
      if (status == FD_RP_PARC_EMITIDO || status == FD_RP_PARC_REEMITIDO) {
        return 0;
      }
    }
  }
  return 1;
}

void FiscalDataController::Cupom_CancelaCupom() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  const int bc = cupom->GetBaseContabilIndex();
  BaseFormasPagamento* formas = m_FiscalDataModel->GetBaseFormasPagamento();
  // Both targets are checked before anything is posted, so this early return leaves the totals and
  // the receipt unchanged.
  if (GetBaseContabil(bc) == nullptr || formas == nullptr) return;

  // Items: gross value to the cancellations, surcharges and discounts back.
  int items = cupom->GetQuantidadeDeItens();
  for (int item = 0; item < items; ++item) {
    FD_ITEM_STATUS status = cupom->GetItemStatus(item);
    // Items already cancelled, or never registered, have nothing to give back here; posting them
    // would add their gross value to the cancellations wrongly.
    if (status == ITEM_NAO_REGISTRADO || status == ITEM_CANCELADO) continue;
    Totalizador* tot = GetTotalizador(bc, cupom->GetItemBaseImpostoIndex(item),
                                      cupom->GetItemTotalizadorIndex(item));
    if (tot == nullptr) continue;
    // An item of 100.00 with a discount of 10.00 adds 100.00 to the cancellations and takes 10.00
    // off the discounts. The gross value is used because the discount is undone separately.
    tot->AddCanc(cupom->GetItemValorBruto(item));
    tot->SubDesc(cupom->GetItemValorDesc(item));
    tot->SubAcr(cupom->GetItemValorAcr(item));
  }

  // Subtotal operation: each totalizer's share back.
  AcrescimoDescontoST operacao = cupom->GetAcrescimoDescontoST();
  if (SubtotalOperationActive(operacao)) {
    BaseContabil scratch;
    // The shares are not stored anywhere but worked out again from the receipt, by the same helper
    // the tax amounts use. This has to happen while the receipt is still uncancelled, before
    // CancelaCupom below.
    ApportionedReceiptBase(m_FiscalDataModel, &scratch);
    velqara::PostSubtotalShares(GetBaseContabil(bc), scratch,
                                operacao.GetTipo_Acr_Desc(), true);
  }

  // Payments, whatever their state, and the vouchers linked to them.
  int records = cupom->GetFPQuantidadePagamentosRegistrados();
  for (int rp = 0; rp < records; ++rp) {
    int means = cupom->GetRPIndiceFP(rp);
    formas->SubtraiValor(means, cupom->GetRPValor(rp));
    const FormaPagamento* forma = formas->GetFP(means);
    // COUNTER_NCN goes down by the number of instalments, not by one per payment: a linked payment
    // in three instalments takes off 3.
    if (forma != nullptr && forma->GetVinculado() == 1) {
      m_FiscalDataModel->DecrementaContador(COUNTER_NCN,
                                            cupom->GetRPParcelas(rp));
    }
  }

  // Payments and change must both be taken back, because CheckFD compares payments less change
  // with the totalizers: 100.00 paid with 20.00 change stood for 80.00. The change is read after
  // the receipt has been cancelled, so the subtraction depends on what GetTroco returns in that
  // state.
  cupom->CancelaCupom();
  formas->SubtraiTroco(cupom->GetTroco());
}

void FiscalDataController::Cupom_SetDataAberturaCupomFiscal(
    RtcAbsoluteTime a_Data) {
  m_FiscalDataModel->GetCupom()->SetDataAberturaCupomFiscal(a_Data);
}

RtcAbsoluteTime FiscalDataController::Cupom_GetDataAberturaCupomFiscal() {
  return m_FiscalDataModel->GetCupom()->GetDataAberturaCupomFiscal();
}

void FiscalDataController::Cupom_SetDataCancCupomFiscal(
    RtcAbsoluteTime a_Data) {
  // Cupom_CancelaCupom takes no time and records none itself; the cancellation date is set through
  // this separate call.
  m_FiscalDataModel->GetCupom()->SetDataCancelamentoCupomFiscal(a_Data);
}

RtcAbsoluteTime FiscalDataController::Cupom_GetDataCancCupomFiscal() {
  return m_FiscalDataModel->GetCupom()->GetDataCancelamentoCupomFiscal();
}

Financial FiscalDataController::Cupom_GetSubTotal() {
  return m_FiscalDataModel->GetCupom()->GetSubTotal();
}

Financial FiscalDataController::Cupom_GetTotal() {
  return m_FiscalDataModel->GetCupom()->GetTotal();
}

Financial FiscalDataController::Cupom_GetTotalDesc() {
  return m_FiscalDataModel->GetCupom()->GetTotalDesc();
}

Financial FiscalDataController::Cupom_GetTotalAcr() {
  return m_FiscalDataModel->GetCupom()->GetTotalAcr();
}

Financial FiscalDataController::Cupom_GetSomaFP() {
  return m_FiscalDataModel->GetCupom()->GetTotalPagamento();
}

Financial FiscalDataController::Cupom_GetTroco() {
  return m_FiscalDataModel->GetCupom()->GetTroco();
}

Financial FiscalDataController::Cupom_GetBaseICMS() {
  // The amount includes the item's share of an active subtotal discount or surcharge, since the
  // base is apportioned before it is read. The three getters below work the same way, for the tax
  // or for the ISSQN base.
  return ReceiptTaxAmount(m_FiscalDataModel, BC_IND_FISCAL_BI_IND_ICMS,
                          kTaxableAmount);
}

Financial FiscalDataController::Cupom_GetImpostoICMS() {
  return ReceiptTaxAmount(m_FiscalDataModel, BC_IND_FISCAL_BI_IND_ICMS, kTax);
}

Financial FiscalDataController::Cupom_GetBaseISS() {
  return ReceiptTaxAmount(m_FiscalDataModel, BC_IND_FISCAL_BI_IND_ISSQN,
                          kTaxableAmount);
}

Financial FiscalDataController::Cupom_GetImpostoISS() {
  return ReceiptTaxAmount(m_FiscalDataModel, BC_IND_FISCAL_BI_IND_ISSQN, kTax);
}

int FiscalDataController::Cupom_SetMsgPromocional(const char* a_sMsg,
                                                  int a_nSize) {
  return m_FiscalDataModel->GetCupom()->SetMsgPromocional(a_sMsg, a_nSize);
}

char* FiscalDataController::Cupom_GetMsgPromocional(char* aux, int maxsize) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  // The text goes into the caller's buffer, and maxsize is its full size including the terminator,
  // as in the currency helper of the consistency checks, which passes five for four characters.
  return Suporte_GetInfo(aux, maxsize, cupom->GetMsgPromocional(),
                         cupom->GetMsgPromocionalSize());
}
