// The journal record of an executed command: Command::Log's base,
// CommandLogger (which keeps the journal file in step with the fiscal day),
// the opening of a period's journal file and of its recovery twin, and the
// frame a command builds for itself.
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <memory>

#include "commands/command.h"
#include "commands/command_manager.h"
#include "commands/fiscal_commands_readings.h"
#include "firmware/command_journal.h"
#include "firmware/journal_error_requests.h"
#include "firmware/log_frame.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "journal/file_header.h"
#include "journal/journal_payload_writer.h"
#include "modes/mode_record.h"
#include "platform/os/nonvolatile_section.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/buffer_manager.h"
#include "platform/services/firmware_services.h"
#include "storage/component_logger.h"
#include "storage/logger_service.h"

namespace velqara {

namespace {

int SaveAndLogSnapshot(FiscalDataController* controller) {
  return controller->SaveAndLog();
}

int LogSnapshot(FiscalDataController* controller, ComponentLogger* record) {
  return controller->Log(record);
}

void PlatformSleep(unsigned ms) { Sleep(ms); }

const JournalWriterCalls kDefaultCalls = {
    IsLoggerReady,      GetLoggerCRZ,       GetLoggerFullPath,    GetLogFileSize,
    CloseLogFile,       CreateLogFile,      CreateRecoverLogFile, SaveAndLogSnapshot,
    LogSnapshot,        WriteCommandRecord, PlatformSleep,
    FiscalDataController::FiscalDataControlerLogicalError};


// Writer status (IsLoggerReady).
const int kNoFileOpen = 1;
const int kSnapshotMissing = 2;
const int kFileReady = 3;
const int kReadError = 4;
const int kRecoveryFileReady = 5;

bool Ready(int status) { return status == kFileReady || status == kRecoveryFileReady; }

void LogicalError(const char* format, int a = 0, int b = 0, int c = 0) {
  char message[256];
  snprintf(message, sizeof(message), format, a, b, c);
  JournalWriter().logical_error(message);
}

// The command record being written when the power went. A record reaches
// the journal file before its command's status says so; a command resumed
// after a cut in between runs its log step again, and would journal the
// record twice. So, before each record is written, its digest (record type,
// start time and payload) and the file's CRZ and size are kept here; a
// resumed command whose record matches, in the same file now grown past
// that size, finds its record already written. A record that closes its
// file (a Z's) is marked so before the file is closed: a resumed command
// that finds the mark and no file open finds its record written and its
// file closed, and opens, writes and closes nothing.
struct RecordInFlight {
  uint32_t digest;
  int32_t crz;
  int32_t size_before;
  int32_t closes_file;
  uint32_t seal;  // over the four above: a half-written or zeroed mark never holds
};
VELQARA_NONVOLATILE RecordInFlight record_in_flight = {0, 0, 0, 0, 0};

uint32_t Crc(uint32_t crc, const void* data, size_t size) {
  return static_cast<uint32_t>(
      crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// The digest of the record whose payload is the version byte, then the
// frame `raw`.
uint32_t RecordDigest(int type, uint32_t start, char version, const PRN_BUFFER* raw) {
  const int32_t head[2] = {static_cast<int32_t>(type), static_cast<int32_t>(start)};
  return Crc(Crc(Crc(0, head, sizeof(head)), &version, 1), raw->m_Data, raw->m_Length);
}

// Never 0, so that a zeroed mark does not seal itself.
uint32_t SealOf(const RecordInFlight& mark) {
  const int32_t words[4] = {static_cast<int32_t>(mark.digest), mark.crz, mark.size_before,
                            mark.closes_file};
  return Crc(0, words, sizeof(words)) | 1u;
}

void KeepMark(const RecordInFlight& mark) {
  // The old seal broken, the fields, then the new seal, each step kept
  // apart by a barrier, and all of it before the record is written: a cut
  // between any two leaves a mark whose seal does not hold (no record in
  // flight) or the whole new mark, never a seal over half-written fields.
  // (A copy of the whole struct would leave the order of its words to the
  // compiler.)
  record_in_flight.seal = 0;
  velqara::NonVolatileWriteBarrier();
  record_in_flight.digest = mark.digest;
  record_in_flight.crz = mark.crz;
  record_in_flight.size_before = mark.size_before;
  record_in_flight.closes_file = mark.closes_file;
  velqara::NonVolatileWriteBarrier();
  record_in_flight.seal = SealOf(mark);
  velqara::NonVolatileWriteBarrier();
}

void MarkRecordInFlight(uint32_t digest) {
  RecordInFlight mark;
  mark.digest = digest;
  mark.crz = JournalWriter().get_crz();
  mark.size_before = JournalWriter().log_file_size();
  mark.closes_file = 0;
  KeepMark(mark);
}

// Before the file that took the marked record is closed with it.
void MarkRecordClosesItsFile() {
  RecordInFlight mark = record_in_flight;
  if (mark.seal != SealOf(mark)) return;
  mark.closes_file = 1;
  KeepMark(mark);
}

// The marked record closed the file that took it, and no file is open.
bool RecordClosedItsFile() {
  const RecordInFlight mark = record_in_flight;
  return mark.seal == SealOf(mark) && mark.closes_file == 1 && !Ready(JournalWriter().is_ready());
}

// A new command starts: no record of its is in flight yet, whatever the
// last one was (a command alike, within the same second, must not take it
// for its own).
void ForgetRecordInFlight() { record_in_flight.seal = 0; }

bool RecordAlreadyWritten(uint32_t digest) {
  const RecordInFlight mark = record_in_flight;
  if (mark.seal != SealOf(mark) || mark.digest != digest || mark.size_before <= 0) return false;
  if (RecordClosedItsFile()) return true;
  const JournalWriterCalls& writer = JournalWriter();
  return writer.get_crz() == mark.crz && writer.log_file_size() > mark.size_before;
}

}  // namespace

int WriteCommandRecord(int record_type, uint32_t start, uint32_t end,
                       uint32_t free_space, const unsigned char* signature,
                       int size, const unsigned char* payload) {
  const uint8_t n = kSignatureMax;
  // One case a writer of journal/log_events.h.
#define VELQARA_RECORD_CASE(name, code, type, shape) \
  case type:                                         \
    return name(VELQARA_LOG_PICK_##shape(start, end, free_space, n, signature, size, payload));
  switch (record_type) {
    VELQARA_LOG_EVENTS(VELQARA_RECORD_CASE)
    case LOG_ITEM_COMPACTED_2: return LogEventItem(size, payload);
    default: return LogEvent(size, payload);
  }
#undef VELQARA_RECORD_CASE
}

const JournalWriterCalls& JournalWriter() {
  const JournalWriterCalls* installed = InstalledFirmwareServices().journal_writer;
  return installed != nullptr ? *installed : kDefaultCalls;
}
const JournalWriterCalls& DefaultJournalWriter() { return kDefaultCalls; }

}  // namespace velqara

using velqara::JournalWriter;

BOOL Command::Log() { return CommandLogger(BOTH_TIMES_CMD); }

const void* Command::CreateLogBuffer(EEscCmd cmd, char* parBuffer, int parBufferSize) {
  Free();
  if (parBufferSize < 0) parBufferSize = 0;
  int err = 0;
  unsigned size = static_cast<unsigned>(parBufferSize) + 10;
  m_CmdRAW = GetNvramBuffer(size, &err);
  if (m_CmdRAW == nullptr) return nullptr;
  memset(m_CmdRAW->m_Data, 0, size);
  m_CmdRAW->m_Length = velqara::EncodeCommandFrame(
      cmd, reinterpret_cast<const unsigned char*>(parBuffer),
      static_cast<uint32_t>(parBufferSize), reinterpret_cast<unsigned char*>(m_CmdRAW->m_Data));
  return m_CmdRAW;
}

// The header of a new journal file: opening time, CRZ, and the COO and CCF
// (plus one for a file whose commands start a new document).
static void BuildHeader(FiscalDataController* controller, uint32_t now, int plus,
                        FileHeader* header) {
  velqara::MakeJournalFileHeader(
      header, now, static_cast<uint32_t>(controller->Contador_Get(COUNTER_CRZ)),
      static_cast<uint32_t>(controller->Contador_Get(COUNTER_COO) + plus),
      static_cast<uint32_t>(controller->Contador_Get(COUNTER_CCF) + plus));
}

int Command::CmdOpenLogger() {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  TIME open_time = {now.s, 0};
  FileHeader header;
  BuildHeader(FDController, now.s, 1, &header);
  ComponentLogger snapshot;
  if (FDController->Save(&snapshot) != 1) {
    JournalWriter().logical_error("");
    return -1;
  }
  CheckPowerFail("CmdOpenLogger");
  int result = JournalWriter().create_file(&open_time, FDController->Contador_Get(COUNTER_CRZ),
                                           &header, velqara::kJournalHeaderElements);
  if (result != 0) return result;
  result = JournalWriter().log_snapshot(FDController, &snapshot);
  if (result != 0) JournalWriter().logical_error("");
  return result;
}

int Command::OpenJournalBeforeEffects() {
  if (m_State != CMD_PF_RECOVER) velqara::ForgetRecordInFlight();
  // Resumed after its record closed the day's file: no file to open.
  if (m_State == CMD_PF_RECOVER && velqara::RecordClosedItsFile()) return 0;
  if (m_eInstanceType != IT_EXEC_NORMAL || m_CmdRAW == nullptr || FDController == nullptr ||
      m_eCmdType == CMD_ALTERA_STATUS_JORNADA) {
    return 0;
  }
  const JORNADA_STATUS_INDEX day = FDController->Jornada_GetStatus();
  if (day == JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO || day == JORNADA_STATUS_INVALIDO) return 0;
  const int status = JournalWriter().is_ready();
  if (status != velqara::kNoFileOpen && status != velqara::kSnapshotMissing) return 0;
  velqara::LogicalError(
      "Comando %d: Movimento do FiscalData aberto, arquivo fechado e cmd n\xE3o \xE9 "
      "CMD_INICIA_JORNADA",
      static_cast<int>(m_eCmdType));
  if (status == velqara::kNoFileOpen) return CmdOpenLogger();
  // A file whose opening the power cut before its snapshot: the snapshot is
  // the state this command starts from, so it goes in before the effects
  // (written after them, the replay would run the command twice).
  const velqara::JournalWriterCalls& writer = JournalWriter();
  return writer.save_and_log(FDController) == 0 || writer.save_and_log(FDController) == 0 ? 0 : -1;
}

int Command::CmdOpenRecoverLogger(int a_RecoveryFileType, char* a_CurrentLoggerFileName) {
  if (a_CurrentLoggerFileName == nullptr) return -22;
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  bool with_snapshot = a_RecoveryFileType != 2;
  FileHeader header;
  BuildHeader(FDController, now.s, with_snapshot ? 1 : 0, &header);
  ComponentLogger snapshot;
  if (FDController->Save(&snapshot) != 1) {
    JournalWriter().logical_error("");
    return -1;
  }
  CheckPowerFail("CmdOpenRecoverLogger");
  int result = JournalWriter().create_recover_file(FDController->Contador_Get(COUNTER_CRZ),
                                                   &header, velqara::kJournalHeaderElements,
                                                   a_RecoveryFileType,
                                                   a_CurrentLoggerFileName);
  if (result != 0 || !with_snapshot) return result;
  result = JournalWriter().log_snapshot(FDController, &snapshot);
  if (result != 0) JournalWriter().logical_error("");
  return result;
}

BOOL Command::CommandLogger(int LoggerType) {
  using velqara::LogicalError;
  const velqara::JournalWriterCalls& writer = JournalWriter();
  BOOL result = 1;
  if (m_eInstanceType != IT_EXEC_NORMAL) return 1;
  if (m_CmdRAW == nullptr) return 0;
  const int cmd = m_eCmdType;
  // Resumed after its record closed the file that took it (a Z's, the
  // model then taken back to before it): the record is written and the
  // file closed; nothing is opened, written or closed again.
  if (m_State == CMD_PF_RECOVER && velqara::RecordClosedItsFile() &&
      velqara::RecordAlreadyWritten(velqara::RecordDigest(RecordType(LoggerType),
                                                          m_dtExecStart.s,
                                                          static_cast<char>(m_iCmdVersion),
                                                          m_CmdRAW))) {
    return WriteRecord(LoggerType);
  }

  int status = writer.is_ready();
  if (status == velqara::kReadError) {
    // Not journaled: the command fails with the journal's error, and its
    // effects are taken back as those of any command not journaled.
    m_eError = ERR_INT_GRAVACAO_MFD;
    velqara::SetMfdReadError(EMC_CMBD_MFD_READ_ERROR);
    return 0;
  }

  bool write = false;
  bool reopen = false;
  bool close_after = false;
  bool transmits_rz = cmd == CMD_REDUCAO_Z &&
                      static_cast<CmdReducaoZ*>(this)->IsTransmiteDadosRz() == 1;
  JORNADA_STATUS_INDEX day = FDController->Jornada_GetStatus();
  if (day == JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO) {
    if (velqara::Ready(status)) {
      write = true;
      if (cmd == CMD_IMPRIME_RTD_RZ) {
        close_after = true;
      } else if (cmd != CMD_REDUCAO_Z && cmd != CMD_ALTERA_STATUS_JORNADA) {
        LogicalError("Comando %d: JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO e cmd n\xE3o \xE9 RZ;",
                     cmd);
        close_after = true;
      } else if (cmd == CMD_REDUCAO_Z && !transmits_rz) {
        close_after = true;
      }
    } else {
      LogicalError("Comando %d: JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO sem arquivo aberto ou "
                   "sem FiscalData",
                   cmd);
      if (cmd == CMD_TEST_MF_MFD_READ_WRITE) {
        reopen = true;
      } else if (cmd == CMD_SETA_TEMPO_OPERACIONAL) {
        return 1;
      }
    }
  } else {
    if (day == JORNADA_STATUS_INVALIDO) LogicalError("Comando %d: JORNADA_STATUS_INVALIDO", cmd);
    if (velqara::Ready(status)) {
      int day_crz = FDController->Jornada_GetCRZ();
      int file_crz = writer.get_crz();
      if (day_crz == file_crz) {
        write = true;
      } else {
        LogicalError("Comando %d: Jornada e arquivo abertos porem referenciando CRZs "
                     "diferentes. CRZ jornada = %d; CRZ Arquiv0 = %d",
                     cmd, day_crz, file_crz);
        close_after = !(cmd == CMD_ALTERA_STATUS_JORNADA || transmits_rz);
        reopen = true;
      }
    } else if (status == velqara::kNoFileOpen || status == velqara::kSnapshotMissing) {
      if (cmd != CMD_ALTERA_STATUS_JORNADA) {
        LogicalError("Comando %d: Movimento do FiscalData aberto, arquivo fechado e cmd n\xE3o "
                     "\xE9 CMD_INICIA_JORNADA",
                     cmd);
      }
      if (status == velqara::kNoFileOpen) {
        reopen = true;
      } else if (writer.save_and_log(FDController) == 0 ||
                 writer.save_and_log(FDController) == 0) {
        write = true;
      } else {
        // The snapshot cannot be written into this file: continue in a
        // .REF twin that carries its own snapshot.
        char name[256] = {0};
        if (writer.get_full_path(name) < 0) name[0] = '\0';
        writer.close_file();
        if (CmdOpenRecoverLogger(3, name) == 0) {
          velqara::ClearMfdWriteError();
          write = true;
        } else {
          JournalWriter().logical_error("");
        }
        if (m_CmdManager != nullptr) Update_Commands_CS(m_CmdManager->GetInterfaceType());
      }
    }
  }

  int reopen_code = 0;
  if (reopen) {
    if (velqara::Ready(status) && FDController->Jornada_GetCRZ() > writer.get_crz()) {
      writer.close_file();
      close_after = false;  // the marked file is closed; keep the new one open
      status = writer.is_ready();
    }
    if (status == velqara::kNoFileOpen) {
      reopen_code = CmdOpenLogger();
    } else if (status == velqara::kSnapshotMissing) {
      reopen_code = writer.save_and_log(FDController);
    } else {
      reopen_code = -11;
    }
    if (reopen_code == 0) {
      write = true;
      if ((GetFlagFiscalMode() & MC_MBD_MF_MFD_WRITE_ERROR) != 0 &&
          (GetExtendedFlagFiscalMode() & EMC_CMBD_MFD_OPEN_FILE_ERROR) != 0) {
        velqara::ClearMfdWriteError();
      }
    }
  }

  if (write) {
    result = WriteRecord(LoggerType);
  } else {
    m_eError = reopen_code == -17 ? ERR_INT_MF_OUTRO_ECF : ERR_INT_GRAVACAO_MFD;
    char message[80];
    snprintf(message, sizeof(message), "Comando %d: COMANDO NAO LOGADO", cmd);
    velqara::SetMfdWriteError(EMC_CMBD_MFD_OPEN_FILE_ERROR);
    writer.logical_error(message);
    result = 0;
  }
  if (close_after) {
    if (result == 1) velqara::MarkRecordClosesItsFile();
    writer.close_file();
  }
  return result;
}

int Command::RecordType(int LoggerType) const {
  if (m_bSignedDoc != 1) return LoggerType;
  return m_bSizedDoc == 1 ? EVENT_MFDSIZE : EVENT_WITH_SIGNATURE;
}

BOOL Command::WriteRecord(int LoggerType) {
  using velqara::LogicalError;
  const velqara::JournalWriterCalls& writer = JournalWriter();
  const int cmd = m_eCmdType;
  int frame_length = static_cast<int>(m_CmdRAW->m_Length);
  if (frame_length == 0) LogicalError("Comando %d: Erro ao logar na MFD: Buffer de comando nulo!", cmd);
  int size = frame_length + 1;
  PRN_BUFFER* payload = nullptr;
  if (size > velqara::kJournalPayloadMax) {
    LogicalError("Comando %d: Erro ao logar na MFD: tentando alocar um buffer de %d bytes!", cmd,
                 size);
  } else {
    payload = AllocatePrnBuffer(static_cast<unsigned>(size) + 10);
  }
  if (payload == nullptr) {
    LogicalError("Comando %d: Erro ao logar na MFD: N\xE3o alocou buffer para o CmdRAW!", cmd);
    return 0;
  }
  // Given back on every way out, a writer that throws included.
  std::unique_ptr<PRN_BUFFER, int (*)(PRN_BUFFER*)> owned(payload, ReleasePrnBuffer);
  const int type = RecordType(LoggerType);
  uint32_t free_space = 0;
  if (type == EVENT_MFDSIZE || type == EVENT_MFDSIZE_ZLIB) {
    free_space = FDController->InfoMFD_GetEspacoLivreMFD();
  }
  BOOL result = 0;
  // A write that succeeds after refusals leaves the command's error as it
  // was: the command was journaled.
  const EErrorType error_before = m_eError;
  payload->m_Data[0] = static_cast<char>(m_iCmdVersion);
  memcpy(payload->m_Data + 1, m_CmdRAW->m_Data, static_cast<size_t>(frame_length));
  const uint32_t digest = velqara::RecordDigest(type, m_dtExecStart.s, payload->m_Data[0], m_CmdRAW);
  const bool resumed = m_State == CMD_PF_RECOVER;
  const bool already = resumed && velqara::RecordAlreadyWritten(digest);
  if (!already) velqara::MarkRecordInFlight(digest);
  for (int tries = 1;; ++tries) {
    int written = already ? size
                          : writer.write_record(
                                type, m_dtExecStart.s, m_dtExecEnd.s, free_space,
                                reinterpret_cast<const unsigned char*>(m_sAssinaturaDigitalDocumento),
                                size, reinterpret_cast<const unsigned char*>(payload->m_Data));
    if (written >= 1) {
      result = 1;
      m_eError = error_before;
      if (type != 0) {
        FDController->Jornada_SetDataUltimoComando(type == INIT_TIME_CMD ? m_dtExecStart
                                                                         : m_dtExecEnd);
      }
      velqara::ClearMfdWriteError();
      break;
    }
    LogicalError("Comando %d: ERRO NO LOG: Retorno = '%d'", cmd, written);
    m_eError = ERR_INT_GRAVACAO_MFD;
    result = 0;
    bool repeat = false;
    switch (written) {
      case -4:
        velqara::SetMfdWriteError(EMC_CMBD_MFD_WRONG_DATA_LOGGED);
        repeat = true;
        break;
      case -8:
        velqara::SetMfdWriteError(EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED);
        repeat = true;
        break;
      case -2:
        velqara::SetMfdWriteError(EMC_CMBD_MFD_READ_ERROR);
        break;
      default:  // -1, and every other refusal: the write cannot succeed
        velqara::SetMfdWriteError(EMC_CMBD_MFD_WRITE_ERROR);
        break;
    }
    if (!repeat || tries >= velqara::kJournalWriteTries) break;
    writer.sleep_ms(velqara::kJournalWriteRetryMs);
  }
  return result;
}

BOOL velqara::LogOwnFrame(Command* command, OwnFrame when, EEscCmd code,
                          const char* parameters, int size, int logger_type) {
  if (size < 0) size = static_cast<int>(strlen(parameters));
  if (when == kAlways || command->GetCmdRAW() == nullptr) {
    command->CreateLogBuffer(code, const_cast<char*>(parameters), size);
    // The frame changed the command's slot: the command areas' checksum
    // follows, or a cut from here to the command's next status would find
    // the areas damaged and empty the queues, dropping a command whose
    // record may already be in the journal.
    if (CommandManager* manager = command->GetCmdManager()) {
      Update_Commands_CS(manager->GetInterfaceType());
    }
  }
  return command->CommandLogger(logger_type);
}

char* velqara::MomentParameters(RtcAbsoluteTime moment, const char* tail, char* text,
                                size_t size) {
  char day[16];
  char time[16];
  snprintf(text, size, "%s|%s|%s", moment.ToStrDate("ddmmyyyy", day),
           moment.ToStrTime("hhmmss", time), tail);
  return text;
}
