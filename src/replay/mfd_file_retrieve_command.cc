#include "replay/mfd_file_retrieve_command.h"

#include <string.h>

#include <new>

#include "commands/dispatch.h"
#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_interventions.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "journal/file_header.h"
#include "journal/journal_payload_format.h"
#include "storage/component_logger.h"

namespace {

// The notice of the error commands, in the printer's code page.
const char kRecoveryMessage[] =
    "Erro recuperando dados da MFD!\n"
    "Saltando para o pr\xF3ximo movimento v\xE1lido!\n";

// Counts every clearing of the replay model by a retriever and every
// retriever's call that may write it (a snapshot loaded, a command handed
// out): while it holds the value a retriever's clearing left, the model is
// as that clearing left it. Guarded, as the model, by the exported calls'
// lock.
uint32_t g_ReplayModelChanges = 0;

}  // namespace

void ResetReplayState() {
  // Constructing a model builds every receipt item, which costs more than a
  // replay of a short day; a new model is the same bytes every time, so one
  // is built per process and copied.
  static const FiscalDataModel* const fresh = new FiscalDataModel();
  memcpy(static_cast<void*>(&g_FDModelDLLCopy), fresh, sizeof(FiscalDataModel));
  MarkFiscalDataModelChanged();
  g_FDControllerDLLCopy.Init(&g_FDModelDLLCopy);
}

MfdFileRetrieveCommand::MfdFileRetrieveCommand()
    : m_Command(nullptr),
      m_iMFDFreeSpace(0),
      m_iVersion(0),
      m_bCmdRecoverError(0),
      m_bCmdEOFError(0),
      m_bFirstFile(0),
      m_CmdExecStart(),
      m_CmdExecEnd() {
  memset(m_sSignature, 0, sizeof(m_sSignature));
  g_FDControllerDLLCopy.Init(&g_FDModelDLLCopy);
}

MfdFileRetrieveCommand::~MfdFileRetrieveCommand() { Free(); }

MfdFileRetrieveCommand* MfdFileRetrieveCommand::Init() {
  if (m_Command == nullptr) {
    // Aligned for any command class.
    void* buffer = ::operator new(MaxCmdSize(), std::nothrow);
    // An unknown command until the first record is built in it.
    if (buffer != nullptr) m_Command = CmdUnknown().CopyInto(buffer);
  }
  m_iMFDFreeSpace = 0;
  return this;
}

void MfdFileRetrieveCommand::Free() {
  if (m_Command == nullptr) return;
  ::operator delete(static_cast<void*>(m_Command));
  m_Command = nullptr;
}

void MfdFileRetrieveCommand::FreeFile() {
  if (m_File.IsOpen()) m_File.Close();
}

FiscalDataController* MfdFileRetrieveCommand::GetLastFiscalData() {
  return &g_FDControllerDLLCopy;
}

Command* MfdFileRetrieveCommand::ReturnErrorCmd(EEscCmd cmdType) {
  if (m_Command == nullptr) return nullptr;
  CmdErroRecuperandoDadosMFD error(cmdType);
  error.SetMsgErro(kRecoveryMessage);
  m_Command = error.CopyInto(m_Command);
  m_Command->SetFDController(&g_FDControllerDLLCopy);
  return m_Command;
}

MfdFileFiscoRetrieveCommand::MfdFileFiscoRetrieveCommand()
    : EventSizeBytes(2),
      m_DamagedStretches(0),
      m_AwaitBound(false),
      m_BoundKnown(false),
      m_BoundMovement(0),
      m_DamageAfterRecord(false),
      m_SnapshotTorn(false),
      m_ClearedAt(0),
      m_Stretch(0),
      m_RecordsRead(0),
      m_SearchType(TOTAL),
      m_SearchStart(0),
      m_Dispatch(Dispatch),
      m_ItemBuffer(new (std::nothrow) uint8_t[velqara::kItemRebuildBufferSize]) {}

MfdFileFiscoRetrieveCommand::~MfdFileFiscoRetrieveCommand() {
  delete[] m_ItemBuffer;
}

void MfdFileFiscoRetrieveCommand::ClearReplayState() {
  ResetReplayState();
  m_ClearedAt = ++g_ReplayModelChanges;
  ForgetReading();
}

FiscalDataSnapshotParts* MfdFileFiscoRetrieveCommand::CheckParts() {
  if (m_CheckParts == nullptr) {
    m_CheckParts.reset(new (std::nothrow) FiscalDataSnapshotParts);
  }
  return m_CheckParts.get();
}

bool MfdFileFiscoRetrieveCommand::ModelAsCleared() const {
  return m_ClearedAt == g_ReplayModelChanges;
}

void MfdFileFiscoRetrieveCommand::ForgetReading() {
  m_iMFDFreeSpace = 0;
  EventSizeBytes = 2;
  m_bCmdRecoverError = 0;
  m_bCmdEOFError = 0;
}

int MfdFileFiscoRetrieveCommand::Position(const char* strMfdFilename,
                                          MODELO_ECF modelo,
                                          EModoParametro type, uint32_t start,
                                          uint32_t end, bool search) {
  ClearReplayState();
  m_bFirstFile = 0;
  m_Plan.clear();
  m_Heads.clear();
  m_SearchType = search ? type : TOTAL;
  m_SearchStart = start;
  m_DamagedStretches = 0;
  m_AwaitBound = m_BoundKnown = m_DamageAfterRecord = false;
  FreeFile();
  if (strMfdFilename == nullptr || strMfdFilename[0] == '\0') return 0;
  m_File.SetFileName(strMfdFilename, modelo);
  if (!m_File.Open()) return 0;
  if (!OpensAsJournal()) {
    m_File.Close();
    return 0;
  }
  if (search) {
    MfdFileSearchServices searcher(&m_File);
    searcher.SetParameters(type, start, end);
    if (searcher.SearchAndSetFilePosition(&m_Heads) == -1) return 0;
  }
  m_bFirstFile = 1;
  m_File.Close();
  return 1;
}

bool MfdFileFiscoRetrieveCommand::OpensAsJournal() {
  // An empty journal is its signature sub-file alone (size field 0, or the
  // closing sub-file of a TDM container's journal, of one byte).
  if (m_File.GetCurSubFileType() == SIGNATURE_FILE) {
    const uint32_t size = m_File.GetCurSubFileSize();
    return size == UINT32_MAX || size == 1;
  }
  FileHeader header;
  const bool journal = m_File.BackToCurSubFileBegin() != 0 &&
                       m_File.GetCurSubFileType() != SIGNATURE_FILE &&
                       m_File.GetCurSubFileHeader(&header) != 0;
  m_File.BackToCurSubFileBegin();
  return journal;
}

int MfdFileFiscoRetrieveCommand::FindByCOO(const char* strMfdFilename,
                                           MODELO_ECF modelo, int CooIni,
                                           int CooFin) {
  return Position(strMfdFilename, modelo, COO, static_cast<uint32_t>(CooIni),
                  static_cast<uint32_t>(CooFin), true);
}

int MfdFileFiscoRetrieveCommand::FindByCRZ(const char* strMfdFilename,
                                           MODELO_ECF modelo, int CrzIni,
                                           int CrzFin) {
  return Position(strMfdFilename, modelo, CRZ, static_cast<uint32_t>(CrzIni),
                  static_cast<uint32_t>(CrzFin), true);
}

int MfdFileFiscoRetrieveCommand::FindByDate(const char* strMfdFilename,
                                            MODELO_ECF modelo,
                                            RtcAbsoluteTime DataIni,
                                            RtcAbsoluteTime DataFin) {
  return Position(strMfdFilename, modelo, DATA, DataIni.Seconds(),
                  DataFin.Seconds(), true);
}

int MfdFileFiscoRetrieveCommand::FindAll(const char* strMfdFilename,
                                         MODELO_ECF modelo) {
  return Position(strMfdFilename, modelo, TOTAL, 0, 0, false);
}

void MfdFileFiscoRetrieveCommand::NoteDamage(bool skipped) {
  ++m_DamagedStretches;
  m_AwaitBound = skipped;
  m_BoundKnown = false;
}

void MfdFileFiscoRetrieveCommand::KeepStretchBound(const FileHeader& header) {
  if (!m_AwaitBound) return;
  m_Bound = header;
  m_BoundMovement = 0;
  m_AwaitBound = false;
  m_BoundKnown = true;
}

bool MfdFileFiscoRetrieveCommand::StretchMovement(uint32_t* day) const {
  if (!m_BoundKnown || m_BoundMovement == 0) return false;
  *day = m_BoundMovement;
  return true;
}

bool MfdFileFiscoRetrieveCommand::StretchBound(uint8_t element,
                                               uint32_t* value) const {
  if (!m_BoundKnown) return false;
  FileHeader bound = m_Bound;  // its look-ups are not const
  const FileHeaderElement* found = bound.GetFromType(element);
  if (found == nullptr) return false;
  *value = found->m_oHeaderInfoValue;
  return true;
}

bool MfdFileFiscoRetrieveCommand::LoadOpeningSnapshot(
    FiscalDataSnapshotParts* check, bool* torn) {
  FileHeader header;
  const bool bounds = m_File.GetCurSubFileHeader(&header) &&
                      check == nullptr && m_AwaitBound;
  if (bounds) KeepStretchBound(header);
  ComponentLogger snapshot;
  int loaded = 0;
  *torn = false;
  // A snapshot whose stream stops short is not read: what it gave would
  // load a state that lacks its last parts.
  if (MfdFiscoGetComponentFiscalData(&snapshot) &&
      !m_Records.LastInflateCut()) {
    loaded = check != nullptr ? check->Load(&snapshot)
                              : g_FDControllerDLLCopy.Load(&snapshot);
    if (loaded && bounds) {
      m_BoundMovement =
          g_FDControllerDLLCopy.Jornada_GetDataMovimento().Seconds();
    }
  } else if (snapshot.GetComponentBuffer() == nullptr) {
    *torn = m_SnapshotTorn;
  }
  snapshot.Free();
  return loaded != 0;
}

MfdFileFiscoRetrieveCommand::SubFileEntry
MfdFileFiscoRetrieveCommand::EnterSubFile(FiscalDataSnapshotParts* check) {
  m_RecordsRead = 0;
  if (check == nullptr) ++g_ReplayModelChanges;
  // Only the replay's own entries count damaged stretches, not the checks.
  auto damaged = [this, check]() {
    if (check == nullptr) NoteDamage();
  };
  for (;;) {
    if (m_File.IsMFDFileEnd()) break;
    FileHeader header;
    switch (m_File.GetCurSubFileType()) {
      case REZ_FILE:
      case FD_REC_FILE: {
        bool torn;
        if (LoadOpeningSnapshot(check, &torn)) {
          m_bCmdRecoverError = 0;
          return kEntered;
        }
        m_bCmdRecoverError = 1;
        if (m_File.GetNextSubFileType() != FD_REC_FILE) return kSnapshotLost;
        // A snapshot that a power cut left torn has nothing behind it; any
        // other takes the rest of its sub-file with it.
        if (!torn) damaged();
        if (!m_File.GoToNextSubFile()) {
          damaged();
          return kCannotStep;
        }
        break;
      }
      case REC_FILE:
        if (m_File.GetCurSubFileHeader(&header)) {
          if (check == nullptr) KeepStretchBound(header);
        } else {
          // A twin whose header does not read (the container reader
          // passes over what a cut at its creation leaves): where its
          // records begin is lost, and so may they be.
          damaged();
        }
        // The size field keeps the width of the last snapshot.
        m_Records.SetLongForm(EventSizeBytes == 4);
        return kEntered;
      default:
        // The signature sub-file ends the journal; a sub-file of any other
        // kind is not the journal's.
        if (m_File.GetCurSubFileType() != SIGNATURE_FILE) damaged();
        m_File.Close();
        return kJournalEnd;
    }
  }
  // The journal ended without its signature sub-file: it was cut short.
  damaged();
  m_File.Close();
  return kJournalEnd;
}

Command* MfdFileFiscoRetrieveCommand::RecoverFromBadRecord(bool torn) {
  m_bCmdRecoverError = 1;
  if (m_File.GetNextSubFileType() == REC_FILE) {
    // The REC sub-file goes on where the printer went on after a power cut,
    // which may leave a torn record, and nothing after it, behind.
    if (!torn) NoteDamage();
    return nullptr;
  }
  NoteDamage();
  return ReturnErrorCmd(CMD_ERRO_RECUPERANDO_CMD_MFD);
}

Command* MfdFileFiscoRetrieveCommand::GetNextCommand() {
  ++g_ReplayModelChanges;
  if (m_Command == nullptr) return nullptr;
  if (m_DamageAfterRecord) {
    m_DamageAfterRecord = false;
    NoteDamage(false);
  }
  CommandDataFisco cmdData;
  for (;;) {
    if (m_bFirstFile || m_bCmdRecoverError || m_bCmdEOFError ||
        m_File.IsSubFileEnd()) {
      m_bCmdRecoverError = 0;
      m_bCmdEOFError = 0;
      SubFileEntry entry;
      if (m_bFirstFile) {
        if (!EnterFirstSubFile(&entry)) {
          NoteDamage();  // the journal no longer opens
          return nullptr;
        }
      } else {
        if (m_File.IsOpen()) {
          if (!StepToNextSubFile()) {
            // Past the last sub-file stands the signature sub-file; any
            // other end is a journal cut short or a sub-file out of reach.
            if (m_File.GetCurSubFileType() != SIGNATURE_FILE) NoteDamage();
            return nullptr;
          }
        } else if (!m_File.Open()) {
          NoteDamage();
          return nullptr;
        }
        entry = EnterSubFile();
      }
      switch (entry) {
        case kEntered: break;
        case kSnapshotLost:
          NoteDamage();
          return ReturnErrorCmd(CMD_ERRO_RECUPERANDO_FISCALDATA_MFD);
        default: return nullptr;
      }
    }

    cmdData = CommandDataFisco();
    int read = MfdFiscoGetBuffer(&cmdData);
    ++m_RecordsRead;
    // Past a stretch's last wanted command the replay goes on at the next.
    if (AtStretchStop()) m_bCmdEOFError = 1;
    if (read == -1) {
      m_bCmdEOFError = 1;
      continue;
    }
    if (read == 0) {
      cmdData.Validate();
      m_Command->SetCmdVersion(m_iVersion);
      m_Dispatch(&cmdData, m_Command);
      if (m_Command->IsValid()) {
        m_Command->SetInstanceType(IT_DLL);
        m_Command->SetExecStart(m_CmdExecStart);
        m_Command->SetExecEnd(m_CmdExecEnd);
        m_Command->SetSignatureDoc(m_sSignature);
        m_Command->SetFDController(&g_FDControllerDLLCopy);
        if (m_iMFDFreeSpace != 0) {
          g_FDControllerDLLCopy.InfoMFD_SetPercentualLivreMFD(
              static_cast<double>(m_iMFDFreeSpace) /
              static_cast<double>(velqara::kJournalTotalBytes) * 100.0);
        }
        return m_Command;
      }
    }
    // A record the sub-file's end cut off is the torn one a power cut
    // leaves.
    const bool torn =
        read == -2 && m_Records.LastDamage() == velqara::kDamagePayloadCut;
    Command* error = RecoverFromBadRecord(torn);
    if (error != nullptr) return error;
  }
}
