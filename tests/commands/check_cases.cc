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

ScopedMode::ScopedMode(EFiscalMode mode, uint32_t causes) : saved_(ModeManagerRecord()) {
  ModeManagerRecord().m_Mode = mode;
  ModeManagerRecord().m_Causes = causes;
}

ScopedMode::~ScopedMode() { ModeManagerRecord() = saved_; }

}  // namespace velqara_test
