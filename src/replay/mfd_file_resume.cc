// Where a replay begins and where it jumps: the resume point before a
// range, the stretches before it that hold commands the replay must run
// anyway, and the jump to the journal's last snapshot.

#include "commands/command_codes.h"
#include "journal/file_header.h"
#include "journal/journal_record.h"
#include "command_records/command_record.h"
#include "replay/mfd_file_retrieve_command.h"

using namespace velqara;

namespace {

uint32_t BigEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Passes over the snapshot record that opens a sub-file without copying or
// inflating it, telling its size-field width the way the record reader
// detects it (a snapshot whose 2-byte length is 0 carries a 4-byte one).
// False when the record is not a whole snapshot record.
bool PassSnapshotRecord(MfdFile* file, bool* long_form) {
  uint8_t head[5];
  *long_form = false;
  if (file->ReadMFDFile(head, 3) != 3) return false;
  const uint8_t type = head[0];
  if (!IsSnapshotRecordType(type)) return false;
  uint32_t length = BigEndian(head + 1, 2);
  if (length == 0) {
    if (file->ReadMFDFile(head + 3, 2) != 2) return false;
    *long_form = true;
    length = BigEndian(head + 1, 4);
  }
  if (length == 0 || length > RecordPayloadLimit(type)) return false;
  const int n = static_cast<int>(length);
  return file->PassMFDFile(n) == n;
}

bool IsSaleItemRecord(uint8_t type) {
  return type == LOG_ITEM || type == LOG_ITEM_COMPACTED_2;
}

}  // namespace

template <typename Visit>
bool MfdFileFiscoRetrieveCommand::ReadRecordsUnrun(bool opens_with_snapshot,
                                                   bool* long_form,
                                                   Visit visit) {
  if (opens_with_snapshot && !PassSnapshotRecord(&m_File, long_form)) {
    return false;
  }
  m_Records.SetLongForm(*long_form);
  // Only the records' fields and control bytes are looked at: the rest of
  // each payload is passed over, not copied.
  int read;
  JournalRecord record;
  while ((read = m_Records.ScanNext(&m_File, &record)) == kRecordRead &&
         visit(record)) {
  }
  return read == kNoMoreRecords;
}

MfdFileFiscoRetrieveCommand::WantedFound
MfdFileFiscoRetrieveCommand::HoldsWantedCommand(bool opens_with_snapshot,
                                                bool* long_form,
                                                WantedCommand wanted,
                                                uint32_t* last_wanted) {
  // Only the control bytes, which name the command, are taken.
  CommandDataFisco frame;
  WantedFound found = kNoneWanted;
  uint32_t n = 0;
  auto note_wanted = [&](const JournalRecord& record) {
    ++n;
    // A compact record is always a sale item.
    if (IsSaleItemRecord(record.type)) return true;
    if (!CommandRecordControlBytes(record, frame.m_CtrlBuffer)) return false;
    if (wanted(frame.DecodeCommandCode())) {
      found = kWantedFound;
      *last_wanted = n;
    }
    return true;
  };
  return ReadRecordsUnrun(opens_with_snapshot, long_form, note_wanted)
             ? found
             : kNotVouched;
}

bool MfdFileFiscoRetrieveCommand::AllStartBefore(uint32_t from, uint32_t to,
                                                 uint32_t start) {
  if (!m_File.Open()) return false;
  CommandDataFisco frame;
  // A reprinted voucher takes the time of the voucher it repeats, which
  // the record does not tell.
  auto before = [&](const JournalRecord& record) {
    if (record.start_time >= start) return false;
    if (IsSaleItemRecord(record.type)) return true;
    return CommandRecordControlBytes(record, frame.m_CtrlBuffer) &&
           frame.DecodeCommandCode() != CMD_REIMPRIME_CCD;
  };
  bool long_form = false;
  bool all_before = m_File.GoToSubFileAt(from) != 0;
  while (all_before && m_File.GetCurSubFileStartPos() != to) {
    const bool snapshot = m_File.GetCurSubFileType() != REC_FILE;
    FileHeader header;
    all_before = m_File.GetCurSubFileHeader(&header) &&
                 ReadRecordsUnrun(snapshot, &long_form, before) &&
                 m_File.GoToNextSubFile();
  }
  m_File.Close();
  return all_before;
}

void MfdFileFiscoRetrieveCommand::ResumeAtSnapshotBefore(
    EModoParametro type, uint32_t start, WantedCommand wanted) {
  m_Plan.clear();
  if (type != DATA && type != CRZ && type != COO) return;
  if (!m_bFirstFile) return;
  // The positioning's search read the same heads unless it sought another
  // start.
  if (type != m_SearchType || start != m_SearchStart) {
    if (!m_File.Open()) return;
    MfdFileSearchServices searcher(&m_File);
    searcher.SetParameters(type, start, start);
    m_Heads.clear();
    searcher.SearchAndSetFilePosition(&m_Heads);
    m_File.Close();
    m_SearchType = type;
    m_SearchStart = start;
  }
  uint32_t resume;
  if (!FindResumePoint(start, &resume)) return;
  // A command's date is its movement's (taken from a document's start
  // time, or carried from before `resume`, below `start` as every earlier
  // command's) or else its own start time: when every record before the
  // first sub-file that opens at or after `start` starts before it, none
  // of them lies in the range, and the replay begins at that sub-file.
  if (type == DATA) {
    const uint32_t day = FirstSnapshotReaching(start);
    if (day != 0 && AllStartBefore(resume, day, start)) resume = day;
  }
  if (wanted == nullptr) {
    m_Plan.assign(1, Stretch{resume, 0, 0, 0});
  } else {
    PlanStretchesBefore(resume, wanted);
  }
}

bool MfdFileFiscoRetrieveCommand::FindResumePoint(uint32_t start,
                                                  uint32_t* resume) const {
  bool found = false;
  uint32_t previous = 0;
  for (const MfdFileSearchServices::VisitedHead& head : m_Heads) {
    if (head.type != REZ_FILE && head.type != FD_REC_FILE &&
        head.type != REC_FILE) {
      break;
    }
    if (!head.has_value || head.value < previous) return false;
    previous = head.value;
    if (previous >= start) break;
    if (head.type != REC_FILE) {
      *resume = head.start;
      found = true;
    }
  }
  return found;
}

uint32_t MfdFileFiscoRetrieveCommand::FirstSnapshotReaching(
    uint32_t start) const {
  for (const MfdFileSearchServices::VisitedHead& head : m_Heads) {
    if (head.type != REZ_FILE && head.type != FD_REC_FILE &&
        head.type != REC_FILE) {
      return 0;
    }
    if (!head.has_value) return 0;
    if (head.value >= start) return head.type == REC_FILE ? 0 : head.start;
  }
  return 0;
}

void MfdFileFiscoRetrieveCommand::PlanStretchesBefore(uint32_t resume,
                                                      WantedCommand wanted) {
  if (!m_File.Open()) return;
  std::vector<Stretch> plan;
  Stretch current = {m_File.GetCurSubFileStartPos(), 0, 0, 0};
  bool current_wanted = false;
  bool not_vouched = false;  // the stretch is replayed to its end
  bool long_form = false;
  while (m_File.GetCurSubFileStartPos() != resume) {
    const uint32_t at = m_File.GetCurSubFileStartPos();
    const bool snapshot = m_File.GetCurSubFileType() != REC_FILE;
    if (snapshot) {
      if (current_wanted) {
        current.end = at;
        plan.push_back(current);
      }
      current = {at, 0, 0, 0};
      current_wanted = not_vouched = false;
    }
    if (!not_vouched) {
      FileHeader header;
      m_File.GetCurSubFileHeader(&header);
      uint32_t last = 0;
      switch (HoldsWantedCommand(snapshot, &long_form, wanted, &last)) {
        case kWantedFound:
          current_wanted = true;
          current.stop_sub_file = at;
          current.stop_record = last;
          break;
        case kNotVouched:
          current_wanted = not_vouched = true;
          current.stop_record = 0;
          break;
        case kNoneWanted:
          break;
      }
    }
    if (!m_File.GoToNextSubFile()) {
      m_File.Close();
      return;
    }
  }
  if (current_wanted) {
    current.end = resume;
    plan.push_back(current);
  }
  plan.push_back({resume, 0, 0, 0});
  m_Plan.swap(plan);
  if (m_Plan.size() > 1 && !PlanEnters()) m_Plan.clear();
  m_File.Close();
}

bool MfdFileFiscoRetrieveCommand::PlanEnters() {
  // Each later snapshot is loaded into parts of its own: the same answer as
  // a load into the replay model, which stays as the positioning cleared it.
  FiscalDataSnapshotParts* parts = CheckParts();
  bool enters = parts != nullptr;
  // The first stretch is entered before any command is handed out, where a
  // refusal can still turn to the whole journal.
  for (m_Stretch = 1; enters && m_Stretch < m_Plan.size(); ++m_Stretch) {
    enters = EnterStretch(parts);
  }
  m_Stretch = 0;
  if (ModelAsCleared()) {
    ForgetReading();
  } else {
    ClearReplayState();
  }
  return enters;
}

void MfdFileFiscoRetrieveCommand::SkipToLastSnapshot() {
  if (!m_File.IsOpen()) return;
  const uint32_t last = m_File.FindLastSnapshotSubFile();
  if (last == 0) return;
  m_Plan.assign(1, Stretch{last, 0, 0, 0});
  m_bFirstFile = 1;
  m_bCmdRecoverError = 0;
  m_bCmdEOFError = 0;
}

bool MfdFileFiscoRetrieveCommand::EnterStretch(
    FiscalDataSnapshotParts* check) {
  const uint32_t at = m_Plan[m_Stretch].begin;
  return m_File.GoToSubFileAt(at) && EnterSubFile(check) == kEntered &&
         m_File.GetCurSubFileStartPos() == at;
}

bool MfdFileFiscoRetrieveCommand::AtStretchStop() const {
  if (m_Stretch >= m_Plan.size()) return false;
  const Stretch& stretch = m_Plan[m_Stretch];
  return stretch.stop_record != 0 &&
         m_File.GetCurSubFileStartPos() == stretch.stop_sub_file &&
         m_RecordsRead >= stretch.stop_record;
}

int MfdFileFiscoRetrieveCommand::StepToNextSubFile() {
  if (m_Stretch + 1 < m_Plan.size() && AtStretchStop()) {
    ++m_Stretch;
    return m_File.GoToSubFileAt(m_Plan[m_Stretch].begin);
  }
  if (!m_File.GoToNextSubFile()) return 0;
  if (m_Stretch + 1 < m_Plan.size() &&
      m_File.GetCurSubFileStartPos() == m_Plan[m_Stretch].end) {
    ++m_Stretch;
    return m_File.GoToSubFileAt(m_Plan[m_Stretch].begin);
  }
  return 1;
}

bool MfdFileFiscoRetrieveCommand::EnterFirstSubFile(SubFileEntry* entry) {
  if (!m_File.IsOpen() && !m_File.Open()) return false;
  m_bFirstFile = 0;
  if (!m_Plan.empty()) {
    m_Stretch = 0;
    if (EnterStretch()) {
      *entry = kEntered;
      return true;
    }
    // Its snapshot did not load: the whole journal after all.
    m_Plan.clear();
    ClearReplayState();
    if (!m_File.Open()) return false;
  }
  *entry = EnterSubFile();
  return true;
}
