/*
 * Pins down what the device calls answer while a host has attached nothing: fixed return codes,
 * with the caller's output records left as they were. The usual pattern is to fill a record with
 * known bytes, make the call, and check both the code and the untouched bytes. One test swaps
 * tables into the Board through ChangeBoard, which returns the previous entry, and ends by putting
 * null back so that the tables do not outlive it.
 */
#include "platform/devices/hardware.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/host/host_board.h"

namespace {

TEST(DeviceStubsTest, DevOpenAnswersByDeviceName) {
  // The whole name decides the answer: "mbox0" gives -1 but "mbox01" gives 0, and "crypto0" gives
  // 1 but "crypto" gives 0.
  struct Case {
    const char* name;
    unsigned access;
    int handle;
  } cases[] = {
      {"mec", 0, -1},     {"crypto0", 3, 1}, {"mbox0", 0, -1},
      {"etp1", 0, 0},     {"spiflash0", 7, 0}, {"mfflash0", 7, 0},
      {"ttyUSB", 7, 0},   {"", 0, 0},         {"crypto", 3, 0},
      {"mec0", 0, 0},     {"mbox01", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.handle, dev_open(c.name, c.access)) << c.name;
  }
  // A null name is told apart from an unknown or empty one: -22 instead of 0.
  EXPECT_EQ(-22, dev_open(nullptr, 0));
}

TEST(DeviceStubsTest, CryptoChipOpensWithNormalStatusButRefusesKeyOperations) {
  int chip = dev_open("crypto0", 3);
  ASSERT_EQ(1, chip);
  // Starts at 0 so that the 7 checked below can only have come from the call.
  char status = 0;
  EXPECT_EQ(0, CryptochipStatus(chip, &status));
  EXPECT_EQ(7, status);
  EXPECT_EQ(-22, CryptochipStatus(chip, nullptr));

  CRYPTOCHIP_SESSION session = {2, 2, 2, 68};
  EXPECT_EQ(0, CryptochipSession(chip, &session));

  // Signing, enciphering, deciphering and verifying fail closed and leave
  // the destination as the caller prepared it.
  unsigned char source[128] = {0x00, 0x10, 0xAB};
  unsigned char dest[128];
  // 0x5A occurs nowhere in source, so a copied or cleared destination would show in the loops
  // below.
  memset(dest, 0x5A, sizeof(dest));
  CRYPTOCHIP_PACKAGE package = {2, 2, 128, source, 128, dest, 1};
  EXPECT_EQ(CRYPTOCHIP_REFUSED, CryptochipEncrypt(chip, &package));
  EXPECT_EQ(CRYPTOCHIP_REFUSED, CryptochipDecrypt(chip, &package));
  for (unsigned char byte : dest) ASSERT_EQ(0x5A, byte);

  // These two report success and still write nothing, so a 0 here does not mean that dest holds a
  // result.
  EXPECT_EQ(0, CryptochipRandom(chip, &package));
  EXPECT_EQ(0, CryptochipDigest(chip, &package));
  for (unsigned char byte : dest) ASSERT_EQ(0x5A, byte);

  CRYPTOCHIP_ID id;
  memset(&id, 'x', sizeof(id));
  EXPECT_EQ(0, CryptochipGetId(chip, &id));
  EXPECT_EQ('x', id.m_SerialNumber[0]);

  CRYPTOCHIP_KEY key = {};
  EXPECT_EQ(0, CryptochipReadKey(chip, &key));
  EXPECT_EQ(0, CryptochipPutKey(chip, &key));
  // The key was zeroed beforehand, so a null Module shows that ReadKey returned 0 without
  // supplying a key.
  EXPECT_EQ(nullptr, key.Module);
  EXPECT_EQ(0, CryptochipErase(chip));
  EXPECT_EQ(0, CryptochipCreateFileSystem(chip));
  EXPECT_EQ(0, CryptochipReset(chip));
}

TEST(DeviceStubsTest, NoHardwareFailureIsEverReported) {
  hardware_create();
  EXPECT_EQ(1, hardware_fail_add(0x1000000));
  EXPECT_EQ(1, hardware_ok_add(0x2000));
  // The failure added above is not remembered: the queries that follow still answer 0.
  EXPECT_EQ(0, hardware_there_is_fail());
  EXPECT_EQ(0u, hardware_fail_get_ok());
  EXPECT_EQ(0, hardware_fail_is_critical());
  EXPECT_EQ(0, hardware_create_ledfail());
  char message[16] = "kept";
  EXPECT_EQ(0, hardware_fail_get_msg(message, sizeof(message)));
  EXPECT_STREQ("kept", message);

  // The callback fails the test if it runs; the CheckPowerFail call below gives it the chance to.
  EXPECT_EQ(0, AddPowerFailEventCallback([] { FAIL() << "never called"; }));
  EXPECT_EQ(0, GetPowerFailFlagState());
  CheckPowerFail();
}

// A host's power-fail line and held keys reach the firmware's calls only
// while installed; a table with null entries keeps the inert answers.
static int checkpoints_passed = 0;
static std::string names_passed;
static int flag_raised = 0;
TEST(DeviceStubsTest, PowerFailLineAndHeldKeysGoThroughInstalledTables) {
  // The tables hold plain function pointers, so these lambdas cannot capture and report through
  // the file-level variables instead.
  static const POWER_FAIL_OPS kLine = {[](const char* name) {
                                         ++checkpoints_passed;
                                         names_passed += name != nullptr ? name : "-";
                                       },
                                       [] { return flag_raised; }};
  static const POWER_FAIL_OPS kEmptyLine = {nullptr, nullptr};
  ASSERT_EQ(nullptr, velqara::ChangeBoard(&velqara::Board::power_fail, &kLine));
  CheckPowerFail();
  CheckPowerFailAt("Step");
  flag_raised = 1;
  EXPECT_EQ(2, checkpoints_passed);
  // CheckPowerFail hands the table a null name, recorded as "-", while CheckPowerFailAt passes its
  // own.
  EXPECT_EQ("-Step", names_passed);
  EXPECT_EQ(1, GetPowerFailFlagState());
  EXPECT_EQ(&kLine, velqara::ChangeBoard(&velqara::Board::power_fail, &kEmptyLine));
  CheckPowerFail();
  // flag_raised is still 1 here, so the 0 comes from the null entry and not from the old table.
  EXPECT_EQ(0, GetPowerFailFlagState());
  EXPECT_EQ(&kEmptyLine, velqara::ChangeBoard(&velqara::Board::power_fail, nullptr));
  EXPECT_EQ(2, checkpoints_passed);

  static const KEYBOARD_OPS kHeld = {nullptr, nullptr, nullptr, nullptr,
                                     [](int key) { return key == 1 ? 1 : 0; }};
  EXPECT_EQ(0, ReadKey(1));
  velqara::ChangeBoard(&velqara::Board::keyboard, &kHeld);
  EXPECT_EQ(1, ReadKey(1));
  EXPECT_EQ(0, ReadKey(2));
  // Installing a table with just its last entry set leaves GetKey at its default answer.
  EXPECT_EQ(0, GetKey());
  velqara::ChangeBoard(&velqara::Board::keyboard, nullptr);
  EXPECT_EQ(0, ReadKey(1));
}

TEST(DeviceStubsTest, OutputRecordsKeepWhatTheCallerPutThere) {
  MECHANISM_STATUS status;
  memset(&status, 0x11, sizeof(status));
  EXPECT_EQ(0, MechanismGetState(-1, &status));
  EXPECT_EQ(0x11111111u, status.m_LinesToPrint);

  // Points at a known object, so that a pointer replaced by MBoxRead would be noticed.
  void* element = &status;
  EXPECT_EQ(0, MBoxRead(0, &element));
  EXPECT_EQ(&status, element);
  MBOX_STAT mailbox = {42};
  EXPECT_EQ(0, MBoxGetStat(0, &mailbox));
  EXPECT_EQ(42u, mailbox.mb_len);

  char page[8] = "page";
  EXPECT_EQ(0, SerialFlashReadPage(0, 3, page, sizeof(page)));
  EXPECT_STREQ("page", page);
  EXPECT_EQ(0, dev_read(0, page, sizeof(page), 0));
  EXPECT_STREQ("page", page);

  // The sum would be {40, 60}, so a result still at {7, 8} proves that neither call stored
  // anything.
  TIME t1 = {10, 20}, t2 = {30, 40}, result = {7, 8};
  EXPECT_EQ(0, SubtractTime(&t1, &t2, &result));
  EXPECT_EQ(0, AddTime(&t1, &t2, &result));
  EXPECT_EQ(7u, result.sec);
  EXPECT_EQ(8u, result.nsec);
  CALENDAR calendar = {};
  calendar.year = 2024;
  EXPECT_EQ(0, Time2Cal(&t1, &calendar));
  EXPECT_EQ(2024, calendar.year);
  EXPECT_EQ(0, Cal2Time(&calendar, &result));
  EXPECT_EQ(7u, result.sec);
  char text[32];
  EXPECT_EQ(nullptr, Cal2Ascii(&calendar, text));
}

}  // namespace
