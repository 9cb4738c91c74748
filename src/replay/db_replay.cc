#include "replay/db_replay.h"

#include <stdio.h>

#include "commands/command.h"
#include "commands/command_codes.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/log.h"
#include "printer/null_printer_device.h"
#include "printer/printer_device.h"
#include "replay/db_statement.h"
#include "replay/final_state_loader.h"
#include "replay/input_file.h"
#include "replay/mf_loaders.h"
#include "replay/replay_loop.h"

namespace {

// Programming commands write their rows also before the range, from the
// state they ran on: the replay runs them there too.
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

// Whether a Z reduction of the fiscal memory that did not read whole may
// lie in the range (a reduction's COO and CRZ counters are those after it).
bool ReductionDamageInRange(const MfDamage& damage, const ReplayRange& range) {
  return DamagedReductionSelected(
      damage.reductions, [&range](const ReductionRead& z) {
        switch (range.SideOfReduction(z.day, z.coo, z.crz)) {
          case ReplayRange::kBefore: return -1;
          case ReplayRange::kPast: return 1;
          default: return 0;
        }
      });
}

void LogCommandError(EEscCmd type, const char* aspect) {
  char message[96];
  snprintf(message, sizeof message,
           "---> Comando: '%d' deu erro no m\xE9todo %s()",
           static_cast<int>(type), aspect);
  Velqara_GravaLog(message);
}

}  // namespace

int GeraDB(ReplayContext* context, sqlite3* db, const char* strMfFileName,
           const char* strMfdTdmFileName, int readMF, int readMFD,
           EModoParametro tipoPar, int CooCrzIni, int CooCrzFin,
           RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) {
  ReplayContext local;
  if (context == nullptr) context = &local;
  context->m_bDamaged = false;
  ReplayRetriever retriever(context->m_CommandBuilder);
  NullPrinterDevice nullDevice;
  ScopedPrinterDevice device(&nullDevice);
  if (db == nullptr) {
    Velqara_GravaLog("Erro ao criar Banco de Dados!");
    return 5;
  }

  int result = 0;
  context->m_Modelo = DetectModelFromFile(strMfdTdmFileName);
  // A TDM file is split into a private directory removed on return.
  ReplayInput input(strMfdTdmFileName);
  const char* mfName = strMfFileName == nullptr ? "" : strMfFileName;
  if (input.is_tdm()) {
    result = input.SplitResult();
    if (result == 0) {
      mfName = input.mf();
      readMFD = 1;
      // A TDM without a fiscal-memory part has none to load.
      readMF = input.type() == FILE_TYPE_TDM ? 1 : 0;
    }
  }

  // Statements are prepared once for the whole call.
  DbStatementCache statements(db);
  DbTransaction transaction(db);
  ReplayRange range(tipoPar, CooCrzIni, CooCrzFin, dataIni, dataFin);
  if (readMF == 1 && result == 0) {
    MfDamage damage;
    if (LogMFDataToDB(mfName, db, &damage) == 0) {
      Velqara_GravaLog("Erro ao gravar dados da MF no banco de dados!");
      result = 6;
    } else {
      context->m_bMfDataLoaded = 1;
    }
    if (readMFD == 0 && LogRZFromMFToDB(mfName, db, &damage) == 0) {
      Velqara_GravaLog("Erro ao gravar dados da MF no banco de dados!");
      result = 6;
    }
    // A TDM container's part is bounded by its tags; a download of its own
    // by its trailer.
    if (!input.is_tdm() && !MfImageClosed(mfName)) damage.registers = true;
    context->m_bDamaged = context->m_bDamaged || damage.registers ||
                          ReductionDamageInRange(damage, range);
  }

  if (readMFD == 1 && result == 0) {
    retriever.Init();
    Velqara_GravaLog("Configurando Parametros de Busca!");
    int positioned =
        range.Position(&retriever, input.journal(), context->m_Modelo);
    if (positioned == 0) {
      Velqara_GravaLog("Erro na abertura do arquivo MFD!");
      result = 1;
    } else {
      // Before the range only the programming commands write.
      range.SkipToRange(&retriever, IsProgramming);
    }
    Velqara_GravaLog("Parametros de Busca Configurados!");
  }

  if (readMFD == 1 && result == 0) {
    Velqara_GravaLog("Recuperando Comandos da MFD!");
    // The library's replay: the model it writes is its own and no firmware
    // thread runs beside it.
    OwnModel own;
    RangeDamage damage(&retriever, range);
    bool past = false;
    bool skipped = false;
    while (Command* command = retriever.GetNextCommand()) {
      const bool ran = command->Fiscal() == 1;
      damage.Step(command, retriever.GetLastFiscalData(), ran);
      if (!ran) {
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
      // Past the range nothing more is written: only the final state is
      // wanted, which the last snapshot leads to as well.
      if (past && !skipped) {
        retriever.SkipToLastSnapshot();
        skipped = true;
      }
    }
    retriever.FreeFile();
    context->m_bDamaged = context->m_bDamaged || damage.Met();
    Velqara_GravaLog("Comandos da MFD Recuperados!");
    LogFiscalDataToDB(retriever.GetLastFiscalData(), db);
  }
  if (!transaction.Commit() && result == 0) result = 5;
  return result;
}
