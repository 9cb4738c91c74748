// Parameter checks of the interventions (logical MIL, technical MIT, the
// blocked mode MBD), the clock and daylight-saving commands, the
// maintenance commands and the internal commands the firmware builds
// itself. The internal ones also run without a frame (null).
#include <string.h>

#include <iterator>

#include "commands/command_data.h"
#include "commands/fiscal_commands_enums.h"
#include "commands/fiscal_commands_interventions.h"
#include "commands/init_check.h"
#include "commands/init_check_helpers.h"
#include "modes/mode_record.h"

namespace {

// In two's complement -1 has all bits set, so every mode bit is in the mask, the blocked mode and
// MODE_CMBD included.
constexpr int32_t kEveryMode = -1;
// MODE_CMBD, the confirmation step of the blocking, is left out as well as the blocked mode
// itself.
constexpr int32_t kAllButBlocked =
    MODE_MPF | MODE_MNI | MODE_MO | MODE_MBT | MODE_MIT | MODE_MIL;

// These masks are sums of bits: NVRAM 2, RTC 4, CAN_PRINT 8, COO 16 and HW 64. Here 2 + 4 + 16 +
// 64 gives 86.
constexpr int32_t kConditionsReading = 86;      // NVRAM, RTC, COO, HW
// This is the reading mask without the RTC bit, 86 - 4 = 82, so that entering an intervention does
// not depend on a working clock.
constexpr int32_t kConditionsIntervention = 82;  // NVRAM, COO, HW
constexpr int32_t kConditionsPrinter = 72;      // CAN_PRINT, HW
constexpr int32_t kConditionsNoPrinting = 70;   // NVRAM, RTC, HW
// Used by CmdAjustaRelogio: the RTC bit is absent, so setting the clock does not first demand a
// good one.
constexpr int32_t kConditionsDevice = 66;       // NVRAM, HW
constexpr int32_t kConditionsHardware = 64;     // HW
constexpr int32_t kConditionsNone = CONDICOES_NENHUMA;

// Checked without the operating mode, on either road.
constexpr InitCheckRules Unadmitted(int32_t mode, int32_t conditions, int32_t parameters,
                                    CountRule count = kCountExact) {
  // The closing false turns off admission by mode. The mode mask is still carried in the rules,
  // which lets the branches without a frame copy it into m_iMode.
  return InitCheckRules{mode, conditions, parameters, count, false};
}

// What the fixed internal commands write; they never look at a frame.
struct FixedCheck {
  int32_t mode;
  int32_t conditions;
  // Given explicitly because these commands may have no frame to take a code from.
  EEscCmd code;
  bool sequence_zero;  // else the sequence stays as built
};

}  // namespace

// Inside InitCheck of a fixed internal command: its admission fields, no
// parameters, valid.
#define FIXED_INTERNAL_CHECK(fixed)           \
  do {                                        \
    m_iMode = (fixed).mode;                   \
    m_iCondicoes = (fixed).conditions;        \
    m_iQtParameters = 0;                      \
    m_eCmdType = (fixed).code;                \
    if ((fixed).sequence_zero) m_iCmdSeq = 0; \
    m_bValidCmd = 1;                          \
  } while (0)

// The date and time rows fill two parts of the same m_DataHora. The daylight-saving letter goes to
// a local first and reaches m_bHorarioVerao only when the whole check has passed.
BOOL CmdEntradaMIL::InitCheck(CommandDataFisco* cmd_data) {
  SetExecutionFlags(1, 1, 1, 0, 0, 1);
  // With the clock's date failed the intervention that mends it does not
  // wait for the document counter.
  int32_t conditions = kConditionsIntervention;
  // Clears one bit of the mask: 82 without COO (16) leaves 66, that is NVRAM and HW.
  if (GetFlagFiscalMode() & MC_FAIL_DATE_RTC) conditions &= ~CONDICOES_COO_OVERFLOW;
  char horario_verao = 0;
  const ParamRow rows[] = {
      Date(0, &m_DataHora, 8, 8),
      Time(1, &m_DataHora, 6, 6),
      Char(2, &horario_verao, 1, kHorarioVeraoLetters),
      Text<256, 256>(3, m_cAssinaturaDigital),
  };
  if (!StandardInitCheck(cmd_data, Rules(conditions, 4, kCountExact, MODE_MO | MODE_MBT), rows,
                         std::size(rows))) {
    return 0;
  }
  m_bHorarioVerao = HorarioVeraoOfLetter(horario_verao);
  return 1;
}

// Accepted on every path: the fields are set first, and neither a null frame nor an unreadable
// signature turns the result into a refusal.
BOOL CmdEntradaMILInterno::InitCheck(CommandDataFisco* cmd_data) {
  m_iMode = MODE_MNI | MODE_MO | MODE_MBT;
  m_iCondicoes = kConditionsHardware;
  m_iQtParameters = 0;
  m_bValidCmd = 1;
  m_eCmdType = CMD_ENTRADA_MIL_INTERNO;
  // A null frame or a record of layout 1 or lower gives no signature to read, so the field is
  // zeroed instead of keeping what it held.
  if (cmd_data == nullptr || m_iCmdVersion <= 1) {
    memset(m_cAssinaturaDigital, 0, sizeof(m_cAssinaturaDigital));
    return 1;
  }
  // A recorded authorisation that does not read leaves the one built in.
  char signature[sizeof(m_cAssinaturaDigital)] = {};
  // The signature is read into a local of the same size, so a read that fails part way cannot
  // damage the member.
  const ParamRow rows[] = {Text<256, 256>(0, signature)};
  if (ReadParameters(cmd_data, rows)) memcpy(m_cAssinaturaDigital, signature, sizeof(signature));
  return 1;
}

// MODE_MIL is only recorded here; the Unadmitted rules do not refuse the command in another mode.
BOOL CmdSaidaMIL::InitCheck(CommandDataFisco* cmd_data) {
  SetExecutionFlags(1, 1, 1, 0, 0, 1);
  return StandardInitCheck(cmd_data, Unadmitted(MODE_MIL, kConditionsReading, 0), nullptr, 0);
}

BOOL CmdSaidaMILInterno::InitCheck(CommandDataFisco*) {
  m_iMode = MODE_MIL;
  m_iCondicoes = kConditionsHardware;
  m_iQtParameters = 0;
  m_bValidCmd = 1;
  m_eCmdType = CMD_SAIDA_MIL_INTERNO;
  return 1;
}

// The order of the parameters differs from CmdEntradaMIL: the time is parameter 0 and the date
// parameter 2, with the daylight-saving letter between them. Both still fill the one m_DataHora,
// so swapping the indexes would read each with the wrong length.
BOOL CmdSaidaMIT::InitCheck(CommandDataFisco* cmd_data) {
  SetExecutionFlags(1, 1, 1, 0, 0, 1);
  char horario_verao = 0;
  const ParamRow rows[] = {
      Time(0, &m_DataHora, 6, 6),
      Char(1, &horario_verao, 1, kHorarioVeraoLetters),
      Date(2, &m_DataHora, 8, 8),
      Text<20, 20>(3, m_cNrFabricacao),
      Int(4, &m_iCRO, 1, 3),
      Text<256, 256>(5, m_cAssinaturaDigital),
  };
  if (!StandardInitCheck(cmd_data, Rules(kConditionsHardware, 6, kCountExact, MODE_MIT), rows,
                         std::size(rows))) {
    return 0;
  }
  m_bHorarioVerao = HorarioVeraoOfLetter(horario_verao);
  return 1;
}

// Carries neither a mode restriction nor a condition, so the step into the blocked mode is not
// held back by the state of the device.
BOOL CmdEntradaMBD::InitCheck(CommandDataFisco*) {
  FIXED_INTERNAL_CHECK((FixedCheck{kEveryMode, kConditionsNone, CMD_ENTRADA_MBD, true}));
  return 1;
}

BOOL CmdEntradaMBDInterno::InitCheck(CommandDataFisco*) {
  FIXED_INTERNAL_CHECK((FixedCheck{kEveryMode, kConditionsNone, CMD_ENTRADA_MBD_INTERNO, true}));
  return 1;
}

// Recorded for MODE_MO only and with sequence 0, as for its internal twin below; the two differ
// only in the command code.
BOOL CmdEntradaMIT::InitCheck(CommandDataFisco*) {
  FIXED_INTERNAL_CHECK((FixedCheck{MODE_MO, kConditionsHardware, CMD_ENTRADA_MIT, true}));
  return 1;
}

BOOL CmdEntradaMITInterno::InitCheck(CommandDataFisco*) {
  FIXED_INTERNAL_CHECK((FixedCheck{MODE_MO, kConditionsHardware, CMD_ENTRADA_MIT_INTERNO, true}));
  return 1;
}

// Unlike the other fixed commands it keeps the sequence number it was built with, and it turns off
// the filling of a reply.
BOOL CmdSaidaMITInterno::InitCheck(CommandDataFisco*) {
  FIXED_INTERNAL_CHECK((FixedCheck{MODE_MIL, kConditionsHardware, CMD_SAIDA_MIT_INTERNO, false}));
  m_bDoFillReply = 0;
  return 1;
}

BOOL CmdRecuperaFiscalDataInterno::InitCheck(CommandDataFisco*) {
  FIXED_INTERNAL_CHECK(
      (FixedCheck{kAllButBlocked, kConditionsHardware, CMD_RECUPERA_FISCAL_DATA, true}));
  m_eError = ERR_NO_ERROR;
  return 1;
}

// The frame is optional: without it the command code and sequence stay as built. The conditions
// are left as built in either case.
BOOL CmdGravaDadosReimpressaoInterno::InitCheck(CommandDataFisco* cmd_data) {
  m_iMode = MODE_MIL;
  m_iQtParameters = 0;
  m_bValidCmd = 1;
  m_eError = ERR_NO_ERROR;
  if (cmd_data != nullptr) {
    m_eCmdType = cmd_data->m_Cmd;
    m_iCmdSeq = cmd_data->GetCmdSeq();
  }
  return 1;
}

// m_bValidCmd starts at 0 and is raised only at the end, so each early return leaves the command
// invalid. The mode is checked for live execution only; other instances go straight to the
// parameter.
BOOL CmdAlteraStatusJornada::InitCheck(CommandDataFisco* cmd_data) {
  m_iMode = kAllButBlocked;
  m_iCondicoes = kConditionsHardware;
  m_iQtParameters = 1;
  m_bValidCmd = 0;
  m_eCmdType = CMD_ALTERA_STATUS_JORNADA;
  m_iCmdSeq = 0;
  if (m_eInstanceType == IT_EXEC_NORMAL && !CheckMode()) return 0;
  // Without a frame the status is the one its builder set.
  if (cmd_data != nullptr) {
    int status = 0;
    // The 1 and 5 are lengths: a status of one to five digits is read.
    const ParamRow rows[] = {Int(0, &status, 1, 5)};
    if (!ReadParameters(cmd_data, rows)) return RefuseParameters(ERR_PAR_INVALIDO);
    // Assigned only after a successful read, so a refused frame leaves the earlier status in
    // place.
    m_iStatusJornada = static_cast<JORNADA_STATUS_INDEX>(status);
  }
  m_bValidCmd = 1;
  m_eError = ERR_NO_ERROR;
  return 1;
}

// A null frame fills the admission fields but is refused, since the date and time can only come
// from the frame. CmdSetaTempoOperacional treats the same case as valid.
BOOL CmdRetornoFaltaEnergia::InitCheck(CommandDataFisco* cmd_data) {
  const InitCheckRules rules = Unadmitted(kAllButBlocked, kConditionsPrinter, 2);
  if (cmd_data == nullptr) {
    m_iMode = rules.mode;
    m_iCondicoes = rules.conditions;
    m_iQtParameters = rules.parameters;
    m_bValidCmd = 0;
    m_eCmdType = CMD_RETORNO_FALTA_ENERGIA;
    m_iCmdSeq = 0;
    return 0;
  }
  const ParamRow rows[] = {Date(0, &m_DateTime, 8, 8), Time(1, &m_DateTime, 6, 6)};
  return StandardInitCheck(cmd_data, rules, rows, std::size(rows));
}

// There are two ways in: with a frame the timestamp is read from parameters 0 and 1, without one
// the command is valid before it has a time. The mode is not enforced on either.
BOOL CmdSetaTempoOperacional::InitCheck(CommandDataFisco* cmd_data) {
  const InitCheckRules rules =
      Unadmitted(MODE_MNI | MODE_MO | MODE_MIT | MODE_MIL, kConditionsHardware, 2);
  // Set ahead of the branch so that no reply is filled on either path.
  m_bDoFillReply = 0;
  if (cmd_data == nullptr) {
    // The operating-mode manager stamps the time after the check.
    m_iMode = rules.mode;
    m_iCondicoes = rules.conditions;
    m_iQtParameters = rules.parameters;
    m_eCmdType = CMD_SETA_TEMPO_OPERACIONAL;
    m_iCmdSeq = 0;
    m_bValidCmd = 1;
    return 1;
  }
  const ParamRow rows[] = {Date(0, &m_Timestamp, 8, 8), Time(1, &m_Timestamp, 6, 6)};
  return StandardInitCheck(cmd_data, rules, rows, std::size(rows));
}

// The flag is read into a local and handed to setHorarioVerao only after acceptance, so a refused
// command changes no daylight-saving state.
BOOL CmdHorarioVerao::InitCheck(CommandDataFisco* cmd_data) {
  int in_force = 0;
  const ParamRow rows[] = {IntIn(0, &in_force, 1, 1, 0, 1)};
  if (!StandardInitCheck(cmd_data,
                         Rules(kConditionsNoPrinting, 1, kCountExact,
                               MODE_MO | MODE_MBT | MODE_MIL),
                         rows, std::size(rows))) {
    return 0;
  }
  setHorarioVerao(in_force);
  return 1;
}

// Same date, time and letter layout as CmdEntradaMIL but without the signature, hence three
// parameters.
BOOL CmdAjustaRelogio::InitCheck(CommandDataFisco* cmd_data) {
  char horario_verao = 0;
  const ParamRow rows[] = {
      Date(0, &m_DataHora, 8, 8),
      Time(1, &m_DataHora, 6, 6),
      Char(2, &horario_verao, 1, kHorarioVeraoLetters),
  };
  if (!StandardInitCheck(cmd_data,
                         Rules(kConditionsDevice, 3, kCountExact, MODE_MPF | MODE_MNI | MODE_MIL),
                         rows, std::size(rows))) {
    return 0;
  }
  m_bHorarioVerao = HorarioVeraoOfLetter(horario_verao);
  return 1;
}

// With no count check, no conditions and no admission by mode, parameters sent along do not refuse
// it and it can be checked in every mode.
BOOL CmdStatusFabricante::InitCheck(CommandDataFisco* cmd_data) {
  return StandardInitCheck(cmd_data, Unadmitted(kEveryMode, kConditionsNone, 0, kCountNone),
                           nullptr, 0);
}

BOOL CmdTestMfMfdReadWrite::InitCheck(CommandDataFisco* cmd_data) {
  SetExecutionFlags(0, 1, 0, 0, 1, 0);
  const int own_sequence = m_iCmdSeq;
  const ParamRow rows[] = {Int(0, &iMemory, 1, 1), Int(1, &iAction, 1, 1)};
  const BOOL valid = StandardInitCheck(cmd_data, Unadmitted(MODE_CMBD, kConditionsNone, 2), rows,
                                       std::size(rows));
  // The standard check may replace the sequence number with that of the frame, so the saved one is
  // put back on success and on refusal alike.
  m_iCmdSeq = own_sequence;
  return valid;
}

// Takes the command code from the frame straight away, so the caller must pass one. The mode test
// applies to live execution only; a replayed record is accepted whatever the current mode.
BOOL CmdConfirmaMBD::InitCheck(CommandDataFisco* cmd_data) {
  m_iMode = MODE_CMBD;
  m_iCondicoes = kConditionsNone;
  m_iQtParameters = 0;
  m_bValidCmd = 1;
  m_eCmdType = cmd_data->m_Cmd;
  m_bDoPrint = 0;
  // Live, only the confirmation step of the blocking may confirm it.
  if (m_eInstanceType == IT_EXEC_NORMAL && GetFiscalMode() != MODE_CMBD) {
    return RefuseParameters(ERR_INVALID_COMMAND);
  }
  return 1;
}

// The mode, count, code and sequence are still filled in before the refusal, so the refused
// command can be told apart by them. A frame is required for that.
BOOL CmdAcionaPreenchimentoMF_MFD::InitCheck(CommandDataFisco* cmd_data) {
  // Never accepted: filling the memories is for the factory's test builds.
  m_iMode = MODE_MO;
  m_iCondicoes = kConditionsNoCounter;
  m_iQtParameters = 3;
  m_eCmdType = cmd_data->m_Cmd;
  m_iCmdSeq = cmd_data->GetCmdSeq();
  return RefuseParameters(ERR_INVALID_COMMAND);
}

BOOL CmdTesteDeGuilhotina::InitCheck(CommandDataFisco* cmd_data) {
  int tipo = 0;
  const ParamRow rows[] = {
      Int(0, &tipo, 1, 1),
      Int(1, &m_Repeticoes, 1, 6),
      Int(2, &m_WaitMiliSeconds, 1, 6),
  };
  // Refusal by mode is reported as ERR_CON_NECESSITA_INTERVENCAO, as for the cut settings.
  const InitCheckRules rules =
      RefusingModeWith(Rules(kConditionsNoCounter, 3, kCountExact,
                             MODE_MPF | MODE_MNI | MODE_MIT | MODE_MIL),
                       ERR_CON_NECESSITA_INTERVENCAO);
  if (!StandardInitCheck(cmd_data, rules, rows, std::size(rows))) return 0;
  // The type is a single digit, at most 9, so narrowing it to eight bits loses nothing.
  m_TipoCorteTeste = static_cast<uint8_t>(tipo);
  return MarkInitOk(this, 1);
}
