// Texts and lines shared by the documents that are not fiscal receipts:
// vouchers, management reports, non-fiscal receipts, payment-method
// reversals, withdrawals and change funds. Texts are Windows-1252 bytes.
#ifndef VELQARA_DOCUMENTS_NON_FISCAL_LAYOUT_H_
#define VELQARA_DOCUMENTS_NON_FISCAL_LAYOUT_H_

#include "foundation/rtc_time.h"

class FiscalDataController;
class PrinterDevice;

// The title every non-fiscal document carries.
constexpr const char kNotFiscalTitle[] = "N\xC3O \xC9 DOCUMENTO FISCAL";
// The notice an open management report repeats every kNoticeLines lines
// (22 bytes).
constexpr const char kNotFiscalNotice[] = "N\xE3o \xE9 documento Fiscal";
constexpr int kNotFiscalNoticeSize = sizeof(kNotFiscalNotice) - 1;
constexpr int kNoticeLines = 10;
// Title of the non-fiscal receipt and of the documents printed as one.
constexpr const char kNonFiscalReceiptTitle[] = "COMPROVANTE N\xC3O-FISCAL";

// The document line with the GNF counter (see PrintDocumentLine), without
// a line end.
void PrintGnfLine(PrinterDevice* device, FiscalDataController* fdc, RtcAbsoluteTime start);

// `text` and a line end.
void PrintTitle(PrinterDevice* device, const char* text);

#endif  // VELQARA_DOCUMENTS_NON_FISCAL_LAYOUT_H_
