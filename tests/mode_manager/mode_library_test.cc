// What the library answers with the mode manager compiled in but never
// started: the record stays zero, the direct reads answer 0 and FirstMIL
// 0; FirstMIL follows the fiscal memory's mode registers only in MIL.

#include <string.h>

#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "mode_manager/mode_manager.h"
#include "modes/mode_requests.h"

namespace velqara_test {
namespace {

TEST(ModeLibraryTest, UnstartedManagerLeavesTheDirectReadsAtZero) {
  EXPECT_EQ(0, GetFiscalMode());
  EXPECT_EQ(0u, GetFlagFiscalMode());
  EXPECT_EQ(0u, GetExtendedFlagFiscalMode());
  EXPECT_EQ(0, FirstMIL());
  EXPECT_EQ(0, gbMBD_mode.load());
  EXPECT_EQ(0, g_ModeManager.do_IsValid());
}

using FirstMILTest = ModeManagerFixture;

TEST_F(FirstMILTest, OnlyTheFirstLogicalInterventionCounts) {
  SetRecord(MODE_MIL, 0);
  for (int i = 0; i < 6; ++i) StoreInFiscalMemory(1, record());
  EXPECT_EQ(1, FirstMIL());
  StoreInFiscalMemory(1, record());
  EXPECT_EQ(0, FirstMIL());
  SetRecord(MODE_MO, 0);
  EXPECT_EQ(0, FirstMIL());
}

}  // namespace
}  // namespace velqara_test
