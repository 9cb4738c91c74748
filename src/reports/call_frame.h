// The frame every exported function runs in: the process-wide call lock,
// the three log lines of the call and the refusal of missing arguments.
//
//   std::lock_guard<std::recursive_mutex> lock(velqara::ExportedCallLock());
//   velqara::LogExportedCall(velqara::kEntryValidate, LogText(file), ...);
//   if (velqara::RefuseMissing(file, "strMfdTdmFileName")) return 9;
//
// The lock is recursive so that a wrapper (the type-E variants) may hold it
// around the entry point it calls. Log lines are Windows-1252 bytes.
#ifndef VELQARA_REPORTS_CALL_FRAME_H_
#define VELQARA_REPORTS_CALL_FRAME_H_

#include <initializer_list>
#include <mutex>

namespace velqara {

// The exported functions that write the call lines, in the order of their
// table in call_frame.cc.
enum ExportedEntry {
  kEntryGeraRegistrosTipoE,
  kEntryGeraSpedFiscalECF,
  kEntryGeraSpedFiscalCompleto,
  kEntryGeraSintegra,
  kEntryGeraTxtTotal,
  kEntryGeraTxtPorCOO,
  kEntryGeraTxtPorCRZ,
  kEntryGeraTxtPorData,
  kEntryGeraSqliteDBTotal,
  kEntryGeraSqliteDBPorCOO,
  kEntryGeraSqliteDBPorData,
  kEntryGeraTxtMFPorCRZ,
  kEntryGeraTxtMFPorData,
  kEntryGeraXmlCfePorCOO,
  kEntryGeraXmlCfePorData,
  kEntryLeituraAssinaturaDoc,
  kEntryValidate,
  kEntryValidaCFe,
  kEntryFindDateDownloadCOO,
  kEntryFindDateDownloadCRZ,
  kEntryGeraInfoArquivoMfdTdm,
  kEntryGeraDiagnosticoFitaDetalhe,
  kEntryCount
};

// Held by every exported call for its whole length.
std::recursive_mutex& ExportedCallLock();

// Writes the separator, the call line and the parameter line of the entry
// (an ExportedEntry, passed as int for the variable arguments);
// the arguments fill the parameter line's printf format (texts through
// LogText). A parameter line longer than its buffer (500 or 2048 bytes with
// the terminator) is cut.
void LogExportedCall(int entry, ...);

// A text argument for a "%s" of the parameter line: "(null)" for null.
const char* LogText(const char* text);

// A text argument is missing when it is null or empty.
inline bool IsMissingText(const char* text) {
  return text == nullptr || text[0] == '\0';
}
// Logs "Parâmetro Inválido: <name>".
void LogInvalidParameter(const char* name);
// IsMissingText, logging the refusal.
bool RefuseMissing(const char* text, const char* name);
// Whether the output path names the same existing file as one of the inputs
// (another spelling of the path, a hard link or a symbolic link included),
// logging the refusal under the output argument's name. An input is never
// written over.
bool RefuseReportOverInput(const char* output, const char* name,
                           std::initializer_list<const char*> inputs);

// The lines the library's load and unload hooks write.
void LogLibraryAttach();
void LogLibraryDetach();

}  // namespace velqara

#endif  // VELQARA_REPORTS_CALL_FRAME_H_
