#include "compared_output.h"

#include <stdio.h>
#include <stdlib.h>

namespace velqara_test {

bool WriteComparedOutput(const std::string& name, const std::string& bytes) {
  const char* dir = getenv("VELQARA_COMPARE_DIR");
  if (dir == nullptr || *dir == '\0') return true;
  const std::string path = std::string(dir) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && written;
}

}  // namespace velqara_test
