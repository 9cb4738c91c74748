/*
 * Exports a mounted in-memory volume through MF_Extractor and checks the bytes it hands out. An
 * export is an information block followed by one chunk per exported file: a 31-byte name, a
 * big-endian 16-bit size and the data. The normal order of calls is Init, Start with a range of Z
 * numbers, GetData until it answers -1, then Close; some tests step outside that order on purpose.
 * Export collects a whole stream and SplitChunks takes it apart again. The last test adds a
 * trailer, mounts the result as an image and reads the files back.
 */
#include "storage/mf_extractor.h"

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/mffs.h"
#include "platform/devices/mffs_format.h"
#include "platform/host/memory_file_system.h"
#include "platform/mf_image_builder.h"

namespace velqara {
namespace {

const char kFooter[] =
    "<?xml version=\"1.0\"?><InfoArquivo><Assinatura>00</Assinatura>"
    "</InfoArquivo>";

using Chunk = std::pair<std::string, std::string>;  // name, data

// Splits an export stream (after the information block) into its chunks;
// fails the test on a chunk whose size field disagrees with the stream.
std::vector<Chunk> SplitChunks(const std::string& stream) {
  std::vector<Chunk> chunks;
  size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < kMfChunkHeadSize) {
      ADD_FAILURE() << "stream ends inside a chunk head at " << at;
      break;
    }
    // Building from a C string stops at the first padding zero. A name that fills its whole field
    // has no such zero and runs on into the size bytes, so it is cut back to the field width.
    std::string name(stream.c_str() + at);
    if (name.size() > kMfNameWidth) name.resize(kMfNameWidth);
    size_t size = LoadBigEndian16(
        reinterpret_cast<const uint8_t*>(stream.data()) + at + kMfNameWidth);
    at += kMfChunkHeadSize;
    if (stream.size() - at < size) {
      ADD_FAILURE() << "chunk " << name << " is cut short";
      break;
    }
    chunks.emplace_back(name, stream.substr(at, size));
    at += size;
  }
  return chunks;
}

std::vector<std::string> Names(const std::vector<Chunk>& chunks) {
  std::vector<std::string> names;
  for (const Chunk& chunk : chunks) names.push_back(chunk.first);
  return names;
}

// Runs a whole export; returns the information block and the chunks.
std::string Export(int start, int end, int* start_result = nullptr) {
  MF_Extractor extractor;
  EXPECT_EQ(0, extractor.Init());
  int started = extractor.Start(start, end);
  if (start_result != nullptr) *start_result = started;
  std::string image(extractor.GetInfo(), extractor.GetInfoSize());
  // A 16-bit size allows at most 65535 data bytes, so the largest chunk is 33 + 65535 = 65568
  // bytes and fits. With a smaller buffer GetData could answer 0 and end the loop early.
  std::vector<char> buffer(70000);
  int got;
  while ((got = extractor.GetData(buffer.data(),
                                  static_cast<int>(buffer.size()))) > 0) {
    image.append(buffer.data(), static_cast<size_t>(got));
  }
  EXPECT_EQ(-1, got);
  extractor.Close();
  return image;
}

// Fills the volume with files inside and outside the exported folders, then mounts it. The tests
// expect the export to follow the order of the AddFile calls.
class MfExtractorTest : public ::testing::Test {
 protected:
  MfExtractorTest() : use_(&fs_) {}

  void SetUp() override {
    ASSERT_TRUE(use_.installed());
    fs_.AddFile("/flash/cfg/mfaliquotas/0000", "T18,00");
    for (int i = 0; i < 7; ++i) {
      fs_.AddFile("/flash/mfreducoesz/000" + std::to_string(i),
                  "Z number " + std::to_string(i));
    }
    fs_.AddFile("/flash/mfmoedas/0000", "");
    fs_.AddFile("/other/file", "not exported");
    fs_.AddFile("/flash/cfg/mfusuarios/0000", "user");
    ASSERT_EQ(0, mffs_start(MffsConfigFor("volume")));
  }

  std::vector<std::string> ExportedNames(int start, int end) {
    return Names(SplitChunks(Export(start, end).substr(kMfInfoSize)));
  }

  // Declared before use_, which takes its address, so it is built first and destroyed last.
  MemoryFileSystem fs_;
  ScopedMemoryFileSystem use_;
};

TEST_F(MfExtractorTest, RangeSelectsZReductionsOnly) {
  const std::vector<std::string> others = {"/flash/cfg/mfaliquotas/0000",
                                           "/flash/mfmoedas/0000",
                                           "/flash/cfg/mfusuarios/0000"};
  auto with_z = [&](std::vector<int> numbers) {
    std::vector<std::string> names = {others[0]};
    for (int n : numbers) {
      names.push_back("/flash/mfreducoesz/000" + std::to_string(n));
    }
    names.push_back(others[1]);
    names.push_back(others[2]);
    return names;
  };
  struct Case {
    int start, end;
    std::vector<std::string> expected;
  };
  // A start of -1 means from the first number and an end of -1 through the last, so 6..-1 gives
  // only 6. The pair -99, -1 leaves the Z reductions out altogether, while -98..1 selects from 0.
  // The range 7..9 lies beyond the last file: it yields no Z files but is not an error.
  const Case cases[] = {
      {-1, -1, with_z({0, 1, 2, 3, 4, 5, 6})},
      {-99, -1, with_z({})},
      {3, 5, with_z({3, 4, 5})},
      {-98, 1, with_z({0, 1})},
      {6, -1, with_z({6})},
      {4, 4, with_z({4})},
      {7, 9, with_z({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    EXPECT_EQ(c.expected, ExportedNames(c.start, c.end));
  }
}

// Start answers -3 both for a start above the end and for -99 paired with a real end number. A
// refused Start leaves nothing to fetch, so GetData answers -1 at once.
TEST_F(MfExtractorTest, EmptyRangeIsRefused) {
  for (auto range : {std::make_pair(5, 3), std::make_pair(-99, 5)}) {
    MF_Extractor extractor;
    ASSERT_EQ(0, extractor.Init());
    EXPECT_EQ(-3, extractor.Start(range.first, range.second));
    char buffer[100];
    EXPECT_EQ(-1, extractor.GetData(buffer, sizeof(buffer)));
  }
}

TEST_F(MfExtractorTest, ChunkCarriesPaddedNameSizeAndData) {
  MF_Extractor extractor;
  ASSERT_EQ(0, extractor.Init());
  ASSERT_EQ(0, extractor.Start(-99, -1));
  char buffer[100];
  ASSERT_EQ(33 + 6, extractor.GetData(buffer, sizeof(buffer)));
  std::string name = "/flash/cfg/mfaliquotas/0000";
  name.resize(31, '\0');
  // The size bytes 00 06 begin with a zero, so their string needs an explicit length of 2. The
  // compared bytes are 31 + 2 + 6 = 39.
  EXPECT_EQ(name + std::string("\0\x06", 2) + "T18,00", std::string(buffer, 39));
  // The empty file's chunk is a head with size 0.
  ASSERT_EQ(33, extractor.GetData(buffer, sizeof(buffer)));
  EXPECT_STREQ("/flash/mfmoedas/0000", buffer);
  EXPECT_EQ(0, buffer[31]);
  EXPECT_EQ(0, buffer[32]);
}

// GetData answers 0 without moving on when the buffer is too small or null: the first chunk needs
// 39 bytes, 20 are offered, and a later call still gets it. The next chunks take 33 bytes for the
// empty file and 33 + 4 = 37 for the four letters of "user".
TEST_F(MfExtractorTest, SmallBufferKeepsTheChunkCurrent) {
  MF_Extractor extractor;
  ASSERT_EQ(0, extractor.Init());
  ASSERT_EQ(0, extractor.Start(-99, -1));
  char small[20];
  char large[100];
  EXPECT_EQ(0, extractor.GetData(small, sizeof(small)));
  EXPECT_EQ(0, extractor.GetData(nullptr, sizeof(large)));
  ASSERT_EQ(39, extractor.GetData(large, sizeof(large)));
  EXPECT_STREQ("/flash/cfg/mfaliquotas/0000", large);
  EXPECT_EQ(33, extractor.GetData(large, sizeof(large)));
  EXPECT_EQ(37, extractor.GetData(large, sizeof(large)));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(-1, extractor.GetData(large, sizeof(large)));
  }
}

// Start answers -1 before Init and again after Close. GetData tells two idle states apart: 0
// before Init, -1 once Init has run but Start has not. Close may be called twice.
TEST_F(MfExtractorTest, WithoutBufferNothingRuns) {
  MF_Extractor extractor;
  char buffer[100];
  EXPECT_EQ(-1, extractor.Start(-1, -1));
  EXPECT_EQ(0, extractor.GetData(buffer, sizeof(buffer)));
  ASSERT_EQ(0, extractor.Init());
  EXPECT_EQ(-1, extractor.GetData(buffer, sizeof(buffer)));  // not started
  extractor.Close();
  extractor.Close();
  EXPECT_EQ(-1, extractor.Start(-1, -1));
  EXPECT_STREQ("MFEX03", extractor.GetVersion());
}

// The block can be read without Init or Start. Its numbers are big-endian, and the free space,
// four bytes at offset 30, ends the block at byte 34.
TEST_F(MfExtractorTest, InformationBlockDescribesTheVolume) {
  MF_Extractor extractor;
  EXPECT_EQ(34, extractor.GetInfoSize());
  const uint8_t* info = reinterpret_cast<const uint8_t*>(extractor.GetInfo());
  EXPECT_EQ(0, memcmp(info, "MFEX03MF01", 10));
  EXPECT_EQ(0, info[10]);
  EXPECT_EQ(44, LoadBigEndian16(info + 18));
  EXPECT_EQ(11, LoadBigEndian16(info + 20));
  EXPECT_EQ(1u << 20, LoadBigEndian32(info + 26));
  EXPECT_EQ(static_cast<uint32_t>(mffs_freespace("/")),
            LoadBigEndian32(info + 30));
}

TEST_F(MfExtractorTest, UnreadableFileEndsTheExport) {
  // The volume's one open-file slot is taken, so no file can be read.
  ASSERT_EQ(0, mffs_open("/other/file", MFFS_O_READ, 0));
  MF_Extractor extractor;
  ASSERT_EQ(0, extractor.Init());
  ASSERT_EQ(0, extractor.Start(-1, -1));
  char buffer[100];
  EXPECT_EQ(-1, extractor.GetData(buffer, sizeof(buffer)));
  mffs_close(0);
}

TEST_F(MfExtractorTest, LargeFileIsExportedWhole) {
  std::string large;
  for (int i = 0; i < 10000; ++i) large.push_back(static_cast<char>(i * 7));
  // Replaces the content of a file SetUp added, which keeps its place. One mfaliquotas file and Z
  // reductions 0 to 2 come before it, so it is chunk 4 of 1 + 7 + 2 = 10.
  ASSERT_TRUE(fs_.AddFile("/flash/mfreducoesz/0003", large));
  std::string image = Export(-1, -1);
  std::vector<Chunk> chunks = SplitChunks(image.substr(kMfInfoSize));
  ASSERT_EQ(10u, chunks.size());
  EXPECT_EQ("/flash/mfreducoesz/0003", chunks[4].first);
  EXPECT_EQ(large, chunks[4].second);
  // The entries after it are intact.
  EXPECT_EQ(Chunk("/flash/mfreducoesz/0004", "Z number 4"), chunks[5]);
}

// Files written through the file-system calls come back equal from the
// exported image mounted read-only.
TEST(MfExportRoundTripTest, WrittenFilesReadBackFromTheImage) {
  std::vector<Chunk> files;
  for (int i = 0; i < 12; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "/flash/mfreducoesz/%04d", i);
    std::string data;
    for (int j = 0; j < 50 + i * 400; ++j) {
      data.push_back(static_cast<char>((i * 31 + j * 17) & 0xFF));
    }
    files.emplace_back(name, data);
  }
  files.emplace_back("/flash/cfg/mfaliquotas/0000", "aliquota");
  files.emplace_back("/flash/mfmoedas/0000", "");
  files.emplace_back("/flash/cfg/mfusuarios/0000", std::string(6000, 'u'));

  std::string image;
  {
    MemoryFileSystem fs;
    ScopedMemoryFileSystem use(&fs);
    ASSERT_EQ(0, mffs_start(MffsConfigFor("volume")));
    for (const Chunk& file : files) {
      // The volume has one open-file slot, so the descriptor is 0 each time and the file must be
      // closed before the next open.
      int fd = mffs_open(file.first.c_str(),
                         MFFS_O_READ | MFFS_O_WRITE | MFFS_O_CREATE, 0600);
      ASSERT_EQ(0, fd);
      ASSERT_EQ(static_cast<int>(file.second.size()),
                mffs_write(fd, file.second.data(),
                           static_cast<uint32_t>(file.second.size())));
      ASSERT_EQ(0, mffs_close(fd));
    }
    image = Export(-1, -1);
  }
  image += MfTrailer(kFooter);

  TempImageFile file(image);
  MffsMountGuard mount(mffs_start(MffsConfigFor(file.path())));
  ASSERT_TRUE(mount.mounted());
  EXPECT_EQ(static_cast<int>(files.size()), mffs_get_file_count("/flash"));
  for (const Chunk& f : files) {
    SCOPED_TRACE(f.first);
    struct mffs_stat st;
    ASSERT_EQ(0, mffs_stat(f.first.c_str(), &st));
    ASSERT_EQ(f.second.size(), st.st_size);
    std::string data(st.st_size, '\0');
    ASSERT_EQ(0, mffs_open(f.first.c_str(), MFFS_O_READ, 0600));
    EXPECT_EQ(static_cast<int>(st.st_size),
              mffs_read(0, &data[0], st.st_size));
    mffs_close(0);
    EXPECT_EQ(f.second, data);
  }
  char last[64];
  // The answer is the length of the path: 7 + 11 + 5 = 23 characters for /flash/, mfreducoesz and
  // /0011.
  EXPECT_EQ(23, mffs_get_last_file("/flash/mfreducoesz", last, sizeof(last)));
  EXPECT_STREQ("/flash/mfreducoesz/0011", last);
}

}  // namespace
}  // namespace velqara
