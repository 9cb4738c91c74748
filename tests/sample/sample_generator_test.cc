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
    const char* error;  // names the option, its value and its rule
  };
  const Case kCases[] = {
      {"no day", 0, 20, 8,
       "--days 0: the number of business days is a whole number from 1 to 999999999"},
      {"negative days", -1, 20, 8,
       "--days -1: the number of business days is a whole number from 1 to 999999999"},
      {"no receipt", 2, 0, 8,
       "--receipts 0: the number of receipts a day is a whole number from 1 to 999999999"},
      {"receipt without items", 2, 20, 0,
       "--items 0: the number of items a receipt holds is a whole number from 1 to 200"},
      {"more items than a receipt holds", 2, 20, 201,
       "--items 201: the number of items a receipt holds is a whole number from 1 to 200"},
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
    EXPECT_EQ(c.error, error);
    EXPECT_TRUE(velqara_test::FolderEntries(dir.path()).empty());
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

// The command line's options: each value within its rule, and each
// refusal naming the option, the value and the rule.
TEST(SampleGeneratorTest, OptionsNameTheirRule) {
  const struct {
    const char* name;
    const char* value;
    const char* error;  // empty when accepted
  } kCases[] = {
      {"--days", "3", ""},
      {"--receipts", "999999999", ""},
      {"--items", "200", ""},
      {"--seed", "7", ""},
      {"--days", "abc",
       "--days abc: the number of business days is a whole number from 1 to 999999999"},
      {"--days", "0",
       "--days 0: the number of business days is a whole number from 1 to 999999999"},
      {"--days", "-2",
       "--days -2: the number of business days is a whole number from 1 to 999999999"},
      {"--days", "1000000000",
       "--days 1000000000: the number of business days is a whole number from 1 to "
       "999999999"},
      {"--items", "500",
       "--items 500: the number of items a receipt holds is a whole number from 1 to 200"},
      {"--seed", "",
       "--seed '': the seed is a whole number from 1 to 999999999"},
      {"--seed", " 7", "--seed  7: the seed is a whole number from 1 to 999999999"},
      {"--seed", nullptr, "--seed needs a value: the seed is a whole number from 1 to 999999999"},
      {"--bogus", "1",
       "unknown option --bogus (the options are --days, --receipts, --items and --seed)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.value != nullptr ? c.value : "(none)"));
    velqara_sample::SampleOptions options;
    std::string error = "not emptied";
    EXPECT_EQ(c.error[0] == '\0',
              velqara_sample::ParseSampleOption(c.name, c.value, &options, &error));
    EXPECT_EQ(c.error, error);
  }
  velqara_sample::SampleOptions options;
  ASSERT_TRUE(velqara_sample::ParseSampleOption("--items", "12", &options));
  EXPECT_EQ(12, options.itemsPerReceipt);
}

// The same options and seed give the same bytes in all four files; another
// seed other keys and choices. A failure (a folder that is not there)
// leaves nothing either.
TEST(SampleGeneratorTest, TheSameSeedGivesTheSameBytes) {
  velqara_test::TempDir first, second, other;
  velqara_sample::SampleOptions options;
  options.days = 1;
  options.receiptsPerDay = 3;
  options.itemsPerReceipt = 2;
  options.seed = 9;
  velqara_sample::SampleFiles files;
  std::string error;
  ASSERT_TRUE(velqara_sample::WriteSample(options, first.path(), &files, &error)) << error;
  ASSERT_TRUE(velqara_sample::WriteSample(options, second.path(), &files, &error)) << error;
  options.seed = 10;
  ASSERT_TRUE(velqara_sample::WriteSample(options, other.path(), &files, &error)) << error;
  for (const char* name : {"sample.mf", "sample.mfd", "sample.tdm", "sample_key.txt"}) {
    SCOPED_TRACE(name);
    const std::string bytes = velqara_test::ReadFile(first.File(name));
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == velqara_test::ReadFile(second.File(name)));
    EXPECT_FALSE(bytes == velqara_test::ReadFile(other.File(name)));
  }
  // Only the four files: the temporary folder is gone.
  EXPECT_EQ(4u, velqara_test::FolderEntries(first.path()).size());
  // Every date is the sample's: the footers carry the day of the sales.
  EXPECT_NE(std::string::npos,
            velqara_test::ReadFile(first.File("sample.mf")).find("<Data>02/03/2026</Data>"));
}

}  // namespace
