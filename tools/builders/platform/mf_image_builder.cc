/*
 * Assembles a fiscal-memory image in one growing string: the constructor lays down the fixed
 * information block, setters overwrite fields inside it, and the Add calls append behind it in
 * call order. Nothing is checked for consistency, so a test can build damaged images as well.
 * TempImageFile puts such a string on disk for code that needs a path.
 */
#include "platform/mf_image_builder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/devices/mffs_format.h"

namespace velqara {

MfImageBuilder::MfImageBuilder(const std::string& version)
    : bytes_(kMfInfoSize, '\0') {
  std::string v = version;
  // Brings the version to exactly its field's width, so the copy fits: "MF" becomes "MF0000", and
  // a longer text is cut.
  v.resize(kMfExporterVersionSize, '0');
  memcpy(&bytes_[kMfVersionOffset], v.data(), v.size());
  memcpy(&bytes_[kMfVolumeSignatureOffset], "MF01", 4);
  name_width_ = MfNameWidthForVersion(v.data());
  SetSpace(1u << 20, 1u << 19);
}

MfImageBuilder& MfImageBuilder::SetChipType(uint8_t type) {
  bytes_[kMfChipTypeOffset] = static_cast<char>(type);
  return *this;
}

MfImageBuilder& MfImageBuilder::SetSpace(uint32_t total, uint32_t free) {
  uint8_t field[4];
  StoreBigEndian32(field, total);
  memcpy(&bytes_[kMfTotalSpaceOffset], field, 4);
  StoreBigEndian32(field, free);
  memcpy(&bytes_[kMfFreeSpaceOffset], field, 4);
  return *this;
}

MfImageBuilder& MfImageBuilder::AddFile(const std::string& name,
                                        const std::string& data) {
  std::string field = name;
  if (field.size() < name_width_) field.resize(name_width_, '\0');
  bytes_ += field;
  // The size field has 16 bits, so it equals the data's length only up to 65535 bytes.
  bytes_ += BigEndian16(static_cast<uint16_t>(data.size()));
  bytes_ += data;
  return *this;
}

MfImageBuilder& MfImageBuilder::AddRaw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

MfImageBuilder& MfImageBuilder::AddTrailer(const std::string& footer) {
  bytes_ += MfTrailer(footer);
  return *this;
}

std::string MfTrailer(const std::string& footer) {
  std::string trailer(kMfTrailerName);
  trailer.resize(kMfTrailerSize, '\0');
  return trailer + footer;
}

TempImageFile::TempImageFile(const std::string& contents) {
  // mkstemp replaces the X characters in place, so this must be a writable array.
  char name[] = "/tmp/velqara_mf_XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  path_ = name;
  Rewrite(contents);
}

TempImageFile::~TempImageFile() { unlink(path_.c_str()); }

void TempImageFile::Rewrite(const std::string& contents) {
  // Overwritten in place and then cut to length: a file truncated to zero
  // and written again is flushed to disk at close by some file systems,
  // which makes thousands of rewrites slow.
  FILE* f = fopen(path_.c_str(), "r+b");
  if (f == nullptr) f = fopen(path_.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(contents.data(), 1, contents.size(), f);
  // The buffered bytes must reach the file before it is cut through its descriptor. Writing 100
  // bytes over 300 leaves 200 old ones until the cut.
  fflush(f);
  if (ftruncate(fileno(f), static_cast<off_t>(contents.size())) != 0) {
    perror("ftruncate");
  }
  fclose(f);
}

MFFS_CONFIG MffsConfigFor(const std::string& path, uint32_t max_root_files) {
  MFFS_CONFIG config;
  // Fields not set below are left at zero.
  memset(&config, 0, sizeof(config));
  snprintf(config.m_FlashDevice, sizeof(config.m_FlashDevice), "%s",
           path.c_str());
  config.m_MaxRootFiles = max_root_files;
  return config;
}

std::string BigEndian16(uint16_t value) {
  uint8_t field[2];
  StoreBigEndian16(field, value);
  return std::string(reinterpret_cast<const char*>(field), 2);
}

}  // namespace velqara
