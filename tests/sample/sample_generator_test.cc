// The sample generator's refusals: options it cannot make a sample of and a
// folder that is not there leave no files and say why; and the days it
// makes pass the printer's own rules whatever the seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "reports/report_fixtures.h"
#include "sample/sample_generator.h"

namespace {

TEST(SampleGeneratorTest, RefusesOptionsItCannotMakeASampleOf) {
  struct Case {
    const char* name;
    int days, receipts, items;
  };
  const Case kCases[] = {
      {"no day", 0, 20, 8},
      {"negative days", -1, 20, 8},
      {"no receipt", 2, 0, 8},
      {"receipt without items", 2, 20, 0},
      {"more items than a receipt holds", 2, 20, 201},
  };
  velqara_test::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    velqara_sample::SampleOptions options;
    options.days = c.days;
    options.receiptsPerDay = c.receipts;
    options.itemsPerReceipt = c.items;
    velqara_sample::SampleFiles files;
    std::string error;
    EXPECT_FALSE(velqara_sample::WriteSample(options, dir.path(), &files, &error));
    EXPECT_EQ("invalid options", error);
    EXPECT_NE(0, access(dir.File("sample.mfd").c_str(), F_OK));
  }
}

TEST(SampleGeneratorTest, MissingFolderIsNamed) {
  velqara_test::TempDir dir;
  const std::string missing = dir.File("not-there");
  velqara_sample::SampleFiles files;
  std::string error;
  EXPECT_FALSE(velqara_sample::WriteSample(velqara_sample::SampleOptions(), missing, &files,
                                           &error));
  EXPECT_NE(std::string::npos, error.find(missing)) << error;
  EXPECT_TRUE(files.mfd.empty());
}

// Every command of the sample passes the printer's pre-execution checks
// before its effect (a receipt is closed only when paid, a card pays no
// more than is due): a refusal fails the generation with its reason.
TEST(SampleGeneratorTest, EverySeedMakesDaysThePrinterAccepts) {
  velqara_test::TempDir dir;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    velqara_sample::SampleOptions options;
    options.days = 2;
    options.receiptsPerDay = 15;
    options.itemsPerReceipt = 5;
    options.seed = seed;
    velqara_sample::SampleFiles files;
    std::string error;
    EXPECT_TRUE(velqara_sample::WriteSample(options, dir.path(), &files, &error))
        << "seed " << seed << ": " << error;
  }
}

}  // namespace
