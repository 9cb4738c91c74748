/*
 * Serialises the whole volume into one host file and parses it back, keeping in kept_ a copy of
 * the last image loaded or written. A write changes the volume in memory first, then Save stores
 * everything; if that fails, Revert rebuilds the volume from kept_. Load has to come before the
 * first write, or the next save replaces the earlier image without having read it.
 */
#include "simulator/kept_fiscal_memory.h"

#include <stdio.h>

#include "simulator/day_script.h"

namespace velqara_sim {

namespace {

const char kMagic[] = "VQMFIMG1";
constexpr size_t kMagicSize = 8;

}  // namespace

bool KeptFiscalMemory::Load() {
  FILE* in = fopen(path_.c_str(), "rb");
  if (in == nullptr) return true;  // nothing kept yet
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), in)) > 0) bytes.append(chunk, n);
  const bool read = ferror(in) == 0;
  fclose(in);
  if (!read || bytes.compare(0, kMagicSize, kMagic) != 0) return false;
  size_t at = kMagicSize;
  while (at < bytes.size()) {
    const size_t name_size = static_cast<uint8_t>(bytes[at++]);
    // The position never passes the end, so the subtraction cannot wrap; the 4 is the size field
    // after the name.
    if (bytes.size() - at < name_size + 4) return false;
    const std::string name = bytes.substr(at, name_size);
    at += name_size;
    uint32_t size = 0;
    // Low byte first: the bytes 10 02 00 00 (hex) give 0x210, a file of 528 bytes.
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<uint8_t>(bytes[at + i]);
    at += 4;
    if (bytes.size() - at < size || !AddFile(name, bytes.substr(at, size))) return false;
    at += size;
  }
  kept_.clear();
  for (const std::string& name : FileNames()) {
    std::string data;
    GetFile(name, &data);
    kept_.emplace_back(name, data);
  }
  return true;
}

bool KeptFiscalMemory::Save() {
  std::string bytes(kMagic, kMagicSize);
  Files files;
  for (const std::string& name : FileNames()) {
    std::string data;
    // The image gives a name's length one byte, so 255 is the longest it can hold.
    if (!GetFile(name, &data) || name.size() > 255) {
      Revert();
      return false;
    }
    bytes.push_back(static_cast<char>(name.size()));
    bytes += name;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((data.size() >> (8 * i)) & 0xFF));
    bytes += data;
    files.emplace_back(name, data);
  }
  if (!WriteWholeFile(path_, bytes)) {
    Revert();
    return false;
  }
  // Swapped only once the file is written: a failed save still finds the previous image here to
  // revert to.
  kept_.swap(files);
  return true;
}

void KeptFiscalMemory::Revert() {
  // Files not kept are new ones, last in the volume's order: removed from
  // the last, the others keep their indices.
  const std::vector<std::string> names = FileNames();
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    bool kept = false;
    for (const auto& file : kept_) kept = kept || file.first == *name;
    if (!kept) RemoveFile(*name);
  }
  for (const auto& file : kept_) AddFile(file.first, file.second);
}

int32_t KeptFiscalMemory::Write(uint32_t index, uint32_t offset, const void* buffer,
                                uint32_t count) {
  const int32_t written = MemoryFileSystem::Write(index, offset, buffer, count);
  return written >= 0 && !held_ && !Save() ? -1 : written;
}

}  // namespace velqara_sim
