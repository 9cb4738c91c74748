// A sample made once for a test suite: its files in a folder of its own and
// the key text a host passes to check them.
#ifndef VELQARA_TESTS_SAMPLE_SUITE_SAMPLE_H_
#define VELQARA_TESTS_SAMPLE_SUITE_SAMPLE_H_

#include <sys/stat.h>

#include <string>

#include "reports/report_fixtures.h"
#include "sample/sample_generator.h"

namespace velqara_test {

// The date range of a report over a sample's first business day (2 March
// 2026) alone.
const char kFirst[] = "02/03/2026";
const char kLast[] = "02/03/2026";

// Makes the folder `folder` and the sample of `options` in it; false, with
// the reason in *error, when either cannot be made. *key gets the first
// line of the sample's key file.
inline bool MakeSuiteSample(const std::string& folder,
                            const velqara_sample::SampleOptions& options,
                            velqara_sample::SampleFiles* files,
                            std::string* key, std::string* error) {
  if (mkdir(folder.c_str(), 0700) != 0) {
    *error = "cannot make " + folder;
    return false;
  }
  if (!velqara_sample::WriteSample(options, folder, files, error)) return false;
  const std::string text = ReadFile(folder + "/sample_key.txt");
  *key = text.substr(0, text.find('\n'));
  return true;
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_SAMPLE_SUITE_SAMPLE_H_
