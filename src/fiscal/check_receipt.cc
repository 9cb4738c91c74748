// Pre-execution checks of the fiscal receipt: opening, items, discounts and
// surcharges, payments, closing, the cancellations and the consumer in the
// footer. Each class's check is its table of rules, in order.
#include <string.h>

#include <initializer_list>

#include "commands/fiscal_commands.h"
#include "fiscal/check_common.h"
#include "fiscal/fiscal_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/item_cupom.h"

namespace {

// ---- Sale items (plain and detailed) ----

template <class Item>
bool ReceiptTakesItems(Item&, FiscalCheckContext& check) {
  // The status is read once and then handed on, so the refusal is chosen for the same state that
  // was tested. Only an open receipt, with or without items, passes. For any other state
  // RefuseItemInReceiptState picks the answer, with ERR_CUPOM_ESTADO given to it.
  CURRENT_CUPOM_STATUS status = check.fdc->Cupom_GetStatusCupomAtual();
  return status == CUPOM_STATUS_ABERTO_SEM_ITENS || status == CUPOM_STATUS_ABERTO_COM_ITENS ||
         RefuseItemInReceiptState(check, status, ERR_CUPOM_ESTADO);
}

// Both tax rules below resolve the base here from the same type and index, so the totalizer looked
// up and the registration demanded belong to the same tax.
template <class Item>
BASE_CONTABIL_FISCAL_BASE_IMPOSTO_INDEXES TaxBaseOf(const Item& item, FiscalDataController* fdc) {
  return fdc->ResolveBaseImpostoIndex(item.m_sSitTrib.m_cTipo, item.m_sSitTrib.m_iIndice);
}

// The tax situation names a programmed totalizer.
template <class Item>
bool TaxSituationProgrammed(Item& item, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  BASE_CONTABIL_FISCAL_BASE_IMPOSTO_INDEXES base = TaxBaseOf(item, fdc);
  int totalizer = fdc->ResolveTotIndex(base, item.m_sSitTrib.m_cTipo, item.m_sSitTrib.m_iIndice);
  // The sign test must come first, because a negative result is no index and must not reach the
  // totalizer lookup. A situation that resolves to nothing and one that resolves to an
  // unprogrammed totalizer get the same refusal.
  if (totalizer >= 0 && fdc->Totalizador_GetTotProgramado(BC_IND_FISCAL, base, totalizer) != 0) {
    return true;
  }
  return check.Refuse(ERR_TOT_NAO_PROGRAMADO);
}

// An ICMS item needs the taxpayer's IE, an ISSQN item its IM.
template <class Item>
bool TaxpayerRegisteredForTheTax(Item& item, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  // Only the registration of the item's own tax is asked for: an ICMS item passes without an IM,
  // an ISSQN item without an IE.
  switch (TaxBaseOf(item, fdc)) {
    case BC_IND_FISCAL_BI_IND_ICMS:
      return fdc->DadosContribuinte_GetIEProgramado() != 0 ||
             check.Refuse(ERR_INT_MF_SEM_CNPJ_IE_IM);
    case BC_IND_FISCAL_BI_IND_ISSQN:
      return fdc->DadosContribuinte_GetIMProgramado() != 0 ||
             check.Refuse(ERR_INT_MF_SEM_CNPJ_IE_IM);
    // A base of neither tax is logged as a logical error, since the tables run
    // TaxSituationProgrammed before this rule, and is refused with that rule's error code.
    default:
      check.LogicalError("::FiscalCheck switch ( t_nBIIndex ):default");
      return check.Refuse(ERR_TOT_NAO_PROGRAMADO);
  }
}

// Quantity times unit price, rounded or truncated as the item asks, is
// above zero.
template <class Item>
bool GrossValueAboveZero(Item& item, FiscalCheckContext& check) {
  // The value is worked out by a throwaway ItemCupom, so nothing on the receipt changes. The
  // calculation type, the quantity and the price with their decimal places must all be set before
  // GetValorBruto is asked. The test is on the product, not on the factors: a positive quantity
  // and a positive price are still refused when truncation leaves zero.
  ItemCupom scratch;
  scratch.Init();
  scratch.Setm_cTipoCalculo(item.m_cTipoCalculo);
  scratch.Setm_Quantidade(item.m_Quantidade, item.m_iCasasQuant);
  scratch.Setm_ValorUnitario(BigInt(static_cast<uint32_t>(item.m_ValorUnitario)),
                             item.m_iCasasValor);
  return scratch.GetValorBruto() > Financial() || check.Refuse(ERR_PAR_INVALIDO);
}

// Only the first character decides, so a field that starts with a terminator counts as empty
// whatever follows it.
template <size_t N>
bool Empty(const char (&field)[N]) {
  return field[0] == '\0';
}
// The array reference carries the field's size into FieldLength. A plain pointer does not compile
// here, which keeps the size from being lost.
template <size_t N>
size_t Length(const char (&field)[N]) {
  return FieldLength(field, N);
}
// Empty, or a number among `allowed`.
template <size_t N>
bool EmptyOrOneOf(const char (&field)[N], std::initializer_list<int> allowed) {
  // Empty has to pass before the number is read, because text that gives no number is refused. The
  // comparison is then by value, not by text.
  if (Empty(field)) return true;
  int value = 0;
  if (!FieldNumber(field, N, &value)) return false;
  for (int a : allowed) {
    if (value == a) return true;
  }
  return false;
}
// An NCM of two characters must read 99.
bool NcmIs99(const CmdVendeItemDetalhado& item) {
  // Only the value is tested here; the length of two is checked by the caller before each call.
  int value = 0;
  return FieldNumber(item.m_NCM, sizeof(item.m_NCM), &value) && value == 99;
}

// The CF-e detail fields: those of the other tax empty, the NCM, the EAN
// code and the coded fields within their values.
bool CfeItemFields(CmdVendeItemDetalhado& item, FiscalCheckContext& check) {
  // One flag gathers the result of all the field tests, so any bad field gives the same
  // ERR_PAR_INVALIDO and the reply does not tell which one failed.
  const size_t ncm = Length(item.m_NCM);
  bool ok;
  // The flag chooses which group must be blank: an ICMS item may not carry the service fields, an
  // ISSQN item may not carry origin, CST or CSOSN. The NCM differs too: an ICMS item takes none or
  // 8 characters, an ISSQN item none or the two characters 99. An ICMS item with NCM 99 is
  // therefore refused.
  if (item.m_bICMS_nISSQN != 0) {
    ok = Empty(item.m_cMUNFG) && Empty(item.m_cListServ) && Empty(item.m_cServTribMun) &&
         Empty(item.m_cNatOp) && Empty(item.m_indIncFisc) && (ncm == 0 || ncm == 8);
  } else {
    ok = Empty(item.m_Orig) && Empty(item.m_CST_ICMS) && Empty(item.m_CSOSN) &&
         (ncm == 0 || (ncm == 2 && NcmIs99(item)));
  }
  // Only the length of the code is tested, not its digits; none at all is accepted.
  const size_t ean = Length(item.m_CodEAN13);
  ok = ok && (ean == 0 || ean == 8 || ean == 12 || ean == 13 || ean == 14);
  // This is the union of what the two branches above allow, so it takes effect only if one of them
  // is loosened.
  ok = ok && (ncm == 0 || ncm == 8 || (ncm == 2 && NcmIs99(item)));
  // From here on empty fields pass, so the fields a branch required to be blank go through these
  // lists untouched.
  ok = ok && EmptyOrOneOf(item.m_Orig, {0, 1, 2});
  ok = ok && EmptyOrOneOf(item.m_CST_ICMS, {0, 20, 40, 41, 50, 51, 60, 90});
  ok = ok && EmptyOrOneOf(item.m_CSOSN, {102, 300, 500, 900});
  ok = ok && EmptyOrOneOf(item.m_cNatOp, {1, 2, 3, 4, 5, 6, 7, 8});
  ok = ok && EmptyOrOneOf(item.m_indIncFisc, {1, 2});
  return ok || check.Refuse(ERR_PAR_INVALIDO);
}

// ---- Item cancellation, discounts and surcharges ----

// A registered, not cancelled item.
bool ItemToCancel(CmdCancelaItem& cancel, FiscalCheckContext& check) {
  // Items are numbered from 1 in the command and from 0 in the model, so item 1 is asked for as
  // index 0. Zero and negative numbers are refused without asking the model.
  if (cancel.m_iSeqItem > 0) {
    FD_ITEM_STATUS status = check.fdc->Cupom_GetItemStatus(cancel.m_iSeqItem - 1);
    if (status != ITEM_NAO_REGISTRADO && status != ITEM_CANCELADO) return true;
  }
  return check.Refuse(ERR_PAR_INVALIDO);
}

// The 0-based item a discount or surcharge names: number n is item n - 1,
// 0 the last item; -1 for none.
int TargetItem(const CmdEfetuaDescAcresItem& op, FiscalDataController* fdc) {
  // With five items on the receipt, number 3 gives index 2 and number 0 gives index 4. On a
  // receipt without items number 0 gives -1, the same as a negative number. No upper bound is
  // tested here.
  if (op.m_iNrItem > 0) return op.m_iNrItem - 1;
  if (op.m_iNrItem == 0) return fdc->Cupom_GetQuantidadeDeItens() - 1;
  return -1;
}

// This rule must stay ahead of the next two, which pass TargetItem's result to the model as an
// index without testing it for -1 again.
bool ItemNamed(CmdEfetuaDescAcresItem& op, FiscalCheckContext& check) {
  return TargetItem(op, check.fdc) >= 0 || check.Refuse(ERR_PAR_INVALIDO);
}

// Only an item with no discount or surcharge yet takes one.
bool ItemTakesAnOperation(CmdEfetuaDescAcresItem& op, FiscalCheckContext& check) {
  switch (check.fdc->Cupom_GetItemStatus(TargetItem(op, check.fdc))) {
    case ITEM_REGISTRADO:
      return true;
    // A missing or cancelled item shares its main error with an item that already has an
    // operation; only the detailed code tells the two apart.
    case ITEM_NAO_REGISTRADO:
    case ITEM_CANCELADO:
      return check.Refuse(ERR_CF_DESC_ACR_JA_EXECUTADO,
                          ERR_CF_DESC_ACR_ITEM_CANCELADO_OU_NAO_REGISTRADO);
    default:
      return check.Refuse(ERR_CF_DESC_ACR_JA_EXECUTADO);
  }
}

// The amount is valid, then the receipt takes it.
bool ItemAmountAccepted(CmdEfetuaDescAcresItem& op, FiscalCheckContext& check) {
  // The command is first turned into the model's terms, a kind, a form, a percentage and an
  // amount, then tested for range, and only then offered to the model. An unknown type or
  // operation is refused on the way.
  FiscalDataController* fdc = check.fdc;
  const int item = TargetItem(op, fdc);
  const Financial total = fdc->Cupom_GetItemValorTotal(item);
  const Financial zero;
  uint32_t percent = 0;
  Financial amount;
  CUPOM_OPER_PERC_VALOR form;
  if (op.m_eTipo == VALOR) {
    form = CUPOM_OPER_VALOR;
    // The command gives cents, while Financial keeps two more digits, so 150 for 1,50 becomes
    // 15000 before it is compared with the item total.
    amount = Financial(op.m_Valor * BigInt(100));
  } else if (op.m_eTipo == PERCENTUAL) {
    form = CUPOM_OPER_PERCENTUAL;
    percent = op.m_Valor.number[0];
    // The percentage is turned into money on the item's total, so the tests below can also refuse
    // a percentage too small to yield any amount.
    amount = ItemPercentAmount(total, percent);
  } else {
    return check.Refuse(ERR_PAR_INVALIDO);
  }
  bool valid;
  CUPOM_OPER_ACR_DESC kind;
  if (op.m_eOperacao == DESCONTO) {
    kind = CUPOM_OPER_DESCONTO;
    // A discount must leave something of the item: by value it stays strictly below the total, by
    // percentage it stops at 9999, which is 99,99 %. A surcharge has no upper limit in this
    // function.
    valid = form == CUPOM_OPER_VALOR ? amount > zero && amount < total
                                     : percent != 0 && percent <= 9999 && amount > zero;
  } else if (op.m_eOperacao == ACRESCIMO) {
    kind = CUPOM_OPER_ACRESCIMO;
    valid = form == CUPOM_OPER_VALOR ? amount > zero : percent != 0 && amount > zero;
  } else {
    return check.Refuse(ERR_PAR_INVALIDO);
  }
  if (!valid) return check.Refuse(ERR_PAR_INVALIDO);
  // The percentage stays 0 for an operation by value, and the form tells the model which of the
  // two figures was given. Only the reached maximum keeps an error of its own; any other refusal
  // becomes ERR_PAR_INVALIDO.
  switch (fdc->Cupom_CheckInsereAcrDescItemCF(item, kind, form, percent, amount)) {
    case FD_CODIGO_RESPOSTA_OK:
      return true;
    case FD_CODIGO_RESPOSTA_ERROR_MAX_ACR_DESC_ATINGIDO:
      return check.Refuse(ERR_CF_MAX_DESC_ACR_ATINGIDO);
    default:
      return check.Refuse(ERR_PAR_INVALIDO);
  }
}

// The item carries exactly the operation to cancel.
bool ItemCarriesTheOperation(CmdCancelaDescAcresItem& cancel, FiscalCheckContext& check) {
  // Number 0 does not stand for the last item here, unlike in TargetItem, and is refused. The
  // item's status must match the kind named, so asking to cancel a discount on an item with a
  // surcharge fails.
  if (cancel.m_iNrItem > 0) {
    FD_ITEM_STATUS status = check.fdc->Cupom_GetItemStatus(cancel.m_iNrItem - 1);
    if ((cancel.m_eOperacao == DESCONTO && status == ITEM_REGISTRADO_COM_DESCONTO) ||
        (cancel.m_eOperacao == ACRESCIMO && status == ITEM_REGISTRADO_COM_ACRESCIMO)) {
      return true;
    }
  }
  return check.Refuse(ERR_PAR_INVALIDO);
}

// ---- Subtotal discounts and surcharges ----

bool SubtotalOpen(CmdEfetuaDescAcresSubtotal&, FiscalCheckContext& check) {
  // Unlike the item operations, this one is also taken once the receipt is subtotalized. An open
  // receipt without items is refused as a wrong state.
  CURRENT_CUPOM_STATUS status = check.fdc->Cupom_GetStatusCupomAtual();
  return status == CUPOM_STATUS_ABERTO_COM_ITENS || status == CUPOM_STATUS_SUBTOTALIZADO ||
         check.Refuse(ERR_CUPOM_ESTADO);
}

// Either flag bars both kinds: once a discount is applied, a surcharge is refused as well, and the
// reverse.
bool NoSubtotalOperationYet(CmdEfetuaDescAcresSubtotal&, FiscalCheckContext& check) {
  return (check.fdc->Cupom_GetSTDescAplicado() != 1 && check.fdc->Cupom_GetSTAcrAplicado() != 1) ||
         check.Refuse(ERR_CF_DESC_ACR_JA_EXECUTADO);
}

// The value against the subtotal in whole cents (ST): a discount below ST,
// a surcharge up to 1000 times ST, percentages (two decimals) up to
// 99,99 % for a discount and 99999,99 % for a surcharge that make at least
// one cent.
bool SubtotalValueValid(CmdEfetuaDescAcresSubtotal& op, FiscalCheckContext& check) {
  // The two divisions drop the digits below the cent: 123456 in the model becomes 1234, that is
  // 12,34. The command's value can then be compared directly.
  const BigInt st = check.fdc->Cupom_GetSubTotal().nr / BigInt(10) / BigInt(10);
  const BigInt value = op.m_Valor;
  const BigInt zero;
  // Cents times hundredths of a percent, divided by 10000, gives cents, so the product must reach
  // 10000. For a subtotal of 10,00 (1000) a value of 10, or 0,10 %, gives exactly 10000 and
  // passes; 9 gives 9000 and is refused. Comparing the product avoids a division that would lose
  // the remainder.
  const bool at_least_a_cent = st * value >= BigInt(10000);
  // Starting from false refuses any operation or type that matches none of the four cases. A
  // subtotal of zero fails in all of them, since each limit or product is then zero.
  bool valid = false;
  if (op.m_eOperacao == DESCONTO && op.m_eTipo == VALOR) {
    valid = value > zero && value < st;
  } else if (op.m_eOperacao == DESCONTO && op.m_eTipo == PERCENTUAL) {
    valid = value > zero && value <= BigInt(9999) && at_least_a_cent;
  } else if (op.m_eOperacao == ACRESCIMO && op.m_eTipo == VALOR) {
    valid = value > zero && value <= st * BigInt(1000);
  } else if (op.m_eOperacao == ACRESCIMO && op.m_eTipo == PERCENTUAL) {
    valid = value > zero && value <= BigInt(9999999) && at_least_a_cent;
  }
  return valid || check.Refuse(ERR_PAR_INVALIDO);
}

// The choices below treat whatever is not a discount as a surcharge, and whatever is not a
// percentage as a value. That holds only because SubtotalValueValid runs earlier and refuses other
// codes. Here 0 from the model means accepted, the opposite of the payment check further down.
bool SubtotalOperationAccepted(CmdEfetuaDescAcresSubtotal& op, FiscalCheckContext& check) {
  CUPOM_OPER_ACR_DESC kind = op.m_eOperacao == DESCONTO ? CUPOM_OPER_DESCONTO
                                                        : CUPOM_OPER_ACRESCIMO;
  CUPOM_OPER_PERC_VALOR form = op.m_eTipo == PERCENTUAL ? CUPOM_OPER_PERCENTUAL
                                                        : CUPOM_OPER_VALOR;
  return check.fdc->Cupom_CheckInsereAcrDescSubTotalCF(kind, form, op.m_Valor) == 0 ||
         check.Refuse(ERR_CUPOM_ESTADO);
}

// A surcharge cannot be cancelled as a discount nor the other way round,
// and a cancelled operation stays cancelled.
bool SubtotalOperationToCancel(CmdCancelaDescAcresSubtotal& cancel, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  // With a surcharge applied, a request to cancel a discount is the wrong kind and is refused, and
  // likewise the other way round.
  bool other_kind = (fdc->Cupom_GetSTAcrAplicado() == 1 && cancel.m_eOperacao == DESCONTO) ||
                    (fdc->Cupom_GetSTDescAplicado() == 1 && cancel.m_eOperacao == ACRESCIMO);
  // One cancelled operation of either kind closes the way for both, whichever kind the command
  // names.
  bool cancelled = fdc->Cupom_GetSTAcrCancelado() == 1 || fdc->Cupom_GetSTDescCancelado() == 1;
  return (!other_kind && !cancelled) || check.Refuse(ERR_CF_DESC_ACR_JA_EXECUTADO);
}

// ---- Payments ----

// 'S' when the non-fiscal totalizer of the voucher's first item is an exit.
bool VoucherOfExits(FiscalDataController* fdc) {
  // The first item stands for the whole voucher, so the caller must make sure that there is one.
  return fdc->Totalizador_GetEntradaSaidaTotNF(BC_IND_NAO_FISCAL,
                                               fdc->Cupom_GetItemBaseImpostoIndex(0)) == 'S';
}

// Each state that cannot take a payment has its own answer, so the host can tell a receipt without
// items from one already paid or in a wrong state.
bool ReceiptTakesPayments(CmdEfetuaPagamento&, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  switch (fdc->Cupom_GetStatusCupomAtual()) {
    case CUPOM_STATUS_ABERTO_SEM_ITENS:
      return check.Refuse(ERR_CUPOM_SEM_ITENS);
    case CUPOM_STATUS_ABERTO_COM_ITENS:
      // The order matters: VoucherOfExits is asked only for a non-fiscal voucher, and only in the
      // state with items, so its item 0 exists. A fiscal receipt passes without the lookup.
      return fdc->Cupom_GetTipoCupom() != COMPROVANTE_NAO_FISCAL || !VoucherOfExits(fdc) ||
             check.Refuse(ERR_CNF_SAIDA_NAO_PERMITE_PGTO);
    case CUPOM_STATUS_SUBTOTALIZADO:
    case CUPOM_STATUS_TOTALIZADO:
      return true;
    case CUPOM_STATUS_PAGO:
      return check.Refuse(ERR_CF_MAX_PAGTOS);
    default:
      return check.Refuse(ERR_CUPOM_ESTADO);
  }
}

// This comes before TotalNotZero in the table so that a zero or negative payment is refused before
// that rule can queue a cancellation.
bool PaymentAboveZero(CmdEfetuaPagamento& pay, FiscalCheckContext& check) {
  return pay.m_Valor > Financial() || check.Refuse(ERR_PAR_INVALIDO);
}

// Asks the paying command's manager to cancel the document in emission
// (the internal command runs its effect, print and journal record, with no
// check and no reply of its own). 1 when queued.
BOOL QueueCancellationInEmission(CmdEfetuaPagamento& pay) {
  // The cancellation carries the payment's command type and sequence number, and is given the
  // payment's data controller before it is queued, so that it acts on the same receipt.
  CmdCancelaCupomFiscalNfEmEmissao cancel(CMD_INTERNO, pay.GetCmdType(), pay.GetSequenceCmd());
  cancel.SetFDController(pay.GetFDController());
  return QueueInternal(pay.GetCmdManager(), &cancel, 0, 1, 1, 0, 1, 0);
}

// A document of no value cannot be paid: it is cancelled instead. When no
// internal slot is free the payment's own reply says so.
bool TotalNotZero(CmdEfetuaPagamento& pay, FiscalCheckContext& check) {
  // This rule has an effect beyond its answer, so running the check is not a mere question when
  // the total is zero. The payment is refused in either case; the error tells whether the
  // cancellation was queued (ERR_CUPOM_SEM_ITENS) or not (ERR_CMD_INTERNO).
  if (check.fdc->Cupom_GetTotal() != Financial()) return true;
  if (QueueCancellationInEmission(pay)) return check.Refuse(ERR_CUPOM_SEM_ITENS);
  pay.SetFillReply(1);
  return check.Refuse(ERR_CMD_INTERNO);
}

// The payment index counts from 1 in the command and from 0 in the model. The model receives the
// check's own error slot, which is why a refusal here makes no call to Refuse. Nonzero means
// accepted.
bool PaymentAccepted(CmdEfetuaPagamento& pay, FiscalCheckContext& check) {
  return check.fdc->Cupom_CheckEfetuaPagamento(pay.m_iIndicePagto - 1, pay.m_Valor,
                                               pay.m_iNrParcelas, check.error()) != 0;
}

// ---- Cancellations and the consumer ----

bool LastReceiptNamed(CmdCancelaCupom& cancel, FiscalCheckContext& check) {
  // No document is open at this point, yet the model still answers with the COO of its latest
  // receipt, and only that number may be cancelled. The next rule in the table then requires that
  // receipt to be closed.
  return cancel.m_iCOO == check.fdc->Cupom_GetCOO() ||
         check.Refuse(ERR_PAR_FALTA_PARAMETROS, ERR_CANC_NAO_IMEDIATAMENTE_APOS);
}

// No voucher of the receipt's instalments is left issued.
bool NoVoucherIssued(CmdCancelaCupom&, FiscalCheckContext& check) {
  if (check.fdc->Cupom_CheckCancelaCupom() != 0) return true;
  // The refusal is the same for both kinds of document; only the code differs, one for a fiscal
  // receipt and another for any other type.
  return check.Refuse(check.fdc->Cupom_GetTipoCupom() == CUPOM_FISCAL
                          ? ERR_CF_CANC_DEVE_ESTORNAR_CCD
                          : ERR_CNF_CANC_DEVE_ESTORNAR_CCD);
}

// The document is still being issued. (The probe before it already found
// it open, so this only catches a model in contradiction with itself.)
bool DocumentInEmission(CmdCancelaCupomFiscalNfEmEmissao&, FiscalCheckContext& check) {
  switch (check.fdc->Cupom_GetStatusCupomAtual()) {
    // Only the states listed here are refused. Any other passes, so a newly added finished state
    // must be listed too.
    case CUPOM_STATUS_NULL:
    case CUPOM_STATUS_FECHADO:
    case CUPOM_STATUS_CANCELADO_POSTERIOR:
    case CUPOM_STATUS_CANCELADO_EM_EMISSAO:
      check.LogicalError("::FiscalCheck");
      return check.Refuse(ERR_CUPOM_ESTADO);
    default:
      return true;
  }
}

bool ReceiptNotClosed(CmdIdentificacaoConsumidorRodape&, FiscalCheckContext& check) {
  CURRENT_CUPOM_STATUS status = check.fdc->Cupom_GetStatusCupomAtual();
  // Both range tests depend on the order of the enum's values: the open states up to paid must be
  // contiguous, and so must the closed and cancelled ones. Moving a status or inserting one
  // changes the answers here.
  if (status >= CUPOM_STATUS_ABERTO_SEM_ITENS && status <= CUPOM_STATUS_PAGO) return true;
  if (status >= CUPOM_STATUS_FECHADO && status <= CUPOM_STATUS_CANCELADO_EM_EMISSAO) {
    return check.Refuse(ERR_CUPOM_FECHADO);
  }
  // A status outside both ranges is logged as a logical error and answered with ERR_UNKNOWN, not
  // with a state error.
  check.LogicalError("::FiscalCheck default");
  return check.Refuse(ERR_UNKNOWN);
}

// Consumer data can be given once per receipt: data already held by the model blocks the footer
// command, whatever the new data is.
bool ConsumerNotYetGiven(CmdIdentificacaoConsumidorRodape&, FiscalCheckContext& check) {
  return check.fdc->DadosConsumidor_GetProgramado() == 0 ||
         check.Refuse(ERR_CF_CONSUMIDOR_NO_CLICHE);
}

}  // namespace

// In each table the order is part of the logic. The gate comes first, then the rule on whether a
// document is open, then the rules that read the receipt, so these can count on what the earlier
// ones established. Opening requires that no document is open, while selling, paying and closing
// require one.
FISCAL_CHECK_RULES(CmdAbreCupom,
                   StandardGate,
                   NoDocumentOpen<kProbeAsIs>,
                   ConsumerCpfCnpj)

FISCAL_CHECK_RULES(CmdVendeItem,
                   StandardGate,
                   OpenDocumentIs<kOpenFiscalReceipt, kDetailWhenNone>,
                   ReceiptTakesItems,
                   RoomForAnItem,
                   TaxSituationProgrammed,
                   TaxpayerRegisteredForTheTax,
                   GrossValueAboveZero)

FISCAL_CHECK_RULES(CmdVendeItemDetalhado,
                   StandardGate,
                   OpenDocumentIs<kOpenFiscalReceipt, kDetailWhenNone>,
                   ReceiptTakesItems,
                   RoomForAnItem,
                   TaxSituationProgrammed,
                   TaxpayerRegisteredForTheTax,
                   GrossValueAboveZero,
                   CfeItemFields)

FISCAL_CHECK_RULES(CmdCancelaItem,
                   StandardGate,
                   OpenDocumentIs<kOpenReceiptOrVoucher, kNoDetailWhenNone>,
                   ReceiptStatusIs<CUPOM_STATUS_ABERTO_COM_ITENS, ERR_CUPOM_ESTADO>,
                   ItemToCancel)

FISCAL_CHECK_RULES(CmdEfetuaDescAcresItem,
                   StandardGate,
                   OpenDocumentIs<kOpenReceiptOrVoucher, kDetailWhenNone>,
                   ReceiptStatusIs<CUPOM_STATUS_ABERTO_COM_ITENS, ERR_CUPOM_SEM_ITENS>,
                   ItemNamed,
                   ItemTakesAnOperation,
                   ItemAmountAccepted)

FISCAL_CHECK_RULES(CmdCancelaDescAcresItem,
                   StandardGate,
                   OpenDocumentIs<kOpenReceiptOrVoucher, kDetailWhenNone>,
                   ReceiptStatusIs<CUPOM_STATUS_ABERTO_COM_ITENS, ERR_CUPOM_SEM_ITENS>,
                   ItemCarriesTheOperation)

FISCAL_CHECK_RULES(CmdEfetuaDescAcresSubtotal,
                   StandardGate,
                   OpenDocumentIs<kOpenReceiptOrVoucher, kDetailWhenNone>,
                   SubtotalOpen,
                   NoSubtotalOperationYet,
                   SubtotalValueValid,
                   SubtotalOperationAccepted)

FISCAL_CHECK_RULES(CmdCancelaDescAcresSubtotal,
                   StandardGate,
                   OpenDocumentIs<kOpenReceiptOrVoucher, kDetailWhenNone>,
                   ReceiptStatusIs<CUPOM_STATUS_SUBTOTALIZADO, ERR_CUPOM_ESTADO>,
                   SubtotalOperationToCancel)

FISCAL_CHECK_RULES(CmdEfetuaPagamento,
                   StandardGate,
                   OpenDocumentIs<kOpenReceiptOrVoucher, kDetailWhenNone>,
                   ReceiptTakesPayments,
                   PaymentAboveZero,
                   TotalNotZero,
                   PaymentAccepted)

FISCAL_CHECK_RULES(CmdFechaCupom,
                   StandardGate,
                   OpenDocumentIs<kOpenFiscalReceipt, kDetailWhenNone>,
                   ReceiptStatusIs<CUPOM_STATUS_PAGO, ERR_CF_NAO_PAGO>)

FISCAL_CHECK_RULES(CmdCancelaCupom,
                   Gate<kGateMovementStarted>,
                   NoDocumentOpen<kProbeAsIs>,
                   LastReceiptNamed,
                   ReceiptStatusIs<CUPOM_STATUS_FECHADO, ERR_CUPOM_ESTADO>,
                   NoVoucherIssued)

FISCAL_CHECK_RULES(CmdCancelaCupomFiscalNfEmEmissao,
                   Gate<kGateCancelInEmission>,
                   OpenDocumentIs<kOpenReceiptOrVoucher, kNoDetailWhenNone>,
                   DocumentInEmission)

FISCAL_CHECK_RULES(CmdIdentificacaoConsumidorRodape,
                   StandardGate,
                   OpenDocumentIs<kOpenReceiptOrVoucher, kDetailWhenNone>,
                   ReceiptNotClosed,
                   ConsumerNotYetGiven,
                   ConsumerCpfCnpj)
