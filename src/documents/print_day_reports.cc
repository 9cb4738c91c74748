// The two day reports: the X reading (state of the open fiscal day) and the
// Z reduction (the day just closed), sharing one body of counters, fiscal
// totalizers, tax summaries, non-fiscal totalizers, management reports,
// payment means, indicators and warnings; and the notice a live Z sends.
#include <stdio.h>
#include <string.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands_readings.h"
#include "documents/document_frame.h"
#include "documents/reading_stream.h"
#include "documents/reduction_z_notice.h"
#include "documents/resumable_print.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/devices/board.h"
#include "platform/devices/hardware.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"

namespace {

// Also bounds the heading of the payment means, which carries the currency text.
const int kMoneySize = 50;
const int kNameSize = 50;
const int kJsonSize = 256;

// Accounting bases of the two reports.
const int kBcFiscal = 0;
// A base for the fiscal totals goes with one for the non-fiscal totals: the X reading uses 0 and
// 1, the Z reduction 2 and 3. Mixing the pairs would put two different days on one report.
const int kBcNaoFiscal = 1;
// The Z prints after the day has been closed, so it reads the totals kept for the last reduction
// and not those of the open day.
const int kBcFiscalUltimaRz = 2;
const int kBcNaoFiscalUltimaRz = 3;

// Tax selector passed next to the base in the totalizer calls and tax summaries.
const int kIcms = 0;
const int kIssqn = 1;
// The warning starts at this number of reductions left: 59 warns, 60 does not.
const int kLastRemainingWarning = 59;
// In percent, like the free share it is compared with; exactly 3 percent does not warn yet.
const double kLowFreeJournal = 3.0;
const int kCounterNcn = 14;

void Title(PrinterDevice* d, const char* text) {
  d->Print("%s", text);
  d->NewLine(1);
}

// The format must take exactly one int, and its result must fit in 32 bytes. The leading zeros it
// asks for give each counter its fixed width.
void CountLine(PrinterDevice* d, const char* label, const char* format, int value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  PrintValueLine(d, label, text);
}

void TimeLine(PrinterDevice* d, const char* label, RtcRelativeTime time) {
  char text[32] = {};
  RelTime2str(&time, text);
  PrintValueLine(d, label, text);
}

// The heading shared by both reports: date, time and summer-time mark,
// then the COO in bold, on one 48-column line.
void Heading(Command* cmd, FiscalDataController* fd, PrinterDevice* d, const char* format,
             const char* coo_format) {
  char text[32];
  d->CenterAlign();
  // ToStrDateTime writes into the local buffer and its result is used in the same call. The format
  // brings the blanks up to the COO, so the two callers can divide the width differently.
  d->Print(format, cmd->GetExecStart().ToStrDateTime(text), fd->Conf_GetFlagHorarioVerao());
  d->BoldOn();
  d->Print(coo_format, fd->Contador_Get(COUNTER_COO));
  d->BoldOff();
  d->NewLine(1);
}

// Driven by a table in print order, which is not the order of the indexes: 10 comes before 9. Each
// row's number is cast to the counter index, so a row must be changed together with its label and
// digit count.
void PrintCounters(FiscalDataController* fd, PrinterDevice* d) {
  Title(d, "-------------------CONTADORES-------------------");
  static const struct {
    const char* label;
    int counter;
    const char* format;
  } kCounters[] = {
      {"Geral de Opera\xE7\xE3o N\xE3o-Fiscal:", 4, "%09d"},
      {"Contador de Rein\xED" "cio de Opera\xE7\xE3o:", 2, "%03d"},
      {"Contador de Redu\xE7\xF5" "es Z:", 1, "%04d"},
      {"Contador de Cupom Fiscal:", 3, "%09d"},
      {"Contador de Fita-Detalhe:", 5, "%06d"},
      {"Comprovante de Cr\xE9" "dito ou D\xE9" "bito:", 6, "%04d"},
      {"Geral de Relat\xF3rio Gerencial:", 7, "%09d"},
      {"Geral Oper. N\xE3o-Fiscal Canc.:", 8, "%04d"},
      {"Cupom Fiscal Cancelado:", 10, "%04d"},
      {"Contador Geral de CF Cancelado", 9, "%04d"},
      {"Tentativas Mal Suced. de Sub. SB", 11, "%04d"},
  };
  for (const auto& c : kCounters) {
    CountLine(d, c.label, c.format, fd->Contador_Get(static_cast<FISCALDATA_COUNTER_INDEX>(c.counter)));
  }
}

// The fiscal and non-fiscal totalizers with their tax summaries.
void PrintTotals(Command* cmd, FiscalDataController* fd, PrinterDevice* d, int bc, int nf) {
  Title(d, "-------------TOTALIZADORES FISCAIS--------------");
  PrintValueLine(d, "TOTALIZADOR GERAL:", fd->Totalizador_GetGT());
  PrintValueLine(d, "VENDA BRUTA DI\xC1RIA:", fd->Totalizador_GetVB(bc));
  PrintValueLine(d, "CANCELAMENTO ICMS:", fd->Totalizador_GetSoma_Tot_Canc(bc, kIcms));
  PrintValueLine(d, "DESCONTO ICMS:", fd->Totalizador_GetSoma_Tot_Desc(bc, kIcms));
  PrintValueLine(d, "TOTAL DE ISSQN:", fd->Totalizador_GetSoma_Tot_VL(bc, kIssqn));
  PrintValueLine(d, "CANCELAMENTO ISSQN:", fd->Totalizador_GetSoma_Tot_Canc(bc, kIssqn));
  PrintValueLine(d, "DESCONTO ISSQN:", fd->Totalizador_GetSoma_Tot_Desc(bc, kIssqn));
  PrintValueLine(d, "VENDA L\xCDQUIDA DI\xC1RIA:", fd->Totalizador_GetSoma_Tot_VL(bc, kIcms));
  PrintValueLine(d, "ACR\xC9SCIMO ICMS:", fd->Totalizador_GetSoma_Tot_Acr(bc, kIcms));
  PrintValueLine(d, "ACR\xC9SCIMO ISSQN:", fd->Totalizador_GetSoma_Tot_Acr(bc, kIssqn));

  Title(d, "----------------------ICMS----------------------");
  cmd->BaseImpostoPrintResumo(bc, kIcms, 0);
  Title(d, "----------------------ISSQN---------------------");
  cmd->BaseImpostoPrintResumo(bc, kIssqn, 0);

  const char kNaoFiscais[] = "------------TOTALIZADORES N\xC3O FISCAIS-----------";
  Title(d, kNaoFiscais);
  Title(d, "---------------ENTRADA DE VALORES---------------");
  // The last argument picks the half of the non-fiscal totals: 0 for money in, 1 for money out.
  cmd->TotNFPrintResumo(nf, 0);
  Title(d, kNaoFiscais);
  Title(d, "----------------SA\xCD" "DA DE VALORES----------------");
  cmd->TotNFPrintResumo(nf, 1);

  Title(d, "------ACR\xC9SCIMO----DESCONTO----CANCELAMENTO-----");
  PrintValueLine(d, "ACRE N\xC3O-FISC", fd->Totalizador_GetAcrNF(nf));
  PrintValueLine(d, "DESC N\xC3O-FISC", fd->Totalizador_GetDescNF(nf));
  PrintValueLine(d, "CANC N\xC3O-FISC", fd->Totalizador_GetCancNF(nf));
}

void PrintReportCounters(FiscalDataController* fd, PrinterDevice* d) {
  char name[kNameSize];
  Title(d, "--------------RELAT\xD3RIO GERENCIAL---------------");
  PrintValueLine(d, "N\xBA Relat\xF3rio", "CER");
  for (int i = 0; i < fd->BaseRelGerencial_GetNumeroRGProgramados(); ++i) {
    // Slots that are not programmed are skipped but still counted, so a report keeps its number:
    // with the first and third in use, the lines read 01 and 03.
    if (!fd->BaseRelGerencial_GetTipoRGProgramado(i)) continue;
    // Cleared on each turn so that a short name is not followed by the remains of the one before.
    memset(name, 0, sizeof name);
    fd->BaseRelGerencial_GetTipoRG(i, name, sizeof name);
    name[sizeof name - 1] = '\0';
    char label[kNameSize + 16];
    snprintf(label, sizeof label, "%02d %s", i + 1, name);
    CountLine(d, label, "%04d", fd->BaseRelGerencial_GetContador(i));
  }
}

void PrintPaymentMeans(FiscalDataController* fd, PrinterDevice* d, const char* moeda) {
  char name[kNameSize];
  char value[kMoneySize];
  Title(d, "---------------MEIOS DE PAGAMENTO---------------");
  char heading[kMoneySize];
  snprintf(heading, sizeof heading, " Valor Acumulado(%s)", moeda);
  PrintValueLine(d, "N\xBA Meio Pagamento", heading);
  for (int i = 0; i < fd->BaseFormasPagamento_GetNumeroDeFormasDePagamento(); ++i) {
    if (!fd->BaseFormasPagamento_GetMeioPagamentoProgramado(i)) continue;
    memset(name, 0, sizeof name);
    fd->BaseFormasPagamento_GetMeioPagamento(i, name, sizeof name);
    name[sizeof name - 1] = '\0';
    char label[kNameSize + 20];
    // Numbered by slot like the management reports. The (V) marks a means whose link setting is 1.
    snprintf(label, sizeof label, "%02d %s%s", i + 1, name,
             fd->BaseFormasPagamento_GetVinculacaoMeioPagamento(i) == 1 ? "(V)" : "");
    PrintValueLine(d, label, MoneyText(fd->BaseFormasPagamento_GetFPTotal(i), value, sizeof value));
  }
  // Change is kept apart from the payment means and closes the list without a number.
  PrintValueLine(d, "TROCO", fd->BaseFormasPagamento_GetTrocoTotal());
}

// The indicators, then the warnings under one rule.
void PrintIndicators(Command* cmd, FiscalDataController* fd, PrinterDevice* d) {
  Title(d, "------------------INDICADORES-------------------");
  CountLine(d, "Qtde de CCD N\xE3o Emitido:", "%04d",
            fd->Contador_Get(static_cast<FISCALDATA_COUNTER_INDEX>(kCounterNcn)));
  TimeLine(d, "Tempo Emitindo Doc. Fiscal:", fd->Jornada_GetTempoEmitindoDocFiscal());
  TimeLine(d, "Tempo Operacional:", fd->Jornada_GetTempoOperacional(cmd->GetExecStart()));
  const int remaining = fd->Info_GetRZRestantes();
  CountLine(d, "Qtde Redu\xE7\xF5" "es Restantes:", "%d", remaining);
  const double free_share = fd->InfoMFD_GetPercentualLivreMFD();
  // The cast cuts instead of rounding: 97.456 becomes 9745 and prints as "97,45%".
  const int hundredths = static_cast<int>(free_share * 100);
  char share[32];
  snprintf(share, sizeof share, "%02d%c%02d%%", hundredths / 100, ',', hundredths % 100);
  PrintValueLine(d, "Mem\xF3ria de Fita Detalhe Remanescente:", share);

  // One place for each of the three tests below; a further warning needs a larger array.
  const char* warnings[3];
  int count = 0;
  if (remaining <= kLastRemainingWarning) {
    warnings[count++] = "MEM\xD3RIA FISCAL EM ESGOTAMENTO";
  }
  // Compares the share itself and not the printed text, so the cut digits have no effect on the
  // warning.
  if (free_share < kLowFreeJournal) {
    warnings[count++] = "MEM\xD3RIA DE FITA DETALHE EM ESGOTAMENTO";
  }
  if (fd->Contador_QtMaximaDocProximoLimite() == 1) {
    warnings[count++] = "QTDE DE DOCUMENTOS AUTORIZADOS PR\xD3XIMO DO LIMITE";
  }
  for (int i = 0; i < count; ++i) {
    // The rule goes before the first warning, so a report with nothing to warn about has none.
    if (i == 0) {
      d->HorizontalRule();
      d->NewLine(1);
    }
    d->Print("%s", warnings[i]);
    d->NewLine(2);
  }
}

// Fixes the order of the sections for both reports; the bases are the only thing that tells an
// open day from a closed one here.
void PrintBody(Command* cmd, FiscalDataController* fd, PrinterDevice* d, int bc, int nf,
               const char* moeda) {
  PrintCounters(fd, d);
  PrintTotals(cmd, fd, d, bc, nf);
  PrintReportCounters(fd, d);
  PrintPaymentMeans(fd, d, moeda);
  PrintIndicators(cmd, fd, d);
}

}  // namespace

// Opens and closes the device for each message and returns the result of the write, or 0 when the
// device cannot be opened. Sending stops at the terminator or after len bytes, whichever comes
// first, and a negative len sends no bytes.
int JsonSender::sendCommand(char* buf, int len) {
  int handle = dev_open("etp1", 3);
  if (handle < 0) return 0;
  int result = dev_write(handle, buf, static_cast<unsigned>(strnlen(buf, len > 0 ? len : 0)), 1);
  dev_close(handle);
  return result;
}

int ReductionZedJson::execute() {
  char buf[kJsonSize];
  int n = snprintf(buf, sizeof buf, "%s%d%s",
                   "{\"class\":\"corvella.model.ReductionZedModel\",\"crz\":\"", getCrz(), "\"}");
  if (n < 0) return 0;
  // snprintf returns the length the whole text would have had, which can exceed the buffer. Cut to
  // 256, the length still covers the terminator, where sendCommand stops, so at most 255 bytes go
  // out.
  if (n > kJsonSize) n = kJsonSize;
  return jsonSender.sendCommand(buf, n);
}

// The streamed reading answers the host through the manager's reply-stream
// device, served by the executor without its lock, so that status polls are
// served while it streams.
BOOL CmdLeituraX::Print() {
  // On paper, a print cut by a power failure goes on from where it was.
  auto print = [this](bool streamed) -> BOOL {
    // Resuming applies to paper; a streamed reading passes null instead of the command. The object
    // must live until the lambda returns, so it is declared before any output.
    ResumablePrint resumable(streamed ? nullptr : this);
    FiscalDataController* fd = GetFDController();
    PrinterDevice* d = GetPrinterDevice();
    if (fd == nullptr || d == nullptr) return 1;
    PrintHeader(m_eMidia);
    char moeda[20] = {};
    fd->Conf_GetMoeda(moeda, sizeof moeda);
    // Here the blank before the COO belongs to the plain part; the Z heading moves one blank into
    // the bold part, and both lines come out equally long.
    Heading(this, fd, d, "%s%c               ", "COO:%09d");
    d->Print("LEITURA X");
    d->NewLine(1);
    // A reading taken on entering or leaving intervention says so under its title; any other state
    // adds nothing.
    if (m_eTransicaoEstado == LX_ENTRADA_EM_INTERVENCAO) {
      d->Print("ENTRADA EM INTERVEN\xC7\xC3O");
      d->NewLine(2);
    } else if (m_eTransicaoEstado == LX_SAIDA_DE_INTERVENCAO) {
      d->Print("SA\xCD" "DA DE INTERVEN\xC7\xC3O");
      d->NewLine(2);
    }
    PrintBody(this, fd, d, kBcFiscal, kBcNaoFiscal, moeda);
    PrintIdPafEcf();
    PrintFooter(0, 1);
    d->WaitPrinting();
    return 1;
  };
  if (m_eMidia != ARQUIVO) return print(false);
  // Only a normal run answers the host; any other run accepts the command without producing
  // output.
  if (GetInstanceType() != IT_EXEC_NORMAL) return 1;
  // The lambda is passed by reference and lives in this call, so the stream has to be served
  // before Print() returns.
  return reading_stream::ServeReadingStream(this, [&print] { return print(true); });
}

BOOL CmdReducaoZ::Print() {
  // When the Z data is to be transmitted first, the report is held back: this prints only a notice
  // that the RTD print command is awaited, and returns success.
  if (m_bTransmiteDadosRz == 1) {
    PrinterDevice* d = GetPrinterDevice();
    if (d == nullptr) return 1;
    d->CenterAlign();
    d->NewLine(1);
    d->HorizontalRule();
    d->NewLine(1);
    d->Print("Aguardando o Comando de Impress\xE3o do RTD");
    d->NewLine(2);
    d->HorizontalRule();
    d->NewLine(10);
    return 1;
  }
  // A print cut by a power failure goes on from where it was.
  ResumablePrint resumable(this);
  // No RTD text at this point, so PrintZ leaves that section out.
  return PrintZ(nullptr, 0);
}

// Belongs to Command rather than to CmdReducaoZ, so the same report can be printed with or without
// an RTD text. It reads the totals of the last reduction, so the day must have been closed before
// the call.
int Command::PrintZ(const char* rtd, int rtdLength) {
  FiscalDataController* fd = GetFDController();
  PrinterDevice* d = GetPrinterDevice();
  if (fd == nullptr || d == nullptr) return 1;
  PrintHeader(IMPRESSAO);
  char moeda[20] = {};
  fd->Conf_GetMoeda(moeda, sizeof moeda);
  Heading(this, fd, d, "%s%c              ", " COO:%09d");
  d->Print("REDU\xC7\xC3O Z");
  d->NewLine(2);

  RtcAbsoluteTime movimento = fd->Jornada_GetDataMovimento();
  // A movement date of zero means none was recorded; the day on which the command ran is printed
  // instead.
  if (movimento.Seconds() == 0) movimento = GetExecStart();
  char date[32];
  d->Print("MOVIMENTO DO DIA: %s", movimento.ToStrDate(date));
  d->NewLine(2);
  // Only the gross fiscal sales of the closed day are tested, so a day with nothing but non-fiscal
  // operations also gets this line.
  if (fd->Totalizador_GetVB(kBcFiscalUltimaRz) == Financial()) {
    d->BoldOn();
    d->Print("SEM MOVIMENTO FISCAL");
    d->BoldOff();
    d->NewLine(2);
  }
  PrintBody(this, fd, d, kBcFiscalUltimaRz, kBcNaoFiscalUltimaRz, moeda);

  // The text is skipped if null, empty or of length zero. It is printed by its given length and
  // not through a format.
  if (rtd != nullptr && rtd[0] != 0 && rtdLength != 0) {
    d->Print("\nRTD:");
    d->PrintString(rtd, rtdLength);
    d->Print("\n");
  }
  PrintIdPafEcf();
  PrintFooter(0, 1);
  d->WaitPrinting();
  // Runs of another kind stop here: the paper is finished, but no notice goes out.
  if (GetInstanceType() != IT_EXEC_NORMAL) return 1;

  JsonSender own_sender;
  // A sender supplied by the board takes precedence over the default one. Both are in place before
  // the notice is built and outlast it.
  JsonSender* board_sender = velqara::CurrentBoard().reduction_notice;
  ReductionZedJson notice(board_sender != nullptr ? *board_sender : own_sender);
  // The reduction counter must be set before execute(), which builds the message from it.
  notice.setCrz(fd->Contador_Get(COUNTER_CRZ));
  // The result is not used: a notice that cannot be sent does not turn a printed reduction into a
  // failure.
  notice.execute();
  return 1;
}
