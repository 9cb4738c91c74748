/*
 * Wraps the global mode-manager requests for namespace velqara; the leading :: keeps each wrapper
 * from calling itself.
 */
#include "firmware/journal_error_requests.h"

#include "modes/mode_requests.h"

namespace velqara {

int SetMfdWriteError(EExtendedModeCause cause) { return ::SetMfdWriteError(cause); }

int SetMfdReadError(EExtendedModeCause cause) { return ::SetMfdReadError(cause); }

int ClearMfdWriteError() { return ::ClearMfdWriteError(); }

}  // namespace velqara
