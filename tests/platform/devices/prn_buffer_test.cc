/*
 * Checks that a print buffer's data area covers the requested size, that a size of zero and a null
 * release are accepted, and that the Board's limit decides which requests are refused.
 */
#include "platform/devices/prn_buffer.h"

#include <string.h>

#include "gtest/gtest.h"
#include "platform/host/host_board.h"

TEST(PrnBufferTest, AllocateGivesWritableDataOfTheRequestedSize) {
  PRN_BUFFER* buf = AllocatePrnBuffer(4096);
  ASSERT_NE(buf, nullptr);
  ASSERT_NE(buf->m_Data, nullptr);
  memset(buf->m_Data, 0x5A, 4096);  // the sanitizer checks the bounds
  buf->m_Length = 4096;
  EXPECT_EQ(ReleasePrnBuffer(buf), 0);
}

TEST(PrnBufferTest, ZeroSizeGivesAValidDataPointer) {
  PRN_BUFFER* buf = AllocatePrnBuffer(0);
  ASSERT_NE(buf, nullptr);
  EXPECT_NE(buf->m_Data, nullptr);
  EXPECT_EQ(ReleasePrnBuffer(buf), 0);
}

TEST(PrnBufferTest, ReleasingNullIsHarmless) {
  EXPECT_EQ(ReleasePrnBuffer(nullptr), 0);
}

TEST(PrnBufferTest, TheBoardsLimitRefusesOnlyLargerRequests) {
  struct Case {
    unsigned limit;
    unsigned size;
    bool given;
  };
  // A limit of 0 means no limit, so 1 << 20 bytes are given. A limit of 100 still allows exactly
  // 100 and refuses 101.
  const Case kCases[] = {
      {0, 1u << 20, true}, {100, 100, true}, {100, 101, false}, {100, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.limit << " " << c.size);
    velqara::ScopedBoard board(&velqara::Board::prn_buffer_limit, c.limit);
    PRN_BUFFER* buf = AllocatePrnBuffer(c.size);
    EXPECT_EQ(c.given, buf != nullptr);
    // Needs no null check for the refused case, because releasing null is accepted.
    ReleasePrnBuffer(buf);
  }
  PRN_BUFFER* buf = AllocatePrnBuffer(101);  // the Board's limit went with it
  EXPECT_NE(buf, nullptr);
  ReleasePrnBuffer(buf);
}
