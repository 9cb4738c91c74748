#include "command_records/command_record.h"

#include <gtest/gtest.h>
#include <string.h>

#include "journal/journal_payload_format.h"
#include "replay/journal_fixture.h"

namespace {

using velqara_test::Bytes;
using velqara_test::CommandFrame;
using velqara_test::CommandPayload;

// A plain command record around a payload.
velqara::JournalRecord CommandRecord(uint8_t type, const Bytes& payload) {
  velqara::JournalRecord record = {};
  record.type = type;
  record.body = payload.data();
  record.body_length = static_cast<uint32_t>(payload.size());
  return record;
}

// The control bytes alone answer what the whole decoding puts in the frame,
// and refuse what it refuses.
TEST(CommandRecordTest, ControlBytesAgreeWithTheWholeDecoding) {
  const Bytes plain = CommandPayload(CommandFrame(81, "T|1800|"));
  const Bytes extended = CommandPayload(CommandFrame(300, "x|"));
  const Bytes cut(plain.begin(), plain.end() - 2);
  const Bytes head_only(plain.begin(), plain.begin() + 3);
  struct Case {
    uint8_t type;
    const Bytes* payload;
    bool taken;
  };
  const Case cases[] = {
      {TIMELESS_CMD, &plain, true},
      {BOTH_TIMES_CMD_ZLIB, &extended, true},
      {BOTH_TIMES_CMD, &cut, false},
      {BOTH_TIMES_CMD, &head_only, false},
      // A compact item names its command only once rebuilt; a snapshot
      // carries none.
      {LOG_ITEM_COMPACTED_2, &plain, false},
      {LOG_ITEM, &plain, false},
      {FISCAL_DATA, &plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const velqara::JournalRecord record = CommandRecord(c.type, *c.payload);
    uint8_t ctrl[host_frame::kControlBytes] = {};
    EXPECT_EQ(c.taken, velqara::CommandRecordControlBytes(record, ctrl));
    if (!c.taken) continue;
    CommandDataFisco frame;
    uint8_t version = 0;
    ASSERT_EQ(velqara::kCommandDecoded,
              velqara::DecodeCommandRecord(record, nullptr, 0, &frame,
                                           &version));
    EXPECT_EQ(0, memcmp(ctrl, frame.m_CtrlBuffer, host_frame::kControlBytes));
  }
}

}  // namespace
