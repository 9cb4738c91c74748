// The exported C functions: each forwards to its entry point in
// reports/entry_points.h. A function is defined here (and so exported)
// only once its pipeline works.
//
// Every export that writes runs in one output guard (WithOutput,
// WithFolder): when it answers other than 0, whatever it made at its output
// is removed, so a failed call leaves no file it created. For a report path
// that is the file there when the call made it or wrote over it; a file
// that was there before and that the call left as it was stays (the former
// report of a call that failed before its rename), and so does a device or
// anything that is not a regular file, and any file that is one of the
// call's inputs; for the CF-e folder exports, the documents that appeared
// in the folder during the call. A report renamed into place is never
// removed: once the call has moved it over its name (replay/temp_dir.h:
// FilesPlaced) the former file is gone, and a failure after that (its
// folder's flush) leaves the whole new one. The CF-e documents stay
// likewise when a folder's flush failed after their rename
// (FilesPlacedUnflushed). The reports are written under a temporary name
// and moved into place whole
// (WriteStaged), and the writers themselves already remove a file they
// could not write whole (foundation/output_file.h); the guard covers every
// other failure path: a missing or unreadable input after the report was
// begun, a replay or writer that stops part way, an EAD line that cannot be
// made.
#include "velqara.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "reports/call_frame.h"
#include "reports/cfe_xml_export.h"
#include "reports/cotepe_manager.h"
#include "reports/entry_point_steps.h"
#include "reports/entry_points.h"
#include "reports/sintegra_manager.h"
#include "reports/sped_manager.h"
#include "replay/temp_dir.h"

namespace {

// The library's load and unload hooks.
__attribute__((constructor)) void velqara_init() {
  velqara::LogLibraryAttach();
}

__attribute__((destructor)) void velqara_finalize() {
  velqara::LogLibraryDetach();
}

// What stands at a path: whether anything does, and the identity and
// times of a regular file.
struct PathState {
  bool exists = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {0, 0};
  struct timespec changed = {0, 0};

  static PathState Of(const char* path) {
    PathState state;
    struct stat st;
    if (path == nullptr || path[0] == '\0' || stat(path, &st) != 0) return state;
    state.exists = true;
    state.regular = S_ISREG(st.st_mode);
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.modified = st.st_mtim;
    state.changed = st.st_ctim;
    return state;
  }
  bool SameFile(const PathState& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
  bool Untouched(const PathState& before) const {
    return SameFile(before) && size == before.size &&
           modified.tv_sec == before.modified.tv_sec &&
           modified.tv_nsec == before.modified.tv_nsec &&
           changed.tv_sec == before.changed.tv_sec &&
           changed.tv_nsec == before.changed.tv_nsec;
  }
};

// Removes the regular file at `path` (through a symbolic link, its target)
// unless it is one of `inputs`.
void RemoveOutputFile(const char* path, const std::vector<PathState>& inputs) {
  const PathState now = PathState::Of(path);
  if (!now.regular) return;
  for (const PathState& input : inputs) {
    if (now.SameFile(input)) return;
  }
  char resolved[PATH_MAX];
  unlink(realpath(path, resolved) != nullptr ? resolved : path);
}

std::vector<PathState> StatesOf(std::initializer_list<const char*> paths) {
  std::vector<PathState> states;
  for (const char* path : paths) states.push_back(PathState::Of(path));
  return states;
}

// Runs an export that writes the report file `output` from `inputs`; on
// failure removes the file the call made or wrote over, unless the call
// moved its report into place. A former file the call left as it was
// stays.
template <class Call>
int WithOutput(const char* output, std::initializer_list<const char*> inputs, Call call) {
  std::lock_guard<std::recursive_mutex> lock(velqara::ExportedCallLock());
  const std::vector<PathState> input_states = StatesOf(inputs);
  const PathState before = PathState::Of(output);
  const uint64_t placed = velqara::FilesPlaced();
  const int code = call();
  if (code != VELQ_OK && velqara::FilesPlaced() == placed) {
    const PathState after = PathState::Of(output);
    if (after.regular && !after.Untouched(before)) {
      RemoveOutputFile(output, input_states);
    }
  }
  return code;
}

// The names in a folder (none when it cannot be read).
std::set<std::string> FolderNames(const char* folder) {
  std::set<std::string> names;
  if (folder == nullptr || folder[0] == '\0') return names;
  if (DIR* dir = opendir(folder)) {
    while (const dirent* entry = readdir(dir)) names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

// Runs an export that writes documents into `folder` from `inputs`; on
// failure removes every regular file that appeared in the folder during
// the call, unless a folder's flush failed after documents were moved into
// place.
template <class Call>
int WithFolder(const char* folder, std::initializer_list<const char*> inputs, Call call) {
  std::lock_guard<std::recursive_mutex> lock(velqara::ExportedCallLock());
  const std::vector<PathState> input_states = StatesOf(inputs);
  const std::set<std::string> before = FolderNames(folder);
  const uint64_t unflushed = velqara::FilesPlacedUnflushed();
  const int code = call();
  if (code != VELQ_OK && velqara::FilesPlacedUnflushed() == unflushed) {
    for (const std::string& name : FolderNames(folder)) {
      if (before.count(name) != 0) continue;
      const std::string path = std::string(folder) + "/" + name;
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        RemoveOutputFile(path.c_str(), input_states);
      }
    }
  }
  return code;
}

// A type-E entry point run with the type-E record writer.
typedef int (*TipoEEntry)(const char*, const char*, const char*, const char*,
                          const char*, const char*, const char*,
                          velqara::TipoEWriter&);
int WithCotepeWriter(TipoEEntry entry, const char* mfd, const char* mf,
                     const char* report, const char* ini, const char* fin,
                     const char* cmd, const char* key) {
  return WithOutput(report, {mfd, mf}, [&] {
    velqara::CotepeWriter writer;
    return entry(mfd, mf, report, ini, fin, cmd, key, writer);
  });
}

}  // namespace

extern "C" {

int VelqGetVersao(char* ver) { return velqara::api::GetVersao(ver); }

int VelqLeituraPDF417(const char* strPorta, const char* strMfdFileName) {
  return velqara::api::LeituraPDF417(strPorta, strMfdFileName);
}

int VelqValidate(const char* strMfdTdmFileName, const char* strKeyName) {
  return velqara::api::Validate(strMfdTdmFileName, strKeyName);
}

int VelqLeituraAssinaturaDoc(const char* strCodificada, const char* strModulo,
                             const char* strExpoente, char* strCnpj,
                             char* strCOO, char* strDataInicial,
                             char* strNrFab, char* strValorDoc) {
  return velqara::api::LeituraAssinaturaDoc(strCodificada, strModulo,
                                            strExpoente, strCnpj, strCOO,
                                            strDataInicial, strNrFab,
                                            strValorDoc);
}

int VelqGeraInfoArquivoMfdTdm(const char* strMfdTdmFileName,
                              const char* strReportFileName) {
  return WithOutput(strReportFileName, {strMfdTdmFileName}, [&] {
    return velqara::api::GeraInfoArquivoMfdTdm(strMfdTdmFileName,
                                               strReportFileName);
  });
}

int VelqGeraDiagnosticoFitaDetalhe(const char* strFDFileName,
                                   const char* strReportFileName) {
  return WithOutput(strReportFileName, {strFDFileName}, [&] {
    return velqara::api::GeraDiagnosticoFitaDetalhe(strFDFileName,
                                                    strReportFileName);
  });
}

int VelqGeraTxtTotal(const char* strMfdTdmFileName,
                     const char* strReportFileName, const char* printerKey) {
  return WithOutput(strReportFileName, {strMfdTdmFileName}, [&] {
    return velqara::api::GeraTxtTotal(strMfdTdmFileName, strReportFileName,
                                      printerKey, velqara::LibraryTextReports());
  });
}

int VelqGeraTxtPorCOO(const char* strMfdTdmFileName,
                      const char* strReportFileName, int initialCOO,
                      int finalCOO, const char* printerKey) {
  return WithOutput(strReportFileName, {strMfdTdmFileName}, [&] {
    return velqara::api::GeraTxtPorCOO(strMfdTdmFileName, strReportFileName,
                                       initialCOO, finalCOO, printerKey,
                                       velqara::LibraryTextReports());
  });
}

int VelqGeraTxtPorCRZ(const char* strMfdTdmFileName,
                      const char* strReportFileName, int initialCRZ,
                      int finalCRZ, const char* printerKey) {
  return WithOutput(strReportFileName, {strMfdTdmFileName}, [&] {
    return velqara::api::GeraTxtPorCRZ(strMfdTdmFileName, strReportFileName,
                                       initialCRZ, finalCRZ, printerKey,
                                       velqara::LibraryTextReports());
  });
}

int VelqGeraTxtPorData(const char* strMfdTdmFileName,
                       const char* strReportFileName, const char* initialDate,
                       const char* finalDate, const char* printerKey) {
  return WithOutput(strReportFileName, {strMfdTdmFileName}, [&] {
    return velqara::api::GeraTxtPorData(strMfdTdmFileName, strReportFileName,
                                        initialDate, finalDate, printerKey,
                                        velqara::LibraryTextReports());
  });
}

int VelqGeraTxtMFPorCRZ(const char* strMfFileName,
                        const char* strReportFileName, int initialCRZ,
                        int finalCRZ, int relType) {
  return WithOutput(strReportFileName, {strMfFileName}, [&] {
    return velqara::api::GeraTxtMFPorCRZ(strMfFileName, strReportFileName,
                                         initialCRZ, finalCRZ, relType,
                                         velqara::LibraryTextReports());
  });
}

int VelqGeraTxtMFPorData(const char* strMfFileName,
                         const char* strReportFileName,
                         const char* initialDate, const char* finalDate,
                         int relType) {
  return WithOutput(strReportFileName, {strMfFileName}, [&] {
    return velqara::api::GeraTxtMFPorData(strMfFileName, strReportFileName,
                                          initialDate, finalDate, relType,
                                          velqara::LibraryTextReports());
  });
}

int VelqFindDateDownloadCOO(const char* strMfdTdmFileName,
                            const char* initialCOO, const char* finalCOO,
                            char* initialDate, char* finalDate) {
  return velqara::api::FindDateDownloadCOO(strMfdTdmFileName, initialCOO,
                                           finalCOO, initialDate, finalDate,
                                           velqara::LibraryTextReports());
}

int VelqFindDateDownloadCRZ(const char* strMfdTdmFileName,
                            const char* initialCRZ, const char* finalCRZ,
                            char* initialDate, char* finalDate) {
  return velqara::api::FindDateDownloadCRZ(strMfdTdmFileName, initialCRZ,
                                           finalCRZ, initialDate, finalDate,
                                           velqara::LibraryTextReports());
}

int VelqGeraXmlCfePorCOO(const char* strMfdTdmFileName, const char* strFolder,
                         int initialCOO, int finalCOO, const char* printerKey) {
  return WithFolder(strFolder, {strMfdTdmFileName}, [&] {
    return velqara::api::GeraXmlCfePorCOO(strMfdTdmFileName, strFolder,
                                          initialCOO, finalCOO, printerKey,
                                          velqara::LibraryCfeXmlExporter());
  });
}

int VelqGeraXmlCfePorData(const char* strMfdTdmFileName, const char* strFolder,
                          const char* initialDate, const char* finalDate,
                          const char* printerKey) {
  return WithFolder(strFolder, {strMfdTdmFileName}, [&] {
    return velqara::api::GeraXmlCfePorData(strMfdTdmFileName, strFolder,
                                           initialDate, finalDate, printerKey,
                                           velqara::LibraryCfeXmlExporter());
  });
}

int VelqValidaCFe(const char* strXmlFileName, const char* strKeyName) {
  return velqara::api::ValidaCFe(strXmlFileName, strKeyName);
}

int VelqGeraSqliteDBTotal(const char* strMfdTdmFileName,
                          const char* strMfFileName,
                          const char* strReportFileName) {
  return WithOutput(strReportFileName, {strMfdTdmFileName, strMfFileName}, [&] {
    return velqara::api::GeraSqliteDBTotal(strMfdTdmFileName, strMfFileName,
                                           strReportFileName);
  });
}

int VelqGeraSqliteDBPorCOO(const char* strMfdTdmFileName,
                           const char* strMfFileName,
                           const char* strReportFileName, int initialCOO,
                           int finalCOO) {
  return WithOutput(strReportFileName, {strMfdTdmFileName, strMfFileName}, [&] {
    return velqara::api::GeraSqliteDBPorCOO(strMfdTdmFileName, strMfFileName,
                                            strReportFileName, initialCOO,
                                            finalCOO);
  });
}

int VelqGeraSpedFiscalECF(const char* strMfdTdmFileName,
                          const char* strReportFileName,
                          const char* initialDate, const char* finalDate,
                          const char* strPerfil, const char* strCfop,
                          const char* strCobs, const char* strPis,
                          const char* strCofins, const char* printerKey) {
  return WithOutput(strReportFileName, {strMfdTdmFileName}, [&] {
    velqara::SpedFileWriter writer;
    return velqara::api::GeraSpedFiscalECF(
        strMfdTdmFileName, strReportFileName, initialDate, finalDate, strPerfil,
        strCfop, strCobs, strPis, strCofins, printerKey, writer);
  });
}

int VelqGeraSpedFiscalCompleto(
    const char* strMfdTdmFileName, const char* strReportFileName,
    const char* initialDate, const char* finalDate, const char* strPerfil,
    const char* strCfop, const char* strCobs, const char* strPis,
    const char* strCofins, const char* strEmpresa, const char* strCodIBGE,
    const char* printerKey) {
  return WithOutput(strReportFileName, {strMfdTdmFileName}, [&] {
    velqara::SpedFileWriter writer;
    return velqara::api::GeraSpedFiscalCompleto(
        strMfdTdmFileName, strReportFileName, initialDate, finalDate, strPerfil,
        strCfop, strCobs, strPis, strCofins, strEmpresa, strCodIBGE, printerKey,
        writer);
  });
}

int VelqGeraRegistrosTipoE(const char* strMfdTdmFileName,
                           const char* strMfFileName,
                           const char* strReportFileName,
                           const char* strDataInicial,
                           const char* strDataFinal, const char* strCmd,
                           const char* printerKey) {
  return WithCotepeWriter(velqara::api::GeraRegistrosTipoE, strMfdTdmFileName,
                          strMfFileName, strReportFileName, strDataInicial,
                          strDataFinal, strCmd, printerKey);
}

int VelqGeraRegistrosTipoE_V2(const char* strMfdTdmFileName,
                              const char* strMfFileName,
                              const char* strReportFileName,
                              const char* strDataInicial,
                              const char* strDataFinal, const char* strCmd,
                              const char* printerKey) {
  return WithCotepeWriter(velqara::api::GeraRegistrosTipoE_V2,
                          strMfdTdmFileName, strMfFileName, strReportFileName,
                          strDataInicial, strDataFinal, strCmd, printerKey);
}

int VelqGeraRegistrosTipoE_CAT52(const char* strMfdTdmFileName,
                                 const char* strMfFileName,
                                 const char* strReportFileName,
                                 const char* strDataInicial,
                                 const char* strDataFinal, const char* strCmd,
                                 const char* printerKey) {
  return WithCotepeWriter(velqara::api::GeraRegistrosTipoE_CAT52,
                          strMfdTdmFileName, strMfFileName, strReportFileName,
                          strDataInicial, strDataFinal, strCmd, printerKey);
}

int VelqGeraRegistrosTipoE_CAT52_V2(const char* strMfdTdmFileName,
                                    const char* strMfFileName,
                                    const char* strReportFileName,
                                    const char* strDataInicial,
                                    const char* strDataFinal,
                                    const char* strCmd,
                                    const char* printerKey) {
  return WithCotepeWriter(velqara::api::GeraRegistrosTipoE_CAT52_V2,
                          strMfdTdmFileName, strMfFileName, strReportFileName,
                          strDataInicial, strDataFinal, strCmd, printerKey);
}

int VelqGeraSintegra(char* strMfdTdmFileName, char* strReportFileName,
                     int year, int month, char* strNomeContribuinte,
                     char* strLogradouro, int numero, char* strComplemento,
                     char* strBairro, char* strCEP, char* strMunicipio,
                     char* strTelefone, char* strFax, char* strNomeContato,
                     unsigned char relatorios) {
  return WithOutput(strReportFileName, {strMfdTdmFileName}, [&] {
    velqara::SintegraFileWriter writer;
    return velqara::api::GeraSintegra(
        strMfdTdmFileName, strReportFileName, year, month, strNomeContribuinte,
        strLogradouro, numero, strComplemento, strBairro, strCEP, strMunicipio,
        strTelefone, strFax, strNomeContato, relatorios, writer);
  });
}

}  // extern "C"

// Exported with C++ linkage, under its decorated name.
int VelqGeraSqliteDBPorData(const char* strMfdTdmFileName,
                            const char* strMfFileName,
                            const char* strReportFileName, const char* dataIni,
                            const char* dataFin) {
  return WithOutput(strReportFileName, {strMfdTdmFileName, strMfFileName}, [&] {
    return velqara::api::GeraSqliteDBPorData(strMfdTdmFileName, strMfFileName,
                                             strReportFileName, dataIni, dataFin);
  });
}
