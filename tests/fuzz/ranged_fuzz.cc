// The ranged exports over any journal, as a host calls them: the report
// database and the text copy of one day, and the text copy of a COO range.
// Their replay begins at a snapshot before the range, so the scan of the
// skipped days, the check of their snapshots and the jump run on damaged
// journals. Input: one byte, whose low two bits pick the day (2 to 5 March
// 2026, the days of the seeds' sample) and whose other bits the first COO,
// then the journal file.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "velqara.h"

namespace {

const char* const kDays[] = {"02/03/2026", "03/03/2026", "04/03/2026",
                             "05/03/2026"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  velqara_fuzz::WritePrivateFile(data + 1, size - 1);
  const char* path = velqara_fuzz::PrivateFile().c_str();
  static const std::string database = velqara_fuzz::PrivatePath("day.db");
  static const std::string by_date = velqara_fuzz::PrivatePath("day.txt");
  static const std::string by_coo = velqara_fuzz::PrivatePath("coo.txt");
  const char* day = kDays[data[0] & 3];
  const int first_coo = 1 + (data[0] >> 2) * 4;
  VelqGeraSqliteDBPorData(path, "", database.c_str(), day, day);
  VelqGeraTxtPorData(path, by_date.c_str(), day, day, velqara_fuzz::kFormedKeyText);
  VelqGeraTxtPorCOO(path, by_coo.c_str(), first_coo, first_coo + 8, velqara_fuzz::kFormedKeyText);
  velqara_fuzz::ClearPrivateOutputs();
  return 0;
}
