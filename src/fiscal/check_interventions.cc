// Pre-execution checks of the intervention commands: entering the logical
// intervention with the maker's signed authorisation, leaving it, leaving
// the technical intervention with its signed authorisation, and the
// intervention commands whose check always accepts.
//
// Authorisations are checked only by the signature service and fail
// closed: anything but its plain success refuses.
#include <stdio.h>
#include <string.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "fiscal/check_common.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/md5.h"
#include "modes/mode_record.h"
#include "platform/services/firmware_services.h"
#include "platform/services/signature.h"
#include "printer/printer_device.h"

namespace {

// A MIL entry from the authority's port lasts this long.
constexpr uint32_t kFiscoInterventionSeconds = 900;
// The technical intervention cannot be left once the CRO reaches it.
constexpr int kMaxCroToLeaveMit = 200;

EInterfaceType InterfaceOf(const Command& command) {
  CommandManager* manager = command.GetCmdManager();
  return manager != nullptr ? manager->GetInterfaceType() : _PAF_;
}

// Runs the clock adjustment's check on the time the command carries; its
// refusal is the command's.
template <class Cmd>
bool ClockAccepts(Cmd& command, FiscalCheckContext& check) {
  CmdAjustaRelogio clock;
  clock.SetFDController(check.fdc);
  clock.SetPrinterDevice(command.GetPrinterDevice());
  clock.SetInstanceType(command.GetInstanceType());
  clock.SetDataHora(command.m_DataHora, command.m_bHorarioVerao);
  if (clock.FiscalCheck()) {
    command.m_bAtualiza_DataHora = 1;
    return true;
  }
  command.m_bAtualiza_DataHora = 0;
  return check.Refuse(clock.GetError());
}

// ---- Entering the logical intervention ----

bool MakerAuthorisesIntervention(CmdEntradaMIL& entry, FiscalCheckContext& check) {
  FiscalDataController* fdc = check.fdc;
  char serial[21] = {};
  fdc->DadosECF_GetNrFabrECF(serial, sizeof(serial));
  char cnpj[15] = {};
  fdc->DadosContribuinte_GetCNPJ(cnpj, sizeof(cnpj));
  unsigned short cro = static_cast<unsigned short>(fdc->Contador_Get(COUNTER_CRO));
  RtcAbsoluteTime time = entry.m_DataHora;
  RtcAbsoluteTime deadline = entry.m_DataHora_Timeout;
  char version[3];
  memcpy(version, entry.m_VersaoSB, sizeof(version));
  EInterfaceType interface = InterfaceOf(entry);
  Update_Commands_CS(interface);
  CheckPowerFail("FiscalCheck");
  if (CSignature::Manufacturer_MIL_MIT(
          reinterpret_cast<const unsigned char*>(entry.m_cAssinaturaDigital), time, &deadline,
          serial, cnpj, cro, &nvram_MIL_CMD_List, version, interface) != 1) {
    return check.Refuse(ERR_ASSINATURA_ARQUIVO);
  }
  CheckPowerFail("FiscalCheck");
  if (interface == _FISCO_) {
    RtcAbsoluteTime now;
    now.GetCurrentDateTime();
    entry.m_DataHora_Timeout = now + RtcRelativeTime(kFiscoInterventionSeconds);
  } else {
    entry.m_DataHora_Timeout = deadline;
  }
  memcpy(entry.m_VersaoSB, version, sizeof(version));
  return true;
}

// Without paper the intervention starts only between documents, on a day
// that can be left as it is.
bool PaperOrQuietDay(CmdEntradaMIL& entry, FiscalCheckContext& check) {
  PrinterDevice* printer = entry.GetPrinterDevice();
  if (printer != nullptr && printer->CanPrint()) return true;
  JORNADA_STATUS_INDEX status = check.fdc->Jornada_GetStatus();
  bool quiet = status == JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO ||
               status == JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO ||
               status == JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO;
  return (check.NoDocumentOpen(kProbeAsIs) && quiet) || check.Refuse(ERR_SEM_PAPEL);
}

// ---- Leaving the interventions ----

bool InLogicalIntervention(CmdSaidaMIL& exit, FiscalCheckContext& check) {
  int mode = GetFiscalMode();
  if (mode == MODE_MIL) return true;
  EErrorType detail = exit.GetErrorDetailedMode(static_cast<EFiscalMode>(mode));
  return check.Refuse(mode == MODE_MIT ? ERR_CON_FORA_INTERVENCAO : ERR_CON_NECESSITA_INTERVENCAO,
                      detail);
}

bool CroAllowsLeavingMit(CmdSaidaMIT&, FiscalCheckContext& check) {
  return check.fdc->Contador_Get(COUNTER_CRO) < kMaxCroToLeaveMit || check.Refuse(ERR_SAIR_MIT);
}

// Layout of the authorisation to leave the technical intervention once
// deciphered: the digest of the parameter text closes the block.
constexpr int kAuthorisationBlock = 128;
constexpr int kDigestOffset = 112;
constexpr int kSerialWidth = 20;

// The maker signs the digest of "ddmmyyyy" + the 20-byte serial number +
// the CRO as three digits, taken up to the text's first NUL; the serial and
// CRO must also be this printer's.
bool MakerAuthorisesLeavingMit(CmdSaidaMIT& exit, FiscalCheckContext& check) {
  char text[8 + kSerialWidth + 16] = {};
  exit.m_DataHora.ToStrDate("ddmmyyyy", text);
  memcpy(text + 8, exit.m_cNrFabricacao, kSerialWidth);
  snprintf(text + 8 + kSerialWidth, sizeof(text) - 8 - kSerialWidth, "%03d", exit.m_iCRO);
  unsigned char digest[16];
  MD5_CTX md5;
  MD5Init(&md5);
  MD5Update(&md5, reinterpret_cast<const unsigned char*>(text),
            static_cast<unsigned>(strnlen(text, sizeof(text))));
  MD5Final(digest, &md5);
  Update_Commands_CS(InterfaceOf(exit));
  CheckPowerFail("FiscalCheck");

  unsigned char block[kAuthorisationBlock] = {};
  if (CSignature::MIL_MIT(reinterpret_cast<const unsigned char*>(exit.m_cAssinaturaDigital),
                          block, 1) != 1) {
    CheckPowerFail("FiscalCheck");
    return check.Refuse(ERR_ASSINATURA_ARQUIVO);
  }
  if (memcmp(block + kDigestOffset, digest, sizeof(digest)) != 0) {
    return check.Refuse(ERR_PAR_INVALIDO);
  }
  char serial[32] = {};
  check.fdc->DadosECF_GetNrFabrECF(serial, sizeof(serial));
  bool same = strncmp(serial, exit.m_cNrFabricacao, kSerialWidth) == 0 &&
              check.fdc->Contador_Get(COUNTER_CRO) == exit.m_iCRO;
  return same || check.Refuse(ERR_PAR_INVALIDO);
}

template <class Cmd>
bool AlwaysAccept(Cmd&, FiscalCheckContext&) {
  return true;
}

}  // namespace

FISCAL_CHECK_RULES(CmdEntradaMIL, MakerAuthorisesIntervention, ClockAccepts, PaperOrQuietDay)
FISCAL_CHECK_RULES(CmdSaidaMIL, InLogicalIntervention)
FISCAL_CHECK_RULES(CmdSaidaMIT, CroAllowsLeavingMit, ClockAccepts, MakerAuthorisesLeavingMit)
FISCAL_CHECK_RULES(CmdEntradaMBD, AlwaysAccept)
FISCAL_CHECK_RULES(CmdEntradaMIT, AlwaysAccept)
FISCAL_CHECK_RULES(CmdEntradaMILInterno, AlwaysAccept)
FISCAL_CHECK_RULES(CmdSaidaMILInterno, AlwaysAccept)
FISCAL_CHECK_RULES(CmdEntradaMBDInterno, AlwaysAccept)
FISCAL_CHECK_RULES(CmdEntradaMITInterno, AlwaysAccept)
FISCAL_CHECK_RULES(CmdSaidaMITInterno, AlwaysAccept)
