// ResumablePrint: a live day report (the X reading, the Z reduction) that a
// power failure cuts in the middle of its print is printed once: run again
// after the power-on (resumed, its reply made), it prints only what the
// paper lacks, after the power-failure notice the resume printed.
//
// For its scope it puts a ResumedPrintDevice between the command and its
// printer device, counting what reaches the paper in a record kept in
// non-volatile memory, of the command (code and execution start) printing.
// A resumed command (CMD_PF_RECOVER) whose record it is skips that much; any
// other starts the record anew. Other roads (replay, recovery, a reading
// sent to the host) print as they stand. The command must outlive it.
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
  ResumablePrint(const ResumablePrint&) = delete;
  ResumablePrint& operator=(const ResumablePrint&) = delete;

 private:
  Command* command_;
  PrinterDevice* device_ = nullptr;  // the command's own, put back at the end
  std::unique_ptr<ResumedPrintDevice> resumed_;
};

#endif  // VELQARA_DOCUMENTS_RESUMABLE_PRINT_H_
