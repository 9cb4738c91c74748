#include "reports/entry_points.h"

#include <string.h>

#include "foundation/version.h"
#include "reports/call_frame.h"
#include "reports/validate_mfd_file.h"

namespace velqara {
namespace api {

int GetVersao(char* ver) {
  if (ver == nullptr) return 9;
  memcpy(ver, kLibraryVersion, strlen(kLibraryVersion) + 1);
  return 0;
}

int LeituraPDF417(const char*, const char*) { return 0; }

int Validate(const char* strMfdTdmFileName, const char* strKeyName) {
  std::lock_guard<std::recursive_mutex> lock(ExportedCallLock());
  LogExportedCall(kEntryValidate, LogText(strMfdTdmFileName),
                  LogText(strKeyName));
  if (RefuseMissing(strMfdTdmFileName, "strMfdTdmFileName")) return 9;
  if (RefuseMissing(strKeyName, "strKeyName")) return 9;
  ValidateMFDFile validator;
  return validator.validateMFD(strMfdTdmFileName, strKeyName) ? 0 : 10;
}

}  // namespace api
}  // namespace velqara
