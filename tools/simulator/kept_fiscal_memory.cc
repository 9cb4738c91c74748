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
  fclose(in);
  if (bytes.compare(0, kMagicSize, kMagic) != 0) return false;
  size_t at = kMagicSize;
  while (at < bytes.size()) {
    const size_t name_size = static_cast<uint8_t>(bytes[at++]);
    if (bytes.size() - at < name_size + 4) return false;
    const std::string name = bytes.substr(at, name_size);
    at += name_size;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<uint8_t>(bytes[at + i]);
    at += 4;
    if (bytes.size() - at < size || !AddFile(name, bytes.substr(at, size))) return false;
    at += size;
  }
  return true;
}

bool KeptFiscalMemory::Save() const {
  std::string bytes(kMagic, kMagicSize);
  for (const std::string& name : FileNames()) {
    std::string data;
    if (!GetFile(name, &data) || name.size() > 255) return false;
    bytes.push_back(static_cast<char>(name.size()));
    bytes += name;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((data.size() >> (8 * i)) & 0xFF));
    bytes += data;
  }
  return WriteWholeFile(path_, bytes);
}

int32_t KeptFiscalMemory::Create(const char* path) {
  const int32_t index = MemoryFileSystem::Create(path);
  return index >= 0 && !held_ && !Save() ? -1 : index;
}

int32_t KeptFiscalMemory::Write(uint32_t index, uint32_t offset, const void* buffer,
                                uint32_t count) {
  const int32_t written = MemoryFileSystem::Write(index, offset, buffer, count);
  return written >= 0 && !held_ && !Save() ? -1 : written;
}

}  // namespace velqara_sim
