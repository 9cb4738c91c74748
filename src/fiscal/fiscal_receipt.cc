// Fiscal effects of the fiscal receipt: opening, items, surcharges and
// discounts, payments, closing, cancellations and the consumer in the
// footer. Every model change happens on every road; the live road also
// signs, keeps the firmware globals (with the journal recovery) and queues
// the internal record of the CF-e signature.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/firmware_services.h"

namespace {

// Room for a configured CF-e item default.
constexpr int kParDefaultSize = 501;

// The CST of an ICMS item, from its totalizer index: tax substitution "60",
// exempt "40", not levied "41", a rate "00".
const char* CstOfTotalizer(int totalizer) {
  if (totalizer >= 30 && totalizer <= 32) return "60";
  if (totalizer >= 33 && totalizer <= 35) return "40";
  if (totalizer >= 36 && totalizer <= 38) return "41";
  return "00";
}

// The CF-e item parameters of one sale item, set one by one.
class ItemParameters {
 public:
  ItemParameters(FiscalDataController* controller, int item)
      : controller_(controller), item_(static_cast<uint32_t>(item)) {}

  void Set(EParItemCFe parameter, const char* text) REQUIRES(main_manager_lock) {
    controller_->Cupom_SetParItemCFe(item_, parameter, text);
  }
  void SetEmpty(EParItemCFe parameter) REQUIRES(main_manager_lock) { Set(parameter, ""); }
  // The taxpayer's configured default of `source` stored as `parameter`.
  void SetDefault(EParItemCFe parameter, EParItemCFe source) REQUIRES(main_manager_lock) {
    char text[kParDefaultSize] = {};
    controller_->Conf_GetParDefaultItemCFe(source, text, sizeof(text));
    Set(parameter, text);
  }
  void SetDefault(EParItemCFe parameter) REQUIRES(main_manager_lock) {
    SetDefault(parameter, parameter);
  }
  // The command's own text when it is not empty; else the default of
  // `source` when `use_default`, else the empty text.
  void SetGivenOr(EParItemCFe parameter, const char* given, bool use_default,
                  EParItemCFe source) REQUIRES(main_manager_lock) {
    if (given[0] != '\0') {
      Set(parameter, given);
    } else if (use_default) {
      SetDefault(parameter, source);
    } else {
      SetEmpty(parameter);
    }
  }

 private:
  FiscalDataController* controller_;
  uint32_t item_;
};

// The fields every sale item has.
struct SaleItem {
  const char* codigo;
  const char* descricao;
  const SSitTributaria* sit_trib;
  const char* unid_medida;
  uint32_t quantidade;
  int casas_quant;
  uint32_t valor_unitario;
  int casas_valor;
  char tipo_calculo;
};

template <class Item>
SaleItem SaleItemOf(const Item& item) {
  return {item.m_cCodigo,       item.m_cDescricao,  &item.m_sSitTrib,
          item.m_cUnidMedida,   item.m_Quantidade,  item.m_iCasasQuant,
          item.m_ValorUnitario, item.m_iCasasValor, item.m_cTipoCalculo};
}

// Answers of InsertSaleItem that are no item.
constexpr int kUnknownTaxSituation = -1;
constexpr int kItemRefused = -2;

// Resolves the item's tax situation and inserts it into the receipt with its
// description. Answers the new item's 0-based index with its totalizer;
// kUnknownTaxSituation (nothing inserted, `error` set to ERR_PAR_INVALIDO);
// kItemRefused when the receipt refused the item (no receipt open, or
// full), which changes nothing either: the parameters of the item before
// it are not to be overwritten.
int InsertSaleItem(FiscalDataController* controller, const SaleItem& sale, int* totalizer,
                   EErrorType* error) REQUIRES(main_manager_lock) {
  const char* tipo = sale.sit_trib->m_cTipo;
  int indice = sale.sit_trib->m_iIndice;
  int base = controller->ResolveBaseImpostoIndex(tipo, indice);
  *totalizer = controller->ResolveTotIndex(base, tipo, indice);
  if (*totalizer < 0) {
    *error = ERR_PAR_INVALIDO;
    return kUnknownTaxSituation;
  }
  if (controller->Cupom_InsereVendaItemCF(sale.codigo, sale.unid_medida, sale.tipo_calculo,
                                          sale.quantidade, sale.casas_quant,
                                          sale.valor_unitario, sale.casas_valor, base,
                                          *totalizer) == 0) {
    return kItemRefused;
  }
  int item = controller->Cupom_GetQuantidadeDeItens() - 1;
  controller->Cupom_SetParItemCFe(static_cast<uint32_t>(item), DESCRICAO, sale.descricao);
  return item;
}

// The receipt's item at a 1-based number, as a 0-based index; -1 when the
// receipt has no such item.
int ItemIndex(FiscalDataController* controller, int number) {
  if (number < 1 || number > controller->Cupom_GetQuantidadeDeItens()) return -1;
  return number - 1;
}

}  // namespace

BOOL CmdAbreCupom::Fiscal() {
  FiscalDataController* fdc = FDController;
  fdc->Jornada_IniciaMovimentoFiscal(m_dtExecStart);
  fdc->Contador_Incrementa(COUNTER_COO, 1);
  fdc->Contador_Incrementa(COUNTER_CCF, 1);
  fdc->Cupom_InitCupom();
  fdc->SetFlag(FLAG_PERMITE_CCD, 0);
  fdc->Cupom_OpenCupom(CUPOM_FISCAL, m_cCPF, sizeof(m_cCPF), m_cNomeCliente,
                       sizeof(m_cNomeCliente), m_cEndereco, sizeof(m_cEndereco));
  fdc->SetTipoUltimoDocumentoImpresso(TD_CUPOM_FISCAL);
  if (KeepsLiveBookkeeping(m_eInstanceType)) {
    g_COOUltimoCupomFiscal = fdc->Contador_Get(COUNTER_COO);
    g_ValorPagoUltimoCupom = Financial();
  }
  if (fdc->DadosConsumidor_GetProgramado() == 1) fdc->DadosConsumidor_SetImprimeCabecalho();
  fdc->Cupom_SetDataAberturaCupomFiscal(m_dtExecStart);
  if (fdc->Cupom_GetTipoCupom() == CUPOM_FISCAL) {
    if (m_eInstanceType < IT_EXEC_NORMAL || m_eInstanceType > IT_RECOVER_MFD) return 0;
    StoreNewChaveDeBusca(fdc, true);
  }
  return 1;
}

BOOL CmdVendeItem::Fiscal() {
  FiscalDataController* fdc = FDController;
  int totalizer = -1;
  int item = InsertSaleItem(fdc, SaleItemOf(*this), &totalizer, &m_eError);
  if (item < 0) return item == kItemRefused ? 1 : 0;
  ItemParameters par(fdc, item);
  bool icms = m_bICMS_nISSQN == 1;
  if (icms) {
    par.SetDefault(ORIG);
    par.Set(CST_ICMS, CstOfTotalizer(totalizer));
    par.SetDefault(CSOSN);
  } else {
    par.SetEmpty(ORIG);
    par.SetEmpty(CST_ICMS);
    par.SetEmpty(CSOSN);
  }
  for (EParItemCFe service : {CMUNFG, CLISTSERV, CSERVTRIBMUN, CNATOP, INDINCFISC}) {
    if (icms) {
      par.SetEmpty(service);
    } else {
      par.SetDefault(service);
    }
  }
  return 1;
}

BOOL CmdVendeItemDetalhado::Fiscal() {
  FiscalDataController* fdc = FDController;
  int totalizer = -1;
  int item = InsertSaleItem(fdc, SaleItemOf(*this), &totalizer, &m_eError);
  if (item < 0) return item == kItemRefused ? 1 : 0;
  ItemParameters par(fdc, item);
  par.Set(CODEAN13, m_CodEAN13);
  par.Set(NCM, m_NCM);
  par.Set(CFOP, m_CFOP);
  par.Set(INFADPROD, m_InfAdProd);

  bool icms = m_bICMS_nISSQN == 1;
  bool issqn = m_bICMS_nISSQN == 0;
  par.SetGivenOr(ORIG, m_Orig, icms, ORIG);
  if (icms) {
    if (m_CST_ICMS[0] == '\0') {
      snprintf(m_CST_ICMS, sizeof(m_CST_ICMS), "%s", CstOfTotalizer(totalizer));
    }
    par.Set(CST_ICMS, m_CST_ICMS);
  } else {
    memset(m_CST_ICMS, 0, sizeof(m_CST_ICMS));
    par.SetEmpty(CST_ICMS);
  }
  par.SetGivenOr(CSOSN, m_CSOSN, icms, CSOSN);
  par.SetGivenOr(CMUNFG, m_cMUNFG, issqn, CMUNFG);
  par.SetGivenOr(CLISTSERV, m_cListServ, issqn, CLISTSERV);
  // The service code's default is the service list's.
  par.SetGivenOr(CSERVTRIBMUN, m_cServTribMun, issqn, CLISTSERV);
  par.SetGivenOr(CNATOP, m_cNatOp, issqn, CNATOP);
  par.SetGivenOr(INDINCFISC, m_indIncFisc, issqn, INDINCFISC);
  return 1;
}

BOOL CmdCancelaItem::Fiscal() {
  int item = ItemIndex(FDController, m_iSeqItem);
  if (item < 0) return 0;
  if (FDController->Cupom_CancelaItem(item) != 0) return 0;
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdEfetuaDescAcresItem::Fiscal() {
  FiscalDataController* fdc = FDController;
  if (m_iNrItem < 0) return 0;
  int item;
  if (m_iNrItem == 0) {
    item = fdc->Cupom_GetQuantidadeDeItens() - 1;
  } else {
    item = ItemIndex(fdc, m_iNrItem);
  }
  if (item < 0) {
    m_eError = ERR_PAR_INVALIDO;
    return 0;
  }
  CUPOM_OPER_ACR_DESC kind;
  if (m_eOperacao == DESCONTO) {
    kind = CUPOM_OPER_DESCONTO;
  } else if (m_eOperacao == ACRESCIMO) {
    kind = CUPOM_OPER_ACRESCIMO;
  } else {
    return 0;
  }
  int answer;
  if (m_eTipo == VALOR) {
    Financial amount(m_Valor * BigInt(100));
    answer = fdc->Cupom_InsereAcrDescItemCF(item, kind, CUPOM_OPER_VALOR, 0, amount);
  } else if (m_eTipo == PERCENTUAL) {
    uint32_t percent = m_Valor.number[0];
    Financial amount = ItemPercentAmount(fdc->Cupom_GetItemValorTotal(item), percent);
    answer = fdc->Cupom_InsereAcrDescItemCF(item, kind, CUPOM_OPER_PERCENTUAL, percent, amount);
  } else {
    return 0;
  }
  return answer == 0 ? 1 : 0;
}

BOOL CmdCancelaDescAcresItem::Fiscal() {
  CUPOM_OPER_ACR_DESC kind;
  if (m_eOperacao == DESCONTO) {
    kind = CUPOM_OPER_DESCONTO;
  } else if (m_eOperacao == ACRESCIMO) {
    kind = CUPOM_OPER_ACRESCIMO;
  } else {
    return 0;
  }
  int item = ItemIndex(FDController, m_iNrItem);
  if (item < 0) return 0;
  return FDController->Cupom_CancelaAcrDescItemCF(item, kind) == 0 ? 1 : 0;
}

BOOL CmdEfetuaDescAcresSubtotal::Fiscal() {
  FiscalDataController* fdc = FDController;
  if (fdc->Cupom_GetStatusCupomAtual() == CUPOM_STATUS_ABERTO_COM_ITENS) fdc->Cupom_SubTotaliza();
  if ((m_eOperacao != DESCONTO && m_eOperacao != ACRESCIMO) ||
      (m_eTipo != VALOR && m_eTipo != PERCENTUAL)) {
    return 0;
  }
  CUPOM_OPER_ACR_DESC kind = m_eOperacao == DESCONTO ? CUPOM_OPER_DESCONTO : CUPOM_OPER_ACRESCIMO;
  CUPOM_OPER_PERC_VALOR form = m_eTipo == PERCENTUAL ? CUPOM_OPER_PERCENTUAL : CUPOM_OPER_VALOR;
  fdc->Cupom_InsereAcrDescSubTotalCF(kind, form, m_Valor);
  return 1;
}

BOOL CmdCancelaDescAcresSubtotal::Fiscal() {
  FDController->Cupom_CancelaAcrDescSubTotalCF();
  return 1;
}

BOOL CmdEfetuaPagamento::Fiscal() {
  FiscalDataController* fdc = FDController;
  CURRENT_CUPOM_STATUS status = fdc->Cupom_GetStatusCupomAtual();
  bool payable = status == CUPOM_STATUS_ABERTO_COM_ITENS || status == CUPOM_STATUS_SUBTOTALIZADO ||
                 status == CUPOM_STATUS_TOTALIZADO;
  // A means outside the table or an instalment count the payment record
  // cannot hold is refused like a payment out of turn: nothing registered.
  bool in_range = m_iIndicePagto >= 1 &&
                  m_iIndicePagto <= BaseFormasPagamento::kNumeroFormasPagamento &&
                  m_iNrParcelas >= 0 && m_iNrParcelas <= RegistroPagamento::kMaxNumeroParcelas;
  if (!payable || !in_range) {
    m_eError = ERR_CF_ECF_EM_REPOUSO;
    return 0;
  }
  if (status != CUPOM_STATUS_TOTALIZADO) fdc->Cupom_Totaliza();
  fdc->Cupom_EfetuaPagamento(m_iIndicePagto - 1, m_Valor, m_iNrParcelas, m_iCodMeioPagtoCFe);
  if (KeepsLiveBookkeeping(m_eInstanceType)) g_ValorPagoUltimoCupom = fdc->Cupom_GetSomaFP();
  Financial change = fdc->Cupom_GetSomaFP() - fdc->Cupom_GetTotal();
  if (change > Financial()) fdc->Cupom_RegistraTroco(change);
  if (fdc->Cupom_GetSomaFP() >= fdc->Cupom_GetTotal()) fdc->Cupom_FinalizaPagamentoCupom();
  return 1;
}

BOOL CmdFechaCupom::Fiscal() {
  FiscalDataController* fdc = FDController;
  fdc->Cupom_SetMsgPromocional(reinterpret_cast<const char*>(m_cMsgPromocional),
                               m_iTamanhoMsgPromocional);
  m_dtExecEnd = m_dtExecStart;
  RtcAbsoluteTime opened = fdc->Cupom_GetDataAberturaCupomFiscal();
  RtcRelativeTime duration = m_dtExecStart - opened;
  fdc->Extension_GravaTempoEmitindoDocFiscalUltimoCupom(duration);
  fdc->Jornada_AcumulaTempoEmitindoDocFiscal(duration);
  fdc->Cupom_EncerraCupom();
  fdc->SetFlag(FLAG_PERMITE_CCD, 1);
  if (IsLive(m_eInstanceType)) {
    AssinaDocumento(opened, fdc->Cupom_GetTotal());
    QueueCfeSignature(m_CmdManager, fdc, 0);
  }
  return 1;
}

BOOL CmdCancelaCupom::Fiscal() {
  FiscalDataController* fdc = FDController;
  bool fiscal = fdc->Cupom_GetTipoCupom() == CUPOM_FISCAL;
  if (fiscal) {
    for (FISCALDATA_COUNTER_INDEX counter : {COUNTER_COO, COUNTER_CFC, COUNTER_GFC, COUNTER_CCF}) {
      fdc->Contador_Incrementa(counter, 1);
    }
    fdc->SetTipoUltimoDocumentoImpresso(TD_CANCELAMENTO_CF);
    // The cancellation has a key of its own; the receipt keeps its key.
    StoreNewChaveDeBusca(fdc, false);
  } else {
    fdc->Contador_Incrementa(COUNTER_COO, 1);
    fdc->Contador_Incrementa(COUNTER_NFC, 1);
    fdc->SetTipoUltimoDocumentoImpresso(TD_CANCELAMENTO_CNF);
  }
  fdc->Cupom_CancelaCupom();
  fdc->Cupom_SetDataCancCupomFiscal(m_dtExecStart);
  fdc->SetFlag(FLAG_PERMITE_CCD, 0);
  if (fiscal) {
    fdc->Jornada_DecrementaTempoEmitindoDocFiscal(
        fdc->Extension_GetTempoEmitindoDocFiscalUltimoCupom());
  }
  if (IsLive(m_eInstanceType)) {
    AssinaDocumento(fdc->Cupom_GetTotal());
    if (fiscal) QueueCfeSignature(m_CmdManager, fdc, 1);
  }
  return 1;
}

BOOL CmdCancelaCupomFiscalNfEmEmissao::Fiscal() {
  FiscalDataController* fdc = FDController;
  bool fiscal = fdc->Cupom_GetTipoCupom() == CUPOM_FISCAL;
  if (fiscal) {
    fdc->Contador_Incrementa(COUNTER_CFC, 1);
    fdc->Contador_Incrementa(COUNTER_GFC, 1);
  } else {
    fdc->Contador_Incrementa(COUNTER_NFC, 1);
  }
  fdc->Cupom_CancelaCupom();
  fdc->Cupom_SetDataCancCupomFiscal(m_dtExecStart);
  if (IsLive(m_eInstanceType)) {
    AssinaDocumento(fdc->Cupom_GetDataAberturaCupomFiscal(), fdc->Cupom_GetTotal());
    if (fiscal) QueueCfeSignature(m_CmdManager, fdc, 0);
  }
  return 1;
}

BOOL CmdIdentificacaoConsumidorRodape::Fiscal() {
  FDController->DadosConsumidor_Set(m_cEndereco, m_cNomeCliente, m_cCPF);
  return 1;
}
