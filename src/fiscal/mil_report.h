// The text of the logical-intervention report that leaving MIL prints as a
// management report: the device's programming as it stands (application
// message, summer time, rates, enabled fixed totalizers, payment methods,
// non-fiscal operations, shop, document quota, registrations, clock,
// operator, device number, cut type).
#ifndef VELQARA_FISCAL_MIL_REPORT_H_
#define VELQARA_FISCAL_MIL_REPORT_H_

class FiscalDataController;

// The printed pieces of a report text: at most this many characters each.
constexpr int kMilReportPieceSize = 1023;

// Writes the report for `now` (seconds of local time) into `text` (`size`
// bytes, always terminated; a longer report is cut) and returns the length
// of the whole report.
int MontaRelatorioMIL(FiscalDataController* controller, unsigned now, char* text, int size);

// The number of pieces of kMilReportPieceSize characters (the last one
// shorter) a text of `length` characters is printed in.
int MilReportPieces(int length);

#endif  // VELQARA_FISCAL_MIL_REPORT_H_
