// The report road never reaches the firmware's runtime: after every
// exported function has run on a sample, no firmware thread exists and no
// device double, firmware hook or start-up table is installed. (The
// one-way layers, tools/check-layers.sh, keep replay and reports from
// including the firmware at all.)
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "commands/dispatch.h"
#include "firmware/startup.h"
#include "modes/mode_requests.h"
#include "platform/devices/fatfs_backend.h"
#include "platform/devices/hardware.h"
#include "platform/devices/serial_devices.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"
#include "reports/compared_reports.h"
#include "reports/report_fixtures.h"
#include "sample/sample_generator.h"
#include "velqara.h"

namespace {

// The first file of a folder, or "".
std::string FirstFileIn(const std::string& folder) {
  std::string found;
  // A folder that cannot be opened answers the same empty string as a folder with no files.
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = readdir(dir)) {
    // Skips "." and "..", and with them any hidden name. readdir gives entries in no sorted order,
    // so the first one is whichever the file system lists first.
    if (entry->d_name[0] != '.') {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Runs the exports first and only then reads the process-wide state, so anything a call had
// installed and left behind would show in the checks at the end.
TEST(FirmwareUnreached, EveryExportRunsWithoutTheFirmware) {
  velqara_test::LogCapture fixed_clock;
  velqara_test::TempDir dir;
  velqara_sample::SampleOptions options;
  options.days = 1;
  options.receiptsPerDay = 3;
  options.itemsPerReceipt = 2;
  options.seed = 11;
  velqara_sample::SampleFiles files;
  std::string error;
  ASSERT_TRUE(velqara_sample::WriteSample(options, dir.path(), &files, &error)) << error;
  // Takes only the folder, so the sample must already be written there.
  const velqara_test::ComparedInputs in = velqara_test::OneDaySampleInputs(dir.path());
  ASSERT_FALSE(in.key.empty());

  // Thirteen exports, each expected to answer 0.
  velqara_test::WriteComparedReports(in, dir, "run_");

  // The fourteen others.
  const char* tdm = in.tdm.c_str();
  const char* mf = in.mf.c_str();
  // These pointers borrow from the strings of `in`, which is const and outlives every call below.
  const char* key = in.key.c_str();
  // A prefix, not a file: each call adds its own ending, as in out_coo.txt and out_coo.db, so no
  // output overwrites another.
  const std::string out = dir.File("out");
  EXPECT_EQ(0, VelqGeraRegistrosTipoE_CAT52(tdm, nullptr, (out + "_cat52").c_str(), "02/03/2026",
                                            "02/03/2026", "TDM", key));
  EXPECT_EQ(0, VelqGeraTxtPorCOO(tdm, (out + "_coo.txt").c_str(), 1, 3, key));
  EXPECT_EQ(0, VelqGeraTxtPorCRZ(tdm, (out + "_crz.txt").c_str(), 1, 1, key));
  EXPECT_EQ(0, VelqGeraTxtPorData(tdm, (out + "_data.txt").c_str(), "02/03/2026", "02/03/2026",
                                  key));
  EXPECT_EQ(0, VelqGeraSqliteDBPorCOO(tdm, mf, (out + "_coo.db").c_str(), 1, 3));
  EXPECT_EQ(0, VelqGeraSqliteDBPorData(tdm, mf, (out + "_data.db").c_str(), "02/03/2026",
                                       "02/03/2026"));
  const std::string cfe_folder = dir.File("cfe_by_coo");
  VelqGeraXmlCfePorCOO(tdm, cfe_folder.c_str(), 1, 3, key);
  // Must follow WriteComparedReports, whose "run_" prefix names this folder. With no document
  // there, the path passed on is empty.
  const std::string cfe = FirstFileIn(dir.File("run_cfe"));
  VelqValidaCFe(cfe.c_str(), key);
  char cnpj[64] = {}, coo[64] = {}, date[64] = {}, serial[64] = {}, value[64] = {};
  VelqLeituraAssinaturaDoc("not a code", "00", "03", cnpj, coo, date, serial, value);
  EXPECT_EQ(0, VelqValidate(tdm, key));
  char first[32] = {}, last[32] = {};
  EXPECT_EQ(0, VelqFindDateDownloadCOO(tdm, "1", "3", first, last));
  // Reuses the two buffers of the call above; only the answers are checked, not the dates.
  EXPECT_EQ(0, VelqFindDateDownloadCRZ(tdm, "1", "1", first, last));
  char version[64] = {};
  EXPECT_EQ(0, VelqGetVersao(version));
  // Nothing in this test creates the path no_port.
  VelqLeituraPDF417(dir.File("no_port").c_str(), tdm);

  EXPECT_EQ(1, VyrThreadTableEmpty()) << "no firmware thread was started";
  EXPECT_EQ(-1, executer_tid);
  EXPECT_EQ(-1, mode_mng);
  EXPECT_EQ(nullptr, CurrentPrinterDevice());
  EXPECT_EQ(nullptr, LiveFDController());
  EXPECT_EQ(nullptr, velqara::CurrentFatfsBackend());
  EXPECT_EQ(-1, velqara::SerialDeviceHandle("ttyUSB"));
  // The manager is a global object that exists in any case, so the check is on the interface it
  // holds.
  EXPECT_EQ(nullptr, cmdPafManager.GetCommInterface()) << "no interface was wired";
  // Each seam answers the table it held: none.
  EXPECT_EQ(nullptr, velqara::ChangeBoard(&velqara::Board::keyboard, nullptr));
  // Passing null reads the slot through the returned old value and leaves it empty.
  EXPECT_EQ(nullptr, velqara::ChangeBoard(&velqara::Board::hardware_fail, nullptr));
  EXPECT_EQ(nullptr, velqara::ChangeBoard(&velqara::Board::hardware_ok, nullptr));
  EXPECT_EQ(nullptr, velqara::ChangeBoard(&velqara::Board::cryptochip, nullptr));
  EXPECT_EQ(nullptr, velqara::ChangeBoard(&velqara::Board::mechanism, nullptr));
  EXPECT_EQ(nullptr, velqara::ChangeBoard(&velqara::Board::mailbox, nullptr));
  EXPECT_EQ(nullptr, velqara::ChangeBoard(&velqara::Board::serial_flash, nullptr));
  EXPECT_EQ(nullptr, InstallFirmwareServices(nullptr));
  EXPECT_EQ(nullptr, SetStartupServices(nullptr));
  EXPECT_EQ(nullptr, velqara::CurrentEnv().sleep);
}

TEST(FirmwareUnreached, TheSharedLibraryExportsTheFirmwareEntry) {
  // RTLD_NOW resolves every symbol at load, so an undefined one fails here and not at a first
  // call.
  void* library = dlopen(VELQARA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  // Must stop the test: on glibc a null handle equals RTLD_DEFAULT, and dlsym would then search
  // the test program itself.
  ASSERT_NE(nullptr, library) << dlerror();
  EXPECT_NE(nullptr, dlsym(library, "UserInit"));
  // Null means the name is absent from the library's dynamic symbols, so this entry stays internal
  // while UserInit is visible.
  EXPECT_EQ(nullptr, dlsym(library, "InitCmdInterpreter"));
  dlclose(library);
}

}  // namespace
