// The pieces every journal replay shares: the retriever with its command
// builder, the current printer device for one call, the
// input file (a TDM container split into a private temporary directory) and
// the requested range with its journal positioning and its test on the
// replay state after Fiscal().
//
// The replays (database, text second copy, movement dates) each run the
// same loop: next command, Fiscal(), range test, their own output for a
// command in range, Destroy().
#ifndef VELQARA_REPLAY_REPLAY_LOOP_H_
#define VELQARA_REPLAY_REPLAY_LOOP_H_

#include <functional>
#include <memory>
#include <string>

#include "foundation/rtc_time.h"
#include "journal/journal_format.h"
#include "replay/mfd_file_retrieve_command.h"
#include "replay/temp_dir.h"

class Command;
class CommandDataFisco;
class FiscalDataController;
class PrinterDevice;

// The retriever of a replay: commands are built by `builder`, or by
// Dispatch when it is null; the journal is closed when the retriever goes.
class ReplayRetriever : public MfdFileFiscoRetrieveCommand {
 public:
  explicit ReplayRetriever(void (*builder)(CommandDataFisco*, Command*));
  ~ReplayRetriever();
};

// Makes a device the current printerDevice and restores the previous one.
class ScopedPrinterDevice {
 public:
  explicit ScopedPrinterDevice(PrinterDevice* device);
  ~ScopedPrinterDevice();
  ScopedPrinterDevice(const ScopedPrinterDevice&) = delete;
  ScopedPrinterDevice& operator=(const ScopedPrinterDevice&) = delete;

 private:
  PrinterDevice* previous_;
};

// The input of a replay. A journal is used as named. A TDM container
// (either kind) is split into two files of their own (mode 0600, unique
// names) inside a private directory made for the call and removed, with
// both files, when the object goes; split_failed() tells that the split
// could not be done.
class ReplayInput {
 public:
  explicit ReplayInput(const char* strMfdTdmFileName);
  ReplayInput(const ReplayInput&) = delete;
  ReplayInput& operator=(const ReplayInput&) = delete;

  int type() const { return type_; }  // InputFileType
  bool is_tdm() const;
  bool split_failed() const { return split_failed_; }
  // What an entry point answers for the input: 0, or 6 after logging that
  // the TDM could not be split.
  int SplitResult() const;
  // The journal to replay, and the fiscal-memory part of a TDM ("" else).
  const char* journal() const { return journal_.c_str(); }
  const char* mf() const { return mf_.c_str(); }

 private:
  int type_;
  bool split_failed_;
  std::unique_ptr<TempDir> temp_dir_;
  std::string journal_;
  std::string mf_;
};

// 00:00:00 or 23:59:59 (or any time) of the day of `day`.
RtcAbsoluteTime AtTime(RtcAbsoluteTime day, unsigned char h, unsigned char m,
                       unsigned char s);

// The requested range. DATA runs from 00:00:00 of the first day to 23:59:59
// of the last; CRZ from the first CRZ minus one; COO as given; TOTAL holds
// everything. Other modes position nothing.
class ReplayRange {
 public:
  ReplayRange(EModoParametro mode, int first, int last,
              RtcAbsoluteTime first_day, RtcAbsoluteTime last_day);

  // Opens and positions the retriever on the journal: the retriever's
  // answer (0 failed), 0 for a mode without a search.
  int Position(MfdFileFiscoRetrieveCommand* retriever, const char* journal,
               MODELO_ECF model) const;
  // Lets a positioned retriever begin at the snapshot before the range
  // (MfdFileFiscoRetrieveCommand::ResumeAtSnapshotBefore), for a replay
  // that acts on the range alone, or on it and on the commands `wanted`
  // picks before it; TOTAL and ranges from 0 start at the first sub-file.
  void SkipToRange(MfdFileFiscoRetrieveCommand* retriever,
                   MfdFileFiscoRetrieveCommand::WantedCommand wanted =
                       nullptr) const;
  // Whether the replay state after the command's Fiscal() lies in the
  // range (DATA: the movement date, or the command's execution start when
  // there is none); sets *past when it lies beyond it.
  bool Holds(Command* command, FiscalDataController* fd, bool* past) const;

  // Where a replay state, or a Z reduction, lies with respect to the range.
  enum Side { kUnknown, kBefore, kIn, kPast };
  // The state after the command's Fiscal(), as Holds judges it; kUnknown
  // for a DATA range when neither the movement nor the command has a date.
  Side SideOf(Command* command, FiscalDataController* fd) const;
  // A Z reduction of this movement day and these counters (the COO and the
  // CRZ after it): DATA by the day, COO and CRZ by the counter.
  Side SideOfReduction(RtcAbsoluteTime day, int coo, int crz) const;
  // Whether what the retriever's last damaged stretch lost lies before the
  // range by what bounds it: DATA by the movement date of the snapshot after
  // it (StretchMovement), else by the next sub-file's opening time; CRZ and
  // COO by the next sub-file's counter (StretchBound); false when nothing
  // bounds it.
  bool StretchBefore(const MfdFileFiscoRetrieveCommand& retriever) const;

 private:
  EModoParametro mode_;
  int first_;  // COO or CRZ (the CRZ already decreased by one)
  int last_;
  RtcAbsoluteTime first_day_;
  RtcAbsoluteTime last_day_;
};

// Whether a replay's range met a damaged stretch of its journal
// (MfdFileFiscoRetrieveCommand::DamagedStretches). The commands a stretch
// lost lie between the replay state before it and the state after the
// first command that follows it (the error command the retriever may hand
// out changes nothing), and ran before the sub-file that follows it opened:
// the stretch lies wholly before the range when that command, or that
// sub-file's header, still lies before it, and wholly after it when the
// state before it already lay past it. Any other stretch meets the range,
// and so does one that runs to the journal's end from a state not past the
// range.
class RangeDamage {
 public:
  RangeDamage(const MfdFileFiscoRetrieveCommand* retriever,
              const ReplayRange& range);
  // After each command's Fiscal(): `ran` when it answered 1.
  void Step(Command* command, FiscalDataController* fd, bool ran);
  // At the end of the replay: whether the range met a damaged stretch.
  bool Met();

 private:
  const MfdFileFiscoRetrieveCommand* retriever_;
  const ReplayRange& range_;
  uint32_t seen_;  // the retriever's count of stretches already judged
  bool pending_;   // a stretch waits for the state after it
  bool past_;      // the replay went past the range
  bool met_;
};

// The replay loop of a positioned retriever, from the snapshot before the
// range (SkipToRange): each command's Fiscal() (a
// failure is logged and the command skipped), then `in_range` for a command
// whose replay state lies in the range, then Destroy(). It ends at the end
// of the journal, at the first command past the range (not handed over), or
// when in_range answers false. The journal is closed at the end. Answers
// whether the range met a damaged stretch of the journal (RangeDamage).
bool ReplayCommandsInRange(
    MfdFileFiscoRetrieveCommand* retriever, const ReplayRange& range,
    const std::function<bool(Command*, FiscalDataController*)>& in_range);

#endif  // VELQARA_REPLAY_REPLAY_LOOP_H_
