// The X reading and Z reduction reports printed from a fiscal data model of
// the test's own, compared byte for byte, and the notice a live Z sends.
#include <string.h>

#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "commands/fiscal_commands_readings.h"
#include "commands/own_command_areas.h"
#include "commands/test_command_manager.h"
#include "document_fixture.h"
#include "documents/reduction_z_notice.h"
#include "gtest/gtest.h"
#include "platform/devices/serial_interface.h"
#include "platform/host/host_board.h"
#include "platform/services/firmware_services.h"

namespace {

// Keeps every notice instead of writing it to the device.
class NoticeRecorder : public JsonSender {
 public:
  // The text is cut at the first NUL within `len`, so a terminator or padding counted in `len`
  // never reaches the kept string and a test can compare it with a plain literal. Returning `len`
  // reports the whole notice as sent.
  int sendCommand(char* buf, int len) override {
    sent.emplace_back(buf, strnlen(buf, len));
    return len;
  }
  std::vector<std::string> sent;
};

// A command printed here runs without its fiscal effect: Print() binds it to the fixture's model
// and calls its Print(), so the counters appear on paper as the test set them. COO 41 reads
// 000000041 and CRZ 12 reads 0012 unless a test sets another value first.
class DayReportTest : public DocumentTest {
 protected:
  DayReportTest() {
    fdc_.Contador_Set(COUNTER_COO, 41);
    fdc_.Contador_Set(COUNTER_CRZ, 12);
    // The board gets the address of a member, so its life is tied to this object: recorder_ is
    // already built when the constructor body runs, and the destructor body takes it off the board
    // before the member is destroyed. Without that second step the board would keep a dangling
    // pointer into the next test.
    velqara::ChangeBoard(&velqara::Board::reduction_notice, &recorder_);
  }
  ~DayReportTest() override { velqara::ChangeBoard(&velqara::Board::reduction_notice, nullptr); }

  // The default type is a replay; IT_EXEC_NORMAL makes it a live run. Start and end are both
  // 18:00, which fixes the time in the heading and the footer. The check inside expects the print
  // to succeed, so a test that wants a failure, or another hour, has to call Output() and Bind()
  // itself.
  std::string Print(Command& command, EInstanceType type = IT_DLL) {
    return Output([&] {
      Bind(command, type, At(18));
      command.SetExecStart(At(18));
      EXPECT_EQ(1, command.Print());
    });
  }

  // The part of `text` from `from` up to (not including) `to`.
  static std::string Between(const std::string& text, const std::string& from,
                             const std::string& to) {
    // The end marker is searched from the start marker onwards, so an earlier occurrence of it
    // does no harm. A marker that is absent gives a text such as "<no MARCA:>", which makes the
    // comparison fail with the name of what was not found instead of throwing from substr().
    size_t a = text.find(from);
    if (a == std::string::npos) return "<no " + from + ">";
    size_t b = text.find(to, a);
    if (b == std::string::npos) return "<no " + to + ">";
    return text.substr(a, b - a);
  }

  NoticeRecorder recorder_;
};

// Shared by the X and the Z, up to and including the rule that opens the fiscal totals. The
// accented letters are single bytes written as hex escapes, and a literal is broken where the next
// letter is itself a hex digit: "\xED" "cio" would otherwise read the c as part of the escape. The
// same holds for the other expected texts.
const char kCountersZ[] =
    "-------------------CONTADORES-------------------\n"
    "Geral de Opera\xE7\xE3o N\xE3o-Fiscal:          000000000\n"
    "Contador de Rein\xED" "cio de Opera\xE7\xE3o:            000\n"
    "Contador de Redu\xE7\xF5" "es Z:                     0012\n"
    "Contador de Cupom Fiscal:              000000000\n"
    "Contador de Fita-Detalhe:                 000000\n"
    "Comprovante de Cr\xE9" "dito ou D\xE9" "bito:           0000\n"
    "Geral de Relat\xF3rio Gerencial:          000000000\n"
    "Geral Oper. N\xE3o-Fiscal Canc.:               0000\n"
    "Cupom Fiscal Cancelado:                     0000\n"
    "Contador Geral de CF Cancelado              0000\n"
    "Tentativas Mal Suced. de Sub. SB            0000\n"
    "-------------TOTALIZADORES FISCAIS--------------\n";

// Three adjoining slices are compared, each ending where the next begins, so a failure points to
// the heading, the counters or the first totals. CRZ stays at 0012 because printing a Z does not
// advance the counter; that belongs to the fiscal effect, which is not run here.
TEST_F(DayReportTest, ZOfADayWithoutSalesHeadingCountersAndMovementDate) {
  CmdReducaoZ z;
  std::string out = Print(z);
  EXPECT_EQ(
      "04/03/2024 18:00:00                COO:000000041\n"
      "REDU\xC7\xC3O Z\n\n"
      "MOVIMENTO DO DIA: 04/03/2024\n\n"
      "SEM MOVIMENTO FISCAL\n\n",
      Between(out, "04/03/2024 18:00:00", "-------------------CONTADORES"));
  EXPECT_EQ(kCountersZ, Between(out, "-------------------CONTADORES", "TOTALIZADOR GERAL:"));
  EXPECT_EQ(
      "TOTALIZADOR GERAL:                          0,00\n"
      "VENDA BRUTA DI\xC1RIA:                         0,00\n",
      Between(out, "TOTALIZADOR GERAL:", "CANCELAMENTO ICMS:"));
  // The newline at the front of the searched text proves that the title starts a line of its own
  // instead of following the end of another one.
  EXPECT_NE(std::string::npos, out.find("\n------ACR\xC9SCIMO----DESCONTO----CANCELAMENTO-----\n"
                                         "ACRE N\xC3O-FISC                               0,00\n"));
}

TEST_F(DayReportTest, IndicatorsAndWarningsShareOneRule) {
  OwnModel own;
  // The remaining reductions are 3650 less CRZ: 50 leaves 3600, 3591 leaves 59 and 3590 leaves 60.
  // The last two cases stand on either side of the limit, since 59 prints the fiscal memory
  // warning and 60 does not. The free share is printed with two digits before the comma, so 0.05
  // becomes 00,05%.
  struct Case {
    int crz;
    double free_share;
    const char* tail;
  } cases[] = {
      {50, 98.76,
       "Qtde Redu\xE7\xF5" "es Restantes:                    3600\n"
       "Mem\xF3ria de Fita Detalhe Remanescente:     98,76%\n"
       "------------------------------------------------\n"},
      {3591, 0.05,
       "Qtde Redu\xE7\xF5" "es Restantes:                      59\n"
       "Mem\xF3ria de Fita Detalhe Remanescente:     00,05%\n"
       "------------------------------------------------\n\n"
       "MEM\xD3RIA FISCAL EM ESGOTAMENTO\n\n"
       "MEM\xD3RIA DE FITA DETALHE EM ESGOTAMENTO\n\n"
       "------------------------------------------------\n"},
      {3590, 50.0,
       "Qtde Redu\xE7\xF5" "es Restantes:                      60\n"
       "Mem\xF3ria de Fita Detalhe Remanescente:     50,00%\n"
       "------------------------------------------------\n"},
  };
  // Both values are set again for each case and the command is new, so nothing carries over from
  // the case before.
  for (const Case& c : cases) {
    fdc_.Contador_Set(COUNTER_CRZ, c.crz);
    fdc_.InfoMFD_SetPercentualLivreMFD(c.free_share);
    CmdLeituraX x;
    std::string out = Print(x);
    // The slice runs up to the footer's brand line and so takes in the rule above it. Without
    // warnings that is the only rule; with them the block is rule, blank line, each warning
    // followed by a blank line, and one closing rule, however many warnings there are.
    EXPECT_EQ(c.tail, Between(out, "Qtde Redu\xE7\xF5" "es Restantes:", "MARCA:")) << c.crz;
  }
}

// A normal X goes straight from its title to the counters. A transition into or out of
// intervention adds its own line and a blank one after the title. The slice ends at the counters,
// so a stray line in between would show.
TEST_F(DayReportTest, XHeadingAndTransitionLines) {
  struct Case {
    ETransicaoEstado transition;
    const char* lines;
  } cases[] = {
      {LX_NORMAL, "LEITURA X\n"},
      {LX_ENTRADA_EM_INTERVENCAO, "LEITURA X\nENTRADA EM INTERVEN\xC7\xC3O\n\n"},
      {LX_SAIDA_DE_INTERVENCAO, "LEITURA X\nSA\xCD" "DA DE INTERVEN\xC7\xC3O\n\n"},
  };
  for (const Case& c : cases) {
    CmdLeituraX x;
    x.Setm_eTransicaoEstado(c.transition);
    std::string out = Print(x);
    EXPECT_EQ(std::string("04/03/2024 18:00:00                COO:000000041\n") + c.lines,
              Between(out, "04/03/2024 18:00:00", "-------------------CONTADORES"))
        << c.transition;
  }
}

// The whole output is compared, not a slice, which proves that neither the taxpayer header nor the
// counters nor the footer is printed with the notice. The text ends with ten line feeds, where a
// replayed report has five after its serial line.
TEST_F(DayReportTest, ZWaitingForItsTransmissionDataPrintsOnlyTheNotice) {
  CmdReducaoZ z(RtcAbsoluteTime(), 1, CMD_EXTERNO);
  EXPECT_EQ(
      "\n" + std::string(kRule) + "\nAguardando o Comando de Impress\xE3o do RTD\n\n" + kRule +
          std::string(10, '\n'),
      Print(z));
  EXPECT_TRUE(recorder_.sent.empty());
}

TEST_F(DayReportTest, LiveZSendsItsNoticeAndReplayedZNone) {
  // The replay has to come first: both commands write to the same recorder, and the empty check
  // would mean nothing once the live Z had sent its notice.
  CmdReducaoZ replayed;
  Print(replayed, IT_DLL);
  EXPECT_TRUE(recorder_.sent.empty());
  CmdReducaoZ live;
  Print(live, IT_EXEC_NORMAL);
  // An assertion that stops the test, because the next lines index the first notice.
  ASSERT_EQ(1u, recorder_.sent.size());
  // The counter travels as a JSON string without padding, "12", while the same value is printed as
  // 0012 on paper.
  EXPECT_EQ("{\"class\":\"corvella.model.ReductionZedModel\",\"crz\":\"12\"}", recorder_.sent[0]);
  EXPECT_EQ(55u, recorder_.sent[0].size());
}

// The print still answers 1, which Print() checks, though it leaves no text and has no manager. A
// live reading to a file without a manager fails instead, as
// LiveXToAFileStreamsThroughTheReplyDevice shows.
TEST_F(DayReportTest, ReplayedXToAFileAnswersWithoutText) {
  CmdLeituraX x(ARQUIVO);
  EXPECT_EQ("", Print(x));
}

TEST_F(DayReportTest, ManagementReportsAndPaymentMeansWithTheirLinkMark) {
  OwnModel own;
  // The table is indexed from zero and the paper from one: index 1 is printed as 02. The last
  // argument is the length of the name, 7 for SANGRIA. Only the programmed entry gets a line; the
  // reports printed without this call show the two headings of the block and nothing under them.
  fdc_.BaseRelGerencial_SetTipoRG(1, "SANGRIA", 7);
  CmdLeituraX x;
  std::string out = Print(x);
  EXPECT_EQ(
      "--------------RELAT\xD3RIO GERENCIAL---------------\n"
      "N\xBA Relat\xF3rio                                 CER\n"
      "02 SANGRIA                                  0000\n"
      "---------------MEIOS DE PAGAMENTO---------------\n"
      "N\xBA Meio Pagamento            Valor Acumulado(R$)\n"
      "01 Dinheiro                                 0,00\n02 Cartao(V)                                0,00\nTROCO                                       0,00\n",
      Between(out, "--------------RELAT\xD3RIO GERENCIAL", "------------------INDICADORES"));
}


// The other warning test uses an X; this one uses a Z and makes all three conditions true at once,
// to fix the order of the warnings: fiscal memory (59 reductions left), detail tape memory (2.5%
// free) and then the document quota.
TEST_F(DayReportTest, QuotaNearItsLimitJoinsTheWarningsUnderTheOneRule) {
  OwnModel own;
  fdc_.Contador_Set(COUNTER_CRZ, 3591);
  fdc_.InfoMFD_SetPercentualLivreMFD(2.5);
  fdc_.Contador_Set(COUNTER_COO_INSERIDOS, 1000);
  fdc_.Contador_Set(COUNTER_COO_RESTANTES_REF, 91);  // 50 left after COO 41
  // The model's own answer is checked before the print, so a failure here means the quota setup is
  // wrong and not the layout of the report.
  ASSERT_EQ(1, fdc_.Contador_QtMaximaDocProximoLimite());
  CmdReducaoZ z;
  std::string out = Print(z);
  EXPECT_EQ(
      "Mem\xF3ria de Fita Detalhe Remanescente:     02,50%\n"
      "------------------------------------------------\n\n"
      "MEM\xD3RIA FISCAL EM ESGOTAMENTO\n\n"
      "MEM\xD3RIA DE FITA DETALHE EM ESGOTAMENTO\n\n"
      "QTDE DE DOCUMENTOS AUTORIZADOS PR\xD3XIMO DO LIMITE\n\n"
      "------------------------------------------------\n",
      Between(out, "Mem\xF3ria de Fita Detalhe Remanescente:", "MARCA:"));
}

// A whole day of no movement, as both reports print it from a model whose
// day and last reduction are empty.
const char kTaxpayerHeader[] =
    "MERCADO BOM PRECO LTDA\n"
    "BOM PRECO\n"
    "RUA DAS FLORES 10\n"
    "CNPJ:                    IE:              IM:\n"
    "------------------------------------------------\n";

// Follows kCountersZ directly: that text ends with the title rule of this block. Both reports
// print these lines alike, and they differ only in the summaries that come after.
const char kFiscalTotals[] =
    "TOTALIZADOR GERAL:                          0,00\n"
    "VENDA BRUTA DI\xC1RIA:                         0,00\n"
    "CANCELAMENTO ICMS:                          0,00\n"
    "DESCONTO ICMS:                              0,00\n"
    "TOTAL DE ISSQN:                             0,00\n"
    "CANCELAMENTO ISSQN:                         0,00\n"
    "DESCONTO ISSQN:                             0,00\n"
    "VENDA L\xCDQUIDA DI\xC1RIA:                       0,00\n"
    "ACR\xC9SCIMO ICMS:                             0,00\n"
    "ACR\xC9SCIMO ISSQN:                            0,00\n";

// The summaries of the closed day: nothing was programmed in its bases.
const char kEmptySummaries[] =
    "----------------------ICMS----------------------\n"
    "Totalizador   Base C\xE1lculo(R$)       Imposto(R$)\n"
    "Total ICMS:               0,00              0,00\n"
    "N\xE3o Tributados               Valor Acumulado(R$)\n"
    "----------------------ISSQN---------------------\n"
    "Totalizador   Base C\xE1lculo(R$)       Imposto(R$)\n"
    "Total ISSQN:              0,00              0,00\n"
    "N\xE3o Tributados               Valor Acumulado(R$)\n"
    "------------TOTALIZADORES N\xC3O FISCAIS-----------\n"
    "---------------ENTRADA DE VALORES---------------\n"
    "N\xBA Opera\xE7\xE3o           CON    Valor Acumulado(R$)\n"
    "Total OPNF de Entrada                       0,00\n"
    "------------TOTALIZADORES N\xC3O FISCAIS-----------\n"
    "----------------SA\xCD" "DA DE VALORES----------------\n"
    "N\xBA Opera\xE7\xE3o           CON    Valor Acumulado(R$)\n"
    "Total OPNF de Sa\xED" "da                         0,00\n";

// The summaries of the open day: the rates and registers programmed in it.
const char kDaySummaries[] =
    "----------------------ICMS----------------------\n"
    "Totalizador   Base C\xE1lculo(R$)       Imposto(R$)\n"
    "T18,00%                   0,00              0,00\n"
    "T07,00%                   0,00              0,00\n"
    "Total ICMS:               0,00              0,00\n"
    "N\xE3o Tributados               Valor Acumulado(R$)\n"
    "F1 =                                        0,00\n"
    "I1 =                                        0,00\n"
    "N1 =                                        0,00\n"
    "F2 =                                        0,00\n"
    "I2 =                                        0,00\n"
    "N2 =                                        0,00\n"
    "F3 =                                        0,00\n"
    "I3 =                                        0,00\n"
    "N3 =                                        0,00\n"
    "----------------------ISSQN---------------------\n"
    "Totalizador   Base C\xE1lculo(R$)       Imposto(R$)\n"
    "S05,00%                   0,00              0,00\n"
    "Total ISSQN:              0,00              0,00\n"
    "N\xE3o Tributados               Valor Acumulado(R$)\n"
    "FS1 =                                       0,00\n"
    "IS1 =                                       0,00\n"
    "NS1 =                                       0,00\n"
    "FS2 =                                       0,00\n"
    "IS2 =                                       0,00\n"
    "NS2 =                                       0,00\n"
    "FS3 =                                       0,00\n"
    "IS3 =                                       0,00\n"
    "NS3 =                                       0,00\n"
    "------------TOTALIZADORES N\xC3O FISCAIS-----------\n"
    "---------------ENTRADA DE VALORES---------------\n"
    "N\xBA Opera\xE7\xE3o           CON    Valor Acumulado(R$)\n"
    "01 FUNDO DE TROCO     0000                  0,00\n"
    "03 RECEBIMENTO        0000                  0,00\n"
    "Total OPNF de Entrada                       0,00\n"
    "------------TOTALIZADORES N\xC3O FISCAIS-----------\n"
    "----------------SA\xCD" "DA DE VALORES----------------\n"
    "N\xBA Opera\xE7\xE3o           CON    Valor Acumulado(R$)\n"
    "02 SANGRIA            0000                  0,00\n"
    "Total OPNF de Sa\xED" "da                         0,00\n";

// From the non-fiscal adjustments to the warnings.
const char kBodyTail[] =
    "------ACR\xC9SCIMO----DESCONTO----CANCELAMENTO-----\n"
    "ACRE N\xC3O-FISC                               0,00\n"
    "DESC N\xC3O-FISC                               0,00\n"
    "CANC N\xC3O-FISC                               0,00\n"
    "--------------RELAT\xD3RIO GERENCIAL---------------\n"
    "N\xBA Relat\xF3rio                                 CER\n"
    "---------------MEIOS DE PAGAMENTO---------------\n"
    "N\xBA Meio Pagamento            Valor Acumulado(R$)\n"
    "01 Dinheiro                                 0,00\n"
    "02 Cartao(V)                                0,00\n"
    "TROCO                                       0,00\n"
    "------------------INDICADORES-------------------\n"
    "Qtde de CCD N\xE3o Emitido:                    0000\n"
    "Tempo Emitindo Doc. Fiscal:             00:00:00\n"
    "Tempo Operacional:                      00:00:00\n"
    "Qtde Redu\xE7\xF5" "es Restantes:                    3638\n"
    "Mem\xF3ria de Fita Detalhe Remanescente:     00,00%\n"
    "------------------------------------------------\n\n"
    "MEM\xD3RIA DE FITA DETALHE EM ESGOTAMENTO\n\n";

// The opening rule is the one that closes the warnings, so kBodyTail ends without it and an RTD
// block can stand between the two. In the fourth line the coded grand total takes 18 columns and
// the date 19, with 11 blanks between them to fill the 48 columns. The five line feeds at the end
// mark a replayed document, which is not cut.
const char kReplayFooter[] =
    "------------------------------------------------\n"
    "MARCA: VQ MOD: 7100 ECF-IF  VERS\xC3O: 01.00.00  \n"
    "ECF:   7 LJ:   12 OPR: ANA\n"
    "AAAAAAAAAAAAAAAAAA           04/03/2024 18:00:00\n"
    "FAB: VQ000000000000000042                    \n"
    "\n\n\n\n\n";

// The expected texts are joined in printing order, so this is the one test that would notice a
// block added, lost or moved anywhere in the report. The Z takes the summaries of the closed day,
// empty in this model, and the X those of the open day with its programmed rates and registers.
TEST_F(DayReportTest, WholeXAndZWithTheRtdTextBeforeTheFooter) {
  const unsigned char rtd[] = "RTD 0001 OK";
  // The length, 11, leaves out the terminating NUL of the array. The command is a Z with this text
  // added: a blank line, "RTD:" and the text, placed after the warnings and before the footer's
  // rule.
  CmdImprimeRTDnaRedZ with_rtd(rtd, 11);
  EXPECT_EQ(std::string(kTaxpayerHeader) +
                "04/03/2024 18:00:00                COO:000000041\n"
                "REDU\xC7\xC3O Z\n\n"
                "MOVIMENTO DO DIA: 04/03/2024\n\n"
                "SEM MOVIMENTO FISCAL\n\n" +
                kCountersZ + kFiscalTotals + kEmptySummaries + kBodyTail + "\nRTD:RTD 0001 OK\n" +
                kReplayFooter,
            Print(with_rtd));

  // An empty RTD text prints no block.
  CmdImprimeRTDnaRedZ empty(rtd, 0);
  // The same bytes are passed with length zero, so it is the length and not the pointer that
  // decides whether the block appears.
  EXPECT_EQ(std::string::npos, Print(empty).find("RTD:"));

  CmdLeituraX x;
  EXPECT_EQ(std::string(kTaxpayerHeader) +
                "04/03/2024 18:00:00                COO:000000041\n"
                "LEITURA X\n" +
                kCountersZ + kFiscalTotals + kDaySummaries + kBodyTail + kReplayFooter,
            Print(x));
}

// A manager with its reply channel and its reply-stream device, as the
// live printer has them for the readings given as data.
struct StreamingManager {
  // The manager is given the addresses of the two members beside it, so an object has to stay
  // where it was built; a copy would have a manager tied to the channel and stream of the first
  // one.
  StreamingManager() {
    manager.SetCommInterface(&channel);
    manager.SetFillReplyPrinterDevice(&reply_stream);
  }
  // The reply's package 0 and the part that waits in the stream after it.
  std::string Streamed() {
    velqara_test::OwnCommandAreas areas;
    const ProtocoloRespostaFisco* reply = manager.GetReplyProtocol();
    // The text is taken by the byte count of the reply, starting at the offset where its data
    // begins, so it does not depend on a terminator.
    std::string text(reinterpret_cast<const char*>(reply->GetBuffer()) + reply_format::kData,
                     static_cast<size_t>(reply->GetTbr()));
    // One read of up to 8192 bytes is made, and only the `n` bytes delivered are appended.
    // Anything beyond that would stay in the stream, which is why the callers search for phrases
    // instead of comparing whole reports. Reading consumes the stream, so call this once for each
    // reading.
    std::vector<uint8_t> part(8192);
    const int n = reply_stream.read(part.data(), 0, static_cast<uint32_t>(part.size()));
    text.append(part.begin(), part.begin() + n);
    return text;
  }

  velqara_test::TestCommandManager manager;
  CBufferInterface channel;
  FillReplyPrinterDevice reply_stream;
};

// Stands for the executor while a live reading streams: it holds the
// executor's lock while the command runs and reads what was streamed.
TEST_F(DayReportTest, LiveXToAFileStreamsThroughTheReplyDevice) {
  StreamingManager live;
  velqara_test::TestCommandManager& manager = live.manager;
  CmdLeituraX x(ARQUIVO);
  x.SetCmdManager(&manager);
  // The lock has to be held before the print starts, since a streaming reading releases it while
  // it runs and takes it back at the end. The unlock after Print() pairs with this one and relies
  // on that.
  MainManagerLock();
  std::string out = Print(x, IT_EXEC_NORMAL);
  MainManagerUnLock();
  EXPECT_EQ("", out);  // nothing reaches the installed device
  FillReplyPrinterDevice* stream = manager.GetFillReplyPrinterDevice();
  // Bind() had given the command the installed file device; the reading replaced it with the
  // manager's stream by itself, which explains the empty output above.
  EXPECT_EQ(stream, x.GetPrinterDevice());
  EXPECT_EQ(FillReplyPrinterDevice::READY, stream->GetStreamStatus());
  // The reading ended before the host took a part: the device handed the
  // first part to the reply as its package 0; the rest waits in the stream.
  const std::string text = live.Streamed();
  // One phrase comes from the heading and the other from the payment means near the end, so the
  // two parts together are shown to reach from the top of the report to its last blocks.
  EXPECT_NE(std::string::npos, text.find("LEITURA X"));
  EXPECT_NE(std::string::npos, text.find("TROCO"));
  ASSERT_NE(nullptr, manager.GetToReply());
  EXPECT_EQ(CMD_LEITURA_X, manager.GetToReply()->GetCmdType());
  x.Destroy();

  // Without a manager to stream through, the reading fails.
  CmdLeituraX alone(ARQUIVO);
  // Bind() and Print() are called directly because the fixture's Print() would report the expected
  // 0 as a failure.
  Output([&] {
    Bind(alone, IT_EXEC_NORMAL, At(18));
    EXPECT_EQ(0, alone.Print());
  });
  EXPECT_EQ(ERR_UNKNOWN, alone.GetError());

  // Nor with a manager that has no reply device.
  velqara_test::TestCommandManager without_device;
  CmdLeituraX unstreamed(ARQUIVO);
  unstreamed.SetCmdManager(&without_device);
  Output([&] {
    Bind(unstreamed, IT_EXEC_NORMAL, At(18));
    EXPECT_EQ(0, unstreamed.Print());
  });
  EXPECT_EQ(ERR_UNKNOWN, unstreamed.GetError());
  // The refusal comes before any reply is prepared: a manager without a stream is left with
  // nothing to send.
  EXPECT_EQ(nullptr, without_device.GetToReply());
}

// The fiscal-memory reading to a file streams the same way, and the
// executor's lock it released while streaming is taken back at the end.
TEST_F(DayReportTest, LiveFiscalMemoryReadingToAFileStreamsThroughTheReplyDevice) {
  StreamingManager live;
  velqara_test::TestCommandManager& manager = live.manager;
  CmdLeituraMF reading(ARQUIVO, ANALITICO, TOTAL, RtcAbsoluteTime(), RtcAbsoluteTime(), 0, 0);
  reading.SetCmdManager(&manager);
  MainManagerLock();
  EXPECT_EQ("", Print(reading, IT_EXEC_NORMAL));
  MainManagerUnLock();
  EXPECT_EQ(&live.reply_stream, reading.GetPrinterDevice());
  EXPECT_EQ(FillReplyPrinterDevice::READY, live.reply_stream.GetStreamStatus());
  const std::string text = live.Streamed();
  EXPECT_NE(std::string::npos, text.find("LEITURA MEM\xD3RIA FISCAL"));
  ASSERT_NE(nullptr, manager.GetToReply());
  EXPECT_EQ(CMD_LEITURA_MF, manager.GetToReply()->GetCmdType());
  reading.Destroy();

  // A replayed one prints nothing and streams nothing.
  CmdLeituraMF replayed;
  replayed.m_eMidia = ARQUIVO;
  // The replay gets the same working manager as the live reading, so its silence comes from the
  // instance type and not from a missing stream. The null buffer below shows that it did not set
  // one up either.
  replayed.SetCmdManager(&manager);
  EXPECT_EQ("", Print(replayed, IT_DLL));
  EXPECT_EQ(nullptr, replayed.m_pBuffer);
}

// The power goes while a file device has taken `budget` more bytes.
struct PowerCut {};
class CutPaper : public FilePrinterDevice {
 public:
  CutPaper(const char* path, size_t budget) : FilePrinterDevice(path), budget_(budget) {}
  // Writing one character at a time lets exactly `budget` bytes reach the file before the throw:
  // with a budget of 1 the first character is written and the second one throws. The decrement
  // also happens on the call that throws and wraps the unsigned count round to its largest value,
  // so a device serves for one cut only.
  int Puts(const char* s) override {
    for (const char* c = s; *c != '\0'; ++c) {
      if (budget_-- == 0) throw PowerCut();
      const char one[2] = {*c, '\0'};
      // The qualified call goes to the base class; an unqualified one would come back into this
      // override without end.
      FilePrinterDevice::Puts(one);
    }
    return static_cast<int>(strlen(s));
  }

 private:
  size_t budget_;
};

// A live X or Z cut by a power failure in the middle of its print, then
// run again resumed (its reply made, its print left): the paper gets the
// rest once, not the whole report a second time. What was cut halfway
// (one operation, a line at most) is printed again whole.
TEST_F(DayReportTest, ALiveReportCutInItsPrintIsPrintedOnceWhenResumed) {
  const char* const kinds[] = {"Z", "X", "Z with the authority's data"};
  // A fresh report of each kind.
  struct Reports {
    // All three reports are built, but a test runs only the one chosen here. Returning a reference
    // into the struct lets the cut and the resumed run use the same command object.
    Command& Of(int kind) {
      if (kind == 0) return z;
      if (kind == 1) return x;
      return rtd;
    }
    CmdReducaoZ z;
    CmdLeituraX x{IMPRESSAO};
    CmdImprimeRTDnaRedZ rtd{reinterpret_cast<const unsigned char*>("DADOS DO FISCO"), 14};
  };
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kinds[kind]);
    Reports whole;
    // The reference is an uninterrupted live print of the same kind, made by its own set of
    // reports so that the command cut below starts fresh.
    const std::string text = Print(whole.Of(kind), IT_EXEC_NORMAL);
    ASSERT_GT(text.size(), 600u);
    // The cuts fall after the first byte, near the top, in the middle and three bytes before the
    // end. The size check above keeps them apart and in this order.
    for (const size_t budget : {size_t{1}, size_t{120}, text.size() / 2, text.size() - 3}) {
      SCOPED_TRACE(budget);
      Reports reports;
      Command& cut = reports.Of(kind);
      const std::string path = folder_.File("cut.txt");
      {
        CutPaper paper(path.c_str(), budget);
        ASSERT_EQ(1, paper.OpenOutFile());
        velqara_test::ScopedPrinterDevice installed(&paper);
        // The steps of Print() are written out here because the exception has to be caught while
        // the cutting device is still installed. The file is closed before the block ends, and
        // only then read back.
        Bind(cut, IT_EXEC_NORMAL, At(18));
        cut.SetExecStart(At(18));
        EXPECT_THROW(cut.Print(), PowerCut);
        EXPECT_EQ(1, paper.CloseOutFile());
      }
      const std::string before = velqara_test::ReadFile(path);
      // Proves that all output passes through Puts(): a byte written by another way would not be
      // counted, and the file would be longer than the budget.
      ASSERT_EQ(budget, before.size());
      Command& resumed = reports.Of(kind);
      // Print() sets the same 18:00 start and end again, so the command is recognised as the one
      // that was cut and goes on from what it had completed.
      resumed.SetState(CMD_PF_RECOVER);
      const std::string rest = Print(resumed, IT_EXEC_NORMAL);
      ASSERT_LE(rest.size(), text.size());
      // The part of the report the resumed run left out. If the whole is 3000 bytes, the cut came
      // at 1500 and the rest is 1540 bytes long, then 1460 were taken as printed and 40 are
      // printed twice. The checks below require the rest to be the exact tail, the part left out
      // to be on the paper already, and the repeated piece to be under 100 bytes. The assertion
      // above keeps the unsigned subtraction from wrapping.
      const size_t on_paper = text.size() - rest.size();
      EXPECT_EQ(text.substr(on_paper), rest);
      EXPECT_LE(on_paper, before.size());
      EXPECT_EQ(text.substr(0, on_paper), before.substr(0, on_paper));
      EXPECT_LT(before.size() - on_paper, 100u) << "only the operation cut halfway again";
    }
    // Another report resumed prints whole: the paper holds nothing of it.
    Reports others;
    Command& other = others.Of(kind);
    other.SetState(CMD_PF_RECOVER);
    const std::string again = Output([&] {
      // The hour is 19:00 here, unlike the 18:00 of the report that was cut, and the command is a
      // new one. The recover state alone must not make it skip anything, so its title has to be on
      // the paper.
      Bind(other, IT_EXEC_NORMAL, At(19));
      other.SetExecStart(At(19));
      EXPECT_EQ(1, other.Print());
    });
    EXPECT_NE(std::string::npos, again.find(kind == 1 ? "LEITURA X" : "REDU\xC7\xC3O Z"));
  }
}

}  // namespace
