/*
 * velqara: reports from the files downloaded from a fiscal printer (ECF):
 * the electronic journal (MFD), the fiscal memory (MF) and the TDM
 * container.
 *
 * Every function takes NUL-terminated texts, runs to completion on the
 * caller's thread and returns an integer code:
 *    0 success                          6 input file processing error
 *    1 journal open or search failed    7 EAD signing failed
 *    3 invalid date, range or code      9 invalid parameter
 *    4 output file cannot be created   10 signature not valid
 *    5 database error                  11 code cannot be decoded
 * Calls are serialised inside the library (one at a time per process).
 * Reports that need temporary files make them in a private directory of
 * their own under $TMPDIR (or /tmp) and remove it before they return.
 *
 * Printer keys are texts: the modulus as 256 hexadecimal digits, '|', and
 * the exponent in hexadecimal. Dates are "dd/mm/yyyy" texts. Texts written
 * by the library are Windows-1252.
 *
 * Link with -lvelqara (pkg-config --libs velqara).
 */
#ifndef VELQARA_H_
#define VELQARA_H_

/* The library's version: "major.minor.patch.tweak", and the same as one
 * number, major * 1000000 + minor * 10000 + patch * 100 + tweak. */
#define VELQARA_VERSION "2.2.1.7"
#define VELQARA_VERSION_NUMBER 2020107

/* The result codes of the table above, by name. */
#define VELQ_OK 0
#define VELQ_ERR_JOURNAL 1
#define VELQ_ERR_RANGE 3
#define VELQ_ERR_OUTPUT 4
#define VELQ_ERR_DATABASE 5
#define VELQ_ERR_INPUT 6
#define VELQ_ERR_EAD 7
#define VELQ_ERR_PARAMETER 9
#define VELQ_ERR_SIGNATURE 10
#define VELQ_ERR_DECODE 11

#if defined(__GNUC__)
#define VELQARA_EXPORT __attribute__((visibility("default")))
#else
#define VELQARA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Ato COTEPE/ICMS 17/04 type-E records of a date range: layout version 1,
 * version 2, the CAT52 variant, and the CAT52 variant in version 2. */
VELQARA_EXPORT int VelqGeraRegistrosTipoE(
    const char* strMfdTdmFileName, const char* strMfFileName,
    const char* strReportFileName, const char* strDataInicial,
    const char* strDataFinal, const char* strCmd, const char* printerKey);
VELQARA_EXPORT int VelqGeraRegistrosTipoE_V2(
    const char* strMfdTdmFileName, const char* strMfFileName,
    const char* strReportFileName, const char* strDataInicial,
    const char* strDataFinal, const char* strCmd, const char* printerKey);
VELQARA_EXPORT int VelqGeraRegistrosTipoE_CAT52(
    const char* strMfdTdmFileName, const char* strMfFileName,
    const char* strReportFileName, const char* strDataInicial,
    const char* strDataFinal, const char* strCmd, const char* printerKey);
VELQARA_EXPORT int VelqGeraRegistrosTipoE_CAT52_V2(
    const char* strMfdTdmFileName, const char* strMfFileName,
    const char* strReportFileName, const char* strDataInicial,
    const char* strDataFinal, const char* strCmd, const char* printerKey);

/* SPED Fiscal: the printer's block C registers, or the complete file. */
VELQARA_EXPORT int VelqGeraSpedFiscalECF(
    const char* strMfdTdmFileName, const char* strReportFileName,
    const char* initialDate, const char* finalDate, const char* strPerfil,
    const char* strCfop, const char* strCobs, const char* strPis,
    const char* strCofins, const char* printerKey);
VELQARA_EXPORT int VelqGeraSpedFiscalCompleto(
    const char* strMfdTdmFileName, const char* strReportFileName,
    const char* initialDate, const char* finalDate, const char* strPerfil,
    const char* strCfop, const char* strCobs, const char* strPis,
    const char* strCofins, const char* strEmpresa, const char* strCodIBGE,
    const char* printerKey);

/* Sintegra file of one month. */
VELQARA_EXPORT int VelqGeraSintegra(
    char* strMfdTdmFileName, char* strReportFileName, int year, int month,
    char* strNomeContribuinte, char* strLogradouro, int numero,
    char* strComplemento, char* strBairro, char* strCEP, char* strMunicipio,
    char* strTelefone, char* strFax, char* strNomeContato,
    unsigned char relatorios);

/* Text second copies of the journal. */
VELQARA_EXPORT int VelqGeraTxtTotal(const char* strMfdTdmFileName,
                                    const char* strReportFileName,
                                    const char* printerKey);
VELQARA_EXPORT int VelqGeraTxtPorCOO(const char* strMfdTdmFileName,
                                     const char* strReportFileName,
                                     int initialCOO, int finalCOO,
                                     const char* printerKey);
VELQARA_EXPORT int VelqGeraTxtPorCRZ(const char* strMfdTdmFileName,
                                     const char* strReportFileName,
                                     int initialCRZ, int finalCRZ,
                                     const char* printerKey);
VELQARA_EXPORT int VelqGeraTxtPorData(const char* strMfdTdmFileName,
                                      const char* strReportFileName,
                                      const char* initialDate,
                                      const char* finalDate,
                                      const char* printerKey);

/* Report database files (SQLite). VelqGeraSqliteDBPorData is declared
 * below, for C++ callers only. */
VELQARA_EXPORT int VelqGeraSqliteDBTotal(const char* strMfdTdmFileName,
                                         const char* strMfFileName,
                                         const char* strReportFileName);
VELQARA_EXPORT int VelqGeraSqliteDBPorCOO(const char* strMfdTdmFileName,
                                          const char* strMfFileName,
                                          const char* strReportFileName,
                                          int initialCOO, int finalCOO);

/* Fiscal-memory readings; relType 1 analytic, 0 simplified. */
VELQARA_EXPORT int VelqGeraTxtMFPorCRZ(const char* strMfFileName,
                                       const char* strReportFileName,
                                       int initialCRZ, int finalCRZ,
                                       int relType);
VELQARA_EXPORT int VelqGeraTxtMFPorData(const char* strMfFileName,
                                        const char* strReportFileName,
                                        const char* initialDate,
                                        const char* finalDate, int relType);

/* CF-e XML documents, one file per signed document, into strFolder. */
VELQARA_EXPORT int VelqGeraXmlCfePorCOO(const char* strMfdTdmFileName,
                                        const char* strFolder, int initialCOO,
                                        int finalCOO, const char* printerKey);
VELQARA_EXPORT int VelqGeraXmlCfePorData(const char* strMfdTdmFileName,
                                         const char* strFolder,
                                         const char* initialDate,
                                         const char* finalDate,
                                         const char* printerKey);

/* Decodes a document's printed signature code (80 digits or 44 Base64
 * characters) with the host's 256-bit key; the outputs need 15, 10, 16, 21
 * and 15 bytes. */
VELQARA_EXPORT int VelqLeituraAssinaturaDoc(
    const char* strCodificada, const char* strModulo, const char* strExpoente,
    char* strCnpj, char* strCOO, char* strDataInicial, char* strNrFab,
    char* strValorDoc);

/* Signature checks of an MF, MFD or TDM file and of a CF-e XML file. */
VELQARA_EXPORT int VelqValidate(const char* strMfdTdmFileName,
                                const char* strKeyName);
VELQARA_EXPORT int VelqValidaCFe(const char* strXmlFileName,
                                 const char* strKeyName);

/* Movement dates ("ddmmyyyy"; buffers of at least 9 bytes) of the first and
 * last COO or CRZ of a range given as decimal texts. */
VELQARA_EXPORT int VelqFindDateDownloadCOO(const char* strMfdTdmFileName,
                                           const char* initialCOO,
                                           const char* finalCOO,
                                           char* initialDate, char* finalDate);
VELQARA_EXPORT int VelqFindDateDownloadCRZ(const char* strMfdTdmFileName,
                                           const char* initialCRZ,
                                           const char* finalCRZ,
                                           char* initialDate, char* finalDate);

/* Information report on a journal or TDM file; sequence diagnosis of a text
 * second copy. */
VELQARA_EXPORT int VelqGeraInfoArquivoMfdTdm(const char* strMfdTdmFileName,
                                             const char* strReportFileName);
VELQARA_EXPORT int VelqGeraDiagnosticoFitaDetalhe(
    const char* strFDFileName, const char* strReportFileName);

/* Copies the library version ("2.2.1.7", 8 bytes with the terminator). */
VELQARA_EXPORT int VelqGetVersao(char* ver);
/* Does nothing; returns 0. */
VELQARA_EXPORT int VelqLeituraPDF417(const char* strPorta,
                                     const char* strMfdFileName);

#ifdef __cplusplus
}  /* extern "C" */

/* Report database file of a date range. Exported with C++ linkage:
 * _Z23VelqGeraSqliteDBPorDataPKcS0_S0_S0_S0_. */
VELQARA_EXPORT int VelqGeraSqliteDBPorData(const char* strMfdTdmFileName,
                                           const char* strMfFileName,
                                           const char* strReportFileName,
                                           const char* dataIni,
                                           const char* dataFin);
#endif

#endif /* VELQARA_H_ */
