/*
 * Tests the exported functions at two levels: through the C++ entry points with the log captured,
 * and through the built shared library, inspected with nm and loaded with dlopen. At the first
 * level a LogCapture is set up before the calls, and the lines it collects are compared in order:
 * separator, call line, parameter line, then the refusal if there is one. Two tests also read or
 * write g_Velqara, which is shared by the whole process, and they expect or leave its default
 * values so that test order does not matter.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "replay/cvelqara.h"
#include "reports/call_frame.h"
#include "reports/entry_points.h"
#include "reports/report_fixtures.h"

namespace {

using velqara_test::LogCapture;

// Which of the two widths applies depends on the entry. Both are named objects at namespace scope
// because the case tables below hold or copy them.
const std::string kSeparator129(129, '=');
const std::string kSeparator103(103, '=');

// LeituraPDF417 is covered here too: it answers 0 for null and for real arguments alike, and like
// GetVersao it writes no log line.
TEST(ExportedInterfaceTest, VersionIsCopiedWithItsTerminatorAndNullIsRefused) {
  LogCapture log;
  char ver[8];
  // The fill is non-zero so that the comparison of 8 bytes, 7 characters and the terminator,
  // passes only if the call writes the terminator itself.
  memset(ver, 'x', sizeof(ver));
  EXPECT_EQ(0, velqara::api::GetVersao(ver));
  EXPECT_EQ(0, memcmp(ver, "2.2.1.7", 8));
  EXPECT_EQ(9, velqara::api::GetVersao(nullptr));
  EXPECT_EQ(0, velqara::api::LeituraPDF417(nullptr, nullptr));
  EXPECT_EQ(0, velqara::api::LeituraPDF417("COM1", "file.mfd"));
  EXPECT_TRUE(log.Lines().empty());
}

// Each logging entry: separator, call line, parameter line.
TEST(ExportedInterfaceTest, CallFrameWritesSeparatorCallLineAndParameterLine) {
  struct Case {
    velqara::ExportedEntry entry;
    // A reference, so a case must name a string that outlives the table, not a temporary.
    const std::string& separator;
    const char* call_start;
    std::string parameters;
  };
  // The texts are Latin-1 bytes. A hex escape takes in as many hex digits as follow it, so it may
  // stand directly before a letter such as m but would have to be split before a to f.
  const Case cases[] = {
      {velqara::kEntryValidate, kSeparator103, "-->> VelqValidate(const char",
       "Par\xE2metros:('a.mfd', 'k')"},
      {velqara::kEntryGeraSintegra, kSeparator103,
       "-->> VelqGeraSintegra(const char *strMfdTdmFileName",
       "Par\xE2metros:('m', 'r', 2024, 3, 'n', 'l', 7, 'c', 'b', 'p', 'u', "
       "'t', 'f', 'o', 'FF')"},
      {velqara::kEntryGeraTxtPorCOO, kSeparator129,
       "-->> VelqGeraTxtPorCOO(char * strMfdTdmFileName",
       "Par\xE2metros:('m', 'r', 5, 9, '(null)')"},
      {velqara::kEntryGeraInfoArquivoMfdTdm, kSeparator129,
       "-->> VelqGeraInfoArquivoMFD(const char *strMfdTdmFileName, const char "
       "*strReportFileName)",
       "Par\xE2metros:('m', 'r')"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // The argument list differs by entry in number and type, so the calls cannot share one line.
    // The last Sintegra argument goes in as 0xFF and is expected as 'FF', in hexadecimal, while
    // 2024, 3 and 7 are expected in decimal.
    switch (c.entry) {
      case velqara::kEntryGeraSintegra:
        velqara::LogExportedCall(c.entry, "m", "r", 2024, 3, "n", "l", 7, "c",
                                 "b", "p", "u", "t", "f", "o", 0xFF);
        break;
      case velqara::kEntryGeraTxtPorCOO:
        // LogText turns a null pointer into the text (null), which then appears inside the quotes
        // like an ordinary argument.
        velqara::LogExportedCall(c.entry, "m", "r", 5, 9,
                                 velqara::LogText(nullptr));
        break;
      case velqara::kEntryValidate:
        velqara::LogExportedCall(c.entry, "a.mfd", "k");
        break;
      default:
        velqara::LogExportedCall(c.entry, "m", "r");
    }
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(3u, lines.size()) << c.call_start;
    EXPECT_EQ(c.separator, lines[0]);
    // Position 0 makes this a prefix check, so a case may give just the start of a long call line.
    EXPECT_EQ(0u, lines[1].find(c.call_start)) << lines[1];
    EXPECT_EQ(c.parameters, lines[2]);
  }
}

// Every exported function that logs, called through its entry point.
TEST(ExportedInterfaceTest, EachLoggingExportWritesItsFrame) {
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    std::vector<std::string> lines;
  };
  // Zero-filled because the output buffers are logged as texts too: the five '' at the end of the
  // parameter line come from this one array, passed five times.
  char out[32] = {};
  // The calls are chosen to be refused early, so the frame is followed by one known line. The name
  // in the log need not be the exported one: GeraInfoArquivoMfdTdm logs itself as
  // VelqGeraInfoArquivoMFD.
  const Case cases[] = {
      {"VelqValidate", [] { return velqara::api::Validate("f.mfd", nullptr); }, 9,
       {kSeparator103,
        "-->> VelqValidate(const char *strMfdTdmFileName, const char "
        "*strKeyName)",
        "Par\xE2metros:('f.mfd', '(null)')",
        "Par\xE2metro Inv\xE1lido: strKeyName"}},
      {"VelqLeituraAssinaturaDoc",
       [&out] {
         return velqara::api::LeituraAssinaturaDoc("123", "m", "e", out, out,
                                                   out, out, out);
       },
       3,
       {kSeparator103,
        "-->> VelqLeituraAssinaturaDoc(const char *strCodificada, const char "
        "*strModulo, const char *strExpoente, char *strCnpj, char *strCOO, "
        "char *strDataInicial, char *strNrFab, char *strValorDoc )",
        "Par\xE2metros:('123', 'm', 'e', '', '', '', '', '')",
        "VelqLeituraAssinaturaDoc - Tamanho da String Codificada errado!"}},
      {"VelqGeraInfoArquivoMfdTdm",
       [] { return velqara::api::GeraInfoArquivoMfdTdm("", "r.txt"); }, 9,
       {kSeparator129,
        "-->> VelqGeraInfoArquivoMFD(const char *strMfdTdmFileName, const char "
        "*strReportFileName)",
        "Par\xE2metros:('', 'r.txt')",
        "Par\xE2metro Inv\xE1lido: strMfdTdmFileName"}},
      {"VelqGeraDiagnosticoFitaDetalhe",
       [] { return velqara::api::GeraDiagnosticoFitaDetalhe("fd.txt", ""); }, 9,
       {kSeparator129,
        "-->> VelqGeraDiagnosticoFitaDetalhe(const char *strFDFileName, const "
        "char *strReportFileName)",
        "Par\xE2metros:('fd.txt', '')",
        "Par\xE2metro Inv\xE1lido: strReportFileName"}},
  };
  for (const Case& c : cases) {
    // A new capture per case keeps the lines of the previous call out of the comparison.
    LogCapture log;
    EXPECT_EQ(c.result, c.call()) << c.name;
    EXPECT_EQ(c.lines, log.Lines()) << c.name;
  }
}

TEST(ExportedInterfaceTest, LongParameterLinesAreCutToTheirBuffer) {
  // Longer than both limits below. The limit belongs to the entry: 2047 characters for Validate
  // and 499 for GeraDiagnosticoFitaDetalhe, one less than 2048 and 500, which leaves room for a
  // terminator.
  const std::string name(3000, 'n');
  {
    LogCapture log;
    velqara::LogExportedCall(velqara::kEntryValidate, name.c_str(), "k");
    ASSERT_EQ(3u, log.Lines().size());
    EXPECT_EQ(2047u, log.Lines()[2].size());
  }
  {
    LogCapture log;
    velqara::LogExportedCall(velqara::kEntryGeraDiagnosticoFitaDetalhe,
                             name.c_str(), "r");
    ASSERT_EQ(3u, log.Lines().size());
    EXPECT_EQ(499u, log.Lines()[2].size());
  }
}

TEST(ExportedInterfaceTest, ValidateRefusesNullAndEmptyTextsAlike) {
  struct Case {
    const char* file;
    const char* key;
    const char* refused;
  };
  // One argument is bad in each case, so the table does not fix which name is reported when both
  // are.
  const Case cases[] = {
      {nullptr, "k", "strMfdTdmFileName"}, {"", "k", "strMfdTdmFileName"},
      {"f", nullptr, "strKeyName"},        {"f", "", "strKeyName"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(9, velqara::api::Validate(c.file, c.key));
    std::vector<std::string> lines = log.Lines();
    // Stops the test before lines[3] is read from a shorter vector.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(kSeparator103, lines[0]);
    EXPECT_EQ(std::string("Par\xE2metro Inv\xE1lido: ") + c.refused, lines[3]);
  }
}

// ScopedTipoEMode sets the two globals for the length of a scope. The lambda supplies that scope,
// and its early return with 9 plays the part of an export that refuses its arguments.
TEST(ExportedInterfaceTest, TypeEModeFlagsAreRestoredAfterARefusedCall) {
  struct Case {
    int version;
    BOOL cat52;
  };
  // The first case changes the version alone, the second the CAT52 flag alone, the third both, so
  // a flag that is not restored can be told from the other.
  const Case cases[] = {{2, 0}, {1, 1}, {2, 1}};
  for (const Case& c : cases) {
    int seen_version = 0;
    BOOL seen_cat52 = 0;
    auto refused_call = [&]() {
      velqara::ScopedTipoEMode mode(c.version, c.cat52);
      // Copied out while the mode object is alive; by the time the expectations run its scope has
      // ended.
      seen_version = g_Velqara.m_iVersaoAtoCotepe;
      seen_cat52 = g_Velqara.m_bCAT52;
      return 9;
    };
    EXPECT_EQ(9, refused_call());
    EXPECT_EQ(c.version, seen_version);
    EXPECT_EQ(c.cat52, seen_cat52);
    // 1 and 0 are the values that must be in force before the call as well, so a test that changes
    // these globals has to put them back.
    EXPECT_EQ(1, g_Velqara.m_iVersaoAtoCotepe);
    EXPECT_EQ(0, g_Velqara.m_bCAT52);
  }
}

TEST(ExportedInterfaceTest, SubtotalApportioningIsReadFromTheGlobalFlag) {
  // Ends with the flag at 0, which leaves it cleared for later tests in this process.
  g_Velqara.m_bRatearSubtotal = 1;
  EXPECT_EQ(1, GetRatearSubtotal());
  g_Velqara.m_bRatearSubtotal = 0;
  EXPECT_EQ(0, GetRatearSubtotal());
}

TEST(ExportedInterfaceTest, LoadHooksWriteTheAttachAndDetachLines) {
  // The hooks are called directly as functions; no library is loaded or unloaded here.
  LogCapture log;
  velqara::LogLibraryAttach();
  velqara::LogLibraryDetach();
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("<===> LIB ATTACH Ver:2.2.1.7<===>", lines[0]);
  EXPECT_EQ("<===> DETACH <===>", lines[1]);
}

// The shared library exports exactly the functions whose pipelines work
// (and the firmware's entry when it is built in).
TEST(SharedLibraryTest, ExportsExactlyTheWorkingFunctions) {
  // The error output of nm is dropped, so a missing tool or library shows up through the exit
  // status checked at pclose.
  std::string command = std::string("nm -D --defined-only '") +
                        VELQARA_SHARED_LIBRARY + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::set<std::string> exported;
  char line[512];
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    // The field widths in the sscanf below are one less than these sizes, leaving room for the
    // terminator. A line without three fields is skipped.
    char address[64], kind[8], name[400];
    if (sscanf(line, "%63s %7s %399s", address, kind, name) != 3) continue;
    // These letters cover code, data, read-only data, weak symbols and indirect functions, so a
    // variable that leaks out of the library fails the test just as a function does.
    if (kind[0] == 'T' || kind[0] == 'D' || kind[0] == 'B' || kind[0] == 'W' ||
        kind[0] == 'R' || kind[0] == 'V' || kind[0] == 'i')
      exported.insert(name);
  }
  ASSERT_EQ(0, pclose(pipe));
  // Present in some builds and not in others; erasing a name that is absent does nothing.
  exported.erase("UserInit");
  // Compared as a set, so both a missing and an additional export fail. One name is in its mangled
  // form: VelqGeraSqliteDBPorData, 23 characters long and taking five const char pointers, is
  // exported with C++ linkage, and changing its parameters would change this string.
  const std::set<std::string> expected = {
      "VelqGetVersao",           "VelqLeituraPDF417",
      "VelqValidate",            "VelqLeituraAssinaturaDoc",
      "VelqGeraInfoArquivoMfdTdm", "VelqGeraDiagnosticoFitaDetalhe",
      "VelqValidaCFe",           "VelqGeraSqliteDBTotal",
      "VelqGeraSqliteDBPorCOO",  "_Z23VelqGeraSqliteDBPorDataPKcS0_S0_S0_S0_",
      "VelqGeraTxtTotal",        "VelqGeraTxtPorCOO",
      "VelqGeraTxtPorCRZ",       "VelqGeraTxtPorData",
      "VelqGeraTxtMFPorCRZ",     "VelqGeraTxtMFPorData",
      "VelqFindDateDownloadCOO", "VelqFindDateDownloadCRZ",
      "VelqGeraRegistrosTipoE",  "VelqGeraRegistrosTipoE_V2",
      "VelqGeraRegistrosTipoE_CAT52", "VelqGeraRegistrosTipoE_CAT52_V2",
      "VelqGeraSintegra",
      "VelqGeraSpedFiscalECF",   "VelqGeraSpedFiscalCompleto",
      "VelqGeraXmlCfePorCOO",    "VelqGeraXmlCfePorData"};
  EXPECT_EQ(expected, exported);
}

TEST(SharedLibraryTest, LoadsAndAnswersThroughItsCFunctions) {
  // RTLD_NOW resolves functions at load time, so an unresolved one fails here and not at a later
  // call.
  void* library = dlopen(VELQARA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  // dlsym returns an untyped pointer, so nothing checks these signatures against the library; they
  // must be kept in step by hand.
  typedef int (*GetVersaoFn)(char*);
  typedef int (*ValidateFn)(const char*, const char*);
  GetVersaoFn get_versao =
      reinterpret_cast<GetVersaoFn>(dlsym(library, "VelqGetVersao"));
  ValidateFn validate =
      reinterpret_cast<ValidateFn>(dlsym(library, "VelqValidate"));
  ASSERT_NE(nullptr, get_versao);
  ASSERT_NE(nullptr, validate);
  char ver[8] = {};
  EXPECT_EQ(0, get_versao(ver));
  EXPECT_STREQ("2.2.1.7", ver);
  EXPECT_EQ(9, validate("", "k"));
  // An empty name is refused as a parameter with 9, whereas a name that passes that check but has
  // no file behind it gives 10.
  EXPECT_EQ(10, validate("/nonexistent/velqara.mfd", "k"));
  // The global state must stay hidden: a host can reach the functions but not the object behind
  // them.
  EXPECT_EQ(nullptr, dlsym(library, "g_Velqara"));
  // Not closed: the library keeps its log and call locks for the life of
  // the process, as a host that loads it does.
}

}  // namespace
