// Parameter checks of the readings, reports and downloads: X and Z, the
// fiscal-memory reading, the journal reprint, the downloads and the upload,
// the electronic data capture, the RTD text, the CF-e XML reading and search
// key, the command-version query and the internal CF-e signature record.
#include <string.h>

#include <iterator>

#include "commands/command_data.h"
#include "commands/fiscal_commands_enums.h"
#include "commands/fiscal_commands_readings.h"
#include "commands/init_check.h"
#include "commands/init_check_helpers.h"
#include "modes/mode_record.h"

namespace {

constexpr int32_t kReadingModes = MODE_MNI | MODE_MO | MODE_MBT | MODE_MIT | MODE_MIL;
constexpr int32_t kDownloadModes =
    MODE_MO | MODE_MBT | MODE_MIT | MODE_MIL | MODE_CMBD | MODE_MBD;
constexpr int32_t kRetrievalModes = MODE_MO | MODE_MBT | MODE_MIT | MODE_MIL;

constexpr int32_t kConditionsReading = 86;  // NVRAM, RTC, COO, HW
constexpr int32_t kConditionsDevice = 66;   // NVRAM, HW
constexpr int32_t kConditionsFunction = 32;  // HW_OK_FNC
constexpr int32_t kConditionsNone = CONDICOES_NENHUMA;

constexpr uint32_t kSecondsPerDay = 86400;

// The same moment's day at 23:59:59.
RtcAbsoluteTime EndOfDay(RtcAbsoluteTime moment) {
  RtcAbsoluteTime end;
  end = moment.Seconds() - moment.Seconds() % kSecondsPerDay + (kSecondsPerDay - 1);
  return end;
}

// The parameter area's length as the readers see it.
uint32_t AreaLength(const CommandDataFisco* frame) {
  return frame->m_CmdLength > CommandDataFisco::kMaxParameterBytes
             ? CommandDataFisco::kMaxParameterBytes
             : frame->m_CmdLength;
}

// Range of a download or reprint by its search mode. Dates are ddmmyyyy;
// numbers have up to `digits` digits.
struct RangeRows {
  ParamRow first;
  ParamRow last;
};

RangeRows DateRange(RtcAbsoluteTime* first, RtcAbsoluteTime* last) {
  return {Date(1, first, 8, 8), Date(2, last, 8, 8)};
}

RangeRows NumberRange(int* first, int* last, int digits) {
  return {Int(1, first, 1, digits), Int(2, last, 1, digits)};
}

// Reads parameters 1 and 2 of a download as dates (DATA) or numbers of up
// to `digits` digits; with TOTAL they are present but not read.
BOOL ReadDownloadRange(CommandDataFisco* frame, EModoParametro mode, RtcAbsoluteTime* first_date,
                       RtcAbsoluteTime* last_date, int* first, int* last, int digits) {
  if (mode == TOTAL) return 1;
  const RangeRows range =
      mode == DATA ? DateRange(first_date, last_date) : NumberRange(first, last, digits);
  const ParamRow rows[] = {range.first, range.last};
  return ReadParameters(frame, rows);
}

// The medium of a reading: 0 printed (the printer must be able to print);
// 1 and 2 to a file (the document counter does not matter), 1 also with the
// execution flags of a reading that goes to the host.
void ApplyReadingMedium(int digit, EMidia* medium, int32_t* conditions, Command* command) {
  if (digit == 0) {
    *medium = IMPRESSAO;
    *conditions |= CONDICOES_CAN_PRINT;
    return;
  }
  *medium = ARQUIVO;
  *conditions &= ~CONDICOES_COO_OVERFLOW;
  if (digit == 1) command->SetExecutionFlags(1, 1, 1, 0, 1, 1);
}

}  // namespace

BOOL CmdLeituraX::InitCheck(CommandDataFisco* cmd_data) {
  int medium = 0;
  const ParamRow rows[] = {IntIn(0, &medium, 1, 1, 0, 1)};
  if (!StandardInitCheck(cmd_data, Rules(kConditionsReading, 1, kCountExact, kReadingModes),
                         rows, std::size(rows))) {
    return 0;
  }
  ApplyReadingMedium(medium, &m_eMidia, &m_iCondicoes, this);
  return 1;
}

BOOL CmdReducaoZ::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {IntIn(2, &m_bTransmiteDadosRz, 1, 1, 0, 1)};
  if (!StandardInitCheck(cmd_data,
                         Rules(kConditionsPrinting, 3, kCountExact, MODE_MO | MODE_MBT), rows,
                         std::size(rows))) {
    return 0;
  }
  // The clock setting is optional: a date or time that does not read asks
  // for none (the zero time).
  const RtcAbsoluteTime none;
  if (!cmd_data->GetParameterDATETIME(&m_DataHora, 0, 1, 8, 'D')) m_DataHora = none;
  if (m_DataHora != none && !cmd_data->GetParameterDATETIME(&m_DataHora, 1, 1, 6, 'H')) {
    m_DataHora = none;
  }
  return 1;
}

BOOL CmdLeituraMF::InitCheck(CommandDataFisco* cmd_data) {
  static const ChoiceDigit kTipoDigits[] = {{1, ANALITICO}, {2, SIMPLIFICADO}};
  static const ChoiceDigit kSearchDigits[] = {{1, DATA}, {2, CRZ}};
  int medium = 0;
  const ParamRow rows[] = {
      IntIn(0, &medium, 1, 1, 0, 2),
      Choice(1, &m_eTipo, kTipoDigits),
      Choice(2, &m_eSearchMode, kSearchDigits),
  };
  if (!StandardInitCheck(cmd_data, Rules(kConditionsReading, 5, kCountExact, kReadingModes),
                         rows, std::size(rows))) {
    return 0;
  }
  ApplyReadingMedium(medium, &m_eMidia, &m_iCondicoes, this);
  const RangeRows range = m_eSearchMode == DATA
                              ? RangeRows{Date(3, &m_DataInicial, 1, 8), Date(4, &m_DataFinal, 1, 8)}
                              : RangeRows{Int(3, &m_uiCrzInicial, 1, 8), Int(4, &m_uiCrzFinal, 1, 8)};
  const ParamRow range_rows[] = {range.first, range.last};
  if (!ReadParameters(cmd_data, range_rows)) return RefuseParameters(ERR_PAR_INVALIDO);
  return 1;
}

BOOL CmdReimprimeMFD::InitCheck(CommandDataFisco* cmd_data) {
  // The reprint reads the current layout whatever the record says; the
  // recorded version stays for the fiscal effect, which counts the reprints
  // of old records itself.
  m_iVersaoRegistrada = m_iCmdVersion;
  m_iCmdVersion = 2;
  static const ChoiceDigit kTipoDigits[] = {{1, DATA}, {2, COO}};
  const ParamRow rows[] = {Choice(0, &m_eTipo, kTipoDigits)};
  if (!StandardInitCheck(cmd_data,
                         Rules(kConditionsNoCounter, 3, kCountExact,
                               MODE_MO | MODE_MBT | MODE_MIT | MODE_MIL),
                         rows, std::size(rows))) {
    return 0;
  }
  const RangeRows range = m_eTipo == DATA ? DateRange(&m_DataHoraInicial, &m_DataHoraFinal)
                                          : NumberRange(&m_iCOOInicial, &m_iCOOFinal, 9);
  const ParamRow range_rows[] = {range.first, range.last};
  if (!ReadParameters(cmd_data, range_rows)) return RefuseParameters(ERR_PAR_INVALIDO);
  if (m_eTipo == DATA) m_DataHoraFinal = EndOfDay(m_DataHoraFinal);
  return 1;
}

BOOL CmdDownloadSB::InitCheck(CommandDataFisco* cmd_data) {
  return StandardInitCheck(
      cmd_data, Parameterless(kDownloadModes & ~MODE_CMBD, kConditionsFunction), nullptr, 0);
}

BOOL Command::CrzDownloadInitCheck(CommandDataFisco* cmd_data, EModoParametro* mode,
                                   RtcAbsoluteTime* first_date, RtcAbsoluteTime* last_date,
                                   int* first_crz, int* last_crz) {
  static const ChoiceDigit kSearchDigits[] = {{1, DATA}, {2, CRZ}, {3, TOTAL}};
  const ParamRow rows[] = {Choice(0, mode, kSearchDigits)};
  if (!StandardInitCheck(cmd_data, Rules(kConditionsFunction, 3, kCountExact, kDownloadModes),
                         rows, std::size(rows))) {
    return 0;
  }
  if (!ReadDownloadRange(cmd_data, *mode, first_date, last_date, first_crz, last_crz, 6)) {
    return RefuseParameters(ERR_PAR_INVALIDO);
  }
  return 1;
}

BOOL CmdDownloadMF::InitCheck(CommandDataFisco* cmd_data) {
  if (!CrzDownloadInitCheck(cmd_data, &m_eSearchMode, &m_DataHoraInicial, &m_DataHoraFinal,
                            &m_iCRZInicial, &m_iCRZFinal)) {
    return 0;
  }
  if (m_eSearchMode == DATA && m_DataHoraFinal < m_DataHoraInicial) {
    return RefuseParameters(ERR_PAR_DATAI_MAIOR_DATAF);
  }
  if (m_eSearchMode == CRZ && m_iCRZFinal < m_iCRZInicial) {
    return RefuseParameters(ERR_PAR_CRZI_MAIOR_CRZF);
  }
  return 1;
}

BOOL CmdDownloadMFD::InitCheck(CommandDataFisco* cmd_data) {
  static const ChoiceDigit kSearchDigits[] = {{1, DATA}, {2, CRZ}, {3, COO}, {4, TOTAL}};
  const ParamRow rows[] = {Choice(0, &m_eSearchMode, kSearchDigits)};
  if (!StandardInitCheck(cmd_data, Rules(kConditionsFunction, 3, kCountExact, kDownloadModes),
                         rows, std::size(rows))) {
    return 0;
  }
  if (!ReadDownloadRange(cmd_data, m_eSearchMode, &m_DataHoraInicial, &m_DataHoraFinal,
                         &m_iCrzCooInicial, &m_iCrzCooFinal, m_eSearchMode == CRZ ? 6 : 9)) {
    return RefuseParameters(ERR_PAR_INVALIDO);
  }
  if (m_eSearchMode == TOTAL) return 1;
  if (m_eSearchMode == DATA) {
    return m_DataHoraInicial > m_DataHoraFinal ? RefuseParameters(ERR_PAR_DATAI_MAIOR_DATAF) : 1;
  }
  if (m_iCrzCooFinal < m_iCrzCooInicial) {
    return RefuseParameters(m_eSearchMode == CRZ ? ERR_PAR_CRZI_MAIOR_CRZF
                                                 : ERR_PAR_COOI_MAIOR_COOF);
  }
  return 1;
}

// The order of the range is checked later, with the fiscal checks.
BOOL CmdDownloadTDM::InitCheck(CommandDataFisco* cmd_data) {
  return CrzDownloadInitCheck(cmd_data, &m_eSearchMode, &m_DataHoraInicial, &m_DataHoraFinal,
                              &m_iCRZInicial, &m_iCRZFinal);
}

BOOL CmdPhysDownload::InitCheck(CommandDataFisco* cmd_data) {
  // Every step runs, and the command keeps its own code.
  SetExecutionFlags(1, 1, 1, 1, 1, 1);
  const EEscCmd own_code = m_eCmdType;
  const ParamRow rows[] = {Int(0, &m_Type, 1, 1)};
  const BOOL valid = StandardInitCheck(
      cmd_data,
      Rules(kConditionsNone, 1, kCountExact,
            MODE_MPF | MODE_MNI | MODE_MIT | MODE_MIL | MODE_CMBD | MODE_MBD),
      rows, std::size(rows));
  m_eCmdType = own_code;
  return valid;
}

BOOL CmdUploadSB::InitCheck(CommandDataFisco* cmd_data) {
  m_bDoLog = 0;
  if (!StandardInitCheck(cmd_data,
                         Rules(kConditionsDevice, 1, kCountNone,
                               MODE_MNI | MODE_MO | MODE_MBT | MODE_MIL | MODE_CMBD),
                         nullptr, 0)) {
    return 0;
  }
  // A binary packet: type, 16-bit little-endian sequence, data. A packet
  // too short for its header is refused rather than read past the frame.
  const uint32_t length = AreaLength(cmd_data);
  if (length < 3) return RefuseParameters(ERR_PAR_INVALIDO);
  unsigned char packet[CommandDataFisco::kMaxParameterBytes];
  cmd_data->GetParameterBYTE(packet, static_cast<int>(length));
  m_cTipoPacote = packet[0];
  m_iSequenciaPacote = packet[1] | (packet[2] << 8);
  m_iTamanhoBuffer = static_cast<int>(length) - 3;
  memcpy(m_cBuffer, packet + 3, static_cast<size_t>(m_iTamanhoBuffer));
  return 1;
}

namespace {

// The indices each data group may ask for (inclusive). Groups 8, 9, 10, 17,
// 18 and 99 take any index; no other group exists.
struct CaptureGroup {
  int group;
  int low;
  int high;
};

const CaptureGroup kCaptureGroups[] = {
    {1, 0, 17},  {2, 0, 30},  {3, 0, 30},  {4, 0, 9},   {5, 0, 60},  {6, 0, 3},
    {7, 0, 21},  {11, 0, 60}, {12, 0, 30}, {13, 0, 30}, {14, 0, 20}, {15, 0, 25},
    {16, 1, 5},  {19, 1, 2},  {20, 0, 5},  {21, 0, 2},
};

bool CaptureIndexAllowed(int group, int index) {
  if (group != 99 && (group < 1 || group > 21)) return false;
  for (const CaptureGroup& bounds : kCaptureGroups) {
    if (bounds.group == group) return index >= bounds.low && index <= bounds.high;
  }
  return true;
}

}  // namespace

BOOL CmdCapturaEletronicaDados::InitCheck(CommandDataFisco* cmd_data) {
  m_bDoFiscal = 0;
  const ParamRow rows[] = {Int(0, &m_iGrupo, 1, 2), Int(1, &m_iIndice, 0, 5)};
  if (!StandardInitCheck(cmd_data,
                         Rules(kConditionsDevice, 2, kCountExact, kReadingModes | MODE_CMBD | MODE_MBD),
                         rows, std::size(rows))) {
    return 0;
  }
  if (!CaptureIndexAllowed(m_iGrupo, m_iIndice)) return RefuseParameters(ERR_PAR_INVALIDO);
  return 1;
}

BOOL CmdImprimeRTDnaRedZ::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Hex<0, 1024>(0, m_cMsg, &m_iTamanhoMsg)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 1), rows, std::size(rows));
}

BOOL CmdLeituraCupomFiscalXML::InitCheck(CommandDataFisco* cmd_data) {
  static const ChoiceDigit kTipoDigits[] = {{1, DATA}, {2, COO}, {3, CCF}, {4, CB_CFE}};
  const ParamRow rows[] = {Choice(0, &m_eTipo, kTipoDigits)};
  if (!StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 3, kCountExact, kRetrievalModes),
                         rows, std::size(rows))) {
    return 0;
  }
  // The start is required; the end may be empty.
  ParamRow range[2] = {};
  size_t count = 2;
  switch (m_eTipo) {
    case DATA:
      range[0] = Date(1, &m_DataHoraInicial, 8, 8);
      range[1] = Date(2, &m_DataHoraFinal, 0, 8);
      break;
    case COO:
      range[0] = Int(1, &m_iCOOInicial, 1, 9);
      range[1] = Int(2, &m_iCOOFinal, 0, 9);
      break;
    case CCF:
      range[0] = Int(1, &m_iCCFInicial, 1, 9);
      range[1] = Int(2, &m_iCCFFinal, 0, 9);
      break;
    default:  // CB_CFE: the 44-character key of one CF-e
      range[0] = Text<44, 44>(1, m_cCB_CFE);
      count = 1;
      break;
  }
  if (!ReadParameters(cmd_data, range, count)) return RefuseParameters(ERR_PAR_INVALIDO);
  // A range that ends before it starts (or has no end) is its start alone.
  if (m_eTipo == DATA) {
    if (m_DataHoraFinal < m_DataHoraInicial) m_DataHoraFinal = m_DataHoraInicial;
    m_DataHoraFinal = EndOfDay(m_DataHoraFinal);
  } else if (m_eTipo == COO && m_iCOOFinal < m_iCOOInicial) {
    m_iCOOFinal = m_iCOOInicial;
  } else if (m_eTipo == CCF && m_iCCFFinal < m_iCCFInicial) {
    m_iCCFFinal = m_iCCFInicial;
  }
  return MarkInitOk(this, 1);
}

BOOL CmdRetornaChaveDeBusca::InitCheck(CommandDataFisco* cmd_data) {
  static const ChoiceDigit kTipoDigits[] = {{0, COO}, {1, CCF}};
  const ParamRow rows[] = {Choice(0, &m_eTipo, kTipoDigits)};
  if (!StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 2, kCountExact, kRetrievalModes),
                         rows, std::size(rows))) {
    return 0;
  }
  const ParamRow number[] = {Int(1, m_eTipo == COO ? &m_iCOO : &m_iCCF, 1, 9)};
  if (!ReadParameters(cmd_data, number)) return RefuseParameters(ERR_PAR_INVALIDO);
  return MarkInitOk(this, 1);
}

BOOL CmdPesquisaVersaoCmds::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Int(0, &m_iNrECF, 0, 3)};
  return StandardInitCheck(
      cmd_data, Rules(kConditionsDevice, 1, kCountExact, MODE_MO | MODE_MBT | MODE_MIL), rows,
      std::size(rows));
}

BOOL CmdGravaAssinaturaCfeInterno::InitCheck(CommandDataFisco* cmd_data) {
  // The sequence byte stays as built; any parameter that does not read
  // leaves the command invalid, so that a short record is never taken for a
  // signature.
  const int own_sequence = m_iCmdSeq;
  const ParamRow rows[] = {
      Int(0, &m_Tipo, 1, 3),
      Int(1, &m_VersaoLayoutCFe, 1, 3),
      Int(2, &m_COODocumento, 1, 6),
  };
  const InitCheckRules rules = {kDownloadModes, kConditionsNone, 3, kCountNone, false};
  const BOOL read = StandardInitCheck(cmd_data, rules, rows, std::size(rows));
  m_iCmdSeq = own_sequence;
  if (!read) return 0;
  int count = 0;
  cmd_data->GetParameterBYTEPAR(m_AssinaturaCFe, 3, sizeof(m_AssinaturaCFe), &count);
  if (count != static_cast<int>(sizeof(m_AssinaturaCFe))) {
    return RefuseParameters(ERR_PAR_INVALIDO);
  }
  return 1;
}
