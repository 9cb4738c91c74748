// Builds fiscal-memory download images byte by byte, for tests of the image
// reader: any exporter version, raw entries (valid or not), the trailer and
// a footer; and writes them to temporary host files.
#ifndef VELQARA_BUILDERS_PLATFORM_MF_IMAGE_BUILDER_H_
#define VELQARA_BUILDERS_PLATFORM_MF_IMAGE_BUILDER_H_

#include <stdint.h>

#include <string>

#include "platform/devices/mffs.h"

namespace velqara {

class MfImageBuilder {
 public:
  // Starts an image with the given exporter version (6 characters).
  explicit MfImageBuilder(const std::string& version = "MFEX03");

  MfImageBuilder& SetChipType(uint8_t type);
  MfImageBuilder& SetSpace(uint32_t total, uint32_t free);
  // An entry with the name padded to the version's name width (a longer
  // name is written whole, as a forged image would) and a size field equal
  // to the data's length.
  MfImageBuilder& AddFile(const std::string& name, const std::string& data);
  // Any bytes at all after what is there.
  MfImageBuilder& AddRaw(const std::string& bytes);
  // The 33-byte "Signature.MF" trailer and the given footer text.
  MfImageBuilder& AddTrailer(const std::string& footer);

  size_t name_width() const { return name_width_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t name_width_;
};

// A host file that is removed when the object goes away.
class TempImageFile {
 public:
  explicit TempImageFile(const std::string& contents);
  ~TempImageFile();
  TempImageFile(const TempImageFile&) = delete;
  TempImageFile& operator=(const TempImageFile&) = delete;

  const std::string& path() const { return path_; }
  // Replaces the file's contents.
  void Rewrite(const std::string& contents);

 private:
  std::string path_;
};

// The 33-byte "Signature.MF" trailer that closes an export, then `footer`.
std::string MfTrailer(const std::string& footer);

// A mount configuration for `path` with the store's table of 10240 entries.
MFFS_CONFIG MffsConfigFor(const std::string& path,
                          uint32_t max_root_files = 10240);

// Bytes of a big-endian 16-bit number.
std::string BigEndian16(uint16_t value);

}  // namespace velqara

#endif  // VELQARA_BUILDERS_PLATFORM_MF_IMAGE_BUILDER_H_
