/*
 * Drives one receipt object through its public calls and checks the state left behind: status,
 * counts, sums and stored records. Each test gets a fresh receipt, usually opens it with priced
 * items or registers payments on it, then reads the results back by slot or record index. Items,
 * payments and voucher data live in fixed tables inside the object, so many cases probe the edge
 * between a used slot, an unused slot and an index past the table. Two tests compare raw bytes,
 * because copying and resetting take shortcuts that must not change the result. Order matters:
 * opening does not clear, so a receipt is initialised before it is reused.
 */
#include "fiscaldata/cupom.h"

#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/fiscal_values.h"

namespace {

// An item of `cents` hundredths: quantity 1 (0 decimals) at that price.
ItemCupom Item(int cents) {
  // The price is an integer plus a number of decimals, so Item(1050) is 1050 with 2 decimals, or
  // 10,50. With quantity 1 the item total equals the price, which lets the tests add up prices
  // directly.
  ItemCupom item;
  item.Init();
  item.Setm_cTipoCalculo('A');
  item.Setm_Quantidade(1, 0);
  item.Setm_ValorUnitario(BigInt(cents), 2);
  // The size 8 counts the terminating NUL after the seven digits, so the code can later be read
  // back as a C string.
  item.Setm_cCodigo("7891000", 8);
  return item;
}

// A receipt is about a megabyte: keep it off the stack.
class CupomTest : public ::testing::Test {
 protected:
  // No test has to call Init before first use: the constructor must already leave the receipt in
  // the state that the first test checks.
  CupomTest() : cupom_(new Cupom) {}

  // An open fiscal receipt with items of the given prices (hundredths).
  void OpenWithItems(std::initializer_list<int> prices) {
    // The arguments after the type are the base index, the CCF/GNF number and the COO, so tests
    // using this helper can expect COO 345.
    cupom_->AbreCupom(CUPOM_FISCAL, 0, 12, 345);
    // ASSERT_EQ returns from this helper only. After a failed insert the calling test still runs
    // on, with fewer items than it asked for.
    for (int price : prices) ASSERT_EQ(cupom_->InsereRegistroItem(Item(price)), 0);
  }

  std::unique_ptr<Cupom> cupom_;
};

// Indexes and document numbers start at -1 because 0 is a usable value, for example as the base
// index passed when opening. Counts start at 0.
TEST_F(CupomTest, InitLeavesAnEmptyFiscalReceipt) {
  EXPECT_EQ(cupom_->GetStatus(), CUPOM_STATUS_NULL);
  EXPECT_EQ(cupom_->GetTipoCupom(), CUPOM_FISCAL);
  EXPECT_EQ(cupom_->GetCOOCupom(), -1);
  EXPECT_EQ(cupom_->GetCCF_GNFCupom(), -1);
  EXPECT_EQ(cupom_->GetBaseContabilIndex(), -1);
  EXPECT_EQ(cupom_->GetQuantidadeDeItens(), 0);
  EXPECT_EQ(cupom_->GetFPQuantidadePagamentosRegistrados(), 0);
  EXPECT_EQ(cupom_->GetMaxNumberOfFormasPagamento(), 30);
  EXPECT_EQ(cupom_->GetLastCCD_RP_Index(), -1);
  EXPECT_EQ(cupom_->Getm_ItemComplementoCfeIsReady(), 0);
  // The key field holds 44 characters and a terminator, so index 44 is its last byte.
  EXPECT_EQ(cupom_->GetChaveDeBusca()[44], '\0');
}

// Opening again replaces type, index and numbers and sets the status to open without items, yet
// the item from the first opening is still counted. A caller that wants an empty receipt must call
// Init first.
TEST_F(CupomTest, OpeningStoresNumbersWithoutClearing) {
  OpenWithItems({100});
  cupom_->AbreCupom(COMPROVANTE_NAO_FISCAL, 1, 7, 8);
  EXPECT_EQ(cupom_->GetStatus(), CUPOM_STATUS_ABERTO_SEM_ITENS);
  EXPECT_EQ(cupom_->GetTipoCupom(), COMPROVANTE_NAO_FISCAL);
  EXPECT_EQ(cupom_->GetBaseContabilIndex(), 1);
  EXPECT_EQ(cupom_->GetCCF_GNFCupom(), 7);
  EXPECT_EQ(cupom_->GetCOOCupom(), 8);
  EXPECT_EQ(cupom_->GetQuantidadeDeItens(), 1);
}

// The subtotal follows each change: 10,50 + 2,99 gives 13,49, and cancelling the first item leaves
// 2,99. A cancelled item keeps its slot and its number and is merely left out of the sum.
TEST_F(CupomTest, ItemsAreNumberedAndSummed) {
  OpenWithItems({1050, 299});
  EXPECT_EQ(cupom_->GetStatus(), CUPOM_STATUS_ABERTO_COM_ITENS);
  EXPECT_EQ(cupom_->GetQuantidadeDeItens(), 2);
  EXPECT_EQ(cupom_->GetItemNumeroItem(0), 1);
  EXPECT_EQ(cupom_->GetItemNumeroItem(1), 2);
  EXPECT_EQ(cupom_->GetItemStatus(1), ITEM_REGISTRADO);
  EXPECT_EQ(cupom_->GetSubTotal(), Money("13,49"));
  EXPECT_EQ(cupom_->Getm_ItemComplementoCfeIsReady(), 1);

  ASSERT_EQ(cupom_->CancelaItem(0), 0);
  EXPECT_EQ(cupom_->GetItemStatus(0), ITEM_CANCELADO);
  EXPECT_EQ(cupom_->GetSubTotal(), Money("2,99"));
  // The sum worked out over the items must agree with the subtotal after a cancellation too.
  EXPECT_EQ(cupom_->CalculaSomatorioItens(), Money("2,99"));
  // Numbers are never reused: the next item is number 3.
  ASSERT_EQ(cupom_->InsereRegistroItem(Item(1)), 0);
  // Slot indexes start at 0 and item numbers at 1, so the third insert lands in slot 2 as number 3
  // even though slot 0 is cancelled.
  EXPECT_EQ(cupom_->GetItemNumeroItem(2), 3);
}

TEST_F(CupomTest, CopyInUseTakesEverythingButSlotsPastBothItemCounts) {
  // The copy held a longer receipt before: its items past the new count are
  // overwritten with the source's slots; slots past both counts are kept.
  std::unique_ptr<Cupom> copy(new Cupom);
  OpenWithItems({100, 200, 300, 400, 500});
  copy->CopyInUseFrom(*cupom_);
  // Slot 900 lies past both item counts, 5 before and 2 after, so this mark shows whether the
  // second copy touches slots it is meant to skip.
  copy->GetItemCupom(900)->Setm_cCodigo("KEEP", 5);

  // Without this reset the two new items would be added after the five old ones, since opening
  // keeps existing items.
  cupom_->Init();
  OpenWithItems({700, 800});
  cupom_->SetMsgPromocional("volta sempre", 12);
  ASSERT_EQ(cupom_->Cupom_RegistraTroco(cupom_->GetSubTotal()), 0);
  copy->CopyInUseFrom(*cupom_);
  EXPECT_EQ(copy->GetQuantidadeDeItens(), 2);
  EXPECT_EQ(copy->GetSubTotal(), cupom_->GetSubTotal());
  EXPECT_EQ(copy->GetTroco(), cupom_->GetSubTotal());
  EXPECT_EQ(copy->GetCOOCupom(), 345);
  EXPECT_STREQ(copy->GetMsgPromocional(), "volta sempre");
  // Slots 0 and 1 hold the new items. Slots 2 to 4 held items in the copy's earlier, longer
  // receipt and must now match the source's reset slots, or stale items would survive behind the
  // new count.
  for (unsigned slot = 0; slot < 5; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(0, memcmp(copy->GetItemCupom(slot), cupom_->GetItemCupom(slot),
                        sizeof(ItemCupom)));
  }
  EXPECT_STREQ(copy->GetItemCupom(900)->Getm_cCodigo(), "KEEP");
  // Record 29 is the last one in the payment table. It must match although no payment was
  // registered, so the payment table is not cut down to its count as the items are.
  EXPECT_EQ(0, memcmp(copy->GetRegistroPagamento(29),
                      cupom_->GetRegistroPagamento(29),
                      sizeof(RegistroPagamento)));
}

TEST_F(CupomTest, InitGivesTheBytesOfResettingEverySlot) {
  // Init passes by the slots that are already reset; the result must be
  // byte for byte that of resetting all of them, also for slots past the
  // item count changed through GetItemCupom and for a payment record past
  // the payment count.
  OpenWithItems({100, 200, 300});
  // The changes cover the cases a shortcut could miss: a slot in use, slots far past the count of
  // 3, the last slot, and payment records while the payment count is 0.
  cupom_->GetItemCupom(2)->SetParItemCFe(CODEAN13, "7891000");
  cupom_->GetItemCupom(500)->Setm_cCodigo("PAST", 4);
  cupom_->GetItemCupom(998)->SetCancelado();
  cupom_->GetRegistroPagamento(29)->SetFinValor(Money("1,00"));
  cupom_->GetRegistroPagamento(3)->SetNrParcelas(2);

  std::unique_ptr<Cupom> expected(new Cupom);
  // The reference starts as a byte copy of the changed receipt, so bytes that a reset leaves alone
  // are equal on both sides. Comparing with a separately built receipt could differ in such bytes.
  memcpy(static_cast<void*>(expected.get()), cupom_.get(), sizeof(Cupom));
  for (unsigned slot = 0; slot < Cupom::kMaxNumberOfItems; ++slot) {
    expected->GetItemCupom(slot)->Init();
  }
  for (unsigned record = 0; record < Cupom::kMaxNumberOfFormasPagamento;
       ++record) {
    expected->GetRegistroPagamento(record)->Init();
  }
  // Resetting each slot by hand first means this Init finds nothing left to restore in the tables,
  // whichever slots it passes by.
  expected->Init();

  cupom_->Init();
  EXPECT_EQ(0, memcmp(static_cast<const void*>(cupom_.get()), expected.get(),
                      sizeof(Cupom)));
  // A reset code field is filled with spaces, not NULs, so it is compared as bytes and not as an
  // empty string.
  EXPECT_EQ(0, memcmp(cupom_->GetItemCupom(500)->Getm_cCodigo(), "    ", 4));
  EXPECT_EQ(cupom_->GetItemCupom(998)->Getm_ItemStatus(), ITEM_NAO_REGISTRADO);
  EXPECT_EQ(cupom_->GetRegistroPagamento(29)->GetFinValor(), Financial());
}

// The table holds 999 items, in slots 0 to 998. With each at 0,01 the subtotal reaches 9,99, and a
// refused item of 5,00 would show up in it at once.
TEST_F(CupomTest, TheItemAfterTheLastIsRefusedWithNothingChanged) {
  cupom_->AbreCupom(CUPOM_FISCAL, 0, 1, 1);
  for (int i = 0; i < Cupom::kMaxNumberOfItems; ++i) {
    ASSERT_EQ(cupom_->InsereRegistroItem(Item(1)), 0) << i;
  }
  // Inserting into an open receipt leaves it in the state with items. Moving to another state
  // first makes a status change by the refused insert visible.
  cupom_->SubTotalizaCupom();
  EXPECT_EQ(cupom_->GetItemNumeroItem(998), 999);
  EXPECT_EQ(cupom_->InsereRegistroItem(Item(500)), -1);
  EXPECT_EQ(cupom_->GetQuantidadeDeItens(), 999);
  EXPECT_EQ(cupom_->GetSubTotal(), Money("9,99"));
  EXPECT_EQ(cupom_->GetStatus(), CUPOM_STATUS_SUBTOTALIZADO);
  EXPECT_EQ(cupom_->GetItemCupom(999), nullptr);
  EXPECT_NE(cupom_->GetItemCupom(998), nullptr);
}

TEST_F(CupomTest, ItemPositionsOutsideTheItemsAreRefused) {
  OpenWithItems({100, 200});
  // Position 2 is the first unused slot, 998 the last slot of the table and 999 the first past it.
  // As unsigned, -1 becomes 4294967295, and 2147483647 would overflow an int if 1 were added, so
  // the range check must hold at both ends.
  const int positions[] = {2, -1, 998, 999, 1000, 2147483647};
  for (int p : positions) {
    SCOPED_TRACE(p);
    EXPECT_EQ(cupom_->CancelaItem(static_cast<unsigned>(p)), -1);
    // The fallback depends on what is read: -1 for numbers and indexes, null for text, and zero
    // for sizes, quantities and amounts. Callers cannot test for one common error value.
    EXPECT_EQ(cupom_->GetItemNumeroItem(p), -1);
    EXPECT_EQ(cupom_->GetItemCodigo(p), nullptr);
    EXPECT_EQ(cupom_->GetItemCodigoSize(p), 0);
    EXPECT_EQ(cupom_->GetItemBaseImpostoIndex(p), -1);
    EXPECT_EQ(cupom_->GetItemStatus(p), ITEM_NAO_REGISTRADO);
    EXPECT_EQ(cupom_->GetItemValorTotal(p), Financial());
    EXPECT_EQ(cupom_->GetItemQtde(p), 0u);
    char text[32];
    EXPECT_EQ(cupom_->GetItemQtdeStr(p, text, sizeof(text)), nullptr);
    EXPECT_EQ(cupom_->GetParItemCFe(p, DESCRICAO), nullptr);
    // This setter reports refusal as 0 and success as 1, the reverse of the calls that return 0
    // for success and -1 for refusal.
    EXPECT_EQ(cupom_->SetParItemCFe(p, DESCRICAO, "x"), 0);
    EXPECT_EQ(cupom_->CheckInsereOperacaoAcrDescEmItem(
                  p, CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 0, Money("0,10")),
              FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO);
    EXPECT_EQ(cupom_->InsereAcrDescEmItem(p, CUPOM_OPER_DESCONTO,
                                          CUPOM_OPER_VALOR, 0, Money("0,10")),
              FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO);
    EXPECT_EQ(cupom_->CancelaAcrDescEmItem(p, CUPOM_OPER_DESCONTO),
              FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO);
  }
  EXPECT_EQ(cupom_->GetSubTotal(), Money("3,00"));
  EXPECT_EQ(cupom_->GetItemTotalizadorIndex(1), -1);  // in range, unset
  EXPECT_EQ(std::string(cupom_->GetItemCodigo(1)), "7891000");
}

TEST_F(CupomTest, ItemDiscountRecomputesTheSubtotalAndTheTotals) {
  OpenWithItems({1000, 500});
  // The caller supplies both the rate and the amount. The rate is stored as given, and the amount
  // is what leaves the subtotal: 15,00 - 1,00 = 14,00.
  EXPECT_EQ(cupom_->InsereAcrDescEmItem(0, CUPOM_OPER_DESCONTO,
                                        CUPOM_OPER_PERCENTUAL, 1000,
                                        Money("1,00")),
            0);
  EXPECT_EQ(cupom_->GetSubTotal(), Money("14,00"));
  EXPECT_EQ(cupom_->GetItemPercDesc(0), 1000u);
  EXPECT_EQ(cupom_->GetTotalDesc(), Money("1,00"));
  // A second operation on the same item is refused at receipt level.
  EXPECT_EQ(cupom_->CheckInsereOperacaoAcrDescEmItem(
                0, CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0, Money("1,00")),
            FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO);
  // Cancelling gives the amount back to the subtotal and records it as a cancelled discount, so
  // the item keeps a trace of it.
  EXPECT_EQ(cupom_->CancelaAcrDescEmItem(0, CUPOM_OPER_DESCONTO), 0);
  EXPECT_EQ(cupom_->GetSubTotal(), Money("15,00"));
  EXPECT_EQ(cupom_->GetItemValorCanceladoDesc(0), Money("1,00"));
  // Outside CUPOM_STATUS_ABERTO_COM_ITENS no item operation is taken.
  cupom_->SubTotalizaCupom();
  // Item 1 has had no operation so far, so the refusal here can come only from the receipt's
  // state.
  EXPECT_EQ(cupom_->CheckInsereOperacaoAcrDescEmItem(
                1, CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0, Money("1,00")),
            FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO);
}

// The check calls only answer whether an operation would be taken. The surcharge approved below
// never reaches the total, and the discount inserted after it is still accepted.
TEST_F(CupomTest, SubtotalOperationChecksStateAndAmount) {
  cupom_->AbreCupom(CUPOM_FISCAL, 0, 1, 1);
  // With no item registered there is nothing to discount, and the answer is the not-executed code,
  // not the invalid-parameter code used for a bad amount.
  EXPECT_EQ(cupom_->CheckInsereOperacaoAcrDescEmST(
                CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, BigInt(), BigInt(),
                Money("1,00")),
            FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO);
  ASSERT_EQ(cupom_->InsereRegistroItem(Item(1000)), 0);
  // Against a subtotal of 10,00 a discount of 10,01 is one hundredth too much, while a surcharge
  // of the same amount passes. A discount equal to the subtotal is allowed and brings the total to
  // zero.
  EXPECT_EQ(cupom_->CheckInsereOperacaoAcrDescEmST(
                CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, BigInt(), BigInt(),
                Money("10,01")),
            FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO);
  EXPECT_EQ(cupom_->CheckInsereOperacaoAcrDescEmST(
                CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, BigInt(), BigInt(),
                Money("10,01")),
            FD_CODIGO_RESPOSTA_OK);
  ASSERT_EQ(cupom_->InsereAcrDescEmST(CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR,
                                      BigInt(), BigInt(), Money("10,00")),
            FD_CODIGO_RESPOSTA_OK);
  // While one subtotal operation is applied a second is refused, even one of the other kind.
  // Cancelling the first opens the way again.
  EXPECT_EQ(cupom_->CheckInsereOperacaoAcrDescEmST(
                CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, BigInt(), BigInt(),
                Money("1,00")),
            FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO);
  EXPECT_EQ(cupom_->GetTotal(), Financial());
  EXPECT_EQ(cupom_->GetSTDescAplicado(), 1);
  // Cancelled, it leaves the total and the discounts; a new one is allowed.
  EXPECT_EQ(cupom_->CancelaAcrDescEmST(), 0);
  EXPECT_EQ(cupom_->GetSTDescCancelado(), 1);
  EXPECT_EQ(cupom_->GetSTDescAplicado(), 0);
  EXPECT_EQ(cupom_->GetSTValorCanceladoDescAcr(), Money("10,00"));
  EXPECT_EQ(cupom_->GetTotal(), cupom_->GetSubTotal());
  EXPECT_EQ(cupom_->GetTotalDesc(), Financial());
  EXPECT_EQ(cupom_->CheckInsereOperacaoAcrDescEmST(
                CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, BigInt(), BigInt(),
                Money("1,00")),
            FD_CODIGO_RESPOSTA_OK);
}

// A surcharge on the subtotal raises the total from 10,00 to 10,50 but does not count among the
// surcharges that GetTotalAcr returns. Code that needs both has to read the subtotal operation
// separately.
TEST_F(CupomTest, TotalSurchargesLeaveOutTheSubtotalSurcharge) {
  OpenWithItems({1000});
  cupom_->InsereAcrDescEmST(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, BigInt(),
                            BigInt(), Money("0,50"));
  EXPECT_EQ(cupom_->GetTotalAcr(), Financial());
  EXPECT_EQ(cupom_->GetTotal(), Money("10,50"));
  EXPECT_EQ(cupom_->GetSTAcrAplicado(), 1);
  EXPECT_EQ(cupom_->GetSTValorCanceladoDescAcr(), Financial());
}

// One cancellation case: the status before the call and the status expected after it.
struct CancelCase {
  CURRENT_CUPOM_STATUS from;
  CURRENT_CUPOM_STATUS to;
};

// Of the states listed, only a closed receipt becomes cancelled afterwards. The last row shows
// that cancelling a second time is not a no-op: it changes that state to cancelled during issue.
TEST_F(CupomTest, CancellationStateDependsOnWhetherTheReceiptWasClosed) {
  const CancelCase cases[] = {
      {CUPOM_STATUS_NULL, CUPOM_STATUS_CANCELADO_EM_EMISSAO},
      {CUPOM_STATUS_ABERTO_SEM_ITENS, CUPOM_STATUS_CANCELADO_EM_EMISSAO},
      {CUPOM_STATUS_ABERTO_COM_ITENS, CUPOM_STATUS_CANCELADO_EM_EMISSAO},
      {CUPOM_STATUS_SUBTOTALIZADO, CUPOM_STATUS_CANCELADO_EM_EMISSAO},
      {CUPOM_STATUS_TOTALIZADO, CUPOM_STATUS_CANCELADO_EM_EMISSAO},
      {CUPOM_STATUS_PAGO, CUPOM_STATUS_CANCELADO_EM_EMISSAO},
      {CUPOM_STATUS_FECHADO, CUPOM_STATUS_CANCELADO_POSTERIOR},
      {CUPOM_STATUS_CANCELADO_POSTERIOR, CUPOM_STATUS_CANCELADO_EM_EMISSAO},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.from);
    // The status is forced directly, so each row stands alone and no real sequence of sales calls
    // is needed to reach it.
    cupom_->SetStatus(c.from);
    cupom_->CancelaCupom();
    EXPECT_EQ(cupom_->GetStatus(), c.to);
  }
}

// These calls set their state without checking the one before: the first of them works here on a
// receipt that was never opened. Keeping the right order is up to the caller.
TEST_F(CupomTest, LifeCycleOperationsSetTheirStates) {
  cupom_->SubTotalizaCupom();
  EXPECT_EQ(cupom_->GetStatus(), CUPOM_STATUS_SUBTOTALIZADO);
  cupom_->TotalizaCupom();
  EXPECT_EQ(cupom_->GetStatus(), CUPOM_STATUS_TOTALIZADO);
  cupom_->FinalizaPagamentoCupom();
  EXPECT_EQ(cupom_->GetStatus(), CUPOM_STATUS_PAGO);
  cupom_->EncerraCupom();
  EXPECT_EQ(cupom_->GetStatus(), CUPOM_STATUS_FECHADO);
}

// The table has 30 records, but registration stops at 29. Record 29 can still be reached and stays
// unregistered, while index 30 gives null.
TEST_F(CupomTest, ThePaymentAfterTheTwentyNinthIsRefused) {
  for (int i = 0; i < 29; ++i) {
    // The form index wraps after 19, so forms repeat. Each payment still takes a record of its own
    // and is not merged with an earlier one of the same form.
    ASSERT_EQ(cupom_->InsereRegistroPagamento(i % 20, Money("1,00"), 0, 1), 0);
  }
  EXPECT_EQ(cupom_->InsereRegistroPagamento(0, Money("5,00"), 0, 1), -1);
  EXPECT_EQ(cupom_->GetFPQuantidadePagamentosRegistrados(), 29);
  EXPECT_EQ(cupom_->GetTotalPagamento(), Money("29,00"));
  EXPECT_EQ(cupom_->GetRegistroPagamento(29)->GetStatus(), RP_NAO_REGISTRADO);
  EXPECT_EQ(cupom_->GetRegistroPagamento(30), nullptr);
}

TEST_F(CupomTest, PaymentRecordsKeepWhatTheyAreGiven) {
  ASSERT_EQ(cupom_->InsereRegistroPagamento(3, Money("12,34"), 2, 4), 0);
  EXPECT_EQ(cupom_->GetRPIndiceFP(0), 3);
  EXPECT_EQ(cupom_->GetRPValor(0), Money("12,34"));
  EXPECT_EQ(cupom_->GetRPParcelas(0), 2);
  EXPECT_EQ(cupom_->GetRPStatus(0), RP_REGISTRADO);
  EXPECT_EQ(cupom_->GetRPCodPagtoCFe(0), 4);
  char text[32];
  // The text is single-byte Latin-1. The literal is split because a hex escape takes in every hex
  // digit that follows, and the b of the next part would be read as one.
  EXPECT_STREQ(cupom_->GetRPStrPagtoCFe(0, text, sizeof(text)),
               "Cart\xE3o de D\xE9" "bito");
  // Fallbacks for records not in use.
  EXPECT_EQ(cupom_->GetRPIndiceFP(1), -1);
  EXPECT_EQ(cupom_->GetRPValor(1), Financial(-1));
  EXPECT_EQ(cupom_->GetRPParcelas(1), -1);
  EXPECT_EQ(cupom_->GetRPStatus(1), RP_NAO_REGISTRADO);
  // The index is beyond the range of int, so it must be compared as unsigned against the table or
  // it could pass as a negative number.
  EXPECT_EQ(cupom_->GetRPCodPagtoCFe(4000000000u), -1);
  // For an unused record the buffer pointer comes back but nothing is written. A caller that
  // prints the result has to fill the buffer beforehand.
  memset(text, '#', sizeof(text));
  EXPECT_EQ(cupom_->GetRPStrPagtoCFe(1, text, sizeof(text)), text);
  EXPECT_EQ(text[0], '#');
}

// A record has room for 99 instalments, indexes 0 to 98. Refused calls use up no record, so the
// accepted payment becomes record 0.
TEST_F(CupomTest, InstalmentCountsOutsideTheRecordAreRefused) {
  EXPECT_EQ(cupom_->InsereRegistroPagamento(0, Money("1,00"), 100, 1), -1);
  EXPECT_EQ(cupom_->InsereRegistroPagamento(0, Money("1,00"), -1, 1), -1);
  EXPECT_EQ(cupom_->GetFPQuantidadePagamentosRegistrados(), 0);
  EXPECT_EQ(cupom_->InsereRegistroPagamento(0, Money("1,00"), 99, 1), 0);
  EXPECT_NE(cupom_->GetParcela(0, 98), nullptr);
  EXPECT_EQ(cupom_->GetParcela(0, 99), nullptr);
}

TEST_F(CupomTest, FullReversalMarksTheRecordReversed) {
  // One instalment is registered so that the null result at the end comes from the reversal and
  // not from an instalment that never existed.
  cupom_->InsereRegistroPagamento(0, Money("20,00"), 1, 1);
  cupom_->InsereRegistroPagamento(1, Money("15,00"), 0, 1);
  // Taking back the whole 20,00 leaves the record in place with value zero and a reversed status,
  // so the indexes of later records do not move. The total falls from 35,00 to 15,00.
  ASSERT_EQ(cupom_->EstornaRegistroPagamento(0, Money("20,00")), 0);
  EXPECT_EQ(cupom_->GetRPStatus(0), RP_ESTORNADO);
  EXPECT_EQ(cupom_->GetRPValor(0), Financial());
  EXPECT_EQ(cupom_->GetTotalPagamento(), Money("15,00"));
  // A reversed record takes no further reversal and has no instalments.
  EXPECT_EQ(cupom_->EstornaRegistroPagamento(0, Money("1,00")), -1);
  EXPECT_EQ(cupom_->GetParcela(0, 0), nullptr);
}

// The reversed amount is subtracted from the record and from the total alike, 15,00 - 10,00 =
// 5,00, and the record stays registered while something is left.
TEST_F(CupomTest, PartialReversalKeepsTheRestRegistered) {
  cupom_->InsereRegistroPagamento(0, Money("15,00"), 0, 1);
  ASSERT_EQ(cupom_->EstornaRegistroPagamento(0, Money("10,00")), 0);
  EXPECT_EQ(cupom_->GetRPStatus(0), RP_REGISTRADO);
  EXPECT_EQ(cupom_->GetRPValor(0), Money("5,00"));
  EXPECT_EQ(cupom_->GetTotalPagamento(), Money("5,00"));
}

TEST_F(CupomTest, ReversalOfARecordOutsideTheTableIsRefused) {
  cupom_->InsereRegistroPagamento(0, Money("15,00"), 0, 1);
  // Index 1 is the first unused record, 29 the last in the table and 30 the first past it. The
  // refusal must cover unused records as well as impossible indexes.
  for (int index : {-1, 1, 29, 30, 2147483647}) {
    EXPECT_EQ(cupom_->EstornaRegistroPagamento(index, Money("1,00")), -1) << index;
  }
  EXPECT_EQ(cupom_->GetTotalPagamento(), Money("15,00"));
}

TEST_F(CupomTest, NegativeChangeIsRefusedAndThePreviousKept) {
  EXPECT_EQ(cupom_->Cupom_RegistraTroco(Money("2,00")), 0);
  EXPECT_EQ(cupom_->Cupom_RegistraTroco(Money("-0,01")), -1);
  EXPECT_EQ(cupom_->GetTroco(), Money("2,00"));
}

// An instalment is reached only if its record is registered and its index is below the registered
// count, here 0 to 2, although the table behind it is larger.
TEST_F(CupomTest, InstalmentsAreReachedOnlyInRegisteredRecords) {
  cupom_->InsereRegistroPagamento(0, Money("30,00"), 3, 3);
  EXPECT_EQ(cupom_->GetNumParcelas(0), 3);
  EXPECT_NE(cupom_->GetParcela(0, 2), nullptr);
  EXPECT_EQ(cupom_->GetParcela(0, 3), nullptr);
  EXPECT_EQ(cupom_->GetParcela(0, -1), nullptr);
  EXPECT_EQ(cupom_->GetParcela(1, 0), nullptr);
  EXPECT_EQ(cupom_->GetParcela(30, 0), nullptr);
  EXPECT_EQ(cupom_->GetParcela(-1, 0), nullptr);
  // This count is 0 for a record outside the table, so a loop over the instalments simply does not
  // run. GetRPParcelas answers -1 for an unused record instead.
  EXPECT_EQ(cupom_->GetNumParcelas(30), 0);
  EXPECT_EQ(cupom_->GetNumParcelas(-1), 0);
}

TEST_F(CupomTest, VoucherRegistrationMarksTheInstalment) {
  cupom_->InsereRegistroPagamento(0, Money("30,00"), 3, 3);
  cupom_->InsertCCD_Texto("old text\n", 9);
  // After the two states come the record, the instalment and the voucher's COO. Success marks
  // instalment 2 of record 0 and also makes it the last voucher, which later calls can refer to.
  ASSERT_EQ(cupom_->RegistraOperacaoCCD(FD_RP_PARC_EMITIDO,
                                        FD_RP_PARC_IMPRESSO_VIA1, 0, 2, 4711,
                                        Moment(1000), 0),
            0);
  EXPECT_EQ(cupom_->GetLastCCD_RP_Index(), 0);
  EXPECT_EQ(cupom_->GetLastCCD_RP_Parcela(), 2);
  EXPECT_EQ(cupom_->GetLastCCD_RP_ParcelaCOOdoCCD(), 4711u);
  EXPECT_EQ(cupom_->GetCCDExecStart().Seconds(), 1000u);
  // The starting value -1 shows that the call itself writes the size, even when the buffer is
  // empty.
  int size = -1;
  cupom_->GetCCD_Buffer(&size);
  EXPECT_EQ(size, 0);  // the previous document's text is gone
  EXPECT_EQ(cupom_->GetParcelaStatusEmissao(0, 2), FD_RP_PARC_EMITIDO);
  EXPECT_EQ(cupom_->GetParcelaStatusImpressao(0, 2), FD_RP_PARC_IMPRESSO_VIA1);
  // Negative indexes stand for the last voucher.
  EXPECT_EQ(cupom_->GetParcelaStatusEmissao(-1, -1), FD_RP_PARC_EMITIDO);
  EXPECT_EQ(cupom_->GetParcelaStatusImpressao(-1, -1), FD_RP_PARC_IMPRESSO_VIA1);
  EXPECT_EQ(cupom_->GetParcelaStatusEmissao(0, 0), FD_RP_PARC_NAO_EMITIDO);
  cupom_->FechaCCD(Moment(1060));
  EXPECT_EQ(cupom_->GetCCDExecEnd().Seconds(), 1060u);
}

TEST_F(CupomTest, VoucherRegistrationOutsideTheRecordsChangesNothing) {
  cupom_->InsereRegistroPagamento(0, Money("30,00"), 3, 3);
  // A valid voucher comes first, so that a bad call overwriting the last-voucher data would be
  // noticed afterwards.
  cupom_->RegistraOperacaoCCD(FD_RP_PARC_EMITIDO, FD_RP_PARC_IMPRESSO_VIA1, 0,
                              1, 10, Moment(5), 0);
  struct {
    int record, instalment;
  } bad[] = {{0, 3}, {0, -1}, {0, 99}, {1, 0}, {30, 0}, {-1, 0}, {29, 98}};
  for (const auto& b : bad) {
    // The pair is folded into one number for the failure message: record 29 with instalment 98
    // shows as 29098.
    SCOPED_TRACE(b.record * 1000 + b.instalment);
    EXPECT_EQ(cupom_->RegistraOperacaoCCD(FD_RP_PARC_ESTORNADO,
                                          FD_RP_PARC_IMPRESSO_VIA2, b.record,
                                          b.instalment, 99, Moment(7), 1),
              -1);
  }
  EXPECT_EQ(cupom_->GetLastCCD_RP_Parcela(), 1);
  EXPECT_EQ(cupom_->GetLastCCD_RP_ParcelaCOOdoCCD(), 10u);
  EXPECT_EQ(cupom_->GetCCDExecStart().Seconds(), 5u);
}

TEST_F(CupomTest, InstalmentStatusDefaultsWithoutALastVoucher) {
  cupom_->InsereRegistroPagamento(0, Money("30,00"), 2, 3);
  // The start time is recorded as for a voucher, but no last voucher is set, so lookups with a
  // negative record find nothing and return the default.
  cupom_->RegistraOperacaoGNF(1, 2, Moment(9));  // a report: no instalment
  EXPECT_EQ(cupom_->GetCCDExecStart().Seconds(), 9u);
  // With no last voucher, a negative record has nothing to stand for.
  EXPECT_EQ(cupom_->GetParcelaStatusEmissao(-1, 0), FD_RP_PARC_NAO_EMITIDO);
  EXPECT_EQ(cupom_->GetLastCCD_RP_ParcelaCOOdoCCD(), 0u);
  // A negative instalment falls back to instalment 0 for the issue state
  // only.
  cupom_->GetParcela(0, 0)->SetStatusEmissao(FD_RP_PARC_ESTORNADO);
  cupom_->GetParcela(0, 0)->SetStatusImpressao(FD_RP_PARC_IMPRESSO_VIA2);
  EXPECT_EQ(cupom_->GetParcelaStatusEmissao(0, -1), FD_RP_PARC_ESTORNADO);
  EXPECT_EQ(cupom_->GetParcelaStatusImpressao(0, -1), FD_RP_PARC_NAO_IMPRESSO);
  EXPECT_EQ(cupom_->GetParcelaStatusEmissao(31, 0), FD_RP_PARC_NAO_EMITIDO);
}

TEST_F(CupomTest, PromotionalMessageKeepsAtMost1023Characters) {
  std::string longText(2000, 'm');
  // The field has 1024 bytes with its terminator. A longer text is cut to fit and the call still
  // returns 1, so the result does not reveal the cut.
  EXPECT_EQ(cupom_->SetMsgPromocional(longText.c_str(), 2000), 1);
  EXPECT_EQ(strlen(cupom_->GetMsgPromocional()), 1023u);
  EXPECT_EQ(cupom_->GetMsgPromocionalSize(), 1024);
  // A shorter text stops at its end; a smaller size cuts it.
  cupom_->SetMsgPromocional("Volte sempre", 1024);
  EXPECT_STREQ(cupom_->GetMsgPromocional(), "Volte sempre");
  cupom_->SetMsgPromocional("Volte sempre", 5);
  EXPECT_STREQ(cupom_->GetMsgPromocional(), "Volte");
  // A negative size counts as no text: the earlier message is cleared, not kept.
  cupom_->SetMsgPromocional("x", -3);
  EXPECT_STREQ(cupom_->GetMsgPromocional(), "");
}

TEST_F(CupomTest, SearchKeyIsTakenOnlyWithItsFullSize) {
  const char key[] = "35240312345678000190590000000000011234567890";  // 44 + NUL
  EXPECT_EQ(cupom_->SetChaveDeBusca(key, 44), 0);
  EXPECT_EQ(cupom_->GetChaveDeBusca()[0], '\0');
  // The array has 45 bytes, so a size of 46 has to be refused before anything is read. The valid
  // size of 45 includes the terminator.
  EXPECT_EQ(cupom_->SetChaveDeBusca(key, 46), 0);
  EXPECT_EQ(cupom_->SetChaveDeBusca(key, 45), 1);
  EXPECT_STREQ(cupom_->GetChaveDeBusca(), key);
  EXPECT_EQ(cupom_->GetChaveDeBuscaSize(), 45);
}

TEST_F(CupomTest, ConsumerDataIsCutToItsFieldWidths) {
  DadosConsumidor dados;
  dados.Init();
  std::string name(40, 'N');
  dados.Setm_CNPJ_CPF("123456789012345678", 18);
  dados.Setm_Nome(name.c_str(), 40);
  dados.Setm_Endereco("Rua A", 6);
  EXPECT_EQ(cupom_->InsereDadosConsumidor(dados), 0);
  DadosConsumidor* stored = cupom_->GetDadosConsumidor();
  // Compared with an explicit length, because a field filled to its full width of 14 or 30 need
  // not end in a NUL. The address was given with its NUL and can be compared as a string.
  EXPECT_EQ(std::string(stored->Getm_CNPJ_CPF(), 14), "12345678901234");
  EXPECT_EQ(std::string(stored->Getm_Nome(), 30), std::string(30, 'N'));
  EXPECT_STREQ(stored->Getm_Endereco(), "Rua A");
  EXPECT_EQ(stored->GetDados_Consumidor_Programado(), 1);
  // The voucher's consumer block is separate.
  EXPECT_EQ(cupom_->GetDadosConsumidorCCD()->GetDados_Consumidor_Programado(), 0);
  EXPECT_EQ(cupom_->InsereDadosConsumidorCCD(dados), 0);
  EXPECT_EQ(cupom_->GetDadosConsumidorCCD()->GetDados_Consumidor_Programado(), 1);
}

TEST_F(CupomTest, DatesAreKept) {
  cupom_->SetDataAberturaCupomFiscal(Moment(100));
  cupom_->SetDataCancelamentoCupomFiscal(Moment(200));
  EXPECT_EQ(cupom_->GetDataAberturaCupomFiscal().Seconds(), 100u);
  EXPECT_EQ(cupom_->GetDataCancelamentoCupomFiscal().Seconds(), 200u);
  cupom_->Init();
  // A reset date reads as second 0, so that value stands for no date set.
  EXPECT_EQ(cupom_->GetDataAberturaCupomFiscal().Seconds(), 0u);
}

TEST_F(CupomTest, ComplementsBelongToTheirSlotsAndAreCopiedWhenReady) {
  // The destination needs one entry for each slot of the receipt, not just for the items in use.
  std::unique_ptr<ItemComplementoCfe[]> copy(
      new ItemComplementoCfe[Cupom::kMaxNumberOfItems]);
  EXPECT_EQ(cupom_->GetCopyOfItemComplementoCfe(copy.get()), 0);

  // An item arriving with a complement of its own gets the slot's empty one.
  ItemCupom item = Item(100);
  // The slot's complement replaces the one the item brings, so these values have to be set through
  // the receipt after the insert. Anything set on the item beforehand is lost.
  item.SetParItemCFe(NCM, "99999999");
  cupom_->AbreCupom(CUPOM_FISCAL, 0, 1, 1);
  ASSERT_EQ(cupom_->InsereRegistroItem(item), 0);
  EXPECT_STREQ(cupom_->GetParItemCFe(0, NCM), "");
  EXPECT_EQ(cupom_->SetParItemCFe(0, NCM, "22030000"), 1);
  // This size leaves out the terminator: 22030000 counts as 8.
  EXPECT_EQ(cupom_->GetParItemCFeSize(0, NCM), 8);

  ASSERT_EQ(cupom_->GetCopyOfItemComplementoCfe(copy.get()), 1);
  EXPECT_STREQ(copy[0].GetParItemCFe(NCM), "22030000");

  // A whole-object copy of the receipt carries the complements with it.
  std::unique_ptr<Cupom> other(new Cupom);
  memcpy(static_cast<void*>(other.get()), cupom_.get(), sizeof(Cupom));
  EXPECT_STREQ(other->GetParItemCFe(0, NCM), "22030000");

  // Clears the receipt's complements and the array passed in. The item itself stays: its parameter
  // reads as an empty string, not as null.
  cupom_->InitItemComplementoCfe(copy.get());
  EXPECT_EQ(cupom_->Getm_ItemComplementoCfeIsReady(), 0);
  EXPECT_STREQ(cupom_->GetParItemCFe(0, NCM), "");
  EXPECT_STREQ(copy[0].GetParItemCFe(NCM), "");
  EXPECT_EQ(cupom_->GetCopyOfItemComplementoCfe(copy.get()), 0);
}

TEST_F(CupomTest, VoucherTextIsReadBackLineByLine) {
  const char text[] = "LINHA 1\r\nLINHA 2\n";
  cupom_->InsertCCD_Texto(text, static_cast<int>(strlen(text)));
  char line[48];
  // The first line takes 9 bytes of the text, but the carriage return is dropped and 8 are
  // returned. The read position still moves on by 9, to the start of the second line.
  EXPECT_EQ(cupom_->GetCCD_Linha(line, 48), 8);
  EXPECT_EQ(std::string(line, 8), "LINHA 1\n");
  EXPECT_EQ(cupom_->GetCCD_LinhaIndex(), 9);
  char part[4];
  // Reads 4 bytes from offset 9. They fill the whole buffer with no room for a terminator, so the
  // length is given when comparing.
  EXPECT_EQ(cupom_->GetCCD_Texto(part, 9, 4), 4);
  EXPECT_EQ(std::string(part, 4), "LINH");
  cupom_->ResetCCD_Info();
  EXPECT_EQ(cupom_->GetCCD_LinhaIndex(), 0);
}

}  // namespace
