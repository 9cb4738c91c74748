#include "modes/mode_manager.h"
#include "platform/firmware_hooks.h"

#include <stddef.h>

#include "gtest/gtest.h"

namespace {

TEST(ModeManagerTest, DirectReadsAnswerTheUnloadedRecord) {
  EXPECT_EQ(0, GetFiscalMode());
  EXPECT_EQ(0u, GetFlagFiscalMode());
  EXPECT_EQ(0u, GetExtendedFlagFiscalMode());
  EXPECT_EQ(0, FirstMIL());
  EXPECT_EQ(0, gbMBD_mode);
}

TEST(ModeManagerTest, RequestsToTheAbsentManagerAnswerMinusThree) {
  EXPECT_EQ(-3, SetMfdReadError(EMC_CMBD_MFD_READ_ERROR));
  EXPECT_EQ(-3, ClearMfdReadError());
  EXPECT_EQ(-3, SetMFReadError(EMC_CMBD_MF_DECOMPRESS_ERROR));
  EXPECT_EQ(-3, ClearMfReadError());
  EXPECT_EQ(-3, SetMFWriteError(EMC_CMBD_MF_OPEN_FILE_ERROR));
  EXPECT_EQ(-3, ClearMfWriteError());
  EXPECT_EQ(-3, SetMFMaxRZError());
  CmbdTestReset();
  // Nothing changed.
  EXPECT_EQ(0, GetFiscalMode());
  EXPECT_EQ(0u, GetFlagFiscalMode());
  EXPECT_EQ(0u, GetExtendedFlagFiscalMode());
}

TEST(ModeManagerTest, ModeRecordHasItsFieldsInOrder) {
  EXPECT_EQ(0u, offsetof(ModeManagerData, m_Checksum));
  EXPECT_LT(offsetof(ModeManagerData, m_Mode), offsetof(ModeManagerData, m_Causes));
  EXPECT_LT(offsetof(ModeManagerData, m_Date_Event),
            offsetof(ModeManagerData, m_Summer_Flag_Event));
  EXPECT_LT(offsetof(ModeManagerData, m_Retry_Event),
            offsetof(ModeManagerData, m_Timeout_MIL_MIT));
  EXPECT_EQ(0x80000000u, static_cast<uint32_t>(MC_FAIL_NO_CRITICAL_HARDWARE));
}

TEST(FirmwareHooksTest, NoInterfaceIsEverCancelled) {
  for (int iface : {-1, 0, 1, 2, 5}) EXPECT_EQ(0, IsUserCancelled(iface)) << iface;
}

}  // namespace
