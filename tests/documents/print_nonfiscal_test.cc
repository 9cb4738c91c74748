// Non-fiscal documents replayed (Fiscal() then Print()) into a text second
// copy, compared whole and byte for byte: the withdrawal and the change
// fund, the non-fiscal receipt with its items and closing, and the reversal
// of a payment method.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "non_fiscal_fixture.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

class NonFiscalPrintTest : public NonFiscalDocumentTest {
 protected:
  // The hex escape for the Latin-1 letter ends at the O, which is no hex digit; a letter from A to
  // F in that place would be read into the escape.
  static constexpr const char* kNonFiscalTitle = "COMPROVANTE N\xC3O-FISCAL\n";
};

TEST_F(NonFiscalPrintTest, WithdrawalAndChangeFundLines) {
  struct Case {
    ETipoOPNF type;
    const char* message;
    std::string line;
    std::string message_block;
  } cases[] = {
      {FUNDO_TROCO, "",
       "01 FUNDO DE TROCO            CON:0001 E 1.025,50\n", ""},
      {SANGRIA, "MALOTE 7",
       "02 SANGRIA                   CON:0001 S 1.025,50\n", std::string(kRule) + "MALOTE 7\n"},
  };
  // Both numbers run on from case to case, so the first document must print GNF 8 and COO 42 and
  // the second 9 and 43. CON is 0001 in both, because the two types are counted apart.
  int coo = 42;
  int gnf = 8;
  for (const Case& c : cases) {
    CmdSangria op;
    op.m_eTipo = c.type;
    // The amount is in hundredths: 102550 prints as 1.025,50. The message below is copied without
    // its terminator, so its length has to be set beside it.
    op.m_Valor = BigInt(102550);
    memcpy(op.m_cMensagem, c.message, strlen(c.message));
    op.m_iTamanhoMensagem = static_cast<int>(strlen(c.message));
    char line[64];
    snprintf(line, sizeof(line), "04/03/2024 09:00:00  GNF:%09d COO:%09d\n\n", gnf++, coo++);
    EXPECT_EQ(std::string(kHeader) + line + kNotFiscal + kNonFiscalTitle + "\n" + c.line + kRule +
                  "TOTAL R$                                1.025,50\n" + c.message_block +
                  Footer("04/03/2024 09:00:00"),
              Output([&] { Replay(op, At(9)); }))
        << c.type;
  }
}

TEST_F(NonFiscalPrintTest, MessageOfAWithdrawalIsCentredAndItsLinesLimitedByVersion) {
  // Version 1 gives the message 8 lines and version 2 gives it 20. The version also serves as the
  // minute, so the second run comes later than the first.
  for (int version : {1, 2}) {
    CmdSangria op;
    op.SetCmdVersion(static_cast<unsigned char>(version));
    op.m_Valor = BigInt(100);
    op.m_cMensagem[0] = 'M';
    op.m_iTamanhoMensagem = 5000;  // recorded beyond the field: kept within it
    ASSERT_EQ(1, Run(op, At(9, version)));
    // Installed after Run, so the recording holds the calls of Print alone.
    RecordingPrinterDevice device;
    ScopedPrinterDevice installed(&device);
    Bind(op).Print();
    // The whole field, not the recorded length.
    const std::string message = "PrintString(M" + std::string(1023, '\0') + ")";
    const std::vector<std::string> block = {
        "HorizontalRule", version <= 1 ? "SetMaxLines(8)" : "SetMaxLines(20)", "CenterAlign",
        message, "NewLine(1)", "SetDefaultValues"};
    auto at = std::find(device.calls.begin(), device.calls.end(), message);
    ASSERT_NE(device.calls.end(), at);
    // Keeps at - 3 from pointing before the first call. The slice compared below is the three
    // calls ahead of the message, the message itself and the two after it.
    ASSERT_GE(at - device.calls.begin(), 3);
    EXPECT_EQ(block, std::vector<std::string>(at - 3, at + 3)) << version;
  }
}

TEST_F(NonFiscalPrintTest, NonFiscalReceiptWithItemsAndPromotionalMessage) {
  std::string out = Output([&] {
    CmdAbreCNF open;
    Replay(open, At(12));
    for (int i = 0; i < 2; ++i) {
      CmdVendeItemNF item;
      item.m_iIndiceTotalizadorNF = 3;
      // Amounts of 12,00 and 12,01 tell the two lines apart, and their sum, 24,01, is what is paid
      // below. Using the same totalizer index twice takes CON from 0001 to 0002.
      item.m_Valor = BigInt(1200 + i);
      Replay(item, At(12, 1));
    }
    ASSERT_EQ(1, Pay(1, "24,01"));
    CmdFechaCupomNF close;
    close.m_bAcionaGuilhotina = 1;
    memcpy(close.m_cMensagemPromocional, "OBRIGADO", 8);
    close.m_iTamanhoMensagemPromocional = 8;
    // The closing time, 12:02, goes into the footer, while the heading keeps the 12:00 of the
    // opening.
    Replay(close, At(12, 2));
  });
  EXPECT_EQ(std::string(kHeader) +
                "04/03/2024 12:00:00  GNF:000000008 COO:000000042\n\n" + kNotFiscal +
                kNonFiscalTitle + "\n" +
                "001 RECEBIMENTO CON:0001 E                 12,00\n"
                "002 RECEBIMENTO CON:0002 E                 12,01\n" +
                kRule + "OBRIGADO\n" + Footer("04/03/2024 12:02:00"),
            out);
}

TEST_F(NonFiscalPrintTest, NonFiscalReceiptCutsOnlyWhenLiveAndNotResumed) {
  struct Case {
    EInstanceType type;
    ECmdState state;
    int cuts;
  } cases[] = {
      {IT_EXEC_NORMAL, CMD_IN_EXECUTION, 1},
      {IT_EXEC_NORMAL, CMD_PF_RECOVER, 0},
      {IT_DLL, CMD_IN_EXECUTION, 0},
  };
  for (const Case& c : cases) {
    CmdFechaCupomNF close;
    // The cut is asked for in each case, so a missing one comes from the instance type or the
    // state and not from the command.
    close.m_bAcionaGuilhotina = 1;
    close.SetState(c.state);
    RecordingPrinterDevice device;
    {
      ScopedPrinterDevice installed(&device);
      Bind(close, c.type, At(12, 2)).Print();
    }
    EXPECT_EQ(c.cuts, Cuts(device)) << c.type << " " << c.state;
  }
}

TEST_F(NonFiscalPrintTest, ReversalOfAPaymentMethod) {
  // The sale takes COO 42, which the reversal quotes as the reversed document, while the reversal
  // itself gets 43.
  SellByCard(1);
  CmdEstornaMeioPagamento reverse;
  reverse.m_iIndiceMeioEstornado = 2;
  reverse.m_iIndiceMeioEfetivado = 1;
  reverse.m_Valor = Money("30,00");
  memcpy(reverse.m_cMensagem, "TROCA DE CARTAO", 15);
  reverse.m_iTamanhoMensagem = 15;
  EXPECT_EQ(std::string(kHeader) +
                "04/03/2024 10:40:00  GNF:000000008 COO:000000043\n\n" + kNotFiscal +
                kNonFiscalTitle +
                "ESTORNO DE MEIO DE PAGAMENTO\n\n"
                "COO do documento estornado:            000000042\n"
                "Cartao estornado:                          30,00\n"
                "Dinheiro efetivado:                        30,00\n" +
                kRule + "TROCA DE CARTAO\n" + Footer("04/03/2024 10:40:00"),
            Output([&] { Replay(reverse, At(10, 40)); }));
}

}  // namespace
