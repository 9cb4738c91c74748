// The reports of a replay through the exported functions, written for the
// comparison of the 64-bit and the 32-bit build: tools/compare-builds.sh
// runs these tests on both builds and compares the files byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/mf_image_fixture.h"
#include "reports/compared_reports.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"

namespace {

using velqara_test::WriteFile;

// The entry pipelines' signed tagged journal (04 to 06/03/2014) in a signed
// TDM with a fiscal memory of a Z reduction on each of those days.
class ReplayReportsTest : public velqara_test::EntryPipelineTest {
 protected:
  velqara_test::TaggedCommandReplay replay_;
};

TEST_F(ReplayReportsTest, ReportsAreTheSameOnEveryBuild) {
  velqara::MfTestImage image;
  std::vector<MFReducaoZ> reductions;
  for (int day = 4; day <= 6; ++day) {
    reductions.push_back(
        velqara::MakeReducaoZ(day - 3, velqara_test::At(day, 3, 2014, 23)));
  }
  for (size_t i = 0; i < reductions.size(); ++i) {
    image.Add(&reductions[i], static_cast<int>(i));
  }
  velqara_test::ComparedInputs in;
  in.tdm = dir_.File("signed.tdm");
  WriteFile(in.tdm, velqara_test::SignedTaggedTdm(days_, image.bytes()));
  in.mf = dir_.File("memory.mf");
  WriteFile(in.mf, velqara_test::SignedDownload(image.bytes(), "MF"));
  in.key = key_;
  in.first_day = "04/03/2014";
  in.last_day = "06/03/2014";
  in.year = 2014;
  in.month = 3;
  in.last_crz = 3;
  velqara_test::WriteComparedReports(in, dir_, "tagged_");
}

}  // namespace
