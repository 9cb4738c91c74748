// Registered after the logger's own tests, which start its threads.
// The export to the USB volume over host doubles: a journal volume read
// through the logger's threads, a stick directory mapped as "tum:0:", a
// fiscal memory in memory, a file-backed serial flash and the software
// crypto chip. The files' names and contents (the same bytes as the
// downloads), the type bits, the space check, the printed outcomes and the
// faults that stop an export.
#include "firmware/usb_export.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/reply_bench.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/live_model_guard.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "logger_threads/live_day.h"
#include "modes/mode_record.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/devices/prn_buffer.h"
#include "reports/report_fixtures.h"
#include "reports/validate_mfd_file.h"
#include "storage/journal_builder.h"
#include "storage/logger_service.h"
#include "storage/mf_manager.h"

namespace {

using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;
using velqara_test::RunOnKernelThread;

// The serial number programmed in SetUp, then the fixed clock's date and time, 5 March 2024 at
// 14:07:09. Change the serial or the clock and this stem must follow, or no expected file name
// matches.
const char kStem[] = "VQ000000000000000001_20240305_140709";
const uint32_t kPage = 256;
// The word stored in the flash is 256 less than the image's length. 1000 gives four full pages and
// 232 bytes of a fifth, so the export has to stop inside a page.
const uint32_t kImageWord = 1000;  // the image is 1256 bytes

int g_retry_sleeps = 0;
// Stands in for the platform's sleep while a test runs. It returns at once, so retries cost no
// time, and it counts only waits of 50 ms; other lengths pass uncounted.
void CountRetrySleep(unsigned ms) {
  if (ms == 50) ++g_retry_sleeps;
}

// Local time of 8:00 on a day of March 2024, in seconds.
uint32_t March2024(int day, int hour = 8, int minute = 0, int second = 0) {
  RtcAbsoluteTime t;
  t.Set(day, 3, 2024, hour, minute, second);
  return t.Seconds();
}

// The non-empty lines of a printed text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Blank lines are dropped, so paper feeds do not matter to the expected texts, while the order
    // and number of the printed lines do.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Every test gets its own stick, journal, fiscal memory and flash, filled in SetUp. Exports and
// downloads run on a kernel thread; the checks then look at the stick's directory and at what the
// printer double recorded.
class UsbExportTest : public ::testing::Test {
 protected:
  UsbExportTest()
      : clock_(5, 3, 2024, 14, 7, 9), use_memory_(&memory_), flash_("CHIP", kPage, 64) {}

  void SetUp() override {
    OwnModel own;
    velqara_test::StartLoggerThreads(false);
    ASSERT_TRUE(RunOnKernelThread([] { CloseLogFile(); }));
    g_retry_sleeps = 0;
    previous_sleep_ = velqara::ChangeEnv(&velqara::Env::sleep, CountRetrySleep);

    stick_ = stick_root_.path() + "/stick";
    ASSERT_EQ(0, mkdir(stick_.c_str(), 0700));
    // Paths on "tum:0:" now land in a plain host directory, so the tests can list, read and delete
    // the exported files without going through the firmware.
    journal_.volume().MapVolume("tum:0:", stick_);

    FiscalDataController fdc;
    fdc.Init(nullptr);
    // These values come back in the exports: the serial number opens kStem, and the model, type,
    // version and taxpayer are spelled out in the key file's expected text.
    fdc.DadosECF_SetModelo("VQ7100RXSZ");
    fdc.DadosECF_SetTipoECF("ECF-IF");
    fdc.DadosECF_SetNrFabrECF("VQ000000000000000001");
    fdc.DadosECF_SetVersaoSB("01.00.07", 8);
    fdc.ProgramaCnpjIeIm("12345678000195", "111222333444", "98765", "SP", "000");

    ASSERT_TRUE(use_memory_.installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));

    // Each page starts 31 higher than the one before, modulo 256, so a page that is skipped,
    // repeated or out of order shows in a comparison. flash_bytes_ mirrors these 40 pages, 10240
    // bytes.
    for (uint32_t page = 0; page < 40; ++page) {
      std::string bytes(kPage, '\0');
      for (uint32_t i = 0; i < kPage; ++i) bytes[i] = static_cast<char>(page * 31 + i);
      flash_.Poke(page, 0, bytes);
      flash_bytes_ += bytes;
    }
    SetImageWord(kImageWord);

    // Journal files of 4, 5 and 6 March.
    AddJournalFile("2024\\03\\04030001.REZ", March2024(4), 1, 4000);
    AddJournalFile("2024\\03\\04030001.REC", March2024(4, 9), 1, 10);
    AddJournalFile("2024\\03\\05030002.REZ", March2024(5), 2, 7000);
    AddJournalFile("2024\\03\\06030003.REZ", March2024(6), 3, 300);
  }
  void TearDown() override {
    // The sleep function, the buffer limit, the loaded fiscal memory and the mode record's causes
    // outlive the fixture. Left as they are, they would reach the next test.
    velqara::ChangeEnv(&velqara::Env::sleep, previous_sleep_);
    velqara::ChangeBoard(&velqara::Board::prn_buffer_limit, 0u);
    m_MFManager.MFFree();
    ModeManagerRecord().m_Causes = 0;
    ModeManagerRecord().m_ExtCauses = 0;
  }

  // Writes the image word, low byte first, at byte 4 of page 8448 / 256 = 33: 1000 is 0x3E8 and
  // goes in as E8 03 00 00. The copy in flash_bytes_ changes at the same offset, 8452, because the
  // tests compare the export with it.
  void SetImageWord(uint32_t word) {
    std::string w(4, '\0');
    for (int i = 0; i < 4; ++i) w[i] = static_cast<char>(word >> (8 * i));
    ASSERT_TRUE(flash_.Poke(8448 / kPage, 4, w));
    flash_bytes_.replace((8448 / kPage) * kPage + 4, 4, w);
  }
  // In the paths used here the digits follow the arguments: 04030001 is 4 March, number 1. The
  // content repeats every 251 bytes, which does not line up with power-of-two blocks, so a piece
  // put at the wrong offset would show.
  void AddJournalFile(const std::string& path, uint32_t open_time, uint32_t crz, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(crz * 17 + i % 251);
    velqara_test::JournalFileBuilder file;
    file.Header(open_time, crz, crz * 10, 1).Raw(velqara_test::ToBytes(bytes));
    ASSERT_TRUE(journal_.Write(path, file.content())) << path;
  }

  // ExportFiles returns 1 even when the export fails, so a test has to read the outcome from the
  // paper and the stick. The printer is cleared first and holds the last run alone.
  void Export(int type, int from = 0, int to = 0) {
    bench_.printer.Clear();
    ASSERT_TRUE(RunOnKernelThread([&] {
      CExport_to_Pendrive exporter;
      EXPECT_EQ(1, exporter.ExportFiles(type, from, to));
    }));
  }

  // The stick's files by name (the volume's own records left out).
  std::map<std::string, std::string> Stick() {
    // A stick directory that is gone gives an empty map, which the "no stick" case relies on. The
    // map sorts by name, so expected lists stand in that order and not in the order of writing.
    std::map<std::string, std::string> files;
    DIR* dir = opendir(stick_.c_str());
    if (dir == nullptr) return files;
    while (struct dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      files[entry->d_name] = velqara_test::ReadFile(stick_ + "/" + entry->d_name);
    }
    closedir(dir);
    return files;
  }
  void ClearStick() {
    for (const auto& file : Stick()) remove((stick_ + "/" + file.first).c_str());
  }
  std::string File(const char* prefix, const char* suffix) {
    // A file that is not on the stick reads as an empty string, because operator[] adds the
    // missing key to the temporary map. Two missing files would therefore compare as equal.
    return Stick()[std::string(prefix) + kStem + suffix];
  }

  bool Valid(const std::string& file) {
    // The validator takes a path, so the bytes go through a scratch file that the next call
    // overwrites.
    const std::string path = scratch_.File("check");
    velqara_test::WriteFile(path, file);
    ValidateMFDFile validator;
    return validator.validateMFD(path.c_str(), velqara_test::FileKeyText().c_str()) == 1;
  }

  // A download's stream, pulled package by package as the host does.
  template <class Download>
  std::string Pull(Download* download) {
    std::string stream;
    EXPECT_TRUE(RunOnKernelThread([&] {
      OwnModel own;
      ASSERT_EQ(1, download->Fiscal());
      // The package number is a byte: pass 256 is sent as 0 again. The last package has bit 0 of
      // ret[0] set; the bound of 2000 ends a download that never sets it.
      for (int spr = 0; spr < 2000; ++spr) {
        Package p = bench_.Reply(*download, static_cast<BYTE>(spr));
        ASSERT_EQ(0, p.cat);
        stream += p.text;
        if ((p.ret[0] & 1) != 0) break;
      }
      download->Destroy();
    }));
    return stream;
  }
  std::string JournalDownload(EModoParametro mode, const RtcAbsoluteTime& from,
                              const RtcAbsoluteTime& to) {
    Rig<CmdDownloadMFD> mfd(CMD_DOWNLOAD_MFD);
    mfd.m_eSearchMode = mode;
    mfd.m_DataHoraInicial = from;
    mfd.m_DataHoraFinal = to;
    return Pull(&mfd);
  }

  velqara::ScopedFixedClock clock_;
  velqara_test::LiveModelGuard live_model_;
  velqara::SoftwareCryptoChip chip_;
  velqara_test::TempDir stick_root_;
  velqara_test::TempDir scratch_;
  std::string stick_;
  velqara_test::ScopedVolume journal_;
  velqara::MemoryFileSystem memory_;
  // Declared after memory_, whose address it takes, so it is built later and destroyed earlier.
  // Keep the two in this order.
  velqara::ScopedMemoryFileSystem use_memory_;
  velqara::FileFlash flash_;
  std::string flash_bytes_;
  ReplyBench bench_;
  decltype(velqara::Env::sleep) previous_sleep_ = nullptr;
};

TEST_F(UsbExportTest, TheTypeBitsChooseTheFilesNamedAfterTheStem) {
  const std::string mf = std::string(kStem) + ".MF", mfd = std::string(kStem) + ".MFD",
                    sb = std::string("SB") + kStem + ".BIN",
                    keys = std::string("CP") + kStem + ".TXT";
  // Bits 4 and 8 each bring the same pair, keys and flash image, and 15 has both bits set without
  // adding a file. The lists are sorted as Stick() sorts them: CP, SB, .MF, .MFD.
  struct Case {
    int type;
    std::vector<std::string> files;
  } cases[] = {
      {1, {mf}},
      {2, {mfd}},
      {4, {keys, sb}},
      {8, {keys, sb}},
      {15, {keys, sb, mf, mfd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ClearStick();
    Export(c.type);
    std::vector<std::string> names;
    for (const auto& file : Stick()) names.push_back(file.first);
    EXPECT_EQ(c.files, names);
    // The texts are Latin-1 bytes. The literals break after \xED because the c or d that follows
    // is a hex digit and would be read as part of the escape.
    EXPECT_EQ(std::vector<std::string>(
                  {"Aguarde", "In\xED" "cio de Download", "Grava\xE7\xE3o Conclu\xED" "da"}),
              Lines(bench_.printer.text));
    EXPECT_EQ("SetLedDownloadState", bench_.printer.calls.front());
    EXPECT_EQ(1, std::count(bench_.printer.calls.begin(), bench_.printer.calls.end(),
                            "ClearLedDownloadState"));
  }
  // The console command exports everything.
  ClearStick();
  // The stick had to be emptied first: with the clock standing still, the files of the type 15
  // case have the same names and would make up the count of 4 by themselves.
  ASSERT_TRUE(RunOnKernelThread([] { EXPECT_EQ(0, export_cmd(0, nullptr)); }));
  EXPECT_EQ(4u, Stick().size());
}

TEST_F(UsbExportTest, TheFilesAreTheDownloadsAndTheirFootersCheck) {
  FiscalDataController fdc;
  fdc.Init(nullptr);
  // Without stored keys the key file would hold single spaces as values, and the modulus and
  // exponent checks at the end would find nothing.
  ASSERT_EQ(1, fdc.PublicKeys_MFStore());
  // A file larger than the cache and the read pieces.
  AddJournalFile("2024\\03\\06030003.REC", March2024(6, 9), 3, 1200000);
  Export(15);

  Rig<CmdDownloadMF> mf(CMD_DOWNLOAD_MF);
  mf.m_eSearchMode = TOTAL;
  const std::string mf_stream = Pull(&mf);
  const RtcAbsoluteTime none;
  const std::string mfd_stream = JournalDownload(TOTAL, none, none);
  ASSERT_GT(mf_stream.size(), 34u + 33u);
  // The five journal files hold 4000 + 10 + 7000 + 300 + 1200000 = 1211310 bytes besides their
  // headers. The bound keeps the comparison below from passing on two short or empty streams.
  ASSERT_GT(mfd_stream.size(), 1211000u);
  // The clock stands still: even the footers are the same.
  EXPECT_EQ(mf_stream, File("", ".MF"));
  EXPECT_EQ(mfd_stream, File("", ".MFD"));

  const std::string sb = File("SB", ".BIN");
  EXPECT_EQ(flash_bytes_.substr(0, kImageWord + 256), sb.substr(0, kImageWord + 256));
  // The search starts right behind the image's 1256 bytes and the difference must be 0: the footer
  // follows at once, with no padding up to the page's end.
  EXPECT_EQ(0u, sb.find("\r\n<", kImageWord + 256) - (kImageWord + 256));
  for (const char* suffix : {".MF", ".MFD"}) EXPECT_TRUE(Valid(File("", suffix))) << suffix;
  EXPECT_TRUE(Valid(sb));
  EXPECT_TRUE(Valid(File("CP", ".TXT")));

  // The keys are the register's, the file key's as the host's key text.
  const std::string keys = File("CP", ".TXT");
  std::string file_key = velqara_test::FileKeyText();
  // The key text is 256 characters of modulus, one separator and then the exponent. Both sides are
  // put in upper case before comparing, tags included, so the case of the hex digits does not
  // matter.
  const std::string modulus = file_key.substr(0, 256), exponent = file_key.substr(257);
  auto upper = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  EXPECT_NE(std::string::npos,
            upper(keys).find("\n           <ARQUIVOSELETRONICOS>\n               <MODULO>" +
                             upper(modulus) + "</MODULO>\n"));
  // The exponent is matched only up to its closing tag, so characters in front of it would not
  // fail the check.
  EXPECT_NE(std::string::npos, upper(keys).find(upper(exponent) + "</EXPOENTE>\n"));
}

TEST_F(UsbExportTest, KeysThatCannotBeReadGiveSingleSpaceValues) {
  Export(4);
  const std::string keys = File("CP", ".TXT");
  const std::string text =
      "<ChavesPublicas>\n"
      "   <ECF>\n"
      "       <Fabricante>Velquist S.A.</Fabricante>\n"
      "       <Modelo>VQ7100RXSZ</Modelo>\n"
      "       <Tipo>ECF-IF</Tipo>\n"
      "       <FAB>VQ000000000000000001</FAB>\n"
      "       <VersaoSB>01.00.07</VersaoSB>\n"
      "       <Usuario>\n"
      "           <CNPJ>12345678000195</CNPJ>\n"
      "           <IE>111222333444</IE>\n"
      "           <IM>98765</IM>\n"
      "       </Usuario>\n"
      "       <Chaves>\n"
      "           <ArquivosEletronicos>\n"
      "               <Modulo> </Modulo>\n"
      "               <Expoente> </Expoente>\n"
      "           </ArquivosEletronicos>\n"
      "           <DocumentosEmitidos>\n"
      "               <Modulo> </Modulo>\n"
      "               <Expoente> </Expoente>\n"
      "           </DocumentosEmitidos>\n"
      "       </Chaves>\n"
      "   </ECF>\n"
      "</ChavesPublicas>\n";
  EXPECT_EQ(text, keys.substr(0, text.size()));
  EXPECT_EQ("\r\n<", keys.substr(text.size(), 3));
  // Keys that cannot be read leave the file itself whole: its footer is written and still checks.
  EXPECT_TRUE(Valid(keys));
}

TEST_F(UsbExportTest, TheWholeJournalWhenEitherTimeIs0) {
  Export(2);
  const std::string whole = File("", ".MFD");
  ASSERT_FALSE(whole.empty());
  // The range covers 5 March from 0:00:00 to 23:59:59. Of the four journal files only the one of
  // 7000 bytes, opened that day at 8:00, belongs to it.
  const int from = static_cast<int>(March2024(5, 0)), to = static_cast<int>(March2024(5, 23, 59, 59));
  for (const std::pair<int, int>& times : {std::make_pair(from, 0), std::make_pair(0, to)}) {
    ClearStick();
    Export(2, times.first, times.second);
    EXPECT_EQ(whole, File("", ".MFD")) << times.first << " " << times.second;
  }
  // Both times: the files of that range, as the download by date has them.
  ClearStick();
  Export(2, from, to);
  RtcAbsoluteTime start, end;
  start.Set(5, 3, 2024, 0, 0, 0);
  end.Set(5, 3, 2024, 12, 0, 0);  // the download takes the end's whole day
  const std::string by_date = JournalDownload(DATA, start, end);
  // The equality below would also hold if export and download both ignored the dates; being
  // shorter than the whole journal shows that files were left out.
  EXPECT_LT(by_date.size(), whole.size());
  EXPECT_EQ(by_date, File("", ".MFD"));
}

TEST_F(UsbExportTest, FreeSpaceMustExceedTheJournalAndTwelveMiB) {
  journal_.volume().SetVolumeSize(100u << 20);
  journal_.volume().SetFreeSpace(60u << 20);
  // 100 MiB less 60 MiB free makes 40 MiB of journal in use, and 0xC00000 is 12 MiB, so the limit
  // is 52 MiB or 54525952 bytes. Exactly that is refused and one byte more is enough. The journal
  // counts even for type 1, which does not export it.
  const uint32_t needed = (40u << 20) + 0xC00000;
  const std::vector<std::string> refused = {
      "Aguarde", "In\xED" "cio de Download", "*** Espa\xE7o Insuficiente ***",
      "*** Download n\xE3o realizado ***", "Falha na Grava\xE7\xE3o", "Tente novamente"};
  journal_.volume().SetFreeSpace("tum:0:", needed);
  Export(1);
  EXPECT_TRUE(Stick().empty());
  EXPECT_EQ(refused, Lines(bench_.printer.text));

  journal_.volume().SetFreeSpace("tum:0:", needed + 1);
  Export(1);
  EXPECT_EQ(1u, Stick().size());
  EXPECT_EQ("Grava\xE7\xE3o Conclu\xED" "da", Lines(bench_.printer.text).back());
}

TEST_F(UsbExportTest, EachOutcomeIsPrinted) {
  const std::vector<std::string> start = {"Aguarde", "In\xED" "cio de Download"};
  // The cases share one journal, and the second deletes its files for good. A case that needs
  // journal data must stand before it.
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<std::string> ending;
  } cases[] = {
      {"done", [] {}, {"Grava\xE7\xE3o Conclu\xED" "da"}},
      {"an empty journal",
       [this] { ASSERT_GT(std::filesystem::remove_all(journal_.root() + "/2024"), 0u); },
       {"Grava\xE7\xE3o Conclu\xED" "da", "MFD n\xE3o cont\xE9m dados fiscais"}},
      {"no memory for the cache", [] { velqara::ChangeBoard(&velqara::Board::prn_buffer_limit, (1u << 20) - 1); },
       {"Falha na Grava\xE7\xE3o", "Tente novamente"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearStick();
    c.setup();
    Export(2);
    std::vector<std::string> expected = start;
    expected.insert(expected.end(), c.ending.begin(), c.ending.end());
    EXPECT_EQ(expected, Lines(bench_.printer.text));
    velqara::ChangeBoard(&velqara::Board::prn_buffer_limit, 0u);
  }
  // Nothing is printed where the printer cannot print; the files are made.
  ClearStick();
  bench_.printer.can_print = 0;
  Export(1);
  EXPECT_EQ("", bench_.printer.text);
  EXPECT_EQ(1u, Stick().size());
}

TEST_F(UsbExportTest, AFailingPartStopsTheRestAndLeavesItsFileWithoutFooter) {
  const std::string mf = std::string(kStem) + ".MF", mfd = std::string(kStem) + ".MFD",
                    sb = std::string("SB") + kStem + ".BIN",
                    keys = std::string("CP") + kStem + ".TXT";
  // The leftovers show the order of the work: MF, keys, flash image, journal. With type 15 a
  // failing MF file leaves nothing after it; with type 6, which is 2 + 4, a refused image leaves
  // the key file but no .MFD.
  struct Case {
    const char* name;
    int type;
    std::function<void()> setup;
    // Names as Stick() lists them, directories included: in the first case the entry is the
    // directory that blocks the MF file's name.
    std::vector<std::string> files;
    std::vector<std::string> unfinished;  // files without a footer
    int retry_sleeps;
  } cases[] = {
      {"the MF file cannot be made", 15,
       [&] { ASSERT_EQ(0, mkdir((stick_ + "/" + mf).c_str(), 0700)); }, {mf}, {}, 0},
      {"a journal piece that cannot be read", 2,
       [this] {
         // The last read of a whole export is one of the last file's bytes:
         // from there on every read fails.
         const int before = journal_.volume().read_calls();
         // A trial run that only counts reads. Its complete file must go before the real run,
         // which uses the same name. The 1000 failures then outlast the retries, which sleep five
         // times before the export gives up.
         Export(2);
         const int reads = journal_.volume().read_calls() - before;
         ClearStick();
         journal_.volume().FailReads(1000, reads - 1);
       },
       {mfd}, {mfd}, 5},
      {"an image size past 4 MiB", 6, [this] { SetImageWord(4194049); }, {keys, sb}, {sb}, 0},
      {"an image size that wraps", 6, [this] { SetImageWord(0xFFFFFF80u); }, {keys, sb}, {sb},
       0},
      {"a short write on the stick", 15, [this] { journal_.volume().LimitWrites({100}); }, {mf},
       {mf}, 0},
      {"no cache", 15, [] { velqara::ChangeBoard(&velqara::Board::prn_buffer_limit, (1u << 20) - 1); }, {}, {}, 0},
      {"no stick", 15, [this] { ASSERT_GT(std::filesystem::remove_all(stick_), 0u); }, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearStick();
    // Undoes what an earlier case may have done to the stick: a directory in the MF file's place,
    // or no stick at all. Where there is nothing to undo the calls fail and change nothing.
    rmdir((stick_ + "/" + mf).c_str());
    mkdir(stick_.c_str(), 0700);
    // Back to the good size before each case. The bad ones are 4194049 + 256 = 4194305, one byte
    // past 4 MiB, and 0xFFFFFF80 + 256, which wraps in 32 bits to 128 and would look small enough.
    SetImageWord(kImageWord);
    g_retry_sleeps = 0;
    c.setup();
    Export(c.type);
    journal_.volume().FailReads(0);
    journal_.volume().LimitWrites({});
    velqara::ChangeBoard(&velqara::Board::prn_buffer_limit, 0u);
    std::map<std::string, std::string> files = Stick();
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    EXPECT_EQ(c.files, names);
    for (const std::string& name : c.unfinished) {
      // A missing file would read as empty and pass here; the comparison of names above is what
      // proves that it exists.
      EXPECT_EQ(std::string::npos, files[name].find("</AssinaturaDigital>")) << name;
    }
    const std::vector<std::string> printed = Lines(bench_.printer.text);
    // Guards the step back of two lines from the end. Only those two are compared, as the lines
    // before them may differ from case to case.
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(std::vector<std::string>({"Falha na Grava\xE7\xE3o", "Tente novamente"}),
              std::vector<std::string>(printed.end() - 2, printed.end()));
    EXPECT_EQ(c.retry_sleeps, g_retry_sleeps);
  }
}

}  // namespace
