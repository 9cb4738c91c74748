/*
 * Builds one programmed printer in memory per process and returns it to the same saved fiscal
 * state for each input. The first Get mounts the volume, programs the printer, opens a business
 * day, saves both fiscal models and starts a worker thread. A target then calls Reset, loads a
 * FuzzChannel with its bytes and pauses, and hands its work to the worker through OnKernelThread,
 * which blocks until the work is done. The encoding helpers write the pause format that
 * FuzzChannel::Load reads back.
 */
#include "fuzz/live_printer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "commands/command.h"
#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/live_road.h"
#include "firmware/executor_locks.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/programmed_printer.h"
#include "foundation/clock.h"
#include "mode_manager/mode_manager.h"
#include "mode_manager/mode_service.h"
#include "modes/mode_record.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "printer/recording_printer_device.h"
#include "storage/mf_manager.h"

namespace velqara_fuzz {

namespace {

void Fail(const char* what) {
  fprintf(stderr, "live printer: %s\n", what);
  abort();
}

RtcAbsoluteTime At(int hour, int minute) {
  RtcAbsoluteTime t;
  t.Set(4, 3, 2024, hour, minute, 0);
  return t;
}

}  // namespace

// The order of the members matters: the file system and the recording printer are built before the
// scoped objects that install their addresses, and destroyed after them. The worker keeps a
// pointer to this state, so it must outlive that thread.
struct LivePrinter::State {
  State() : clock(4, 3, 2024, 10, 3, 0), fs_installed(&fs), printer_installed(&printer) {}

  velqara::ScopedFixedClock clock;
  velqara::MemoryFileSystem fs;
  velqara::ScopedMemoryFileSystem fs_installed;
  velqara::SoftwareCryptoChip chip;
  velqara_test::RecordingPrinterDevice printer;
  velqara_test::ScopedPrinterDevice printer_installed;
  std::unique_ptr<FiscalDataModel> model;
  std::unique_ptr<FiscalDataModel> copy;

  // The worker kernel thread and its one job at a time.
  std::mutex mutex;
  std::condition_variable wake;
  // Borrowed from the caller of OnKernelThread, who waits until it has run; null means that the
  // worker is idle.
  const std::function<void()>* job = nullptr;
  bool done = false;
};

namespace {

// Both directions share one condition variable, so each side waits on its own predicate: the
// worker for a job, the caller for done. A job must not call OnKernelThread or ClearQueues itself,
// since the only thread that could serve the call would be waiting for it.
void Worker(uintptr_t arg, uintptr_t) {
  LivePrinter::State* s = reinterpret_cast<LivePrinter::State*>(arg);
  for (;;) {
    std::unique_lock<std::mutex> lock(s->mutex);
    s->wake.wait(lock, [s] { return s->job != nullptr; });
    const std::function<void()>* job = s->job;
    lock.unlock();
    (*job)();
    lock.lock();
    s->job = nullptr;
    s->done = true;
    s->wake.notify_all();
  }
}

// The chip signs and checks with the keys that signed the recorded seeds
// (the simulator's), so that their authorisations and images open here;
// without them, with keys of this process.
void UseRecordedKeys() {
  const std::string dir = VELQARA_FUZZ_KEYS;
  if (access((dir + "/maker.pem").c_str(), R_OK) != 0) return;
  std::string error;
  if (!velqara::SoftwareCryptoChip::KeepKeysIn(dir, &error)) Fail(error.c_str());
}

}  // namespace

LivePrinter& LivePrinter::Get() {
  static LivePrinter* printer = nullptr;
  if (printer == nullptr) {
    // The key directory is chosen first, because the constructor creates the chip and programs the
    // printer.
    UseRecordedKeys();
    printer = new LivePrinter;
  }
  return *printer;
}

// The steps build on each other: the volume is mounted before the models are set up, and the
// printer is programmed before its day opens. The day's steps are stamped 8:00, 8:01 and 8:02, all
// earlier than the fixed clock's 10:03 on the same date.
LivePrinter::LivePrinter() : state_(new State) {
  State& s = *state_;
  if (!s.fs_installed.installed()) Fail("the fiscal-memory volume cannot be installed");
  s.fs.SetRootPages(100, 0, 0);
  if (m_MFManager.MFLoadFromFile("memory") != 0) Fail("the fiscal memory cannot be mounted");
  g_FiscalDataModel.Init(1);
  g_FDController.Init(&g_FiscalDataModel);
  if (!velqara::test::ProgramPrinter(&g_FDController, 4, 3, 2024)) Fail("cannot program");
  Jornada* day = g_FiscalDataModel.GetJornada();
  if (day->Inicia_Jornada(1, 1, At(8, 0)) != 1 || day->Habilita_MovimentoFiscal(At(8, 1)) != 1 ||
      day->Inicia_MovimentoFiscal(At(8, 2)) != 1) {
    Fail("the business day cannot begin");
  }
  g_FDController.Jornada_SetDataUltimoComando(At(8, 2));
  // Saved with the day already open, so each input starts in an open business day.
  Keep();

  if (!velqara_test::StartBufferPool()) Fail("the buffer pool does not start");
  // The executor's lock and flags, and the mode manager's cause handlers
  // for a manager the fuzzed console may start.
  static FirmwareServices services = {};
  services.executor_locks = &ExecutorLocks();
  services.mode_service = ModeServiceCauseHandlers();
  InstallFirmwareServices(&services);
  TID tid = 0;
  if (VyrCreateThread("FuzzWorker", 4, 0, 0, &tid, &Worker, reinterpret_cast<uintptr_t>(&s), 0) !=
      0) {
    Fail("no worker thread");
  }
  Reset();
}

void LivePrinter::Keep() {
  OwnModel own;  // before the worker starts: the model is this thread's
  State& s = *state_;
  // The hash and the backup are brought up to date before the copies are taken, so that the saved
  // pair agrees.
  g_FDController.UpdateFDModelHash_AndBackupFiscalData();
  s.model.reset(new FiscalDataModel(g_FiscalDataModel));
  s.copy.reset(new FiscalDataModel(g_FiscalDataModelCopy));
}

// Needs an earlier Keep, as it copies from the saved models. It assigns into the global objects,
// so their addresses do not change. The command queues are left to ClearQueues.
void LivePrinter::Reset() {
  State& s = *state_;
  g_FiscalDataModel = *s.model;
  g_FiscalDataModelCopy = *s.copy;
  g_FDController.Init(&g_FiscalDataModel);
  SetLiveFDController(&g_FDController);
  ModeManagerRecord().m_Mode = MODE_MO;
  ClearUserCancel(0);
  ClearUserCancel(1);
  s.printer.Clear();
}

void LivePrinter::OnKernelThread(const std::function<void()>& body) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  // Cleared under the lock before the job is posted; otherwise the wait below would end at once on
  // the previous job's result.
  s.done = false;
  s.job = &body;
  s.wake.notify_all();
  s.wake.wait(lock, [&s] { return s.done; });
}

void LivePrinter::ClearQueues(CSerialInterface* paf) {
  OnKernelThread([] {
    for (CommandManager* manager : {&cmdPafManager, &cmdFiscoManager}) {
      // Each loop ends only because releasing a command takes it off the head of its queue.
      while (Command* head = manager->HeadExec()) {
        head->Free();
        manager->ReleaseCommand(head);
      }
      while (Command* head = manager->HeadInternalExec()) {
        head->Free();
        manager->ReleaseInternalCommand(head);
      }
    }
  });
  velqara_test::ResetInterfaceManagers(paf, nullptr);
}

// ---- FuzzChannel ----

void FuzzChannel::Load(const uint8_t* data, size_t size) {
  // A doubled pause mark stands for one data byte of that value; a single mark becomes a silence
  // and swallows the byte after it. So 05 FE FE FE 00 06 loads as 05, FE, a silence, 06. A mark at
  // the very end is a silence too.
  entries_.clear();
  sent.clear();
  paused_ = false;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != kPause) {
      entries_.push_back(data[i]);
    } else if (i + 1 < size && data[i + 1] == kPause) {
      entries_.push_back(kPause);
      ++i;
    } else {
      entries_.push_back(kSilence);
      ++i;
    }
  }
}

// Reading the flag clears it, so several silences met between two calls count as one pause.
bool FuzzChannel::TakePause() {
  const bool paused = paused_;
  paused_ = false;
  return paused;
}

// Hands out at most one byte a call, whatever count asks for. A return of 0 is a time-out, from a
// silence or from an exhausted input, and both set the pause flag.
int FuzzChannel::Receive(uint8_t* buffer, int count) {
  if (count < 1 || entries_.empty()) {
    paused_ = true;
    return 0;
  }
  // Kept as an int, since kSilence has to differ from every byte value.
  const int entry = entries_.front();
  entries_.pop_front();
  if (entry == kSilence) {
    paused_ = true;
    return 0;
  }
  buffer[0] = static_cast<uint8_t>(entry);
  return 1;
}

int FuzzChannel::Send(const uint8_t* bytes, int count) {
  if (count > 0) sent.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

int FuzzChannel::Flush(BOOL input, BOOL) {
  // Drops only what came before the next silence. The silence stays queued, so the bytes after it
  // still arrive later.
  if (input) {
    while (!entries_.empty() && entries_.front() != kSilence) entries_.pop_front();
  }
  return 0;
}

std::string EncodeWire(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    out.push_back(c);
    if (static_cast<uint8_t>(c) == FuzzChannel::kPause) out.push_back(c);
  }
  return out;
}

// The length is given because the second byte is zero, where a plain C string would end.
std::string EncodePause() { return std::string("\xFE\x00", 2); }

// The fields lie back to back without terminators: 10, 3, 20, 14 and 19 bytes end at offset 66,
// where the binary part starts. Changing one length moves every offset after it. Bytes not set
// here stay zero and are signed with the rest.
std::string MakerInterventionAuthorisation() {
  unsigned char b[128] = {};
  memcpy(&b[0], "VQINTERV00", 10);
  memcpy(&b[10], "010", 3);
  memcpy(&b[13], velqara::test::kPrinterSerial, 20);
  memcpy(&b[33], velqara::test::kPrinterCnpj, 14);
  memcpy(&b[47], "31/12/2030 23:59:59", 19);
  b[66] = 0xFF;  // any CRO
  b[67] = 0xFF;
  b[68] = 2;     // two commands: 21 and 256
  b[69] = 0x00;
  b[70] = 0x15;
  b[71] = 0xFF;
  b[72] = 0x01;
  return velqara::SoftwareCryptoChip::MakerSign(b);
}

}  // namespace velqara_fuzz
