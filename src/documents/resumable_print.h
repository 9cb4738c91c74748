// ResumablePrint: a live document that a power failure cuts in the middle
// of its print is printed once: run again after the power-on (resumed,
// CMD_PF_RECOVER, with its print left to do), it prints only what the
// paper lacks, from the beginning of the line the cut kept from the paper,
// after the power-failure notice the resume printed.
//
// For its scope it puts a ResumedPrintDevice between the command and its
// printer device, counting the lines (and graphics) that reach the paper
// in a record kept in non-volatile memory, of the run printing (the
// command's code, sequence and execution start). A resumed command whose
// run the record is skips that much; any other starts the record anew.
// Other roads (replay, recovery, a reading sent to the host) print as they
// stand, and so does a print whose device already counts for an enclosing
// print (a reading printed inside another document): the enclosing record
// counts it. The executor puts one around every live command's print; the
// day reports put their own, for the roads that print them directly.
//
// A power failure while the device takes an operation that ends lines
// leaves the count unsure of them: SettleAfterPowerFailure, at the start,
// before anything prints, asks the device's paper gauge (a device that has
// one, printer/paper_gauge.h) what reached the paper; without a gauge
// those lines are printed again.
//
// The command must outlive it. The executor's thread alone.
#ifndef VELQARA_DOCUMENTS_RESUMABLE_PRINT_H_
#define VELQARA_DOCUMENTS_RESUMABLE_PRINT_H_

#include <memory>

class Command;
class PrinterDevice;
class ResumedPrintDevice;

class ResumablePrint {
 public:
  explicit ResumablePrint(Command* command);
  ~ResumablePrint();

  // At the start after a power failure, before anything prints: settles the
  // count of the print it cut against `device` (the printer; may be null).
  static void SettleAfterPowerFailure(PrinterDevice* device);
  ResumablePrint(const ResumablePrint&) = delete;
  ResumablePrint& operator=(const ResumablePrint&) = delete;

 private:
  Command* command_;
  PrinterDevice* device_ = nullptr;  // the command's own, put back at the end
  std::unique_ptr<ResumedPrintDevice> resumed_;
};

#endif  // VELQARA_DOCUMENTS_RESUMABLE_PRINT_H_
