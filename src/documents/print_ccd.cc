// What the credit or debit voucher (CCD) prints: its opening, its reversal,
// the second copy of the last voucher and its reprint. The voucher's text
// blocks and its closing are printed by the commands it shares with the
// management report (print_management.cc).
//
// Each Print() runs after its command's Fiscal(): the payment, its
// instalments and their status are read back from the model's last voucher.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "documents/document_frame.h"
#include "documents/non_fiscal_layout.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "printer/printer_device.h"

namespace {

constexpr char kVoucherTitle[] = "COMPROVANTE CR\xC9" "DITO OU D\xC9" "BITO";
constexpr char kReversalTitle[] = "COMPROVANTE DE CR\xC9" "DITO OU D\xC9" "BITO";
constexpr char kReversed[] = "ESTORNO";
constexpr char kReprinted[] = "REIMPRESS\xC3O";
// The voucher's text is read back in pieces of one line.
constexpr int kTextPiece = 48;

// The payment of the last voucher.
struct VoucherPayment {
  Financial value;
  int instalments;
  char number[16];  // this instalment, empty when the instalments are absent
};

VoucherPayment LastVoucherPayment(FiscalDataController* fdc) {
  VoucherPayment payment;
  const int record = fdc->Cupom_GetLastCCD_RP_Index();
  payment.value = fdc->Cupom_GetValorRP(record);
  payment.instalments = fdc->Cupom_GetNrParcelasRP(record);
  payment.number[0] = '\0';
  if (fdc->Cupom_GetLastCCD_NrParcelasAusente() != 1) {
    snprintf(payment.number, sizeof(payment.number), "%d",
             fdc->Cupom_GetLastCCD_RP_Parcela() + 1);
  }
  return payment;
}

bool LastVoucherReversed(FiscalDataController* fdc) {
  const FD_RP_PARC_STATUS_EMISSAO status = fdc->Cupom_CCD_RP_GetParcelaStatusEmissao(-1, -1);
  return status == FD_RP_PARC_ESTORNADO || status == FD_RP_PARC_REESTORNADO;
}

void CountLine(PrinterDevice* device, const char* label, const char* format, int value) {
  char text[16];
  snprintf(text, sizeof(text), format, value);
  PrintValueLine(device, label, text);
}

// A money line whose label carries the currency symbol.
void CurrencyLine(PrinterDevice* device, FiscalDataController* fdc, const char* label_format,
                  const Financial& value) {
  char currency[8] = {};
  fdc->Conf_GetMoeda(currency, sizeof(currency));
  char label[64];
  snprintf(label, sizeof(label), label_format, currency);
  PrintValueLine(device, label, value);
}

void PrintPaymentMethodName(PrinterDevice* device, FiscalDataController* fdc, int method) {
  char name[32] = {};
  fdc->BaseFormasPagamento_GetMeioPagamento(method, name, sizeof(name));
  device->Print("%s", name);
}

// Linked COO, total, payment, instalments and, when there are any, this
// instalment's number.
void PrintPaymentLines(PrinterDevice* device, FiscalDataController* fdc,
                       const char* instalments_label) {
  const VoucherPayment payment = LastVoucherPayment(fdc);
  CountLine(device, "COO do documento vinculado:", "%09d", fdc->Cupom_GetCOO());
  CurrencyLine(device, fdc, "Valor total da opera\xE7\xE3o %s", fdc->Cupom_GetTotal());
  CurrencyLine(device, fdc, "Valor do pagamento %s", payment.value);
  CountLine(device, instalments_label, "%d", payment.instalments);
  if (payment.instalments > 0) PrintValueLine(device, "N\xFAmero desta parcela", payment.number);
}

// The reversed voucher's COO and the amount reversed.
void PrintReversalLines(PrinterDevice* device, FiscalDataController* fdc) {
  CountLine(device, "COO do Comprovante estornado:", "%09d",
            static_cast<int>(fdc->Cupom_GetLastCCD_RP_ParcelaCOOdoCCD()));
  CurrencyLine(device, fdc, "Valor estornado %s", LastVoucherPayment(fdc).value);
}

// "2a VIA", the "a" raised.
void PrintSecondCopyMark(PrinterDevice* device) {
  device->Print("2");
  device->SuperScriptOn();
  device->Print("a");
  device->SuperScriptOff();
  device->Print(" VIA");
}

// The opening lines of every voucher: header, the voucher's consumer when
// programmed, the document line (centred or not), the CDC counter and the
// title.
void PrintVoucherHeading(Command* command, PrinterDevice* device, FiscalDataController* fdc,
                         bool centred) {
  command->PrintHeader(IMPRESSAO);
  if (fdc->DadosConsumidorCCD_GetProgramado() == 1) command->PrintConsumerCCDId();
  if (centred) device->CenterAlign();
  PrintGnfLine(device, fdc, command->GetExecStart());
  device->NewLine(1);
  device->RightAlign();
  device->Print("CDC:%04d", fdc->Contador_Get(COUNTER_CDC));
  device->NewLine(1);
  device->CenterAlign();
  PrintTitle(device, kNotFiscalTitle);
}

// The voucher's stored text, in pieces printed back to back (the device's
// wrap breaks the lines), then the identification blocks and the footer
// of a copy.
void PrintVoucherTextAndFooter(Command* command, PrinterDevice* device,
                               FiscalDataController* fdc) {
  device->LeftAlign();
  device->NewLine(1);
  for (int offset = 0;;) {
    char piece[kTextPiece + 1];
    memset(piece, 0, sizeof(piece));
    const int count = fdc->Cupom_GetCCD_Texto(piece, offset, kTextPiece);
    if (count <= 0) break;
    device->Print("%s", piece);
    offset += count;
  }
  device->NewLine(1);
  command->PrintIdPafEcf();
  if (fdc->DadosConsumidor_GetImprimeCabecalho() == 0) command->PrintConsumerId();
  command->PrintFooter(0, 1);
}

}  // namespace

BOOL CmdAbreCCD::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  PrintVoucherHeading(this, device, FDController, true);
  PrintTitle(device, kVoucherTitle);
  PrintPaymentMethodName(device, FDController, m_iIndiceMeioPagamento - 1);
  device->NewLine(2);
  PrintPaymentLines(device, FDController, "Quantidade de parcelas:");
  device->WaitPrinting();
  return 1;
}

BOOL CmdAbreEstornoCCD::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  PrintVoucherHeading(this, device, FDController, false);
  PrintTitle(device, kReversalTitle);
  device->Print("%s", kReversed);
  device->NewLine(2);
  PrintReversalLines(device, FDController);
  device->NewLine(1);
  device->WaitPrinting();
  return 1;
}

BOOL CmdImprimeSegundaViaCCD::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  FiscalDataController* fdc = FDController;
  PrintVoucherHeading(this, device, fdc, true);
  PrintTitle(device, kVoucherTitle);
  // The payment record keeps the method's index counted from 0.
  PrintPaymentMethodName(device, fdc, fdc->Cupom_GetRPIndiceFP(fdc->Cupom_GetLastCCD_RP_Index()));
  device->NewLine(1);
  const bool reversed = LastVoucherReversed(fdc);
  if (reversed) PrintTitle(device, kReversed);
  PrintSecondCopyMark(device);
  device->NewLine(2);
  if (reversed) {
    PrintReversalLines(device, fdc);
  } else {
    PrintPaymentLines(device, fdc, "Quantidade de parcelas:");
  }
  PrintVoucherTextAndFooter(this, device, fdc);
  device->WaitPrinting();
  return 1;
}

BOOL CmdReimprimeCCD::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  FiscalDataController* fdc = FDController;
  PrintVoucherHeading(this, device, fdc, true);
  PrintTitle(device, kVoucherTitle);
  const bool reversed = LastVoucherReversed(fdc);
  if (reversed) PrintTitle(device, kReversed);
  PrintTitle(device, kReprinted);
  if (fdc->Cupom_CCD_RP_GetParcelaStatusImpressao(-1, -1) == FD_RP_PARC_REIMPRESSO_VIA2) {
    PrintSecondCopyMark(device);
    device->NewLine(1);
  }
  PrintPaymentMethodName(device, fdc, fdc->Cupom_GetRPIndiceFP(fdc->Cupom_GetLastCCD_RP_Index()));
  device->NewLine(2);
  if (reversed) {
    PrintReversalLines(device, fdc);
  } else {
    PrintPaymentLines(device, fdc, "Quantidade de Parcelas:");
  }
  PrintVoucherTextAndFooter(this, device, fdc);
  device->WaitPrinting();
  return 1;
}
