// The lower layers' integrity check: the model's digest alone until the
// firmware installs its recovery, then whatever that recovery answers.
#include "fiscal/fiscal_data_check.h"

#include <memory>

#include <gtest/gtest.h>

#include "commands/test_command_manager.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/scoped_firmware_services.h"

namespace {

// Asks for the integrity check first with no recovery installed, where the model's digest decides,
// then with a stub put into the firmware services for one scope. The stub keeps its arguments in
// these variables and answers 1, so the test can see that they were passed on unchanged.
FiscalDataController* asked_controller = nullptr;
CommandManager* asked_manager = nullptr;
int asked_force = -1;
int Rebuilds(FiscalDataController* controller, CommandManager* manager, int force) {
  asked_controller = controller;
  asked_manager = manager;
  asked_force = force;
  return 1;
}

TEST(FiscalDataCheckTest, DigestAloneUntilARecoveryIsInstalled) {
  OwnModel own;
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel);
  model->Init(1);
  FiscalDataController fdc;
  fdc.Init(model.get());
  velqara_test::TestCommandManager manager;
  fdc.UpdateFDModelHash();
  EXPECT_EQ(1, AskFiscalDataRecovery(&fdc, &manager, 1));
  // Changing the model without updating its digest stands in for damage.
  fdc.Contador_Set(COUNTER_COO, 3);
  EXPECT_EQ(0, AskFiscalDataRecovery(&fdc, &manager, 1)) << "a damaged model";
  EXPECT_EQ(0, fdc.CheckFDModelHash()) << "nothing is rebuilt";
  EXPECT_EQ(0, AskFiscalDataRecovery(nullptr, &manager, 0));

  {
    velqara_test::ScopedFirmwareServices services;
    services->recover_fiscal_data = &Rebuilds;
    // The model is still damaged, so this 1 can come from the stub alone.
    EXPECT_EQ(1, AskFiscalDataRecovery(&fdc, &manager, 1));
    EXPECT_EQ(&fdc, asked_controller);
    EXPECT_EQ(&manager, asked_manager);
    EXPECT_EQ(1, asked_force);
  }
  // Leaving the scope takes the stub out again, and the digest decides as before.
  EXPECT_EQ(0, AskFiscalDataRecovery(&fdc, &manager, 1));
}

}  // namespace
