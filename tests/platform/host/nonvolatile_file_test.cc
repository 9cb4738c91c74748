#include "platform/host/nonvolatile_file.h"

#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/command_manager.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "gtest/gtest.h"
#include "platform/os/nonvolatile_section.h"
#include "platform/services/nvram_config.h"
#include "replay/temp_dir.h"

namespace {

constexpr uint32_t kPlainAtLoad = 0x11111111u;
constexpr uint32_t kCommandAtLoad = 0x22222222u;
VELQARA_NONVOLATILE uint32_t plain_word = kPlainAtLoad;
VELQARA_NONVOLATILE uint32_t command_word = kCommandAtLoad;
VELQARA_NONVOLATILE_COMMAND_AREA(command_word);

// Runs `body` in a forked child, whose mapping never touches this process;
// the child's exit code (or -1 when it did not exit).
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Maps `path`; exit code 10 + the image kind, then the words checked.
int MapAndReport(const std::string& path) {
  std::string error;
  return 10 + static_cast<int>(velqara::MapNonVolatileFile(path, &error));
}

// A new file whose process left 42 in the plain word and 43 in the command
// word, and ended by _exit: nothing is written back by hand.
int CreateWithWords(const std::string& path) {
  return InChild([&] {
    int image = MapAndReport(path);
    plain_word = 42;
    command_word = 43;
    return image;
  });
}

bool IsCommandArea(const void* object) {
  const uint8_t* p = static_cast<const uint8_t*>(object);
  for (auto* a = velqara::NonVolatileCommandAreasBegin(); a != velqara::NonVolatileCommandAreasEnd();
       ++a) {
    const uint8_t* begin = static_cast<const uint8_t*>(a->begin);
    if (a->size != 0 && p >= begin && p < begin + a->size) return true;
  }
  return false;
}

bool InSection(const void* object) {
  const uint8_t* p = static_cast<const uint8_t*>(object);
  return p >= velqara::NonVolatileBegin() && p < velqara::NonVolatileEnd();
}

uint32_t WordInFile(const std::string& path, const void* object) {
  int fd = open(path.c_str(), O_RDONLY);
  uint32_t word = 0;
  off_t offset = velqara::kNonVolatileHeaderSize +
                 (static_cast<const uint8_t*>(object) - velqara::NonVolatileBegin());
  if (fd < 0 || pread(fd, &word, sizeof(word), offset) != sizeof(word)) word = 0;
  if (fd >= 0) close(fd);
  return word;
}

// Changes the byte at `offset` of the file.
bool FlipByte(const std::string& path, size_t offset) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  uint8_t byte = 0;
  const bool flipped = pread(fd, &byte, 1, static_cast<off_t>(offset)) == 1 &&
                       (byte ^= 0x5A, pwrite(fd, &byte, 1, static_cast<off_t>(offset)) == 1);
  close(fd);
  return flipped;
}

enum Image { kFailed = 10, kCreated, kKept, kCleared, kOtherSectionDropped };

TEST(NonVolatileSectionTest, LinkedOnWholePagesWithTheQueuesAsCommandAreas) {
  ASSERT_TRUE(velqara::NonVolatilePageAligned(static_cast<size_t>(sysconf(_SC_PAGESIZE))));
  const void* commands[] = {&cmdPafManager, &cmdFiscoManager, PafInternalCommandsBkp,
                            FiscoReplyCommands, Commands_CS, PowerCounter, &command_word};
  for (const void* p : commands) EXPECT_TRUE(InSection(p) && IsCommandArea(p));
  const void* plain[] = {&g_FiscalDataModel, &g_FiscalDataModelCopy, g_FD_HashDigest,
                         &nvramConfig, l_HashDigest, &nvram_MIL_CMD_List, &plain_word};
  for (const void* p : plain) EXPECT_TRUE(InSection(p) && !IsCommandArea(p));
}

TEST(NonVolatileFileTest, WritesReachTheFileAndTheNextProcessKeepsThem) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("nvram.bin");
  ASSERT_EQ(kCreated, CreateWithWords(path));
  EXPECT_EQ(kPlainAtLoad, plain_word) << "this process never mapped the file";
  EXPECT_EQ(42u, WordInFile(path, &plain_word));

  EXPECT_EQ(kKept, InChild([&] {
              int image = MapAndReport(path);
              return plain_word == 42 && command_word == 43 ? image : 1;
            }));
}

TEST(NonVolatileFileTest, AnotherBuildKeepsPlainDataAndClearsCommandAreas) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("nvram.bin");
  ASSERT_EQ(kCreated, CreateWithWords(path));
  // The same file as another build (or another load address) left it.
  for (auto field : {offsetof(velqara::NonVolatileFileHeader, marker_address),
                     offsetof(velqara::NonVolatileFileHeader, build_id)}) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(FlipByte(path, field));
    EXPECT_EQ(kCleared, InChild([&] {
                int image = MapAndReport(path);
                bool ok = plain_word == 42 && command_word == kCommandAtLoad;
                command_word = 43;
                return ok ? image : 1;
              }));
    EXPECT_EQ(kKept, InChild([&] { return MapAndReport(path); })) << "the header is this build's";
  }
}

// Whole bytes of the file at `path` ("" when it cannot be read).
std::string FileBytes(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  char chunk[65536];
  for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof(chunk))) > 0;) bytes.append(chunk, n);
  if (fd >= 0) close(fd);
  return bytes;
}

// Writes a file of `size` bytes, each 0x7F, with `magic` at its start and
// `section_size` in its header's field (when magic is given).
void WriteJunk(const std::string& path, size_t size, const char* magic, uint64_t section_size) {
  std::string junk(size, '\x7F');
  if (magic != nullptr && size >= sizeof(velqara::NonVolatileFileHeader)) {
    memcpy(&junk[0], magic, 8);
    memcpy(&junk[offsetof(velqara::NonVolatileFileHeader, section_size)], &section_size,
           sizeof(section_size));
  }
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(size), write(fd, junk.data(), size));
  close(fd);
}

// A file of another size than this section's image is another build's
// memory only when its whole header names the section it holds whole:
// that is dropped, made afresh and told. A memory cut short (a file cut
// by a host, a disk that filled) or grown, or a file without a memory's
// header, is damaged: refused with the reason, the file left as it is.
TEST(NonVolatileFileTest, AMemoryOfAnotherSizeIsMadeAfreshOnlyWhenItsHeaderNamesIt) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const size_t section =
      static_cast<size_t>(velqara::NonVolatileEnd() - velqara::NonVolatileBegin());
  const size_t full = velqara::kNonVolatileHeaderSize + section;
  const size_t header = velqara::kNonVolatileHeaderSize;
  struct Case {
    const char* what;
    size_t size;
    const char* magic;
    uint64_t section_size;  // the header's
    int image;
    const char* reason;  // the refusal's words after "PATH: damaged: "
  } cases[] = {
      {"empty", 0, nullptr, 0, kFailed, "0 bytes without the header"},
      {"shorter than a header", 100, "VQNVRAM1", section, kFailed, "100 bytes without the header"},
      {"this memory cut by a page", full - 4096, "VQNVRAM1", section, kFailed, "bytes, where"},
      {"this memory cut to a million bytes", 1000000, "VQNVRAM1", section, kFailed,
       "1000000 bytes, where the memory its header names takes"},
      {"this memory grown", full + 4096, "VQNVRAM1", section, kFailed, "bytes, where"},
      {"another memory cut", header + 8192, "VQNVRAM1", 3 * 4096, kFailed, "bytes, where"},
      {"no memory's header", header + 8192, "VQNVRAMX", 8192, kFailed, "without the header"},
      {"another build's whole memory", header + 8192, "VQNVRAM1", 8192, kOtherSectionDropped,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("nvram.bin");
    WriteJunk(path, c.size, c.magic, c.section_size);
    const std::string before = FileBytes(path);
    std::string error;
    const int image = InChild([&] {
      const int got = 10 + static_cast<int>(velqara::MapNonVolatileFile(path, &error));
      if (got == kFailed) {
        const std::string start = path + ": damaged: ";
        const bool told = error.compare(0, start.size(), start) == 0 &&
                          error.find(c.reason) != std::string::npos &&
                          error.find("; refused") != std::string::npos;
        return told ? got : 1;
      }
      // Made afresh: the section as loaded, nothing of the dropped file.
      return plain_word == kPlainAtLoad && command_word == kCommandAtLoad ? got : 2;
    });
    EXPECT_EQ(c.image, image);
    if (c.image == kFailed) {
      EXPECT_EQ(before, FileBytes(path)) << "left as it is";
    } else {
      EXPECT_EQ(full, FileBytes(path).size());
      EXPECT_EQ(kKept, InChild([&] { return MapAndReport(path); }));
    }
    EXPECT_EQ(std::vector<std::string>{"nvram.bin"}, dir.Entries()) << "nothing beside it";
    ASSERT_EQ(0, unlink(path.c_str()));
  }

  const std::string link = dir.File("link.bin");
  ASSERT_EQ(kCreated, InChild([&] { return MapAndReport(dir.File("nvram.bin")); }));
  ASSERT_EQ(0, symlink(dir.File("nvram.bin").c_str(), link.c_str()));
  EXPECT_EQ(kFailed, InChild([&] { return MapAndReport(link); }));
  unlink(link.c_str());
}

// A file of this section's size whose header is not this memory's (its mark
// or its section size damaged) held a printer's memory, which is unknown
// now: it is refused with the reason and left as it is, never made afresh.
TEST(NonVolatileFileTest, AFileOfTheRightSizeWithADamagedHeaderIsRefused) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("nvram.bin");
  for (auto field : {offsetof(velqara::NonVolatileFileHeader, magic),
                     offsetof(velqara::NonVolatileFileHeader, section_size)}) {
    SCOPED_TRACE(field);
    ASSERT_EQ(kCreated, CreateWithWords(path));
    ASSERT_TRUE(FlipByte(path, field));
    std::string error;
    EXPECT_EQ(kFailed, InChild([&] {
                return 10 + static_cast<int>(velqara::MapNonVolatileFile(path, &error)) +
                       (error.find(path + ": damaged: its header is not that of this "
                                          "printer's non-volatile memory; refused") == 0
                            ? 0
                            : 100);
              }));
    EXPECT_EQ(42u, WordInFile(path, &plain_word)) << "left as it is";
    ASSERT_EQ(0, unlink(path.c_str()));
  }
}

}  // namespace
