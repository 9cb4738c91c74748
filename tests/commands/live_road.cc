/*
 * Runs test bodies on kernel threads and sets up the process-wide state that command tests need.
 * Each body travels to its thread in a heap job whose promise tells the waiting caller that it
 * ended. The fixture starts the buffer pool first, then installs the locks and the mode, and
 * undoes this in TearDown after draining the queues. The interface managers are globals, so a test
 * must reset them before use and clear them afterwards.
 */
#include "commands/live_road.h"

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "commands/command_lock.h"
#include "firmware/executor_locks.h"
#include "modes/mode_record.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/services/buffer_manager.h"
#include "platform/services/firmware_services.h"
#include "wait_bound.h"

namespace velqara_test {

namespace {

struct KernelJob {
  std::function<void()> body;
  std::promise<void> done;
};

// The promise is set as the last use of the job, because the waiting caller may delete it right
// after.
void RunJob(uintptr_t arg, uintptr_t) {
  KernelJob* job = reinterpret_cast<KernelJob*>(arg);
  job->body();
  job->done.set_value();
  VyrKillMe();
}

}  // namespace

bool RunOnKernelThreads(const std::vector<std::function<void()>>& bodies) {
  // Shared with the threads, which may outlive a timed-out wait.
  std::vector<KernelJob*> jobs;
  std::vector<std::future<void>> done;
  bool started = true;
  for (const std::function<void()>& body : bodies) {
    KernelJob* job = new KernelJob{body, std::promise<void>()};
    done.push_back(job->done.get_future());
    TID tid = 0;
    if (VyrCreateThread("TestLiveRoad", 4, 0, 0, &tid, &RunJob,
                        reinterpret_cast<uintptr_t>(job), 0) != 0) {
      // No thread received this job, so its future must not be waited for and the job can be
      // deleted here. Threads already started are still waited for below.
      done.pop_back();
      delete job;
      started = false;
      break;
    }
    jobs.push_back(job);
  }
  const auto deadline = std::chrono::steady_clock::now() + velqara_test::kWaitBound;
  bool ended = true;
  for (std::future<void>& f : done) {
    // The deadline is shared, not granted per body, and the first timeout skips the remaining
    // waits.
    ended = ended && f.wait_until(deadline) == std::future_status::ready;
  }
  // After a timeout the jobs stay allocated, since a thread still running would use its own.
  if (!ended) return false;
  for (KernelJob* job : jobs) delete job;
  return started;
}

bool StartBufferPool() {
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
  if (VyrGetThreadId("BufferManager") == 0) {
    int rc = InitPrnBufferManager(nullptr);
    // Both 0 and -17 count as a usable buffer manager.
    if (rc != 0 && rc != -17) return false;
  }
  int rc = -1;
  // Runs on a kernel thread because the buffer service answers no others; rc stays -1 unless the
  // call sets it.
  if (!RunOnKernelThread([&] { rc = InitNvramBuffer(); })) return false;
  return rc == 0;
}

void ResetInterfaceManagers(CSerialInterface* paf, CSerialInterface* fisco) {
  {
    CommandLock lock;
    cmdPafManager.Init(PafUserCommands, PafInternalCommands, PafReplyCommands,
                       PafInternalCommandsBkp);
    cmdFiscoManager.Init(FiscoUserCommands, FiscoInternalCommands, FiscoReplyCommands,
                         FiscoInternalCommandsBkp);
  }
  cmdPafManager.SetInterfaceType(_PAF_);
  cmdPafManager.SetCommInterface(paf);
  cmdFiscoManager.SetInterfaceType(_FISCO_);
  cmdFiscoManager.SetCommInterface(fisco);
}

void ClearInterfaceManagers() {
  RunOnKernelThread([] {
    for (CommandManager* manager : {&cmdPafManager, &cmdFiscoManager}) {
      // The loop ends when no head is left, so each pass must release the one it took.
      while (Command* head = manager->HeadExec()) {
        head->Free();
        manager->ReleaseCommand(head);
      }
    }
  });
  ResetInterfaceManagers(nullptr, nullptr);
}

void LiveRoadTest::SetUp() {
  ASSERT_TRUE(StartBufferPool());
  services_->executor_locks = &ExecutorLocks();
  ModeManagerRecord().m_Mode = MODE_MO;
}

void LiveRoadTest::TearDown() {
  ClearInterfaceManagers();
  ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(0);
  ClearUserCancel(_PAF_);
  ClearUserCancel(_FISCO_);
  services_->executor_locks = nullptr;
}

}  // namespace velqara_test
