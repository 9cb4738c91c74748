// The journal's error requests to the operating-mode manager, in one place.
//
// Each forwards to the operating-mode manager's request of the same name and
// answers what it answers (-3 without the manager's thread).
#ifndef VELQARA_FIRMWARE_JOURNAL_ERROR_REQUESTS_H_
#define VELQARA_FIRMWARE_JOURNAL_ERROR_REQUESTS_H_

#include "modes/mode_record.h"

namespace velqara {

int SetMfdWriteError(EExtendedModeCause cause);
int SetMfdReadError(EExtendedModeCause cause);
int ClearMfdWriteError();

}  // namespace velqara

#endif  // VELQARA_FIRMWARE_JOURNAL_ERROR_REQUESTS_H_
