// The programming commands replayed through a real controller: the tables
// they shape (rates, fixed totalizers by the taxpayer's registrations,
// payment methods, non-fiscal operations by their counter and value, the
// reset), the settings that a replay must leave alone, and the refusals.

#include <string.h>

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "live_services/waiting_rtd_command.h"
#include "fiscal_effects_fixture.h"
#include "platform/services/nvram_config.h"

namespace {

// Feeds programming commands to the controller and compares the tables, settings and error codes
// they leave behind with the expected ones. Each test fills a command's fields, passes it to the
// fixture's Run with a fixed time, and reads the outcome back through fdc_, the model or the
// device configuration. Commands number table entries from 1 while the model's getters count from
// 0, so entry 3 in a command is read back as index 2. Except for one payment method run with
// IT_EXEC_NORMAL, the commands use Run's default instance type.
class ProgrammingEffectsTest : public FiscalEffectsTest {
 protected:
  // The text is returned as std::string so that EXPECT_EQ compares characters and not pointers,
  // and it is copied before the local buffer goes away. The limit of 21 stays within the 32 bytes.
  std::string NonFiscalName(int index) {
    char name[32] = {};
    return fdc_.Totalizador_GetNomeNF(1, index, name, 21);
  }
};

TEST_F(ProgrammingEffectsTest, ANonFiscalOperationIsReprogrammedOnlyWhileUnused) {
  OwnModel own;
  // Either a counter or a value is enough to block the change: one operation with 0,00 and no
  // operation with 0,01 both keep the old name.
  struct {
    int operations;
    const char* value;
    BOOL result;
    const char* name;
  } cases[] = {
      {0, "0,00", 1, "DOACAO"},
      {1, "0,00", 0, "RECEBIMENTO"},
      {0, "0,01", 0, "RECEBIMENTO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.operations) + " " + c.value);
    // The entry is rebuilt for each case because the first one succeeds and leaves DOACAO with 'S'
    // behind. The load comes last, putting the counter and value under test on the freshly named
    // entry.
    fdc_.Totalizador_ReSetTotNF(2);
    fdc_.Totalizador_SetTotNF(2, "RECEBIMENTO", 'E');
    fdc_.Totalizador_LoadTotNF(2, c.operations, Money(c.value));
    CmdInsereRegOpeNF command;
    command.m_iIndice = 3;
    strcpy(command.m_cNome, "DOACAO");
    command.m_cEntradaSaida = 'S';
    // Starting from ERR_UNKNOWN shows that the command writes its error code on both outcomes,
    // success included.
    command.SetError(ERR_UNKNOWN);
    EXPECT_EQ(c.result, Run(command, At(9)));
    EXPECT_EQ(c.result ? ERR_NO_ERROR : ERR_TOT_VACUM, command.GetError());
    EXPECT_EQ(c.name, NonFiscalName(2));
    // The direction must follow the name: a refusal that changed only one of the two would leave a
    // mixed entry.
    EXPECT_EQ(c.result ? 'S' : 'E', fdc_.Totalizador_GetEntradaSaidaTotNF(1, 2));
  }
}

TEST_F(ProgrammingEffectsTest, FixedTotalizersFollowTheRegistrationsProgrammed) {
  OwnModel own;
  struct {
    const char* name;
    const char* ie;
    const char* im;
    bool icms;
    bool issqn;
  } cases[] = {
      {"IE only", "123456789", "", true, false},
      {"IM only", "", "5550001", false, true},
      {"both", "123456789", "5550001", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second case passes an empty ie after the first programmed one, so the taxpayer data is
    // initialised before each programming.
    model_->GetDadosContribuinte()->Init();
    fdc_.ProgramaCnpjIeIm("11222333000181", c.ie, c.im, "SP", "AAA");
    // Indexes 30 to 38 are switched off for both taxes, so that one found on later was enabled by
    // this case's command and not by the previous case.
    for (int i = 30; i < 39; ++i) {
      fdc_.Totalizador_HabilitaICMS_NaoTributados(i, 0);
      fdc_.Totalizador_HabilitaISSQN_NaoTributados(i, 0);
    }
    CmdHabilitaTotalizadores enable;
    // The value picks a place, from 1, within groups of three that start at 30, 33 and 36. So 2
    // gives 31, 34 and 37 for ICMS, and 3 gives 32, 35 and 38 for ISSQN.
    enable.m_iSubstTributariaICMS = enable.m_iIsentoICMS = enable.m_iNaoIncidenciaICMS = 2;
    enable.m_iSubstTributariaISSQN = enable.m_iIsentoISSQN = enable.m_iNaoIncidenciaISSQN = 3;
    ASSERT_EQ(1, Run(enable, At(9)));
    // All nine indexes are checked under both taxes, which also catches a totalizer enabled for
    // the wrong tax or one whose registration is absent.
    for (int i = 30; i < 39; ++i) {
      EXPECT_EQ(c.icms && (i == 31 || i == 34 || i == 37),
                static_cast<bool>(fdc_.Totalizador_GetICMS_NaoTributados_Programado(i)))
          << i;
      EXPECT_EQ(c.issqn && (i == 32 || i == 35 || i == 38),
                static_cast<bool>(fdc_.Totalizador_GetISSQN_NaoTributados_Programado(i)))
          << i;
    }
    CmdDesabilitaTotalizadores disable;
    // Disabling uses the same numbering: 2 in the middle group is index 34 and 3 is index 35. The
    // command must succeed even in the cases where one of the two was never enabled.
    disable.m_iIsentoICMS = 2;
    disable.m_iIsentoISSQN = 3;
    ASSERT_EQ(1, Run(disable, At(9)));
    EXPECT_FALSE(fdc_.Totalizador_GetICMS_NaoTributados_Programado(34));
    EXPECT_FALSE(fdc_.Totalizador_GetISSQN_NaoTributados_Programado(35));
  }
}

TEST_F(ProgrammingEffectsTest, RatesGoToTheTableOfTheirTaxZeroBased) {
  // No tax is set here, so the rate reaches the ICMS table through the command's default; the
  // second command names ISSQN explicitly.
  CmdInsereAliquota icms;
  icms.m_iIndice = 1;
  icms.m_nValorPercentual = 1200;
  ASSERT_EQ(1, Run(icms, At(9)));
  CmdInsereAliquota issqn;
  issqn.m_iIndice = 4;
  issqn.m_eImposto = ISSQN;
  issqn.m_nValorPercentual = 250;
  ASSERT_EQ(1, Run(issqn, At(9)));
  EXPECT_EQ(1200, fdc_.Totalizador_GetTotPercTrib(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0));
  EXPECT_EQ(250, fdc_.Totalizador_GetTotPercTrib(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN, 3));
  // The replayed rates change the tables without adding a register to the fiscal memory.
  EXPECT_EQ(0, fdc_.Totalizador_MFGetRegistersCount());
}

TEST_F(ProgrammingEffectsTest, APaymentMethodIsProgrammedOnEveryRoadAndStoredOnlyLive) {
  CmdInsereMeiosPagamento replayed;
  replayed.m_iIndice = 3;
  strcpy(replayed.m_cNome, "Cheque");
  replayed.m_eVinculacaoCCD = COM_CCD;
  ASSERT_EQ(1, Run(replayed, At(9)));
  char name[32] = {};
  EXPECT_STREQ("Cheque", fdc_.BaseFormasPagamento_GetMeioPagamento(2, name, sizeof(name)));
  EXPECT_EQ(1, fdc_.BaseFormasPagamento_GetVinculacaoMeioPagamento(2));
  // No fiscal memory is mounted: the live store fails after the change.
  CmdInsereMeiosPagamento live;
  live.m_iIndice = 4;
  strcpy(live.m_cNome, "Vale");
  // The result is 0 although the table has changed: the new name is not rolled back when the store
  // fails, so a failure here does not mean an untouched table.
  EXPECT_EQ(0, Run(live, At(9), IT_EXEC_NORMAL));
  EXPECT_EQ(ERR_INT_GRAVACAO_MF, live.GetError());
  EXPECT_STREQ("Vale", fdc_.BaseFormasPagamento_GetMeioPagamento(3, name, sizeof(name)));
}

TEST_F(ProgrammingEffectsTest, DeviceSettingsReplayedChangeNothing) {
  // The whole model is copied before any command runs, which lets one byte comparison cover fields
  // that have no getter in this test.
  std::unique_ptr<FiscalDataModel> before(new FiscalDataModel(*model_));
  const unsigned char cut = nvramConfig.GetPaperCutType();
  const unsigned char paper_back = nvramConfig.GetPaperBackConfig();
  const uint32_t rtd_timeout = WaitingRtdCommand::getTimeoutRtdSeconds();

  CmdProgramaCorte corte;
  // Each value with a readable current setting is chosen to differ from it, for example cut 1
  // becomes 2. Programming the value already held would hide an unwanted write.
  corte.m_TipoCorte = cut == 1 ? 2 : 1;
  CmdProgramaCortePaperBack paper;
  paper.m_PaperBack = paper_back == 1 ? 0 : 1;
  CmdProgramaPrioridadeImpressora priority;
  priority.m_Priority = 3;
  CmdProgramaTimeoutRtd timeout;
  timeout.m_TimeoutRtdSecs = rtd_timeout + 17;
  CmdProgramaEndTransEletronica address;
  strcpy(address.m_cEndEletronico, "https://fisco.example");
  CmdProgramaChavePublicaFisco key;
  strcpy(key.m_cModulo, "AB");
  CmdProgramaImpressaoDocumentos printing;
  printing.m_iImpressaoDocumentos = fdc_.Ext_GetImpressaoDocumentos() ? 0 : 1;
  Command* commands[] = {&corte, &paper, &priority, &timeout, &address, &key, &printing};
  for (Command* command : commands) {
    SCOPED_TRACE(command->GetCmdType());
    // The replay must report success even though the setting is not applied.
    EXPECT_EQ(1, Run(*command, At(9)));
  }
  EXPECT_EQ(0, memcmp(before.get(), model_.get(), sizeof(FiscalDataModel)));
  EXPECT_EQ(cut, nvramConfig.GetPaperCutType());
  EXPECT_EQ(paper_back, nvramConfig.GetPaperBackConfig());
  EXPECT_EQ(rtd_timeout, WaitingRtdCommand::getTimeoutRtdSeconds());
}

TEST_F(ProgrammingEffectsTest, RefusalsLeaveTheModelAsItWas) {
  CmdProgramaCabecalho header;
  header.m_iCommand = 2;
  header.m_iTipoCabecalho = SEM_LOGOMARCA;
  // The layout is read before the run, so the check does not depend on which layout the model
  // starts with.
  const ETipoDeCabecalho layout = fdc_.Conf_GetTipoDeCabecalho();
  EXPECT_EQ(0, Run(header, At(9)));
  EXPECT_EQ(layout, fdc_.Conf_GetTipoDeCabecalho());

  CmdProgramaCodificacaoGT gt;
  strcpy(gt.m_cCodificacaoGT, "ABCDEFGHIJ");
  gt.SetCmdVersion(2);
  // The error starts at ERR_NO_ERROR so that the ERR_UNKNOWN expected below can only come from the
  // refusal.
  gt.SetError(ERR_NO_ERROR);
  EXPECT_EQ(0, Run(gt, At(9)));
  EXPECT_EQ(ERR_UNKNOWN, gt.GetError());
  EXPECT_EQ(0, fdc_.CodificacaoGT_GetProgramado());
  // The same command with only its version changed is accepted, which shows that the version
  // caused the refusal.
  gt.SetCmdVersion(1);
  EXPECT_EQ(1, Run(gt, At(9)));
  EXPECT_EQ(1, fdc_.CodificacaoGT_GetProgramado());

  char currency[8] = {};
  fdc_.Conf_GetMoeda(currency, sizeof(currency));
  CmdProgramaMoeda same;
  // Using the symbol just read from the model makes this a duplicate whatever the configured
  // currency is.
  strcpy(same.m_cSimboloMoeda, currency);
  EXPECT_EQ(0, Run(same, At(9)));
  EXPECT_EQ(ERR_SMBL_JA_EXISTE, same.GetError());
}

TEST_F(ProgrammingEffectsTest, TheResetKeepsEntriesThatHoldAValue) {
  OwnModel own;
  // Entry 2 gets one operation and 5,00, while entry 3 gets only a name; the reset must clear just
  // the latter.
  fdc_.Totalizador_LoadTotNF(2, 1, Money("5,00"));
  fdc_.Totalizador_SetTotNF(3, "DOACAO", 'E');
  CmdZeraConfiguracoes reset;
  ASSERT_EQ(1, Run(reset, At(9)));
  EXPECT_NE(0, fdc_.Totalizador_GetTotNFProgramado(1, 2));
  EXPECT_EQ(0, fdc_.Totalizador_GetTotNFProgramado(1, 3));
  // Payment method 1 (index 0) is never cleared.
  EXPECT_TRUE(fdc_.BaseFormasPagamento_GetMeioPagamentoProgramado(0));
  EXPECT_FALSE(fdc_.BaseFormasPagamento_GetMeioPagamentoProgramado(1));
}

TEST_F(ProgrammingEffectsTest, IdentityAndShopDataReachTheModel) {
  CmdProgramaSequenciaECF sequence;
  sequence.m_iNrSequenciaECF = 7;
  ASSERT_EQ(1, Run(sequence, At(9)));
  char text[64] = {};
  // The number 7 is padded to three digits, and the size of 4 leaves room for the terminator.
  EXPECT_STREQ("007", fdc_.DadosECF_GetNrOrdemSeq(text, 4));
  CmdProgramaNrSerie serial;
  strcpy(serial.m_cMarca, "VELQ");
  strcpy(serial.m_cModelo, "VQ7100");
  strcpy(serial.m_cTipo, "ECF-IF");
  strcpy(serial.m_cSerial, "VQ0000000000000000042");
  ASSERT_EQ(1, Run(serial, At(9)));
  EXPECT_EQ(ERR_NO_ERROR, serial.GetError());
  EXPECT_STREQ("VQ7100", fdc_.DadosECF_GetModelo(text, sizeof(text)));
  CmdProgramaOperador operador;
  strcpy(operador.m_cTexto, "ANA");
  ASSERT_EQ(1, Run(operador, At(9)));
  EXPECT_STREQ("ANA", fdc_.DadosPDV_GetNomeOperador(text, sizeof(text)));
}

}  // namespace
