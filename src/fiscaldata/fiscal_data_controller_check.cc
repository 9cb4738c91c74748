// The consistency checks the firmware runs after a command has changed the
// fiscal data: counters and totals never step back from the backup copy,
// no total outgrows its printed and stored fields, and during fiscal
// movement the money taken through payment means equals what the
// totalizers recorded.

#include <cstring>

#include "fiscaldata/fiscal_data_controller.h"

namespace {

constexpr int kOk = 0;
constexpr int kFails = -1;

// The counters that only ever grow, in the order they are compared.
constexpr FISCALDATA_COUNTER_INDEX kContadoresFixos[] = {
    COUNTER_COO, COUNTER_CRZ, COUNTER_CRO, COUNTER_GNF, COUNTER_CCF,
    COUNTER_GRG, COUNTER_NFC, COUNTER_GFC, COUNTER_CFD, COUNTER_CTM};

// The tax bases in the order the capacity checks visit them.
struct TaxBase {
  int bc;
  int bi;
};
constexpr TaxBase kBasesVerificadas[] = {
    {BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS},
    {BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN},
    {BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA},
    {BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA}};

// Totalizers per tax base whose net value is checked: all 39 fiscal ones,
// the first 30 non-fiscal ones.
constexpr int kTotalizadoresFiscais = 39;
constexpr int kTotalizadoresNaoFiscais = 30;

constexpr int kMoedaChars = 4;

// A command moves a fixed counter by a step, a few at most. A counter at
// its width's maximum goes on from the start again (9,999 + 1 is 1; see
// Contador::Increment), so a live value below its backup within this many
// steps past the maximum has gone forward, not back.
constexpr int64_t kStepsPastTheMaximum = 10;

// Whether the live value of a counter lies behind its backup's: below it,
// and not reached from it forward across the counter's maximum (from the
// backup up to the maximum, then on from 0).
bool StepsBack(const Contador& live, const Contador& backup) {
  const int64_t now = live.Getm_nValue();
  const int64_t before = backup.Getm_nValue();
  if (now >= before) return false;
  const int64_t maximum = backup.Getm_nMaxValue();
  const bool wrapped =
      now >= 0 && before <= maximum && (maximum - before) + now <= kStepsPastTheMaximum;
  return !wrapped;
}

// The currency symbol as at most four characters.
void CurrencyOf(FiscalDataModel* model, char (&out)[kMoedaChars + 1]) {
  Config* config = model->GetConfig();
  FiscalDataController::Suporte_GetInfo(out, kMoedaChars + 1,
                                        config->Getm_SimboloMoeda(),
                                        config->Getm_SimboloMoedaSize());
}

Financial Cancelamentos(FiscalDataModel* model, int bc, int bi) {
  const BaseImposto* base = model->GetBaseContabil(bc)->GetBaseImposto(bi);
  return base->GetFinCanc();
}

constexpr char kErroCupomFechado[] =
    "\r\nErro com cupom fiscal fechado\r\n"
    "Soma dos totalizadores de F. Pagamento diferente da soma dos "
    "totalizadores Fiscais e n\xE3o fiscais !!\n";
constexpr char kErroCupomAberto[] =
    "\r\nErro com cupom fiscal aberto\r\n"
    "Soma dos totalizadores de F. Pagamento diferente da soma dos "
    "totalizadores Fiscais e n\xE3o fiscais !!\n";

}  // namespace

int FiscalDataController::CheckRetornoContadoresFixos() {
  for (FISCALDATA_COUNTER_INDEX counter : kContadoresFixos) {
    if (StepsBack(*g_FiscalDataModel.GetContador(counter),
                  *g_FiscalDataModelCopy.GetContador(counter))) {
      return kFails;
    }
  }
  return kOk;
}

int FiscalDataController::CheckRetornoTotalizadoresFixos() {
  FiscalDataModel* live = &g_FiscalDataModel;
  FiscalDataModel* copy = &g_FiscalDataModelCopy;
  char moeda_live[kMoedaChars + 1];
  char moeda_copy[kMoedaChars + 1];
  CurrencyOf(live, moeda_live);
  CurrencyOf(copy, moeda_copy);
  // A change of currency restarts the grand total.
  if (std::strcmp(moeda_live, moeda_copy) == 0 &&
      live->GetBaseContabil(BC_IND_FISCAL)->GetFinGT() <
          copy->GetBaseContabil(BC_IND_FISCAL)->GetFinGT()) {
    return kFails;
  }
  // A Z reduction in between restarts the movement's totals.
  if (live->GetContador(COUNTER_CRZ)->Getm_nValue() !=
      copy->GetContador(COUNTER_CRZ)->Getm_nValue()) {
    return kOk;
  }
  if (live->GetBaseContabil(BC_IND_FISCAL)->GetFinVB() <
      copy->GetBaseContabil(BC_IND_FISCAL)->GetFinVB()) {
    return kFails;
  }
  const int fiscal_bases[] = {BC_IND_FISCAL_BI_IND_ICMS,
                              BC_IND_FISCAL_BI_IND_ISSQN};
  for (int bi : fiscal_bases) {
    if (Cancelamentos(live, BC_IND_FISCAL, bi) <
        Cancelamentos(copy, BC_IND_FISCAL, bi)) {
      return kFails;
    }
  }
  Financial nf_live =
      Cancelamentos(live, BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA) +
      Cancelamentos(live, BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA);
  Financial nf_copy =
      Cancelamentos(copy, BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA) +
      Cancelamentos(copy, BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA);
  return nf_live < nf_copy ? kFails : kOk;
}

int FiscalDataController::CheckOverflowEmTotalizadores() {
  if (Totalizador_GetGT() > fin18Dig) return kFails;
  if (Totalizador_GetVB(BC_IND_FISCAL) > fin14Dig) return kFails;
  for (const TaxBase& base : kBasesVerificadas) {
    int count = base.bc == BC_IND_FISCAL ? kTotalizadoresFiscais
                                         : kTotalizadoresNaoFiscais;
    for (int i = 0; i < count; ++i) {
      if (Totalizador_GetTotProgramado(base.bc, base.bi, i) != 0 &&
          Totalizador_GetTot(base.bc, base.bi, i) > fin13Dig) {
        return kFails;
      }
    }
  }
  for (const TaxBase& base : kBasesVerificadas) {
    if (Totalizador_GetSoma_Tot_Desc(base.bc, base.bi) > fin13Dig) {
      return kFails;
    }
  }
  for (const TaxBase& base : kBasesVerificadas) {
    if (Totalizador_GetSoma_Tot_Canc(base.bc, base.bi) > fin18Dig) {
      return kFails;
    }
  }
  for (const TaxBase& base : kBasesVerificadas) {
    if (Totalizador_GetSoma_Tot_Acr(base.bc, base.bi) > fin13Dig) {
      return kFails;
    }
  }
  for (int i = 0; i < BaseFormasPagamento::kNumeroFormasPagamento; ++i) {
    if (BaseFormasPagamento_GetMeioPagamentoProgramado(i) != 0 &&
        BaseFormasPagamento_GetFPTotal(i) > fin13Dig) {
      return kFails;
    }
  }
  return kOk;
}

int FiscalDataController::CheckFD() {
  if (CheckRetornoContadoresFixos() != kOk ||
      CheckRetornoTotalizadoresFixos() != kOk ||
      CheckOverflowEmTotalizadores() != kOk) {
    return kFails;
  }
  Financial pagamentos;
  for (int i = 0; i < BaseFormasPagamento::kNumeroFormasPagamento; ++i) {
    if (BaseFormasPagamento_GetMeioPagamentoProgramado(i) != 0) {
      pagamentos += BaseFormasPagamento_GetFPTotal(i);
    }
  }
  if (Jornada_GetStatus() != JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO) {
    return kOk;
  }
  pagamentos -= BaseFormasPagamento_GetTrocoTotal();
  Financial totalizadores =
      Totalizador_GetSoma_Tot_VL(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS) +
      Totalizador_GetSoma_Tot_VL(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN) +
      Totalizador_GetSoma_Tot_VL(BC_IND_NAO_FISCAL,
                                 BC_IND_NAO_FISCAL_BI_ENTRADA) -
      Totalizador_GetTot(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 0);

  Cupom* cupom = m_FiscalDataModel->GetCupom();
  CURRENT_CUPOM_STATUS status = cupom->GetStatus();
  bool documento_aberto = status != CUPOM_STATUS_NULL &&
                          status != CUPOM_STATUS_FECHADO &&
                          status != CUPOM_STATUS_CANCELADO_POSTERIOR &&
                          status != CUPOM_STATUS_CANCELADO_EM_EMISSAO;
  if (!documento_aberto) {
    if (pagamentos == totalizadores) return kOk;
    FiscalDataControlerLogicalError(kErroCupomFechado);
    return kFails;
  }
  if (cupom->GetTipoCupom() != CUPOM_FISCAL) return kOk;
  Financial pendente;
  Financial total = cupom->GetTotal();
  Financial pago = cupom->GetTotalPagamento();
  if (status != CUPOM_STATUS_PAGO && total >= pago) pendente = total - pago;
  if (pagamentos + pendente == totalizadores) return kOk;
  FiscalDataControlerLogicalError(kErroCupomAberto);
  return kFails;
}
