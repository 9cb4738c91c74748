// Pre-execution checks of the maintenance and device commands: the clearing
// of programmed tables with its confirmation dialogue, the paper-cut,
// paper-back and print-priority settings with their register limits, the
// cutter test, the communication board's configuration, the internal change
// of the day's status, and the commands whose check always accepts.
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscal/check_common.h"
#include "fiscal/check_dialogue.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/devices/hardware.h"
#include "printer/printer_device.h"
#include "storage/mf_settings_registers.h"

namespace {

// ---- Clearing of the programmed tables ----

// Prints what will be cleared and waits for the operator: true when
// confirmed, the error left as it was; false with the cancellation printed
// and ERR_COMANDO_CANCELADO_USUARIO otherwise (also without a printer).
bool OperatorConfirmsClearing(CmdZeraConfiguracoes& clear, FiscalCheckContext& check) {
  PrinterDevice* printer = clear.GetPrinterDevice();
  if (printer == nullptr) return check.Refuse(ERR_COMANDO_CANCELADO_USUARIO);
  printer->NewLine(1);
  printer->HorizontalRule();
  printer->NewLine(1);
  printer->Print("%s", "Zerar configura\xE7\xF5""es de:");
  const struct {
    BOOL flag;
    const char* line;
  } tables[] = {
      {clear.m_bZeraConfAliquotas, "- Aliquotas"},
      {clear.m_bZeraConfMeiosPagamento, "- Meios de Pagamento"},
      {clear.m_bZeraConfTotalizadoresNF, "- Totalizadores N\xE3o-Fiscais"},
      {clear.m_bZeraConfRelGerenciais, "- Relat\xF3rios Gerenciais"},
  };
  for (const auto& table : tables) {
    if (table.flag != 1) continue;
    printer->NewLine(1);
    printer->Print("%s", table.line);
  }
  printer->NewLine(2);
  printer->Print("%s", "Pressione tecla \"Confirma\" 5 vezes para aceitar");
  printer->NewLine(1);
  printer->Print("%s", "Ou pressione tecla \"Sele\xE7\xE3o\" para cancelar");
  printer->NewLine(1);
  return EndDialogueAndConfirm(printer, false) || check.Refuse(ERR_COMANDO_CANCELADO_USUARIO);
}

// ---- Settings kept in fiscal-memory registers ----

bool LiveOrRecovery(const Command& command) {
  EInstanceType type = command.GetInstanceType();
  return type == IT_EXEC_NORMAL || type == IT_RECOVER_MFD;
}

// Register areas: a full area refuses only a change of value.
constexpr int kMaxCutterRegisters = 50;
constexpr int kMaxPriorityRegisters = 20;

// The cutter setting stored last, read by `read`; false when none is.
template <class Read>
bool LastCutterSetting(FiscalDataController* fdc, int count, Read read, int* value) {
  if (count <= 0) return false;
  MFGuilhotina last;
  fdc->Guilhotina_MFLoad(&last, count - 1);
  *value = read(last);
  return true;
}

template <class Read>
bool CutterSettingMayChange(FiscalDataController* fdc, int wanted, Read read,
                            FiscalCheckContext& check) {
  int count = fdc->Guilhotina_MFGetRegistersCount();
  int stored = 0;
  if (LastCutterSetting(fdc, count, read, &stored) && stored != wanted &&
      count >= kMaxCutterRegisters) {
    return check.Refuse(ERR_MF_MAX_REGISTROS, ERR_MF_MAX_REGISTROS_CONF_CORTE);
  }
  return true;
}

bool CutType(CmdProgramaCorte& cut, FiscalCheckContext& check) {
  if (!LiveOrRecovery(cut)) return true;
  if (cut.m_TipoCorte > 2) return check.Refuse(ERR_PAR_INVALIDO);
  return CutterSettingMayChange(
      check.fdc, cut.m_TipoCorte, [](const MFGuilhotina& r) { return r.GetPaperCutType(); },
      check);
}

bool PaperBack(CmdProgramaCortePaperBack& paper, FiscalCheckContext& check) {
  if (!LiveOrRecovery(paper)) return true;
  if (paper.m_PaperBack > 1) return check.Refuse(ERR_PAR_INVALIDO);
  return CutterSettingMayChange(
      check.fdc, paper.m_PaperBack, [](const MFGuilhotina& r) { return r.GetPaperBackConfig(); },
      check);
}

bool PrintPriority(CmdProgramaPrioridadeImpressora& priority, FiscalCheckContext& check) {
  priority.m_Priority &= 3;
  if (!LiveOrRecovery(priority)) return true;
  int count = check.fdc->Priority_MFGetRegistersCount();
  if (count <= 0) return true;
  MFPriority last;
  check.fdc->Priority_MFLoad(&last, count - 1);
  int stored = 0;
  last.GetPriority(&stored);
  return stored == priority.m_Priority || count < kMaxPriorityRegisters ||
         check.Refuse(ERR_MF_MAX_REGISTROS, ERR_MF_MAX_REGISTROS_PRIOR_IMPRESSAO);
}

bool CutterTestType(CmdTesteDeGuilhotina& test, FiscalCheckContext& check) {
  return !LiveOrRecovery(test) || test.m_TipoCorteTeste < 2 || check.Refuse(ERR_PAR_INVALIDO);
}

// ---- Communication board ----

// The configuration goes to the board's port when it opens; the command is
// accepted either way.
bool ConfigureBoard(CmdConfiguraPlacaCom& board, FiscalCheckContext&) {
  int handle = dev_open("etp1", 3);
  if (handle < 0) return true;
  unsigned length =
      static_cast<unsigned>(FieldLength(reinterpret_cast<const char*>(board.m_cParametros),
                                        sizeof(board.m_cParametros) - 1));
  dev_write(handle, board.m_cParametros, length, 1);
  dev_close(handle);
  return true;
}

template <class Cmd>
bool AlwaysAccept(Cmd&, FiscalCheckContext&) {
  return true;
}

}  // namespace

FISCAL_CHECK_RULES(CmdZeraConfiguracoes, Gate<kGateClearing>, OperatorConfirmsClearing)
FISCAL_CHECK_RULES(CmdProgramaCorte, CutType)
FISCAL_CHECK_RULES(CmdProgramaCortePaperBack, PaperBack)
FISCAL_CHECK_RULES(CmdProgramaPrioridadeImpressora, PrintPriority)
FISCAL_CHECK_RULES(CmdTesteDeGuilhotina, CutterTestType)
FISCAL_CHECK_RULES(CmdConfiguraPlacaCom, ConfigureBoard)
FISCAL_CHECK_RULES(CmdAcionaGuilhotina, AlwaysAccept)
FISCAL_CHECK_RULES(CmdAbreGaveta, AlwaysAccept)
FISCAL_CHECK_RULES(CmdPesquisaVersaoCmds, AlwaysAccept)
FISCAL_CHECK_RULES(CmdRecuperaFiscalDataInterno, AlwaysAccept)
FISCAL_CHECK_RULES(CmdAlteraVersaoSBInterno, AlwaysAccept)
FISCAL_CHECK_RULES(CmdProgramaTimeoutRtd, AlwaysAccept)
FISCAL_CHECK_RULES(CmdErroRecuperandoDadosMFD, AlwaysAccept)
FISCAL_CHECK_RULES(CmdRetornoFaltaEnergia, AlwaysAccept)
FISCAL_CHECK_RULES(CmdAtualizaMesAnoAtual, AlwaysAccept)
FISCAL_CHECK_RULES(CmdAcionaPreenchimentoMF_MFD, AlwaysAccept)
FISCAL_CHECK_RULES(CmdSetaTempoOperacional, AlwaysAccept)
FISCAL_CHECK_RULES(CmdStatusFabricante, AlwaysAccept)
FISCAL_CHECK_RULES(CmdProgramaImpressaoDocumentos, AlwaysAccept)
FISCAL_CHECK_RULES(CmdRetornaUFAliquota, AlwaysAccept)

// Internal: nothing replies to it, so a refusal carries no error.
BOOL CmdAlteraStatusJornada::FiscalCheck() {
  if (FDController != nullptr && FDController->Jornada_GetStatus() == m_iStatusJornada) return 0;
  m_eError = ERR_NO_ERROR;
  return 1;
}
