// The pre-execution checks of the non-fiscal documents, each case on a
// model of its own: the non-fiscal voucher, payment reversals, the
// withdrawal, credit/debit vouchers with their reversal, copies and
// reprints, management reports with their lines and QR codes; and the
// business-day gate each document and receipt command passes.

#include <memory>
#include <string>
#include <vector>

#include "check_cases.h"
#include "fiscal/check_common.h"
#include "fiscal_check_fixture.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"

namespace {

using velqara_test::Case;
using velqara_test::RunCases;

// The value is in cents: 500 here is the 5,00 that the payment in the cases below settles.
CmdVendeItemNF VoucherItem(int totalizer, int cents) {
  CmdVendeItemNF item;
  item.m_iIndiceTotalizadorNF = totalizer;
  item.m_Valor = BigInt(cents);
  return item;
}

// Totalizers of the fixture: 1 change fund (entry), 2 withdrawal (exit),
// 3 receipt of money (entry).
TEST(DocumentCheckTest, NonFiscalVouchers) {
  const Case cases[] = {
      {"opening while a receipt is open",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdAbreCNF open;
         return b.Check(open);
       },
       Refused(ERR_CNF_CF_ABERTO)},
      {"opening with a bad CPF",
       [](CheckBench& b) {
         CmdAbreCNF open;
         strcpy(open.m_cCPF, "12345678900");
         return b.Check(open);
       },
       Refused(ERR_CPF_CNPJ_INVALIDO)},
      {"an item of no value, refused before the day is looked at",
       [](CheckBench& b) {
         b.PutDayIn(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO);
         CmdVendeItemNF item = VoucherItem(3, 0);
         return b.Check(item);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"an entry after an exit",
       [](CheckBench& b) {
         b.OpenVoucher();
         // The expectation on the setup matters: if the exit were not sold, the voucher would
         // still be empty and the case would test something else.
         EXPECT_EQ(1, b.SellVoucherItem(2, 500));
         // Totalizer 2 is an exit and 3 an entry. An exit already sold bars an entry from the same
         // voucher, while a second exit passes in the next case.
         CmdVendeItemNF item = VoucherItem(3, 500);
         return b.Check(item);
       },
       Refused(ERR_CNF_ENTRADA_SAIDA)},
      {"an exit after an exit",
       [](CheckBench& b) {
         b.OpenVoucher();
         EXPECT_EQ(1, b.SellVoucherItem(2, 500));
         CmdVendeItemNF item = VoucherItem(2, 700);
         return b.Check(item);
       },
       Accepted()},
      {"a totalizer not programmed",
       [](CheckBench& b) {
         b.OpenVoucher();
         CmdVendeItemNF item = VoucherItem(10, 500);
         return b.Check(item);
       },
       Refused(ERR_TOT_NAO_PROGRAMADO)},
      {"an item in a fiscal receipt",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdVendeItemNF item = VoucherItem(3, 500);
         return b.Check(item);
       },
       Refused(ERR_CF_CF_ABERTO)},
      {"an item with nothing open",
       [](CheckBench& b) {
         CmdVendeItemNF item = VoucherItem(3, 500);
         return b.Check(item);
       },
       Refused(ERR_CF_ECF_EM_REPOUSO, ERR_REPOUSO_CUPOM_FECHADO)},
      {"a voucher of exits closes unpaid",
       [](CheckBench& b) {
         b.OpenVoucher();
         // Money going out needs no payment, so this close passes; the same amount on entry
         // totalizer 3 in the next case is refused as unpaid.
         EXPECT_EQ(1, b.SellVoucherItem(2, 500));
         CmdFechaCupomNF close;
         return b.Check(close);
       },
       Accepted()},
      {"a voucher of entries unpaid",
       [](CheckBench& b) {
         b.OpenVoucher();
         EXPECT_EQ(1, b.SellVoucherItem(3, 500));
         CmdFechaCupomNF close;
         return b.Check(close);
       },
       Refused(ERR_CNF_NAO_PAGO)},
      {"a voucher of entries paid",
       [](CheckBench& b) {
         b.OpenVoucher();
         EXPECT_EQ(1, b.SellVoucherItem(3, 500));
         // Paying 5,00 with means 1 covers the 500 cents sold, which is what turns the refusal of
         // the case above into an acceptance.
         EXPECT_EQ(1, b.Pay(1, "5,00"));
         CmdFechaCupomNF close;
         return b.Check(close);
       },
       Accepted()},
      {"a withdrawal of nothing",
       [](CheckBench& b) {
         // Built without an amount. The gate table further down checks this same command and
         // expects ERR_RZ on a blocked day, so the gate comes before the test of the amount, the
         // reverse of the voucher item.
         CmdSangria withdrawal;
         return b.Check(withdrawal);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"a withdrawal while a report is open",
       [](CheckBench& b) {
         OwnModel own;
         b.fdc()->SetFlag(FLAG_RG_ABERTO, 1);
         CmdSangria withdrawal;
         withdrawal.m_Valor = BigInt(100);
         return b.Check(withdrawal);
       },
       Refused(ERR_CNF_GERENCIAL_ABERTO)},
      {"the application message while a receipt is open",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdMsgIdAplicativo message;
         return b.Check(message);
       },
       Refused(ERR_CF_CF_ABERTO)},
  };
  RunCases(cases);
}

// Takes money from one means of payment to another. The instalment count is set to 1, and a case
// that needs another count overwrites it.
CmdEstornaMeioPagamento Reversal(int from, int to, const char* amount) {
  CmdEstornaMeioPagamento reversal;
  reversal.m_iIndiceMeioEstornado = from;
  reversal.m_iIndiceMeioEfetivado = to;
  reversal.m_Valor = Money(amount);
  reversal.m_iNrParcelasEfetivado = 1;
  return reversal;
}

// SellByCard(1) leaves a sale with 30,00 paid on means 2, the card, in one instalment. Reversing
// 30,00 to means 1 passes and 30,01 does not, so the amount may equal what was paid but not exceed
// it.
TEST(DocumentCheckTest, PaymentReversals) {
  const Case cases[] = {
      {"card to cash before any voucher",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdEstornaMeioPagamento reversal = Reversal(2, 1, "30,00");
         return b.Check(reversal);
       },
       Accepted()},
      {"card to cash once the voucher was issued",
       [](CheckBench& b) {
         b.SellByCard(1);
         // Once a voucher exists for the payment, the reversal is refused with a detail that gives
         // the reason; the amount rule below refuses with the same error and no such detail.
         b.IssueVoucher(1, 1);
         CmdEstornaMeioPagamento reversal = Reversal(2, 1, "30,00");
         return b.Check(reversal);
       },
       Refused(ERR_ESTORNO_NAO_PERMITIDO, ERR_CCD_JA_EMITIDO)},
      {"more than the card paid",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdEstornaMeioPagamento reversal = Reversal(2, 1, "30,01");
         return b.Check(reversal);
       },
       Refused(ERR_ESTORNO_NAO_PERMITIDO)},
      {"to the same means",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdEstornaMeioPagamento reversal = Reversal(2, 2, "30,00");
         return b.Check(reversal);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"in 100 instalments",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdEstornaMeioPagamento reversal = Reversal(2, 1, "30,00");
         reversal.m_iNrParcelasEfetivado = 100;
         return b.Check(reversal);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"to a means not programmed",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdEstornaMeioPagamento reversal = Reversal(2, 9, "30,00");
         return b.Check(reversal);
       },
       Refused(ERR_PAR_INVALIDO)},
  };
  RunCases(cases);
}

// The arguments are the number of the payment in the sale, its means, the count of instalments and
// the instalment wanted, so Voucher(1, 2, 2, 1) is the first of two instalments of a first payment
// by card.
CmdAbreCCD Voucher(int sequence, int means, int instalments, int instalment) {
  CmdAbreCCD open;
  open.m_iSequenciaPagto = sequence;
  open.m_iIndiceMeioPagamento = means;
  open.m_iQtdParcelas = instalments;
  open.m_iNrParcela = instalment;
  return open;
}

// Reverses the voucher of COO `coo` and closes the reversal.
void ReverseVoucher(CheckBench& b, int coo) {
  // The reversal is a document of its own that stays open until the closing command runs, so both
  // steps are needed before another document can be opened. A failed ASSERT leaves this helper
  // alone; the calling case goes on.
  CmdAbreEstornoCCD reversal;
  reversal.m_iCOO = coo;
  ASSERT_EQ(1, b.Run(reversal, CheckBench::At(10, 20)));
  CmdFechaCCDGerencial close;
  ASSERT_EQ(1, b.Run(close, CheckBench::At(10, 21)));
}

// A voucher needs a payment by its means, an instalment with no standing voucher, and no
// management report between the sale and itself. IssueVoucher(n, i) issues instalment i of n and
// returns its COO.
TEST(DocumentCheckTest, CreditDebitVouchers) {
  const Case cases[] = {
      {"the voucher of a card payment",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdAbreCCD open = Voucher(1, 2, 1, 1);
         return b.Check(open);
       },
       Accepted()},
      {"the voucher of an instalment already issued",
       [](CheckBench& b) {
         b.SellByCard(2);
         b.IssueVoucher(2, 1);
         CmdAbreCCD open = Voucher(1, 2, 2, 1);
         return b.Check(open);
       },
       Refused(ERR_GER_CCD_IMPRESSO)},
      {"the voucher of an instalment reversed: issued again",
       [](CheckBench& b) {
         b.SellByCard(2);
         // IssueVoucher returns the COO that the reversal needs. Reversing frees the instalment,
         // so the request refused in the case above is accepted here.
         ReverseVoucher(b, b.IssueVoucher(2, 1));
         CmdAbreCCD open = Voucher(1, 2, 2, 1);
         return b.Check(open);
       },
       Accepted()},
      {"a voucher for a means that was not paid",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdAbreCCD open = Voucher(1, 1, 1, 1);
         return b.Check(open);
       },
       Refused(ERR_GER_NAO_EXISTE_CCD)},
      {"a negative instalment",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdAbreCCD open = Voucher(1, 2, 1, -1);
         return b.Check(open);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"a voucher while the receipt is open",
       [](CheckBench& b) {
         b.OpenReceipt();
         CmdAbreCCD open = Voucher(1, 2, 1, 1);
         return b.Check(open);
       },
       Refused(ERR_GER_CF_ABERTO)},
      {"a voucher after a management report",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdAbreGerencial report;
         report.m_iIndiceGerencial = 1;
         // The report is opened and then closed, so nothing is open at the check; the refusal
         // comes from the report standing between the sale and the voucher.
         EXPECT_EQ(1, b.Run(report, CheckBench::At(10, 5)));
         CmdFechaCCDGerencial close;
         EXPECT_EQ(1, b.Run(close, CheckBench::At(10, 6)));
         CmdAbreCCD open = Voucher(1, 2, 1, 1);
         return b.Check(open);
       },
       Refused(ERR_GER_DOC_ANTERIOR_DIF_CF_CNF)},
      {"a voucher for a bad CPF",
       [](CheckBench& b) {
         b.SellByCard(1);
         CmdAbreCCD open = Voucher(1, 2, 1, 1);
         strcpy(open.m_cCPFConsumidor, "1234");
         return b.Check(open);
       },
       Refused(ERR_CPF_CNPJ_INVALIDO)},
      {"reversing a COO that is no voucher",
       [](CheckBench& b) {
         b.SellByCard(1);
         b.IssueVoucher(1, 1);
         CmdAbreEstornoCCD reversal;
         // Cupom_GetCOO gives the number of the sale's receipt, a real document but not a voucher.
         reversal.m_iCOO = b.fdc()->Cupom_GetCOO();
         return b.Check(reversal);
       },
       Refused(ERR_GER_NAO_EXISTE_CCD)},
      {"reversing a voucher with the movement not started",
       [](CheckBench& b) {
         b.SellByCard(1);
         int coo = b.IssueVoucher(1, 1);
         // The day is changed after the voucher exists. This status passes the standard gate, so
         // ERR_RZ here shows that a reversal goes through the stricter one that wants the movement
         // started.
         b.PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
         CmdAbreEstornoCCD reversal;
         reversal.m_iCOO = coo;
         return b.Check(reversal);
       },
       Refused(ERR_RZ)},
  };
  RunCases(cases);
}

// The check fills in its command: payment 0 becomes 1, while instalment 0 is accepted and left as
// it is. Code that runs the command after its check sees the changed value.
TEST(DocumentCheckTest, AVoucherOfPaymentZeroIsTheFirstPayment) {
  CheckBench bench;
  bench.SellByCard(1);
  CmdAbreCCD open = Voucher(0, 2, 1, 0);
  EXPECT_EQ(Accepted(), bench.Check(open));
  EXPECT_EQ(1, open.m_iSequenciaPagto);
  EXPECT_EQ(0, open.m_iNrParcela);
}

// The caller gives a COO, and the check finds the payment and instalment behind it. The second of
// three instalments is used so that a result of 2 can't be mistaken for the first voucher's.
TEST(DocumentCheckTest, AVoucherReversalLearnsItsPaymentAndInstalment) {
  CheckBench bench;
  bench.SellByCard(3);
  bench.IssueVoucher(3, 1);
  const int second = bench.IssueVoucher(3, 2);
  CmdAbreEstornoCCD reversal;
  reversal.m_iCOO = second;
  EXPECT_EQ(Accepted(), bench.Check(reversal));
  EXPECT_EQ(1, reversal.m_iPagamento);
  EXPECT_EQ(2, reversal.m_iParcela);
}

// Runs a copy or reprint effect on the last voucher.
template <class Copy>
void Copied(CheckBench& b) {
  Copy copy;
  ASSERT_EQ(1, b.Run(copy, CheckBench::At(10, 30)));
}

// The two permissions are separate. A second copy is refused once one has been printed, whether or
// not a reprint followed; a reprint is refused once one was made, whether or not a second copy
// came before it.
TEST(DocumentCheckTest, SecondCopiesAndReprintsByPrintState) {
  struct Row {
    const char* history;
    void (*prepare)(CheckBench& b);
    CheckOutcome second_copy, reprint;
  };
  const Row rows[] = {
      {"printed once", [](CheckBench&) {}, Accepted(), Accepted()},
      {"reprinted", [](CheckBench& b) { Copied<CmdReimprimeCCD>(b); }, Accepted(),
       Refused(ERR_GER_CCD_REIMPRESSO)},
      {"second copy printed", [](CheckBench& b) { Copied<CmdImprimeSegundaViaCCD>(b); },
       Refused(ERR_PAR_INVALIDO), Accepted()},
      {"second copy reprinted",
       [](CheckBench& b) {
         Copied<CmdImprimeSegundaViaCCD>(b);
         Copied<CmdReimprimeCCD>(b);
       },
       Refused(ERR_PAR_INVALIDO), Refused(ERR_GER_CCD_REIMPRESSO)},
  };
  for (const Row& row : rows) {
    CheckBench bench;
    bench.SellByCard(1);
    bench.IssueVoucher(1, 1);
    row.prepare(bench);
    // Both checks run on the same model, which works because a check leaves the model as it was;
    // otherwise the first could spoil the second.
    CmdImprimeSegundaViaCCD copy;
    EXPECT_EQ(row.second_copy, bench.Check(copy)) << row.history;
    CmdReimprimeCCD reprint;
    EXPECT_EQ(row.reprint, bench.Check(reprint)) << row.history;
  }
  // No voucher since the day's last receipt: none to copy.
  CheckBench bench;
  bench.OpenReceipt();
  CmdReimprimeCCD reprint;
  EXPECT_EQ(Refused(ERR_GER_CF_ABERTO), bench.Check(reprint));
}

TEST(DocumentCheckTest, ManagementReportsAndTheirLines) {
  const Case cases[] = {
      {"report 1",
       [](CheckBench& b) {
         CmdAbreGerencial open;
         open.m_iIndiceGerencial = 1;
         return b.Check(open);
       },
       Accepted()},
      {"a report type not programmed",
       [](CheckBench& b) {
         CmdAbreGerencial open;
         open.m_iIndiceGerencial = 2;
         return b.Check(open);
       },
       Refused(ERR_GER_NAO_EXISTE_CCD)},
      {"a report while a voucher is open",
       [](CheckBench& b) {
         b.OpenVoucher();
         CmdAbreGerencial open;
         open.m_iIndiceGerencial = 1;
         return b.Check(open);
       },
       Refused(ERR_GER_CNF_ABERTO)},
      {"a line with no report or voucher open",
       [](CheckBench& b) {
         CmdImprimeCCDGerencial line(CMD_EXTERNO, "TEXTO");
         return b.Check(line);
       },
       Refused(ERR_GER_CCD_FECHADO)},
      {"a line in an open report",
       [](CheckBench& b) {
         OwnModel own;
         b.fdc()->SetFlag(FLAG_RG_ABERTO, 1);
         CmdImprimeCCDGerencial line(CMD_EXTERNO, "TEXTO");
         return b.Check(line);
       },
       Accepted()},
      {"a line in an open voucher with a QR code it cannot print",
       [](CheckBench& b) {
         OwnModel own;
         b.fdc()->SetFlag(FLAG_COMP_CRED_DEB_ABERTO, 1);
         CmdImprimeCCDGerencial line;
         // Prefix 1D 6B 51, level 0, kind 0, module size 4, encoding 0 for numeric data, length 2
         // as 2 + 0 * 256, then the data. The X is not a digit, so the code is refused and the
         // line with it.
         const unsigned char qr[] = {0x1D, 0x6B, 0x51, 0, 0, 4, 0, 2, 0, '1', 'X'};
         // The command holds zero bytes, so it is copied by size and the length is set by hand; a
         // string copy would stop at the fourth byte.
         memcpy(line.m_cTexto, qr, sizeof(qr));
         line.m_iTamanhoTexto = sizeof(qr);
         return b.Check(line);
       },
       Refused(ERR_GER_CMD_INVALIDO_NO_CCD)},
      {"closing with nothing open",
       [](CheckBench& b) {
         CmdFechaCCDGerencial close;
         return b.Check(close);
       },
       Refused(ERR_GER_CCD_FECHADO)},
      {"closing a voucher reversal",
       [](CheckBench& b) {
         OwnModel own;
         b.fdc()->SetFlag(FLAG_EST_CCD_ABERTO, 1);
         CmdFechaCCDGerencial close;
         return b.Check(close);
       },
       Accepted()},
      {"closing a report while the day waits for its Z",
       [](CheckBench& b) {
         OwnModel own;
         b.fdc()->SetFlag(FLAG_RG_ABERTO, 1);
         // At this status opening a report or printing a line in one is refused, yet closing
         // passes, so a report left open can still be ended.
         b.PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO);
         CmdFechaCCDGerencial close;
         return b.Check(close);
       },
       Accepted()},
  };
  RunCases(cases);
}

TEST(DocumentCheckTest, DuringAnInterventionOnlyReportOneOpens) {
  OwnModel own;
  const ModeManagerDataStruct saved = ModeManagerRecord();
  ModeManagerRecord().m_Mode = MODE_MIL;
  CheckBench bench;
  // The index counts from 0: writing 1 programs report 2, and 5 is the length of CAIXA. Without it
  // report 2 would be refused as not programmed even outside an intervention, and the last
  // expectation would fail.
  bench.fdc()->BaseRelGerencial_SetTipoRG(1, "CAIXA", 5);
  CmdAbreGerencial other;
  other.m_iIndiceGerencial = 2;
  EXPECT_EQ(Refused(ERR_CON_FORA_INTERVENCAO), bench.Check(other));
  CmdAbreGerencial first;
  first.m_iIndiceGerencial = 1;
  EXPECT_EQ(Accepted(), bench.Check(first));
  // Restored by hand. The EXPECT lines above do not leave the function on failure, so this line is
  // reached; an ASSERT there could leave the mode changed for later tests. The same command then
  // passes, which pins the refusal on the mode.
  ModeManagerRecord() = saved;
  EXPECT_EQ(Accepted(), bench.Check(other));
}

// A QR-code command: options level, kind, size and encoding, then the
// data with their length (or the length given).
std::vector<unsigned char> Qr(int level, int kind, int size, int encoding,
                              const std::string& data, int length = -1) {
  // A negative length means the true size of the data; a case that wants a false length passes it.
  if (length < 0) length = static_cast<int>(data.size());
  std::vector<unsigned char> text(9 + data.size());
  // The length goes low byte first: 7089 is 0x1BB1, sent as B1 then 1B. The encoding 0xFF is
  // stored as the byte 255, which the row named -1 relies on.
  const int head[9] = {0x1D, 0x6B, 0x51, level, kind, size, encoding, length & 0xFF,
                       (length >> 8) & 0xFF};
  for (int i = 0; i < 9; ++i) text[i] = static_cast<unsigned char>(head[i]);
  for (size_t i = 0; i < data.size(); ++i) text[9 + i] = static_cast<unsigned char>(data[i]);
  return text;
}

// Zero means the text may be printed, either because it does not start with the prefix or because
// its QR code is valid; -22 is the answer to each bad one. The limit depends on kind and encoding:
// 36 bytes pass with kind 0 and fail with kind 1, where 35 still pass.
TEST(DocumentCheckTest, QrCodeCommandsInALine) {
  struct Row {
    const char* name;
    std::vector<unsigned char> text;
    int want;
  };
  // 7089 digits is the most a QR code can hold, so the pair sits on both sides of that limit.
  const std::string digits7089(7089, '7');
  const std::string digits7090(7090, '7');
  const Row rows[] = {
      {"ordinary text", {'T', 'E', 'X', 'T', 'O'}, 0},
      {"ordinary text shorter than the prefix", {0x1D, 0x6B}, 0},
      {"numeric data", Qr(0, 0, 4, 0, "0123456789"), 0},
      {"7089 digits", Qr(0, 0, 4, 0, digits7089), 0},
      {"7090 digits", Qr(0, 0, 4, 0, digits7090), -22},
      {"a letter in numeric data", Qr(0, 0, 4, 0, "12A4"), -22},
      {"a letter in byte data", Qr(0, 0, 4, 2, "12A4"), 0},
      {"35 bytes in the micro table", Qr(0, 1, 4, 2, std::string(35, 'x')), 0},
      {"36 bytes in the micro table", Qr(0, 1, 4, 2, std::string(36, 'x')), -22},
      {"36 bytes in the QR table", Qr(0, 0, 4, 2, std::string(36, 'x')), 0},
      {"2954 bytes", Qr(0, 0, 4, 2, std::string(2954, 'x')), -22},
      {"1818 kanji bytes", Qr(0, 0, 4, 3, std::string(1818, 'x')), -22},
      {"a length beyond the text", Qr(0, 0, 4, 0, "123", 4000), -22},
      {"a length beyond the text, byte data", Qr(0, 0, 4, 2, "abc", 4), -22},
      {"error level 4", Qr(4, 0, 4, 0, "1"), -22},
      {"module size 40", Qr(0, 0, 40, 0, "1"), -22},
      {"encoding 4", Qr(0, 0, 4, 4, "1"), -22},
      {"encoding -1", Qr(0, 0, 4, 0xFF, "1"), -22},
      {"the prefix and options only", {0x1D, 0x6B, 0x51, 0, 0, 4, 0, 0}, -22},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.want, CmdImprimeCCDGerencial::CheckQrCodeString(
                            row.text.data(), static_cast<int>(row.text.size())))
        << row.name;
  }
  // A null text is refused even with a length of 10, so it has to be tested before the first byte
  // is read.
  EXPECT_EQ(-22, CmdImprimeCCDGerencial::CheckQrCodeString(nullptr, 10));
}

// Every command class whose check is written here and in the receipt's
// file, each checked as built with no parameters (a voucher item of 1,00
// on totalizer 3, report 1), with the gate it passes seen at the day
// statuses that tell the variants apart: "Z" refused with ERR_RZ, "C"
// refused with ERR_GER_NAO_EXISTE_CCD, "-" past the gate.
struct CommandRow {
  const char* name;
  CheckOutcome (*run)(CheckBench& b);
  const char* statuses_1_2_4_6;
};
// Most rows go on at status 2 and are refused at the other three. Cancelling the receipt and
// reversing a voucher are refused at status 2 too, copies get their own error there, closing a
// report also passes at 4, and cancelling in emission passes at all four.
const CommandRow kEveryCommand[] = {
    {"CmdAbreCupom", [](CheckBench& b) { CmdAbreCupom c; return b.Check(c); }, "Z - Z Z"},
    {"CmdVendeItem", [](CheckBench& b) { CmdVendeItem c; return b.Check(c); }, "Z - Z Z"},
    {"CmdVendeItemDetalhado",
     [](CheckBench& b) { CmdVendeItemDetalhado c; return b.Check(c); }, "Z - Z Z"},
    {"CmdCancelaItem", [](CheckBench& b) { CmdCancelaItem c; return b.Check(c); }, "Z - Z Z"},
    {"CmdEfetuaDescAcresItem",
     [](CheckBench& b) { CmdEfetuaDescAcresItem c; return b.Check(c); }, "Z - Z Z"},
    {"CmdCancelaDescAcresItem",
     [](CheckBench& b) { CmdCancelaDescAcresItem c; return b.Check(c); }, "Z - Z Z"},
    {"CmdEfetuaDescAcresSubtotal",
     [](CheckBench& b) { CmdEfetuaDescAcresSubtotal c; return b.Check(c); }, "Z - Z Z"},
    {"CmdCancelaDescAcresSubtotal",
     [](CheckBench& b) { CmdCancelaDescAcresSubtotal c; return b.Check(c); }, "Z - Z Z"},
    {"CmdEfetuaPagamento", [](CheckBench& b) { CmdEfetuaPagamento c; return b.Check(c); },
     "Z - Z Z"},
    {"CmdFechaCupom", [](CheckBench& b) { CmdFechaCupom c; return b.Check(c); }, "Z - Z Z"},
    {"CmdIdentificacaoConsumidorRodape",
     [](CheckBench& b) { CmdIdentificacaoConsumidorRodape c; return b.Check(c); },
     "Z - Z Z"},
    {"CmdCancelaCupom", [](CheckBench& b) { CmdCancelaCupom c; return b.Check(c); },
     "Z Z Z Z"},
    {"CmdCancelaCupomFiscalNfEmEmissao",
     [](CheckBench& b) { CmdCancelaCupomFiscalNfEmEmissao c; return b.Check(c); }, "- - - -"},
    {"CmdAbreCNF", [](CheckBench& b) { CmdAbreCNF c; return b.Check(c); }, "Z - Z Z"},
    {"CmdVendeItemNF",
     [](CheckBench& b) {
       // A value is needed: an item worth nothing is refused before the day is looked at, and the
       // gate would go unseen.
       CmdVendeItemNF c = VoucherItem(3, 100);
       return b.Check(c);
     },
     "Z - Z Z"},
    {"CmdFechaCupomNF", [](CheckBench& b) { CmdFechaCupomNF c; return b.Check(c); },
     "Z - Z Z"},
    {"CmdEstornaMeioPagamento",
     [](CheckBench& b) { CmdEstornaMeioPagamento c; return b.Check(c); }, "Z - Z Z"},
    {"CmdSangria", [](CheckBench& b) { CmdSangria c; return b.Check(c); }, "Z - Z Z"},
    {"CmdAbreGerencial",
     [](CheckBench& b) {
       CmdAbreGerencial c;
       c.m_iIndiceGerencial = 1;
       return b.Check(c);
     },
     "Z - Z Z"},
    {"CmdImprimeCCDGerencial",
     [](CheckBench& b) { CmdImprimeCCDGerencial c; return b.Check(c); }, "Z - Z Z"},
    {"CmdAbreCCD", [](CheckBench& b) { CmdAbreCCD c; return b.Check(c); }, "Z - Z Z"},
    {"CmdMsgIdAplicativo", [](CheckBench& b) { CmdMsgIdAplicativo c; return b.Check(c); },
     "Z - Z Z"},
    {"CmdAbreEstornoCCD", [](CheckBench& b) { CmdAbreEstornoCCD c; return b.Check(c); },
     "Z Z Z Z"},
    {"CmdImprimeSegundaViaCCD",
     [](CheckBench& b) { CmdImprimeSegundaViaCCD c; return b.Check(c); }, "Z C Z Z"},
    {"CmdReimprimeCCD", [](CheckBench& b) { CmdReimprimeCCD c; return b.Check(c); },
     "Z C Z Z"},
    {"CmdFechaCCDGerencial",
     [](CheckBench& b) { CmdFechaCCDGerencial c; return b.Check(c); }, "Z - - Z"},
};

TEST(DocumentCheckTest, TheGateEachCommandPasses) {
  const JORNADA_STATUS_INDEX statuses[] = {
      JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO,
      JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO,
      JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO, JORNADA_INICIADA_EMITINDO_REDUCAO_Z};
  for (const CommandRow& row : kEveryCommand) {
    for (int i = 0; i < 4; ++i) {
      CheckBench bench;
      bench.PutDayIn(statuses[i]);
      CheckOutcome got = row.run(bench);
      // Cells sit at the even positions, with spaces between: in "Z - Z Z", i = 1 reads position
      // 2, the dash.
      const char want = row.statuses_1_2_4_6[2 * i];
      if (want == 'Z') {
        EXPECT_EQ(ERR_RZ, got.error) << row.name << ", day status " << statuses[i];
      } else if (want == 'C') {
        EXPECT_EQ(ERR_GER_NAO_EXISTE_CCD, got.error) << row.name << ", status " << statuses[i];
      } else {
        // Past the gate does not mean accepted. Commands built without parameters may well be
        // refused by a later rule, so the test just excludes the two errors a gate gives.
        EXPECT_NE(ERR_RZ, got.error) << row.name << ", day status " << statuses[i];
        EXPECT_NE(ERR_GER_NAO_EXISTE_CCD, got.error) << row.name << ", status " << statuses[i];
      }
      EXPECT_EQ(0, got.accepted && want != '-') << row.name;
    }
  }
}

// A check writes only its own command: whatever it answers, the fiscal
// data model is left byte for byte as it was. Each state is checked with
// every command as built and with commands the state accepts.
TEST(DocumentCheckTest, NoCheckChangesTheModel) {
  // prepare brings a new model to the state. accepted then runs checks that are known to pass
  // there, because a command built without parameters may be refused early and leave the later
  // steps of its check untried.
  struct State {
    void (*prepare)(CheckBench& b);
    void (*accepted)(CheckBench& b);  // checks that pass in the state
  };
  const State states[] = {
      {[](CheckBench&) {},
       [](CheckBench& b) {
         CmdAbreCupom open;
         EXPECT_EQ(Accepted(), b.Check(open));
         CmdSangria withdrawal;
         withdrawal.m_Valor = BigInt(100);
         EXPECT_EQ(Accepted(), b.Check(withdrawal));
       }},
      {[](CheckBench& b) {
         b.OpenReceipt();
         ASSERT_EQ(1, b.Sell("T", 1, 1000, 1000));
       },
       [](CheckBench& b) {
         CmdEfetuaDescAcresItem item_op;
         item_op.m_eTipo = PERCENTUAL;
         item_op.m_Valor = BigInt(1000);
         item_op.m_iNrItem = 1;
         EXPECT_EQ(Accepted(), b.Check(item_op));
         CmdEfetuaDescAcresSubtotal subtotal_op;
         subtotal_op.m_Valor = BigInt(100);
         EXPECT_EQ(Accepted(), b.Check(subtotal_op));
         CmdEfetuaPagamento pay;
         pay.m_iIndicePagto = 2;
         pay.m_Valor = Money("10,00");
         pay.m_iNrParcelas = 1;
         EXPECT_EQ(Accepted(), b.Check(pay));
       }},
      {[](CheckBench& b) {
         b.SellByCard(2);
         b.IssueVoucher(2, 1);
       },
       [](CheckBench& b) {
         CmdAbreCCD open = Voucher(1, 2, 2, 2);
         EXPECT_EQ(Accepted(), b.Check(open));
         CmdAbreEstornoCCD reversal;
         // The document counter still stands at the voucher just issued, so it gives the COO to
         // reverse.
         reversal.m_iCOO = b.fdc()->Contador_Get(COUNTER_COO);
         EXPECT_EQ(Accepted(), b.Check(reversal));
         CmdReimprimeCCD reprint;
         EXPECT_EQ(Accepted(), b.Check(reprint));
       }},
      {[](CheckBench& b) {
         b.OpenVoucher();
         ASSERT_EQ(1, b.SellVoucherItem(3, 500));
       },
       [](CheckBench& b) {
         CmdVendeItemNF item = VoucherItem(1, 300);
         EXPECT_EQ(Accepted(), b.Check(item));
       }},
  };
  for (size_t state = 0; state < sizeof(states) / sizeof(states[0]); ++state) {
    // Runs one step past the table: the extra pass, with command equal to the table's size, is for
    // the accepted checks.
    for (size_t command = 0; command <= sizeof(kEveryCommand) / sizeof(kEveryCommand[0]);
         ++command) {
      // A new model for each pair keeps a change made by one check from showing up under another's
      // name.
      CheckBench bench;
      states[state].prepare(bench);
      // The snapshot is the raw bytes of the whole structure, so a change in any field or in
      // padding shows up.
      std::vector<unsigned char> before(sizeof(FiscalDataModel));
      memcpy(before.data(), static_cast<const void*>(bench.model()), before.size());
      const bool all_accepted = command == sizeof(kEveryCommand) / sizeof(kEveryCommand[0]);
      if (all_accepted) {
        states[state].accepted(bench);
      } else {
        // The answer is ignored, since refused checks must leave the model alone too.
        kEveryCommand[command].run(bench);
      }
      EXPECT_EQ(0, memcmp(before.data(), static_cast<const void*>(bench.model()), before.size()))
          << (all_accepted ? "the accepted commands" : kEveryCommand[command].name)
          << " in state " << state;
    }
  }
}

}  // namespace
