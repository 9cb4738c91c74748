// Parameter checks of the device and CF-e configuration: logo packets and
// header, communication board, basic-software version, cut and paper-back
// settings, the RTD wait, print priority, clearing of the programmed
// tables, the month-and-year update, the CF-e defaults, the
// document-printing switch and the state (UF) of a tax rate.
#include <iterator>

#include "commands/command_data.h"
#include "commands/fiscal_commands_device.h"
#include "commands/fiscal_commands_enums.h"
#include "commands/init_check.h"
#include "commands/init_check_helpers.h"
#include "modes/mode_record.h"

namespace {

// Programmed in logical intervention only.
constexpr InitCheckRules InterventionRules(int32_t parameters) {
  return Rules(kConditionsNoCounter, parameters, kCountExact, MODE_MIL);
}

// Settings whose refusal by mode always says that an intervention is
// needed.
constexpr InitCheckRules SettingRules(int32_t mode, int32_t parameters,
                                      CountRule count = kCountExact) {
  return RefusingModeWith(Rules(kConditionsNoCounter, parameters, count, mode),
                          ERR_CON_NECESSITA_INTERVENCAO);
}

// The largest packet content after the third separator.
constexpr int kLogoPacketBytes = 1016;

}  // namespace

BOOL CmdProgramaLogomarca::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      Int(0, &m_iLogoCommand, 1, 1),
      Int(1, &m_iPacketNumber, 1, 2),
      Int(2, &m_iPacketQtd, 1, 2),
  };
  // The content after the third separator is raw and may hold separators.
  if (!StandardInitCheck(cmd_data,
                         Rules(kConditionsNoCounter, 3, kCountExcessTolerated, MODE_MIL), rows,
                         std::size(rows))) {
    return 0;
  }
  static_assert(kLogoPacketBytes <= sizeof(m_sPacketContent), "the packet fits");
  cmd_data->GetParameterBYTEPAR(m_sPacketContent, 3, kLogoPacketBytes, nullptr);
  return MarkInitOk(this, 1);
}

BOOL CmdProgramaCabecalho::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Int(0, &m_iCommand, 1, 1), Int(1, &m_iTipoCabecalho, 1, 1)};
  return MarkInitOk(
      this, StandardInitCheck(cmd_data, InterventionRules(2), rows, std::size(rows)));
}

BOOL CmdConfiguraPlacaCom::InitCheck(CommandDataFisco* cmd_data) {
  // The conditions stay as built; the one parameter is the raw area.
  const int32_t own_conditions = m_iCondicoes;
  const BOOL valid = StandardInitCheck(
      cmd_data,
      Rules(own_conditions, 1, kCountExact, MODE_MPF | MODE_MNI | MODE_MBT | MODE_MIT | MODE_MIL),
      nullptr, 0);
  if (valid) {
    cmd_data->GetParameterBYTE(m_cParametros, CommandDataFisco::kMaxParameterBytes);
  }
  return MarkInitOk(this, valid);
}

BOOL CmdAlteraVersaoSBInterno::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Text<6, 8>(0, m_cVersao)};
  return MarkInitOk(
      this, StandardInitCheck(cmd_data, Rules(m_iCondicoes, 1, kCountExact, MODE_MIL), rows,
                              std::size(rows)));
}

BOOL CmdProgramaCorte::InitCheck(CommandDataFisco* cmd_data) {
  int tipo = 0;
  const ParamRow rows[] = {Int(0, &tipo, 1, 1)};
  if (!StandardInitCheck(cmd_data, SettingRules(MODE_MNI | MODE_MIL, 1), rows,
                         std::size(rows))) {
    return 0;
  }
  m_TipoCorte = static_cast<uint8_t>(tipo);
  return MarkInitOk(this, 1);
}

BOOL CmdProgramaCortePaperBack::InitCheck(CommandDataFisco* cmd_data) {
  int paper_back = 0;
  const ParamRow rows[] = {Int(0, &paper_back, 1, 1)};
  if (!StandardInitCheck(cmd_data, SettingRules(MODE_MNI | MODE_MIL, 1), rows,
                         std::size(rows))) {
    return 0;
  }
  m_PaperBack = static_cast<uint8_t>(paper_back);
  return MarkInitOk(this, 1);
}

BOOL CmdProgramaTimeoutRtd::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Int(0, &m_TimeoutRtdSecs, 1, 9)};
  return MarkInitOk(
      this, StandardInitCheck(cmd_data, SettingRules(MODE_MIL, 1), rows, std::size(rows)));
}

BOOL CmdProgramaPrioridadeImpressora::InitCheck(CommandDataFisco* cmd_data) {
  const InitCheckRules rules = SettingRules(MODE_MIL, 1);
  if (cmd_data == nullptr) {
    m_iMode = rules.mode;
    m_iCondicoes = rules.conditions;
    m_iQtParameters = rules.parameters;
    return RefuseParameters(ERR_INVALID_COMMAND);
  }
  const ParamRow rows[] = {Int(0, &m_Priority, 1, 9)};
  return MarkInitOk(this, StandardInitCheck(cmd_data, rules, rows, std::size(rows)));
}

BOOL CmdZeraConfiguracoes::InitCheck(CommandDataFisco* cmd_data) {
  // Each flag is 0 (keep) or 1 (clear); the effect clears a table only for
  // exactly 1, so another digit is refused rather than ignored.
  const ParamRow rows[] = {
      IntIn(0, &m_bZeraConfAliquotas, 1, 1, 0, 1),
      IntIn(1, &m_bZeraConfMeiosPagamento, 1, 1, 0, 1),
      IntIn(2, &m_bZeraConfTotalizadoresNF, 1, 1, 0, 1),
      IntIn(3, &m_bZeraConfRelGerenciais, 1, 1, 0, 1),
  };
  if (!StandardInitCheck(cmd_data, SettingRules(MODE_MIL, 4), rows, std::size(rows))) return 0;
  if (!m_bZeraConfAliquotas && !m_bZeraConfMeiosPagamento && !m_bZeraConfTotalizadoresNF &&
      !m_bZeraConfRelGerenciais) {
    return RefuseParameters(ERR_PAR_INVALIDO);
  }
  return MarkInitOk(this, 1);
}

BOOL CmdAtualizaMesAnoAtual::InitCheck(CommandDataFisco*) {
  m_bValidCmd = 1;
  m_eError = ERR_NO_ERROR;
  return MarkInitOk(this, 1);
}

BOOL CmdProgramaDefaultCFe::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      Int(0, &m_iCRT, 1, 1),
      Int(1, &m_iCRegTribIssqn, 1, 1),
      Int(2, &m_iOrig, 1, 1),
      Int(3, &m_iCSTICMS, 2, 2),
      Int(4, &m_iCSOSN, 3, 3),
      Text<7, 7>(5, m_cCMUNFG),
      Text<5, 5>(6, m_cListServ),
      Text<20, 20>(7, m_cServTribMun),
      Int(8, &m_iCNatOp, 1, 2),
      Int(9, &m_iIndIncFisc, 1, 1),
  };
  return MarkInitOk(
      this, StandardInitCheck(cmd_data, InterventionRules(10), rows, std::size(rows)));
}

BOOL CmdProgramaImpressaoDocumentos::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {IntIn(0, &m_iImpressaoDocumentos, 1, 1, 0, 1)};
  return StandardInitCheck(cmd_data, SettingRules(MODE_MIL, 1, kCountNone), rows,
                           std::size(rows));
}

BOOL CmdProgramaUFAliquota::InitCheck(CommandDataFisco* cmd_data) {
  char imposto = 0;
  const ParamRow rows[] = {
      IntIn(0, &m_iIndice, 1, 2, 1, 30),
      Char(1, &imposto, 1, kImpostoLetters),
      Text<0, 2>(2, m_cUFAliquota),
  };
  if (!StandardInitCheck(cmd_data, SettingRules(MODE_MO | MODE_MIL, 3), rows, std::size(rows))) {
    return 0;
  }
  m_eImposto = ImpostoOfLetter(imposto);
  return MarkInitOk(this, 1);
}

BOOL CmdRetornaUFAliquota::InitCheck(CommandDataFisco* cmd_data) {
  // Unlike its programming, the query accepts index 0.
  char imposto = 0;
  const ParamRow rows[] = {
      IntIn(0, &m_iIndice, 1, 2, 0, 30),
      Char(1, &imposto, 1, kImpostoLetters),
  };
  if (!StandardInitCheck(cmd_data, SettingRules(MODE_MO | MODE_MBT | MODE_MIT | MODE_MIL, 2),
                         rows, std::size(rows))) {
    return 0;
  }
  m_eImposto = ImpostoOfLetter(imposto);
  return MarkInitOk(this, 1);
}
