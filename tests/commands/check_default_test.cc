/*
 * Tests how Command::CheckDefault turns a mask of conditions into a result and an error. The
 * fixture joins a fiscal data model, its controller and a recording printer, and each test
 * arranges counter, printer and mode causes before calling the check. The expected result is 1
 * when nothing fails and the error code otherwise. The mode record is shared by the process, so
 * the fixture saves it and puts it back.
 */
#include <memory>

#include "commands/command.h"
#include "commands/fiscal_commands_enums.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "printer/recording_printer_device.h"

namespace {

// A minimal concrete command. Its InitCheck is never the subject here, so it just returns 0, and
// Accept stands in for a successful parameter check.
class ConditionedCommand : public Command {
 public:
  COMMAND_IN_PLACE_COPY(ConditionedCommand)
  BOOL InitCheck(CommandDataFisco*) override { return 0; }
  // Sets the starting point of CheckDefault: a valid command without an error that asks for the
  // given conditions.
  void Accept(int32_t conditions) {
    m_iCondicoes = conditions;
    m_bValidCmd = 1;
    m_eError = ERR_NO_ERROR;
  }
};

class CheckDefaultTest : public ::testing::Test {
 protected:
  // The controller receives a plain pointer to the model. Members are destroyed in reverse order,
  // so model_ must stay declared before controller_.
  CheckDefaultTest() : model_(new FiscalDataModel) {
    model_->Init(1);
    controller_.Init(model_.get());
    saved_ = ModeManagerRecord();
  }
  ~CheckDefaultTest() override { ModeManagerRecord() = saved_; }

  // The document counter at the end of its quota.
  void ExhaustCounter() {
    OwnModel own;
    // The counter stands at 5 and so does its limit, which leaves no number for another document.
    controller_.Contador_Set(COUNTER_COO_INSERIDOS, 1);
    controller_.Contador_Set(COUNTER_COO_RESTANTES_REF, 5);
    controller_.Contador_Set(COUNTER_COO, 5);
  }

  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController controller_;
  velqara_test::RecordingPrinterDevice printer_;
  ModeManagerDataStruct saved_;
};

TEST_F(CheckDefaultTest, LastFailingConditionDecides) {
  OwnModel own;
  struct Case {
    const char* name;
    int32_t conditions;
    bool counter_full;
    BOOL can_print;
    BOOL paper;
    uint32_t causes;
    unsigned result;
    EErrorType error;
  };
  // Asks for every condition that the rows expect to have an effect.
  const int32_t kAll = CONDICOES_NVRAM_OK | CONDICOES_RTC_OK | CONDICOES_CAN_PRINT |
                       CONDICOES_COO_OVERFLOW | CONDICOES_HW_OK;
  // When several conditions fail, the rows fix which one is reported: missing paper beats the full
  // counter, and an invalid clock beats one behind the journal. The last row has a full counter
  // and a dead printer but asks for neither, so it passes.
  const Case cases[] = {
      {"all well", kAll, false, 1, 1, 0, 1, ERR_NO_ERROR},
      {"counter full", kAll, true, 1, 1, 0, ERR_COO_OVERFLOW, ERR_COO_OVERFLOW},
      {"counter not asked", CONDICOES_CAN_PRINT, true, 1, 1, 0, 1, ERR_NO_ERROR},
      {"no paper wins over the counter", kAll, true, 0, 0, 0, ERR_SEM_PAPEL, ERR_SEM_PAPEL},
      {"printer fault with paper", kAll, false, 0, 1, 0, ERR_FALHA_IMPRESSAO,
       ERR_FALHA_IMPRESSAO},
      {"clock behind the journal", kAll, false, 1, 1, MC_MBD_TIMESTAMP_UNDERFLOW,
       ERR_REL_DH_ANTERIOR_ULT_DOC, ERR_REL_DH_ANTERIOR_ULT_DOC},
      {"clock invalid wins", kAll, false, 1, 1, MC_MBD_TIMESTAMP_UNDERFLOW | MC_FAIL_DATE_RTC,
       ERR_REL_DH_INVALIDA, ERR_REL_DH_INVALIDA},
      {"clock not set", kAll, false, 1, 1, MC_RTC_NOT_INITIALIZED, ERR_REL_DH_INVALIDA,
       ERR_REL_DH_INVALIDA},
      {"clock not asked", CONDICOES_HW_OK, false, 1, 1, MC_FAIL_DATE_RTC, 1, ERR_NO_ERROR},
      {"untested bits", CONDICOES_NVRAM_OK | CONDICOES_HW_OK_FNC, true, 0, 0, 0, 1,
       ERR_NO_ERROR},
  };
  for (const Case& c : cases) {
    // Undoes the counter state of an earlier row. Without this, every row after "counter full"
    // that asks for the counter would start exhausted.
    controller_.Contador_Set(COUNTER_COO_INSERIDOS, 0);
    controller_.Contador_Set(COUNTER_COO_RESTANTES_REF, 0xFFFFFFFFu);
    if (c.counter_full) ExhaustCounter();
    printer_.can_print = c.can_print;
    printer_.status.paperPresent = c.paper;
    ModeManagerRecord().m_Causes = c.causes;
    ConditionedCommand command;
    command.SetFDController(&controller_);
    command.SetPrinterDevice(&printer_);
    command.Accept(c.conditions);
    // The result is unsigned and carries the error code itself, which is why the rows hold the
    // same enumerator twice.
    EXPECT_EQ(c.result, command.CheckDefault()) << c.name;
    EXPECT_EQ(c.error, command.GetError()) << c.name;
    EXPECT_EQ(c.result == 1 ? 1 : 0, command.IsValid()) << c.name;
  }
}

TEST_F(CheckDefaultTest, OnlyLiveCommandsAreTested) {
  // Counter, printer and paper all fail at once, so a pass can come just from the instance type.
  ExhaustCounter();
  printer_.can_print = 0;
  printer_.status.paperPresent = 0;
  for (EInstanceType type : {IT_REIMPRESSAO, IT_DLL, IT_RECOVER_MFD}) {
    ConditionedCommand command;
    command.SetFDController(&controller_);
    command.SetPrinterDevice(&printer_);
    command.SetInstanceType(type);
    command.Accept(94);
    EXPECT_EQ(1u, command.CheckDefault());
    EXPECT_EQ(1, command.IsValid());
    EXPECT_EQ(ERR_NO_ERROR, command.GetError());
  }
}

TEST_F(CheckDefaultTest, AFailureRepeatingTheCodeHeldCountsAsNone) {
  ExhaustCounter();
  ConditionedCommand command;
  command.SetFDController(&controller_);
  command.SetPrinterDevice(&printer_);
  command.Accept(CONDICOES_COO_OVERFLOW);
  // Must follow Accept, which resets the error to ERR_NO_ERROR. The command now already holds the
  // code that the full counter would give, and the check is expected to return 1 and leave the
  // command valid.
  command.SetError(ERR_COO_OVERFLOW);
  EXPECT_EQ(1u, command.CheckDefault());
  EXPECT_EQ(1, command.IsValid());
}

}  // namespace
