/*
 * Checks the vouchers that belong to the instalments of a linked payment. A payment with means 1
 * creates pending instalments; opening, reversing and reopening a voucher moves an instalment
 * through its issue states, while reprints and second copies move its print state. The receipt
 * remembers the last voucher opened, and reprint and second copy act on that one without being
 * given an index. A separate check answers whether a change of state would be allowed and changes
 * nothing. The remaining tests cover the text record shared with management reports, the errors
 * for an already open document and the two-minute watch.
 */
#include <gtest/gtest.h>

#include "fiscaldata/document_controller_fixture.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"

namespace {

// Each test starts with an open receipt and no payment, so the first Pay becomes record 0.
class VoucherControllerTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    ProgramCashAndCard();
    OpenReceipt("100,00");
  }

  // Issue state and print state are separate for each instalment, and both helpers count records
  // and instalments from 0.
  FD_RP_PARC_STATUS_EMISSAO Issue(int record, int instalment) {
    return controller_.Cupom_CCD_RP_GetParcelaStatusEmissao(record, instalment);
  }
  FD_RP_PARC_STATUS_IMPRESSAO Print(int record, int instalment) {
    return controller_.Cupom_CCD_RP_GetParcelaStatusImpressao(record,
                                                              instalment);
  }
  // Reads the model directly and uses the pointers unchecked, so the record and instalment must
  // exist.
  uint32_t VoucherCoo(int record, int instalment) {
    return cupom()->GetRegistroPagamento(record)->GetParcela(instalment)
        ->GetCOO_do_CCD();
  }
};

TEST_F(VoucherControllerTest, OpenWithoutInstalmentIssuesEveryPendingOne) {
  OwnModel own;
  Pay(1, "100,00", 3);
  controller_.Cupom_OpenCCD(0, 1, 3, 1, 50, Moment(1000), 0);
  ASSERT_EQ(Issue(0, 1), FD_RP_PARC_EMITIDO);

  // With 1 as the last argument the instalment argument does not select anything: every pending
  // instalment gets number 51. Instalment 1 already carries 50 and is skipped, so 0 and 2 are
  // issued.
  controller_.Cupom_OpenCCD(0, 1, 3, 0, 51, Moment(2000), 1);
  EXPECT_EQ(Issue(0, 0), FD_RP_PARC_EMITIDO);
  EXPECT_EQ(Issue(0, 2), FD_RP_PARC_EMITIDO);
  EXPECT_EQ(VoucherCoo(0, 0), 51u);
  EXPECT_EQ(VoucherCoo(0, 1), 50u);  // the issued one is untouched
  EXPECT_EQ(VoucherCoo(0, 2), 51u);
  EXPECT_EQ(controller_.Cupom_GetLastCCD_RP_Index(), 0);
  // The last instalment issued in the pass is remembered, not the 0 that was passed in.
  EXPECT_EQ(controller_.Cupom_GetLastCCD_RP_Parcela(), 2);
  EXPECT_EQ(controller_.Cupom_GetLastCCD_NrParcelasAusente(), 1);
  EXPECT_EQ(controller_.Cupom_GetExecStartCCD(), Moment(2000));
  EXPECT_EQ(controller_.Cupom_GetLastCCD_RP_ParcelaCOOdoCCD(), 51u);
  EXPECT_EQ(controller_.Cupom_GetQtdCCDfaltantes(0), 0);
}

TEST_F(VoucherControllerTest, ReprintAndSecondCopyFollowThePrintStates) {
  OwnModel own;
  Pay(1, "100,00", 1);
  controller_.Cupom_OpenCCD(0, 1, 1, 0, 50, Moment(1000), 0);
  ASSERT_EQ(Print(0, 0), FD_RP_PARC_IMPRESSO_VIA1);
  controller_.Cupom_ReimprimeCCD();
  EXPECT_EQ(Print(0, 0), FD_RP_PARC_REIMPRESSO_VIA1);
  // Reprinting a reprint leaves the state as it is, so any number of reprints is possible.
  controller_.Cupom_ReimprimeCCD();
  EXPECT_EQ(Print(0, 0), FD_RP_PARC_REIMPRESSO_VIA1);

  // A second copy may follow a first copy that has been reprinted. It also replaces the stored
  // start and end times.
  controller_.Cupom_Imprime2aViaCCD(Moment(3000), Moment(3100));
  EXPECT_EQ(Print(0, 0), FD_RP_PARC_IMPRESSO_VIA2);
  EXPECT_EQ(controller_.Cupom_GetExecStartCCD(), Moment(3000));
  EXPECT_EQ(controller_.Cupom_GetExecEndCCD(), Moment(3100));
  controller_.Cupom_ReimprimeCCD();
  EXPECT_EQ(Print(0, 0), FD_RP_PARC_REIMPRESSO_VIA2);
  // No second copy of a second copy.
  controller_.Cupom_Imprime2aViaCCD(Moment(4000), Moment(4100));
  EXPECT_EQ(Print(0, 0), FD_RP_PARC_REIMPRESSO_VIA2);
  // The refused second copy must not touch the times either, so the start is still 3000 and not
  // 4000.
  EXPECT_EQ(controller_.Cupom_GetExecStartCCD(), Moment(3000));
}

// Follows instalment 0 of two. Issued, it leaves one missing; reversed, it counts as one cancelled
// and two are missing again. Reissuing brings the cancelled count back to 0, and reversing the
// reissue makes it 2, for both vouchers of the same instalment.
TEST_F(VoucherControllerTest, ReversalAndReissueCountCancelledVouchers) {
  OwnModel own;
  Pay(1, "100,00", 2);
  controller_.Cupom_OpenCCD(0, 1, 2, 0, 50, Moment(1000), 0);
  EXPECT_EQ(controller_.Cupom_GetQtdCCDfaltantes(0), 1);

  // The voucher is found by its number, the first argument, which is the 50 it was opened with.
  controller_.Cupom_EstornaCCD(50, 60, Moment(1100), 0);
  EXPECT_EQ(Issue(0, 0), FD_RP_PARC_ESTORNADO);
  EXPECT_EQ(controller_.Cupom_GetQtdCCDcancelados(), 1);
  EXPECT_EQ(controller_.Cupom_GetQtdCCDfaltantes(0), 2);

  controller_.Cupom_OpenCCD(0, 1, 2, 0, 70, Moment(1200), 0);
  EXPECT_EQ(Issue(0, 0), FD_RP_PARC_REEMITIDO);
  EXPECT_EQ(controller_.Cupom_GetQtdCCDcancelados(), 0);
  controller_.Cupom_EstornaCCD(70, 80, Moment(1300), 0);
  EXPECT_EQ(Issue(0, 0), FD_RP_PARC_REESTORNADO);
  EXPECT_EQ(controller_.Cupom_GetQtdCCDcancelados(), 2);
  EXPECT_EQ(controller_.Cupom_GetQtdCCDfaltantes(0), 2);

  // A twice-reversed voucher stays so.
  controller_.Cupom_OpenCCD(0, 1, 2, 0, 90, Moment(1400), 0);
  controller_.Cupom_EstornaCCD(70, 0, Moment(1500), 0);
  EXPECT_EQ(Issue(0, 0), FD_RP_PARC_REESTORNADO);
  // Still 70, so the open with number 90 wrote nothing.
  EXPECT_EQ(VoucherCoo(0, 0), 70u);
}

TEST_F(VoucherControllerTest, ReversalAvailabilityNamesRecordAndInstalment) {
  OwnModel own;
  Pay(1, "100,00", 3);
  // Issues instalment 2 of record 0, counted from 0.
  controller_.Cupom_OpenCCD(0, 1, 3, 2, 55, Moment(1000), 0);
  int record = -7;
  int instalment = -7;
  EXPECT_EQ(controller_.Cupom_CheckEstornoCCDDisponivel(55, &record,
                                                        &instalment),
            1);
  // The lookup answers positions counted from 1, so record 0 and instalment 2 come back as 1 and
  // 3. Subtract one before using them as indexes.
  EXPECT_EQ(record, 1);
  EXPECT_EQ(instalment, 3);

  // Both are reset to a value no lookup can return, to show that a failed lookup leaves the
  // caller's variables alone.
  record = instalment = -7;
  EXPECT_EQ(controller_.Cupom_CheckEstornoCCDDisponivel(56, &record,
                                                        &instalment),
            0);
  controller_.Cupom_EstornaCCD(55, 0, Moment(1100), 0);
  // The number still belongs to this instalment, but a voucher that is already reversed is no
  // longer available for reversal.
  EXPECT_EQ(controller_.Cupom_CheckEstornoCCDDisponivel(55, &record,
                                                        &instalment),
            0);
  EXPECT_EQ(record, -7);
  EXPECT_EQ(instalment, -7);
}

// Record 1 is the linked payment with two instalments, so only its instalments 0 and 1 are
// available. The other rows each break a condition: an instalment or index out of range, a count
// of 3 instead of 2, a means that is not linked or not the record's own, or a request the present
// state does not allow, such as reversing or reprinting what was never issued.
TEST_F(VoucherControllerTest, AvailabilityChecksEveryCondition) {
  Pay(0, "50,00", 0);
  Pay(1, "50,00", 2);
  struct Case {
    FD_RP_PARC_STATUS_EMISSAO issue;
    FD_RP_PARC_STATUS_IMPRESSAO print;
    int record, means, count, instalment;
    BOOL expected;
  } cases[] = {
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 1, 1, 2, 0, 1},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 1, 1, 2, 1, 1},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 1, 1, 2, 2, 0},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 1, 1, 3, 0, 0},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 0, 0, 0, 0, 0},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 0, 1, 2, 0, 0},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 1, 20, 2, 0, 0},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 30, 1, 2, 0, 0},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, -1, 1, 2, 0, 0},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 1, 1, 2, -1, 0},
      {FD_RP_PARC_ESTORNADO, FD_RP_PARC_IMPRESSO_VIA1, 1, 1, 2, 0, 0},
      {FD_RP_PARC_EMITIDO, FD_RP_PARC_REIMPRESSO_VIA1, 1, 1, 2, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controller_.Cupom_CheckCCDDisponivel(c.issue, c.print, c.record,
                                                   c.means, c.count,
                                                   c.instalment),
              c.expected)
        << c.record << " " << c.means << " " << c.count << " " << c.instalment
        << " " << c.issue << " " << c.print;
  }
}

TEST_F(VoucherControllerTest, AvailabilityFollowsTheStateTables) {
  Pay(1, "100,00", 1);
  // States are written straight into the instalment, so combinations can be tested without issuing
  // and reversing real vouchers.
  RP_Parcela* parcela = cupom()->GetParcela(0, 0);
  ASSERT_NE(parcela, nullptr);
  // Allowed requests per current state, as bit masks of the requested
  // state's number.
  const int issue_allowed[] = {1 << 1, (1 << 1) | (1 << 2), (1 << 2) | (1 << 3),
                               0x1F, 0x1F};
  // For current state 1 the mask is binary 110, so requests 1 and 2 are allowed and 0, 3 and 4 are
  // not. From states 3 and 4 the mask 0x1F allows all five.
  for (int current = 0; current < 5; ++current) {
    for (int requested = 0; requested < 5; ++requested) {
      parcela->SetStatusEmissao(static_cast<FD_RP_PARC_STATUS_EMISSAO>(current));
      // A first print is allowed from every print state, so only the issue states decide the
      // answer in this loop.
      parcela->SetStatusImpressao(FD_RP_PARC_NAO_IMPRESSO);
      BOOL expected = (issue_allowed[current] >> requested) & 1;
      EXPECT_EQ(controller_.Cupom_CheckCCDDisponivel(
                    static_cast<FD_RP_PARC_STATUS_EMISSAO>(requested),
                    FD_RP_PARC_IMPRESSO_VIA1, 0, 1, 1, 0),
                expected)
          << "issue " << current << " -> " << requested;
    }
  }
  const int print_allowed[] = {1 << 1, (1 << 1) | (1 << 2) | (1 << 3),
                               (1 << 1) | (1 << 3), (1 << 1) | (1 << 4),
                               1 << 1};
  // The same scheme for printing. State 1 has the mask binary 1110 and allows 1, 2 and 3, while
  // state 4 allows only 1.
  for (int current = 0; current < 5; ++current) {
    for (int requested = 0; requested < 5; ++requested) {
      // From this issue state the request for an issued voucher is accepted, which leaves the
      // print states to decide.
      parcela->SetStatusEmissao(FD_RP_PARC_REEMITIDO);
      parcela->SetStatusImpressao(
          static_cast<FD_RP_PARC_STATUS_IMPRESSAO>(current));
      BOOL expected = (print_allowed[current] >> requested) & 1;
      EXPECT_EQ(controller_.Cupom_CheckCCDDisponivel(
                    FD_RP_PARC_EMITIDO,
                    static_cast<FD_RP_PARC_STATUS_IMPRESSAO>(requested), 0, 1,
                    1, 0),
                expected)
          << "print " << current << " -> " << requested;
    }
  }
}

// Only record 0 exists, so 1 is the first bad record, and with two instalments 2 is the first bad
// instalment. The calls must ignore these without writing, however large the index.
TEST_F(VoucherControllerTest, ReplayedIndexesOutOfRangeChangeNothing) {
  OwnModel own;
  Pay(1, "100,00", 2);
  const int records[] = {-1, 1, 29, 30, 1 << 30};
  for (int record : records) {
    controller_.Cupom_OpenCCD(record, 1, 2, 0, 50, Moment(1000), 0);
    // The form that issues all pending instalments takes another path than the single one, so the
    // bad record is tried with both.
    controller_.Cupom_OpenCCD(record, 1, 2, 0, 50, Moment(1000), 1);
    EXPECT_EQ(controller_.Cupom_GetQtdCCDfaltantes(record), 0);
    EXPECT_EQ(Issue(record, 0), FD_RP_PARC_NAO_EMITIDO);
  }
  const int instalments[] = {-1, 2, 99, 100, 1 << 30};
  for (int instalment : instalments) {
    controller_.Cupom_OpenCCD(0, 1, 2, instalment, 50, Moment(1000), 0);
  }
  EXPECT_EQ(Issue(0, 0), FD_RP_PARC_NAO_EMITIDO);
  EXPECT_EQ(Issue(0, 1), FD_RP_PARC_NAO_EMITIDO);
  // A rejected open is not remembered as the last voucher.
  EXPECT_EQ(controller_.Cupom_GetLastCCD_RP_Index(), -1);
  // Nothing issued: reprint, copy and reversal find nothing to change.
  controller_.Cupom_ReimprimeCCD();
  controller_.Cupom_Imprime2aViaCCD(Moment(1), Moment(2));
  // Number 0 must not match an instalment that has never been issued.
  controller_.Cupom_EstornaCCD(0, 0, Moment(3), 0);
  EXPECT_EQ(Print(0, 0), FD_RP_PARC_NAO_IMPRESSO);
  EXPECT_EQ(controller_.Cupom_GetQtdCCDcancelados(), 0);
}

TEST_F(VoucherControllerTest, ManagementReportAndVoucherTextRecord) {
  OwnModel own;
  Pay(1, "100,00", 1);
  controller_.Cupom_OpenCCD(0, 1, 1, 0, 50, Moment(1000), 0);
  controller_.Cupom_InsertCCD_Texto("LINHA 1\nLINHA 2\n", 16);
  char line[32] = {0};
  // Each line is seven characters and a newline, so the first read returns 8 and leaves the index
  // at the start of the second line. The limit of 31 keeps the last byte of the buffer as
  // terminator.
  EXPECT_EQ(controller_.Cupom_GetCCD_Linha(line, 31), 8);
  EXPECT_EQ(controller_.Cupom_GetCCD_LinhaIndex(), 8);
  int size = 0;
  EXPECT_NE(controller_.Cupom_GetCCD_Buffer(&size), nullptr);
  EXPECT_EQ(size, 16);
  controller_.Cupom_CloseCCD(Moment(1050));
  EXPECT_EQ(controller_.Cupom_GetExecEndCCD(), Moment(1050));

  // A report uses the same start time and text record as the vouchers. Opening one sets the start,
  // forgets the last voucher and empties the text.
  controller_.Cupom_OpenGerencial(2, 99, Moment(2000));
  EXPECT_EQ(controller_.Cupom_GetExecStartCCD(), Moment(2000));
  EXPECT_EQ(controller_.Cupom_GetLastCCD_RP_Index(), -1);
  controller_.Cupom_GetCCD_Buffer(&size);
  EXPECT_EQ(size, 0);
  controller_.Cupom_SetLastCCD_NrParcelasAusente(1);
  EXPECT_EQ(controller_.Cupom_GetLastCCD_NrParcelasAusente(), 1);
  controller_.Cupom_ResetCCD_Info();
  EXPECT_EQ(controller_.Cupom_GetLastCCD_NrParcelasAusente(), 0);
}

// The order of the rows matters: an open receipt hides all three flags, then an open voucher wins
// over its reversal, and a reversal over a management report. Closed, null and cancelled receipts
// do not count as open. With nothing open, the error keeps the value it was preset to.
TEST_F(VoucherControllerTest, OpenDocumentErrorsAndTheirSpecialisations) {
  struct Case {
    CURRENT_CUPOM_STATUS status;
    FD_TIPO_CUPOM type;
    int flag_ccd, flag_est, flag_rg;
    BOOL open;
    EErrorType error;
  } cases[] = {
      {CUPOM_STATUS_ABERTO_SEM_ITENS, CUPOM_FISCAL, 0, 0, 0, 1, ERR_CF_CF_ABERTO},
      {CUPOM_STATUS_PAGO, CUPOM_FISCAL, 1, 1, 1, 1, ERR_CF_CF_ABERTO},
      {CUPOM_STATUS_TOTALIZADO, COMPROVANTE_NAO_FISCAL, 0, 0, 0, 1,
       ERR_CF_CNF_ABERTO},
      {CUPOM_STATUS_FECHADO, CUPOM_FISCAL, 1, 0, 1, 1, ERR_CF_CDC_ABERTO},
      {CUPOM_STATUS_NULL, CUPOM_FISCAL, 0, 1, 1, 1, ERR_CF_EST_CDC_ABERTO},
      {CUPOM_STATUS_CANCELADO_EM_EMISSAO, CUPOM_FISCAL, 0, 0, 1, 1,
       ERR_CF_GERENCIAL_ABERTO},
      {CUPOM_STATUS_CANCELADO_POSTERIOR, CUPOM_FISCAL, 0, 0, 0, 0, ERR_UNKNOWN},
  };
  for (const Case& c : cases) {
    cupom()->AbreCupom(c.type, 0, 1, 1);
    // Set after AbreCupom, which supplies the document type, so that the status of the row is the
    // one that counts.
    cupom()->SetStatus(c.status);
    model_->SetFlag(FLAG_COMP_CRED_DEB_ABERTO, c.flag_ccd);
    model_->SetFlag(FLAG_EST_CCD_ABERTO, c.flag_est);
    model_->SetFlag(FLAG_RG_ABERTO, c.flag_rg);
    EErrorType error = ERR_UNKNOWN;
    EXPECT_EQ(controller_.Suporte_ExisteDocumentoAberto(&error), c.open);
    EXPECT_EQ(error, c.error) << c.status;
    // The error pointer is optional; the answer must be the same without it.
    EXPECT_EQ(controller_.Suporte_ExisteDocumentoAberto(nullptr), c.open);
  }

  struct Specialised {
    EErrorType generic, cf, cnf, rgccd;
  } table[] = {
      {ERR_CF_CF_ABERTO, ERR_CF_CF_ABERTO, ERR_CNF_CF_ABERTO, ERR_GER_CF_ABERTO},
      {ERR_CF_CNF_ABERTO, ERR_CF_CNF_ABERTO, ERR_CNF_CNF_ABERTO,
       ERR_GER_CNF_ABERTO},
      {ERR_CF_CDC_ABERTO, ERR_CF_CDC_ABERTO, ERR_CNF_CDC_ABERTO,
       ERR_GER_CDC_ABERTO},
      {ERR_CF_EST_CDC_ABERTO, ERR_CF_EST_CDC_ABERTO, ERR_CNF_EST_CDC_ABERTO,
       ERR_GER_EST_CDC_ABERTO},
      {ERR_CF_GERENCIAL_ABERTO, ERR_CF_GERENCIAL_ABERTO,
       ERR_CNF_GERENCIAL_ABERTO, ERR_GER_GERENCIAL_ABERTO},
      {ERR_NO_ERROR, ERR_NO_ERROR, ERR_NO_ERROR, ERR_NO_ERROR},
      {ERR_CNF_CF_ABERTO, ERR_NO_ERROR, ERR_NO_ERROR, ERR_NO_ERROR},
      {static_cast<EErrorType>(19), ERR_NO_ERROR, ERR_NO_ERROR, ERR_NO_ERROR},
      {static_cast<EErrorType>(13), ERR_NO_ERROR, ERR_NO_ERROR, ERR_NO_ERROR},
  };
  // Each function turns the general error into the one for the document being attempted; for a
  // fiscal receipt it is the same value. Anything outside the five general errors gives
  // ERR_NO_ERROR, including an error that is already specialised, so the translation must be
  // applied only once.
  for (const Specialised& s : table) {
    EXPECT_EQ(FiscalDataController::Suporte_Especializa_CAT_Error_CF(s.generic),
              s.cf);
    EXPECT_EQ(FiscalDataController::Suporte_Especializa_CAT_Error_CNF(s.generic),
              s.cnf);
    EXPECT_EQ(
        FiscalDataController::Suporte_Especializa_CAT_Error_RGCCD(s.generic),
        s.rgccd);
  }
}

TEST_F(VoucherControllerTest, WatchCountsDownTwoMinutesFromTheStart) {
  OwnModel own;
  velqara::ScopedFixedClock clock(10, 3, 2024, 14, 0, 0);
  RtcAbsoluteTime start;
  start.GetCurrentDateTime();
  // Before a start is marked, no time remains.
  EXPECT_EQ(controller_.TimeManagerCcdRg_GetRemainingSeconds(), 0ul);
  EXPECT_EQ(controller_.TimeManagerCcdRg_GetRemainingTime(), 0l);
  EXPECT_EQ(controller_.TimeManagerCcdRg_MarkTimeStamp(start), 0);

  struct Case {
    int minute, second;
    unsigned long seconds_left;
    long millis_left;
    int forced;
  } cases[] = {
      {0, 0, 120, 120000, 0},
      {1, 30, 30, 30000, 0},
      {2, 0, 0, 0, 0},  // exactly two minutes: not yet forced
      {2, 1, 0, 0, 1},
  };
  // At 1:30 ninety seconds have passed, leaving 30 seconds or 30000 milliseconds. At 2:01 the
  // remainder stops at 0 and does not go negative, which matters for the unsigned seconds.
  for (const Case& c : cases) {
    velqara::FixLocalClock(10, 3, 2024, 14, c.minute, c.second);
    EXPECT_EQ(controller_.TimeManagerCcdRg_GetRemainingSeconds(), c.seconds_left);
    EXPECT_EQ(controller_.TimeManagerCcdRg_GetRemainingTime(), c.millis_left);
    EXPECT_EQ(controller_.TimeManagerCcdRg_CheckRgCcdAndCloseForced(), c.forced);
  }
  // The clock still stands at 2:01, where closing was forced a moment ago, so the 0 that follows
  // comes from stopping the watch.
  controller_.TimeManagerCcdRg_StopCheck();
  EXPECT_EQ(controller_.TimeManagerCcdRg_CheckRgCcdAndCloseForced(), 0);
  EXPECT_EQ(controller_.TimeManagerCcdRg_GetRemainingSeconds(), 0ul);
}

}  // namespace
