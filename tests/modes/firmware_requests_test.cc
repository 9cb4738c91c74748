/*
 * The tests call the mode manager's request functions in two settings. With no manager thread
 * running, they check the fixed answer of each call and that the direct reads of the mode record
 * stay zero. With a handler installed in the services table, they check that a function turns into
 * exactly one ModeRequest and hands the handler's answer back unchanged. The first setting depends
 * on process-wide state: a test that started the manager or left the record changed would break
 * it.
 */
#include "modes/mode_requests.h"
#include "platform/services/firmware_services.h"

#include <stddef.h>

#include <functional>

#include "gtest/gtest.h"
#include "platform/scoped_firmware_services.h"

namespace {

// Mode 0 is none of the mode bits, which run from 1 to 128, so a reader of the unloaded record
// gets a value that matches no mode.
TEST(ModeManagerTest, DirectReadsAnswerTheUnloadedRecord) {
  EXPECT_EQ(0, GetFiscalMode());
  EXPECT_EQ(0u, GetFlagFiscalMode());
  EXPECT_EQ(0u, GetExtendedFlagFiscalMode());
  EXPECT_EQ(0, FirstMIL());
  EXPECT_EQ(0, gbMBD_mode.load());
}

// Setting and clearing an error answer alike here: the -3 comes from there being no manager to
// ask, whatever the extended cause passed.
TEST(ModeManagerTest, RequestsToTheAbsentManagerAnswerMinusThree) {
  EXPECT_EQ(-3, SetMfdReadError(EMC_CMBD_MFD_READ_ERROR));
  EXPECT_EQ(-3, ClearMfdReadError());
  EXPECT_EQ(-3, SetMFReadError(EMC_CMBD_MF_DECOMPRESS_ERROR));
  EXPECT_EQ(-3, ClearMfReadError());
  EXPECT_EQ(-3, SetMFWriteError(EMC_CMBD_MF_OPEN_FILE_ERROR));
  EXPECT_EQ(-3, ClearMfWriteError());
  EXPECT_EQ(-3, SetMFMaxRZError());
  // Nothing changed.
  EXPECT_EQ(0, GetFiscalMode());
  EXPECT_EQ(0u, GetFlagFiscalMode());
  EXPECT_EQ(0u, GetExtendedFlagFiscalMode());
}

// The answers fall in two groups. Entering or leaving an intervention and GetMsgFlag give 0, while
// the other rows give -3. A 0 from the first group is therefore no proof that a mode changed.
TEST(ModeManagerTest, EveryRequestWithoutTheThreadGivesItsColumnsAnswer) {
  // Negative ids mean that neither thread exists. The test stops here otherwise, because requests
  // answered by a live thread would make the table's answers meaningless.
  ASSERT_LT(mode_mng, 0);
  ASSERT_LT(mode_watchdog, 0);
  RtcAbsoluteTime timeout;
  timeout.s = 100;
  // The text is a marker: GetMsgFlag answers 0 without writing to the buffer, which the last check
  // of the test confirms.
  char text[64] = "kept";
  const struct {
    const char* name;
    std::function<int()> request;
    int answer;
  } cases[] = {
      {"CheckFiscalMode", [] { return CheckFiscalMode(); }, -3},
      {"EnterMIL", [&] { return EnterMIL(timeout); }, 0},
      {"ExitMIL", [] { return ExitMIL(); }, 0},
      {"ExitMIT", [] { return ExitMIT(); }, 0},
      {"SetCause", [] { return SetCause(MC_WAITING_Z, 1, EMC_CMBD_MF_WRITE_ERROR); }, -3},
      {"SetExtendedCause", [] { return SetExtendedCause(EMC_MBD_MODE_CONFIRM, 1); }, -3},
      {"GetCtmFlag", [] { return GetCtmFlag(); }, -3},
      {"SetEntradaMBD", [] { return SetEntradaMBD(); }, -3},
      {"SetEntradaMIT", [] { return SetEntradaMIT(); }, -3},
      {"SetFailDateRTC", [] { return SetFailDateRTC(); }, -3},
      {"ClearFailDateRTC", [] { return ClearFailDateRTC(); }, -3},
      {"SetRecoveryStart", [] { return SetRecoveryStart(); }, -3},
      {"SetRecoveryEnd", [] { return SetRecoveryEnd(); }, -3},
      {"GetMsgFlag", [&] { return GetMsgFlag(text, sizeof(text)); }, 0},
      {"SetMPFPhase2", [] { return SetMPFPhase2(); }, -3},
      {"CheckFailDateRTC", [] { return CheckFailDateRTC(); }, -3},
      {"SetWaitingZ", [] { return SetWaitingZ(); }, -3},
      {"ClearWaitingZ", [] { return ClearWaitingZ(); }, -3},
      {"SetZBlocked", [] { return SetZBlocked(); }, -3},
      {"ClearZBlocked", [] { return ClearZBlocked(); }, -3},
      {"SetMfdWriteError", [] { return SetMfdWriteError(EMC_CMBD_MFD_WRITE_ERROR); }, -3},
      {"ClearMfdWriteError", [] { return ClearMfdWriteError(); }, -3},
      {"SetTimestampUnderflow", [] { return SetTimestampUnderflow(); }, -3},
      {"ClearTimestampUnderflow", [] { return ClearTimestampUnderflow(); }, -3},
      {"SetCooOverflow", [] { return SetCooOverflow(); }, -3},
      {"ClearCooOverflow", [] { return ClearCooOverflow(); }, -3},
      {"SetNvramError", [] { return SetNvramError(EMC_CMBD_FD_LOAD_ERROR); }, -3},
      {"ClearNvramError", [] { return ClearNvramError(); }, -3},
      {"ConfirmMBDMode", [] { return ConfirmMBDMode(); }, -3},
  };
  // The record is read again after each request, so a request that changed it is named by its own
  // row and not found only at the end.
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer, c.request()) << c.name;
    EXPECT_EQ(0, GetFiscalMode()) << c.name;
    EXPECT_EQ(0u, GetFlagFiscalMode()) << c.name;
    EXPECT_EQ(0u, GetExtendedFlagFiscalMode()) << c.name;
  }
  EXPECT_STREQ("kept", text);
}

// Apart from the checksum at offset 0, the checks fix the relative order of some fields and no
// exact offsets, so padding between them may differ.
TEST(ModeManagerTest, ModeRecordHasItsFieldsInOrder) {
  EXPECT_EQ(0u, offsetof(ModeManagerData, m_Checksum));
  EXPECT_LT(offsetof(ModeManagerData, m_Mode), offsetof(ModeManagerData, m_Causes));
  EXPECT_LT(offsetof(ModeManagerData, m_Date_Event),
            offsetof(ModeManagerData, m_Summer_Flag_Event));
  EXPECT_LT(offsetof(ModeManagerData, m_Retry_Event),
            offsetof(ModeManagerData, m_Timeout_MIL_MIT));
  // The flag is bit 31, which a signed 32-bit type would hold as a negative number; the cast
  // compares it as an unsigned mask.
  EXPECT_EQ(0x80000000u, static_cast<uint32_t>(MC_FAIL_NO_CRITICAL_HARDWARE));
}

// The answer does not depend on the interface number, not even on a negative one.
TEST(FirmwareHooksTest, NoInterfaceIsEverCancelled) {
  for (int iface : {-1, 0, 1, 2, 5}) EXPECT_EQ(0, IsUserCancelled(iface)) << iface;
}

}  // namespace

namespace velqara_test {
namespace {

// Each intervention and report is made as one request of its own kind,
// with its extended cause, through the installed table; the table's answer
// is the function's.
TEST(ModeRequestsTest, EachFunctionMakesOneRequestOfItsKind) {
  RtcAbsoluteTime timeout;
  // The value is looked for in the request's timeout_s at the end of the test.
  timeout.s = 100;
  // Rows whose function takes no extended cause expect 0 in the request. The others expect the
  // very value they passed, so a cause that was dropped or replaced would show.
  const struct {
    const char* name;
    std::function<int()> request;
    ModeRequestKind kind;
    uint32_t cause;
  } cases[] = {
      {"EnterMIL", [&] { return EnterMIL(timeout); }, MODE_REQUEST_ENTER_MIL, 0},
      {"ExitMIL", [] { return ExitMIL(); }, MODE_REQUEST_EXIT_MIL, 0},
      {"ExitMIT", [] { return ExitMIT(); }, MODE_REQUEST_EXIT_MIT, 0},
      {"SetEntradaMBD", [] { return SetEntradaMBD(); }, MODE_REQUEST_ENTRADA_MBD, 0},
      {"SetEntradaMIT", [] { return SetEntradaMIT(); }, MODE_REQUEST_ENTRADA_MIT, 0},
      {"ConfirmMBDMode", [] { return ConfirmMBDMode(); }, MODE_REQUEST_CONFIRM_MBD, 0},
      {"SetRecoveryStart", [] { return SetRecoveryStart(); }, MODE_REQUEST_RECOVERY_START, 0},
      {"SetRecoveryEnd", [] { return SetRecoveryEnd(); }, MODE_REQUEST_RECOVERY_END, 0},
      {"ClearZBlocked", [] { return ClearZBlocked(); }, MODE_REQUEST_CLEAR_Z_BLOCKED, 0},
      {"ClearCooOverflow", [] { return ClearCooOverflow(); }, MODE_REQUEST_CLEAR_COO_OVERFLOW, 0},
      {"SetMfdWriteError", [] { return SetMfdWriteError(EMC_CMBD_MFD_WRONG_DATA_LOGGED); },
       MODE_REQUEST_MFD_WRITE_ERROR, EMC_CMBD_MFD_WRONG_DATA_LOGGED},
      {"SetMfdReadError", [] { return SetMfdReadError(EMC_CMBD_MFD_READ_ERROR); },
       MODE_REQUEST_MFD_READ_ERROR, EMC_CMBD_MFD_READ_ERROR},
      {"SetMFWriteError", [] { return SetMFWriteError(EMC_CMBD_MF_OPEN_FILE_ERROR); },
       MODE_REQUEST_MF_WRITE_ERROR, EMC_CMBD_MF_OPEN_FILE_ERROR},
      {"ClearMfReadError", [] { return ClearMfReadError(); }, MODE_REQUEST_CLEAR_MF_READ_ERROR, 0},
      {"SetNvramError", [] { return SetNvramError(EMC_CMBD_FD_LOAD_ERROR); },
       MODE_REQUEST_NVRAM_ERROR, EMC_CMBD_FD_LOAD_ERROR},
      {"ClearNvramError", [] { return ClearNvramError(); }, MODE_REQUEST_CLEAR_NVRAM_ERROR, 0},
      {"SetMFMaxRZError", [] { return SetMFMaxRZError(); }, MODE_REQUEST_MF_MAX_RZ_ERROR, 0},
  };
  // These are static because mode_request is a plain function pointer: a lambda converts to one
  // only when it captures nothing, and static variables are reachable without a capture.
  static ModeRequest asked;
  static int requests;
  ScopedFirmwareServices services;
  // The answer 42 is neither 0 nor -3, the answers given without a manager, so getting it back
  // shows that the function passed on the handler's result.
  services->mode_request = [](const ModeRequest& request) {
    asked = request;
    ++requests;
    return 42;
  };
  for (const auto& c : cases) {
    // Both are reset for each row. MODE_REQUEST_KINDS is the number of kinds and not a kind
    // itself, so a function that made no request cannot pass on what the row before it left.
    requests = 0;
    asked = ModeRequest{MODE_REQUEST_KINDS, 0, 0};
    EXPECT_EQ(42, c.request()) << c.name;
    EXPECT_EQ(1, requests) << c.name;
    EXPECT_EQ(c.kind, asked.kind) << c.name;
    EXPECT_EQ(c.cause, asked.cause) << c.name;
  }
  // EnterMIL is asked again because later rows have overwritten the recorded request. The comma
  // operator finishes the call before timeout_s is read.
  EXPECT_EQ(100u, (EnterMIL(timeout), asked.timeout_s));
}

}  // namespace
}  // namespace velqara_test
