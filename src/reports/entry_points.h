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

}  // namespace api
}  // namespace velqara

#endif  // VELQARA_REPORTS_ENTRY_POINTS_H_
