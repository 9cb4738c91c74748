// Parameter checks of the device and CF-e configuration commands.
#include <string>

#include "commands/check_cases.h"
#include "commands/fiscal_commands_device.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "gtest/gtest.h"

using velqara_test::BuildFrame;
using velqara_test::Bytes;
using velqara_test::CheckCase;
using velqara_test::Num;
using velqara_test::Probe;
using velqara_test::ReplayBuffer;
using velqara_test::RunReplayCases;
using velqara_test::ScopedMode;

namespace {

// Each probe joins the fields of a checked command into one string, so that a table row can state
// them all at once. Rows that test only the verdict have an empty probe and an empty expected
// text.
TEST(DeviceParameterTest, ReplayedConfigurationCases) {
  // Eight content bytes are shown, more than the six that the longest packet here sends, so the
  // zeros after the data are checked too.
  auto logo = Probe<CmdProgramaLogomarca>([](CmdProgramaLogomarca& c) {
    return Num(c.m_iLogoCommand) + "/" + Num(c.m_iPacketNumber) + "/" + Num(c.m_iPacketQtd) + ":" +
           Bytes(c.m_sPacketContent, 8);
  });
  // One digit for each flag in the order of the parameters, so "0010" means that only the third
  // was set.
  auto clear = Probe<CmdZeraConfiguracoes>([](CmdZeraConfiguracoes& c) {
    return Num(c.m_bZeraConfAliquotas) + Num(c.m_bZeraConfMeiosPagamento) +
           Num(c.m_bZeraConfTotalizadoresNF) + Num(c.m_bZeraConfRelGerenciais);
  });
  // Shows six of the ten parameters, the fourth to the ninth; the first three and the last are not
  // compared.
  auto cfe = Probe<CmdProgramaDefaultCFe>([](CmdProgramaDefaultCFe& c) {
    return Num(c.m_iCSTICMS) + "/" + Num(c.m_iCSOSN) + "/" + c.m_cCMUNFG + "/" + c.m_cListServ + "/" +
           c.m_cServTribMun + "/" + Num(c.m_iCNatOp);
  });
  // The letter of the tax becomes a number, T giving 0 and S giving 1, in either case: "30|s||"
  // reads as "30/1/" with an empty state.
  auto uf = Probe<CmdProgramaUFAliquota>([](CmdProgramaUFAliquota& c) {
    return Num(c.m_iIndice) + "/" + Num(c.m_eImposto) + "/" + c.m_cUFAliquota;
  });
  auto uf_query = Probe<CmdRetornaUFAliquota>(
      [](CmdRetornaUFAliquota& c) { return Num(c.m_iIndice) + "/" + Num(c.m_eImposto); });
  auto printing = Probe<CmdProgramaImpressaoDocumentos>(
      [](CmdProgramaImpressaoDocumentos& c) { return Num(c.m_iImpressaoDocumentos); });
  auto board = Probe<CmdConfiguraPlacaCom>(
      [](CmdConfiguraPlacaCom& c) { return Bytes(c.m_cParametros, 6); });
  // The accepted set of ten parameters. Each refused CF-e row repeats it with one value of the
  // wrong length, so the error can come only from that value.
  const std::string cfe_defaults = "1|2|0|40|102|3550308|01.07|" + std::string(20, 'M') + "|12|1|";

  // Texts with zero bytes are built with an explicit length, since a plain literal would end at
  // the first zero. In "1|2|10|ab|cd|" the bars after the third are content, which gives "ab|cd|"
  // and two zeros. Three bars are enough even with no content behind them, while two are reported
  // as missing parameters. The board command also keeps its bar as data, but a second one counts
  // as an excess parameter.
  const CheckCase cases[] = {
      // A logo packet: its content is raw from the third separator on.
      {"logo five bars", CMD_PROGRAMA_LOGOTIPO, 1, "1|2|10|ab|cd|", 1, ERR_NO_ERROR, logo,
       "1/2/10:" + std::string("ab|cd|\0\0", 8)},
      {"logo three bars", CMD_PROGRAMA_LOGOTIPO, 1, "1|2|10|", 1, ERR_NO_ERROR, {}, ""},
      {"logo two bars", CMD_PROGRAMA_LOGOTIPO, 1, "1|2|", 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"logo packet 100", CMD_PROGRAMA_LOGOTIPO, 1, "1|100|10|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Clearing the tables: each flag 0 or 1, at least one 1.
      {"clear none", CMD_ZERA_CONFIGURACOES, 1, "0|0|0|0|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"clear totalizers", CMD_ZERA_CONFIGURACOES, 1, "0|0|1|0|", 1, ERR_NO_ERROR, clear, "0010"},
      {"clear all", CMD_ZERA_CONFIGURACOES, 1, "1|1|1|1|", 1, ERR_NO_ERROR, clear, "1111"},
      {"clear with a 7", CMD_ZERA_CONFIGURACOES, 1, "0|0|7|0|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"clear empty flag", CMD_ZERA_CONFIGURACOES, 1, "1||0|0|", 0, ERR_PAR_INVALIDO, {}, ""},
      // CF-e defaults.
      {"CF-e defaults", CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, 1, cfe_defaults, 1, ERR_NO_ERROR, cfe,
       "40/102/3550308/01.07/" + std::string(20, 'M') + "/12"},
      {"CF-e municipality of 6", CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, 1,
       "1|2|0|40|102|355030|01.07|" + std::string(20, 'M') + "|12|1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"CF-e one-digit CST", CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, 1,
       "1|2|0|4|102|3550308|01.07|" + std::string(20, 'M') + "|12|1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"CF-e service code of 19", CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, 1,
       "1|2|0|40|102|3550308|01.07|" + std::string(19, 'M') + "|12|1|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Rate states: index 0 only for the query.
      {"UF index 0", CMD_PROGRAMA_UF_ALIQUOTA, 1, "0|T|SP|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"UF index 30", CMD_PROGRAMA_UF_ALIQUOTA, 1, "30|s||", 1, ERR_NO_ERROR, uf, "30/1/"},
      {"UF state", CMD_PROGRAMA_UF_ALIQUOTA, 1, "2|t|RJ|", 1, ERR_NO_ERROR, uf, "2/0/RJ"},
      {"UF query index 0", CMD_RETORNA_UF_ALIQUOTA, 1, "0|S|", 1, ERR_NO_ERROR, uf_query, "0/1"},
      {"UF query index 31", CMD_RETORNA_UF_ALIQUOTA, 1, "31|S|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"UF query kind N", CMD_RETORNA_UF_ALIQUOTA, 1, "1|N|", 0, ERR_PAR_INVALIDO, {}, ""},
      // The document-printing switch: no count check.
      {"printing 0", CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, 1, "0|", 1, ERR_NO_ERROR, printing, "0"},
      {"printing extra", CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, 1, "1|x|", 1, ERR_NO_ERROR, printing, "1"},
      {"printing 2", CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, 1, "2|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"printing empty", CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, 1, "|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Other settings.
      {"board raw", CMD_CONFIGURACAO_PLACA_COM, 1, std::string("\x01\x02|", 3), 1, ERR_NO_ERROR, board,
       std::string("\x01\x02|\0\0\0", 6)},
      {"board two", CMD_CONFIGURACAO_PLACA_COM, 1, "a|b|", 0, ERR_PAR_EXCESSO_PARAMETROS, {}, ""},
      {"version", CMD_ALTERA_VERSAO_SB_INTERNO, 1, "010203|", 1, ERR_NO_ERROR, {}, ""},
      {"version of 5", CMD_ALTERA_VERSAO_SB_INTERNO, 1, "01020|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"cut 2 digits", CMD_PROGRAMA_CORTE, 1, "12|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"RTD wait", CMD_PROGRAMA_TIMEOUT_RTD, 1, "123456789|", 1, ERR_NO_ERROR, {}, ""},
      {"priority", CMD_PROGRAMA_PRIORIDADE_IMPRESSORA, 1, "2|", 1, ERR_NO_ERROR, {}, ""},
      {"header", CMD_PROGRAMA_CABECALHO, 1, "1|2|", 1, ERR_NO_ERROR, {}, ""},
      {"month update", CMD_ATUALIZA_MES_ANO_ATUAL, 1, "anything", 1, ERR_NO_ERROR, {}, ""},
  };
  // No mode is set in this test; the answers that depend on the mode are checked in the next one.
  RunReplayCases(cases);
}

// These settings answer a wrong mode with the need for intervention, whatever CheckMode alone
// would say for their mask. The detail still depends on the mode.
TEST(DeviceParameterTest, SettingsReportModeRefusalsAsNeededIntervention) {
  struct Case {
    int32_t code;
    std::string params;
    EFiscalMode mode;
    EErrorType error;
    EErrorType detail;
  };
  // For a mask with MO, MODE_MBD alone would give ERR_CON_FORA_INTERVENCAO; here the error is
  // replaced and the detail still names MBD. In MODE_MBT and MODE_CMBD the detail stays the
  // general one. The last row sends no parameters at all and still gets the mode error, so the
  // mode is decided before the count.
  const Case cases[] = {
      {CMD_PROGRAMA_CORTE, "1|", MODE_MO, ERR_CON_NECESSITA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MO},
      {CMD_PROGRAMA_CORTE, "1|", MODE_MNI, ERR_NO_ERROR, ERR_DETALHE_FABRICANTE},
      // Masks with MO: the plain refusals would be no paper and out of
      // intervention.
      {CMD_PROGRAMA_UF_ALIQUOTA, "1|T|SP|", MODE_MBT, ERR_CON_NECESSITA_INTERVENCAO, ERR_DETALHE_FABRICANTE},
      {CMD_PROGRAMA_UF_ALIQUOTA, "1|T|SP|", MODE_MBD, ERR_CON_NECESSITA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MBD},
      {CMD_RETORNA_UF_ALIQUOTA, "1|T|", MODE_CMBD, ERR_CON_NECESSITA_INTERVENCAO, ERR_DETALHE_FABRICANTE},
      {CMD_ZERA_CONFIGURACOES, "1|0|0|0|", MODE_MPF, ERR_CON_NECESSITA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MPF},
      {CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, "1|", MODE_MO, ERR_CON_NECESSITA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MO},
      {CMD_PROGRAMA_TIMEOUT_RTD, "5|", MODE_MIL, ERR_NO_ERROR, ERR_DETALHE_FABRICANTE},
      // A command allowed in MIL alone gets the same answer plainly.
      {CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, "", MODE_MBD, ERR_CON_NECESSITA_INTERVENCAO,
       ERR_COMANDO_NAO_PERM_EM_MBD},
  };
  for (const Case& c : cases) {
    // Has to exist before CheckLive, which checks the command against the current mode. A new one
    // in each round keeps the rows independent.
    ScopedMode mode(c.mode);
    // Declared outside the call so that it is still there while the returned command is read
    // below.
    ReplayBuffer buffer;
    Command* command = velqara_test::CheckLive(&buffer, c.code, 1, c.params);
    // Ties the verdict to the error: a command is valid exactly in the rows that expect
    // ERR_NO_ERROR.
    EXPECT_EQ(c.error == ERR_NO_ERROR, command->IsValid() == 1) << c.code << " in " << c.mode;
    EXPECT_EQ(c.error, command->GetError()) << c.code << " in " << c.mode;
    EXPECT_EQ(c.detail, command->GetErrorDetailed()) << c.code << " in " << c.mode;
  }
}

TEST(DeviceParameterTest, AcceptedSettingsWaitForExecutionExceptThePrintingSwitch) {
  struct Case {
    int32_t code;
    std::string params;
    EStatus status;
  };
  const Case cases[] = {
      {CMD_PROGRAMA_CORTE, "1|", CMD_INIT_OK},
      {CMD_PROGRAMA_LOGOTIPO, "1|2|3|", CMD_INIT_OK},
      {CMD_ZERA_CONFIGURACOES, "1|0|0|0|", CMD_INIT_OK},
  };
  // A new buffer for each row, so that no status can come from the command before it.
  for (const Case& c : cases) {
    ReplayBuffer buffer;
    CommandDataFisco frame = BuildFrame(c.code, c.params);
    EXPECT_EQ(c.status, buffer.Dispatch(&frame, 1)->GetStatus()) << c.code;
  }
  // The printing switch is checked directly and not through a buffer, because its status is needed
  // from before the check as well as after it.
  CmdProgramaImpressaoDocumentos printing;
  // Marked as a replay because this part sets no mode, and a live command would be refused in a
  // mode such as MODE_MO.
  printing.SetInstanceType(IT_REIMPRESSAO);
  // Read before InitCheck: an accepted switch must keep this status, whereas the commands above
  // move to CMD_INIT_OK.
  const EStatus built = printing.GetStatus();
  CommandDataFisco frame = BuildFrame(CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, "1|");
  EXPECT_EQ(1, printing.InitCheck(&frame));
  EXPECT_EQ(built, printing.GetStatus());
  // A bad checksum is still the first thing it reports.
  frame.m_Checksum ^= 1;
  // One changed bit is enough for a mismatch, but the frame's verdict follows it only after
  // Validate.
  frame.Validate();
  // The same object is checked a second time, so the earlier acceptance must give way to the new
  // error.
  EXPECT_EQ(0, printing.InitCheck(&frame));
  EXPECT_EQ(ERR_PRT_CHECKSUM_INVALIDO, printing.GetError());
}

TEST(DeviceParameterTest, PriorityNeedsAFrame) {
  CmdProgramaPrioridadeImpressora priority;
  // A null frame is an input the command has to answer: it is refused with an error of its own and
  // not read.
  EXPECT_EQ(0, priority.InitCheck(nullptr));
  EXPECT_EQ(ERR_INVALID_COMMAND, priority.GetError());
  // The mask and the parameter count can be read even though there was no frame to check.
  EXPECT_EQ(MODE_MIL, priority.GetMode());
  EXPECT_EQ(1, priority.GetQtParameters());
}

}  // namespace
