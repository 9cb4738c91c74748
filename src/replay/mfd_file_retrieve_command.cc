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
  FreeFile();
  if (strMfdFilename == nullptr || strMfdFilename[0] == '\0') return 0;
  m_File.SetFileName(strMfdFilename, modelo);
  if (!m_File.Open()) return 0;
  if (search) {
    MfdFileSearchServices searcher(&m_File);
    searcher.SetParameters(type, start, end);
    if (searcher.SearchAndSetFilePosition(&m_Heads) == -1) return 0;
  }
  m_bFirstFile = 1;
  m_File.Close();
  return 1;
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

MfdFileFiscoRetrieveCommand::SubFileEntry
MfdFileFiscoRetrieveCommand::EnterSubFile(FiscalDataSnapshotParts* check) {
  m_RecordsRead = 0;
  if (check == nullptr) ++g_ReplayModelChanges;
  for (;;) {
    if (m_File.IsMFDFileEnd()) break;
    FileHeader header;
    switch (m_File.GetCurSubFileType()) {
      case REZ_FILE:
      case FD_REC_FILE: {
        m_File.GetCurSubFileHeader(&header);
        ComponentLogger snapshot;
        int loaded = 0;
        if (MfdFiscoGetComponentFiscalData(&snapshot)) {
          loaded = check != nullptr ? check->Load(&snapshot)
                                    : g_FDControllerDLLCopy.Load(&snapshot);
          snapshot.Free();
        }
        if (loaded) {
          m_bCmdRecoverError = 0;
          return kEntered;
        }
        m_bCmdRecoverError = 1;
        if (m_File.GetNextSubFileType() != FD_REC_FILE) return kSnapshotLost;
        if (!m_File.GoToNextSubFile()) return kCannotStep;
        break;
      }
      case REC_FILE:
        m_File.GetCurSubFileHeader(&header);
        // The size field keeps the width of the last snapshot.
        m_Records.SetLongForm(EventSizeBytes == 4);
        return kEntered;
      default:  // the signature sub-file that ends the journal
        m_File.Close();
        return kJournalEnd;
    }
  }
  m_File.Close();
  return kJournalEnd;
}

Command* MfdFileFiscoRetrieveCommand::RecoverFromBadRecord() {
  m_bCmdRecoverError = 1;
  if (m_File.GetNextSubFileType() == REC_FILE) return nullptr;
  return ReturnErrorCmd(CMD_ERRO_RECUPERANDO_CMD_MFD);
}

Command* MfdFileFiscoRetrieveCommand::GetNextCommand() {
  ++g_ReplayModelChanges;
  if (m_Command == nullptr) return nullptr;
  CommandDataFisco cmdData;
  for (;;) {
    if (m_bFirstFile || m_bCmdRecoverError || m_bCmdEOFError ||
        m_File.IsSubFileEnd()) {
      m_bCmdRecoverError = 0;
      m_bCmdEOFError = 0;
      SubFileEntry entry;
      if (m_bFirstFile) {
        if (!EnterFirstSubFile(&entry)) return nullptr;
      } else {
        if (m_File.IsOpen()) {
          if (!StepToNextSubFile()) return nullptr;
        } else if (!m_File.Open()) {
          return nullptr;
        }
        entry = EnterSubFile();
      }
      switch (entry) {
        case kEntered: break;
        case kSnapshotLost:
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
    Command* error = RecoverFromBadRecord();
    if (error != nullptr) return error;
  }
}
