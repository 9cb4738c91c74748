// velqara-demo: runs every exported report of the library on a sample made
// by velqara-sample, and lists each call's code and the files it wrote.
//
//   velqara-demo SAMPLE_DIR OUT_DIR
//
// SAMPLE_DIR holds sample.mf, sample.mfd, sample.tdm and sample_key.txt;
// the reports go into OUT_DIR (made when missing). Exits 1 when any call
// answers other than 0, 2 on wrong arguments or a sample that cannot be
// read. Functions the library does not export yet are listed as missing
// and do not count as failures.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "velqara.h"

namespace {

std::string g_out;
int g_failures = 0;
int g_calls = 0;

// Every file below a folder, relative to it.
void ListFiles(const std::string& root, const std::string& relative, std::set<std::string>* out) {
  DIR* dir = opendir((root + relative).c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = relative + "/" + name;
    struct stat st;
    if (stat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ListFiles(root, path, out);
    } else {
      out->insert(path.substr(1));
    }
  }
  closedir(dir);
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Runs one call, prints its code and the files that appeared or changed in
// the output folder.
void Call(const std::string& what, const std::function<int()>& call) {
  std::set<std::string> before;
  ListFiles(g_out, "", &before);
  std::vector<long> sizes;
  for (const std::string& f : before) sizes.push_back(FileSize(g_out + "/" + f));
  int code = call();
  ++g_calls;
  if (code != 0) ++g_failures;
  std::set<std::string> after;
  ListFiles(g_out, "", &after);
  std::vector<std::string> written;
  for (const std::string& f : after) {
    if (before.count(f) == 0) written.push_back(f);
  }
  printf("%-4d %s%s\n", code, what.c_str(), code == 0 ? "" : "   <-- FAILED");
  size_t shown = 0;
  for (const std::string& f : written) {
    if (++shown > 5) {
      printf("       ... and %zu more files\n", written.size() - 5);
      break;
    }
    printf("       %s (%ld bytes)\n", f.c_str(), FileSize(g_out + "/" + f));
  }
  fflush(stdout);
}

// A function the library may not export yet.
template <class F>
F Optional(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

std::string ReadKey(const std::string& path) {
  std::ifstream in(path);
  std::string key;
  std::getline(in, key);
  return key;
}

// "ddmmyyyy" to "dd/mm/yyyy".
std::string Slashed(const char* ddmmyyyy) {
  std::string d(ddmmyyyy);
  if (d.size() != 8) return d;
  return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: velqara-demo SAMPLE_DIR OUT_DIR\n");
    return 2;
  }
  const std::string in = argv[1];
  g_out = argv[2];
  if (mkdir(g_out.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "velqara-demo: cannot make %s: %s\n", g_out.c_str(), strerror(errno));
    return 2;
  }
  const std::string mf = in + "/sample.mf", mfd = in + "/sample.mfd", tdm = in + "/sample.tdm";
  const std::string key = ReadKey(in + "/sample_key.txt");
  if (key.empty() || FileSize(mf) <= 0 || FileSize(mfd) <= 0 || FileSize(tdm) <= 0) {
    fprintf(stderr, "velqara-demo: %s holds no sample (run velqara-sample first)\n", in.c_str());
    return 2;
  }
  auto out = [](const char* name) { return g_out + "/" + name; };
  const char* k = key.c_str();

  char version[16] = {};
  Call("VelqGetVersao", [&] { return VelqGetVersao(version); });
  printf("       version %s\n", version);
  for (const std::string* file : {&mf, &mfd, &tdm}) {
    Call("VelqValidate " + file->substr(file->rfind('/') + 1),
         [&] { return VelqValidate(file->c_str(), k); });
  }

  // The sample's period: the movement dates of its first and last Z
  // reductions (the last CRZ found by bisection: a CRZ beyond the journal
  // gives no date).
  char first[16] = {}, last[16] = {}, coo_first[16] = {}, coo_last[16] = {};
  auto crz_date = [&](int crz, char* date) {
    char unused[16] = {};
    const std::string n = std::to_string(crz);
    date[0] = '\0';
    VelqFindDateDownloadCRZ(tdm.c_str(), n.c_str(), n.c_str(), date, unused);
    return date[0] != '\0';
  };
  int low = 1, high = 2;
  char probe[16] = {};
  while (high < 4096 && crz_date(high, probe)) low = high, high *= 2;
  while (high - low > 1) {
    int mid = (low + high) / 2;
    (crz_date(mid, probe) ? low : high) = mid;
  }
  // CRZ n gives the date of the first command after Z n - 1: the last Z
  // reduction itself answers for the CRZ after it.
  const std::string last_crz = std::to_string(low > 1 ? low - 1 : 1);
  Call("VelqFindDateDownloadCRZ 1-" + last_crz, [&] {
    return VelqFindDateDownloadCRZ(tdm.c_str(), "1", last_crz.c_str(), first, last);
  });
  printf("       %s to %s\n", first, last);
  Call("VelqFindDateDownloadCOO 1-10", [&] {
    return VelqFindDateDownloadCOO(tdm.c_str(), "1", "10", coo_first, coo_last);
  });
  printf("       %s to %s\n", coo_first, coo_last);
  const std::string from = Slashed(first), to = Slashed(last);
  const int year = atoi(from.substr(6, 4).c_str()), month = atoi(from.substr(3, 2).c_str());

  Call("VelqGeraSqliteDBTotal", [&] {
    return VelqGeraSqliteDBTotal(tdm.c_str(), mf.c_str(), out("total.sqlite").c_str());
  });
  Call("VelqGeraSqliteDBPorCOO 1-30", [&] {
    return VelqGeraSqliteDBPorCOO(tdm.c_str(), mf.c_str(), out("coo.sqlite").c_str(), 1, 30);
  });
  Call("VelqGeraSqliteDBPorData " + from + "-" + from, [&] {
    return VelqGeraSqliteDBPorData(tdm.c_str(), mf.c_str(), out("day.sqlite").c_str(),
                                   from.c_str(), from.c_str());
  });

  Call("VelqGeraTxtTotal", [&] {
    return VelqGeraTxtTotal(tdm.c_str(), out("copy_total.txt").c_str(), k);
  });
  Call("VelqGeraTxtPorCOO 1-20", [&] {
    return VelqGeraTxtPorCOO(tdm.c_str(), out("copy_coo.txt").c_str(), 1, 20, k);
  });
  Call("VelqGeraTxtPorCRZ 1-1", [&] {
    return VelqGeraTxtPorCRZ(mfd.c_str(), out("copy_crz.txt").c_str(), 1, 1, k);
  });
  Call("VelqGeraTxtPorData " + to + "-" + to, [&] {
    return VelqGeraTxtPorData(tdm.c_str(), out("copy_day.txt").c_str(), to.c_str(), to.c_str(),
                              k);
  });

  Call("VelqGeraTxtMFPorCRZ analytic", [&] {
    return VelqGeraTxtMFPorCRZ(mf.c_str(), out("mf_crz_analytic.txt").c_str(), 1, 999, 1);
  });
  Call("VelqGeraTxtMFPorCRZ simplified", [&] {
    return VelqGeraTxtMFPorCRZ(mf.c_str(), out("mf_crz_simplified.txt").c_str(), 1, 999, 0);
  });
  Call("VelqGeraTxtMFPorData analytic " + from + "-" + to, [&] {
    return VelqGeraTxtMFPorData(mf.c_str(), out("mf_day_analytic.txt").c_str(), from.c_str(),
                                to.c_str(), 1);
  });

  typedef int (*TipoE)(const char*, const char*, const char*, const char*, const char*,
                       const char*, const char*);
  const struct {
    const char* name;
    TipoE call;
    const char* file;
  } kTipoE[] = {
      {"VelqGeraRegistrosTipoE", VelqGeraRegistrosTipoE, "tipoe.txt"},
      {"VelqGeraRegistrosTipoE_V2", VelqGeraRegistrosTipoE_V2, "tipoe_v2.txt"},
      {"VelqGeraRegistrosTipoE_CAT52", VelqGeraRegistrosTipoE_CAT52, "tipoe_cat52.txt"},
      {"VelqGeraRegistrosTipoE_CAT52_V2", VelqGeraRegistrosTipoE_CAT52_V2,
       "tipoe_cat52_v2.txt"},
  };
  for (const auto& e : kTipoE) {
    Call(std::string(e.name) + " TDM " + from + "-" + to, [&] {
      return e.call(tdm.c_str(), mf.c_str(), out(e.file).c_str(), from.c_str(), to.c_str(),
                    "TDM", k);
    });
  }
  Call("VelqGeraRegistrosTipoE MF " + from + "-" + to, [&] {
    return VelqGeraRegistrosTipoE(mfd.c_str(), mf.c_str(), out("tipoe_mf.txt").c_str(),
                                  from.c_str(), to.c_str(), "MF", k);
  });

  Call("VelqGeraSpedFiscalECF " + from + "-" + to, [&] {
    return VelqGeraSpedFiscalECF(tdm.c_str(), out("sped_ecf.txt").c_str(), from.c_str(),
                                 to.c_str(), "A", "5102", "", "0,65", "3,00", k);
  });
  Call("VelqGeraSpedFiscalCompleto " + from + "-" + to, [&] {
    return VelqGeraSpedFiscalCompleto(tdm.c_str(), out("sped_completo.txt").c_str(),
                                      from.c_str(), to.c_str(), "A", "5102", "", "0,65",
                                      "3,00", "MERCADO EXEMPLO LTDA", "3550308", k);
  });
  std::string sintegra = out("sintegra.txt");
  Call("VelqGeraSintegra " + std::to_string(month) + "/" + std::to_string(year), [&] {
    std::vector<std::string> args = {tdm,         sintegra,    "MERCADO EXEMPLO LTDA",
                                     "RUA DO COMERCIO", "SALA 1", "CENTRO",
                                     "01001000",  "SAO PAULO", "1133334444",
                                     "1133334445", "JOAO GERENTE"};
    std::vector<std::vector<char>> text;
    for (const std::string& a : args) {
      text.emplace_back(a.begin(), a.end());
      text.back().push_back('\0');
    }
    return VelqGeraSintegra(text[0].data(), text[1].data(), year, month, text[2].data(),
                            text[3].data(), 100, text[4].data(), text[5].data(),
                            text[6].data(), text[7].data(), text[8].data(), text[9].data(),
                            text[10].data(), 0x3F);
  });

  typedef int (*CfePorCoo)(const char*, const char*, int, int, const char*);
  typedef int (*CfePorData)(const char*, const char*, const char*, const char*, const char*);
  CfePorCoo cfe_coo = Optional<CfePorCoo>("VelqGeraXmlCfePorCOO");
  CfePorData cfe_data = Optional<CfePorData>("VelqGeraXmlCfePorData");
  if (cfe_coo != nullptr && cfe_data != nullptr) {
    const std::string by_coo = out("cfe_coo"), by_day = out("cfe_day");
    mkdir(by_coo.c_str(), 0755);
    mkdir(by_day.c_str(), 0755);
    Call("VelqGeraXmlCfePorCOO 1-20", [&] { return cfe_coo(tdm.c_str(), by_coo.c_str(), 1, 20, k); });
    Call("VelqGeraXmlCfePorData " + from + "-" + to, [&] {
      return cfe_data(tdm.c_str(), by_day.c_str(), from.c_str(), to.c_str(), k);
    });
    std::set<std::string> documents;
    ListFiles(by_day, "", &documents);
    if (!documents.empty()) {
      const std::string first_document = by_day + "/" + *documents.begin();
      Call("VelqValidaCFe " + *documents.begin(),
           [&] { return VelqValidaCFe(first_document.c_str(), k); });
    }
  } else {
    printf("--   VelqGeraXmlCfePorCOO, VelqGeraXmlCfePorData: not exported by this build\n");
  }

  Call("VelqGeraInfoArquivoMfdTdm", [&] {
    return VelqGeraInfoArquivoMfdTdm(tdm.c_str(), out("info.txt").c_str());
  });
  Call("VelqGeraDiagnosticoFitaDetalhe copy_total.txt", [&] {
    return VelqGeraDiagnosticoFitaDetalhe(out("copy_total.txt").c_str(),
                                          out("diagnosis.txt").c_str());
  });
  Call("VelqLeituraPDF417", [&] { return VelqLeituraPDF417("", mfd.c_str()); });

  printf("%d calls, %d failed; reports in %s\n", g_calls, g_failures, g_out.c_str());
  return g_failures == 0 ? 0 : 1;
}
