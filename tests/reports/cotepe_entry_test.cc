/*
 * Runs four exported type-E functions, one per layout, on the same signed TDM and checks each
 * report as an outside reader would. The trailing EAD line is cut off and checked against the
 * bytes before it with the public key. The rest is then split into records, whose header text and
 * E09 lines must match the layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "velqara.h"

namespace {

using velqara_test::ReadFile;
using velqara_test::WriteFile;

class CotepeEntryTest : public velqara_test::EntryPipelineTest {
 protected:
  velqara_test::TaggedCommandReplay replay_;
};

TEST_F(CotepeEntryTest, SignedTdmGivesRecordsClosedByAVerifiableEadLine) {
  typedef int (*TipoEFn)(const char*, const char*, const char*, const char*,
                         const char*, const char*, const char*);
  struct Case {
    TipoEFn function;
    const char* layout_text;  // the end of E01
    size_t e09_length;        // the layout's intervention record length
    size_t e09_lines;  // the fixture has no intervention: a zero line or none
  };
  const Case kCases[] = {
      {VelqGeraRegistrosTipoE, "AC1704 01.00.00", 65, 1},
      {VelqGeraRegistrosTipoE_V2, "AC1704 02.00.00", 79, 1},
      {VelqGeraRegistrosTipoE_CAT52, "AC1704 01.00.00", 65, 0},
      {VelqGeraRegistrosTipoE_CAT52_V2, "AC1704 02.00.00", 79, 0},
  };
  const std::string tdm = dir_.File("signed.tdm");
  WriteFile(tdm, velqara_test::SignedTaggedTdm(days_,
                                               velqara_test::MfImageFixture()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.layout_text);
    // All cases write to the same report path, so each call has to replace the previous case's
    // report.
    ASSERT_EQ(0, c.function(tdm.c_str(), nullptr, report_.c_str(),
                            "04/03/2014", "06/03/2014", "TDM", key_.c_str()));
    std::string file = ReadFile(report_);
    ASSERT_GT(file.size(), 259u);
    // The EAD line is the last 259 characters, with no line end after it. The size check above
    // keeps this subtraction from wrapping around.
    std::string records = file.substr(0, file.size() - 259);
    std::string ead = file.substr(file.size() - 259);
    ASSERT_EQ("EAD", ead.substr(0, 3));
    EXPECT_EQ(velqara_test::ExpectedEadBlock(records),
              velqara_test::RecoverEadBlock(
                  dir_, ead, VELQARA_SOURCE_DIR "/keys/ead_public.pem"));

    std::vector<std::string> lines;
    size_t start = 0;
    while (start < records.size()) {
      size_t end = records.find('\n', start);
      // Every record, the last one included, must end in a newline before the EAD line begins.
      ASSERT_NE(std::string::npos, end);
      lines.push_back(records.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(166u, lines[0].size());
    // The layout text fills the 15 characters from offset 151, which ends E01 at 166.
    EXPECT_EQ(c.layout_text, lines[0].substr(151));
    EXPECT_EQ("TDM", lines[0].substr(112, 3));
    size_t interventions = 0;
    for (const std::string& line : lines) {
      if (line.compare(0, 3, "E09") != 0) continue;
      ++interventions;
      EXPECT_EQ(c.e09_length, line.size());
    }
    EXPECT_EQ(c.e09_lines, interventions);
  }
}

}  // namespace
