#include "documents/resumable_print.h"

#include <stdint.h>

#include "commands/command.h"
#include "platform/os/nonvolatile_section.h"
#include "printer/resumed_print_device.h"

namespace {

// What the last live print put on paper, and the run it belongs to.
struct PrintOnPaper {
  int32_t code;
  int32_t sequence;
  uint32_t start;  // the command's execution start, in seconds
  PrintCount count;
};

VELQARA_NONVOLATILE PrintOnPaper print_on_paper = {0, 0, 0, {0, 0, 0}};

}  // namespace

void ResumablePrint::SettleAfterPowerFailure(PrinterDevice* device) {
  ResumedPrintDevice::Settle(&print_on_paper.count, dynamic_cast<PaperGauge*>(device));
}

ResumablePrint::ResumablePrint(Command* command) : command_(command) {
  if (command == nullptr || command->GetInstanceType() != IT_EXEC_NORMAL) return;
  PrinterDevice* device = command->GetPrinterDevice();
  // Counted already, by the print this one is part of.
  if (device == nullptr || dynamic_cast<ResumedPrintDevice*>(device) != nullptr) return;
  device_ = device;
  const int32_t code = static_cast<int32_t>(command->GetCmdType());
  const int32_t sequence = static_cast<int32_t>(command->GetSequenceCmd());
  const uint32_t start = static_cast<uint32_t>(command->GetExecStart().Seconds());
  const bool resumed = command->GetState() == CMD_PF_RECOVER && print_on_paper.code == code &&
                       print_on_paper.sequence == sequence && print_on_paper.start == start;
  if (!resumed) {
    // The count zeroed before the run is named: a cut in between leaves
    // the former run's name over a zero count, never this run's name over
    // the former run's lines (which a resume would leave out).
    print_on_paper.count.intent = 0;
    print_on_paper.count.done = 0;
    velqara::NonVolatileWriteBarrier();
    print_on_paper.start = start;
    print_on_paper.sequence = sequence;
    print_on_paper.code = code;
    velqara::NonVolatileWriteBarrier();
  }
  resumed_.reset(new ResumedPrintDevice(device_, &print_on_paper.count,
                                        dynamic_cast<PaperGauge*>(device_)));
  command->SetPrinterDevice(resumed_.get());
}

ResumablePrint::~ResumablePrint() {
  if (resumed_) command_->SetPrinterDevice(device_);
}
