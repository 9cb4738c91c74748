// The exported reports at the edges of the time type: Z reductions on both
// sides of 19/01/2038 03:14:07 keep their dates through the fiscal memory,
// and periods that end on the type's last day, 31/12/2099, are answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/mf_image_fixture.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "velqara.h"

namespace {

using velqara_test::At;
using velqara_test::ReadFile;
using velqara_test::WriteFile;

std::vector<std::string> Lines(const std::string& text, const std::string& tag) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, tag.size(), tag) == 0) found.push_back(line);
    start = end + 1;
  }
  return found;
}

class TimeTypeLimitsTest : public velqara_test::EntryPipelineTest {
 protected:
  // A fiscal memory of three Z reductions: the day before the signed 32-bit
  // limit, the first second past it, and the first of the next month.
  void SetUp() override {
    EntryPipelineTest::SetUp();
    reductions_.push_back(velqara::MakeReducaoZ(1, At(18, 1, 2038, 22, 10, 0)));
    reductions_.push_back(velqara::MakeReducaoZ(2, At(19, 1, 2038, 3, 14, 8)));
    reductions_.push_back(velqara::MakeReducaoZ(3, At(1, 2, 2038, 21, 0, 0)));
    for (size_t i = 0; i < reductions_.size(); ++i) {
      image_.Add(&reductions_[i], static_cast<int>(i));
    }
    memory_ = dir_.File("memory2038.mf");
    WriteFile(memory_, velqara_test::SignedDownload(image_.bytes(), "MF"));
  }

  velqara_test::TaggedCommandReplay replay_;
  std::vector<MFReducaoZ> reductions_;
  velqara::MfTestImage image_;
  std::string memory_;
};

TEST_F(TimeTypeLimitsTest, ReductionsPast2038ReadBackByCrzAndByDateWithTheirDates) {
  // By CRZ: every reduction with its own date and time.
  const std::string by_crz = dir_.File("by_crz.txt");
  ASSERT_EQ(0, VelqGeraTxtMFPorCRZ(memory_.c_str(), by_crz.c_str(), 1, 3, 1));
  const std::string all = ReadFile(by_crz);
  for (const char* when : {"18/01/2038 22:10:00", "19/01/2038 03:14:08",
                           "01/02/2038 21:00:00"}) {
    EXPECT_NE(std::string::npos, all.find(when)) << when << "\n" << all;
  }
  EXPECT_EQ(std::string::npos, all.find("01/01/1970"));

  // By date: January 2038 holds the first two, February the third.
  const std::string january = dir_.File("january.txt");
  ASSERT_EQ(0, VelqGeraTxtMFPorData(memory_.c_str(), january.c_str(),
                                    "01/01/2038", "31/01/2038", 1));
  const std::string reading = ReadFile(january);
  EXPECT_NE(std::string::npos, reading.find("18/01/2038 22:10:00")) << reading;
  EXPECT_NE(std::string::npos, reading.find("19/01/2038 03:14:08")) << reading;
  EXPECT_EQ(std::string::npos, reading.find("01/02/2038 21:00:00")) << reading;
  EXPECT_NE(std::string::npos, reading.find("TOTAL DO MES JANEIRO DE 2038")) << reading;
  EXPECT_NE(std::string::npos, reading.find("0001   0   102  000000100  18/01/2038 22:10:00"))
      << reading;
  EXPECT_NE(std::string::npos, reading.find("0002   0   202  000000200  19/01/2038 03:14:08"))
      << reading;
  EXPECT_EQ(std::string::npos, reading.find("0003   0   302")) << reading;

  const std::string february = dir_.File("february.txt");
  ASSERT_EQ(0, VelqGeraTxtMFPorData(memory_.c_str(), february.c_str(),
                                    "01/02/2038", "28/02/2038", 1));
  const std::string feb = ReadFile(february);
  EXPECT_NE(std::string::npos, feb.find("01/02/2038 21:00:00")) << feb;
  EXPECT_EQ(std::string::npos, feb.find("19/01/2038")) << feb;
}

TEST_F(TimeTypeLimitsTest, TheTypeEOfJanuary2038ListsItsReductions) {
  ASSERT_EQ(0, VelqGeraRegistrosTipoE(nullptr, memory_.c_str(), report_.c_str(),
                                      "01/01/2038", "31/01/2038", "MF",
                                      key_.c_str()));
  const std::vector<std::string> e12 = Lines(ReadFile(report_), "E12");
  ASSERT_EQ(2u, e12.size());
  // Movement date, then the date and time the reduction was made.
  EXPECT_NE(std::string::npos, e12[0].find("2038011820380118221000")) << e12[0];
  EXPECT_NE(std::string::npos, e12[1].find("2038011920380119031408")) << e12[1];

  ASSERT_EQ(0, VelqGeraRegistrosTipoE(nullptr, memory_.c_str(), report_.c_str(),
                                      "01/02/2038", "28/02/2038", "MF",
                                      key_.c_str()));
  const std::vector<std::string> february = Lines(ReadFile(report_), "E12");
  ASSERT_EQ(1u, february.size());
  EXPECT_NE(std::string::npos, february[0].find("2038020120380201210000")) << february[0];
}

TEST_F(TimeTypeLimitsTest, BothSpedFilesForTheLastDayOf2099Answer) {
  // A journal whose commands run up to the type's last second, and the
  // entries' own journal of 2014 asked for a period that holds nothing.
  const std::string late = dir_.File("late.mfd");
  WriteFile(late, velqara_test::SignedTaggedJournal(
                      {{"y", At(30, 12, 2099, 10)}, {"z", At(31, 12, 2099, 23, 59, 59)}}));
  for (const std::string& journal : {late, journal_}) {
    for (const char* first : {"31/12/2099", "01/12/2099"}) {
      SCOPED_TRACE(journal + " " + first);
      EXPECT_EQ(0, VelqGeraSpedFiscalECF(journal.c_str(), report_.c_str(), first,
                                         "31/12/2099", "A", "", "", "65", "300",
                                         key_.c_str()));
      EXPECT_FALSE(Lines(ReadFile(report_), "|C400|").empty());
      EXPECT_EQ(0, VelqGeraSpedFiscalCompleto(journal.c_str(), report_.c_str(), first,
                                              "31/12/2099", "A", "", "", "65", "300",
                                              "Loja", "3550308", key_.c_str()));
      const std::string complete = ReadFile(report_);
      EXPECT_EQ(1u, Lines(complete, "|0000|").size());
      EXPECT_EQ(1u, Lines(complete, "|9999|").size());
    }
  }
}

}  // namespace
