// A test of the executor's road on the live fiscal data model and the host
// interface's command areas: both saved and restored around the test, the
// model sealed and backed up with COO 10, the areas emptied, the
// power-fail words zeroed, sleeps free and the journal replay scripted.
#ifndef VELQARA_TESTS_FIRMWARE_EXECUTOR_FIXTURE_H_
#define VELQARA_TESTS_FIRMWARE_EXECUTOR_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fiscal/fiscal_recovery.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "modes/mode_record.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/scoped_firmware_services.h"

class Command;

namespace velqara_test {

// A command's six execution flags as "101101": check, effect, print,
// post-print effect, journal record, reply.
std::string Flags(const Command* c);

// A command record of a journal: its start and finish times and its
// payload, the layout version byte and then the frame as received.
struct JournaledCommand {
  uint32_t start;
  uint32_t end;
  std::string payload;
};

// The journal replay: with `replays` set it loads `snapshot` (a model
// whose COO is kJournalCoo) and then hands out the commands of `records`,
// in order, each built from its frame as the printer's reader builds it;
// without, there is no file to start from. Counts the searches for the
// start file and keeps the closing timer's pause flag as the last search
// found it.
class ScriptedRecoveryJournal : public velqara::RecoveryJournal {
 public:
  static constexpr int kJournalCoo = 30;

  ScriptedRecoveryJournal();
  int FindStartFile(char* name, int size) override;
  velqara::RecoveryRetriever* NewRetriever() override;

  bool replays = false;
  int searches = 0;
  int pause_flag_at_search = -1;
  std::unique_ptr<FiscalDataModel> snapshot;
  std::vector<JournaledCommand> records;
};

class LiveModelTest : public ::testing::Test {
 protected:
  LiveModelTest();
  ~LiveModelTest() override;

  // A new live model (printing on, COO 10, a taxpayer), sealed and backed
  // up.
  void SealFreshModel();
  // The live model's business day begun, and its movement started, on
  // `day` March 2024 at 08:00; sealed and backed up.
  void BeginMovementOn(int day);
  // The live model and its copy both fail their digest.
  void DamageModelAndCopy();
  // The live model fails its digest; the copy still holds.
  void DamageModel();
  uint32_t Coo() { return fdc_.Contador_Get(COUNTER_COO); }

  FiscalDataController fdc_;  // bound to the live model
  ScriptedRecoveryJournal journal_;
  // The scripted journal behind the recovery; a test adds its doubles.
  ScopedFirmwareServices services_;

 private:
  std::unique_ptr<FiscalDataModel> saved_model_;
  std::unique_ptr<FiscalDataModel> saved_copy_;
  ModeManagerDataStruct saved_mode_;
  decltype(velqara::Env::sleep) saved_sleep_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FIRMWARE_EXECUTOR_FIXTURE_H_
