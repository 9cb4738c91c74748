// The fiscal-data recovery over a scripted journal: attempts, causes and
// the seal of the rebuilt model; the CF-e signature record owed by the last
// receipt replayed.
#include "fiscal/fiscal_recovery.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_manager.h"
#include "commands/test_command_manager.h"
#include "fiscal_effects_fixture.h"
#include "modes/mode_record.h"
#include "modes/recording_mode_requests.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "printer/recording_printer_device.h"

namespace {

// One recorded command: its code, what its effect answers and the COO its
// effect leaves in the model.
struct Step {
  // A step with CMD_GRAVA_ASSINATURA_CFE_INTERNO is replayed as a ScriptedSignature, which ignores
  // result and takes coo as its document number. Steps of other codes become a ScriptedCommand.
  EEscCmd code;
  BOOL result;
  int coo;
};

// Passes the step's own code to the base constructor, so one class can stand for a command of
// whatever code the script names.
class ScriptedCommand : public CmdErroRecuperandoDadosMFD {
 public:
  explicit ScriptedCommand(const Step& step) : CmdErroRecuperandoDadosMFD(step.code), step_(step) {}
  BOOL Fiscal() override {
    OwnModel own;
    // A coo of 0 leaves the counter untouched, so steps like kPasses add no number of their own to
    // the rebuilt model.
    if (step_.coo > 0) GetFDController()->Contador_Set(COUNTER_COO, step_.coo);
    return step_.result;
  }

 private:
  Step step_;
};

// The signature record of the receipt of COO coo, as the journal holds it.
class ScriptedSignature : public CmdGravaAssinaturaCfeInterno {
 public:
  explicit ScriptedSignature(int coo) : CmdGravaAssinaturaCfeInterno(0, coo) {}
  BOOL Fiscal() override { return 1; }
};

// Plays one script for one attempt. Init must come before GetNextCommand, because it supplies the
// controller that is set on each command.
class ScriptedRetriever : public velqara::RecoveryRetriever {
 public:
  // snapshot: the model the journal's snapshot loads into *model, or null.
  ScriptedRetriever(const std::vector<Step>& steps, bool init, const FiscalDataModel* snapshot,
                    FiscalDataModel* model)
      : steps_(steps), init_(init), snapshot_(snapshot), model_(model) {}
  int Init(FiscalDataController* controller) override {
    controller_ = controller;
    return init_ ? 1 : 0;
  }
  int FindByName(const char* name) override {
    // Finds just the name that ScriptedJournal::FindStartFile writes, so the recovery has to hand
    // that name over unchanged.
    if (strcmp(name, "\\2024\\03\\0001.REZ") != 0) return 0;
    // The copy replaces the whole model byte by byte, and with it the damage done before the
    // recovery.
    if (snapshot_ != nullptr) memcpy(static_cast<void*>(model_), snapshot_, sizeof(*model_));
    return 1;
  }
  Command* GetNextCommand() override {
    // The previous command is destroyed here, even when the script has ended. A returned pointer
    // is therefore good only until the next GetNextCommand or Free.
    Free();
    if (next_ == steps_.size()) return nullptr;
    const Step& step = steps_[next_++];
    Command* current;
    if (step.code == CMD_GRAVA_ASSINATURA_CFE_INTERNO) {
      signature_.reset(new ScriptedSignature(step.coo));
      current = signature_.get();
    } else {
      command_.reset(new ScriptedCommand(step));
      current = command_.get();
    }
    // Must be set before the command is returned, since ScriptedCommand::Fiscal writes the counter
    // through this controller.
    current->SetFDController(controller_);
    return current;
  }
  bool SnapshotLoaded() override { return snapshot_ != nullptr; }
  // At most one of the two pointers is set at a time; resetting both releases whichever it is.
  void Free() override {
    command_.reset();
    signature_.reset();
  }

 private:
  std::vector<Step> steps_;
  bool init_;
  const FiscalDataModel* snapshot_;
  FiscalDataModel* model_;
  size_t next_ = 0;
  FiscalDataController* controller_ = nullptr;
  std::unique_ptr<ScriptedCommand> command_;
  std::unique_ptr<ScriptedSignature> signature_;
};

// A journal of one script per attempt.
class ScriptedJournal : public velqara::RecoveryJournal {
 public:
  int FindStartFile(char* name, int size) override {
    // A negative answer means there is no start file, and name is left unwritten.
    if (!has_start) return -19;
    snprintf(name, size, "%s", "\\2024\\03\\0001.REZ");
    return 0;
  }
  velqara::RecoveryRetriever* NewRetriever() override {
    // The count doubles as the script index. An attempt beyond the last script gets an empty one,
    // whose first GetNextCommand answers null.
    const size_t i = attempts++;
    return new ScriptedRetriever(i < scripts.size() ? scripts[i] : std::vector<Step>(), init,
                                 snapshot ? recorded : nullptr, model);
  }

  std::vector<std::vector<Step>> scripts;
  bool has_start = true, init = true, snapshot = true;
  const FiscalDataModel* recorded = nullptr;
  FiscalDataModel* model = nullptr;
  size_t attempts = 0;
};

// Takes the place of the environment's sleep, so waits made through it return at once.
void NoSleep(unsigned) {}

class RecoveryTest : public FiscalEffectsTest {
 protected:
  void SetUp() override {
    OwnModel own;
    saved_mode_ = ModeManagerRecord();
    previous_sleep_ = velqara::ChangeEnv(&velqara::Env::sleep, &NoSleep);
    services_->recovery_journal = &journal_;
    requests_.Clear();
    recorded_.reset(new FiscalDataModel);
    // The copy is taken before the COO is changed below, so loading it as the snapshot brings back
    // the undamaged counter.
    memcpy(static_cast<void*>(recorded_.get()), model_.get(), sizeof(FiscalDataModel));
    journal_.recorded = recorded_.get();
    journal_.model = model_.get();
    // A sealed model, then damaged.
    fdc_.UpdateFDModelHash();
    fdc_.Contador_Set(COUNTER_COO, 77);
    // Changing a counter does not renew the seal. The tests rely on this: a seal that matches
    // after the recovery was written by the recovery.
    ASSERT_EQ(0, fdc_.CheckFDModelHash());
  }
  void TearDown() override {
    velqara::ChangeEnv(&velqara::Env::sleep, previous_sleep_);
    ModeManagerRecord() = saved_mode_;
  }

  ScriptedJournal journal_;
  std::unique_ptr<FiscalDataModel> recorded_;
  velqara_test::TestCommandManager manager_;
  decltype(velqara::Env::sleep) previous_sleep_ = nullptr;
  ModeManagerDataStruct saved_mode_;
  velqara_test::ScopedFirmwareServices services_;
  // Built from services_, so it has to stay declared after it. journal_, whose address is put into
  // services_, is declared earlier and outlives it.
  velqara_test::RecordingModeRequests requests_{services_};
};

const Step kPasses = {CMD_ABRE_CUPOM, 1, 0};
const Step kFails = {CMD_ABRE_CUPOM, 0, 0};
// The result is 1, yet a script starting with this step fails its attempt with the load error: the
// code decides, not the answer.
const Step kSnapshotUnread = {CMD_ERRO_RECUPERANDO_FISCALDATA_MFD, 1, 0};

// A failed replay is tried once more. In the first case attempt 1 stops at its second step and
// attempt 2 passes, giving 2 attempts and no error request. Two failures give one NVRAM error
// request with its cause. A reader that cannot start is not retried, and a missing start file
// makes no retriever and asks for a read error instead.
TEST_F(RecoveryTest, AttemptsCausesAndSeal) {
  OwnModel own;
  struct Case {
    const char* name;
    std::vector<std::vector<Step>> scripts;
    bool has_start, init, snapshot;
    int result;
    size_t attempts;
    int nvram_errors;
    uint32_t cause;
    int read_errors;
  } cases[] = {
      {"fails in attempt 1, passes in 2", {{kPasses, kFails, kPasses}, {kPasses, kPasses}},
       true, true, true, 1, 2, 0, 0, 0},
      {"288 first", {{kSnapshotUnread, kPasses}, {kSnapshotUnread}}, true, true, true, 0, 2, 1,
       EMC_CMBD_FD_LOAD_ERROR, 0},
      {"a command failing twice", {{kFails}, {kFails}}, true, true, true, 0, 2, 1,
       EMC_CMBD_FD_FISCAL_CMD_ERROR, 0},
      {"no snapshot loaded", {{kPasses}, {kPasses}}, true, true, false, 0, 2, 1,
       EMC_CMBD_FD_LOAD_ERROR, 0},
      {"reader cannot start", {{kPasses}}, true, false, true, 0, 1, 1, 0, 0},
      {"no start file", {}, false, true, true, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests_.Clear();
    journal_.scripts = c.scripts;
    journal_.has_start = c.has_start;
    journal_.init = c.init;
    journal_.snapshot = c.snapshot;
    // Reset for the script index as much as for the count: left at 2, the next case would replay
    // empty scripts.
    journal_.attempts = 0;
    // A damaged model: its seal does not match.
    model_->InvalidateHash();
    // A case that succeeded has sealed the model, so the mismatch is made afresh and proved before
    // each run.
    ASSERT_EQ(0, fdc_.CheckFDModelHash());
    ModeManagerRecord().m_Mode = MODE_MO;

    EXPECT_EQ(c.result, RecuperaFiscalDataMFD(&fdc_, &manager_, 0));
    EXPECT_EQ(c.attempts, journal_.attempts);
    EXPECT_EQ(c.result, fdc_.CheckFDModelHash());  // sealed only when rebuilt
    EXPECT_EQ(c.nvram_errors, requests_.CountInRecoveryBracket(MODE_REQUEST_NVRAM_ERROR));
    // The cause is compared only when a request is expected. For the reader that cannot start that
    // cause is 0.
    if (c.nvram_errors) {
      EXPECT_EQ(c.cause, requests_.LastCause(MODE_REQUEST_NVRAM_ERROR));
    }
    EXPECT_EQ(c.read_errors, requests_.CountInRecoveryBracket(MODE_REQUEST_MFD_READ_ERROR));
  }
}

// In MODE_MPF the effect still answers 0 without a start file, but it leaves the command's error
// alone and requests no mode change for a read error.
TEST_F(RecoveryTest, NoStartFileInMPFIsNoError) {
  OwnModel own;
  journal_.has_start = false;
  ModeManagerRecord().m_Mode = MODE_MPF;
  CmdRecuperaFiscalDataInterno cmd;
  cmd.SetFDController(&fdc_);
  cmd.SetError(ERR_NO_ERROR);
  EXPECT_EQ(0, cmd.Fiscal());
  EXPECT_EQ(ERR_NO_ERROR, cmd.GetError());
  EXPECT_EQ(0, requests_.CountInRecoveryBracket(MODE_REQUEST_MFD_READ_ERROR));
}

// A receipt owes a signature record until its record is replayed after it. In the third case the
// record settles COO 120, then the cancellation with COO 121 leaves one command queued, of kind 1
// and COO 121.
TEST_F(RecoveryTest, OwedCfeSignature) {
  OwnModel own;
  const Step close = {CMD_FECHA_CUPOM, 1, 120};
  const Step cancel = {CMD_CANCELA_CUPOM, 1, 121};
  const Step record = {CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, 120};
  struct Case {
    const char* name;
    std::vector<Step> script;
    // When this is 0 the kind and coo of the case are not looked at.
    int queued;
    int kind;
    int coo;
  } cases[] = {
      {"close without its record", {close}, 1, 0, 120},
      {"close with its record", {close, record}, 0, 0, 0},
      {"cancellation last", {close, record, cancel}, 1, 1, 121},
      {"no receipt", {kPasses}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new manager for each case keeps commands queued by an earlier one out of the count.
    velqara_test::TestCommandManager manager;
    journal_.scripts = {c.script};
    journal_.attempts = 0;
    ASSERT_EQ(1, RecuperaFiscalDataMFD(&fdc_, &manager, 0));
    ASSERT_EQ(c.queued, manager.GetInternalExecCount());
    if (c.queued) {
      Command* owed = manager.HeadInternalExec();
      // The type is asserted first because the static_cast below is valid only for this command.
      ASSERT_EQ(CMD_GRAVA_ASSINATURA_CFE_INTERNO, owed->GetCmdType());
      auto* signature = static_cast<CmdGravaAssinaturaCfeInterno*>(owed);
      EXPECT_EQ(c.kind, signature->GetTipoXML());
      EXPECT_EQ(c.coo, signature->GetCOODocumento());
    }
  }
}

// The notice: the frame on the global printer, the three lines on the
// command's; a printer that cannot print gets nothing and error 98.
TEST(RecoveryNoticeTest, PrintsTheNoticeOrFailsWithoutPrinting) {
  velqara_test::RecordingPrinterDevice global;
  velqara_test::ScopedPrinterDevice installed(&global);
  velqara_test::RecordingPrinterDevice own;
  CmdRecuperaFiscalDataInterno cmd;
  cmd.SetPrinterDevice(&own);
  cmd.SetError(ERR_NO_ERROR);
  cmd.PrintRecuperaDadosNVRAM();
  EXPECT_EQ(ERR_NO_ERROR, cmd.GetError());
  std::vector<std::string> frame = {"CenterAlign", "NewLine(1)", "HorizontalRule", "NewLine(1)",
                                    "HorizontalRule"};
  // After the second rule come thirteen single line feeds, and only then the wait for the printer.
  frame.insert(frame.end(), 13, "NewLine(1)");
  frame.push_back("WaitPrinting");
  EXPECT_EQ(frame, global.calls);
  // The accented letters are single bytes, as in Latin-1, not UTF-8. Each hex escape ends where it
  // should because the next letter is not a hex digit.
  EXPECT_EQ((std::vector<std::string>{
                "CanPrint", "Print( ERRO NA MEM\xD3RIA DE TRABALHO )", "NewLine(2)",
                "Print( RECUPERANDO DADOS DA MEM\xD3RIA DE FITA DETALHE )", "NewLine(2)",
                "Print( IMPRESS\xC3O SOMENTE EM MODO DEBUG )", "NewLine(2)"}),
            own.calls);

  global.Clear();
  own.Clear();
  own.can_print = 0;
  cmd.PrintRecuperaDadosNVRAM();
  EXPECT_EQ(ERR_FALHA_IMPRESSAO, cmd.GetError());
  EXPECT_EQ(std::vector<std::string>{"CanPrint"}, own.calls);
  // An empty global list shows the order: the command's own printer is asked first, and the frame
  // is not begun when it cannot print.
  EXPECT_TRUE(global.calls.empty());
}

}  // namespace
