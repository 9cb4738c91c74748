// The information report on a journal (MFD) or TDM file: one block per
// sub-file with its kind, position, size and header values and, for the
// sub-files that begin with a fiscal-data snapshot, the snapshot's grand
// total and main counters.
//
// The input is untrusted: sub-files are walked through MfdFile (which never
// reads outside the file), a snapshot is read only when its stated size is
// within the remaining file and the snapshot limit, and inflated into a
// bounded buffer. A TDM container is split into a private temporary folder
// that is removed on every path.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "foundation/compression.h"
#include "foundation/financial.h"
#include "foundation/log.h"
#include "foundation/output_file.h"
#include "foundation/rtc_time.h"
#include "journal/file_header.h"
#include "journal/journal_format.h"
#include "journal/mfd_file.h"
#include "platform/devices/prn_buffer.h"
#include "replay/cvelqara.h"
#include "replay/input_file.h"
#include "replay/replay_loop.h"
#include "reports/report_file.h"
#include "storage/component_logger.h"

namespace {

const char kRule[] =
    "+-------------------------------------------------------------------+\n";
const char kInvalidType[] = "Tipo de Arquivo Invalido";

void WriteTitle(FILE* out, const char* input_name) {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  char stamp[32];
  fputs(kRule, out);
  fputs("|                Informa\xE7\xF5" "es sobre o arquivo MFD/TDM                |\n",
        out);
  fprintf(out, "|                         %s                       |\n",
          now.ToStrDateTime(stamp));
  fputs(kRule, out);
  fprintf(out, "%s\n\n", input_name);
}

// One header value line; an element the header does not carry prints with
// an empty value.
void WriteHeaderValue(FILE* out, FileHeader* header, uint8_t type,
                      const char* label) {
  FileHeaderElement* element = header->GetFromType(type);
  if (element == nullptr) {
    fprintf(out, "\t%s: \n", label);
  } else if (type == hDATE) {
    RtcAbsoluteTime date;
    date = element->m_oHeaderInfoValue;
    char text[32];
    fprintf(out, "\t%s: %s\n", label, date.ToStrDateTime(text));
  } else {
    fprintf(out, "\t%s: %09d\n", label,
            static_cast<int>(element->m_oHeaderInfoValue));
  }
}

enum SnapshotOutcome { kSnapshotDone, kSnapshotEndReport };

// Loads snapshot text into a fresh model and prints its totals.
void WriteSnapshotTotals(FILE* out, const unsigned char* text, uint32_t length) {
  std::unique_ptr<FiscalDataModel> model(new (std::nothrow) FiscalDataModel());
  PRN_BUFFER* buffer = AllocatePrnBuffer(length);
  if (!model || buffer == nullptr) {
    if (buffer != nullptr) ReleasePrnBuffer(buffer);
    fputs("Erro ao carregar o FiscalData\n", out);
    return;
  }
  memcpy(buffer->m_Data, text, length);
  buffer->m_Length = length;
  ComponentLogger record;
  record.SetComponentBuffer(buffer);
  FiscalDataController controller;
  controller.Init(model.get());
  int loaded = controller.Load(&record);
  record.Free();
  if (!loaded) {
    fputs("Erro ao carregar o FiscalData\n", out);
    return;
  }
  char gt[64];
  controller.Totalizador_GetGT().ToString(gt, sizeof(gt), FIN_STR_DEFAULT, 2, 0);
  fprintf(out, "\tTOTALIZADOR GERAL: %s\n", gt);
  fprintf(out, "\tCOO: %09d\n", controller.Contador_Get(COUNTER_COO));
  fprintf(out, "\tCRZ: %06d\n", controller.Contador_Get(COUNTER_CRZ));
  fprintf(out, "\tCCF: %09d\n", controller.Contador_Get(COUNTER_CCF));
  fprintf(out, "\tGNF: %09d\n", controller.Contador_Get(COUNTER_GNF));
  fprintf(out, "\tGRG: %09d\n", controller.Contador_Get(COUNTER_GRG));
}

// The snapshot lines of an event sub-file whose header was just read.
SnapshotOutcome WriteSnapshot(FILE* out, MfdFile* journal, int64_t file_size) {
  unsigned char head[5];
  if (journal->ReadMFDFile(head, 3) != 3) {
    fputs("Imposs\xEDvel ler informa\xE7\xF5" "es do primeiro evento\n", out);
    return kSnapshotDone;
  }
  uint8_t type = head[0];
  if (type != FISCAL_DATA && type != FISCAL_DATA_ZLIB) {
    fputs("Primeiro evento do arquivo n\xE3o \xE9 um FiscalData V\xE1lido\n", out);
    return kSnapshotDone;
  }
  fputs(type == FISCAL_DATA_ZLIB ? "Dados FiscalData Compactado:\n"
                                 : "Dados FiscalData:\n",
        out);
  uint32_t size = velqara::ReadBigEndian16(head + 1);
  if (size == 0) {
    if (journal->ReadMFDFile(head + 3, 2) != 2) return kSnapshotEndReport;
    size = velqara::ReadBigEndian32(head + 1);
  }
  fprintf(out, "\tTamanho: %d Bytes\n", static_cast<int>(size));

  // Never more than the file still holds, nor than a snapshot may be.
  int64_t remaining = file_size - static_cast<int64_t>(journal->GetMFDCurrentPos());
  std::unique_ptr<unsigned char[]> stored;
  bool read = size > 0 && size <= velqara::kSnapshotPayloadMax &&
              static_cast<int64_t>(size) <= remaining;
  if (read) {
    stored.reset(new (std::nothrow) unsigned char[size]);
    read = stored && journal->ReadMFDFile(stored.get(), static_cast<int>(size)) ==
                         static_cast<int>(size);
  }
  if (!read) {
    fputs("Imposs\xEDvel ler informa\xE7\xF5" "es do FiscalData\n", out);
    return kSnapshotDone;
  }
  if (type == FISCAL_DATA) {
    WriteSnapshotTotals(out, stored.get(), size);
    return kSnapshotDone;
  }
  std::unique_ptr<unsigned char[]> inflated(
      new (std::nothrow) unsigned char[velqara::kSnapshotInflatedMax]);
  int length = inflated ? zlib_decompress(stored.get(), size, inflated.get(),
                                          velqara::kSnapshotInflatedMax)
                        : -1;
  if (length <= 0) {
    fputs("Imposs\xEDvel ler informa\xE7\xF5" "es do FiscalData\n", out);
    return kSnapshotDone;
  }
  WriteSnapshotTotals(out, inflated.get(), static_cast<uint32_t>(length));
  return kSnapshotDone;
}

const char* KindTag(uint8_t type) {
  switch (type) {
    case REZ_FILE: return "[REZ]";
    case REC_FILE: return "[REC]";
    default: return "[REF]";
  }
}

}  // namespace

int CVelqara::GeraRelatorioArquivoMfdTdm(const char* szMfdFileName,
                                         const char* szReportFileName,
                                         BOOL bReadFiscalData) {
  velqara::OutputFile out;
  if (!out.Create(szReportFileName)) return 4;

  m_Modelo = DetectModelFromFile(szMfdFileName);
  const ReplayInput input(szMfdFileName);  // a TDM split, removed on every path
  const std::string journal_name = input.journal();
  int result = input.SplitResult();

  MfdFile journal;
  int64_t file_size = 0;
  if (result == 0) {
    journal.SetFileName(journal_name.c_str(), m_Modelo);
    // The report lists the container's sub-files, an empty one among them.
    journal.ListEverySubFile(true);
    velqara::ScopedFile probe = velqara::OpenFile(journal_name.c_str(), "rb");
    file_size = velqara::FileSize(probe.get());
    if (!journal.Open()) {
      Velqara_GravaLog("Erro ao abrir arquivo MFD! (MFDFile.Open())");
      result = 6;
    } else if (journal.GetCurSubFileType() > FD_REC_FILE) {
      Velqara_GravaLog(kInvalidType);
      result = 6;
    }
  }

  WriteTitle(out.get(), szMfdFileName != nullptr ? szMfdFileName : "");

  int blocks = 0;
  bool ended = result != 0;
  while (!ended) {
    uint8_t kind = journal.GetCurSubFileType();
    int position = static_cast<int>(journal.GetCurSubFileStartPos());
    int size = static_cast<int>(journal.GetCurSubFileSize());
    if (kind == SIGNATURE_FILE) {
      fputs("\n====================== Arquivo de Assinatura =======================\n",
            out.get());
      fprintf(out.get(), "Posi\xE7\xE3o Inicial no Arquivo MFD: %d\n", position);
      fprintf(out.get(), "Tamanho: %d\n", size);
      break;
    }
    fprintf(out.get(),
            "\n================== Arquivo de Eventos %04d ================%s\n",
            ++blocks, KindTag(kind));
    fprintf(out.get(), "Posi\xE7\xE3o Inicial no Arquivo MFD: %d\n", position);
    fprintf(out.get(), "Tamanho: %d\n", size);
    if (size != 0) {
      FileHeader header;
      journal.GetCurSubFileHeader(&header);
      fputs("Dados Cabe\xE7" "alho:\n", out.get());
      WriteHeaderValue(out.get(), &header, hDATE, "Data");
      WriteHeaderValue(out.get(), &header, hCRZ, "CRZ");
      WriteHeaderValue(out.get(), &header, hCOO, "COO");
      WriteHeaderValue(out.get(), &header, hCCF, "CCF");
      if (bReadFiscalData && kind != REC_FILE &&
          WriteSnapshot(out.get(), &journal, file_size) == kSnapshotEndReport)
        break;
    }
    if (!journal.GoToNextSubFile() &&
        journal.GetCurSubFileType() != SIGNATURE_FILE) {
      Velqara_GravaLog(kInvalidType);
      ended = true;
    }
  }
  journal.Close();
  // A report the disk did not take whole is not a report.
  if (!out.Close()) return 4;
  return result;
}
