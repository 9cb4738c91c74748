// The library's journal command retriever: turns a downloaded journal (MFD
// file) into ready command objects, one per GetNextCommand call.
//
// It walks the journal's sub-files in order. The fiscal-data snapshot that
// opens each REZ and REF sub-file is loaded into the replay controller
// g_FDControllerDLLCopy (bound to g_FDModelDLLCopy); a REC sub-file carries
// on from the state the caller's replay reached. Each record is decoded into
// a frame, built into the one reusable command buffer by Dispatch and marked
// as a library replay (IT_DLL) with its recorded times, its signature (zeros
// when it had none; every replayed command counts as signed) and the replay
// controller. The retriever changes the replay state only by loading
// snapshots; callers run each command's Fiscal() themselves.
//
// Recovery: a snapshot that cannot be read (its zlib stream stopping short
// included) or loaded skips to a following REF sub-file, or else yields the
// error command 288; a record that cannot be read, decoded or built into a
// valid command skips silently to a following REC sub-file, or else yields
// the error command 275. Either way the rest of the damaged sub-file is not
// read. The error commands are valid, have the replay controller and keep
// Command::Init's instance type, times and signature.
//
// Damage: DamagedStretches() counts the stretches of the journal that the
// replay could not read whole since the positioning: every error command
// handed out; every silent skip, except over what a power cut leaves (a
// snapshot or record cut off by the end of its sub-file, with nothing behind
// it, before the REF or REC sub-file that goes on); a command record whose
// zlib stream stops short (handed out all the same); a record whose command
// does not fill it (its length took in the records after it, counted at the
// next call); a REC sub-file whose header does not read (its records, if
// any, are not where they are looked for); and an end of the journal that
// is not its signature sub-file
// (a journal cut short, a sub-file out of reach or of an unknown kind).
// Counting changes nothing of the replay.
//
// Calling order: construct; Init(); one positioning operation (replay only
// when it answers 1); GetNextCommand() until null, running each command
// before the next call; FreeFile(); GetLastFiscalData() if wanted; destroy.
// A positioning operation starts a clean replay: the replay model is
// reconstructed, the free space forgotten and the size field taken as 2
// bytes until a snapshot says otherwise (also for a journal that begins with
// a REC sub-file), so nothing of an earlier replay leaks into this one.
//
// Memory: the command buffer (MaxCmdSize bytes), the record buffers and the
// zlib stream are allocated once and reused, so reading a record allocates
// nothing and memory does not grow with the journal; only a snapshot (one per
// REZ or REF sub-file) takes a buffer, which the snapshot record releases.
// The journal is untrusted: damaged or forged records are refused (results
// below) without reading outside their payload.
//
// Not thread safe; the replay model and controller are process-wide, so one
// replay runs at a time in a process.

#ifndef VELQARA_REPLAY_MFD_FILE_RETRIEVE_COMMAND_H_
#define VELQARA_REPLAY_MFD_FILE_RETRIEVE_COMMAND_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "commands/command.h"
#include "commands/command_data.h"
#include "foundation/rtc_time.h"
#include "journal/file_header.h"
#include "journal/journal_record.h"
#include "journal/mfd_file.h"

class ComponentLogger;
class FiscalDataController;
class FiscalDataSnapshotParts;

// The abstract retriever: its four positioning and reading operations.
class MfdFileRetrieveCommand {
 public:
  MfdFileRetrieveCommand(const MfdFileRetrieveCommand&) = delete;
  MfdFileRetrieveCommand& operator=(const MfdFileRetrieveCommand&) = delete;

  virtual int FindByCOO(const char* strMfdFilename, MODELO_ECF modelo,
                        int CooIni, int CooFin) = 0;
  virtual int FindByDate(const char* strMfdFilename, MODELO_ECF modelo,
                         RtcAbsoluteTime DataIni, RtcAbsoluteTime DataFin) = 0;
  virtual int FindAll(const char* strMfdFilename, MODELO_ECF modelo) = 0;
  virtual Command* GetNextCommand() = 0;

  // Allocates the command buffer (if not yet held) and clears the free
  // space; returns this. GetNextCommand answers null until it has run, and
  // also when the buffer could not be allocated.
  MfdFileRetrieveCommand* Init();
  // Frees the command buffer.
  void Free();
  // Closes the journal file when it is open.
  void FreeFile();
  // The replay controller: the state after the last command the caller ran.
  FiscalDataController* GetLastFiscalData();
  // Builds the error command of cmdType (275 or 288) in the command buffer
  // and returns it; null when there is no buffer.
  Command* ReturnErrorCmd(EEscCmd cmdType);

 protected:
  // Binds the replay controller to the replay model (the model unchanged).
  MfdFileRetrieveCommand();
  // Frees the buffer; the file closes with m_File.
  ~MfdFileRetrieveCommand();

  Command* m_Command;          // MaxCmdSize() bytes, or null
  char m_sSignature[32];       // of the last record; zeros when none
  uint32_t m_iMFDFreeSpace;    // from the last free-space record; 0 before
  uint8_t m_iVersion;          // layout version of the last record
  BOOL m_bCmdRecoverError;     // the current sub-file cannot go on
  BOOL m_bCmdEOFError;         // the current sub-file has no more records
  BOOL m_bFirstFile;           // positioned, first sub-file not entered yet
  RtcAbsoluteTime m_CmdExecStart;  // of the last record; 0 when none
  RtcAbsoluteTime m_CmdExecEnd;    // of the last record; 0 when none
  MfdFile m_File;
};

class MfdFileFiscoRetrieveCommand : public MfdFileRetrieveCommand {
 public:
  MfdFileFiscoRetrieveCommand();
  ~MfdFileFiscoRetrieveCommand();

  // Positioning: confirm that the file opens as a journal (its first
  // sub-file a REZ, REC or REF sub-file that lies in the file and whose
  // header reads, or the signature sub-file of an empty journal) and that
  // its sub-file headers carry the parameter (COO, CRZ or opening time),
  // then close it. 1 on success (the replay then starts at the journal's
  // first sub-file, and the caller selects its range itself); 0 for an empty
  // or null name, a file that cannot be opened or is not a journal (a text,
  // a fiscal-memory image, an empty file), or a failed search (the file
  // then stays open until FreeFile or destruction). The model selects the
  // block framing.
  int FindByCOO(const char* strMfdFilename, MODELO_ECF modelo, int CooIni,
                int CooFin) override;
  int FindByDate(const char* strMfdFilename, MODELO_ECF modelo,
                 RtcAbsoluteTime DataIni, RtcAbsoluteTime DataFin) override;
  // Opens and closes the file; 1 when it opens as a journal.
  int FindAll(const char* strMfdFilename, MODELO_ECF modelo) override;
  int FindByCRZ(const char* strMfdFilename, MODELO_ECF modelo, int CrzIni,
                int CrzFin);

  // A command code a replay must run also before its range.
  typedef bool (*WantedCommand)(EEscCmd code);

  // After a successful search, lets the replay begin at the last REZ or REF
  // sub-file whose header value (of `type`: DATA, CRZ or COO) lies below
  // `start` instead of the first sub-file: every command before it has a
  // value at most that header's, so none of them is in a range that begins
  // at `start`, and its snapshot replaces the replay state. The whole
  // journal is replayed as before when the headers do not rise steadily up
  // to that sub-file, when none lies below `start`, or when its snapshot
  // turns out unreadable.
  //
  // A date range goes on to the sub-file at which the heads reach `start`
  // (the day's own, when `start` is a day's first moment) when it opens
  // with a snapshot and every record before it, from the resume point on,
  // starts before `start`: a command's date is then its movement's, set by
  // a document from its own start time or carried from before, or its own
  // start time, and either lies below `start`. A reprinted voucher, which
  // takes an earlier voucher's time, keeps the resume point where it was.
  //
  // Without `wanted` the commands before that sub-file are not read at all.
  // With it, the skipped sub-files are read record by record, nothing run:
  // each stretch from a snapshot up to the next one that holds a command
  // `wanted` answers true for (or a record the reading cannot vouch for) is
  // replayed whole, in journal order, before the resume point, so those
  // commands run on the very state the whole replay gives them. Every
  // later stretch's snapshot is checked here (loaded into parts of their
  // own; the replay model is not written) and loaded when the replay
  // reaches it, the first one's when the replay begins; when one does not
  // load, the whole journal is replayed.
  void ResumeAtSnapshotBefore(EModoParametro type, uint32_t start,
                              WantedCommand wanted = nullptr);

  // For a replay that needs nothing more of the journal than its final
  // state: goes on at the journal's last REZ or REF sub-file when one lies
  // after the sub-file being read. Its snapshot replaces the replay state,
  // so the state at the journal's end is the same; when that snapshot does
  // not load, the whole journal is read again from its first sub-file.
  void SkipToLastSnapshot();

  // The next command in the command buffer (valid until the next call), an
  // error command, or null at the end of the journal, when the file cannot
  // be (re)opened or stepped on, or before Init. After the null that closed
  // the file a further call starts over at the first sub-file.
  Command* GetNextCommand() override;

  // ---- Record decoding (the retriever's reading side) ----

  // Reads the snapshot record that opens a REZ or REF sub-file (type 4, or
  // 11 inflated into at most 65000 bytes) into pComponent, which takes a
  // buffer holding exactly the text. Sets the size-field width. 1 on
  // success, 0 on any failure.
  int MfdFiscoGetComponentFiscalData(ComponentLogger* pComponent);
  // Reads the next record of the current sub-file and decodes it into
  // cmdData (which the caller has zeroed), keeping the record's version,
  // times, signature and free space. 0 success; -1 no record head (the
  // sub-file is exhausted); -2 a malformed record, a field or LEN running
  // past the payload, a LEN above 1024, or a record that carries no command;
  // -3 a failed inflate or compact-item rebuild; -4 a compact item (type 17)
  // whose checksum does not match.
  int MfdFiscoGetBuffer(CommandDataFisco* cmdData);

  // The compact-item operations of command_records/command_record.h:
  // VerifyLogItemCheckSum, RebuildCompactItem (quantity of at most 3 bytes,
  // then 4), DecodeTaxByte and DecodeDecimalsByte.
  static int VerifyLogItemCheckSum(const uint8_t* payload, uint32_t length);
  static int ReconstructVendeItemBuffer(const uint8_t* payload,
                                        uint32_t length, uint8_t* out,
                                        uint32_t capacity);
  static int ReconstructVendeItemBuffer2(const uint8_t* payload,
                                         uint32_t length, uint8_t* out,
                                         uint32_t capacity);
  static SSitTributaria GetSituacaoTrib(unsigned char a_byByte);
  static void GetCasas(unsigned char t_byCasas, int* a_iTipoItem,
                       char* a_cTipoCalculo, int* a_iCasasQuant,
                       int* a_iCasasValor);

  int GetEventSizeBytes() const { return EventSizeBytes; }

  // The damaged stretches met since the positioning (see above): a caller
  // compares it before and after each GetNextCommand.
  uint32_t DamagedStretches() const { return m_DamagedStretches; }
  // The value of the header element `element` (hDATE, hCRZ, hCOO) of the
  // first sub-file entered after the last damaged stretch: every command
  // the stretch lost ran before that sub-file was opened, so none has a
  // later time or a larger counter. False when the element is absent, no
  // sub-file was entered since, or the last damage was a record handed out
  // (its stream cut short), which bounds itself.
  bool StretchBound(uint8_t element, uint32_t* value) const;
  // The movement date of the replay state that the snapshot of that
  // sub-file loaded, the state after every command the stretch lost; false
  // when the sub-file opened without a snapshot or its movement has no date.
  bool StretchMovement(uint32_t* day) const;

 protected:
  enum SubFileEntry {
    kEntered,       // records can be read
    kSnapshotLost,  // hand out the error command 288
    kJournalEnd,    // end of the journal; the file is closed
    kCannotStep     // the next sub-file cannot be reached
  };
  // Enters the sub-file the reader stands on, stepping on to a following
  // REF sub-file while a snapshot cannot be read or loaded. With `check`,
  // a snapshot is loaded into those parts in place of the replay model:
  // the same answers, and the replay model is not written.
  SubFileEntry EnterSubFile(FiscalDataSnapshotParts* check = nullptr);

  // The builder of commands from frames: Dispatch, unless a test supplies
  // a builder of its own commands.
  typedef void (*DispatchFunction)(CommandDataFisco*, Command*);
  void SetDispatch(DispatchFunction dispatch) { m_Dispatch = dispatch; }

 private:
  // Shared start of the positioning operations: a clean replay, then the
  // file opened and, for a search, positioned. 1 on success.
  int Position(const char* strMfdFilename, MODELO_ECF modelo,
               EModoParametro type, uint32_t start, uint32_t end,
               bool search);
  // A bad record: skip to a following REC sub-file (null) or hand out 275;
  // a damaged stretch unless `torn` (cut off by its sub-file's end) and
  // followed by a REC sub-file.
  Command* RecoverFromBadRecord(bool torn);
  // Reads the header and the snapshot of the REZ or REF sub-file the reader
  // stands on and loads it (into `check` when given); true when it loaded.
  // *torn: the snapshot was missing or cut off by its sub-file's end.
  bool LoadOpeningSnapshot(FiscalDataSnapshotParts* check, bool* torn);
  // Whether the file just opened begins as a journal does (FindByCOO); the
  // reader is left on its first sub-file's head.
  bool OpensAsJournal();
  // Counts a damaged stretch; `skipped`: the replay goes on at a later
  // sub-file, whose header bounds what the stretch lost.
  void NoteDamage(bool skipped = true);
  // Keeps the header of a sub-file entered after a damaged stretch.
  void KeepStretchBound(const FileHeader& header);

  // A run of sub-files to replay: from the one that starts at `begin` up
  // to the one that starts at `end` (0: to the journal's end), or only up
  // to record `stop_record` (counted from 1 after any snapshot) of the
  // sub-file that starts at `stop_sub_file` when stop_record is not 0.
  struct Stretch {
    uint32_t begin;
    uint32_t end;
    uint32_t stop_sub_file;
    uint32_t stop_record;
  };
  // What reading a sub-file for wanted commands found.
  enum WantedFound { kNoneWanted, kWantedFound, kNotVouched };

  // Stands on the first sub-file, or on the first stretch of the plan when
  // there is one and its snapshot loads; false when the file cannot be
  // opened.
  bool EnterFirstSubFile(SubFileEntry* entry);
  // Stands on the stretch m_Stretch of the plan and enters it: true when
  // its snapshot (if it opens with one) loaded (into `check` when given, as
  // EnterSubFile).
  bool EnterStretch(FiscalDataSnapshotParts* check = nullptr);
  // Steps to the next sub-file, or to the next stretch's start at the end
  // (or stop) of the current one; 1 when it stands on a valid sub-file.
  int StepToNextSubFile();
  // Whether the record just read is the current stretch's stop.
  bool AtStretchStop() const;
  // Reads the records of the current sub-file (its header already read)
  // without running them, and tells whether one carries a wanted command
  // (*last_wanted: the number of the last one, counted as in Stretch) or a
  // record cannot be vouched for. A sub-file that opens with a snapshot
  // passes it over unread and sets *long_form to its size-field width;
  // other sub-files are read with *long_form.
  WantedFound HoldsWantedCommand(bool opens_with_snapshot, bool* long_form,
                                 WantedCommand wanted, uint32_t* last_wanted);
  // Reads the records of the current sub-file (its header already read)
  // without running them, handing each to `visit` as read by its prefix
  // (JournalRecordReader::ReadPrefixes: fields and control bytes only):
  // false when a record cannot be read or `visit` answers false. A sub-file
  // that opens with a snapshot passes it over unread and sets *long_form to
  // its size-field width; other sub-files are read with *long_form.
  // (Visit: bool(const velqara::JournalRecord&); defined where it is used.)
  template <typename Visit>
  bool ReadRecordsUnrun(bool opens_with_snapshot, bool* long_form,
                        Visit visit);
  // Whether every record of the sub-files from the one that starts at
  // `from` up to the one that starts at `to` was read and starts before
  // `start`, none of them reprinting a voucher.
  bool AllStartBefore(uint32_t from, uint32_t to, uint32_t start);
  // The sub-file at which the heads of the last search reach `start`: 0
  // when the heads end first or it is a REC sub-file (no snapshot).
  uint32_t FirstSnapshotReaching(uint32_t start) const;
  // The last REZ or REF sub-file among the heads of the last search whose
  // value lies below `start`: false when there is none, or when the values
  // do not rise steadily up to it.
  bool FindResumePoint(uint32_t start, uint32_t* resume) const;
  // Reads the sub-files before `resume` for wanted commands and sets the
  // plan: the stretches that hold one, then the resume point's; no plan
  // when a stretch does not enter or `resume` cannot be reached.
  void PlanStretchesBefore(uint32_t resume, WantedCommand wanted);
  // Whether every stretch of the plan but the first enters. The snapshots
  // are loaded into parts of their own, so the replay model stays as it
  // was (cleared, unless a replay ran since the positioning); the reading
  // state is forgotten afterwards.
  bool PlanEnters();
  // Forgets an earlier replay: fresh model, then ForgetReading.
  void ClearReplayState();
  // Forgets an earlier reading: no free space, short sizes, no pending
  // recovery or end of stretch.
  void ForgetReading();
  // The parts the plan's checks load snapshots into, made at the first
  // call; null when they cannot be made.
  FiscalDataSnapshotParts* CheckParts();
  // Whether the replay model is as this retriever's last ClearReplayState
  // left it: no retriever has loaded a snapshot into it, handed out a
  // command or cleared it since.
  bool ModelAsCleared() const;

  int EventSizeBytes;  // width of the record size field: 2 or 4
  uint32_t m_DamagedStretches;  // since the positioning
  bool m_AwaitBound;   // the last damaged stretch waits for its bound
  bool m_BoundKnown;   // m_Bound bounds the last damaged stretch
  FileHeader m_Bound;
  uint32_t m_BoundMovement;  // its snapshot's movement date, 0 when none
  // The record handed out last took in bytes after its command: counted as
  // a damaged stretch at the next GetNextCommand.
  bool m_DamageAfterRecord;
  // The last snapshot that did not read was missing or cut off by the end
  // of its sub-file.
  bool m_SnapshotTorn;
  // The count of the replay model's clearings and writes when this
  // retriever last cleared it (see ClearReplayState).
  uint32_t m_ClearedAt;
  std::vector<Stretch> m_Plan;  // the stretches to replay; empty: all
  size_t m_Stretch;             // the stretch being replayed
  uint32_t m_RecordsRead;       // records read in the current sub-file
  // The heads the last search read, its kind (TOTAL: none) and its start.
  std::vector<MfdFileSearchServices::VisitedHead> m_Heads;
  EModoParametro m_SearchType;
  uint32_t m_SearchStart;
  DispatchFunction m_Dispatch;
  velqara::JournalRecordReader m_Records;
  uint8_t* m_ItemBuffer;  // kItemRebuildBufferSize bytes, allocated once
  std::unique_ptr<FiscalDataSnapshotParts> m_CheckParts;
};

// Starts a clean replay state: the replay model reconstructed as a new model
// and the replay controller bound to it.
void ResetReplayState();

#endif  // VELQARA_REPLAY_MFD_FILE_RETRIEVE_COMMAND_H_
