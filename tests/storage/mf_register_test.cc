/*
 * Pins down how registers turn into '|'-separated text and back, together with the catalogue that
 * gives each kind its folder, version, capacity and header layout. The tests fill a register
 * through its setters, save it with SavedRegisterText, then compare the whole text or feed it to a
 * second register through ReadRegisterFromText. Both header layouts hold twelve fields and differ
 * in where the version stands. The remaining tests cover the fallback of the movement date,
 * calendar dates that do not exist and a kind number outside the catalogue.
 */
#include "storage/mf_register.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "storage/register_text_fixture.h"

namespace {

RtcAbsoluteTime Moment(unsigned long seconds) {
  RtcAbsoluteTime t;
  t = seconds;
  return t;
}

// A kind with the alternate header layout and no fields of its own.
class AlternateHeaderRegister : public MFRegister {
 public:
  // MFINTERVENCOES is one of the two kinds the catalogue marks as alternate, so kind and layout
  // agree.
  AlternateHeaderRegister() { m_Type = MFINTERVENCOES; }
  void GetDataToSave(ComponentLogger* record) override {
    // Init comes first, with the kind and its catalogue capacity; when it fails, no header is
    // saved.
    if (!record->Init(m_Type, MFRegisterCapacity(m_Type))) return;
    SaveAlternateHeader(record);
  }
  void GetDataToRead(ComponentLogger* record) override { ReadAlternateHeader(record); }
};

struct KindRow {
  MFRegisterType type;
  const char* folder;
  int version;
  int capacity;
  bool alternate;
};

TEST(MFRegisterCatalogueTest, EveryKindHasItsFolderVersionCapacityAndLayout) {
  const KindRow rows[] = {
      {MFCODIFICACAOGT, "/flash/mfcodificacaogt", 0, 128, false},
      {MFCONTADORCTM, "/flash/mfcontadorctm", 0, 128, false},
      {MFDADOSECF, "/flash/mfdadosecf", 0, 500, false},
      {MFDADOSUSUARIO, "/flash/mfdadosusuario", 1, 256, false},
      {MFFITADETALHE, "/flash/mffitadetalhe", 1, 128, false},
      {MFINTERVENCOES, "/flash/mfintervencoes", 0, 128, true},
      {MFMOEDAS, "/flash/mfmoedas", 0, 128, false},
      {MFREDUCOESZ, "/flash/mfreducoesz", 0, 8192, false},
      {MFSOFTWAREBASICO, "/flash/mfsoftwarebasico", 0, 128, false},
      {MFALIQUOTAS, "/flash/cfg/mfaliquotas", 0, 128, false},
      {MFMEIOPAGAMENTO, "/flash/cfg/mfmeiopagamento", 0, 160, false},
      {MFCHAVESPUBLICAS, "/flash/mfchavespub", 0, 600, true},
      {MFMODO, "/flash/mfmodo", 2, 128, false},
      {MFFISCO, "/flash/mffisco", 0, 128, false},
      {MFPRIORITY, "/flash/cfg/mfpriority", 0, 128, false},
      {MFGUILHOTINA, "/flash/cfg/mfguilhotina", 1, 160, false},
      {MFHARDWARE, "/flash/cfg/mfhardware", 0, 128, false},
      {MFCMBDTEST, "/flash/mfcmbdtest", 0, 128, false},
  };
  // Ends the test on a count mismatch, since the loop below would otherwise index past the end of
  // rows.
  ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), static_cast<size_t>(MF_REGISTER_TYPE_COUNT));
  for (int i = 0; i < MF_REGISTER_TYPE_COUNT; ++i) {
    SCOPED_TRACE(rows[i].folder);
    // Row order is the numbering of the enumeration: row 5 must be MFINTERVENCOES, whose number 5
    // also opens its saved texts.
    EXPECT_EQ(rows[i].type, i);
    EXPECT_STREQ(MFRegisterFolder(i), rows[i].folder);
    EXPECT_STREQ(MFFolderPath[i], rows[i].folder);
    // Register file names ("/0000") must fit 31 characters.
    EXPECT_LE(strlen(rows[i].folder), 26u);
    EXPECT_EQ(MFRegisterVersion(i), rows[i].version);
    EXPECT_EQ(MFRegisterCapacity(i), rows[i].capacity);
    EXPECT_EQ(MFRegisterUsesAlternateHeader(i), rows[i].alternate);
  }
  // Valid kinds run from 0 to 17, so -1 and 18 are the nearest numbers outside.
  EXPECT_FALSE(MFRegisterTypeIsValid(-1));
  EXPECT_FALSE(MFRegisterTypeIsValid(18));
  EXPECT_EQ(MFRegisterFolder(18), nullptr);
  EXPECT_EQ(MFRegisterCapacity(-1), 0);
}

TEST(MFRegisterTest, StandardHeaderText) {
  MFRegister reg;
  reg.Set_Type(MFCONTADORCTM);
  reg.Set_RegIndex(3);
  reg.Set_CRZ(12);
  reg.Set_timeStamp(Moment(1000000000), 0);
  // By position: kind 1, version 0, write time and its flag, four zeros for the two unset times
  // and their flags, index 3, a 0, CRZ 12, and the kind again as twelfth field.
  EXPECT_EQ(velqara::SavedRegisterText(&reg), "1|0|1000000000|0|0|0|0|0|3|0|12|1|");
}

TEST(MFRegisterTest, AlternateHeaderText) {
  AlternateHeaderRegister reg;
  reg.Set_RegIndex(3);
  reg.Set_CRZ(12);
  reg.Set_timeStamp(Moment(1000000000), 0);
  // Here the time follows the kind directly and the version moves to the eleventh field, just
  // before the closing kind; index and CRZ each stand one place earlier.
  EXPECT_EQ(velqara::SavedRegisterText(&reg), "5|1000000000|0|0|0|0|0|3|0|12|0|5|");
}

TEST(MFRegisterTest, HeadersReadBackEveryField) {
  MFRegister written;
  written.Set_Type(MFMOEDAS);
  // Differs from the catalogue's version 0 for MFMOEDAS, so the check below shows that the version
  // comes from the text.
  written.Set_Versao(2);
  written.Set_RegIndex(41);
  written.Set_CRC(0);
  written.Set_CRZ(977);
  written.Set_timeStamp(Moment(1400000000), 1);
  written.Set_dataMovimento(Moment(1399999000), 0);
  written.Set_timeReducaoZ(Moment(1400000100), 1);
  MFRegister read;
  read.Set_Type(MFMOEDAS);
  velqara::ReadRegisterFromText(&read, velqara::SavedRegisterText(&written));
  EXPECT_EQ(read.Get_Type(), MFMOEDAS);
  EXPECT_EQ(read.Get_Versao(), 2);
  EXPECT_EQ(read.Get_RegIndex(), 41);
  EXPECT_EQ(read.Get_CRZ(), 977);
  EXPECT_EQ(read.Get_timeStamp().timeStamp.Seconds(), 1400000000u);
  EXPECT_EQ(read.Get_timeStamp().verao, 1);
  EXPECT_EQ(read.Get_dataMovimento().timeStamp.Seconds(), 1399999000u);
  EXPECT_EQ(read.Get_timeReducaoZ().timeStamp.Seconds(), 1400000100u);
  EXPECT_EQ(read.Get_timeReducaoZ().verao, 1);

  AlternateHeaderRegister alt_written;
  alt_written.Set_Versao(3);
  alt_written.Set_RegIndex(7);
  alt_written.Set_CRZ(8);
  alt_written.Set_dataMovimento(Moment(1300000000), 1);
  AlternateHeaderRegister alt_read;
  velqara::ReadRegisterFromText(&alt_read, velqara::SavedRegisterText(&alt_written));
  EXPECT_EQ(alt_read.Get_Versao(), 3);
  EXPECT_EQ(alt_read.Get_RegIndex(), 7);
  EXPECT_EQ(alt_read.Get_CRZ(), 8);
  EXPECT_EQ(alt_read.Get_dataMovimento().timeStamp.Seconds(), 1300000000u);
  EXPECT_EQ(alt_read.Get_dataMovimento().verao, 1);
}

TEST(MFRegisterTest, MovementDateFallsBackToTheZTime) {
  MFRegister reg;
  reg.Set_timeReducaoZ(Moment(1000000000), 1);
  // While no movement date is set, the getter answers with the Z time and its flag; once one is
  // set, as with 999 below, it wins.
  LocalTimeStamp movement = reg.Get_dataMovimento();
  EXPECT_EQ(movement.timeStamp.Seconds(), 1000000000u);
  EXPECT_EQ(movement.verao, 1);
  reg.Set_dataMovimento(Moment(999), 0);
  EXPECT_EQ(reg.Get_dataMovimento().timeStamp.Seconds(), 999u);
}

TEST(MFRegisterTest, CalendarSettersKeepTheTimeOfAnInvalidDate) {
  MFRegister reg;
  reg.Set_timeStamp(Moment(1234), 0);
  // 31 February is refused with 0: the time keeps 1234, yet the daylight flag passed along is
  // stored and goes from 0 to 1.
  EXPECT_EQ(reg.Set_timeStamp(31, 2, 2014, 0, 0, 0, 1), 0);
  EXPECT_EQ(reg.Get_timeStamp().timeStamp.Seconds(), 1234u);
  EXPECT_EQ(reg.Get_timeStamp().verao, 1);
  EXPECT_EQ(reg.Set_timeReducaoZ(0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(reg.Get_timeReducaoZ().timeStamp.Seconds(), 0u);
  // Arguments run day, month, year, hour, minute, second, flag; ten seconds into 1970 must give
  // exactly 10.
  EXPECT_EQ(reg.Set_dataMovimento(1, 1, 1970, 0, 0, 10, 0), 1);
  EXPECT_EQ(reg.Get_dataMovimento().timeStamp.Seconds(), 10u);
}

TEST(MFRegisterTest, AnyKindNumberOfAForgedTextIsHeldAsItIs) {
  // The kind is an int-sized enumeration: a forged number is a value the
  // store refuses, never undefined behaviour.
  MFRegister reg;
  // The opening field says 1 and the closing one -7; the register ends up with -7, so the last
  // field decides the kind.
  velqara::ReadRegisterFromText(&reg, "1|0|0|0|0|0|0|0|0|0|0|-7|");
  EXPECT_EQ(static_cast<int>(reg.Get_Type()), -7);
  EXPECT_FALSE(MFRegisterTypeIsValid(reg.Get_Type()));
}

}  // namespace
