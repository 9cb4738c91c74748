// Live commands journaled by their Log() through the journal logger's
// threads onto a host volume, then read back by the library's retriever
// from a container of the written file, for both container models.
//
// The logger's own tests (logger_monitor_test.cc, registered first) start
// its threads and check that start; this test starts them only when it runs
// alone.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/fiscal_commands.h"
#include "firmware/command_journal.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "gtest/gtest.h"
#include "platform/buffer_manager.h"
#include "platform/kernel.h"
#include "platform/kernel_thread_runner.h"
#include "platform/volume_fixture.h"
#include "replay/journal_fixture.h"
#include "storage/journal_payload_writer.h"
#include "storage/journal_readback.h"
#include "storage/logger_service.h"
#include "storage/printer_journal/logger_monitor.h"

namespace {

using velqara_test::Bytes;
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
    velqara::SetThreadLookupSleepMs(0);
    int started = StartLogMonitor();
    ASSERT_TRUE(started == 0 || started == -17);
    if (InitPrnBufferManager(nullptr) == 0) {
      ASSERT_TRUE(RunOnKernelThread([] { ASSERT_EQ(0, InitNvramBuffer()); }));
    }
    model_.reset(new FiscalDataModel());
    controller.Init(model_.get());
    day.Set(1, 2, 2024, 8, 0, 0);
    model_->GetJornada()->Inicia_Jornada(0, 1, day);
    model_->GetJornada()->Habilita_MovimentoFiscal(day);
  }

  // Gives the command the frame it was dispatched from, as received.
  static void GiveReceivedFrame(Command* command, int code, const std::string& parameters) {
    int err = 0;
    PRN_BUFFER* raw = GetNvramBuffer(static_cast<unsigned>(parameters.size()) + 10, &err);
    ASSERT_NE(nullptr, raw);
    raw->m_Length = velqara::EncodeCommandFrame(
        code, reinterpret_cast<const unsigned char*>(parameters.data()),
        static_cast<uint32_t>(parameters.size()), reinterpret_cast<unsigned char*>(raw->m_Data));
    command->SetCmdRAW(raw);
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
      command->SetInstanceType(IT_EXEC_NORMAL);
      command->SetFDController(&controller);
      command->SetExecStart(start);
      command->SetExecEnd(start);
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
  velqara::SetJournalWriterForTest(&calls);
  char period[256] = "";
  char twin[256] = "";
  const char* texts[] = {"1|", "2|"};
  ASSERT_TRUE(RunOnKernelThread([&] {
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
  velqara::SetJournalWriterForTest(nullptr);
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

}  // namespace
