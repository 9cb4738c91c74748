// The frame every exported function runs in: the process-wide call lock,
// the three log lines of the call and the refusal of missing arguments.
//
//   std::lock_guard<std::recursive_mutex> lock(velqara::ExportedCallLock());
//   velqara::LogExportedCall(velqara::kEntryValidate, LogText(file), ...);
//   if (velqara::RefuseMissing(file, "strMfdTdmFileName")) return 9;
//
// The lock is recursive so that a wrapper (the type-E variants) may hold it
// around the entry point it calls. Log lines are Windows-1252 bytes.
//
// The lock guards every process-wide object an exported call reads or
// writes, none of which has a lock of its own for the library's road:
//   - the orchestrator g_Velqara (replay/cvelqara.h) and g_ModeloImpressora
//     (replay/input_file.cc);
//   - the fiscal data model and controller: g_FiscalDataModel, its copies
//     g_FiscalDataModelCopy and g_FDModelDLLCopy, g_FDControllerDLLCopy, the
//     fiscal-memory manager m_MFManager, g_FDModelCurrentVersion and the
//     fiscal-memory reading totals BCM and BCP (fiscaldata/);
//   - the open report database g_OpenDatabase (replay/report_database.cc),
//     the replay's command builder g_TestBuilder (replay/replay_loop.cc) and
//     the report orchestrators of library_text_reports.cc and
//     cfe_xml_export.cc;
//   - the mode record (modes/mode_record.h), the command managers
//     cmdPafManager and cmdFiscoManager (commands/command_manager.h), the
//     data-capture values of platform/services/firmware_services.h, nvramConfig,
//     nvram_Verify_Versao_SB, the macro queue m_MacroQueue, the ESC action
//     g_action, the bitmap store, the upload buffer and uploader, the
//     waiting-RTD counter;
//   - the platform's services: the signature service's state
//     (platform/services/signature.cc), the footer's identity source, the mounted
//     fiscal-memory volume and image (platform/devices/mffs.cc).
// The log (foundation/log.h, its own lock) and the clock (atomic) are
// safe from any thread without it.
#ifndef VELQARA_REPORTS_CALL_FRAME_H_
#define VELQARA_REPORTS_CALL_FRAME_H_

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

// The lines the library's load and unload hooks write.
void LogLibraryAttach();
void LogLibraryDetach();

}  // namespace velqara

#endif  // VELQARA_REPORTS_CALL_FRAME_H_
