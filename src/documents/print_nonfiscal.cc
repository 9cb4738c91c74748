// What the non-fiscal receipt prints (its opening, items and closing), and
// the two documents printed as one: the reversal of a payment method and
// the cash withdrawal or change fund. Cancellations, adjustments and
// payments of a non-fiscal receipt are printed by the sale receipt's
// layouts (print_cupom.cc).
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "documents/document_frame.h"
#include "documents/non_fiscal_layout.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "printer/printer_device.h"

namespace {

// The non-fiscal accounting base.
constexpr int kNonFiscalBase = 1;
// Names of the non-fiscal totalizers and of the payment methods.
constexpr int kNameSize = 49;

int Len(const char* text) { return static_cast<int>(strlen(text)); }

// Header, document line and the two titles of a non-fiscal document;
// the receipt's consumer block when it goes in the header.
void PrintNonFiscalHeading(Command* command, PrinterDevice* device, FiscalDataController* fdc,
                           bool consumer, int title_line_ends) {
  command->PrintHeader(IMPRESSAO);
  if (consumer && fdc->DadosConsumidor_GetImprimeCabecalho() == 1) command->PrintConsumerId();
  device->CenterAlign();
  PrintGnfLine(device, fdc, command->GetExecStart());
  device->NewLine(2);
  device->CenterAlign();
  PrintTitle(device, kNotFiscalTitle);
  device->Print("%s", kNonFiscalReceiptTitle);
  device->NewLine(title_line_ends);
}

// A line with `left` at the left and `right` ending at column 48.
void PrintSplitLine(PrinterDevice* device, const char* left, const char* right) {
  int used = device->Print("%s", left);
  device->PrintRepeat(" ", kColumns - (used > 0 ? used : 0) - Len(right));
  device->Print("%s", right);
  device->NewLine(1);
}

// "<method> <suffix>" of a payment method counted from 1.
void MethodLabel(FiscalDataController* fdc, int method, const char* suffix, char* label,
                 int size) {
  char name[kNameSize] = {};
  fdc->BaseFormasPagamento_GetMeioPagamento(method - 1, name, sizeof(name));
  snprintf(label, size, "%s %s", name, suffix);
}

}  // namespace

BOOL CmdAbreCNF::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  PrintNonFiscalHeading(this, device, FDController, true, 2);
  device->WaitPrinting();
  return 1;
}

BOOL CmdVendeItemNF::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  device->CenterAlign();
  const int item = FDController->Cupom_GetQuantidadeDeItens() - 1;
  if (item >= 0) {
    const int totalizer = m_iIndiceTotalizadorNF - 1;
    // An unprogrammed totalizer leaves the name empty.
    char name[kNameSize] = {};
    FDController->Totalizador_GetNomeNF(kNonFiscalBase, totalizer, name, sizeof(name));
    char left[96];
    snprintf(left, sizeof(left), "%03d %s CON:%04d %c", item + 1, name,
             FDController->Totalizador_GetCON(kNonFiscalBase, totalizer),
             FDController->Totalizador_GetEntradaSaidaTotNF(kNonFiscalBase, totalizer));
    char total[50] = {};
    PrintSplitLine(device, left,
                   MoneyText(FDController->Cupom_GetItemValorTotal(item), total, sizeof(total)));
  }
  device->WaitPrinting();
  return 1;
}

BOOL CmdFechaCupomNF::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  if (m_cMensagemPromocional[0] != 0) {
    PrintMessageBlock(device, m_iCmdVersion, false, m_cMensagemPromocional,
                      m_iTamanhoMensagemPromocional,
                      static_cast<int>(sizeof(m_cMensagemPromocional)));
  }
  PrintIdPafEcf();
  if (FDController->DadosConsumidor_GetImprimeCabecalho() == 0) PrintConsumerId();
  PrintFooter(0, 0);
  if (m_eInstanceType == IT_EXEC_NORMAL && m_State != CMD_PF_RECOVER && m_bAcionaGuilhotina) {
    CutPaper(device);
  }
  device->WaitPrinting();
  return 1;
}

BOOL CmdEstornaMeioPagamento::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  PrintNonFiscalHeading(this, device, FDController, false, 1);
  device->Print("ESTORNO DE MEIO DE PAGAMENTO");
  device->NewLine(2);
  char text[80];
  snprintf(text, sizeof(text), "%09d", FDController->Cupom_GetCOO());
  PrintValueLine(device, "COO do documento estornado:", text);
  MethodLabel(FDController, m_iIndiceMeioEstornado, "estornado:", text, sizeof(text));
  PrintValueLine(device, text, m_Valor);
  MethodLabel(FDController, m_iIndiceMeioEfetivado, "efetivado:", text, sizeof(text));
  PrintValueLine(device, text, m_Valor);
  if (m_cMensagem[0] != 0) {
    int size = m_iTamanhoMensagem;
    if (size > static_cast<int>(sizeof(m_cMensagem)) - 1) {
      size = static_cast<int>(sizeof(m_cMensagem)) - 1;
    }
    device->HorizontalRule();
    device->PrintString(reinterpret_cast<const char*>(m_cMensagem), size);
    device->NewLine(1);
  }
  PrintIdPafEcf();
  if (FDController->DadosConsumidor_GetImprimeCabecalho() == 0) PrintConsumerId();
  PrintFooter(0, 1);
  device->WaitPrinting();
  return 1;
}

BOOL CmdSangria::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  PrintNonFiscalHeading(this, device, FDController, false, 2);
  const bool withdrawal = m_eTipo == SANGRIA;
  const char* name = withdrawal ? "SANGRIA" : "FUNDO DE TROCO";
  char left[32];
  // Counted in 64 bits: a recorded operation of any value prints its number.
  snprintf(left, sizeof(left), "%02lld %s", static_cast<long long>(m_eTipo) + 1, name);
  char total[50] = {};
  MoneyText(FDController->Cupom_GetItemValorTotal(0), total, sizeof(total));
  char right[80];
  snprintf(right, sizeof(right), "CON:%04d %c %s",
           FDController->Totalizador_GetCON(kNonFiscalBase, m_eTipo), withdrawal ? 'S' : 'E',
           total);
  PrintSplitLine(device, left, right);
  device->HorizontalRule();
  device->BoldOn();
  char currency[8] = {};
  FDController->Conf_GetMoeda(currency, sizeof(currency));
  char label[16];
  snprintf(label, sizeof(label), "TOTAL %s", currency);
  PrintValueLineNoEnd(device, label, MoneyText(FDController->Cupom_GetTotal(), total,
                                               sizeof(total)));
  device->BoldOff();
  device->NewLine(1);
  if (m_cMensagem[0] != 0) {
    PrintMessageBlock(device, m_iCmdVersion, true, m_cMensagem, m_iTamanhoMensagem,
                      static_cast<int>(sizeof(m_cMensagem)));
  }
  PrintIdPafEcf();
  PrintFooter(0, 1);
  device->WaitPrinting();
  return 1;
}
