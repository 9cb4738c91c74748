// The one table of what the lower layers ask of the firmware: installed and
// replaced as a whole, read where it is, and the library's answers for a
// null table.

#include "platform/services/firmware_services.h"

#include <string>

#include <gtest/gtest.h>


namespace velqara_test {
namespace {

std::string checkpoints;
void NoteCheckpoint(const char* name) { checkpoints += std::string(name) + ";"; }

int cancelled = 0;
void Lock() {}
int Cancelled(int iface) { return iface == 1 ? cancelled : 0; }
void RaiseCancel(int iface) {
  if (iface == 1) cancelled = 1;
}
void LowerCancel(int iface) {
  if (iface == 1) cancelled = 0;
}
const ExecutorLockOps kFlags = {Lock, Lock, Cancelled, RaiseCancel, LowerCancel, nullptr, nullptr};

TEST(FirmwareServicesTest, TheInstalledTableAnswersUntilItIsReplaced) {
  const FirmwareServices* before = InstallFirmwareServices(nullptr);
  EXPECT_EQ(nullptr, InstalledFirmwareServices().executor_locks) << "the library's table";

  FirmwareServices services = {};
  services.executor_locks = &kFlags;
  EXPECT_EQ(nullptr, InstallFirmwareServices(&services)) << "the library's table was replaced";
  SetUserCancel(1);
  EXPECT_EQ(1, IsUserCancelled(1));
  checkpoints.clear();
  CheckPowerFail("before");
  services.power_fail_checkpoint = NoteCheckpoint;  // read where it is, not copied
  CheckPowerFail("after");
  EXPECT_EQ("after;", checkpoints);

  EXPECT_EQ(&services, InstallFirmwareServices(nullptr));
  EXPECT_EQ(0, IsUserCancelled(1)) << "the library's flags never rise";
  SetUserCancel(1);
  EXPECT_EQ(0, IsUserCancelled(1));
  CheckPowerFail("gone");
  EXPECT_EQ("after;", checkpoints);
  EXPECT_EQ(1, MainManagerTryLock()) << "no lock to wait for";
  cancelled = 0;
  InstallFirmwareServices(before);
}

}  // namespace
}  // namespace velqara_test
