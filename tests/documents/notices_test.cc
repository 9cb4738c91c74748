// The notices of mode and state changes, the intervention documents with
// their X reading, the Z report printed with its RTD text and the printer's
// own journal reprint, compared byte for byte as the text second copy
// prints them, and the calls only a device double shows.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "document_fixture.h"
#include "gtest/gtest.h"
#include "rule_line.h"
#include "documents/reduction_z_notice.h"
#include "live_services/uploader.h"
#include "fiscal/fiscal_common.h"
#include "platform/host/host_env.h"
#include "platform/services/firmware_services.h"
#include "platform/services/nvram_config.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

using velqara_test::kRuleLine;

// The notice frame as the text file shows it.
std::string NoticeText(const std::string& body) {
  return "\n" + kRuleLine + "\n" + body + "\n\n" + kRuleLine + std::string(10, '\n');
}

class NoticeTest : public DocumentTest {
 protected:
  std::string Printed(Command& command, EInstanceType type = IT_DLL, BOOL expected = 1) {
    return Output([&] {
      Bind(command, type, At(9));
      command.SetExecStart(At(9));
      EXPECT_EQ(expected, command.Print());
    });
  }

  std::vector<std::string> Calls(Command& command, EInstanceType type,
                                 RecordingPrinterDevice& device) {
    ScopedPrinterDevice installed(&device);
    Bind(command, type, At(9));
    command.SetExecStart(At(9));
    command.Print();
    return device.calls;
  }

  static int Count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
};

TEST_F(NoticeTest, PowerFailureNoticeBetweenTwoFullRules) {
  OwnModel own;
  fdc_.Conf_SetHorarioVerao(1);
  CmdRetornoFaltaEnergia notice;
  notice.m_DateTime.Set(15, 3, 2012, 10, 20, 30);
  const std::string rule(48, '=');
  const std::string text =
      "\n" + rule + "\nFALTA DE ENERGIA - RETORNO 15/03/2012 10:20:30V\n" + rule + "\n";
  EXPECT_EQ(text + std::string(6, '\n'), Printed(notice));

  // Its lines go to the printer in one text: a power failure while it
  // prints leaves all of it on paper or none of it.
  {
    RecordingPrinterDevice live;
    const std::vector<std::string> calls = Calls(notice, IT_EXEC_NORMAL, live);
    EXPECT_EQ(1, Count(calls, "Print(" + text + ")"));
    EXPECT_EQ(text, live.text);
  }

  // Without summer time the date stands alone.
  fdc_.Conf_SetHorarioVerao(0);
  EXPECT_NE(std::string::npos,
            Printed(notice).find("RETORNO 15/03/2012 10:20:30\n"));

  // Only a live notice asked to cut does so, with the configured cut.
  notice.SetaAcionaGuilhotina(1);
  RecordingPrinterDevice live;
  EXPECT_EQ(1, Count(Calls(notice, IT_EXEC_NORMAL, live), "PaperCut(0,5)"));
  RecordingPrinterDevice replayed;
  EXPECT_EQ(0, Count(Calls(notice, IT_DLL, replayed), "PaperCut(0,5)"));
}

// The notice is no line of the document it interrupts: in a management
// report whose text set the "not a fiscal document" mark every ten lines,
// none of the notice's lines count toward the mark, so the copy prints no
// mark beside the notice that the paper does not show.
TEST_F(NoticeTest, APowerFailureNoticeIsNoLineOfTheReportItInterrupts) {
  CmdRetornoFaltaEnergia notice;
  notice.m_DateTime.Set(15, 3, 2012, 10, 20, 30);
  const std::string report = Output([&] {
    CurrentPrinterDevice()->SetLinesTrigger(10, "N\xE3o \xE9 documento Fiscal", 22);
    CurrentPrinterDevice()->Print("%s", "LINHA 1\nLINHA 2\nLINHA 3\nLINHA 4\nLINHA 5\n");
    Bind(notice, IT_DLL, At(9));
    EXPECT_EQ(1, notice.Print());
  });
  EXPECT_NE(std::string::npos, report.find("FALTA DE ENERGIA"));
  EXPECT_EQ(std::string::npos, report.find("documento Fiscal")) << report;
}

TEST_F(NoticeTest, FiscalDayStatusNotices) {
  OwnModel own;
  struct Case {
    JORNADA_STATUS_INDEX status;
    std::string text;
  } cases[] = {
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO, NoticeText("ECF BLOQUEADO POR RZ")},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO, NoticeText("ECF DESBLOQUEADO")},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO, NoticeText("ECF AGUARDANDO RZ")},
      {JORNADA_INICIADA_EMITINDO_REDUCAO_Z, NoticeText("ECF AGUARDANDO RTD")},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, ""},
      {JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, ""},
      {static_cast<JORNADA_STATUS_INDEX>(9), ""},
  };
  for (const Case& c : cases) {
    CmdAlteraStatusJornada change;
    change.SetStatusJornada(c.status);
    EXPECT_EQ(c.text, Printed(change)) << c.status;
  }

  // Waiting for a Z is not announced while a management report is open.
  fdc_.SetFlag(FLAG_RG_ABERTO, 1);
  CmdAlteraStatusJornada waiting;
  waiting.SetStatusJornada(JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO);
  RecordingPrinterDevice device;
  EXPECT_EQ((std::vector<std::string>{"WaitPrinting"}), Calls(waiting, IT_DLL, device));
}

TEST_F(NoticeTest, SerialNumberRecoveryErrorAndSoftwareChangeNotices) {
  CmdProgramaNrSerie serial;
  EXPECT_EQ(NoticeText("N\xDAMERO DE SERIE PROGRAMADO\n\nVQ000000000000000042"), Printed(serial));
  EXPECT_EQ("", Printed(serial, IT_REIMPRESSAO));

  CmdErroRecuperandoDadosMFD error(CMD_ERRO_RECUPERANDO_CMD_MFD);
  error.SetMsgErro("Registro ilegivel");
  EXPECT_EQ(std::string(7, '\n') + "******************* ATEN\xC7\xC3O ********************\n\n"
                "Registro ilegivel\n" + std::string(48, '*') + "\n" + std::string(6, '\n'),
            Printed(error));

  CmdAlteraVersaoSBInterno version("01.02.03");
  EXPECT_EQ("\n******* ATEN\xC7\xC3O *******\n\nSB Atualizado\n\nVers\xE3o Atualizada\n"
            "01.02.03\n\n***********************" + std::string(12, '\n'),
            Printed(version));
}

TEST_F(NoticeTest, InterventionEntryPrintsItsXReading) {
  CmdEntradaMILInterno entry(1, 0, nullptr, nullptr);
  std::string out = Printed(entry);
  EXPECT_EQ(0u, out.find("\n\n\n"));
  EXPECT_NE(std::string::npos, out.find("LEITURA X\nENTRADA EM INTERVEN\xC7\xC3O\n\n"));
  EXPECT_EQ(ERR_NO_ERROR, entry.GetError());

  CmdSaidaMITInterno exit(1);
  out = Printed(exit);
  EXPECT_EQ(0u, out.find(kRuleLine + "\nIMPRESSORA SAIU DE MIT COM SUCESSO.\n\n" + kRuleLine +
                         "\n\n\n\n\n"));
  EXPECT_NE(std::string::npos, out.find("LEITURA X\nSA\xCD" "DA DE INTERVEN\xC7\xC3O\n\n"));
  EXPECT_EQ(ERR_NO_ERROR, exit.GetError());
}

TEST_F(NoticeTest, InterventionExitsWhenThePrinterCannotPrint) {
  struct Case {
    const char* name;
    bool mit;
    BOOL paper;
    BOOL result;
    EErrorType error;
  } cases[] = {
      {"MIL with paper", false, 1, 0, ERR_FALHA_IMPRESSAO},
      {"MIL without paper", false, 0, 1, ERR_NO_ERROR},
      {"MIT", true, 1, 0, ERR_FALHA_IMPRESSAO},
  };
  for (const Case& c : cases) {
    RecordingPrinterDevice device;
    device.can_print = 0;
    device.status.paperPresent = c.paper;
    ScopedPrinterDevice installed(&device);
    CmdSaidaMILInterno mil(1);
    CmdSaidaMITInterno mit(1);
    Command& exit = c.mit ? static_cast<Command&>(mit) : mil;
    Bind(exit, IT_EXEC_NORMAL, At(9));
    exit.SetError(ERR_NO_ERROR);
    EXPECT_EQ(c.result, exit.Print()) << c.name;
    EXPECT_EQ(c.error, exit.GetError()) << c.name;
    EXPECT_EQ(std::string::npos, device.text.find("LEITURA X")) << c.name;
  }
}

TEST_F(NoticeTest, JournalReprintOfAnEmptyRangePrintsOnlyTheBannerAndCuts) {
  fdc_.DadosReimpressao_SetData(At(9), 0);
  fdc_.DadosReimpressao_SetCOOInicial(5);
  fdc_.DadosReimpressao_SetCOOFinal(9);
  CmdReimprimeMFD reprint(COO, RtcAbsoluteTime(), RtcAbsoluteTime(), 5, 9);
  RecordingPrinterDevice device;
  std::vector<std::string> calls = Calls(reprint, IT_EXEC_NORMAL, device);
  EXPECT_EQ("\n\n\n" + std::string(48, '-') + "                  FITA DETALHE                  \n"
            "           Emiss\xE3o: 04/03/2024 09:00:00          \n"
            "           COOi = 000000005 COOf = 000000009          \n" +
                std::string(48, '-') + "\n\n",
            device.text);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ("PaperCut(0,5)", calls[calls.size() - 2]);
  EXPECT_EQ("ClearLedDownloadState", calls.back());
  // Only the printer reprints its journal.
  RecordingPrinterDevice replay;
  EXPECT_TRUE(Calls(reprint, IT_DLL, replay).empty());
}

TEST_F(NoticeTest, BasicSoftwareUploadNotices) {
  // A device double ends a rule's line without drawing it.
  const std::string kRecordedRule = "\n";
  struct Case {
    int start;
    const char* reply;
    std::string text;
  } cases[] = {
      {1, "", "\n" + kRecordedRule + "\nNova vers\xE3o de Software B\xE1sico - Recep\xE7\xE3o Iniciada\n\n" +
                  kRecordedRule + std::string(10, '\n')},
      {0, "FAIL", "\n" + kRecordedRule + "\nATEN\xC7\xC3O: Software B\xE1sico n\xE3o atualizado\n"
                  "Vers\xE3o n\xE3o autorizada\n\n" + kRecordedRule + std::string(10, '\n')},
      {0, "INCO", "\n" + kRecordedRule + "\nATEN\xC7\xC3O: Software B\xE1sico n\xE3o atualizado\n"
                  "Vers\xE3o Incompat\xEDvel\n\n" + kRecordedRule + std::string(10, '\n')},
      {0, "OKOK", "******* ATEN\xC7\xC3O *******\n\nRecep\xE7\xE3o de nova vers\xE3o\nde SB "
                  "conclu\xED" "da!\n\nAguarde alguns minutos\nat\xE9 que o processo de\n"
                  "atualiza\xE7\xE3o seja\n conclu\xED" "do!\n\n***********************" +
                  std::string(12, '\n')},
      {0, "XXXX", ""},
  };
  // The restart after "OKOK" stays a request: no thread sleeps here.
  velqara::ChangeEnv(&velqara::Env::uploader_without_threads, true);
  Uploader* uploader = Uploader::getInstance();
  for (const Case& c : cases) {
    uploader->setFlagPrintUploadStart(c.start);
    uploader->setFlagPrintUploadEnd(c.reply[0] != '\0');
    uploader->setReturnCommand(c.reply);
    CmdUploadSB upload;
    RecordingPrinterDevice device;
    Calls(upload, IT_EXEC_NORMAL, device);
    EXPECT_EQ(c.text, device.text) << c.reply;
    // Reading the start request clears it.
    EXPECT_EQ(0, uploader->getFlagPrintUploadStart());
  }
  uploader->setFlagPrintUploadStart(1);
  CmdUploadSB replayed;
  EXPECT_EQ("", Printed(replayed));
  uploader->setFlagPrintUploadStart(0);
  uploader->setFlagPrintUploadEnd(0);
  uploader->setReturnCommand(nullptr);
}

}  // namespace
