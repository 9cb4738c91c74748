// The steps the report entry points share: the call lock that clears the
// footer globals, the refusal of a report over an input, the counter and
// date range rules.
#include <string.h>
#include <sys/stat.h>

#include <initializer_list>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "replay/cvelqara.h"
#include "replay/input_file.h"
#include "replay/report_database.h"
#include "reports/call_frame.h"
#include "reports/entry_point_steps.h"
#include "reports/entry_points.h"
#include "reports/sign_report_file.h"
#include "reports/validate_cfe_file.h"
#include "reports/validate_mfd_file.h"

namespace velqara {
namespace api {

namespace {

const int kCounterMax = 999999;

// Whether both names are the same existing file.
bool SameFile(const char* a, const char* b) {
  if (IsMissingText(a) || IsMissingText(b)) return false;
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Clears the footer globals, so that a report shows only what its own
// input's footer holds.
void ClearFooterGlobals() {
  memset(g_Modelo, 0, sizeof(g_Modelo));
  memset(g_Serial, 0, sizeof(g_Serial));
  memset(g_Marca, 0, sizeof(g_Marca));
  memset(g_VersaoSB, 0, sizeof(g_VersaoSB));
  memset(g_Tipo, 0, sizeof(g_Tipo));
}

// Refuses a report that would be written over one of the inputs, logging
// the report argument's name.
bool RefuseReportOverInput(const char* report, const char* name,
                           std::initializer_list<const char*> inputs) {
  for (const char* input : inputs) {
    if (SameFile(report, input)) {
      LogInvalidParameter(name);
      return true;
    }
  }
  return false;
}

// A counter range of the text, reading and CF-e entries.
bool CounterRangeAccepted(int initial, int final_) {
  return initial >= 0 && final_ > 0 && initial <= final_ &&
         initial <= kCounterMax && final_ <= kCounterMax;
}

bool ReadCallDate(const char* text, RtcAbsoluteTime* date) {
  *date = RtcAbsoluteTime();
  if (text == nullptr || strnlen(text, 11) != 10) return false;
  int fields[3] = {0, 0, 0};  // day, month, year
  const int kStarts[3] = {0, 3, 6};
  const int kWidths[3] = {2, 2, 4};
  for (int f = 0; f < 3; ++f) {
    for (int i = kStarts[f]; i < kStarts[f] + kWidths[f]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      fields[f] = fields[f] * 10 + (text[i] - '0');
    }
  }
  if (text[2] != '/' || text[5] != '/') return false;
  if (fields[2] < kFirstYear || fields[2] > kLastYear) return false;
  // Set answers whether the day is real; the moment itself may be 0
  // (01/01/1970), which is a date all the same.
  return date->Set(fields[0], fields[1], fields[2], 0, 0, 0) == 1;
}

// The date range rule of the text, database, reading and CF-e entries: 3
// when either date cannot be read, 9 when the range is reversed, 0 with the
// two dates set.
int ReadDateRange(const char* initialDate, const char* finalDate,
                  RtcAbsoluteTime* ini, RtcAbsoluteTime* fin) {
  const bool read_ini = ReadCallDate(initialDate, ini);
  const bool read_fin = ReadCallDate(finalDate, fin);
  int code = 0;
  if (!read_ini || !read_fin) {
    code = 3;
  } else if (*ini > *fin) {
    code = 9;
  }
  if (code != 0) LogInvalidParameter("initialDate/finalDate");
  return code;
}

RtcAbsoluteTime ZeroTime() { return RtcAbsoluteTime(); }

std::string ClosingAhead(InputSignatureCheck* input, const char* report) {
  return input->Pending() ? EadLineAhead(report) : std::string();
}

}  // namespace api
}  // namespace velqara
