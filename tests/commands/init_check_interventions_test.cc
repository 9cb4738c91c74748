// Parameter checks of the interventions, the clock and maintenance
// commands and the internal commands, with and without a frame.
#include <string.h>

#include <string>

#include "commands/check_cases.h"
#include "commands/fiscal_commands_interventions.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "gtest/gtest.h"

using velqara_test::BuildFrame;
using velqara_test::CheckCase;
using velqara_test::LiveCase;
using velqara_test::Num;
using velqara_test::Probe;
using velqara_test::ReplayBuffer;
using velqara_test::RunLiveCases;
using velqara_test::RunReplayCases;
using velqara_test::ScopedMode;

namespace {

// Exactly the accepted length. The rows below derive the 255 and 257 byte variants from it, and
// both are refused.
const std::string kSignature(256, 'S');

TEST(InterventionParameterTest, ReplayedInterventionCases) {
  // The remainder by 86400 keeps just the time of day: 14:30:00 is 14 * 3600 + 30 * 60 = 52200.
  // The date is thus not compared. strlen gives 256 only if the field is terminated right after
  // the signature.
  auto mil = Probe<CmdEntradaMIL>([](CmdEntradaMIL& c) {
    return Num(c.m_bHorarioVerao) + "/" + Num(c.m_DataHora.Seconds() % 86400) + "/" +
           Num(strlen(c.m_cAssinaturaDigital));
  });
  // Same time arithmetic as above; the last number is the CRO, sent as "12".
  auto mit = Probe<CmdSaidaMIT>([](CmdSaidaMIT& c) {
    return Num(c.m_bHorarioVerao) + "/" + Num(c.m_DataHora.Seconds() % 86400) + "/" + Num(c.m_iCRO);
  });
  // This command takes the daylight-saving letter and refuses the digit 1, whereas the summer-time
  // command below takes the digits 0 and 1.
  auto clock = Probe<CmdAjustaRelogio>([](CmdAjustaRelogio& c) { return Num(c.m_bHorarioVerao); });
  auto summer = Probe<CmdHorarioVerao>([](CmdHorarioVerao& c) { return Num(c.isHorarioVerao()); });
  // The status is stored as sent, without a range check or a parameter count: 77 with a stray
  // second parameter is accepted. Just the empty value is refused.
  auto journey = Probe<CmdAlteraStatusJornada>(
      [](CmdAlteraStatusJornada& c) { return Num(c.m_iStatusJornada); });
  // The first two numbers are parameters read back. The last is what GetStatus() returns after the
  // check, and it is not one of the values sent.
  auto cutter = Probe<CmdTesteDeGuilhotina>([](CmdTesteDeGuilhotina& c) {
    return Num(c.m_TipoCorteTeste) + "/" + Num(c.m_Repeticoes) + "/" + Num(c.GetStatus());
  });
  auto test = Probe<CmdTestMfMfdReadWrite>(
      [](CmdTestMfMfdReadWrite& c) { return Num(c.iMemory) + "/" + Num(c.iAction); });
  // Day, month, year, then hours, minutes and seconds, with the closing bar included so that a row
  // can append its next field. The day-first order shows in the operating-time row, where 13 in
  // the month's place is refused.
  const std::string when = "05032026|143000|";
  // Starts with the bar that closes the daylight-saving field, so the row using it supplies the
  // time, a bar and the bare character: "143000| " plus this text.
  const std::string factory = "|05032026|VQ012345678901234567|12|" + kSignature + "|";

  // Entering MIL takes date, time, flag and signature; leaving MIT starts with the time. Swapping
  // date and time must therefore fail, which the "MIT date first" row checks. The repetition count
  // of the cutter ends at six digits: 999999 passes and 1000000 does not. Filling the memories is
  // refused as a command, whatever can be said of its three parameters.
  const CheckCase cases[] = {
      // The daylight-saving character and the authorisation's length.
      {"MIL v", CMD_ENTRADA_MIL, 1, when + "v|" + kSignature + "|", 1, ERR_NO_ERROR, mil, "1/52200/256"},
      {"MIL V", CMD_ENTRADA_MIL, 1, when + "V|" + kSignature + "|", 1, ERR_NO_ERROR, mil, "1/52200/256"},
      {"MIL blank", CMD_ENTRADA_MIL, 1, when + " |" + kSignature + "|", 1, ERR_NO_ERROR, mil, "0/52200/256"},
      {"MIL x", CMD_ENTRADA_MIL, 1, when + "x|" + kSignature + "|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"MIL empty", CMD_ENTRADA_MIL, 1, when + "|" + kSignature + "|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"MIL 255", CMD_ENTRADA_MIL, 1, when + "v|" + kSignature.substr(1) + "|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"MIL 257", CMD_ENTRADA_MIL, 1, when + "v|" + kSignature + "S|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"MIL short time", CMD_ENTRADA_MIL, 1, "05032026|1430|v|" + kSignature + "|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Leaving MIT: the time comes first.
      {"MIT", CMD_SAIDA_MIT, 1, "143000| " + factory, 1, ERR_NO_ERROR, mit, "0/52200/12"},
      {"MIT date first", CMD_SAIDA_MIT, 1, "05032026| |143000|VQ012345678901234567|12|" + kSignature + "|",
       0, ERR_PAR_INVALIDO, {}, ""},
      {"MIT CRO of 4", CMD_SAIDA_MIT, 1, "143000|v|05032026|VQ012345678901234567|1234|" + kSignature + "|",
       0, ERR_PAR_INVALIDO, {}, ""},
      {"clock v", CMD_AJUSTA_RELOGIO, 1, when + "v|", 1, ERR_NO_ERROR, clock, "1"},
      {"clock 1", CMD_AJUSTA_RELOGIO, 1, when + "1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"summer 1", CMD_ENTRADA_SAIDA_HOR_VERAO, 1, "1|", 1, ERR_NO_ERROR, summer, "1"},
      {"summer 0", CMD_ENTRADA_SAIDA_HOR_VERAO, 1, "0|", 1, ERR_NO_ERROR, summer, "0"},
      {"summer 2", CMD_ENTRADA_SAIDA_HOR_VERAO, 1, "2|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Leaving MIL takes no parameters; the maker's status takes any.
      {"leave MIL", CMD_SAIDA_MIL, 1, "", 1, ERR_NO_ERROR, {}, ""},
      {"leave MIL with one", CMD_SAIDA_MIL, 1, "x|", 0, ERR_PAR_EXCESSO_PARAMETROS, {}, ""},
      {"maker status with one", CMD_STATUS_FABRICANTE, 1, "x|", 1, ERR_NO_ERROR, {}, ""},
      // Internal and maintenance commands replayed with their frame.
      {"day status", CMD_ALTERA_STATUS_JORNADA, 1, "3|", 1, ERR_NO_ERROR, journey, "3"},
      {"day status unchecked", CMD_ALTERA_STATUS_JORNADA, 1, "77|x|", 1, ERR_NO_ERROR, journey, "77"},
      {"day status empty", CMD_ALTERA_STATUS_JORNADA, 1, "|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"power back", CMD_RETORNO_FALTA_ENERGIA, 1, when, 1, ERR_NO_ERROR, {}, ""},
      {"power back short", CMD_RETORNO_FALTA_ENERGIA, 1, "05032026|", 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"operating time", CMD_SETA_TEMPO_OPERACIONAL, 1, when, 1, ERR_NO_ERROR, {}, ""},
      {"operating time bad", CMD_SETA_TEMPO_OPERACIONAL, 1, "05132026|143000|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"memory test", CMD_TEST_MF_MFD_READ_WRITE, 1, "2|1|", 1, ERR_NO_ERROR, test, "2/1"},
      {"memory test 10", CMD_TEST_MF_MFD_READ_WRITE, 1, "10|1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"fill memories", CMD_ACIONA_PREENCHIMENTO_MF_MFD, 1, "1|2|3|", 0, ERR_INVALID_COMMAND, {}, ""},
      {"confirm MBD", CMD_CONFIRMA_MBD, 1, "x|y|", 1, ERR_NO_ERROR, {}, ""},
      {"cutter", CMD_TESTE_DE_GUILHOTINA, 1, "2|999999|10|", 1, ERR_NO_ERROR, cutter, "2/999999/4"},
      {"cutter 7 digits", CMD_TESTE_DE_GUILHOTINA, 1, "2|1000000|10|", 0, ERR_PAR_INVALIDO, {}, ""},
  };
  RunReplayCases(cases);
}

// The clock's state does not affect the parameter check, which passes in the three rows, but it
// does affect the conditions. MC_FAIL_DATE_RTC takes 16 away, 82 - 16 = 66, while
// MC_RTC_NOT_INITIALIZED leaves 82 unchanged.
TEST(InterventionParameterTest, FailedClockDateDropsTheCounterCondition) {
  struct Case {
    uint32_t causes;
    int conditions;
  };
  const Case cases[] = {
      {0, 82},
      {MC_FAIL_DATE_RTC, 66},
      {MC_RTC_NOT_INITIALIZED, 82},
  };
  for (const Case& c : cases) {
    // Declared before the dispatch and alive to the end of the iteration, so both the check and
    // the later GetCondicoes() call run under these causes.
    ScopedMode mode(MODE_MO, c.causes);
    ReplayBuffer buffer;
    CommandDataFisco frame = BuildFrame(CMD_ENTRADA_MIL, "05032026|143000|v|" + kSignature + "|");
    Command* command = buffer.Dispatch(&frame, 1);
    EXPECT_EQ(1, command->IsValid());
    EXPECT_EQ(c.conditions, command->GetCondicoes()) << c.causes;
    // Entering MIL runs the fiscal check, fiscal, print and reply steps.
    EXPECT_EQ(1, command->DoFiscalCheck());
    EXPECT_EQ(0, command->DoLog());
    EXPECT_EQ(1, command->DoFillReply());
  }
}

// Covers commands that are built directly and get no frame, so InitCheck receives a null pointer.
// Most accept that; the return from a power failure needs its parameters and is the one row
// expected to be invalid.
TEST(InterventionParameterTest, InternalCommandsWithoutAFrame) {
  struct Case {
    const char* name;
    // Borrowed pointer to one of the locals below, which have to be declared before the table and
    // outlive the loop.
    Command* command;
    BOOL result;
    EEscCmd code;
    // Compared for equality with GetMode(), so a command usable in several modes lists them joined
    // with |. A missing or an extra mode fails the row.
    int mode;
    int conditions;
    int sequence;  // -1: as built
  };
  // The 9 passed to the constructors is meant to be seen again, or not, in GetSequenceCmd(): the
  // two leaving commands and the internal MIL entry keep it, while the four MBD and MIT entries
  // report 0.
  CmdEntradaMBD entrada_mbd(9);
  CmdEntradaMBDInterno entrada_mbd_interno(9);
  CmdEntradaMIT entrada_mit(9);
  CmdEntradaMITInterno entrada_mit_interno(9);
  CmdSaidaMITInterno saida_mit_interno(9);
  CmdSaidaMILInterno saida_mil_interno(9);
  CmdRecuperaFiscalDataInterno recupera;
  CmdRetornoFaltaEnergia power;
  CmdSetaTempoOperacional time;
  // Although a signature is passed here, the field must hold zeros after InitCheck(nullptr). The
  // check further down compares 257 bytes by count, so a leftover byte behind a leading zero would
  // also be noticed.
  CmdEntradaMILInterno entrada_mil_interno(9, 60, nullptr, kSignature.c_str());
  const Case cases[] = {
      {"MBD", &entrada_mbd, 1, CMD_ENTRADA_MBD, -1, 1, 0},
      {"MBD internal", &entrada_mbd_interno, 1, CMD_ENTRADA_MBD_INTERNO, -1, 1, 0},
      {"MIT", &entrada_mit, 1, CMD_ENTRADA_MIT, MODE_MO, 64, 0},
      {"MIT internal", &entrada_mit_interno, 1, CMD_ENTRADA_MIT_INTERNO, MODE_MO, 64, 0},
      {"leave MIT internal", &saida_mit_interno, 1, CMD_SAIDA_MIT_INTERNO, MODE_MIL, 64, 9},
      {"leave MIL internal", &saida_mil_interno, 1, CMD_SAIDA_MIL_INTERNO, MODE_MIL, 64, 9},
      {"recovery", &recupera, 1, CMD_RECUPERA_FISCAL_DATA, 63, 64, 0},
      {"power back", &power, 0, CMD_RETORNO_FALTA_ENERGIA, 63, 72, 0},
      {"operating time", &time, 1, CMD_SETA_TEMPO_OPERACIONAL, MODE_MNI | MODE_MO | MODE_MIT | MODE_MIL, 64, 0},
      {"MIL internal", &entrada_mil_interno, 1, CMD_ENTRADA_MIL_INTERNO, MODE_MNI | MODE_MO | MODE_MBT, 64, 9},
  };
  for (const Case& c : cases) {
    // The return value is dropped because IsValid() is compared instead. The getters are read
    // after this call, so the table describes the state the check leaves behind.
    c.command->InitCheck(nullptr);
    EXPECT_EQ(c.result, c.command->IsValid()) << c.name;
    EXPECT_EQ(c.code, c.command->GetCmdType()) << c.name;
    EXPECT_EQ(c.mode, c.command->GetMode()) << c.name;
    EXPECT_EQ(c.conditions, c.command->GetCondicoes()) << c.name;
    EXPECT_EQ(c.sequence, c.command->GetSequenceCmd()) << c.name;
  }
  // Leaving MIT internally and setting the operating time produce no reply, unlike entering MIL in
  // the test above.
  EXPECT_EQ(0, saida_mit_interno.DoFillReply());
  EXPECT_EQ(0, time.DoFillReply());
  EXPECT_EQ(ERR_NO_ERROR, recupera.GetError());
  // Without a frame the internal half of entering MIL carries no
  // authorisation.
  EXPECT_EQ(std::string(257, '\0'), std::string(entrada_mil_interno.m_cAssinaturaDigital, 257));
  // The fiscal-day status keeps the one its builder set.
  CmdAlteraStatusJornada journey;
  // Even as a reprint the command has no frame to read from, so InitCheck must accept it and leave
  // the status alone.
  journey.SetInstanceType(IT_REIMPRESSAO);
  // Set before InitCheck on purpose: reading back 2 afterwards proves that the check did not
  // overwrite it.
  journey.SetStatusJornada(static_cast<JORNADA_STATUS_INDEX>(2));
  EXPECT_EQ(1, journey.InitCheck(nullptr));
  EXPECT_EQ(2, journey.m_iStatusJornada);
  EXPECT_EQ(CMD_ALTERA_STATUS_JORNADA, journey.GetCmdType());
}

// The signature is taken from the frame just for version 2. A version 1 record with the same
// bytes, a signature of the wrong length and an empty area are still valid and leave the field
// empty, so a caller cannot use IsValid() to learn whether a signature is present.
TEST(InterventionParameterTest, InternalMilSignatureByRecordedVersion) {
  struct Case {
    unsigned char version;
    std::string params;
    std::string signature;
  };
  const Case cases[] = {
      {2, kSignature + "|", kSignature},
      {1, kSignature + "|", ""},
      {2, "short|", ""},  // unreadable: the built one (none) stays
      {2, "", ""},
  };
  for (const Case& c : cases) {
    ReplayBuffer buffer;
    // The frame is built with an extra 0x31, and the sequence number of the command is still
    // expected to be 0.
    CommandDataFisco frame = BuildFrame(CMD_ENTRADA_MIL_INTERNO, c.params, 0x31);
    Command* command = buffer.Dispatch(&frame, c.version);
    CmdEntradaMILInterno* internal = buffer.As<CmdEntradaMILInterno>();
    // ASSERT, because the pointer is dereferenced below; a command of another class ends the test
    // here.
    ASSERT_NE(nullptr, internal);
    // The version is an unsigned char and would be printed as a character; int{} makes it a
    // readable number.
    EXPECT_EQ(1, command->IsValid()) << int{c.version} << c.params;
    // Builds the string up to the first zero byte, so an empty result means that the field starts
    // with zero.
    EXPECT_EQ(c.signature, std::string(internal->m_cAssinaturaDigital)) << int{c.version};
    EXPECT_EQ(0, command->GetSequenceCmd());
  }
}

TEST(InterventionParameterTest, LiveModeRules) {
  // The same parameters as the accepted "MIT" replay row, so the refusal in MODE_MO below can only
  // come from the mode.
  const std::string leave_mit = "143000| |05032026|VQ012345678901234567|12|" + kSignature + "|";
  // Each row sets the mode in which the frame arrives. The cutter rows keep their parameters and
  // change just the mode: MODE_MIT accepts them, MODE_MO and MODE_MBD refuse them with the same
  // error. The day status, which replay takes almost unchecked, is refused here in MODE_MBD.
  const LiveCase cases[] = {
      // Confirming MBD is only possible in its confirmation mode.
      {CMD_CONFIRMA_MBD, 1, "", MODE_CMBD, 1, ERR_NO_ERROR},
      {CMD_CONFIRMA_MBD, 1, "", MODE_MBD, 0, ERR_INVALID_COMMAND},
      // Leaving MIL and the maker's status are never refused by mode.
      {CMD_SAIDA_MIL, 1, "", MODE_MO, 1, ERR_NO_ERROR},
      {CMD_STATUS_FABRICANTE, 1, "", MODE_MPF, 1, ERR_NO_ERROR},
      {CMD_ALTERA_STATUS_JORNADA, 1, "1|", MODE_MBD, 0, ERR_CON_FORA_INTERVENCAO},
      {CMD_SAIDA_MIT, 1, leave_mit, MODE_MO, 0, ERR_CON_NECESSITA_INTERVENCAO},
      // The cutter test reports any refusal as a needed intervention.
      {CMD_TESTE_DE_GUILHOTINA, 1, "2|1|10|", MODE_MO, 0, ERR_CON_NECESSITA_INTERVENCAO},
      {CMD_TESTE_DE_GUILHOTINA, 1, "2|1|10|", MODE_MBD, 0, ERR_CON_NECESSITA_INTERVENCAO},
      {CMD_TESTE_DE_GUILHOTINA, 1, "2|1|10|", MODE_MIT, 1, ERR_NO_ERROR},
  };
  RunLiveCases(cases);
}

}  // namespace
