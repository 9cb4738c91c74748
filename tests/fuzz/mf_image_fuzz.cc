// The fiscal-memory image: the mount and every volume call, then the
// register reads of the report database's loaders and of the analytic
// reading. Input: the image file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/devices/mffs.h"
#include "platform/mf_image_builder.h"
#include "replay/mf_loaders.h"
#include "replay/report_database.h"
#include "velqara.h"

namespace {

// Mounts the input as a volume, walks its files and folders, and then gives the same file to the
// report loaders and the text reading. Check turns a broken expectation into an abort, which the
// fuzzer reports as a crash, and unlike assert it stays active in every build. The volume is
// stopped before the loaders get the path, and they run even when the mount is refused.
void Check(bool ok) {
  if (!ok) abort();
}

void ExerciseVolume() {
  static std::vector<char> buffer(0x10000);
  int handle = -1;
  int visited = 0;
  if (mffs_findfirst(&handle, "*") == 0) {
    // A continue jumps to the loop's condition, so a file that cannot be opened still moves the
    // search on. The count ends the walk after 20000 rounds even if a damaged image makes the
    // search circle.
    do {
      mffs_find_t find;
      if (mffs_findget(&handle, &find) != 0) continue;
      Check(strlen(find.name) < sizeof(find.name));
      struct mffs_stat st;
      mffs_stat(find.name, &st);
      int fd = mffs_open(find.name, MFFS_O_READ, 0);
      if (fd < 0) continue;
      int total = 0;
      int got;
      // Small reads of 97 bytes take a longer file in many steps. More than 65535 bytes in all
      // aborts, which also catches a read that never ends.
      while ((got = mffs_read(fd, buffer.data(), 97)) > 0) {
        total += got;
        Check(total <= 0xFFFF);
      }
      mffs_lseek(fd, -10, 2);
      mffs_read(fd, buffer.data(), static_cast<uint32_t>(buffer.size()));
      mffs_close(fd);
    } while (mffs_findnext(&handle, "*") >= 0 && ++visited < 20000);
  }
  for (const char* path : {"/", "/flash", "/flash/mfreducoesz", "/flash/cfg"}) {
    if (mffs_DIR* dir = mffs_opendir(path)) {
      while (mffs_dirent* entry = mffs_readdir(dir)) {
        Check(strlen(entry->d_name) < sizeof(entry->d_name));
      }
      mffs_closedir(dir);
    }
    char last[32];
    mffs_get_last_file(path, last, sizeof(last));
    mffs_get_file_count(path);
  }
  MFFS_INFO info;
  mffs_get_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velqara_fuzz::WritePrivateFile(data, size);
  const std::string& path = velqara_fuzz::PrivateFile();
  if (mffs_start(velqara::MffsConfigFor(path)) == 0) {
    ExerciseVolume();
    Check(mffs_stop() == 0);
  }
  ReportDatabase database;
  if (!database.Create(":memory:")) abort();
  LogMFDataToDB(path.c_str(), database.db());
  LogRZFromMFToDB(path.c_str(), database.db());
  database.Close();
  static const std::string report = velqara_fuzz::PrivatePath("reading.txt");
  VelqGeraTxtMFPorCRZ(path.c_str(), report.c_str(), 1, 9999, 1);
  velqara_fuzz::ClearPrivateOutputs();
  return 0;
}
