// The pre-execution fiscal checks (the FiscalCheck() aspect): the rules most
// checks share, and the shape every check is written in.
//
// A check is an ordered table of rules. Each rule reads the command's
// parameter fields and the fiscal data model through the command's
// controller and either goes on (true) or refuses (false) after writing the
// reason into the command's error and, where the rule names one, its
// detailed error. The first rule that refuses ends the check (0); when
// every rule goes on the check accepts with ERR_NO_ERROR (1). A check keeps
// nothing; it writes only its own command's error fields, except where a
// rule says more.
//
//   FISCAL_CHECK_RULES(CmdX,
//                      StandardGate,                // shared rules deduce the class
//                      NoDocumentOpen<kProbeAsIs>,
//                      OwnRule)                     // bool OwnRule(CmdX&, FiscalCheckContext&)
//
// defines CmdX::FiscalCheck() as that table. A check that does more than
// run its table (a flag set on refusal, say) builds its FiscalCheckContext
// and calls RunCheckRules itself.
//
// Checks run on the executor's thread while it holds the executor lock;
// nothing here takes a lock.
#ifndef VELQARA_FISCAL_CHECK_COMMON_H_
#define VELQARA_FISCAL_CHECK_COMMON_H_

#include <stddef.h>
#include <stdint.h>

#include "commands/command.h"
#include "fiscaldata/fiscal_data_controller.h"

// ---- The business-day gate ----

// The variants of the gate; each command that passes one names its
// variant.
enum BusinessDayGate : int {
  kGateStandard = 0,
  kGateMovementStarted,    // status 2 refused: a movement must be running
  kGateCcdCopy,            // status 2 refused: no voucher exists yet
  kGateBlockedDayAllowed,  // status 4 goes on
  kGateReadings,           // statuses 1 to 4 go on
  kGateCancelInEmission,   // statuses 1 to 4 and 6 go on
  kGateRtd,                // only statuses 5 and 6 go on
  kGateClearing,           // only statuses 0, 2 and 5 go on
  kGateVariants
};

// What the gate does for one business-day status.
struct GateCell {
  enum Action : uint8_t {
    kGoOn,      // ERR_NO_ERROR, on to the command's own rules
    kGoOnAsIs,  // on to the command's own rules, the error not preset
    kRefuse,    // `error` (and `detail` when `sets_detail`); refuse
    kInvalid,   // logical-error text "<class>::FiscalCheck JORNADA_STATUS_INVALIDO",
                // ERR_UNKNOWN; refuse
  };
  Action action;
  EErrorType error;
  bool sets_detail;
  EErrorType detail;
};

// Columns of the gate table: the statuses 0 to 6, then every status above
// 6 (a model the printer never writes).
constexpr int kGateColumns = 8;
extern const GateCell kBusinessDayGateTable[kGateVariants][kGateColumns];

// ---- The open-document probe ----

// How a refusal for an open document is reported: with the probe's code
// (14 to 18), or translated for a command that opens a non-fiscal voucher
// (28 to 32) or a management report or credit/debit voucher (41 to 45).
enum ProbeTranslation { kProbeAsIs, kProbeAsVoucher, kProbeAsReportOrCcd };

// The documents a command may work in.
enum OpenDocumentKinds { kOpenFiscalReceipt = 1, kOpenVoucher = 2, kOpenReceiptOrVoucher = 3 };

// Whether "no document open" carries the detail ERR_REPOUSO_CUPOM_FECHADO.
constexpr bool kDetailWhenNone = true;
constexpr bool kNoDetailWhenNone = false;

// ---- What a check works on ----

// The command's controller and error fields, and the rules every check
// shares. Holds pointers only; lives for one check.
class FiscalCheckContext {
 public:
  // `class_name` heads the logical-error texts; `error` and `detail` are the
  // command's m_eError and m_eErrorDetailed.
  FiscalCheckContext(const char* class_name, FiscalDataController* controller,
                     EErrorType* error, EErrorType* detail)
      : fdc(controller), class_name_(class_name), error_(error), detail_(detail) {}

  FiscalDataController* const fdc;

  // Writes the reason (and the detailed reason) and answers false.
  bool Refuse(EErrorType error) {
    *error_ = error;
    return false;
  }
  bool Refuse(EErrorType error, EErrorType detail) {
    *detail_ = detail;
    return Refuse(error);
  }
  // Sets the error to ERR_NO_ERROR and answers true.
  bool GoOn() {
    *error_ = ERR_NO_ERROR;
    return true;
  }
  EErrorType* error() { return error_; }

  // Sends "<class name><suffix>" to the controller's logical-error hook.
  void LogicalError(const char* suffix) const;

  // The gate of `variant` on the day's status.
  bool PassGate(BusinessDayGate variant);

  // No document may be open: an open one refuses with the probe's code,
  // translated as asked.
  bool NoDocumentOpen(ProbeTranslation translation);

  // The open document must be one of `kinds`: another open document
  // refuses with the probe's code, none with ERR_CF_ECF_EM_REPOUSO (and the
  // detail ERR_REPOUSO_CUPOM_FECHADO when `detail_when_none`).
  bool OpenDocumentIs(OpenDocumentKinds kinds, bool detail_when_none);

  // A consumer or buyer identification field of `size` bytes: empty, a
  // valid CNPJ or a valid CPF; otherwise ERR_CPF_CNPJ_INVALIDO.
  bool CpfCnpj(const char* field, size_t size);
  template <size_t N>
  bool CpfCnpj(const char (&field)[N]) {
    return CpfCnpj(field, N);
  }

 private:
  const char* class_name_;
  EErrorType* error_;
  EErrorType* detail_;
};

// ---- Rule tables ----

template <class Cmd>
using CheckRule = bool (*)(Cmd& command, FiscalCheckContext& check);

// Runs the rules in order: 0 at the first that refuses, else ERR_NO_ERROR
// and 1. Without a controller the check refuses with ERR_UNKNOWN.
template <class Cmd, size_t N>
BOOL RunCheckRules(Cmd& command, FiscalCheckContext& check, const CheckRule<Cmd> (&rules)[N]) {
  if (check.fdc == nullptr) {
    check.Refuse(ERR_UNKNOWN);
    return 0;
  }
  for (CheckRule<Cmd> rule : rules) {
    if (!rule(command, check)) return 0;
  }
  check.GoOn();
  return 1;
}

// Defines Class::FiscalCheck() as the ordered rules given; the class's name
// heads its logical-error texts.
#define FISCAL_CHECK_RULES(Class, ...)                                                  \
  BOOL Class::FiscalCheck() {                                                           \
    static const CheckRule<Class> kRules[] = {__VA_ARGS__};                             \
    FiscalCheckContext check(#Class, FDController, &m_eError, &m_eErrorDetailed);       \
    return RunCheckRules(*this, check, kRules);                                         \
  }

// Shared rules, usable in any class's table (the class is deduced from the
// table's type).
template <BusinessDayGate Variant, class Cmd>
bool Gate(Cmd&, FiscalCheckContext& check) {
  return check.PassGate(Variant);
}
template <class Cmd>
bool StandardGate(Cmd&, FiscalCheckContext& check) {
  return check.PassGate(kGateStandard);
}
template <ProbeTranslation As, class Cmd>
bool NoDocumentOpen(Cmd&, FiscalCheckContext& check) {
  return check.NoDocumentOpen(As);
}
template <OpenDocumentKinds Kinds, bool DetailWhenNone, class Cmd>
bool OpenDocumentIs(Cmd&, FiscalCheckContext& check) {
  return check.OpenDocumentIs(Kinds, DetailWhenNone);
}
// An item command in a receipt or voucher that takes no item: statuses 3
// to 5 refuse with ERR_CUPOM_ESTADO; 6 to 8 (a closed document, which the
// probe before never lets through) send "<class>::FiscalCheck
// CUPOM_STATUS_FECHADO" to the logical-error hook and refuse with
// ERR_CUPOM_ESTADO; any other value sends "<class>::FiscalCheck default"
// and refuses with `other`.
bool RefuseItemInReceiptState(FiscalCheckContext& check, CURRENT_CUPOM_STATUS status,
                              EErrorType other);

// The current receipt must be in `Status`; otherwise `Error`.
template <CURRENT_CUPOM_STATUS Status, EErrorType Error, class Cmd>
bool ReceiptStatusIs(Cmd&, FiscalCheckContext& check) {
  return check.fdc->Cupom_GetStatusCupomAtual() == Status || check.Refuse(Error);
}

// At most 998 items registered: room for one more; else ERR_CF_MAX_ITENS.
template <class Cmd>
bool RoomForAnItem(Cmd&, FiscalCheckContext& check) {
  return check.fdc->Cupom_GetQuantidadeDeItens() < Cupom::kMaxNumberOfItems ||
         check.Refuse(ERR_CF_MAX_ITENS);
}

// The command's consumer or buyer identification m_cCPF passes the CPF/CNPJ
// rule.
template <class Cmd>
bool ConsumerCpfCnpj(Cmd& command, FiscalCheckContext& check) {
  return check.CpfCnpj(command.m_cCPF);
}

// Field helpers of the rules.
// Length of a text field of `size` bytes up to its terminator (at most
// size).
size_t FieldLength(const char* field, size_t size);
// The field read as a decimal number ("%d" scan); false when it holds no
// number.
bool FieldNumber(const char* field, size_t size, int* value);

#endif  // VELQARA_FISCAL_CHECK_COMMON_H_
