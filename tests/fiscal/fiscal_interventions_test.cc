// The intervention commands: replayed, the internal MIL entry and exit
// count CRO and COO and pause the operating time while the external
// commands change nothing and no mode request is made but by the MIT and
// MBD internal commands; live, leaving MIL queues the intervention report
// as management-report pieces of at most 1023 characters.

#include <string.h>

#include <memory>
#include <string>

#include "commands/command_manager.h"
#include "commands/test_command_manager.h"
#include "fiscal/mil_report.h"
#include "fiscal_effects_fixture.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "live_doubles.h"
#include "modes/mode_requests.h"
#include "modes/recording_mode_requests.h"
#include "platform/host/host_env.h"
#include "printer/recording_printer_device.h"

namespace {

// Starts each test with no mode causes and with a fiscal day whose movement may start. The day is
// opened by running the real status command, so tests take their counter and request baselines
// afterwards and compare differences.
class InterventionEffectsTest : public FiscalEffectsTest {
 protected:
  void SetUp() override {
    ModeManagerRecord().m_Causes = 0;
    OpenDay();
  }

  // The intervention requests made so far.
  int Interventions() const { return requests_.Count(velqara_test::kInterventionRequests); }

  // requests_ is built on services_, so services_ has to stay declared first. It is then also
  // destroyed last.
  velqara_test::ScopedFirmwareServices services_;
  velqara_test::RecordingModeRequests requests_{services_};
};

TEST_F(InterventionEffectsTest, AReplayedMILCountsOneCROTwoCOOsAndPausesTheOperatingTime) {
  const int cro = Counter(COUNTER_CRO);
  const int coo = Counter(COUNTER_COO);
  const int requests = Interventions();
  const char no_signature[257] = {};
  CmdEntradaMILInterno entry(1, 0, "010", no_signature);
  ASSERT_EQ(1, Run(entry, At(10)));
  EXPECT_EQ(cro + 1, Counter(COUNTER_CRO));
  // Entry and exit each take one COO, but only the entry raises CRO. That is why the exit below
  // moves COO to + 2 and leaves CRO at + 1.
  EXPECT_EQ(coo + 1, Counter(COUNTER_COO));
  EXPECT_EQ(TD_LEITURA_X, fdc_.GetTipoUltimoDocumentoImpresso());
  CmdSaidaMILInterno exit(1);
  ASSERT_EQ(1, Run(exit, At(10, 30)));
  EXPECT_EQ(cro + 1, Counter(COUNTER_CRO));
  EXPECT_EQ(coo + 2, Counter(COUNTER_COO));
  // Counted from the entry, less the half hour of the intervention.
  EXPECT_EQ(30u * 60u, fdc_.Jornada_GetTempoOperacional(At(11)).Seconds());
  EXPECT_EQ(requests, Interventions());
  EXPECT_FALSE(entry.IsSignedDoc());
  EXPECT_FALSE(exit.IsSignedDoc());
}

TEST_F(InterventionEffectsTest, ReplayedExternalCommandsChangeNothing) {
  // A full copy of the model is kept so that the comparison at the end covers every field, without
  // the test having to name those a command might touch.
  std::unique_ptr<FiscalDataModel> before(new FiscalDataModel(*model_));
  const int requests = Interventions();
  CmdEntradaMIL entry_mil;
  CmdSaidaMIL exit_mil(1);
  CmdEntradaMIT entry_mit(1);
  CmdSaidaMIT exit_mit;
  CmdEntradaMBD entry_mbd(1);
  // One manager serves all five commands, so a single count of 0 at the end shows that none of
  // them queued anything.
  velqara_test::TestCommandManager manager;
  Command* commands[] = {&entry_mil, &exit_mil, &entry_mit, &exit_mit, &entry_mbd};
  for (Command* command : commands) {
    SCOPED_TRACE(command->GetCmdType());
    command->SetCmdManager(&manager);
    EXPECT_EQ(1, Run(*command, At(10)));
    EXPECT_EQ(ERR_NO_ERROR, command->GetError());
  }
  EXPECT_EQ(0, memcmp(before.get(), model_.get(), sizeof(FiscalDataModel)));
  EXPECT_EQ(0, manager.GetInternalExecCount());
  EXPECT_EQ(requests, Interventions());
}

TEST_F(InterventionEffectsTest, MITAndMBDInternalCommandsAskTheModeManagerOnEveryRoad) {
  const int cro = Counter(COUNTER_CRO);
  const int coo = Counter(COUNTER_COO);
  const int requests = Interventions();
  CmdEntradaMITInterno entry(1);
  CmdEntradaMBDInterno block(1);
  CmdSaidaMITInterno exit(1);
  ASSERT_EQ(1, Run(entry, At(10)));
  ASSERT_EQ(1, Run(block, At(10)));
  // One request each from the MIT entry and the MBD entry, even though both are replayed. The exit
  // that follows runs as the same instance type and adds none.
  EXPECT_EQ(requests + 2, Interventions());
  ASSERT_EQ(1, Run(exit, At(10, 20)));
  EXPECT_EQ(requests + 2, Interventions());
  // The counters are compared once for the three commands together: between them they add one CRO
  // and one COO.
  EXPECT_EQ(cro + 1, Counter(COUNTER_CRO));
  EXPECT_EQ(coo + 1, Counter(COUNTER_COO));
  // The recovery replay asks the mode manager to leave MIT, which refuses
  // without its thread: nothing is counted.
  CmdSaidaMITInterno recovered(1);
  // Only the instance type differs from the exit that succeeded above. With IT_RECOVER_MFD the
  // answer depends on the mode manager, so the refusal has to come back as an error with CRO
  // unchanged.
  EXPECT_EQ(0, Run(recovered, At(10, 30), IT_RECOVER_MFD));
  EXPECT_EQ(ERR_SAIR_MIT, recovered.GetError());
  EXPECT_EQ(cro + 1, Counter(COUNTER_CRO));
}

TEST(MilReportPiecesTest, CutsTheTextIntoWholePiecesWithoutAnEmptyLastOne) {
  struct {
    int length;
    int pieces;
  } cases[] = {{0, 0}, {1, 1}, {1023, 1}, {1024, 2}, {2046, 2}, {2500, 3}};
  // The count is the length divided by 1023, rounded up: 2046 fills exactly two pieces, while 2500
  // needs a third for the remaining 454 characters.
  for (const auto& c : cases) EXPECT_EQ(c.pieces, MilReportPieces(c.length)) << c.length;
}

class MilReportTest : public InterventionEffectsTest {
 protected:
  std::string Report() {
    char text[8192] = {};
    // The report prints the date and time, so it is built for a fixed 12:00:00. A test that
    // compares it with a live report must run at that same moment.
    const int length = MontaRelatorioMIL(&fdc_, At(12).s, text, sizeof(text));
    // The returned length must agree with the terminated text, because the piece count is worked
    // out from a length.
    EXPECT_EQ(static_cast<int>(strlen(text)), length);
    return text;
  }

  // Every rate, payment method and non-fiscal operation programmed: a
  // report of more than one piece.
  void ProgramEverything() {
    // The controller is written directly here, not through Run(), so the model has to be taken
    // explicitly.
    OwnModel own;
    char name[16];
    for (int i = 0; i < 30; ++i) fdc_.Totalizador_SetICMS(i, 100 + i, BC_IND_FISCAL);
    for (int i = 0; i < 20; ++i) {
      snprintf(name, sizeof(name), "MEIO %02d", i + 1);
      fdc_.BaseFormasPagamento_SetMeioPagamento(i, i % 2, name, 15, 0);
    }
    // Starts at 3 because the base fixture already programmed operations 0 to 2, which keep their
    // names. The type alternates, so index 3 becomes "OPERACAO 04" of type E.
    for (int i = 3; i < 30; ++i) {
      snprintf(name, sizeof(name), "OPERACAO %02d", i + 1);
      fdc_.Totalizador_SetTotNF(i, name, i % 2 ? 'E' : 'S');
    }
  }
};

TEST_F(MilReportTest, ListsOnlyTheEnabledFixedTotalizersOfEachTable) {
  OwnModel own;
  for (int i = 30; i < 39; ++i) {
    // Only two ICMS entries stay enabled and no ISSQN one, so the report's line may hold just two
    // names, with the ISSQN part left empty.
    fdc_.Totalizador_HabilitaICMS_NaoTributados(i, i == 30 || i == 33);
    fdc_.Totalizador_HabilitaISSQN_NaoTributados(i, 0);
  }
  const std::string report = Report();
  EXPECT_NE(std::string::npos,
            report.find("- Totalizadores I, F, N, IS, FS, NS habilitados:\nF1 I1 \n\n\n\n"))
      << report;
  // Rates are stored with two decimals, so 1800 prints as 18,00%. The blank line straight after
  // the third rate shows that unprogrammed ones are not listed.
  EXPECT_NE(std::string::npos, report.find("  01T18,00%\n  02T07,00%\n  03S05,00%\n\n"));
  EXPECT_NE(std::string::npos, report.find("  02 Cartao           (V)\n"));
  EXPECT_NE(std::string::npos, report.find("  01 FUNDO DE TROCO   (E)\n"));
  // The escape is the Latin-1 byte for an accented o. It ends before the g, which is not a
  // hexadecimal digit.
  EXPECT_NE(std::string::npos, report.find("- Rel\xF3gio:\n  04/03/2024 12:00:00\n\n"));
}

TEST_F(MilReportTest, LeavingMILLiveQueuesTheReportInPiecesThenTheExit) {
  ProgramEverything();
  const std::string report = Report();
  // These bounds keep the report at two or three pieces, so the cutting is really exercised. A
  // report that fitted one piece would pass without testing it.
  ASSERT_GT(report.size(), 1023u);
  ASSERT_LT(report.size(), 3u * 1023u);
  velqara_test::RecordingPrinterDevice printer;
  velqara_test::ScopedPrinterDevice installed(&printer);
  // The fixed clock and the start given to Run() are both 12:00, the time Report() used. Otherwise
  // the printed text could differ in its clock line.
  velqara::ScopedFixedClock now(4, 3, 2024, 12, 0, 0);
  velqara_test::TestCommandManager manager;
  CmdSaidaMIL exit(5);
  exit.SetCmdManager(&manager);
  ASSERT_EQ(1, Run(exit, At(12), IT_EXEC_NORMAL));
  const int pieces = MilReportPieces(static_cast<int>(report.size()));
  // The three besides the pieces are the opening, the closing and the internal exit. With two
  // pieces the queue holds five: opening at 0, pieces at 1 and 2, closing at 3, exit at 4.
  ASSERT_EQ(pieces + 3, manager.GetInternalExecCount());
  EXPECT_EQ(CMD_ABRE_GERENCIAL, manager.InternalExecAt(0)->GetCmdType());
  std::string printed;
  for (int i = 0; i < pieces; ++i) {
    auto* piece = static_cast<CmdImprimeCCDGerencial*>(manager.InternalExecAt(1 + i));
    // The type is asserted before the text is read, because the cast above is unchecked.
    ASSERT_EQ(CMD_IMPRIME_CCD_GERENCIAL, piece->GetCmdType());
    const std::string text(reinterpret_cast<const char*>(piece->m_cTexto));
    // Every piece but the last must be full. The last one carries the rest, which for 2500
    // characters would be 454.
    EXPECT_EQ(i + 1 < pieces ? 1023u : report.size() - 1023u * (pieces - 1), text.size());
    printed += text;
  }
  // Joining the pieces must give the report back exactly, so no character is lost or doubled at a
  // cut.
  EXPECT_EQ(report, printed);
  EXPECT_EQ(CMD_FECHA_CCD_GERENCIAL, manager.InternalExecAt(pieces + 1)->GetCmdType());
  EXPECT_EQ(CMD_SAIDA_MIL_INTERNO, manager.InternalExecAt(pieces + 2)->GetCmdType());
  EXPECT_EQ(0, exit.DoFillReply());
}

TEST_F(MilReportTest, LeavingMILWithoutPaperQueuesOnlyTheExit) {
  velqara_test::RecordingPrinterDevice printer;
  // Missing paper drops the report but not the exit: the internal command is still queued, and it
  // is the only one.
  printer.status.paperPresent = 0;
  velqara_test::ScopedPrinterDevice installed(&printer);
  velqara_test::TestCommandManager manager;
  CmdSaidaMIL exit(5);
  exit.SetCmdManager(&manager);
  ASSERT_EQ(1, Run(exit, At(12), IT_EXEC_NORMAL));
  ASSERT_EQ(1, manager.GetInternalExecCount());
  EXPECT_EQ(CMD_SAIDA_MIL_INTERNO, manager.InternalExecAt(0)->GetCmdType());
}

TEST_F(InterventionEffectsTest, EnteringMILLiveWithTheCOOOverflowQueuesOnlyTheClockSetting) {
  velqara_test::TestCommandManager manager;
  ModeManagerRecord().m_Causes = MC_COO_OVERFLOW;
  CmdEntradaMIL entry;
  // The clock setting is asked for explicitly. With the overflow cause it is queued alone, with no
  // internal entry behind it.
  entry.m_bAtualiza_DataHora = 1;
  entry.m_DataHora = At(12);
  entry.SetCmdManager(&manager);
  EXPECT_EQ(1, Run(entry, At(12), IT_EXEC_NORMAL));
  ASSERT_EQ(1, manager.GetInternalExecCount());
  EXPECT_EQ(CMD_AJUSTA_RELOGIO, manager.InternalExecAt(0)->GetCmdType());
  // The causes are shared state. Should an ASSERT above return early, SetUp() still clears them
  // before the next test of this fixture.
  ModeManagerRecord().m_Causes = 0;
}

TEST_F(InterventionEffectsTest, EnteringMILLiveAfterAWorkingMemoryLossQueuesOnlyTheDayAndTheEntry) {
  velqara_test::TestCommandManager manager;
  // Both causes are set to show which one prevails: the memory loss does, since the entry is
  // queued here although the overflow alone would hold it back.
  ModeManagerRecord().m_Causes = MC_MBT_NVRAM_ERROR | MC_COO_OVERFLOW;
  // The movement is started and a receipt left open on purpose. Neither this nor the requested
  // clock setting may add a command to the two expected below.
  PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO);
  OpenReceipt();
  CmdEntradaMIL entry;
  entry.m_bAtualiza_DataHora = 1;
  entry.SetCmdManager(&manager);
  EXPECT_EQ(1, Run(entry, At(12), IT_EXEC_NORMAL));
  ASSERT_EQ(2, manager.GetInternalExecCount());
  EXPECT_EQ(CMD_ALTERA_STATUS_JORNADA, manager.InternalExecAt(0)->GetCmdType());
  EXPECT_EQ(CMD_ENTRADA_MIL_INTERNO, manager.InternalExecAt(1)->GetCmdType());
  EXPECT_EQ(0, entry.DoFillReply());
  ModeManagerRecord().m_Causes = 0;
}

}  // namespace
