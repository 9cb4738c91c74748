// Replayed sale receipts through a real controller: opening with its
// counters and search key, items with their values and CF-e parameters,
// surcharges and discounts, payments, closing and the cancellations.

#include <string>

#include "fiscal_effects_fixture.h"
#include "gtest/gtest.h"

namespace {

// Replays sale receipts command by command and checks the receipt status, counters, totalizers,
// payment totals and CF-e item parameters that result. The constructor gives every test the same
// start: known COO and CCF values, a distinct default for each CF-e parameter, and an open day.
// OpenReceipt, Sell, Pay and SellAndClose drive the usual flow of opening, selling, paying and
// closing, while tests that need particular fields or the error code build the command and pass it
// to Run. The order counts, because payments and item operations are refused while the receipt has
// no item. Items are numbered from 1 in commands and from 0 in the model's getters.
class ReceiptEffectsTest : public FiscalEffectsTest {
 protected:
  ReceiptEffectsTest() {
    // The first receipt opened after this gets COO 42 and CCF 18.
    fdc_.Contador_Set(COUNTER_COO, 41);
    fdc_.Contador_Set(COUNTER_CCF, 17);
    // ORIG and CSOSN are the defaults for ICMS items and the other five those for ISSQN items. As
    // all the values differ, a default copied to the wrong parameter shows up.
    fdc_.Conf_SetParDefaultItemCFe(ORIG, "0");
    fdc_.Conf_SetParDefaultItemCFe(CSOSN, "102");
    fdc_.Conf_SetParDefaultItemCFe(CMUNFG, "3550308");
    fdc_.Conf_SetParDefaultItemCFe(CLISTSERV, "01.01");
    fdc_.Conf_SetParDefaultItemCFe(CSERVTRIBMUN, "0101");
    fdc_.Conf_SetParDefaultItemCFe(CNATOP, "01");
    fdc_.Conf_SetParDefaultItemCFe(INDINCFISC, "2");
    OpenDay();
  }

  std::string Key() {
    char key[64] = {};
    fdc_.Cupom_GetChaveDeBusca(key, sizeof(key));
    return key;
  }
  // The CF-e data holds its own copy of the key. It equals the receipt's after opening but differs
  // once a closed receipt is cancelled, so the two are read separately.
  std::string CfeKey() {
    char key[64] = {};
    fdc_.CFe_GetChaveDeBusca(key, sizeof(key));
    return key;
  }

  // The meaning of valor depends on tipo: with VALOR it is in cents, so 25 is 0,25; with
  // PERCENTUAL it is in hundredths of a percent, so 1000 is 10%. Item 0 stands for the last item
  // of the receipt.
  BOOL ItemOperation(EOperacao operacao, ETipoValor tipo, int valor, int item) {
    CmdEfetuaDescAcresItem op;
    op.m_eOperacao = operacao;
    op.m_eTipo = tipo;
    op.m_Valor = BigInt(valor);
    op.m_iNrItem = item;
    return Run(op, At(10, 1, 30));
  }
};

TEST_F(ReceiptEffectsTest, OpeningCountsTheReceiptStartsTheMovementAndStoresItsKey) {
  OpenReceipt(At(10));
  EXPECT_EQ(42, Counter(COUNTER_COO));
  EXPECT_EQ(18, Counter(COUNTER_CCF));
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, fdc_.Jornada_GetStatus());
  EXPECT_EQ(CUPOM_STATUS_ABERTO_SEM_ITENS, ReceiptStatus());
  EXPECT_EQ(42, fdc_.Cupom_GetCOO());
  EXPECT_EQ(TD_CUPOM_FISCAL, fdc_.GetTipoUltimoDocumentoImpresso());
  EXPECT_EQ(0, fdc_.GetFlag(FLAG_PERMITE_CCD));
  EXPECT_EQ(At(10), fdc_.Cupom_GetDataAberturaCupomFiscal());
  // The key is the one the printer printed: 44 digits with their check
  // digits, built on the random number the COO gives, in the receipt and
  // in the CF-e data alike.
  std::string key = Key();
  // The length is asserted first because the check-digit call below is told to read 44 characters.
  ASSERT_EQ(44u, key.size());
  EXPECT_EQ(1, fdc_.CFe_CheckDVChaveDeBusca(key.c_str(), 44));
  EXPECT_EQ(key, CfeKey());
  char random[8] = {};
  fdc_.CFe_GetRandomNumberCFe(random, sizeof(random));
  EXPECT_STREQ("042", random);
}

TEST_F(ReceiptEffectsTest, ReplayingTheSameOpeningTwiceGivesTheSameKey) {
  OwnModel own;
  OpenReceipt(At(10));
  std::string first = Key();
  // Without setting the counters back, the second opening would count COO 43 and build its key on
  // another random number. With the same counters and the same time the key must come out
  // identical.
  fdc_.Contador_Set(COUNTER_COO, 41);
  fdc_.Contador_Set(COUNTER_CCF, 17);
  OpenReceipt(At(10));
  EXPECT_EQ(first, Key());
}

TEST_F(ReceiptEffectsTest, ItemValuesAreRoundedOrTruncatedToTheCent) {
  // Quantity and price are scaled integers: 1500 is 1,500 and 333 with three places is 0,333,
  // which multiply to 0,499500. Calc 'A' rounds to the nearest cent, with an exact half going to
  // the even cent, and 'T' cuts off the rest.
  struct Case {
    uint32_t quantity;  // 3 decimals
    uint32_t price;     // raw
    int price_places;
    char calc;
    const char* total;
  };
  const Case cases[] = {
      {1500, 333, 3, 'A', "0,50"},  // 0,499500 above half
      {1500, 333, 3, 'T', "0,49"},
      {1000, 125, 3, 'A', "0,12"},  // exact half to the even cent
      {1000, 135, 3, 'A', "0,14"},
      {2000, 150, 2, 'T', "3,00"},  // 5 decimals in all: no rounding needed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    // A new receipt for each case puts the item at index 0 and makes the subtotal equal to that
    // one item.
    OpenReceipt();
    CmdVendeItem item;
    FillItem(&item, "T", 1, c.quantity, c.price, c.price_places, c.calc);
    // The totalizer keeps adding up across the cases, so the value before the sale is subtracted
    // to isolate this item's share.
    Financial before = fdc_.Totalizador_GetTot(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0);
    ASSERT_EQ(1, Run(item, At(10, 1)));
    EXPECT_EQ(Money(c.total), fdc_.Cupom_GetItemValorTotal(0));
    EXPECT_EQ(Money(c.total), fdc_.Cupom_GetSubTotal());
    EXPECT_EQ(Money(c.total),
              fdc_.Totalizador_GetTot(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0) - before);
  }
}

TEST_F(ReceiptEffectsTest, ATaxSituationWithoutTotalizerFailsAndInsertsNothing) {
  OpenReceipt();
  // Index 39 has no totalizer for any of these kinds. The refusal must come before the insertion,
  // since the status has to stay at a receipt without items.
  for (const char* tipo : {"T", "F", "X"}) {
    SCOPED_TRACE(tipo);
    CmdVendeItem item;
    FillItem(&item, tipo, 39, 1000, 100);
    EXPECT_EQ(0, Run(item, At(10, 1)));
    EXPECT_EQ(ERR_PAR_INVALIDO, item.GetError());
  }
  EXPECT_EQ(0, fdc_.Cupom_GetQuantidadeDeItens());
  EXPECT_EQ(CUPOM_STATUS_ABERTO_SEM_ITENS, ReceiptStatus());
}

TEST_F(ReceiptEffectsTest, IcmsItemsTakeTheCstOfTheirTotalizerAndTheIcmsDefaults) {
  OwnModel own;
  OpenReceipt();
  struct Case {
    const char* tipo;
    int indice;
    const char* cst;
  };
  // The expected CST follows the kind of totalizer: 60 for F, 40 for I, 41 for N and 00 for a
  // taxed T.
  const Case cases[] = {{"F", 2, "60"}, {"I", 2, "40"}, {"N", 2, "41"}, {"T", 6, "00"}};
  // All cases sell into one receipt, so this zero-based position advances with each sale to read
  // the item just added.
  int item = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tipo);
    // T index 6 needs a programmed rate, and the model numbers it 5. The other kinds do not use
    // it.
    fdc_.Totalizador_SetICMS(5, 1200, BC_IND_FISCAL);
    ASSERT_EQ(1, Sell(c.tipo, c.indice, 1000, 100));
    EXPECT_EQ(c.cst, Parameter(item, CST_ICMS));
    EXPECT_EQ("0", Parameter(item, ORIG));
    EXPECT_EQ("102", Parameter(item, CSOSN));
    EXPECT_EQ("ITEM", Parameter(item, DESCRICAO));
    // The service defaults are programmed in the constructor, so an empty text here proves that
    // they were held back from an ICMS item and not merely absent.
    for (EParItemCFe service : {CMUNFG, CLISTSERV, CSERVTRIBMUN, CNATOP, INDINCFISC}) {
      EXPECT_EQ("", Parameter(item, service)) << service;
    }
    ++item;
  }
}

TEST_F(ReceiptEffectsTest, IssqnItemsTakeTheServiceDefaults) {
  OpenReceipt();
  ASSERT_EQ(1, Sell("S", 3, 1000, 100, 'A', 0));
  // The reverse of the ICMS case: the programmed ORIG and CSOSN defaults must not reach a service
  // item, and no CST is derived for it.
  EXPECT_EQ("", Parameter(0, ORIG));
  EXPECT_EQ("", Parameter(0, CST_ICMS));
  EXPECT_EQ("", Parameter(0, CSOSN));
  EXPECT_EQ("3550308", Parameter(0, CMUNFG));
  EXPECT_EQ("01.01", Parameter(0, CLISTSERV));
  EXPECT_EQ("0101", Parameter(0, CSERVTRIBMUN));
  EXPECT_EQ("01", Parameter(0, CNATOP));
  EXPECT_EQ("2", Parameter(0, INDINCFISC));
}

TEST_F(ReceiptEffectsTest, DetailedItemsKeepTheirFieldsAndFillTheRestByTax) {
  OpenReceipt();
  CmdVendeItemDetalhado icms;
  FillItem(&icms, "F", 1, 1000, 250);
  strcpy(icms.m_NCM, "22021000");
  // ORIG and CNATOP are given values other than their defaults, 0 and 01, to show that a filled
  // field wins. CNATOP is kept even though it is a service parameter, whereas the empty CMUNFG
  // stays empty on this ICMS item.
  strcpy(icms.m_Orig, "2");
  strcpy(icms.m_cNatOp, "05");
  ASSERT_EQ(1, Run(icms, At(10, 1)));
  EXPECT_EQ("22021000", Parameter(0, NCM));
  EXPECT_EQ("", Parameter(0, CODEAN13));
  EXPECT_EQ("2", Parameter(0, ORIG));
  EXPECT_EQ("60", Parameter(0, CST_ICMS));
  EXPECT_STREQ("60", icms.m_CST_ICMS);  // written back into the command
  EXPECT_EQ("102", Parameter(0, CSOSN));
  EXPECT_EQ("", Parameter(0, CMUNFG));
  EXPECT_EQ("05", Parameter(0, CNATOP));

  CmdVendeItemDetalhado issqn;
  FillItem(&issqn, "S", 3, 1000, 500, 2, 'A', 0);
  // A CST supplied for a service item is dropped, both from the stored parameters and from the
  // command itself.
  strcpy(issqn.m_CST_ICMS, "00");
  ASSERT_EQ(1, Run(issqn, At(10, 2)));
  EXPECT_EQ("", Parameter(1, CST_ICMS));
  EXPECT_STREQ("", issqn.m_CST_ICMS);
  EXPECT_EQ("", Parameter(1, ORIG));
  EXPECT_EQ("3550308", Parameter(1, CMUNFG));
  // An empty service code takes the service list's default.
  EXPECT_EQ("01.01", Parameter(1, CSERVTRIBMUN));
  EXPECT_EQ("2", Parameter(1, INDINCFISC));
}

TEST_F(ReceiptEffectsTest, ARefusedItemLeavesThePreviousItemsParametersAlone) {
  OpenReceipt();
  // The receipt is filled to its limit with T items, whose CST is 00 and whose description is
  // ITEM.
  for (int i = 0; i < Cupom::kMaxNumberOfItems; ++i) ASSERT_EQ(1, Sell("T", 1, 1000, 100));
  // The receipt is full: the item is refused and the last item keeps its
  // texts.
  CmdVendeItem late;
  // The extra item differs in tax and description, so overwriting the last item's parameters would
  // change one of the texts checked below.
  FillItem(&late, "S", 3, 1000, 100);
  strcpy(late.m_cDescricao, "OUTRO");
  // The command returns 1 although nothing was added. Only the item count tells that the item was
  // refused.
  EXPECT_EQ(1, Run(late, At(10, 5)));
  const int last = Cupom::kMaxNumberOfItems - 1;
  EXPECT_EQ(Cupom::kMaxNumberOfItems, fdc_.Cupom_GetQuantidadeDeItens());
  EXPECT_EQ("ITEM", Parameter(last, DESCRICAO));
  EXPECT_EQ("00", Parameter(last, CST_ICMS));
}

TEST_F(ReceiptEffectsTest, ItemDiscountsAndSurchargesApplyToTheCent) {
  OpenReceipt();
  // The items are worth 3,33, 2,00 and 5,00; giving each a different value makes an operation on
  // the wrong item visible in the results.
  ASSERT_EQ(1, Sell("T", 1, 1000, 333));
  ASSERT_EQ(1, Sell("T", 1, 1000, 200));
  ASSERT_EQ(1, Sell("T", 2, 1000, 500));
  // 10% of 3,33 is 0,333, rounded to 0,33.
  EXPECT_EQ(1, ItemOperation(DESCONTO, PERCENTUAL, 1000, 1));
  EXPECT_EQ(Money("0,33"), fdc_.Cupom_GetItemValorDesc(0));
  // 0,25 on item number 0, which is the last one.
  EXPECT_EQ(1, ItemOperation(ACRESCIMO, VALOR, 25, 0));
  EXPECT_EQ(Money("0,25"), fdc_.Cupom_GetItemValorAcr(2));
  EXPECT_EQ(Money("0,25"),
            fdc_.Totalizador_GetSoma_Tot_Acr(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS));
  // 3,33 + 2,00 + 5,00 - 0,33 + 0,25.
  EXPECT_EQ(Money("10,25"), fdc_.Cupom_GetSubTotal());
}

TEST_F(ReceiptEffectsTest, ItemOperationsOnItemsTheReceiptHasNotFailAndChangeNothing) {
  OpenReceipt();
  // Item 0 means the last item, and an empty receipt has none, so the operation fails.
  EXPECT_EQ(0, ItemOperation(DESCONTO, VALOR, 10, 0));  // no item yet
  ASSERT_EQ(1, Sell("T", 1, 1000, 100));
  struct Case {
    EOperacao operacao;
    ETipoValor tipo;
    int item;
    EErrorType error;
  };
  // Only a number beyond the receipt writes an error code. A negative number, an unknown operation
  // and an unknown value type fail while leaving the code as it was.
  const Case cases[] = {
      {DESCONTO, VALOR, 2, ERR_PAR_INVALIDO},           // beyond the receipt
      {DESCONTO, VALOR, -1, ERR_UNKNOWN},               // negative: unchanged
      {static_cast<EOperacao>(2), VALOR, 1, ERR_UNKNOWN},
      {DESCONTO, static_cast<ETipoValor>(2), 1, ERR_UNKNOWN},
  };
  for (const Case& c : cases) {
    CmdEfetuaDescAcresItem op;
    op.m_eOperacao = c.operacao;
    op.m_eTipo = c.tipo;
    op.m_Valor = BigInt(10);
    op.m_iNrItem = c.item;
    // A known starting code is needed to tell an error that was written from one left alone.
    op.SetError(ERR_UNKNOWN);
    EXPECT_EQ(0, Run(op, At(10, 2)));
    EXPECT_EQ(c.error, op.GetError());
  }
  // Operation and type are left at the command's defaults, and the result shows that these are a
  // discount by value. A total of exactly 0,10 also confirms that the refused cases above added
  // nothing.
  CmdEfetuaDescAcresItem none;
  none.m_iNrItem = 0;
  none.m_Valor = BigInt(10);
  EXPECT_EQ(1, Run(none, At(10, 3)));  // now item 0 is the one item
  EXPECT_EQ(Money("0,10"), fdc_.Cupom_GetTotalDesc());
}

TEST_F(ReceiptEffectsTest, CancellingAnItemDiscountAndAnItem) {
  OpenReceipt();
  ASSERT_EQ(1, Sell("T", 1, 1000, 500));
  ASSERT_EQ(1, ItemOperation(DESCONTO, VALOR, 50, 1));
  CmdCancelaDescAcresItem undo;
  undo.m_eOperacao = DESCONTO;
  undo.m_iNrItem = 1;
  EXPECT_EQ(1, Run(undo, At(10, 2)));
  // The discount of 0,50 had brought the item down to 4,50; undoing it restores the full 5,00.
  EXPECT_EQ(Money("5,00"), fdc_.Cupom_GetSubTotal());
  // The receipt has one item, so the same command aimed at item 2 must fail.
  undo.m_iNrItem = 2;
  EXPECT_EQ(0, Run(undo, At(10, 2)));

  CmdCancelaItem cancel;
  cancel.m_iSeqItem = 1;
  EXPECT_EQ(1, Run(cancel, At(10, 3)));
  EXPECT_EQ(ERR_NO_ERROR, cancel.GetError());
  // The cancelled sum is the full 5,00 because the discount was undone beforehand.
  EXPECT_EQ(Money("5,00"),
            fdc_.Totalizador_GetSoma_Tot_Canc(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS));
  // Unlike in the discount command, 0 does not select the last item here: it is refused and the
  // error code stays untouched.
  cancel.m_iSeqItem = 0;
  cancel.SetError(ERR_UNKNOWN);
  EXPECT_EQ(0, Run(cancel, At(10, 3)));
  EXPECT_EQ(ERR_UNKNOWN, cancel.GetError());
}

TEST_F(ReceiptEffectsTest, SubtotalDiscountSubtotalsTheReceipt) {
  OpenReceipt();
  ASSERT_EQ(1, Sell("T", 1, 1000, 1000));
  CmdEfetuaDescAcresSubtotal bad;
  // The receipt is subtotalled before the operation is examined, so an invalid operation returns 0
  // but still moves the status on.
  bad.m_eOperacao = static_cast<EOperacao>(3);
  EXPECT_EQ(0, Run(bad, At(10, 2)));
  EXPECT_EQ(CUPOM_STATUS_SUBTOTALIZADO, ReceiptStatus());  // the subtotalling stays
  CmdEfetuaDescAcresSubtotal discount;
  discount.m_eOperacao = DESCONTO;
  discount.m_eTipo = VALOR;
  // 150 is 1,50, which takes the total from 10,00 to 8,50. The discount is accepted on a receipt
  // that is already subtotalled.
  discount.m_Valor = BigInt(150);
  EXPECT_EQ(1, Run(discount, At(10, 2)));
  EXPECT_EQ(Money("8,50"), fdc_.Cupom_GetTotal());
  CmdCancelaDescAcresSubtotal undo;
  EXPECT_EQ(1, Run(undo, At(10, 3)));
  EXPECT_EQ(Money("10,00"), fdc_.Cupom_GetTotal());
}

TEST_F(ReceiptEffectsTest, PaymentsTotalTheReceiptRegisterChangeAndMarkItPaid) {
  OpenReceipt();
  ASSERT_EQ(1, Sell("T", 1, 1000, 1000));
  // 6,00 does not cover the total of 10,00, so the receipt is totalled but not yet paid. The
  // second payment brings the sum to 12,00, which leaves 2,00 of change.
  EXPECT_EQ(1, Pay(1, "6,00"));
  EXPECT_EQ(CUPOM_STATUS_TOTALIZADO, ReceiptStatus());
  EXPECT_EQ(1, Pay(2, "6,00"));
  EXPECT_EQ(CUPOM_STATUS_PAGO, ReceiptStatus());
  EXPECT_EQ(Money("2,00"), fdc_.Cupom_GetTroco());
  // The sum holds the amounts handed over, 12,00, and is not reduced by the change.
  EXPECT_EQ(Money("12,00"), fdc_.Cupom_GetSomaFP());
  // Payment method 2 is index 1 and keeps its full 6,00.
  EXPECT_EQ(Money("6,00"), fdc_.BaseFormasPagamento_GetFPTotal(1));
  // Paid: a further payment is refused and registers nothing.
  CmdEfetuaPagamento late;
  late.m_iIndicePagto = 1;
  late.m_Valor = Money("1,00");
  EXPECT_EQ(0, Run(late, At(10, 3)));
  EXPECT_EQ(ERR_CF_ECF_EM_REPOUSO, late.GetError());
  EXPECT_EQ(2, fdc_.Cupom_GetQuantidadeFP());
  EXPECT_EQ(Money("12,00"), fdc_.Cupom_GetSomaFP());
}

TEST_F(ReceiptEffectsTest, RefusedPaymentsRegisterNothing) {
  OpenReceipt();
  EXPECT_EQ(0, Pay(1, "1,00"));  // no item yet
  ASSERT_EQ(1, Sell("T", 1, 1000, 1000));
  // Means and instalments the tables cannot hold are refused the same way,
  // before the receipt is totalled.
  for (int means : {0, 21}) {
    EXPECT_EQ(0, Pay(means, "1,00"));
  }
  // Here the method is valid and the 100 instalments alone cause the refusal.
  EXPECT_EQ(0, Pay(1, "1,00", 100));
  EXPECT_EQ(CUPOM_STATUS_ABERTO_COM_ITENS, ReceiptStatus());
  EXPECT_EQ(0, fdc_.Cupom_GetQuantidadeFP());
  // A default-constructed Financial is the zero amount, so nothing was added to method 1.
  EXPECT_EQ(Financial(), fdc_.BaseFormasPagamento_GetFPTotal(0));
}

TEST_F(ReceiptEffectsTest, ClosingEndsTheReceiptAndCountsItsTime) {
  OpenReceipt(At(10));
  ASSERT_EQ(1, Sell("T", 1, 1000, 1000));
  ASSERT_EQ(1, Pay(1, "10,00"));
  CmdFechaCupom close;
  strcpy(reinterpret_cast<char*>(close.m_cMsgPromocional), "VOLTE SEMPRE");
  // The length is passed separately from the text and must match it: VOLTE SEMPRE has 12
  // characters.
  close.m_iTamanhoMsgPromocional = 12;
  ASSERT_EQ(1, Run(close, At(10, 2, 30)));
  EXPECT_EQ(CUPOM_STATUS_FECHADO, ReceiptStatus());
  // Opening sets this flag to 0 and closing sets it to 1.
  EXPECT_EQ(1, fdc_.GetFlag(FLAG_PERMITE_CCD));
  EXPECT_EQ(At(10, 2, 30), close.GetExecEnd());
  // From 10:00:00 to 10:02:30 is 150 seconds. They go both to the day's total and to the figure
  // for the last receipt.
  EXPECT_EQ(150u, fdc_.Jornada_GetTempoEmitindoDocFiscal().Seconds());
  EXPECT_EQ(150u, fdc_.Extension_GetTempoEmitindoDocFiscalUltimoCupom().Seconds());
  char msg[32] = {};
  fdc_.Cupom_GetMsgPromocional(msg, sizeof(msg));
  EXPECT_STREQ("VOLTE SEMPRE", msg);
  EXPECT_FALSE(close.IsSignedDoc());
}

TEST_F(ReceiptEffectsTest, CancellingAClosedReceiptCountsFourCountersAndTakesItsTotalsBack) {
  SellAndClose();
  std::string receipt_key = Key();
  // The counters are read after the sale, so the differences below come from the cancellation
  // alone.
  int coo = Counter(COUNTER_COO), ccf = Counter(COUNTER_CCF);
  int cfc = Counter(COUNTER_CFC), gfc = Counter(COUNTER_GFC);
  CmdCancelaCupom cancel;
  ASSERT_EQ(1, Run(cancel, At(10, 5)));
  EXPECT_EQ(coo + 1, Counter(COUNTER_COO));
  EXPECT_EQ(ccf + 1, Counter(COUNTER_CCF));
  EXPECT_EQ(cfc + 1, Counter(COUNTER_CFC));
  EXPECT_EQ(gfc + 1, Counter(COUNTER_GFC));
  EXPECT_EQ(CUPOM_STATUS_CANCELADO_POSTERIOR, ReceiptStatus());
  EXPECT_EQ(TD_CANCELAMENTO_CF, fdc_.GetTipoUltimoDocumentoImpresso());
  EXPECT_EQ(At(10, 5), fdc_.Cupom_GetDataCancCupomFiscal());
  EXPECT_EQ(0, fdc_.GetFlag(FLAG_PERMITE_CCD));
  // The time that the closed receipt added to the day is taken back with it.
  EXPECT_EQ(0u, fdc_.Jornada_GetTempoEmitindoDocFiscal().Seconds());
  // The cancellation has a key of its own; the receipt keeps its key.
  EXPECT_EQ(receipt_key, Key());
  EXPECT_NE(receipt_key, CfeKey());
  EXPECT_EQ(44u, CfeKey().size());
  EXPECT_EQ(Financial(), fdc_.BaseFormasPagamento_GetFPTotal(0));
}

TEST_F(ReceiptEffectsTest, CancellingDuringIssueLeavesCooAndCcd) {
  OpenReceipt();
  ASSERT_EQ(1, Sell("T", 1, 1000, 1000));
  // In contrast to cancelling a closed receipt, no new COO or CCF is counted here; only the two
  // cancellation counters move.
  int coo = Counter(COUNTER_COO), ccf = Counter(COUNTER_CCF);
  CmdCancelaCupomFiscalNfEmEmissao cancel;
  ASSERT_EQ(1, Run(cancel, At(10, 5)));
  EXPECT_EQ(coo, Counter(COUNTER_COO));
  EXPECT_EQ(ccf, Counter(COUNTER_CCF));
  EXPECT_EQ(1, Counter(COUNTER_CFC));
  EXPECT_EQ(1, Counter(COUNTER_GFC));
  EXPECT_EQ(CUPOM_STATUS_CANCELADO_EM_EMISSAO, ReceiptStatus());
  // The whole sale of 10,00 passes to the cancelled sum of its tax.
  EXPECT_EQ(Money("10,00"),
            fdc_.Totalizador_GetSoma_Tot_Canc(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS));
}

TEST_F(ReceiptEffectsTest, CancellingANonFiscalReceiptCountsCooAndNfc) {
  CmdAbreCNF open;
  ASSERT_EQ(1, Run(open, At(11)));
  // The COO is read after the opening, so the step below belongs to the cancellation.
  int coo = Counter(COUNTER_COO);
  CmdCancelaCupom cancel;
  ASSERT_EQ(1, Run(cancel, At(11, 1)));
  EXPECT_EQ(coo + 1, Counter(COUNTER_COO));
  EXPECT_EQ(1, Counter(COUNTER_NFC));
  EXPECT_EQ(0, Counter(COUNTER_CFC));
  EXPECT_EQ(TD_CANCELAMENTO_CNF, fdc_.GetTipoUltimoDocumentoImpresso());

  CmdAbreCNF again;
  ASSERT_EQ(1, Run(again, At(11, 2)));
  // Both cancelling commands count the same NFC, which therefore reaches 2, while the counters for
  // fiscal cancellations stay at 0.
  CmdCancelaCupomFiscalNfEmEmissao in_issue;
  ASSERT_EQ(1, Run(in_issue, At(11, 3)));
  EXPECT_EQ(2, Counter(COUNTER_NFC));
  EXPECT_EQ(0, Counter(COUNTER_GFC));
}

TEST_F(ReceiptEffectsTest, TheFooterConsumerIsStored) {
  // The consumer's data is accepted after the receipt has been closed.
  SellAndClose();
  CmdIdentificacaoConsumidorRodape consumer;
  strcpy(consumer.m_cCPF, "12345678909");
  strcpy(consumer.m_cNomeCliente, "MARIA");
  strcpy(consumer.m_cEndereco, "RUA A 1");
  ASSERT_EQ(1, Run(consumer, At(10, 4)));
  char text[100] = {};
  EXPECT_STREQ("MARIA", fdc_.DadosConsumidor_GetNome(text, sizeof(text)));
  EXPECT_STREQ("12345678909", fdc_.DadosConsumidor_GetCPFCNPJ(text, sizeof(text)));
}

}  // namespace
