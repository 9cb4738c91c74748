// The orchestrator's text reports: the second copy of a journal range, the
// fiscal-memory reading, and the movement dates of a COO or CRZ range.
//
// The second copy replays the journal as the report database does, but each
// command of the range prints its document into the report file through
// the file printer device (the current printerDevice for the call, restored
// afterwards); the first command past the range ends the copy unprinted.
// A power-failure notice overwrites the blanks that end the text before it
// (at most 9: the line feeds between documents), never a printed
// character: the copy must keep all that the paper shows. A
// TDM input is split into a private temporary directory that is removed,
// with its files, on every path; its fiscal-memory part stays mounted while
// the journal replays. A report whose file cannot be created, or whose
// writing or closing fails, answers 4. A copy whose range met a damaged
// stretch of the journal still prints the recovery notice there and tells
// it through m_bDamagedInput; a fiscal-memory reading that would meet a
// register that does not read whole is not made (6).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commands/command.h"
#include "commands/command_codes.h"
#include "commands/fiscal_commands_readings.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/c_conversions.h"
#include "foundation/log.h"
#include "printer/file_printer_device.h"
#include "replay/cvelqara.h"
#include "replay/input_file.h"
#include "replay/mf_loaders.h"
#include "replay/replay_loop.h"
#include "storage/mf_manager.h"
#include "storage/mf_register.h"

namespace {

const char kOutputError[] =
    "Erro na abertura do arquivo de Sa\xED" "da! (strReportFileName)";

// The movement date of the replay state, or the command's execution start
// when the movement has no date, as "ddmmyyyy". A record without a time
// (a power-failure notice that opens a movement) has neither: false, and
// the date is left to the next command at the same count.
bool MovementDate(Command* command, FiscalDataController* fd, char* out) {
  RtcAbsoluteTime date = fd->Jornada_GetDataMovimento();
  if (date.Seconds() == 0) date = command->GetExecStart();
  if (date.Seconds() == 0) return false;
  date.ToStrDate("ddmmyyyy", out);
  return true;
}

// Whether the fiscal-memory reading of the mounted image meets a download
// cut short or a register that does not read whole (replay/mf_loaders.h):
// one of the lists it
// prints whole (GT codings, replacement attempts, journal reprints,
// interventions, currencies, basic-software versions), the last ECF and
// taxpayer registers, or a Z reduction of its range (by CRZ, by movement
// day, or all of them) or the last one.
bool ReadingMeetsDamage(const char* strMfFileName, MFManager* manager,
                        EModoParametro mode, int CrzIni, int CrzFin,
                        RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) {
  if (!MfImageClosed(strMfFileName)) return true;
  static const int kLists[] = {MFCODIFICACAOGT, MFCONTADORCTM, MFFITADETALHE,
                               MFINTERVENCOES, MFMOEDAS, MFSOFTWAREBASICO};
  for (int type : kLists) {
    if (!LifeRegistersWhole(manager, type, false)) return true;
  }
  if (!LifeRegistersWhole(manager, MFDADOSECF, true) ||
      !LifeRegistersWhole(manager, MFDADOSUSUARIO, true)) {
    return true;
  }
  const RtcAbsoluteTime first = AtTime(dataIni, 0, 0, 0);
  const RtcAbsoluteTime last = AtTime(dataFin, 23, 59, 59);
  return DamagedReductionSelected(
      ReadReductions(manager), [&](const ReductionRead& z) {
        if (mode == CRZ) return z.crz < CrzIni ? -1 : z.crz > CrzFin ? 1 : 0;
        if (mode != DATA) return 0;
        return z.day < first ? -1 : z.day > last ? 1 : 0;
      });
}

// Prints the library's fiscal-memory reading of the mounted image through
// the current printer device: 0, or 6 when it fails.
int PrintReading(ETipoRelatorio tipoRel, EModoParametro tipoPar, int CrzIni,
                 int CrzFin, RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) {
  FiscalDataController controller;
  controller.Init(nullptr);
  // The library's reading: no firmware thread runs beside it.
  OwnModel own;
  controller.InitDefaultConfig();
  CmdLeituraMF reading(ARQUIVO_DLL, tipoRel, tipoPar, dataIni, dataFin,
                       CrzIni, CrzFin);
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  reading.SetExecStart(now);
  reading.SetFDController(&controller);
  const int result = reading.Print() == 1 ? 0 : 6;
  reading.Destroy();
  return result;
}

// Copies at most 8 characters and a terminator: the callers provide 9
// bytes.
void CopyDate(char* out, const char* date) {
  if (out == nullptr) return;
  snprintf(out, 9, "%s", date);
}

}  // namespace

int CVelqara::GeraText(const char* strMfdTdmFileName,
                       const char* strReportFileName, EModoParametro tipoPar,
                       int CooCrzIni, int CooCrzFin, RtcAbsoluteTime dataIni,
                       RtcAbsoluteTime dataFin) {
  ReplayRetriever retriever(m_CommandBuilder);
  MFManager manager;
  m_bDamagedInput = false;
  m_Modelo = DetectModelFromFile(strMfdTdmFileName);
  ReplayInput input(strMfdTdmFileName);
  int result = input.SplitResult();
  if (result == 0 && input.type() == FILE_TYPE_TDM) {
    if (manager.MFLoadFromFile(input.mf()) != 0) {
      Velqara_GravaLog("Erro ao ler arquivo da MF! (MFLoadFromFile)");
      result = 6;
    } else {
      manager.LoadFolders();
    }
  }
  if (result != 0) return result;

  FilePrinterDevice device(strReportFileName);
  ScopedPrinterDevice current(&device);
  if (device.OpenOutFile() == 0) {
    Velqara_GravaLog(kOutputError);
    return 4;
  }

  ReplayRange range(tipoPar, CooCrzIni, CooCrzFin, dataIni, dataFin);
  retriever.Init();
  if (range.Position(&retriever, input.journal(), m_Modelo) == 0) {
    Velqara_GravaLog("Erro na abertura do arquivo MFD!");
    result = 1;
  } else {
    Velqara_GravaLog("Gerando Segunda Via da MFD!");
    auto print = [&device](Command* command, FiscalDataController*) {
      if (command->GetCmdType() == CMD_RETORNO_FALTA_ENERGIA) {
        device.ReturnBlanks(9);
      }
      command->Print();
      return true;
    };
    // A damaged stretch still prints the retriever's notice where it lies.
    m_bDamagedInput = ReplayCommandsInRange(&retriever, range, print);
    Velqara_GravaLog("Fim da Gera\xE7\xE3o da Segunda Via da MFD!");
  }
  if (device.CloseOutFile() == 0 && result == 0) {
    Velqara_GravaLog(kOutputError);
    result = 4;
  }
  return result;
}

int CVelqara::GeraMFText(const char* strMfFileName,
                         const char* strReportFileName, ETipoRelatorio tipoRel,
                         EModoParametro tipoPar, int CrzIni, int CrzFin,
                         RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) {
  FilePrinterDevice device(strReportFileName);
  ScopedPrinterDevice current(&device);
  if (device.OpenOutFile() == 0) return 4;

  MFManager manager;
  int result = 0;
  if (manager.MFLoadFromFile(strMfFileName) != 0) {
    Velqara_GravaLog("Erro ao ler arquivo da MF! (MFLoadFromFile)");
    result = 6;
  } else {
    manager.LoadFolders();
    // A reading that would leave out or misstate what it lists is not made.
    if (ReadingMeetsDamage(strMfFileName, &manager, tipoPar, CrzIni, CrzFin,
                           dataIni, dataFin)) {
      Velqara_GravaLog("Registros danificados na MF!");
      result = 6;
    } else {
      result = PrintReading(tipoRel, tipoPar, CrzIni, CrzFin, dataIni, dataFin);
    }
    manager.MFFree();
  }
  if (device.CloseOutFile() == 0 && result == 0) result = 4;
  return result;
}

int CVelqara::findDateDownloadCOO_CRZ(const char* strMfdTdmFileName,
                                      int typeCounter,
                                      const char* initialCounter,
                                      const char* finalCounter,
                                      char* initialDate, char* finalDate) {
  ReplayRetriever retriever(m_CommandBuilder);
  m_Modelo = DetectModelFromFile(strMfdTdmFileName);
  ReplayInput input(strMfdTdmFileName);
  int result = input.SplitResult();
  int ini = initialCounter == nullptr ? 0 : velqara::Atoi32(initialCounter);
  const int fin = finalCounter == nullptr ? 0 : velqara::Atoi32(finalCounter);

  if (result == 0) {
    retriever.Init();
    Velqara_GravaLog("Configurando Parametros de Busca!");
    int positioned = 0;
    if (typeCounter == 0) {
      positioned = retriever.FindByCOO(input.journal(), m_Modelo, ini, fin);
    } else if (typeCounter == 1) {
      --ini;
      positioned = retriever.FindByCRZ(input.journal(), m_Modelo, ini, fin);
    }
    if (positioned == 0) {
      Velqara_GravaLog("Erro na abertura do arquivo MFD!");
      result = 1;
    } else if (ini > 0) {
      // No command before the snapshot below `ini` reaches it.
      retriever.ResumeAtSnapshotBefore(typeCounter == 0 ? COO : CRZ,
                                       static_cast<uint32_t>(ini));
    }
  }

  char first[10] = {}, last[10] = {};
  if (result == 0) {
    // The library's replay: the model it writes is its own and no firmware
    // thread runs beside it.
    OwnModel own;
    const FISCALDATA_COUNTER_INDEX counter =
        typeCounter == 0 ? COUNTER_COO : COUNTER_CRZ;
    while (Command* command = retriever.GetNextCommand()) {
      bool done = false;
      if (command->Fiscal() == 1) {
        FiscalDataController* fd = retriever.GetLastFiscalData();
        int c = fd->Contador_Get(counter);
        if (c == ini && first[0] == '\0') MovementDate(command, fd, first);
        if (c == fin && last[0] == '\0') done = MovementDate(command, fd, last);
      }
      command->Destroy();
      if (done) break;
    }
  }
  retriever.FreeFile();
  CopyDate(initialDate, first);
  CopyDate(finalDate, last);
  return result;
}
