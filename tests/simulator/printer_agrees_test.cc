// Printer and library agree: a business day of two Z reductions run on the
// printer simulator, then
//  - the counters and totals the printer answers through the data capture
//    (command 26: groups 1 and 4 at the end, groups 4 and 5 before each Z,
//    group 17 of each Z) equal the report database the library makes from
//    the downloads (its final position and its Z rows);
//  - each document's text second copy equals its print on the paper roll;
//  - at a month's end whose last Z is made the next morning, each month's
//    fiscal-memory and TDM downloads by date give the type-E and SPED of
//    the month's Zs, each once, signed.
#include <math.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "simulator/day_script.h"
#include "simulator/loop_harness.h"
#include "simulator/pos_driver.h"
#include "simulator/simulator_devices.h"
#include "velqara.h"

// A namespace of its own: other files of the suite have their own
// Entries, kPowerOn and kMorning.
namespace printer_agrees_test {
namespace {

using velqara_loop::LoopHarness;
using velqara_loop::ReadWholeFile;

// A data-capture answer "k|v|k|v|..." as entry -> value.
std::map<int, std::string> Entries(const std::string& text) {
  std::map<int, std::string> entries;
  size_t at = 0;
  while (at < text.size()) {
    const size_t bar = text.find('|', at);
    const size_t next = bar == std::string::npos ? bar : text.find('|', bar + 1);
    if (next == std::string::npos) break;
    entries[atoi(text.substr(at, bar - at).c_str())] = text.substr(bar + 1, next - bar - 1);
    at = next + 1;
  }
  return entries;
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  size_t at = 0, bar;
  while ((bar = text.find('|', at)) != std::string::npos) {
    fields.push_back(text.substr(at, bar - at));
    at = bar + 1;
  }
  return fields;
}

// The printer's money texts are cents; the database's are reais.
long long Cents(const std::string& text) { return atoll(text.c_str()); }
long long Cents(double reais) { return llround(reais * 100.0); }

// A month's end on the printer: a Z on `first_day`, a sale on `last_day`
// whose Z is made at `z_time` on `next_day`, the first of the next month,
// and a sale and Z of that next day's own.
struct MonthEnd {
  const char* first_day;  // "yyyy-mm-dd"
  const char* last_day;
  const char* next_day;
  const char* z_time;     // "hh:mm:ss"
  const char* month[2];   // the two months' downloads: "ddmmyyyy|ddmmyyyy|"
  const char* dates[2][2];  // and their type-E ranges
  std::vector<int> listed[2];  // the CRZs each month's type-E lists
};

// The printer, off on a fresh directory; the test's own driver on its port.
class PrinterAgreesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(printer_.Start(&error)) << error;
    fd_ = velqara_sim::OpenRawTerminal(printer_.File("ttyECF"));
    ASSERT_GE(fd_, 0);
    log_ = fopen(printer_.File("agree.log").c_str(), "w");
    ASSERT_NE(nullptr, log_);
    port_.reset(new velqara_sim::DescriptorPort(fd_));
    driver_.reset(new velqara_sim::PosDriver(port_.get(), log_));
    script_.reset(new velqara_sim::DayScript(
        driver_.get(), [this](const std::string& line) { return printer_.Control(line); },
        printer_.dir(), log_));
  }
  void TearDown() override {
    script_.reset();
    driver_.reset();
    port_.reset();
    if (log_ != nullptr) fclose(log_);
    if (fd_ >= 0) close(fd_);
  }

  // Each document of the second copy is on the paper roll as the copy has
  // it, and the roll holds no other; returns the copy's count.
  size_t ExpectTheCopyIsTheRoll(const std::string& copy_text, const std::string& roll_text);

  // Once the printer's clock has passed midnight after a Z, the next day
  // opens when its idle turn has seen it: a movement enabled and not begun
  // has no date and status 0 (a closed day keeps its date; 2 is
  // "blocked"), and the mode, which follows on the mode manager's tick, is
  // back to normal. False when it never opens.
  bool WaitForTheDayToOpen() {
    for (int i = 0; i < 300; ++i) {
      const std::vector<std::string> status = Fields(Capture(8, 0));
      if (status.size() > 1 && status[0] == "00000000" && status[1] == "0" &&
          Capture(16, 4) == "0|") {
        return true;
      }
      port_->Pause(20);
    }
    return false;
  }

  // Runs a month's end (below) and checks each month's files.
  void RunMonthEnd(const MonthEnd& end);

  // The driver's last answers.
  std::string Log() const {
    const std::string log = ReadWholeFile(printer_.File("agree.log"));
    return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
  }

  // Runs the lines of a day script; false at the first that fails.
  bool Run(const std::string& lines) {
    size_t at = 0;
    while (at < lines.size()) {
      size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      std::string error;
      if (!script_->RunLine(lines.substr(at, end - at), &error)) {
        ADD_FAILURE() << lines.substr(at, end - at) << ": " << error << "\n" << Log();
        return false;
      }
      at = end + 1;
    }
    return true;
  }

  // The data-capture answer of `group` and `index` ("" when refused).
  std::string Capture(int group, int index) {
    const velqara_sim::CommandResult result =
        driver_->Execute(26, std::to_string(group) + "|" + std::to_string(index) + "|");
    if (result.error()) {
      ADD_FAILURE() << "capture " << group << "|" << index << ": cat " << int(result.cat) << " "
                    << result.failure;
      return "";
    }
    return result.data;
  }

  LoopHarness printer_;
  int fd_ = -1;
  FILE* log_ = nullptr;
  std::unique_ptr<velqara_sim::DescriptorPort> port_;
  std::unique_ptr<velqara_sim::PosDriver> driver_;
  std::unique_ptr<velqara_sim::DayScript> script_;
};

// The day's documents: a supply of change (non-fiscal), a receipt of two
// items, one discounted, paid in cash with change, a receipt cancelled right
// after it, a management report, the Z; the next morning a receipt with an
// ISS item discounted and a surcharge on its subtotal, and its Z.
const char kPowerOn[] =
    "! clock 2026-03-02 07:50:00\n"
    "! power on\n"
    "sync\n";
const char kMorning[] =
    "23 1|20000|TROCO INICIAL|\n"
    "1 |||\n"
    "2 789|CAFE|T01|UN|2000|3|250|2|A|\n"
    "2 790|PAO|T02|UN|3|0|75|2|A|\n"
    "27 0|1|50|1|\n"
    "4 1|10000|1||01|\n"
    "5 0|0|OBRIGADO|\n"
    "1 |||\n"
    "2 791|LEITE|T01|UN|1000|2|480|2|A|\n"
    "4 1|5000|1||01|\n"
    "5 0|0|OBRIGADO|\n";
const char kAfternoon[] =
    "12 2|\n"
    "9 CONFERENCIA DE CAIXA\\x0AOPERADOR: 003\\x0A|\n"
    "10 0|\n";
const char kNextDay[] =
    "1 |||\n"
    "2 792|ARROZ 5KG|T03|UN|1|0|2390|2|A|\n"
    "2 793|SABAO|S04|UN|2|0|350|2|A|\n"
    "27 0|1|25|2|\n"
    "29 1|0|250|\n"
    "4 1|4000|1||01|\n"
    "5 0|0|VOLTE SEMPRE|\n";
const char kDownloads[] =
    "download mf 3|||\n"
    "download mfd 4|||\n"
    "download tdm 3|||\n";

// One statement's rows, every column as text.
std::vector<std::vector<std::string>> Rows(sqlite3* db, const char* sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

// "HHMMSS" as seconds since midnight.
long long SecondsOfDay(const std::string& hhmmss) {
  const int hhmmss_value = atoi(hhmmss.c_str());
  return hhmmss_value / 10000 * 3600 + hhmmss_value / 100 % 100 * 60 + hhmmss_value % 100;
}

double Reais(const std::string& text) { return strtod(text.c_str(), nullptr); }

// The documents of a printed text by COO: each from its COO line up to the
// next one, as the lines a 48-column roll shows (the roll's file and the
// second copy both break lines at 48 columns). The differences between
// the live roll and the replayed copy, and why each is left out:
//  - the roll marks its paper cuts (velqara_sim::kPaperCutLine), which the
//    replay never makes;
//  - the second copy feeds blank lines after each document, the roll
//    shows its feeds as nothing: blank lines are dropped;
//  - the second copy ends with the EAD signature of the copy file itself,
//    which is no print: a last line of "EAD" and hexadecimal is dropped;
//  - the business day's status notices ("ECF DESBLOQUEADO", "ECF BLOQUEADO
//    POR RZ", "ECF AGUARDANDO RZ"): the printer opens a day after a Z with
//    a status change it does not print, and prints the day's status once
//    on its own, unjournaled; the replay prints the notice of every status
//    change it finds. Which of them the roll shows depends on when the
//    printer's idle turn saw the clock, so a notice (its text between two
//    rules) is left out on both sides.
std::map<int, std::vector<std::string>> Documents(std::string text, bool roll) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (roll && line == velqara_sim::kPaperCutLine) continue;
    if (!line.empty()) lines.push_back(line);
  }
  static const std::regex kEad("^EAD[0-9A-F]{256}$");
  if (!roll && !lines.empty() && std::regex_match(lines.back(), kEad)) lines.pop_back();
  static const std::string kRule(48, '-');
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& text = lines[i];
    if ((text == "ECF DESBLOQUEADO" || text == "ECF BLOQUEADO POR RZ" ||
         text == "ECF AGUARDANDO RZ") &&
        lines[i - 1] == kRule && lines[i + 1] == kRule) {
      lines.erase(lines.begin() + static_cast<long>(i) - 1, lines.begin() + static_cast<long>(i) + 2);
      --i;
    }
  }
  std::map<int, std::vector<std::string>> documents;
  static const std::regex kCoo("COO:([0-9]{9})$");
  int coo = -1;
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_search(line, match, kCoo)) {
      coo = atoi(match[1].str().c_str());
      EXPECT_EQ(0u, documents.count(coo)) << "COO " << coo << " printed twice";
    }
    if (coo >= 0) documents[coo].push_back(line);
  }
  return documents;
}

size_t PrinterAgreesTest::ExpectTheCopyIsTheRoll(const std::string& copy_text,
                                                 const std::string& roll_text) {
  const auto copy = Documents(copy_text, false);
  const auto roll = Documents(roll_text, true);
  for (const auto& document : copy) {
    SCOPED_TRACE("COO " + std::to_string(document.first));
    const auto printed = roll.find(document.first);
    if (printed == roll.end()) {
      ADD_FAILURE() << "not on the roll";
      continue;
    }
    EXPECT_EQ(printed->second, document.second);
  }
  EXPECT_EQ(roll.size(), copy.size());
  return copy.size();
}

TEST_F(PrinterAgreesTest, CountersTotalsAndSecondCopyEqualWhatThePrinterDid) {
  // --- the day, with the printer's answers at each Z --------------------
  // The first document follows power-on at once: the printer has not yet
  // opened the day's journal file when it runs.
  ASSERT_TRUE(Run(std::string(kPowerOn) + kMorning));
  // The receipt just closed is cancelled: its COO from the counters.
  const std::string cancelled = Entries(Capture(1, 1))[1];
  ASSERT_EQ(9u, cancelled.size());
  ASSERT_TRUE(Run("7 " + std::to_string(atoi(cancelled.c_str())) + "|\n" + kAfternoon));
  std::vector<std::map<int, std::string>> day_totals;  // group 4 before each Z
  std::vector<std::string> day_taxes;                  // group 5 before each Z
  day_totals.push_back(Entries(Capture(4, 0)));
  day_taxes.push_back(Capture(5, 0));
  ASSERT_TRUE(Run("21 ||0|\n"));

  // The next day opens once the printer's clock has passed midnight and its
  // idle turn has seen it.
  ASSERT_TRUE(Run("! clock 2026-03-03 08:00:00\n"));
  ASSERT_TRUE(WaitForTheDayToOpen()) << "the next business day never opened";
  ASSERT_TRUE(Run(kNextDay));
  day_totals.push_back(Entries(Capture(4, 0)));
  day_taxes.push_back(Capture(5, 0));
  ASSERT_TRUE(Run("21 ||0|\n"));
  std::vector<std::vector<std::string>> z_data = {Fields(Capture(17, 1)), Fields(Capture(17, 2))};
  std::map<int, std::string> counters = Entries(Capture(1, 0));
  std::map<int, std::string> totals = Entries(Capture(4, 0));
  ASSERT_TRUE(Run(kDownloads));
  printer_.Stop();

  // --- the library's database of the downloads ---------------------------
  const std::string mf = printer_.File("sample.mf"), mfd = printer_.File("sample.mfd");
  const std::string db_path = printer_.File("total.sqlite");
  ASSERT_EQ(0, VelqGeraSqliteDBTotal(mfd.c_str(), mf.c_str(), db_path.c_str()));
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));

  // The final position: the counters of group 1 and the grand total.
  const auto position = Rows(db,
                             "SELECT cont_coo,cont_gnf,cont_cro,cont_crz,cont_ccf,cont_cfd,"
                             "cont_cdc,cont_grg,valor_gt FROM posicao_totalizadores_contadores "
                             "ORDER BY num_sequencia DESC LIMIT 1");
  ASSERT_EQ(1u, position.size());
  const int kCounterEntries[] = {1, 2, 3, 4, 5, 7, 8, 9};  // COO GNF CRO CRZ CCF CFD CDC GRG
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(atoi(counters[kCounterEntries[i]].c_str()), atoi(position[0][i].c_str()))
        << "group 1 entry " << kCounterEntries[i];
  }
  EXPECT_EQ(2, atoi(counters[4].c_str()));
  EXPECT_EQ(Cents(totals[1]), Cents(Reais(position[0][8]))) << "grand total";

  // Each Z row: group 17's answer after it and group 4's before it.
  const auto zs = Rows(db,
                       "SELECT cont_crz,strftime('%d%m%Y',data_movimento),"
                       "strftime('%d%m%Y%H%M%S',data_hora_emissao),cont_cro,cont_coo,"
                       "valor_gt,valor_vb,valor_desc_icms,valor_acres_icms,valor_canc_icms,"
                       "valor_desc_iss,valor_acres_iss,valor_canc_iss,valor_base_icms,"
                       "valor_icms,valor_base_iss,valor_iss FROM reducao_z ORDER BY cont_crz");
  ASSERT_EQ(2u, zs.size());
  for (size_t z = 0; z < zs.size(); ++z) {
    SCOPED_TRACE("Z " + std::to_string(z + 1));
    const std::vector<std::string>& row = zs[z];
    const std::vector<std::string>& answer = z_data[z];
    ASSERT_GT(answer.size(), 16u);
    EXPECT_EQ(atoi(answer[0].c_str()), atoi(row[0].c_str()));  // CRZ
    EXPECT_EQ(answer[1], row[1]);                               // movement date
    // Issued: the fiscal memory's register is stamped when the Z stores it,
    // the database's row with the time its journal record gives, which can
    // be a second or two earlier.
    const long long stored = SecondsOfDay(answer[2].substr(8, 6));
    const long long journaled = SecondsOfDay(row[2].substr(8, 6));
    EXPECT_EQ(answer[2].substr(0, 8), row[2].substr(0, 8));
    EXPECT_LE(journaled, stored);
    EXPECT_LE(stored - journaled, 2) << answer[2] << " " << row[2];
    EXPECT_EQ(atoi(answer[3].c_str()), atoi(row[3].c_str()));   // CRO
    EXPECT_EQ(atoi(answer[5].c_str()), atoi(row[4].c_str()));   // last COO
    // VB, then discounts, surcharges and cancellations of ICMS and of ISS.
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(Cents(answer[7 + i]), Cents(Reais(row[6 + i]))) << "group 17 field " << 7 + i;
    }
    // The day's totals the printer answered just before the Z.
    std::map<int, std::string>& before = day_totals[z];
    const int kTotalEntries[] = {1, 2, 4, 8, 3, 6, 9, 5};  // GT VB desc acr canc ICMS, ISS
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Cents(before[kTotalEntries[i]]), Cents(Reais(row[5 + i])))
          << "group 4 entry " << kTotalEntries[i];
    }

    // The Z's totalizers: group 17's bases (numbered taxed ones, then the
    // others by name) and group 5's taxes, against the totalizer rows.
    const std::string crz = row[0];
    std::map<std::string, std::pair<long long, long long>> rows;  // name -> base, tax
    for (const auto& t : Rows(db, ("SELECT totalizador,valor_base_calculo,valor_imposto FROM "
                                   "totalizador_reducao WHERE cont_crz=" + crz +
                                   " AND id_fiscal='S'").c_str())) {
      rows[t[0]] = {Cents(Reais(t[1])), Cents(Reais(t[2]))};
    }
    const int programmed = atoi(answer[15].c_str());
    int taxed = 0;
    long long icms_base = 0, iss_base = 0;
    for (size_t f = 16; f + 2 < answer.size() && answer[f].find('.') == std::string::npos;
         f += 3) {
      std::string name = answer[f];
      if (name == "T" || name == "S") {
        ++taxed;
        name = (taxed < 10 ? "0" : "") + std::to_string(taxed) + name + answer[f + 1];
        (answer[f] == "T" ? icms_base : iss_base) += Cents(answer[f + 2]);
      }
      ASSERT_EQ(1u, rows.count(name)) << name;
      EXPECT_EQ(Cents(answer[f + 2]), rows[name].first) << name;
    }
    EXPECT_EQ(programmed, taxed);
    EXPECT_EQ(icms_base, Cents(Reais(row[13])));
    EXPECT_EQ(iss_base, Cents(Reais(row[15])));
    const std::vector<std::string> taxes = Fields(day_taxes[z]);
    long long icms = 0, iss = 0;
    for (size_t f = 0; f + 3 < taxes.size(); f += 4) {
      const std::string name = taxes[f] + taxes[f + 1] + taxes[f + 2];
      ASSERT_EQ(1u, rows.count(name)) << name;
      EXPECT_EQ(Cents(taxes[f + 3]), rows[name].second) << name;
      (taxes[f + 1] == "T" ? icms : iss) += Cents(taxes[f + 3]);
    }
    EXPECT_EQ(icms, Cents(Reais(row[14])));
    EXPECT_EQ(iss, Cents(Reais(row[16])));
    // The non-fiscal totalizers' sum.
    const auto nf = Rows(db, ("SELECT sum(valor_base_calculo) FROM totalizador_reducao WHERE "
                              "cont_crz=" + crz + " AND id_fiscal='N'").c_str());
    ASSERT_EQ(1u, nf.size());
    EXPECT_EQ(Cents(answer[14]), Cents(Reais(nf[0][0])));
  }
  // None of it was zero: day one had an item discount, a sale cancelled
  // and a supply of change; day two sold ISS, an item discount and a
  // subtotal surcharge.
  EXPECT_EQ(50, Cents(z_data[0][8]));
  EXPECT_EQ(4800, Cents(Reais(zs[0][9])));
  EXPECT_EQ(20000, Cents(z_data[0][14]));
  EXPECT_LT(0, Cents(Reais(zs[1][15])));
  EXPECT_EQ(25, Cents(z_data[1][11]));
  EXPECT_LT(0, Cents(z_data[1][9]) + Cents(z_data[1][12]));
  sqlite3_close(db);

  // --- the second copy against the paper roll -----------------------------
  const std::string key_text = ReadWholeFile(printer_.File("sample_key.txt"));
  const std::string key = key_text.substr(0, key_text.find('\n'));
  const std::string copy_path = printer_.File("copy.txt");
  ASSERT_EQ(0, VelqGeraTxtTotal(mfd.c_str(), copy_path.c_str(), key.c_str()));
  const size_t documents = ExpectTheCopyIsTheRoll(ReadWholeFile(copy_path),
                                                  ReadWholeFile(printer_.File("paper.txt")));
  EXPECT_EQ(static_cast<size_t>(atoi(counters[1].c_str())), documents);
}

// A day whose rate base stands at the totalizer's capacity, R$
// 99.999.999.999,99 at 18 % (a hundred items of 1.000 x 999.999,99 and one
// of 999,99): the X reading's and the Z's tax summaries keep every line in
// the roll's 48 columns, the tax ending at column 48, on paper and in the
// second copy alike; the type-E records and the SPED file carry the base
// whole, and the Sintegra file, whose 60A base holds 12 digits of cents, is
// refused with no file left rather than carry it cut.
TEST_F(PrinterAgreesTest, ARateBaseAtTheTotalizersCapacity) {
  std::string day = std::string(kPowerOn) + "1 |||\n";
  for (int i = 0; i < 100; ++i) day += "2 101|LOTE|T01|UN|1000000|3|99999999|2|A|\n";
  day += "2 102|AVULSO|T01|UN|1|0|99999|2|A|\n"
         "4 1|9999999999999|1||01|\n"
         "5 0|0|OBRIGADO|\n"
         "20 0|\n"
         "21 ||0|\n";
  ASSERT_TRUE(Run(day + kDownloads));
  printer_.Stop();

  const std::string mfd = printer_.File("sample.mfd"), tdm = printer_.File("sample.tdm");
  const std::string key_text = ReadWholeFile(printer_.File("sample_key.txt"));
  const std::string key = key_text.substr(0, key_text.find('\n'));
  const std::string copy_path = printer_.File("copy.txt");
  ASSERT_EQ(0, VelqGeraTxtTotal(mfd.c_str(), copy_path.c_str(), key.c_str()));
  const std::string copy_text = ReadWholeFile(copy_path);
  const std::string roll_text = ReadWholeFile(printer_.File("paper.txt"));
  EXPECT_LT(0u, ExpectTheCopyIsTheRoll(copy_text, roll_text));
  // The rate's line in the X reading and in the Z, whole on one line each;
  // the day's total of ICMS on its line.
  for (const std::string* text : {&roll_text, &copy_text}) {
    size_t count = 0;
    for (size_t at = 0; (at = text->find("\nT18,00%      99.999.999.999,99 18.000.000.000,00\n",
                                         at)) != std::string::npos;
         ++at) {
      ++count;
    }
    EXPECT_EQ(2u, count);
    EXPECT_NE(std::string::npos,
              text->find("\nTotal ICMS:  99.999.999.999,99 18.000.000.000,00\n"));
  }

  // The type-E base in its 13 digits of cents; SPED's C420 whole.
  const std::string tipo_e = printer_.File("tipoe.txt");
  ASSERT_EQ(0, VelqGeraRegistrosTipoE_V2(tdm.c_str(), nullptr, tipo_e.c_str(), "01/03/2026",
                                         "31/03/2026", "TDM", key.c_str()));
  EXPECT_NE(std::string::npos, ReadWholeFile(tipo_e).find("01T18009999999999999\n"));
  const std::string sped = printer_.File("sped.txt");
  ASSERT_EQ(0, VelqGeraSpedFiscalECF(mfd.c_str(), sped.c_str(), "01/03/2026", "31/03/2026", "B",
                                     "", "", "0", "0", key.c_str()));
  EXPECT_NE(std::string::npos, ReadWholeFile(sped).find("|C420|01T1800|99999999999,99|"));
  char names[][16] = {"LOJA", "RUA", "", "CENTRO", "01000-000", "CIDADE", "1100000000", "",
                      "ANA"};
  std::string sintegra = printer_.File("sintegra.txt");
  std::string input = mfd;
  EXPECT_EQ(6, VelqGeraSintegra(&input[0], &sintegra[0], 2026, 3, names[0], names[1], 10,
                                names[2], names[3], names[4], names[5], names[6], names[7],
                                names[8], 0x3F));
  EXPECT_NE(0, access(sintegra.c_str(), F_OK));
}

// The E12 lines (Z reductions) of a type-E file: how often each CRZ stands
// in one.
std::map<int, int> ReductionsListed(const std::string& text) {
  std::map<int, int> listed;
  static const std::regex kE12("(^|\n)E12.{43}([0-9]{6})");
  for (std::sregex_iterator it(text.begin(), text.end(), kE12), end; it != end; ++it) {
    const int crz = atoi((*it)[2].str().c_str());
    if (crz != 0) ++listed[crz];
  }
  return listed;
}

// The C405 lines (Z reductions) of a SPED file: how often each CRZ stands
// in one.
std::map<int, int> SpedReductionsListed(const std::string& text) {
  std::map<int, int> listed;
  static const std::regex kC405("(^|\n)\\|C405\\|[0-9]{8}\\|[0-9]+\\|([0-9]+)\\|");
  for (std::sregex_iterator it(text.begin(), text.end(), kC405), end; it != end; ++it) {
    ++listed[atoi((*it)[2].str().c_str())];
  }
  return listed;
}

// A day's Z made after midnight (the next morning, the first of the next
// month) travels in the fiscal-memory and TDM downloads of its movement's
// month: each month's type-E lists each Z of its month's movement once, and
// is signed; the neighbouring month's Z its download also holds (made in it)
// is left out, and damages nothing.
void PrinterAgreesTest::RunMonthEnd(const MonthEnd& end) {
  const std::string sale = "1 |||\n2 789|CAFE|T01|UN|1|0|500|2|A|\n4 1|500|1||01|\n"
                           "5 0|0|OBRIGADO|\n";
  ASSERT_TRUE(Run(std::string("! clock ") + end.first_day + " 09:00:00\n! power on\nsync\n" +
                  sale + "21 ||0|\n! clock " + end.last_day + " 09:00:00\n"));
  ASSERT_TRUE(WaitForTheDayToOpen());
  ASSERT_TRUE(Run(sale + "! clock " + end.next_day + " " + end.z_time + "\n21 ||0|\n"));
  ASSERT_TRUE(WaitForTheDayToOpen());
  ASSERT_TRUE(Run(sale + "21 ||0|\n"));
  const char* kinds[] = {"mf", "tdm"};
  for (int m = 0; m < 2; ++m) {
    for (const char* kind : kinds) {
      ASSERT_TRUE(Run(std::string("download ") + kind + " 1|" + end.month[m] + "\n"));
      const std::string kept = printer_.File("month" + std::to_string(m) + "." + kind);
      ASSERT_EQ(0, rename(printer_.File(std::string("sample.") + kind).c_str(), kept.c_str()));
    }
  }
  printer_.Stop();

  const std::string key_text = ReadWholeFile(printer_.File("sample_key.txt"));
  const std::string key = key_text.substr(0, key_text.find('\n'));
  static const std::regex kSigned("\nEAD[0-9A-F]{256}\r?\n?$");
  for (int m = 0; m < 2; ++m) {
    for (const char* kind : kinds) {
      SCOPED_TRACE(std::string(kind) + " of " + end.dates[m][0]);
      const std::string in = printer_.File("month" + std::to_string(m) + "." + kind);
      const std::string out = printer_.File("tipoe.txt");
      const bool mf = std::string(kind) == "mf";
      ASSERT_EQ(0, VelqGeraRegistrosTipoE_V2(mf ? nullptr : in.c_str(), mf ? in.c_str() : nullptr,
                                             out.c_str(), end.dates[m][0], end.dates[m][1],
                                             mf ? "MF" : "TDM", key.c_str()));
      const std::string text = ReadWholeFile(out);
      std::map<int, int> once;
      for (int crz : end.listed[m]) once[crz] = 1;
      EXPECT_EQ(once, ReductionsListed(text));
      EXPECT_TRUE(std::regex_search(text, kSigned)) << text.substr(text.rfind("\nEAD"));
      unlink(out.c_str());
      if (mf) continue;
      // The month's SPED of the same TDM: its Zs, each once.
      ASSERT_EQ(0, VelqGeraSpedFiscalECF(in.c_str(), out.c_str(), end.dates[m][0],
                                         end.dates[m][1], "B", "", "", "0", "0", key.c_str()));
      EXPECT_EQ(once, SpedReductionsListed(ReadWholeFile(out)));
      unlink(out.c_str());
    }
  }
}

TEST_F(PrinterAgreesTest, TheYearsLastZMadeOnNewYearsMorning) {
  RunMonthEnd({"2026-12-30", "2026-12-31", "2027-01-01", "08:00:00",
               {"01122026|31122026|", "01012027|31012027|"},
               {{"01/12/2026", "31/12/2026"}, {"01/01/2027", "31/01/2027"}},
               {{1, 2}, {3}}});
  // The dates of CRZ 2 alone: the first is the movement of the Z before it
  // (the CRZ counter stands at 1 from CRZ 1 on), the last its own.
  char first[10] = "", last[10] = "";
  ASSERT_EQ(0, VelqFindDateDownloadCRZ(printer_.File("month0.tdm").c_str(), "2", "2", first,
                                       last));
  EXPECT_STREQ("30122026", first);
  EXPECT_STREQ("31122026", last);
}

TEST_F(PrinterAgreesTest, TheLeapDaysZMadeOnTheFirstOfMarch) {
  RunMonthEnd({"2028-01-31", "2028-02-29", "2028-03-01", "07:00:00",
               {"01022028|29022028|", "01032028|31032028|"},
               {{"01/02/2028", "29/02/2028"}, {"01/03/2028", "31/03/2028"}},
               {{2}, {3}}});
}

// Past the signed 32-bit seconds (19/01/2038 03:14:08): the Zs of January
// and February 2038 keep their dates through the printer's fiscal memory,
// its downloads by date and the reports made from them.
TEST_F(PrinterAgreesTest, TheZsOf2038KeepTheirDates) {
  RunMonthEnd({"2038-01-18", "2038-01-31", "2038-02-01", "08:00:00",
               {"01012038|31012038|", "01022038|28022038|"},
               {{"01/01/2038", "31/01/2038"}, {"01/02/2038", "28/02/2038"}},
               {{1, 2}, {3}}});
  char first[10] = "", last[10] = "";
  ASSERT_EQ(0, VelqFindDateDownloadCRZ(printer_.File("month0.tdm").c_str(), "2", "2", first,
                                       last));
  EXPECT_STREQ("18012038", first);
  EXPECT_STREQ("31012038", last);
  // The printer's own reading of February's fiscal memory: the Z made on
  // 01/02 at 08:00, with its date, and no date of 1970.
  const std::string reading = printer_.File("reading.txt");
  ASSERT_EQ(0, VelqGeraTxtMFPorData(printer_.File("month1.mf").c_str(), reading.c_str(),
                                    "01/02/2038", "28/02/2038", 1));
  const std::string text = ReadWholeFile(reading);
  EXPECT_NE(std::string::npos, text.find("01/02/2038 08:00")) << text;
  EXPECT_EQ(std::string::npos, text.find("1970")) << text;
}

}  // namespace
}  // namespace printer_agrees_test
