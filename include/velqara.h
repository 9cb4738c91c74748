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
 * Each function below lists the codes it returns and when. A text argument
 * is missing when it is null or empty; a missing required text is 9.
 * Calls are serialised inside the library (one at a time per process).
 * Reports that need temporary files make them in a private directory of
 * their own under $TMPDIR (or /tmp) and remove it before they return.
 *
 * Outputs, whole or not at all. A report function writes one file,
 * strReportFileName; the CF-e exports write one file per document into an
 * existing folder. Each is written under a temporary name in its own folder and
 * renamed over its final name only when it is whole (its closing line
 * included), so that a process killed at any instant leaves under that name the
 * former file, or none, or the whole new report, never a cut one. On 0 the
 * report is whole and kept: the file is flushed to its disk before the rename
 * and its folder after it, so that a host that loses power once the call has
 * answered still has the whole report under its name (a report database too;
 * the files a call writes are given 0666 less the umask). A folder the process
 * may write and enter but not read (mode 0333, a drop box) cannot be opened for
 * its flush: it counts as flushed as far as the host allows, as on a file
 * system with no folder flush, and the call answers as if flushed. On any other
 * code the call leaves no file it created: its temporary is removed, and so
 * are the CF-e documents it added. A file it never came to (an argument
 * refused first, an input that failed before) stays as it was, and so does a
 * former file of the report's name, its bytes and its mode, whatever failed
 * before the rename (a write, a flush of the file, damaged input met part
 * way): it is replaced only when the call answers 0 or fails only at the
 * folder flush after its rename. A device (/dev/null) is written in place and
 * never removed. One failure comes after the rename: a folder whose flush the
 * disk fails (an I/O error). The call then answers its write error (the code
 * each function gives for a report that cannot be written) and leaves the new
 * report whole under its name, not known to be kept across a power loss; the
 * former file is gone. A report once renamed into place is never removed. An
 * output path that names one of the call's inputs (the same path, another
 * spelling, a hard or symbolic link) is refused with 9 before anything is
 * opened: an input is never written.
 *   Temporary names say whose they are: ".velqara-<process id>-" and six
 * characters (a database's journal adds "-journal"), files beside the
 * report or folders under $TMPDIR. The next call that makes one in the same
 * folder removes those that a process now gone left there (a call killed
 * part way); nothing else is touched.
 *
 * Inputs read whole, or the report says they were not. A report answers 0
 * only when it read whole all the input its range meets, or, for a signed
 * report, when it ends with the notice that the input holds damaged records
 * instead of its signature. A journal stretch that does not read (a damaged
 * record or fiscal-data snapshot, whose sub-file the replay leaves for the
 * next one, a journal cut short) or a fiscal-memory register that does not
 * read whole (missing below its kind's count, unreadable, cut short, or of
 * another kind) is damage when the report's range meets it: the signed
 * reports (type-E, SPED, text second copies) are then written and end with
 * the notice line saying that the input holds damaged records, never with an
 * EAD line, and answer 0 (the text copy also prints the printer's recovery
 * notice where each damaged stretch lies); the others (database, Sintegra,
 * CF-e XML, fiscal-memory readings) answer 6 and leave no file of theirs (a
 * former file of the report's name stays as it was). Damage outside the
 * range changes nothing (a stretch lies between the commands around it; one
 * whose bounds reach into the range meets it). What a power cut leaves is
 * not damage: a record or snapshot torn at the end of its sub-file, before
 * the sub-file that goes on after the cut, or an empty fiscal-memory register
 * written again under the next number.
 *   A file that is not what the argument names (a text, random bytes, an
 * empty file, a fiscal memory given as the journal, a journal given as the
 * fiscal memory) is refused by every function as a journal that cannot be
 * opened (1) or a fiscal memory that cannot be read (6), or as its own rule
 * says (a CF-e export 6 for a file of no CF-e printer, the complete SPED 9
 * for a fiscal memory, VelqValidate 10), with no file.
 *
 * Inputs. strMfdTdmFileName names a journal (MFD) or a TDM container
 * (journal and fiscal memory in one file), strMfFileName a fiscal-memory
 * image (MF), as the printer downloads them. Printer keys (printerKey,
 * strKeyName) are texts: the modulus as 256 hexadecimal digits, '|', and the
 * exponent in hexadecimal (as the printer's sample_key.txt holds them).
 * Dates are "dd/mm/yyyy" texts, exactly: ten characters naming a real day of
 * 1970 to 2099, 01/01/1970 and 31/12/2099 included; a text of any other form (a
 * two-digit year, other separators, characters after the year) is a date that
 * cannot be read, refused with the call's date code. Counters (COO, CRZ) run
 * from 0 to 999999.
 * Texts written by the library are Windows-1252.
 *
 * Signed reports. The type-E records, the SPED files and the text second
 * copies end with an EAD line (259 bytes: "EAD" and 256 hexadecimal digits,
 * the library's signature of the report) when the input's signature is
 * valid for printerKey and the report met no damaged input; otherwise with
 * a notice line of the same length saying why the report is not signed
 * (damaged input: the input holds damaged records; else a null key: the
 * key was not given; any other key: the input has no valid signature).
 * Either way the call answers 0 when the report was written; 7 when the EAD
 * line cannot be made.
 *
 * Figures too wide for their field. The type-E records and the Sintegra
 * file are made of fixed-width fields. An amount, a quantity or a count that
 * needs more digits than its field (a Sintegra 60A base of R$ 10 billion
 * and more, in 12 digits of cents, for one) is never cut: the call answers 6
 * and leaves no file of its own. The printer's counters (COO, CCF, CRZ,
 * ...) are written as the layouts give them, by their last digits (a COO of
 * 1234567 in a six-digit field is 234567). The SPED files and the CF-e
 * documents write every figure whole.
 *
 * Link with -lvelqara (pkg-config --libs velqara), or with CMake:
 *   find_package(velqara 2.2 REQUIRED)
 *   target_link_libraries(app PRIVATE velqara::velqara)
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

/* Ato COTEPE/ICMS 17/04 type-E records of a date range into
 * strReportFileName: layout version 1, version 2, the CAT52 variant, and
 * the CAT52 variant in version 2. Signed (see above).
 *   strCmd, the input kind (exact, upper case):
 *     "MFD"  the journal strMfdTdmFileName (a TDM's fiscal memory too);
 *     "RZ"   as "MFD";
 *     "TDM"  a TDM container strMfdTdmFileName, or a journal
 *            strMfdTdmFileName with the fiscal memory strMfFileName;
 *     "MF"   the fiscal memory strMfFileName alone (strMfdTdmFileName may
 *            be null); a missing strDataInicial covers 01/01/2000 to
 *            31/12/2099;
 *     "FLK"  strMfdTdmFileName of any kind, found from its first bytes.
 *   strDataInicial, strDataFinal: "dd/mm/yyyy", initial <= final.
 * Returns 0; 9 strCmd not one of the above, a file its kind needs or
 * strReportFileName missing, "FLK" on a file that cannot be opened, the
 * output naming an input; 3 a date missing or unreadable, or reversed;
 * 1 or 6 the journal cannot be opened, positioned or split, or the fiscal
 * memory read, or a figure too wide for its field (see above); 4 the report
 * cannot be created or written whole; 5 the report database or one of its
 * queries failed; 7 the EAD line failed. */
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

/* SPED Fiscal (EFD ICMS/IPI) of a journal or TDM and a date range into
 * strReportFileName, lines ending in CR LF: the printer's block C registers
 * (C400, C405 and their children), or the complete file (blocks 0, C, D, E,
 * G, H, K, 1 and 9). Signed (see above; the notice line ends in CR LF).
 *   strPerfil   the profile: "A" (receipts and items, C460/C470), "B"
 *               (totalizers' items, C425), "T" both, "C" neither; required.
 *   strCfop     the CFOP of C470 and C490, up to 4 digits; "" is "5929".
 *   strCobs     the observation code of C490, up to 6 characters; may be "".
 *   strPis, strCofins  the PIS and COFINS rates in hundredths of a percent
 *               as decimal text with a point ("65" is 0.65 %, "1.65" is
 *               0.0165 %; a comma ends the number); "0" or "" writes every
 *               value as 0.
 *   strEmpresa  the company name of 0000 and 0005, up to 100 characters.
 *   strCodIBGE  the municipality's 7-digit IBGE code; "" is "0000000".
 * A bar '|' in a text is written as '!'; blanks around a text are dropped;
 * a longer text is cut to its size.
 * Returns 0; 9 strPerfil, the input or the report path missing, the output
 * naming an input, or (complete file) a fiscal-memory image given as the
 * journal; 3 a date missing, unreadable or reversed; 1, 5 or 6 from the
 * replay of the journal; 4 the report cannot be created or written whole;
 * 5 the database failed; 7 a block failed or the EAD line failed. */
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

/* Sintegra file (Convenio ICMS 57/95 records, 126 characters and LF a line)
 * of one calendar month of a journal or TDM into strReportFileName. Never
 * signed.
 *   year, month  the month (1 to 12).
 *   strNomeContribuinte (35 characters kept), strLogradouro (34), numero,
 *   strComplemento (22), strBairro (15), strCEP (9, '-' dropped),
 *   strMunicipio (30), strTelefone and strFax (18, '.', '-', ',', '/', ' ',
 *   '(' and ')' dropped), strNomeContato (28): the taxpayer's records 10 and
 *   11; longer texts are cut; none may be null ("" for none).
 *   relatorios   the records to write, OR-ed: 0x01 60M, 0x02 60A, 0x04 60D,
 *   0x08 60I (each of these three brings 60M), 0x10 60R, 0x20 75; records
 *   10, 11 and 90 are always written. 0x3F writes them all.
 * The texts are not changed by the call (char* only for the signature).
 * Returns 0; 3 a month outside 1 to 12 or a year the calendar cannot hold;
 * 9 a null text or the output naming an input; 1 or 6 from the replay (6
 * also for damaged input in the month, above); 6 a figure too wide for its
 * field (see above); 5 the database failed; 7 the report cannot be created
 * or written whole, or a query of a record failed. */
VELQARA_EXPORT int VelqGeraSintegra(
    char* strMfdTdmFileName, char* strReportFileName, int year, int month,
    char* strNomeContribuinte, char* strLogradouro, int numero,
    char* strComplemento, char* strBairro, char* strCEP, char* strMunicipio,
    char* strTelefone, char* strFax, char* strNomeContato,
    unsigned char relatorios);

/* Text second copies of the journal into strReportFileName: the documents
 * the printer printed, as text, for the whole journal, a COO range, a CRZ
 * range or a date range of a journal or TDM. Signed (see above).
 *   initialCOO/finalCOO, initialCRZ/finalCRZ: 0 <= initial <= final,
 *   0 < final <= 999999. initialDate/finalDate: "dd/mm/yyyy".
 * Returns 0; 9 the input or the report path missing, a counter range
 * outside that rule, the output naming an input; 3 a date unreadable (9
 * for a reversed date range); 1 the journal cannot be opened or
 * positioned; 6 a TDM that cannot be split; 4 the report cannot be created
 * or written whole; 7 the EAD line failed. */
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

/* The report database (SQLite) of the whole journal, a COO range or (below,
 * for C++ callers only) a date range, written to strReportFileName, which
 * it replaces. It is built beside its path and moved into place whole.
 * Either input may be left out (null or ""): the journal or TDM
 * strMfdTdmFileName, the fiscal memory strMfFileName. No signature is
 * checked. initialCOO <= finalCOO (no other bound).
 * Returns 0; 9 strReportFileName missing, finalCOO < initialCOO, the output
 * naming an input; 3 a date unreadable (9 reversed); 5 the database cannot
 * be created or written; 1 or 6 from the replay (6 also for damaged input
 * in the range, above). */
VELQARA_EXPORT int VelqGeraSqliteDBTotal(const char* strMfdTdmFileName,
                                         const char* strMfFileName,
                                         const char* strReportFileName);
VELQARA_EXPORT int VelqGeraSqliteDBPorCOO(const char* strMfdTdmFileName,
                                          const char* strMfFileName,
                                          const char* strReportFileName,
                                          int initialCOO, int finalCOO);

/* Fiscal-memory readings of a CRZ range or a date range of the fiscal
 * memory strMfFileName into strReportFileName, as the printer prints them.
 *   relType  1 analytic, 0 simplified; any other value is 9.
 *   initialCRZ/finalCRZ: as the text copies' counters; dates "dd/mm/yyyy".
 * Not signed. Returns 0; 9 a file missing, the CRZ range outside its rule,
 * relType not 0 or 1, the output naming an input; 3 a date unreadable (9
 * reversed); 4 the report cannot be created or written whole; 6 the fiscal
 * memory cannot be read, a register the reading lists does not read whole
 * (above), or the reading fails. */
VELQARA_EXPORT int VelqGeraTxtMFPorCRZ(const char* strMfFileName,
                                       const char* strReportFileName,
                                       int initialCRZ, int finalCRZ,
                                       int relType);
VELQARA_EXPORT int VelqGeraTxtMFPorData(const char* strMfFileName,
                                        const char* strReportFileName,
                                        const char* initialDate,
                                        const char* finalDate, int relType);

/* CF-e XML documents of a journal or TDM, one file per signed document of
 * the COO or date range, into the existing folder strFolder; a file is
 * named after the document's 44-digit search key (the cancellation's with
 * its own prefix) and replaces one of the same name. printerKey is not
 * used (may be null). COO range as the text copies'; dates "dd/mm/yyyy".
 * Returns 0 (also when the range holds no document); 9 a missing argument,
 * the COO range outside its rule, a folder naming an input; 3 a date
 * unreadable (9 reversed); 1 the journal cannot be opened or positioned;
 * 4 a document cannot be created or written whole; 6 a TDM that cannot be
 * split, a journal of a printer that keeps no CF-e signatures, damaged
 * input in the range (above), or a document that cannot be named (no
 * search key). On a failure every document the call added to strFolder is
 * removed (a folder the process cannot list keeps them: their names cannot
 * be read back), except after a failed flush of the folder: 4, and every
 * document already renamed into place stays, whole, under its name. */
VELQARA_EXPORT int VelqGeraXmlCfePorCOO(const char* strMfdTdmFileName,
                                        const char* strFolder, int initialCOO,
                                        int finalCOO, const char* printerKey);
VELQARA_EXPORT int VelqGeraXmlCfePorData(const char* strMfdTdmFileName,
                                         const char* strFolder,
                                         const char* initialDate,
                                         const char* finalDate,
                                         const char* printerKey);

/* Decodes a document's printed signature code (80 digits, or 44 Base64
 * characters ending in '=') with the host's 256-bit key given as the
 * hexadecimal texts strModulo and strExpoente, into five texts: strCnpj
 * (15 bytes), strCOO (10), strDataInicial (16), strNrFab (21) and
 * strValorDoc (15), each with its terminator. Writes no file.
 * Returns 0; 3 a code of the wrong length or last character, a null
 * modulus or exponent; 11 the code cannot be converted or decoded, or the
 * decoded document holds no fields; 9 a null output buffer. */
VELQARA_EXPORT int VelqLeituraAssinaturaDoc(
    const char* strCodificada, const char* strModulo, const char* strExpoente,
    char* strCnpj, char* strCOO, char* strDataInicial, char* strNrFab,
    char* strValorDoc);

/* Signature checks: VelqValidate of an MF, MFD or TDM file's footer,
 * VelqValidaCFe of a CF-e XML document, each with the printer's key text.
 * Read only (VelqValidaCFe's copy without the signature is a private
 * temporary file, removed). Returns 0 valid; 10 not valid (also for a file
 * that is not there, has no signature, or a key text of the wrong form);
 * 9 a missing argument. */
VELQARA_EXPORT int VelqValidate(const char* strMfdTdmFileName,
                                const char* strKeyName);
VELQARA_EXPORT int VelqValidaCFe(const char* strXmlFileName,
                                 const char* strKeyName);

/* Movement dates of a COO or CRZ range given as decimal texts ("1",
 * "999999"), in a journal or TDM: written into initialDate and finalDate as
 * "ddmmyyyy" (buffers of at least 9 bytes), or "" when the counter was not
 * met. Writes no file.
 * By COO: the movement dates of the first and of the last COO.
 * By CRZ: finalDate is the movement date of the last CRZ; initialDate is
 * taken where the CRZ counter first stands at the first CRZ less one,
 * which is the Z before the range when the journal holds it: the movement
 * date of that Z (for "2" to "2" after a CRZ 1 closing 30/12/2026 and a
 * CRZ 2 closing 31/12/2026: 30122026 and 31122026); otherwise the date of
 * the journal's first movement (the date its first command ran, when that
 * movement had not begun).
 * Returns 0; 9 a missing argument or a null buffer; 1 the journal cannot be
 * opened or searched (a file that is not a journal included); 6 a TDM that
 * cannot be split. */
VELQARA_EXPORT int VelqFindDateDownloadCOO(const char* strMfdTdmFileName,
                                           const char* initialCOO,
                                           const char* finalCOO,
                                           char* initialDate, char* finalDate);
VELQARA_EXPORT int VelqFindDateDownloadCRZ(const char* strMfdTdmFileName,
                                           const char* initialCRZ,
                                           const char* finalCRZ,
                                           char* initialDate, char* finalDate);

/* VelqGeraInfoArquivoMfdTdm: the information report on a journal or TDM
 * file (its sub-files, their headers, the snapshots' totals) into
 * strReportFileName. Returns 0; 9 a missing argument or the output naming
 * the input; 4 the report cannot be created or written whole; 1 or 6 the
 * input cannot be opened or read.
 * VelqGeraDiagnosticoFitaDetalhe: the COO, date and CCF sequence diagnosis
 * of a text second copy strFDFileName (as VelqGeraTxt* write it) into
 * strReportFileName. Returns 0; 9 a missing argument or the output naming
 * the input; 4 the input cannot be read, or the report cannot be created
 * or written whole.
 * Neither is signed. */
VELQARA_EXPORT int VelqGeraInfoArquivoMfdTdm(const char* strMfdTdmFileName,
                                             const char* strReportFileName);
VELQARA_EXPORT int VelqGeraDiagnosticoFitaDetalhe(
    const char* strFDFileName, const char* strReportFileName);

/* Copies the library version (VELQARA_VERSION, "2.2.1.7": 8 bytes with the
 * terminator) into ver. Returns 0; 9 for a null ver. */
VELQARA_EXPORT int VelqGetVersao(char* ver);
/* Does nothing and reads neither argument; returns 0. */
VELQARA_EXPORT int VelqLeituraPDF417(const char* strPorta,
                                     const char* strMfdFileName);

#ifdef __cplusplus
}  /* extern "C" */

/* Report database file of a date range (dataIni <= dataFin, "dd/mm/yyyy"),
 * as VelqGeraSqliteDBTotal. Exported with C++ linkage:
 * _Z23VelqGeraSqliteDBPorDataPKcS0_S0_S0_S0_. */
VELQARA_EXPORT int VelqGeraSqliteDBPorData(const char* strMfdTdmFileName,
                                           const char* strMfFileName,
                                           const char* strReportFileName,
                                           const char* dataIni,
                                           const char* dataFin);
#endif

#endif /* VELQARA_H_ */
