#include "documents/resumable_print.h"

#include <stdint.h>

#include "commands/command.h"
#include "platform/os/nonvolatile_section.h"
#include "printer/resumed_print_device.h"

namespace {

// What the last live day report's print put on paper, by output operation.
struct PrintOnPaper {
  int32_t code;
  uint32_t start;  // the command's execution start, in seconds
  uint32_t done;
};

VELQARA_NONVOLATILE PrintOnPaper print_on_paper = {0, 0, 0};

}  // namespace

ResumablePrint::ResumablePrint(Command* command) : command_(command) {
  if (command == nullptr || command->GetInstanceType() != IT_EXEC_NORMAL) return;
  device_ = command->GetPrinterDevice();
  if (device_ == nullptr) return;
  const int32_t code = static_cast<int32_t>(command->GetCmdType());
  const uint32_t start = static_cast<uint32_t>(command->GetExecStart().Seconds());
  const bool resumed = command->GetState() == CMD_PF_RECOVER && print_on_paper.code == code &&
                       print_on_paper.start == start;
  if (!resumed) {
    print_on_paper.done = 0;
    print_on_paper.start = start;
    print_on_paper.code = code;
  }
  resumed_.reset(new ResumedPrintDevice(device_, print_on_paper.done, &print_on_paper.done));
  command->SetPrinterDevice(resumed_.get());
}

ResumablePrint::~ResumablePrint() {
  if (resumed_) command_->SetPrinterDevice(device_);
}
