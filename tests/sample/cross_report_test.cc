// The reports of one sample agree with each other and with the fiscal
// memory: for every Z reduction of a two-day sample, the totals of the
// fiscal-memory register are the database's reducao_z and
// totalizador_reducao rows, the type-E E12/E13 records, the SPED C405/C420
// registers and the Sintegra 60M/60A records. Every output also passes the
// check a tool outside the library makes of it (sqlite3, openssl, xmllint,
// line lengths, SPED block-9 counts); a tool that is not installed skips its
// check.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fiscaldata/base_contabil.h"
#include "fiscaldata/base_imposto.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "fiscaldata/totalizador.h"
#include "reports/report_fixtures.h"
#include "reports/sintegra_manager.h"
#include "reports/sped_structure_check.h"
#include "sample/sample_generator.h"
#include "storage/mf_manager.h"
#include "velqara.h"

namespace {

using velqara_test::ReadFile;
using velqara_test::Split;
using velqara_test::TempDir;

typedef std::map<std::string, int64_t> Amounts;  // name -> cents

int64_t CentsOf(const Financial& value) {
  BigInt cents = value.nr / BigInt(100);
  return static_cast<int64_t>(cents.number[0]) |
         static_cast<int64_t>(static_cast<int32_t>(cents.number[1])) << 32;
}

// Text of a decimal number with ',' or '.' ("1106,86", "8.6") in cents.
int64_t CentsOfText(const std::string& text) {
  int64_t whole = 0, fraction = 0;
  int fraction_digits = -1;
  for (char c : text) {
    if (c == ',' || c == '.') {
      fraction_digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (fraction_digits < 0) {
        whole = whole * 10 + (c - '0');
      } else if (fraction_digits < 2) {
        fraction = fraction * 10 + (c - '0');
        ++fraction_digits;
      }
    }
  }
  while (fraction_digits < 2) {
    fraction *= 10;
    fraction_digits = fraction_digits < 0 ? 1 : fraction_digits + 1;
  }
  return whole * 100 + fraction;
}

int64_t Number(const std::string& digits) { return atoll(digits.c_str()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trim(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

bool ToolPresent(const char* tool) {
  return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  return text;
}

// One Z reduction as its fiscal-memory register holds it: counters, gross
// and grand totals, and the totalizers under the names the database gives
// them ("01T18.00", "F1", "DT", "Can-T", ... and "OPNF" for the non-fiscal
// operations together).
struct Reduction {
  int crz = 0, coo = 0, cro = 0;
  int64_t vb = 0, gt = 0;
  Amounts totals;
};

std::map<int, Reduction> ReadRegisters(const std::string& mf) {
  std::map<int, Reduction> out;
  EXPECT_EQ(0, m_MFManager.MFLoadFromFile(mf.c_str()));
  m_MFManager.LoadFolders();
  FiscalDataController fd;
  const int count = fd.ReducaoZ_MFGetRegistersCount();
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<MFReducaoZ> z(new MFReducaoZ);
    if (fd.ReducaoZ_MFLoad(z.get(), i) != 0) continue;
    Reduction r;
    r.crz = z->Get_Contadores(COUNTER_CRZ).Getm_nValue();
    r.coo = z->Get_Contadores(COUNTER_COO).Getm_nValue();
    r.cro = z->Get_Contadores(COUNTER_CRO).Getm_nValue();
    const BaseContabil* base = z->Get_BaseContabil(0);
    r.vb = CentsOf(base->GetFinVB());
    r.gt = CentsOf(base->GetFinGT());
    for (int tax = 0; tax < 2; ++tax) {
      const BaseImposto* bi = base->GetBaseImposto(tax);
      for (int t = 0; t < 39; ++t) {
        const Totalizador* tot = bi->GetTotalizador(t);
        if (tot == nullptr || tot->GetProgramado() == 0) continue;
        char name[32];
        if (t < 30) {
          snprintf(name, sizeof name, "%02d%c%02d.%02d", t + 1, tax == 0 ? 'T' : 'S',
                   tot->GetPercTrib() / 100, tot->GetPercTrib() % 100);
        } else {
          snprintf(name, sizeof name, "%s", tot->GetNome());
        }
        r.totals[name] = CentsOf(tot->GetFinVL());
      }
    }
    const BaseImposto* icms = base->GetBaseImposto(0);
    const BaseImposto* iss = base->GetBaseImposto(1);
    r.totals["DT"] = CentsOf(icms->GetFinDesc());
    r.totals["DS"] = CentsOf(iss->GetFinDesc());
    r.totals["AT"] = CentsOf(icms->GetFinAcr());
    r.totals["AS"] = CentsOf(iss->GetFinAcr());
    r.totals["Can-T"] = CentsOf(icms->GetFinCanc());
    r.totals["Can-S"] = CentsOf(iss->GetFinCanc());
    r.totals["OPNF"] = CentsOf(z->Get_SomaTotalizadores(ENTRADA)) +
                       CentsOf(z->Get_SomaTotalizadores(SAIDA));
    out[r.crz] = r;
  }
  m_MFManager.MFFree();
  return out;
}

class CrossReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    velqara_sample::SampleFiles files;
    // The downloads of two business days (2 and 3 March 2026) from another
    // source, the printer simulator's, when named; else the generator's.
    const char* downloads = getenv("VELQARA_CROSS_REPORT_DOWNLOADS");
    if (downloads != nullptr && *downloads != '\0') {
      const std::string from(downloads);
      files.mf = from + "/sample.mf";
      files.mfd = from + "/sample.mfd";
      files.tdm = from + "/sample.tdm";
      key_ = new std::string(Lines(ReadFile(from + "/sample_key.txt"))[0]);
    } else {
      velqara_sample::SampleOptions options;
      options.days = 2;
      options.receiptsPerDay = 12;
      options.itemsPerReceipt = 6;
      std::string error;
      ASSERT_TRUE(velqara_sample::WriteSample(options, dir_->path(), &files, &error)) << error;
      key_ = new std::string(Lines(ReadFile(dir_->File("sample_key.txt")))[0]);
    }
    files_ = new velqara_sample::SampleFiles(files);
    const char* tdm = files.tdm.c_str();
    const char* mf = files.mf.c_str();
    const char* k = key_->c_str();
    codes_ = new std::map<std::string, int>;
    (*codes_)["database"] = VelqGeraSqliteDBTotal(tdm, mf, File("total.sqlite"));
    (*codes_)["tipo-e"] = VelqGeraRegistrosTipoE(tdm, mf, File("tipoe.txt"), "02/03/2026",
                                                 "03/03/2026", "TDM", k);
    // The same records day by day, and from the fiscal memory alone.
    (*codes_)["tipo-e-day-1"] = VelqGeraRegistrosTipoE(tdm, mf, File("tipoe_day1.txt"),
                                                       "02/03/2026", "02/03/2026", "TDM", k);
    (*codes_)["tipo-e-day-2"] = VelqGeraRegistrosTipoE(tdm, mf, File("tipoe_day2.txt"),
                                                       "03/03/2026", "03/03/2026", "TDM", k);
    // (A TDM named beside the fiscal memory would be replayed: the journal
    // alone is named, as it is not read for "MF".)
    (*codes_)["tipo-e-mf"] = VelqGeraRegistrosTipoE(files.mfd.c_str(), mf, File("tipoe_mf.txt"),
                                                    "02/03/2026", "03/03/2026", "MF", k);
    (*codes_)["sped"] = VelqGeraSpedFiscalCompleto(
        tdm, File("sped.txt"), "02/03/2026", "03/03/2026", "A", "5102", "", "0,65", "3,00",
        "MERCADO EXEMPLO LTDA", "3550308", k);
    (*codes_)["sped-ecf"] = VelqGeraSpedFiscalECF(tdm, File("sped_ecf.txt"), "02/03/2026",
                                                  "03/03/2026", "A", "5102", "", "0,65",
                                                  "3,00", k);
    char name[] = "MERCADO EXEMPLO LTDA", street[] = "RUA DO COMERCIO", extra[] = "",
         district[] = "CENTRO", cep[] = "01001000", city[] = "SAO PAULO",
         phone[] = "1133334444", contact[] = "JOAO";
    std::string tdm_name = files.tdm, sintegra = File("sintegra.txt");
    (*codes_)["sintegra"] = VelqGeraSintegra(&tdm_name[0], &sintegra[0], 2026, 3, name, street,
                                             100, extra, district, cep, city, phone, phone,
                                             contact, 0x3F);
    (*codes_)["text"] = VelqGeraTxtTotal(tdm, File("copy.txt"), k);
    // The CF-e documents, through the shared library once it exports them
    // (the library stays loaded, as in the other tests that load it).
    typedef int (*CfePorData)(const char*, const char*, const char*, const char*,
                              const char*);
    void* library = dlopen(VELQARA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    CfePorData cfe = library == nullptr
                         ? nullptr
                         : reinterpret_cast<CfePorData>(dlsym(library, "VelqGeraXmlCfePorData"));
    if (cfe != nullptr) {
      ASSERT_EQ(0, system(("mkdir -p '" + dir_->File("cfe") + "'").c_str()));
      (*codes_)["cfe"] = cfe(tdm, File("cfe"), "02/03/2026", "03/03/2026", k);
    }
    registers_ = new std::map<int, Reduction>(ReadRegisters(files.mf));
  }
  static void TearDownTestSuite() {
    delete registers_;
    delete codes_;
    delete key_;
    delete files_;
    delete dir_;
  }

  static const char* File(const char* name) {
    static std::vector<std::unique_ptr<std::string>> kept;
    kept.emplace_back(new std::string(dir_->File(name)));
    return kept.back()->c_str();
  }

  // A Z reduction's totals, by name, as a report gives them; checked
  // against the register of that CRZ. Names the register does not have
  // (reports may add rows of their own) fail.
  static void ExpectTotals(const char* report, int crz, const Amounts& got) {
    SCOPED_TRACE(std::string(report) + " CRZ " + std::to_string(crz));
    auto z = registers_->find(crz);
    ASSERT_NE(registers_->end(), z);
    for (const auto& entry : got) {
      auto want = z->second.totals.find(entry.first);
      if (want == z->second.totals.end()) {
        ADD_FAILURE() << "total " << entry.first << " is not in the register";
        continue;
      }
      EXPECT_EQ(want->second, entry.second) << entry.first;
    }
  }

  // The type-E file's E12 and E13 records against the registers.
  static void ExpectTipoERegisters(const std::string& file);

  static TempDir* dir_;
  static velqara_sample::SampleFiles* files_;
  static std::string* key_;
  static std::map<std::string, int>* codes_;
  static std::map<int, Reduction>* registers_;
};

TempDir* CrossReportTest::dir_ = nullptr;
velqara_sample::SampleFiles* CrossReportTest::files_ = nullptr;
std::string* CrossReportTest::key_ = nullptr;
std::map<std::string, int>* CrossReportTest::codes_ = nullptr;
std::map<int, Reduction>* CrossReportTest::registers_ = nullptr;

TEST_F(CrossReportTest, EveryReportIsWritten) {
  for (const auto& code : *codes_) EXPECT_EQ(0, code.second) << code.first;
  EXPECT_EQ(0, VelqValidate(files_->mf.c_str(), key_->c_str()));
  EXPECT_EQ(0, VelqValidate(files_->mfd.c_str(), key_->c_str()));
  EXPECT_EQ(0, VelqValidate(files_->tdm.c_str(), key_->c_str()));
  ASSERT_EQ(2u, registers_->size());
}

// The register itself adds up: the gross sale (surcharges included) is the
// net totalizers plus discounts and cancellations, so no sale went to a
// totalizer that no report shows.
TEST_F(CrossReportTest, RegistersAddUp) {
  int64_t gt = 0;
  for (const auto& entry : *registers_) {
    const Reduction& z = entry.second;
    SCOPED_TRACE("CRZ " + std::to_string(z.crz));
    int64_t net = 0;
    for (const auto& t : z.totals) {
      static const char* const kNotSales[] = {"DT", "DS", "AT", "AS", "Can-T", "Can-S", "OPNF"};
      bool sale = true;
      for (const char* n : kNotSales) sale = sale && t.first != n;
      if (sale) net += t.second;
    }
    const Amounts& t = z.totals;
    EXPECT_EQ(z.vb, net + t.at("DT") + t.at("DS") + t.at("Can-T") + t.at("Can-S"));
    EXPECT_GT(t.at("DT"), 0);
    EXPECT_GT(t.at("AT"), 0);
    EXPECT_GT(t.at("Can-T"), 0);
    EXPECT_GT(t.at("OPNF"), 0);
    gt += z.vb;
    EXPECT_EQ(gt, z.gt);
  }
}

TEST_F(CrossReportTest, DatabaseRowsAreTheRegisters) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(dir_->File("total.sqlite").c_str(), &db,
                                       SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* z = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_prepare_v2(db,
                               "SELECT cont_crz, cont_coo, cont_cro, valor_vb, valor_gt, "
                               "valor_desc_icms, valor_acres_icms, valor_canc_icms, "
                               "valor_desc_iss, valor_acres_iss, valor_canc_iss "
                               "FROM reducao_z ORDER BY cont_crz",
                               -1, &z, nullptr));
  int rows = 0;
  while (sqlite3_step(z) == SQLITE_ROW) {
    ++rows;
    const int crz = sqlite3_column_int(z, 0);
    ASSERT_EQ(1u, registers_->count(crz));
    const Reduction& r = registers_->at(crz);
    EXPECT_EQ(r.coo, sqlite3_column_int(z, 1));
    EXPECT_EQ(r.cro, sqlite3_column_int(z, 2));
    auto cents = [&](int column) {
      return CentsOfText(reinterpret_cast<const char*>(sqlite3_column_text(z, column)));
    };
    EXPECT_EQ(r.vb, cents(3));
    EXPECT_EQ(r.gt, cents(4));
    ExpectTotals("reducao_z", crz,
                 {{"DT", cents(5)}, {"AT", cents(6)}, {"Can-T", cents(7)},
                  {"DS", cents(8)}, {"AS", cents(9)}, {"Can-S", cents(10)}});
  }
  sqlite3_finalize(z);
  EXPECT_EQ(static_cast<int>(registers_->size()), rows);

  sqlite3_stmt* t = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                          "SELECT cont_crz, totalizador, valor_base_calculo, "
                                          "id_fiscal FROM totalizador_reducao",
                                          -1, &t, nullptr));
  std::map<int, Amounts> totals;
  while (sqlite3_step(t) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(t, 1));
    int64_t value = CentsOfText(reinterpret_cast<const char*>(sqlite3_column_text(t, 2)));
    std::string fiscal = reinterpret_cast<const char*>(sqlite3_column_text(t, 3));
    totals[sqlite3_column_int(t, 0)][fiscal == "N" ? "OPNF" : name] += value;
  }
  sqlite3_finalize(t);
  sqlite3_close(db);
  for (const auto& z : *registers_) {
    ASSERT_EQ(1u, totals.count(z.first));
    ExpectTotals("totalizador_reducao", z.first, totals[z.first]);
    // Every totalizer with a value is there.
    for (const auto& want : z.second.totals) {
      if (want.second != 0) {
        EXPECT_EQ(1u, totals[z.first].count(want.first)) << want.first;
      }
    }
  }
}

// The file of the journal's replay and the one of the fiscal memory alone
// alike, the non-fiscal operations included.
TEST_F(CrossReportTest, TipoERecordsAreTheRegisters) {
  for (const char* file : {"tipoe.txt", "tipoe_mf.txt"}) {
    SCOPED_TRACE(file);
    ExpectTipoERegisters(dir_->File(file));
  }
}

void CrossReportTest::ExpectTipoERegisters(const std::string& file) {
  std::map<int, Amounts> totals;
  int e12 = 0;
  for (const std::string& line : Lines(ReadFile(file))) {
    // Both records: "E1x", the printer's serial and additional letter (21),
    // model (20), user (2), CRZ (6).
    if (line.compare(0, 3, "E12") == 0) {
      ASSERT_EQ(101u, line.size()) << line;
      ++e12;
      const int crz = static_cast<int>(Number(line.substr(46, 6)));
      ASSERT_EQ(1u, registers_->count(crz)) << line;
      const Reduction& r = registers_->at(crz);
      EXPECT_EQ(r.coo, Number(line.substr(52, 6)));
      EXPECT_EQ(r.cro, Number(line.substr(58, 6)));
      EXPECT_EQ(r.vb, Number(line.substr(86, 14)));
    } else if (line.compare(0, 3, "E13") == 0) {
      ASSERT_EQ(72u, line.size()) << line;
      totals[static_cast<int>(Number(line.substr(46, 6)))][Trim(line.substr(52, 7))] +=
          Number(line.substr(59, 13));
    }
  }
  EXPECT_EQ(static_cast<int>(registers_->size()), e12);
  for (const auto& crz : totals) {
    // Rates are written without their point: "01T1800".
    Amounts named;
    for (const auto& t : crz.second) {
      std::string name = t.first;
      if (name.size() == 7 && (name[2] == 'T' || name[2] == 'S')) {
        name.insert(5, ".");
      }
      named[name] += t.second;
    }
    ExpectTotals("E13", crz.first, named);
  }
  EXPECT_EQ(registers_->size(), totals.size());
  for (const auto& z : *registers_) {
    ASSERT_EQ(1u, totals[z.first].count("OPNF")) << "CRZ " << z.first;
    EXPECT_EQ(z.second.totals.at("OPNF"), totals[z.first]["OPNF"]) << "CRZ " << z.first;
  }
}

// Each day's file lists the receipts (E14), items (E15) and other documents
// (E16) of that day, each once: its lines are the whole period's, the
// documents between the Z reduction before the day and the day's own.
TEST_F(CrossReportTest, EachDaysTipoEFileListsEveryDocumentOfItsDay) {
  ASSERT_EQ(2u, registers_->size());
  const int64_t last_coo[] = {0, registers_->at(1).coo, registers_->at(2).coo};
  std::map<std::string, std::multiset<std::string>> whole, days;
  for (const std::string& line : Lines(ReadFile(dir_->File("tipoe.txt")))) {
    whole[line.substr(0, 3)].insert(line);
  }
  for (int day = 1; day <= 2; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    const std::string name = "tipoe_day" + std::to_string(day) + ".txt";
    std::map<std::string, std::set<std::string>> types;
    for (const std::string& line : Lines(ReadFile(dir_->File(name.c_str())))) {
      const std::string record = line.substr(0, 3);
      if (record != "E14" && record != "E15" && record != "E16") continue;
      EXPECT_EQ(0u, days[record].count(line)) << "listed twice: " << line;
      days[record].insert(line);
      // The COO: E14's after the CCF, E15's and E16's first.
      const int64_t coo = Number(line.substr(record == "E14" ? 52 : 46, 6));
      EXPECT_GT(coo, last_coo[day - 1]) << line;
      EXPECT_LE(coo, last_coo[day]) << line;
      if (record == "E16") types[record].insert(line.substr(74, 2));
    }
    // The day's change fund and withdrawal, vouchers, management report,
    // X reading and Z reduction.
    EXPECT_EQ((std::set<std::string>{"CC", "CN", "LX", "RG", "RZ"}), types["E16"]);
  }
  for (const char* record : {"E14", "E15", "E16"}) {
    SCOPED_TRACE(record);
    EXPECT_FALSE(whole[record].empty());
    EXPECT_EQ(whole[record], days[record]);
  }
}

TEST_F(CrossReportTest, SpedRegistersAreTheRegisters) {
  std::map<int, Amounts> totals;
  int crz = -1;
  for (const std::string& line : Lines(ReadFile(dir_->File("sped.txt")))) {
    std::vector<std::string> f = Split(line);
    if (f.empty()) continue;
    if (f[0] == "C405") {
      // |C405|DT_DOC|CRO|CRZ|NUM_COO_FIN|GT_FIN|VL_BRT|
      ASSERT_EQ(7u, f.size()) << line;
      crz = static_cast<int>(Number(f[3]));
      ASSERT_EQ(1u, registers_->count(crz)) << line;
      const Reduction& r = registers_->at(crz);
      EXPECT_EQ(r.cro, Number(f[2]));
      EXPECT_EQ(r.coo, Number(f[4]));
      EXPECT_EQ(r.gt, CentsOfText(f[5]));
      EXPECT_EQ(r.vb, CentsOfText(f[6]));
      totals[crz];
    } else if (f[0] == "C420") {
      // |C420|COD_TOT_PAR|VLR_ACUM_TOT|NR_TOT|DESCR_NR_TOT|
      ASSERT_NE(-1, crz) << "C420 before any C405";
      std::string name = f[1];
      if (name.size() == 7 && (name[2] == 'T' || name[2] == 'S')) {
        name.insert(5, ".");
      }
      totals[crz][name] += CentsOfText(f[2]);
    }
  }
  EXPECT_EQ(registers_->size(), totals.size());
  for (const auto& z : totals) ExpectTotals("C420", z.first, z.second);
}

// Each day of the sample has a change fund and a withdrawal, two non-fiscal
// totalizers: SPED keys C420 by its code under a C405, so both make one
// OPNF line, their sum, which is the E13 OPNF record of that reduction.
TEST_F(CrossReportTest, SpedFilesPassTheStructuralCheckWithOneOpnfPerReduction) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(dir_->File("total.sqlite").c_str(), &db,
                                       SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                          "SELECT cont_crz, count(*) FROM totalizador_reducao "
                                          "WHERE id_fiscal = 'N' AND valor_base_calculo > 0 "
                                          "GROUP BY cont_crz",
                                          -1, &q, nullptr));
  int days = 0;
  while (sqlite3_step(q) == SQLITE_ROW) {
    ++days;
    EXPECT_EQ(2, sqlite3_column_int(q, 1)) << "CRZ " << sqlite3_column_int(q, 0);
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  EXPECT_EQ(static_cast<int>(registers_->size()), days);

  std::map<int, int64_t> e13;
  for (const std::string& line : Lines(ReadFile(dir_->File("tipoe.txt")))) {
    if (line.compare(0, 3, "E13") == 0 && Trim(line.substr(52, 7)) == "OPNF") {
      e13[static_cast<int>(Number(line.substr(46, 6)))] += Number(line.substr(59, 13));
    }
  }
  for (bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "complete" : "ECF");
    std::string report = ReadFile(dir_->File(complete ? "sped.txt" : "sped_ecf.txt"));
    // The signature line after the last register.
    const size_t end = report.rfind("|\r\n");
    ASSERT_NE(std::string::npos, end);
    EXPECT_EQ(end + 3, report.find("EAD", end + 3));
    std::map<int, int64_t> opnf;
    int crz = -1;
    for (const std::string& line :
         velqara_test::CheckStructure(report.substr(0, end + 3), complete)) {
      std::vector<std::string> f = Split(line);
      if (f[0] == "C405") crz = static_cast<int>(Number(f[3]));
      if (f[0] == "C420" && f[1] == "OPNF") {
        EXPECT_EQ(0u, opnf.count(crz)) << line;
        opnf[crz] = CentsOfText(f[2]);
        EXPECT_EQ(registers_->at(crz).totals.at("OPNF"), opnf[crz]) << line;
      }
    }
    EXPECT_EQ(e13, opnf);
  }
}

TEST_F(CrossReportTest, SintegraRecordsAreTheRegisters) {
  std::map<int, Amounts> totals;
  int crz = -1;
  int m60 = 0;
  for (const std::string& line : Lines(ReadFile(dir_->File("sintegra.txt")))) {
    if (line.compare(0, 3, "60M") == 0) {
      // 60M, date (8), serial (20), order number (3), model (2), first and
      // last COO, CRZ (6 each), CRO (3), gross sale and grand total (16).
      ++m60;
      crz = static_cast<int>(Number(line.substr(48, 6)));
      ASSERT_EQ(1u, registers_->count(crz)) << line;
      const Reduction& r = registers_->at(crz);
      EXPECT_EQ(r.coo, Number(line.substr(42, 6)));
      EXPECT_EQ(r.cro, Number(line.substr(54, 3)));
      EXPECT_EQ(r.vb, Number(line.substr(57, 16)));
      EXPECT_EQ(r.gt, Number(line.substr(73, 16)));
    } else if (line.compare(0, 3, "60A") == 0) {
      // 60A, date, serial, situation (4), value (12).
      ASSERT_NE(-1, crz) << "60A before any 60M";
      std::string situation = Trim(line.substr(31, 4));
      const int64_t value = Number(line.substr(35, 12));
      const Amounts& reg = registers_->at(crz).totals;
      if (situation == "DESC") {
        // The discounts of both taxes; the cancellations (CANC) are the
        // ICMS ones alone.
        EXPECT_EQ(reg.at("DT") + reg.at("DS"), value) << line;
      } else if (situation == "CANC") {
        totals[crz]["Can-T"] += value;
      } else if (situation == "ISS") {
        // Every ISS totalizer together.
        int64_t iss = 0;
        for (const auto& t : reg) {
          if ((t.first.size() == 8 && t.first[2] == 'S') ||
              (t.first.size() == 3 && t.first[1] == 'S')) {
            iss += t.second;
          }
        }
        EXPECT_EQ(iss, value) << line;
      } else if (situation.size() == 4 && situation[0] >= '0' && situation[0] <= '9') {
        // An ICMS rate by its percentage.
        int64_t rate = 0;
        int rates = 0;
        for (const auto& t : reg) {
          if (t.first.size() == 8 && t.first[2] == 'T' &&
              t.first.substr(3, 2) + t.first.substr(6, 2) == situation) {
            rate += t.second;
            ++rates;
          }
        }
        EXPECT_EQ(1, rates) << line;
        EXPECT_EQ(rate, value) << line;
      } else {
        totals[crz][situation + "1"] += value;  // F, I, N
      }
    }
  }
  EXPECT_EQ(static_cast<int>(registers_->size()), m60);
  for (const auto& z : totals) ExpectTotals("60A", z.first, z.second);
}

// The Sintegra writer run again over the sample's database file gives the
// exported file, byte for byte, and so it does once the database has
// statistics (ANALYZE), which change the planner's join order: no record
// order is left to the planner.
TEST_F(CrossReportTest, SintegraFileIsTheSameOnAnAnalysedDatabase) {
  const std::string exported = ReadFile(dir_->File("sintegra.txt"));
  ASSERT_NE(std::string::npos, exported.find("\n60I"));
  const std::string copy = dir_->File("analysed.sqlite");
  ASSERT_EQ(0, system(("cp '" + dir_->File("total.sqlite") + "' '" + copy + "'").c_str()));
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(copy.c_str(), &db));
  RtcAbsoluteTime ini, fin;
  ini.Set(1, 3, 2026, 0, 0, 0);
  fin.Set(31, 3, 2026, 23, 59, 59);
  auto write = [&](const char* name) {
    SintegraManager manager(db);
    EXPECT_EQ(0, manager.geraSintegra(File(name), "MERCADO EXEMPLO LTDA", "RUA DO COMERCIO",
                                      100, "", "CENTRO", "01001000", "SAO PAULO",
                                      "1133334444", "1133334444", "JOAO", 0x3F, ini, fin));
    return ReadFile(dir_->File(name));
  };
  EXPECT_EQ(exported, write("sintegra_again.txt"));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
  EXPECT_EQ(exported, write("sintegra_analysed.txt"));
  sqlite3_close(db);
}

// The CF-e documents rebuilt by the replay carry the signatures the printer
// journalled, and those sign exactly the rebuilt documents.
TEST_F(CrossReportTest, CfeDocumentsCheckWithThePrinterKey) {
  if (codes_->count("cfe") == 0) GTEST_SKIP() << "no CF-e export in this build";
  const std::string files = Output("find '" + dir_->File("cfe") + "' -name '*.xml' | sort");
  std::vector<std::string> documents = Lines(files);
  EXPECT_GE(documents.size(), 20u);
  for (const std::string& xml : documents) {
    EXPECT_EQ(0, VelqValidaCFe(xml.c_str(), key_->c_str())) << xml;
  }
  ASSERT_FALSE(documents.empty());
  std::string forged = ReadFile(documents[0]);
  size_t at = forged.find("MERCADO EXEMPLO");
  ASSERT_NE(std::string::npos, at);
  forged[at] = 'N';
  velqara_test::WriteFile(dir_->File("forged.xml"), forged);
  EXPECT_EQ(10, VelqValidaCFe(dir_->File("forged.xml").c_str(), key_->c_str()));
}

TEST_F(CrossReportTest, OutputsPassTheirOutsideChecks) {
  // Sintegra: records of 126 characters, line feeds only.
  const std::string sintegra = ReadFile(dir_->File("sintegra.txt"));
  ASSERT_FALSE(sintegra.empty());
  EXPECT_EQ(std::string::npos, sintegra.find('\r'));
  for (const std::string& line : Lines(sintegra)) EXPECT_EQ(126u, line.size()) << line;

  // SPED: block 9 counts every register, every block and every line.
  const std::string sped = ReadFile(dir_->File("sped.txt"));
  std::map<std::string, int> counted;
  std::map<std::string, int> declared;
  int lines = 0;
  for (const std::string& line : Lines(sped)) {
    if (line.compare(0, 3, "EAD") == 0) break;  // the signature ends the file
    std::vector<std::string> f = Split(line);
    ASSERT_FALSE(f.empty()) << line;
    ++lines;
    ++counted[f[0]];
    if (f[0] == "9900") declared[f[1]] = static_cast<int>(Number(f[2]));
    if (f[0] == "9999") {
      EXPECT_EQ(lines, Number(f[1]));
    }
    if (f[0].size() == 4 && f[0].compare(1, 3, "990") == 0) {
      // A block's closing register counts the block's lines; block 9's
      // counts the 9999 line after it too.
      int in_block = f[0] == "9990" ? 1 : 0;
      for (const auto& c : counted) {
        if (c.first[0] == f[0][0]) in_block += c.second;
      }
      EXPECT_EQ(in_block, Number(f[1])) << line;
    }
  }
  EXPECT_EQ(counted, declared);
  EXPECT_GT(counted["C405"], 0);

  // The database file is sound.
  if (ToolPresent("sqlite3")) {
    EXPECT_EQ("ok\n", Output("sqlite3 '" + dir_->File("total.sqlite") +
                             "' 'PRAGMA integrity_check;'"));
  }

  // The EAD lines of the signed reports check with the library's public key.
  if (ToolPresent("openssl")) {
    for (const char* name : {"tipoe.txt", "copy.txt"}) {
      const std::string report = ReadFile(dir_->File(name));
      ASSERT_GT(report.size(), 259u);
      const std::string ead = report.substr(report.size() - 259);
      ASSERT_EQ(0u, ead.find("EAD")) << name;
      std::string signed_part = report.substr(0, report.size() - 259);
      if (signed_part.size() % 65536 == 56) signed_part.pop_back();
      EXPECT_EQ(velqara_test::ExpectedEadBlock(signed_part),
                velqara_test::RecoverEadBlock(*dir_, ead,
                                              std::string(VELQARA_SOURCE_DIR) +
                                                  "/keys/ead_public.pem"))
          << name;
    }
  }

  // Sale documents are well-formed XML (a cancellation keeps the closing
  // tag the printer signed, which does not match its opening tag).
  if (codes_->count("cfe") != 0 && ToolPresent("xmllint")) {
    const std::string files =
        Output("find '" + dir_->File("cfe") + "' -name 'AD[0-9]*.xml' | sort");
    EXPECT_FALSE(files.empty());
    // One run over them all: it names each document that does not parse.
    std::string command = "xmllint --noout";
    for (const std::string& xml : Lines(files)) command += " '" + xml + "'";
    EXPECT_EQ("", Output(command + " 2>&1"));
  }
}

}  // namespace
