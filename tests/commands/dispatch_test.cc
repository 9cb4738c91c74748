/*
 * Checks how Dispatch turns a frame into a command object built in place inside a ReplayBuffer. A
 * test makes a CommandDataFisco, hands it over with a command version, then asks the buffer
 * through As which class it now holds and reads the verdict through the Command interface. The
 * table tests fix the class and error for chosen codes, versions and damaged frames. The last test
 * sends seeded random frames through one reused buffer and asks only for a verdict within bounds.
 */
#include "commands/dispatch.h"

#include <limits.h>

#include <random>
#include <string>

#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_readings.h"
#include "commands/fiscal_commands_receipt.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"

using velqara_test::BuildFrame;
using velqara_test::ReplayBuffer;

namespace {

// A frame holding `code` as its command code, whatever its control bytes.
CommandDataFisco FrameWithCode(int32_t code, const std::string& params, uint8_t sequence) {
  // BuildFrame gets 1 in place of a code outside 1 to 300, and the next line stores the wanted
  // code. For 1000 the frame is built as command 1 and ends with 1000 in m_Cmd.
  CommandDataFisco frame = BuildFrame(code > 0 && code <= 300 ? code : 1, params, sequence);
  frame.m_Cmd = static_cast<EEscCmd>(code);
  return frame;
}

TEST(DispatchTest, TransitionCodesGiveXReadingsWithTheirTransition) {
  struct Case {
    int32_t code;
    ETransicaoEstado transition;
  };
  const Case cases[] = {
      {CMD_LEITURA_X, LX_NORMAL},
      {CMD_LEITURA_X_ENTRADA_INTERVENCAO, LX_ENTRADA_EM_INTERVENCAO},
      {CMD_LEITURA_X_SAIDA_INTERVENCAO, LX_SAIDA_DE_INTERVENCAO},
  };
  for (const Case& c : cases) {
    ReplayBuffer buffer;
    CommandDataFisco frame = FrameWithCode(c.code, "", 3);
    buffer.Dispatch(&frame, 1);
    CmdLeituraX* reading = buffer.As<CmdLeituraX>();
    ASSERT_NE(nullptr, reading) << c.code;
    EXPECT_EQ(c.transition, reading->m_eTransicaoEstado) << c.code;
  }
}

TEST(DispatchTest, CodesWithoutAClassGiveInvalidUnknownCommands) {
  // Code 288 is listed although CmdErroRecuperandoDadosMFD can carry it: a frame with that code
  // still becomes a CmdUnknown.
  const int32_t codes[] = {153, 269, 275, 288, 291, 292, 293, 294, -2, -3, 32, 277, 284,
                           301, 1000, INT_MIN, INT_MAX,
                           // answered at once on the live road only
                           CMD_SYNC, CMD_STATUS, CMD_CAPTURA_ELETRONICA_DADOS};
  for (int32_t code : codes) {
    ReplayBuffer buffer;
    CommandDataFisco frame = FrameWithCode(code, "x|", 0x77);
    Command* command = buffer.Dispatch(&frame, 1);
    EXPECT_NE(nullptr, buffer.As<CmdUnknown>()) << code;
    EXPECT_EQ(0, command->IsValid()) << code;
    EXPECT_EQ(ERR_INVALID_COMMAND, command->GetError()) << code;
    EXPECT_EQ(code, command->GetCmdType()) << code;
    EXPECT_EQ(0x77, command->GetSequenceCmd()) << code;
    EXPECT_EQ(IT_REIMPRESSAO, command->GetInstanceType()) << code;
  }
}

TEST(DispatchTest, BadChecksumStillFillsTheBufferWithItsClass) {
  ReplayBuffer buffer;
  CommandDataFisco frame = BuildFrame(CMD_ABRE_CUPOM, "||x|", 9);
  frame.m_Checksum ^= 0x01;
  frame.Validate();
  Command* command = buffer.Dispatch(&frame, 1);
  ASSERT_NE(nullptr, buffer.As<CmdAbreCupom>());
  EXPECT_EQ(0, command->IsValid());
  EXPECT_EQ(ERR_PRT_CHECKSUM_INVALIDO, command->GetError());
  EXPECT_EQ(IT_REIMPRESSAO, command->GetInstanceType());
  EXPECT_EQ(9, command->GetSequenceCmd());
  EXPECT_EQ(0, command->DoFiscalCheck());
  // Refusal does not clear the fiscal and print flags, so they can't tell a caller whether the
  // command may run; IsValid does.
  EXPECT_EQ(1, command->DoFiscal());
  EXPECT_EQ(1, command->DoPrint());
  EXPECT_EQ(0, command->DoFiscalPostPrint());
  EXPECT_EQ(0, command->DoLog());
  EXPECT_EQ(0, command->DoFillReply());
}

TEST(DispatchTest, RecordedVersionChoosesThePaymentLayout) {
  struct Case {
    unsigned char version;
    const char* params;
    BOOL valid;
    EErrorType error;
    int cfe_code;
  };
  // Version 1 takes four fields and sets the code to 7 itself, so a fifth field is one too many.
  // Version 2 requires the fifth field: "3|" gives 3, an empty one gives 0, and leaving it out is
  // an error. A refused frame leaves the code at 0.
  const Case cases[] = {
      {1, "1|1000|1|info|", 1, ERR_NO_ERROR, 7},
      {2, "1|1000|1|info|", 0, ERR_PAR_FALTA_PARAMETROS, 0},
      {2, "1|1000|1|info|3|", 1, ERR_NO_ERROR, 3},
      {2, "1|1000|1|info||", 1, ERR_NO_ERROR, 0},
      {1, "1|1000|1|info|3|", 0, ERR_PAR_EXCESSO_PARAMETROS, 0},
  };
  for (const Case& c : cases) {
    ReplayBuffer buffer;
    CommandDataFisco frame = BuildFrame(CMD_EFETUA_PAGAMENTO, c.params);
    Command* command = buffer.Dispatch(&frame, c.version);
    CmdEfetuaPagamento* payment = buffer.As<CmdEfetuaPagamento>();
    ASSERT_NE(nullptr, payment);
    EXPECT_EQ(c.version, command->GetCmdVersion());
    EXPECT_EQ(c.valid, command->IsValid()) << c.params << " v" << int{c.version};
    EXPECT_EQ(c.error, command->GetError()) << c.params << " v" << int{c.version};
    EXPECT_EQ(c.cfe_code, payment->m_iCodMeioPagtoCFe) << c.params << " v" << int{c.version};
  }
}

TEST(DispatchTest, ReplayIgnoresTheOperatingMode) {
  ModeManagerDataStruct saved = ModeManagerRecord();
  ModeManagerRecord().m_Mode = MODE_MIT;  // a receipt is refused here live
  ReplayBuffer buffer;
  CommandDataFisco frame = BuildFrame(CMD_ABRE_CUPOM, "||x|");
  // This must stay an EXPECT: a failing ASSERT would return before the next line restores the mode
  // record that other tests share.
  EXPECT_EQ(1, buffer.Dispatch(&frame, 1)->IsValid());
  ModeManagerRecord() = saved;
}

TEST(DispatchTest, NullFrameChangesNothing) {
  ReplayBuffer buffer;
  // Version 5 is a marker: it survives only if Dispatch leaves the command in the buffer
  // untouched.
  buffer.command()->SetCmdVersion(5);
  Dispatch(nullptr, buffer.command());
  EXPECT_NE(nullptr, buffer.As<CmdUnknown>());
  EXPECT_EQ(5, buffer.command()->GetCmdVersion());
  Dispatch(nullptr, nullptr);
}

// Random frames for every code (and beyond) through the replay road: the
// buffer always ends holding a command with a sound verdict.
TEST(DispatchFuzzTest, RandomFramesForEveryCode) {
  std::mt19937 random(1312);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 1100);
  // Half the bytes are drawn from this set, and the separator fills two of its ten places, so
  // about one byte in ten ends a field and frames split into many parameters.
  const unsigned char alphabet[] = {'|', '|', '0', '1', '9', 'A', 'T', ' ', 0x00, 0xE7};
  ReplayBuffer buffer;
  for (int32_t code = -3; code <= 302; ++code) {
    for (int round = 0; round < 6; ++round) {
      CommandDataFisco frame;
      for (unsigned char& b : frame.m_CtrlBuffer) b = static_cast<unsigned char>(byte(random));
      // Lengths run to 1100, past the 1024 bytes filled below, so oversized lengths are tried too.
      int used = length(random);
      for (int i = 0; i < 1024; ++i) {
        frame.m_CmdBuffer[i] = (byte(random) & 1) ? alphabet[byte(random) % 10]
                                                  : static_cast<unsigned char>(byte(random));
      }
      frame.m_CmdLength = static_cast<uint32_t>(used);
      frame.m_Cmd = static_cast<EEscCmd>(code);
      frame.RecalculateChecksum();
      // Rounds 0 to 4 keep the recalculated checksum; round 5 breaks it, and Validate must come
      // after that change.
      if (round == 5) frame.m_Checksum ^= 1;
      frame.Validate();
      Command* command = buffer.Dispatch(&frame, static_cast<unsigned char>(byte(random) % 4));
      EXPECT_TRUE(command->IsValid() == 0 || command->IsValid() == 1);
      EXPECT_GE(command->GetError(), 0);
      EXPECT_LE(command->GetError(), 149);
      // The next Dispatch reuses the same buffer, so anything this command holds has to be
      // released first.
      command->Destroy();
    }
  }
}

}  // namespace
