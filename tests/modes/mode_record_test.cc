// The mode record: mode names, the conversion of stored mode words, the
// record's checksum and the direct reads of the unloaded record.

#include "modes/mode_record.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// Only a single known bit has a name. Zero, combined bits such as MO with MIL (4 + 32 = 36), 256
// and negative values all give the placeholder.
TEST(ModeRecordTest, ModeNamesFollowTheModeNotTheTableOrder) {
  struct Case {
    int mode;
    const char* name;
  } cases[] = {
      {MODE_MPF, "MPF"}, {MODE_MNI, "MNI"},   {MODE_MO, "MO"},   {MODE_MBT, "MBT"},
      {MODE_MIT, "MIT"}, {MODE_MIL, "MIL"},   {MODE_CMBD, "CMBD"}, {MODE_MBD, "MBD"},
      {0, "_x_"},        {3, "_x_"},          {MODE_MO | MODE_MIL, "_x_"},
      {256, "_x_"},      {-1, "_x_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.name), GetModeName(static_cast<EFiscalMode>(c.mode))) << c.mode;
  }
}

// A stored word that is not exactly one known bit falls back to MO: 3 is MPF and MNI together, so
// it becomes MO, although GetModeName would not name it.
TEST(ModeRecordTest, IntToModeKeepsOnlySingleModeBitsOtherThanMO) {
  struct Case {
    unsigned in;
    EFiscalMode out;
  } cases[] = {
      {1, MODE_MPF},  {2, MODE_MNI},   {4, MODE_MO},    {8, MODE_MBT},
      {16, MODE_MIT}, {32, MODE_MIL},  {64, MODE_CMBD}, {128, MODE_MBD},
      {0, MODE_MO},   {3, MODE_MO},    {256, MODE_MO},  {0xFFFFFFFFu, MODE_MO},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, IntToMode(c.in)) << c.in;
}

TEST(ModeRecordTest, ChecksumOfTheZeroAndTheDefaultRecords) {
  ModeManagerDataStruct record = {};
  // The checksum is the complement of the sum of the bytes, so a record of zeros gives all ones
  // and not 0.
  EXPECT_EQ(0xFFFFFFFFu, ModeRecordChecksum(record));

  record.m_Mode = MODE_MPF;
  record.m_Causes = MC_NO_SERIAL | MC_MPF_TAMPER_NOT_INITIALIZED | MC_RTC_NOT_INITIALIZED;
  EXPECT_EQ(0x06000001u, record.m_Causes);
  // The mode adds 1 and the causes 0x06000001 add 6 + 1, which makes 8; its complement is
  // 0xFFFFFFF7.
  EXPECT_EQ(0xFFFFFFF7u, ModeRecordChecksum(record));

  // Every byte of the image counts, least significant first; the checksum
  // field itself does not.
  record.m_Checksum = 12345;
  record.m_Timeout_MIL_MIT = 0x01000002u;
  record.m_Summer_Flag_Event = 1;
  record.m_Retry_Event = 4;
  record.m_Date_Event = 0x00000100u;
  record.m_Forced = 1;
  record.m_ExtCauses = 0x800u;
  // The first 8 is the mode and causes from above; the rest are the byte sums of the fields just
  // set, such as 1 + 2 for the timeout. The total is 26, and the 12345 adds nothing.
  EXPECT_EQ(~static_cast<uint32_t>(8 + 3 + 1 + 4 + 1 + 1 + 8), ModeRecordChecksum(record));

  // The sum is 511, more than a byte holds, so this fails if the sum is cut to 8 bits or the bytes
  // are read as signed.
  const unsigned char bytes[] = {0xFF, 0xFF, 0x01};
  EXPECT_EQ(~static_cast<uint32_t>(0xFF + 0xFF + 0x01), CalcCS(bytes, 3));
  EXPECT_EQ(0xFFFFFFFFu, CalcCS(bytes, 0));
}

TEST(ModeRecordTest, DirectReadsOfTheUnloadedRecordAnswerZero) {
  EXPECT_EQ(0, GetFiscalMode());
  EXPECT_EQ(0u, GetFlagFiscalMode());
  EXPECT_EQ(0u, GetExtendedFlagFiscalMode());
}

TEST(ModeRecordTest, DirectReadsFollowTheRecord) {
  // The record is shared by the whole process, so it is copied and put back. The checks between
  // are EXPECTs, which let the test reach the restoring line after a failure.
  ModeManagerDataStruct saved = ModeManagerRecord();
  ModeManagerRecord().m_Mode = MODE_MIT;
  ModeManagerRecord().m_Causes = MC_MIT_TAMPER;
  ModeManagerRecord().m_ExtCauses = EMC_MBD_BATTERY;
  EXPECT_EQ(MODE_MIT, GetFiscalMode());
  EXPECT_EQ(static_cast<unsigned>(MC_MIT_TAMPER), GetFlagFiscalMode());
  EXPECT_EQ(static_cast<unsigned>(EMC_MBD_BATTERY), GetExtendedFlagFiscalMode());
  ModeManagerRecord() = saved;
}

}  // namespace
