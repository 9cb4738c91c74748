// The reports of a sample business day (receipts of several items with
// discounts, surcharges and cancellations, vouchers, readings, the Z
// reduction) through the exported functions, written for the comparison of
// the 64-bit and the 32-bit build: tools/compare-builds.sh runs this test
// on both builds and compares the files byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "reports/compared_reports.h"
#include "reports/report_fixtures.h"
#include "sample/sample_generator.h"

namespace {

TEST(SampleReports, ReportsAreTheSameOnEveryBuild) {
  // Dates and times taken from the clock (the sample's own records, the
  // reports' headings) from a fixed one; the key that signs the sample is
  // new on every run, and no report shows it.
  velqara_test::LogCapture fixed_clock;
  velqara_test::TempDir dir;
  velqara_sample::SampleOptions options;
  options.days = 1;
  options.receiptsPerDay = 6;
  options.itemsPerReceipt = 4;
  options.seed = 7;
  velqara_sample::SampleFiles files;
  std::string error;
  ASSERT_TRUE(velqara_sample::WriteSample(options, dir.path(), &files, &error))
      << error;
  velqara_test::ComparedInputs in;
  in.tdm = files.tdm;
  in.mf = files.mf;
  const std::string key = velqara_test::ReadFile(dir.File("sample_key.txt"));
  in.key = key.substr(0, key.find('\n'));
  in.first_day = "02/03/2026";
  in.last_day = "02/03/2026";
  in.year = 2026;
  in.month = 3;
  in.last_crz = 1;
  velqara_test::WriteComparedReports(in, dir, "sample_");
}

}  // namespace
