// The library's optional text log.
//
// Velqara_GravaLog appends one line, "dd/mm/yyyy hh:mm:ss - <msg>\n", to
// /tmp/Velqara_<ddmmyyyy>.log (the current local date; the folder is the
// Env's `log_directory`, foundation/env.h, when one is set), but only while the
// environment variable VELQARA_LOG exists (any value, also empty). The file
// is opened and closed for every message, under one process-wide mutex. For
// safety it is opened without following links and created with mode 0600;
// a path that is not a regular file owned by this process's user gets
// nothing. Failures are silent. The mutex is a leaf: nothing else is taken
// under it (firmware/threads.h lists the firmware's locks).
#ifndef VELQARA_FOUNDATION_LOG_H_
#define VELQARA_FOUNDATION_LOG_H_

void Velqara_GravaLog(const char* msg);

// Removes the current date's log file (under the log mutex).
void Velqara_DeleteLog();

#endif  // VELQARA_FOUNDATION_LOG_H_
