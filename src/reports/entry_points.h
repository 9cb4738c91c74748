// The exported functions' C++ side: each runs the call frame
// (reports/call_frame.h), checks its arguments and runs its pipeline on
// g_Velqara, returning the exported function's code. The C functions of
// include/velqara.h are one-line wrappers over these.
//
// Codes: 0 success, 3 bad date, range or code form, 9 invalid parameter,
// 10 signature not valid, 11 code not decodable (and the pipelines' codes).
// An output path (report file or CF-e folder) that names one of the call's
// inputs, under any spelling or link, is an invalid parameter: an input is
// never written.
//
// The entries whose report comes from a writer or a replay service take it
// as their last argument (reports/report_writers.h); their C function passes
// the library's own.
#ifndef VELQARA_REPORTS_ENTRY_POINTS_H_
#define VELQARA_REPORTS_ENTRY_POINTS_H_

#include "reports/report_writers.h"

namespace velqara {
namespace api {

// Copies the library version with its terminator (8 bytes); 9 for null.
int GetVersao(char* ver);
// Does nothing and answers 0.
int LeituraPDF417(const char* strPorta, const char* strMfdFileName);
// 0 when the file's footer signature is valid for the key text, 10 when not,
// 9 for a missing argument.
int Validate(const char* strMfdTdmFileName, const char* strKeyName);

// Decodes a document's signature code (44 Base64 characters ending in '=',
// or 80 digits) with the host's 256-bit key into the five output texts
// (buffers of 15, 10, 16, 21 and 15 bytes): 0; 3 for a code of the wrong
// form or a null modulus or exponent; 11 when it cannot be decoded; 9 for a
// null output buffer.
int LeituraAssinaturaDoc(const char* strCodificada, const char* strModulo,
                         const char* strExpoente, char* strCnpj, char* strCOO,
                         char* strDataInicial, char* strNrFab,
                         char* strValorDoc);
// The information report on a journal or TDM file: 0, 4, 6 or 9.
int GeraInfoArquivoMfdTdm(const char* strMfdTdmFileName,
                          const char* strReportFileName);
// The sequence diagnosis of a text second copy: the COO part, then, when it
// succeeded, the CCF part; the first non-zero code of the two (0, 4), or 9.
int GeraDiagnosticoFitaDetalhe(const char* strFDFileName,
                               const char* strReportFileName);

// 0 when the CF-e XML document's signature is valid for the key text, 10
// when not, 9 for a missing argument.
int ValidaCFe(const char* strXmlFileName, const char* strKeyName);

// --- Tax files ----------------------------------------------------------------
// Type-E records of a date range from the input kind strCmd ("MFD", "RZ",
// "TDM", "MF" or "FLK"), in the layout of g_Velqara's mode flags; the
// _V2/_CAT52 forms set those flags for the call. Signed with the EAD line
// when the input's signature is valid for printerKey, else closed by the
// notice line. 0, 3, 5, 7, 9 or the replay's or writer's code.
int GeraRegistrosTipoE(const char* strMfdTdmFileName, const char* strMfFileName,
                       const char* strReportFileName,
                       const char* strDataInicial, const char* strDataFinal,
                       const char* strCmd, const char* printerKey,
                       TipoEWriter& writer);
int GeraRegistrosTipoE_V2(const char* strMfdTdmFileName,
                          const char* strMfFileName,
                          const char* strReportFileName,
                          const char* strDataInicial, const char* strDataFinal,
                          const char* strCmd, const char* printerKey,
                          TipoEWriter& writer);
int GeraRegistrosTipoE_CAT52(const char* strMfdTdmFileName,
                             const char* strMfFileName,
                             const char* strReportFileName,
                             const char* strDataInicial,
                             const char* strDataFinal, const char* strCmd,
                             const char* printerKey, TipoEWriter& writer);
int GeraRegistrosTipoE_CAT52_V2(const char* strMfdTdmFileName,
                                const char* strMfFileName,
                                const char* strReportFileName,
                                const char* strDataInicial,
                                const char* strDataFinal, const char* strCmd,
                                const char* printerKey, TipoEWriter& writer);
// SPED Fiscal file of a journal (or TDM) and date range: the printer's
// block C registers, or the complete file. Closed like the type-E records
// (the notice line followed by CR LF).
int GeraSpedFiscalECF(const char* strMfdTdmFileName,
                      const char* strReportFileName, const char* initialDate,
                      const char* finalDate, const char* strPerfil,
                      const char* strCfop, const char* strCobs,
                      const char* strPis, const char* strCofins,
                      const char* printerKey, SpedWriter& writer);
int GeraSpedFiscalCompleto(const char* strMfdTdmFileName,
                           const char* strReportFileName,
                           const char* initialDate, const char* finalDate,
                           const char* strPerfil, const char* strCfop,
                           const char* strCobs, const char* strPis,
                           const char* strCofins, const char* strEmpresa,
                           const char* strCodIBGE, const char* printerKey,
                           SpedWriter& writer);
// Sintegra file of one month; 3 for a month outside 1-12 or a year whose
// month the calendar cannot hold, 9 for a null text. Never signed.
int GeraSintegra(const char* strMfdTdmFileName, const char* strReportFileName,
                 int year, int month, const char* strNomeContribuinte,
                 const char* strLogradouro, int numero,
                 const char* strComplemento, const char* strBairro,
                 const char* strCEP, const char* strMunicipio,
                 const char* strTelefone, const char* strFax,
                 const char* strNomeContato, unsigned char relatorios,
                 SintegraWriter& writer);

// --- Text second copies, database files, fiscal-memory readings ------------------
// The text second copy of the whole journal, a COO or CRZ range (0 to
// 999999, final above 0) or a date range, signed as the type-E records.
int GeraTxtTotal(const char* strMfdTdmFileName, const char* strReportFileName,
                 const char* printerKey, TextReports& text);
int GeraTxtPorCOO(const char* strMfdTdmFileName, const char* strReportFileName,
                  int initialCOO, int finalCOO, const char* printerKey,
                  TextReports& text);
int GeraTxtPorCRZ(const char* strMfdTdmFileName, const char* strReportFileName,
                  int initialCRZ, int finalCRZ, const char* printerKey,
                  TextReports& text);
int GeraTxtPorData(const char* strMfdTdmFileName, const char* strReportFileName,
                   const char* initialDate, const char* finalDate,
                   const char* printerKey, TextReports& text);
// The report database written to the file strReportFileName (replacing
// it): the whole journal, a COO range, or a date range. Either input may be
// left out. The replay's code (0, 1, 5, 6), 3 or 9.
int GeraSqliteDBTotal(const char* strMfdTdmFileName, const char* strMfFileName,
                      const char* strReportFileName);
int GeraSqliteDBPorCOO(const char* strMfdTdmFileName,
                       const char* strMfFileName,
                       const char* strReportFileName, int initialCOO,
                       int finalCOO);
int GeraSqliteDBPorData(const char* strMfdTdmFileName,
                        const char* strMfFileName,
                        const char* strReportFileName, const char* dataIni,
                        const char* dataFin);
// The fiscal-memory reading by CRZ or date range; relType 1 analytic, 0
// simplified.
int GeraTxtMFPorCRZ(const char* strMfFileName, const char* strReportFileName,
                    int initialCRZ, int finalCRZ, int relType,
                    TextReports& text);
int GeraTxtMFPorData(const char* strMfFileName, const char* strReportFileName,
                     const char* initialDate, const char* finalDate,
                     int relType, TextReports& text);

// --- CF-e export and date lookups ---------------------------------------------------
// CF-e XML documents of a COO or date range into strFolder; printerKey is
// not used.
int GeraXmlCfePorCOO(const char* strMfdTdmFileName, const char* strFolder,
                     int initialCOO, int finalCOO, const char* printerKey,
                     CfeXmlExporter& exporter);
int GeraXmlCfePorData(const char* strMfdTdmFileName, const char* strFolder,
                      const char* initialDate, const char* finalDate,
                      const char* printerKey, CfeXmlExporter& exporter);
// Movement dates ("ddmmyyyy" or empty; buffers of at least 9 bytes) of the
// first and last counter of a range given as decimal texts; 0, 1, 6, or 9
// for a missing argument or a null buffer.
int FindDateDownloadCOO(const char* strMfdTdmFileName, const char* initialCOO,
                        const char* finalCOO, char* initialDate,
                        char* finalDate, TextReports& text);
int FindDateDownloadCRZ(const char* strMfdTdmFileName, const char* initialCRZ,
                        const char* finalCRZ, char* initialDate,
                        char* finalDate, TextReports& text);

}  // namespace api
}  // namespace velqara

#endif  // VELQARA_REPORTS_ENTRY_POINTS_H_
