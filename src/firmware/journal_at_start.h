// What the start-up finds of the journal the writer took up, before the
// executor and the scanner start (firmware/startup.h: StartupServices'
// CheckJournal).
//
// The printer never goes on over a journal it lost or cannot read: the
// journal read error (SetMfdReadError with EMC_CMBD_MFD_READ_ERROR) puts it
// on the CMBD road, where documents are refused until the memory tests
// pass. Two findings raise it:
//   - the writer could not take its open file up (status 4: a record
//     damaged while the printer was off, kept with every other byte);
//   - the journal volume holds no journal file at all while the printer has
//     a past: its model counts documents or reductions (COO or CRZ above 0)
//     or its fiscal memory holds Z reductions. An empty volume is then no
//     new journal: the writer is told so (MarkJournalLost) and holds the
//     read error as for a damaged file, so that no file is begun afresh
//     and the journal read test keeps failing.
// A printer before its fiscal life (MPF or MNI) has no past to lose. The
// counters are taken from the model only when it is sound (model_sound);
// the fiscal memory's reductions always count.
//
// Runs once the logger's and the mode manager's threads answer (it sends
// them synchronous messages, so the fiscal-data lock must not be held);
// without those threads (the library) it finds nothing and changes
// nothing.
#ifndef VELQARA_FIRMWARE_JOURNAL_AT_START_H_
#define VELQARA_FIRMWARE_JOURNAL_AT_START_H_

class FiscalDataController;

namespace velqara {

enum JournalAtStart {
  kJournalAtStartSound = 0,       // nothing raised
  kJournalAtStartUnreadable = 1,  // the writer's read error (status 4)
  kJournalAtStartLost = 2,        // no journal file for a printer with a past
};

JournalAtStart CheckJournalAtStart(FiscalDataController* controller, bool model_sound);

}  // namespace velqara

#endif  // VELQARA_FIRMWARE_JOURNAL_AT_START_H_
