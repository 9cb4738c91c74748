// The controller's payment operations: checking and registering payments,
// reversing a payment onto another means, the change, the receipt's
// payment states, the payment records and the payment-means table.

#include "fiscaldata/fiscal_data_controller.h"

namespace {

// The receipt must fill its twentieth payment record with the rest of its
// total.
constexpr int kRegistrosAntesDoUltimoPagamento = 19;

// Decides if a payment means moves COUNTER_NCN, for registering and reversing alike. An index with
// no table entry answers false, so it can't touch the counter, and a linked value other than 1
// counts as not linked.
bool CountsPendingVouchers(const BaseFormasPagamento* table, int means) {
  const FormaPagamento* fp = table->GetFP(means);
  return fp != nullptr && fp->GetVinculado() == 1;
}

// Whether the receipt can take one more payment record with this many
// instalments (the receipt's own refusal, asked before anything changes).
bool ReceiptTakesRecord(const Cupom* cupom, int a_iNrParcelas) {
  // The count is compared strictly because the new record comes on top of those held: one below
  // the maximum passes, the maximum itself is refused. Zero instalments are accepted.
  return cupom->GetFPQuantidadePagamentosRegistrados() <
             Cupom::kMaxRegistrosPagamento &&
         a_iNrParcelas >= 0 &&
         a_iNrParcelas <= RegistroPagamento::kMaxNumeroParcelas;
}

// A reversal needs the receipt, the table and both means programmed.
bool BothMeansProgrammed(const Cupom* cupom, const BaseFormasPagamento* table,
                         int reversed, int effected) {
  // The null tests must stay first, since the short circuit is what keeps table from being
  // dereferenced when it is null.
  return cupom != nullptr && table != nullptr &&
         table->CheckFormaPagamentoProgramada(reversed) &&
         table->CheckFormaPagamentoProgramada(effected);
}

}  // namespace

// Asks whether a payment may be made, without changing anything. The tests run in a fixed order
// and the first that fails sets the error, so reordering them changes what the caller is told.
// a_eError is written on success too and must not be null. The instalment count is not judged
// here, so Cupom_EfetuaPagamento can still be refused by the receipt.
BOOL FiscalDataController::Cupom_CheckEfetuaPagamento(int a_iIndicePagto,
                                                      Financial a_Valor,
                                                      int /*a_iNrParcelas*/,
                                                      EErrorType* a_eError) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  BaseFormasPagamento* table = m_FiscalDataModel->GetBaseFormasPagamento();
  EErrorType error = ERR_NO_ERROR;
  if (cupom == nullptr) {
    // Having no receipt is reported as a closed receipt.
    error = ERR_CUPOM_FECHADO;
  } else {
    int registros = cupom->GetFPQuantidadePagamentosRegistrados();
    CURRENT_CUPOM_STATUS status = cupom->GetStatus();
    // Stops one record short of the receipt's limit: with a limit of 21, 19 records pass and 20
    // are refused.
    if (registros >= cupom->GetMaxNumberOfFormasPagamento() - 1) {
      error = ERR_FP_MAX;
    } else if (registros == kRegistrosAntesDoUltimoPagamento &&
               cupom->GetTotalPagamento() + a_Valor < cupom->GetTotal()) {
      // With 19 records held, the next one has to settle the receipt. For a total of 100 with 70
      // already paid, a payment of 20 reaches 90 and is refused, while 30 or more passes. This
      // case is reached only while the receipt's limit is above 20.
      error = ERR_FP_MAX;
    } else if (table == nullptr ||
               !table->CheckFormaPagamentoProgramada(a_iIndicePagto)) {
      error = ERR_FP_N_REGIST;
    } else if (status != CUPOM_STATUS_ABERTO_COM_ITENS &&
               status != CUPOM_STATUS_SUBTOTALIZADO &&
               status != CUPOM_STATUS_TOTALIZADO) {
      // Payments need a receipt that is open with items, subtotalled or totalled. This test comes
      // last, so a full receipt or an unprogrammed means is reported ahead of a wrong state.
      error = ERR_CUPOM_ESTADO;
    }
  }
  *a_eError = error;
  return error == ERR_NO_ERROR ? 1 : 0;
}

// Posts a payment in three places: the receipt's record, the means' amount and, for a linked
// means, the voucher counter. It doesn't run Cupom_CheckEfetuaPagamento itself, so receipt state
// and programming are the caller's to check first. Returns 1 when posted and 0 when nothing was.
BOOL FiscalDataController::Cupom_EfetuaPagamento(int a_iIndicePagto,
                                                 Financial a_Valor,
                                                 int a_iNrParcelas,
                                                 int m_iCodPagamentoCFe) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  BaseFormasPagamento* table = m_FiscalDataModel->GetBaseFormasPagamento();
  // A means outside the table or a record the receipt refuses posts
  // nothing: the means' amount and the pending vouchers must stay what the
  // receipt's records hold.
  if (cupom == nullptr || table == nullptr ||
      table->GetFP(a_iIndicePagto) == nullptr) {
    return 0;
  }
  // The receipt answers 0 for success. It goes first because it is the step that can refuse, and
  // the table and counter must follow only an accepted record.
  if (cupom->InsereRegistroPagamento(a_iIndicePagto, a_Valor, a_iNrParcelas,
                                     m_iCodPagamentoCFe) != 0) {
    return 0;
  }
  table->AdicionaValor(a_iIndicePagto, a_Valor);
  if (CountsPendingVouchers(table, a_iIndicePagto)) {
    // The counter moves by instalments, not by payments: one payment in 3 instalments adds 3.
    m_FiscalDataModel->IncrementaContador(COUNTER_NCN, a_iNrParcelas);
  }
  return 1;
}

// Rehearses the walk of Cupom_EstornaPagamento on the same records in the same order, but only
// reads them. It refuses when a voucher was already issued, when the means' records don't cover
// the value, or when the receipt has no room for the closing record.
FD_CODIGO_RESPOSTA FiscalDataController::Cupom_CheckEstornoDePagamento(
    int a_iIndiceMeioEstornado, int a_iIndiceMeioEfetivado,
    Financial a_Valor) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  BaseFormasPagamento* table = m_FiscalDataModel->GetBaseFormasPagamento();
  if (!BothMeansProgrammed(cupom, table, a_iIndiceMeioEstornado,
                           a_iIndiceMeioEfetivado)) {
    return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
  }
  const Financial zero;
  Financial rest = a_Valor;
  int registros = cupom->GetFPQuantidadePagamentosRegistrados();
  // Stops once the value is covered, so vouchers of later records don't block the reversal. With
  // records of 30 and 50 and a value of 60, rest goes 60, 30, zero.
  for (int n = 0; n < registros && rest > zero; ++n) {
    const RegistroPagamento* record = cupom->GetRegistroPagamento(n);
    if (record == nullptr) break;
    // Records of another means, and those no longer in the registered state, contribute nothing to
    // the value.
    if (record->GetStatus() != RP_REGISTRADO ||
        record->GetIndicePagto() != a_iIndiceMeioEstornado) {
      continue;
    }
    for (int p = 0; p < record->GetNrParcelas(); ++p) {
      FD_RP_PARC_STATUS_EMISSAO emissao =
          record->GetParcela(p)->GetStatusEmissao();
      // One issued or reissued instalment is enough to refuse, even if only part of its record
      // would be reversed.
      if (emissao == FD_RP_PARC_EMITIDO || emissao == FD_RP_PARC_REEMITIDO) {
        return FD_CODIGO_RESPOSTA_ESTORNO_CCD_JA_EMITIDO;
      }
    }
    Financial amount = record->GetFinValor();
    rest = amount >= rest ? zero : rest - amount;
  }
  // What is left here was not paid by this means. A negative value also ends here, as the loop
  // never runs for it; a value of zero passes without visiting a record.
  if (rest != zero) return FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO;
  // The reversal ends in a new record: a receipt that cannot take it must
  // refuse before any amount moves.
  if (!ReceiptTakesRecord(cupom, 0)) {
    return FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO;
  }
  return FD_CODIGO_RESPOSTA_OK;
}

// Takes the value out of the reversed means' records, oldest index first, then adds one record for
// the effected means. Call Cupom_CheckEstornoDePagamento first: issued vouchers are looked at only
// there, and coverage is established there before any record is touched.
FD_CODIGO_RESPOSTA FiscalDataController::Cupom_EstornaPagamento(
    int a_iIndiceMeioEstornado, int a_iIndiceMeioEfetivado, Financial a_Valor,
    int a_iNrParcelasEfetivado) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  BaseFormasPagamento* table = m_FiscalDataModel->GetBaseFormasPagamento();
  if (!BothMeansProgrammed(cupom, table, a_iIndiceMeioEstornado,
                           a_iIndiceMeioEfetivado)) {
    return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
  }
  // Checked before the walk: otherwise the reversed amounts would leave the
  // receipt without the record that should carry them.
  if (!ReceiptTakesRecord(cupom, a_iNrParcelasEfetivado)) {
    return FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO;
  }
  const Financial zero;
  bool reversed_linked = CountsPendingVouchers(table, a_iIndiceMeioEstornado);
  Financial rest = a_Valor;
  int registros = cupom->GetFPQuantidadePagamentosRegistrados();
  for (int n = 0; n < registros && rest > zero; ++n) {
    RegistroPagamento* record = cupom->GetRegistroPagamento(n);
    if (record == nullptr) break;
    if (record->GetStatus() != RP_REGISTRADO ||
        record->GetIndicePagto() != a_iIndiceMeioEstornado) {
      continue;
    }
    // Only the last record visited may be taken in part: reversing 60 from records of 30 and 50
    // takes 30 and then 30 of the 50.
    Financial amount = record->GetFinValor();
    Financial taken = amount < rest ? amount : rest;
    cupom->EstornaRegistroPagamento(n, taken);
    rest -= taken;
    // The status is read after the reversal call. Only a record that ended up reversed gives back
    // its instalments, and then all of them; one reversed in part keeps its vouchers pending.
    if (record->GetStatus() == RP_ESTORNADO && reversed_linked) {
      m_FiscalDataModel->DecrementaContador(COUNTER_NCN,
                                            record->GetNrParcelas());
    }
  }
  if (rest != zero) return FD_CODIGO_RESPOSTA_ERROR_ESTORNO_NAO_PERMITIDO;
  // Carries the whole value in a single record, however many records it was taken from. Room and
  // instalment range were tested before the walk.
  cupom->InsereRegistroPagamento(a_iIndiceMeioEfetivado, a_Valor,
                                 a_iNrParcelasEfetivado,
                                 RegistroPagamento::kCodPagamentoCFeOutros);
  // The same value enters one means and leaves the other, keeping the table in step with the
  // receipt's records.
  table->AdicionaValor(a_iIndiceMeioEfetivado, a_Valor);
  table->SubtraiValor(a_iIndiceMeioEstornado, a_Valor);
  if (CountsPendingVouchers(table, a_iIndiceMeioEfetivado)) {
    m_FiscalDataModel->IncrementaContador(COUNTER_NCN, a_iNrParcelasEfetivado);
  }
  return FD_CODIGO_RESPOSTA_OK;
}

// Posts the change to the receipt if there is one, and to the table regardless. Only the table
// decides the result: its 0 for success becomes 1 here, and a missing table gives 0.
BOOL FiscalDataController::Cupom_RegistraTroco(Financial a_Valor) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  BaseFormasPagamento* table = m_FiscalDataModel->GetBaseFormasPagamento();
  if (cupom != nullptr) cupom->Cupom_RegistraTroco(a_Valor);
  return table != nullptr && table->AdicionaTroco(a_Valor) == 0 ? 1 : 0;
}

// Needs an existing receipt, as do the two methods below and the record getters; unlike the
// payment methods, they don't test for null.
void FiscalDataController::Cupom_SubTotaliza() {
  m_FiscalDataModel->GetCupom()->SubTotalizaCupom();
}

void FiscalDataController::Cupom_Totaliza() {
  m_FiscalDataModel->GetCupom()->TotalizaCupom();
}

void FiscalDataController::Cupom_FinalizaPagamentoCupom() {
  m_FiscalDataModel->GetCupom()->FinalizaPagamentoCupom();
}

// ---- Payment records ----

int FiscalDataController::Cupom_GetQuantidadeFP() {
  return m_FiscalDataModel->GetCupom()->GetFPQuantidadePagamentosRegistrados();
}

// The record getters take indexes from 0 to the count less one. The cast turns a negative n into a
// very large index, -1 becoming the largest unsigned value.
FD_RP_STATUS FiscalDataController::Cupom_GetRPStatus(int n) {
  return m_FiscalDataModel->GetCupom()->GetRPStatus(static_cast<unsigned>(n));
}

int FiscalDataController::Cupom_GetRPIndiceFP(int n) {
  return m_FiscalDataModel->GetCupom()->GetRPIndiceFP(static_cast<unsigned>(n));
}

Financial FiscalDataController::Cupom_GetValorRP(int n) {
  return m_FiscalDataModel->GetCupom()->GetRPValor(static_cast<unsigned>(n));
}

int FiscalDataController::Cupom_GetNrParcelasRP(int n) {
  return m_FiscalDataModel->GetCupom()->GetRPParcelas(static_cast<unsigned>(n));
}

int FiscalDataController::Cupom_GetRPCodPagtoCFe(int n) {
  return m_FiscalDataModel->GetCupom()->GetRPCodPagtoCFe(
      static_cast<unsigned>(n));
}

char* FiscalDataController::Cupom_GetRPStrPagtoCFe(int n, char* a_Str,
                                                   int a_StrSize) {
  return m_FiscalDataModel->GetCupom()->GetRPStrPagtoCFe(
      static_cast<unsigned>(n), a_Str, a_StrSize);
}

// ---- Payment-means table ----

int FiscalDataController::BaseFormasPagamento_GetNumeroDeFormasDePagamento() {
  return m_FiscalDataModel->GetBaseFormasPagamento()
      ->GetNumeroDeFormasDePagamento();
}

char* FiscalDataController::BaseFormasPagamento_GetMeioPagamento(int i,
                                                                 char* dst,
                                                                 int maxsize) {
  const FormaPagamento* fp = m_FiscalDataModel->GetBaseFormasPagamento()->GetFP(i);
  if (fp == nullptr) return Suporte_GetInfo(dst, maxsize, "", 0);
  return Suporte_GetInfo(dst, maxsize, fp->GetNome(), fp->GetTamanhoNome());
}

// Hands out the stored value as it is, with 0 also standing for a means that has no entry.
BOOL FiscalDataController::BaseFormasPagamento_GetVinculacaoMeioPagamento(
    int i) {
  const FormaPagamento* fp = m_FiscalDataModel->GetBaseFormasPagamento()->GetFP(i);
  return fp == nullptr ? 0 : fp->GetVinculado();
}

BOOL FiscalDataController::BaseFormasPagamento_GetMeioPagamentoProgramado(
    int i) {
  const FormaPagamento* fp = m_FiscalDataModel->GetBaseFormasPagamento()->GetFP(i);
  return fp == nullptr ? 0 : fp->Getm_bProgramado();
}

// A means without an entry reads as a default amount, so the caller can't tell it from one that
// accumulated nothing.
Financial FiscalDataController::BaseFormasPagamento_GetFPTotal(int i) {
  const FormaPagamento* fp = m_FiscalDataModel->GetBaseFormasPagamento()->GetFP(i);
  return fp == nullptr ? Financial() : fp->Getm_FinValorAcumulado();
}

Financial FiscalDataController::BaseFormasPagamento_GetTrocoTotal() {
  return m_FiscalDataModel->GetBaseFormasPagamento()->GetTroco();
}

BOOL FiscalDataController::BaseFormasPagamento_SetMeioPagamento(
    int i, BOOL a_bPermiteVinculadoCCD, const char* a_cNomeMeioPgto,
    int a_nMaxsize, BOOL a_bZera) {
  BaseFormasPagamento* table = m_FiscalDataModel->GetBaseFormasPagamento();
  // A refused index or name leaves the table as it was.
  if (!table->CheckProgramaFP(i, a_cNomeMeioPgto, a_nMaxsize)) return 0;
  // The name is read up to its terminator, but never past the caller's
  // size: a name that fills its buffer has no terminator.
  int size = a_nMaxsize < FormaPagamento::TamanhoNome ? a_nMaxsize
                                                      : FormaPagamento::TamanhoNome;
  table->ProgramaFP(i, a_cNomeMeioPgto, size, a_bPermiteVinculadoCCD, a_bZera);
  return 1;
}

BOOL FiscalDataController::BaseFormasPagamento_DesProgramaMeioPagamento(int i) {
  // The 1 returned says that the request was passed on, not that the means had been programmed.
  m_FiscalDataModel->GetBaseFormasPagamento()->DesProgramaFP(i);
  return 1;
}

BOOL FiscalDataController::BaseFormasdePagamento_Zera() {
  BaseFormasPagamento* table = m_FiscalDataModel->GetBaseFormasPagamento();
  // Zera answers 0 for success, which is turned into this class's 1; a missing table gives 0.
  return table != nullptr && table->Zera() == 0 ? 1 : 0;
}
