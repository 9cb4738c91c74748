#include "replay/db_replay.h"

#include <stdio.h>

#include <memory>
#include <string>

#include "commands/command.h"
#include "commands/command_codes.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/log.h"
#include "printer/null_printer_device.h"
#include "printer/printer_device.h"
#include "replay/db_statement.h"
#include "replay/final_state_loader.h"
#include "replay/input_file.h"
#include "replay/mf_loaders.h"
#include "replay/mfd_file_retrieve_command.h"
#include "replay/temp_dir.h"

namespace {

ReplayCommandBuilder g_TestBuilder = nullptr;

// The retriever, with the command builder a test may choose.
class ReplayRetriever : public MfdFileFiscoRetrieveCommand {
 public:
  ReplayRetriever() {
    if (g_TestBuilder != nullptr) SetDispatch(g_TestBuilder);
  }
  ~ReplayRetriever() { FreeFile(); }
};

// Makes a device the current printerDevice and restores the previous one.
class ScopedPrinterDevice {
 public:
  explicit ScopedPrinterDevice(PrinterDevice* device)
      : previous_(printerDevice) {
    printerDevice = device;
  }
  ~ScopedPrinterDevice() { printerDevice = previous_; }
  ScopedPrinterDevice(const ScopedPrinterDevice&) = delete;
  ScopedPrinterDevice& operator=(const ScopedPrinterDevice&) = delete;

 private:
  PrinterDevice* previous_;
};

// Programming commands write their rows also before the range.
bool IsProgramming(EEscCmd type) {
  switch (type) {
    case CMD_INSERE_ALIQUOTA_ICMS_ISS:
    case CMD_HABILITA_I_F_N_IS_FS_NS:
    case CMD_DESABILITA_I_F_N_IS_FS_NS:
    case CMD_INSERE_MEIO_PAGAMENTO:
    case CMD_INSERE_OPNF:
    case CMD_INSERE_GERENCIAL:
    case CMD_PROGRAMA_LOJA:
    case CMD_PROGRAMA_SEQ_ECF:
    case CMD_PROGRAMA_USUARIO:
    case CMD_PROGRAMA_CNPJ_IE_IM:
    case CMD_PROGRAMA_SIMBOLO_MOEDA:
    case CMD_PROGRAMA_OPERADOR:
    case CMD_PROGRAMA_CODIFICACAO_GT:
    case CMD_PROGRAMA_NR_SERIE:
    case CMD_ALTERA_VERSAO_SB_INTERNO:
      return true;
    default:
      return false;
  }
}

void LogCommandError(EEscCmd type, const char* aspect) {
  char message[96];
  snprintf(message, sizeof message,
           "---> Comando: '%d' deu erro no m\xE9todo %s()",
           static_cast<int>(type), aspect);
  Velqara_GravaLog(message);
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

// The requested range, tested on the replay state after Fiscal().
struct Range {
  EModoParametro mode;
  int first;  // COO or CRZ (the CRZ already decreased by one)
  int last;
  RtcAbsoluteTime first_day;  // 00:00:00
  RtcAbsoluteTime last_day;   // 23:59:59

  // Sets *past when the state lies beyond the range.
  bool Holds(Command* command, FiscalDataController* fd, bool* past) const {
    switch (mode) {
      case DATA: {
        RtcAbsoluteTime date = fd->Jornada_GetDataMovimento();
        if (date.Seconds() == 0) date = command->GetExecStart();
        if (date > last_day) *past = true;
        return first_day <= date && date <= last_day;
      }
      case CRZ:
      case COO: {
        int c = fd->Contador_Get(mode == CRZ ? COUNTER_CRZ : COUNTER_COO);
        if (c > last) *past = true;
        return first <= c && c <= last;
      }
      default:
        return true;
    }
  }
};

}  // namespace

void SetReplayCommandBuilderForTesting(ReplayCommandBuilder builder) {
  g_TestBuilder = builder;
}

int GeraDB(ReplayContext* context, sqlite3* db, const char* strMfFileName,
           const char* strMfdTdmFileName, int readMF, int readMFD,
           EModoParametro tipoPar, int CooCrzIni, int CooCrzFin,
           RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) {
  ReplayContext local;
  if (context == nullptr) context = &local;
  ReplayRetriever retriever;
  NullPrinterDevice nullDevice;
  ScopedPrinterDevice device(&nullDevice);
  if (db == nullptr) {
    Velqara_GravaLog("Erro ao criar Banco de Dados!");
    return 5;
  }

  int result = 0;
  context->m_Modelo = DetectModelFromFile(strMfdTdmFileName);
  int type = GetFileType(strMfdTdmFileName);

  // A TDM file is split into a private directory removed on return.
  std::unique_ptr<TempDir> tempDir;
  std::string mfName(strMfFileName == nullptr ? "" : strMfFileName);
  std::string mfdName(strMfdTdmFileName == nullptr ? "" : strMfdTdmFileName);
  if (type == FILE_TYPE_TDM || type == FILE_TYPE_TDM_NO_MF) {
    tempDir.reset(new TempDir);
    mfName = tempDir->File("mfTemp.mf");
    mfdName = tempDir->File("mfdTemp.mfd");
    if (tempDir->ok() &&
        ProcessTDMFile(strMfdTdmFileName, mfName.c_str(), mfdName.c_str())) {
      readMFD = 1;
      // A TDM without a fiscal-memory part has none to load.
      readMF = type == FILE_TYPE_TDM ? 1 : 0;
    } else {
      Velqara_GravaLog("Erro ao processar arquivo TDM! (ProcessTDMFile)");
      result = 6;
    }
  }

  // Statements are prepared once for the whole call.
  DbStatementCache statements(db);
  DbTransaction transaction(db);
  if (readMF == 1 && result == 0) {
    if (LogMFDataToDB(mfName.c_str(), db) == 0) {
      Velqara_GravaLog("Erro ao gravar dados da MF no banco de dados!");
      result = 6;
    } else {
      context->m_bMfDataLoaded = 1;
    }
    if (readMFD == 0 && LogRZFromMFToDB(mfName.c_str(), db) == 0) {
      Velqara_GravaLog("Erro ao gravar dados da MF no banco de dados!");
      result = 6;
    }
  }

  Range range = {tipoPar, CooCrzIni, CooCrzFin, dataIni, dataFin};
  if (readMFD == 1 && result == 0) {
    retriever.Init();
    Velqara_GravaLog("Configurando Parametros de Busca!");
    const char* journal = mfdName.c_str();
    int positioned = 0;
    switch (tipoPar) {
      case DATA:
        range.first_day = AtTime(dataIni, 0, 0, 0);
        range.last_day = AtTime(dataFin, 23, 59, 59);
        positioned = retriever.FindByDate(journal, context->m_Modelo,
                                          range.first_day, range.last_day);
        break;
      case CRZ:
        range.first = CooCrzIni - 1;
        positioned = retriever.FindByCRZ(journal, context->m_Modelo,
                                         range.first, CooCrzFin);
        break;
      case COO:
        positioned =
            retriever.FindByCOO(journal, context->m_Modelo, CooCrzIni, CooCrzFin);
        break;
      case TOTAL:
        positioned = retriever.FindAll(journal, context->m_Modelo);
        break;
      default:
        break;
    }
    if (positioned == 0) {
      Velqara_GravaLog("Erro na abertura do arquivo MFD!");
      result = 1;
    }
    Velqara_GravaLog("Parametros de Busca Configurados!");
  }

  if (readMFD == 1 && result == 0) {
    Velqara_GravaLog("Recuperando Comandos da MFD!");
    bool past = false;
    while (Command* command = retriever.GetNextCommand()) {
      if (command->Fiscal() != 1) {
        LogCommandError(command->GetCmdType(), "Fiscal");
      } else {
        bool in_range = range.Holds(command, retriever.GetLastFiscalData(),
                                    &past) ||
                        IsProgramming(command->GetCmdType());
        if (in_range && !past && command->DBLogger(db) == 0) {
          LogCommandError(command->GetCmdType(), "DBLogger");
        }
      }
      command->Destroy();
    }
    retriever.FreeFile();
    Velqara_GravaLog("Comandos da MFD Recuperados!");
    LogFiscalDataToDB(retriever.GetLastFiscalData(), db);
  }
  if (!transaction.Commit() && result == 0) result = 5;
  return result;
}
