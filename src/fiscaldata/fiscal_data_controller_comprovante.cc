// The controller's credit/debit voucher operations (issue, reprint, second
// copy, reversal and their availability), the record of the last voucher or
// management report, the open-document checks and the two-minute watch.

#include "fiscaldata/fiscal_data_controller.h"

namespace {

// The issue state an instalment takes when a voucher is issued for it, or
// FD_RP_PARC_NAO_EMITIDO when issuing does not apply to its state.
FD_RP_PARC_STATUS_EMISSAO IssuedState(FD_RP_PARC_STATUS_EMISSAO current) {
  // First issue and re-issue stay distinct: an instalment never issued becomes EMITIDO, a reversed
  // one REEMITIDO. Later steps depend on the difference, since reversing a REEMITIDO voucher gives
  // REESTORNADO, which Cupom_GetQtdCCDcancelados counts twice.
  if (current == FD_RP_PARC_NAO_EMITIDO) return FD_RP_PARC_EMITIDO;
  if (current == FD_RP_PARC_ESTORNADO) return FD_RP_PARC_REEMITIDO;
  // FD_RP_PARC_NAO_EMITIDO works as the "does not apply" answer because it is never the outcome of
  // an issue. Instalments already issued, and those reversed a second time, end here.
  return FD_RP_PARC_NAO_EMITIDO;
}

// Issues the voucher for one instalment; false when it does not exist.
bool IssueInstalment(Cupom* cupom, int record, int instalment, int coo,
                     RtcAbsoluteTime start, int absent) {
  RP_Parcela* parcela = cupom->GetParcela(record, instalment);
  if (parcela == nullptr) return false;
  FD_RP_PARC_STATUS_EMISSAO next = IssuedState(parcela->GetStatusEmissao());
  // An instalment whose state cannot be issued is passed over without an error and still returns
  // true. Only a missing instalment returns false, and that is what ends the loop in
  // Cupom_OpenCCD.
  if (next != FD_RP_PARC_NAO_EMITIDO) {
    cupom->RegistraOperacaoCCD(next, FD_RP_PARC_IMPRESSO_VIA1, record,
                               instalment, coo, start, absent);
  }
  return true;
}

// Whether a voucher in issue state `current` may take `requested`.
bool IssueTransitionAllowed(FD_RP_PARC_STATUS_EMISSAO current,
                            FD_RP_PARC_STATUS_EMISSAO requested) {
  // A voucher has to be issued before it can be reversed, and reversed before it can be re-issued:
  // NAO_EMITIDO accepts only EMITIDO, and REEMITIDO is accepted from ESTORNADO but not from
  // EMITIDO. Asking for the state already held passes for EMITIDO and ESTORNADO.
  switch (current) {
    case FD_RP_PARC_NAO_EMITIDO:
      return requested == FD_RP_PARC_EMITIDO;
    case FD_RP_PARC_EMITIDO:
      return requested == FD_RP_PARC_EMITIDO ||
             requested == FD_RP_PARC_ESTORNADO;
    case FD_RP_PARC_ESTORNADO:
      return requested == FD_RP_PARC_ESTORNADO ||
             requested == FD_RP_PARC_REEMITIDO;
    default:
      return true;
  }
}

// Whether a voucher in print state `current` may take `requested`.
bool PrintTransitionAllowed(FD_RP_PARC_STATUS_IMPRESSAO current,
                            FD_RP_PARC_STATUS_IMPRESSAO requested) {
  // The first copy can be requested from every state, as each issue or reversal registers its
  // instalment with FD_RP_PARC_IMPRESSO_VIA1. Each copy can be reprinted once: REIMPRESSO_VIA1 is
  // accepted after IMPRESSO_VIA1 but not after itself, and the second copy follows the same
  // pattern. The second copy needs a first copy, printed or reprinted.
  switch (current) {
    case FD_RP_PARC_NAO_IMPRESSO:
      return requested == FD_RP_PARC_IMPRESSO_VIA1;
    case FD_RP_PARC_IMPRESSO_VIA1:
      return requested == FD_RP_PARC_IMPRESSO_VIA1 ||
             requested == FD_RP_PARC_REIMPRESSO_VIA1 ||
             requested == FD_RP_PARC_IMPRESSO_VIA2;
    case FD_RP_PARC_REIMPRESSO_VIA1:
      return requested == FD_RP_PARC_IMPRESSO_VIA1 ||
             requested == FD_RP_PARC_IMPRESSO_VIA2;
    case FD_RP_PARC_IMPRESSO_VIA2:
      return requested == FD_RP_PARC_IMPRESSO_VIA1 ||
             requested == FD_RP_PARC_REIMPRESSO_VIA2;
    case FD_RP_PARC_REIMPRESSO_VIA2:
      return requested == FD_RP_PARC_IMPRESSO_VIA1;
    default:
      return true;
  }
}

// Both states mean that a voucher stands which has not been reversed.
// Cupom_CheckEstornoCCDDisponivel uses this to find something that can still be reversed.
bool IsIssued(FD_RP_PARC_STATUS_EMISSAO state) {
  return state == FD_RP_PARC_EMITIDO || state == FD_RP_PARC_REEMITIDO;
}

// The last voucher's instalment; null when it does not exist.
RP_Parcela* LastVoucherInstalment(Cupom* cupom) {
  // The receipt remembers the last voucher as a pair, payment record and instalment within it.
  // Reprint and second copy take no voucher number, so they act on whatever this pair points to.
  return cupom->GetParcela(cupom->GetLastCCD_RP_Index(),
                           cupom->GetLastCCD_RP_Parcela());
}

// The open-document errors in the order of the generic codes 14 to 18.
constexpr int kOpenDocumentKinds = 5;
// Specialise picks an entry by position, so the three tables must keep the same order of document
// kinds: fiscal receipt, non-fiscal receipt, voucher, voucher reversal, management report.
// Swapping two entries in one table would report the wrong open document.
constexpr EErrorType kErrorsCF[kOpenDocumentKinds] = {
    ERR_CF_CF_ABERTO, ERR_CF_CNF_ABERTO, ERR_CF_CDC_ABERTO,
    ERR_CF_EST_CDC_ABERTO, ERR_CF_GERENCIAL_ABERTO};
constexpr EErrorType kErrorsCNF[kOpenDocumentKinds] = {
    ERR_CNF_CF_ABERTO, ERR_CNF_CNF_ABERTO, ERR_CNF_CDC_ABERTO,
    ERR_CNF_EST_CDC_ABERTO, ERR_CNF_GERENCIAL_ABERTO};
constexpr EErrorType kErrorsRGCCD[kOpenDocumentKinds] = {
    ERR_GER_CF_ABERTO, ERR_GER_CNF_ABERTO, ERR_GER_CDC_ABERTO,
    ERR_GER_EST_CDC_ABERTO, ERR_GER_GERENCIAL_ABERTO};

EErrorType Specialise(EErrorType generic,
                      const EErrorType (&table)[kOpenDocumentKinds]) {
  // The distance from the first generic code is the table index. With codes 14 to 18, code 16
  // gives 16 - 14 = 2, the entry for an open voucher. This needs the five generic codes to stay
  // consecutive in the enum.
  int kind = static_cast<int>(generic) - static_cast<int>(ERR_CF_CF_ABERTO);
  // A code outside the five kinds is not passed through: it comes back as ERR_NO_ERROR, so a
  // caller holding some other error must keep it for itself.
  if (kind < 0 || kind >= kOpenDocumentKinds) return ERR_NO_ERROR;
  return table[kind];
}

// The limit is defined in milliseconds; the whole-second form is for Cupom-independent arithmetic
// in TimeManagerCcdRg_GetRemainingSeconds. Two minutes, 120,000 ms, become 120 s.
constexpr int32_t kWatchSeconds = TimeManagerCcdRg::maxTimeOpenedMillis / 1000;

}  // namespace

// ---- Issue, reprint, second copy, reversal ----

void FiscalDataController::Cupom_OpenCCD(int a_iSequenciaPagto,
                                         int /*a_iIndiceMeioPagamento*/,
                                         int /*a_iQtdParcelas*/,
                                         int a_iNrParcela, int a_iCOO_CCD,
                                         RtcAbsoluteTime a_dtExecStart,
                                         int a_iNrParcelasAusente) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom == nullptr) return;
  // Zero means one voucher for the one instalment named by a_iNrParcela. Any other value makes a
  // single voucher cover the whole payment record: the loop below ignores a_iNrParcela and
  // registers every issuable instalment under the same COO and start time.
  if (a_iNrParcelasAusente == 0) {
    IssueInstalment(cupom, a_iSequenciaPagto, a_iNrParcela, a_iCOO_CCD,
                    a_dtExecStart, a_iNrParcelasAusente);
    return;
  }
  int parcelas = cupom->GetNumParcelas(a_iSequenciaPagto);
  for (int i = 0; i < parcelas; ++i) {
    // Instalments registered before a missing one keep their new state; nothing is rolled back. An
    // instalment that is merely not issuable does not stop the loop.
    if (!IssueInstalment(cupom, a_iSequenciaPagto, i, a_iCOO_CCD,
                         a_dtExecStart, a_iNrParcelasAusente)) {
      return;
    }
  }
}

void FiscalDataController::Cupom_ReimprimeCCD() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom == nullptr) return;
  RP_Parcela* parcela = LastVoucherInstalment(cupom);
  if (parcela == nullptr) return;
  // Only a copy in its plain printed state turns into a reprint. An instalment not yet printed, or
  // already reprinted, stays as it is, so calling this twice has the effect of calling it once.
  // The issue state is not touched here.
  if (parcela->GetStatusImpressao() == FD_RP_PARC_IMPRESSO_VIA1) {
    parcela->SetStatusImpressao(FD_RP_PARC_REIMPRESSO_VIA1);
  } else if (parcela->GetStatusImpressao() == FD_RP_PARC_IMPRESSO_VIA2) {
    parcela->SetStatusImpressao(FD_RP_PARC_REIMPRESSO_VIA2);
  }
}

void FiscalDataController::Cupom_Imprime2aViaCCD(RtcAbsoluteTime dtExecStart,
                                                 RtcAbsoluteTime dtExecEnd) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom == nullptr) return;
  RP_Parcela* parcela = LastVoucherInstalment(cupom);
  if (parcela == nullptr) return;
  // The second copy is taken only while the instalment is at its first copy, printed or reprinted.
  // The check comes before any write, so a refused call leaves both the print state and the
  // recorded execution times alone.
  FD_RP_PARC_STATUS_IMPRESSAO state = parcela->GetStatusImpressao();
  if (state != FD_RP_PARC_IMPRESSO_VIA1 &&
      state != FD_RP_PARC_REIMPRESSO_VIA1) {
    return;
  }
  parcela->SetStatusImpressao(FD_RP_PARC_IMPRESSO_VIA2);
  // The times of the second copy replace those held for the voucher, and Cupom_GetExecStartCCD and
  // Cupom_GetExecEndCCD read them back from the receipt.
  cupom->SetCCDExecStart(dtExecStart);
  cupom->SetCCDExecEnd(dtExecEnd);
}

void FiscalDataController::Cupom_EstornaCCD(int a_nCOO_CCD,
                                            int /*a_nCOO_Estorno*/,
                                            RtcAbsoluteTime a_dtExecStart,
                                            int a_iNrParcelasAusente) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom == nullptr) return;
  int registros = cupom->GetFPQuantidadePagamentosRegistrados();
  // The voucher is known only by its COO, so the payment records are walked in order and each
  // one's instalments in turn. The first instalment carrying that number decides the outcome,
  // whether or not it can be reversed.
  for (int n = 0; n < registros; ++n) {
    const RegistroPagamento* record = cupom->GetRegistroPagamento(n);
    if (record == nullptr) return;
    for (int p = 0; p < record->GetNrParcelas(); ++p) {
      const RP_Parcela* parcela = record->GetParcela(p);
      if (parcela->GetCOO_do_CCD() != static_cast<uint32_t>(a_nCOO_CCD)) {
        continue;
      }
      FD_RP_PARC_STATUS_EMISSAO next;
      // A first reversal and a reversal after re-issue get different states, so the history can be
      // counted later. An instalment in any other state has no standing voucher to reverse, and
      // the call ends without a change.
      if (parcela->GetStatusEmissao() == FD_RP_PARC_EMITIDO) {
        next = FD_RP_PARC_ESTORNADO;
      } else if (parcela->GetStatusEmissao() == FD_RP_PARC_REEMITIDO) {
        next = FD_RP_PARC_REESTORNADO;
      } else {
        return;
      }
      // The reversal is registered through the same receipt operation as an issue, with the print
      // state back at the first copy. The number recorded is the COO of the voucher being
      // reversed, not the reversal's own, which this method leaves unused.
      cupom->RegistraOperacaoCCD(next, FD_RP_PARC_IMPRESSO_VIA1, n, p,
                                 a_nCOO_CCD, a_dtExecStart,
                                 a_iNrParcelasAusente);
      return;
    }
  }
}

void FiscalDataController::Cupom_OpenGerencial(int a_iIndiceGerencial,
                                               int a_iCOO_GNF,
                                               RtcAbsoluteTime a_dtExecStart) {
  // A management report shares the receipt object with the vouchers but goes through its own
  // registration, by report index instead of payment record and instalment.
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom != nullptr) {
    cupom->RegistraOperacaoGNF(a_iIndiceGerencial, a_iCOO_GNF, a_dtExecStart);
  }
}

void FiscalDataController::Cupom_CloseCCD(RtcAbsoluteTime a_dtExecEnd) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom != nullptr) cupom->FechaCCD(a_dtExecEnd);
}

void FiscalDataController::Cupom_ResetCCD_Info() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom != nullptr) cupom->ResetCCD_Info();
}

// ---- The last voucher's record ----

int FiscalDataController::Cupom_InsertCCD_Texto(const char* a_src,
                                                int a_nSize) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  // A result of 0 also stands for "no receipt", here and in the text and line getters below, so
  // callers cannot tell the two apart by the value.
  return cupom == nullptr ? 0 : cupom->InsertCCD_Texto(a_src, a_nSize);
}

int FiscalDataController::Cupom_GetCCD_Texto(char* a_dst, int a_nOffset,
                                             int a_nSize) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr ? 0 : cupom->GetCCD_Texto(a_dst, a_nOffset, a_nSize);
}

int FiscalDataController::Cupom_GetCCD_Linha(char* a_dst, int a_nSize) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr ? 0 : cupom->GetCCD_Linha(a_dst, a_nSize);
}

char* FiscalDataController::Cupom_GetCCD_Buffer(int* size) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  // With no receipt, the null pointer is the only signal: *size is not written, so it must not be
  // read before the pointer has been checked.
  return cupom == nullptr ? nullptr : cupom->GetCCD_Buffer(size);
}

int FiscalDataController::Cupom_GetCCD_LinhaIndex() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr ? 0 : cupom->GetCCD_LinhaIndex();
}

RtcAbsoluteTime FiscalDataController::Cupom_GetExecStartCCD() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  // With no receipt the caller gets a default-constructed time, not an error.
  return cupom == nullptr ? RtcAbsoluteTime() : cupom->GetCCDExecStart();
}

RtcAbsoluteTime FiscalDataController::Cupom_GetExecEndCCD() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr ? RtcAbsoluteTime() : cupom->GetCCDExecEnd();
}

int FiscalDataController::Cupom_GetLastCCD_RP_Index() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr ? 0 : cupom->GetLastCCD_RP_Index();
}

int FiscalDataController::Cupom_GetLastCCD_RP_Parcela() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr ? 0 : cupom->GetLastCCD_RP_Parcela();
}

int FiscalDataController::Cupom_GetLastCCD_NrParcelasAusente() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr ? 0 : cupom->GetLastCCD_NrParcelasAusente();
}

void FiscalDataController::Cupom_SetLastCCD_NrParcelasAusente(int a_bAusente) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom != nullptr) cupom->SetLastCCD_NrParcelasAusente(a_bAusente);
}

FD_RP_PARC_STATUS_EMISSAO FiscalDataController::
    Cupom_CCD_RP_GetParcelaStatusEmissao(int a_nRPIndex, int a_nParcIndex) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  // A missing receipt reads as an instalment never issued, the state from which a first voucher
  // may be issued. The print state getter below answers in the same way with
  // FD_RP_PARC_NAO_IMPRESSO.
  return cupom == nullptr
             ? FD_RP_PARC_NAO_EMITIDO
             : cupom->GetParcelaStatusEmissao(a_nRPIndex, a_nParcIndex);
}

FD_RP_PARC_STATUS_IMPRESSAO FiscalDataController::
    Cupom_CCD_RP_GetParcelaStatusImpressao(int a_nRPIndex, int a_nParcIndex) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr
             ? FD_RP_PARC_NAO_IMPRESSO
             : cupom->GetParcelaStatusImpressao(a_nRPIndex, a_nParcIndex);
}

uint32_t FiscalDataController::Cupom_GetLastCCD_RP_ParcelaCOOdoCCD() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return cupom == nullptr ? 0 : cupom->GetLastCCD_RP_ParcelaCOOdoCCD();
}

// ---- Counts and availability ----

int FiscalDataController::Cupom_GetQtdCCDcancelados() {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom == nullptr) return 0;
  int count = 0;
  int registros = cupom->GetFPQuantidadePagamentosRegistrados();
  for (int n = 0; n < registros; ++n) {
    const RegistroPagamento* record = cupom->GetRegistroPagamento(n);
    if (record == nullptr) break;
    for (int p = 0; p < record->GetNrParcelas(); ++p) {
      FD_RP_PARC_STATUS_EMISSAO state = record->GetParcela(p)->GetStatusEmissao();
      // The count is of reversals, not of instalments. REESTORNADO is reached only by reversing,
      // issuing again and reversing once more, so it adds 2. Instalments in the states ESTORNADO,
      // REESTORNADO and EMITIDO give 1 + 2 + 0 = 3.
      if (state == FD_RP_PARC_ESTORNADO) count += 1;
      if (state == FD_RP_PARC_REESTORNADO) count += 2;
    }
  }
  return count;
}

int FiscalDataController::Cupom_GetQtdCCDfaltantes(int a_nFPIndex) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  // The index is the zero-based position among the receipt's registered payments, not the index of
  // the payment means. One outside the range yields 0, the same answer as a payment with no
  // voucher outstanding.
  if (cupom == nullptr || a_nFPIndex < 0 ||
      a_nFPIndex >= cupom->GetFPQuantidadePagamentosRegistrados()) {
    return 0;
  }
  const RegistroPagamento* record = cupom->GetRegistroPagamento(a_nFPIndex);
  if (record == nullptr) return 0;
  int count = 0;
  for (int p = 0; p < record->GetNrParcelas(); ++p) {
    FD_RP_PARC_STATUS_EMISSAO state = record->GetParcela(p)->GetStatusEmissao();
    // An instalment counts as missing while no voucher stands for it, be it never issued or
    // reversed. Of three instalments with one EMITIDO, one ESTORNADO and one NAO_EMITIDO, two are
    // missing.
    if (state == FD_RP_PARC_NAO_EMITIDO || state == FD_RP_PARC_ESTORNADO ||
        state == FD_RP_PARC_REESTORNADO) {
      ++count;
    }
  }
  return count;
}

BOOL FiscalDataController::Cupom_CheckCCDDisponivel(
    FD_RP_PARC_STATUS_EMISSAO a_TipoEmissao,
    FD_RP_PARC_STATUS_IMPRESSAO a_TipoImpressao, int a_iSequenciaPagto,
    int a_iIndiceMeioPagamento, int a_iQtdParcelas, int a_iNrParcela) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  BaseFormasPagamento* table = m_FiscalDataModel->GetBaseFormasPagamento();
  if (cupom == nullptr || table == nullptr) return 0;
  const FormaPagamento* fp = table->GetFP(a_iIndiceMeioPagamento);
  // Only payment means marked as linked, GetVinculado() equal to 1, can have vouchers.
  // Cupom_CancelaCupom uses the same mark to take instalments out of COUNTER_NCN.
  if (fp == nullptr || fp->GetVinculado() != 1) return 0;
  // The sign is tested before the cast, since a negative sequence would turn into a huge unsigned
  // index. The payment at that position must also have been made with the means the caller names.
  if (a_iSequenciaPagto < 0 ||
      cupom->GetRPIndiceFP(static_cast<unsigned>(a_iSequenciaPagto)) !=
          a_iIndiceMeioPagamento) {
    return 0;
  }
  int parcelas = cupom->GetNumParcelas(a_iSequenciaPagto);
  // The caller's number of instalments must equal the registered one, so a request built for
  // another split is refused, as is a payment without instalments.
  if (parcelas == 0 || a_iQtdParcelas != parcelas) return 0;
  const RP_Parcela* parcela = cupom->GetParcela(a_iSequenciaPagto, a_iNrParcela);
  if (parcela == nullptr) return 0;
  // The issue state and the print state are judged separately, and both must allow the request.
  // This method only answers; the states change later, when the voucher is opened, reversed or
  // printed.
  if (!IssueTransitionAllowed(parcela->GetStatusEmissao(), a_TipoEmissao)) {
    return 0;
  }
  if (!PrintTransitionAllowed(parcela->GetStatusImpressao(), a_TipoImpressao)) {
    return 0;
  }
  return 1;
}

BOOL FiscalDataController::Cupom_CheckEstornoCCDDisponivel(
    int a_nCOO_do_CCD, int* a_nSeqPag, int* a_nIndiceParcela) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom == nullptr) return 0;
  int registros = cupom->GetFPQuantidadePagamentosRegistrados();
  for (int n = 0; n < registros; ++n) {
    const RegistroPagamento* record = cupom->GetRegistroPagamento(n);
    if (record == nullptr) break;
    for (int p = 0; p < record->GetNrParcelas(); ++p) {
      const RP_Parcela* parcela = record->GetParcela(p);
      // Instalments with the right COO but no standing voucher are passed over and the search goes
      // on. The positions handed back count from 1, unlike the zero-based indexes used inside:
      // record 0, instalment 1 is reported as 1 and 2. Both pointers are written without a null
      // test, and only when the result is 1.
      if (parcela->GetCOO_do_CCD() == static_cast<uint32_t>(a_nCOO_do_CCD) &&
          IsIssued(parcela->GetStatusEmissao())) {
        *a_nSeqPag = n + 1;
        *a_nIndiceParcela = p + 1;
        return 1;
      }
    }
  }
  return 0;
}

// ---- Open documents ----

BOOL FiscalDataController::Suporte_ExisteDocumentoAberto(
    EErrorType* a_eError) {
  EErrorType error;
  CURRENT_CUPOM_STATUS status = View()->GetCupom()->GetStatus();
  // This range test relies on the enum placing every open state between ABERTO_SEM_ITENS and PAGO.
  // An open receipt is reported ahead of the flags, which are then tried in turn, so only one
  // document is ever reported.
  if (status >= CUPOM_STATUS_ABERTO_SEM_ITENS && status <= CUPOM_STATUS_PAGO) {
    error = View()->GetCupom()->GetTipoCupom() == CUPOM_FISCAL
                ? ERR_CF_CF_ABERTO
                : ERR_CF_CNF_ABERTO;
  } else if (View()->GetFlag(FLAG_COMP_CRED_DEB_ABERTO)) {
    error = ERR_CF_CDC_ABERTO;
  } else if (View()->GetFlag(FLAG_EST_CCD_ABERTO)) {
    error = ERR_CF_EST_CDC_ABERTO;
  } else if (View()->GetFlag(FLAG_RG_ABERTO)) {
    error = ERR_CF_GERENCIAL_ABERTO;
  } else {
    return 0;
  }
  // The caller may pass null when only the yes or no matters. With nothing open the target is left
  // unwritten. The code is a generic one, which the Suporte_Especializa methods below turn into
  // the error of the command concerned.
  if (a_eError != nullptr) *a_eError = error;
  return 1;
}

EErrorType FiscalDataController::Suporte_Especializa_CAT_Error_CF(
    EErrorType a_eError) {
  return Specialise(a_eError, kErrorsCF);
}

EErrorType FiscalDataController::Suporte_Especializa_CAT_Error_CNF(
    EErrorType a_eError) {
  // For a command on a non-fiscal receipt, the generic code for an open voucher becomes
  // ERR_CNF_CDC_ABERTO, for instance.
  return Specialise(a_eError, kErrorsCNF);
}

EErrorType FiscalDataController::Suporte_Especializa_CAT_Error_RGCCD(
    EErrorType a_eError) {
  return Specialise(a_eError, kErrorsRGCCD);
}

// ---- The two-minute watch ----

int FiscalDataController::TimeManagerCcdRg_MarkTimeStamp(
    RtcAbsoluteTime a_dtExecStart) {
  // The watch keeps its start as a signed 32-bit number of seconds, so the time is narrowed here;
  // the two remaining-time methods read it back as unsigned.
  return m_FiscalDataModel->GetTimeManagerCcdRg()->markTimeStamp(
      static_cast<int32_t>(a_dtExecStart.Seconds()));
}

void FiscalDataController::TimeManagerCcdRg_StopCheck() {
  m_FiscalDataModel->GetTimeManagerCcdRg()->stopCheck();
}

int FiscalDataController::TimeManagerCcdRg_CheckRgCcdAndCloseForced() {
  return View()->GetTimeManagerCcdRg()->checkTimeForCancelCcdRg();
}

unsigned long FiscalDataController::TimeManagerCcdRg_GetRemainingSeconds() {
  const int32_t watch = m_FiscalDataModel->GetTimeManagerCcdRg()->getStartTime();
  // The stopped test has to see the signed value as stored, before it is reinterpreted as an
  // unsigned time.
  if (!TimeManagerCcdRg::IsRunning(watch)) return 0;  // stopped
  const uint32_t start = static_cast<uint32_t>(watch);
  // Signed 64-bit arithmetic lets an expired watch come out negative instead of wrapping to a huge
  // value. With start 1000 and now 1050, 1000 + 120 - 1050 leaves 70 s; with now 1200 the result
  // is -80, returned as 0.
  int64_t left = static_cast<int64_t>(start) + kWatchSeconds -
                 static_cast<int64_t>(TimeManagerCcdRg::currentTimeSeconds());
  return left > 0 ? static_cast<unsigned long>(left) : 0;
}

long FiscalDataController::TimeManagerCcdRg_GetRemainingTime() {
  const int32_t watch = m_FiscalDataModel->GetTimeManagerCcdRg()->getStartTime();
  if (!TimeManagerCcdRg::IsRunning(watch)) return 0;  // stopped
  const uint32_t start = static_cast<uint32_t>(watch);
  // Milliseconds in wrapping 32-bit arithmetic, as the watch counts them.
  uint32_t end = start * 1000u +
                 static_cast<uint32_t>(TimeManagerCcdRg::maxTimeOpenedMillis);
  // Reading the wrapped difference as signed gives the right distance even when the end lies past
  // the 32-bit turnover. With end 500 and now 4,294,967,000, the subtraction yields 796 ms. A
  // plain comparison of end and now would take this watch for expired.
  int32_t left =
      static_cast<int32_t>(end - TimeManagerCcdRg::currentTimeMillis());
  return left > 0 ? static_cast<long>(left) : 0;
}
