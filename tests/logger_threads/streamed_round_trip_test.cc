// A programmed printer's day, run live and journaled through the logger's
// threads onto a host volume, with its fiscal memory on the memory volume:
// the MFD, MF and TDM downloads assembled from their reply packages are the
// files the library takes. Each passes the signature check, holds exactly
// the bytes of the journal files or the fiscal-memory export before its
// footer, and replays into the same database as the journal itself.
// (Registered after the logger's own tests, which start its threads.)
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/fiscal_commands.h"
#include "commands/replay_buffer.h"
#include "compared_output.h"
#include "firmware/reply_bench.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/programmed_printer.h"
#include "gtest/gtest.h"
#include "journal_volume/logger_monitor.h"
#include "logger_threads/live_day.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/host_board.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/mf_image_builder.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/services/buffer_manager.h"
#include "platform/services/signature.h"
#include "replay/journal_fixture.h"
#include "reports/entry_points.h"
#include "reports/report_fixtures.h"
#include "storage/logger_service.h"
#include "storage/mf_extractor.h"
#include "storage/mf_manager.h"

namespace {

using velqara_test::DayStep;
using velqara_test::Package;
using velqara_test::Rig;
using velqara_test::RunOnKernelThread;

// The printer names itself a model-II printer in its footers: its journal
// files travel as they are stored.
void ModelTwo(SignatureFooterIdentity* out) {
  strcpy(out->Modelo, "VQ-7100 RX SZ II");
  strcpy(out->Tipo, "ECF-IF");
  strcpy(out->Fab, "VQ0000000000000042");
  strcpy(out->VersaoSB, "01.02.03");
}

class StreamedRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velqara_test::StartLoggerThreads();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(use_memory_->installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("streamed"));
    model_.reset(new FiscalDataModel());
    model_->Init(1);
    controller_.Init(model_.get());
    ASSERT_TRUE(velqara::test::ProgramPrinter(&controller_, 1, 2, 2024));
    velqara::ChangeBoard(&velqara::Board::footer_identity, ModelTwo);
  }
  void TearDown() override {
    velqara::ChangeBoard(&velqara::Board::footer_identity, nullptr);
    m_MFManager.MFFree();
  }

  // Runs the steps live (check, fiscal effect, journal record); the paths
  // of the journal files they went to, in order.
  std::vector<std::string> RunDay(const std::vector<DayStep>& steps) {
    std::vector<std::string> paths;
    char signature[32];
    for (int i = 0; i < 32; ++i) signature[i] = static_cast<char>(0x40 + i);
    EXPECT_TRUE(RunOnKernelThread([&] {
      CloseLogFile();
      for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        velqara_test::ReplayBuffer slot;
        RtcAbsoluteTime at;
        at.Set(steps[i].code == CMD_ALTERA_STATUS_JORNADA && i > 0 ? 2 : 1, 2, 2024, 9,
               static_cast<int>(i % 60), static_cast<int>(i / 60));
        Command* command = velqara_test::RunLiveStep(&slot, &controller_, steps[i], at, signature);
        ASSERT_NE(nullptr, command);
        char path[256] = "";
        EXPECT_EQ(0, GetLoggerFullPath(path));
        if (paths.empty() || velqara_test::FileName(paths.back()) != velqara_test::FileName(path)) {
          paths.push_back(path);
        }
        command->Free();
      }
      CloseLogFile();
    }));
    return paths;
  }

  // An X reading and a receipt of `items` items, the Z reduction, and the
  // next period's X reading: the paths of the period's two journal files.
  std::vector<std::string> TwoPeriods(int items) {
    std::vector<DayStep> steps = {
        {CMD_ALTERA_STATUS_JORNADA, "2|", 1, false},
        {CMD_LEITURA_X, "0|", 1, true},
        {CMD_ABRE_CUPOM, "|||", 1, false},
    };
    for (int i = 0; i < items; ++i) {
      steps.push_back({CMD_VENDE_ITEM,
                       std::to_string(7000 + i) + "|PRODUTO " + std::to_string(i) +
                           "|T01|UN|1000|3|" + std::to_string(100 + i) + "|2|A|",
                       1, false});
    }
    steps.push_back({CMD_EFETUA_PAGAMENTO, "1|20000000|1||01|", 2, false});
    steps.push_back({CMD_FECHA_CUPOM, "0|0|OBRIGADO|", 1, true});
    steps.push_back({CMD_REDUCAO_Z, "||0|", 1, true});
    steps.push_back({CMD_ALTERA_STATUS_JORNADA, "2|", 1, false});
    steps.push_back({CMD_LEITURA_X, "0|", 1, true});
    return RunDay(steps);
  }

  // Prepares a download (of everything unless `select` says otherwise) and
  // joins its packages, from SPR 0 up to the one marked last; *error gets
  // the error a package ended the stream with (ERR_NO_ERROR when none).
  template <class C>
  std::string Download(C* download, const std::function<void(C*)>& select = nullptr,
                       EErrorType* error = nullptr) {
    std::string file;
    if (error != nullptr) *error = ERR_NO_ERROR;
    EXPECT_TRUE(RunOnKernelThread([&] {
      OwnModel own;
      download->SetFDController(&controller_);
      download->m_eSearchMode = TOTAL;
      if (select) select(download);
      ASSERT_EQ(1, download->Fiscal()) << download->GetError();
      for (int spr = 0; spr < 4096; ++spr) {
        Package p = bench_.Reply(*download, static_cast<BYTE>(spr));
        file += p.text;
        if (p.cat != 0 && error != nullptr) *error = download->GetError();
        if ((p.ret[0] & 1) != 0 || p.cat != 0) break;
      }
      download->Destroy();
    }));
    return file;
  }

  // The MFD file the library reads when the files come straight from the
  // volume: the selected ones, whole, then the end block.
  std::string DirectJournal(const std::vector<std::string>& paths) {
    velqara_test::MfdContainerBuilder direct(VQ7100RXSZ_II);
    for (const std::string& path : paths) direct.SubFile(volume_.Read(path));
    direct.Signature("");
    return std::string(direct.bytes().begin(), direct.bytes().end());
  }

  std::string Keep(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    velqara_test::WriteFile(path, bytes);
    return path;
  }
  std::string Database(const std::string& input, const std::string& mf, const std::string& name) {
    const std::string db = dir_.File(name);
    EXPECT_EQ(0, velqara::api::GeraSqliteDBTotal(input.c_str(), mf.c_str(), db.c_str())) << name;
    return velqara_test::DatabaseText(db);
  }
  static std::string BeforeFooter(const std::string& file) {
    return file.substr(0, file.rfind("\r\n<InformacoesSobreArquivo>"));
  }

  velqara_test::ScopedVolume volume_;
  velqara::MemoryFileSystem memory_;
  std::unique_ptr<velqara::ScopedMemoryFileSystem> use_memory_{
      new velqara::ScopedMemoryFileSystem(&memory_)};
  velqara::SoftwareCryptoChip chip_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController controller_;
  velqara_test::ReplyBench bench_;
  velqara_test::TempDir dir_;
};

TEST_F(StreamedRoundTripTest, DownloadsValidateAndReplayAsTheJournalItself) {
  // Enough items for the journal to span several packages.
  const std::vector<std::string> paths = TwoPeriods(150);
  ASSERT_EQ(2u, paths.size());

  const std::string journal = DirectJournal(paths);
  ASSERT_GT(journal.size(), 4096u);
  const std::string direct_path =
      Keep("direct.mfd", velqara_test::SignedDownload(journal, "MFD"));
  const std::string key = velqara_test::FileKeyText();

  Rig<CmdDownloadMFD> mfd(CMD_DOWNLOAD_MFD);
  const std::string mfd_file = Download(&mfd);
  Rig<CmdDownloadMF> mf(CMD_DOWNLOAD_MF);
  const std::string mf_file = Download(&mf);
  Rig<CmdDownloadTDM> tdm(CMD_DOWNLOAD_TDM);
  const std::string tdm_file = Download(&tdm);

  // The fiscal-memory export as the exporter gives it.
  MF_Extractor exporter;
  ASSERT_EQ(0, exporter.Init());
  ASSERT_EQ(0, exporter.Start(-1, -1));
  std::string image(exporter.GetInfo(), 34);
  std::vector<char> chunk(70000);
  for (int got; (got = exporter.GetData(chunk.data(), 70000)) > 0;) image.append(chunk.data(), got);
  exporter.Close();
  ASSERT_GT(image.size(), 34u);

  EXPECT_EQ(journal, BeforeFooter(mfd_file));
  EXPECT_EQ(image + velqara::MfTrailer(""), BeforeFooter(mf_file));
  const std::string tdm_before = BeforeFooter(tdm_file);
  const std::string journal_files = journal.substr(0, journal.size() - 5);  // no end block
  ASSERT_EQ(0u, tdm_before.find("<MF>" + image + "</MF><MFD>" + journal_files + "</MFD><MT>"));
  EXPECT_EQ("</MT>", tdm_before.substr(tdm_before.size() - 5));

  const std::string mfd_path = Keep("streamed.mfd", mfd_file);
  const std::string mf_path = Keep("streamed.mf", mf_file);
  const std::string tdm_path = Keep("streamed.tdm", tdm_file);
  for (const std::string& path : {mfd_path, mf_path, tdm_path}) {
    EXPECT_EQ(0, velqara::api::Validate(path.c_str(), key.c_str())) << path;
  }
  std::string forged = mfd_file;
  forged[100] ^= 1;
  EXPECT_NE(0, velqara::api::Validate(Keep("forged.mfd", forged).c_str(), key.c_str()));

  // The library reads the fiscal-memory part of the TDM through the image
  // reader, not the printer's volume.
  m_MFManager.MFFree();
  use_memory_.reset();
  const std::string journal_only = Database(direct_path, "", "direct.db");
  EXPECT_NE(std::string::npos, journal_only.find("PRODUTO 149"));
  EXPECT_EQ(journal_only, Database(mfd_path, "", "mfd.db"));
  const std::string direct_mf_path =
      Keep("direct.mf", velqara_test::SignedDownload(image + velqara::MfTrailer(""), "MF"));
  const std::string with_mf = Database(direct_path, direct_mf_path, "direct_mf.db");
  EXPECT_NE(journal_only, with_mf);
  EXPECT_EQ(with_mf, Database(mfd_path, mf_path, "mfd_mf.db"));
  EXPECT_EQ(with_mf, Database(tdm_path, "", "tdm.db"));
}

TEST_F(StreamedRoundTripTest, SelectionsByDateCrzAndCooSendTheirFiles) {
  // The period's file opens with CRZ 0 and COO 1, the next one's with CRZ 1
  // and COO 4; both carry the day they were opened.
  const std::vector<std::string> paths = TwoPeriods(3);
  ASSERT_EQ(2u, paths.size());
  const std::vector<uint8_t> head = volume_.Read(paths[0]);
  ASSERT_GT(head.size(), 6u);
  RtcAbsoluteTime opened;
  opened.s = velqara::ReadBigEndian32(head.data() + 2);
  RtcCalendar day;
  day = opened;
  RtcAbsoluteTime midnight, day_before;
  midnight.Set(day.day, day.month, day.year, 0, 0, 0);
  day_before.s = midnight.s - 86400;

  struct Case {
    const char* name;
    EModoParametro mode;
    RtcAbsoluteTime from;
    int low, high;
    std::vector<int> files;  // none: ERR_SEM_DOCTOS_NO_PARAM_INFORMADO
  } cases[] = {
      {"the day's dates", DATA, midnight, 0, 0, {0, 1}},
      {"the day before", DATA, day_before, 0, 0, {}},
      {"CRZ 0", CRZ, RtcAbsoluteTime(), 0, 0, {0}},
      {"CRZ 1", CRZ, RtcAbsoluteTime(), 1, 1, {1}},
      {"COO 1 to 3", COO, RtcAbsoluteTime(), 1, 3, {0}},
      {"COO 2 to 5, from inside the first file", COO, RtcAbsoluteTime(), 2, 5, {0, 1}},
  };
  const std::string key = velqara_test::FileKeyText();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<CmdDownloadMFD> mfd(CMD_DOWNLOAD_MFD);
    EErrorType error = ERR_NO_ERROR;
    const std::string file = Download<CmdDownloadMFD>(
        &mfd,
        [&](CmdDownloadMFD* d) {
          d->m_eSearchMode = c.mode;
          d->m_DataHoraInicial = c.from;
          d->m_DataHoraFinal = c.from;
          d->m_iCrzCooInicial = c.low;
          d->m_iCrzCooFinal = c.high;
        },
        &error);
    if (c.files.empty()) {
      EXPECT_EQ(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO, error);
      EXPECT_EQ("", file);
      continue;
    }
    ASSERT_EQ(ERR_NO_ERROR, error);
    std::vector<std::string> selected;
    for (int f : c.files) selected.push_back(paths[f]);
    const std::string journal = DirectJournal(selected);
    EXPECT_EQ(journal, BeforeFooter(file));
    const std::string name = "selection" + std::to_string(n++);
    const std::string path = Keep(name + ".mfd", file);
    EXPECT_EQ(0, velqara::api::Validate(path.c_str(), key.c_str()));
    const std::string direct = Keep(name + "_direct.mfd", velqara_test::SignedDownload(journal, "MFD"));
    EXPECT_EQ(Database(direct, "", name + "_direct.db"), Database(path, "", name + ".db"));
  }
}

}  // namespace
