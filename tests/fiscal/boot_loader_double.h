// What the upload tests need to judge the candidate area of the serial
// flash as the boot loader would, and to cut the power in the middle of an
// upload.
//
//   velqara::FileFlash flash("AT45DB642D", 1056, 8192);
//   ... an upload ...
//   EXPECT_EQ("the second image", Started(flash, first, second));
//
//   FlashPowerCut cut(5);   // the 6th erase or write and all after it are lost
//   ... an upload ...
//   cut.Restore();          // the flash works again, as after a restart
#ifndef VELQARA_TESTS_FISCAL_BOOT_LOADER_DOUBLE_H_
#define VELQARA_TESTS_FISCAL_BOOT_LOADER_DOUBLE_H_

#include <stdint.h>

#include <string>

#include "platform/devices/hardware.h"
#include "platform/host/file_flash.h"

namespace velqara_test {

// The boot loader's decision: the first `size` bytes of the candidate area
// when the first word of its flags page is the complete marker, else ""
// (it starts nothing new).
std::string ImageTheBootLoaderStarts(velqara::FileFlash& flash, uint32_t size);

// `image` as a completed upload leaves it: the marker in the first word of
// its flags page.
std::string MarkedImage(std::string image);

// The same decision named for a test's sequence of two images: "nothing",
// "the first image", "the second image" (each whole, as MarkedImage) or
// "another image".
std::string Started(velqara::FileFlash& flash, const std::string& first,
                    const std::string& second);

// A power cut for the serial flash installed at construction: the first
// `surviving` erases and writes reach the chip, every later one is lost
// (answers -5, the chip unchanged), as if the power went at that instant;
// reads keep working. Counts the erases and writes asked for. Restores the
// flash's own calls at Restore() or destruction (before the flash goes).
// One at a time; not thread-safe.
class FlashPowerCut {
 public:
  static constexpr int kNever = -1;
  explicit FlashPowerCut(int surviving = kNever);
  ~FlashPowerCut() { Restore(); }
  FlashPowerCut(const FlashPowerCut&) = delete;
  FlashPowerCut& operator=(const FlashPowerCut&) = delete;

  void Restore();
  // Erases and writes asked for, lost ones included.
  int changes() const;
  bool cut() const;

 private:
  const SERIAL_FLASH_OPS* flash_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCAL_BOOT_LOADER_DOUBLE_H_
