// Sale receipts replayed (Fiscal() then Print()) and printed as the text
// second copy prints them: whole documents compared byte for byte, and the
// calls a live printer would get where the text copy leaves no trace.
#include <string.h>

#include <string>
#include <vector>

#include "document_fixture.h"
#include "gtest/gtest.h"
#include "rule_line.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

using velqara_test::kRuleLine;
// Expected top of a receipt, up to and including the rule. The CNPJ, IE and IM values are blank
// here; the test of the additional receipt programs its own.
const std::string kHeader =
    "MERCADO BOM PRECO LTDA\nBOM PRECO\nRUA DAS FLORES 10\n"
    "CNPJ:                    IE:              IM:\n" +
    kRuleLine;
// Stops where the footer starts to vary: the line after it holds the encoded GT and the closing
// time, which ReceiptFooter() builds. The test of a cancellation during issue compares only up to
// this point.
const std::string kFooterHead =
    "MARCA: VQ MOD: 7100 ECF-IF  VERS\xC3O: 01.00.00  \n"
    "ECF:   7 LJ:   12 OPR: ANA\n";
const std::string kSerial = "FAB: VQ000000000000000042                    \n";

class ReceiptPrintTest : public DocumentTest {
 protected:
  // The counters hold the last numbers used, so the first receipt a test opens prints COO 42 and
  // CCF 18, and its cancellation COO 43. Changing them shifts the numbers expected throughout
  // these tests. A test that opens no receipt still prints 41 and 17.
  ReceiptPrintTest() {
    fdc_.Contador_Set(COUNTER_COO, 41);
    fdc_.Contador_Set(COUNTER_CCF, 17);
    OpenDay();
  }

  // Must run before the first item of a receipt. Tests that look only at later lines call it
  // outside Output(), so that the heading stays out of the compared text.
  void PrintOpening() {
    CmdAbreCupom open;
    Replay(open, At(10));
  }

  // Quantities are in thousandths and prices in cents: 2500 and 899 print as 2,500 and 8,99, and
  // the value 22,475 prints as 22,48. `Item` selects the command and with it the layout, so the
  // detailed form can be printed from the same data.
  template <class Item = CmdVendeItem>
  void PrintItem(const char* code, const char* description, uint32_t quantity, uint32_t price) {
    Item item;
    FillItem(&item, "T", 1, quantity, price);
    // Code and description are written after FillItem(), so the values given by the test are the
    // ones that print.
    strncpy(item.m_cCodigo, code, sizeof(item.m_cCodigo) - 1);
    strncpy(item.m_cDescricao, description, sizeof(item.m_cDescricao) - 1);
    Replay(item, At(10, 1));
  }

  // `means` is the number of the payment means: 1 prints as "Dinheiro" and 2 as "Cartao". A
  // non-empty `info` prints on a line of its own below the amount.
  void PrintPayment(int means, const char* amount, const char* info = "") {
    CmdEfetuaPagamento pay;
    pay.m_iIndicePagto = means;
    pay.m_Valor = Money(amount);
    pay.m_iCodMeioPagtoCFe = 1;
    strcpy(pay.m_cInfoAdic, info);
    Replay(pay, At(10, 2));
  }

  // The footer of the receipt closed at 10:03:00 with the model's key.
  std::string ReceiptFooter() {
    // Both the encoded GT and the search key are read from the model at the time of the call, so
    // the footer has to be built after the receipt has been replayed, not before.
    char gt[49] = {};
    fdc_.CodificacaoGT_GetGTcodificado(gt, sizeof(gt));
    char key[64] = {};
    fdc_.CFe_GetChaveDeBusca(key, sizeof(key));
    std::string k = key;
    // A non-fatal check, because the ASSERT macros can't be used in a function that returns a
    // value. The 44 characters are then split into four groups of 11, which with three spaces take
    // 47 of the 48 columns.
    EXPECT_EQ(44u, k.size());
    // Its 19 characters are aligned to the right edge: the gap is 48 less the GT's length less 19,
    // so a GT of 20 characters would be followed by 9 spaces. The time must match the one at which
    // the test closes the receipt.
    std::string date = "04/03/2024 10:03:00";
    return kFooterHead + gt + std::string(48 - strlen(gt) - date.size(), ' ') + date + "\n" +
           k.substr(0, 11) + " " + k.substr(11, 11) + " " + k.substr(22, 11) + " " +
           k.substr(33) + "\n" + kSerial + "\n\n\n\n\n";
  }
};

// The amounts tie the lines together: 10,00 + 22,48 makes the total of 32,48, two payments of
// 20,00 make the sum of 40,00, and the difference is the change of 7,52.
TEST_F(ReceiptPrintTest, WholeReceiptWithTwoPaymentsChangeAndPromotionalMessage) {
  std::string out = Output([&] {
    PrintOpening();
    PrintItem("789", "ARROZ", 1000, 1000);
    PrintItem("7891234567890", "FEIJAO CARIOCA TIPO 1 PACOTE", 2500, 899);
    PrintPayment(1, "20,00", "TROCO EM MOEDAS");
    PrintPayment(2, "20,00");
    CmdFechaCupom close;
    const char promo[] = "VOLTE SEMPRE";
    // Copies 13 bytes, the terminator included, while the length given to the command counts only
    // the 12 characters to print.
    memcpy(close.m_cMsgPromocional, promo, sizeof(promo));
    close.m_iTamanhoMsgPromocional = 12;
    Replay(close, At(10, 3));
  });
  // Condensed item lines are 63 columns: the copy wraps them at 48.
  EXPECT_EQ(kHeader +
                "04/03/2024 10:00:00  CCF:000000018 COO:000000042\n"
                "CUPOM FISCAL\n"
                "ITEM C\xD3" "DIGO DESCRI\xC7\xC3O QTD. UN. VL UNIT(R$) ST VL\n"
                " ITEM(R$)\n" +
                kRuleLine +
                "001 789 ARROZ 1 UN T18,00%                      \n"
                "          10,00\n"
                "002 7891234567890 FEIJAO CARIOCA TIPO 1 PACOTE \n"
                "2,500 UNX8,99 T18,00%                           \n"
                "          22,48\n"
                "TOTAL R$                                   32,48\n"
                "Dinheiro                                   20,00\n"
                "TROCO EM MOEDAS\n"
                "Cartao                                     20,00\n"
                "SOMA R$                                    40,00\n"
                "TROCO R$                                    7,52\n" +
                kRuleLine + "VOLTE SEMPRE\n" + kRuleLine + ReceiptFooter(),
            out);
}

// All cases go to the same open receipt, so the expected item numbers 001 to 005 follow the order
// of the table. A case inserted in the middle renumbers those after it.
TEST_F(ReceiptPrintTest, ItemLineForms) {
  PrintOpening();
  const std::string code14 = "12345678901234";
  // Chosen to fill the item text exactly: 4 characters of number and space, 14 of code, 1 space
  // and 233 of description make 252. Wrapped at 48, the description prints as 29, four times 48,
  // and 12 characters.
  const std::string description233(233, 'D');
  struct Case {
    const char* what;
    std::string code, description;
    uint32_t quantity, price;
    std::string printed;
  } cases[] = {
      {"one unit: the reduced form", "789", "ARROZ", 1000, 1000,
       "001 789 ARROZ 1 UN T18,00%                      \n          10,00\n"},
      {"two units: quantity, unit and price on the line", "789", "ARROZ", 2000, 1050,
       "002 789 ARROZ 2 UNX10,50 T18,00%                \n          21,00\n"},
      {"a fraction keeps all its decimals", "1", "SAL", 125, 400,
       "003 1 SAL 0,125 UNX4,00 T18,00%                 \n           0,50\n"},
      {"too long for one line: the price line follows", "7891234567890",
       "FEIJAO CARIOCA TIPO 1 PACOTE", 2500, 899,
       "004 7891234567890 FEIJAO CARIOCA TIPO 1 PACOTE \n"
       "2,500 UNX8,99 T18,00%                           \n          22,48\n"},
      // The longest code and description are cut at the item text's 252
      // characters; the text ends in column 60, so the price line follows.
      {"longest code and description", code14, description233, 1000, 100,
       "005 " + code14 + " " + std::string(29, 'D') + "\n" + std::string(48, 'D') + "\n" +
           std::string(48, 'D') + "\n" + std::string(48, 'D') + "\n" +
           std::string(48, 'D') + "\n" + std::string(12, 'D') + "\n" +
           "1 UNX1,00 T18,00%                               \n"
           "           1,00\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.printed, Output([&] {
                PrintItem(c.code.c_str(), c.description.c_str(), c.quantity, c.price);
              }))
        << c.what;
  }
}

// Unlike the reduced form, a single unit here still shows its unit price, and the item's value
// stays on the line of the price.
TEST_F(ReceiptPrintTest, DetailedItemLineForms) {
  PrintOpening();
  EXPECT_EQ("001 789 ARROZ 1 UNX10,00 T18,00%          10,00\n",
            Output([&] { PrintItem<CmdVendeItemDetalhado>("789", "ARROZ", 1000, 1000); }));
  // Description, price and value together exceed 48 columns, so the line breaks after the
  // description and the second line starts with the quantity.
  EXPECT_EQ("002 7891234567890 FEIJAO CARIOCA TIPO 1\n"
            "2,500 UNX8,99 T18,00%                     22,48\n",
            Output([&] {
              PrintItem<CmdVendeItemDetalhado>("7891234567890", "FEIJAO CARIOCA TIPO 1", 2500,
                                               899);
            }));
}

// The symbol leaves nothing in the text copy, so the device calls are compared instead. The
// recording device is installed after the opening and notes only the item's calls; the last three
// show that the symbol comes before the line feed.
TEST_F(ReceiptPrintTest, ItemLinesEndWithTheGTSymbol) {
  PrintOpening();
  RecordingPrinterDevice device;
  ScopedPrinterDevice installed(&device);
  PrintItem("789", "ARROZ", 1000, 1000);
  const std::vector<std::string> tail = {"PrintGraphic8(9)", "NewLine(1)", "WaitPrinting"};
  EXPECT_EQ(tail, std::vector<std::string>(device.calls.end() - 3, device.calls.end()));
}

// One receipt is carried through every step, so each expected amount depends on the steps before
// it and their order can't be changed freely.
TEST_F(ReceiptPrintTest, AdjustmentsAndCancellationLines) {
  PrintOpening();
  PrintItem("789", "ARROZ", 1000, 1000);
  PrintItem("790", "FEIJAO", 2000, 500);
  // `value` is in cents for VALOR and in hundredths of a percent for PERCENTUAL: 100 prints as
  // 1,00 and 1000 as 10,00%.
  auto item_adjustment = [&](EOperacao operation, ETipoValor type, int value, int item) {
    CmdEfetuaDescAcresItem command;
    command.m_eOperacao = operation;
    command.m_eTipo = type;
    command.m_Valor = BigInt(value);
    command.m_iNrItem = item;
    return Output([&] { Replay(command, At(10, 1, 30)); });
  };
  // A surcharge on a fiscal receipt leaves the last column to the GT symbol.
  EXPECT_EQ("desconto item 001                          -1,00\n",
            item_adjustment(DESCONTO, VALOR, 100, 1));
  // Item number 0 stands for the last item sold, hence "item 002" in the output. Ten percent of 2
  // x 5,00 is the 1,00 added.
  EXPECT_EQ("acr\xE9scimo item 002 10,00%" + std::string(17, ' ') + "+1,00\n",
            item_adjustment(ACRESCIMO, PERCENTUAL, 1000, 0));

  CmdCancelaDescAcresItem cancel_discount;
  cancel_discount.m_eOperacao = DESCONTO;
  cancel_discount.m_iNrItem = 1;
  EXPECT_EQ("cancelamento desconto item 001              1,00\n",
            Output([&] { Replay(cancel_discount, At(10, 1, 40)); }));

  // The discount on item 1 was cancelled just before, so the item is taken off at its full 10,00.
  CmdCancelaItem cancel_item;
  cancel_item.m_iSeqItem = 1;
  EXPECT_EQ("cancelamento item 001                     -10,00\n",
            Output([&] { Replay(cancel_item, At(10, 1, 50)); }));

  // With item 1 cancelled, the subtotal is item 2 with its surcharge, 10,00 + 1,00 = 11,00, and
  // ten percent of it gives 1,10.
  CmdEfetuaDescAcresSubtotal subtotal;
  subtotal.m_eOperacao = DESCONTO;
  subtotal.m_eTipo = PERCENTUAL;
  subtotal.m_Valor = BigInt(1000);
  EXPECT_EQ(kRuleLine +
                "Subtotal R$                                11,00\n"
                "desconto 10,00%                            -1,10\n",
            Output([&] { Replay(subtotal, At(10, 2)); }));

  CmdCancelaDescAcresSubtotal cancel_subtotal;
  cancel_subtotal.m_eOperacao = DESCONTO;
  EXPECT_EQ("DESCONTO CANCELADO                          1,10\n",
            Output([&] { Replay(cancel_subtotal, At(10, 2, 10)); }));
}

// Item 0 asks for the last item, and the receipt has none. Print() is called straight after Bind()
// instead of through Replay(): it returns 0 and sets the error on the command, and the alignment
// is the only call that reaches the device.
TEST_F(ReceiptPrintTest, ItemAdjustmentWithoutItemsIsRefused) {
  PrintOpening();
  CmdEfetuaDescAcresItem command;
  command.m_eOperacao = DESCONTO;
  command.m_iNrItem = 0;
  RecordingPrinterDevice device;
  ScopedPrinterDevice installed(&device);
  EXPECT_EQ(0, Bind(command).Print());
  EXPECT_EQ(ERR_PAR_INVALIDO, command.GetError());
  EXPECT_EQ(std::vector<std::string>{"CenterAlign"}, device.calls);
}

// The total belongs to the first payment alone. The sum appears once the payments cover the total
// and more than one was made: 4,00 + 6,00 = 10,00, which leaves no change to print.
TEST_F(ReceiptPrintTest, PaymentPrintsTheTotalOnlyOnTheFirstPayment) {
  PrintOpening();
  PrintItem("789", "ARROZ", 1000, 1000);
  EXPECT_EQ("TOTAL R$                                   10,00\n"
            "Dinheiro                                    4,00\n",
            Output([&] { PrintPayment(1, "4,00"); }));
  // Paid with a second means, without change: the sum and no change.
  EXPECT_EQ("Cartao                                      6,00\n"
            "SOMA R$                                    10,00\n",
            Output([&] { PrintPayment(2, "6,00"); }));
}

// With one payment the sum would only repeat the amount paid, so the change of 50,00 - 10,00
// follows directly.
TEST_F(ReceiptPrintTest, SinglePaymentWithChangePrintsNoSum) {
  PrintOpening();
  PrintItem("789", "ARROZ", 1000, 1000);
  EXPECT_EQ("TOTAL R$                                   10,00\n"
            "Dinheiro                                   50,00\n"
            "TROCO R$                                   40,00\n",
            Output([&] { PrintPayment(1, "50,00"); }));
}

// Command versions 0 and 1 limit the message to 8 lines, 2 and 3 to 20. The cut is requested in
// every round, yet a replay (IT_DLL) must not issue it.
TEST_F(ReceiptPrintTest, PromotionalMessageLineLimitByVersionAndNoCutOnReplay) {
  for (int version : {0, 1, 2, 3}) {
    SCOPED_TRACE("version " + std::to_string(version));
    CmdFechaCupom close;
    close.SetCmdVersion(static_cast<unsigned char>(version));
    close.m_cMsgPromocional[0] = 'X';
    close.m_iTamanhoMsgPromocional = 1;
    close.m_bAcionaGuilhotina = 1;
    RecordingPrinterDevice device;
    ScopedPrinterDevice installed(&device);
    Bind(close, IT_DLL, At(10, 3)).Print();
    const std::vector<std::string> head = {"HorizontalRule",
                                           version <= 1 ? "SetMaxLines(8)" : "SetMaxLines(20)",
                                           "LeftAlign", "PrintString(X)", "NewLine(1)",
                                           "SetDefaultValues"};
    EXPECT_EQ(head, std::vector<std::string>(device.calls.begin(), device.calls.begin() + 6));
    // rfind() with position 0 matches only at the start, so this rejects a PaperCut call whatever
    // its arguments.
    for (const std::string& call : device.calls) EXPECT_NE(0u, call.rfind("PaperCut", 0));
  }
}

// The live counterpart of the replay test above: under IT_EXEC_NORMAL the requested cut does reach
// the device, and the additional receipt brings a second one. No receipt is opened, so the
// counters print as the constructor set them, 17 and 41.
TEST_F(ReceiptPrintTest, LiveClosingWithAdditionalReceiptCutsTwice) {
  OwnModel own;
  fdc_.ProgramaCnpjIeIm("12345678000195", "123456789012", "", "SP", "@@@");
  CmdFechaCupom close;
  close.m_bAcionaGuilhotina = 1;
  close.m_bImprimeCupomAdicional = 1;
  RecordingPrinterDevice device;
  {
    ScopedPrinterDevice installed(&device);
    Bind(close, IT_EXEC_NORMAL, At(10, 3));
    close.SetExecStart(At(10, 3));
    close.Print();
  }
  int cuts = 0;
  for (const std::string& call : device.calls) cuts += call.rfind("PaperCut", 0) == 0 ? 1 : 0;
  EXPECT_EQ(2, cuts);
  const std::string additional =
      "CNPJ:                         12.345.678/0001-95\n"
      "IE:                                 123456789012\n"
      "CUPOM ADICIONAL\n"
      "\n"  // the rule, as the recording device notes it
      "N\xFAmero do Cupom Fiscal(CCF):           000000017\n"
      "COO do Cupom Fiscal:                   000000041\n"
      "FAB:VQ000000000000000042     04/03/2024 10:03:00\n\n\n\n";
  // Guards the subtraction below: with a shorter text it would wrap around and substr() would
  // throw instead of reporting a failed test.
  ASSERT_GE(device.text.size(), additional.size());
  EXPECT_EQ(additional, device.text.substr(device.text.size() - additional.size()));
}

// The cancellation is a document with its own COO, 43, and refers to the cancelled receipt by CCF
// 18 and COO 42. Its footer isn't compared, apart from the five line feeds that end it.
TEST_F(ReceiptPrintTest, CancellationOfTheLastReceipt) {
  PrintOpening();
  PrintItem("789", "ARROZ", 1000, 1000);
  PrintPayment(1, "10,00");
  CmdFechaCupom close;
  Replay(close, At(10, 3));
  CmdCancelaCupom cancel;
  std::string out = Output([&] { Replay(cancel, At(10, 5)); });
  const std::string body =
      "04/03/2024 10:05:00     CFC:000001 COO:000000043\n"
      "CUPOM FISCAL\n"
      "CANCELAMENTO\n"
      "CCF do Cupom Fiscal cancelado:         000000018\n"
      "COO do Cupom Fiscal cancelado:         000000042\n"
      "Valor total da opera\xE7\xE3o R$                 10,00\n" +
      kRuleLine;
  ASSERT_GT(out.size(), kHeader.size() + body.size());
  EXPECT_EQ(kHeader + body, out.substr(0, kHeader.size() + body.size()));
  EXPECT_EQ("\n\n\n\n\n", out.substr(out.size() - 5));
}

// Run() and Print() are kept apart here so that the day can be blocked between them: the
// cancellation takes effect on an open day, and its print then finds the blocked status and adds
// the notice after the document.
TEST_F(ReceiptPrintTest, CancellationDuringIssueOnAPostBlockedDayNotesTheWaitForZ) {
  PrintOpening();
  PrintItem("789", "ARROZ", 1000, 1000);
  CmdCancelaCupomFiscalNfEmEmissao cancel;
  ASSERT_EQ(1, Run(cancel, At(10, 4)));
  model_->GetJornada()->Bloqueia_MovimentoFiscal(At(10, 4));
  // The notice depends on this status, so the test stops here if blocking didn't lead to it.
  ASSERT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO, fdc_.Jornada_GetStatus());
  std::string out = Output([&] { Bind(cancel, IT_DLL, At(10, 4)).Print(); });
  // Finding the text at position 0 means that the output starts with it. The GT, time and key that
  // follow are left out of the comparison.
  EXPECT_EQ(0u, out.find("\nCUPOM FISCAL CANCELADO\n\n" + kRuleLine + kFooterHead)) << out;
  const std::string notice = "\n\n\n\n\n\n" + kRuleLine + "\nECF AGUARDANDO RZ\n\n" + kRuleLine +
                             std::string(10, '\n');
  ASSERT_GT(out.size(), notice.size());
  EXPECT_EQ(notice, out.substr(out.size() - notice.size()));
}

// An empty text copy couldn't tell an opened drawer from a command that did nothing, so the calls
// themselves are checked.
TEST_F(ReceiptPrintTest, CashDrawerOpensWithoutPrinting) {
  CmdAbreGaveta drawer;
  RecordingPrinterDevice device;
  ScopedPrinterDevice installed(&device);
  EXPECT_EQ(1, Bind(drawer).Print());
  // The extra parentheses are needed: braces don't shield the comma in the list from the macro,
  // which would take it as a separator of arguments.
  EXPECT_EQ((std::vector<std::string>{"OpenCashDrawer(1,150)", "WaitPrinting"}), device.calls);
}

}  // namespace
