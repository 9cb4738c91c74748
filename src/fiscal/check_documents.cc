// Pre-execution checks of the non-fiscal documents: the non-fiscal voucher
// (CNF) with its items, closing and payment reversals, the withdrawal and
// change fund, the credit/debit voucher (CCD) with its reversal, second
// copy and reprint, the management report, its lines (with the QR-code
// command they may embed) and its closing, and the application message.
// Each class's check is its table of rules, in order.
#include <stdint.h>

#include "commands/fiscal_commands.h"
#include "fiscal/check_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "modes/mode_record.h"

namespace {

// ---- Non-fiscal vouchers ----

// 'S' or 'E' (or neither) for the non-fiscal totalizer at a 0-based index.
char EntryOrExit(FiscalDataController* fdc, int totalizer) {
  // The index goes to the controller unchanged, so callers holding a command's 1-based totalizer
  // number must subtract 1 first.
  return fdc->Totalizador_GetEntradaSaidaTotNF(BC_IND_NAO_FISCAL, totalizer);
}
// One item is enough to know the direction of the whole voucher, because VoucherTakesTheItem
// refuses an item whose direction differs from the first. The voucher must already have an item.
char FirstItemEntryOrExit(FiscalDataController* fdc) {
  return EntryOrExit(fdc, fdc->Cupom_GetItemBaseImpostoIndex(0));
}

// First in its table, ahead of the day's gate: a zero value is reported as ERR_PAR_INVALIDO even
// on a day that would refuse the sale anyway.
bool ItemValueAboveZero(CmdVendeItemNF& item, FiscalCheckContext& check) {
  return item.m_Valor > BigInt() || check.Refuse(ERR_PAR_INVALIDO);
}

// Items of one voucher are all entries or all exits.
bool VoucherTakesTheItem(CmdVendeItemNF& item, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  CURRENT_CUPOM_STATUS status = fdc->Cupom_GetStatusCupomAtual();
  // With no item registered there is no direction to compare, so this must return before item 0 is
  // read.
  if (status == CUPOM_STATUS_ABERTO_SEM_ITENS) return true;
  if (status == CUPOM_STATUS_ABERTO_COM_ITENS) {
    // For example, if item 0 is 'S' and the command names totalizer 3, index 2 is looked up; an
    // 'E' there refuses the item.
    return EntryOrExit(fdc, item.m_iIndiceTotalizadorNF - 1) == FirstItemEntryOrExit(fdc) ||
           check.Refuse(ERR_CNF_ENTRADA_SAIDA);
  }
  // The two open statuses are handled above, so what reaches this call is refused in every case.
  return RefuseItemInReceiptState(check, status, ERR_UNKNOWN);
}

// Runs last in its table, so a totalizer whose direction does not fit the voucher is reported as
// ERR_CNF_ENTRADA_SAIDA before its programming is looked at.
bool VoucherTotalizerProgrammed(CmdVendeItemNF& item, FiscalCheckContext& check) {
  return check.fdc->Totalizador_GetTotNFProgramado(BC_IND_NAO_FISCAL,
                                                   item.m_iIndiceTotalizadorNF - 1) != 0 ||
         check.Refuse(ERR_TOT_NAO_PROGRAMADO);
}

// A paid voucher closes; a voucher of exits needs no payment.
bool VoucherMayClose(CmdFechaCupomNF&, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  // The first item's direction is read only when the voucher is not paid; 'S' then lets it close
  // without payment.
  return fdc->Cupom_GetStatusCupomAtual() == CUPOM_STATUS_PAGO ||
         FirstItemEntryOrExit(fdc) == 'S' || check.Refuse(ERR_CNF_NAO_PAGO);
}

// Accepts 1 to 99 instalments and a new payment means that is programmed and differs from the
// reversed one. These tests come before ReversalAccepted, so the controller is asked only about
// parameters that passed them.
bool ReversalParameters(CmdEstornaMeioPagamento& reversal, FiscalCheckContext& check) {
  bool valid = reversal.m_Valor > Financial() && reversal.m_iNrParcelasEfetivado > 0 &&
               reversal.m_iNrParcelasEfetivado < 100 &&
               check.fdc->BaseFormasPagamento_GetMeioPagamentoProgramado(
                   reversal.m_iIndiceMeioEfetivado - 1) != 0 &&
               reversal.m_iIndiceMeioEstornado != reversal.m_iIndiceMeioEfetivado;
  return valid || check.Refuse(ERR_PAR_INVALIDO);
}

bool ReversalAccepted(CmdEstornaMeioPagamento& reversal, FiscalCheckContext& check) {
  // The controller judges the reversal against the receipt's payments; both means go in as 0-based
  // indexes. Each answer other than OK gives the same error, and only an already issued CCD adds a
  // detail.
  switch (check.fdc->Cupom_CheckEstornoDePagamento(reversal.m_iIndiceMeioEstornado - 1,
                                                   reversal.m_iIndiceMeioEfetivado - 1,
                                                   reversal.m_Valor)) {
    case FD_CODIGO_RESPOSTA_OK:
      return true;
    case FD_CODIGO_RESPOSTA_ESTORNO_CCD_JA_EMITIDO:
      return check.Refuse(ERR_ESTORNO_NAO_PERMITIDO, ERR_CCD_JA_EMITIDO);
    default:
      return check.Refuse(ERR_ESTORNO_NAO_PERMITIDO);
  }
}

// Placed after the gate and the probe, so a day or document refusal is reported ahead of a zero
// amount.
bool AmountAboveZero(CmdSangria& operation, FiscalCheckContext& check) {
  return operation.m_Valor > BigInt() || check.Refuse(ERR_PAR_INVALIDO);
}

// ---- Credit/debit vouchers ----

// The last document was a fiscal receipt or voucher that allows a CCD.
bool LastReceiptClosedAllowingVouchers(CmdAbreCCD&, FiscalCheckContext& check) {
  // Both conditions are needed: a closed receipt without the flag is refused with the same error
  // as a receipt in another status.
  return (check.fdc->Cupom_GetStatusCupomAtual() == CUPOM_STATUS_FECHADO &&
          check.fdc->GetFlag(FLAG_PERMITE_CCD) != 0) ||
         check.Refuse(ERR_GER_DOC_ANTERIOR_DIF_CF_CNF);
}

// A template so that the second copy and the reprint share it. Unlike the rule for opening a CCD,
// it looks at the flag alone and not at the receipt's status.
template <class Cmd>
bool VouchersAllowed(Cmd&, FiscalCheckContext& check) {
  return check.fdc->GetFlag(FLAG_PERMITE_CCD) != 0 || check.Refuse(ERR_GER_DOC_ANTERIOR_DIF_CF_CNF);
}

// Payment sequence 0 stands for the first payment.
bool PaymentAndInstalmentNumbers(CmdAbreCCD& open, FiscalCheckContext& check) {
  // Negative numbers are refused first, because the later rules subtract 1 to form indexes.
  if (open.m_iSequenciaPagto < 0 || open.m_iNrParcela < 0) return check.Refuse(ERR_PAR_INVALIDO);
  // Writes into the command itself, so the value 1 remains after the check. InstalmentNotIssued
  // and VoucherAvailable depend on it: they use the sequence minus 1, and an unchanged 0 would
  // become index -1.
  if (open.m_iSequenciaPagto == 0) open.m_iSequenciaPagto = 1;
  return true;
}

// Instalments 0 and 1 both give index 0, and 3 gives index 2. The command's own field keeps its 0,
// so index users must go through here.
int InstalmentIndex(const CmdAbreCCD& open) {
  return open.m_iNrParcela == 0 ? 0 : open.m_iNrParcela - 1;
}

// The emission a new voucher makes of its instalment: a first emission,
// or a new one after a reversal; false for an instalment in any other
// state.
bool WantedEmission(FD_RP_PARC_STATUS_EMISSAO now, FD_RP_PARC_STATUS_EMISSAO* wanted) {
  // wanted is written only when the answer is true; a caller that ignores the answer must
  // initialise it.
  if (now == FD_RP_PARC_NAO_EMITIDO) {
    *wanted = FD_RP_PARC_EMITIDO;
  } else if (now == FD_RP_PARC_ESTORNADO) {
    *wanted = FD_RP_PARC_REEMITIDO;
  } else {
    return false;
  }
  return true;
}

bool InstalmentNotIssued(CmdAbreCCD& open, FiscalCheckContext& check) {
  FD_RP_PARC_STATUS_EMISSAO now = check.fdc->Cupom_CCD_RP_GetParcelaStatusEmissao(
      open.m_iSequenciaPagto - 1, InstalmentIndex(open));
  FD_RP_PARC_STATUS_EMISSAO wanted;
  // An issued instalment is tested first to get its own error; without this line WantedEmission
  // would turn it into ERR_PAR_INVALIDO, as it does for a reissued one.
  if (now == FD_RP_PARC_EMITIDO) return check.Refuse(ERR_GER_CCD_IMPRESSO);
  return WantedEmission(now, &wanted) || check.Refuse(ERR_PAR_INVALIDO);
}

bool VoucherAvailable(CmdAbreCCD& open, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  const int instalment = InstalmentIndex(open);
  FD_RP_PARC_STATUS_EMISSAO wanted = FD_RP_PARC_EMITIDO;
  // The answer can be ignored because InstalmentNotIssued, earlier in the table, has refused the
  // states that give false. The initial value above keeps wanted defined regardless.
  WantedEmission(fdc->Cupom_CCD_RP_GetParcelaStatusEmissao(open.m_iSequenciaPagto - 1, instalment),
                 &wanted);
  // Asks for the first print of the wanted emission. Payment 2, instalment 3 is looked up as
  // indexes 1 and 2, while m_iQtdParcelas is a count and goes in without the subtraction.
  return fdc->Cupom_CheckCCDDisponivel(wanted, FD_RP_PARC_IMPRESSO_VIA1,
                                       open.m_iSequenciaPagto - 1,
                                       open.m_iIndiceMeioPagamento - 1, open.m_iQtdParcelas,
                                       instalment) != 0 ||
         check.Refuse(ERR_GER_NAO_EXISTE_CCD);
}

// The shared ConsumerCpfCnpj reads m_cCPF; this command keeps the identification in
// m_cCPFConsumidor and so needs its own rule.
bool VoucherConsumerCpfCnpj(CmdAbreCCD& open, FiscalCheckContext& check) {
  return check.CpfCnpj(open.m_cCPFConsumidor);
}

// The voucher of COO m_iCOO was issued for an instalment of the receipt;
// its payment and instalment numbers go to the command.
bool VoucherToReverse(CmdAbreEstornoCCD& reversal, FiscalCheckContext& check) {
  // The controller receives pointers to the payment and instalment fields, so this rule changes
  // the command beyond its error fields.
  return check.fdc->Cupom_CheckEstornoCCDDisponivel(reversal.m_iCOO, &reversal.m_iPagamento,
                                                    &reversal.m_iParcela) != 0 ||
         check.Refuse(ERR_GER_NAO_EXISTE_CCD);
}

// The print of the last voucher's instalment that a copy makes, given the
// print it has had.
bool SecondCopyPrint(FD_RP_PARC_STATUS_IMPRESSAO now, FD_RP_PARC_STATUS_IMPRESSAO* wanted) {
  *wanted = FD_RP_PARC_IMPRESSO_VIA2;
  // A second copy may follow the first print or its reprint, but not an earlier second copy.
  // wanted is set before this test, whatever the answer.
  return now == FD_RP_PARC_IMPRESSO_VIA1 || now == FD_RP_PARC_REIMPRESSO_VIA1;
}
// Only an original print can be reprinted: a first print leads to its reprint state and a second
// copy to its own. A state that is already a reprint gives false and leaves wanted unwritten.
bool ReprintPrint(FD_RP_PARC_STATUS_IMPRESSAO now, FD_RP_PARC_STATUS_IMPRESSAO* wanted) {
  if (now == FD_RP_PARC_IMPRESSO_VIA1) {
    *wanted = FD_RP_PARC_REIMPRESSO_VIA1;
  } else if (now == FD_RP_PARC_IMPRESSO_VIA2) {
    *wanted = FD_RP_PARC_REIMPRESSO_VIA2;
  } else {
    return false;
  }
  return true;
}

FD_RP_PARC_STATUS_IMPRESSAO LastVoucherPrint(FiscalDataController* fdc) {
  // Passes -1 for payment and instalment, where InstalmentNotIssued passes real indexes.
  // CopyAvailable reads the emission state with the same pair, so both look at the same voucher.
  return fdc->Cupom_CCD_RP_GetParcelaStatusImpressao(-1, -1);
}

// The last voucher's record and instalment still offer the copy.
bool CopyAvailable(FiscalDataController* fdc, FD_RP_PARC_STATUS_IMPRESSAO wanted) {
  // The emission state is passed as it stands, since a copy changes only the print state. Record,
  // payment means and instalment come from the controller itself and need no shift from 1-based
  // numbers.
  const int record = fdc->Cupom_GetLastCCD_RP_Index();
  return fdc->Cupom_CheckCCDDisponivel(fdc->Cupom_CCD_RP_GetParcelaStatusEmissao(-1, -1), wanted,
                                       record, fdc->Cupom_GetRPIndiceFP(record),
                                       fdc->Cupom_GetNrParcelasRP(record),
                                       fdc->Cupom_GetLastCCD_RP_Parcela()) != 0;
}

// Only the answer matters here; SecondCopyAvailable works out the wanted print again, as rules
// share nothing but the command and the context.
bool SecondCopyAllowed(CmdImprimeSegundaViaCCD&, FiscalCheckContext& check) {
  FD_RP_PARC_STATUS_IMPRESSAO wanted;
  return SecondCopyPrint(LastVoucherPrint(check.fdc), &wanted) || check.Refuse(ERR_PAR_INVALIDO);
}
bool SecondCopyAvailable(CmdImprimeSegundaViaCCD&, FiscalCheckContext& check) {
  FD_RP_PARC_STATUS_IMPRESSAO wanted;
  // Ignoring the answer is harmless because SecondCopyPrint writes wanted in every case.
  SecondCopyPrint(LastVoucherPrint(check.fdc), &wanted);
  return CopyAvailable(check.fdc, wanted) || check.Refuse(ERR_GER_NAO_EXISTE_CCD);
}
// A state with no further reprint is refused here with ERR_GER_CCD_REIMPRESSO, before
// ReprintAvailable asks whether the voucher is still on offer.
bool ReprintAllowed(CmdReimprimeCCD&, FiscalCheckContext& check) {
  FD_RP_PARC_STATUS_IMPRESSAO wanted;
  return ReprintPrint(LastVoucherPrint(check.fdc), &wanted) ||
         check.Refuse(ERR_GER_CCD_REIMPRESSO);
}
bool ReprintAvailable(CmdReimprimeCCD&, FiscalCheckContext& check) {
  // Needs an initial value, unlike the second copy's rule, because ReprintPrint leaves wanted
  // alone when it answers false.
  FD_RP_PARC_STATUS_IMPRESSAO wanted = FD_RP_PARC_REIMPRESSO_VIA1;
  ReprintPrint(LastVoucherPrint(check.fdc), &wanted);
  return CopyAvailable(check.fdc, wanted) || check.Refuse(ERR_GER_NAO_EXISTE_CCD);
}

// ---- Management reports ----

// During a logical intervention only report 1 may be opened.
bool ReportAllowedInThisMode(CmdAbreGerencial& open, FiscalCheckContext& check) {
  // The mode is tested as a bit, so other bits set along with MODE_MIL do not matter. The report
  // number is compared in its 1-based form.
  return (GetFiscalMode() & MODE_MIL) == 0 || open.m_iIndiceGerencial == 1 ||
         check.Refuse(ERR_CON_FORA_INTERVENCAO);
}

bool ReportTypeProgrammed(CmdAbreGerencial& open, FiscalCheckContext& check) {
  return check.fdc->BaseRelGerencial_GetTipoRGProgramado(open.m_iIndiceGerencial - 1) != 0 ||
         check.Refuse(ERR_GER_NAO_EXISTE_CCD);
}

// One of the two flags is enough. The reversal voucher's flag is not among them, though
// DocumentToClose does accept it.
bool ReportOrVoucherOpen(CmdImprimeCCDGerencial&, FiscalCheckContext& check) {
  return check.fdc->GetFlag(FLAG_RG_ABERTO) != 0 ||
         check.fdc->GetFlag(FLAG_COMP_CRED_DEB_ABERTO) != 0 || check.Refuse(ERR_GER_CCD_FECHADO);
}

bool LineTextAcceptable(CmdImprimeCCDGerencial& line, FiscalCheckContext& check) {
  int size = line.m_iTamanhoTexto;
  // The length comes from the command, so it is cut to the buffer's size to keep the parser inside
  // m_cTexto.
  if (size > static_cast<int>(sizeof(line.m_cTexto))) size = sizeof(line.m_cTexto);
  // Ordinary text gives 0 and passes; only a malformed QR-code command gives a nonzero answer.
  return CmdImprimeCCDGerencial::CheckQrCodeString(line.m_cTexto, size) == 0 ||
         check.Refuse(ERR_GER_CMD_INVALIDO_NO_CCD);
}

// Its table uses the gate that lets status 4 through, so an open report or voucher can still be
// closed on a day when StandardGate would refuse.
bool DocumentToClose(CmdFechaCCDGerencial&, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  return fdc->GetFlag(FLAG_RG_ABERTO) != 0 || fdc->GetFlag(FLAG_EST_CCD_ABERTO) != 0 ||
         fdc->GetFlag(FLAG_COMP_CRED_DEB_ABERTO) != 0 || check.Refuse(ERR_GER_CCD_FECHADO);
}

// The print language's QR-code command: GS 'k' 'Q', then the option bytes
// and the 16-bit data length at 3 to 8, then the data.
constexpr unsigned char kQrCodePrefix[3] = {0x1D, 0x6B, 0x51};
// Three prefix bytes, four option bytes (3 to 6) and two length bytes (7 and 8) put the first data
// byte at 9.
constexpr int kQrCodeDataStart = 9;
// Data capacities by encoding (numeric, alphanumeric, byte, kanji).
constexpr int kQrCapacity[4] = {7089, 4296, 2953, 1817};
constexpr int kMicroQrCapacity[4] = {35, 35, 35, 35};

}  // namespace

// Answers 0 for text that does not begin with the QR-code prefix and for a well-formed command,
// and -22 for a null text or a malformed command.
int CmdImprimeCCDGerencial::CheckQrCodeString(const unsigned char* a_Texto, int a_Size) {
  if (a_Texto == nullptr) return -22;
  // The size is tested first so that the three prefix bytes are read only when present.
  if (a_Size < 3 || a_Texto[0] != kQrCodePrefix[0] || a_Texto[1] != kQrCodePrefix[1] ||
      a_Texto[2] != kQrCodePrefix[2]) {
    return 0;
  }
  // The prefix matched, so the whole header must be there before bytes 3 to 8 are read.
  if (a_Size < kQrCodeDataStart) return -22;
  // The low byte comes first: 0x2C then 0x01 means 44 + 256 = 300 data bytes.
  const int length = a_Texto[7] | (a_Texto[8] << 8);
  const int level = static_cast<signed char>(a_Texto[3]);
  const int size = static_cast<signed char>(a_Texto[5]);
  const int encoding = static_cast<signed char>(a_Texto[6]);
  // The encoding indexes the capacity table below, so it is bounded on both sides; a byte of 0xFF
  // reads as -1 and is refused.
  if (level > 3 || size > 39 || encoding < 0 || encoding > 3) return -22;
  // Bit 0 of byte 4 selects the table; the other bits are ignored.
  const int* capacity = (a_Texto[4] & 1) != 0 ? kMicroQrCapacity : kQrCapacity;
  // The length must fit both the symbol and the text received: in a 20-byte text at most 11 data
  // bytes can follow the header. This also keeps the digit loop below inside the text.
  if (length > capacity[encoding] || length > a_Size - kQrCodeDataStart) return -22;
  // Only the numeric encoding has its characters checked; the other three are limited by length
  // alone.
  if (encoding == 0) {
    for (int i = 0; i < length; ++i) {
      const unsigned char c = a_Texto[kQrCodeDataStart + i];
      if (c < '0' || c > '9') return -22;
    }
  }
  return 0;
}

// In these tables the order decides which error is reported. The day's gate precedes the document
// rules, so a pending Z reduction is reported before an open document, and rules that prepare
// values stand before the rules that use them.
FISCAL_CHECK_RULES(CmdAbreCNF,
                   StandardGate,
                   NoDocumentOpen<kProbeAsVoucher>,
                   ConsumerCpfCnpj)

FISCAL_CHECK_RULES(CmdVendeItemNF,
                   ItemValueAboveZero,
                   StandardGate,
                   OpenDocumentIs<kOpenVoucher, kDetailWhenNone>,
                   VoucherTakesTheItem,
                   RoomForAnItem,
                   VoucherTotalizerProgrammed)

FISCAL_CHECK_RULES(CmdFechaCupomNF,
                   StandardGate,
                   OpenDocumentIs<kOpenVoucher, kDetailWhenNone>,
                   VoucherMayClose)

FISCAL_CHECK_RULES(CmdEstornaMeioPagamento,
                   StandardGate,
                   NoDocumentOpen<kProbeAsIs>,
                   ReversalParameters,
                   ReversalAccepted)

FISCAL_CHECK_RULES(CmdSangria,
                   StandardGate,
                   NoDocumentOpen<kProbeAsVoucher>,
                   AmountAboveZero)

FISCAL_CHECK_RULES(CmdAbreCCD,
                   StandardGate,
                   NoDocumentOpen<kProbeAsReportOrCcd>,
                   LastReceiptClosedAllowingVouchers,
                   PaymentAndInstalmentNumbers,
                   InstalmentNotIssued,
                   VoucherAvailable,
                   VoucherConsumerCpfCnpj)

FISCAL_CHECK_RULES(CmdAbreEstornoCCD,
                   Gate<kGateMovementStarted>,
                   NoDocumentOpen<kProbeAsReportOrCcd>,
                   VoucherToReverse,
                   ConsumerCpfCnpj)

FISCAL_CHECK_RULES(CmdImprimeSegundaViaCCD,
                   Gate<kGateCcdCopy>,
                   NoDocumentOpen<kProbeAsReportOrCcd>,
                   VouchersAllowed,
                   SecondCopyAllowed,
                   SecondCopyAvailable)

FISCAL_CHECK_RULES(CmdReimprimeCCD,
                   Gate<kGateCcdCopy>,
                   NoDocumentOpen<kProbeAsReportOrCcd>,
                   VouchersAllowed,
                   ReprintAllowed,
                   ReprintAvailable)

FISCAL_CHECK_RULES(CmdAbreGerencial,
                   StandardGate,
                   NoDocumentOpen<kProbeAsReportOrCcd>,
                   ReportAllowedInThisMode,
                   ReportTypeProgrammed)

FISCAL_CHECK_RULES(CmdImprimeCCDGerencial,
                   StandardGate,
                   ReportOrVoucherOpen,
                   LineTextAcceptable)

FISCAL_CHECK_RULES(CmdFechaCCDGerencial,
                   Gate<kGateBlockedDayAllowed>,
                   DocumentToClose)

FISCAL_CHECK_RULES(CmdMsgIdAplicativo,
                   StandardGate,
                   NoDocumentOpen<kProbeAsIs>)
