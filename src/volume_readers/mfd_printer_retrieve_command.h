// The printer's reader of its own journal: MfdFiscoPrinterRetrieveCommand
// finds the journal files of a COO, CCF or date range on the journal volume
// (or one named file), loads each file's fiscal-data snapshot into a
// controller, decodes its records into frames and hands them out, one per
// GetNextCommand call, as ready commands built by Dispatch in one reusable
// slot. The reprint, the CF-e replies, the signature recording and the
// fiscal-data recovery replay the journal with it.
//
// Recovery: a file whose snapshot cannot be read or loaded is read from its
// ".REF" twin; a damaged record of a ".REZ" file switches to its ".REC"
// twin, read from its start. When a twin fails as well (it does not open,
// its snapshot is bad, or a record cannot be read) the reader hands out the
// error command 288 (snapshot) or 275 (record) and goes on: with the next
// file after 288, a twin that does not open or a wrong item checksum; after
// the bad record otherwise. Only the first file that ends after a search
// looks for a ".REC" twin at its clean end. A COO counter that goes back
// ends the reading.
//
// Unlike the library's retriever, times are kept from record to record (a
// record without a time keeps the last one), a head stating a length of 0
// or above 4096 is read three more times 100 ms apart, and the end of the
// data is the end of the file. Records are short-form only, and hostile: a
// record that does not fit its payload is a bad record.
//
// Calling order: construct; Init (either form) or
// InitWithCopyOfFiscalDataDefault; one Find; GetNextCommand until null
// (each command is used and destroyed before the next call: the slot is
// reused); Free. After null nothing more is handed out until a new Find.
// All file access goes through velqara::CurrentJournalFiles(). One thread.
#ifndef VELQARA_VOLUME_READERS_MFD_PRINTER_RETRIEVE_COMMAND_H_
#define VELQARA_VOLUME_READERS_MFD_PRINTER_RETRIEVE_COMMAND_H_

#include <stdint.h>

#include "commands/command.h"
#include "commands/command_data.h"
#include "foundation/rtc_time.h"
#include "journal/journal_format.h"
#include "journal/journal_record.h"
#include "journal_volume/mfd_search.h"

class ComponentLogger;
class FiscalDataController;
class FiscalDataModel;
class ItemComplementoCfe;

// The reader's state and its own fiscal data structures.
class MfdRetrieveCommand {
 public:
  virtual int FindByCOO(int first, int last) = 0;
  virtual int FindByCCF(int first, int last) = 0;
  virtual int FindByDate(RtcAbsoluteTime start, RtcAbsoluteTime end) = 0;
  virtual Command* GetNextCommand() = 0;

  // Resets the search state and allocates its own model, controller (bound
  // to the model), CF-e item complements and command slot; 1, or 0 (nothing
  // kept) when an allocation fails.
  int Init();
  // Resets the search state and allocates only the slot; snapshots are then
  // loaded into the caller's controller, which must outlive the reader. 1,
  // or 0 without a slot.
  int Init(FiscalDataController* controller);
  // Init(), then the caller's current model copied into its own.
  int InitWithCopyOfFiscalDataDefault(FiscalDataController* controller);
  // Releases the slot, the search and its own structures, closes an open
  // file and turns the download indicator off. Safe to repeat.
  void Free();

  FiscalDataController* GetCurrentFDController() { return m_FDController; }

 protected:
  MfdRetrieveCommand();
  virtual ~MfdRetrieveCommand();
  MfdRetrieveCommand(const MfdRetrieveCommand&) = delete;
  MfdRetrieveCommand& operator=(const MfdRetrieveCommand&) = delete;

  void ResetSearch();
  int AllocFiscalDataStructures();
  void FreeFiscalDataStructures();
  void CloseCurrentFile();

  Command* m_Command;
  FiscalDataController* m_FDController;
  FiscalDataModel* m_FDModel;
  ItemComplementoCfe* m_ItemComplCfe;
  uint8_t m_iCmdVersion;
  int m_InitialCOO_CCF;
  int m_FinalCOO_CCF;
  uint32_t m_iMFDFreeSpace;
  char m_sSignature[32];
  RtcAbsoluteTime m_InitialDate;
  RtcAbsoluteTime m_FinalDate;
  RtcAbsoluteTime m_CmdExecStart;
  RtcAbsoluteTime m_CmdExecEnd;
  FilesIterator* m_oFilesIterator;
  SearchParameters m_oSearchParameters;
  char m_sCurrentFileName[256];
  int m_iCurrentFileHandle;
  BOOL m_bCurrentFileEnd;
  BOOL m_bFirstFile;
  BOOL m_bRecoveryFile;
  BOOL m_CheckForRECFile;
  int m_iLastCOO;
  BOOL m_bFiscalDataStructuresAllocated;
};

class MfdFiscoPrinterRetrieveCommand : public MfdRetrieveCommand {
 public:
  MfdFiscoPrinterRetrieveCommand();
  ~MfdFiscoPrinterRetrieveCommand() override;

  // Search the ".REZ" files of a COO or CCF range (the end passed to the
  // search is last + 1) or of a date range, and turn the download indicator
  // on: 1 when a first file was found, 0 when none, -1 when the journal
  // service does not answer.
  int FindByCOO(int first, int last) override;
  int FindByCCF(int first, int last) override;
  int FindByDate(RtcAbsoluteTime start, RtcAbsoluteTime end) override;
  // One named file (at most 255 characters), no search: 1; -22 for null.
  int FindByName(const char* name);

  // The next command (in the slot, bound to the controller), an error
  // command 288 or 275, or null at the end.
  Command* GetNextCommand() override;

  // Reads the file's snapshot record (type 4, or 11 inflated into at most
  // 65000 bytes) into component; 1 or 0.
  int MfdFiscoGetComponentFiscalData(ComponentLogger* component);
  // Reads and decodes the next record into frame (cleared by the caller):
  // 0; -1 end of the file; -2 bad record; -3 inflation or item rebuild
  // failed; -4 wrong item checksum.
  int MfdFiscoGetBuffer(CommandDataFisco* frame);

  // The builder of commands from frames: Dispatch, unless a test supplies
  // its own.
  typedef void (*DispatchFunction)(CommandDataFisco*, Command*);
  void SetDispatch(DispatchFunction dispatch) { m_Dispatch = dispatch; }

  // How many snapshots were loaded into the controller since construction.
  int SnapshotsLoaded() const { return m_iSnapshotsLoaded; }

 private:
  int Find(uint32_t mode, uint32_t initial, uint32_t end);
  // Closes the file and drops the search of an earlier Find.
  void ForgetSearch();
  // Makes name the file the next GetNextCommand opens first.
  void StartAt(const char* name);
  // Opens the current name and loads what it starts with; see the .cc.
  enum OpenResult { kOpened, kOpenFailed, kSnapshotFailed, kTwinNotOpened };
  OpenResult OpenCurrentFile(bool rec_switch, bool* ref_switch);
  // The current name with its last three characters replaced; false when
  // the name is too short to have them.
  bool TwinName(const char* extension, char* twin) const;
  Command* ErrorCommand(EEscCmd code);
  // A record of the current file cannot be used: in a twin the error
  // command 275 (reading goes on after the record); otherwise a switch to
  // the ".REC" twin is pending (null).
  Command* SwitchToRecTwin(char* twin, bool* rec_switch);
  // The file is done: the next call opens the next one.
  void EndFile();

  DispatchFunction m_Dispatch;
  int m_iSnapshotsLoaded = 0;
  velqara::JournalRecordReader m_Records;
  uint8_t* m_ItemBuffer;  // kItemRebuildBufferSize bytes
};

#endif  // VELQARA_VOLUME_READERS_MFD_PRINTER_RETRIEVE_COMMAND_H_
