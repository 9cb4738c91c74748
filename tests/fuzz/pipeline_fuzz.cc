// The whole pipeline: the input written to one private file, then the
// report database of the whole file (given as the fiscal-memory image when
// it begins as one, else as the journal or TDM file) and the text second
// copy of the whole journal, as a host calls them. Input: the MF, MFD or
// TDM file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "velqara.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velqara_fuzz::WritePrivateFile(data, size);
  const char* path = velqara_fuzz::PrivateFile().c_str();
  static const std::string database = velqara_fuzz::PrivatePath("report.db");
  static const std::string text = velqara_fuzz::PrivatePath("report.txt");
  const bool image = size >= 4 && memcmp(data, "MFEX", 4) == 0;
  VelqGeraSqliteDBTotal(image ? "" : path, image ? path : "",
                        database.c_str());
  VelqGeraTxtTotal(path, text.c_str(), velqara_fuzz::kFormedKeyText);
  velqara_fuzz::ClearPrivateOutputs();
  return 0;
}
