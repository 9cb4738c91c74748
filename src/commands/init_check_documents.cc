// Parameter checks of the non-fiscal documents: non-fiscal receipts, credit
// and debit vouchers, management reports, cash withdrawal and the small
// device commands that go with them.
#include <iterator>

#include "commands/command_data.h"
#include "commands/fiscal_commands_documents.h"
#include "commands/fiscal_commands_enums.h"
#include "commands/init_check.h"
#include "modes/mode_record.h"

namespace {

// The bits add up: HW is 64 and CAN_PRINT is 8, so 72 asks for a device that can print, while 64
// alone asks nothing of the paper side.
constexpr int32_t kConditionsPrinter = 72;    // CAN_PRINT, HW
constexpr int32_t kConditionsHardware = 64;   // HW

// CmdSangria reads its first parameter through this table, so one command serves both operations:
// "1" stores FUNDO_TROCO and "2" stores SANGRIA.
const ChoiceDigit kTipoOPNFDigits[] = {{1, FUNDO_TROCO}, {2, SANGRIA}};

}  // namespace

// Asks for the hardware condition only, so the drawer does not depend on the printer being able to
// print.
BOOL CmdAbreGaveta::InitCheck(CommandDataFisco* cmd_data) {
  return StandardInitCheck(
      cmd_data,
      Parameterless(MODE_MNI | MODE_MO | MODE_MBT | MODE_MIT | MODE_MIL, kConditionsHardware),
      nullptr, 0);
}

// Needs CAN_PRINT on top of the hardware, and admits neither MODE_MBT nor MODE_MIT, where the
// drawer command is still accepted.
BOOL CmdAcionaGuilhotina::InitCheck(CommandDataFisco* cmd_data) {
  return StandardInitCheck(
      cmd_data, Parameterless(MODE_MNI | MODE_MO | MODE_MIL, kConditionsPrinter), nullptr, 0);
}

BOOL CmdImprimeSegundaViaCCD::InitCheck(CommandDataFisco* cmd_data) {
  return StandardInitCheck(cmd_data, Parameterless(MODE_MO, kConditionsNoCounter), nullptr, 0);
}

BOOL CmdReimprimeCCD::InitCheck(CommandDataFisco* cmd_data) {
  return StandardInitCheck(cmd_data, Parameterless(MODE_MO, kConditionsNoCounter), nullptr, 0);
}

BOOL CmdInterrompeLeituras::InitCheck(CommandDataFisco* cmd_data) {
  return StandardInitCheck(
      cmd_data, Parameterless(MODE_MO | MODE_MBT | MODE_MIT | MODE_MIL, kConditionsNoCounter),
      nullptr, 0);
}

// ConsumerRows(4, ...) numbers its three rows 4, 5 and 6, so they follow the four payment rows and
// give the count of 7. A new row before them must move both the 4 and the 7. The minimum length of
// 0 lets the payment sequence and the instalment number come empty, while the method index needs
// one or two digits with a value from 2 to 30.
BOOL CmdAbreCCD::InitCheck(CommandDataFisco* cmd_data) {
  const auto consumer = ConsumerRows(4, m_cCPFConsumidor, m_cNome, m_cEndereco);
  const ParamRow rows[] = {
      Int(0, &m_iSequenciaPagto, 0, 2),
      IntIn(1, &m_iIndiceMeioPagamento, 1, 2, 2, 30),
      Int(2, &m_iQtdParcelas, 1, 2),
      Int(3, &m_iNrParcela, 0, 2),
      consumer[0],
      consumer[1],
      consumer[2],
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsPrinting, 7), rows, std::size(rows));
}

// The number of parameters is not checked, because a '|' inside the text would look like a further
// parameter. The block limit is taken from the size of m_cTexto, so the two change together.
BOOL CmdImprimeCCDGerencial::InitCheck(CommandDataFisco* cmd_data) {
  // The whole parameter area is one block of text that may hold '|'.
  const ParamRow rows[] = {Block<sizeof(m_cTexto)>(0, m_cTexto, &m_iTamanhoTexto)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 1, kCountNone, MODE_MO | MODE_MIL),
                           rows, std::size(rows));
}

BOOL CmdFechaCCDGerencial::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {IntIn(0, &m_bAcionaGuilhotina, 1, 1, 0, 1)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 1, kCountExact, MODE_MO | MODE_MIL),
                           rows, std::size(rows));
}

// Two limits apply in turn: the standard check takes index 1 to 30, then a live command in
// MODE_MIL is narrowed to index 1. Index 5 is thus accepted in MODE_MO and refused in MODE_MIL.
BOOL CmdAbreGerencial::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {IntIn(0, &m_iIndiceGerencial, 1, 2, 1, 30)};
  if (!StandardInitCheck(cmd_data, Rules(kConditionsPrinting, 1, kCountExact, MODE_MO | MODE_MIL),
                         rows, std::size(rows))) {
    return 0;
  }
  // During a logical intervention the printer opens only the first report.
  if (m_eInstanceType == IT_EXEC_NORMAL && GetFiscalMode() == MODE_MIL &&
      m_iIndiceGerencial != 1) {
    // Reached only by live execution; an instance of another type, such as a replayed record,
    // keeps whatever index it carries.
    return RefuseParameters(ERR_PAR_INVALIDO);
  }
  return 1;
}

// The COO takes parameter 0 with up to nine digits, so the consumer rows start at 1 and the total
// is 4.
BOOL CmdAbreEstornoCCD::InitCheck(CommandDataFisco* cmd_data) {
  const auto consumer = ConsumerRows(1, m_cCPF, m_cNome, m_cEndereco);
  const ParamRow rows[] = {Int(0, &m_iCOO, 1, 9), consumer[0], consumer[1], consumer[2]};
  return StandardInitCheck(cmd_data, Rules(kConditionsPrinting, 4), rows, std::size(rows));
}

// The consumer rows are the whole parameter list here, so the array is passed on directly,
// numbered from 0.
BOOL CmdAbreCNF::InitCheck(CommandDataFisco* cmd_data) {
  const auto rows = ConsumerRows(0, m_cCPF, m_cNome, m_cEndereco);
  return StandardInitCheck(cmd_data, Rules(kConditionsPrinting, 3), rows.data(), rows.size());
}

// The index starts at 3, the same range of 3 to 30 that CmdInsereRegOpeNF can program; 1 and 2 are
// refused.
BOOL CmdVendeItemNF::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      IntIn(0, &m_iIndiceTotalizadorNF, 1, 2, 3, 30),
      Big(1, &m_Valor, 1, 13),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 2), rows, std::size(rows));
}

// The message comes last and excess parameters are tolerated, so a '|' inside it does not fail the
// count of 2. Placing another parameter after it would break that.
BOOL CmdFechaCupomNF::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      IntIn(0, &m_bAcionaGuilhotina, 1, 1, 0, 1),
      Block<1023>(1, m_cMensagemPromocional, &m_iTamanhoMensagemPromocional),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 2, kCountExcessTolerated),
                           rows, std::size(rows));
}

// Both payment indexes run from 1 to 20, one wider at the bottom than the 2 to 20 that
// CmdInsereMeiosPagamento programs. The closing message may be empty, and its length goes to
// m_iTamanhoMensagem.
BOOL CmdEstornaMeioPagamento::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      IntIn(0, &m_iIndiceMeioEstornado, 1, 2, 1, 20),
      IntIn(1, &m_iIndiceMeioEfetivado, 1, 2, 1, 20),
      Money(2, &m_Valor, 1, 13, 2),
      IntIn(3, &m_iNrParcelasEfetivado, 1, 2, 1, 30),
      Hex<0, 1005>(4, m_cMensagem, &m_iTamanhoMensagem),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsPrinting, 5), rows, std::size(rows));
}

// As in CmdFechaCupomNF, the free message is the last parameter and the count tolerates excess, so
// separators in the text do not refuse the command.
BOOL CmdSangria::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      Choice(0, &m_eTipo, kTipoOPNFDigits),
      Big(1, &m_Valor, 1, 13),
      Block<1010>(2, m_cMensagem, &m_iTamanhoMensagem),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsPrinting, 3, kCountExcessTolerated), rows,
                           std::size(rows));
}

// The text must hold 1 to 84 characters. The count is exact here, so the tolerance that the longer
// messages have for extra separators does not apply.
BOOL CmdMsgIdAplicativo::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Text<1, 84>(0, m_cMensagem)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 1, kCountExact, MODE_MO | MODE_MIL),
                           rows, std::size(rows));
}
