// The download commands' preparation: the fiscal-memory range and exporter,
// the journal search, the basic software's size on the flash and the error
// each failing preparation leaves for the reply; the end of an abandoned
// journal download.
#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "firmware/executor_locks.h"
#include "fiscal/stored_reductions.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/clock.h"
#include "foundation/md5.h"
#include "modes/mode_requests.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/firmware_services.h"
#include "storage/mf_extractor.h"
#include "storage/mf_manager.h"

namespace {

// ---- Basic software ----

struct SbCase {
  const char* name;
  uint32_t page_size;
  bool fail_open;
  bool fail_id;
  uint32_t image_bytes;
  int result;
  int error;  // 1: left as it was
  // On success this is the image size plus 256: 300000 gives 300256. The last two rows sit on the
  // limit, where 4194304 in total is accepted and one byte more is refused. Failing rows carry 0,
  // which is not compared.
  int size;
};

// The stream's digest was started: the state and length of a fresh start.
bool DigestStarted(const MD5_CTX& context) {
  MD5_CTX fresh = {};
  MD5Init(&fresh);
  // Only the state and the count are compared. A context that had already taken data would differ
  // in its count.
  return memcmp(fresh.state, context.state, sizeof(fresh.state)) == 0 &&
         memcmp(fresh.count, context.count, sizeof(fresh.count)) == 0;
}

std::string Word(uint32_t v) {
  std::string w(4, '\0');
  // Least significant byte first, so 0x19710524 is laid out as 24 05 71 19 whatever the host's own
  // byte order is.
  for (int i = 0; i < 4; ++i) w[i] = static_cast<char>(v >> (8 * i));
  return w;
}

TEST(DownloadSBTest, SizeFromTheFlagsPageOrAHardwareError) {
  OwnModel own;
  const SbCase cases[] = {
      {"1056-byte pages", 1056, false, false, 300000, 1, 1, 300256},
      {"264-byte pages", 264, false, false, 1000, 1, 1, 1256},
      {"device does not open", 1056, true, false, 1000, 0, ERR_FALHA_HARDWARE, 0},
      {"identification fails", 1056, false, true, 1000, 0, ERR_FALHA_HARDWARE, 0},
      {"an image filling 4 MiB", 1056, false, false, 4194304 - 256, 1, 1, 4194304},
      {"an image past 4 MiB", 1056, false, false, 4194304 - 255, 0, ERR_FALHA_HARDWARE, 0},
  };
  for (const SbCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both geometries hold the same 8650752 bytes (1056 x 8192 and 264 x 32768), so one byte
    // offset is valid on either.
    velqara::FileFlash flash("CHIP", c.page_size, c.page_size == 1056 ? 8192 : 32768);
    ASSERT_TRUE(flash.ok());
    // The flags sit at byte 8448 for either page size, which is page 8 with 1056-byte pages and
    // page 32 with 264-byte pages. Both divisions are exact, so the words start at offset 0 of the
    // page.
    const uint32_t flags_page = 8448 / c.page_size;
    flash.Poke(flags_page, 0, Word(0x19710524) + Word(c.image_bytes));
    flash.FailOpen(c.fail_open);
    flash.FailGetId(c.fail_id);
    CmdDownloadSB cmd;
    // The error is seeded so that the successful rows can tell that Fiscal() left it alone.
    cmd.SetError(ERR_NO_ERROR);
    EXPECT_EQ(c.result, cmd.Fiscal());
    EXPECT_EQ(c.error, cmd.GetError());
    if (c.result == 1) {
      EXPECT_EQ(c.size, cmd.size);
      EXPECT_TRUE(DigestStarted(cmd.context));
      EXPECT_EQ(static_cast<int>(c.page_size), cmd.m_DataFlashPageSize);
      EXPECT_GE(cmd.dev_handle, 0);
    } else {
      // A failed preparation must not keep a device handle, including when the device opened and
      // only its identification failed.
      EXPECT_EQ(-1, cmd.dev_handle);
    }
    cmd.Destroy();
  }
}

// ---- Fiscal memory and journal ----

class DownloadRangeTest : public ::testing::Test {
 protected:
  // The file system is installed by the constructor, and SetUp() confirms it before anything is
  // loaded through it.
  DownloadRangeTest() : install_(&fs_), model_(new FiscalDataModel) {}

  void SetUp() override {
    ASSERT_TRUE(install_.installed());
    // The fiscal memory is loaded before the reductions are stored, and the controller needs its
    // model initialised first. Keep this order when adding steps.
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    model_->Init(1);
    fdc_.Init(model_.get());
    ModeManagerRecord().m_Causes = 0;
    manager_.SetInterfaceType(static_cast<EInterfaceType>(1));
    // Z reductions 1 to 3 on 4, 5 and 6 March 2024.
    ASSERT_TRUE(velqara_test::StoreReductions(&fdc_, 3));
    // The expected register patterns in the cases below hold only with exactly these three
    // reductions.
    ASSERT_EQ(3, fdc_.ReducaoZ_MFGetRegistersCount());
  }
  void TearDown() override {
    // The cancel flag and the mode causes live outside the fixture, so they are reset here to keep
    // one test from changing the next.
    ClearUserCancel(1);
    ModeManagerRecord().m_Causes = 0;
    m_MFManager.MFFree();
  }

  // Does the setup a live execution needs before Fiscal(). The tests here call Fiscal() directly,
  // so each command has to pass through this first.
  void Attach(Command& cmd) {
    cmd.SetFDController(&fdc_);
    cmd.SetCmdManager(&manager_);
    cmd.SetInstanceType(IT_EXEC_NORMAL);
    cmd.SetError(ERR_NO_ERROR);
  }

  // Everything the exporter streams.
  static std::string Stream(MF_Extractor* exporter) {
    std::string out;
    char chunk[8192];
    // Only a negative count ends the loop. A count of 0 appends nothing and asks again.
    for (int n; (n = exporter->GetData(chunk, sizeof(chunk))) >= 0;) out.append(chunk, n);
    return out;
  }

  // The default hour is mid-morning on purpose for range tests: a bound made here is not on a
  // day's edge, so any widening to whole days becomes visible.
  static RtcAbsoluteTime Day(int day, int hour = 10) {
    RtcAbsoluteTime t;
    t.Set(day, 3, 2024, hour, 0, 0);
    return t;
  }

  // The order of these members matters: install_ is built from fs_, so fs_ must be constructed
  // before it and destroyed after it. The same holds for the model, which fdc_ points to.
  velqara::MemoryFileSystem fs_;
  velqara::ScopedMemoryFileSystem install_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
  CommandManager manager_;
};

struct MFCase {
  const char* name;
  EModoParametro mode;
  int crz_from, crz_to;
  // A day of 0 leaves the command's own date untouched, as the CRZ and total rows need.
  int day_from, day_to;
  bool cancel;
  int result;
  int error;
  // Register i holds the reduction with CRZ i + 1, so CRZ 2 to 3 reads "0110" and days 4 to 5 read
  // "1100". Register 3 was not stored and stays '0' in each row. A null pointer means that no
  // exporter may exist.
  const char* wanted;  // registers the exporter takes ('1' per register 0..3)
};

TEST_F(DownloadRangeTest, FiscalMemoryRangeAndExporter) {
  // Held for the whole table because Fiscal() is called directly, not through a helper that takes
  // it.
  OwnModel own;
  const MFCase cases[] = {
      {"by CRZ", CRZ, 2, 3, 0, 0, false, 1, 1, "0110"},
      {"by date", DATA, 0, 0, 4, 5, false, 1, 1, "1100"},
      {"total", TOTAL, 0, 0, 0, 0, false, 1, 1, "1110"},
      {"CRZ range past the last Z", CRZ, 7, 9, 0, 0, false, 1, 1, "0000"},
      {"date range without a Z", DATA, 0, 0, 10, 12, false, 1, 1, "0000"},
      {"cancelled search", DATA, 0, 0, 4, 6, true, 0, ERR_COMANDO_CANCELADO_USUARIO, nullptr},
      {"unknown mode", COO, 1, 3, 0, 0, false, 0, ERR_INT_RECUPERACAO_MF, nullptr},
  };
  for (const MFCase& c : cases) {
    velqara_test::ScopedFirmwareServices services;
    SCOPED_TRACE(c.name);
    if (c.cancel) {
      services->executor_locks = &ExecutorLocks();  // the firmware's cancel flags
      // Raised before Fiscal() runs, so the search meets the cancel request already pending. The
      // locks must be in place first, since they hold the flag.
      SetUserCancel(1);
    }
    CmdDownloadMF cmd;
    Attach(cmd);
    cmd.m_eSearchMode = c.mode;
    cmd.m_iCRZInicial = c.crz_from;
    cmd.m_iCRZFinal = c.crz_to;
    if (c.day_from) cmd.m_DataHoraInicial = Day(c.day_from);
    if (c.day_to) cmd.m_DataHoraFinal = Day(c.day_to);
    EXPECT_EQ(c.result, cmd.Fiscal());
    EXPECT_EQ(c.error, cmd.GetError());
    if (c.wanted == nullptr) {
      // A cancelled search and an unknown mode must leave no exporter, unlike a range that matches
      // nothing, which succeeds and still gets one.
      EXPECT_EQ(nullptr, cmd.m_MfExport);
    } else {
      ASSERT_NE(nullptr, cmd.m_MfExport);
      EXPECT_TRUE(DigestStarted(cmd.m_Md5Context));
      const std::string image = Stream(cmd.m_MfExport);
      for (int i = 0; i < 4; ++i) {
        char name[40];
        snprintf(name, sizeof(name), "%s%04d", MF_Z_PATH, i);
        // A register counts as exported when its path appears in the stream: register 1 is looked
        // up as MF_Z_PATH followed by 0001.
        EXPECT_EQ(c.wanted[i] == '1', image.find(name) != std::string::npos) << name;
      }
    }
    cmd.Destroy();
    // Cleared while the locks are still installed, so the next row starts without a cancel
    // request.
    ClearUserCancel(1);
    services->executor_locks = nullptr;
  }
}

// The journal's search runs on the logger's thread; without it the download
// is not prepared and says so. The date range still covers whole days.
TEST_F(DownloadRangeTest, JournalSearchWithoutTheLoggerFails) {
  OwnModel own;
  CmdDownloadMFD mfd;
  Attach(mfd);
  mfd.m_eSearchMode = DATA;
  mfd.m_DataHoraInicial = Day(4);
  mfd.m_DataHoraFinal = Day(5);
  EXPECT_EQ(0, mfd.Fiscal());
  EXPECT_EQ(ERR_INT_RECUPERACAO_MF, mfd.GetError());
  EXPECT_EQ(nullptr, mfd.m_oFilesIterator);
  RtcAbsoluteTime end;
  end.Set(5, 3, 2024, 23, 59, 59);
  // The end was given as 10:00 on 5 March, so the command itself moved it to the last second of
  // that day, and did so even though the search failed.
  EXPECT_EQ(end, mfd.m_DataHoraFinal);
  mfd.Destroy();

  // The TDM searches the journal only once the fiscal memory succeeded.
  CmdDownloadTDM tdm;
  Attach(tdm);
  // COO is a mode the fiscal-memory search refuses, so this command stops at its first stage.
  tdm.m_eSearchMode = COO;
  EXPECT_EQ(0, tdm.Fiscal());
  EXPECT_EQ(ERR_INT_RECUPERACAO_MF, tdm.GetError());
  EXPECT_EQ(nullptr, tdm.m_MfExport);
  EXPECT_EQ(nullptr, tdm.tComponent);
  tdm.Destroy();

  // Its fiscal-memory part ready, a journal search that cannot run leaves
  // the snapshot unsaved: the snapshot comes last.
  CmdDownloadTDM after_mf;
  Attach(after_mf);
  after_mf.m_eSearchMode = CRZ;
  after_mf.m_iCRZInicial = 2;
  after_mf.m_iCRZFinal = 3;
  EXPECT_EQ(0, after_mf.Fiscal());
  EXPECT_EQ(ERR_INT_RECUPERACAO_MF, after_mf.GetError());
  // The error is the same as for the first TDM command. The exporter being present is what shows
  // that this one got past the fiscal memory and failed at the journal.
  EXPECT_NE(nullptr, after_mf.m_MfExport);
  EXPECT_EQ(nullptr, after_mf.m_oFilesIterator);
  EXPECT_EQ(nullptr, after_mf.tComponent);
  after_mf.Destroy();
}

// ---- Abandoned journal download ----

TEST(DownloadMFDTimerTest, EndsTheDownloadOnlyAfterItsTimeout) {
  RtcAbsoluteTime last;
  {
    velqara::ScopedFixedClock clock(4, 3, 2024, 10, 0, 0);
    last.GetCurrentDateTime();
  }
  // The deadline and the flag are static, so the test drives the timer without any command object.
  // The deadline is counted from 10:00:00, taken under the first fixed clock.
  CmdDownloadMFD::countTimeout = last + RtcRelativeTime(CmdDownloadMFD::defaultTimeoutSecs);
  CmdDownloadMFD::stillDownloading = 1;
  {
    velqara::ScopedFixedClock clock(4, 3, 2024, 10, 3, 20);  // 200 s after
    CmdDownloadMFD::eventTimer();
    EXPECT_EQ(1, CmdDownloadMFD::stillDownloading);
  }
  {
    // At 200 s the download still ran and at 201 s it has to be ended, so the limit is pinned to
    // the second.
    velqara::ScopedFixedClock clock(4, 3, 2024, 10, 3, 21);
    CmdDownloadMFD::eventTimer();
    EXPECT_EQ(0, CmdDownloadMFD::stillDownloading);
  }
}

}  // namespace
