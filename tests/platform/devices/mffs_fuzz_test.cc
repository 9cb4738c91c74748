// Mutated images: the mount either refuses them or gives a volume whose
// every call stays within what it loaded. Run under the sanitizers this
// shows that no image makes the reader overrun or crash.
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/mffs.h"
#include "platform/mf_image_builder.h"

namespace velqara {
namespace {

std::string ValidImage(const std::string& version) {
  MfImageBuilder image(version);
  image.AddFile("/flash/cfg/mfaliquotas/0000", "rate")
      .AddFile("/flash/mfmoedas/0000", "");
  for (int i = 0; i < 6; ++i) {
    image.AddFile("/flash/mfreducoesz/000" + std::to_string(i),
                  std::string(static_cast<size_t>(10 + i * 13), 'z'));
  }
  image.AddFile("/flash/cfg/mfusuarios/0000", std::string(40, 'u'));
  return image.AddTrailer("<?xml version=\"1.0\"?><Info/>").bytes();
}

std::string Mutate(const std::string& valid, std::mt19937* rng) {
  std::string image = valid;
  auto pick = [rng](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(*rng);
  };
  int mutations = 1 + static_cast<int>(pick(4));
  for (int m = 0; m < mutations && !image.empty(); ++m) {
    switch (pick(6)) {
      case 0:  // flip a byte
        image[pick(image.size())] ^= static_cast<char>(1 + pick(255));
        break;
      case 1:  // cut the file short
        image.resize(pick(image.size() + 1));
        break;
      case 2: {  // a random byte where names and sizes lie
        size_t at = pick(std::min<size_t>(image.size(), 200));
        image[at] = static_cast<char>(pick(256));
        break;
      }
      case 3:  // insert a few bytes
        image.insert(pick(image.size() + 1), pick(8) + 1,
                     static_cast<char>(pick(256)));
        break;
      case 4:  // delete a few bytes
        image.erase(pick(image.size()), pick(8) + 1);
        break;
      case 5:  // the version's name-width byte or the chip type
        if (image.size() > 10) image[pick(2) == 0 ? 5 : 10] =
            static_cast<char>(pick(256));
        break;
    }
  }
  return image;
}

// Drives every call over the mounted volume and checks it stays consistent.
void ExerciseVolume(std::mt19937* rng, std::vector<char>* read_buffer) {
  std::vector<char>& buffer = *read_buffer;
  int handle = -1;
  int visited = 0;
  if (mffs_findfirst(&handle, "*") == 0) {
    do {
      ++visited;
      mffs_find_t find;
      if (mffs_findget(&handle, &find) != 0) continue;
      ASSERT_LT(strlen(find.name), sizeof(find.name));
      struct mffs_stat st;
      if (mffs_stat(find.name, &st) == 0) {
        EXPECT_LE(st.st_size, 0xFFFFu);
      }
      int fd = mffs_open(find.name, MFFS_O_READ, 0);
      if (fd < 0) continue;
      int total = 0;
      int got;
      while ((got = mffs_read(fd, buffer.data(), 1 + (*rng)() % 50)) > 0) {
        total += got;
      }
      EXPECT_EQ(0, got);
      EXPECT_LE(total, 0xFFFF);
      int32_t offset = static_cast<int32_t>((*rng)() % 200) - 100;
      int position = mffs_lseek(fd, offset, static_cast<int>((*rng)() % 3));
      if (position >= 0) {
        EXPECT_LE(mffs_read(fd, buffer.data(),
                            static_cast<uint32_t>(buffer.size())),
                  total - position);
      }
      EXPECT_EQ(0, mffs_close(fd));
    } while (mffs_findnext(&handle, "*") >= 0 && visited < 20000);
  }
  for (const char* path : {"/", "/flash", "/flash/mfreducoesz", "/flash/cfg"}) {
    mffs_DIR* dir = mffs_opendir(path);
    ASSERT_NE(nullptr, dir);
    while (mffs_dirent* entry = mffs_readdir(dir)) {
      ASSERT_LT(strlen(entry->d_name), sizeof(entry->d_name));
    }
    mffs_closedir(dir);
    char last[32];
    int length = mffs_get_last_file(path, last, sizeof(last));
    if (length >= 0) {
      EXPECT_EQ(static_cast<size_t>(length), strlen(last));
    }
    EXPECT_GE(mffs_get_file_count(path), 0);
  }
  MFFS_INFO info;
  EXPECT_EQ(0, mffs_get_info(&info));
}

TEST(MffsFuzzTest, MutatedImagesNeverBreakTheReader) {
  std::mt19937 rng(20240611);
  const std::string valid[] = {ValidImage("MFEX03"), ValidImage("MFEX02")};
  TempImageFile file("");
  int mounted = 0;
  std::vector<char> buffer(0x10000);
  for (int i = 0; i < 3000; ++i) {
    std::string image = Mutate(valid[i % 2], &rng);
    file.Rewrite(image);
    uint32_t table = i % 10 == 0 ? 1 + rng() % 8 : 10240;
    int result = mffs_start(MffsConfigFor(file.path(), table));
    ASSERT_TRUE(result == 0 || result == -5) << "image " << i << ": " << result;
    if (result != 0) continue;
    ++mounted;
    ExerciseVolume(&rng, &buffer);
    ASSERT_EQ(0, mffs_stop());
    if (HasFatalFailure()) return;
  }
  // The mutations leave many images mountable, so the reads were exercised.
  EXPECT_GT(mounted, 1000);
}

}  // namespace
}  // namespace velqara
