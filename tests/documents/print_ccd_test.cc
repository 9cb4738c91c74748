// Credit and debit vouchers replayed (Fiscal() then Print()) into a text
// second copy: the voucher of an instalment and of absent instalments, its
// reversal, the second copy of a reversed voucher and the reprints with and
// without the second-copy mark, compared whole and byte for byte.
#include <stdio.h>
#include <string.h>

#include <string>

#include "gtest/gtest.h"
#include "non_fiscal_fixture.h"

namespace {

class VoucherPrintTest : public NonFiscalDocumentTest {
 protected:
  static constexpr const char* kVoucherTitle = "COMPROVANTE CR\xC9" "DITO OU D\xC9" "BITO\n";

  // The voucher of payment record `record`, instalment `instalment` of
  // `instalments` (0: all absent instalments), opened at `when` for the
  // consumer `name`.
  void OpenVoucher(int record, int instalments, int instalment, RtcAbsoluteTime when,
                   const char* name = "") {
    CmdAbreCCD ccd;
    strncpy(ccd.m_cNome, name, sizeof(ccd.m_cNome) - 1);
    ccd.m_iSequenciaPagto = record;
    ccd.m_iIndiceMeioPagamento = 2;
    ccd.m_iQtdParcelas = instalments;
    ccd.m_iNrParcela = instalment;
    Replay(ccd, when);
  }

  void ReverseVoucher(int coo, RtcAbsoluteTime when) {
    CmdAbreEstornoCCD reverse;
    reverse.m_iCOO = coo;
    Replay(reverse, when);
  }

  // Instalment 2 of 3 of the card sale with one line of text, closed at
  // 10:12.
  void IssueVoucherWithText() {
    OpenVoucher(1, 3, 2, At(10, 10));
    Text("AUTORIZACAO 123456\n", At(10, 11));
    CloseDocument(At(10, 12));
  }

  // Header, the consumer block, document line of `when` with the GNF and
  // COO, CDC counter and the "not a fiscal document" title of a voucher.
  static std::string Heading(const char* when, int gnf, int coo, int cdc,
                             const std::string& consumer = "") {
    char line[96];
    snprintf(line, sizeof(line), "04/03/2024 %s  GNF:%09d COO:%09d\nCDC:%04d\n", when, gnf, coo,
             cdc);
    return std::string(kHeader) + consumer + line + kNotFiscal;
  }

  // The reprint keeps the times of the voucher it reprints.
  void Reprint() {
    CmdReimprimeCCD reprint;
    ASSERT_EQ(1, Run(reprint, At(11)));
    Bind(reprint, IT_DLL, reprint.GetExecEnd()).Print();
  }
};

TEST_F(VoucherPrintTest, VoucherOfOneInstalmentWithItsText) {
  SellByCard(3);
  std::string out = Output([&] { IssueVoucherWithText(); });
  EXPECT_EQ(Heading("10:10:00", 8, 43, 1) + kVoucherTitle +
                "Cartao\n"
                "\n"
                "COO do documento vinculado:            000000042\n"
                "Valor total da opera\xE7\xE3o R$                 30,00\n"
                "Valor do pagamento R$                      30,00\n"
                "Quantidade de parcelas:                        3\n"
                "N\xFAmero desta parcela                           2\n"
                "AUTORIZACAO 123456\n"
                "\n" +
                Footer("04/03/2024 10:12:00"),
            out);
}

TEST_F(VoucherPrintTest, VoucherOfAbsentInstalmentsLeavesTheNumberEmptyAndNamesItsConsumer) {
  SellByCard(0, true);
  OpenVoucher(1, 3, 1, At(10, 10));
  CloseDocument(At(10, 11));
  std::string out = Output([&] { OpenVoucher(2, 2, 0, At(10, 12), "JOSE"); });
  EXPECT_EQ(Heading("10:12:00", 9, 44, 2, "NOME: JOSE\n" + std::string(kRule)) + kVoucherTitle +
                "Cartao\n"
                "\n"
                "COO do documento vinculado:            000000042\n"
                "Valor total da opera\xE7\xE3o R$                 30,00\n"
                "Valor do pagamento R$                      15,00\n"
                "Quantidade de parcelas:                        2\n"
                "N\xFAmero desta parcela" + std::string(28, ' ') + "\n",
            out);
}

TEST_F(VoucherPrintTest, ReversalSecondCopyAndReprintShowTheirMarks) {
  SellByCard(3);
  OpenVoucher(1, 3, 1, At(10, 10));
  CloseDocument(At(10, 11));

  const std::string reversal_lines =
      "COO do Comprovante estornado:          000000043\n"
      "Valor estornado R$                         30,00\n";
  EXPECT_EQ(Heading("10:20:00", 9, 44, 2) +
                "COMPROVANTE DE CR\xC9" "DITO OU D\xC9" "BITO\n"
                "ESTORNO\n\n" +
                reversal_lines + "\n",
            Output([&] { ReverseVoucher(43, At(10, 20)); }));
  Text("ESTORNO APROVADO\n", At(10, 21));
  CloseDocument(At(10, 22));

  // The second copy of the reversed voucher: its own document line, the
  // reversal's counters and text.
  CmdImprimeSegundaViaCCD copy;
  copy.SetExecEnd(At(10, 31));  // recorded, as the replay sets it before the effect
  const std::string copy_tail = reversal_lines + "\nESTORNO APROVADO\n\n";
  EXPECT_EQ(Heading("10:30:00", 9, 44, 2) + kVoucherTitle +
                "Cartao\n"
                "ESTORNO\n"
                "2a VIA\n\n" +
                copy_tail + Footer("04/03/2024 10:31:00"),
            Output([&] { Replay(copy, At(10, 30), At(10, 31)); }));

  // Reprinted after the second copy: both marks, dated as the copy.
  EXPECT_EQ(Heading("10:30:00", 9, 44, 2) + kVoucherTitle +
                "ESTORNO\n"
                "REIMPRESS\xC3O\n"
                "2a VIA\n"
                "Cartao\n\n" +
                copy_tail + Footer("04/03/2024 10:31:00"),
            Output([&] { Reprint(); }));
}

TEST_F(VoucherPrintTest, ReprintOfAFirstCopyShowsOnlyTheReprintMark) {
  SellByCard(3);
  IssueVoucherWithText();
  // The reprint's own layout writes "Parcelas" with a capital P.
  EXPECT_EQ(Heading("10:10:00", 8, 43, 1) + kVoucherTitle +
                "REIMPRESS\xC3O\n"
                "Cartao\n"
                "\n"
                "COO do documento vinculado:            000000042\n"
                "Valor total da opera\xE7\xE3o R$                 30,00\n"
                "Valor do pagamento R$                      30,00\n"
                "Quantidade de Parcelas:                        3\n"
                "N\xFAmero desta parcela                           2\n"
                "\n"
                "AUTORIZACAO 123456\n"
                "\n" +
                Footer("04/03/2024 10:12:00"),
            Output([&] { Reprint(); }));
}

}  // namespace
