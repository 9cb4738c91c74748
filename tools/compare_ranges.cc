// compare_ranges: runs every export that takes a range (dates, COO or CRZ)
// on one sample, for ranges at the journal's start, middle and end and for
// ranges that begin before it, writing each output under OUT with a name
// that says the export and the range. Built and run by
// tools/compare-reports.sh against a build's library; it is not part of
// the library.
//
//   compare_ranges SAMPLE_DIR OUT DAYS FIRST_DAY(dd/mm/yyyy) COOS_PER_DAY
//
// Every call's code goes to OUT/calls.txt, with the date lookups' answers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "velqara.h"

namespace {

std::string g_out;
std::string g_mfd, g_mf, g_tdm, g_key;
FILE* g_calls = nullptr;

void Log(const std::string& name, int rc, const std::string& extra = "") {
  fprintf(g_calls, "%s %d%s%s\n", name.c_str(), rc, extra.empty() ? "" : " ",
          extra.c_str());
}

std::string Out(const std::string& name) { return g_out + "/" + name; }

// "dd/mm/yyyy" of the day `offset` days after `first` (noon, no DST edge).
std::string DayAfter(const std::string& first, int offset) {
  struct tm t = {};
  t.tm_mday = atoi(first.substr(0, 2).c_str()) + offset;
  t.tm_mon = atoi(first.substr(3, 2).c_str()) - 1;
  t.tm_year = atoi(first.substr(6, 4).c_str()) - 1900;
  t.tm_hour = 12;
  mktime(&t);
  char text[16];
  snprintf(text, sizeof text, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1,
           t.tm_year + 1900);
  return text;
}

void DateRange(const std::string& tag, const std::string& a,
               const std::string& b) {
  const char* k = g_key.c_str();
  static const struct {
    const char* name;
    int (*call)(const char*, const char*, const char*, const char*,
                const char*, const char*, const char*);
  } kTypeE[] = {{"tipoe", VelqGeraRegistrosTipoE},
                {"tipoe_v2", VelqGeraRegistrosTipoE_V2},
                {"tipoe_cat52", VelqGeraRegistrosTipoE_CAT52},
                {"tipoe_cat52_v2", VelqGeraRegistrosTipoE_CAT52_V2}};
  for (const auto& variant : kTypeE) {
    for (const char* kind : {"MFD", "TDM", "RZ"}) {
      const std::string file = variant.name + std::string("_") + kind + "_" + tag;
      const char* input = strcmp(kind, "MFD") == 0 ? g_mfd.c_str() : g_tdm.c_str();
      Log(file, variant.call(input, g_mf.c_str(), Out(file).c_str(), a.c_str(),
                             b.c_str(), kind, k));
    }
  }
  Log("db_date_" + tag,
      VelqGeraSqliteDBPorData(g_mfd.c_str(), g_mf.c_str(),
                              Out("db_date_" + tag).c_str(), a.c_str(),
                              b.c_str()));
  Log("db_date_tdm_" + tag,
      VelqGeraSqliteDBPorData(g_tdm.c_str(), "",
                              Out("db_date_tdm_" + tag).c_str(), a.c_str(),
                              b.c_str()));
  Log("txt_date_" + tag,
      VelqGeraTxtPorData(g_mfd.c_str(), Out("txt_date_" + tag).c_str(),
                         a.c_str(), b.c_str(), k));
  Log("txt_date_tdm_" + tag,
      VelqGeraTxtPorData(g_tdm.c_str(), Out("txt_date_tdm_" + tag).c_str(),
                         a.c_str(), b.c_str(), k));
  Log("sped_ecf_" + tag,
      VelqGeraSpedFiscalECF(g_tdm.c_str(), Out("sped_ecf_" + tag).c_str(),
                            a.c_str(), b.c_str(), "A", "5102", "", "0,65",
                            "3,00", k));
  Log("sped_full_" + tag,
      VelqGeraSpedFiscalCompleto(g_tdm.c_str(), Out("sped_full_" + tag).c_str(),
                                 a.c_str(), b.c_str(), "A", "5102", "",
                                 "0,65", "3,00", "MERCADO EXEMPLO LTDA",
                                 "3550308", k));
  const std::string folder = Out("cfe_date_" + tag);
  mkdir(folder.c_str(), 0700);
  Log("cfe_date_" + tag, VelqGeraXmlCfePorData(g_mfd.c_str(), folder.c_str(),
                                               a.c_str(), b.c_str(), k));
}

void CounterRange(const std::string& tag, int a, int b) {
  const char* k = g_key.c_str();
  Log("db_coo_" + tag, VelqGeraSqliteDBPorCOO(g_mfd.c_str(), g_mf.c_str(),
                                              Out("db_coo_" + tag).c_str(), a, b));
  Log("txt_coo_" + tag, VelqGeraTxtPorCOO(g_tdm.c_str(),
                                          Out("txt_coo_" + tag).c_str(), a, b, k));
  Log("txt_crz_" + tag, VelqGeraTxtPorCRZ(g_mfd.c_str(),
                                          Out("txt_crz_" + tag).c_str(), a, b, k));
  const std::string folder = Out("cfe_coo_" + tag);
  mkdir(folder.c_str(), 0700);
  Log("cfe_coo_" + tag, VelqGeraXmlCfePorCOO(g_mfd.c_str(), folder.c_str(), a, b, k));
  const std::string from = std::to_string(a), to = std::to_string(b);
  char first[16] = {}, last[16] = {};
  int rc = VelqFindDateDownloadCOO(g_tdm.c_str(), from.c_str(), to.c_str(), first, last);
  Log("find_coo_" + tag, rc, std::string(first) + " " + last);
  memset(first, 0, sizeof first);
  memset(last, 0, sizeof last);
  rc = VelqFindDateDownloadCRZ(g_mfd.c_str(), from.c_str(), to.c_str(), first, last);
  Log("find_crz_" + tag, rc, std::string(first) + " " + last);
}

void Sintegra(const std::string& tag, int year, int month) {
  std::vector<std::string> args = {g_tdm, Out("sintegra_" + tag),
                                   "MERCADO EXEMPLO LTDA", "RUA DO COMERCIO",
                                   "SALA 1", "CENTRO", "01001000", "SAO PAULO",
                                   "1133334444", "1133334445", "JOAO GERENTE"};
  std::vector<std::vector<char>> text;
  for (const std::string& a : args) {
    text.emplace_back(a.begin(), a.end());
    text.back().push_back('\0');
  }
  Log("sintegra_" + tag,
      VelqGeraSintegra(text[0].data(), text[1].data(), year, month,
                       text[2].data(), text[3].data(), 100, text[4].data(),
                       text[5].data(), text[6].data(), text[7].data(),
                       text[8].data(), text[9].data(), text[10].data(), 0x3F));
}

std::string ReadKey(const std::string& path) {
  std::string key;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return key;
  int c;
  while ((c = fgetc(file)) != EOF && c != '\n' && c != '\r') key += static_cast<char>(c);
  fclose(file);
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: compare_ranges SAMPLE_DIR OUT DAYS FIRST_DAY COOS_PER_DAY\n");
    return 2;
  }
  const std::string sample = argv[1];
  g_out = argv[2];
  const int days = atoi(argv[3]);
  const std::string first = argv[4];
  const int coos = atoi(argv[5]);
  g_mfd = sample + "/sample.mfd";
  g_mf = sample + "/sample.mf";
  g_tdm = sample + "/sample.tdm";
  g_key = ReadKey(sample + "/sample_key.txt");
  g_calls = fopen(Out("calls.txt").c_str(), "w");
  if (g_calls == nullptr) return 1;

  const int middle = days / 2;
  // Dates: the first day, a day in the middle, the last day, a range that
  // begins before the journal, and the whole journal.
  DateRange("first", first, first);
  DateRange("middle", DayAfter(first, middle), DayAfter(first, middle));
  DateRange("last", DayAfter(first, days - 1), DayAfter(first, days - 1));
  DateRange("before", DayAfter(first, -3), DayAfter(first, 0));
  DateRange("all", DayAfter(first, -1), DayAfter(first, days));
  // Counters: COO ranges of a few documents and CRZ ranges (the same numbers
  // serve both) at the start, middle and end, and the whole journal.
  const int last_coo = coos * days;
  CounterRange("start", 1, 3);
  CounterRange("middle", coos * middle + 1, coos * middle + coos / 2);
  CounterRange("end", last_coo - coos / 2, last_coo + 5);
  CounterRange("crz", middle > 0 ? middle : 1, middle + 1);
  CounterRange("lastcrz", days, days);
  CounterRange("all", 1, last_coo + 10);
  Sintegra("month", atoi(first.substr(6, 4).c_str()), atoi(first.substr(3, 2).c_str()));
  fclose(g_calls);
  return 0;
}
