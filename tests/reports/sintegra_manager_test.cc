// The Sintegra file written from report databases filled through the
// schema: record layouts, record order per selection mask, the tax codes,
// the daily and monthly accumulators and the failure paths.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "compared_output.h"
#include "replay/report_database.h"
#include "reports/entry_points.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "reports/report_texts.h"
#include "reports/sintegra_manager.h"

namespace {

using velqara_test::LogCapture;
using velqara_test::Pad;
using velqara_test::ReadFile;

// Two fiscal days of February 2014 (CRZ 10 and 11). Day 10 holds a receipt
// with items under 17%, 7%, F and I (one item cancelled, one discounted,
// one whose total the printer truncated), a cancelled receipt, and an
// earlier other document; day 11 sells the same products again.
const char* const kSintegraRows[] = {
    "INSERT INTO dados_ecf (num_ecf, num_serie) VALUES (7, 'VQ0123456789')",
    "INSERT INTO dados_usuario (cnpj, ie, uf) VALUES ('11111111000111', "
    "'999', 'RJ')",
    "INSERT INTO dados_usuario (cnpj, ie, uf) VALUES ('12345678000195', "
    "'123.456.789-1', 'SP')",
    "INSERT INTO reducao_z (cont_crz, data_movimento, cont_coo, cont_cro, "
    "valor_vb, valor_gt) VALUES (10, '2014-02-03 00:00:00', 1000001, 2, "
    "1234.5, 99999.99)",
    "INSERT INTO reducao_z (cont_crz, data_movimento, cont_coo) VALUES (11, "
    "'2014-02-04 00:00:00', 1001)",
    "INSERT INTO outros_documentos (cont_coo, cont_crz) VALUES (985, 10)",
    "INSERT INTO cupom_fiscal (cont_coo, cont_crz, id_cancelado) VALUES "
    "(990, 10, 'N'), (995, 10, 'S'), (1000, 11, 'N')",
    // coo, seq, code, aliquota, quantity, unit, total, discount, cancelled
    "INSERT INTO item_cupom_fiscal (cont_coo, seq_item, cod_item, aliquota, "
    "quantidade, valor_unitario, valor_total, valor_desconto, "
    "valor_acrescimo, id_arred_trunc_valor, id_cancelado, descricao, "
    "un_medida) VALUES "
    "(990, 1, '9', '01T17.00', 1, 10.0, 10.0, 0, 0, 'A', 'N', 'ARROZ', 'KG'),"
    "(990, 2, '10', 'F1', 2, 2.5, 5.0, 0, 0, 'A', 'N', 'SAL', 'UN'),"
    "(990, 3, '9', '01T17.00', 0.5, 10.0, 5.0, 1.0, 0, 'A', 'N', 'ARROZ', "
    "'KG'),"
    "(990, 4, '10', '02T07.00', 1.5, 3.33, 4.99, 0, 0, 'T', 'N', 'SAL', "
    "'UN'),"
    "(990, 5, '11', 'I1', 1, 1.0, 1.0, 0, 0, 'A', 'S', 'LIVRO', 'UN'),"
    "(995, 1, '9', '01T17.00', 1, 10.0, 10.0, 0, 0, 'A', 'N', 'ARROZ', 'KG'),"
    "(1000, 1, '9', '01T17.00', 1, 11.0, 11.0, 0, 0, 'A', 'N', "
    "'ARROZ AGULHINHA TIPO 1 PACOTE DE CINCO QUILOS EMBALAGEM', 'PACOTE'),"
    "(1000, 2, '10', 'F1', 1, 2.75, 2.75, 0, 0, 'A', 'N', 'SAL', 'UN')",
    "INSERT INTO totalizador_reducao (cont_crz, totalizador, "
    "valor_base_calculo, id_fiscal) VALUES "
    "(10, '01T17.00', 14.0, 'S'), (10, '02T07.00', 4.99, 'S'), "
    "(10, 'F1', 5.0, 'S'), (10, 'F2', 1.01, 'S'), (10, 'I1', 0, 'S'), "
    "(10, 'DT', 1.0, 'S'), (10, 'AT', 0.5, 'S'), (10, 'Can-T', 10.0, 'S'), "
    "(10, 'SANGRIA', 3.0, 'N'), (11, '01T17.00', 11.0, 'S'), "
    "(11, 'F1', 2.75, 'S')",
};

std::string Blanks(size_t width) { return std::string(width, ' '); }

class SintegraManagerTest : public ::testing::Test {
 protected:
  SintegraManagerTest() : report_(dir_.File("sintegra.txt")) {
    EXPECT_TRUE(database_.Create(":memory:"));
    for (const char* sql : kSintegraRows) Exec(sql);
  }

  void Exec(const char* sql) {
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(database_.db(), sql, nullptr, nullptr,
                                      nullptr))
        << sql;
  }

  // Writes the file of February 2014 with the mask and returns the code.
  int Write(unsigned char mask, const char* telefone = "(11) 3333-4444",
            const char* cep = "01310-100", int32_t numero = 1578,
            const std::string& report = "") {
    RtcAbsoluteTime ini, fin;
    ini.Set(1, 2, 2014, 0, 0, 0);
    fin.Set(28, 2, 2014, 23, 59, 59);
    SintegraManager manager(database_.db());
    return manager.geraSintegra(
        report.empty() ? report_.c_str() : report.c_str(), "LOJA TESTE LTDA",
        "AV PAULISTA", numero, "CONJ 12", "BELA VISTA", cep, "SAO PAULO",
        telefone, "(11) 5555-6666 r.12", "ANA SOUZA", mask, ini, fin);
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::string text = ReadFile(report_);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // The lines of one record type ("60D" or "75").
  std::vector<std::string> Of(const std::string& type) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines()) {
      if (line.compare(0, type.size(), type) == 0) out.push_back(line);
    }
    return out;
  }

  // The record types in file order, runs of one type collapsed.
  std::string TypeRuns() const {
    std::string runs, last;
    for (const std::string& line : Lines()) {
      std::string type = line.substr(0, line[0] == '6' ? 3 : 2);
      if (type != last) runs += (runs.empty() ? "" : " ") + type;
      last = type;
    }
    return runs;
  }

  velqara_test::TempDir dir_;
  LogCapture log_;
  ReportDatabase database_;
  std::string report_;
};

// awk over the file: lines not 126 characters long, and the carriage
// returns.
std::string AwkCheck(const std::string& path) {
  std::string command =
      "LC_ALL=C awk '{ if (length($0) != 126) bad++; if (index($0, \"\\r\")) "
      "cr++ } END { printf \"%d %d %d\", NR, bad + 0, cr + 0 }' '" +
      path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "no awk";
  char out[64] = "";
  if (fgets(out, sizeof out, pipe) == nullptr) out[0] = '\0';
  pclose(pipe);
  return out;
}

// The file of every record, for the comparison of the 64-bit and the 32-bit
// build.
TEST_F(SintegraManagerTest, FileIsTheSameOnEveryBuild) {
  ASSERT_EQ(0, Write(0x3F));
  EXPECT_TRUE(velqara_test::WriteComparedOutput("sintegra_rows.txt",
                                                ReadFile(report_)));
}

TEST_F(SintegraManagerTest, RecordOrderFollowsTheSelectionMask) {
  struct Case {
    unsigned char mask;
    const char* runs;
  } cases[] = {
      {0x00, "10 11 90"},
      {0xC0, "10 11 90"},
      {0x01, "10 11 60M 90"},
      {0x02, "10 11 60M 60A 60M 60A 90"},
      {0x04, "10 11 60M 60D 60M 60D 90"},
      {0x08, "10 11 60M 60I 60M 60I 90"},
      {0x10, "10 11 60R 90"},
      {0x20, "10 11 75 90"},
      {0x21, "10 11 60M 75 90"},
      {0x3F,
       "10 11 60M 60A 60D 60I 60M 60A 60D 60I 60R 75 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mask));
    ASSERT_EQ(0, Write(c.mask));
    EXPECT_EQ(c.runs, TypeRuns());
    std::string text = ReadFile(report_);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    // Every record 126 characters and a lone LF.
    int records = static_cast<int>(Lines().size());
    EXPECT_EQ(std::to_string(records) + " 0 0", AwkCheck(report_));
    EXPECT_EQ(static_cast<size_t>(records) * 127, text.size());
  }
}

TEST_F(SintegraManagerTest, TotalsRecordCountsWhatTheFileHolds) {
  struct Case {
    unsigned char mask;
    bool sixty, seventy_five;
  } cases[] = {{0x00, false, false}, {0x3F, true, true}, {0x21, true, true},
               {0x10, true, false},  {0x20, false, true}, {0x0A, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mask));
    ASSERT_EQ(0, Write(c.mask));
    std::vector<std::string> lines = Lines();
    int sixty = 0, seventy_five = 0;
    for (const std::string& line : lines) {
      if (line.compare(0, 2, "60") == 0) ++sixty;
      if (line.compare(0, 2, "75") == 0) ++seventy_five;
    }
    char pairs[64] = "";
    int used = 0;
    if (c.sixty) used += snprintf(pairs + used, 20, "60%08d", sixty);
    if (c.seventy_five)
      used += snprintf(pairs + used, 20, "75%08d", seventy_five);
    snprintf(pairs + used, 20, "99%08d", static_cast<int>(lines.size()));
    std::string expected = "9012345678000195" + Pad("1234567891", 14) + pairs;
    expected += Blanks(125 - expected.size()) + "1";
    EXPECT_EQ(expected, lines.back());
  }
}

TEST_F(SintegraManagerTest, TaxpayerRecordsCarryTheCleanedTexts) {
  ASSERT_EQ(0, Write(0x00));
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(3u, lines.size());
  // The last taxpayer row wins; the fax loses its punctuation and is cut.
  EXPECT_EQ("10" "12345678000195" + Pad("1234567891", 14) +
                Pad("LOJA TESTE LTDA", 35) + Pad("SAO PAULO", 30) + "SP" +
                "1155556666" "20140201" "20140228" "331",
            lines[0]);
  EXPECT_EQ("11" + Pad("AV PAULISTA", 34) + "01578" + Pad("CONJ 12", 22) +
                Pad("BELA VISTA", 15) + "01310100" + Pad("ANA SOUZA", 28) +
                "001133334444",
            lines[1]);

  struct Case {
    const char* telefone;
    const char* cep;
    int32_t numero;
    const char* tail;  // number .. end of record 11, less the texts between
  } cases[] = {
      {"3333-4444", "01310100", 7, "00007 01310100 000033334444"},
      {"55 (11) 3333-4444 99", "1234-5", 123456,
       "12345 00012345 551133334444"},
      {"", "", 0, "00000 00000000 000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.telefone);
    ASSERT_EQ(0, Write(0x00, c.telefone, c.cep, c.numero));
    std::string line = Lines()[1];
    ASSERT_EQ(126u, line.size());
    EXPECT_EQ(c.tail, line.substr(36, 5) + " " + line.substr(78, 8) + " " +
                          line.substr(114, 12));
  }
}

TEST_F(SintegraManagerTest, DailyRecordsOfEachZReduction) {
  ASSERT_EQ(0, Write(0x03));
  std::vector<std::string> m = Of("60M");
  ASSERT_EQ(2u, m.size());
  // Lowest COO of the day among every document kind; COO and CRZ modulo a
  // million; absent CRO and amounts as zeros; the serial right-aligned.
  EXPECT_EQ("60M" "20140203" + std::string(8, ' ') + "VQ0123456789" "007"
            "2D" "000985" "000001" "000010" "002" "0000000000123450"
            "0000000009999999" + Blanks(37),
            m[0]);
  EXPECT_EQ("60M" "20140204" + std::string(8, ' ') + "VQ0123456789" "007"
            "2D" "001000" "001001" "000011" "000" + std::string(32, '0') +
                Blanks(37),
            m[1]);

  // One line per tax code; F1 and F2 add up; unknown and non-fiscal
  // totalizers are left out.
  std::vector<std::string> a = Of("60A");
  ASSERT_EQ(8u, a.size());
  std::map<std::string, std::string> day10;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ("60A20140203" + std::string(8, ' ') + "VQ0123456789",
              a[i].substr(0, 31));
    EXPECT_EQ(Blanks(79), a[i].substr(47));
    day10[a[i].substr(31, 4)] = a[i].substr(35, 12);
  }
  std::map<std::string, std::string> expected = {
      {"1700", "000000001400"}, {"0700", "000000000499"},
      {"F   ", "000000000601"}, {"I   ", "000000000000"},
      {"DESC", "000000000100"}, {"CANC", "000000001000"}};
  EXPECT_EQ(expected, day10);
  EXPECT_EQ("1700000000001100", a[6].substr(31, 16));
  EXPECT_EQ("F   000000000275", a[7].substr(31, 16));
}

TEST_F(SintegraManagerTest, AGapInTheZReductionsEndsTheFile) {
  Exec("INSERT INTO reducao_z (cont_crz, data_movimento, cont_coo) VALUES "
       "(13, '2014-02-06 00:00:00', 1100)");
  EXPECT_EQ(7, Write(0x3F));
  EXPECT_EQ("10 11 60M 60A 60D 60I 60M 60A 60D 60I", TypeRuns());
  EXPECT_EQ("Erro no select data_movimento - Tipo60M", log_.Lines().back());
}

TEST_F(SintegraManagerTest, ItemsPerProductAndTaxCodeOfTheDay) {
  ASSERT_EQ(0, Write(0x04));
  std::vector<std::string> d = Of("60D");
  // Day 10: "10" (F, then 7%) sorts before "9"; the discounted 17% line
  // brings its DESC record; cancelled items and receipts stay out.
  ASSERT_EQ(6u, d.size());
  const std::string head = "60D20140203" + Pad("VQ0123456789", 20);
  struct Row {
    const char* fields;  // code, quantity, value, base, tax code, ICMS
  } rows[] = {
      {"10            0000000002000"
       "0000000000000500" "0000000000000500" "F   " "0000000000000"},
      {"10            0000000001500"
       "0000000000000499" "0000000000000499" "0700" "0000000000035"},
      {"9             0000000001500"
       "0000000000001500" "0000000000001500" "1700" "0000000000255"},
      {"9             0000000001500"
       "0000000000000100" "0000000000001500" "DESC" "0000000000255"},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(head + rows[i].fields + Blanks(19), d[i]);
  }
  EXPECT_EQ("60D20140204", d[4].substr(0, 11));
  EXPECT_EQ("10", d[4].substr(31, 2));
  EXPECT_EQ("9 ", d[5].substr(31, 2));
}

TEST_F(SintegraManagerTest, EveryItemOfEveryReceiptWithItsIcms) {
  ASSERT_EQ(0, Write(0x08));
  std::vector<std::string> items = Of("60I");
  const std::string head = "60I20140203" + Pad("VQ0123456789", 20) + "2D";
  // COO, item, code, quantity, net value, base, situation, ICMS.
  std::vector<std::string> expected = {
      "000990001" "9             " "0000000001000" "0000000001000"
      "000000001000" "1700" "000000000170",
      "000990002" "10            " "0000000002000" "0000000000500"
      "000000000000" "F   " "000000000000",
      "000990003" "9             " "0000000000500" "0000000000400"
      "000000000400" "1700" "000000000068",
      "000990003" "9             " "0000000000500" "0000000000100"
      "000000000400" "DESC" "000000000068",
      // The truncated total is the printer's: 4.99, not 1.5 x 3.33 rounded.
      "000990004" "10            " "0000000001500" "0000000000499"
      "000000000499" "0700" "000000000034",
      "000990005" "11            " "0000000001000" "0000000000100"
      "000000000000" "CANC" "000000000000",
      "000995001" "9             " "0000000001000" "0000000001000"
      "000000001000" "CANC" "000000000000",
  };
  ASSERT_EQ(expected.size() + 2, items.size());
  // The day's rows come in the query's order; a discount record follows
  // its item.
  for (std::string& line : expected) line = head + line + Blanks(16);
  std::vector<std::string> day10(items.begin(), items.begin() + 7);
  for (size_t i = 0; i < day10.size(); ++i) {
    if (day10[i].substr(95, 4) == "DESC") {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(day10[i - 1].substr(0, 56), day10[i].substr(0, 56));
    }
  }
  std::sort(day10.begin(), day10.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, day10);
  EXPECT_EQ("60I20140204", items[7].substr(0, 11));
  EXPECT_EQ("60I20140204", items[8].substr(0, 11));
}

TEST_F(SintegraManagerTest, MonthlyProductsAcrossTheMonth) {
  ASSERT_EQ(0, Write(0x30));
  // 60R: per product and tax code, in the order first seen, cancelled
  // sales left out.
  std::vector<std::string> r = Of("60R");
  ASSERT_EQ(3u, r.size());
  EXPECT_EQ("60R022014" "9             " "0000000002500" "0000000000002600"
            "0000000000002600" "1700" + Blanks(54),
            r[0]);
  EXPECT_EQ("60R022014" "10            " "0000000003000" "0000000000000775"
            "0000000000000775" "F   " + Blanks(54),
            r[1]);
  EXPECT_EQ("10            0000000001500" "0000000000000499"
            "0000000000000499" "0700",
            r[2].substr(9, 63));

  // 75: one per product, first tax code, last sale's unit value,
  // description and unit (cancelled sales included).
  std::vector<std::string> p = Of("75");
  ASSERT_EQ(3u, p.size());
  const std::string period = "75" "20140201" "20140228";
  EXPECT_EQ(period + "9             " + Blanks(8) +
                Pad("ARROZ AGULHINHA TIPO 1 PACOTE DE CINCO QUILOS EMBALA",
                    53) +
                "PACOT " "00000" "1700" "00000" "0000000000000",
            p[0]);
  EXPECT_EQ(period + "10            " + Blanks(8) + Pad("SAL", 53) + "UN    "
            "00000" "0000" "00000" "0000000000275",
            p[1]);
  EXPECT_EQ(period + "11            " + Blanks(8) + Pad("LIVRO", 53) +
                "UN    " "00000" "0000" "00000" "0000000000100",
            p[2]);
}

TEST_F(SintegraManagerTest, TaxCodesOfTotalizerNames) {
  struct Case {
    const char* name;
    int known;
    const char* code;
  } cases[] = {
      {"01T17.00", 1, "17.00"}, {"02T07.00", 1, "07.00"},
      {"T18.00", 1, "8.00"},    {"T", 1, ""},
      {"03S05.00", 1, "ISS"},   {"S1", 1, "ISS"},
      {"F1", 1, "F"},           {"FS1", 1, "ISS"},
      {"I2", 1, "I"},           {"IS1", 1, "ISS"},
      {"N1", 1, "N"},           {"NS1", 1, "ISS"},
      {"DT", 1, "DESC"},        {"DS", 1, "DESC"},
      {"Can-T", 1, "CANC"},     {"AT", 0, "00,00"},
      {"AS", 0, "00,00"},       {"Can-S", 0, "00,00"},
      {"", 0, "00,00"},         {"X", 0, "00,00"},
      {nullptr, 0, "00,00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? "null" : c.name);
    char code[8] = "xxxxxxx";
    EXPECT_EQ(c.known, SintegraManager::ObterAliquota(c.name, code));
    EXPECT_STREQ(c.code, code);
  }
}

TEST_F(SintegraManagerTest, EmptyMonthGivesTheFramingRecords) {
  Exec("DELETE FROM reducao_z");
  ASSERT_EQ(0, Write(0x3F));
  EXPECT_EQ("10 11 90", TypeRuns());
  EXPECT_EQ("60" "00000000" "75" "00000000" "99" "00000003",
            Lines().back().substr(30, 30));
}

TEST_F(SintegraManagerTest, FailuresAnswerAndLog) {
  // A report file that cannot be created.
  EXPECT_EQ(4, Write(0x3F, "1", "1", 1, dir_.File("absent/dir/file.txt")));

  struct Case {
    const char* drop;
    unsigned char mask;
    const char* line;
    const char* runs;  // what the file holds; "-" when none was made
  } cases[] = {
      {"DROP TABLE dados_ecf", 0x00, "Erro no select 1 sintegra", "-"},
      {"DROP TABLE dados_usuario", 0x00, "Erro no select 2 sintegra", "-"},
      {"DROP TABLE totalizador_reducao", 0x02, "Erro no select - Tipo60A",
       "10 11 60M"},
      {"DROP TABLE item_cupom_fiscal", 0x04, "Erro no select - Tipo60D",
       "10 11 60M"},
      {"DROP TABLE item_cupom_fiscal", 0x08, "Erro no select - Tipo60I",
       "10 11 60M"},
      {"DROP TABLE item_cupom_fiscal", 0x10, "Erro no select - Tipo60R",
       "10 11"},
      {"DROP TABLE item_cupom_fiscal", 0x20, "Erro no select - Tipo75",
       "10 11"},
      {"DROP TABLE reducao_z", 0x01, "Erro no select CRZ - Tipo60M",
       "10 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ReportDatabase fresh;
    ASSERT_TRUE(fresh.Create(":memory:"));
    for (const char* sql : kSintegraRows) {
      ASSERT_EQ(SQLITE_OK,
                sqlite3_exec(fresh.db(), sql, nullptr, nullptr, nullptr));
    }
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(fresh.db(), c.drop, nullptr, nullptr, nullptr));
    remove(report_.c_str());
    RtcAbsoluteTime ini, fin;
    ini.Set(1, 2, 2014, 0, 0, 0);
    fin.Set(28, 2, 2014, 23, 59, 59);
    SintegraManager manager(fresh.db());
    EXPECT_EQ(7, manager.geraSintegra(report_.c_str(), "N", "L", 1, "C", "B",
                                      "1", "M", "1", "F", "C", c.mask, ini,
                                      fin));
    EXPECT_EQ(c.line, log_.Lines().back());
    if (std::string(c.runs) == "-") {
      EXPECT_NE(0, access(report_.c_str(), F_OK));
    } else {
      EXPECT_EQ(c.runs, TypeRuns());
    }
  }
}

// A figure at its field's maximum is written whole; one unit past it the
// layout cannot hold: the file is refused (6) and none is left, never a
// figure cut to its last digits. The printer's totalizers hold 13 digits of
// cents and its grand total 18; quantities add up over a day.
TEST_F(SintegraManagerTest, FiguresAtTheirFieldsMaximumAndOnePast) {
  struct Case {
    const char* field;
    unsigned char mask;
    const char* at_maximum;  // the update that puts the figure at it
    const char* one_past;
    const char* type;        // the record, of day 11
    size_t pos, width;       // 1-based position of the field
  } cases[] = {
      {"60A base", 0x02,
       "UPDATE totalizador_reducao SET valor_base_calculo = 9999999999.99 "
       "WHERE cont_crz = 11 AND totalizador = '01T17.00'",
       "UPDATE totalizador_reducao SET valor_base_calculo = 10000000000.00 "
       "WHERE cont_crz = 11 AND totalizador = '01T17.00'",
       "60A", 36, 12},
      {"60I base", 0x08,
       "UPDATE item_cupom_fiscal SET valor_total = 9999999999.99 WHERE "
       "cont_coo = 1000 AND seq_item = 1",
       "UPDATE item_cupom_fiscal SET valor_total = 10000000000.00 WHERE "
       "cont_coo = 1000 AND seq_item = 1",
       "60I", 83, 12},
      {"60D quantity", 0x04,
       "UPDATE item_cupom_fiscal SET quantidade = 9999999999.999 WHERE "
       "cont_coo = 1000 AND seq_item = 1",
       "UPDATE item_cupom_fiscal SET quantidade = 10000000000 WHERE "
       "cont_coo = 1000 AND seq_item = 1",
       "60D", 46, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(database_.Create(":memory:"));
    for (const char* sql : kSintegraRows) Exec(sql);
    Exec(c.at_maximum);
    ASSERT_EQ(0, Write(c.mask));
    int written = 0;
    for (const std::string& line : Of(c.type)) {
      ASSERT_EQ(126u, line.size());
      if (line.compare(3, 8, "20140204") == 0 &&
          line.substr(c.pos - 1, c.width) == std::string(c.width, '9')) {
        ++written;
      }
    }
    EXPECT_EQ(1, written) << ReadFile(report_);

    Exec(c.one_past);
    EXPECT_EQ(6, Write(c.mask));
    EXPECT_NE(0, access(report_.c_str(), F_OK)) << "a file was left";
    EXPECT_EQ(std::string("Valor maior que o campo - Tipo") + c.type,
              log_.Lines().back());
  }
}

// The exported pipeline with the real writer: a replayed journal without Z
// reductions gives the framing records of the month.
class SintegraEntryTest : public velqara_test::EntryPipelineTest {
 protected:
  velqara_test::TaggedCommandReplay replay_;
};

TEST_F(SintegraEntryTest, PipelineWritesTheFileOfTheMonth) {
  velqara::SintegraFileWriter writer;
  ASSERT_EQ(0, velqara::api::GeraSintegra(
                   journal_.c_str(), report_.c_str(), 2014, 3, "Loja", "Rua",
                   10, "", "Centro", "01000-000", "Cidade", "1100000000", "",
                   "Ana", 0x3F, writer));
  std::string text = ReadFile(report_);
  ASSERT_EQ(3u * 127, text.size());
  EXPECT_EQ("10", text.substr(0, 2));
  EXPECT_EQ("2014030120140331331\n", text.substr(107, 20));
  EXPECT_EQ("11", text.substr(127, 2));
  EXPECT_EQ("90", text.substr(254, 2));
  EXPECT_EQ("1\n", text.substr(379));
}

}  // namespace
