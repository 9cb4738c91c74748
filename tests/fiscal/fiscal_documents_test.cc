// Replayed non-fiscal documents through a real controller: the management
// report with its heading, credit/debit vouchers and their instalments, the
// withdrawal and change fund, the non-fiscal receipt and the reversal of a
// payment method.

#include <string>

#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "fiscal_effects_fixture.h"

namespace {

// Replays non-fiscal documents and follows them through the counters, flags, totalizers and stored
// report text of one controller. A document is opened, filled and closed by separate commands, and
// the later ones work on what the earlier ones left in the model, so their order within a test
// matters. Vouchers also depend on a card sale made first, because they take their instalments
// from the number that sale left to issue.
class DocumentEffectsTest : public FiscalEffectsTest {
 protected:
  DocumentEffectsTest() {
    // These starting values make the next document COO 100, GNF 8 and GRG 4, the numbers in the
    // expectations below.
    fdc_.Contador_Set(COUNTER_COO, 99);
    fdc_.Contador_Set(COUNTER_GNF, 7);
    fdc_.Contador_Set(COUNTER_GRG, 3);
    OpenDay();
  }

  std::string ReportText() {
    // The buffer is read by its length, not up to a terminator.
    int size = 0;
    char* buffer = fdc_.Cupom_GetCCD_Buffer(&size);
    return std::string(buffer, static_cast<size_t>(size));
  }

  BOOL OpenVoucher(int instalments, int instalment) {
    CmdAbreCCD ccd;
    ccd.m_iSequenciaPagto = 1;
    ccd.m_iIndiceMeioPagamento = 2;
    ccd.m_iQtdParcelas = instalments;
    ccd.m_iNrParcela = instalment;
    return Run(ccd, At(10, 10));
  }

  BOOL CloseDocument(CmdFechaCCDGerencial* close) { return Run(*close, At(10, 20)); }
};

TEST_F(DocumentEffectsTest, AManagementReportCountsAndStoresItsHeadingWhole) {
  OwnModel own;
  // The controller counts report types from 0 and the command from 1, so type 1 here is report 2
  // below.
  fdc_.BaseRelGerencial_SetTipoRG(1, "ABCDEFGHIJ", 10);
  fdc_.BaseRelGerencial_SetContador(1, 4);
  CmdAbreGerencial open;
  open.m_iIndiceGerencial = 2;
  ASSERT_EQ(1, Run(open, At(14, 30, 5)));
  EXPECT_EQ(100, Counter(COUNTER_COO));
  EXPECT_EQ(8, Counter(COUNTER_GNF));
  EXPECT_EQ(4, Counter(COUNTER_GRG));
  EXPECT_EQ(5, fdc_.BaseRelGerencial_GetContador(1));
  EXPECT_EQ(TD_RELATORIO_GERENCIAL, fdc_.GetTipoUltimoDocumentoImpresso());
  EXPECT_EQ(1, fdc_.GetFlag(FLAG_RG_ABERTO));
  EXPECT_EQ(0, fdc_.GetFlag(FLAG_PERMITE_CCD));
  // This line and the title are 48 columns plus CR and LF; the accented letters are single bytes,
  // so the size of 50 counts bytes and columns alike.
  const std::string grg_line = "                          GRG:000000004 CER:0005\r\n";
  const std::string title = "             N\xC3O \xC9 DOCUMENTO FISCAL             \r\n";
  ASSERT_EQ(50u, grg_line.size());
  ASSERT_EQ(50u, title.size());
  const std::string expected = std::string("04/03/2024 14:30:05  GNF:000000008") +
                               " COO:000000100\r\n" + grg_line + title +
                               "               RELAT\xD3RIO GERENCIAL\r\n\r\n" +
                               std::string(17, ' ') + "ABCDEFGHIJ\r\n\r\n";
  EXPECT_EQ(expected, ReportText());

  CmdImprimeCCDGerencial text;
  strcpy(reinterpret_cast<char*>(text.m_cTexto), "LINHA\r\n");
  // Five letters plus CR and LF make the 7 bytes to append, and they must follow the heading
  // directly.
  text.m_iTamanhoTexto = 7;
  ASSERT_EQ(1, Run(text, At(14, 31)));
  EXPECT_EQ(expected + "LINHA\r\n", ReportText());

  CmdFechaCCDGerencial close;
  ASSERT_EQ(1, CloseDocument(&close));
  // One command type closes both reports and vouchers, and this answer tells them apart. The time
  // it runs becomes the end time in the command and in the model.
  EXPECT_EQ(1, close.IsGerencial());
  EXPECT_EQ(0, fdc_.GetFlag(FLAG_RG_ABERTO));
  EXPECT_EQ(At(10, 20), close.GetExecEnd());
  EXPECT_EQ(At(10, 20), fdc_.Cupom_GetExecEndCCD());
}

TEST_F(DocumentEffectsTest, TextLengthsBeyondTheCommandsTextAreCut) {
  CmdAbreGerencial open;
  open.m_iIndiceGerencial = 1;
  ASSERT_EQ(1, Run(open, At(14)));
  size_t heading = ReportText().size();
  CmdImprimeCCDGerencial text;
  memset(text.m_cTexto, 'A', sizeof(text.m_cTexto));
  text.m_iTamanhoTexto = 100000;
  ASSERT_EQ(1, Run(text, At(14, 1)));
  // The claimed 100000 exceeds the field, so the report may not grow by more than the field's
  // size; finding nothing but A after the heading shows that no neighbouring bytes were copied.
  EXPECT_LE(ReportText().size(), heading + sizeof(text.m_cTexto));
  EXPECT_EQ(std::string::npos, ReportText().find_first_not_of('A', heading));
}

TEST_F(DocumentEffectsTest, VouchersCountTheirInstalmentsNeverBelowZero) {
  OwnModel own;
  SellByCard(3);
  ASSERT_EQ(3, Counter(COUNTER_NCN));
  // All missing instalments (number 0) of 3: three fewer to issue.
  ASSERT_EQ(1, OpenVoucher(3, 0));
  EXPECT_EQ(0, Counter(COUNTER_NCN));
  EXPECT_EQ(1, Counter(COUNTER_CDC));
  EXPECT_EQ(1, fdc_.GetFlag(FLAG_COMP_CRED_DEB_ABERTO));
  EXPECT_EQ(TD_COMPROV_CRED_DEB, fdc_.GetTipoUltimoDocumentoImpresso());
  // The controller numbers instalments from 0, so the loop covers the 3 of the first payment: the
  // one voucher for number 0 gave each a nonzero issue status.
  for (int parcela = 0; parcela < 3; ++parcela) {
    EXPECT_NE(0, fdc_.Cupom_CCD_RP_GetParcelaStatusEmissao(0, parcela)) << parcela;
  }
  // A second voucher of the same receipt keeps the all-missing setting and
  // takes its instalment count off again, stopping at 0; a huge recorded
  // count does the same at once.
  ASSERT_EQ(1, OpenVoucher(3, 2));
  EXPECT_EQ(0, Counter(COUNTER_NCN));
  fdc_.Contador_Set(COUNTER_NCN, 2);
  ASSERT_EQ(1, OpenVoucher(2000000000, 1));
  EXPECT_EQ(0, Counter(COUNTER_NCN));
}

TEST_F(DocumentEffectsTest, ASingleInstalmentVoucherTakesOneOff) {
  SellByCard(3);
  ASSERT_EQ(1, OpenVoucher(3, 2));
  // 3 to issue less this one leaves 2; naming an instalment also leaves the count of absent ones
  // at 0.
  EXPECT_EQ(2, Counter(COUNTER_NCN));
  EXPECT_EQ(0, fdc_.Cupom_GetLastCCD_NrParcelasAusente());
  // The reversal names the voucher by its COO, so the number is kept before another document moves
  // the counter.
  int voucher_coo = Counter(COUNTER_COO);
  CmdFechaCCDGerencial close;
  ASSERT_EQ(1, CloseDocument(&close));
  EXPECT_EQ(0, close.IsGerencial());
  EXPECT_EQ(0, fdc_.GetFlag(FLAG_COMP_CRED_DEB_ABERTO));

  CmdAbreEstornoCCD reverse;
  reverse.m_iCOO = voucher_coo;
  ASSERT_EQ(1, Run(reverse, At(10, 30)));
  // Reversing gives the instalment back, 2 + 1 = 3, while the reversal counts as one more voucher
  // document, 1 + 1 = 2.
  EXPECT_EQ(3, Counter(COUNTER_NCN));
  EXPECT_EQ(2, Counter(COUNTER_CDC));
  EXPECT_EQ(1, fdc_.GetFlag(FLAG_EST_CCD_ABERTO));
  EXPECT_EQ(1, fdc_.Cupom_GetQtdCCDcancelados());
}

TEST_F(DocumentEffectsTest, ASecondCopyKeepsTheRecordedEndTimeOnReplay) {
  SellByCard(1);
  ASSERT_EQ(1, OpenVoucher(1, 1));
  // A clock far off in 2030 betrays a step that reads it instead of keeping the recorded 10:40.
  velqara::ScopedFixedClock clock(1, 1, 2030, 12, 0, 0);
  CmdImprimeSegundaViaCCD copy;
  copy.SetExecEnd(At(10, 40));
  ASSERT_EQ(1, Run(copy, At(10, 39)));
  EXPECT_EQ(At(10, 40), copy.GetExecEnd());
  EXPECT_EQ(At(10, 40), fdc_.Cupom_GetExecEndCCD());
  EXPECT_EQ(At(10, 39), fdc_.Cupom_GetExecStartCCD());

  // The reprint takes both times from the voucher.
  CmdReimprimeCCD reprint;
  ASSERT_EQ(1, Run(reprint, At(11)));
  EXPECT_EQ(At(10, 39), reprint.GetExecStart());
  EXPECT_EQ(At(10, 40), reprint.GetExecEnd());
}

// On the printer the copy is stamped with the instant it runs (its start):
// a clock read a second later could name a time past the movement's end.
TEST_F(DocumentEffectsTest, ASecondCopyOnThePrinterEndsAtTheInstantItRuns) {
  SellByCard(1);
  ASSERT_EQ(1, OpenVoucher(1, 1));
  velqara::ScopedFixedClock clock(1, 1, 2030, 12, 0, 0);
  CmdImprimeSegundaViaCCD copy;
  Run(copy, At(10, 39), IT_EXEC_NORMAL);
  // The command runs at 10:39 and the clock stands in 2030, so an end of 10:39 shows that the
  // start instant was used.
  EXPECT_EQ(At(10, 39), copy.GetExecEnd());
  EXPECT_EQ(At(10, 39), fdc_.Cupom_GetExecEndCCD());
}

TEST_F(DocumentEffectsTest, WithdrawalAndChangeFundPostOnTheirTotalizers) {
  struct Case {
    ETipoOPNF tipo;
    int totalizer;
  };
  for (Case c : {Case{FUNDO_TROCO, 0}, Case{SANGRIA, 1}}) {
    SCOPED_TRACE(c.totalizer);
    // Both counters are read anew in each pass, since the pass before moved them by one.
    int coo = Counter(COUNTER_COO), gnf = Counter(COUNTER_GNF);
    CmdSangria op;
    op.m_eTipo = c.tipo;
    op.m_Valor = BigInt(2550);
    ASSERT_EQ(1, Run(op, At(9)));
    // 2550 cents must appear as 25,50, on index 0 for the change fund and on index 1 for the
    // withdrawal.
    EXPECT_EQ(Money("25,50"), fdc_.Totalizador_GetTotalNF(BC_IND_NAO_FISCAL, c.totalizer));
    EXPECT_EQ(coo + 1, Counter(COUNTER_COO));
    EXPECT_EQ(gnf + 1, Counter(COUNTER_GNF));
    EXPECT_EQ(CUPOM_STATUS_FECHADO, ReceiptStatus());
    EXPECT_EQ(COMPROVANTE_NAO_FISCAL, fdc_.Cupom_GetTipoCupom());
  }
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, fdc_.Jornada_GetStatus());
  CmdSangria foreign;
  // A kind outside the two above must be refused without taking a number: the COO stays as it was
  // and totalizer 2 stays empty.
  foreign.m_eTipo = static_cast<ETipoOPNF>(2);
  foreign.m_Valor = BigInt(100);
  int coo = Counter(COUNTER_COO);
  EXPECT_EQ(0, Run(foreign, At(9, 5)));
  EXPECT_EQ(coo, Counter(COUNTER_COO));
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetTotalNF(BC_IND_NAO_FISCAL, 2));
}

TEST_F(DocumentEffectsTest, ANonFiscalReceiptWithItemsAndAReversedPayment) {
  CmdAbreCNF open;
  strcpy(open.m_cNome, "JOSE");
  ASSERT_EQ(1, Run(open, At(12)));
  EXPECT_EQ(100, Counter(COUNTER_COO));
  EXPECT_EQ(8, Counter(COUNTER_GNF));
  EXPECT_EQ(TD_COMPROV_NAO_FISCAL, fdc_.GetTipoUltimoDocumentoImpresso());
  CmdVendeItemNF item;
  // Totalizer 3 in the command is index 2 in the controller.
  item.m_iIndiceTotalizadorNF = 3;
  item.m_Valor = BigInt(1200);
  ASSERT_EQ(1, Run(item, At(12, 1)));
  EXPECT_EQ(Money("12,00"), fdc_.Totalizador_GetTotalNF(BC_IND_NAO_FISCAL, 2));
  ASSERT_EQ(1, Pay(1, "12,00"));
  CmdFechaCupomNF close;
  ASSERT_EQ(1, Run(close, At(12, 2)));
  EXPECT_EQ(CUPOM_STATUS_FECHADO, ReceiptStatus());
  EXPECT_EQ(1, fdc_.GetFlag(FLAG_PERMITE_CCD));

  // Moving from a means that is not programmed is refused: error 0, no
  // counter, nothing registered.
  CmdEstornaMeioPagamento refused;
  refused.m_iIndiceMeioEstornado = 3;
  refused.m_iIndiceMeioEfetivado = 2;
  refused.m_Valor = Money("20,00");
  refused.m_iNrParcelasEfetivado = 1;
  refused.SetError(ERR_NO_ERROR);
  EXPECT_EQ(0, Run(refused, At(12, 3)));
  EXPECT_EQ(ERR_UNKNOWN, refused.GetError());
  EXPECT_EQ(100, Counter(COUNTER_COO));
  EXPECT_EQ(8, Counter(COUNTER_GNF));
  EXPECT_EQ(Money("12,00"), fdc_.BaseFormasPagamento_GetFPTotal(0));

  EXPECT_EQ(1, fdc_.Cupom_GetQuantidadeFP());
  // The copy keeps means 2 as the target and its single instalment, but now moves money from means
  // 1, which holds 12,00.
  CmdEstornaMeioPagamento moved = refused;
  moved.m_iIndiceMeioEstornado = 1;
  moved.m_Valor = Money("5,00");
  EXPECT_EQ(1, Run(moved, At(12, 4)));
  EXPECT_EQ(101, Counter(COUNTER_COO));
  EXPECT_EQ(9, Counter(COUNTER_GNF));
  // Means 1 keeps 12,00 - 5,00 = 7,00 and means 2 receives the 5,00; the controller's indices for
  // them are 0 and 1.
  EXPECT_EQ(Money("7,00"), fdc_.BaseFormasPagamento_GetFPTotal(0));
  EXPECT_EQ(Money("5,00"), fdc_.BaseFormasPagamento_GetFPTotal(1));
}

TEST_F(DocumentEffectsTest, TheApplicationMessageIsStoredAndTheDeviceCommandsChangeNothing) {
  CmdMsgIdAplicativo message;
  strcpy(message.m_cMensagem, "PDV 1.0");
  ASSERT_EQ(1, Run(message, At(9)));
  EXPECT_EQ(ERR_NO_ERROR, message.GetError());
  char text[100] = {};
  EXPECT_STREQ("PDV 1.0", fdc_.DadosPDV_GetIdAplicativo(text, sizeof(text)));

  int coo = Counter(COUNTER_COO);
  CmdAcionaGuilhotina cut;
  CmdAbreGaveta drawer;
  CmdInterrompeLeituras stop;
  CmdCapturaEletronicaDados capture;
  CmdPesquisaVersaoCmds versions;
  // The counter is compared once after the loop, which is enough because a number taken by one of
  // these commands would still show there.
  for (Command* command : std::initializer_list<Command*>{&cut, &drawer, &stop, &capture,
                                                          &versions}) {
    EXPECT_EQ(1, Run(*command, At(9, 1)));
  }
  EXPECT_EQ(coo, Counter(COUNTER_COO));
}

}  // namespace
