/*
 * Serialises an exported call, logs it and turns away missing texts. An entry point takes the
 * mutex first, then logs itself under its entry number, which picks a row of a constant table with
 * the separator's width, the buffer's size, the call text and a printf format. Its arguments are
 * tested only after that, so a refused call still has its three lines in the log, followed by the
 * refusal. Apart from the mutex, nothing here is kept between calls.
 */
#include "reports/call_frame.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "foundation/log.h"
#include "foundation/version.h"

namespace velqara {

namespace {

struct EntryLines {
  int separator;     // number of '='
  int buffer;        // bytes of the parameter line's buffer
  const char* call;  // the call line
  // Decides the number, order and types of the arguments the caller must pass, whatever the call
  // line lists.
  const char* parameters;  // printf format of the parameter line
};

// "Parâmetros:(" in Windows-1252.
#define PARAMS "Par\xE2metros:("

// Indexed by ExportedEntry, so the rows must keep the enum's order: kEntryGeraSintegra is 3 and
// finds the fourth row, with a separator of 103. The bound kEntryCount makes the compiler reject a
// surplus row, but a missing one would leave the last row with zeros and null texts.
const EntryLines kEntries[kEntryCount] = {
    {129, 2048,
     "-->> VelqGeraRegistrosTipoE(char * strMfdTdmFileName, char * "
     "strMfFileName, char * strReportFileName, char * strDataInicial, char * "
     "strDataFinal, char * strCmd, char *printerKey)",
     PARAMS "'%s', '%s','%s', '%s', '%s', '%s', '%s')"},
    {129, 2048,
     "-->> VelqGeraSpedFiscalECF(const char *strMfdTdmFileName, const char "
     "*strReportFileName, const char *initialDate, const char *finalDate, "
     "const char *strPerfil, const char *strCfop, const char *strCobs, const "
     "char *strPis, const char *strCofins, const char *printerKey)",
     PARAMS "'%s', '%s','%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s')"},
    {103, 2048,
     "-->> VelqGeraSpedFiscalCompleto(const char *memFileName, const char "
     "*reportFileName, const char *initialDate, const char *finalDate, const "
     "char *perfil, const char *Cfop, const char *Cobs, const char *Pis, const "
     "char *Cofins, const char *empresa, const char *CodIBGE, const char "
     "*printerKey)",
     PARAMS
     "'%s', '%s','%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s')"},
    {103, 2048,
     "-->> VelqGeraSintegra(const char *strMfdTdmFileName, const char "
     "*strReportFileName, int year, int month, const char "
     "*strNomeContribuinte, const char *strLogradouro, int numero, const char "
     "*strComplemento, const char *strBairro, const char *strCEP, const char "
     "*strMunicipio, const char *strTelefone, const char *strFax, const char "
     "*strNomeContato, unsigned char relatorios)",
     PARAMS
     "'%s', '%s', %d, %d, '%s', '%s', %d, '%s', '%s', '%s', '%s', '%s', "
     "'%s', '%s', '%X')"},
    {129, 2048,
     "-->> VelqGeraTxtTotal(char * strMfdTdmFileName, char * "
     "strReportFileName, const char *printerKey)",
     PARAMS "'%s', '%s', '%s')"},
    {129, 2048,
     "-->> VelqGeraTxtPorCOO(char * strMfdTdmFileName, char * "
     "strReportFileName, int initialCOO, int finalCOO, const char "
     "*printerKey)",
     PARAMS "'%s', '%s', %d, %d, '%s')"},
    {129, 2048,
     "-->> VelqGeraTxtPorCRZ(char * strMfdTdmFileName, char * "
     "strReportFileName, int initialCRZ, int finalCRZ, const char "
     "*printerKey)",
     PARAMS "'%s', '%s', %d, %d, '%s')"},
    {129, 2048,
     "-->> VelqGeraTxtPorData(char * strMfdTdmFileName, char * "
     "strReportFileName, char *initialDate, char *finalDate, const char "
     "*printerKey)",
     PARAMS "'%s', '%s', '%s', '%s', '%s')"},
    {129, 2048,
     "-->> VelqGeraSqliteDBTotal(const char *strMfdTdmFileName, const char "
     "*strMfFileName, const char *strReportFileName)",
     PARAMS "'%s', '%s', '%s')"},
    {129, 2048,
     "-->> VelqGeraSqliteDBPorCOO(const char *strMfdTdmFileName, const char "
     "*strMfFileName, const char *strReportFileName, int initialCOO, int "
     "finalCOO)",
     PARAMS "'%s', '%s', '%s', '%d', '%d')"},
    {129, 2048,
     "-->> VelqGeraSqliteDBPorData(const char *strMfdTdmFileName, const char "
     "*strMfFileName, const char *strReportFileName, const char *dataIni, "
     "const char *dataFin)",
     PARAMS "'%s', '%s', '%s', '%s', '%s')"},
    {129, 2048,
     "-->> VelqGeraTxtMFPorCRZ(char * strMfFileName, char * "
     "strReportFileName, int initialCRZ, int finalCRZ, int relType)",
     PARAMS "'%s', '%s', %d, %d, %d)"},
    {129, 2048,
     "-->> VelqGeraTxtMFPorData(char * strMfFileName, char * "
     "strReportFileName, char *initialDate, char *finalDate)",
     PARAMS "'%s', '%s', '%s', '%s')"},
    {129, 2048,
     "-->> VelqGeraXmlCfePorCOO(const char *strMfdTdmFileName, const char "
     "*strFolder, int initialCOO, int finalCOO, const char *printerKey)",
     PARAMS "'%s', '%s', '%d', '%d')"},
    {129, 2048,
     "-->> VelqGeraXmlCfePorData(const char *strMfdTdmFileName, const char "
     "*strFolder, int initialDate, int finalDate, const char *printerKey)",
     PARAMS "'%s', '%s', '%s', '%s')"},
    {103, 2048,
     "-->> VelqLeituraAssinaturaDoc(const char *strCodificada, const char "
     "*strModulo, const char *strExpoente, char *strCnpj, char *strCOO, char "
     "*strDataInicial, char *strNrFab, char *strValorDoc )",
     PARAMS "'%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s')"},
    {103, 2048,
     "-->> VelqValidate(const char *strMfdTdmFileName, const char "
     "*strKeyName)",
     PARAMS "'%s', '%s')"},
    {103, 2048,
     "-->> VelqValidaCFe(const char *strXmlFileName, const char *strKeyName)",
     PARAMS "'%s', '%s')"},
    {129, 500,
     "-->> VelqFindDateDownloadCOO(const char *strFDFileName, const char "
     "*initialCOO, const char *finalCOO, const char *initialDate, const char "
     "*finalDate)",
     PARAMS "'%s', '%s', '%s', '%s', '%s')"},
    {129, 500,
     "-->> VelqFindDateDownloadCRZ(const char *strFDFileName, const char "
     "*initialCRZ, const char *finalCRZ, const char *initialDate, const char "
     "*finalDate)",
     PARAMS "'%s', '%s', '%s', '%s', '%s')"},
    {129, 500,
     "-->> VelqGeraInfoArquivoMFD(const char *strMfdTdmFileName, const char "
     "*strReportFileName)",
     PARAMS "'%s', '%s')"},
    {129, 500,
     "-->> VelqGeraDiagnosticoFitaDetalhe(const char *strFDFileName, const "
     "char *strReportFileName)",
     PARAMS "'%s', '%s')"},
};

#undef PARAMS

}  // namespace

// The first call creates the mutex; C++ lets one thread run that initialisation while others wait
// for it.
std::recursive_mutex& ExportedCallLock() {
  // Never destroyed: a host may call in from its own static destructors.
  static std::recursive_mutex* lock = new std::recursive_mutex();
  return *lock;
}

// Takes the three lines from one table row and fills the last from the variable arguments:
// kEntryValidate with the texts a.mfd and k ends in ('a.mfd', 'k').
void LogExportedCall(int entry, ...) {
  // An unknown number logs nothing. This must come before the table is indexed, and since va_start
  // has not run, no va_end is owed.
  if (entry < 0 || entry >= kEntryCount) return;
  const EntryLines& lines = kEntries[entry];
  Velqara_GravaLog(std::string(static_cast<size_t>(lines.separator), '=').c_str());
  Velqara_GravaLog(lines.call);
  // Allocated at the row's full size because vsnprintf writes straight into the string's storage;
  // with 2048 it stores at most 2047 characters and a terminator.
  std::string parameters(static_cast<size_t>(lines.buffer), '\0');
  va_list args;
  va_start(args, entry);
  // The format is picked at run time, so the compiler cannot check the arguments against it; an
  // unsigned char meant for %X arrives promoted to int.
  vsnprintf(&parameters[0], parameters.size(), lines.parameters, args);
  va_end(args);
  Velqara_GravaLog(parameters.c_str());
}

// Returns the given pointer itself, not a copy, so the text must outlive its use. Null is replaced
// because %s with a null pointer is undefined; an empty text passes through and shows as ''.
const char* LogText(const char* text) {
  return text != nullptr ? text : "(null)";
}

void LogInvalidParameter(const char* name) {
  // A \x escape takes in all the hex digits that follow it; here m and l come next, which are not
  // hex digits, so each escape stays one byte.
  std::string line = "Par\xE2metro Inv\xE1lido: ";
  line += LogText(name);
  Velqara_GravaLog(line.c_str());
}

// True means refused: the caller must stop and return its own error code, 9 in the CF-e entry
// points. Only then is a line logged.
bool RefuseMissing(const char* text, const char* name) {
  if (!IsMissingText(text)) return false;
  LogInvalidParameter(name);
  return true;
}

// The line is joined first so that a single log call takes it whole.
void LogLibraryAttach() {
  std::string line = "<===> LIB ATTACH Ver:";
  line += kLibraryVersion;
  line += "<===>";
  Velqara_GravaLog(line.c_str());
}

void LogLibraryDetach() { Velqara_GravaLog("<===> DETACH <===>"); }

}  // namespace velqara
