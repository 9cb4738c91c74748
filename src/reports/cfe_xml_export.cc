// The orchestrator's CF-e XML export.
//
// GeraXmlCfe replays the journal through the commands' fiscal effects only
// (the null printer device is the current printerDevice for the call) and
// remembers the COO of the last fiscal receipt closed or cancelled in the
// range; a signature record of that receipt then gets its file, written by
// CreateNewXML with the document generator and the recorded signature,
// under a temporary name in the folder. Whole documents wait in a batch
// and are moved into place a batch at a time, the disk waited for once per
// batch (replay/temp_dir.h: StagedBatch); the last batch is moved before
// the call answers, also when it fails, so the documents written before a
// failure are kept as they would be one by one. A TDM input is split into
// a private temporary directory that is removed, with its files, on every
// path.
//
// Answers: 0 the range was replayed (with or without files); 1 the journal
// cannot be opened or positioned; 4 a document's file cannot be created or
// written (a file written in part is removed); 6 the printer model journals
// no CF-e signatures, the TDM cannot be split or the generator stops (its
// partial text is not kept), when the range met a damaged stretch of the
// journal (replay/replay_loop.h: RangeDamage), and also when a record was
// skipped
// because its receipt has no 44-digit search key in the replayed data (a
// journal that starts after the receipt's opening): that record is logged
// and every later one is still exported; 9 a selection mode other than COO
// or DATA. The exported functions then remove every document of a call
// that failed (reports/velqara_api.cc), but those moved into place before a
// folder's flush failed.
#include "reports/cfe_xml_export.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cfe/cfe_controller.h"
#include "commands/command.h"
#include "commands/command_codes.h"
#include "commands/fiscal_commands_readings.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/cupom.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/log.h"
#include "foundation/output_file.h"
#include "printer/null_printer_device.h"
#include "replay/cvelqara.h"
#include "replay/input_file.h"
#include "replay/replay_loop.h"
#include "replay/temp_dir.h"

namespace velqara {

namespace {

constexpr int kSignatureSize = 128;
// Documents waiting to be moved into place at once: enough that the waits
// for the disk are a small part of the export, few enough that their
// descriptors (one each) fit a caller's usual limit; a caller with fewer
// to spare has the batch moved early (CreateNewXML).
constexpr size_t kDocumentsPerBatch = 128;
constexpr int kSearchKeyDigits = 44;
constexpr int kSearchKeyArea = 50;

// Whether the command closes the receipt whose document a following
// signature record signs: a closing, or a cancellation of a fiscal receipt.
bool ClosesFiscalReceipt(Command* command, FiscalDataController* fd) {
  switch (command->GetCmdType()) {
    case CMD_FECHA_CUPOM:
      return true;
    case CMD_CANCELA_CUPOM:
    case CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO:
      return fd->Cupom_GetTipoCupom() == CUPOM_FISCAL;
    default:
      return false;
  }
}

// Writes the text of a generator piece (up to its terminator); false when
// the write fails.
bool WritePiece(FILE* file, const char* buffer) {
  size_t length = strnlen(buffer, kCfeXmlBufferSize);
  return fwrite(buffer, 1, length, file) == length;
}

class OrchestratorCfeXmlExporter : public CfeXmlExporter {
 public:
  int GeraXmlCfe(const char* strMfdTdmFileName, const char* strFolder,
                 EModoParametro tipoPar, int CooIni, int CooFin,
                 RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) override {
    return g_Velqara.GeraXmlCfe(strMfdTdmFileName, strFolder, tipoPar, CooIni,
                                CooFin, dataIni, dataFin);
  }
};

}  // namespace

bool IsCfeSearchKey(const char* key) {
  if (key == nullptr) return false;
  for (int i = 0; i < kSearchKeyDigits; ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
  }
  return key[kSearchKeyDigits] == '\0';
}

// Logs a document that could not be written or moved into place.
void LogUnwritten(const std::string& name) {
  Velqara_GravaLog("Erro ao gravar arquivo XML!");
  Velqara_GravaLog(name.c_str());
}

std::string CfeXmlFileName(const char* folder, int tipo, const char* key) {
  std::string name = folder == nullptr || folder[0] == '\0' ? ".." : folder;
  name += tipo == 0 ? "/AD" : "/ADC";
  name += key;
  name += ".xml";
  return name;
}

CfeXmlExporter& LibraryCfeXmlExporter() {
  static OrchestratorCfeXmlExporter exporter;
  return exporter;
}

}  // namespace velqara

int CVelqara::GeraXmlCfe(const char* strMfdTdmFileName, const char* strFolder,
                         EModoParametro tipoPar, int CooIni, int CooFin,
                         RtcAbsoluteTime dataIni, RtcAbsoluteTime dataFin) {
  ReplayRetriever retriever(m_CommandBuilder);
  m_Modelo = DetectModelFromFile(strMfdTdmFileName);
  // Only this model journals the signatures of its CF-e documents.
  if (m_Modelo != VQ7100RXSZ_II) return 6;

  NullPrinterDevice device;
  ScopedPrinterDevice current(&device);
  ReplayInput input(strMfdTdmFileName);
  int result = input.SplitResult();
  if (result == 0 && tipoPar != DATA && tipoPar != COO) {
    Velqara_GravaLog("Tipo de Par\xE2metro de Busca Inv\xE1lido!");
    result = 9;
  }
  ReplayRange range(tipoPar, CooIni, CooFin, dataIni, dataFin);
  if (result == 0) {
    retriever.Init();
    if (range.Position(&retriever, input.journal(), m_Modelo) == 0) {
      Velqara_GravaLog("Erro na abertura do arquivo MFD!");
      result = 1;
    }
  }
  if (result == 0) {
    Velqara_GravaLog("Gerando XMLs!");
    if (strFolder != nullptr) velqara::SweepStaleTemporaries(strFolder);
    int last_receipt_coo = 0;
    bool skipped = false;
    velqara::StagedBatch batch(velqara::kDocumentsPerBatch);
    const bool damaged = ReplayCommandsInRange(
        &retriever, range,
        [&](Command* command, FiscalDataController* fd) {
          const int coo = fd->Contador_Get(COUNTER_COO);
          if (velqara::ClosesFiscalReceipt(command, fd)) {
            last_receipt_coo = coo;
          }
          if (command->GetCmdType() != CMD_GRAVA_ASSINATURA_CFE_INTERNO ||
              coo != last_receipt_coo) {
            return true;
          }
          int failure = 0;
          if (CreateNewXML(last_receipt_coo, command, strFolder, &batch,
                           &failure)) {
            skipped = skipped || failure != 0;
            return true;
          }
          result = failure;
          return false;
        });
    // The documents written before any failure go into place; one of them
    // that cannot came before that failure, and answers for the call.
    std::string unmoved;
    if (!batch.Commit(&unmoved)) {
      velqara::LogUnwritten(unmoved);
      result = 4;
    }
    // Documents of a range that met damaged records are not handed out.
    if (result == 0 && (skipped || damaged)) result = 6;
    Velqara_GravaLog("Fim da Gera\xE7\xE3o dos arquivos XML selecionados!");
  }
  return result;
}

int CVelqara::CreateNewXML(int countCOO, Command* tCommand,
                           const char* strFolder, velqara::StagedBatch* batch,
                           int* failure) {
  int unused = 0;
  if (failure == nullptr) failure = &unused;
  if (tCommand == nullptr) {
    Velqara_GravaLog("CreateNewXML: tCommand = NULL ");
    *failure = 6;
    return 0;
  }
  CmdGravaAssinaturaCfeInterno* record =
      static_cast<CmdGravaAssinaturaCfeInterno*>(tCommand);
  if (record->GetCOODocumento() != countCOO) {
    char line[128];
    snprintf(line, sizeof(line),
             "COO do documento (%06d) \xE9 diferente do COO da assinatura "
             "gravada (%06d)",
             countCOO, record->GetCOODocumento());
    Velqara_GravaLog(line);
    return 1;
  }

  FiscalDataController* fd = record->GetFDController();
  char key[velqara::kSearchKeyArea] = {};
  fd->CFe_GetChaveDeBusca(key, sizeof(key));
  if (!velqara::IsCfeSearchKey(key)) {
    // No document can be named for this record; the later ones can.
    Velqara_GravaLog("Chave de busca do CF-e inv\xE1lida!");
    char line[64];
    snprintf(line, sizeof(line), "Documento do COO %06d n\xE3o exportado!",
             countCOO);
    Velqara_GravaLog(line);
    *failure = 6;
    return 1;
  }
  const int tipo = record->GetTipoXML();
  const std::string name = velqara::CfeXmlFileName(strFolder, tipo, key);
  // Written under a temporary name and moved into place whole with its
  // batch (the export swept the folder's stale temporaries when it began).
  std::unique_ptr<velqara::StagedOutput> staged;
  velqara::OutputFile output;
  auto create = [&] {
    staged.reset(new velqara::StagedOutput(name.c_str(), false));
    return staged->ok() && output.Create(staged->path());
  };
  bool created = create();
  // A caller short of descriptors: the waiting documents go into place
  // first, freeing theirs, and the file is tried again.
  if (!created && batch->waiting() > 0) {
    std::string unmoved;
    if (!batch->Commit(&unmoved)) {
      velqara::LogUnwritten(unmoved);
      *failure = 4;
      return 0;
    }
    created = create();
  }
  if (!created) {
    Velqara_GravaLog("Erro ao criar arquivo XML!");
    Velqara_GravaLog(name.c_str());
    *failure = 4;
    return 0;
  }

  std::vector<char> buffer(velqara::kCfeXmlBufferSize, '\0');
  std::unique_ptr<CFeController> controller(new CFeController);
  controller->Init(1);
  controller->SetVersaoLayoutXML(record->GetVersaoXML());
  unsigned char* signature = record->GetAssinaturaXML();
  int generated = 0;
  bool written = true;
  if (tipo != 0) {
    generated = controller->GetXmlCFeCancelamentoDLL(
        fd, buffer.data(), velqara::kCfeXmlBufferSize, signature,
        velqara::kSignatureSize);
    written = velqara::WritePiece(output.get(), buffer.data());
  } else {
    int more = 0;
    do {
      generated = controller->GetXmlCFeNormalDLL(
          fd, buffer.data(), velqara::kCfeXmlBufferSize, signature,
          velqara::kSignatureSize, &more);
      written = velqara::WritePiece(output.get(), buffer.data()) && written;
    } while (generated == 1 && more == 1 && written);
  }
  // A document the disk did not take whole is removed (with `staged`).
  std::string unmoved = name;
  if (!written) {
    output.Discard();
  } else if (!output.Close()) {
    written = false;
  } else if (generated == 1 && !batch->Add(std::move(staged), &unmoved)) {
    written = false;
  }
  if (!written) {
    velqara::LogUnwritten(unmoved);
    *failure = 4;
    return 0;
  }
  if (generated != 1) *failure = 6;
  return generated == 1 ? 1 : 0;
}
