// The pre-execution checks of the fiscal receipt, each case on a model of
// its own: items, detailed items, item and subtotal discounts and
// surcharges, payments (with the cancellation a zero total queues),
// closing, the two cancellations and the consumer in the footer.

#include <memory>
#include <string>

#include "check_cases.h"
#include "commands/command_manager.h"
#include "commands/test_command_manager.h"
#include "fiscal/check_common.h"
#include "fiscal_check_fixture.h"
#include "gtest/gtest.h"

namespace {

using velqara_test::Case;
using velqara_test::RunCases;

// A sale item of 10,00 (one unit) on a tax situation.
CmdVendeItem Item(const char* tipo = "T", int indice = 1, uint32_t quantity = 1000,
                  uint32_t price = 1000, char calc = 'A') {
  CmdVendeItem item;
  // Quantity counts thousandths and price counts cents, so 1000 by 1000 is one unit at 10,00. The
  // last argument is 1 for an ICMS item and 0 for an ISSQN item; here it follows from the first
  // letter, so "X" is passed as an ICMS item too.
  CheckBench::FillItem(&item, tipo, indice, quantity, price, 2, calc, tipo[0] != 'S');
  return item;
}

// A detailed ICMS item on T01 or ISSQN item on S03, with no CF-e field
// given.
CmdVendeItemDetalhado Detailed(bool icms) {
  CmdVendeItemDetalhado item;
  // Index 1 goes with the ICMS rate and 3 with the ISSQN one, the same pairs that the plain sale
  // items use.
  CheckBench::FillItem(&item, icms ? "T" : "S", icms ? 1 : 3, 1000, 1000, 2, 'A', icms ? 1 : 0);
  return item;
}

// The value is in cents for VALOR and in hundredths of a percent for PERCENTUAL: 999 is 9,99 in
// money, and 9999 is 99,99 %. Item 0 stands for the last item registered.
CmdEfetuaDescAcresItem ItemOperation(EOperacao operacao, ETipoValor tipo, int valor,
                                     int item = 1) {
  CmdEfetuaDescAcresItem op;
  op.m_eOperacao = operacao;
  op.m_eTipo = tipo;
  op.m_Valor = BigInt(valor);
  op.m_iNrItem = item;
  return op;
}

// Takes its value in the same units as the item operation, but has no item number because it acts
// on the whole receipt.
CmdEfetuaDescAcresSubtotal SubtotalOperation(EOperacao operacao, ETipoValor tipo, int valor) {
  CmdEfetuaDescAcresSubtotal op;
  op.m_eOperacao = operacao;
  op.m_eTipo = tipo;
  op.m_Valor = BigInt(valor);
  return op;
}

// The amount is text with a decimal comma, and the means is the index of a payment means, which
// has to be programmed for the check to pass.
CmdEfetuaPagamento Payment(int means, const char* amount) {
  CmdEfetuaPagamento pay;
  pay.m_iIndicePagto = means;
  pay.m_Valor = Money(amount);
  return pay;
}

// An open receipt with one 10,00 item.
void OneItem(CheckBench& b) {
  // A failed ASSERT leaves only this helper, not the case that called it, so a case would go on
  // with an incomplete receipt after the failure is reported. The helper returns void because
  // ASSERT needs that.
  b.OpenReceipt();
  ASSERT_EQ(1, b.Sell("T", 1, 1000, 1000));
}

TEST(ReceiptCheckTest, SaleItems) {
  const Case cases[] = {
      {"998 items registered: one more",
       [](CheckBench& b) {
         b.OpenReceipt();
         // The items are really sold, not just checked, so that the receipt's own count reaches
         // 998. The item checked next would be number 999, the last one allowed.
         for (int i = 0; i < 998; ++i) EXPECT_EQ(1, b.Sell("T", 1, 1000, 100));
         CmdVendeItem item = Item();
         return b.Check(item);
       },
       Accepted()},
      {"999 items registered",
       [](CheckBench& b) {
         b.OpenReceipt();
         // With 999 items registered the receipt is full, so the next one is refused whatever its
         // values are; this same item passes in the case before.
         for (int i = 0; i < 999; ++i) EXPECT_EQ(1, b.Sell("T", 1, 1000, 100));
         CmdVendeItem item = Item();
         return b.Check(item);
       },
       Refused(ERR_CF_MAX_ITENS)},
      {"a rate never programmed",
       [](CheckBench& b) {
         b.OpenReceipt();
         // The letter is a valid one here; it is the index 5 that has no rate behind it. The next
         // case fails on the letter instead, with the same answer.
         CmdVendeItem item = Item("T", 5);
         return b.Check(item);
       },
       Refused(ERR_TOT_NAO_PROGRAMADO)},
      {"letters of no tax situation",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItem item = Item("X", 1);
         return b.Check(item);
       },
       Refused(ERR_TOT_NAO_PROGRAMADO)},
      {"an ICMS item while no IE is programmed",
       [](CheckBench& b) {
         // The contributor's data are initialised again and then given the IM alone, before the
         // receipt is opened. The length passed counts the terminating zero: 9 for 8 digits.
         b.model()->GetDadosContribuinte()->Init();
         b.model()->GetDadosContribuinte()->Setm_IM("12345678", 9);
         b.OpenReceipt();
         CmdVendeItem item = Item("T", 1);
         return b.Check(item);
       },
       Refused(ERR_INT_MF_SEM_CNPJ_IE_IM)},
      {"an ISSQN item while no IM is programmed",
       [](CheckBench& b) {
         // The mirror of the case above: with the IE alone, it is the ISSQN item that is refused.
         // The pair shows that each tax needs its own registration.
         b.model()->GetDadosContribuinte()->Init();
         b.model()->GetDadosContribuinte()->Setm_IE("110042490114", 13);
         b.OpenReceipt();
         CmdVendeItem item = Item("S", 3);
         return b.Check(item);
       },
       Refused(ERR_INT_MF_SEM_CNPJ_IE_IM)},
      {"an ISSQN item with the IM",
       [](CheckBench& b) {
         // Nothing is programmed here, so the bench must already supply both the IM and the rate
         // S03.
         b.OpenReceipt();
         CmdVendeItem item = Item("S", 3);
         return b.Check(item);
       },
       Accepted()},
      {"gross value 0: quantity 0",
       [](CheckBench& b) {
         b.OpenReceipt();
         // Zero thousandths at 10,00 make a gross value of 0,00, which no sale item may have.
         CmdVendeItem item = Item("T", 1, 0, 1000);
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"gross value below a cent, truncated",
       [](CheckBench& b) {
         b.OpenReceipt();
         // A thousandth of a unit at one cent is 0,00001, which 'T' cuts to zero. The quantity and
         // the price are both above zero, so it is their product that is checked.
         CmdVendeItem item = Item("T", 1, 1, 1, 'T');
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"a receipt already paid in part",
       [](CheckBench& b) {
         OneItem(b);
         // Paying 5,00 of 10,00 leaves the receipt unpaid but already in its payment phase, where
         // it takes no more items.
         EXPECT_EQ(1, b.Pay(1, "5,00"));
         CmdVendeItem item = Item();
         return b.Check(item);
       },
       Refused(ERR_CUPOM_ESTADO)},
      {"no document open",
       [](CheckBench& b) {
         CmdVendeItem item = Item();
         // This refusal carries two codes, the second one naming the state more closely, and both
         // are compared.
         return b.Check(item);
       },
       Refused(ERR_CF_ECF_EM_REPOUSO, ERR_REPOUSO_CUPOM_FECHADO)},
      {"a voucher open",
       [](CheckBench& b) {
         // An open voucher is answered differently from no document at all, so the check tells the
         // kind of the open document and not merely that there is one.
         b.OpenVoucher();
         CmdVendeItem item = Item();
         return b.Check(item);
       },
       Refused(ERR_CF_CNF_ABERTO)},
  };
  RunCases(cases);
}

// The refusing cases each set one field of the detailed item, so the refusal can be traced to it.
// The accepted cases fix the neighbouring values that must go on passing.
TEST(ReceiptCheckTest, DetailedItemFields) {
  const Case cases[] = {
      {"ISSQN item, NCM 99, no ICMS field",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(false);
         // 99 is the NCM an ISSQN item may carry. The same value is refused on an ICMS item, which
         // needs 8 characters.
         strcpy(item.m_NCM, "99");
         return b.Check(item);
       },
       Accepted()},
      {"ISSQN item, NCM 98",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(false);
         strcpy(item.m_NCM, "98");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"ISSQN item with an ICMS origin",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(false);
         // The refusal comes from the field being filled at all: ICMS fields must stay empty on an
         // ISSQN item, as they do in the first case.
         strcpy(item.m_Orig, "0");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"ICMS item, NCM of 8 characters, origin, CST and CSOSN in range",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(true);
         // Five optional fields are filled at once, so this case fails if any one of the ranges is
         // made too narrow.
         strcpy(item.m_NCM, "22030000");
         strcpy(item.m_Orig, "2");
         strcpy(item.m_CST_ICMS, "60");
         strcpy(item.m_CSOSN, "500");
         strcpy(item.m_CodEAN13, "7891000100103");
         return b.Check(item);
       },
       Accepted()},
      {"ICMS item, NCM of 7 characters",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(true);
         strcpy(item.m_NCM, "2203000");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"ICMS item, NCM 99",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(true);
         strcpy(item.m_NCM, "99");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"ICMS item with an ISSQN municipality",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(true);
         // The counterpart of the origin on an ISSQN item: a field of the other tax is refused
         // here too.
         strcpy(item.m_cMUNFG, "3550308");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"EAN of 11 characters",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(true);
         // Eleven digits are refused, while the code of 13 in the accepted case passes.
         strcpy(item.m_CodEAN13, "78910001001");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"origin 3",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(true);
         // Origin 2 passes above and 3 is refused, which puts the upper end of the range between
         // them.
         strcpy(item.m_Orig, "3");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"CST 30",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(true);
         strcpy(item.m_CST_ICMS, "30");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"ISSQN nature of operation 9",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(false);
         strcpy(item.m_cNatOp, "9");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"ISSQN incentive not a number",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(false);
         // Text that is not a number must be refused, not read as zero.
         strcpy(item.m_indIncFisc, "x");
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"ISSQN item, nature 8 and incentive 2",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemDetalhado item = Detailed(false);
         // Nature 8 is next to the 9 refused above. The NCM is left empty, which an ISSQN item may
         // do.
         strcpy(item.m_cNatOp, "8");
         strcpy(item.m_indIncFisc, "2");
         return b.Check(item);
       },
       Accepted()},
  };
  RunCases(cases);
}

TEST(ReceiptCheckTest, ItemDiscountsSurchargesAndCancellations) {
  const Case cases[] = {
      {"discount equal to the item total",
       [](CheckBench& b) {
         OneItem(b);
         // A discount has to leave something of the item: 1000 cents off 10,00 would leave
         // nothing, while the 999 of the next case leaves one cent.
         CmdEfetuaDescAcresItem op = ItemOperation(DESCONTO, VALOR, 1000);
         return b.Check(op);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"discount one cent below the item total",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresItem op = ItemOperation(DESCONTO, VALOR, 999);
         return b.Check(op);
       },
       Accepted()},
      {"discount of 99,99 %",
       [](CheckBench& b) {
         OneItem(b);
         // The percentage has the same edge as the amount: 9999 is the largest discount that
         // passes, and 10000, the whole item, is refused.
         CmdEfetuaDescAcresItem op = ItemOperation(DESCONTO, PERCENTUAL, 9999);
         return b.Check(op);
       },
       Accepted()},
      {"discount of 100 %",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresItem op = ItemOperation(DESCONTO, PERCENTUAL, 10000);
         return b.Check(op);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"surcharge of 250 %",
       [](CheckBench& b) {
         OneItem(b);
         // A surcharge is not bound by the item total as a discount is; 25000 adds 25,00 to an
         // item of 10,00.
         CmdEfetuaDescAcresItem op = ItemOperation(ACRESCIMO, PERCENTUAL, 25000);
         return b.Check(op);
       },
       Accepted()},
      {"surcharge of 0 %",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresItem op = ItemOperation(ACRESCIMO, PERCENTUAL, 0);
         return b.Check(op);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"item 0 names the last item",
       [](CheckBench& b) {
         OneItem(b);
         // Zero is resolved to the last item before the item is looked at, so here it means item
         // 1.
         CmdEfetuaDescAcresItem op = ItemOperation(ACRESCIMO, VALOR, 100, 0);
         return b.Check(op);
       },
       Accepted()},
      {"an item that already has a discount",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresItem first = ItemOperation(DESCONTO, VALOR, 100);
         // The first operation must be run, because a check alone leaves no discount on the item.
         EXPECT_EQ(1, b.Run(first, CheckBench::At(10, 2)));
         // The second operation is of the other kind on purpose: an item takes one operation, be
         // it a discount or a surcharge.
         CmdEfetuaDescAcresItem op = ItemOperation(ACRESCIMO, VALOR, 100);
         return b.Check(op);
       },
       Refused(ERR_CF_DESC_ACR_JA_EXECUTADO)},
      {"a cancelled item",
       [](CheckBench& b) {
         OneItem(b);
         // The second item keeps the receipt from being left with cancelled items alone, so the
         // refusal is about item 1 itself.
         EXPECT_EQ(1, b.Sell("T", 1, 1000, 1000));
         CmdCancelaItem cancel;
         cancel.m_iSeqItem = 1;
         EXPECT_EQ(1, b.Run(cancel, CheckBench::At(10, 2)));
         CmdEfetuaDescAcresItem op = ItemOperation(DESCONTO, VALOR, 100);
         return b.Check(op);
       },
       Refused(ERR_CF_DESC_ACR_JA_EXECUTADO, ERR_CF_DESC_ACR_ITEM_CANCELADO_OU_NAO_REGISTRADO)},
      {"a negative item number",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresItem op = ItemOperation(DESCONTO, VALOR, 100, -1);
         return b.Check(op);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"a receipt with no items",
       [](CheckBench& b) {
         b.OpenReceipt();
         // Item 0 asks for the last item and there is none; the answer is the receipt without
         // items, not a bad parameter as for -1.
         CmdEfetuaDescAcresItem op = ItemOperation(DESCONTO, VALOR, 100, 0);
         return b.Check(op);
       },
       Refused(ERR_CUPOM_SEM_ITENS)},
      {"cancelling an item already cancelled",
       [](CheckBench& b) {
         OneItem(b);
         EXPECT_EQ(1, b.Sell("T", 1, 1000, 1000));
         CmdCancelaItem cancel;
         cancel.m_iSeqItem = 2;
         EXPECT_EQ(1, b.Run(cancel, CheckBench::At(10, 2)));
         // The command that has just been run is checked again unchanged, so the only difference
         // is that item 2 is now cancelled.
         return b.Check(cancel);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"cancelling item 0",
       [](CheckBench& b) {
         OneItem(b);
         CmdCancelaItem cancel;
         // Here 0 is not a short form for the last item, as it is for discounts and surcharges; a
         // cancellation must give the number.
         cancel.m_iSeqItem = 0;
         return b.Check(cancel);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"cancelling an item with no document open",
       [](CheckBench& b) {
         CmdCancelaItem cancel;
         cancel.m_iSeqItem = 1;
         return b.Check(cancel);
       },
       Refused(ERR_CF_ECF_EM_REPOUSO)},
      {"cancelling a voucher's item",
       [](CheckBench& b) {
         b.OpenVoucher();
         EXPECT_EQ(1, b.SellVoucherItem(3, 500));
         // The same command serves receipts and vouchers, so the check must not demand an open
         // receipt.
         CmdCancelaItem cancel;
         cancel.m_iSeqItem = 1;
         return b.Check(cancel);
       },
       Accepted()},
      {"cancelling a discount the item has",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresItem first = ItemOperation(DESCONTO, VALOR, 100);
         EXPECT_EQ(1, b.Run(first, CheckBench::At(10, 2)));
         CmdCancelaDescAcresItem cancel;
         // The cancellation names the kind of operation it undoes, and it has to match what the
         // item has. The next case gives the item a surcharge and asks for a discount.
         cancel.m_eOperacao = DESCONTO;
         cancel.m_iNrItem = 1;
         return b.Check(cancel);
       },
       Accepted()},
      {"cancelling a discount of an item with a surcharge",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresItem first = ItemOperation(ACRESCIMO, VALOR, 100);
         EXPECT_EQ(1, b.Run(first, CheckBench::At(10, 2)));
         CmdCancelaDescAcresItem cancel;
         cancel.m_eOperacao = DESCONTO;
         cancel.m_iNrItem = 1;
         return b.Check(cancel);
       },
       Refused(ERR_PAR_INVALIDO)},
  };
  RunCases(cases);
}

TEST(ReceiptCheckTest, SubtotalDiscountsAndSurcharges) {
  // The receipt's subtotal is 10,00: 1000 cents.
  const Case cases[] = {
      {"discount equal to the subtotal in cents",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresSubtotal op = SubtotalOperation(DESCONTO, VALOR, 1000);
         return b.Check(op);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"discount one cent below the subtotal",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresSubtotal op = SubtotalOperation(DESCONTO, VALOR, 999);
         return b.Check(op);
       },
       Accepted()},
      {"surcharge of 1000 times the subtotal",
       [](CheckBench& b) {
         OneItem(b);
         // 1000 cents by 1000 is 1000000 cents, the highest surcharge that passes; the next case
         // adds one cent to it.
         CmdEfetuaDescAcresSubtotal op = SubtotalOperation(ACRESCIMO, VALOR, 1000000);
         return b.Check(op);
       },
       Accepted()},
      {"surcharge one cent above 1000 times the subtotal",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresSubtotal op = SubtotalOperation(ACRESCIMO, VALOR, 1000001);
         return b.Check(op);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"percentage making less than a cent",
       [](CheckBench& b) {
         b.OpenReceipt();
         EXPECT_EQ(1, b.Sell("T", 1, 1000, 50));  // subtotal 50 cents
         // 1,99 % of 50 cents is 0,995 of a cent. The outcome is refused because it does not reach
         // a cent; 2,00 %, in the next case, makes exactly one.
         CmdEfetuaDescAcresSubtotal op = SubtotalOperation(DESCONTO, PERCENTUAL, 199);
         return b.Check(op);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"percentage making exactly a cent",
       [](CheckBench& b) {
         b.OpenReceipt();
         EXPECT_EQ(1, b.Sell("T", 1, 1000, 50));
         CmdEfetuaDescAcresSubtotal op = SubtotalOperation(DESCONTO, PERCENTUAL, 200);
         return b.Check(op);
       },
       Accepted()},
      {"discount of 100 %",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresSubtotal op = SubtotalOperation(DESCONTO, PERCENTUAL, 10000);
         return b.Check(op);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"a second subtotal operation",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresSubtotal first = SubtotalOperation(ACRESCIMO, VALOR, 100);
         EXPECT_EQ(1, b.Run(first, CheckBench::At(10, 2)));
         // As with items, the kind does not matter: a subtotal that has a surcharge takes no
         // discount either.
         CmdEfetuaDescAcresSubtotal op = SubtotalOperation(DESCONTO, VALOR, 100);
         return b.Check(op);
       },
       Refused(ERR_CF_DESC_ACR_JA_EXECUTADO)},
      {"cancelling the discount while a surcharge is applied",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresSubtotal first = SubtotalOperation(ACRESCIMO, VALOR, 100);
         EXPECT_EQ(1, b.Run(first, CheckBench::At(10, 2)));
         CmdCancelaDescAcresSubtotal cancel;
         // Cancelling the wrong kind gets the code of an operation already applied, unlike the
         // item cancellation, which answers with a bad parameter.
         cancel.m_eOperacao = DESCONTO;
         return b.Check(cancel);
       },
       Refused(ERR_CF_DESC_ACR_JA_EXECUTADO)},
      {"cancelling the surcharge applied",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaDescAcresSubtotal first = SubtotalOperation(ACRESCIMO, VALOR, 100);
         EXPECT_EQ(1, b.Run(first, CheckBench::At(10, 2)));
         CmdCancelaDescAcresSubtotal cancel;
         cancel.m_eOperacao = ACRESCIMO;
         return b.Check(cancel);
       },
       Accepted()},
      {"cancelling with nothing subtotalled",
       [](CheckBench& b) {
         OneItem(b);
         // With no subtotal operation before it, the refusal is about the state of the receipt and
         // not about the kind of operation.
         CmdCancelaDescAcresSubtotal cancel;
         cancel.m_eOperacao = DESCONTO;
         return b.Check(cancel);
       },
       Refused(ERR_CUPOM_ESTADO)},
  };
  RunCases(cases);
}

TEST(ReceiptCheckTest, PaymentsAndClosing) {
  const Case cases[] = {
      {"paying a receipt with no items",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdEfetuaPagamento pay = Payment(1, "10,00");
         return b.Check(pay);
       },
       Refused(ERR_CUPOM_SEM_ITENS)},
      {"paying a receipt with items",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaPagamento pay = Payment(1, "10,00");
         return b.Check(pay);
       },
       Accepted()},
      {"a second payment of a receipt paid in part",
       [](CheckBench& b) {
         OneItem(b);
         EXPECT_EQ(1, b.Pay(1, "4,00"));
         // 4,00 and 6,00 make up the 10,00 exactly, and the second part uses another means, so a
         // receipt can be split between two.
         CmdEfetuaPagamento pay = Payment(2, "6,00");
         return b.Check(pay);
       },
       Accepted()},
      {"paying a receipt already paid",
       [](CheckBench& b) {
         OneItem(b);
         EXPECT_EQ(1, b.Pay(1, "10,00"));
         // The total was covered by the first payment, so even a small further amount is refused.
         CmdEfetuaPagamento pay = Payment(1, "1,00");
         return b.Check(pay);
       },
       Refused(ERR_CF_MAX_PAGTOS)},
      {"paying a voucher of exit items",
       [](CheckBench& b) {
         b.OpenVoucher();
         // The voucher item decides whether money may be taken: item 2 is an exit and refuses
         // payment, item 3 in the next case is an entry and takes it.
         EXPECT_EQ(1, b.SellVoucherItem(2, 500));
         CmdEfetuaPagamento pay = Payment(1, "5,00");
         return b.Check(pay);
       },
       Refused(ERR_CNF_SAIDA_NAO_PERMITE_PGTO)},
      {"paying a voucher of entry items",
       [](CheckBench& b) {
         b.OpenVoucher();
         EXPECT_EQ(1, b.SellVoucherItem(3, 500));
         CmdEfetuaPagamento pay = Payment(1, "5,00");
         return b.Check(pay);
       },
       Accepted()},
      {"paying nothing",
       [](CheckBench& b) {
         OneItem(b);
         CmdEfetuaPagamento pay = Payment(1, "0,00");
         return b.Check(pay);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"paying with a means not programmed",
       [](CheckBench& b) {
         OneItem(b);
         // The amount would cover the receipt, so the refusal can only come from the means.
         CmdEfetuaPagamento pay = Payment(7, "10,00");
         return b.Check(pay);
       },
       Refused(ERR_FP_N_REGIST)},
      {"closing a receipt not paid",
       [](CheckBench& b) {
         OneItem(b);
         // 6,00 is still owed after this payment, so having some payment is not enough to close.
         EXPECT_EQ(1, b.Pay(1, "4,00"));
         CmdFechaCupom close;
         return b.Check(close);
       },
       Refused(ERR_CF_NAO_PAGO)},
      {"closing while a voucher is open",
       [](CheckBench& b) {
         b.OpenVoucher();
         // The receipt's closing command must not close a voucher.
         CmdFechaCupom close;
         return b.Check(close);
       },
       Refused(ERR_CF_CNF_ABERTO)},
      {"closing with no document open",
       [](CheckBench& b) {
         CmdFechaCupom close;
         return b.Check(close);
       },
       Refused(ERR_CF_ECF_EM_REPOUSO, ERR_REPOUSO_CUPOM_FECHADO)},
      {"closing a paid receipt",
       [](CheckBench& b) {
         OneItem(b);
         EXPECT_EQ(1, b.Pay(1, "10,00"));
         CmdFechaCupom close;
         return b.Check(close);
       },
       Accepted()},
  };
  RunCases(cases);
}

// A receipt whose only item was cancelled: open with items, total zero.
void ZeroTotal(CheckBench& b) {
  // The receipt must have held an item: a cancelled item leaves the total at zero but the status
  // at open with items, which differs from a receipt that never sold anything.
  OneItem(b);
  CmdCancelaItem cancel;
  cancel.m_iSeqItem = 1;
  ASSERT_EQ(1, b.Run(cancel, CheckBench::At(10, 2)));
  ASSERT_EQ(Financial(), b.fdc()->Cupom_GetTotal());
}

TEST(ReceiptCheckTest, AZeroTotalQueuesTheCancellationInEmission) {
  CheckBench bench;
  ZeroTotal(bench);
  // Declared before the payment, which keeps a plain pointer to it, so the manager is destroyed
  // after the payment.
  auto manager = std::make_unique<velqara_test::TestCommandManager>();
  CmdEfetuaPagamento pay = Payment(1, "1,00");
  pay.SetCmdManager(manager.get());
  pay.SetExecutionFlags(1, 1, 1, 0, 1, 0);
  // The code is the one for a receipt without items, but here the check also queues a
  // cancellation, and the payment sends no reply of its own.
  EXPECT_EQ(Refused(ERR_CUPOM_SEM_ITENS), bench.Check(pay));
  EXPECT_EQ(0, pay.DoFillReply());
  // Nothing else changed: the receipt is still open; the cancellation
  // waits in the payment's queue to run with no check and no reply.
  EXPECT_EQ(CUPOM_STATUS_ABERTO_COM_ITENS, bench.fdc()->Cupom_GetStatusCupomAtual());
  // The count is asserted first because the next line reads slot 0 of the queue.
  ASSERT_EQ(1, manager->GetInternalExecCount());
  auto* cancel = dynamic_cast<CmdCancelaCupomFiscalNfEmEmissao*>(manager->InternalExecAt(0));
  ASSERT_NE(nullptr, cancel);
  // The cancellation is marked as internal but carries the payment's type and sequence number, so
  // it stands in for the command the host sent. It also needs the same controller, as it runs on
  // the same receipt.
  EXPECT_EQ(CMD_INTERNO, cancel->GetOrigem());
  EXPECT_EQ(pay.GetCmdType(), cancel->GetCmdType());
  EXPECT_EQ(pay.GetSequenceCmd(), cancel->GetSequenceCmd());
  EXPECT_EQ(bench.fdc(), cancel->GetFDController());
  // These flags are what lets it run unattended: no check and no reply, but the fiscal step, the
  // printing and the log still take place.
  EXPECT_EQ(0, cancel->DoFiscalCheck());
  EXPECT_EQ(1, cancel->DoFiscal());
  EXPECT_EQ(1, cancel->DoPrint());
  EXPECT_EQ(0, cancel->DoFiscalPostPrint());
  EXPECT_EQ(1, cancel->DoLog());
  EXPECT_EQ(0, cancel->DoFillReply());
  // The queued cancellation itself would pass its check.
  EXPECT_EQ(Accepted(), bench.Check(*cancel));
}

TEST(ReceiptCheckTest, AZeroTotalWithTheInternalQueueFullAnswersAtOnce) {
  CheckBench bench;
  ZeroTotal(bench);
  auto manager = std::make_unique<velqara_test::TestCommandManager>();
  // Filling the queue to its last slot leaves no room for the cancellation. The fillers are of
  // another type, so that they can be told apart from it below.
  for (int i = 0; i < kInternalCommandSlots; ++i) {
    CmdAbreGaveta filler;
    ASSERT_EQ(1, manager->AppendCmdToInternalExecQueue(&filler, sizeof(filler)));
  }
  CmdEfetuaPagamento pay = Payment(1, "1,00");
  pay.SetCmdManager(manager.get());
  EXPECT_EQ(Refused(ERR_CMD_INTERNO), bench.Check(pay));
  // With nothing queued to follow, the payment must answer by itself, so the reply is filled here,
  // whereas it is not when the cancellation was queued.
  EXPECT_EQ(1, pay.DoFillReply());
  EXPECT_EQ(kInternalCommandSlots, manager->GetInternalExecCount());
  // The count alone would not show a filler being overwritten, so the last slot is looked at too.
  EXPECT_EQ(nullptr, dynamic_cast<CmdCancelaCupomFiscalNfEmEmissao*>(
                         manager->InternalExecAt(kInternalCommandSlots - 1)));
}

TEST(ReceiptCheckTest, CancellationsAndTheConsumerInTheFooter) {
  const Case cases[] = {
      {"cancelling the last receipt",
       [](CheckBench& b) {
         b.SellAndClose();
         CmdCancelaCupom cancel;
         cancel.m_iCOO = b.fdc()->Cupom_GetCOO();
         return b.Check(cancel);
       },
       Accepted()},
      {"cancelling the receipt before the last",
       [](CheckBench& b) {
         b.SellAndClose();
         CmdCancelaCupom cancel;
         // One below the last number is a document that exists but is no longer the latest, and
         // only the latest can be cancelled.
         cancel.m_iCOO = b.fdc()->Cupom_GetCOO() - 1;
         return b.Check(cancel);
       },
       Refused(ERR_PAR_FALTA_PARAMETROS, ERR_CANC_NAO_IMEDIATAMENTE_APOS)},
      {"cancelling with the movement not started",
       [](CheckBench& b) {
         b.SellAndClose();
         // The day is changed after the sale, which needs a day that is open for movement. The
         // number is right, so the refusal comes from the day.
         b.PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
         CmdCancelaCupom cancel;
         cancel.m_iCOO = b.fdc()->Cupom_GetCOO();
         return b.Check(cancel);
       },
       Refused(ERR_RZ)},
      {"cancelling a receipt still open",
       [](CheckBench& b) {
         OneItem(b);
         CmdCancelaCupom cancel;
         cancel.m_iCOO = b.fdc()->Cupom_GetCOO();
         return b.Check(cancel);
       },
       Refused(ERR_CF_CF_ABERTO)},
      {"cancelling a receipt whose voucher was issued",
       [](CheckBench& b) {
         b.SellByCard(1);
         // The number is kept before the voucher is issued, so that the cancellation still names
         // the receipt and not a later document.
         int receipt = b.fdc()->Cupom_GetCOO();
         b.IssueVoucher(1, 1);
         CmdCancelaCupom cancel;
         cancel.m_iCOO = receipt;
         return b.Check(cancel);
       },
       Refused(ERR_CF_CANC_DEVE_ESTORNAR_CCD)},
      {"cancelling in emission a receipt",
       [](CheckBench& b) {
         OneItem(b);
         CmdCancelaCupomFiscalNfEmEmissao cancel;
         return b.Check(cancel);
       },
       Accepted()},
      {"cancelling in emission a voucher",
       [](CheckBench& b) {
         b.OpenVoucher();
         // This command takes no number: it acts on whatever is open, be it a receipt or a
         // voucher.
         CmdCancelaCupomFiscalNfEmEmissao cancel;
         return b.Check(cancel);
       },
       Accepted()},
      {"cancelling in emission with nothing open",
       [](CheckBench& b) {
         b.SellAndClose();
         CmdCancelaCupomFiscalNfEmEmissao cancel;
         return b.Check(cancel);
       },
       Refused(ERR_CF_ECF_EM_REPOUSO)},
      {"cancelling in emission while a report is open",
       [](CheckBench& b) {
         OwnModel own;
         // The report is set up by its flag alone. The answer names the report, where the case
         // above, with nothing open, is told that the printer is idle.
         b.fdc()->SetFlag(FLAG_RG_ABERTO, 1);
         CmdCancelaCupomFiscalNfEmEmissao cancel;
         return b.Check(cancel);
       },
       Refused(ERR_CF_GERENCIAL_ABERTO)},
      {"the consumer in the footer",
       [](CheckBench& b) {
         OneItem(b);
         CmdIdentificacaoConsumidorRodape id;
         strcpy(id.m_cCPF, "12345678909");
         return b.Check(id);
       },
       Accepted()},
      {"the consumer in the footer given twice",
       [](CheckBench& b) {
         OneItem(b);
         CmdIdentificacaoConsumidorRodape first;
         strcpy(first.m_cCPF, "12345678909");
         strcpy(first.m_cNomeCliente, "MARIA");
         // The first identification must be run to be recorded. The second has its fields left as
         // constructed and is still refused, so a repeat is refused for being one.
         EXPECT_EQ(1, b.Run(first, CheckBench::At(10, 2)));
         CmdIdentificacaoConsumidorRodape id;
         return b.Check(id);
       },
       Refused(ERR_CF_CONSUMIDOR_NO_CLICHE)},
      {"the consumer in the footer with a bad CPF",
       [](CheckBench& b) {
         OneItem(b);
         CmdIdentificacaoConsumidorRodape id;
         // The digits are those accepted above except for the last: the two check digits for
         // 123456789 are 0 and 9, so an ending of 00 fails.
         strcpy(id.m_cCPF, "12345678900");
         return b.Check(id);
       },
       Refused(ERR_CPF_CNPJ_INVALIDO)},
      {"opening with a bad CNPJ",
       [](CheckBench& b) {
         CmdAbreCupom open;
         // The CPF field takes a CNPJ as well, of 14 digits. For 112223330001 the check digits are
         // 8 and 1, so the ending 80 is wrong by its last digit.
         strcpy(open.m_cCPF, "11222333000180");
         return b.Check(open);
       },
       Refused(ERR_CPF_CNPJ_INVALIDO)},
      {"opening while a receipt is open",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdAbreCupom open;
         return b.Check(open);
       },
       Refused(ERR_CF_CF_ABERTO)},
  };
  RunCases(cases);
}

// No bench is used, so the command has no controller to ask. The check must then fail with an
// error set instead of reaching through a missing pointer.
TEST(ReceiptCheckTest, WithoutAControllerTheCheckRefuses) {
  CmdAbreCupom open;
  EXPECT_EQ(0, open.FiscalCheck());
  EXPECT_EQ(ERR_UNKNOWN, open.GetError());
}

}  // namespace
