// The host port's byte stream through the frame scanner, the dispatcher and
// the live admission into the command queues of interface 0, on the live
// printer (fuzz/live_printer.h): frames, status polls, SYN and noise as a
// host sends them, with the pauses of the one-byte time-out written into
// the input (FuzzChannel). The executor does not run: at each pause the
// queues are emptied without running their commands, as if it had taken
// them, so that the frames after it are admitted again. Input: the wire
// bytes and pauses.
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "commands/command.h"
#include "commands/command_data.h"
#include "commands/command_manager.h"
#include "commands/frame_scanner.h"
#include "fuzz/live_printer.h"

namespace {

// Scans that the input may need at most: one per pause, per unknown or
// cut-off frame, and one more; bounded for an input of any length.
constexpr int kMaxScans = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velqara_fuzz::LivePrinter& printer = velqara_fuzz::LivePrinter::Get();
  static velqara_fuzz::FuzzChannel* channel = new velqara_fuzz::FuzzChannel;
  printer.Reset();
  channel->Load(data, size);
  printer.ClearQueues(channel);
  // On the heap, so that a write past the frame is seen.
  std::unique_ptr<CommandDataFisco> frame(new CommandDataFisco);
  printer.OnKernelThread([&] {
    FrameScanner scanner(&cmdPafManager, frame.get());
    for (int scans = 0; scans < kMaxScans; ++scans) {
      const bool more = !channel->empty();
      scanner.Scan();
      if (!more) break;
      if (channel->TakePause()) {
        // The executor took what was queued; nothing of it runs.
        for (CommandManager* manager : {&cmdPafManager, &cmdFiscoManager}) {
          while (Command* head = manager->HeadExec()) {
            head->Free();
            manager->ReleaseCommand(head);
          }
        }
      }
    }
  });
  printer.ClearQueues(nullptr);
  return 0;
}
