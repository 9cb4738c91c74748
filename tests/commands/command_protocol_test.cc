/*
 * Checks the command frame's checksum, the defaults of a new command, the dispatch of codes
 * without a class, and the plain setters. Frames come from MakeFrame, and a test calls
 * RecalculateChecksum before Validate, because Validate compares the stored sum with the bytes.
 * Dispatch then writes its result into a slot that must already hold a constructed command.
 */
#include "commands/command_protocol.h"

#include <string.h>

#include <string>
#include <vector>

#include "commands/frame_builder.h"
#include "gtest/gtest.h"

namespace {

// A frame as the journal stores it, holding `code` as its command code.
CommandDataFisco MakeFrame(uint8_t sequence, int code, const std::string& params) {
  // Whatever BuildFrame stores, m_Cmd ends up holding the plain value, even -2 or 301, which the
  // dispatch test reads back.
  CommandDataFisco frame = velqara_test::BuildFrame(code, params, sequence);
  frame.m_Cmd = static_cast<EEscCmd>(code);
  return frame;
}

TEST(CommandProtocolTest, ChecksumIsTheEightBitSumOfControlAndParameters) {
  CommandDataFisco frame = MakeFrame(0x10, 2, "1|COCA|");
  // The 7 is the length of "1|COCA|". The controls add up to 25 and the characters to 575, so 600
  // is cut to 600 - 512 = 88.
  unsigned sum = 0x10 + 2 + 0 + 7 + 0;
  for (char c : std::string("1|COCA|")) sum += static_cast<unsigned char>(c);
  frame.RecalculateChecksum();
  EXPECT_EQ(static_cast<uint8_t>(sum), frame.m_Checksum);
  frame.Validate();
  EXPECT_EQ(1, frame.m_CmdIsOK);

  frame.m_CmdBuffer[0] ^= 0x01;
  frame.Validate();
  EXPECT_EQ(0, frame.m_CmdIsOK);

  // The SOH byte is not summed.
  frame = MakeFrame(0x10, 2, "1|COCA|");
  frame.RecalculateChecksum();
  frame.m_CtrlBuffer[0] = 0x7E;
  frame.Validate();
  EXPECT_EQ(1, frame.m_CmdIsOK);
}

TEST(CommandProtocolTest, OverlongLengthSumsOnlyTheParameterArea) {
  CommandDataFisco frame = MakeFrame(1, 5, std::string(1024, 'A'));
  frame.RecalculateChecksum();
  uint8_t full = frame.m_Checksum;
  // The parameters fill 1024 bytes, so a sum that trusted this length would read far past the
  // frame.
  frame.m_CmdLength = 0xFFFFFFFFu;
  frame.RecalculateChecksum();
  EXPECT_EQ(full, frame.m_Checksum);
}

TEST(CommandProtocolTest, NewCommandCarriesTheBaseDefaults) {
  CmdUnknown command;
  EXPECT_EQ(1, command.GetCmdVersion());
  EXPECT_EQ(0, command.IsValid());
  EXPECT_EQ(ERR_UNKNOWN, command.GetError());
  EXPECT_EQ(CMD_UNKNOWN, command.GetCmdType());
  EXPECT_EQ(-1, command.GetSequenceCmd());
  EXPECT_EQ(nullptr, command.GetFDController());
  EXPECT_EQ(IT_EXEC_NORMAL, command.GetInstanceType());
  EXPECT_EQ(0, command.IsSignedDoc());
  EXPECT_EQ(0u, command.GetExecStart().s);
  EXPECT_EQ(0u, command.GetExecEnd().s);
}

TEST(CommandProtocolTest, DispatchFillsTheSlotWithAnInvalidUnknownCommand) {
  // The buffer holds a command before its version is written, as the
  // journal reader's buffer does.
  std::vector<unsigned char> storage(kCommandSlotSize, 0xCC);
  Command* slot = CmdUnknown().CopyInto(storage.data());
  // Codes without a command class.
  for (int code : {-2, 153, 275, 288, 301}) {
    // The version is set before each dispatch because Dispatch must keep it; a reset to the
    // defaults would give 1.
    slot->SetCmdVersion(3);
    CommandDataFisco frame = MakeFrame(0x42, code, "x|");
    frame.RecalculateChecksum();
    // With a valid checksum, the refusal can only come from the code.
    frame.Validate();
    Dispatch(&frame, slot);
    EXPECT_EQ(0, slot->IsValid()) << code;
    EXPECT_EQ(ERR_INVALID_COMMAND, slot->GetError());
    EXPECT_EQ(code, slot->GetCmdType());
    EXPECT_EQ(0x42, slot->GetSequenceCmd());
    EXPECT_EQ(3, slot->GetCmdVersion());
    EXPECT_EQ(IT_REIMPRESSAO, slot->GetInstanceType());
  }
  // A null frame or a null slot must simply return; the test passes by not crashing.
  Dispatch(nullptr, slot);
  CommandDataFisco frame;
  Dispatch(&frame, nullptr);
}

TEST(CommandProtocolTest, ErrorCommandIsValidAndKeepsAtMost1024Characters) {
  CmdErroRecuperandoDadosMFD error(CMD_ERRO_RECUPERANDO_FISCALDATA_MFD);
  // Unlike CmdUnknown, this class is valid from construction, without InitCheck.
  EXPECT_EQ(1, error.IsValid());
  EXPECT_EQ(CMD_ERRO_RECUPERANDO_FISCALDATA_MFD, error.GetCmdType());
  EXPECT_STREQ("", error.GetMsgErro());

  error.SetMsgErro(std::string(2000, 'm').c_str());
  EXPECT_EQ(1024u, strlen(error.GetMsgErro()));
  error.SetMsgErro("Erro na leitura");
  EXPECT_STREQ("Erro na leitura", error.GetMsgErro());

  // Copied whole into a slot it is the same command.
  std::vector<unsigned char> storage(kCommandSlotSize, 0);
  const auto* copy = static_cast<CmdErroRecuperandoDadosMFD*>(error.CopyInto(storage.data()));
  EXPECT_STREQ("Erro na leitura", copy->GetMsgErro());
  EXPECT_EQ(1, copy->IsValid());
}

TEST(CommandProtocolTest, SignatureAndTimesAreStored) {
  CmdUnknown command;
  char signature[32];
  // The first byte is zero, so a copy that stopped at a terminator would lose the signature.
  for (int i = 0; i < 32; ++i) signature[i] = static_cast<char>(i);
  command.SetSignatureDoc(signature);
  EXPECT_EQ(1, command.IsSignedDoc());
  EXPECT_EQ(0, memcmp(signature, command.GetSignatureDoc(), 32));

  RtcAbsoluteTime start;
  start = 1700000000ul;
  command.SetExecStart(start);
  command.SetExecEnd(start);
  EXPECT_EQ(1700000000u, command.GetExecStart().s);
  EXPECT_EQ(1700000000u, command.GetExecEnd().s);

  // This is no real controller: the pointer is only stored and compared, and the setter returns
  // the command itself.
  FiscalDataController* controller = reinterpret_cast<FiscalDataController*>(&command);
  EXPECT_EQ(&command, command.SetFDController(controller));
  EXPECT_EQ(controller, command.GetFDController());
  CheckPowerFail("Write");
}

}  // namespace
