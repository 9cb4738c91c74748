/*
 * Drives commands and journal files through the running logger threads for the tests.
 * StartLoggerThreads comes first, with its buffers, because GiveReceivedFrame takes a non-volatile
 * buffer. RunLiveStep then carries one command from dispatch to its journal record, while
 * OpenPeriod skips commands and calls the logger directly. Failures are recorded through gtest, so
 * a caller must check for a null command before using it.
 */
#include "logger_threads/live_day.h"

#include "commands/frame_builder.h"
#include "gtest/gtest.h"
#include "journal/journal_payload_writer.h"
#include "journal_volume/logger_monitor.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/services/buffer_manager.h"
#include "storage/journal_readback.h"
#include "storage/logger_service.h"

namespace velqara_test {

void StartLoggerThreads(bool buffers) {
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
  const int started = StartLogMonitor();
  // -17 is the answer when the threads already run, so a later fixture in the same binary passes
  // too.
  ASSERT_TRUE(started == 0 || started == -17);
  if (buffers && InitPrnBufferManager(nullptr) == 0) {
    ASSERT_TRUE(RunOnKernelThread([] { ASSERT_EQ(0, InitNvramBuffer()); }));
  }
}

void GiveReceivedFrame(Command* command, int code, const std::string& parameters) {
  int err = 0;
  // Ten bytes beyond the parameters leave room for the frame that is encoded around them.
  PRN_BUFFER* raw = GetNvramBuffer(static_cast<unsigned>(parameters.size()) + 10, &err);
  ASSERT_NE(nullptr, raw);
  raw->m_Length = velqara::EncodeCommandFrame(
      code, reinterpret_cast<const unsigned char*>(parameters.data()),
      static_cast<uint32_t>(parameters.size()), reinterpret_cast<unsigned char*>(raw->m_Data));
  command->SetCmdRAW(raw);
}

Command* RunLiveStep(ReplayBuffer* slot, FiscalDataController* controller, const DayStep& step,
                     const RtcAbsoluteTime& start, const char* signature) {
  OwnModel own;  // the test plays the executor: the logger thread never writes the model
  CommandDataFisco frame = BuildFrame(step.code, step.parameters);
  Command* command = slot->Dispatch(&frame, static_cast<unsigned char>(step.version));
  if (command->IsValid() != 1) {
    ADD_FAILURE() << "not valid: " << step.code;
    return nullptr;
  }
  GiveReceivedFrame(command, step.code, step.parameters);
  command->SetInstanceType(IT_EXEC_NORMAL);
  command->SetFDController(controller);
  command->SetExecStart(start);
  command->SetExecEnd(start);
  if (!command->FiscalCheck()) {
    ADD_FAILURE() << step.code << " error " << command->GetError() << " detail "
                  << command->GetErrorDetailed();
    return nullptr;
  }
  if (!command->Fiscal()) {
    ADD_FAILURE() << "effect failed: " << step.code;
    return nullptr;
  }
  // The signature must be set before Log(), which writes the journal record.
  if (step.signed_document) command->SetSignatureDoc(signature);
  if (command->Log() != 1) {
    ADD_FAILURE() << "not journaled: " << step.code;
    return nullptr;
  }
  return command;
}

std::string OpenPeriod(int crz, bool snapshot, int days, uint32_t coo) {
  // A negative `days` uses the CRZ as the day offset: crz 3 opens 3 * 86400 = 259200 seconds after
  // kOpenTime.
  TIME open = {kOpenTime + static_cast<uint32_t>(days < 0 ? crz : days) * 86400u, 0};
  FileHeader header = PeriodHeader(open.sec, static_cast<uint32_t>(crz), coo, 1);
  CloseLogFile();
  EXPECT_EQ(0, CreateLogFile(&open, crz, &header, 4));
  if (snapshot) {
    const std::string text = "FD|11|" + std::string(100, '7') + "|";
    EXPECT_GT(LogFiscalData(static_cast<int>(text.size()), text.c_str()), 0);
  }
  char path[256] = "";
  EXPECT_EQ(0, GetOpenLoggerFullPath(path));
  return path;
}

std::string FileName(const std::string& path) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
  // returned.
  return path.substr(path.find_last_of("/\\") + 1);
}

}  // namespace velqara_test
