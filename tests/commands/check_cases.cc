/*
 * Runs tables of command frames and compares each command's valid flag and error with the row.
 * Replay cases stop at the dispatched command, while live cases turn it into a normal execution
 * and check it again under a chosen mode. Every row gets a new ReplayBuffer, which must outlive
 * the command built in it.
 */
#include "commands/check_cases.h"

#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "gtest/gtest.h"

namespace velqara_test {

void RunReplayCases(const CheckCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const CheckCase& c = cases[i];
    ReplayBuffer buffer;
    CommandDataFisco frame = BuildFrame(c.code, c.params);
    Command* command = buffer.Dispatch(&frame, c.version);
    EXPECT_EQ(c.code, command->GetCmdType()) << c.name;
    EXPECT_EQ(c.valid, command->IsValid()) << c.name;
    EXPECT_EQ(c.error, command->GetError()) << c.name;
    if (c.probe) {
      EXPECT_EQ(c.value, c.probe(command)) << c.name;
    }
  }
}

Command* CheckLive(ReplayBuffer* buffer, int32_t code, unsigned char version,
                   const std::string& params) {
  CommandDataFisco frame = BuildFrame(code, params);
  Command* command = buffer->Dispatch(&frame, version);
  // Type and version are set before InitCheck so that the second check sees a live command.
  command->SetInstanceType(IT_EXEC_NORMAL);
  command->SetCmdVersion(version);
  command->InitCheck(&frame);
  return command;
}

void RunLiveCases(const LiveCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const LiveCase& c = cases[i];
    // The mode must be in place before the command is built and checked.
    ScopedMode mode(c.mode);
    ReplayBuffer buffer;
    Command* command = CheckLive(&buffer, c.code, c.version, c.params);
    EXPECT_EQ(c.valid, command->IsValid()) << c.code << " in " << c.mode;
    EXPECT_EQ(c.error, command->GetError()) << c.code << " in " << c.mode;
  }
}

// The whole record is copied before the body overwrites two of its fields.
ScopedMode::ScopedMode(EFiscalMode mode, uint32_t causes) : saved_(ModeManagerRecord()) {
  ModeManagerRecord().m_Mode = mode;
  ModeManagerRecord().m_Causes = causes;
}

ScopedMode::~ScopedMode() { ModeManagerRecord() = saved_; }

}  // namespace velqara_test
