// The fiscal effects' common rules: document signing, the manufacturer's
// detail bytes of an error reply, the internal CF-e signature record, the
// CF-e search key and the opening of a new fiscal movement.
#include "fiscal/fiscal_common.h"

#include <string.h>

#include "commands/command_manager.h"
#include "commands/command_protocol.h"
#include "commands/command_resources.h"
#include "commands/fiscal_commands.h"
#include "live_services/waiting_rtd_command.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "platform/os/nonvolatile_section.h"
#include "storage/mf_settings_registers.h"

void LiveCheckpoint(CommandManager* manager, const char* step) {
  if (manager != nullptr) Update_Commands_CS(manager->GetInterfaceType());
  CheckPowerFail(step);
}

void QueueCfeSignature(CommandManager* manager, FiscalDataController* controller, int tipo) {
  if (manager == nullptr) return;
  // The COO is read at this call, so the caller must already have counted the receipt for the
  // record to carry its number.
  CmdGravaAssinaturaCfeInterno record(tipo, controller->Contador_Get(COUNTER_COO));
  record.SetFDController(controller);
  record.SetCmdManager(manager);
  if (manager->AppendCmdToInternalExecQueue(&record, sizeof(record))) Update_Commands_CS(_PAF_);
  record.Destroy();
}

int StoreNewChaveDeBusca(FiscalDataController* controller, bool into_receipt) {
  char key[Cupom::kChaveDeBuscaSize] = {};
  // Drawn before the key is generated. If the generation then fails, the new random number stays
  // while both stored keys keep their old value.
  controller->CFe_SetRandomNumberCFe(nullptr, 0);
  if (controller->CFe_GenerateChaveDeBusca(key, sizeof(key)) == nullptr) return 0;
  // The receipt's copy does not affect the result: the return value is that of the CF-e store
  // alone.
  if (into_receipt) controller->Cupom_SetChaveDeBusca(key, sizeof(key));
  return controller->CFe_SetChaveDeBusca(key, sizeof(key));
}

// Signs the current document once, on the live road only: the block the
// controller builds is signed by the crypto chip and the signature travels
// in the command's journal record. A refused signature leaves the command
// unsigned, with no error.
void Command::AssinaDocumento(RtcAbsoluteTime a_dtExecStart, Financial valorTotal) {
  if (m_bSignedDoc || !IsLive(m_eInstanceType) || FDController == nullptr) return;
  LiveCheckpoint(m_CmdManager, "AssinaDocumento");
  // A time whose s is 0 stands for the command's own start. The overload that takes only the total
  // relies on this.
  RtcAbsoluteTime signed_time = a_dtExecStart.s == 0 ? m_dtExecStart : a_dtExecStart;
  char signature[sizeof(m_sAssinaturaDigitalDocumento)];
  memset(signature, 0, sizeof(signature));
  BOOL signed_ok = FDController->AssinaturaDigital_Get(signature, signed_time, valorTotal);
  LiveCheckpoint(m_CmdManager, "AssinaDocumento");
  // Only an answer of exactly 1 counts as signed; after any other the buffer is dropped.
  if (signed_ok == 1) SetSignatureDoc(signature);
  // Taken again because the checkpoint above ran before the signature went into the command.
  if (m_CmdManager != nullptr) Update_Commands_CS(m_CmdManager->GetInterfaceType());
}

void Command::AssinaDocumento(Financial valorTotal) {
  AssinaDocumento(RtcAbsoluteTime(), valorTotal);
}

// RET2-RET3 carry the detail code above the manufacturer's base (128) as a
// 16-bit little-endian number on an error reply; a success reply clears
// RET3 and keeps RET2.
void Command::DecodeRet3Ret4Fabricante(unsigned char* cat, unsigned char* ret,
                                       unsigned char /*spr*/, int /*lastPackage*/) {
  if (*cat == 0) {
    ret[3] = 0;
    return;
  }
  // Codes at or below the base give 0, which keeps the unsigned subtraction from wrapping. With
  // the base at 128, code 428 leaves 300 (0x012C), so ret[2] becomes 0x2C and ret[3] 0x01.
  unsigned detail = m_eErrorDetailed > ERR_DETALHE_FABRICANTE
                        ? static_cast<unsigned>(m_eErrorDetailed - ERR_DETALHE_FABRICANTE)
                        : 0u;
  ret[2] = static_cast<unsigned char>(detail & 0xFFu);
  ret[3] = static_cast<unsigned char>((detail >> 8) & 0xFFu);
}

// Kept across a power failure: a second cut before the next opening must
// not lose the notice's record.
VELQARA_NONVOLATILE int g_bRZReturningFromPowerFail = 0;

void CmdInternoAbrirNovoMovimento(FiscalDataController* a_FiscalDataController,
                                  CommandManager* a_cmdManager, int a_ReturnFromPowerFail) {
  if (a_FiscalDataController == nullptr || a_cmdManager == nullptr) return;
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();

  CmdAlteraStatusJornada change;
  RtcAbsoluteTime movement = a_FiscalDataController->Jornada_GetDataMovimento();
  if (movement.s == 0) {
    change.SetStatusJornada(JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO);
  } else {
    change.SetFDController(a_FiscalDataController);
    change.SetExecStart(now);
    RtcCalendar day_end;
    day_end = movement;
    // The arguments run seconds, minutes, hours, so this is 23:59:59 of the movement's day. The
    // calendar form is needed only to move the time; the comparison uses absolute time. A movement
    // opened at 14:00 is still pre-blocked at 23:59:59 that day, since the test is strict, and
    // counts as not started from 00:00:00 of the next.
    day_end.setTime(59, 59, 23);
    RtcAbsoluteTime last_moment;
    last_moment = day_end;
    change.SetStatusJornada(now > last_moment ? JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO
                                              : JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO);
  }
  change.InitCheck(nullptr);
  // The flags run check, fiscal, print, post-print, log, reply: the change is checked, applied and
  // logged, but neither printed nor answered.
  change.SetExecutionFlags(1, 1, 0, 0, 1, 0);
  if (!a_cmdManager->InsertCmdToInternalExecQueue(&change, sizeof(change), 0)) {
    FiscalDataController::FiscalDataControlerLogicalError(
        "SEM COMANDO INTERNO DISPONIVEL PARA A JORNADA");
  }
  change.Destroy();

  if (a_ReturnFromPowerFail == 1) {
    CmdRetornoFaltaEnergia back;
    back.SetFDController(a_FiscalDataController);
    back.SetCmdManager(a_cmdManager);
    back.SetDefaultPrinterDevice();
    // Called by hand because the flags below switch the queued check off. The record enters the
    // queue already marked as printed, with only its log step left to run.
    back.FiscalCheck();
    back.SetStatus(CMD_PRINT_OK);
    back.SetExecutionFlags(0, 0, 0, 0, 1, 0);
    // Position 1 places it behind the status change inserted at 0, so the day's change comes
    // first.
    if (!a_cmdManager->InsertCmdToInternalExecQueue(&back, sizeof(back), 1)) {
      FiscalDataController::FiscalDataControlerLogicalError(
          "SEM COMANDO INTERNO DISPONIVEL PARA A JORNADA");
    }
    back.Destroy();
  }
  // Must follow both insertions, or the backup would lack the records just queued.
  a_cmdManager->BackupInternalQueue(PafInternalCommandsBkp);
}


BOOL QueueInternal(CommandManager* manager, Command* command, BOOL check, BOOL fiscal, BOOL print,
                   BOOL post_print, BOOL log, BOOL reply) {
  BOOL queued = 0;
  if (manager != nullptr) {
    // Set before the append: the queue takes its own copy, so flags changed afterwards would not
    // reach it.
    command->SetExecutionFlags(check, fiscal, print, post_print, log, reply);
    queued = manager->AppendCmdToInternalExecQueue(command, sizeof(*command));
    if (queued) Update_Commands_CS(manager->GetInterfaceType());
  }
  command->Destroy();
  return queued;
}

MfdFiscoPrinterRetrieveCommand* InitRetriever(MfdFiscoPrinterRetrieveCommand** slot,
                                              EErrorType* error) {
  // Later calls with the same slot reuse this object and only initialise it again.
  if (*slot == nullptr) *slot = new MfdFiscoPrinterRetrieveCommand;
  if ((*slot)->Init() == 0) {
    *error = ERR_UNKNOWN;
    (*slot)->Free();
    return nullptr;
  }
  return *slot;
}

BOOL ChangeFiscoRecord(FiscalDataController* controller, EInstanceType type, const char* url,
                       int timeout_secs, EErrorType* error) {
  if (!KeepsLiveBookkeeping(type)) return 1;
  MFFisco fisco;
  // Here 1 means failure, unlike the BOOL results around it. The last record is loaded first so
  // that changing one field carries the others over into the new record.
  if (Command::loadFiscoContentFromMf(fisco, controller) == 1) {
    *error = ERR_INT_RECUPERACAO_MF;
    return 0;
  }
  // A non-null url selects the address and timeout_secs is then ignored; the two are never changed
  // in one call.
  if (url != nullptr) {
    fisco.setUrlEnderecoEletronico(url);
  } else {
    fisco.setTimeoutToSendRtdSecs(timeout_secs);
    WaitingRtdCommand::setTimeoutRtdSeconds(static_cast<uint32_t>(timeout_secs));
  }
  // The journal recovery ends here: the edited record is dropped, and just the time-out handed to
  // WaitingRtdCommand outlives the call.
  if (!IsLive(type)) return 1;
  if (controller->Fisco_MFStore(&fisco) == 0) {
    *error = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  return 1;
}
