// What the management report prints: its opening, the text blocks and the
// closing it shares with the credit or debit voucher, and the paper cut on
// request.
//
// While a management report is open the device repeats the "not a fiscal
// document" notice every ten lines of its text; the closing stops it. A
// command resumed after a power failure for its print prints the part the
// paper lacks, as every live print does (ResumablePrint): the report is on
// paper once.
#include "commands/fiscal_commands.h"
#include "documents/document_frame.h"
#include "documents/non_fiscal_layout.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "printer/printer_device.h"

BOOL CmdAbreGerencial::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  PrintHeader(IMPRESSAO);
  device->CenterAlign();
  PrintGnfLine(device, FDController, m_dtExecStart);
  device->NewLine(1);
  device->RightAlign();
  device->Print("GRG:%09d CER:%04d", FDController->Contador_Get(COUNTER_GRG),
                FDController->BaseRelGerencial_GetContador(m_iIndiceGerencial - 1));
  device->NewLine(1);
  device->CenterAlign();
  PrintTitle(device, kNotFiscalTitle);
  device->Print("RELAT\xD3RIO GERENCIAL");
  device->NewLine(2);
  char name[kColumns + 1] = {};
  FDController->BaseRelGerencial_GetTipoRG(m_iIndiceGerencial - 1, name, sizeof(name));
  device->Print("%s", name);
  device->NewLine(2);
  device->WaitPrinting();
  return 1;
}

BOOL CmdImprimeCCDGerencial::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  if (FDController->GetFlag(FLAG_RG_ABERTO) == 1) {
    device->SetLinesTrigger(kNoticeLines, kNotFiscalNotice, kNotFiscalNoticeSize);
  }
  device->LeftAlign();
  // A recorded length never reaches past the text field.
  int size = m_iTamanhoTexto;
  if (size > static_cast<int>(sizeof(m_cTexto))) size = static_cast<int>(sizeof(m_cTexto));
  device->PrintString(reinterpret_cast<const char*>(m_cTexto), size);
  device->WaitPrinting();
  return 1;
}

BOOL CmdFechaCCDGerencial::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  device->SetLinesTrigger(0, kNotFiscalNotice, kNotFiscalNoticeSize);
  device->NewLine(1);
  PrintIdPafEcf();
  PrintFooter(0, GetState() == CMD_PF_RECOVER ? 0 : m_bAcionaGuilhotina);
  device->WaitPrinting();
  device->SetDefaultValues();
  return 1;
}

BOOL CmdAcionaGuilhotina::Print() {
  // Asked for explicitly: the cut reaches the device on every road.
  if (m_PrinterDevice != nullptr) CutPaper(m_PrinterDevice);
  return 1;
}
