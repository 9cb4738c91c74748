// The X reading and Z reduction reports printed from a fiscal data model of
// the test's own, compared byte for byte, and the notice a live Z sends.
#include <string.h>

#include <string>
#include <vector>

#include "commands/fiscal_commands_readings.h"
#include "document_fixture.h"
#include "documents/reduction_z_notice.h"

namespace {

// Keeps every notice instead of writing it to the device.
class NoticeRecorder : public JsonSender {
 public:
  int sendCommand(char* buf, int len) override {
    sent.emplace_back(buf, strnlen(buf, len));
    return len;
  }
  std::vector<std::string> sent;
};

class DayReportTest : public DocumentTest {
 protected:
  DayReportTest() {
    fdc_.Contador_Set(COUNTER_COO, 41);
    fdc_.Contador_Set(COUNTER_CRZ, 12);
    SetReductionNoticeSender(&recorder_);
  }
  ~DayReportTest() override { SetReductionNoticeSender(nullptr); }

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
    size_t a = text.find(from);
    if (a == std::string::npos) return "<no " + from + ">";
    size_t b = text.find(to, a);
    if (b == std::string::npos) return "<no " + to + ">";
    return text.substr(a, b - a);
  }

  NoticeRecorder recorder_;
};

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
  EXPECT_NE(std::string::npos, out.find("\n------ACR\xC9SCIMO----DESCONTO----CANCELAMENTO-----\n"
                                         "ACRE N\xC3O-FISC                               0,00\n"));
}

TEST_F(DayReportTest, IndicatorsAndWarningsShareOneRule) {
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
  for (const Case& c : cases) {
    fdc_.Contador_Set(COUNTER_CRZ, c.crz);
    fdc_.InfoMFD_SetPercentualLivreMFD(c.free_share);
    CmdLeituraX x;
    std::string out = Print(x);
    EXPECT_EQ(c.tail, Between(out, "Qtde Redu\xE7\xF5" "es Restantes:", "MARCA:")) << c.crz;
  }
}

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

TEST_F(DayReportTest, ZWaitingForItsTransmissionDataPrintsOnlyTheNotice) {
  CmdReducaoZ z(RtcAbsoluteTime(), 1, CMD_EXTERNO);
  EXPECT_EQ(
      "\n" + std::string(kRule) + "\nAguardando o Comando de Impress\xE3o do RTD\n\n" + kRule +
          std::string(10, '\n'),
      Print(z));
  EXPECT_TRUE(recorder_.sent.empty());
}

TEST_F(DayReportTest, LiveZSendsItsNoticeAndReplayedZNone) {
  CmdReducaoZ replayed;
  Print(replayed, IT_DLL);
  EXPECT_TRUE(recorder_.sent.empty());
  CmdReducaoZ live;
  Print(live, IT_EXEC_NORMAL);
  ASSERT_EQ(1u, recorder_.sent.size());
  EXPECT_EQ("{\"class\":\"corvella.model.ReductionZedModel\",\"crz\":\"12\"}", recorder_.sent[0]);
  EXPECT_EQ(55u, recorder_.sent[0].size());
}

TEST_F(DayReportTest, ReplayedXToAFileAnswersWithoutText) {
  CmdLeituraX x(ARQUIVO);
  EXPECT_EQ("", Print(x));
}

TEST_F(DayReportTest, ManagementReportsAndPaymentMeansWithTheirLinkMark) {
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

}  // namespace
