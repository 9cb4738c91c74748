// The exported functions' C++ side: each runs the call frame
// (reports/call_frame.h), checks its arguments and runs its pipeline on
// g_Velqara, returning the exported function's code. The C functions of
// include/velqara.h are one-line wrappers over these.
//
// Codes: 0 success, 3 bad date, range or code form, 9 invalid parameter,
// 10 signature not valid, 11 code not decodable (and the pipelines' codes).
#ifndef VELQARA_REPORTS_ENTRY_POINTS_H_
#define VELQARA_REPORTS_ENTRY_POINTS_H_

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
// The sequence diagnosis of a text second copy: both parts run; the first
// non-zero code of the two (0, 4) is returned, or 9.
int GeraDiagnosticoFitaDetalhe(const char* strFDFileName,
                               const char* strReportFileName);

}  // namespace api
}  // namespace velqara

#endif  // VELQARA_REPORTS_ENTRY_POINTS_H_
