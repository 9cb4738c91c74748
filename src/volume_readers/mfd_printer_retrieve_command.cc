/*
 * Replays the printer's own journal as a stream of commands. A Find call leaves a first file name
 * and, for range searches, an iterator; GetNextCommand then opens that file, loads its snapshot
 * into the controller, and turns one record per pass into a command. MfdFiscoGetBuffer reads and
 * decodes the record, and m_Dispatch builds the command in the slot that m_Command points to. The
 * file handle carries the state between calls: above 0 a file is open, 0 means none is open, and
 * below 0 the reading is over until a new Find. Damage is handled inside GetNextCommand by
 * changing the file name to a twin and looping again.
 */
#include "volume_readers/mfd_printer_retrieve_command.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "commands/dispatch.h"
#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_interventions.h"
#include "commands/fiscal_commands_release.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/item_complemento_cfe.h"
#include "journal/journal_payload_format.h"
#include "command_records/command_record.h"
#include "volume_readers/journal_files.h"
#include "platform/devices/prn_buffer.h"
#include "printer/printer_device.h"
#include "storage/component_logger.h"
#include "storage/logger_service.h"

using namespace velqara;

namespace {

const int kItemComplements = 999;
// These retries apply to command records; the snapshot is read with 0 retries and no pause.
const int kHeadRetries = 3;
const unsigned kHeadRetryPauseMs = 100;
const char kJournalRoot[] = "\\";

// Results of MfdFiscoGetBuffer.
const int kBufferRead = 0;
// GetNextCommand chooses its recovery by these values. DecodeCommandRecord's result is passed
// through unchanged, so its codes have to agree with them.
const int kEndOfFile = -1;
const int kBadRecord = -2;
const int kRebuildFailed = -3;
const int kItemChecksumWrong = -4;

// The accented letter is written as a single byte by hex escape. The escape ends at the x that
// follows, because x is not a hex digit.
const char kSnapshotLostMessage[] =
    "Erro recuperando dados da MFD!\n"
    "Saltando para o pr\xF3ximo movimento v\xE1lido!\n";
const char kRecordLostMessage[] =
    "Erro recuperando comando da MFD!\n"
    "Saltando para o pr\xF3ximo movimento v\xE1lido!\n";

// Reads the journal file header at the handle's position and drops it.
void SkipHeader(int handle) {
  // The first byte gives the header's length, itself included: for 16, another 15 bytes are read.
  // The largest value, 255, asks for 254 more, which fits the array. A length of 0 skips nothing
  // further.
  unsigned char header[256];
  const JournalFiles& files = CurrentJournalFiles();
  if (files.read(handle, header, 1) != 1 || header[0] < 1) return;
  files.read(handle, header, header[0] - 1);
}

}  // namespace

// Declared with the command classes that hold a retriever.
void ReleaseRetriever(MfdFiscoPrinterRetrieveCommand** a_ppRetriever) {
  if (*a_ppRetriever == nullptr) return;
  (*a_ppRetriever)->Free();
  // The destructor runs Free again, so Free has to stand being repeated. Clearing the caller's
  // pointer afterwards turns a second release into a no-op.
  delete *a_ppRetriever;
  *a_ppRetriever = nullptr;
}

// ---- MfdRetrieveCommand ----

MfdRetrieveCommand::MfdRetrieveCommand()
    : m_Command(nullptr),
      m_FDController(nullptr),
      m_FDModel(nullptr),
      m_ItemComplCfe(nullptr),
      m_oFilesIterator(nullptr),
      m_bFiscalDataStructuresAllocated(0) {
  // ResetSearch deletes m_oFilesIterator, so the initializer list has to set that pointer to null
  // first.
  ResetSearch();
  m_bCurrentFileEnd = 0;
  m_InitialDate = RtcAbsoluteTime();
  m_FinalDate = RtcAbsoluteTime();
}

MfdRetrieveCommand::~MfdRetrieveCommand() { Free(); }

// Forgets the open handle without closing it, so both Init forms call CloseCurrentFile before
// this. The bounds of -1 mean that no COO or CCF range is set, which OpenCurrentFile tests before
// it passes them to the controller.
void MfdRetrieveCommand::ResetSearch() {
  m_iCmdVersion = 0;
  m_InitialCOO_CCF = -1;
  m_FinalCOO_CCF = -1;
  m_iMFDFreeSpace = 0;
  memset(m_sSignature, 0, sizeof(m_sSignature));
  m_CmdExecStart = RtcAbsoluteTime();
  m_CmdExecEnd = RtcAbsoluteTime();
  delete m_oFilesIterator;
  m_oFilesIterator = nullptr;
  memset(&m_oSearchParameters, 0, sizeof(m_oSearchParameters));
  memset(m_sCurrentFileName, 0, sizeof(m_sCurrentFileName));
  m_iCurrentFileHandle = 0;
  m_bFirstFile = 0;
  m_bRecoveryFile = 0;
  m_CheckForRECFile = 1;
  m_iLastCOO = 0;
}

// The member pointers are overwritten here, so earlier structures must already be released. The
// four allocations are tested together; on failure the ones that succeeded are given back, and
// deleting a null pointer does nothing.
int MfdRetrieveCommand::AllocFiscalDataStructures() {
  m_FDModel = new (std::nothrow) FiscalDataModel();
  m_FDController = new (std::nothrow) FiscalDataController();
  m_ItemComplCfe = new (std::nothrow) ItemComplementoCfe[kItemComplements];
  // Raw storage, not an object: each command is later placed in these same kCommandSlotSize bytes.
  void* slot = ::operator new(
      kCommandSlotSize, std::nothrow);
  if (m_FDModel == nullptr || m_FDController == nullptr ||
      m_ItemComplCfe == nullptr || slot == nullptr) {
    delete m_FDModel;
    delete m_FDController;
    delete[] m_ItemComplCfe;
    ::operator delete(slot);
    m_FDModel = nullptr;
    m_FDController = nullptr;
    m_ItemComplCfe = nullptr;
    return 0;
  }
  // A placeholder command makes m_Command non-null, which GetNextCommand takes as the sign that an
  // Init has succeeded.
  m_Command = CmdUnknown().CopyInto(slot);
  m_bFiscalDataStructuresAllocated = 1;
  return 1;
}

void MfdRetrieveCommand::FreeFiscalDataStructures() {
  // The slot came from ::operator new, so it goes back the same way. No destructor runs here; a
  // command still in the slot must have been destroyed by its user.
  if (m_Command != nullptr) {
    ::operator delete(static_cast<void*>(m_Command));
    m_Command = nullptr;
  }
  // Ownership decides: a caller's controller is never released.
  if (m_bFiscalDataStructuresAllocated) {
    // The controller goes before the model, as Init bound it to that model.
    delete m_FDController;
    delete m_FDModel;
    delete[] m_ItemComplCfe;
    m_bFiscalDataStructuresAllocated = 0;
  }
  m_FDController = nullptr;
  m_FDModel = nullptr;
  m_ItemComplCfe = nullptr;
}

void MfdRetrieveCommand::CloseCurrentFile() {
  // Both 0 and -1 mean there is nothing to close. The handle ends as 0, so a caller that wants to
  // end the reading sets -1 after this call.
  if (m_iCurrentFileHandle > 0) {
    CurrentJournalFiles().close_read(m_iCurrentFileHandle);
  }
  m_iCurrentFileHandle = 0;
}

int MfdRetrieveCommand::Init() {
  // The close comes first because ResetSearch would zero the handle and lose the open file.
  CloseCurrentFile();
  FreeFiscalDataStructures();
  ResetSearch();
  m_bCurrentFileEnd = 0;
  if (!AllocFiscalDataStructures()) return 0;
  m_FDController->Init(m_FDModel);
  m_FDController->Cupom_InitItemComplementoCfe(m_ItemComplCfe);
  return 1;
}

int MfdRetrieveCommand::Init(FiscalDataController* controller) {
  CloseCurrentFile();
  FreeFiscalDataStructures();
  ResetSearch();
  void* slot = ::operator new(
      kCommandSlotSize, std::nothrow);
  // A null controller is refused as well, and the new slot is released. m_Command then stays null,
  // so GetNextCommand returns null.
  if (slot == nullptr || controller == nullptr) {
    ::operator delete(slot);
    return 0;
  }
  m_Command = CmdUnknown().CopyInto(slot);
  // m_bFiscalDataStructuresAllocated stays 0 after FreeFiscalDataStructures, which marks this
  // controller as borrowed.
  m_FDController = controller;
  m_FDController->Cupom_InitItemComplementoCfe();
  return 1;
}

int MfdRetrieveCommand::InitWithCopyOfFiscalDataDefault(
    FiscalDataController* controller) {
  // When the controller is null, the structures that Init made stay allocated until Free or the
  // next Init.
  if (!Init() || controller == nullptr) return 0;
  return controller->GetCopyOfCurrentFDModel(m_FDModel);
}

void MfdRetrieveCommand::Free() {
  CloseCurrentFile();
  delete m_oFilesIterator;
  m_oFilesIterator = nullptr;
  FreeFiscalDataStructures();
  // There may be no current printer device, hence the test.
  if (PrinterDevice* current = CurrentPrinterDevice()) current->ClearLedDownloadState();
}

// ---- MfdFiscoPrinterRetrieveCommand ----

MfdFiscoPrinterRetrieveCommand::MfdFiscoPrinterRetrieveCommand()
    : m_Dispatch(Dispatch),
      m_ItemBuffer(new (std::nothrow) uint8_t[kItemRebuildBufferSize]) {}

MfdFiscoPrinterRetrieveCommand::~MfdFiscoPrinterRetrieveCommand() {
  Free();
  // The item buffer lives as long as the object: Init and Free leave it alone, and it is released
  // here.
  delete[] m_ItemBuffer;
}

int MfdFiscoPrinterRetrieveCommand::Find(uint32_t mode, uint32_t initial,
                                         uint32_t end) {
  const JournalFiles& files = CurrentJournalFiles();
  // Drops the earlier search before its parameters are overwritten, so no old iterator is left
  // beside new parameters.
  ForgetSearch();
  // The indicator stays on through the whole replay; Free turns it off.
  if (PrinterDevice* current = CurrentPrinterDevice()) current->SetLedDownloadState();
  if (files.set_search(mode, initial, end, &m_oSearchParameters) != 0) {
    return -1;
  }
  m_oFilesIterator = MfdSearchServices::findFiles(
      kJournalRoot, files.accept_rz, 1, &m_oSearchParameters);
  if (m_oFilesIterator == nullptr) return -1;
  // Set before the first next, so the iterator has the open function from its first file on.
  m_oFilesIterator->setOpenFileQuery(files.open_file);
  const char* first = m_oFilesIterator->next();
  if (first == nullptr) return 0;
  StartAt(first);
  // Allows one more look for a ".REC" twin at a clean end of file. FindByName leaves this flag as
  // it is.
  m_CheckForRECFile = 1;
  return 1;
}

int MfdFiscoPrinterRetrieveCommand::FindByCOO(int first, int last) {
  // The inclusive bounds are kept for the controller, while the search gets the end plus one. For
  // 100 to 120 the fields hold 100 and 120, and the search receives 100 and 121.
  m_InitialCOO_CCF = first;
  m_FinalCOO_CCF = last;
  return Find(hCOO, static_cast<uint32_t>(first),
              static_cast<uint32_t>(last) + 1);
}

int MfdFiscoPrinterRetrieveCommand::FindByCCF(int first, int last) {
  // CCF bounds share the two fields with COO bounds, so the latest of these searches decides what
  // they hold.
  m_InitialCOO_CCF = first;
  m_FinalCOO_CCF = last;
  return Find(hCCF, static_cast<uint32_t>(first),
              static_cast<uint32_t>(last) + 1);
}

int MfdFiscoPrinterRetrieveCommand::FindByDate(RtcAbsoluteTime start,
                                               RtcAbsoluteTime end) {
  m_InitialDate = start;
  m_FinalDate = end;
  // Dates go to the search as plain seconds, without the extra one that number ranges add.
  return Find(hDATE, start.Seconds(), end.Seconds());
}

int MfdFiscoPrinterRetrieveCommand::FindByName(const char* name) {
  // Refused before ForgetSearch, so a search already running is left untouched.
  if (name == nullptr) return -22;
  ForgetSearch();
  StartAt(name);
  return 1;
}

void MfdFiscoPrinterRetrieveCommand::ForgetSearch() {
  CloseCurrentFile();
  delete m_oFilesIterator;
  m_oFilesIterator = nullptr;
  // Without this reset, a new search from COO 100 after a replay that reached 500 would look like
  // a journal that went back, and GetNextCommand would stop at once.
  m_iLastCOO = 0;
}

void MfdFiscoPrinterRetrieveCommand::StartAt(const char* name) {
  // A name longer than the field is cut to fit and still ends in a zero byte.
  snprintf(m_sCurrentFileName, sizeof(m_sCurrentFileName), "%s", name);
  // Tells GetNextCommand to open this name directly instead of asking the iterator for the next
  // one.
  m_bFirstFile = 1;
  m_bRecoveryFile = 0;
  m_bCurrentFileEnd = 0;
}

bool MfdFiscoPrinterRetrieveCommand::TwinName(const char* extension,
                                              char* twin) const {
  size_t length = strlen(m_sCurrentFileName);
  // A 12-character name keeps its first 9 characters and gets three new ones. The length does not
  // change, so a twin array as large as m_sCurrentFileName is enough.
  if (length < 3) return false;
  memcpy(twin, m_sCurrentFileName, length - 3);
  memcpy(twin + length - 3, extension, 4);  // three letters and the end
  return true;
}

void MfdFiscoPrinterRetrieveCommand::EndFile() {
  m_bCurrentFileEnd = 1;
  // Clears the twin state too, so that the next file can use its own twins.
  m_bRecoveryFile = 0;
}

Command* MfdFiscoPrinterRetrieveCommand::ErrorCommand(EEscCmd code) {
  CmdErroRecuperandoDadosMFD error(code);
  error.SetMsgErro(code == CMD_ERRO_RECUPERANDO_FISCALDATA_MFD
                       ? kSnapshotLostMessage
                       : kRecordLostMessage);
  if (code == CMD_ERRO_RECUPERANDO_FISCALDATA_MFD) {
    memset(static_cast<void*>(m_Command), 0, kCommandSlotSize);
  }
  // The error takes the slot over, so a command handed out earlier must no longer be in use.
  m_Command = error.CopyInto(m_Command);
  m_Command->SetFDController(m_FDController);
  return m_Command;
}

// Opens m_sCurrentFileName. A ".REC" twin (rec_switch) starts with records;
// any other file with a snapshot, loaded into the controller. *ref_switch:
// the file is the ".REF" twin asked for; it becomes the recovery file once
// its snapshot is read.
MfdFiscoPrinterRetrieveCommand::OpenResult
MfdFiscoPrinterRetrieveCommand::OpenCurrentFile(bool rec_switch,
                                                bool* ref_switch) {
  const JournalFiles& files = CurrentJournalFiles();
  m_iCurrentFileHandle = files.open_read(m_sCurrentFileName);
  m_bCurrentFileEnd = 0;
  if (m_iCurrentFileHandle < 0) {
    // An ordinary file that does not open leaves the handle negative, and GetNextCommand then
    // returns null until a new Find.
    if (!rec_switch && !*ref_switch) return kOpenFailed;
    // For a twin the handle goes back to 0, since a negative one would stop the next call from
    // moving on to the following file.
    m_iCurrentFileHandle = 0;
    return kTwinNotOpened;
  }
  SkipHeader(m_iCurrentFileHandle);
  if (rec_switch) {
    m_bRecoveryFile = 1;  // a ".REC" file carries no snapshot
    return kOpened;
  }
  ComponentLogger component;
  int loaded = 0;
  if (MfdFiscoGetComponentFiscalData(&component)) {
    loaded = m_FDController->Load(&component);
    // The initial -1 fails this test, and so does a range whose last number is below its first.
    // Otherwise the bounds are set for each file whose snapshot was read, after the load.
    if (m_InitialCOO_CCF >= 0 && m_FinalCOO_CCF >= m_InitialCOO_CCF) {
      m_FDController->DadosReimpressao_SetCOOInicial(m_InitialCOO_CCF);
      m_FDController->DadosReimpressao_SetCOOFinal(m_FinalCOO_CCF);
    }
    component.Free();
    // This happens even when Load has failed. A ".REF" twin that was read but not loaded is
    // therefore known by m_bRecoveryFile, and one that was not read by ref_switch, which is why
    // GetNextCommand tests both.
    if (*ref_switch) {
      m_bRecoveryFile = 1;
      *ref_switch = false;
    }
    // Own structures bring their own complement array; with a borrowed controller the call without
    // an argument is used.
    if (m_bFiscalDataStructuresAllocated) {
      m_FDController->Cupom_InitItemComplementoCfe(m_ItemComplCfe);
    } else {
      m_FDController->Cupom_InitItemComplementoCfe();
    }
  } else {
    component.Free();
  }
  if (loaded) ++m_iSnapshotsLoaded;
  return loaded ? kOpened : kSnapshotFailed;
}

Command* MfdFiscoPrinterRetrieveCommand::SwitchToRecTwin(char* twin,
                                                        bool* rec_switch) {
  // The twin stays open here, so a later call can go on with the record after the damaged one. No
  // further twin is tried.
  if (m_bRecoveryFile) return ErrorCommand(CMD_ERRO_RECUPERANDO_CMD_MFD);
  if (!TwinName("REC", twin)) {
    EndFile();
    return ErrorCommand(CMD_ERRO_RECUPERANDO_CMD_MFD);
  }
  // As for every switch to a twin: the twin's clean end does not look for a
  // twin of its own (it would be the twin itself again).
  *rec_switch = true;
  m_CheckForRECFile = 0;
  return nullptr;
}

Command* MfdFiscoPrinterRetrieveCommand::GetNextCommand() {
  // A negative handle means that the reading has ended; a null slot means that no Init succeeded.
  if (m_iCurrentFileHandle < 0 || m_Command == nullptr) return nullptr;
  // Switch requests live within one call: the next pass of the loop acts on them, and nothing
  // pending outlasts a return.
  bool rec_switch = false;
  bool ref_switch = false;
  char twin[sizeof(m_sCurrentFileName)];
  for (;;) {
    if (m_bFirstFile || m_bCurrentFileEnd || rec_switch || ref_switch) {
      if (m_bFirstFile) {
        m_bFirstFile = 0;
      } else {
        // Moving to a twin does not advance the iterator, so after the twin the walk goes on with
        // the file that follows the damaged one.
        CloseCurrentFile();
        if (rec_switch || ref_switch) {
          memcpy(m_sCurrentFileName, twin, sizeof(m_sCurrentFileName));
        } else if (m_oFilesIterator == nullptr) {
          // A search by name has no iterator, so nothing follows its file or that file's twin.
          return nullptr;
        } else {
          const char* next = m_oFilesIterator->next();
          if (next == nullptr) {
            // Marks the end of the whole walk; later calls stop at the first test.
            m_iCurrentFileHandle = -1;
            memset(m_sCurrentFileName, 0, sizeof(m_sCurrentFileName));
            EndFile();
            return nullptr;
          }
          snprintf(m_sCurrentFileName, sizeof(m_sCurrentFileName), "%s", next);
        }
      }
      // Taken before the call, which can clear ref_switch; it decides between the snapshot error
      // and the record error.
      const bool was_ref_switch = ref_switch;
      switch (OpenCurrentFile(rec_switch, &ref_switch)) {
        case kOpened:
          // OpenCurrentFile clears ref_switch itself, but rec_switch is cleared here. Left set, it
          // would reopen the twin on each pass.
          rec_switch = false;
          break;
        case kOpenFailed:
          return nullptr;
        case kTwinNotOpened:
          // A twin that is missing is a damaged twin: its reason, then the
          // next file.
          EndFile();
          return ErrorCommand(was_ref_switch
                                  ? CMD_ERRO_RECUPERANDO_FISCALDATA_MFD
                                  : CMD_ERRO_RECUPERANDO_CMD_MFD);
        case kSnapshotFailed:
          // A failed ".REF" twin, whether its snapshot did not read or did
          // not load, ends with 288 and the next file.
          if (m_bRecoveryFile || ref_switch) {
            EndFile();
            return ErrorCommand(CMD_ERRO_RECUPERANDO_FISCALDATA_MFD);
          }
          if (!TwinName("REF", twin)) {
            EndFile();
            return ErrorCommand(CMD_ERRO_RECUPERANDO_FISCALDATA_MFD);
          }
          ref_switch = true;
          // Restarts the loop, which closes this file and opens the ".REF" name before a record is
          // read.
          continue;
      }
    }

    // A fresh frame for each record, since MfdFiscoGetBuffer expects a cleared one.
    CommandDataFisco frame;
    switch (MfdFiscoGetBuffer(&frame)) {
      case kBufferRead: {
        // m_iLastCOO is the counter as it stood when the last command was handed out. If that was
        // 500 and a new snapshot brings 480, the reading ends; an equal counter passes.
        if (m_FDController->Contador_Get(COUNTER_COO) < m_iLastCOO) {
          // The journal went back: nothing more until a new search.
          CloseCurrentFile();
          m_iCurrentFileHandle = -1;
          return nullptr;
        }
        frame.Validate();
        // The version has to be in the slot before the dispatch, which receives that same command.
        m_Command->SetCmdVersion(m_iCmdVersion);
        m_Dispatch(&frame, m_Command);
        if (m_Command->IsValid()) {
          // These are set after the dispatch, so they go to the command it built.
          m_Command->SetExecStart(m_CmdExecStart);
          m_Command->SetExecEnd(m_CmdExecEnd);
          m_Command->SetSignatureDoc(m_sSignature);
          m_Command->SetFDController(m_FDController);
          const uint32_t size = m_FDController->InfoMFD_GetTamanhoMFD();
          // A journal size of 0 leaves the percentage as it is.
          if (m_iMFDFreeSpace != 0 && size != 0) {
            // The casts keep the fraction: 250 free of 1000 gives 0.25 and then 25 percent, where
            // whole-number division would give 0.
            m_FDController->InfoMFD_SetPercentualLivreMFD(
                static_cast<double>(m_iMFDFreeSpace) /
                static_cast<double>(size) * 100.0);
          }
          m_iLastCOO = m_FDController->Contador_Get(COUNTER_COO);
          return m_Command;
        }
        // A record that decodes but gives no valid command is handled like a damaged one.
        Command* error = SwitchToRecTwin(twin, &rec_switch);
        if (error != nullptr) return error;
        break;
      }
      case kItemChecksumWrong:
        // A wrong checksum inside a twin drops the rest of that file without an error command, and
        // the loop moves on to the next file.
        if (m_bRecoveryFile) {
          EndFile();
        } else if (TwinName("REC", twin)) {
          rec_switch = true;
          m_CheckForRECFile = 0;
        } else {
          EndFile();
        }
        break;
      case kEndOfFile:
        EndFile();
        if (m_CheckForRECFile && TwinName("REC", twin)) {
          const JournalFiles& files = CurrentJournalFiles();
          // Opened just to learn whether the twin exists. Switching without this test would hand
          // out a record error for a missing twin, which is no error at a clean end.
          int handle = files.open_read(twin);
          if (handle >= 0) {
            files.close_read(handle);
            rec_switch = true;
          }
        }
        // Cleared whether or not a twin was found, so later clean ends go straight to the next
        // file.
        m_CheckForRECFile = 0;
        break;
      default: {  // bad record, failed inflation or rebuild
        Command* error = SwitchToRecTwin(twin, &rec_switch);
        if (error != nullptr) return error;
        break;
      }
    }
  }
}

int MfdFiscoPrinterRetrieveCommand::MfdFiscoGetComponentFiscalData(
    ComponentLogger* component) {
  if (component == nullptr || m_iCurrentFileHandle <= 0) return 0;
  JournalFileSource source(m_iCurrentFileHandle, 0, 0);
  m_Records.SetLongForm(false);
  JournalRecord record;
  // Reads one record, the first after the file header, so the handle is left at the first command
  // record.
  int result = m_Records.ReadNext(&source, &record);
  if (result == kNoMoreRecords) m_bCurrentFileEnd = 1;
  if (result != kRecordRead) return 0;
  return TakeSnapshotText(record, component);
}

int MfdFiscoPrinterRetrieveCommand::MfdFiscoGetBuffer(CommandDataFisco* frame) {
  // Unlike the times, a signature belongs to one record; without this a record lacking one would
  // carry the previous signature.
  memset(m_sSignature, 0, sizeof(m_sSignature));
  if (frame == nullptr || m_iCurrentFileHandle <= 0) return kBadRecord;
  JournalFileSource source(m_iCurrentFileHandle, kHeadRetries,
                           kHeadRetryPauseMs);
  m_Records.SetLongForm(false);
  JournalRecord record;
  int result = m_Records.ReadNext(&source, &record);
  if (result == kNoMoreRecords) {
    m_bCurrentFileEnd = 1;
    return kEndOfFile;
  }
  if (result != kRecordRead) {
    // A head cut short counts as the end of the file. A cut payload is a bad record, and nothing
    // can follow it in this file. After a payload that does not inflate, the file is not marked as
    // ended.
    switch (m_Records.LastDamage()) {
      case kDamageHeadCut:
        m_bCurrentFileEnd = 1;
        return kEndOfFile;
      case kDamagePayloadCut:
        m_bCurrentFileEnd = 1;
        return kBadRecord;
      case kDamageNotInflated:
        return kRebuildFailed;
      default:
        return kBadRecord;
    }
  }
  // Times are kept from record to record: a record sets only what it
  // carries (a single time of types 1, 2, 8 and 9 is both times).
  switch (record.type) {
    case INIT_TIME_CMD: case INIT_TIME_CMD_ZLIB:
      m_CmdExecStart = m_CmdExecEnd = record.start_time;
      break;
    case FINISH_TIME_CMD: case FINISH_TIME_CMD_ZLIB:
      m_CmdExecStart = m_CmdExecEnd = record.finish_time;
      break;
    case EVENT_WITH_INIT_SIG_ZLIB:
      m_CmdExecStart = record.start_time;
      break;
    case BOTH_TIMES_CMD: case BOTH_TIMES_CMD_ZLIB:
    case EVENT_WITH_SIGNATURE: case EVENT_WITH_SIGNATURE_ZLIB:
    case EVENT_MFDSIZE: case EVENT_MFDSIZE_ZLIB:
      m_CmdExecStart = record.start_time;
      m_CmdExecEnd = record.finish_time;
      break;
    // A TIMELESS_CMD record arrives here: after a record with times 100 and 105, its command also
    // gets 100 and 105.
    default:
      break;
  }
  KeepSignatureAndFreeSpace(record, m_sSignature, &m_iMFDFreeSpace);
  return DecodeCommandRecord(record, m_ItemBuffer, kItemRebuildBufferSize,
                             frame, &m_iCmdVersion);
}
