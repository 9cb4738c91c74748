// Every exported function that writes, over broken inputs (a file that is
// not there, an empty file, a file cut in half, another kind of file):
// each call that fails leaves no file it created, neither at its output
// path nor, for the CF-e exports, in its folder (an input that is not there
// fails every call; on the others a call may make the report of what it
// could read, whole). A report that
// was already at the output path is left as it was by a call that fails
// (its bytes and its mode), never removed nor left cut. And a refusal
// before anything is opened (an invalid range) leaves an existing report
// untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "reports/report_fixtures.h"
#include "sample/sample_generator.h"
#include "sample/suite_sample.h"
#include "velqara.h"

// A namespace of its own: other files of the suite have their own Export.
namespace export_failure_test {
namespace {

using velqara_test::FolderEntries;
using velqara_test::kFirst;
using velqara_test::kLast;
using velqara_test::ReadFile;
using velqara_test::TempDir;
using velqara_test::WriteFile;

// The inputs of one call: the journal or TDM, the fiscal memory, the text
// second copy.
struct Inputs {
  std::string journal, tdm, mf, copy;
};

// One exported function that writes: whether it writes documents into a
// folder, and the call on given inputs with a given output path, key and
// date range.
struct Export {
  const char* name;
  bool folder;
  std::function<int(const Inputs&, const char* out, const char* key, const char* from,
                    const char* to)>
      call;
};

std::vector<Export> Exports() {
  typedef const Inputs& In;
  typedef const char* Text;
  return {
      {"VelqGeraRegistrosTipoE", false,
       [](In in, Text out, Text key, Text from, Text to) {
         return VelqGeraRegistrosTipoE(in.journal.c_str(), in.mf.c_str(), out, from, to, "TDM",
                                       key);
       }},
      {"VelqGeraRegistrosTipoE_V2", false,
       [](In in, Text out, Text key, Text from, Text to) {
         return VelqGeraRegistrosTipoE_V2(in.tdm.c_str(), nullptr, out, from, to, "TDM", key);
       }},
      {"VelqGeraRegistrosTipoE_CAT52", false,
       [](In in, Text out, Text key, Text from, Text to) {
         return VelqGeraRegistrosTipoE_CAT52(in.tdm.c_str(), nullptr, out, from, to, "TDM", key);
       }},
      {"VelqGeraRegistrosTipoE_CAT52_V2", false,
       [](In in, Text out, Text key, Text from, Text to) {
         return VelqGeraRegistrosTipoE_CAT52_V2(nullptr, in.mf.c_str(), out, from, to, "MF",
                                                key);
       }},
      {"VelqGeraSpedFiscalECF", false,
       [](In in, Text out, Text key, Text from, Text to) {
         return VelqGeraSpedFiscalECF(in.tdm.c_str(), out, from, to, "A", "5102", "", "1.65",
                                      "7.6", key);
       }},
      {"VelqGeraSpedFiscalCompleto", false,
       [](In in, Text out, Text key, Text from, Text to) {
         return VelqGeraSpedFiscalCompleto(in.tdm.c_str(), out, from, to, "T", "", "", "65",
                                           "300", "LOJA", "3550308", key);
       }},
      {"VelqGeraSintegra", false,
       [](In in, Text out, Text, Text, Text) {
         std::string input = in.tdm, output = out;
         char name[] = "Loja", street[] = "Rua", none[] = "", district[] = "Centro",
              zip[] = "01000-000", city[] = "Cidade", phone[] = "1100000000",
              contact[] = "Ana";
         return VelqGeraSintegra(&input[0], &output[0], 2026, 3, name, street, 10, none,
                                 district, zip, city, phone, none, contact, 0x3F);
       }},
      {"VelqGeraTxtTotal", false,
       [](In in, Text out, Text key, Text, Text) {
         return VelqGeraTxtTotal(in.tdm.c_str(), out, key);
       }},
      {"VelqGeraTxtPorCOO", false,
       [](In in, Text out, Text key, Text, Text) {
         return VelqGeraTxtPorCOO(in.journal.c_str(), out, 1, 999999, key);
       }},
      {"VelqGeraTxtPorCRZ", false,
       [](In in, Text out, Text key, Text, Text) {
         return VelqGeraTxtPorCRZ(in.tdm.c_str(), out, 1, 1, key);
       }},
      {"VelqGeraTxtPorData", false,
       [](In in, Text out, Text key, Text from, Text to) {
         return VelqGeraTxtPorData(in.tdm.c_str(), out, from, to, key);
       }},
      {"VelqGeraSqliteDBTotal", false,
       [](In in, Text out, Text, Text, Text) {
         return VelqGeraSqliteDBTotal(in.journal.c_str(), in.mf.c_str(), out);
       }},
      {"VelqGeraSqliteDBPorCOO", false,
       [](In in, Text out, Text, Text, Text) {
         return VelqGeraSqliteDBPorCOO(in.journal.c_str(), in.mf.c_str(), out, 1, 999999);
       }},
      {"VelqGeraSqliteDBPorData", false,
       [](In in, Text out, Text, Text from, Text to) {
         return VelqGeraSqliteDBPorData(in.journal.c_str(), nullptr, out, from, to);
       }},
      {"VelqGeraTxtMFPorCRZ", false,
       [](In in, Text out, Text, Text, Text) {
         return VelqGeraTxtMFPorCRZ(in.mf.c_str(), out, 1, 1, 1);
       }},
      {"VelqGeraTxtMFPorData", false,
       [](In in, Text out, Text, Text from, Text to) {
         return VelqGeraTxtMFPorData(in.mf.c_str(), out, from, to, 0);
       }},
      {"VelqGeraXmlCfePorCOO", true,
       [](In in, Text out, Text key, Text, Text) {
         return VelqGeraXmlCfePorCOO(in.tdm.c_str(), out, 1, 999999, key);
       }},
      {"VelqGeraXmlCfePorData", true,
       [](In in, Text out, Text key, Text from, Text to) {
         return VelqGeraXmlCfePorData(in.journal.c_str(), out, from, to, key);
       }},
      {"VelqGeraInfoArquivoMfdTdm", false,
       [](In in, Text out, Text, Text, Text) {
         return VelqGeraInfoArquivoMfdTdm(in.tdm.c_str(), out);
       }},
      {"VelqGeraDiagnosticoFitaDetalhe", false,
       [](In in, Text out, Text, Text, Text) {
         return VelqGeraDiagnosticoFitaDetalhe(in.copy.c_str(), out);
       }},
  };
}

// A one-day sample, a text second copy of it, and the broken inputs made
// from them, once for the suite.
class ExportFailureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string in = dir_->File("in");
    ASSERT_EQ(0, mkdir(in.c_str(), 0700));
    velqara_sample::SampleOptions options;
    options.days = 1;
    options.receiptsPerDay = 6;
    options.itemsPerReceipt = 3;
    options.seed = 17;
    velqara_sample::SampleFiles files;
    std::string error;
    ASSERT_TRUE(velqara_sample::WriteSample(options, in, &files, &error)) << error;
    whole_ = new Inputs{files.mfd, files.tdm, files.mf, in + "/second_copy.txt"};
    const std::string key = ReadFile(in + "/sample_key.txt");
    key_ = key.substr(0, key.find('\n'));
    ASSERT_EQ(0, VelqGeraTxtTotal(files.tdm.c_str(), whole_->copy.c_str(), key_.c_str()));
  }
  static void TearDownTestSuite() {
    delete whole_;
    whole_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }

  // The inputs broken one way, in a folder of their own.
  static Inputs Broken(const std::string& how) {
    const std::string folder = dir_->File("broken_" + how);
    mkdir(folder.c_str(), 0700);
    Inputs broken;
    std::string* parts[] = {&broken.journal, &broken.tdm, &broken.mf, &broken.copy};
    const std::string* wholes[] = {&whole_->journal, &whole_->tdm, &whole_->mf, &whole_->copy};
    const char* names[] = {"sample.mfd", "sample.tdm", "sample.mf", "copy.txt"};
    for (int i = 0; i < 4; ++i) {
      *parts[i] = folder + "/" + names[i];
      const std::string bytes = ReadFile(*wholes[i]);
      if (how == "missing") continue;
      if (how == "empty") WriteFile(*parts[i], "");
      if (how == "cut") WriteFile(*parts[i], bytes.substr(0, bytes.size() / 2));
      // Each input is another kind of file: the fiscal memory where a
      // journal is wanted, the journal where the others are.
      if (how == "other") WriteFile(*parts[i], ReadFile(i == 2 ? whole_->journal : whole_->mf));
    }
    return broken;
  }

  static TempDir* dir_;
  static Inputs* whole_;
  static std::string key_;
};

TempDir* ExportFailureTest::dir_ = nullptr;
Inputs* ExportFailureTest::whole_ = nullptr;
std::string ExportFailureTest::key_;

// The output of one call in a folder of its own (for the CF-e exports, a
// folder made for the documents).
std::string OutputIn(const std::string& folder, const Export& e) {
  EXPECT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::string path = folder + "/" + e.name;
  if (e.folder) {
    EXPECT_EQ(0, mkdir(path.c_str(), 0700));
  }
  return path;
}

// Nothing at the output: no file, or an empty documents folder, and nothing
// else beside it.
bool NothingLeft(const std::string& folder, const Export& e) {
  if (e.folder) {
    return FolderEntries(folder + "/" + e.name).empty() &&
           FolderEntries(folder) == std::vector<std::string>{e.name};
  }
  return FolderEntries(folder).empty();
}

// The whole inputs make every report (so the failures below are the
// inputs').
TEST_F(ExportFailureTest, WholeInputsMakeEveryReport) {
  for (const Export& e : Exports()) {
    SCOPED_TRACE(e.name);
    const std::string folder = dir_->File(std::string("whole_") + e.name);
    const std::string out = OutputIn(folder, e);
    EXPECT_EQ(0, e.call(*whole_, out.c_str(), key_.c_str(), kFirst, kLast));
    EXPECT_FALSE(NothingLeft(folder, e));
  }
}

// The table: every export on every kind of broken input fails and leaves
// no file it created.
TEST_F(ExportFailureTest, EachFailureLeavesNoOutputFile) {
  const char* const kHow[] = {"missing", "empty", "cut", "other"};
  int failures = 0;
  for (const char* how : kHow) {
    const Inputs inputs = Broken(how);
    for (const Export& e : Exports()) {
      SCOPED_TRACE(std::string(e.name) + " on " + how + " inputs");
      const std::string folder = dir_->File(std::string(how) + "_" + e.name);
      const std::string out = OutputIn(folder, e);
      const int code = e.call(inputs, out.c_str(), key_.c_str(), kFirst, kLast);
      if (code == 0) {
        // A report of what could be read (an empty journal's empty report
        // with its notice line, a cut journal's first half): made whole,
        // and left. An input that is not there always fails.
        EXPECT_NE(std::string("missing"), how);
        EXPECT_FALSE(NothingLeft(folder, e));
        continue;
      }
      ++failures;
      EXPECT_TRUE(NothingLeft(folder, e)) << "answered " << code;
    }
  }
  // Missing inputs fail every export; the other broken ones many more.
  EXPECT_GE(failures, 2 * static_cast<int>(Exports().size()));
}

// A report already at the output path, on every kind of broken input: a
// call that fails leaves it as it was, its bytes and its mode, whatever it
// met (a missing input, damaged input part way through its report), with no
// temporary beside it; a call that answers 0 replaces it whole. The
// documents already in a CF-e folder stay.
TEST_F(ExportFailureTest, AnEarlierReportStaysAsItWasWhenTheCallFails) {
  const std::string earlier = "an earlier report\n";
  const char* const kHow[] = {"missing", "empty", "cut", "other"};
  int failures = 0, damaged = 0;
  for (const char* how : kHow) {
    const Inputs inputs = Broken(how);
    for (const Export& e : Exports()) {
      SCOPED_TRACE(std::string(e.name) + " on " + how + " inputs");
      const std::string folder = dir_->File(std::string("earlier_") + how + e.name);
      const std::string out = OutputIn(folder, e);
      const std::string file = e.folder ? out + "/earlier.xml" : out;
      WriteFile(file, earlier);
      ASSERT_EQ(0, chmod(file.c_str(), 0640));
      const int code = e.call(inputs, out.c_str(), key_.c_str(), kFirst, kLast);
      if (code == 0 && !e.folder) {
        EXPECT_NE(std::string("missing"), how);
        EXPECT_NE(earlier, ReadFile(file));
        continue;
      }
      if (code != 0) ++failures;
      if (code == 6) ++damaged;
      EXPECT_EQ(earlier, ReadFile(file)) << "answered " << code;
      struct stat st;
      ASSERT_EQ(0, stat(file.c_str(), &st));
      EXPECT_EQ(0640u, st.st_mode & 07777);
      if (e.folder) {
        if (code != 0) {
          EXPECT_EQ(std::vector<std::string>{"earlier.xml"}, FolderEntries(out));
        }
      } else {
        EXPECT_EQ(std::vector<std::string>{e.name}, FolderEntries(folder));
      }
    }
  }
  EXPECT_GE(failures, 2 * static_cast<int>(Exports().size()));
  EXPECT_GT(damaged, 0) << "no call met damaged input part way";
}

// A refusal before anything is opened (a reversed date range, a COO range
// out of bounds) leaves an existing report exactly as it was.
TEST_F(ExportFailureTest, ARefusalLeavesAnEarlierReportUntouched) {
  const std::string earlier = "an earlier report\n";
  const struct {
    const char* name;
    std::function<int(const char* out)> call;
  } refusals[] = {
      {"VelqGeraTxtPorData",
       [&](const char* out) {
         return VelqGeraTxtPorData(whole_->tdm.c_str(), out, "03/03/2026", "02/03/2026",
                                   key_.c_str());
       }},
      {"VelqGeraTxtPorCOO",
       [&](const char* out) {
         return VelqGeraTxtPorCOO(whole_->tdm.c_str(), out, 5, 1, key_.c_str());
       }},
      {"VelqGeraTxtMFPorCRZ",
       [&](const char* out) { return VelqGeraTxtMFPorCRZ(whole_->mf.c_str(), out, 1, 1, 2); }},
      {"VelqGeraRegistrosTipoE",
       [&](const char* out) {
         return VelqGeraRegistrosTipoE(whole_->tdm.c_str(), nullptr, out, kFirst, kLast, "tdm",
                                       key_.c_str());
       }},
      {"VelqGeraSqliteDBPorData",
       [&](const char* out) {
         return VelqGeraSqliteDBPorData(whole_->tdm.c_str(), nullptr, out, "31/02/2026",
                                        kLast);
       }},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const std::string out = dir_->File(std::string("refused_") + refusal.name);
    WriteFile(out, earlier);
    struct stat before;
    ASSERT_EQ(0, stat(out.c_str(), &before));
    EXPECT_NE(0, refusal.call(out.c_str()));
    EXPECT_EQ(earlier, ReadFile(out));
  }
}

}  // namespace
}  // namespace export_failure_test
