/*
 * Tests the table of payment means and the record of a single payment. The table tests program
 * means, book amounts and change, and take the table through its snapshot text: SavedTable cuts
 * the table's part out of a logger record, and LoadTable puts such a part, intact or altered, back
 * into a record for the table to read. SameTable then tells whether two tables agree. The record
 * tests cover the limits of the instalment count and the payment names written into a caller's
 * buffer.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/fiscal_values.h"

#include "fiscaldata/forma_pagamento.h"
#include "fiscaldata/registro_pagamento.h"
#include "platform/devices/prn_buffer.h"
#include "storage/component_logger.h"
#include "storage/record_text.h"

namespace {

using velqara::test::AdoptText;
using velqara::test::RecordText;

// The table's snapshot part inside a record of identifier 0.
std::string SavedTable(const BaseFormasPagamento& table) {
  // Init gives the record identifier 0, which is why its text starts with the two bytes cut off
  // below.
  ComponentLogger record;
  EXPECT_EQ(record.Init(0, 65000), 1);
  EXPECT_EQ(table.Save(&record), 1);
  return RecordText(record).substr(2);  // drops the record's own "0|"
}

int LoadTable(BaseFormasPagamento* table, const std::string& part) {
  ComponentLogger record;
  AdoptText(&record, "0|" + part);
  // This read moves past the leading 0. Without it, Load would take that 0 for the part's own
  // identifier, which is 4, and refuse the part.
  record.GetFieldInteger(-1);  // the record's identifier
  return table->Load(&record);
}

// The part of one means as the table writes it.
std::string MeansPart(const std::string& name, int linked, int programmed,
                      const std::string& amount) {
  return "5|1|" + name + "|" + std::to_string(linked) + "|" +
         std::to_string(programmed) + "|" + amount + "|";
}

// Field-by-field equality of two tables (padding bytes are not compared).
::testing::AssertionResult SameTable(const BaseFormasPagamento& a,
                                     const BaseFormasPagamento& b) {
  // Equal counts are established first, because the loop uses one table's count to index both.
  if (a.GetNumeroDeFormasDePagamento() != b.GetNumeroDeFormasDePagamento())
    return ::testing::AssertionFailure() << "counts differ";
  if (a.GetTroco() != b.GetTroco())
    return ::testing::AssertionFailure() << "change differs";
  for (int i = 0; i < a.GetNumeroDeFormasDePagamento(); ++i) {
    // These are copies, so marking them as programmed below leaves the compared tables alone.
    FormaPagamento x = *a.GetFP(i), y = *b.GetFP(i);
    // The whole width is compared, fill bytes included, so a name filled with zeros differs from
    // one filled with blanks.
    if (memcmp(x.GetNome(), y.GetNome(), FormaPagamento::TamanhoNome) != 0 ||
        x.GetVinculado() != y.GetVinculado() ||
        x.Getm_bProgramado() != y.Getm_bProgramado()) {
      return ::testing::AssertionFailure() << "means " << i << " differs";
    }
    // An unprogrammed means hides its amount; compare it all the same.
    x.SetProgramado(1);
    y.SetProgramado(1);
    if (x.Getm_FinValorAcumulado() != y.Getm_FinValorAcumulado())
      return ::testing::AssertionFailure() << "amount " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

TEST(FormaPagamentoTest, ReprogrammingKeepsTheAccumulatedAmount) {
  BaseFormasPagamento table;
  table.ProgramaFP(2, "Dinheiro", 8, 0, 1);
  ASSERT_EQ(table.AdicionaValor(2, Money("12,50")), 0);
  // The new name is one letter shorter than the old, so a leftover last letter of the first name
  // would show. The explicit length of 15 is needed for the expected string, which would otherwise
  // end at its first zero byte.
  table.ProgramaFP(2, "Especie", 7, 1, 1);
  EXPECT_EQ(table.GetFP(2)->Getm_FinValorAcumulado(), Money("12,50"));
  EXPECT_EQ(std::string(table.GetFP(2)->GetNome(), 15),
            std::string("Especie\0\0\0\0\0\0\0\0", 15));
  EXPECT_EQ(table.GetFP(2)->GetVinculado(), 1);

  // Removing the programming hides the amount but does not erase it. AdicionaValor still returns 0
  // while the means takes nothing, so the 1,00 is lost; after reprogramming the amount is 12,50
  // again, not 13,50.
  EXPECT_EQ(table.DesProgramaFP(2), 1);
  EXPECT_EQ(table.GetFP(2)->Getm_FinValorAcumulado(), Financial());
  EXPECT_EQ(std::string(table.GetFP(2)->GetNome(), 15), std::string(15, '\0'));
  EXPECT_EQ(table.AdicionaValor(2, Money("1,00")), 0);  // refused by the means
  table.ProgramaFP(2, "Dinheiro", 8, 0, 0);
  EXPECT_EQ(table.GetFP(2)->Getm_FinValorAcumulado(), Money("12,50"));
  EXPECT_EQ(table.GetTotalFormasPagamento(), Money("12,50"));
}

TEST(FormaPagamentoTest, ANameWithoutTerminatorIsReadNoFurtherThanItsWidth) {
  BaseFormasPagamento table;
  char name[4] = {'P', 'I', 'X', '!'};  // no terminator
  // The size is what bounds the read here: four bytes are copied and the remaining eleven become
  // zeros.
  table.ProgramaFP(0, name, 4, 0, 0);
  EXPECT_EQ(std::string(table.GetFP(0)->GetNome(), 15),
            std::string("PIX!\0\0\0\0\0\0\0\0\0\0\0", 15));
  // Longer names are cut to 15 characters.
  table.ProgramaFP(1, "Cartao de Credito Visa", 40, 0, 0);
  EXPECT_EQ(std::string(table.GetFP(1)->GetNome(), 15), "Cartao de Credi");
}

// The table has slots 0 to 19, so 20 is the first index past its end. Amount methods answer -1 for
// a bad index, whereas the other methods answer 0 or null.
TEST(FormaPagamentoTest, IndexesOutsideTheTableChangeNothing) {
  BaseFormasPagamento table;
  const BaseFormasPagamento before = table;
  for (int i : {-1, 20, 1000}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.GetFP(i), nullptr);
    EXPECT_EQ(table.CheckProgramaFP(i, "X", 1), 0);
    EXPECT_EQ(table.CheckFormaPagamentoProgramada(i), 0);
    EXPECT_EQ(table.ProgramaFP(i, "X", 1, 1, 0), 0);
    EXPECT_EQ(table.DesProgramaFP(i), 0);
    EXPECT_EQ(table.AdicionaValor(i, Money("1,00")), -1);
    EXPECT_EQ(table.SubtraiValor(i, Money("1,00")), -1);
  }
  EXPECT_TRUE(SameTable(before, table));
  // The last slot is a valid index; it is the name length of 0 that makes the first check fail.
  EXPECT_EQ(table.CheckProgramaFP(19, "X", 0), 0);
  EXPECT_EQ(table.CheckProgramaFP(19, "X", 1), 1);
}

TEST(FormaPagamentoTest, SubtractingMoreThanAccumulatedIsRefused) {
  BaseFormasPagamento table;
  table.ProgramaFP(0, "Dinheiro", 8, 0, 0);
  table.AdicionaValor(0, Money("10,00"));
  // The return value does not reveal the refusal: it is 0 here as for the accepted 4,00 below. A
  // caller has to compare the amounts to know.
  EXPECT_EQ(table.SubtraiValor(0, Money("10,01")), 0);
  EXPECT_EQ(table.GetFP(0)->Getm_FinValorAcumulado(), Money("10,00"));
  EXPECT_EQ(table.SubtraiValor(0, Money("4,00")), 0);
  EXPECT_EQ(table.GetFP(0)->Getm_FinValorAcumulado(), Money("6,00"));
}

TEST(FormaPagamentoTest, ChangeRefusesNegativeAmountsAndOverdrafts) {
  BaseFormasPagamento table;
  // Unlike the amounts of a means, change reports a refusal with -1. A negative amount is refused
  // in both directions, so a subtraction cannot be used to add.
  EXPECT_EQ(table.AdicionaTroco(Money("-1,00")), -1);
  EXPECT_EQ(table.AdicionaTroco(Money("3,00")), 0);
  EXPECT_EQ(table.SubtraiTroco(Money("3,01")), -1);
  EXPECT_EQ(table.SubtraiTroco(Money("-0,01")), -1);
  EXPECT_EQ(table.SubtraiTroco(Money("1,00")), 0);
  EXPECT_EQ(table.GetTroco(), Money("2,00"));
}

TEST(FormaPagamentoTest, ZeraClearsAmountsAndKeepsProgramming) {
  BaseFormasPagamento table;
  table.ProgramaFP(5, "Cheque", 6, 1, 0);
  table.AdicionaValor(5, Money("7,00"));
  table.AdicionaTroco(Money("1,00"));
  table.Zera();
  EXPECT_EQ(table.GetFP(5)->Getm_FinValorAcumulado(), Financial());
  // An unprogrammed means would report zero in any case, so the zero amount above proves something
  // only together with this flag.
  EXPECT_EQ(table.GetFP(5)->Getm_bProgramado(), 1);
  EXPECT_EQ(table.GetFP(5)->GetVinculado(), 1);
  EXPECT_EQ(table.GetTroco(), Financial());
}

TEST(FormaPagamentoTest, SnapshotPartHasTheTableLayout) {
  BaseFormasPagamento table;
  table.ProgramaFP(0, "Dinheiro", 8, 0, 0);
  table.AdicionaValor(0, Money("1234,5678"));
  table.DesProgramaFP(1);
  table.AdicionaTroco(Money("2,50"));

  // The part is the table's header with its count, one group per means, and the change at the end.
  // Amounts are cut to two decimals with a dot for thousands: 1234,5678 becomes 1.234,56. The name
  // shows a means' past: a removed one has an empty name, one never programmed has fifteen blanks.
  std::string expected = "4|1|20|" + MeansPart("Dinheiro", 0, 1, "1.234,56") +
                         MeansPart("", 0, 0, "0,00");
  for (int i = 2; i < 20; ++i) expected += MeansPart("               ", 0, 0, "0,00");
  expected += "2,50|";
  EXPECT_EQ(SavedTable(table), expected);
}

TEST(FormaPagamentoTest, SnapshotRoundTripRestoresNamesFlagsAndAmounts) {
  BaseFormasPagamento table;
  table.ProgramaFP(0, "Dinheiro", 8, 0, 0);
  // The name has 16 characters and is stored as "Cartao Debito 1".
  table.ProgramaFP(3, "Cartao Debito 15", 20, 1, 0);
  table.AdicionaValor(0, Money("99,90"));
  table.AdicionaValor(3, Money("0,01"));
  // A removed means has a name of zeros, unlike the blanks of a new table, so the load must
  // restore that difference too.
  table.DesProgramaFP(7);
  table.AdicionaTroco(Money("0,10"));

  BaseFormasPagamento loaded;
  loaded.ProgramaFP(9, "Outro", 5, 1, 0);  // overwritten by the load
  ASSERT_EQ(LoadTable(&loaded, SavedTable(table)), 1);
  EXPECT_TRUE(SameTable(loaded, table));
}

TEST(FormaPagamentoTest, SnapshotWithAnotherIdentifierIsRefusedUntouched) {
  BaseFormasPagamento table;
  table.ProgramaFP(0, "Dinheiro", 8, 0, 0);
  std::string part = SavedTable(BaseFormasPagamento());
  // The first byte is the part's identifier, 4 in a proper snapshot.
  part[0] = '5';
  const BaseFormasPagamento before = table;
  EXPECT_EQ(LoadTable(&table, part), 0);
  EXPECT_TRUE(SameTable(before, table));
}

TEST(FormaPagamentoTest, SnapshotCountOutsideTheTableIsRefused) {
  BaseFormasPagamento source;
  std::string part = SavedTable(source);
  for (const char* count : {"21", "-1", "2147483647"}) {
    SCOPED_TRACE(count);
    // In "4|1|20|" the bar after the count is at offset 6, so the rest of the part follows the
    // forged count unchanged. The largest value tried is the highest a 32-bit int can hold.
    std::string forged = "4|1|" + std::string(count) + part.substr(6);
    BaseFormasPagamento table;
    EXPECT_EQ(LoadTable(&table, forged), 0);
    EXPECT_LE(table.GetNumeroDeFormasDePagamento(), 20);
    EXPECT_EQ(table.GetFP(20), nullptr);
  }
  BaseFormasPagamento smaller;
  // A count below 20 is accepted, and from then on it bounds the table: GetFP(3) is null although
  // the class has room for more.
  ASSERT_EQ(LoadTable(&smaller, "4|1|3" + part.substr(6)), 1);
  EXPECT_EQ(smaller.GetNumeroDeFormasDePagamento(), 3);
  EXPECT_EQ(smaller.GetFP(3), nullptr);
}

TEST(FormaPagamentoTest, TruncatedSnapshotLoadsWithoutReadingPastTheRecord) {
  BaseFormasPagamento source;
  source.ProgramaFP(0, "Dinheiro", 8, 1, 0);
  std::string part = SavedTable(source);
  // An untouched means takes 29 bytes, so cuts 37 bytes apart move on by 8 within it and end in
  // different fields. The result of Load is left open.
  for (size_t cut = 0; cut < part.size(); cut += 37) {
    BaseFormasPagamento table;
    LoadTable(&table, part.substr(0, cut));  // must neither crash nor over-read
  }
}

// Index -1 marks a record that is not in use, and code 7 is its payment code until one is set.
TEST(RegistroPagamentoTest, InitLeavesAFreeRecordWithCodeOutros) {
  RegistroPagamento record;
  record.SetIndicePagto(3);
  record.SetNrParcelas(2);
  record.Init();
  EXPECT_EQ(record.GetIndicePagto(), -1);
  EXPECT_EQ(record.GetNrParcelas(), 0);
  EXPECT_EQ(record.GetStatus(), RP_NAO_REGISTRADO);
  EXPECT_EQ(record.GetCodPagamentoCFe(), 7);
  EXPECT_EQ(record.GetParcela(0), nullptr);
}

TEST(RegistroPagamentoTest, InstalmentsExistOnlyBelowTheirCount) {
  RegistroPagamento record;
  ASSERT_EQ(record.SetNrParcelas(3), 0);
  EXPECT_NE(record.GetParcela(0), nullptr);
  EXPECT_NE(record.GetParcela(2), nullptr);
  EXPECT_EQ(record.GetParcela(3), nullptr);
  EXPECT_EQ(record.GetParcela(-1), nullptr);
  // The largest count accepted is 99, which makes 98 the last valid index.
  ASSERT_EQ(record.SetNrParcelas(99), 0);
  EXPECT_NE(record.GetParcela(98), nullptr);
  EXPECT_EQ(record.GetParcela(99), nullptr);
}

TEST(RegistroPagamentoTest, InstalmentCountsOutsideTheArrayAreRefused) {
  RegistroPagamento record;
  ASSERT_EQ(record.SetNrParcelas(4), 0);
  EXPECT_EQ(record.SetNrParcelas(100), -1);
  EXPECT_EQ(record.SetNrParcelas(-1), -1);
  // A refused count leaves the earlier one in force.
  EXPECT_EQ(record.GetNrParcelas(), 4);
}

// A payment code and the exact bytes expected for its name.
struct CFeText {
  int code;
  const char* text;
};

TEST(RegistroPagamentoTest, GetStrPagamentoCFeGivesTheWindows1252Names) {
  // The literals are split after \xE9 because a hex escape takes in as many hex digits as follow,
  // and the d or b of the next syllable would count as one. Codes outside 1 to 6 fall back to the
  // same name as 7.
  const CFeText cases[] = {
      {1, "Dinheiro"},
      {2, "Cheque"},
      {3, "Cart\xE3o de Cr\xE9" "dito"},
      {4, "Cart\xE3o de D\xE9" "bito"},
      {5, "Cart\xE3o Refei\xE7\xE3o/Alimenta\xE7\xE3o"},
      {6, "Vale Refei\xE7\xE3o/Alimenta\xE7\xE3o (em papel)"},
      {0, "Outros"},
      {7, "Outros"},
      {99, "Outros"},
      {-3, "Outros"},
  };
  for (const CFeText& c : cases) {
    SCOPED_TRACE(c.code);
    RegistroPagamento record;
    record.SetCodPagamentoCFe(c.code);
    char text[64];
    // The method returns the buffer it was given, so a call can be used directly as a string.
    EXPECT_EQ(record.GetStrPagamentoCFe(text, sizeof(text)), text);
    EXPECT_STREQ(text, c.text);
  }
  // The bytes themselves: one byte per accented letter.
  RegistroPagamento card;
  card.SetCodPagamentoCFe(3);
  unsigned char text[32];
  card.GetStrPagamentoCFe(reinterpret_cast<char*>(text), sizeof(text));
  // The expected name is 17 bytes and a terminator. In UTF-8 the two accented letters would take
  // two bytes each.
  const unsigned char expected[] = {'C', 'a', 'r', 't', 0xE3, 'o', ' ', 'd',
                                    'e', ' ', 'C', 'r', 0xE9, 'd', 'i', 't',
                                    'o', 0};
  EXPECT_EQ(memcmp(text, expected, sizeof(expected)), 0);
}

TEST(RegistroPagamentoTest, GetStrPagamentoCFeCutsToTheBufferSize) {
  RegistroPagamento record;
  record.SetCodPagamentoCFe(1);
  char text[8];
  memset(text, '#', sizeof(text));
  // The size includes the terminator: 5 leaves room for four letters.
  record.GetStrPagamentoCFe(text, 5);
  EXPECT_STREQ(text, "Dinh");
  EXPECT_EQ(text[5], '#');  // nothing beyond the fifth byte
  // Exactly the text's length is one too short for the terminator.
  char exact[8];
  record.GetStrPagamentoCFe(exact, 8);
  EXPECT_STREQ(exact, "Dinheir");
  char one[1] = {'#'};
  // With one byte there is room for the terminator alone; with size 0, below, not even that is
  // written.
  record.GetStrPagamentoCFe(one, 1);
  EXPECT_EQ(one[0], '\0');
  char none[1] = {'#'};
  record.GetStrPagamentoCFe(none, 0);
  EXPECT_EQ(none[0], '#');
}

}  // namespace
