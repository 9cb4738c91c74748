// The business-day gate and its variants, the open-document probe, the
// CPF/CNPJ rule and the field helpers of the pre-execution checks.
#include "fiscal/check_common.h"

#include <stdio.h>
#include <string.h>

#include "foundation/util.h"

namespace {

// The cells read action, error, sets_detail, detail. PassGate uses the two error fields for
// kRefuse only, so what the other actions hold there has no effect.
constexpr GateCell kGo{GateCell::kGoOn, ERR_NO_ERROR, false, ERR_NO_ERROR};
constexpr GateCell kAsIs{GateCell::kGoOnAsIs, ERR_NO_ERROR, false, ERR_NO_ERROR};
constexpr GateCell kBad{GateCell::kInvalid, ERR_UNKNOWN, false, ERR_NO_ERROR};
constexpr GateCell kZ{GateCell::kRefuse, ERR_RZ, false, ERR_NO_ERROR};
// The error is ERR_RZ, as in kZ and kZWaiting; where the table uses these cells, the detail alone
// tells the operator's side which status refused.
constexpr GateCell kZBlocked{GateCell::kRefuse, ERR_RZ, true, ERR_Z_BLOCKED};
constexpr GateCell kZWaiting{GateCell::kRefuse, ERR_RZ, true, ERR_WAITING_Z};
constexpr GateCell kNoCcd{GateCell::kRefuse, ERR_GER_NAO_EXISTE_CCD, false, ERR_NO_ERROR};
constexpr GateCell kTotals{GateCell::kRefuse, ERR_TOT_VACUM, false, ERR_NO_ERROR};

}  // namespace

// A status above 6 is treated as status 0 wherever status 0 refuses; the
// clearing variant, which lets status 0 through, refuses it as any other
// status it does not name.
const GateCell kBusinessDayGateTable[kGateVariants][kGateColumns] = {
    //   0       1          2       3      4          5     6      >6
    {kBad, kZBlocked, kGo, kGo, kZWaiting, kZ, kZ, kBad},          // standard
    {kBad, kZBlocked, kZ, kGo, kZWaiting, kZ, kZ, kBad},           // movement started
    {kBad, kZBlocked, kNoCcd, kGo, kZWaiting, kZ, kZ, kBad},       // CCD copy
    {kBad, kZBlocked, kGo, kGo, kGo, kZ, kZ, kBad},                // blocked day allowed
    {kBad, kGo, kGo, kGo, kGo, kZ, kZ, kBad},                      // readings
    {kBad, kGo, kGo, kGo, kGo, kZ, kAsIs, kBad},                   // cancel in emission
    {kBad, kZ, kZ, kZ, kZ, kGo, kGo, kBad},                        // RTD
    {kGo, kTotals, kGo, kTotals, kTotals, kGo, kTotals, kTotals},  // clearing
};

void FiscalCheckContext::LogicalError(const char* suffix) const {
  // A class name and suffix longer than 159 characters together are cut, not overrun.
  char text[160];
  snprintf(text, sizeof(text), "%s%s", class_name_, suffix);
  FiscalDataController::FiscalDataControlerLogicalError(text);
}

bool FiscalCheckContext::PassGate(BusinessDayGate variant) {
  const int status = static_cast<int>(fdc->Jornada_GetStatus());
  // Maps the status to a table column: 3 stays 3, while 7, 12 or a negative value all land in
  // column 7, so the lookup cannot leave the row.
  const int column = status >= 0 && status < kGateColumns - 1 ? status : kGateColumns - 1;
  const GateCell& cell = kBusinessDayGateTable[variant][column];
  switch (cell.action) {
    case GateCell::kGoOn:
      return GoOn();
    case GateCell::kGoOnAsIs:
      // The error field keeps its earlier value until a later rule refuses or RunCheckRules sets
      // ERR_NO_ERROR after the last rule.
      return true;
    case GateCell::kRefuse:
      // Without sets_detail the detail field is not written, so whatever it held before the check
      // stays there.
      return cell.sets_detail ? Refuse(cell.error, cell.detail) : Refuse(cell.error);
    case GateCell::kInvalid:
      break;
  }
  // Reached only through the break of a kInvalid cell; the refusal uses ERR_UNKNOWN directly, not
  // the cell's error.
  LogicalError("::FiscalCheck JORNADA_STATUS_INVALIDO");
  return Refuse(ERR_UNKNOWN);
}

bool FiscalCheckContext::NoDocumentOpen(ProbeTranslation translation) {
  EErrorType open = ERR_NO_ERROR;
  if (!fdc->Suporte_ExisteDocumentoAberto(&open)) return true;
  if (translation == kProbeAsVoucher) {
    // The probe's code is replaced before it is written to the command; kProbeAsIs matches neither
    // branch and keeps it.
    open = FiscalDataController::Suporte_Especializa_CAT_Error_CNF(open);
  } else if (translation == kProbeAsReportOrCcd) {
    open = FiscalDataController::Suporte_Especializa_CAT_Error_RGCCD(open);
  }
  return Refuse(open);
}

bool FiscalCheckContext::OpenDocumentIs(OpenDocumentKinds kinds, bool detail_when_none) {
  EErrorType open = ERR_NO_ERROR;
  if (!fdc->Suporte_ExisteDocumentoAberto(&open)) {
    return detail_when_none ? Refuse(ERR_CF_ECF_EM_REPOUSO, ERR_REPOUSO_CUPOM_FECHADO)
                            : Refuse(ERR_CF_ECF_EM_REPOUSO);
  }
  // The kinds are bits: kOpenReceiptOrVoucher is 3 and matches both tests. With kOpenFiscalReceipt
  // an open voucher gives 1 & 2 = 0 and is refused below with its own code.
  if ((open == ERR_CF_CF_ABERTO && (kinds & kOpenFiscalReceipt) != 0) ||
      (open == ERR_CF_CNF_ABERTO && (kinds & kOpenVoucher) != 0)) {
    return GoOn();
  }
  return Refuse(open);
}

bool FiscalCheckContext::CpfCnpj(const char* field, size_t size) {
  char text[32];
  size_t length = FieldLength(field, size);
  // At most 31 characters fit with the terminator, so a longer text is refused before the copy.
  if (length >= sizeof(text)) return Refuse(ERR_CPF_CNPJ_INVALIDO);
  memcpy(text, field, length);
  text[length] = '\0';
  // The empty text must be accepted here because the identification is optional.
  if (Util::IsEmpty(text) || Util::ValidateCnpj(text) || Util::ValidateCpf(text)) return true;
  return Refuse(ERR_CPF_CNPJ_INVALIDO);
}

// Answers false on every path, so a caller must first handle the statuses in which an item is
// accepted.
bool RefuseItemInReceiptState(FiscalCheckContext& check, CURRENT_CUPOM_STATUS status,
                              EErrorType other) {
  switch (status) {
    case CUPOM_STATUS_SUBTOTALIZADO:
    case CUPOM_STATUS_TOTALIZADO:
    case CUPOM_STATUS_PAGO:
      return check.Refuse(ERR_CUPOM_ESTADO);
    case CUPOM_STATUS_FECHADO:
    case CUPOM_STATUS_CANCELADO_POSTERIOR:
    case CUPOM_STATUS_CANCELADO_EM_EMISSAO:
      check.LogicalError("::FiscalCheck CUPOM_STATUS_FECHADO");
      return check.Refuse(ERR_CUPOM_ESTADO);
    default:
      check.LogicalError("::FiscalCheck default");
      return check.Refuse(other);
  }
}

size_t FieldLength(const char* field, size_t size) {
  // The search stops at size because a completely filled field carries no terminator; a full
  // 14-byte field gives 14.
  const void* end = memchr(field, '\0', size);
  return end == nullptr ? size : static_cast<size_t>(static_cast<const char*>(end) - field);
}

// The scan stops at the first character that is not part of the number, so "12ab" gives 12. On
// false, value is left unwritten.
bool FieldNumber(const char* field, size_t size, int* value) {
  char text[32];
  size_t length = FieldLength(field, size);
  if (length >= sizeof(text)) return false;
  memcpy(text, field, length);
  text[length] = '\0';
  return sscanf(text, "%d", value) == 1;
}
