// The rules the pre-execution checks share: the business-day gate in every
// variant, the open-document probe with its translations, and the CPF/CNPJ
// rule, on a real model.

#include <sstream>
#include <string>
#include <vector>

#include "fiscal/check_common.h"
#include "fiscal_check_fixture.h"
#include "gtest/gtest.h"

namespace {

// A cell of an expected gate row: "G" goes on with ERR_NO_ERROR, "A" goes
// on leaving the error as it was, "I" is the invalid day (ERR_UNKNOWN),
// "N" refuses with error N and "N/D" with error N and detail D.
CheckOutcome Expected(const std::string& cell, EErrorType before) {
  if (cell == "G") return Accepted();
  if (cell == "A") return {1, before, ERR_DETALHE_FABRICANTE};
  if (cell == "I") return Refused(ERR_UNKNOWN);
  size_t slash = cell.find('/');
  if (slash == std::string::npos) return Refused(static_cast<EErrorType>(std::stoi(cell)));
  // 55/148 becomes error 55 with detail 148; a cell without a slash leaves the detail to the
  // default of Refused.
  return Refused(static_cast<EErrorType>(std::stoi(cell.substr(0, slash))),
                 static_cast<EErrorType>(std::stoi(cell.substr(slash + 1))));
}

// Each cell of the table gets a model of its own with the day put in that status. Status 2
// separates the first variants: standard goes on, movement started refuses with 55 and the CCD
// copy with 46. The clearing gate has no invalid day; it answers 113 even to status 7.
TEST(CheckGateTest, EveryVariantOnEveryDayStatus) {
  struct Row {
    BusinessDayGate variant;
    const char* name;
    const char* statuses;  // 0 to 6, then 7 (a status the printer never writes)
  };
  const Row rows[] = {
      {kGateStandard, "standard", "I 55/148 G G 55/147 55 55 I"},
      {kGateMovementStarted, "movement started", "I 55/148 55 G 55/147 55 55 I"},
      {kGateCcdCopy, "CCD copy", "I 55/148 46 G 55/147 55 55 I"},
      {kGateBlockedDayAllowed, "blocked day allowed", "I 55/148 G G G 55 55 I"},
      {kGateReadings, "readings", "I G G G G 55 55 I"},
      {kGateCancelInEmission, "cancel in emission", "I G G G G 55 A I"},
      {kGateRtd, "RTD", "I 55 55 55 55 G G I"},
      {kGateClearing, "clearing", "G 113 G 113 113 G 113 113"},
  };
  // Starting from an error instead of ERR_NO_ERROR lets the test tell a gate that clears the error
  // (G) from one that leaves it alone (A).
  const EErrorType before = ERR_PAR_INVALIDO;
  for (const Row& row : rows) {
    std::istringstream cells(row.statuses);
    std::string cell;
    for (int status = 0; status <= 7; ++status) {
      // A row with fewer than eight cells stops the test here instead of comparing against a stale
      // cell.
      ASSERT_TRUE(cells >> cell) << row.name;
      CheckBench bench;
      bench.PutDayInAnyStatus(status);
      EErrorType error = before;
      EErrorType detail = ERR_DETALHE_FABRICANTE;
      FiscalCheckContext check("CmdTeste", bench.fdc(), &error, &detail);
      BOOL passed = check.PassGate(row.variant) ? 1 : 0;
      EXPECT_EQ(Expected(cell, before), (CheckOutcome{passed, error, detail}))
          << row.name << ", day status " << status;
    }
  }
}

// The documents the probe can find.
enum OpenState { kNothing, kReceipt, kVoucher, kCreditVoucher, kReversal, kReport };

// The receipt and the voucher are opened through the bench, while the other three are just flags
// raised in the model, which is enough for the probe to find them.
void Open(CheckBench* bench, OpenState state) {
  OwnModel own;
  switch (state) {
    case kNothing:
      break;
    case kReceipt:
      bench->OpenReceipt();
      break;
    case kVoucher:
      bench->OpenVoucher();
      break;
    case kCreditVoucher:
      bench->fdc()->SetFlag(FLAG_COMP_CRED_DEB_ABERTO, 1);
      break;
    case kReversal:
      bench->fdc()->SetFlag(FLAG_EST_CCD_ABERTO, 1);
      break;
    case kReport:
      bench->fdc()->SetFlag(FLAG_RG_ABERTO, 1);
      break;
  }
}

// The translation changes the error but not the decision. Each column keeps the order of the
// documents: a receipt is 14 as it is, 14 + 14 = 28 for a voucher and 14 + 27 = 41 for a report or
// CCD, and a report is 18, 32 and 45 by the same steps.
TEST(CheckProbeTest, NoDocumentOpenAsProbedAndTranslated) {
  struct Row {
    OpenState open;
    int as_is, as_voucher, as_report_or_ccd;  // 0: goes on
  };
  const Row rows[] = {
      {kNothing, 0, 0, 0},        {kReceipt, 14, 28, 41}, {kVoucher, 15, 29, 42},
      {kCreditVoucher, 16, 30, 43}, {kReversal, 17, 31, 44}, {kReport, 18, 32, 45},
  };
  for (const Row& row : rows) {
    const ProbeTranslation translations[] = {kProbeAsIs, kProbeAsVoucher, kProbeAsReportOrCcd};
    // The order has to match translations, since one index reads both arrays.
    const int expected[] = {row.as_is, row.as_voucher, row.as_report_or_ccd};
    for (int t = 0; t < 3; ++t) {
      CheckBench bench;
      Open(&bench, row.open);
      EErrorType error = ERR_NO_ERROR;
      EErrorType detail = ERR_DETALHE_FABRICANTE;
      FiscalCheckContext check("CmdTeste", bench.fdc(), &error, &detail);
      BOOL passed = check.NoDocumentOpen(translations[t]) ? 1 : 0;
      CheckOutcome want = expected[t] == 0 ? Accepted()
                                           : Refused(static_cast<EErrorType>(expected[t]));
      EXPECT_EQ(want, (CheckOutcome{passed, error, detail}))
          << "open state " << row.open << ", translation " << t;
    }
  }
}

// A refusal names the document that is open, not the one wanted: an open voucher gives
// ERR_CF_CNF_ABERTO when a receipt is needed. detail_when_none matters when nothing is open, where
// it adds ERR_REPOUSO_CUPOM_FECHADO to the error.
TEST(CheckProbeTest, TheOpenDocumentMustBeOfTheKindsNamed) {
  struct Row {
    OpenState open;
    OpenDocumentKinds kinds;
    bool detail_when_none;
    CheckOutcome want;
  };
  const Row rows[] = {
      {kReceipt, kOpenFiscalReceipt, true, Accepted()},
      {kVoucher, kOpenFiscalReceipt, true, Refused(ERR_CF_CNF_ABERTO)},
      {kReceipt, kOpenVoucher, true, Refused(ERR_CF_CF_ABERTO)},
      {kVoucher, kOpenVoucher, true, Accepted()},
      {kReceipt, kOpenReceiptOrVoucher, false, Accepted()},
      {kVoucher, kOpenReceiptOrVoucher, false, Accepted()},
      {kCreditVoucher, kOpenReceiptOrVoucher, true, Refused(ERR_CF_CDC_ABERTO)},
      {kReversal, kOpenReceiptOrVoucher, true, Refused(ERR_CF_EST_CDC_ABERTO)},
      {kReport, kOpenFiscalReceipt, true, Refused(ERR_CF_GERENCIAL_ABERTO)},
      {kNothing, kOpenFiscalReceipt, true,
       Refused(ERR_CF_ECF_EM_REPOUSO, ERR_REPOUSO_CUPOM_FECHADO)},
      {kNothing, kOpenReceiptOrVoucher, false, Refused(ERR_CF_ECF_EM_REPOUSO)},
  };
  for (const Row& row : rows) {
    CheckBench bench;
    Open(&bench, row.open);
    // Preset to an error so that an accepted row also proves the check wrote ERR_NO_ERROR.
    EErrorType error = ERR_PAR_INVALIDO;
    EErrorType detail = ERR_DETALHE_FABRICANTE;
    FiscalCheckContext check("CmdTeste", bench.fdc(), &error, &detail);
    BOOL passed = check.OpenDocumentIs(row.kinds, row.detail_when_none) ? 1 : 0;
    EXPECT_EQ(row.want, (CheckOutcome{passed, error, detail}))
        << "open state " << row.open << ", kinds " << row.kinds;
  }
}

TEST(CheckCpfCnpjTest, EmptyOrAValidCnpjOrCpf) {
  struct Row {
    const char* text;
    bool accepted;
  };
  // For 123456789 the weights 10 down to 2 give 210, remainder 1 by 11, so the first check digit
  // is 0; the weights 11 down to 2 then give 255, remainder 2, so the second is 11 - 2 = 9. Eleven
  // zeros satisfy the same sums and are still refused, so that number needs a rule of its own.
  const Row rows[] = {
      {"", true},
      {"12345678909", true},      // CPF
      {"11222333000181", true},   // CNPJ
      {"12345678900", false},     // CPF with wrong check digits
      {"11222333000180", false},  // CNPJ with wrong check digits
      {"00000000000", false},
      {"1234", false},
      {" ", false},
  };
  CheckBench bench;
  for (const Row& row : rows) {
    // Fourteen CNPJ digits and a terminator fill the 15 bytes; the copy stops at 14, so the last
    // byte stays zero.
    char field[15] = {};
    strncpy(field, row.text, sizeof(field) - 1);
    EErrorType error = ERR_NO_ERROR;
    EErrorType detail = ERR_DETALHE_FABRICANTE;
    FiscalCheckContext check("CmdTeste", bench.fdc(), &error, &detail);
    EXPECT_EQ(row.accepted, check.CpfCnpj(field)) << '"' << row.text << '"';
    EXPECT_EQ(row.accepted ? ERR_NO_ERROR : ERR_CPF_CNPJ_INVALIDO, error) << row.text;
  }
  // A field with no terminator is read only within its bytes.
  char full[11];
  // Copies the eleven digits without the literal's closing zero byte.
  memcpy(full, "12345678909", sizeof(full));
  EErrorType error = ERR_NO_ERROR, detail = ERR_DETALHE_FABRICANTE;
  FiscalCheckContext check("CmdTeste", bench.fdc(), &error, &detail);
  EXPECT_TRUE(check.CpfCnpj(full));
}

}  // namespace
