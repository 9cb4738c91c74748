// Journal containers past 2 GiB: file offsets are 64-bit on every build, so
// a 32-bit host reads what a 64-bit host reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "journal/mfd_file.h"
#include "storage/journal_builder.h"

namespace {

using velqara_test::Bytes;
using velqara_test::ScopedTempFile;

// A sub-file head: stored size + 1 (big-endian), then the type.
Bytes SubFileHead(uint32_t stored_size, uint8_t type) {
  const uint32_t s = stored_size + 1;
  return Bytes{static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16),
               static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s), type};
}

bool WriteAt(const char* path, const Bytes& bytes, int64_t offset) {
  const int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
  return close(fd) == 0 && n == static_cast<ssize_t>(bytes.size());
}

TEST(LargeJournalContainer, SubFileBeyondTwoGibibytesIsReached) {
  // First sub-file: 2 GiB + 16 stored bytes, a hole in the file; the second
  // one starts past 2^31 and holds five bytes.
  const uint32_t first_size = 0x80000010u;
  const int64_t second_start = 5 + static_cast<int64_t>(first_size);
  ScopedTempFile file(SubFileHead(first_size, REZ_FILE));
  Bytes second = SubFileHead(5, REC_FILE);
  for (char c : {'H', 'E', 'L', 'L', 'O'}) second.push_back(static_cast<uint8_t>(c));
  ASSERT_TRUE(WriteAt(file.path(), second, second_start));

  MfdFile reader;
  reader.SetFileName(file.path(), VQ7100RXSZ_II);
  ASSERT_EQ(1, reader.Open());
  EXPECT_EQ(first_size, reader.GetCurSubFileSize());
  EXPECT_EQ(REC_FILE, reader.GetNextSubFileType());
  ASSERT_EQ(1, reader.GoToNextSubFile());
  EXPECT_EQ(static_cast<uint32_t>(second_start), reader.GetCurSubFileStartPos());
  unsigned char got[5] = {0};
  ASSERT_EQ(5, reader.ReadMFDFile(got, 5));
  EXPECT_EQ(0, memcmp(got, "HELLO", 5));
  EXPECT_EQ(1, reader.IsMFDFileEnd());
}

}  // namespace
