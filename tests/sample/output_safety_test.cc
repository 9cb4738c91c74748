// Every exported function that writes a file, run on a sample as a careless
// or hostile host would call it: with its output path naming one of its own
// inputs, the call is refused and the input stays as it was; with its output
// on a device that fills up, the call fails and leaves no file of its own
// (a former file of the report's name as it was).
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/failing_writes.h"
#include "foundation/flush_faults.h"
#include "platform/host/host_env.h"
#include "reports/report_fixtures.h"
#include "sample/sample_generator.h"
#include "sample/suite_sample.h"
#include "velqara.h"

// A namespace of its own: other files of the suite have their own Export,
// OutputIn and NothingLeft.
namespace output_safety_test {
namespace {

using velqara_test::FolderEntries;
using velqara_test::kFirst;
using velqara_test::kLast;
using velqara_test::ReadFile;
using velqara_test::TempDir;

// What an export writes at its output path.
enum OutputKind {
  kReport,    // a report file (signed ones end with their closing line)
  kSigned,    // a report file that ends with an EAD or notice line
  kFolder,    // CF-e documents in the folder
  kDatabase,  // the report database (built beside, then moved into place)
};

// While alive, no file the process writes may grow past `bytes` (writes
// past it fail with EFBIG, the signal ignored): the report database's own
// writes fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previous_signal_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    struct rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previous_signal_);
  }

 private:
  struct rlimit previous_;
  void (*previous_signal_)(int);
};

// One exported function that writes: the inputs it reads, what it writes,
// its answer when its output cannot be written whole, and the call with a
// given output path.
struct Export {
  const char* name;
  std::vector<std::string> inputs;
  OutputKind kind;
  int failure;
  std::function<int(const char* out)> call;
};

// A one-day sample (journal, fiscal memory, their TDM, the key) and a text
// second copy of it, made once for the suite in the folder "in".
class OutputSafetyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    in_ = dir_->File("in");
    ASSERT_EQ(0, mkdir(in_.c_str(), 0700));
    velqara_sample::SampleOptions options;
    options.days = 1;
    options.receiptsPerDay = 4;
    options.itemsPerReceipt = 3;
    options.seed = 11;
    velqara_sample::SampleFiles files;
    std::string error;
    ASSERT_TRUE(velqara_sample::WriteSample(options, in_, &files, &error))
        << error;
    mfd_ = files.mfd;
    mf_ = files.mf;
    tdm_ = files.tdm;
    const std::string key = ReadFile(in_ + "/sample_key.txt");
    key_ = key.substr(0, key.find('\n'));
    copy_ = in_ + "/second_copy.txt";
    ASSERT_EQ(0, VelqGeraTxtTotal(tdm_.c_str(), copy_.c_str(), key_.c_str()));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Every exported function that writes a file or into a folder, signing
  // with the key text `key` (the sample's by default; null for the notice
  // line).
  static std::vector<Export> Exports(const char* key = key_.c_str()) {
    const char* tdm = tdm_.c_str();
    const char* mfd = mfd_.c_str();
    const char* mf = mf_.c_str();
    return {
        {"VelqGeraRegistrosTipoE", {mfd, mf}, kSigned, 4,
         [=](const char* out) {
           return VelqGeraRegistrosTipoE(mfd, mf, out, kFirst, kLast, "TDM",
                                         key);
         }},
        {"VelqGeraRegistrosTipoE_V2", {tdm}, kSigned, 4,
         [=](const char* out) {
           return VelqGeraRegistrosTipoE_V2(tdm, nullptr, out, kFirst, kLast,
                                            "TDM", key);
         }},
        {"VelqGeraRegistrosTipoE_CAT52", {tdm}, kSigned, 4,
         [=](const char* out) {
           return VelqGeraRegistrosTipoE_CAT52(tdm, nullptr, out, kFirst,
                                               kLast, "TDM", key);
         }},
        {"VelqGeraRegistrosTipoE_CAT52_V2", {mf}, kSigned, 4,
         [=](const char* out) {
           return VelqGeraRegistrosTipoE_CAT52_V2(nullptr, mf, out, kFirst,
                                                  kLast, "MF", key);
         }},
        {"VelqGeraSpedFiscalECF", {tdm}, kSigned, 4,
         [=](const char* out) {
           return VelqGeraSpedFiscalECF(tdm, out, kFirst, kLast, "A", "5102",
                                        "", "1.65", "7.6", key);
         }},
        {"VelqGeraSpedFiscalCompleto", {tdm}, kSigned, 4,
         [=](const char* out) {
           return VelqGeraSpedFiscalCompleto(tdm, out, kFirst, kLast, "T", "",
                                             "", "65", "300", "LOJA",
                                             "3550308", key);
         }},
        {"VelqGeraSintegra", {tdm}, kReport, 7,
         [=](const char* out) {
           std::string input = tdm, output = out;
           char name[] = "Loja", street[] = "Rua", none[] = "",
                district[] = "Centro", zip[] = "01000-000",
                city[] = "Cidade", phone[] = "1100000000", contact[] = "Ana";
           return VelqGeraSintegra(&input[0], &output[0], 2026, 3, name,
                                   street, 10, none, district, zip, city,
                                   phone, none, contact, 0x3F);
         }},
        {"VelqGeraTxtTotal", {tdm}, kSigned, 4,
         [=](const char* out) { return VelqGeraTxtTotal(tdm, out, key); }},
        {"VelqGeraTxtPorCOO", {mfd}, kSigned, 4,
         [=](const char* out) {
           return VelqGeraTxtPorCOO(mfd, out, 1, 999999, key);
         }},
        {"VelqGeraTxtPorCRZ", {tdm}, kSigned, 4,
         [=](const char* out) { return VelqGeraTxtPorCRZ(tdm, out, 1, 1, key); }},
        {"VelqGeraTxtPorData", {tdm}, kSigned, 4,
         [=](const char* out) {
           return VelqGeraTxtPorData(tdm, out, kFirst, kLast, key);
         }},
        {"VelqGeraSqliteDBTotal", {mfd, mf}, kDatabase, 5,
         [=](const char* out) { return VelqGeraSqliteDBTotal(mfd, mf, out); }},
        {"VelqGeraSqliteDBPorCOO", {mfd, mf}, kDatabase, 5,
         [=](const char* out) {
           return VelqGeraSqliteDBPorCOO(mfd, mf, out, 1, 999999);
         }},
        {"VelqGeraSqliteDBPorData", {mfd}, kDatabase, 5,
         [=](const char* out) {
           return VelqGeraSqliteDBPorData(mfd, nullptr, out, kFirst, kLast);
         }},
        {"VelqGeraTxtMFPorCRZ", {mf}, kReport, 4,
         [=](const char* out) { return VelqGeraTxtMFPorCRZ(mf, out, 1, 1, 1); }},
        {"VelqGeraTxtMFPorData", {mf}, kReport, 4,
         [=](const char* out) {
           return VelqGeraTxtMFPorData(mf, out, kFirst, kLast, 0);
         }},
        {"VelqGeraXmlCfePorCOO", {tdm}, kFolder, 4,
         [=](const char* out) {
           return VelqGeraXmlCfePorCOO(tdm, out, 1, 999999, key);
         }},
        {"VelqGeraXmlCfePorData", {mfd}, kFolder, 4,
         [=](const char* out) {
           return VelqGeraXmlCfePorData(mfd, out, kFirst, kLast, key);
         }},
        {"VelqGeraInfoArquivoMfdTdm", {tdm}, kReport, 4,
         [=](const char* out) { return VelqGeraInfoArquivoMfdTdm(tdm, out); }},
        {"VelqGeraDiagnosticoFitaDetalhe", {copy_}, kReport, 4,
         [=](const char* out) {
           return VelqGeraDiagnosticoFitaDetalhe(copy_.c_str(), out);
         }},
    };
  }

  static TempDir* dir_;
  static std::string in_, mfd_, mf_, tdm_, key_, copy_;
};

TempDir* OutputSafetyTest::dir_ = nullptr;
std::string OutputSafetyTest::in_, OutputSafetyTest::mfd_,
    OutputSafetyTest::mf_, OutputSafetyTest::tdm_, OutputSafetyTest::key_,
    OutputSafetyTest::copy_;

// A folder of its own for one call's output, and the output path in it
// (for the CF-e exports, a folder made for the documents).
std::string OutputIn(const std::string& folder, const Export& e) {
  EXPECT_EQ(0, mkdir(folder.c_str(), 0700));
  std::string path = folder + "/" + e.name;
  if (e.kind == kFolder) {
    EXPECT_EQ(0, mkdir(path.c_str(), 0700));
  }
  return path;
}

// Whether the call left nothing at its output: no file, or no document in
// the folder, and nothing else beside it.
bool NothingLeft(const std::string& folder, const Export& e) {
  std::string path = folder + "/" + e.name;
  if (e.kind == kFolder) {
    return FolderEntries(path).empty() &&
           FolderEntries(folder) == std::vector<std::string>{e.name};
  }
  return FolderEntries(folder).empty();
}

// The calls succeed on a path of their own (so a refusal below is the
// refusal, not a failure of the call).
TEST_F(OutputSafetyTest, EveryExportWritesOnAPathOfItsOwn) {
  const std::string out = dir_->File("own");
  ASSERT_EQ(0, mkdir(out.c_str(), 0700));
  for (const Export& e : Exports()) {
    SCOPED_TRACE(e.name);
    std::string path = out + "/" + e.name;
    if (e.kind == kFolder) {
      ASSERT_EQ(0, mkdir(path.c_str(), 0700));
    }
    EXPECT_EQ(0, e.call(path.c_str()));
  }
  EXPECT_EQ(Exports().size(), FolderEntries(out).size());
  EXPECT_FALSE(FolderEntries(out + "/VelqGeraXmlCfePorCOO").empty());
}

// The output path names an input: the same path, another spelling of it, a
// hard link or a symbolic link to it. Refused with 9; the input is
// byte-identical and nothing is created.
TEST_F(OutputSafetyTest, OutputNamingAnInputIsRefused) {
  const std::string links = dir_->File("links");
  ASSERT_EQ(0, mkdir(links.c_str(), 0700));
  const std::string hard = links + "/hard";
  const std::string soft = links + "/soft";
  const std::string in_name = in_.substr(in_.rfind('/') + 1);
  for (const Export& e : Exports()) {
    for (const std::string& input : e.inputs) {
      const std::string bytes = ReadFile(input);
      ASSERT_FALSE(bytes.empty());
      const std::string base = input.substr(input.rfind('/') + 1);
      ASSERT_EQ(0, link(input.c_str(), hard.c_str()));
      ASSERT_EQ(0, symlink(input.c_str(), soft.c_str()));
      const std::vector<std::string> in_before = FolderEntries(in_);
      const std::vector<std::string> links_before = FolderEntries(links);
      const struct {
        const char* kind;
        std::string path;
      } spellings[] = {
          {"same path", input},
          {"other spelling", in_ + "/../" + in_name + "/./" + base},
          {"hard link", hard},
          {"symbolic link", soft},
      };
      for (const auto& s : spellings) {
        SCOPED_TRACE(std::string(e.name) + " over " + base + ", " + s.kind);
        EXPECT_EQ(9, e.call(s.path.c_str()));
        EXPECT_TRUE(ReadFile(input) == bytes);
        EXPECT_EQ(in_before, FolderEntries(in_));
        EXPECT_EQ(links_before, FolderEntries(links));
      }
      ASSERT_EQ(0, unlink(hard.c_str()));
      ASSERT_EQ(0, unlink(soft.c_str()));
    }
  }
}

// Runs the export with its output on a device that fills up part way (the
// database's own writes past 64 KiB fail as on a full disk).
int CallOnAFillingDevice(const Export& e, const std::string& out) {
  if (e.kind == kDatabase) {
    FileSizeLimit limit(64 * 1024);
    return e.call(out.c_str());
  }
  velqara_test::FailingWrites full(100);
  const int code = e.call(out.c_str());
  EXPECT_GT(velqara_test::FailingWrites::refused(), 0);
  return code;
}

// A report whose writing the device refuses part way: the export fails
// (4; Sintegra keeps its 7, the report database its 5), no closing line is
// added and no file is left. (With room, the same calls succeed: above.)
TEST_F(OutputSafetyTest, ReportNotWrittenWholeIsAFailureAndLeavesNoFile) {
  for (const Export& e : Exports()) {
    SCOPED_TRACE(e.name);
    const std::string folder = dir_->File(std::string("full_") + e.name);
    const std::string out = OutputIn(folder, e);
    EXPECT_EQ(e.failure, CallOnAFillingDevice(e, out));
    EXPECT_TRUE(NothingLeft(folder, e));
  }
}

// A former file of the report's name, with a mode of its own.
const char kFormer[] = "former report\n";
void WriteFormer(const std::string& path) {
  velqara_test::WriteFile(path, kFormer);
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
}

// The former file is there as it was: its bytes and its mode.
void ExpectFormerAsItWas(const std::string& path) {
  EXPECT_EQ(kFormer, ReadFile(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

// The same refusal over a former file of the report's name (a document of
// the CF-e folder): the call fails before its rename and leaves the former
// file as it was, its bytes and its mode, and nothing beside it (no
// temporary, no document added).
TEST_F(OutputSafetyTest, ReportNotWrittenWholeLeavesTheFormerFileAsItWas) {
  for (const Export& e : Exports()) {
    SCOPED_TRACE(e.name);
    const std::string folder = dir_->File(std::string("former_") + e.name);
    const std::string out = OutputIn(folder, e);
    const std::string former = e.kind == kFolder ? out + "/former.xml" : out;
    WriteFormer(former);
    EXPECT_EQ(e.failure, CallOnAFillingDevice(e, out));
    ExpectFormerAsItWas(former);
    const std::string name = former.substr(former.rfind('/') + 1);
    EXPECT_EQ(std::vector<std::string>{name},
              FolderEntries(e.kind == kFolder ? out : folder));
  }
}

// The report is written whole but its closing line (the EAD line, or the
// notice line of a report that cannot be signed) does not fit: the report
// is cut, so the export fails with 4 and removes it.
TEST_F(OutputSafetyTest, ClosingLineNotWrittenIsAFailureAndLeavesNoFile) {
  const struct {
    const char* line;
    const char* key;
  } closings[] = {{"EAD line", key_.c_str()}, {"notice line", nullptr}};
  for (const auto& closing : closings) {
    for (const Export& e : Exports(closing.key)) {
      if (e.kind != kSigned) continue;
      SCOPED_TRACE(std::string(e.name) + ", " + closing.line);
      const std::string room =
          dir_->File(std::string("whole_") + closing.line + e.name);
      const std::string good = OutputIn(room, e);
      ASSERT_EQ(0, e.call(good.c_str()));
      const std::string whole = ReadFile(good);
      const size_t closing_at = whole.rfind("EAD");
      ASSERT_NE(std::string::npos, closing_at);
      // Room for all but the last bytes of the closing line.
      const std::string folder =
          dir_->File(std::string("cut_") + closing.line + e.name);
      const std::string out = OutputIn(folder, e);
      velqara_test::FailingWrites full(whole.size() - 10);
      EXPECT_EQ(4, e.call(out.c_str()));
      EXPECT_TRUE(NothingLeft(folder, e));
    }
  }
}

// What an export left at its output: the report's bytes, or each document
// of the folder, its name and its bytes.
std::string Left(const std::string& out, const Export& e) {
  if (e.kind != kFolder) return ReadFile(out);
  std::string all;
  for (const std::string& name : FolderEntries(out)) {
    all += name + "\n" + ReadFile(out + "/" + name) + "\n";
  }
  return all;
}

// The flushes around the rename fail: a folder that may not be opened for
// its flush (a drop box, mode 0333, as a non-root user sees it) counts as
// flushed and the call answers 0 with the new report whole; a folder the
// disk fails to flush after the rename answers the call's write error and
// leaves the new report (the CF-e documents) under its name, whole; a file
// the disk fails to flush is never renamed: the call answers its write
// error, leaves no temporary, and leaves the former file as it was, its
// bytes and its mode. A file beside the output is never touched.
TEST_F(OutputSafetyTest, AReportRenamedIntoPlaceIsNeverRemoved) {
  const struct {
    const char* fault;
    int open_folder, folder_flush, file_flush;
    bool renamed, answers_0;
  } faults[] = {
      {"drop box", EACCES, 0, 0, true, true},
      {"folder flush EIO", 0, EIO, 0, true, false},
      {"file flush EIO", 0, 0, EIO, false, false},
  };
  // The reports that carry their making's time read this one.
  velqara::ScopedFixedClock clock(5, 3, 2026, 10, 0, 0);
  for (const Export& e : Exports()) {
    const std::string own = dir_->File(std::string("reference_") + e.name);
    const std::string reference = OutputIn(own, e);
    ASSERT_EQ(0, e.call(reference.c_str())) << e.name;
    const std::string whole = Left(reference, e);
    ASSERT_FALSE(whole.empty()) << e.name;
    for (const auto& f : faults) {
      SCOPED_TRACE(std::string(e.name) + ", " + f.fault);
      const std::string folder =
          dir_->File(std::string(f.fault) + "_" + e.name);
      const std::string out = OutputIn(folder, e);
      // The CF-e documents are new names in their folder; a report replaces
      // an older file of its name.
      const std::string beside = (e.kind == kFolder ? out : folder) + "/beside";
      velqara_test::WriteFile(beside, "beside");
      if (e.kind != kFolder) WriteFormer(out);
      int code;
      {
        velqara_test::FlushFaults fault(f.open_folder, f.folder_flush,
                                        f.file_flush);
        code = e.call(out.c_str());
      }
      EXPECT_EQ(f.answers_0 ? 0 : e.failure, code);
      if (e.kind == kFolder) {
        const std::string docs = Left(out, e);
        const std::string only_beside = "beside\nbeside\n";
        // The reference's documents, every one, with "beside" among them.
        std::string documents = docs;
        const size_t at = documents.find(only_beside);
        ASSERT_NE(std::string::npos, at);
        documents.erase(at, only_beside.size());
        EXPECT_TRUE((f.renamed ? whole : "") == documents);
        EXPECT_EQ(std::vector<std::string>{e.name}, FolderEntries(folder));
      } else if (f.renamed) {
        EXPECT_TRUE(whole == ReadFile(out));
        EXPECT_EQ((std::vector<std::string>{e.name, "beside"}),
                  FolderEntries(folder));
      } else {
        EXPECT_EQ((std::vector<std::string>{e.name, "beside"}),
                  FolderEntries(folder));
        ExpectFormerAsItWas(out);
      }
      EXPECT_EQ("beside", ReadFile(beside));
    }
  }
}

// /dev/full, a device whose every write fails: the report exports fail (the
// device is only closed, never removed).
TEST_F(OutputSafetyTest, ReportOnAFullDeviceIsAFailure) {
  struct stat st;
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full here";
  for (const Export& e : Exports()) {
    // The database is built beside its path and the documents in a folder.
    if (e.kind == kDatabase || e.kind == kFolder) continue;
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.failure, e.call("/dev/full"));
    ASSERT_EQ(0, stat("/dev/full", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

}  // namespace
}  // namespace output_safety_test
