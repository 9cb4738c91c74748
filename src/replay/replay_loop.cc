/*
 * Drives a positioned retriever through a journal, runs each command's Fiscal() and hands the
 * commands whose resulting state lies in the requested range to a callback. ReplayRange fixes its
 * bounds at construction, and positioning, skipping, the range test and the damage verdict all
 * read those same bounds. RangeDamage follows the same loop: it notices when the retriever's
 * damage count moves and settles the verdict once a command shows which side of the range the
 * replay is on. ReplayInput and ScopedPrinterDevice tie temporary files and the current device to
 * the life of an object.
 */
#include "replay/replay_loop.h"

#include "commands/command.h"
#include "commands/command_codes.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/log.h"
#include "printer/printer_device.h"
#include "replay/db_replay.h"
#include "replay/input_file.h"

ReplayRetriever::ReplayRetriever(void (*builder)(CommandDataFisco*, Command*)) {
  if (builder != nullptr) SetDispatch(builder);
}

ReplayRetriever::~ReplayRetriever() { FreeFile(); }

// The old device is read in the initializer, before the body replaces it; nested scopes must end
// in reverse order to restore the right one.
ScopedPrinterDevice::ScopedPrinterDevice(PrinterDevice* device)
    : previous_(CurrentPrinterDevice()) {
  SetCurrentPrinterDevice(device);
}

ScopedPrinterDevice::~ScopedPrinterDevice() { SetCurrentPrinterDevice(previous_); }

ReplayInput::ReplayInput(const char* strMfdTdmFileName)
    : type_(GetFileType(strMfdTdmFileName)), split_failed_(false) {
  // A null name becomes an empty journal name, since a std::string cannot be built from null.
  journal_ = strMfdTdmFileName == nullptr ? "" : strMfdTdmFileName;
  if (!is_tdm()) return;
  temp_dir_.reset(new TempDir);
  mf_ = temp_dir_->NewFile("mf.");
  journal_ = temp_dir_->NewFile("mfd.");
  // The || chain stops at the first empty name, so the split only runs when both target files have
  // one.
  split_failed_ = mf_.empty() || journal_.empty() ||
                  !ProcessTDMFile(strMfdTdmFileName, mf_.c_str(),
                                  journal_.c_str());
}

int ReplayInput::SplitResult() const {
  if (!split_failed_) return 0;
  Velqara_GravaLog("Erro ao processar arquivo TDM! (ProcessTDMFile)");
  return 6;
}

bool ReplayInput::is_tdm() const {
  return type_ == FILE_TYPE_TDM || type_ == FILE_TYPE_TDM_NO_MF;
}

RtcAbsoluteTime AtTime(RtcAbsoluteTime day, unsigned char h, unsigned char m,
                       unsigned char s) {
  RtcCalendar calendar;
  calendar = day;
  calendar.setTime(s, m, h);
  RtcAbsoluteTime result;
  result = calendar;
  return result;
}

// CRZ 5 to 7 is kept as 4 to 7, so states whose counter still reads 4 are in the range.
ReplayRange::ReplayRange(EModoParametro mode, int first, int last,
                         RtcAbsoluteTime first_day, RtcAbsoluteTime last_day)
    : mode_(mode),
      first_(mode == CRZ ? first - 1 : first),
      last_(last),
      first_day_(first_day),
      last_day_(last_day) {
  if (mode == DATA) {
    first_day_ = AtTime(first_day, 0, 0, 0);
    last_day_ = AtTime(last_day, 23, 59, 59);
  }
}

int ReplayRange::Position(MfdFileFiscoRetrieveCommand* retriever,
                          const char* journal, MODELO_ECF model) const {
  switch (mode_) {
    case DATA:
      return retriever->FindByDate(journal, model, first_day_, last_day_);
    case CRZ:
      return retriever->FindByCRZ(journal, model, first_, last_);
    case COO:
      return retriever->FindByCOO(journal, model, first_, last_);
    case TOTAL:
      return retriever->FindAll(journal, model);
    default:
      return 0;
  }
}

void ReplayRange::SkipToRange(
    MfdFileFiscoRetrieveCommand* retriever,
    MfdFileFiscoRetrieveCommand::WantedCommand wanted) const {
  if (mode_ == DATA) {
    retriever->ResumeAtSnapshotBefore(DATA, first_day_.Seconds(), wanted);
  } else if ((mode_ == COO || mode_ == CRZ) && first_ > 0) {
    // The cast needs first_ above 0: a negative start would turn into a huge unsigned one, and
    // nothing lies below 0 to resume from. CRZ 1 is stored as 0 and so starts at the first
    // sub-file.
    retriever->ResumeAtSnapshotBefore(mode_, static_cast<uint32_t>(first_),
                                      wanted);
  }
}

// Sets *past but never clears it, so the caller must start it at false.
bool ReplayRange::Holds(Command* command, FiscalDataController* fd,
                        bool* past) const {
  switch (mode_) {
    case DATA: {
      RtcAbsoluteTime date = fd->Jornada_GetDataMovimento();
      if (date.Seconds() == 0) date = command->GetExecStart();
      if (date > last_day_) *past = true;
      return first_day_ <= date && date <= last_day_;
    }
    case CRZ:
    case COO: {
      int c = fd->Contador_Get(mode_ == CRZ ? COUNTER_CRZ : COUNTER_COO);
      if (c > last_) *past = true;
      return first_ <= c && c <= last_;
    }
    default:
      return true;
  }
}

ReplayRange::Side ReplayRange::SideOf(Command* command,
                                      FiscalDataController* fd) const {
  if (mode_ == DATA) {
    RtcAbsoluteTime date = fd->Jornada_GetDataMovimento();
    if (date.Seconds() == 0) date = command->GetExecStart();
    // Holds would compare the zero date as it is; answering kUnknown instead lets RangeDamage keep
    // a stretch pending until a dated command comes.
    if (date.Seconds() == 0) return kUnknown;
    if (date > last_day_) return kPast;
    return first_day_ <= date ? kIn : kBefore;
  }
  bool past = false;
  if (Holds(command, fd, &past)) return kIn;
  return past ? kPast : kBefore;
}

ReplayRange::Side ReplayRange::SideOfReduction(RtcAbsoluteTime day, int coo,
                                               int crz) const {
  int value;
  switch (mode_) {
    case DATA:
      if (day > last_day_) return kPast;
      return first_day_ <= day ? kIn : kBefore;
    case CRZ: value = crz; break;
    case COO: value = coo; break;
    default: return kIn;
  }
  if (value > last_) return kPast;
  return first_ <= value ? kIn : kBefore;
}

bool ReplayRange::StretchBefore(
    const MfdFileFiscoRetrieveCommand& retriever) const {
  uint8_t element;
  switch (mode_) {
    case DATA: element = hDATE; break;
    case CRZ: element = hCRZ; break;
    case COO: element = hCOO; break;
    default: return false;
  }
  uint32_t value;
  if (mode_ == DATA) {
    // The movement the next snapshot holds is no earlier than any lost
    // command's date; without one, none ran after the next sub-file opened.
    if (!retriever.StretchMovement(&value) &&
        !retriever.StretchBound(element, &value)) {
      return false;
    }
    RtcAbsoluteTime bound;
    bound = value;
    // Strictly below: a bound equal to the first moment of the range could still belong to a
    // command inside it.
    return bound < first_day_;
  }
  if (!retriever.StretchBound(element, &value)) return false;
  // Widened to 64 bits so that the unsigned header value and the signed first_ compare by value.
  // With first_ 100, a header of 99 puts the stretch before the range, while 100 does not.
  return static_cast<int64_t>(value) < first_;
}

RangeDamage::RangeDamage(const MfdFileFiscoRetrieveCommand* retriever,
                         const ReplayRange& range)
    : retriever_(retriever),
      range_(range),
      seen_(0),
      pending_(false),
      past_(false),
      met_(false) {}

// Must run after every command, failed ones included, so that a change in the count is noted
// before the state that judges it. Several stretches met before a known side share one pending
// verdict.
void RangeDamage::Step(Command* command, FiscalDataController* fd, bool ran) {
  const uint32_t count = retriever_->DamagedStretches();
  if (count != seen_) {
    seen_ = count;
    if (!past_) pending_ = true;
  }
  const EEscCmd type = command->GetCmdType();
  // The error commands leave the state as the stretch found it.
  if (!ran || type == CMD_ERRO_RECUPERANDO_CMD_MFD ||
      type == CMD_ERRO_RECUPERANDO_FISCALDATA_MFD) {
    return;
  }
  const ReplayRange::Side side = range_.SideOf(command, fd);
  if (side == ReplayRange::kUnknown) return;
  // kPast counts as well as kIn, because the lost commands may have spanned the range. For COO 100
  // to 200, a state of 90 before the stretch and 250 after it meets the range, unless the next
  // sub-file's header is below 100.
  if (pending_ && side != ReplayRange::kBefore &&
      !range_.StretchBefore(*retriever_)) {
    met_ = true;
  }
  pending_ = false;
  // Set only after the pending stretch is judged, so the first command past the range still
  // settles the damage before it; later stretches are ignored.
  if (side == ReplayRange::kPast) past_ = true;
}

bool RangeDamage::Met() {
  // The last GetNextCommand may count damage and return null, which leaves no Step to see it.
  if (retriever_->DamagedStretches() != seen_) {
    seen_ = retriever_->DamagedStretches();
    if (!past_) pending_ = true;
  }
  // A stretch that runs to the journal's end.
  if (pending_) met_ = true;
  pending_ = false;
  return met_;
}

bool ReplayCommandsInRange(
    MfdFileFiscoRetrieveCommand* retriever, const ReplayRange& range,
    const std::function<bool(Command*, FiscalDataController*)>& in_range) {
  // The library's replay: the model it writes is its own and no firmware
  // thread runs beside it.
  OwnModel own;
  range.SkipToRange(retriever);
  RangeDamage damage(retriever, range);
  bool past = false;
  bool go_on = true;
  while (go_on && !past) {
    Command* command = retriever->GetNextCommand();
    if (command == nullptr) break;
    const bool ran = command->Fiscal() == 1;
    FiscalDataController* fd = retriever->GetLastFiscalData();
    // Comes before the range test, so the command that ends the loop by lying past the range is
    // judged too.
    damage.Step(command, fd, ran);
    if (!ran) {
      Velqara_GravaLog("---> Comando deu erro no m\xE9todo Fiscal()");
    } else if (range.Holds(command, fd, &past) && !past) {
      go_on = in_range(command, fd);
    }
    // Reached on every path, before the next GetNextCommand builds another command in the same
    // buffer.
    command->Destroy();
  }
  // The loop can stop before the journal's end, with the file still open.
  retriever->FreeFile();
  return damage.Met();
}
