/*
 * Checks how a command decides whether it may run: first the mode refusals and their details
 * alone, then the whole standard parameter check. CheckedCommand is a small command whose mask and
 * rules a test can change before it calls CheckMode or InitCheck. The mode and its causes come
 * from one record shared by the process, which the fixture saves and restores around each test
 * that sets it. After each check the tests read the verdict, the error and the detail back from
 * the command.
 */
#include <string>

#include "commands/command.h"
#include "commands/frame_builder.h"
#include "commands/init_check.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"

using velqara_test::BuildFrame;

namespace {

// A command with two parameters: a number 1-20 and a text of up to 5 bytes.
class CheckedCommand : public Command {
 public:
  COMMAND_IN_PLACE_COPY(CheckedCommand)

  BOOL InitCheck(CommandDataFisco* cmd_data) override {
    // The rows hold the addresses of this object's own fields, so they are built anew on each
    // call. The first number of IntIn and the argument of Text are the positions of the
    // parameters, counted from 0.
    const ParamRow rows[] = {IntIn(0, &number, 1, 2, 1, 20), Text<0, 5>(1, text)};
    return StandardInitCheck(cmd_data, rules, rows, 2);
  }
  // Lets CheckMode be tested without a frame; in the full check the mask comes from rules.
  void SetModeMask(int32_t mask) { m_iMode = mask; }

  // The mode mask, the conditions value, the parameter count, the count rule and whether the mode
  // is checked. The fields are public so that a table row can replace the last two before
  // InitCheck.
  InitCheckRules rules = {MODE_MO, 78, 2, kCountExact, true};
  int number = 0;
  // Five characters, the longest text the row accepts, and the terminator.
  char text[6] = {};
};

// Sets the process's mode record for a test and restores it afterwards.
class ModeRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ModeManagerRecord(); }
  void TearDown() override { ModeManagerRecord() = saved_; }
  // Leaves m_ExtCauses alone; a test that depends on it must set it as well.
  void SetMode(EFiscalMode mode, uint32_t causes) {
    ModeManagerRecord().m_Mode = mode;
    ModeManagerRecord().m_Causes = causes;
  }

 private:
  ModeManagerDataStruct saved_;
};

// Both names stand for the same fixture; they only give the tests separate suite names in the
// report.
typedef ModeRecordTest CheckModeTest;
typedef ModeRecordTest StandardInitCheckTest;

TEST_F(CheckModeTest, RefusalsByMaskModeAndCauses) {
  struct Case {
    int32_t mask;
    EFiscalMode mode;
    uint32_t causes;
    int result;
    EErrorType error;
    EErrorType detail;
  };
  // A mode that is admitted leaves the error of a new command as it was.
  const EErrorType kUntouched = ERR_UNKNOWN;
  const EErrorType kNoDetail = ERR_DETALHE_FABRICANTE;
  // A mask that contains MODE_MIL is refused with the need for intervention, even when it also
  // contains MODE_MO. For MODE_MO alone the answer depends on the mode and, in MODE_MBT, on the
  // causes. With several causes set the order counts: waiting for Z and Z blocked come before the
  // COO overflow, and the overflow before the RTC date.
  const Case cases[] = {
      {MODE_MO, MODE_MO, 0, 1, kUntouched, kNoDetail},
      {-1, MODE_MBD, 0, 1, kUntouched, kNoDetail},
      {MODE_MIL, MODE_MO, 0, 0, ERR_CON_NECESSITA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MO},
      {MODE_MIT | MODE_MIL, MODE_MBT, MC_WAITING_Z, 0, ERR_CON_NECESSITA_INTERVENCAO,
       ERR_COMANDO_NAO_PERM_EM_MBT},
      {MODE_MO, MODE_MIL, 0, 0, ERR_CON_FORA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MIL},
      {MODE_MO, MODE_MBT, MC_WAITING_Z | MC_COO_OVERFLOW, 0, ERR_RZ, ERR_WAITING_Z},
      {MODE_MO, MODE_MBT, MC_Z_BLOCKED | MC_COO_OVERFLOW, 0, ERR_RZ, ERR_Z_BLOCKED},
      {MODE_MO, MODE_MBT, MC_COO_OVERFLOW | MC_FAIL_DATE_RTC, 0, ERR_COO_OVERFLOW, kNoDetail},
      {MODE_MO, MODE_MBT, MC_FAIL_DATE_RTC, 0, ERR_RZ, kNoDetail},
      {MODE_MO, MODE_MBT, MC_NO_PAPER, 0, ERR_SEM_PAPEL, kNoDetail},
      {MODE_MO | MODE_MIL, MODE_MNI, 0, 0, ERR_CON_NECESSITA_INTERVENCAO,
       ERR_COMANDO_NAO_PERM_EM_MNI},
      {MODE_MO, MODE_MNI, 0, 0, ERR_CON_FORA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MNI},
      {MODE_MO, MODE_CMBD, 0, 0, ERR_SEM_PAPEL, kNoDetail},
      {MODE_MO, MODE_MBD, 0, 0, ERR_CON_FORA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MBD},
      {MODE_MO, MODE_MPF, 0, 0, ERR_CON_FORA_INTERVENCAO, ERR_COMANDO_NAO_PERM_EM_MPF},
  };
  for (const Case& c : cases) {
    SetMode(c.mode, c.causes);
    CheckedCommand command;
    command.SetModeMask(c.mask);
    EXPECT_EQ(c.result, command.CheckMode()) << c.mask << " in " << c.mode;
    EXPECT_EQ(c.error, command.GetError()) << c.mask << " in " << c.mode;
    EXPECT_EQ(c.detail, command.GetErrorDetailed()) << c.mask << " in " << c.mode;
  }
}

// A printer blocked by its memories refuses with the code of a blocked
// printer and names the storage error in the detail, which the reply
// carries in RET2-RET3 and a host reads back.
TEST_F(CheckModeTest, ABlockByTheMemoriesNamesTheStorageError) {
  struct Case {
    uint32_t causes;
    uint32_t ext_causes;
    EErrorType detail;
  };
  // The cause alone does not tell the two memories apart: the same write error cause gives the MFD
  // or the MF detail depending on the extended cause. The NVRAM cause gives its detail even with
  // an extended cause of 0.
  const Case cases[] = {
      {MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MFD_WRITE_ERROR, ERR_INT_GRAVACAO_MFD},
      {MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MFD_OPEN_FILE_ERROR, ERR_INT_GRAVACAO_MFD},
      {MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED, ERR_INT_GRAVACAO_MFD},
      {MC_MBD_MF_MFD_READ_ERROR, EMC_CMBD_MFD_READ_ERROR, ERR_INT_RECUPERACAO_MFD},
      {MC_MBD_MF_MFD_WRITE_ERROR, EMC_CMBD_MF_WRITE_ERROR, ERR_INT_GRAVACAO_MF},
      {MC_MBD_MF_MFD_READ_ERROR, EMC_CMBD_MF_DECOMPRESS_ERROR, ERR_INT_RECUPERACAO_MF},
      {MC_MBT_NVRAM_ERROR, EMC_CMBD_FD_LOAD_ERROR, ERR_HASH_NVRAM},
      {MC_MBT_NVRAM_ERROR, 0, ERR_HASH_NVRAM},
      // Both memories: the journal's first, as the tests run.
      {MC_MBD_MF_MFD_WRITE_ERROR | MC_MBD_MF_MFD_READ_ERROR,
       EMC_CMBD_MF_READ_ERROR | EMC_CMBD_MFD_WRITE_ERROR, ERR_INT_GRAVACAO_MFD},
      {MC_MBD_DATA_CORRUPTED, 0, ERR_DETALHE_FABRICANTE},
  };
  for (const Case& c : cases) {
    SetMode(MODE_CMBD, c.causes);
    ModeManagerRecord().m_ExtCauses = c.ext_causes;
    CheckedCommand command;
    command.SetModeMask(MODE_MO);
    EXPECT_EQ(0, command.CheckMode()) << c.ext_causes;
    EXPECT_EQ(ERR_SEM_PAPEL, command.GetError()) << c.ext_causes;
    EXPECT_EQ(c.detail, command.GetErrorDetailed()) << c.ext_causes;
    BYTE cat = 0;
    BYTE ret[4];
    command.DecodeCatRet(&cat, ret, 0x33, 1);
    // The category and first return byte are the same in every row; only the detail bytes tell the
    // storage errors apart.
    EXPECT_EQ(12, cat);
    EXPECT_EQ(1, ret[0]);
    // The detail travels low byte first, so bytes 0x34 0x12 would be read as 0x1234.
    const unsigned detail = ret[2] | (ret[3] << 8);
    // The general detail does not survive the way back: it is read as ERR_UNKNOWN, while the
    // specific ones return as themselves.
    EXPECT_EQ(c.detail == ERR_DETALHE_FABRICANTE ? ERR_UNKNOWN : c.detail, ErrorOfDetail(detail))
        << detail;
  }
}

// The mode is an argument here and not taken from the shared record, so no fixture is needed. With
// MODE_MO | MODE_MIL the answer names MO; 0 and 256 name no mode and give ERR_NO_ERROR.
TEST(GetErrorDetailedModeTest, LowestModeBitNamesTheRefusal) {
  struct Case {
    int mode;
    EErrorType detail;
  };
  const Case cases[] = {
      {0, ERR_NO_ERROR},
      {MODE_CMBD, ERR_COMANDO_NAO_PERM_EM_MBT},
      {MODE_MO | MODE_MIL, ERR_COMANDO_NAO_PERM_EM_MO},
      {MODE_MIT, ERR_COMANDO_NAO_PERM_EM_MIT},
      {MODE_MBD, ERR_COMANDO_NAO_PERM_EM_MBD},
      {256, ERR_NO_ERROR},
  };
  CheckedCommand command;
  for (const Case& c : cases) {
    EXPECT_EQ(c.detail, command.GetErrorDetailedMode(static_cast<EFiscalMode>(c.mode)))
        << c.mode;
  }
}

TEST_F(StandardInitCheckTest, StepsDecideInTheirOrder) {
  struct Case {
    const char* name;
    std::string params;
    bool checksum_ok;
    EFiscalMode mode;
    EInstanceType instance;
    CountRule count;
    bool mode_admission;
    BOOL valid;
    EErrorType error;
  };
  // Rows with two faults show which step comes first. "7|" in MODE_MIL has a wrong mode and a
  // missing parameter, and the mode is reported. The order is checksum, mode, count, then values.
  const Case cases[] = {
      {"accepted", "7|abc|", true, MODE_MO, IT_EXEC_NORMAL, kCountExact, true, 1, ERR_NO_ERROR},
      {"bad checksum before mode", "7|abc|", false, MODE_MIL, IT_EXEC_NORMAL, kCountExact, true,
       0, ERR_PRT_CHECKSUM_INVALIDO},
      {"mode before count", "7|", true, MODE_MIL, IT_EXEC_NORMAL, kCountExact, true, 0,
       ERR_CON_FORA_INTERVENCAO},
      {"replay skips the mode", "7|abc|", true, MODE_MIL, IT_REIMPRESSAO, kCountExact, true, 1,
       ERR_NO_ERROR},
      {"class without admission", "7|abc|", true, MODE_MIL, IT_EXEC_NORMAL, kCountExact, false,
       1, ERR_NO_ERROR},
      {"one too many", "7|abc|x|", true, MODE_MO, IT_EXEC_NORMAL, kCountExact, true, 0,
       ERR_PAR_EXCESSO_PARAMETROS},
      {"one too few", "7|", true, MODE_MO, IT_EXEC_NORMAL, kCountExact, true, 0,
       ERR_PAR_FALTA_PARAMETROS},
      {"empty area", "", true, MODE_MO, IT_EXEC_NORMAL, kCountExact, true, 0,
       ERR_PAR_FALTA_PARAMETROS},
      {"excess tolerated", "7|abc|x|", true, MODE_MO, IT_EXEC_NORMAL, kCountExcessTolerated,
       true, 1, ERR_NO_ERROR},
      {"too few still counted", "7|", true, MODE_MO, IT_EXEC_NORMAL, kCountExcessTolerated, true,
       0, ERR_PAR_FALTA_PARAMETROS},
      {"count not checked", "7|abc|x|y|", true, MODE_MO, IT_EXEC_NORMAL, kCountNone, true, 1,
       ERR_NO_ERROR},
      {"value out of range", "21|abc|", true, MODE_MO, IT_EXEC_NORMAL, kCountExact, true, 0,
       ERR_PAR_INVALIDO},
      {"text too long", "7|abcdef|", true, MODE_MO, IT_EXEC_NORMAL, kCountExact, true, 0,
       ERR_PAR_INVALIDO},
  };
  for (const Case& c : cases) {
    SetMode(c.mode, 0);
    CommandDataFisco frame = BuildFrame(CMD_VENDE_ITEM, c.params, 0x5A);
    if (!c.checksum_ok) {
      // Flipping all eight bits can never give the old checksum back. Validate has to run again so
      // that the frame's verdict follows the change.
      frame.m_Checksum ^= 0xFF;
      frame.Validate();
    }
    CheckedCommand command;
    // Must be set before InitCheck, because a replay is accepted in a mode that refuses a normal
    // run.
    command.SetInstanceType(c.instance);
    command.rules.count = c.count;
    command.rules.mode_admission = c.mode_admission;
    EXPECT_EQ(c.valid, command.InitCheck(&frame)) << c.name;
    EXPECT_EQ(c.valid, command.IsValid()) << c.name;
    EXPECT_EQ(c.error, command.GetError()) << c.name;
    // Code and sequence are taken whatever the verdict.
    EXPECT_EQ(CMD_VENDE_ITEM, command.GetCmdType()) << c.name;
    EXPECT_EQ(0x5A, command.GetSequenceCmd()) << c.name;
    // The values from rules are also set on a refused command, even after a bad checksum.
    EXPECT_EQ(MODE_MO, command.GetMode()) << c.name;
    EXPECT_EQ(78, command.GetCondicoes()) << c.name;
    EXPECT_EQ(2, command.GetQtParameters()) << c.name;
  }
}

// Parameters are stored one by one: 12 is in range and already written when the eight-character
// text is refused. The fields of a refused command can therefore be partly filled.
TEST_F(StandardInitCheckTest, FieldsReadBeforeAFailureKeepTheirValues) {
  SetMode(MODE_MO, 0);
  CommandDataFisco frame = BuildFrame(CMD_VENDE_ITEM, "12|abcdefgh|");
  CheckedCommand command;
  EXPECT_EQ(0, command.InitCheck(&frame));
  EXPECT_EQ(12, command.number);
  EXPECT_STREQ("", command.text);
}

}  // namespace
