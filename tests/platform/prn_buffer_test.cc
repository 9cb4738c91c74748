/*
 * Checks allocation and release together at an ordinary size, at size zero and with null; release
 * must return 0 in all three cases.
 */
#include "platform/prn_buffer.h"

#include <string.h>

#include "gtest/gtest.h"

TEST(PrnBufferTest, AllocateGivesWritableDataOfTheRequestedSize) {
  PRN_BUFFER* buf = AllocatePrnBuffer(4096);
  ASSERT_NE(buf, nullptr);
  // Fatal check: the memset below writes through this pointer.
  ASSERT_NE(buf->m_Data, nullptr);
  memset(buf->m_Data, 0x5A, 4096);  // the sanitizer checks the bounds
  buf->m_Length = 4096;
  EXPECT_EQ(ReleasePrnBuffer(buf), 0);
}

TEST(PrnBufferTest, ZeroSizeGivesAValidDataPointer) {
  PRN_BUFFER* buf = AllocatePrnBuffer(0);
  ASSERT_NE(buf, nullptr);
  // EXPECT is enough here, since nothing is written, and the buffer still gets released.
  EXPECT_NE(buf->m_Data, nullptr);
  EXPECT_EQ(ReleasePrnBuffer(buf), 0);
}

TEST(PrnBufferTest, ReleasingNullIsHarmless) {
  EXPECT_EQ(ReleasePrnBuffer(nullptr), 0);
}
