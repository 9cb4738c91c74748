// Parameter checks of the fiscal programming: tax rates and special
// totalizers, payment methods, non-fiscal and management totalizers, the
// tax authority's key and address, shop and sequence numbers, operator,
// currency, taxpayer header, document quota, CNPJ/IE/IM, grand-total
// coding and the serial number.
#include <string.h>

#include <iterator>

#include "commands/command_data.h"
#include "commands/fiscal_commands_enums.h"
#include "commands/fiscal_commands_programming.h"
#include "commands/init_check.h"
#include "commands/init_check_helpers.h"
#include "foundation/text_utils.h"
#include "modes/mode_record.h"
#include "platform/devices/serial_interface.h"
#include "printer/get_text_printer_device.h"
#include "printer/nf_interpreter.h"

namespace {

constexpr int32_t kProgramming = MODE_MO | MODE_MIL;
constexpr int32_t kConditionsNoPrinting = 70;  // NVRAM, RTC, HW

// Programs a table only in logical intervention.
constexpr InitCheckRules InterventionRules(int32_t parameters) {
  return Rules(kConditionsNoCounter, parameters, kCountExact, MODE_MIL);
}

// Reads the six special-totalizer counts of an enabling or disabling
// command in order: each is empty (-1, not given) or one character whose
// value above '0' must be 2 or 3; each is checked before the next one is
// read.
template <class Totalizers>
BOOL ReadTotalizerCounts(CommandDataFisco* frame, Totalizers* command) {
  int* const counts[] = {&command->m_iSubstTributariaICMS,  &command->m_iIsentoICMS,
                         &command->m_iNaoIncidenciaICMS,    &command->m_iSubstTributariaISSQN,
                         &command->m_iIsentoISSQN,          &command->m_iNaoIncidenciaISSQN};
  for (int i = 0; i < 6; ++i) {
    char text[2] = {};
    const ParamRow row[] = {Text<0, 1>(i, text)};
    if (!ReadParameters(frame, row)) return 0;
    const int value = text[0] == '\0' ? -1 : text[0] - '0';
    if (value != -1 && value != 2 && value != 3) return 0;
    *counts[i] = value;
  }
  return 1;
}

// One text of the taxpayer header: its raw form (escape sequences
// allowed), its plain form and the plain length it needs.
struct HeaderText {
  ParamRow raw;
  int* raw_size;
  unsigned char* raw_field;
  int raw_capacity;
  char* plain;
  int plain_capacity;
  int plain_minimum;  // the plain text must be longer than this
};

}  // namespace

BOOL CmdInsereAliquota::InitCheck(CommandDataFisco* cmd_data) {
  char imposto = 0;
  const ParamRow rows[] = {
      IntIn(0, &m_iIndice, 1, 2, 1, 30),
      Char(1, &imposto, 1, kImpostoLetters),
      Int(2, &m_nValorPercentual, 4, 4),
  };
  if (!StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 3, kCountExact, kProgramming),
                         rows, std::size(rows))) {
    return 0;
  }
  m_eImposto = ImpostoOfLetter(imposto);
  return 1;
}

BOOL CmdHabilitaTotalizadores::InitCheck(CommandDataFisco* cmd_data) {
  if (!StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 6, kCountExact, kProgramming),
                         nullptr, 0)) {
    return 0;
  }
  return ReadTotalizerCounts(cmd_data, this) ? 1 : RefuseParameters(ERR_PAR_INVALIDO);
}

BOOL CmdDesabilitaTotalizadores::InitCheck(CommandDataFisco* cmd_data) {
  if (!StandardInitCheck(cmd_data, InterventionRules(6), nullptr, 0)) return 0;
  return ReadTotalizerCounts(cmd_data, this) ? 1 : RefuseParameters(ERR_PAR_INVALIDO);
}

BOOL CmdInsereMeiosPagamento::InitCheck(CommandDataFisco* cmd_data) {
  static const ChoiceDigit kVinculacaoDigits[] = {{0, SEM_CCD}, {1, COM_CCD}};
  const ParamRow rows[] = {
      IntIn(0, &m_iIndice, 1, 2, 2, 20),
      Text<4, 15>(1, m_cNome),
      Choice(2, &m_eVinculacaoCCD, kVinculacaoDigits),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 3, kCountExact, kProgramming),
                           rows, std::size(rows));
}

BOOL CmdInsereRegOpeNF::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      IntIn(0, &m_iIndice, 1, 2, 3, 30),
      Text<4, 15>(1, m_cNome),
      Char(2, &m_cEntradaSaida, 1, "EeSs"),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 3, kCountExact, kProgramming),
                           rows, std::size(rows));
}

BOOL CmdInsereRelGerencial::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {IntIn(0, &m_iIndice, 1, 2, 2, 30), Text<4, 15>(1, m_cNome)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 2, kCountExact, kProgramming),
                           rows, std::size(rows));
}

BOOL CmdProgramaChavePublicaFisco::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Text<1, 256>(0, m_cModulo), Text<1, 256>(1, m_cExpoente)};
  return StandardInitCheck(cmd_data, InterventionRules(2), rows, std::size(rows));
}

BOOL CmdProgramaEndTransEletronica::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Text<1, 1024>(0, m_cEndEletronico)};
  return StandardInitCheck(cmd_data, InterventionRules(1), rows, std::size(rows));
}

BOOL CmdProgramaLoja::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Text<1, 4>(0, m_cIdentificacaoLoja)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 1, kCountExact, kProgramming),
                           rows, std::size(rows));
}

BOOL CmdProgramaSequenciaECF::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {IntIn(0, &m_iNrSequenciaECF, 3, 3, 1, 999)};
  return StandardInitCheck(cmd_data, InterventionRules(1), rows, std::size(rows));
}

BOOL CmdProgramaOperador::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Text<1, 20>(0, m_cTexto)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 1, kCountExact, kProgramming),
                           rows, std::size(rows));
}

BOOL CmdProgramaMoeda::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Text<2, 4>(0, m_cSimboloMoeda)};
  if (!StandardInitCheck(cmd_data, InterventionRules(1), rows, std::size(rows))) return 0;
  if (strspn(m_cSimboloMoeda, " ") == strlen(m_cSimboloMoeda)) {
    return RefuseParameters(ERR_PAR_INVALIDO);
  }
  return 1;
}

BOOL CmdProgramaUsuario::InitCheck(CommandDataFisco* cmd_data) {
  if (!StandardInitCheck(cmd_data, InterventionRules(3), nullptr, 0)) return 0;
  // Each text is kept raw and also run through a capturing printer: what it
  // prints is its plain form; the raw form keeps only what prints and the
  // formatting the header can reproduce.
  const HeaderText texts[] = {
      {Hex<6, 52>(0, m_RawRazaoSocial, &m_RawRazaoSocialSize), &m_RawRazaoSocialSize,
       m_RawRazaoSocial, sizeof(m_RawRazaoSocial), m_cRazaoSocial, sizeof(m_cRazaoSocial), 5},
      {Hex<0, 52>(1, m_RawNomeFantasia, &m_RawNomeFantasiaSize), &m_RawNomeFantasiaSize,
       m_RawNomeFantasia, sizeof(m_RawNomeFantasia), m_cNomeFantasia, sizeof(m_cNomeFantasia),
       -1},
      {Hex<4, 132>(2, m_RawEndereco, &m_RawEnderecoSize), &m_RawEnderecoSize, m_RawEndereco,
       sizeof(m_RawEndereco), m_cEndereco, sizeof(m_cEndereco), 3},
  };
  CBufferInterface channel;
  NFInterpreter interpreter;
  GetTextPrinterDevice capture;
  capture.Init(&interpreter, &channel);
  for (const HeaderText& text : texts) {
    const ParamRow row[] = {text.raw};
    if (!ReadParameters(cmd_data, row)) return RefuseParameters(ERR_PAR_INVALIDO);
    capture.PrintString(reinterpret_cast<const char*>(text.raw_field), *text.raw_size);
    if (capture.GetString(text.plain, text.plain_capacity) <= text.plain_minimum) {
      return RefuseParameters(ERR_PAR_INVALIDO);
    }
    *text.raw_size =
        capture.GetFiltered(reinterpret_cast<char*>(text.raw_field), text.raw_capacity);
    capture.SetDefaultValues();
  }
  return 1;
}

BOOL CmdProgramaQtDocAutorizados::InitCheck(CommandDataFisco* cmd_data) {
  // Only a replayed record of layout 2 or later carries the COO it was
  // programmed at.
  const bool with_coo = m_eInstanceType != IT_EXEC_NORMAL && m_iCmdVersion >= 2;
  const ParamRow rows[] = {
      Hex<256, 256>(0, m_cParametrosEnc, nullptr),
      Int(1, &m_iCOO, 1, 9),
  };
  const size_t count = with_coo ? 2 : 1;
  return StandardInitCheck(cmd_data,
                           Rules(kConditionsNoPrinting, static_cast<int32_t>(count), kCountExact,
                                 MODE_MO | MODE_MBT | MODE_MIL),
                           rows, count);
}

BOOL CmdProgramaCNPJ_IE_IM::InitCheck(CommandDataFisco* cmd_data) {
  // Seven parameters, or eight with the document-printing switch before the
  // signature; with neither the count is reported against eight.
  EErrorType count_error = ERR_NO_ERROR;
  const bool seven = cmd_data->CheckQtParameters(7, &count_error) != 0;
  static const ChoiceDigit kTipoUsuarioDigits[] = {{0, COMERCIO}};
  const ParamRow rows[] = {
      Text<14, 14>(0, m_cCNPJ),
      Text<0, 20>(1, m_cIE),
      Text<0, 20>(2, m_cIM),
      Text<0, 2>(3, m_cUF),
      Text<0, 3>(4, m_cMunicipio),
      Choice(5, &m_eTipoUsuario, kTipoUsuarioDigits),
  };
  if (!StandardInitCheck(cmd_data,
                         Rules(kConditionsPrinting, seven ? 7 : 8, kCountExact,
                               MODE_MNI | MODE_MIL),
                         rows, std::size(rows))) {
    return 0;
  }
  if (!CheckFieldValid(m_cCNPJ, 14)) return RefuseParameters(ERR_PAR_INVALIDO);
  m_iHabilitaImpressaoDocumentos = 1;
  if (!seven) {
    int enabled = 1;
    const int length = cmd_data->GetParameterBOOLEAN(&enabled, 6, 0);
    if (length < 0) return RefuseParameters(ERR_PAR_INVALIDO);
    m_iHabilitaImpressaoDocumentos = length == 0 ? 1 : enabled;
  }
  const ParamRow signature[] = {Hex<256, 256>(seven ? 6 : 7, m_cAssinaturaDigital, nullptr)};
  if (!ReadParameters(cmd_data, signature)) return RefuseParameters(ERR_PAR_INVALIDO);
  return 1;
}

BOOL CmdProgramaCodificacaoGT::InitCheck(CommandDataFisco* cmd_data) {
  const InitCheckRules rules = RefusingModeWith(InterventionRules(1), ERR_CON_NECESSITA_INTERVENCAO);
  if (m_iCmdVersion >= 2) {
    // Withdrawn from layout 2 on: whatever the frame holds, such a record
    // is no command at all.
    const InitCheckRules withdrawn = {rules.mode, rules.conditions, rules.parameters,
                                      kCountNone, false};
    StandardInitCheck(cmd_data, withdrawn, nullptr, 0);
    return RefuseParameters(ERR_UNKNOWN);
  }
  const ParamRow rows[] = {Text<10, 10>(0, m_cCodificacaoGT)};
  if (StandardInitCheck(cmd_data, rules, rows, std::size(rows))) return 1;
  // Any count failure reads as missing parameters.
  if (m_eError == ERR_PAR_EXCESSO_PARAMETROS) m_eError = ERR_PAR_FALTA_PARAMETROS;
  return 0;
}

BOOL CmdProgramaNrSerie::InitCheck(CommandDataFisco* cmd_data) {
  // Layout 1 carried a fifth parameter, counted but not read.
  const int32_t parameters = m_iCmdVersion == 1 ? 5 : 4;
  const ParamRow rows[] = {
      Text<1, 15>(0, m_cMarca),
      Text<1, 20>(1, m_cModelo),
      Text<1, 7>(2, m_cTipo),
      Text<20, 20>(3, m_cSerial),
  };
  const InitCheckRules rules =
      RefusingModeWith(Rules(kConditionsNoCounter, parameters, kCountExact, MODE_MPF),
                       ERR_INVALID_COMMAND);
  return MarkInitOk(this, StandardInitCheck(cmd_data, rules, rows, std::size(rows)));
}
