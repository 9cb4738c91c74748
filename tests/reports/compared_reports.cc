/*
 * Runs the library's report functions over one set of inputs and hands each result to
 * WriteComparedOutput under a prefixed name. A table of named callables covers the reports that
 * end up as one text file; a single loop runs them in table order, checks their codes and reads
 * the files back. The CF-e export fills a folder instead, so it runs last and its files are passed
 * on one by one. Order matters inside the table, as one report reads the file another has written.
 */
#include "reports/compared_reports.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "compared_output.h"
#include "velqara.h"

namespace velqara_test {

// The key is the first line of sample_key.txt without its newline; with no newline, find gives
// npos and the whole text is taken. Year and month repeat the sample day for the one report that
// takes a month instead of two dates.
ComparedInputs OneDaySampleInputs(const std::string& folder) {
  ComparedInputs in;
  in.tdm = folder + "/sample.tdm";
  in.mf = folder + "/sample.mf";
  const std::string key = ReadFile(folder + "/sample_key.txt");
  in.key = key.substr(0, key.find('\n'));
  in.first_day = "02/03/2026";
  in.last_day = "02/03/2026";
  in.year = 2026;
  in.month = 3;
  in.last_crz = 1;
  return in;
}

void WriteComparedReports(const ComparedInputs& in, const TempDir& dir,
                          const std::string& prefix) {
  const char* tdm = in.tdm.c_str();
  const char* mf = in.mf.c_str();
  const char* key = in.key.c_str();
  const char* first = in.first_day.c_str();
  const char* last = in.last_day.c_str();
  // Must stay the path the loop builds for the "second_copy.txt" entry, since the diagnosis entry
  // reads it.
  const std::string copy = dir.File(prefix + "second_copy.txt");
  struct Report {
    const char* name;
    std::function<int(const char* out)> write;
  };
  const std::vector<Report> reports = {
      {"tipo_e.txt",
       [&](const char* out) {
         return VelqGeraRegistrosTipoE(tdm, nullptr, out, first, last, "TDM",
                                       key);
       }},
      {"tipo_e_v2.txt",
       [&](const char* out) {
         return VelqGeraRegistrosTipoE_V2(tdm, nullptr, out, first, last,
                                          "TDM", key);
       }},
      {"tipo_e_cat52_v2.txt",
       [&](const char* out) {
         return VelqGeraRegistrosTipoE_CAT52_V2(tdm, nullptr, out, first,
                                                last, "TDM", key);
       }},
      {"tipo_e_memory.txt",
       [&](const char* out) {
         return VelqGeraRegistrosTipoE(nullptr, mf, out, first, last, "MF",
                                       key);
       }},
      {"second_copy.txt",
       [&](const char* out) { return VelqGeraTxtTotal(tdm, out, key); }},
      {"memory_reading_analytic.txt",
       [&](const char* out) {
         return VelqGeraTxtMFPorData(mf, out, first, last, 1);
       }},
      {"memory_reading_simplified.txt",
       [&](const char* out) {
         return VelqGeraTxtMFPorCRZ(mf, out, 1, in.last_crz, 0);
       }},
      {"sped.txt",
       [&](const char* out) {
         return VelqGeraSpedFiscalCompleto(tdm, out, first, last, "T", "", "",
                                           "65", "300", "LOJA", "3550308",
                                           key);
       }},
      {"sped_ecf.txt",
       [&](const char* out) {
         return VelqGeraSpedFiscalECF(tdm, out, first, last, "A", "5102",
                                      "", "1.65", "7.6", key);
       }},
      {"sintegra.txt",
       [&](const char* out) {
         // The function takes writable char pointers, so it gets local copies and arrays, not the
         // const strings or literals.
         std::string input = in.tdm, output = out;
         char name[] = "Loja", street[] = "Rua", none[] = "",
              district[] = "Centro", zip[] = "01000-000",
              city[] = "Cidade", phone[] = "1100000000", contact[] = "Ana";
         return VelqGeraSintegra(&input[0], &output[0], in.year, in.month,
                                 name, street, 10, none, district, zip, city,
                                 phone, none, contact, 0x3F);
       }},
      {"database.txt",
       [&](const char* out) {
         const std::string file = dir.File(prefix + "reports.db");
         int code = VelqGeraSqliteDBTotal(tdm, nullptr, file.c_str());
         // The database goes to its own file and only its text form to `out`, so the loop can
         // treat this entry like the others.
         WriteFile(out, DatabaseText(file));
         return code;
       }},
      {"journal_information.txt",
       [&](const char* out) { return VelqGeraInfoArquivoMfdTdm(tdm, out); }},
      // After the second copy, which it reads.
      {"second_copy_diagnosis.txt",
       [&](const char* out) {
         return VelqGeraDiagnosticoFitaDetalhe(copy.c_str(), out);
       }},
  };
  for (const Report& r : reports) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.File(prefix + r.name);
    // A non-zero code returns from this function at once, skipping the later reports and the CF-e
    // part.
    ASSERT_EQ(0, r.write(path.c_str()));
    std::string bytes = ReadFile(path);
    EXPECT_FALSE(bytes.empty());
    // The temporary folder differs between runs, so its path is masked: with a folder /tmp/ab,
    // "/tmp/ab/x.txt" becomes "DIR/x.txt".
    for (size_t at; (at = bytes.find(dir.path())) != std::string::npos;) {
      bytes.replace(at, dir.path().size(), "DIR");
    }
    EXPECT_TRUE(WriteComparedOutput(prefix + r.name, bytes));
  }

  // The CF-e documents, one file each.
  const std::string folder = dir.File(prefix + "cfe");
  // Fails if the folder exists, so a prefix can be used once per `dir`.
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  EXPECT_EQ(0, VelqGeraXmlCfePorData(tdm, folder.c_str(), first, last, key));
  DIR* documents = opendir(folder.c_str());
  ASSERT_NE(nullptr, documents);
  while (dirent* entry = readdir(documents)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EXPECT_TRUE(WriteComparedOutput(prefix + "cfe_" + name,
                                    ReadFile(folder + "/" + name)));
  }
  closedir(documents);
}

}  // namespace velqara_test
