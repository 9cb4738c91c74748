#include "commands/live_road.h"

#include <chrono>
#include <future>
#include <memory>

#include "platform/buffer_manager.h"
#include "platform/kernel.h"

namespace velqara_test {

namespace {

struct KernelJob {
  std::function<void()> body;
  std::promise<void> done;
};

void RunJob(uintptr_t arg, uintptr_t) {
  KernelJob* job = reinterpret_cast<KernelJob*>(arg);
  job->body();
  job->done.set_value();
  VyrKillMe();
}

}  // namespace

bool RunOnKernelThread(const std::function<void()>& body) {
  // Shared with the thread, which may outlive a timed-out wait.
  KernelJob* job = new KernelJob{body, std::promise<void>()};
  std::future<void> done = job->done.get_future();
  TID tid = 0;
  if (VyrCreateThread("TestLiveRoad", 4, 0, 0, &tid, &RunJob, reinterpret_cast<uintptr_t>(job),
                      0) != 0) {
    delete job;
    return false;
  }
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
  delete job;
  return true;
}

bool StartBufferPool() {
  velqara::SetThreadLookupSleepMs(0);
  if (VyrGetThreadId("BufferManager") == 0) {
    int rc = InitPrnBufferManager(nullptr);
    if (rc != 0 && rc != -17) return false;
  }
  int rc = -1;
  if (!RunOnKernelThread([&] { rc = InitNvramBuffer(); })) return false;
  return rc == 0;
}

void ResetInterfaceManagers(CSerialInterface* paf, CSerialInterface* fisco) {
  cmdPafManager.Init(PafUserCommands, PafInternalCommands, PafReplyCommands,
                     PafInternalCommandsBkp);
  cmdPafManager.SetInterfaceType(_PAF_);
  cmdPafManager.SetCommInterface(paf);
  cmdFiscoManager.Init(FiscoUserCommands, FiscoInternalCommands, FiscoReplyCommands,
                       FiscoInternalCommandsBkp);
  cmdFiscoManager.SetInterfaceType(_FISCO_);
  cmdFiscoManager.SetCommInterface(fisco);
}

void ClearInterfaceManagers() {
  RunOnKernelThread([] {
    for (CommandManager* manager : {&cmdPafManager, &cmdFiscoManager}) {
      while (Command* head = manager->HeadExec()) {
        head->Free();
        manager->ReleaseCommand(head);
      }
      if (Command* reply = manager->GetToReply()) reply->Free();
    }
  });
  ResetInterfaceManagers(nullptr, nullptr);
}

}  // namespace velqara_test
