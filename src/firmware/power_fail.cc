/*
 * Brings a command that a power cut interrupted back to a state from which it can run on.
 * PowerFailReturn finds that command in the execution queue or, failing that, in the internal one,
 * arranges the power-return notice and uses up one of the interface's attempts; with none left,
 * the queues are restarted instead. PrepareCommand then decides which execution steps are still to
 * run and puts the internal queue in order. Two further functions deal with fiscal effects missing
 * from a restored data model, and the last one reprints an open management report. The attempt
 * state is kept per interface, 0 or 1.
 */
#include "firmware/power_fail.h"

#include <stddef.h>
#include <string.h>

#include "commands/command.h"
#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands.h"
#include "documents/non_fiscal_layout.h"
#include "firmware/executor_locks.h"
#include "firmware/fiscal_data_recovery.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/firmware_services.h"

namespace {

// Both switches start at 1 and, once turned off, stay off until ResetPowerFailRunFlags.
// PowerFailReturn turns the message switch off after printing a notice that depends on it, so a
// second pass does not print that notice again.
int g_iPowerFailMessageEnabled = 1;
int g_iCheckReimpressaoEnabled = 1;

// Three resumptions are granted: the counter goes 3, 2, 1, 0, and the next PowerFailReturn finds 0
// and has the queues restarted.
constexpr uint32_t kPowerFailAttempts = 3;

// Guards the indexing of PowerControl and PowerCounter, which are read and written directly by
// interface number.
bool ValidInterface(int iInterface) { return iInterface == 0 || iInterface == 1; }

}  // namespace

// Enabling an interface that is already enabled changes nothing, so repeated calls do not hand out
// fresh attempts; RefillPowerFailAttempts is the way to do that.
void EnablePowerControl(int iInterface) {
  if (!ValidInterface(iInterface) || PowerControl[iInterface] == kPowerControlEnabled) return;
  PowerControl[iInterface] = kPowerControlEnabled;
  PowerCounter[iInterface] = kPowerFailAttempts;
}

// Clears the counter as well, so an attempt check made while control is disabled takes the restart
// path.
void DisablePowerControl(int iInterface) {
  if (!ValidInterface(iInterface)) return;
  PowerControl[iInterface] = kPowerControlDisabled;
  PowerCounter[iInterface] = 0;
}

int IsPowerControlEnabled(int iInterface) {
  return ValidInterface(iInterface) && PowerControl[iInterface] == kPowerControlEnabled ? 1 : 0;
}

// A disabled interface keeps its 0; a refill must not give attempts to an interface whose control
// is off.
void RefillPowerFailAttempts(int iInterface) {
  if (IsPowerControlEnabled(iInterface) == 1) PowerCounter[iInterface] = kPowerFailAttempts;
}

// Stops at 0, the value by which PowerFailCheckAttempts knows that the attempts are used up.
void PowerControlDecreaseCounter(int iInterface) {
  if (ValidInterface(iInterface) && PowerCounter[iInterface] != 0) --PowerCounter[iInterface];
}

void DisablePowerFailMessage() { g_iPowerFailMessageEnabled = 0; }
int IsPowerFailMessagePrintEnabled() { return g_iPowerFailMessageEnabled; }
void DisableCheckReimpressaGerencial() { g_iCheckReimpressaoEnabled = 0; }
int IsCheckReimpressaGerencialEnabled() { return g_iCheckReimpressaoEnabled; }

void ResetPowerFailRunFlags() {
  g_iPowerFailMessageEnabled = 1;
  g_iCheckReimpressaoEnabled = 1;
}

// Answers 1 while an attempt is left. At 0 it restarts the interface's commands, turns its power
// control off and answers 0; an invalid interface also gets 0, with nothing touched.
int PowerFailCheckAttempts(int iInterface) {
  if (!ValidInterface(iInterface)) return 0;
  // A stored value beyond the limit is cut to it, so a counter of 57 grants three attempts, not
  // 57.
  if (PowerCounter[iInterface] > kPowerFailAttempts) PowerCounter[iInterface] = kPowerFailAttempts;
  if (PowerCounter[iInterface] != 0) return 1;
  // The host port is already served while the executor starts: a frame
  // admitted in the middle of the restart would be acknowledged into
  // queues being emptied, its reply awaited for ever. Admitted before, it
  // is dropped with them and the restart settles its reply; after, it runs.
  CMutexLock busy_lock(&mutexIsBusy);
  // The lock lasts until the function returns, so the restart, the disabling and the update are
  // one step for whoever waits on it.
  Restart_Commands(iInterface, 0);
  DisablePowerControl(iInterface);
  Update_Commands_CS(iInterface);
  return 0;
}

namespace {

// A command set aside whole while its queue is rolled back or reset.
struct SetAside {
  // Aligned for any type, because a command object is copied into these raw bytes.
  alignas(std::max_align_t) unsigned char bytes[kCommandSlotSize];
  Command* cmd = nullptr;
  // Finding nothing sets cmd to null, which also clears what an earlier Take left.
  void Take(const Command* found) { cmd = found != nullptr ? found->CopyInto(bytes) : nullptr; }
};

}  // namespace

// Settles what a resumed command still has to do. The flags stand in the order of
// SetExecutionFlags: fiscal check, fiscal, print, post-print, log, reply. The returned command can
// differ from cmd, since a rolled-back internal queue may have another head, and it is null when
// that queue has none.
Command* PrepareCommand(Command* cmd, CommandManager* manager, int bIsInternalCmd) {
  if (cmd == nullptr || manager == nullptr) return nullptr;
  const int iface = manager == &cmdFiscoManager ? 1 : 0;
  BYTE* internal_area = iface == 1 ? FiscoInternalCommands : PafInternalCommands;
  // State, flags, status and code are read before any queue changes: an internal cmd lies in the
  // very queue that is rolled back below.
  const ECmdState state = cmd->GetState();
  BOOL flags[6] = {cmd->DoFiscalCheck(), cmd->DoFiscal(), cmd->DoPrint(),
                   cmd->DoFiscalPostPrint(), cmd->DoLog(), cmd->DoFillReply()};
  const EStatus status = cmd->GetStatus();
  const EEscCmd code = cmd->GetCmdType();
  Command* run = cmd;

  // The reply was already filled, so the checks, the fiscal step, the post-print and the record
  // are not repeated. Printing keeps its flag except for the two readings named here, and the
  // reply flag stays as it was.
  if (status == CMD_FILL_REPLY_OK) {
    flags[0] = flags[1] = flags[4] = 0;
    if (code == CMD_LEITURA_MF || code == CMD_REIMPRESSAO_MFD) flags[2] = 0;
    flags[3] = 0;
  } else if (code != CMD_SETA_TEMPO_OPERACIONAL && code != CMD_TEST_MF_MFD_READ_WRITE) {
    // Static, so the function must not run twice at once; each use refills both through Take.
    static SetAside operating_time, notice;
    const int time_at = manager->FindInternalExecCommand(CMD_SETA_TEMPO_OPERACIONAL);
    const int notice_at = manager->FindInternalExecCommand(CMD_RETORNO_FALTA_ENERGIA);
    // The copies are made now because the rollback or reset below may drop or move the queued
    // originals.
    operating_time.Take(time_at >= 0 ? manager->InternalExecAt(time_at) : nullptr);
    notice.Take(notice_at >= 0 ? manager->InternalExecAt(notice_at) : nullptr);
    // Once printing is done, only the reply flag is left, and the internal queue stays as it is.
    const bool printed = IsStatusLower(status, CMD_PRINT_OK) == 0;
    if (printed) {
      flags[0] = flags[1] = flags[2] = flags[3] = flags[4] = 0;
    } else if (bIsInternalCmd) {
      manager->RollBackInternalQueue(internal_area);
      // The head after the rollback takes over the state that cmd had and starts without an error.
      // The flags set on it at the end are also those read from cmd.
      run = manager->HeadInternalExec();
      if (run != nullptr) {
        run->SetError(ERR_NO_ERROR);
        run->SetState(state);
        run->SetInstanceType(IT_EXEC_NORMAL);
      }
    } else {
      manager->ResetInternalQueuesForResumed(internal_area, *cmd);
      cmd->SetCmdManager(manager);
    }
    if (!printed) {
      // The operating time goes back to the tail first, so a notice that is appended comes after
      // it.
      if (operating_time.cmd != nullptr)
        manager->AppendCmdToInternalExecQueue(operating_time.cmd, kCommandSlotSize);
      if (notice.cmd != nullptr) {
        if (bIsInternalCmd || code == CMD_ENTRADA_MIL || code == CMD_SAIDA_MIL ||
            code == CMD_SAIDA_MIT) {
          // Positions count from 0 at the head: 1 is directly behind the command to run, and a
          // CMD_REDUCAO_Z keeps one more command ahead of the notice.
          manager->InsertCmdToInternalExecQueue(notice.cmd, kCommandSlotSize,
                                                code == CMD_REDUCAO_Z ? 2 : 1);
        } else {
          manager->AppendCmdToInternalExecQueue(notice.cmd, kCommandSlotSize);
        }
      }
    }
  }
  if (run != nullptr)
    run->SetExecutionFlags(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]);
  Update_Commands_CS(iface);
  // Comes after the update, so a cut noticed here finds the changed queue already accounted for.
  CheckPowerFail("PrepareCommand");
  return run;
}

namespace {

// The commands of a document (receipt, non-fiscal receipt, voucher,
// management report) and the drawer, cutter and message commands: their
// effects live in the fiscal data model alone, never in the fiscal memory,
// so running them again after the model lost them stores nothing twice.
constexpr EEscCmd kEffectsInTheModelOnly[] = {
    CMD_ABRE_CUPOM,        CMD_VENDE_ITEM,          CMD_CANCELA_ITEM,
    CMD_EFETUA_PAGAMENTO,  CMD_FECHA_CUPOM,         CMD_ABRE_GAVETA,
    CMD_CANCELA_CUPOM,     CMD_ABRE_CCD,            CMD_IMPRIME_CCD_GERENCIAL,
    CMD_FECHA_CCD_GERENCIAL, CMD_ACIONA_GUILHOTINA, CMD_ABRE_GERENCIAL,
    CMD_ABRE_ESTORNO_CCD,  CMD_IMPRIME_SEGUNDA_VIA_CCD, CMD_REIMPRIME_CCD,
    CMD_ABRE_CUPOM_NF,     CMD_VENDE_ITEM_NF,       CMD_FECHA_CUPOM_NF,
    CMD_ESTORNA_PAGAMENTO, CMD_SANGRIA,             CMD_MENSAGEM_ID_APLICATIVO,
    CMD_INTERROMPE_LEITURAS, CMD_EFETUA_DESC_ACRES_ITEM, CMD_CANCELA_DESC_ACRES_ITEM,
    CMD_EFETUA_DESC_ACRES_SUBTOTAL, CMD_CANCELA_DESC_ACRES_SUBTOTAL,
    CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO, CMD_IDENTIFICA_CONSUMIDOR_RODAPE,
    CMD_VENDE_ITEM_DETALHADO};

// A code absent from the list counts as having effects outside the model; a new command is
// therefore not run again unless it is added there.
bool EffectsInTheModelOnly(EEscCmd code) {
  for (EEscCmd listed : kEffectsInTheModelOnly) {
    if (listed == code) return true;
  }
  return false;
}

}  // namespace

// Sends a finished, error-free command through its fiscal step again when the restored model lacks
// its effects, and answers 1 if it did. Only codes of the list above qualify.
int RedoEffectsLostToRestore(Command* cmd) {
  if (cmd == nullptr || cmd->GetStatus() != CMD_FILL_REPLY_OK ||
      cmd->GetError() != ERR_NO_ERROR || cmd->DoFiscal() != 1 ||
      !EffectsInTheModelOnly(cmd->GetCmdType())) {
    return 0;
  }
  cmd->SetStatus(CMD_LOG_OK);
  // Log and reply are off: the record was written the first time, and a second one would count the
  // command twice.
  cmd->SetExecutionFlags(cmd->DoFiscalCheck(), 1, cmd->DoPrint(), cmd->DoFiscalPostPrint(), 0, 0);
  return 1;
}

// The counterpart for commands that must not run again because their effects reach beyond the
// model: the model is recovered instead. The command must have finished without error and have a
// fiscal and a log step, for without a record there is nothing to rebuild from. Only a successful
// first recovery call answers 1; the fallback call with 0 still ends in 0.
int RebuildEffectsFromJournal(Command* cmd, FiscalDataController* controller,
                              CommandManager* manager) {
  if (cmd == nullptr || controller == nullptr ||
      IsStatusLower(cmd->GetStatus(), CMD_FILL_REPLY_OK) ||
      cmd->GetError() != ERR_NO_ERROR || cmd->DoFiscal() != 1 || cmd->DoLog() != 1 ||
      EffectsInTheModelOnly(cmd->GetCmdType())) {
    return 0;
  }
  if (CheckRecoverFiscalData(controller, manager, 1) == 1) return 1;
  CheckRecoverFiscalData(controller, manager, 0);
  return 0;
}

// Returns the command to resume, or null when none was interrupted. *bIsInternalCmd is written
// only when a command is found, so the caller must not read it after a null.
Command* PowerFailReturn(CommandManager* manager, FiscalDataController* controller,
                         int iInterface, int* bIsInternalCmd) {
  if (manager == nullptr || bIsInternalCmd == nullptr || !ValidInterface(iInterface))
    return nullptr;
  CmdRetornoFaltaEnergia notice;
  notice.SetFDController(controller);
  notice.SetCmdManager(manager);
  notice.SetDefaultPrinterDevice();
  notice.FiscalCheck();
  // The answer is not needed: if the attempts were used up, the queues have been restarted by now
  // and the search below works on what is left.
  PowerFailCheckAttempts(iInterface);

  Command* cmd = nullptr;
  Command* head = manager->HeadExec();
  // A head that had not begun is not resumed here. CMD_PF_RECOVER counts as begun, so a second cut
  // during the recovery finds the same command again.
  if (head != nullptr &&
      (head->GetState() == CMD_IN_EXECUTION || head->GetState() == CMD_PF_RECOVER)) {
    cmd = head;
    *bIsInternalCmd = 0;
    cmd->SetState(CMD_PF_RECOVER);
  } else if ((head = manager->HeadInternalExec()) != nullptr) {
    *bIsInternalCmd = 1;
    const EEscCmd head_code = head->GetCmdType();
    const bool report_open =
        head_code == CMD_ABRE_GERENCIAL ||
        (head_code == CMD_IMPRIME_CCD_GERENCIAL && controller != nullptr &&
         controller->GetFlag(FLAG_RG_ABERTO) == 1);
    const int count = manager->GetInternalExecCount();
    for (int i = 0; i < count; ++i) {
      Command* walked = manager->InternalExecAt(i);
      if (walked == nullptr) break;
      // The head is marked first, and the next test may overwrite the mark: with a report open and
      // its reply not yet filled, it ends as CMD_IN_EXECUTION like the others.
      if (i == 0) walked->SetState(CMD_PF_RECOVER);
      if (report_open && IsStatusLower(walked->GetStatus(), CMD_FILL_REPLY_OK))
        walked->SetState(CMD_IN_EXECUTION);
    }
    cmd = head;
  } else {
    EErrorType error = ERR_NO_ERROR;
    // No command was cut, but an open document still has to show the interruption. The notice is
    // printed on the spot and queued with only its log step left.
    if (controller != nullptr && controller->Suporte_ExisteDocumentoAberto(&error) == 1 &&
        IsPowerFailMessagePrintEnabled()) {
      notice.Print();
      notice.SetStatus(CMD_PRINT_OK);
      DisablePowerFailMessage();
      notice.SetExecutionFlags(0, 0, 0, 0, 1, 0);
      manager->AppendCmdToInternalExecQueue(&notice, sizeof(notice));
      Update_Commands_CS(iInterface);
    }
    return nullptr;
  }

  const EEscCmd code = cmd->GetCmdType();
  // The same code closes a management report or a voucher, and only the voucher counts as closing
  // below; the report gets its notice at once.
  const bool closes_report =
      code == CMD_FECHA_CCD_GERENCIAL && static_cast<CmdFechaCCDGerencial*>(cmd)->IsGerencial();
  const bool closing = code == CMD_FECHA_CUPOM || code == CMD_FECHA_CUPOM_NF ||
                       code == CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO ||
                       (code == CMD_FECHA_CCD_GERENCIAL && !closes_report);
  // The notice goes on paper now only where the document continues. For a closing command it must
  // come after the closing print, so it is left to the queued notice's print flag; CMD_REDUCAO_Z
  // has its own branch.
  if (((cmd->IsValid() && code != CMD_REDUCAO_Z && code != CMD_FECHA_CUPOM &&
        code != CMD_FECHA_CUPOM_NF && code != CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO &&
        code != CMD_FECHA_CCD_GERENCIAL) ||
       closes_report) &&
      IsPowerFailMessagePrintEnabled()) {
    notice.Print();
    notice.SetStatus(CMD_PRINT_OK);
    DisablePowerFailMessage();
  }

  const int queued_notice = manager->FindInternalExecCommand(CMD_RETORNO_FALTA_ENERGIA);
  if (code != CMD_REDUCAO_Z) {
    notice.SetExecutionFlags(0, 0, closing ? 1 : 0, 0, 1, 0);
    if (closing) notice.SetaAcionaGuilhotina(1);
    // Goes behind a notice already queued, so several cuts keep their order: one found at index 2
    // puts this at 3. Otherwise it goes to 1, right behind the head.
    manager->InsertCmdToInternalExecQueue(
        &notice, sizeof(notice), queued_notice >= 0 ? static_cast<unsigned>(queued_notice) + 1 : 1);
    Update_Commands_CS(iInterface);
  } else if (IsStatusLower(cmd->GetStatus(), CMD_FILL_REPLY_OK) == 0) {
    // This notice is printed whatever the message switch says, because the finished reduction has
    // nothing left to print.
    notice.Print();
    notice.SetStatus(CMD_PRINT_OK);
    notice.SetExecutionFlags(0, 0, 0, 0, 1, 0);
    const int day_change = manager->FindInternalExecCommand(CMD_ALTERA_STATUS_JORNADA);
    // Behind an earlier notice if there is one, else behind the change of day status. With neither
    // queued, the notice is not queued and the global flag records the return instead.
    const int after = queued_notice >= 0 ? queued_notice : day_change;
    if (after >= 0) {
      manager->InsertCmdToInternalExecQueue(&notice, sizeof(notice),
                                            static_cast<unsigned>(after) + 1);
    } else {
      g_bRZReturningFromPowerFail = 1;
    }
    Update_Commands_CS(iInterface);
  } else {
    // An unfinished reduction gets no notice yet; it is only marked for recovery.
    cmd->SetState(CMD_PF_RECOVER);
  }
  if (controller != nullptr) controller->UpdateFDModelHash_AndBackupFiscalData();
  // Reached only with a command to resume, so starts that found none use up no attempt.
  PowerControlDecreaseCounter(iInterface);
  return cmd;
}

namespace {

// Columns of a stored report line.
constexpr int kStoredLineColumns = 48;
// Stored lines reprinted one by one before the rest of the text.
constexpr int kReprintedLines = 7;

// The lines that hold text in a management report's stored heading: time,
// GNF and COO; GRG and CER; the two titles; the kind's name.
constexpr int kHeadingTextLines = 5;

// True when the stored text holds no line of text beyond the report's
// heading (lines end at a line feed; blanks and carriage returns hold no
// text). Changes nothing.
bool StoredHeadingOnly(FiscalDataController* controller) {
  // Counts a line at its first character that is not blank, and a line feed opens the next. Five
  // such lines are the heading, a sixth proves more text. An empty text counts as heading only, a
  // null one does not.
  int size = 0;
  const char* text = controller->Cupom_GetCCD_Buffer(&size);
  if (text == nullptr) return false;
  int lines = 0;
  bool holds_text = false;
  for (int at = 0; at < size; ++at) {
    if (text[at] == '\n') {
      holds_text = false;
    } else if (text[at] != '\r' && text[at] != ' ' && !holds_text) {
      holds_text = true;
      if (++lines > kHeadingTextLines) return false;
    }
  }
  return true;
}

}  // namespace

// Prints an open management report again from the stored text and answers 1, or answers 0 with
// nothing printed. The model must pass its hash check first, because both the heading and the
// lines come from it.
int CheckReimpressaoGerencial(FiscalDataController* controller, Command* cmd) {
  if (controller == nullptr || controller->CheckFDModelHash() != 1) return 0;
  bool closes_report = false;
  // A report that holds only its heading, which its opening printed whole,
  // is all on paper: reprinted, the heading would show twice. An opening
  // resumed before its print leaves the heading to this reprint.
  const bool opening_unprinted = cmd != nullptr && cmd->GetCmdType() == CMD_ABRE_GERENCIAL &&
                                 IsStatusLower(cmd->GetStatus(), CMD_PRINT_OK) == 1;
  if (!opening_unprinted && StoredHeadingOnly(controller)) return 0;
  if (cmd != nullptr && cmd->GetCmdType() == CMD_FECHA_CCD_GERENCIAL) {
    if (IsStatusLower(cmd->GetStatus(), CMD_PRINT_OK) == 0) return 0;  // the closing printed
    closes_report = static_cast<CmdFechaCCDGerencial*>(cmd)->IsGerencial() != 0;
  }
  // Without an open report there is nothing to reprint, unless the command is a report closing
  // that has not printed yet.
  if (controller->GetFlag(FLAG_RG_ABERTO) != 1 && !closes_report) return 0;

  // Each way out from here on must set this back to 0, as the exit without a device does.
  g_iCCD_RG_TimerPauseFlag = 1;
  CmdAbreGerencial header;
  header.Init();
  header.SetDefaultPrinterDevice();
  header.SetFDController(controller);
  PrinterDevice* device = header.GetPrinterDevice();
  if (device == nullptr) {
    header.Destroy();
    g_iCCD_RG_TimerPauseFlag = 0;
    return 0;
  }
  header.PrintCabecalho(controller->Conf_GetTipoDeCabecalho(), IMPRESSAO);
  device->LeftAlign();
  device->WaitPrinting();
  header.Destroy();

  for (int i = 0; i < kReprintedLines; ++i) {
    // Zeroed for each line and one byte longer than the columns, so a full line is still
    // terminated.
    char line[kStoredLineColumns + 1] = {};
    controller->Cupom_GetCCD_Linha(line, kStoredLineColumns);
    if (i > 0) {
      device->PrintString(line, static_cast<int>(strlen(line)));
      continue;
    }
    // The first line is split to print its COO in bold. The terminator overwrites the "C", which
    // the second print puts back: "GNF:000012 COO:000345" comes out as "GNF:000012 " plain and
    // "COO:000345" bold. Without a COO this line is skipped.
    char* coo = strstr(line, "COO");
    if (coo == nullptr) continue;
    *coo = '\0';
    device->Print("%s", line);
    device->BoldOn();
    device->Print("C%s", coo + 1);
    device->BoldOff();
  }
  device->WaitPrinting();
  // Set only for the rest of the text and taken off again with 0 lines below, so that later prints
  // do not carry the notice.
  device->SetLinesTrigger(kNoticeLines, kNotFiscalNotice, kNotFiscalNoticeSize);

  // The rest only from a line position inside the stored text.
  int size = 0;
  const char* text = controller->Cupom_GetCCD_Buffer(&size);
  const int at = controller->Cupom_GetCCD_LinhaIndex();
  if (text != nullptr && at >= 0 && at < size) device->PrintString(text + at, size - at);
  device->WaitPrinting();

  g_iCCD_RG_TimerPauseFlag = 0;
  device->SetLinesTrigger(0, kNotFiscalNotice, kNotFiscalNoticeSize);
  // Reading the lines moved the report's line position in the model, which
  // was proven on entry: sealed again, so that the next start does not take
  // it for a damaged model.
  controller->UpdateFDModelHash_AndBackupFiscalData();
  return 1;
}
