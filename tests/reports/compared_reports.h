// The exported reports of one input, written for the comparison of the
// 64-bit and the 32-bit build (tools/compare-builds.sh runs the same test on
// both builds and compares the files byte for byte; see compared_output.h).
#ifndef VELQARA_TESTS_REPORTS_COMPARED_REPORTS_H_
#define VELQARA_TESTS_REPORTS_COMPARED_REPORTS_H_

#include <string>

#include "reports/report_fixtures.h"

namespace velqara_test {

struct ComparedInputs {
  std::string tdm;       // a signed TDM container
  std::string mf;        // its fiscal memory alone, signed
  std::string key;       // the file key's text
  std::string first_day, last_day;  // the period, "dd/mm/yyyy"
  int year = 0, month = 0;          // the Sintegra month
  int last_crz = 0;                 // readings by CRZ run from 1 to it
};

// The inputs of a one-day sample that the sample generator wrote into
// `folder` (sample.tdm, sample.mf, sample_key.txt): its day, 02/03/2026,
// and its one Z reduction. The key is empty when its file cannot be read.
ComparedInputs OneDaySampleInputs(const std::string& folder);

// Runs every exported report of the inputs into files of dir (type-E
// records of the TDM in each layout and of the fiscal memory alone, the
// text second copy, fiscal-memory readings, both SPED files, the Sintegra
// file, the report database as text, the information report, the second
// copy's diagnosis and the CF-e documents). Expects each call to answer 0
// and write a file, then writes that file through WriteComparedOutput as
// prefix + its name, with dir's path replaced by "DIR" (a private folder is
// a difference between runs, not between builds); the CF-e documents go
// into folder prefix + "cfe" and each as prefix + "cfe_" + its name.
void WriteComparedReports(const ComparedInputs& in, const TempDir& dir,
                          const std::string& prefix);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPORTS_COMPARED_REPORTS_H_
