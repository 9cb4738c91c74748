// The steps the report entry points (tax_entry_points.cc,
// text_entry_points.cc, cfe_entry_points.cc) share, defined in
// report_entry_points.cc. Every one runs under the exported-call lock
// (reports/call_frame.h) and logs its refusals as the call's last line.
#ifndef VELQARA_REPORTS_ENTRY_POINT_STEPS_H_
#define VELQARA_REPORTS_ENTRY_POINT_STEPS_H_

#include <initializer_list>
#include <mutex>
#include <string>

#include "foundation/log.h"
#include "foundation/rtc_time.h"
#include "replay/temp_dir.h"

namespace velqara {

class InputSignatureCheck;

namespace api {

// The years a Sintegra month or a date text may name: those the library's
// moments hold.
const int kFirstYear = 1970;
const int kLastYear = 2099;

// A date argument of the exported calls: exactly "dd/mm/yyyy" (ten
// characters, two digits, '/', two digits, '/', four digits) naming a real
// day of kFirstYear to kLastYear, read into *date as 00:00:00 of that day.
// False, with *date the zero moment, for any other text (a two-digit year,
// other separators, characters after the year) and for null. The answer,
// not the moment, says whether a date was read: 01/01/1970 is the zero
// moment itself.
bool ReadCallDate(const char* text, RtcAbsoluteTime* date);

// Clears the footer globals, so that a report shows only what its own
// input's footer holds.
void ClearFooterGlobals();

// Holds the exported-call lock for one report call and starts the call from
// clean footer globals, so that no value of an earlier call's input (another
// printer's serial, say) reaches this call's report.
class CallLock {
 public:
  explicit CallLock(std::recursive_mutex& mutex) : lock_(mutex) {
    ClearFooterGlobals();
  }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

// Refuses a report that would be written over one of the inputs, logging
// the report argument's name.
bool RefuseReportOverInput(const char* report, const char* name,
                           std::initializer_list<const char*> inputs);

// A counter range of the text, reading and CF-e entries.
bool CounterRangeAccepted(int initial, int final_);

// The date range rule of the text, database, reading and CF-e entries: 3
// when either date cannot be read (ReadCallDate), 9 when the range is
// reversed, 0 with the two dates set.
int ReadDateRange(const char* initialDate, const char* finalDate,
                  RtcAbsoluteTime* ini, RtcAbsoluteTime* fin);

// The zero moment: no date bound.
RtcAbsoluteTime ZeroTime();

// The EAD line of the finished report, made while the input's check still
// hashes (reports/sign_report_file.h: EadLineAhead), so that the closing
// that waits for its verdict has only to append it; empty when the verdict
// is already known.
std::string ClosingAhead(InputSignatureCheck* input, const char* report);

// Writes a report whole or not at all: `write(path)` writes the whole
// report, its closing line included, into `path`, a temporary beside
// strReportFileName (replay/temp_dir.h: StagedOutput), which is moved into
// place when `write` answers 0. Answers write's code, or `cannot_create`
// when the temporary cannot be made or moved into place; on any other
// answer the temporary is removed and a former file at strReportFileName
// stays as it was.
template <class Write>
int WriteStaged(const char* strReportFileName, int cannot_create,
                Write write) {
  StagedOutput staged(strReportFileName);
  if (!staged.ok()) {
    Velqara_GravaLog(
        "Erro na abertura do arquivo de Sa\xED" "da! (strReportFileName)");
    return cannot_create;
  }
  const int code = write(staged.path());
  if (code != 0) return code;
  if (staged.Commit()) return 0;
  Velqara_GravaLog(
      "Erro na grava\xE7\xE3o do arquivo de Sa\xED" "da! (strReportFileName)");
  return cannot_create;
}

}  // namespace api
}  // namespace velqara

#endif  // VELQARA_REPORTS_ENTRY_POINT_STEPS_H_
