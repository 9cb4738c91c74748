// The reports of a sample business day (receipts of several items with
// discounts, surcharges and cancellations, vouchers, readings, the Z
// reduction) through the exported functions, written for the comparison of
// the 64-bit and the 32-bit build: tools/compare-builds.sh runs this test
// on both builds and compares the files byte for byte.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "reports/compared_reports.h"
#include "reports/report_fixtures.h"
#include "sample/sample_generator.h"

namespace {

// The sample's options; tools/compare-builds.sh's callers make the same
// sample with velqara-sample DIR --days 1 --receipts 6 --items 4 --seed 7.
velqara_sample::SampleOptions Options() {
  velqara_sample::SampleOptions options;
  options.days = 1;
  options.receiptsPerDay = 6;
  options.itemsPerReceipt = 4;
  options.seed = 7;
  return options;
}

// The sample comes from the folder named by VELQARA_COMPARE_SAMPLE when it
// is set: both builds must read the same files, because the documents'
// signatures come from a key made anew on every generation. Without it the
// test makes its own sample.
TEST(SampleReports, ReportsAreTheSameOnEveryBuild) {
  // The dates and times the sample and the reports take from the clock.
  velqara_test::LogCapture fixed_clock;
  velqara_test::TempDir dir;
  velqara_test::ComparedInputs in;
  const char* given = getenv("VELQARA_COMPARE_SAMPLE");
  std::string sample = given != nullptr ? given : "";
  if (sample.empty()) {
    velqara_sample::SampleFiles files;
    std::string error;
    ASSERT_TRUE(velqara_sample::WriteSample(Options(), dir.path(), &files,
                                            &error))
        << error;
    sample = dir.path();
  }
  in = velqara_test::OneDaySampleInputs(sample);
  ASSERT_FALSE(in.key.empty());
  velqara_test::WriteComparedReports(in, dir, "sample_");
}

}  // namespace
