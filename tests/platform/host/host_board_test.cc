// The host doubles of the board: bridge answers and call log, scripted keys
// on the platform clock, the file-backed serial flash, the settable
// hardware failure and the clock-advancing sleep.

#include <string>

#include "foundation/clock.h"
#include "foundation/clock_bridge.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "platform/devices/hardware.h"
#include "platform/host/bridge_device.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_board.h"
#include "platform/host/scripted_keyboard.h"
#include "platform/os/kernel.h"

namespace {

TEST(BridgeDeviceTest, AnswersPerCommandAndLogsEveryCall) {
  velqara::BridgeDevice bridge;
  bridge.SetTamperState(0x24);
  bridge.SetRtcSeconds(123456);
  // No result is given with this answer, so the failing call must leave the request's own 99 in
  // place.
  bridge.SetAnswer(97, -5);
  bridge.SetAnswer(168, 0, 4);
  struct Case {
    uint16_t cmd;
    int ret;
    int result;
  } cases[] = {{93, 0, 0x24}, {97, -5, 99}, {168, 0, 4}, {169, 0, 0}};
  for (const Case& c : cases) {
    DEV_BRIDGE_CMD request = {};
    // A preset value that no answer uses shows whether the bridge wrote the result: command 169
    // has no answer set and still comes back as 0, while 97 keeps the 99.
    request.cmd = c.cmd;
    request.result = 99;
    EXPECT_EQ(c.ret, bridge_command(&request)) << c.cmd;
    EXPECT_EQ(c.result, request.result) << c.cmd;
  }
  DEV_BRIDGE_CMD clock = {};
  clock.cmd = BRIDGE_CMD_GET_CLOCK;
  EXPECT_EQ(0, bridge_command(&clock));
  EXPECT_EQ(123456u, clock.sec);
  // The log keeps the order of the calls and includes the one that answered -5.
  EXPECT_EQ((std::vector<uint16_t>{93, 97, 168, 169, 55}), bridge.calls());
  EXPECT_EQ(1, bridge.CountOf(97));
}

TEST(BridgeDeviceTest, RemovedDeviceLeavesThePlatformAnswers) {
  { velqara::BridgeDevice bridge; }
  DEV_BRIDGE_CMD request = {};
  request.cmd = BRIDGE_CMD_TAMPER_STATE;
  request.result = 3;
  // With the device gone the call still succeeds but leaves the request untouched, so the 3
  // survives.
  EXPECT_EQ(0, bridge_command(&request));
  EXPECT_EQ(3, request.result);
}

TEST(ScriptedKeyboardTest, KeysComeAtTheirMomentsAndWaitsCostNoTime) {
  velqara::ScopedFixedClock clock(1700000000);
  velqara::ClockAdvancingSleep sleep;
  velqara::ScriptedKeyboard keys;
  keys.PressAt(1700000003, 1);
  keys.PressAt(1700000003, 2);
  EXPECT_EQ(0, GetKey());
  // The clock counts whole seconds, so 2999 ms must not yet bring the keys due at +3 s. The sleep
  // has to carry the odd milliseconds over: 2999 + 1 completes the third second.
  Sleep(2999);
  EXPECT_EQ(0, GetKey());
  Sleep(1);
  EXPECT_EQ(1700000003, velqara::ClockNow());
  EXPECT_EQ(1, GetKey());
  // Keys due at the same second come in the order they were scripted, one for each GetKey.
  EXPECT_EQ(2, GetKey());
  EXPECT_EQ(0, GetKey());
  EXPECT_EQ(3000u, sleep.slept_ms());

  EXPECT_EQ(0, TakeKeyboardOwnership());
  EXPECT_TRUE(keys.owned());
  EXPECT_EQ(0, ReleaseKeyboard());
  keys.SetBusy(true);
  // A busy keyboard refuses with a negative answer, and the refused attempt must not leave it
  // marked as owned.
  EXPECT_GT(0, TakeKeyboardOwnership());
  EXPECT_FALSE(keys.owned());
  SetKeyboardBeepTime(0);
  EXPECT_EQ(0, keys.beep_time());
}

TEST(FileFlashTest, PagesReadErasedUntilWrittenAndFaultsAnswerFailures) {
  velqara::FileFlash flash("AT45DB642D", 1056, 8192);
  ASSERT_TRUE(flash.ok());
  int handle = dev_open("spiflash0", 3);
  ASSERT_GE(handle, 0);
  SERIAL_FLASH_ID id = {};
  ASSERT_EQ(0, SerialFlashGetId(handle, &id));
  EXPECT_STREQ("AT45DB642D", id.m_ChipName);
  EXPECT_EQ(1056u, id.m_PageSize);
  EXPECT_EQ(1056u * 8192u, id.m_ChipSize);

  char page[1056];
  ASSERT_EQ(1056, SerialFlashReadPage(handle, 8184, page, sizeof(page)));
  EXPECT_EQ(std::string(1056, '\xFF'), std::string(page, sizeof(page)));
  // The explicit count is needed because a plain literal would end at its first zero byte. Only
  // these two bytes change; the rest of the page stays 0xFF.
  ASSERT_TRUE(flash.Poke(8184, 0, std::string(2, '\0')));
  ASSERT_EQ(1056, SerialFlashReadPage(handle, 8184, page, sizeof(page)));
  EXPECT_EQ(0, page[0]);
  EXPECT_EQ(0, page[1]);
  EXPECT_EQ('\xFF', page[2]);
  EXPECT_EQ(0, SerialFlashErasePage(handle, 8184));
  EXPECT_EQ(std::string(1056, '\xFF'), flash.Peek(8184));
  EXPECT_EQ(1, flash.erases(8184));
  // A write answers the number of bytes written, here fewer than a page.
  EXPECT_EQ(3, SerialFlashWritePage(handle, 10, "abc", 3));
  EXPECT_EQ("abc", flash.Peek(10).substr(0, 3));

  flash.FailPage(10);
  EXPECT_EQ(-5, SerialFlashReadPage(handle, 10, page, sizeof(page)));
  // Pages run from 0 to 8191, so 8192 is the first one past the chip; it fails with the same -5 as
  // a page set to fail.
  EXPECT_EQ(-5, SerialFlashReadPage(handle, 8192, page, sizeof(page)));
  flash.FailGetId(true);
  EXPECT_GT(0, SerialFlashGetId(handle, &id));
  flash.FailOpen(true);
  // Opening fails for new calls although the earlier handle was never closed.
  EXPECT_GT(0, dev_open("spiflash0", 3));
}

TEST(HardwareFailureTest, DirectReadsReportTheFailure) {
  {
    velqara::ScopedHardwareFailure fail(true);
    EXPECT_EQ(MODE_MBT, GetFiscalMode());
    EXPECT_EQ(static_cast<unsigned>(MC_FAIL_CRITICAL_HARDWARE), GetFlagFiscalMode());
  }
  {
    velqara::ScopedHardwareFailure fail(false);
    // A double set to no failure still answers with its own flag value; the plain zeros below come
    // back only after the scope has ended.
    EXPECT_EQ(static_cast<unsigned>(MC_FAIL_NO_CRITICAL_HARDWARE), GetFlagFiscalMode());
  }
  EXPECT_EQ(0, hardware_there_is_fail());
  EXPECT_EQ(0, GetFiscalMode());
}

}  // namespace
