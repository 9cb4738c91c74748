// The controller's document operations on a model of the test's own: the
// receipt, its items, its surcharges and discounts with their posting into
// the totalizers, and the CF-e data and search key.

#include <cstring>
#include <memory>
#include <string>

#include "fiscaldata/chave_de_busca.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/fiscal_values.h"
#include "gtest/gtest.h"

namespace {

// The model is about a megabyte: the fixture keeps it on the heap.
class ControllerCupomTest : public ::testing::Test {
 protected:
  // Sets up what the tests count on: fiscal totalizers 0 and 1 are ICMS at 18 % and 7 %, totalizer
  // 2 is ISSQN at 5 %. Rates are in hundredths of a percent, so 1800 is 18,00 %. COO 41 and CCF 17
  // differ so that a receipt that mixes up its two numbers is noticed.
  ControllerCupomTest() : model_(new FiscalDataModel) {
    model_->Init(1);
    fdc_.Init(model_.get());
    fdc_.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
    fdc_.Totalizador_SetICMS(1, 700, BC_IND_FISCAL);
    fdc_.Totalizador_SetISSQN(2, 500, BC_IND_FISCAL);
    fdc_.Contador_Set(COUNTER_COO, 41);
    fdc_.Contador_Set(COUNTER_CCF, 17);
  }

  // The receipt is cleared before it is opened, so a test may call this whatever state the
  // previous receipt was left in.
  void OpenFiscal() {
    OwnModel own;
    fdc_.Cupom_InitCupom();
    fdc_.Cupom_OpenCupom(CUPOM_FISCAL, "", 0, "", 0, "", 0);
  }

  // One unit of `cents` on the fiscal totalizer.
  int Sell(int cents, int base, int tot) {
    OwnModel own;
    // The quantity 1000 has three decimals, which makes one unit, and the price has two, so
    // Sell(1250, 0, 0) sells 12,50. The result is 1 for a recorded sale and 0 for a refused one.
    return fdc_.Cupom_InsereVendaItemCF("789", "UN", 'A', 1000, 3,
                                        static_cast<uint32_t>(cents), 2, base,
                                        tot);
  }

  // On the fiscal base, bi 0 holds the ICMS totalizers and bi 1 the ISSQN ones. On the non-fiscal
  // base, bi 1 holds those programmed with 'S'.
  Totalizador* Tot(int bc, int bi, int t) {
    return model_->GetBaseContabil(bc)->GetTotalizador(bi, t);
  }

  // Declared before fdc_, so the model is destroyed after the controller that is bound to it.
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
};

// ---- Receipt ----

TEST_F(ControllerCupomTest, OpeningTakesTheNumbersFromTheCounters) {
  OwnModel own;
  OpenFiscal();
  EXPECT_EQ(CUPOM_STATUS_ABERTO_SEM_ITENS, fdc_.Cupom_GetStatusCupomAtual());
  EXPECT_EQ(CUPOM_FISCAL, fdc_.Cupom_GetTipoCupom());
  EXPECT_EQ(41, fdc_.Cupom_GetCOO());
  EXPECT_EQ(17, fdc_.Cupom_GetCCF_GNF());
  EXPECT_EQ(BC_IND_FISCAL, model_->GetCupom()->GetBaseContabilIndex());
  // A fiscal opening with empty texts copies an empty record.
  EXPECT_EQ('\0', model_->GetCupom()->GetDadosConsumidor()->Getm_Nome()[0]);

  // A voucher takes its second number from GNF where a fiscal receipt takes it from CCF, so 9 must
  // replace the 17 seen above.
  fdc_.Contador_Set(COUNTER_GNF, 9);
  fdc_.Cupom_InitCupom();
  fdc_.Cupom_OpenCupom(COMPROVANTE_NAO_FISCAL, "", 0, "", 0, "", 0);
  EXPECT_EQ(9, fdc_.Cupom_GetCCF_GNF());
  EXPECT_EQ(BC_IND_NAO_FISCAL, model_->GetCupom()->GetBaseContabilIndex());
  // A voucher with empty texts keeps the blank record of Init.
  EXPECT_EQ(' ', model_->GetCupom()->GetDadosConsumidor()->Getm_Nome()[0]);

  // 5 is not a document type the opening accepts: the receipt keeps the null status that
  // Cupom_InitCupom gave it.
  fdc_.Cupom_InitCupom();
  fdc_.Cupom_OpenCupom(static_cast<FD_TIPO_CUPOM>(5), "1", 2, "", 0, "", 0);
  EXPECT_EQ(CUPOM_STATUS_NULL, fdc_.Cupom_GetStatusCupomAtual());
}

TEST_F(ControllerCupomTest, PromotionalMessageIsCutToTheBuffer) {
  OwnModel own;
  // The length 22 counts the terminator after the 21 characters. On reading, ten bytes leave room
  // for nine characters, so the text ends in the space after the first word.
  fdc_.Cupom_SetMsgPromocional("OBRIGADO VOLTE SEMPRE", 22);
  char aux[10];
  EXPECT_STREQ("OBRIGADO ", fdc_.Cupom_GetMsgPromocional(aux, sizeof(aux)));
}

// One instalment with an issued or reissued voucher is enough to block the cancellation; once that
// voucher is reversed, the receipt may be cancelled again. Payments alone, as at the first check,
// do not block it.
TEST_F(ControllerCupomTest, CancellationNeedsNoIssuedVoucher) {
  OpenFiscal();
  ASSERT_EQ(1, Sell(1000, 0, 0));
  Cupom* cupom = model_->GetCupom();
  ASSERT_EQ(0, cupom->InsereRegistroPagamento(0, Money("5,00"), 1, 1));
  ASSERT_EQ(0, cupom->InsereRegistroPagamento(1, Money("5,00"), 2, 1));
  EXPECT_EQ(1, fdc_.Cupom_CheckCancelaCupom());
  ASSERT_EQ(0, cupom->RegistraOperacaoCCD(FD_RP_PARC_EMITIDO,
                                          FD_RP_PARC_IMPRESSO_VIA1, 1, 1, 50,
                                          Moment(0), 0));
  EXPECT_EQ(0, fdc_.Cupom_CheckCancelaCupom());
  // The status is written straight to the instalment, so the check must read it afresh on each
  // call and not remember an earlier answer.
  cupom->GetParcela(1, 1)->SetStatusEmissao(FD_RP_PARC_ESTORNADO);
  EXPECT_EQ(1, fdc_.Cupom_CheckCancelaCupom());
  cupom->GetParcela(1, 1)->SetStatusEmissao(FD_RP_PARC_REEMITIDO);
  EXPECT_EQ(0, fdc_.Cupom_CheckCancelaCupom());
}

TEST_F(ControllerCupomTest, CancellingAReceiptWithSurchargesMovesThemToCancellations) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(1000, 0, 0));
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescItemCF(0, CUPOM_OPER_ACRESCIMO,
                                              CUPOM_OPER_VALOR, 0,
                                              Money("1,00")));
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, BigInt(50)));
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescSubTotalCF(CUPOM_OPER_ACRESCIMO,
                                                  CUPOM_OPER_VALOR, BigInt(50)));
  // 10,00 sold, 1,00 on the item and 0,50 on the subtotal make the gross 11,50. Surcharges raise
  // the gross value as well as their own total, so a cancellation has to account for both.
  Totalizador* t = Tot(BC_IND_FISCAL, 0, 0);
  EXPECT_EQ(Money("11,50"), t->GetFinVB());
  EXPECT_EQ(Money("1,50"), t->GetFinAcr());
  EXPECT_EQ(Money("11,50"), fdc_.Cupom_GetTotal());

  fdc_.Cupom_CancelaCupom();
  EXPECT_EQ(Money("11,50"), t->GetFinCanc());  // 11,00 and then 0,50
  EXPECT_EQ(Financial(), t->GetFinAcr());
  EXPECT_EQ(Financial(), t->GetFinVL());
  // The receipt was still open, hence cancelled during issue; one closed first with
  // Cupom_EncerraCupom ends as CUPOM_STATUS_CANCELADO_POSTERIOR instead.
  EXPECT_EQ(CUPOM_STATUS_CANCELADO_EM_EMISSAO, fdc_.Cupom_GetStatusCupomAtual());
  // The receipt still answers its totals.
  EXPECT_EQ(Money("11,50"), fdc_.Cupom_GetTotal());
}

TEST_F(ControllerCupomTest, CancellingAReceiptWithADiscountOnlyRemovesIt) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(10000, 0, 0));
  ASSERT_EQ(1, Sell(2345, 0, 1));
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescItemCF(1, CUPOM_OPER_DESCONTO,
                                              CUPOM_OPER_VALOR, 0,
                                              Money("0,45")));
  // Percentages too are in hundredths, so 1000 is 10 %. The item discount has already brought the
  // second item to 23,00, and this one is spread over both totalizers.
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(1000)));
  fdc_.Cupom_EncerraCupom();
  fdc_.Cupom_CancelaCupom();
  EXPECT_EQ(CUPOM_STATUS_CANCELADO_POSTERIOR, fdc_.Cupom_GetStatusCupomAtual());
  // A discount is never part of the gross value, so cancelling removes it and books the full gross
  // as cancelled: 100,00 on totalizer 0 and 23,45 on totalizer 1, not the discounted amounts.
  for (int tot : {0, 1}) {
    EXPECT_EQ(Financial(), Tot(BC_IND_FISCAL, 0, tot)->GetFinDesc()) << tot;
    EXPECT_EQ(Tot(BC_IND_FISCAL, 0, tot)->GetFinVB(),
              Tot(BC_IND_FISCAL, 0, tot)->GetFinCanc())
        << tot;
  }
}

TEST_F(ControllerCupomTest, CancellationTakesPaymentsChangeAndVouchersBack) {
  OwnModel own;
  BaseFormasPagamento* formas = model_->GetBaseFormasPagamento();
  formas->ProgramaFP(0, "Dinheiro", 8, 0, 0);
  formas->ProgramaFP(1, "Cartao", 6, 1, 0);
  OpenFiscal();
  ASSERT_EQ(1, Sell(1000, 0, 0));
  Cupom* cupom = model_->GetCupom();
  // The receipt and the payment means keep separate records, so each payment and the change are
  // entered in both. The cancellation reads the amounts from the receipt and subtracts them from
  // the means: 6,00 and 5,00 paid for a sale of 10,00, with 1,00 of change.
  ASSERT_EQ(0, cupom->InsereRegistroPagamento(0, Money("6,00"), 0, 1));
  ASSERT_EQ(0, cupom->InsereRegistroPagamento(1, Money("5,00"), 3, 3));
  formas->AdicionaValor(0, Money("6,00"));
  formas->AdicionaValor(1, Money("5,00"));
  ASSERT_EQ(0, cupom->Cupom_RegistraTroco(Money("1,00")));
  formas->AdicionaTroco(Money("1,00"));
  fdc_.Contador_Set(COUNTER_NCN, 5);

  fdc_.Cupom_CancelaCupom();
  EXPECT_EQ(Financial(), formas->GetFP(0)->Getm_FinValorAcumulado());
  EXPECT_EQ(Financial(), formas->GetFP(1)->Getm_FinValorAcumulado());
  EXPECT_EQ(Financial(), formas->GetTroco());
  EXPECT_EQ(2, fdc_.Contador_Get(COUNTER_NCN));  // 3 instalments linked
}

TEST_F(ControllerCupomTest, CancellationWithoutAnAccountingBaseDoesNothing) {
  OwnModel own;
  fdc_.Cupom_InitCupom();  // base -1
  // With no accounting base there are no totalizers to reverse. The status must stay null and not
  // turn into a cancelled one, or a receipt that never existed would appear as cancelled.
  fdc_.Cupom_CancelaCupom();
  EXPECT_EQ(CUPOM_STATUS_NULL, fdc_.Cupom_GetStatusCupomAtual());
}

TEST_F(ControllerCupomTest, ReceiptTaxesIncludeTheApportionedDiscount) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(10000, 0, 0));  // 18 %
  ASSERT_EQ(1, Sell(2000, 1, 2));   // ISSQN 5 %
  EXPECT_EQ(Money("100,00"), fdc_.Cupom_GetBaseICMS());
  EXPECT_EQ(Money("18,00"), fdc_.Cupom_GetImpostoICMS());
  EXPECT_EQ(Money("20,00"), fdc_.Cupom_GetBaseISS());
  EXPECT_EQ(Money("1,00"), fdc_.Cupom_GetImpostoISS());
  // 10 % of 120,00 is 12,00, of which 10,00 falls to the ICMS item and 2,00 to the ISSQN one. The
  // taxes are worked out on what remains: 18 % of 90,00 is 16,20 and 5 % of 18,00 is 0,90.
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(1000)));
  EXPECT_EQ(Money("90,00"), fdc_.Cupom_GetBaseICMS());
  EXPECT_EQ(Money("16,20"), fdc_.Cupom_GetImpostoICMS());
  EXPECT_EQ(Money("18,00"), fdc_.Cupom_GetBaseISS());
  EXPECT_EQ(Money("0,90"), fdc_.Cupom_GetImpostoISS());
}

// ---- Items ----

TEST_F(ControllerCupomTest, SaleItemIsPostedWithoutCountingTheOperation) {
  EXPECT_EQ(0, Sell(1000, 0, 0));  // no receipt open
  EXPECT_EQ(Financial(), Tot(BC_IND_FISCAL, 0, 0)->GetFinVB());
  OpenFiscal();
  ASSERT_EQ(1, Sell(1250, 0, 0));
  EXPECT_EQ(Money("12,50"), Tot(BC_IND_FISCAL, 0, 0)->GetFinVB());
  // A fiscal sale adds value only. Contrast the non-fiscal item, whose totalizer counts one
  // operation for each entry.
  EXPECT_EQ(0, Tot(BC_IND_FISCAL, 0, 0)->GetContador());
  EXPECT_EQ(Money("12,50"), fdc_.Cupom_GetSubTotal());
  char text[16];
  EXPECT_STREQ("789", fdc_.Cupom_GetItemCodigo(0, text, sizeof(text)));
  EXPECT_STREQ("UN", fdc_.Cupom_GetItemUnidMedida(0, text, sizeof(text)));
  EXPECT_STREQ("A", fdc_.Cupom_GetItemTipoCalculo(0, text, sizeof(text)));
  // Only item 0 exists. An index past the last item or below zero yields an empty text, and a rate
  // of 0, rather than an error.
  EXPECT_STREQ("", fdc_.Cupom_GetItemCodigo(1, text, sizeof(text)));
  EXPECT_STREQ("", fdc_.Cupom_GetItemTipoCalculo(-1, text, sizeof(text)));
  EXPECT_EQ(1800, fdc_.Cupom_GetPercTribItemFiscal(0));
  EXPECT_EQ(0, fdc_.Cupom_GetPercTribItemFiscal(1));
}

TEST_F(ControllerCupomTest, SaleIntoAMissingTotalizerIsRefused) {
  OpenFiscal();
  // The three refusals cover a totalizer that does not exist, a tax base beyond the two of the
  // fiscal base, and a negative one. None may leave an item behind on the receipt.
  EXPECT_EQ(0, Sell(1000, 0, 39));
  EXPECT_EQ(0, Sell(1000, 2, 0));
  EXPECT_EQ(0, Sell(1000, -1, 0));
  EXPECT_EQ(0, fdc_.Cupom_GetQuantidadeDeItens());
}

// A sale refused by a full receipt is not posted to the totalizers.
TEST_F(ControllerCupomTest, SaleRefusedByAFullReceiptIsNotPosted) {
  OwnModel own;
  OpenFiscal();
  // Filling the receipt with items of 0,01 makes the total show their number: 999 items give the
  // 9,99 expected below.
  for (int i = 0; i < Cupom::kMaxNumberOfItems; ++i) {
    ASSERT_EQ(1, Sell(1, 0, 0)) << i;
  }
  Financial before = Tot(BC_IND_FISCAL, 0, 0)->GetFinVB();
  EXPECT_EQ(Money("9,99"), before);
  EXPECT_EQ(0, Sell(1000, 0, 0));
  EXPECT_EQ(before, Tot(BC_IND_FISCAL, 0, 0)->GetFinVB());
  EXPECT_EQ(before, fdc_.Cupom_GetSubTotal());
  // Likewise a non-fiscal item.
  fdc_.Totalizador_SetTotNF(3, "SANGRIA", 'S');
  // The operation count is compared as well as the value, because a non-fiscal entry raises both
  // and a refused one must raise neither.
  int counter = Tot(BC_IND_NAO_FISCAL, 1, 3)->GetContador();
  EXPECT_EQ(0, fdc_.Cupom_RegistroItemCNFiscal(3, BigInt(5000)));
  EXPECT_EQ(Financial(), Tot(BC_IND_NAO_FISCAL, 1, 3)->GetFinVB());
  EXPECT_EQ(counter, Tot(BC_IND_NAO_FISCAL, 1, 3)->GetContador());
}

TEST_F(ControllerCupomTest, NonFiscalItemIsOneUnitNamedAfterItsTotalizer) {
  OwnModel own;
  fdc_.Totalizador_SetTotNF(3, "RECEBIMENTO DE CONTA", 'S');
  fdc_.Cupom_InitCupom();
  fdc_.Cupom_OpenCupom(COMPROVANTE_NAO_FISCAL, "", 0, "", 0, "", 0);
  // Totalizer 4 has not been programmed, so the entry is refused; 3 was given its name above.
  EXPECT_EQ(0, fdc_.Cupom_RegistroItemCNFiscal(4, BigInt(5000)));
  ASSERT_EQ(1, fdc_.Cupom_RegistroItemCNFiscal(3, BigInt(5000)));
  const Totalizador* t = Tot(BC_IND_NAO_FISCAL, 1, 3);
  EXPECT_EQ(Money("50,00"), t->GetFinVB());
  EXPECT_EQ(1, t->GetContador());
  // The single unit is stored as 100 with two decimals, and its text form drops them to give 1.
  EXPECT_EQ(100u, fdc_.Cupom_GetItemQtde(0));
  EXPECT_EQ(2, fdc_.Cupom_GetItemCasasDecQtde(0));
  char text[40];
  EXPECT_STREQ("1", fdc_.Cupom_GetItemQtdeStr(0, text, sizeof(text)));
  EXPECT_STREQ("T", fdc_.Cupom_GetItemTipoCalculo(0, text, sizeof(text)));
  // The name has 20 characters and the buffer room for 39, yet 14 come back: the cut is made in
  // the item's code, not by the caller's buffer.
  EXPECT_STREQ("RECEBIMENTO DE", fdc_.Cupom_GetItemCodigo(0, text, sizeof(text)));
  EXPECT_EQ(Money("50,00"), fdc_.Cupom_GetItemValorTotal(0));
  EXPECT_EQ(1, fdc_.Cupom_GetItemBaseImpostoIndex(0));
}

TEST_F(ControllerCupomTest, CancellingAnItemWithASurcharge) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(1000, 0, 0));
  ASSERT_EQ(1, Sell(500, 0, 0));
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescItemCF(0, CUPOM_OPER_ACRESCIMO,
                                              CUPOM_OPER_VALOR, 0,
                                              Money("1,00")));
  EXPECT_EQ(Money("16,00"), fdc_.Cupom_GetSubTotal());
  EXPECT_EQ(0, fdc_.Cupom_CancelaItem(0));
  const Totalizador* t = Tot(BC_IND_FISCAL, 0, 0);
  // The cancelled amount is the item with its surcharge, 10,00 + 1,00. The gross stays at 16,00,
  // so the net value is 16,00 - 11,00 = 5,00, the same as the subtotal of the receipt.
  EXPECT_EQ(Money("11,00"), t->GetFinCanc());
  EXPECT_EQ(Financial(), t->GetFinAcr());
  EXPECT_EQ(Money("5,00"), t->GetFinVL());
  EXPECT_EQ(Money("5,00"), fdc_.Cupom_GetSubTotal());
  EXPECT_EQ(ITEM_CANCELADO, fdc_.Cupom_GetItemStatus(0));
}

TEST_F(ControllerCupomTest, CancellingAnItemOutsideTheReceiptChangesNothing) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(1000, 0, 0));
  for (int index : {-1, 1, 998, 999, 100000}) {
    // The result is 0 here just as for a successful cancellation, so it cannot tell the two apart;
    // the totals and the item status checked below do. The indices lie just outside the one item
    // sold, around the last of the 999 places and far beyond.
    EXPECT_EQ(0, fdc_.Cupom_CancelaItem(index));
  }
  EXPECT_EQ(Financial(), Tot(BC_IND_FISCAL, 0, 0)->GetFinCanc());
  EXPECT_EQ(ITEM_REGISTRADO, fdc_.Cupom_GetItemStatus(0));
}

TEST_F(ControllerCupomTest, TaxCodeTextsOfItems) {
  OpenFiscal();
  ASSERT_EQ(1, Sell(100, 0, 1));   // 7 %
  ASSERT_EQ(1, Sell(100, 1, 33));  // ISSQN exempt 1
  ASSERT_EQ(1, Sell(100, 1, 2));   // ISSQN 5 %
  char aux[8];
  // ICMS rates are written with T, ISSQN rates with S, and exempt totalizers with a short code and
  // no rate.
  EXPECT_STREQ("T07,00%", fdc_.Cupom_GetDescTributacaoItemFiscal(0, aux, 8));
  EXPECT_STREQ("IS1", fdc_.Cupom_GetDescTributacaoItemFiscal(1, aux, 8));
  EXPECT_STREQ("S05,00%", fdc_.Cupom_GetDescTributacaoItemFiscal(2, aux, 8));
  // A rate text needs eight bytes, seven characters and the terminator. A smaller buffer gets an
  // empty text and not a shortened rate, which could be read as another one.
  EXPECT_STREQ("", fdc_.Cupom_GetDescTributacaoItemFiscal(0, aux, 4));
  EXPECT_STREQ("", fdc_.Cupom_GetDescTributacaoItemFiscal(7, aux, 8));
}

// ---- Surcharges and discounts ----

TEST_F(ControllerCupomTest, CancellingItemOperations) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(1000, 0, 0));
  ASSERT_EQ(1, Sell(1000, 0, 0));
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescItemCF(0, CUPOM_OPER_ACRESCIMO,
                                              CUPOM_OPER_VALOR, 0,
                                              Money("2,00")));
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescItemCF(1, CUPOM_OPER_DESCONTO,
                                              CUPOM_OPER_PERCENTUAL, 1000,
                                              Money("1,00")));
  Totalizador* t = Tot(BC_IND_FISCAL, 0, 0);
  // The surcharge of 2,00 is in the gross of 22,00; the discount of 1,00 is kept apart and leaves
  // the gross as it is.
  EXPECT_EQ(Money("22,00"), t->GetFinVB());
  EXPECT_EQ(Money("1,00"), t->GetFinDesc());
  EXPECT_EQ(0, fdc_.Cupom_CancelaAcrDescItemCF(0, CUPOM_OPER_ACRESCIMO));
  // A cancelled surcharge becomes a cancellation, since the gross keeps it: 22,00 - 2,00 gives the
  // net 20,00. A cancelled discount just disappears, so the cancellations stay at 2,00 after the
  // second call.
  EXPECT_EQ(Money("2,00"), t->GetFinCanc());
  EXPECT_EQ(Financial(), t->GetFinAcr());
  EXPECT_EQ(0, fdc_.Cupom_CancelaAcrDescItemCF(1, CUPOM_OPER_DESCONTO));
  EXPECT_EQ(Money("2,00"), t->GetFinCanc());
  EXPECT_EQ(Financial(), t->GetFinDesc());
  EXPECT_EQ(Money("20,00"), t->GetFinVL());
  EXPECT_EQ(Money("20,00"), fdc_.Cupom_GetSubTotal());
  EXPECT_EQ(1, fdc_.Cupom_CancelaAcrDescItemCF(
                   0, static_cast<CUPOM_OPER_ACR_DESC>(2)));
}

TEST_F(ControllerCupomTest, ItemOperationTheReceiptRefusesIsNotPosted) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(1000, 0, 0));
  Totalizador* t = Tot(BC_IND_FISCAL, 0, 0);
  EXPECT_EQ(3, fdc_.Cupom_CheckInsereAcrDescItemCF(
                   5, CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0, Money("1,00")));
  // Insertion answers 0 for a missing item and for a negative amount although nothing is posted;
  // only an unknown operation gives 1. Callers learn of a refusal from
  // Cupom_CheckInsereAcrDescItemCF, which reports 3 for the same missing item.
  EXPECT_EQ(0, fdc_.Cupom_InsereAcrDescItemCF(5, CUPOM_OPER_ACRESCIMO,
                                              CUPOM_OPER_VALOR, 0,
                                              Money("1,00")));
  EXPECT_EQ(0, fdc_.Cupom_InsereAcrDescItemCF(0, CUPOM_OPER_DESCONTO,
                                              CUPOM_OPER_VALOR, 0,
                                              Money("-1,00")));
  EXPECT_EQ(1, fdc_.Cupom_InsereAcrDescItemCF(
                   0, static_cast<CUPOM_OPER_ACR_DESC>(3), CUPOM_OPER_VALOR, 0,
                   Money("1,00")));
  EXPECT_EQ(Money("10,00"), t->GetFinVB());
  EXPECT_EQ(Financial(), t->GetFinDesc());
  EXPECT_EQ(Financial(), t->GetFinAcr());
}

TEST_F(ControllerCupomTest, SubtotalDiscountIsApportionedToTheCent) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(10000, 0, 0));
  ASSERT_EQ(1, Sell(2345, 0, 1));
  ASSERT_EQ(FD_CODIGO_RESPOSTA_OK,
            fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(1000)));
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(1000)));
  // 10 % of 123,45 is 12,345, kept as 12,34. The shares, 10,00 and 2,34, add up to exactly that
  // amount, so the totalizers and the receipt agree to the cent.
  EXPECT_EQ(Money("10,00"), Tot(BC_IND_FISCAL, 0, 0)->GetFinDesc());
  EXPECT_EQ(Money("2,34"), Tot(BC_IND_FISCAL, 0, 1)->GetFinDesc());
  EXPECT_EQ(1, fdc_.Cupom_GetSTDescAplicado());
  EXPECT_EQ(Money("12,34"), fdc_.Cupom_GetSTValorDescAcr());
  // 12,34 on 123,45 is 9,995 %, cut to 9,99. The effective rate is therefore stored apart from the
  // 10,00 % that was asked for.
  EXPECT_EQ(999, fdc_.Cupom_GetSTPercDescAcrEfetivo());
  EXPECT_EQ(1000, fdc_.Cupom_GetSTPercDescAcrComandado());
  EXPECT_EQ(Money("111,11"), fdc_.Cupom_GetTotal());

  // A second operation is refused until the first is cancelled, and a
  // replayed one the receipt refuses posts nothing.
  EXPECT_EQ(4, fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                   CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, BigInt(100)));
  // The result is 0 even though the receipt refuses the operation, so the unchanged 10,00 in the
  // totalizer is what proves that nothing was posted twice.
  EXPECT_EQ(0, fdc_.Cupom_InsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(1000)));
  EXPECT_EQ(Money("10,00"), Tot(BC_IND_FISCAL, 0, 0)->GetFinDesc());
  ASSERT_EQ(0, fdc_.Cupom_CancelaAcrDescSubTotalCF());
  EXPECT_EQ(Financial(), Tot(BC_IND_FISCAL, 0, 0)->GetFinDesc());
  EXPECT_EQ(Financial(), Tot(BC_IND_FISCAL, 0, 1)->GetFinDesc());
  EXPECT_EQ(Financial(), Tot(BC_IND_FISCAL, 0, 0)->GetFinCanc());
  // The cancelled operation stays on record with its amount, but no longer stands in the way of a
  // new one.
  EXPECT_EQ(1, fdc_.Cupom_GetSTDescCancelado());
  EXPECT_EQ(Money("12,34"), fdc_.Cupom_GetSTValorCanceladoDescAcr());
  EXPECT_EQ(FD_CODIGO_RESPOSTA_OK,
            fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, BigInt(100)));
}

TEST_F(ControllerCupomTest, SubtotalChecks) {
  OwnModel own;
  // Code 4 stands for an operation that cannot be done at all, here because no receipt is open and
  // below because the kind is neither value nor percentage. Code 3 stands for an amount out of
  // range.
  EXPECT_EQ(4, fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, BigInt(1)));
  OpenFiscal();
  ASSERT_EQ(1, Sell(1000, 0, 0));
  EXPECT_EQ(4, fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, static_cast<CUPOM_OPER_PERC_VALOR>(2),
                   BigInt(1)));
  EXPECT_EQ(3, fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(10000)));
  // 99,99 % of 10,00 rounds to the whole 10,00: an effective 100 %.
  EXPECT_EQ(3, fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(9999)));
  EXPECT_EQ(0, fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(9000)));
  // Surcharges have no limit at 100 %: 200 % passes, while a discount must leave something to pay.
  EXPECT_EQ(0, fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                   CUPOM_OPER_ACRESCIMO, CUPOM_OPER_PERCENTUAL, BigInt(20000)));
  EXPECT_EQ(3, fdc_.Cupom_CheckInsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, BigInt(1001)));
  EXPECT_EQ(4, fdc_.Cupom_InsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, static_cast<CUPOM_OPER_PERC_VALOR>(2),
                   BigInt(1)));
}

TEST_F(ControllerCupomTest, ItemApportioningLeavesTheReceiptAlone) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(10000, 0, 0));
  ASSERT_EQ(1, Sell(2345, 0, 0));
  ASSERT_EQ(0, fdc_.Cupom_InsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_PERCENTUAL, BigInt(1000)));
  // A receipt has room for 999 items, so the copy is kept off the stack.
  std::unique_ptr<Cupom> copy(new Cupom);
  EXPECT_EQ(0, fdc_.Cupom_GetRateioPorItem(nullptr));
  ASSERT_EQ(1, fdc_.Cupom_GetRateioPorItem(copy.get()));
  EXPECT_EQ(Money("10,00"), copy->GetItemValorDesc(0));
  EXPECT_EQ(Money("2,34"), copy->GetItemValorDesc(1));
  // The shares exist only in the copy. On the receipt itself the discount belongs to the subtotal,
  // and its items must still show none.
  EXPECT_EQ(Financial(), fdc_.Cupom_GetItemValorDesc(0));
  BaseContabil base;
  EXPECT_EQ(0, fdc_.GetCupomBC_ST(nullptr));
  ASSERT_EQ(1, fdc_.GetCupomBC_ST(&base));
  // The base is filled with the items before the subtotal discount, both on totalizer 0: 100,00 +
  // 23,45. RateiaAcrDescSt then applies the discount as a separate step, in one share of 12,34.
  EXPECT_EQ(Money("123,45"), base.GetTotalizador(0, 0)->GetFinVB());
  EXPECT_EQ(0, fdc_.RateiaAcrDescSt(
                   &base, model_->GetCupom()->GetAcrescimoDescontoST()));
  EXPECT_EQ(Money("12,34"), base.GetTotalizador(0, 0)->GetFinDesc());
}

// ---- CF-e ----

TEST_F(ControllerCupomTest, CFeDataAfterInit) {
  OwnModel own;
  fdc_.CFe_CFeDataInit();
  char aux[64];
  EXPECT_STREQ("1.00", fdc_.CFe_GetVersaoLeiauteCFeNormal(aux, sizeof(aux)));
  EXPECT_STREQ("1.00",
               fdc_.CFe_GetVersaoLeiauteCFeCancelamento(aux, sizeof(aux)));
  EXPECT_STREQ("60", fdc_.CFe_GetCodigoModeloDocFiscal(aux, sizeof(aux)));
  EXPECT_STREQ("", fdc_.CFe_GetChaveDeBusca(aux, sizeof(aux)));
}

TEST_F(ControllerCupomTest, DocumentNumberComesFromTheCOO) {
  OwnModel own;
  char aux[8];
  fdc_.Contador_Set(COUNTER_COO, 1234567);
  // Without a text the number is the last three digits of the COO, padded with zeros: 1234567
  // gives 567 and 5 gives 005.
  ASSERT_EQ(1, fdc_.CFe_SetRandomNumberCFe(nullptr, 0));
  EXPECT_STREQ("567", fdc_.CFe_GetRandomNumberCFe(aux, sizeof(aux)));
  fdc_.Contador_Set(COUNTER_COO, 5);
  ASSERT_EQ(1, fdc_.CFe_SetRandomNumberCFe(nullptr, 0));
  EXPECT_STREQ("005", fdc_.CFe_GetRandomNumberCFe(aux, sizeof(aux)));
  // The size must include the terminator. Three bytes for a three-digit number are refused and the
  // earlier 005 is kept.
  EXPECT_EQ(0, fdc_.CFe_SetRandomNumberCFe("123", 3));
  EXPECT_STREQ("005", fdc_.CFe_GetRandomNumberCFe(aux, sizeof(aux)));
  EXPECT_EQ(1, fdc_.CFe_SetRandomNumberCFe("123", 4));
  EXPECT_STREQ("123", fdc_.CFe_GetRandomNumberCFe(aux, sizeof(aux)));
}

TEST_F(ControllerCupomTest, OpeningSequenceBuildsAValidKey) {
  // The key draws on the serial number, the counters, the opening date and the document number, so
  // all of them must be in place before it is generated. In the expected text the 18 digits of the
  // serial number are followed by CCF 17 padded to nine digits and by the date 05032016.
  OwnModel own;
  fdc_.DadosECF_SetNrFabrECF("VQ123456789012345678");
  fdc_.Contador_Set(COUNTER_COO, 1234);
  OpenFiscal();
  RtcAbsoluteTime opened;
  opened.Set(5, 3, 2016, 10, 0, 0);
  fdc_.Cupom_SetDataAberturaCupomFiscal(opened);
  ASSERT_EQ(1, fdc_.CFe_SetRandomNumberCFe(nullptr, 0));
  char key[45];
  // The key has 44 characters and needs 45 bytes with its terminator; a shorter buffer gives a
  // null pointer.
  EXPECT_EQ(nullptr, fdc_.CFe_GenerateChaveDeBusca(key, 44));
  ASSERT_EQ(key, fdc_.CFe_GenerateChaveDeBusca(key, 45));
  EXPECT_EQ(std::string("2116123456789012345678000000017050320162"),
            std::string(key, 40));
  // This check takes the number of characters, 44, whereas the two setters below take the size
  // with the terminator, 45. Each refuses the other's figure.
  EXPECT_EQ(1, fdc_.CFe_CheckDVChaveDeBusca(key, 44));
  EXPECT_EQ(0, fdc_.CFe_CheckDVChaveDeBusca(key, 45));
  EXPECT_EQ(velqara::Modulo11("1"), FiscalDataController::CFe_Modulo11("1"));
  EXPECT_EQ(0, fdc_.Cupom_SetChaveDeBusca(key, 44));
  ASSERT_EQ(1, fdc_.Cupom_SetChaveDeBusca(key, 45));
  ASSERT_EQ(1, fdc_.CFe_SetChaveDeBusca(key, 45));
  char back[64];
  EXPECT_STREQ(key, fdc_.Cupom_GetChaveDeBusca(back, sizeof(back)));
  EXPECT_STREQ(key, fdc_.CFe_GetChaveDeBusca(back, sizeof(back)));
  // The next opening resets the CF-e data.
  fdc_.Cupom_InitCupom();
  EXPECT_STREQ("", fdc_.CFe_GetChaveDeBusca(back, sizeof(back)));
}

TEST_F(ControllerCupomTest, ItemCFeParametersOutsideTheItemsAreEmpty) {
  OwnModel own;
  OpenFiscal();
  ASSERT_EQ(1, Sell(100, 0, 0));
  ASSERT_EQ(1, fdc_.Cupom_ItemComplementoCfeIsReady());
  char aux[64];
  // Filling the buffer first shows that the getter itself writes the empty text; a call that left
  // the buffer untouched would fail the comparison.
  memset(aux, 'x', sizeof(aux));
  EXPECT_STREQ("", fdc_.Cupom_GetParItemCFe(3, CODEAN13, aux, sizeof(aux)));
  EXPECT_EQ(0, fdc_.Cupom_SetParItemCFe(3, CODEAN13, "7891000"));
}

}  // namespace
