// The CF-e XML export through the exported functions: the files of the
// signature records in range, their names and place, the range rules, the
// refusals and failures, and the TDM split left behind by nobody.
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/software_crypto_chip.h"
#include "reports/cfe_xml_export.h"
#include "reports/cfe_xml_export_fixture.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "velqara.h"

namespace {

using velqara_test::At;
using velqara_test::CfeJournalBuilder;
using velqara_test::kCancellation;
using velqara_test::kSale;
using velqara_test::ReadFile;
using velqara_test::WriteFile;

const char kSignatureTag[] = "<Assinatura>";

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

// Points TMPDIR at a folder of the test for its lifetime.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& dir) {
    const char* old = getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  bool had_;
  std::string old_;
};

class CfeXmlExportTest : public ::testing::Test {
 public:
  // A journal of receipt 41 sold, signed, cancelled (42) and signed, and
  // receipt 43 sold and signed, all on 10/03/2014; keys and documents are
  // kept for the expectations.
  void SetUp() override {
    folder_ = dir_.File("out");
    mkdir(folder_.c_str(), 0700);
    CfeJournalBuilder journal(At(10, 3, 2014, 8));
    journal.Sale(At(10, 3, 2014, 10)).Signature(kSale);
    sale_key_ = journal.Key();
    sale_coo_ = journal.Coo();
    sale_document_ = journal.LastDocument();
    journal.Cancel(At(10, 3, 2014, 10, 30)).Signature(kCancellation);
    cancel_key_ = journal.Key();
    cancel_coo_ = journal.Coo();
    cancel_document_ = journal.LastDocument();
    journal.Sale(At(10, 3, 2014, 11), 2).Signature(kSale);
    second_key_ = journal.Key();
    second_coo_ = journal.Coo();
    ASSERT_EQ("", journal.failure());
    journal_ = dir_.File("journal.mfd");
    WriteFile(journal_, journal.Journal());
    tdm_ = journal.Tdm();
  }

  std::string Sale(const std::string& key) { return "AD" + key + ".xml"; }
  std::string Cancellation(const std::string& key) {
    return "ADC" + key + ".xml";
  }
  std::string Exported(const std::string& name) {
    return ReadFile(folder_ + "/" + name);
  }
  std::string LastLine() const {
    std::vector<std::string> lines = log_.Lines();
    return lines.empty() ? "" : lines.back();
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : log_.Lines())
      if (l == line) return true;
    return false;
  }

  // Writes a journal of more sales than one batch of the export holds and
  // answers their documents' names (`*last`: the last one's).
  std::set<std::string> WriteManySales(std::string* last) {
    const int kDocuments = 130;  // one batch and a short one
    CfeJournalBuilder journal(At(10, 3, 2014, 7));
    std::set<std::string> names;
    for (int i = 0; i < kDocuments; ++i) {
      journal.Sale(At(10, 3, 2014, 8 + i / 12, (i % 12) * 5)).Signature(kSale);
      names.insert(Sale(journal.Key()));
      if (last != nullptr) *last = Sale(journal.Key());
    }
    if (!journal.failure().empty()) return {};
    WriteFile(journal_, journal.Journal());
    return names;
  }

  velqara::SoftwareCryptoChip chip_;
  velqara_test::LogCapture log_;
  velqara_test::TempDir dir_;
  std::string folder_, journal_, tdm_;
  std::string sale_key_, cancel_key_, second_key_;
  std::string sale_document_, cancel_document_;
  int sale_coo_ = 0, cancel_coo_ = 0, second_coo_ = 0;
};

// The text of a document with the signature's characters taken out.
std::string WithoutSignatureText(const std::string& document) {
  size_t start = document.find(kSignatureTag);
  if (start == std::string::npos) return document;
  start += strlen(kSignatureTag);
  size_t end = document.find("</Assinatura>", start);
  if (end == std::string::npos) return document;
  return document.substr(0, start) + document.substr(end);
}

TEST_F(CfeXmlExportTest, WritesOneFilePerSignatureRecordNamedByItsKey) {
  ASSERT_EQ(44u, sale_key_.size());
  EXPECT_EQ(0, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(),
                                    sale_coo_, second_coo_, nullptr));
  const std::set<std::string> expected = {
      Sale(sale_key_), Cancellation(cancel_key_), Sale(second_key_)};
  EXPECT_EQ(expected, Entries(folder_));
  // Nothing beside the folder.
  EXPECT_EQ((std::set<std::string>{"journal.mfd", "out"}),
            Entries(dir_.path()));
  // Each file is the document the printer signed, with its signature.
  EXPECT_EQ(sale_document_, WithoutSignatureText(Exported(Sale(sale_key_))));
  EXPECT_EQ(cancel_document_,
            WithoutSignatureText(Exported(Cancellation(cancel_key_))));
  EXPECT_TRUE(Logged("Gerando XMLs!"));
  EXPECT_EQ("Fim da Gera\xE7\xE3o dos arquivos XML selecionados!", LastLine());
}

// The printer signed each document with its file key; the exported file,
// its recorded signature inserted, verifies with the library's own check
// and with the openssl command line (the recovered block holds the MD5 of
// the document without the signature's text at bytes 2 to 17).
TEST_F(CfeXmlExportTest, ExportedDocumentsVerifyWithThePrintersKey) {
  ASSERT_EQ(0, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(),
                                    sale_coo_, second_coo_, nullptr));
  const std::string key = velqara_test::FileKeyText();
  const std::string pem = dir_.File("file_public.pem");
  WriteFile(pem, velqara::SoftwareCryptoChip::FilePublicKeyPem());
  const bool openssl = system("openssl version >/dev/null 2>&1") == 0;
  const std::set<std::string> files = Entries(folder_);
  ASSERT_EQ(3u, files.size());
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = folder_ + "/" + name;
    EXPECT_EQ(0, VelqValidaCFe(path.c_str(), key.c_str()));
    const std::string document = ReadFile(path);
    const size_t start = document.find(kSignatureTag) + strlen(kSignatureTag);
    const std::string hex = document.substr(start, 256);
    ASSERT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
    if (!openssl) continue;
    velqara_test::TempDir work;
    const std::string block =
        velqara_test::RecoverEadBlock(work, "EAD" + hex, pem);
    ASSERT_EQ(128u, block.size());
    unsigned char md5[16];
    velqara_test::Md5Of(WithoutSignatureText(document), md5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(md5), 16),
              block.substr(2, 16));
  }
  // A changed byte no longer verifies.
  const std::string path = folder_ + "/" + Sale(sale_key_);
  std::string document = ReadFile(path);
  document[50] = document[50] == 'X' ? 'Y' : 'X';
  WriteFile(path, document);
  EXPECT_EQ(10, VelqValidaCFe(path.c_str(), key.c_str()));
}

TEST_F(CfeXmlExportTest, SelectsTheRecordsOfTheRange) {
  struct Case {
    const char* name;
    int (*call)(CfeXmlExportTest*);
    std::vector<std::string> files;  // "sale", "cancel", "second"
  };
  const Case cases[] = {
      {"receipt alone",
       [](CfeXmlExportTest* t) {
         return VelqGeraXmlCfePorCOO(t->journal_.c_str(), t->folder_.c_str(),
                                     t->sale_coo_, t->sale_coo_, nullptr);
       },
       {"sale"}},
      {"from the cancellation",
       [](CfeXmlExportTest* t) {
         return VelqGeraXmlCfePorCOO(t->journal_.c_str(), t->folder_.c_str(),
                                     t->cancel_coo_, 999999, "key");
       },
       {"cancel", "second"}},
      {"before the receipts",
       [](CfeXmlExportTest* t) {
         return VelqGeraXmlCfePorCOO(t->journal_.c_str(), t->folder_.c_str(),
                                     1, t->sale_coo_ - 1, nullptr);
       },
       {}},
      // The end date's whole day is taken: every command ran after 00:00.
      {"the day",
       [](CfeXmlExportTest* t) {
         return VelqGeraXmlCfePorData(t->journal_.c_str(), t->folder_.c_str(),
                                      "10/03/2014", "10/03/2014", nullptr);
       },
       {"sale", "cancel", "second"}},
      {"the day before",
       [](CfeXmlExportTest* t) {
         return VelqGeraXmlCfePorData(t->journal_.c_str(), t->folder_.c_str(),
                                      "01/03/2014", "09/03/2014", nullptr);
       },
       {}},
      {"the day after",
       [](CfeXmlExportTest* t) {
         return VelqGeraXmlCfePorData(t->journal_.c_str(), t->folder_.c_str(),
                                      "11/03/2014", "12/03/2014", nullptr);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velqara_test::TempDir out;
    folder_ = out.path();
    EXPECT_EQ(0, c.call(this));
    std::set<std::string> expected;
    for (const std::string& f : c.files) {
      expected.insert(f == "sale"     ? Sale(sale_key_)
                      : f == "cancel" ? Cancellation(cancel_key_)
                                      : Sale(second_key_));
    }
    EXPECT_EQ(expected, Entries(folder_));
  }
}

// A record is written only after the closing of its own receipt was
// replayed in range, and only when it names that receipt.
TEST_F(CfeXmlExportTest, RecordsWithoutTheirReceiptsClosingGiveNoFile) {
  // The journal starts after the closing of receipt 41.
  CfeJournalBuilder late(At(10, 3, 2014, 8));
  late.Sale(At(10, 3, 2014, 10))
      .StartJournalHere(At(10, 3, 2014, 10, 5))
      .Signature(kSale);
  const std::string late_key = late.Key();
  const int late_coo = late.Coo();
  late.Sale(At(10, 3, 2014, 11)).Signature(kSale);
  const std::string next_key = late.Key();
  ASSERT_EQ("", late.failure());
  WriteFile(journal_, late.Journal());
  EXPECT_EQ(0, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(),
                                    late_coo, late_coo + 1, nullptr));
  EXPECT_EQ(std::set<std::string>{Sale(next_key)}, Entries(folder_));

  // A record that names another receipt than the one just closed.
  CfeJournalBuilder other(At(10, 3, 2014, 8));
  other.Sale(At(10, 3, 2014, 10));
  const int coo = other.Coo();
  other.Signature(kSale, coo - 1);
  ASSERT_EQ("", other.failure());
  WriteFile(journal_, other.Journal());
  log_.Clear();
  velqara_test::TempDir out;
  EXPECT_EQ(0, VelqGeraXmlCfePorCOO(journal_.c_str(), out.path().c_str(), 1,
                                    999999, nullptr));
  EXPECT_TRUE(Entries(out.path()).empty());
  char line[128];
  snprintf(line, sizeof(line),
           "COO do documento (%06d) \xE9 diferente do COO da assinatura "
           "gravada (%06d)",
           coo, coo - 1);
  EXPECT_TRUE(Logged(line)) << LastLine();
}

// A journal that starts after a receipt's opening holds no search key for
// that receipt: its signature record is logged and skipped, every later
// document is still made, and the answer says one was left out; as the
// call failed, it leaves none of its documents. A range after the skipped
// receipt exports the others.
TEST_F(CfeXmlExportTest, ARecordWithoutItsSearchKeyIsSkippedAndTheRestExported) {
  CfeJournalBuilder cut(At(10, 3, 2014, 8));
  cut.SaleOpenedBeforeTheJournal(At(10, 3, 2014, 10)).Signature(kSale);
  const int skipped_coo = cut.Coo();
  cut.Sale(At(10, 3, 2014, 11)).Signature(kSale);
  const std::string sale = cut.Key();
  cut.Cancel(At(10, 3, 2014, 11, 30)).Signature(kCancellation);
  const std::string cancel = cut.Key();
  cut.Sale(At(10, 3, 2014, 12), 2).Signature(kSale);
  const std::string last = cut.Key();
  ASSERT_EQ("", cut.failure());
  WriteFile(journal_, cut.Journal());
  const std::string key = velqara_test::FileKeyText();
  char skipped[64];
  snprintf(skipped, sizeof(skipped), "Documento do COO %06d n\xE3o exportado!",
           skipped_coo);
  const std::vector<std::function<int(const std::string&)>> exports = {
      [&](const std::string& out) {
        return VelqGeraXmlCfePorCOO(journal_.c_str(), out.c_str(), 1, 999999,
                                    nullptr);
      },
      [&](const std::string& out) {
        return VelqGeraXmlCfePorData(journal_.c_str(), out.c_str(),
                                     "10/03/2014", "10/03/2014", nullptr);
      }};
  for (size_t i = 0; i < exports.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "by COO" : "by date");
    velqara_test::TempDir out;
    log_.Clear();
    EXPECT_EQ(6, exports[i](out.path()));
    EXPECT_TRUE(Logged(skipped)) << LastLine();
    EXPECT_EQ("Fim da Gera\xE7\xE3o dos arquivos XML selecionados!", LastLine());
    EXPECT_TRUE(Logged("Chave de busca do CF-e inv\xE1lida!"));
    EXPECT_TRUE(Entries(out.path()).empty());
  }
  velqara_test::TempDir out;
  EXPECT_EQ(0, VelqGeraXmlCfePorCOO(journal_.c_str(), out.path().c_str(),
                                    skipped_coo + 1, 999999, nullptr));
  const std::set<std::string> files = Entries(out.path());
  EXPECT_EQ((std::set<std::string>{Sale(sale), Cancellation(cancel), Sale(last)}),
            files);
  for (const std::string& name : files) {
    EXPECT_EQ(0, VelqValidaCFe((out.path() + "/" + name).c_str(), key.c_str()))
        << name;
  }
}

TEST_F(CfeXmlExportTest, OtherPrinterModelsGiveSixAndWriteNothing) {
  for (const char* model : {"VQ-7100 RX SZ", "OUTRO"}) {
    SCOPED_TRACE(model);
    CfeJournalBuilder journal(At(10, 3, 2014, 8));
    journal.Sale(At(10, 3, 2014, 10)).Signature(kSale);
    WriteFile(journal_, journal.Journal(model));
    log_.Clear();
    EXPECT_EQ(6, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(), 1,
                                      999999, nullptr));
    EXPECT_TRUE(Entries(folder_).empty());
    // No line of its own after the call's parameter line.
    EXPECT_EQ(0u, LastLine().find("Par\xE2metros:("));
  }
}

// The printer's serial number from the journal's snapshot goes into the
// search key: a key that is not 44 digits never becomes a file name.
TEST_F(CfeXmlExportTest, SearchKeysThatAreNotFortyFourDigitsAreRefused) {
  const char* serials[] = {
      "VQ/../../../../tmp/vq",   // a path in the key
      "VQ0000000000000042",      // a short serial: 42 digits
      "VQ00000000000000000AB",   // letters
  };
  for (const char* serial : serials) {
    SCOPED_TRACE(serial);
    CfeJournalBuilder journal(At(10, 3, 2014, 8), 40, serial);
    journal.Sale(At(10, 3, 2014, 10)).Signature(kSale);
    ASSERT_EQ("", journal.failure());
    ASSERT_FALSE(velqara::IsCfeSearchKey(journal.Key().c_str()));
    WriteFile(journal_, journal.Journal());
    log_.Clear();
    EXPECT_EQ(6, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(), 1,
                                      999999, nullptr));
    EXPECT_TRUE(Entries(folder_).empty());
    EXPECT_EQ((std::set<std::string>{"journal.mfd", "out"}),
              Entries(dir_.path()));
    EXPECT_TRUE(Logged("Chave de busca do CF-e inv\xE1lida!"));
  }
}

TEST(CfeXmlFileNameTest, JoinsTheFolderTypeAndKey) {
  const std::string key(44, '7');
  EXPECT_EQ("out/AD" + key + ".xml", velqara::CfeXmlFileName("out", 0, key.c_str()));
  EXPECT_EQ("out/ADC" + key + ".xml", velqara::CfeXmlFileName("out", 1, key.c_str()));
  EXPECT_EQ("../AD" + key + ".xml", velqara::CfeXmlFileName("", 0, key.c_str()));
  EXPECT_EQ("../ADC" + key + ".xml", velqara::CfeXmlFileName(nullptr, 2, key.c_str()));
  EXPECT_TRUE(velqara::IsCfeSearchKey(key.c_str()));
  for (const std::string& bad :
       {std::string(43, '1'), std::string(45, '1'), std::string(""),
        std::string(43, '1') + "/", std::string(43, '1') + " "}) {
    EXPECT_FALSE(velqara::IsCfeSearchKey(bad.c_str())) << bad;
  }
  EXPECT_FALSE(velqara::IsCfeSearchKey(nullptr));
}

TEST_F(CfeXmlExportTest, ReportsFilesThatCannotBeCreatedAndAGeneratorThatStops) {
  // A folder that does not exist: the first file cannot be created.
  const std::string missing = dir_.File("missing");
  EXPECT_EQ(4, VelqGeraXmlCfePorCOO(journal_.c_str(), missing.c_str(), 1,
                                    999999, nullptr));
  EXPECT_TRUE(Logged("Erro ao criar arquivo XML!"));
  EXPECT_TRUE(Logged(missing + "/" + Sale(sale_key_)));

  // An item whose ICMS situation has no group in the layout stops the
  // document (the printer could not sign it either; the record is forged):
  // nothing follows, and the document cut there goes with the call's
  // failure.
  CfeJournalBuilder journal(At(10, 3, 2014, 8));
  journal.Sale(At(10, 3, 2014, 10), 1, "10").UnsignedSignature(kSale, 0x5A);
  const std::string key = journal.Key();
  journal.Sale(At(10, 3, 2014, 11)).Signature(kSale);
  ASSERT_EQ("", journal.failure());
  WriteFile(journal_, journal.Journal());
  log_.Clear();
  EXPECT_EQ(6, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(), 1,
                                    999999, nullptr));
  EXPECT_TRUE(Entries(folder_).empty());
}

// More documents than the export moves into place at once: every one is
// exported whole. A document that cannot be created after the first batch
// was moved fails the call, which then leaves the folder as it was: the
// moved documents taken back, the waiting ones gone, no temporary left.
TEST_F(CfeXmlExportTest, DocumentsBeyondABatchAreAllExportedOrNoneKept) {
  std::string late;  // a document of the second batch
  const std::set<std::string> names = WriteManySales(&late);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(0, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(), 1,
                                    999999, nullptr));
  EXPECT_EQ(names, Entries(folder_));
  for (const std::string& name : names) {
    ASSERT_NE(std::string::npos, Exported(name).find("</Assinatura>")) << name;
  }

  velqara_test::TempDir out;
  folder_ = out.path();
  ASSERT_EQ(0, mkdir((folder_ + "/" + late).c_str(), 0700));
  log_.Clear();
  EXPECT_EQ(4, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(), 1,
                                    999999, nullptr));
  EXPECT_TRUE(Logged("Erro ao criar arquivo XML!"));
  EXPECT_EQ(std::set<std::string>{late}, Entries(folder_));
}

// A caller with few descriptors to spare still gets every document: the
// waiting ones are moved early when no more can be opened.
TEST_F(CfeXmlExportTest, ACallerShortOfDescriptorsGetsEveryDocument) {
  const std::set<std::string> names = WriteManySales(nullptr);
  ASSERT_FALSE(names.empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    size_t open_now = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
      while (dirent* e = readdir(fds)) open_now += e->d_name[0] != '.';
      closedir(fds);
    }
    const rlim_t limit = static_cast<rlim_t>(open_now + 24);
    struct rlimit few = {limit, limit};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(100);
    _exit(VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(), 1, 999999,
                               nullptr));
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(names, Entries(folder_));
}

TEST_F(CfeXmlExportTest, TdmInputsLeaveNothingBehind) {
  const std::string tmp = dir_.File("tmp");
  mkdir(tmp.c_str(), 0700);
  ScopedTmpDir private_tmp(tmp);
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  const std::set<std::string> before = Entries(cwd);
  const struct {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"empty fiscal-memory part", tdm_, 0},
      {"fiscal-memory part", "<MF>" + velqara_test::MfImageFixture() + tdm_, 0},
      // The journal part is cut before its end: the split fails.
      {"cut journal", tdm_.substr(0, tdm_.find("</MFD>") - 3) + "</MT>" +
                          tdm_.substr(tdm_.find("\r\n<InfoArquivo>")),
       6},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_.File("out" + std::to_string(++n));
    mkdir(out.c_str(), 0700);
    const std::string tdm = dir_.File("input.tdm");
    WriteFile(tdm, c.bytes);
    log_.Clear();
    EXPECT_EQ(c.code, VelqGeraXmlCfePorData(tdm.c_str(), out.c_str(),
                                            "10/03/2014", "10/03/2014",
                                            nullptr));
    if (c.code == 0) {
      EXPECT_EQ((std::set<std::string>{Sale(sale_key_),
                                       Cancellation(cancel_key_),
                                       Sale(second_key_)}),
                Entries(out));
    } else {
      EXPECT_TRUE(Entries(out).empty());
      EXPECT_TRUE(Logged("Erro ao processar arquivo TDM! (ProcessTDMFile)"));
    }
    EXPECT_TRUE(Entries(tmp).empty());
    EXPECT_EQ(before, Entries(cwd));
  }
}

// The exported functions' own checks come before the exporter, whose
// model check comes before the journal search.
TEST_F(CfeXmlExportTest, EntriesRefuseBeforeExporting) {
  const std::string f = folder_;
  const std::string j = journal_;
  const struct {
    const char* name;
    int code;
    std::function<int()> call;
    const char* line;
  } cases[] = {
      {"no file", 9,
       [&] { return VelqGeraXmlCfePorCOO("", f.c_str(), 1, 2, nullptr); },
       "Par\xE2metro Inv\xE1lido: strMfdTdmFileName"},
      {"no folder", 9,
       [&] {
         return VelqGeraXmlCfePorData(j.c_str(), "", "10/03/2014",
                                      "10/03/2014", nullptr);
       },
       "Par\xE2metro Inv\xE1lido: strFolder"},
      {"COO past 999999", 9,
       [&] {
         return VelqGeraXmlCfePorCOO(j.c_str(), f.c_str(), 1, 1000000,
                                     nullptr);
       },
       "Par\xE2metro Inv\xE1lido: initialCOO/finalCOO"},
      {"impossible date", 3,
       [&] {
         return VelqGeraXmlCfePorData(j.c_str(), f.c_str(), "30/02/2014",
                                      "10/03/2014", nullptr);
       },
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate"},
      {"reversed dates", 9,
       [&] {
         return VelqGeraXmlCfePorData(j.c_str(), f.c_str(), "11/03/2014",
                                      "10/03/2014", nullptr);
       },
       "Par\xE2metro Inv\xE1lido: initialDate/finalDate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    EXPECT_EQ(c.code, c.call());
    EXPECT_EQ(c.line, LastLine());
  }
  EXPECT_TRUE(Entries(folder_).empty());

  // A file that does not open has no model: 6 without a line of its own.
  log_.Clear();
  EXPECT_EQ(6, VelqGeraXmlCfePorCOO(dir_.File("none.mfd").c_str(),
                                    folder_.c_str(), 1, 2, nullptr));
  EXPECT_EQ(0u, LastLine().find("Par\xE2metros:("));
  // A model-II footer without a journal before it fails the search.
  WriteFile(journal_, "garbage\r\n<InfoArquivo><Pad>" +
                          std::string(1300, 'p') +
                          "</Pad><Modelo>VQ-7100 RX SZ II</Modelo>"
                          "</InfoArquivo>");
  log_.Clear();
  EXPECT_EQ(1, VelqGeraXmlCfePorCOO(journal_.c_str(), folder_.c_str(), 1, 2,
                                    nullptr));
  EXPECT_EQ("Erro na abertura do arquivo MFD!", LastLine());
  EXPECT_TRUE(Entries(folder_).empty());
}

}  // namespace
