// The export to the USB volume where the journal's logger threads do not
// run (this binary never starts them): the journal cannot be measured nor
// walked, and the export fails closed. The export itself, over the
// logger's threads, is tested in tests/logger_threads/usb_export_test.cc.
#include "firmware/usb_export.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/volume_fixture.h"
#include "printer/recording_printer_device.h"
#include "reports/report_fixtures.h"

namespace {

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

TEST(UsbExportWithoutLoggerTest, NeitherTheSpaceCheckNorTheJournalWalkPassesAsSuccess) {
  velqara_test::TempDir stick;
  velqara_test::ScopedVolume journal;
  journal.volume().MapVolume("tum:0:", stick.path());
  velqara_test::RecordingPrinterDevice printer;
  velqara_test::ScopedPrinterDevice installed(&printer);

  CExport_to_Pendrive exporter;
  EXPECT_EQ(1, exporter.ExportFiles(15, 0, 0));
  EXPECT_TRUE(Names(stick.path()).empty());
  EXPECT_NE(std::string::npos, printer.text.find("Falha na Grava\xE7\xE3o\nTente novamente\n"));

  // A walk that cannot be started fails the journal part; no file is made.
  EXPECT_EQ(CExport_to_Pendrive::kFailed, exporter.MFD(TOTAL, 0, 0));
  EXPECT_TRUE(Names(stick.path()).empty());
}

}  // namespace
