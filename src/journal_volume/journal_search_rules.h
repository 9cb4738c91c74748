// The acceptance rules of the journal file search (FilesIterator in
// mfd_search.h) and the header read they rest on. The journal writer's
// ValidateFile / ValidateRZFile are these rules.
//
// A rule is asked about each path of the walk, then once with a null path
// at its end, and keeps its progress in the caller's SearchParameters
// (mode, initial and end value, the flag set once the range is entered, the
// count of journal files seen). It opens each candidate once, through the
// journal volume layer, to read its header; it never reads records. It
// answers one of EMfdValidation:
//   - not a journal file (ValidateRZJournalFile: not ".REZ"), a file that
//     does not open, a header that cannot be read, or a header without the
//     element the mode compares: ignored (2);
//   - mode 5 (hTOTAL): every journal file accepted (0);
//   - otherwise by the header value v of the mode's element against the
//     range, as unsigned numbers: before the range 1; the first file past
//     its start -2 (the range began in the previous file, returned first;
//     this one is then presented again), or 0 when v is the start or it is
//     the first file of the walk (-1 when the whole range lies before it);
//     inside the range 0; past its end -1.
//   - at the end (null path): -1 once the range was entered; otherwise -1
//     for a CRZ search and -2 (the last file seen holds the range) for the
//     others.
// A null parameter block cancels (-1). The rules hold no state of their own
// and may run on any thread with distinct parameter blocks.
#ifndef VELQARA_JOURNAL_VOLUME_JOURNAL_SEARCH_RULES_H_
#define VELQARA_JOURNAL_VOLUME_JOURNAL_SEARCH_RULES_H_

#include "journal/file_header.h"
#include "journal/journal_format.h"
#include "journal_volume/mfd_search.h"
#include "journal_volume/mfd_service.h"

// Reads the journal file header at the handle's position into header
// (elements beyond its four dropped): 0; -2 when the handle is 0, or the
// length byte or the bytes it announces cannot be read.
int ReadJournalFileHeader(MFDService* volume, int handle, FileHeader* header);

// Any journal file (".REZ", ".REC", ".REF").
int ValidateJournalFile(const char* name, SearchParameters* params);
// ".REZ" files only.
int ValidateRZJournalFile(const char* name, SearchParameters* params);

#endif  // VELQARA_JOURNAL_VOLUME_JOURNAL_SEARCH_RULES_H_
