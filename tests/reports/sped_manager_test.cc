/*
 * Runs the SPED writer over an in-memory database with fixed rows and compares the files it writes
 * with expected lines. The fixture fills the database, a run leaves its file in text_, the
 * structural check cuts that text into lines, and the lines of one register are then picked out
 * and compared. Operations that a normal run does not reach are driven through a peer class, which
 * builds a whole file block by block in the order the closing counts need. Further tests compare
 * the queries' plans and step counts, call the value formatting functions directly, and pass a
 * replayed journal through the public entries to look at the signature at the end.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "compared_output.h"
#include "foundation/text_utils.h"
#include "replay/report_database.h"
#include "reports/entry_points.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "reports/sign_report_file.h"
#include "reports/sped_manager.h"
#include "reports/sped_structure_check.h"

// Reaches the operations that no run calls: writes a complete file as the
// run does (profile T, PIS 65, COFINS 300), with the C465 lines of the
// given receipts and the items summary of the given reductions at the end
// of block C.
class SpedManagerPeer {
 public:
  // Returns void because the ASSERT macros leave the function with a plain return. The fields a
  // run would take from its arguments are set by hand before the first block is written. An ASSERT
  // that fails here ends only this function, so the calling test goes on and reads whatever the
  // file holds.
  static void WriteWithSummary(sqlite3* db, const std::string& path,
                               const char* day,
                               const std::vector<const char*>& coos,
                               const std::vector<const char*>& crzs) {
    SpedManager m(db);
    m.perfil = 'T';
    m.aliquotaPIS = "65";
    m.aliquotaCOFINS = "300";
    m.codIBGE = "0000000";
    ASSERT_TRUE(m.ReportFile.Create(path.c_str()));
    // StrToDate gives the start of the day, and 86399 is one second less than 24 x 3600, so the
    // period ends at 23:59:59 of the same day and takes in no moment of the next.
    RtcAbsoluteTime start = StrToDate(day);
    RtcAbsoluteTime end = start + RtcRelativeTime(86399);
    ASSERT_TRUE(m.SpedBloco0(start, end));
    // The opening line is written here with the counter of block C, so that the count in C990
    // includes it. With no register in between, C001, C400 and C990 alone would give 3.
    m.Write("|C001|0|", &m.qtdeRegBlocoC, nullptr);
    ASSERT_TRUE(m.SpedBlocoC(start, end, 0));
    // A receipt number that matches no row must still answer true: the summary test passes 999 and
    // expects lines for the other three receipts alone.
    for (const char* coo : coos) EXPECT_TRUE(m.RegistroC465(coo));
    // Every reduction goes through GeraC495 before the one call of RegistroC495, and both come
    // before Closing. C495 lines written after C990 would be missing from its count.
    for (const char* crz : crzs) EXPECT_TRUE(m.GeraC495(crz));
    EXPECT_TRUE(m.RegistroC495());
    m.Closing("C990", &m.qtdeRegBlocoC);
    // The && chain keeps the blocks in file order and stops at the first one that fails. Block 9
    // has to be last, since its 9900 lines give the number of lines of each register in the whole
    // file.
    ASSERT_TRUE(m.SpedBlocoD() && m.SpedBlocoE(start, end) &&
                m.SpedBlocoG() && m.SpedBlocoH() && m.SpedBlocoK() &&
                m.SpedBloco1() && m.SpedBloco9());
    EXPECT_TRUE(m.ReportFile.Close());
  }

  // The operations alone over an open file; answers what they answered.
  static std::vector<int> Answers(sqlite3* db, const std::string& path) {
    // The elements of a braced list are evaluated from left to right, so the three operations run
    // in the written order on one manager, and the position in the vector tells which of them gave
    // the answer.
    SpedManager m(db);
    m.ReportFile.Create(path.c_str());
    return {m.RegistroC465("100"), m.GeraC495("5"), m.RegistroC495()};
  }
};

namespace {

using velqara_test::LogCapture;
using velqara_test::ReadFile;
using velqara_test::CheckStructure;
using velqara_test::Split;

// One printer, two days of March 2013: on the 5th a Z reduction (CRZ 5)
// with a taxed and a substituted totalizer, a service totalizer without
// items, two non-fiscal ones, three receipts (one cancelled, one for the
// anonymous consumer) and one of total zero; on the 6th a reduction of
// R$ 0,50 (CRZ 6), one of zero (CRZ 7) and one with CRO 0 (CRZ 8).
const char* const kSpedRows[] = {
    "INSERT INTO dados_ecf VALUES (1, 'VQ0123456789', 'VELQ', 'VQ-7100', 0,"
    " 'ECF-IF')",
    "INSERT INTO dados_usuario VALUES (1, '12345678000195', '12.345.678-9', "
    "'', 'SP', 'RUA A, 1', 'LOJA', 'LOJA TESTE LTDA', '2013-01-10 09:00:00', "
    "1, 1000.0)",
    "INSERT INTO reducao_z (cont_crz, num_ecf, data_movimento, cont_coo, "
    "cont_cro, valor_gt, valor_vb) VALUES "
    "(5, 1, '2013-03-05 00:00:00', 1234567, 2, 1234.56, 300.5), "
    "(6, 1, '2013-03-06 00:00:00', 1234600, 3, 1300.0, 0.5), "
    "(7, 1, '2013-03-06 00:00:00', 1234601, 4, 1300.0, 0), "
    "(8, 1, '2013-03-06 00:00:00', 1234602, 0, 1300.0, 9.0)",
    "INSERT INTO cupom_fiscal (cont_coo, cont_crz, cpf_cnpj_consumidor, "
    "nome_consumidor, valor_total, id_cancelado) VALUES "
    "(100, 5, '12345678909', 'JOSE|SILVA', 19.5, 'N'), "
    "(101, 5, NULL, NULL, 5.0, 'S'), "
    "(102, 5, '99999999999', 'CONSUMIDOR FINAL', 10.0, 'N'), "
    "(103, 5, NULL, NULL, 0, 'N'), "
    "(110, 6, NULL, NULL, 0.5, 'N'), "
    "(120, 7, NULL, NULL, 0.5, 'N')",
    "INSERT INTO item_cupom_fiscal (cont_coo, cod_item, descricao, "
    "quantidade, aliquota, un_medida, valor_total, id_cancelado) VALUES "
    "(100, '789', '  ARROZ  ', 1.5, '01T17.00', 'kg', 10.0, 'N'), "
    "(100, '790', 'FEIJAO', 2.0, 'F1', 'UN', 9.5, 'N'), "
    "(100, '791', 'SAL', 1.0, 'I1', 'UN', 3.0, 'S'), "
    "(101, '793', 'OLEO', 1.0, 'F1', 'LT', 5.0, 'N'), "
    "(102, '789', 'ARROZ', 1.0, '01T17.00', 'kg', 10.0, 'N'), "
    "(110, '792', 'BALA', 1.0, 'N1', 'UN', 0.5, 'N'), "
    "(120, '792', 'BALA', 1.0, 'N1', 'UN', 0.5, 'N')",
    "INSERT INTO totalizador_reducao (cont_crz, totalizador, "
    "valor_base_calculo, valor_imposto, id_fiscal) VALUES "
    "(5, '01T17.00', 20.0, 3.4, 'S'), (5, 'F1', 9.5, 0, 'S'), "
    "(5, '02S05.00', 0, 0, 'S'), (5, 'SANGRIA', 1.0, 0, 'N'), "
    "(5, 'SUPRIMENTO', 2.25, 0, 'N'), "
    "(6, 'N1', 0.5, 0, 'S'), (7, 'N1', 0.5, 0, 'S')",
};

// Compares the four characters after the leading bar, so "|C405|05032013|..." matches "C405". The
// lines keep their file order, and a register that does not occur gives an empty vector; callers
// that take at(0) then get an exception instead of reading past the end. A line must hold at least
// one character, because compare throws when its start lies beyond the end.
std::vector<std::string> Of(const std::vector<std::string>& lines,
                            const std::string& reg) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.compare(1, 4, reg) == 0) found.push_back(line);
  }
  return found;
}

// GoogleTest builds a new fixture for each test, so rows changed or tables dropped in one test do
// not reach another.
class SpedManagerTest : public ::testing::Test {
 protected:
  SpedManagerTest() {
    // EXPECT is used because ASSERT returns from the function and cannot stand in a constructor. A
    // failed Create is therefore reported while the inserts below still run.
    EXPECT_TRUE(database_.Create(":memory:"));
    for (const char* sql : kSpedRows) Exec(sql);
    path_ = dir_.File("sped.txt");
  }

  // The ASSERT leaves only this helper. After a statement that fails the test is marked as failed,
  // but its remaining lines still run.
  void Exec(const char* sql) {
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(database_.db(), sql, nullptr, nullptr,
                                      nullptr))
        << sql;
  }

  // Writes one file with a new SpedManager and returns the run's code. The defaults cover the two
  // days that hold rows, profile T, and rates of 0,65 % and 3 %, written as 65 and 300 hundredths
  // of a percent. The file is read back whatever the code is, so tests of failed runs can look at
  // text_ too.
  int Run(bool complete, const char* ini = "05/03/2013",
          const char* fin = "06/03/2013", const char* perfil = "T",
          const char* pis = "65", const char* cofins = "300",
          const char* cfop = "", const char* cobs = "") {
    SpedManager writer(database_.db());
    // The order differs from Run's own: RegistrosSped takes the CFOP and the observation before
    // the two rates. All of these are plain strings, so the compiler would not notice a swap. The
    // blanks around the name are there to be trimmed, as the 0000 line expected below shows.
    int code = writer.RegistrosSped(path_.c_str(), ini, fin, perfil, cfop,
                                    cobs, pis, cofins, " LOJA TESTE ",
                                    complete ? "3550308" : "", complete);
    text_ = ReadFile(path_);
    return code;
  }

  // Members are built in this order and destroyed in reverse, so the log capture is in place
  // before the database is created and the directory outlives the database.
  LogCapture log_;
  velqara_test::TempDir dir_;
  ReportDatabase database_;
  std::string path_, text_;
};

// The period reaches one day beyond the rows on each side, so days without a reduction are walked
// too. The three C405 lines are those of CRZ 5, 6 and 7; CRZ 8 has CRO 0 and gets none. The count
// is the same for each profile and in both modes.
TEST_F(SpedManagerTest, GeneratedFilesPassTheStructuralCheck) {
  for (bool complete : {true, false}) {
    for (const char* perfil : {"A", "B", "T", "C"}) {
      SCOPED_TRACE(std::string(perfil) + (complete ? " complete" : " ECF"));
      ASSERT_EQ(0, Run(complete, "04/03/2013", "07/03/2013", perfil));
      std::vector<std::string> lines = CheckStructure(text_, complete);
      EXPECT_EQ(3u, Of(lines, "C405").size());
    }
  }
}

// Each case uses its date as both start and end. Several pairs sit on the two sides of a change:
// 30/06/2012 still gives 005 and 01/07/2012 gives 006. The 2030 case shows that 011 stays in use
// for later dates.
TEST_F(SpedManagerTest, LayoutVersionFollowsTheFinalDate) {
  struct Case {
    const char* fin;
    const char* version;
  } cases[] = {{"31/12/2011", "004"}, {"30/06/2012", "005"},
               {"01/07/2012", "006"}, {"31/12/2013", "007"},
               {"01/01/2014", "008"}, {"15/05/2015", "009"},
               {"31/12/2016", "010"}, {"01/01/2017", "011"},
               {"01/01/2030", "011"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fin);
    ASSERT_EQ(0, Run(true, c.fin, c.fin));
    std::vector<std::string> lines = CheckStructure(text_, true);
    EXPECT_EQ(c.version, Split(lines[0])[1]);
    // An empty period still holds every fixed register.
    EXPECT_EQ("|C990|3|", Of(lines, "C990").at(0));
    // The items 789, 790 and 792 are listed although no receipt falls in the period: the 0200
    // lines do not depend on the dates.
    EXPECT_EQ(3u, Of(lines, "0200").size());
  }
}

TEST_F(SpedManagerTest, RegisterContentsOfTheFixtureDays) {
  ASSERT_EQ(0, Run(true));
  std::vector<std::string> lines = CheckStructure(text_, true);
  // PIS and COFINS are cut to the cent, not rounded: receipt 100 gives 19,50 x 0,65 % = 0,12675,
  // written 0,12, and 19,50 x 3 % = 0,585, written 0,58. The C410 of CRZ 5 fits a base of 19,5 +
  // 5,0 + 10,0 = 34,5, which gives 0,22425 and 1,035. Receipt 103, of total zero, has no C460, and
  // totalizer 02S05.00 has no C420. The cancelled receipt 101 keeps only its status 02 and its
  // number. An empty CFOP argument becomes 5929.
  const std::vector<std::string> expected_c = {
      "|C001|0|",
      "|C400|2D|VQ-7100|VQ0123456789|001|",
      "|C405|05032013|2|5|1234567|1234,56|300,5|",
      "|C410|0,22|1,03|",
      "|C420|01T1700|20,0|01|Totalizador 01T17.00|",
      "|C425|789|2,5|kg|20,00|0,13|0,60|",
      "|C420|F1|9,5|||",
      "|C425|790|2,0|UN|9,50|0,06|0,28|",
      // The withdrawal and the change fund: one line of their sum.
      "|C420|OPNF|3,25|||",
      "|C460|2D|00|100|05032013|19,50|0,12|0,58|12345678909|JOSE!SILVA|",
      "|C470|789|1,5||kg|10,00|000|5929|17,00|0,06|0,30|",
      "|C470|790|2,0||UN|9,50|060|5929|00,00|0,06|0,28|",
      "|C460|2D|02|101|||||||",
      "|C460|2D|00|102|05032013|10,00|0,06|0,30|||",
      "|C470|789|1,0||kg|10,00|000|5929|17,00|0,06|0,30|",
      "|C490|000|5929|17,00|20,0|20,0|3,4||",
      "|C490|060|5929|0|9,5|0|0||",
      // A day below R$ 1,00 keeps its registers.
      "|C405|06032013|3|6|1234600|1300|0,5|",
      "|C410|0,00|0,01|",
      "|C420|N1|0,5|||",
      "|C425|792|1,0|UN|0,50|0,00|0,01|",
      "|C460|2D|00|110|06032013|0,50|0,00|0,01|||",
      "|C470|792|1,0||UN|0,50|041|5929|00,00|0,00|0,01|",
      "|C490|041|5929|0|0,5|0|0||",
      // A gross value of zero: the reduction alone. CRO 0: left out.
      "|C405|06032013|4|7|1234601|1300|0|",
      "|C990|26|",
  };
  // The whole block is compared at once, so a line that is missing, extra or out of order fails as
  // surely as a wrong value. The final C990 counts 26 lines, itself included.
  std::vector<std::string> block_c;
  for (const std::string& line : lines) {
    if (line[1] == 'C') block_c.push_back(line);
  }
  EXPECT_EQ(expected_c, block_c);

  const std::vector<std::string> expected_tail = {
      "|D001|1|", "|D990|2|", "|E001|0|", "|E100|05032013|06032013|",
      "|E110|3,40|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|3,40|0,00|3,40|"
      "0,00|0,00|",
      "|E990|4|", "|G001|1|", "|G990|2|", "|H001|1|", "|H990|2|", "|K001|1|",
      "|K990|2|", "|1001|0|", "|1010|N|N|N|N|N|N|N|N|N|", "|1990|3|"};
  // The lines from D001 up to the closing of block 1 are compared as one run. The ASSERT must come
  // first, because the range built below starts at the iterator that was found; block 9 follows,
  // so the range stays inside the vector.
  auto d001 = std::find(lines.begin(), lines.end(), "|D001|1|");
  ASSERT_NE(lines.end(), d001);
  EXPECT_EQ(expected_tail,
            std::vector<std::string>(d001, d001 + expected_tail.size()));

  // The state registration is stored as 12.345.678-9 and written with its digits alone. Version
  // 007 follows from the final date in March 2013.
  EXPECT_EQ("|0000|007|0|05032013|06032013|LOJA TESTE|12345678000195||SP|"
            "123456789|3550308|||A|1|",
            lines[0]);
  // Units are put in capitals here, while C425 and C470 keep the stored "kg". LT comes only from
  // the item of the cancelled receipt 101: its unit is listed although the item itself gets no
  // 0200 line.
  EXPECT_EQ((std::vector<std::string>{"|0190|KG|Sem Descricao|",
                                      "|0190|LT|Sem Descricao|",
                                      "|0190|UN|Sem Descricao|"}),
            Of(lines, "0190"));
  // Items sold only on cancelled lines or receipts get no 0200 line.
  EXPECT_EQ((std::vector<std::string>{
                "|0200|789|ARROZ|||KG|99|00000000|||||",
                "|0200|790|FEIJAO|||UN|99|00000000|||||",
                "|0200|792|BALA|||UN|99|00000000|||||"}),
            Of(lines, "0200"));
}

TEST_F(SpedManagerTest, ProfilesSelectTheReceiptAndItemRegisters) {
  // Profile T writes the registers of both A and B, and the unknown X writes neither; both put A
  // in the last but one field of the 0000 line. The three C425 are items 789 and 790 of CRZ 5 and
  // 792 of CRZ 6. The four C460 are receipts 100, 101, 102 and 110, and the four C470 are the two
  // items of receipt 100 and one each of 102 and 110.
  struct Case {
    const char* perfil;
    size_t c425, c460, c470;
    const char* ind_perfil;
  } cases[] = {{"A", 0, 4, 4, "A"}, {"B", 3, 0, 0, "B"},
               {"T", 3, 4, 4, "A"}, {"C", 0, 0, 0, "C"},
               {"X", 0, 0, 0, "A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perfil);
    ASSERT_EQ(0, Run(true, "05/03/2013", "06/03/2013", c.perfil));
    std::vector<std::string> lines = CheckStructure(text_, true);
    EXPECT_EQ(c.c425, Of(lines, "C425").size());
    EXPECT_EQ(c.c460, Of(lines, "C460").size());
    EXPECT_EQ(c.c470, Of(lines, "C470").size());
    EXPECT_EQ(c.ind_perfil, Split(lines[0])[13]);
  }
}

TEST_F(SpedManagerTest, ArgumentsAreCleanedAndDefaulted) {
  // A rate of "0" and one that is no number both give the bare "0" in C410, not "0,00". The CFOP
  // loses its blanks, and the bar in the observation becomes "!", since a bar would add a field to
  // the line.
  ASSERT_EQ(0, Run(true, "05/03/2013", "05/03/2013", "A", "0", "abc",
                   " 5102 ", "A|B"));
  std::vector<std::string> lines = CheckStructure(text_, true);
  EXPECT_EQ("|C490|000|5102|17,00|20,0|20,0|3,4|A!B|",
            Of(lines, "C490").at(0));
  EXPECT_EQ("|C410|0|0|", Of(lines, "C410").at(0));

  // The ECF mode writes no municipality; the complete one defaults it.
  SpedManager writer(database_.db());
  // A municipality made of blanks counts as not given. The same default must appear in field 11 of
  // the 0000 line and in field 14 of the 0100 line, which are indexes 10 and 13 after Split.
  ASSERT_EQ(0, writer.RegistrosSped(path_.c_str(), "05/03/2013", "05/03/2013",
                                    "A", "", "", "", "", "", "   ", 1));
  lines = CheckStructure(ReadFile(path_), true);
  EXPECT_EQ("0000000", Split(lines[0])[10]);
  EXPECT_EQ("0000000", Split(Of(lines, "0100").at(0))[13]);
}

TEST_F(SpedManagerTest, TaxpayerRowsKeepTheFieldCount) {
  // With no taxpayer row, the fields for CNPJ, state and registration stay empty but keep their
  // bars, so the line still has its 15 fields.
  Exec("DELETE FROM dados_usuario");
  ASSERT_EQ(0, Run(true));
  std::vector<std::string> lines = CheckStructure(text_, true);
  EXPECT_EQ("|0000|007|0|05032013|06032013|LOJA TESTE|||||3550308|||A|1|",
            lines[0]);
  Exec("INSERT INTO dados_usuario (cnpj, ie, uf) VALUES ('1', '1.1', 'RJ'),"
       " ('22', '22.222.222.222-222', 'MG')");
  // With two rows the line carries the values of the second. The CNPJ "22" is written without
  // padding, and the registration keeps its 14 digits once the punctuation is gone.
  ASSERT_EQ(0, Run(true));
  lines = CheckStructure(text_, true);
  EXPECT_EQ("|0000|007|0|05032013|06032013|LOJA TESTE|22||MG|22222222222222|"
            "3550308|||A|1|",
            lines[0]);
}

TEST_F(SpedManagerTest, InvalidDatesAndFailures) {
  // A start after the end is refused with 3 before any line is written, so text_ is empty. The
  // accented letters of the message are single bytes, E2 and E1, and not UTF-8 pairs.
  EXPECT_EQ(3, Run(true, "07/03/2013", "06/03/2013"));
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: initialDate/finalDate",
            log_.Lines().back());
  EXPECT_TRUE(text_.empty());

  SpedManager writer(database_.db());
  // The folder "absent" does not exist, so the file cannot be created, which has its own code, 4.
  EXPECT_EQ(4, writer.RegistrosSped(dir_.File("absent/x.txt").c_str(),
                                    "05/03/2013", "06/03/2013", "A", "", "",
                                    "", "", "", "", 1));

  // A block failure keeps the lines already written and gives 7.
  Exec("DROP TABLE dados_ecf");
  EXPECT_EQ(7, Run(true));
  EXPECT_EQ("Erro no select - RegistroC400", log_.Lines().back());
  // The file begins with its 0000 line, so block 0 was written and kept, and the output ends
  // before the C400 line whose query failed.
  EXPECT_EQ(0u, text_.find("|0000|"));
  EXPECT_EQ(std::string::npos, text_.find("|C400|"));

  // A failure below a C405 line is logged and the run goes on.
  ASSERT_TRUE(database_.Create(":memory:"));
  for (const char* sql : kSpedRows) Exec(sql);
  Exec("DROP TABLE totalizador_reducao");
  EXPECT_EQ(0, Run(true));
  CheckStructure(text_, true);
  EXPECT_TRUE(log_.Lines().size() >= 1);
  // Every logged line is searched instead of only the last, because the dropped table may be read
  // by other queries as well and the C490 message need not be the final one.
  bool seen = false;
  for (const std::string& l : log_.Lines())
    seen = seen || l == "Erro no select - RegistroC490";
  EXPECT_TRUE(seen);
}

TEST_F(SpedManagerTest, ValuesComeFromBoundParameters) {
  // A totalizer name that would break a query built as text.
  Exec("UPDATE totalizador_reducao SET totalizador = '01T17''.0' WHERE "
       "totalizador = '01T17.00'");
  // The doubled quote is SQL's way to write one quote, so both tables hold 01T17'.0. They must be
  // changed alike, since items are matched to their totalizer by this text. The expected line is
  // the same as with the plain name, and profile B is chosen because it writes C425.
  Exec("UPDATE item_cupom_fiscal SET aliquota = '01T17''.0' WHERE "
       "aliquota = '01T17.00'");
  ASSERT_EQ(0, Run(true, "05/03/2013", "05/03/2013", "B"));
  std::vector<std::string> lines = CheckStructure(text_, true);
  EXPECT_EQ("|C425|789|2,5|kg|20,00|0,13|0,60|", Of(lines, "C425").at(0));
}

// The receipt keys and the items summary, written by no run, inside a
// complete file: their contents and their place in the block-9 counts.
TEST_F(SpedManagerTest, ReceiptKeysAndItemsSummary) {
  // Receipt 100 gets both a key and a counter, 102 only a counter, and 101 neither, which gives
  // the three shapes of C465 expected below. The bar in the key has to come out as "!".
  Exec("UPDATE cupom_fiscal SET chave_cupom = 'CFe|3513', cont_ccf = 7 "
       "WHERE cont_coo = 100");
  Exec("UPDATE cupom_fiscal SET cont_ccf = 8 WHERE cont_coo = 102");
  // A discount and a surcharge; a second item code at the taxed rate,
  // which takes its share of the totalizer's tax; an exempt item with a
  // quantity in thousandths; an item of the cancelled receipt.
  Exec("UPDATE item_cupom_fiscal SET valor_desconto = 1.0, "
       "valor_acrescimo = 0.25 WHERE cont_coo = 102");
  // Bars in an item's texts keep the lines' fields in blocks 0 and C.
  Exec("INSERT INTO item_cupom_fiscal (cont_coo, cod_item, descricao, "
       "quantidade, aliquota, un_medida, valor_total, id_cancelado) VALUES "
       "(102, '795', 'X', 1.0, '01T17.00', 'UN', 5.0, 'N'), "
       "(102, '7|96', ' A|B ', 0.375, 'I1', 'K|G', 2.0, 'N'), "
       "(101, '789', 'X', 4.0, '01T17.00', 'kg', 40.0, 'N')");
  // The new base is the sum of the taxed items on valid receipts: 10 + 10 of item 789 and 5 of
  // item 795. The tax is split by value: 4,25 x 20 / 25 = 3,40 and 4,25 x 5 / 25 = 0,85.
  Exec("UPDATE totalizador_reducao SET valor_base_calculo = 25.0, "
       "valor_imposto = 4.25 WHERE totalizador = '01T17.00'");
  Exec("INSERT INTO totalizador_reducao (cont_crz, totalizador, "
       "valor_base_calculo, valor_imposto, id_fiscal) VALUES "
       "(5, 'I1', 2.0, 0, 'S')");
  // Receipt 999 does not exist and must add no C465 line. Reduction 6 brings item 792 into the
  // summary, although the blocks themselves cover only the 5th.
  SpedManagerPeer::WriteWithSummary(database_.db(), path_, "05/03/2013",
                                    {"100", "101", "102", "999"},
                                    {"5", "6"});
  std::vector<std::string> lines = CheckStructure(ReadFile(path_), true);
  EXPECT_EQ((std::vector<std::string>{"|C465|CFe!3513|7|", "|C465|||",
                                      "|C465||8|"}),
            Of(lines, "C465"));
  // The lines are sorted because their order in the file is not part of the test. Item 789 adds up
  // to 1,5 + 1,0 = 2,500; the quantity 4,0 on the cancelled receipt 101 is left out. In the last
  // three fields the value stands first for the I1 item, second for N1 and third for F1.
  std::vector<std::string> summary = Of(lines, "C495");
  std::sort(summary.begin(), summary.end());
  EXPECT_EQ(
      (std::vector<std::string>{
          "|C495|00,00|7!96|0,375|0,000|K!G|2,00|0,00|0,00|0,00|0,00|0,00|"
          "2,00|0,00|0,00|",
          "|C495|00,00|790|2,000|0,000|UN|9,50|0,00|0,00|0,00|0,00|0,00|"
          "0,00|0,00|9,50|",
          "|C495|00,00|792|1,000|0,000|UN|0,50|0,00|0,00|0,00|0,00|0,00|"
          "0,00|0,50|0,00|",
          "|C495|17,00|789|2,500|0,000|kg|20,00|1,00|0,00|0,25|20,00|3,40|"
          "0,00|0,00|0,00|",
          "|C495|17,00|795|1,000|0,000|UN|5,00|0,00|0,00|0,00|5,00|0,85|"
          "0,00|0,00|0,00|"}),
      summary);
  // The item with a bar in its code is the same item in block 0.
  EXPECT_NE(lines.end(),
            std::find(lines.begin(), lines.end(),
                      "|0200|7!96|A!B|||K!G|99|00000000|||||"));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "|0190|K!G|Sem Descricao|"));
  // Three C465 and five C495 lines were added outside a normal run, and block 9 must count them
  // like the rest.
  for (const char* count : {"|9900|C465|3|", "|9900|C495|5|"}) {
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), count));
  }
}

TEST_F(SpedManagerTest, ReceiptKeysAndItemsSummaryLogFailedQueries) {
  // The answers are those of RegistroC465, GeraC495 and RegistroC495, in that order. RegistroC495
  // answers 1 in both cases, even after GeraC495 has failed. In the second case GeraC495 is the
  // one call that answers 0, yet the message carries the name RegistroC495.
  struct Case {
    const char* drop;
    std::vector<int> answers;
    const char* logged;
  } cases[] = {{"DROP TABLE cupom_fiscal", {0, 0, 1}, "RegistroC465"},
               {"DROP TABLE totalizador_reducao", {1, 0, 1},
                "RegistroC495"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    // Each case drops a table, so the database is built anew and the log emptied; otherwise a
    // message left by the first case could satisfy the second.
    ASSERT_TRUE(database_.Create(":memory:"));
    for (const char* sql : kSpedRows) Exec(sql);
    Exec(c.drop);
    log_.Clear();
    EXPECT_EQ(c.answers, SpedManagerPeer::Answers(database_.db(), path_));
    std::vector<std::string> logged = log_.Lines();
    EXPECT_NE(logged.end(),
              std::find(logged.begin(), logged.end(),
                        std::string("Erro no select - ") + c.logged));
  }
}

// The files of the fixture rows, the registers no run writes included, for
// the comparison of the 64-bit and the 32-bit build.
TEST_F(SpedManagerTest, FilesAreTheSameOnEveryBuild) {
  // The period includes an empty day on each side, so the output also shows how days without rows
  // are treated. Each file is stored before the next run replaces text_ and the file at path_.
  ASSERT_EQ(0, Run(true, "04/03/2013", "07/03/2013", "T"));
  EXPECT_TRUE(velqara_test::WriteComparedOutput("sped_complete.txt", text_));
  ASSERT_EQ(0, Run(false, "04/03/2013", "07/03/2013", "T"));
  EXPECT_TRUE(velqara_test::WriteComparedOutput("sped_ecf.txt", text_));
  SpedManagerPeer::WriteWithSummary(database_.db(), path_, "05/03/2013",
                                    {"100", "102"}, {"5", "6"});
  EXPECT_TRUE(
      velqara_test::WriteComparedOutput("sped_summary.txt", ReadFile(path_)));
}

// Counts every statement the writer prepares, by its text.
int CountStatement(unsigned, void* context, void* statement, void*) {
  // The event comes each time a statement starts to run, so one that is prepared once and reset
  // for every day is counted once per run. sqlite3_sql gives the text with its placeholders, not
  // the bound values, so runs for different days or reductions share one key.
  auto* counts = static_cast<std::map<std::string, int>*>(context);
  ++(*counts)[sqlite3_sql(static_cast<sqlite3_stmt*>(statement))];
  return 0;
}

// The lines of EXPLAIN QUERY PLAN of a statement.
std::string QueryPlan(sqlite3* db, const std::string& sql) {
  // Placeholders in the statement can stay unbound, because asking for the plan does not run the
  // query. Column 3 of each row holds the readable step, such as SEARCH or SCAN with the table's
  // name.
  sqlite3_stmt* plan = nullptr;
  std::string explain = "EXPLAIN QUERY PLAN " + sql;
  EXPECT_EQ(SQLITE_OK,
            sqlite3_prepare_v2(db, explain.c_str(), -1, &plan, nullptr));
  std::string lines;
  while (sqlite3_step(plan) == SQLITE_ROW) {
    lines += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
    lines += '\n';
  }
  sqlite3_finalize(plan);
  return lines;
}

// With the report indexes every query of the day and reduction loop reaches
// its rows through an index, and the file stays the same byte for byte.
TEST_F(SpedManagerTest, LoopQueriesReadNoWholeTable) {
  for (bool complete : {true, false}) {
    ReportDatabase database;
    ASSERT_TRUE(database.Create(":memory:"));
    for (const char* sql : kSpedRows) {
      ASSERT_EQ(SQLITE_OK,
                sqlite3_exec(database.db(), sql, nullptr, nullptr, nullptr));
    }
    // The first run happens before the indexes exist and its file serves as the reference: an
    // index may change the order in which rows are found, and a query that relied on that order
    // would show up as a difference.
    SpedManager plain(database.db());
    ASSERT_EQ(0, plain.RegistrosSped(path_.c_str(), "04/03/2013",
                                     "07/03/2013", "T", "", "", "65", "300",
                                     "LOJA", "3550308", complete));
    const std::string without = ReadFile(path_);

    ASSERT_TRUE(CreateReportQueryIndexes(database.db()));
    std::map<std::string, int> counts;
    // Tracing begins after the indexes are created and ends before the plans are asked for, so the
    // map holds only statements of the writer's run.
    sqlite3_trace_v2(database.db(), SQLITE_TRACE_STMT, CountStatement,
                     &counts);
    SpedManager indexed(database.db());
    ASSERT_EQ(0, indexed.RegistrosSped(path_.c_str(), "04/03/2013",
                                       "07/03/2013", "T", "", "", "65",
                                       "300", "LOJA", "3550308", complete));
    sqlite3_trace_v2(database.db(), 0, nullptr, nullptr);
    EXPECT_EQ(without, ReadFile(path_));

    int repeated = 0;
    for (const auto& statement : counts) {
      // The period has several days and reductions, so the queries inside the loop run at least
      // twice, and the count alone separates them from those that run once per file.
      if (statement.second < 2) continue;  // run once, outside the loop
      ++repeated;
      std::string plan = QueryPlan(database.db(), statement.first);
      // SQLite reports a walk over all rows of a table or index as SCAN and a lookup by key as
      // SEARCH, so any SCAN in a repeated query fails the test.
      EXPECT_EQ(std::string::npos, plan.find("SCAN "))
          << statement.first << "\n" << plan;
    }
    // C405, C410, C420, C425, C460, C470, C490.
    EXPECT_EQ(7, repeated);
  }
}

// Adds the virtual machine steps of every statement that finishes.
int AddSteps(unsigned, void* context, void* statement, void*) {
  *static_cast<int64_t*>(context) += sqlite3_stmt_status(
      static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 0);
  return 0;
}

// A day costs the same however many other days the database holds: no
// query walks the rows of other reductions (every item of a rate, say).
TEST_F(SpedManagerTest, DayCostIsIndependentOfTheOtherDays) {
  ASSERT_TRUE(CreateReportQueryIndexes(database_.db()));
  // Measures one run over the 5th as a number of virtual machine steps instead of time, so the
  // same data gives the same figure on any machine and two runs can be compared exactly. The
  // callback is removed before returning, because it holds the address of the local counter.
  auto day_steps = [&] {
    int64_t steps = 0;
    sqlite3_trace_v2(database_.db(), SQLITE_TRACE_PROFILE, AddSteps, &steps);
    SpedManager writer(database_.db());
    EXPECT_EQ(0, writer.RegistrosSped(path_.c_str(), "05/03/2013",
                                      "05/03/2013", "T", "", "", "65", "300",
                                      "", "", 0));
    sqlite3_trace_v2(database_.db(), 0, nullptr, nullptr);
    return steps;
  };
  const int64_t alone = day_steps();
  const std::string file = ReadFile(path_);
  // 300 more days, each with a reduction, a receipt and items at the
  // rates of the 5th.
  Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
       "WHERE i < 299) INSERT INTO reducao_z (cont_crz, num_ecf, "
       "data_movimento, cont_coo, cont_cro, valor_gt, valor_vb) SELECT "
       "100 + i, 1, date('2013-04-01', '+' || i || ' days') || ' 00:00:00', "
       "2000000 + i, 9, 5000.0, 19.5 FROM n");
  // One receipt for each new reduction, CRZ 100 to 399, reusing the reduction's own number. Its
  // total of 19,5 equals the two items of 9,75 that the loop below adds.
  Exec("INSERT INTO cupom_fiscal (cont_coo, cont_crz, valor_total, "
       "id_cancelado) SELECT cont_coo, cont_crz, 19.5, 'N' FROM reducao_z "
       "WHERE cont_crz >= 100");
  for (const char* rate : {"01T17.00", "F1"}) {
    // The string built here lives until the end of the full expression, so the pointer from c_str
    // stays valid throughout the call of Exec.
    Exec((std::string("INSERT INTO item_cupom_fiscal (cont_coo, cod_item, "
                      "quantidade, aliquota, un_medida, valor_total, "
                      "id_cancelado) SELECT cont_coo, '789', 1.0, '") +
          rate + "', 'UN', 9.75, 'N' FROM cupom_fiscal WHERE cont_crz >= 100")
             .c_str());
    Exec((std::string("INSERT INTO totalizador_reducao (cont_crz, "
                      "totalizador, valor_base_calculo, valor_imposto, "
                      "id_fiscal) SELECT cont_crz, '") +
          rate + "', 9.75, 1.0, 'S' FROM reducao_z WHERE cont_crz >= 100")
             .c_str());
  }
  // Equality is exact: one more row visited because of the added days would raise the step count.
  // The file is compared as well, so that a cheaper query with another result would not pass.
  EXPECT_EQ(alone, day_steps());
  EXPECT_EQ(file, ReadFile(path_));
}

TEST_F(SpedManagerTest, DaysPast2038AndTheLastDayOf2099AreWritten) {
  // Reductions on both sides of 19/01/2038 03:14:07 and on the last day the
  // library's moments hold: every one is listed on its day, and a period
  // that ends on 31/12/2099 answers (sums of times stop there).
  Exec("INSERT INTO reducao_z (cont_crz, num_ecf, data_movimento, cont_coo, "
       "cont_cro, valor_gt, valor_vb) VALUES "
       "(20, 1, '2038-01-18 00:00:00', 2000000, 9, 5000.0, 0), "
       "(21, 1, '2038-01-19 00:00:00', 2000001, 9, 5000.0, 0), "
       "(22, 1, '2038-02-01 00:00:00', 2000002, 9, 5000.0, 0), "
       "(30, 1, '2099-12-30 00:00:00', 3000000, 9, 6000.0, 0), "
       "(31, 1, '2099-12-31 00:00:00', 3000001, 9, 6000.0, 0)");
  // The third period starts and ends around CRZ 21 alone: 20 lies one day before it and 22 one day
  // after. These reductions have a gross value of zero, so each gives a C405 line and nothing
  // below it.
  const struct {
    const char* ini;
    const char* fin;
    const char* crzs;
  } periods[] = {
      {"18/01/2038", "01/02/2038", "20 21 22 "},
      {"19/01/2038", "31/01/2038", "21 "},
      {"31/12/2099", "31/12/2099", "31 "},
      {"29/12/2099", "31/12/2099", "30 31 "},
  };
  for (const auto& p : periods) {
    for (bool complete : {false, true}) {
      SCOPED_TRACE(std::string(p.ini) + "-" + p.fin + (complete ? " complete" : " ECF"));
      ASSERT_EQ(0, Run(complete, p.ini, p.fin));
      std::string crzs;
      // Split(line)[3] is the CRZ: "|C405|05032013|2|5|..." gives C405, the date, 2 and 5. The
      // numbers are joined in file order, so the comparison checks their order as well as which
      // ones are present.
      for (const std::string& line : Of(CheckStructure(text_, complete), "C405")) {
        crzs += Split(line)[3] + " ";
      }
      EXPECT_EQ(p.crzs, crzs);
    }
  }
}

// FormatValorSped takes a number of characters and how many of the digits are decimals, then
// rounds to two places: "12345" with 5 and 3 is 12,345 and becomes 12,35, while "123456789" with 3
// uses only "123". Rates count in hundredths of a percent, and the tax is cut, not rounded: 0,99 x
// 300 / 10000 = 0,0297 gives 0,02. A rate of zero, below zero or not a number gives "0".
TEST(SpedValueTest, Formats) {
  // Units, Decimals and Proportion round halves away from zero: -2,25 in tenths is -22,5 and
  // becomes -23, 12350 ten-thousandths become 1,24, and 5 x 1 / 2 becomes 3. The large Proportion
  // case multiplies to 2,7 x 10^19, above the 64-bit limit of about 9,2 x 10^18, so its product
  // needs a wider intermediate. formataData fills missing day and month positions with blanks.
  struct Case {
    std::string got, want;
  } cases[] = {
      // Exact beyond single precision.
      {sped::FormatValorSped("0016777217", 10, 2), "167772,17"},
      {sped::FormatValorSped("99999999999999", 14, 2), "999999999999,99"},
      {sped::FormatValorSped("12345", 5, 3), "12,35"},
      {sped::FormatValorSped("1234567", 7, 5), "12,35"},
      {sped::FormatValorSped("1234,6", 6, 0), "1235"},
      {sped::FormatValorSped("123456789", 3, 2), "1,23"},
      {sped::FormatValorSped("-5", 2, 2), "-0,05"},
      {sped::MoneyValue("1234567.891"), "1234567,89"},
      {sped::MoneyValue("0.5"), "0,50"},
      {sped::MoneyValue(nullptr), "0,00"},
      // PIS and COFINS: the base's cents count; the rate may have decimals.
      {sped::CalcularPisCofinsSped("1234,56", "65"), "8,02"},
      {sped::CalcularPisCofinsSped("1234,56", "1.65"), "0,20"},
      {sped::CalcularPisCofinsSped("200000,01", "65"), "1300,00"},
      {sped::CalcularPisCofinsSped("50000000,00", "760"), "3800000,00"},
      {sped::CalcularPisCofinsSped("0,99", "300"), "0,02"},
      {sped::CalcularPisCofinsSped("100,00", "0"), "0"},
      {sped::CalcularPisCofinsSped("100,00", "x"), "0"},
      {sped::CalcularPisCofinsSped("100,00", "-65"), "0"},
      {sped::ObterCSTSped("01T17.00"), "000"},
      {sped::ObterCSTSped("T17.00"), "000"},
      {sped::ObterCSTSped("01S05.00"), "090"},
      {sped::ObterCSTSped("OPNF"), "090"},
      {sped::ObterCSTSped("F1"), "060"},
      {sped::ObterCSTSped("I1"), "040"},
      {sped::ObterCSTSped("N1"), "041"},
      {sped::ObterCSTSped(""), "090"},
      {sped::ObterAliquotaSped("01T17.00"), "17.00"},
      {sped::ObterAliquotaSped("F1"), "00,00"},
      {sped::ObterAliquotaSped("01T"), ""},
      {sped::formataData("2013-03-05 00:00:00"), "05032013"},
      {sped::formataData("                   "), "        "},
      {sped::formataData("2013"), "    2013"},
      {sped::RetiraPipe("  a | b  "), "a ! b"},
      {sped::RetiraPipe("   "), ""},
      {std::to_string(sped::Units("1.5", 3)), "1500"},
      {std::to_string(sped::Units("0.0005", 3)), "1"},
      {std::to_string(sped::Units("-2.25", 1)), "-23"},
      {std::to_string(sped::Units("x", 4)), "0"},
      {std::to_string(sped::Units(nullptr, 4)), "0"},
      {sped::Decimals(12345, 4, 2), "1,23"},
      {sped::Decimals(12350, 4, 2), "1,24"},
      {sped::Decimals(-5, 3, 3), "-0,005"},
      {sped::Decimals(2500, 3, 3), "2,500"},
      // A product beyond 64 bits.
      {std::to_string(sped::Proportion(900000000000000000, 30, 7)),
       "3857142857142857143"},
      {std::to_string(sped::Proportion(5, 1, 2)), "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, c.got);
}

// The SPED entries end to end over a real replay.
class SpedEntryTest : public velqara_test::EntryPipelineTest {};

TEST_F(SpedEntryTest, EntriesCloseTheFileWithItsSignatureOrTheNotice) {
  // The journal's tagged commands replay whole (with the firmware's own
  // commands they would be damaged records, and the file unsigned).
  velqara_test::TaggedCommandReplay replay;
  // One writer serves all four files, so a run must leave nothing behind in it that would change
  // the next file.
  velqara::SpedFileWriter writer;
  for (bool complete : {false, true}) {
    for (bool signed_input : {true, false}) {
      SCOPED_TRACE(std::to_string(complete) + std::to_string(signed_input));
      // The key "other" leads to a notice line in place of the signature, while the entry still
      // answers 0 and writes the whole report.
      const char* key = signed_input ? key_.c_str() : "other";
      int code =
          complete ? velqara::api::GeraSpedFiscalCompleto(
                         journal_.c_str(), report_.c_str(), "04/03/2014",
                         "06/03/2014", "A", "", "", "65", "300", "LOJA",
                         "3550308", key, writer)
                   : velqara::api::GeraSpedFiscalECF(
                         journal_.c_str(), report_.c_str(), "04/03/2014",
                         "06/03/2014", "A", "", "", "65", "300", key, writer);
      ASSERT_EQ(0, code);
      std::string report = ReadFile(report_);
      // The last bar followed by CR LF closes the last register; what comes after belongs to the
      // signature or the notice. After the increment, end points at the CR, so end + 2 is just
      // past the LF: the body keeps its line ending, which the structural check requires, and the
      // tail starts at the next line.
      size_t end = report.rfind("|\r\n");
      ASSERT_NE(std::string::npos, end);
      ++end;
      std::string body = report.substr(0, end + 2);
      std::string tail = report.substr(end + 2);
      CheckStructure(body, complete);
      if (signed_input) {
        EXPECT_EQ("EAD", tail.substr(0, 3));
        EXPECT_EQ(velqara::kEadLineSize, tail.size());
      } else {
        EXPECT_EQ(velqara::EadNoticeLine("other") + "\r\n", tail);
      }
    }
  }
}

}  // namespace
