// Live commands journaled by their Log() through the journal logger's
// threads onto a host volume, then read back by the library's retriever
// from a container of the written file, for both container models.
//
// The logger's own tests (logger_monitor_test.cc, registered first) start
// its threads and check that start; this test starts them only when it runs
// alone.
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/fiscal_commands.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "firmware/command_journal.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/programmed_printer.h"
#include "fiscaldata/snapshot_text.h"
#include "gtest/gtest.h"
#include "journal/journal_payload_writer.h"
#include "journal_volume/logger_monitor.h"
#include "logger_threads/live_day.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/buffer_manager.h"
#include "replay/journal_fixture.h"
#include "storage/journal_readback.h"
#include "storage/logger_service.h"
#include "storage/mf_manager.h"
#include "storage/record_text.h"

namespace {

using velqara_test::Bytes;
using velqara_test::DayStep;
using velqara_test::FileName;
using velqara_test::GiveReceivedFrame;
using velqara_test::RunOnKernelThread;

// One live command: dispatched from its frame (or built by the firmware
// when the code is 0), signed when asked.
struct LiveStep {
  int code;
  std::string parameters;
  bool signed_document;
  int record_type;  // what it must be journaled as
};

// The logger's and the buffer manager's threads, a host volume and a live
// model whose day is open with CRZ 0.
class CommandRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velqara_test::StartLoggerThreads();
    if (HasFatalFailure()) return;
    model_.reset(new FiscalDataModel());
    controller.Init(model_.get());
    day.Set(1, 2, 2024, 8, 0, 0);
    model_->GetJornada()->Inicia_Jornada(0, 1, day);
    model_->GetJornada()->Habilita_MovimentoFiscal(day);
  }

  // Makes the command a live one on the fixture's model, run at `at`.
  void RunsLive(Command* command, const RtcAbsoluteTime& at) {
    command->SetInstanceType(IT_EXEC_NORMAL);
    command->SetFDController(&controller);
    command->SetExecStart(at);
    command->SetExecEnd(at);
  }

  velqara_test::ScopedVolume volume;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController controller;
  RtcAbsoluteTime day;
};

TEST_F(CommandRoundTripTest, LiveRecordsReadBackAsTheSameCommands) {
  char signature[32];
  for (int i = 0; i < 32; ++i) signature[i] = static_cast<char>(0xA0 + i);

  const LiveStep steps[] = {
      {CMD_ABRE_GERENCIAL, "1|", false, BOTH_TIMES_CMD},
      {CMD_IMPRIME_CCD_GERENCIAL, "LINHA DO RELATORIO|", false, BOTH_TIMES_CMD_ZLIB},
      {CMD_FECHA_CCD_GERENCIAL, "0|", false, BOTH_TIMES_CMD},
      {CMD_VENDE_ITEM, "789|CAFE|T01|UN|1000|3|250|2|A|", false, LOG_ITEM_COMPACTED_2},
      {CMD_FECHA_CUPOM, "0|0||", true, EVENT_WITH_SIGNATURE},
      {CMD_LEITURA_X, "0|", false, EVENT_MFDSIZE},
      {0, "", false, EVENT_MFDSIZE},  // the firmware's own Z reduction
  };
  std::vector<Bytes> payloads;  // what each Log() handed to the writer
  std::vector<uint32_t> starts;
  std::vector<std::string> item_fields;
  char path[256] = "";
  ASSERT_TRUE(RunOnKernelThread([&] {
    OwnModel own;
    CloseLogFile();
    uint32_t second = 0;
    for (const LiveStep& step : steps) {
      velqara_test::ReplayBuffer slot;
      RtcAbsoluteTime start;
      start.Set(1, 2, 2024, 9, 0, static_cast<int>(second++));
      Command* command = nullptr;
      std::unique_ptr<CmdReducaoZ> z;
      if (step.code == 0) {
        z.reset(new CmdReducaoZ(start, 0, CMD_INTERNO));
        command = z.get();
      } else {
        CommandDataFisco frame = velqara_test::BuildFrame(step.code, step.parameters);
        command = slot.Dispatch(&frame, 1);
        ASSERT_EQ(1, command->IsValid()) << step.code;
        GiveReceivedFrame(command, step.code, step.parameters);
      }
      RunsLive(command, start);
      if (step.signed_document) command->SetSignatureDoc(signature);
      ASSERT_EQ(1, command->Log()) << step.code;
      PRN_BUFFER* frame = command->GetCmdRAW();
      Bytes payload(1, command->GetCmdVersion());
      payload.insert(payload.end(), frame->m_Data, frame->m_Data + frame->m_Length);
      payloads.push_back(payload);
      starts.push_back(start.s);
      command->Free();
    }
    EXPECT_EQ(0, GetLoggerFullPath(path));
    EXPECT_EQ(0, CloseLogFile());
  }));
  ASSERT_EQ(sizeof(steps) / sizeof(steps[0]), payloads.size());
  const Bytes file = volume.Read(path);
  ASSERT_FALSE(file.empty()) << path;

  // The records as written: the snapshot first, then one record per
  // command of the type its class asks for, each payload byte-equal to the
  // frame its Log() built or kept.
  std::vector<velqara_test::ReadBackFile> read = velqara_test::ReadJournalFiles({file});
  ASSERT_EQ(1u, read.size());
  ASSERT_EQ(payloads.size() + 1, read[0].records.size());
  EXPECT_EQ(FISCAL_DATA_ZLIB, read[0].records[0].type);
  for (size_t i = 0; i < payloads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].record_type, read[0].records[i + 1].type);
    EXPECT_EQ(payloads[i], read[0].records[i + 1].body);
  }

  // The library's retriever gives the same commands in order, with their
  // times, signatures and free space, from either container model.
  for (MODELO_ECF container : {VQ7100RXSZ, VQ7100RXSZ_II}) {
    SCOPED_TRACE(container);
    velqara_test::MfdContainerBuilder mfd(container);
    mfd.SubFile(file).Signature();
    velqara_test::ScopedTempFile temp(mfd.bytes());
    velqara_test::RecordProbe retriever;
    retriever.Init();
    ASSERT_EQ(1, retriever.FindAll(temp.path(), container));
    for (size_t i = 0; i < payloads.size(); ++i) {
      SCOPED_TRACE(i);
      Command* command = retriever.GetNextCommand();
      ASSERT_NE(nullptr, command);
      if (i == 0) {
        // The file's snapshot, loaded into the replay model, is the live
        // model saved when the file was opened.
        FiscalDataController* replay = retriever.GetLastFiscalData();
        EXPECT_EQ(controller.Jornada_GetStatus(), replay->Jornada_GetStatus());
        EXPECT_EQ(controller.Jornada_GetCRZ(), replay->Jornada_GetCRZ());
        EXPECT_EQ(controller.Jornada_GetDataInicioJornada(),
                  replay->Jornada_GetDataInicioJornada());
        EXPECT_EQ(controller.Contador_Get(COUNTER_COO), replay->Contador_Get(COUNTER_COO));
      }
      EXPECT_EQ(IT_DLL, command->GetInstanceType());
      EXPECT_EQ(1, command->IsValid());
      int code = steps[i].code != 0 ? steps[i].code : CMD_REDUCAO_Z;
      EXPECT_EQ(code, command->GetCmdType());
      const uint8_t type = steps[i].record_type;
      const bool has_start = type != LOG_ITEM_COMPACTED_2 && type != TIMELESS_CMD;
      EXPECT_EQ(has_start ? starts[i] : 0u, retriever.start_time());
      Bytes expected_signature(32, 0);
      if (steps[i].signed_document) expected_signature.assign(signature, signature + 32);
      EXPECT_EQ(expected_signature, retriever.signature());
      if (type == EVENT_MFDSIZE) {
        EXPECT_EQ(controller.InfoMFD_GetEspacoLivreMFD(), retriever.free_space());
      }
      if (code == CMD_VENDE_ITEM) {
        // The compact record rebuilds into the same parsed fields.
        CmdVendeItem* item = dynamic_cast<CmdVendeItem*>(command);
        ASSERT_NE(nullptr, item);
        EXPECT_STREQ("789", item->m_cCodigo);
        EXPECT_STREQ("CAFE", item->m_cDescricao);
        EXPECT_STREQ("UN", item->m_cUnidMedida);
        EXPECT_EQ(1000u, item->m_Quantidade);
        EXPECT_EQ(3, item->m_iCasasQuant);
        EXPECT_EQ(250u, item->m_ValorUnitario);
        EXPECT_EQ(2, item->m_iCasasValor);
        EXPECT_EQ('A', item->m_cTipoCalculo);
        EXPECT_EQ(1, item->m_sSitTrib.m_iIndice);
      }
      command->Destroy();
    }
    EXPECT_EQ(nullptr, retriever.GetNextCommand());
  }
}

// A period file whose snapshot the writer refuses twice: the command goes
// into a .REF twin that carries its own snapshot, and the library reads every
// command from the pair.
int g_refused_snapshots = 0;
int RefuseSnapshotTwice(FiscalDataController* controller) {
  if (g_refused_snapshots < 2) {
    ++g_refused_snapshots;
    return -1;
  }
  return controller->SaveAndLog();
}

TEST_F(CommandRoundTripTest, ASnapshotRefusedTwiceContinuesInARefTwin) {

  velqara::JournalWriterCalls calls = velqara::DefaultJournalWriter();
  calls.save_and_log = RefuseSnapshotTwice;
  g_refused_snapshots = 0;
  velqara_test::ScopedFirmwareServices services;
  services->journal_writer = &calls;
  char period[256] = "";
  char twin[256] = "";
  const char* texts[] = {"1|", "2|"};
  ASSERT_TRUE(RunOnKernelThread([&] {
    OwnModel own;
    CloseLogFile();
    // The period's file, its header written but not its snapshot.
    TIME open = {day.s, 0};
    FileHeader header = velqara_test::PeriodHeader(day.s, 0, 1, 1);
    ASSERT_EQ(0, CreateLogFile(&open, 0, &header, 4));
    ASSERT_EQ(2, IsLoggerReady());
    EXPECT_EQ(0, GetLoggerFullPath(period));
    for (const char* text : texts) {
      velqara_test::ReplayBuffer slot;
      CommandDataFisco frame = velqara_test::BuildFrame(CMD_ABRE_GERENCIAL, text);
      Command* command = slot.Dispatch(&frame, 1);
      GiveReceivedFrame(command, CMD_ABRE_GERENCIAL, text);
      command->SetInstanceType(IT_EXEC_NORMAL);
      command->SetFDController(&controller);
      EXPECT_EQ(1, command->Log()) << text;
      command->Free();
    }
    EXPECT_EQ(0, GetLoggerFullPath(twin));
    EXPECT_EQ(0, CloseLogFile());
  }));
  services->journal_writer = nullptr;
  EXPECT_EQ(2, g_refused_snapshots);
  ASSERT_STRNE(period, twin);
  EXPECT_NE(nullptr, strstr(twin, ".REF")) << twin;

  velqara_test::MfdContainerBuilder mfd(VQ7100RXSZ_II);
  mfd.SubFile(volume.Read(period), REZ_FILE).SubFile(volume.Read(twin), FD_REC_FILE).Signature();
  velqara_test::ScopedTempFile temp(mfd.bytes());
  velqara_test::RecordProbe retriever;
  retriever.Init();
  ASSERT_EQ(1, retriever.FindAll(temp.path(), VQ7100RXSZ_II));
  for (const char* text : texts) {
    Command* command = retriever.GetNextCommand();
    ASSERT_NE(nullptr, command) << text;
    EXPECT_EQ(CMD_ABRE_GERENCIAL, command->GetCmdType());
    CmdAbreGerencial* report = dynamic_cast<CmdAbreGerencial*>(command);
    ASSERT_NE(nullptr, report);
    EXPECT_EQ(text[0] - '0', report->m_iIndiceGerencial);
    command->Destroy();
  }
  EXPECT_EQ(nullptr, retriever.GetNextCommand());
}

// The fields in which two snapshot texts differ, as "index:a/b".
std::vector<std::string> Differences(const std::string& a, const std::string& b) {
  const std::vector<std::string> x = velqara::test::SplitFields(a);
  const std::vector<std::string> y = velqara::test::SplitFields(b);
  std::vector<std::string> out;
  if (x.size() != y.size()) {
    return {"field counts " + std::to_string(x.size()) + "/" + std::to_string(y.size())};
  }
  for (size_t f = 0; f < x.size(); ++f) {
    if (x[f] != y[f]) out.push_back(std::to_string(f) + ":" + x[f] + "/" + y[f]);
  }
  return out;
}

// A sale item's parsed fields, as one text.
std::string ItemFieldsOf(const CmdVendeItem& item) {
  return std::string(item.m_cCodigo) + "|" + item.m_cDescricao + "|" + item.m_cUnidMedida + "|" +
         std::to_string(item.m_Quantidade) + "|" + std::to_string(item.m_iCasasQuant) + "|" +
         std::to_string(item.m_ValorUnitario) + "|" + std::to_string(item.m_iCasasValor) + "|" +
         item.m_cTipoCalculo + "|" + std::to_string(item.m_sSitTrib.m_iIndice) + "|";
}

// A programmed printer's day, run live with Fiscal() and journaled by Log():
// the next period opens in a file of its own; the library reads back the
// same commands, each file's snapshot is the live state saved at its
// opening, and Fiscal() replayed over the commands read back from the first
// snapshot ends in the live state.
TEST_F(CommandRoundTripTest, AProgrammedDayReplaysToTheLiveState) {
  OwnModel own;
  velqara::MemoryFileSystem memory;
  velqara::ScopedMemoryFileSystem use_memory(&memory);
  ASSERT_TRUE(use_memory.installed());
  ASSERT_EQ(0, m_MFManager.MFLoadFromFile("roundtrip"));
  velqara::SoftwareCryptoChip chip;
  model_.reset(new FiscalDataModel());
  model_->Init(1);
  controller.Init(model_.get());
  ASSERT_TRUE(velqara::test::ProgramPrinter(&controller, 1, 2, 2024));

  char signature[32];
  for (int i = 0; i < 32; ++i) signature[i] = static_cast<char>(0x40 + i);
  const DayStep steps[] = {
      {CMD_ALTERA_STATUS_JORNADA, "2|", 1, false},
      {CMD_INSERE_MEIO_PAGAMENTO, "4|Vale Refeicao|0|", 1, false},
      {CMD_LEITURA_X, "0|", 1, true},
      {CMD_ABRE_CUPOM, "|||", 1, false},
      {CMD_VENDE_ITEM, "789|CAFE|T01|UN|2000|3|250|2|A|", 1, false},
      {CMD_VENDE_ITEM, "790|PAO|T02|UN|3|0|75|2|A|", 1, false},
      {CMD_EFETUA_DESC_ACRES_ITEM, "1|0|20|1|", 1, false},
      {CMD_EFETUA_DESC_ACRES_SUBTOTAL, "0|1|100|", 1, false},
      {CMD_EFETUA_PAGAMENTO, "1|1000|1||01|", 2, false},
      {CMD_FECHA_CUPOM, "0|0|OBRIGADO|", 1, true},
      {CMD_ABRE_GERENCIAL, "2|", 1, false},
      {CMD_IMPRIME_CCD_GERENCIAL, "CONFERENCIA DE CAIXA\n|", 1, false},
      {CMD_FECHA_CCD_GERENCIAL, "0|", 1, true},
      {CMD_LEITURA_X, "0|", 1, true},
      {CMD_REDUCAO_Z, "||0|", 1, true},
      {CMD_ALTERA_STATUS_JORNADA, "2|", 1, false},  // the next period
      {CMD_LEITURA_X, "0|", 1, true},
  };
  const size_t count = sizeof(steps) / sizeof(steps[0]);
  std::vector<Bytes> payloads;
  std::vector<std::string> paths;       // the files, in order
  std::vector<std::string> snapshots;   // the live state at each file's opening
  std::vector<size_t> file_of;          // the file each command went to
  RtcAbsoluteTime steps_last_end;
  std::vector<uint32_t> starts, free_spaces;
  std::vector<std::string> live_items;  // sale items' fields, "" for others
  ASSERT_TRUE(RunOnKernelThread([&] {
    OwnModel own;
    CloseLogFile();
    for (size_t i = 0; i < count; ++i) {
      const DayStep& step = steps[i];
      SCOPED_TRACE(i);
      velqara_test::ReplayBuffer slot;
      RtcAbsoluteTime start;
      // The next period opens the following morning.
      start.Set(i < 15 ? 1 : 2, 2, 2024, 9, static_cast<int>(i), 0);
      CommandDataFisco frame = velqara_test::BuildFrame(step.code, step.parameters);
      Command* command = slot.Dispatch(&frame, step.version);
      ASSERT_EQ(1, command->IsValid()) << step.code;
      GiveReceivedFrame(command, step.code, step.parameters);
      RunsLive(command, start);
      steps_last_end = start;
      ASSERT_TRUE(command->FiscalCheck())
          << step.code << " error " << command->GetError() << " detail "
          << command->GetErrorDetailed();
      ASSERT_TRUE(command->Fiscal()) << step.code;
      if (step.signed_document) command->SetSignatureDoc(signature);
      const std::string before = velqara::test::SnapshotText(*model_);
      ASSERT_EQ(1, command->Log()) << step.code;
      char path[256] = "";
      EXPECT_EQ(0, GetLoggerFullPath(path));
      // After a file is closed its path reads in another form: files are
      // told apart by their names.
      if (paths.empty() || FileName(paths.back()) != FileName(path)) {
        paths.push_back(path);
        snapshots.push_back(before);
      }
      file_of.push_back(paths.size() - 1);
      starts.push_back(start.s);
      free_spaces.push_back(controller.InfoMFD_GetEspacoLivreMFD());
      CmdVendeItem* item = dynamic_cast<CmdVendeItem*>(command);
      live_items.push_back(item == nullptr ? std::string() : ItemFieldsOf(*item));
      PRN_BUFFER* raw = command->GetCmdRAW();
      Bytes payload(1, command->GetCmdVersion());
      payload.insert(payload.end(), raw->m_Data, raw->m_Data + raw->m_Length);
      payloads.push_back(payload);
      command->Free();
    }
    CloseLogFile();
  }));
  ASSERT_EQ(count, payloads.size());
  EXPECT_EQ("789|CAFE|UN|2000|3|250|2|A|1|", live_items[4]);
  EXPECT_EQ("790|PAO|UN|3|0|75|2|A|2|", live_items[5]);
  ASSERT_EQ(2u, paths.size());  // the day's file, the next period's
  EXPECT_EQ(15u, std::count(file_of.begin(), file_of.end(), 0u));

  // The records as written: each file opens with its snapshot, then one
  // record per command, its payload byte-equal to what Log() handed over.
  std::vector<Bytes> files;
  for (const std::string& path : paths) files.push_back(volume.Read(path));
  const std::vector<velqara_test::ReadBackFile> read = velqara_test::ReadJournalFiles(files);
  ASSERT_EQ(paths.size(), read.size());
  std::vector<uint8_t> types;
  for (size_t f = 0, i = 0; f < read.size(); ++f) {
    ASSERT_FALSE(read[f].records.empty());
    EXPECT_EQ(FISCAL_DATA_ZLIB, read[f].records[0].type);
    for (size_t r = 1; r < read[f].records.size(); ++r, ++i) {
      ASSERT_LT(i, count);
      EXPECT_EQ(f, file_of[i]);
      EXPECT_EQ(payloads[i], read[f].records[r].body) << i;
      types.push_back(read[f].records[r].type);
    }
  }
  ASSERT_EQ(count, types.size());
  for (size_t i = 0; i < count; ++i) {
    const bool item = steps[i].code == CMD_VENDE_ITEM;
    EXPECT_EQ(item, types[i] == LOG_ITEM_COMPACTED_2) << i;
    EXPECT_EQ(steps[i].signed_document && !item, types[i] == EVENT_WITH_SIGNATURE ||
                                                     types[i] == EVENT_MFDSIZE) << i;
  }

  // A snapshot saves the model's initialisation marker, which loads back
  // saturated (the unsigned field reader stops at 2147483647): the one field
  // in which a loaded snapshot differs from the model that saved it.
  const std::vector<std::string> kMarkerOnly = {
      "2:" + std::to_string(kFiscalDataModelInitMarker) + "/2147483647"};
  for (MODELO_ECF container : {VQ7100RXSZ, VQ7100RXSZ_II}) {
    SCOPED_TRACE(container);
    velqara_test::MfdContainerBuilder mfd(container);
    for (const Bytes& file : files) mfd.SubFile(file);
    mfd.Signature();
    velqara_test::ScopedTempFile temp(mfd.bytes());
    velqara_test::RecordProbe retriever;
    retriever.Init();
    ASSERT_EQ(1, retriever.FindAll(temp.path(), container));
    FiscalDataModel replay_model;
    replay_model.Init(1);
    FiscalDataController replay;
    replay.Init(&replay_model);
    for (size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      Command* command = retriever.GetNextCommand();
      ASSERT_NE(nullptr, command);
      EXPECT_EQ(steps[i].code, command->GetCmdType());
      EXPECT_EQ(IT_DLL, command->GetInstanceType());
      if (i == 0 || file_of[i] != file_of[i - 1]) {
        // Each file's snapshot is the live state saved at its opening.
        const std::string loaded =
            velqara::test::SnapshotText(*retriever.GetLastFiscalData()->GetFiscalDataModel());
        EXPECT_EQ(kMarkerOnly, Differences(snapshots[file_of[i]], loaded));
        if (i == 0) {
          ASSERT_EQ(1, velqara::test::LoadSnapshotText(&replay, loaded));
        }
      }
      // The times each record type carries, the signature, the free space.
      const bool has_start = types[i] != LOG_ITEM_COMPACTED_2 && types[i] != TIMELESS_CMD;
      EXPECT_EQ(has_start ? starts[i] : 0u, retriever.start_time());
      Bytes expected_signature(32, 0);
      if (types[i] == EVENT_WITH_SIGNATURE || types[i] == EVENT_MFDSIZE) {
        expected_signature.assign(signature, signature + 32);
      }
      EXPECT_EQ(expected_signature, retriever.signature());
      if (types[i] == EVENT_MFDSIZE) {
        EXPECT_EQ(free_spaces[i], retriever.free_space());
      }
      if (steps[i].code == CMD_VENDE_ITEM) {
        // The compact record rebuilds into the fields the live frame gave.
        CmdVendeItem* item = dynamic_cast<CmdVendeItem*>(command);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(live_items[i], ItemFieldsOf(*item));
      }
      command->SetFDController(&replay);
      EXPECT_TRUE(command->Fiscal()) << steps[i].code;
      command->Destroy();
    }
    EXPECT_EQ(nullptr, retriever.GetNextCommand());

    // Replayed from the first snapshot, Fiscal() ends in the live state,
    // except where live and replay may differ: the date of the last
    // command, which the printer's Log() keeps after each record it writes;
    // the journal volume's size, free space and percentage, which the
    // printer asks of its logger service (the library has none); and the
    // marker.
    EXPECT_EQ(steps_last_end, model_->GetJornada()->GetDataUltimoComando());
    replay.Jornada_SetDataUltimoComando(controller.Jornada_GetDataUltimoComando());
    *replay_model.GetInfoMFD() = *model_->GetInfoMFD();
    EXPECT_EQ(kMarkerOnly, Differences(velqara::test::SnapshotText(*model_),
                                       velqara::test::SnapshotText(replay_model)));
  }
  m_MFManager.MFFree();
}

}  // namespace
