/*
 * Checks the type-E records that CotepeManager writes from a report database, field by field. For
 * each test the fixture fills a new in-memory SQLite database from kRows. A test may change rows
 * with Exec, then calls Run, which writes the February 2013 period and splits the result into
 * lines. Of picks one record type and At cuts a field out by its position. Return codes and
 * captured log messages cover the failing runs, and a peer class calls the two record writers that
 * no run reaches.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "compared_output.h"
#include "replay/input_file.h"
#include "replay/report_database.h"
#include "reports/cotepe_manager.h"
#include "reports/report_fixtures.h"
#include "reports/report_texts.h"

namespace {

using velqara_test::LogCapture;
using velqara_test::Pad;
using velqara_test::ReadFile;

// One printer's database with rows for every record kind: one Z reduction
// (CRZ 5) in February 2013 and one (CRZ 6) after it, with a receipt, a
// non-fiscal receipt and other documents on each side.
const char* const kRows[] = {
    "INSERT INTO dados_ecf VALUES (1, 'VQ0123456789', 'VELQ', 'VQ-7100 RX SZ',"
    " 7, 'ECF-IF')",
    "INSERT INTO dados_usuario VALUES (1, '12345678000195', '12.345.678-9', "
    "'', 'SP', 'RUA A, 1', 'LOJA', 'LOJA TESTE LTDA', '2013-01-10 09:00:00', "
    "1, 1000.0)",
    "INSERT INTO codificacao_gt VALUES (1, 1, '2013-01-01 10:00:00', "
    "'ABCDEFGHIJ')",
    "INSERT INTO moeda VALUES (1, 1, '2013-01-01 10:00:00', 'R$')",
    "INSERT INTO versao_sb VALUES (1, 1, '2012-12-01 10:00:00', '01.00.00')",
    "INSERT INTO versao_sb VALUES (2, 1, '2013-01-05 11:00:00', '01.01.00')",
    "INSERT INTO tentativas_sb VALUES (1, 1, '2013-01-07 12:00:00', 1)",
    "INSERT INTO fita_detalhe VALUES (1, 1, '2013-02-10 08:00:00', 1, 500)",
    "INSERT INTO fita_detalhe VALUES (2, 1, '2013-03-10 08:00:00', 501, 900)",
    "INSERT INTO intervencao VALUES (1, 2, 4, 90, 1, '2013-01-20 08:00:00', "
    "'T', 'N')",
    "INSERT INTO reducao_z (cont_crz, num_ecf, data_hora_emissao, "
    "data_movimento, cont_coo, cont_gnf, cont_cro, valor_gt, valor_vb) VALUES "
    "(5, 1, '2013-02-15 23:10:00', '2013-02-15 00:00:00', 1234567, 3, 2, "
    "1234.56, 300.5)",
    "INSERT INTO reducao_z (cont_crz, num_ecf, data_hora_emissao, "
    "data_movimento, cont_coo, cont_gnf, cont_cro, valor_gt, valor_vb) VALUES "
    "(6, 1, '2013-03-01 23:10:00', '2013-03-01 00:00:00', 1234600, 3, 2, "
    "1300.0, 10.0)",
    "INSERT INTO cupom_fiscal (cont_coo, cont_ccf, cont_crz, "
    "data_hora_emissao, cpf_cnpj_consumidor, nome_consumidor, "
    "assinatura_documento, valor_subtotal, valor_total, tipo_desconto, "
    "valor_desconto, tipo_acrescimo, valor_acrescimo, valor_canc_acrescimo, "
    "texto_suplementar, id_cancelado, texto_complementar) VALUES (100, 40, 5, "
    "'2013-02-15 10:00:00', '12345678909', 'JOSE DA SILVA', 'ABC', 20.0, "
    "19.5, 'V', 1.0, 'V', 0.5, 0.0, 'linha1' || char(10) || 'linha2', 'N', "
    "'compl')",
    "INSERT INTO cupom_fiscal (cont_coo, cont_ccf, cont_crz, "
    "data_hora_emissao, valor_subtotal, valor_total, id_cancelado) VALUES "
    "(150, 41, 6, '2013-03-01 10:00:00', 1.0, 1.0, 'N')",
    "INSERT INTO item_cupom_fiscal (seq_item, cont_coo, cod_item, descricao, "
    "quantidade, aliquota, un_medida, valor_unitario, valor_acrescimo, "
    "valor_desconto, valor_canc_acrescimo, valor_total, "
    "casas_decimais_quantidade, casas_decimais_valor, id_arred_trunc_valor, "
    "id_cancelado) VALUES (1, 100, '789', 'ARROZ', 1.5, '01T18.00', 'KG', "
    "2.5, 0, 1.25, 0, 10.019, 3, 3, 'T', 'N')",
    "INSERT INTO item_cupom_fiscal (seq_item, cont_coo, cod_item, descricao, "
    "quantidade, aliquota, un_medida, valor_unitario, valor_acrescimo, "
    "valor_desconto, valor_canc_acrescimo, valor_total, "
    "casas_decimais_quantidade, casas_decimais_valor, id_arred_trunc_valor, "
    "id_cancelado) VALUES (2, 100, '790', 'FEIJAO', 1.5, 'F1', 'UN', 2.5, 0, "
    "0, 0, 3.75, 2, 2, 'A', 'N')",
    "INSERT INTO item_cupom_fiscal (seq_item, cont_coo, cod_item, descricao, "
    "quantidade, aliquota, un_medida, valor_unitario, valor_total, "
    "casas_decimais_quantidade, casas_decimais_valor) VALUES (1, 150, '1', "
    "'X', 1, 'F1', 'UN', 1, 1, 2, 2)",
    "INSERT INTO outros_documentos VALUES (101, 1, 1, 0, 0, 5, "
    "'2013-02-15 11:00:00', '2013-02-15 11:01:00', 'LX')",
    "INSERT INTO outros_documentos VALUES (102, 1, 2, 1, 0, 5, "
    "'2013-02-15 11:02:00', '2013-02-15 11:03:00', 'RG')",
    "INSERT INTO outros_documentos VALUES (103, 1, 3, 0, 7, 5, "
    "'2013-02-15 11:04:00', '2013-02-15 11:05:00', 'CC')",
    "INSERT INTO outros_documentos VALUES (104, 1, 0, 0, 0, 5, "
    "'2013-02-15 23:09:00', '2013-02-15 23:10:00', 'RZ')",
    "INSERT INTO cupom_nf (cont_coo, cont_crz, cont_gnf, num_ecf, "
    "data_hora_emissao, valor_subtotal, valor_total_cupom, tipo_acrescimo, "
    "valor_acrescimo, tipo_desconto, valor_desconto, valor_canc_acrescimo, "
    "id_cancelado, nome_consumidor, cpf_cnpj_consumidor) VALUES (105, 5, 4, "
    "1, '2013-02-15 12:00:00', 30.0, 30.5, 'V', 1.5, 'V', 1.0, 0, 'N', "
    "'MARIA', '98765432100')",
    "INSERT INTO totalizador_nao_fiscal VALUES (1, 'RECEBIMENTO')",
    "INSERT INTO item_cupom_nf (seq_item, cont_coo, indice_totalizador_nf, "
    "valor_total_liquido, valor_total, valor_acrescimo, valor_desconto, "
    "valor_canc_acrescimo, id_cancelado) VALUES (1, 105, 1, 30.5, 30.0, 1.5, "
    "1.0, 0, 'N')",
    "INSERT INTO item_cupom_nf (seq_item, cont_coo, indice_totalizador_nf, "
    "valor_total_liquido, valor_total, id_cancelado) VALUES (2, 105, 9, 1.0, "
    "1.0, 'N')",
    "INSERT INTO totalizador_reducao (cont_crz, totalizador, "
    "valor_base_calculo, valor_imposto, id_fiscal) VALUES (5, 'F1', 10.0, 0, "
    "'S'), (5, '02S05.00', 5.0, 0.25, 'S'), (5, '01T18.00', 19.5, 3.51, 'S'),"
    " (5, 'RECEBIMENTO', 30.0, 0, 'N'), (5, 'SANGRIA', 1.0, 0, 'N'), "
    "(6, 'F1', 1.0, 0, 'S')",
    "INSERT INTO meio_pagamento_reducao VALUES (1, 5, 'dinheiro', 10.019), "
    "(2, 5, 'Cheque', 20.0)",
    "INSERT INTO meio_pagamento (num_indice, num_ecf, descricao, "
    "id_vinculacao_ccd) VALUES (1, 1, 'Dinheiro', 'N'), (2, 1, 'Cheque', "
    "'N')",
    "INSERT INTO pagamento_cupom (indice_meio_pagamento, cont_coo, cont_gnf, "
    "valor_pagamento, id_estornado, valor_estornado) VALUES (1, 100, 0, "
    "10.019, 'N', 0), (2, 100, 0, 9.5, 'N', 0), (1, 105, 4, 30.5, 'N', 0)",
    "INSERT INTO posicao_totalizadores_contadores (cont_coo, cont_crz, "
    "cont_cro, cont_gnf, cont_ccf, cont_grg, cont_cfd, cont_cdc, valor_gt) "
    "VALUES (1234567, 5, 2, 4, 40, 1, 1, 7, 1234.56)",
};

// The two settings are independent: the version is passed to setVersaoAtoCotepe and cat52 to
// setCAT52.
struct Layout {
  int version;
  bool cat52;
};

// GoogleTest builds a new fixture for each test, so rows changed through Exec never reach another
// test. Within one test they stay for every later Run.
class CotepeManagerTest : public ::testing::Test {
 protected:
  // The ASSERT macros return from the function and cannot be used in a constructor, hence EXPECT
  // here.
  CotepeManagerTest() {
    EXPECT_TRUE(database_.Create(":memory:"));
    for (const char* sql : kRows) Exec(sql);
    // These globals outlive a test, and HeaderCarriesTheDatabaseIdentityAndPeriod sets two of
    // them. Clearing them keeps its footer values out of the tests that run after it.
    g_Serial[0] = '\0';
    g_Modelo[0] = '\0';
    snprintf(g_Tipo, sizeof g_Tipo, "%s", "ECF-IF");
  }

  // A failing statement ends Exec only, not the test that called it; the statement's text is
  // printed with the failure.
  void Exec(const char* sql) {
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(database_.db(), sql, nullptr, nullptr,
                                      nullptr))
        << sql;
  }

  // Writes the file for February 2013 and returns its lines; `result`
  // receives the writer's return code.
  std::vector<std::string> Run(const char* kind, Layout layout,
                               int* result = nullptr) {
    // A new writer for each run, so that no member keeps a value from an earlier layout. Both
    // settings must be made before GeraRegistrosTipoE.
    CotepeManager writer(database_.db());
    writer.setVersaoAtoCotepe(layout.version);
    writer.setCAT52(layout.cat52);
    std::string path = dir_.File("tipoe.txt");
    // The writer takes its dates as ddmmyyyy without slashes, unlike the exported functions, which
    // are given dd/mm/yyyy.
    int code = writer.GeraRegistrosTipoE(path.c_str(), "01022013", "28022013",
                                         kind);
    if (result != nullptr) *result = code;
    // Read whatever the return code was, so that tests of failing runs can look at text_ as well.
    text_ = ReadFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text_.size()) {
      size_t end = text_.find('\n', start);
      // A last line without a newline is still returned, so a caller that cares about the final
      // line end has to look at text_.
      if (end == std::string::npos) end = text_.size();
      lines.push_back(text_.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // The lines of one record type.
  static std::vector<std::string> Of(const std::vector<std::string>& lines,
                                     const std::string& type) {
    // The lines keep their order in the report, so an index into the result is the record's rank
    // within its type.
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.compare(0, 3, type) == 0) found.push_back(line);
    }
    return found;
  }

  // Field at 1-based position pos with width n.
  static std::string At(const std::string& line, size_t pos, size_t n) {
    // Positions count from 1: At(line, 47, 6) returns offsets 46 to 51. A line that ends before
    // the field gives "<short>", which fails the comparison readably, where substr would cut the
    // field or throw.
    return line.size() >= pos - 1 + n ? line.substr(pos - 1, n) : "<short>";
  }

  LogCapture log_;
  velqara_test::TempDir dir_;
  ReportDatabase database_;
  // The unsplit text of the latest Run, for checks on line ends and for comparing whole reports.
  std::string text_;
};

const Layout kV1 = {1, false};
const Layout kV2 = {2, false};
const Layout kV2Cat52 = {2, true};

// The records of each layout, for the comparison of the 64-bit and the
// 32-bit build.
TEST_F(CotepeManagerTest, RecordsAreTheSameOnEveryBuild) {
  // Includes version 1 with CAT52, a combination that the length table below leaves out.
  const Layout layouts[] = {{1, false}, {2, false}, {1, true}, {2, true}};
  for (const Layout& layout : layouts) {
    // Starts at a value that differs from the expected 0, so a result that was never set cannot
    // pass.
    int result = -1;
    Run("TDM", layout, &result);
    ASSERT_EQ(0, result);
    // Each layout gets its own name: version 2 with CAT52 becomes tipo_e_rows_2_cat52.txt.
    EXPECT_TRUE(velqara_test::WriteComparedOutput(
        "tipo_e_rows_" + std::to_string(layout.version) +
            (layout.cat52 ? "_cat52" : "") + ".txt",
        text_));
  }
}

TEST_F(CotepeManagerTest, EveryRecordHasItsLengthInEachLayout) {
  struct Row {
    const char* type;
    size_t v1, v2, v2cat52;  // 0: not written
  };
  // Lengths do not count the newline. E12 grows from 101 to 104 because its COO goes from 6 digits
  // to 9. E14 is 885 long only in version 2 without CAT52: there 688 characters of text (560 + 84
  // + 44) follow the 197 that CAT52 also writes.
  const Row kLengths[] = {
      {"E01", 166, 166, 166}, {"E02", 272, 272, 272}, {"E05", 82, 82, 82},
      {"E06", 76, 76, 76},    {"E07", 62, 62, 62},    {"E08", 78, 78, 78},
      {"E09", 65, 79, 79},    {"E10", 84, 90, 90},    {"E11", 136, 148, 148},
      {"E12", 101, 104, 104}, {"E13", 72, 72, 72},    {"E14", 191, 885, 197},
      {"E15", 267, 273, 273}, {"E16", 90, 99, 99},    {"E17", 80, 80, 80},
      {"E18", 80, 80, 80},    {"E19", 191, 197, 197}, {"E20", 142, 148, 148},
      {"E21", 106, 115, 115}, {"E22", 0, 55, 55},
  };
  const Layout layouts[] = {kV1, kV2, kV2Cat52};
  for (int l = 0; l < 3; ++l) {
    int result = -1;
    std::vector<std::string> lines = Run("TDM", layouts[l], &result);
    EXPECT_EQ(0, result);
    // Lines end in a bare newline, the last one too. The final newline is checked on text_ because
    // Run would also accept a last line without it.
    EXPECT_EQ(std::string::npos, text_.find('\r'));
    ASSERT_FALSE(text_.empty());
    EXPECT_EQ('\n', text_.back());
    for (const Row& row : kLengths) {
      // The index l follows the order of layouts: 0 is version 1, 1 is version 2 and 2 is version
      // 2 with CAT52.
      size_t expected = l == 0 ? row.v1 : l == 1 ? row.v2 : row.v2cat52;
      std::vector<std::string> of = Of(lines, row.type);
      SCOPED_TRACE(std::string(row.type) + " layout " + std::to_string(l));
      if (expected == 0) {
        EXPECT_TRUE(of.empty());
        continue;
      }
      // Without this check a missing record type would pass, since the loop below would have
      // nothing to compare.
      ASSERT_FALSE(of.empty());
      for (const std::string& line : of) EXPECT_EQ(expected, line.size());
    }
  }
}

// The distinct record types of a file, in order.
std::string Types(const std::vector<std::string>& lines) {
  std::string types;
  std::string last;
  for (const std::string& line : lines) {
    std::string type = line.substr(0, 3);
    // Only neighbouring repeats are merged. A type that comes back after another one is listed
    // again, so the result also shows records that are out of order or mixed.
    if (type != last) types += (types.empty() ? "" : " ") + type;
    last = type;
  }
  return types;
}

TEST_F(CotepeManagerTest, RecordSetsFollowTheInputKind) {
  struct Case {
    const char* kind;
    Layout layout;
    const char* types;
  };
  // MF covers E01 to E13 and MFD adds the documents, E14 to E21, to the two header types; TDM is
  // the union of both. E22 appears in version 2 only. E03 and E04 are in none of the sets and are
  // tested through CotepeManagerPeer at the end.
  const Case kCases[] = {
      {"RZ", kV2, "E01 E02 E14 E15 E16"},
      {"MF", kV1, "E01 E02 E05 E06 E07 E08 E09 E10 E11 E12 E13"},
      {"MF", kV2, "E01 E02 E05 E06 E07 E08 E09 E10 E11 E12 E13 E22"},
      {"MFD", kV2, "E01 E02 E14 E15 E16 E17 E18 E19 E20 E21"},
      {"TDM", kV2,
       "E01 E02 E05 E06 E07 E08 E09 E10 E11 E12 E13 E14 E15 E16 E17 E18 E19 "
       "E20 E21 E22"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.types, Types(Run(c.kind, c.layout))) << c.kind;
  }
}

TEST_F(CotepeManagerTest, HeaderCarriesTheDatabaseIdentityAndPeriod) {
  // Set to values that differ from the database's, so the records show which source was used: E01
  // must carry the database's serial, and the footer's may appear only once the database has none.
  snprintf(g_Serial, sizeof g_Serial, "%s", "FOOTERSERIAL");
  snprintf(g_Modelo, sizeof g_Modelo, "%s", "FOOTERMODEL");
  // A second taxpayer with only a CNPJ and an IE; the columns left out must not stop its E02 line
  // from being written.
  Exec("INSERT INTO dados_usuario (cnpj, ie) VALUES ('11222333000181', "
       "'987.654-3')");
  std::vector<std::string> lines = Run("MF", kV1);
  // The 98 characters compared first are 3 + 20 + 1 + 7 + 20 + 20 + 10 + 8 + 6 + 3. Of the two
  // versao_sb rows the later one, 01.01.00 of 5 January, is used. In the rest, both dates are
  // those of the reduction with CRZ 5, 15 February, and not the first and last day that were asked
  // for.
  std::string e01 = Of(lines, "E01").at(0);
  EXPECT_EQ("E01" + Pad("VQ0123456789", 20) + " " + Pad("ECF-IF", 7) +
                Pad("VELQ", 20) + Pad("VQ-7100 RX SZ", 20) +
                Pad("01.01.00", 10) + "20130105" "110000" "007",
            e01.substr(0, 98));
  // The second taxpayer's CNPJ, the kind, CRZ range and dates of the period.
  EXPECT_EQ("11222333000181MF 000005000005201302152013021502.00.02AC1704 "
            "01.00.00",
            e01.substr(98));
  // Two taxpayers: two E02 lines, the user number of the last one.
  std::vector<std::string> e02 = Of(lines, "E02");
  // Must stop the test when it fails, because e02[0] and e02[1] are read without a bounds check.
  ASSERT_EQ(2u, e02.size());
  EXPECT_EQ("E02" + Pad("VQ0123456789", 20) + " " + Pad("VQ-7100 RX SZ", 20),
            e02[0].substr(0, 44));
  // The IE keeps its digits only and is filled with blanks on the right: 12.345.678-9 becomes
  // 123456789 and five blanks.
  EXPECT_EQ("123456789     ", At(e02[0], 59, 14));
  EXPECT_EQ("9876543       ", At(e02[1], 59, 14));
  EXPECT_EQ("01", e02[1].substr(270));
  // Records after the header belong to the second taxpayer: user number 02 in E12 and its CNPJ in
  // E08.
  EXPECT_EQ("02", At(Of(lines, "E12").at(0), 45, 2));
  EXPECT_EQ("11222333000181", At(Of(lines, "E08").at(0), 45, 14));

  // Without a database serial or model the footer's values stay.
  Exec("UPDATE dados_ecf SET num_serie = '', modelo = ''");
  // The globals still hold the footer's values after the first run, so a run must not overwrite
  // them with the database's.
  lines = Run("MF", kV1);
  EXPECT_EQ("E08" + Pad("FOOTERSERIAL", 20) + " " + Pad("FOOTERMODEL", 20),
            Of(lines, "E08").at(0).substr(0, 44));
}

TEST_F(CotepeManagerTest, NumberFormats) {
  std::vector<std::string> v1 = Run("TDM", kV1);
  std::vector<std::string> v2 = Run("TDM", kV2);
  struct Case {
    const char* what;
    std::string got;
    const char* expected;
  };
  // The first item of receipt 100 has 3 decimals for quantity and value, the second one has 2. The
  // same 1.5 and 2.5 therefore give different digits in the two lines.
  std::string e15v2 = Of(v2, "E15").at(0);
  std::string e15b = Of(v2, "E15").at(1);
  // A counter too long for its field keeps its last digits: 1234567 is 234567 in 6 digits and
  // 001234567 in 9. The amount 10.019 gives 1001 cents in E15 and E21, which truncate, but 1002 in
  // E18, which rounds. Quantity 1.5 is 1500 with 3 decimals and 150 with 2. The discount 1.25 is
  // written as 125 although its item has 3 decimals. The expected E11 time is a constant, so the
  // writer's clock must stand at that moment.
  const Case kCases[] = {
      // Long counter 1,234,567 (the reduction's COO).
      {"long counter v1", At(Of(v1, "E12").at(0), 53, 6), "234567"},
      {"long counter v2", At(Of(v2, "E12").at(0), 53, 9), "001234567"},
      {"E11 COO v2", At(Of(v2, "E11").at(0), 57, 9), "001234567"},
      // Amounts in cents, truncated.
      {"grand total", Of(v2, "E02").at(0).substr(252, 18),
       "000000000000123456"},
      {"gross sale", At(Of(v2, "E12").at(0), 90, 14), "00000000030050"},
      {"item total truncated", At(e15v2, 216, 14), "00000000001001"},
      {"E18 rounded", At(Of(v2, "E18").at(1), 68, 13), "0000000001002"},
      {"E21 truncated", At(Of(v2, "E21").at(1), 89, 13), "0000000001001"},
      // Quantities, unit values and item discounts by their decimals.
      {"quantity 3 decimals", At(e15v2, 182, 7), "0001500"},
      {"quantity 2 decimals", At(e15b, 182, 7), "0000150"},
      {"unit value 3 decimals", At(e15v2, 192, 8), "00002500"},
      {"unit value 2 decimals", At(e15b, 192, 8), "00000250"},
      {"item discount", At(e15v2, 200, 8), "00000125"},
      {"rate without point", At(e15v2, 230, 7), "01T1800"},
      {"decimals", e15v2.substr(271), "33"},
      // E11 ends with the time of writing.
      {"E11 written at", Of(v2, "E11").at(0).substr(134), "20240305140709"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.expected, c.got) << c.what;
}

TEST_F(CotepeManagerTest, OrderingRules) {
  std::vector<std::string> lines = Run("TDM", kV2);
  // E13: T rates, S rates, other fiscal totalizers, then the OPNF sum.
  std::vector<std::string> e13 = Of(lines, "E13");
  // kRows stores the fiscal totalizers of CRZ 5 as F1, 02S05.00, 01T18.00, so storage order would
  // fail here. The F1 row of CRZ 6 lies outside the period and gives no line.
  ASSERT_EQ(4u, e13.size());
  // After user number 01 and CRZ 000005 comes the totalizer without its point, then the
  // calculation base in cents: 19.5 gives 1950, and the tax of 3.51 is not used.
  EXPECT_EQ("01000005" "01T1800" "0000000001950", e13[0].substr(44));
  EXPECT_EQ("01000005" "02S0500" "0000000000500", e13[1].substr(44));
  EXPECT_EQ("01000005" "F1     " "0000000001000", e13[2].substr(44));
  // The sum of the rows marked as not fiscal: RECEBIMENTO 30.00 and SANGRIA 1.00 make 31.00,
  // written as 3100.
  EXPECT_EQ("01000005" "OPNF   " "0000000003100", e13[3].substr(44));
  // E09: a stored T is written as F in version 2.
  EXPECT_EQ("000002" "20130120" "080000" "N" "F" "0004" "000000090",
            Of(lines, "E09").at(0).substr(44));
  // E18: payment methods in case-insensitive name order.
  std::vector<std::string> e18 = Of(lines, "E18");
  ASSERT_EQ(2u, e18.size());
  EXPECT_EQ("Cheque         ", At(e18[0], 53, 15));
  EXPECT_EQ("dinheiro       ", At(e18[1], 53, 15));
  // E21: fiscal payments with their CCF, the non-fiscal one with its GNF.
  std::vector<std::string> e21 = Of(lines, "E21");
  // The 44 characters compared are the user number (2), COO, CCF and GNF (9 each) and the method's
  // name (15). Receipt 100 has CCF 40 and no GNF; document 105 has GNF 4 and no CCF. Within
  // receipt 100 Cheque comes first although its payment is stored second.
  ASSERT_EQ(3u, e21.size());
  EXPECT_EQ("01000000100000000040000000000Cheque         ",
            e21[0].substr(44, 44));
  EXPECT_EQ("01000000100000000040000000000Dinheiro       ",
            e21[1].substr(44, 44));
  EXPECT_EQ("01000000105000000000000000004Dinheiro       ",
            e21[2].substr(44, 44));
}

}  // namespace

namespace {

TEST_F(CotepeManagerTest, DocumentFieldsFollowTheirKind) {
  std::vector<std::string> lines = Run("MFD", kV1);
  // Only the receipt of the period's reduction; discount and surcharge give A.
  std::vector<std::string> e14 = Of(lines, "E14");
  // Receipt 150 carries CRZ 6, the reduction of 1 March, and so stays out of the February report.
  ASSERT_EQ(1u, e14.size());
  // Discount and surcharge each take 13 digits of cents and a type letter: 1.0 gives 100 and V,
  // 0.5 gives 50 and V.
  EXPECT_EQ("0000000000100" "V" "0000000000050" "V", At(e14[0], 81, 28));
  EXPECT_EQ("A" + Pad("JOSE DA SILVA", 40) + "00012345678909",
            e14[0].substr(136));
  // E16: the counters that each document type carries.
  std::vector<std::string> e16 = Of(lines, "E16");
  // The 30 characters are COO, GNF and a third counter (6 digits each), cont_cdc (4), CRZ (6) and
  // the type. A counter that the type does not carry is written as zeros even when the row holds
  // one: the first three rows store CRZ 5, but only the RZ line shows it.
  ASSERT_EQ(4u, e16.size());
  EXPECT_EQ("000101" "000000" "000000" "0000" "000000" "LX", At(e16[0], 47, 30));
  EXPECT_EQ("000102" "000002" "000001" "0000" "000000" "RG", At(e16[1], 47, 30));
  EXPECT_EQ("000103" "000003" "000000" "0007" "000000" "CC", At(e16[2], 47, 30));
  EXPECT_EQ("000104" "000000" "000000" "0000" "000005" "RZ", At(e16[3], 47, 30));
  // The row of COO 104 has two times, 23:09 and 23:10; the record takes the second.
  EXPECT_EQ("20130215" "231000", e16[3].substr(76));
  // E19 and E20: the item whose totalizer is not programmed has no line.
  std::string e19 = Of(lines, "E19").at(0);
  EXPECT_EQ("0000000000100" "V" "0000000000150" "V", At(e19, 81, 28));
  EXPECT_EQ("A" + Pad("MARIA", 40) + "00098765432100", e19.substr(136));
  // The second item of document 105 names totalizer 9, while totalizador_nao_fiscal has only
  // number 1.
  EXPECT_EQ(1u, Of(lines, "E20").size());
  EXPECT_EQ(Pad("RECEBIMENTO", 15), At(Of(lines, "E20").at(0), 62, 15));
}

// A database of some days holds their reductions only. The documents of a
// day that opened after the reduction of the day before carry that
// reduction's CRZ, which is not there: they belong to their own day's
// reduction. A document after its day's reduction carries that one's CRZ.
TEST_F(CotepeManagerTest, OtherDocumentsBelongToTheReductionThatClosesTheirDay) {
  // Adds a reduction with CRZ 8 on 20 February and none with CRZ 7, as in a database that holds
  // only some of the days.
  Exec("INSERT INTO reducao_z (cont_crz, num_ecf, data_hora_emissao, "
       "data_movimento, cont_coo, cont_gnf, cont_cro, valor_gt, valor_vb) "
       "VALUES (8, 1, '2013-02-20 22:00:00', '2013-02-20 00:00:00', 203, 9, "
       "2, 1400.0, 100.0)");
  // Documents 200 to 202 carry the absent CRZ 7 and must be found through their day, which CRZ 8
  // closes. 203 and 204 carry CRZ 8 themselves. 300 carries CRZ 6, whose reduction is outside
  // February, so it must not appear.
  Exec("INSERT INTO outros_documentos VALUES "
       "(200, 1, 0, 0, 0, 7, '2013-02-20 08:00:00', '2013-02-20 08:00:00', "
       "'LX'), "
       "(201, 1, 8, 0, 0, 7, '2013-02-20 08:01:00', '2013-02-20 08:01:00', "
       "'CN'), "
       "(202, 1, 9, 0, 8, 7, '2013-02-20 09:00:00', '2013-02-20 09:01:00', "
       "'CC'), "
       "(203, 1, 0, 0, 0, 8, '2013-02-20 22:00:00', '2013-02-20 22:00:00', "
       "'RZ'), "
       "(204, 1, 0, 0, 0, 8, '2013-02-20 22:05:00', '2013-02-20 22:06:00', "
       "'MF'), "
       // Issued after the reduction of 1 March, in a day with no reduction.
       "(300, 1, 0, 0, 0, 6, '2013-03-02 08:00:00', '2013-03-02 08:00:00', "
       "'LX')");
  std::vector<std::string> coo;
  for (const std::string& line : Of(Run("MFD", kV1), "E16")) {
    // COO and type together identify a line in version 1: positions 47 to 52 and 75 to 76, for
    // example 000101LX.
    coo.push_back(At(line, 47, 6) + At(line, 75, 2));
  }
  EXPECT_EQ((std::vector<std::string>{"000101LX", "000102RG", "000103CC",
                                      "000104RZ", "000200LX", "000201CN",
                                      "000202CC", "000203RZ", "000204MF"}),
            coo);
}

TEST_F(CotepeManagerTest, SupplementaryTextsAreMadePrintable) {
  // A tab and a lone byte E9, which is not valid UTF-8; the cast stores that byte unchanged. Both
  // must come out as blanks. A control character such as the newline in the original row's text
  // would otherwise break the record into two lines.
  Exec("UPDATE cupom_fiscal SET texto_suplementar = 'a' || char(9) || 'b' || "
       "cast(x'E9' as text) WHERE cont_coo = 100");
  std::string e14 = Of(Run("MFD", kV2), "E14").at(0);
  // Guards the offsets below: the supplementary text takes 560 characters from 197, then come 84
  // and 44 up to 885.
  ASSERT_EQ(885u, e14.size());
  EXPECT_EQ(Pad("a b ", 560), e14.substr(197, 560));
  EXPECT_EQ(Pad("compl", 84) + Pad("ABC", 44), e14.substr(757));
}

TEST_F(CotepeManagerTest, EmptyTablesGiveZeroLinesOutsideCat52Only) {
  // The document tables keep their rows. Without reducao_z, though, no reduction in the period
  // claims them, so E14 to E21 come out empty as well.
  for (const char* table :
       {"intervencao", "fita_detalhe", "reducao_z", "tentativas_sb",
        "codificacao_gt", "moeda", "versao_sb",
        "posicao_totalizadores_contadores"}) {
    Exec((std::string("DELETE FROM ") + table).c_str());
  }
  // E22 is the one type of this layout that has no zero line and disappears.
  std::vector<std::string> plain = Run("TDM", kV2);
  // One zero line each; E13 gets its zero line and the OPNF zero line.
  EXPECT_EQ("E01 E02 E05 E06 E07 E08 E09 E10 E11 E12 E13 E14 E15 E16 E17 E18 "
            "E19 E20 E21",
            Types(plain));
  // In a zero line the numbers are zeros while dates, times and letters are blanks: 6 + 16 + 13
  // characters after the first 44 make the 79 of version 2.
  EXPECT_EQ("000000" + std::string(8 + 6 + 1 + 1, ' ') + "0000000000000",
            Of(plain, "E09").at(0).substr(44));
  EXPECT_EQ(2u, Of(plain, "E13").size());
  std::string e01 = Of(plain, "E01").at(0);
  // Version, date and time of the software (10 + 8 + 6) are blank when versao_sb has no row.
  EXPECT_EQ(std::string(24, ' '), At(e01, 72, 24));
  // With no reduction in the period the two CRZ are zeros and the two dates blanks.
  EXPECT_EQ("000000000000" + std::string(16, ' '), At(e01, 116, 28));

  // CAT52 drops the zero lines but keeps E11 and the OPNF line.
  std::vector<std::string> cat52 = Run("TDM", kV2Cat52);
  EXPECT_EQ("E01 E02 E05 E06 E07 E08 E11 E13", Types(cat52));
  // Only the OPNF line is left; the general E13 zero line of the run before is gone.
  ASSERT_EQ(1u, Of(cat52, "E13").size());
  EXPECT_EQ("01000000OPNF   0000000000000", Of(cat52, "E13")[0].substr(44));
  EXPECT_EQ(148u, Of(cat52, "E11").at(0).size());
}

// A figure at its field's maximum is written whole; one unit past it the
// layout cannot hold: the file is refused (6) and none is left, never a
// figure written longer than its field or cut. The fields narrower than
// what the printer holds: a day's cancellations (up to 18 digits of cents)
// and non-fiscal sum in 13 digits, a receipt's subtotal in 14, an item's
// quantity and discount in 7 and 8, the vouchers of a day in 4.
TEST_F(CotepeManagerTest, FiguresAtTheirFieldsMaximumAndOnePast) {
  // The non-fiscal case counts on the SANGRIA row of 1.00: with 99999999998.99 the sum is
  // 99999999999.99, thirteen nines in cents, and one cent more needs a fourteenth digit. The
  // quantity belongs to the item with 2 decimals, so 99999.99 gives 9999999 and 100000 gives eight
  // digits.
  struct Case {
    const char* field;
    const char* at_maximum;  // the statement that puts the figure at it
    const char* one_past;
    const char* type;
    // A field at its maximum is all nines, so the position and the width are enough to recognise
    // it.
    size_t pos, width;  // 1-based, in layout version 2
  } cases[] = {
      {"cancellations of a day",
       "INSERT INTO totalizador_reducao (cont_crz, totalizador, "
       "valor_base_calculo, valor_imposto, id_fiscal) VALUES (5, 'Can-T', "
       "99999999999.99, 0, 'S')",
       "UPDATE totalizador_reducao SET valor_base_calculo = 100000000000.00 "
       "WHERE totalizador = 'Can-T'",
       "E13", 60, 13},
      {"non-fiscal sum of a day",
       "UPDATE totalizador_reducao SET valor_base_calculo = 99999999998.99 "
       "WHERE totalizador = 'RECEBIMENTO'",
       "UPDATE totalizador_reducao SET valor_base_calculo = 99999999999.00 "
       "WHERE totalizador = 'RECEBIMENTO'",
       "E13", 60, 13},
      {"receipt subtotal",
       "UPDATE cupom_fiscal SET valor_subtotal = 999999999999.99 WHERE "
       "cont_coo = 100",
       "UPDATE cupom_fiscal SET valor_subtotal = 1000000000000.00 WHERE "
       "cont_coo = 100",
       "E14", 73, 14},
      {"item quantity",
       "UPDATE item_cupom_fiscal SET quantidade = 99999.99 WHERE cont_coo = "
       "100 AND seq_item = 2",
       "UPDATE item_cupom_fiscal SET quantidade = 100000 WHERE cont_coo = "
       "100 AND seq_item = 2",
       "E15", 182, 7},
      {"item discount",
       "UPDATE item_cupom_fiscal SET valor_desconto = 999999.99 WHERE "
       "cont_coo = 100 AND seq_item = 1",
       "UPDATE item_cupom_fiscal SET valor_desconto = 1000000 WHERE "
       "cont_coo = 100 AND seq_item = 1",
       "E15", 200, 8},
      {"vouchers of a day",
       "UPDATE outros_documentos SET cont_cdc = 9999 WHERE cont_coo = 103",
       "UPDATE outros_documentos SET cont_cdc = 10000 WHERE cont_coo = 103",
       "E16", 74, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Creates the database anew for each case; otherwise the figure left one past its maximum by
    // the case before would make this run fail too.
    ASSERT_TRUE(database_.Create(":memory:"));
    for (const char* sql : kRows) Exec(sql);
    Exec(c.at_maximum);
    int result = -1;
    std::vector<std::string> lines = Run("TDM", kV2, &result);
    ASSERT_EQ(0, result);
    int written = 0;
    for (const std::string& line : Of(lines, c.type)) {
      // Exactly one line may hold the nines, which shows that the figure reached its own record
      // and no other.
      if (At(line, c.pos, c.width) == std::string(c.width, '9')) ++written;
    }
    EXPECT_EQ(1, written) << text_;

    // Runs on top of at_maximum, not instead of it: the cancellations update needs the Can-T row
    // that at_maximum inserted.
    Exec(c.one_past);
    lines = Run("TDM", kV2, &result);
    EXPECT_EQ(6, result);
    // The successful run before this one wrote to the same path, so the refused run must also
    // leave nothing of that earlier report.
    EXPECT_NE(0, access(dir_.File("tipoe.txt").c_str(), F_OK)) << "a file was left";
    // The refusal is the last message logged, and it names the record type, such as TipoE13.
    EXPECT_EQ(std::string("Valor maior que o campo - Tipo") + c.type, log_.Lines().back());
  }
}

TEST_F(CotepeManagerTest, FailingHeaderQueryLeavesAnEmptyFile) {
  Exec("DROP TABLE dados_ecf");
  int result = -1;
  std::vector<std::string> lines = Run("TDM", kV2, &result);
  // A failing header query ends the run with 5 and no records, whereas a failing query of a single
  // record type leaves the result at 0, as the next test shows.
  EXPECT_EQ(5, result);
  EXPECT_TRUE(text_.empty());
  std::vector<std::string> log = log_.Lines();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                 "Erro no select - GeraRegistrosTipoE"));
}

TEST_F(CotepeManagerTest, FailingRecordQueryIsLoggedAndTheRunGoesOn) {
  // Takes away one table needed by E06 and one needed by E21, so that a failure near the start and
  // one near the end are both met.
  Exec("DROP TABLE moeda");
  Exec("DROP TABLE meio_pagamento");
  int result = -1;
  std::vector<std::string> lines = Run("TDM", kV2, &result);
  EXPECT_EQ(0, result);
  EXPECT_TRUE(Of(lines, "E06").empty());
  EXPECT_TRUE(Of(lines, "E21").empty());
  // E22 is the last type of this layout, so finding it shows that the run went on past both
  // failures.
  EXPECT_FALSE(Of(lines, "E22").empty());
  std::vector<std::string> log = log_.Lines();
  for (const char* message :
       {"Erro no select 2 - TipoE06", "Erro no select - TipoE21"}) {
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), message))
        << message;
  }
}

TEST_F(CotepeManagerTest, ReportFileThatCannotBeCreatedGivesFour) {
  CotepeManager writer(database_.db());
  // The folder "missing" does not exist and the writer does not create it. A null path is answered
  // with the same 4.
  std::string path = dir_.File("missing/tipoe.txt");
  EXPECT_EQ(4, writer.GeraRegistrosTipoE(path.c_str(), "01022013",
                                         "28022013", "TDM"));
  EXPECT_EQ(4, writer.GeraRegistrosTipoE(nullptr, "01022013", "28022013",
                                         "TDM"));
}

TEST_F(CotepeManagerTest, TotalizerNamesAreBoundNotSql) {
  // A name that would close an SQL text is an ordinary value.
  Exec("UPDATE totalizador_reducao SET totalizador = 'X''; DROP TABLE "
       "reducao_z; --' WHERE totalizador = 'SANGRIA'");
  std::vector<std::string> lines = Run("TDM", kV2);
  // The name is cut to the field's 15 characters, the last of them the blank after TABLE.
  EXPECT_EQ(Pad("X'; DROP TABLE", 15), At(Of(lines, "E17").at(1), 53, 15));
  EXPECT_EQ(2u, Of(lines, "E17").size());
  // The E12 line of CRZ 5 is still written, so reducao_z was not dropped by the name.
  EXPECT_EQ(1u, Of(lines, "E12").size());
}

}  // namespace

// Reaches the records no run writes.
class CotepeManagerPeer {
 public:
  // What TipoE03 and TipoE04 write for a printer of serial `serial`, model
  // `model` and user 3.
  static std::string E03AndE04(bool cat52, const char* serial, const char* model) {
    // No database is needed: the members that the two records print are filled by hand below, and
    // so is the output stream.
    CotepeManager writer(nullptr);
    writer.setCAT52(cat52);
    snprintf(writer.nrFabricacao, sizeof writer.nrFabricacao, "%s", serial);
    snprintf(writer.modelo, sizeof writer.modelo, "%s", model);
    snprintf(writer.usuario, sizeof writer.usuario, "%s", "3");
    FILE* file = tmpfile();
    // Differs from every expected text, so the test fails instead of passing without a stream.
    if (file == nullptr) return "no file";
    writer.ReportFile = file;
    writer.TipoE03();
    writer.TipoE04();
    std::string text;
    // C requires a positioning call or a flush between writing to a stream and reading from it;
    // this one also goes back to the start.
    rewind(file);
    // The character stays an int until it has been compared, so that a byte FF is not taken for
    // EOF.
    for (int c = fgetc(file); c != EOF; c = fgetc(file)) text.push_back(static_cast<char>(c));
    fclose(file);
    return text;
  }
};

TEST(CotepeUnwrittenRecordsTest, E03AndE04AreBlanksAndZerosAfterThePrefix) {
  const std::string prefix = std::string("VQ0123456789        ") + " " + "VQ-7100 RX SZ       ";
  // 3 + 41 + 2 + 14 + 46 = 106 characters. E03 has 00 where E04 writes the user number 3 as 03;
  // E04 ends in 52 zeros, which makes 112.
  const std::string e03 = "E03" + prefix + "00" + std::string(14, ' ') + std::string(46, '0');
  const std::string e04 = "E04" + prefix + "03" + std::string(14, ' ') + std::string(52, '0');
  ASSERT_EQ(106u, e03.size());
  ASSERT_EQ(112u, e04.size());
  EXPECT_EQ(e03 + "\n" + e04 + "\n",
            CotepeManagerPeer::E03AndE04(false, "VQ0123456789", "VQ-7100 RX SZ"));
  // With CAT52 set, TipoE04 writes nothing, while TipoE03 writes the same line as before.
  EXPECT_EQ(e03 + "\n", CotepeManagerPeer::E03AndE04(true, "VQ0123456789", "VQ-7100 RX SZ"));
}
