// The reports of one replay, through the exported functions, written for
// the comparison of the 64-bit and the 32-bit build: tools/compare-builds.sh
// runs these tests on both builds and compares the files byte for byte.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "compared_output.h"
#include "replay/mf_image_fixture.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "velqara.h"

namespace {

using velqara_test::ReadFile;
using velqara_test::WriteFile;
using velqara_test::WriteComparedOutput;

// Every row of every table of a database file as text, tables by name and
// rows in their stored order; NULL as "<null>".
std::string DatabaseText(const std::string& path) {
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return text;
  }
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT name FROM sqlite_master WHERE type = 'table' "
                     "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                     -1, &list, nullptr);
  while (list != nullptr && sqlite3_step(list) == SQLITE_ROW) {
    tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  }
  sqlite3_finalize(list);
  for (const std::string& table : tables) {
    text += "[" + table + "]\n";
    sqlite3_stmt* rows = nullptr;
    std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr);
    while (rows != nullptr && sqlite3_step(rows) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(rows); ++c) {
        const unsigned char* value = sqlite3_column_text(rows, c);
        text += value != nullptr ? reinterpret_cast<const char*>(value)
                                 : "<null>";
        text += '|';
      }
      text += '\n';
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
  return text;
}

// The signed TDM of the pipeline's tagged journal (04 to 06/03/2014) with a
// fiscal memory holding a Z reduction of each of those days (memory_, the
// image without its signature footer).
class ReplayReportsTest : public velqara_test::EntryPipelineTest {
 protected:
  void SetUp() override {
    EntryPipelineTest::SetUp();
    velqara::MfTestImage image;
    std::vector<MFReducaoZ> reductions;
    for (int day = 4; day <= 6; ++day) {
      reductions.push_back(
          velqara::MakeReducaoZ(day - 3, velqara_test::At(day, 3, 2014, 23)));
    }
    for (size_t i = 0; i < reductions.size(); ++i) {
      image.Add(&reductions[i], static_cast<int>(i));
    }
    memory_ = image.bytes();
    tdm_ = dir_.File("signed.tdm");
    WriteFile(tdm_, velqara_test::SignedTaggedTdm(days_, memory_));
  }

  velqara_test::TaggedCommandReplay replay_;
  std::string memory_, tdm_;
};

TEST_F(ReplayReportsTest, ReportsAreTheSameOnEveryBuild) {
  const char* tdm = tdm_.c_str();
  const char* key = key_.c_str();
  const std::string memory = dir_.File("memory.mf");
  WriteFile(memory, velqara_test::SignedDownload(memory_, "MF"));
  struct Report {
    const char* name;
    std::function<int(const char* out)> write;
    const char* expected;  // a text the report must hold
  };
  const std::vector<Report> reports = {
      {"tipo_e_v2.txt",
       [&](const char* out) {
         return VelqGeraRegistrosTipoE_V2(tdm, nullptr, out, "04/03/2014",
                                          "06/03/2014", "TDM", key);
       },
       "E01"},
      // The fiscal memory alone: its Z reductions.
      {"tipo_e_memory.txt",
       [&](const char* out) {
         return VelqGeraRegistrosTipoE(nullptr, memory.c_str(), out,
                                       "04/03/2014", "06/03/2014", "MF", key);
       },
       "E12"},
      {"second_copy.txt",
       [&](const char* out) { return VelqGeraTxtTotal(tdm, out, key); },
       "EAD"},
      {"sped.txt",
       [&](const char* out) {
         return VelqGeraSpedFiscalCompleto(tdm, out, "04/03/2014",
                                           "06/03/2014", "T", "", "", "65",
                                           "300", "LOJA", "3550308", key);
       },
       "|C400|"},
      {"sintegra.txt",
       [&](const char* out) {
         std::vector<char> input(tdm, tdm + tdm_.size() + 1);
         std::vector<char> output(out, out + strlen(out) + 1);
         char name[] = "Loja", street[] = "Rua", none[] = "",
              district[] = "Centro", zip[] = "01000-000",
              city[] = "Cidade", phone[] = "1100000000", contact[] = "Ana";
         return VelqGeraSintegra(input.data(), output.data(), 2014, 3, name,
                                 street, 10, none, district, zip, city, phone,
                                 none, contact, 0x3F);
       },
       "90"},
      {"database.txt",
       [&](const char* out) {
         const std::string file = dir_.File("reports.db");
         int code = VelqGeraSqliteDBTotal(tdm, nullptr, file.c_str());
         WriteFile(out, DatabaseText(file));
         return code;
       },
       "[reducao_z]"},
      {"journal_information.txt",
       [&](const char* out) { return VelqGeraInfoArquivoMfdTdm(tdm, out); },
       ""},
  };
  for (const Report& r : reports) {
    SCOPED_TRACE(r.name);
    const std::string path = dir_.File(r.name);
    ASSERT_EQ(0, r.write(path.c_str()));
    std::string bytes = ReadFile(path);
    EXPECT_NE(std::string::npos, bytes.find(r.expected));
    // The input's name (a private folder of its own on each run) is no
    // difference between the builds.
    for (size_t at; (at = bytes.find(dir_.path())) != std::string::npos;) {
      bytes.replace(at, dir_.path().size(), "INPUT");
    }
    EXPECT_TRUE(WriteComparedOutput(r.name, bytes));
  }

  const std::string path = dir_.File("memory_reading.txt");
  ASSERT_EQ(0, VelqGeraTxtMFPorData(memory.c_str(), path.c_str(),
                                    "01/03/2014", "31/03/2014", 1));
  EXPECT_TRUE(WriteComparedOutput("memory_reading.txt", ReadFile(path)));
}

}  // namespace
