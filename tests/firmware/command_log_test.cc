// The journal records of executed commands: which record each class writes
// with which frame, how CommandLogger keeps the journal file in step with
// the fiscal day, and how refused writes are repeated. The journal writer is
// a scripted double that keeps what it was asked.
#include <stdint.h>
#include <string.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "commands/test_command_manager.h"
#include "firmware/business_day.h"
#include "firmware/command_journal.h"
#include "firmware/journal_error_requests.h"
#include "firmware/power_fail.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "journal/journal_payload_format.h"
#include "journal/journal_payload_writer.h"
#include "modes/mode_requests.h"
#include "modes/recording_mode_requests.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/services/buffer_manager.h"
#include "storage/mf_manager.h"

namespace {

using Bytes = std::vector<uint8_t>;
using velqara_test::RunOnKernelThread;

struct WrittenRecord {
  int type;
  uint32_t start, end, free_space;
  Bytes signature;
  Bytes payload;  // version byte, then the frame
  std::string Parameters() const {
    return std::string(payload.begin() + velqara::kPayloadParameterOffset, payload.end() - 1);
  }
  // The command code in the frame (codes above 254 in an extension byte).
  int Code() const {
    const uint8_t* ctrl = payload.data() + velqara::kPayloadControlOffset;
    return ctrl[2] == 0xFF ? 255 + ctrl[3] : ctrl[2];
  }
};

// The journal writer double: the status and CRZ it reports, the answers it
// gives in turn, and everything it was asked.
struct ScriptedWriter {
  int status = 3;
  int crz = 0;
  std::deque<int> write_answers;     // then 1 (written)
  std::deque<int> snapshot_answers;  // answers of SaveAndLog; then 0
  int create_answer = 0;
  int recover_answer = 0;
  std::vector<WrittenRecord> records;
  std::vector<std::string> logical_errors;
  std::vector<std::string> calls;  // "open", "snapshot", "recover 3", "close"
  int attempts = 0;
  int sleeps = 0;
  int size = 100;  // of the open file: grows with each record written
};
ScriptedWriter* g_writer = nullptr;

int Pop(std::deque<int>* answers, int otherwise) {
  if (answers->empty()) return otherwise;
  int answer = answers->front();
  answers->pop_front();
  return answer;
}

const velqara::JournalWriterCalls kScriptedCalls = {
    [] { return g_writer->status; },
    [] { return g_writer->crz; },
    [](char* path) { strcpy(path, "/MFD/20240201.REZ"); return 0; },
    [] { return g_writer->status == 1 ? -1 : g_writer->size; },
    [] { g_writer->calls.push_back("close"); g_writer->status = 1; return 0; },
    [](TIME*, int crz, FileHeader*, int) {
      g_writer->calls.push_back("open " + std::to_string(crz));
      if (g_writer->create_answer == 0) {
        g_writer->status = 2;
        g_writer->crz = crz;
      }
      return g_writer->create_answer;
    },
    [](int, FileHeader*, int, int type, const char* name) {
      g_writer->calls.push_back("recover " + std::to_string(type) + " " + name);
      if (g_writer->recover_answer == 0) g_writer->status = 2;
      return g_writer->recover_answer;
    },
    [](FiscalDataController*) {
      g_writer->calls.push_back("snapshot");
      int answer = Pop(&g_writer->snapshot_answers, 0);
      if (answer == 0) g_writer->status = 3;
      return answer;
    },
    [](FiscalDataController*, ComponentLogger*) {
      g_writer->calls.push_back("snapshot");
      g_writer->status = 3;
      return 0;
    },
    [](int type, uint32_t start, uint32_t end, uint32_t free_space,
       const unsigned char* signature, int size, const unsigned char* payload) {
      ++g_writer->attempts;
      int answer = Pop(&g_writer->write_answers, size);
      if (answer >= 1) {
        g_writer->size += 3 + size;
        g_writer->records.push_back(WrittenRecord{type, start, end, free_space,
                                                  Bytes(signature, signature + 32),
                                                  Bytes(payload, payload + size)});
      }
      return answer;
    },
    [](unsigned) { ++g_writer->sleeps; },
    [](const char* message) { g_writer->logical_errors.push_back(message); },
};

// A live command of any code that journals its received frame with both
// times, as the classes without a record of their own do.
class PlainCommand : public Command {
 public:
  COMMAND_IN_PLACE_COPY(PlainCommand)
  explicit PlainCommand(EEscCmd code) { m_eCmdType = code; }
  BOOL InitCheck(CommandDataFisco*) override { return 1; }
};

// A signed document that also carries the journal's free space.
class SizedClosing : public CmdFechaCupom {
 public:
  void MarkSized() { m_bSizedDoc = 1; }
};

class CommandLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OwnModel own;
    // The non-volatile frames come from the buffer manager's thread,
    // asked from kernel threads.
    velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kNoLookupPause);
    if (InitPrnBufferManager(nullptr) == 0) {
      ASSERT_TRUE(RunOnKernelThread([] { ASSERT_EQ(0, InitNvramBuffer()); }));
    }
    g_writer = &writer_;
    services_->journal_writer = &kScriptedCalls;
    model_.reset(new FiscalDataModel());
    controller_.Init(model_.get());
    OpenDay(4);
    controller_.Contador_Set(COUNTER_CRZ, 4);
    writer_.crz = 4;
  }
  void TearDown() override { g_writer = nullptr; }

  void OpenDay(int crz) {
    Jornada* day = model_->GetJornada();
    day->Init();
    RtcAbsoluteTime when;
    when.Set(1, 2, 2024, 8, 0, 0);
    day->Inicia_Jornada(crz, 1, when);
    day->Habilita_MovimentoFiscal(when);
  }
  void CloseDay() {
    RtcAbsoluteTime when;
    when.Set(1, 2, 2024, 20, 0, 0);
    model_->GetJornada()->Encerra_JornadaEMovimentoFiscal(when, 9);
    ASSERT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, controller_.Jornada_GetStatus());
  }

  // Makes `command` live on the test's model, with the received frame of
  // `code` and `parameters` when `received` is set.
  void Prepare(Command* command, bool received = false, int code = 50,
               const std::string& parameters = "RECEIVED|") {
    command->SetFDController(&controller_);
    command->SetInstanceType(IT_EXEC_NORMAL);
    RtcAbsoluteTime start, end;
    start.Set(1, 2, 2024, 10, 0, 0);
    end.Set(1, 2, 2024, 10, 0, 5);
    command->SetExecStart(start);
    command->SetExecEnd(end);
    if (received) {
      int err = 0;
      PRN_BUFFER* raw = GetNvramBuffer(static_cast<unsigned>(parameters.size()) + 10, &err);
      ASSERT_NE(nullptr, raw);
      raw->m_Length = velqara::EncodeCommandFrame(
          code, reinterpret_cast<const unsigned char*>(parameters.data()),
          static_cast<uint32_t>(parameters.size()),
          reinterpret_cast<unsigned char*>(raw->m_Data));
      command->SetCmdRAW(raw);
    }
  }

  void EveryClassWritesItsRecord();
  void FollowsTheFiscalDay();
  void OpensBeforeEffects();
  void RepeatsOnlyWhatMaySucceed();
  void JournalsAResumedCommandOnce();
  void JournalsAResumedZOnce();
  void KeepsTheAreasChecksum();
  void JournalsTheResumedZsNoticeInTheNextMovement();

  std::string Calls() const {
    std::string text;
    for (const std::string& call : writer_.calls) text += (text.empty() ? "" : ",") + call;
    return text;
  }

  ScriptedWriter writer_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController controller_;
  velqara_test::ScopedFirmwareServices services_;
  velqara_test::RecordingModeRequests requests_{services_};
};

// One row per kind of class: the record type, the command code in the
// frame and its parameter text; an empty type column means nothing written.
TEST_F(CommandLogTest, EveryClassWritesItsRecordWithItsOwnOrTheReceivedFrame) {
  ASSERT_TRUE(RunOnKernelThread([&] { EveryClassWritesItsRecord(); }));
}

void CommandLogTest::EveryClassWritesItsRecord() {
  OwnModel owner;
  RtcAbsoluteTime z_time;
  z_time.Set(1, 2, 2024, 3, 4, 5);
  RtcAbsoluteTime day1, day2;
  day1.Set(5, 1, 2024, 0, 0, 0);
  day2.Set(9, 1, 2024, 0, 0, 0);

  auto item = std::make_shared<CmdVendeItem>();
  strcpy(item->m_cCodigo, "789");
  strcpy(item->m_cDescricao, "CAFE");
  strcpy(item->m_sSitTrib.m_cTipo, "T");
  item->m_sSitTrib.m_iIndice = 1;
  strcpy(item->m_cUnidMedida, "UN");
  item->m_Quantidade = 1000;
  item->m_iCasasQuant = 3;
  item->m_ValorUnitario = 250;
  item->m_iCasasValor = 2;
  item->m_cTipoCalculo = 'A';
  auto opening = std::make_shared<CmdAbreCupom>();
  strcpy(opening->m_cCPF, "12345678909");
  strcpy(opening->m_cNomeCliente, "ANA");
  auto signed_opening = std::make_shared<CmdAbreCupom>();
  char signature[32];
  for (int i = 0; i < 32; ++i) signature[i] = static_cast<char>(i + 1);
  signed_opening->SetSignatureDoc(signature);
  auto sized_closing = std::make_shared<SizedClosing>();
  sized_closing->SetSignatureDoc(signature);
  sized_closing->MarkSized();
  auto reading_by_crz = std::make_shared<CmdLeituraMF>(IMPRESSAO, ANALITICO, CRZ, RtcAbsoluteTime(),
                                                       RtcAbsoluteTime(), 1, 20);
  auto reading_by_date = std::make_shared<CmdLeituraMF>(IMPRESSAO, SIMPLIFICADO, DATA, day1, day2,
                                                        0, 0);
  auto reading_to_file = std::make_shared<CmdLeituraMF>(ARQUIVO, ANALITICO, CRZ,
                                                        RtcAbsoluteTime(), RtcAbsoluteTime(), 1, 2);
  auto x_to_file = std::make_shared<CmdLeituraX>(ARQUIVO);
  auto x_entering = std::make_shared<CmdLeituraX>(IMPRESSAO);
  x_entering->Setm_eTransicaoEstado(LX_ENTRADA_EM_INTERVENCAO);
  auto z = std::make_shared<CmdReducaoZ>(z_time, 0, CMD_INTERNO);
  auto clock = std::make_shared<CmdAjustaRelogio>();
  clock->m_DataHora = z_time;
  clock->m_bHorarioVerao = 1;
  auto logo_none = std::make_shared<CmdProgramaLogomarca>();
  auto logo_written = std::make_shared<CmdProgramaLogomarca>();
  logo_written->m_iLogoCommand = 1;
  auto logo_refused = std::make_shared<CmdProgramaLogomarca>();
  logo_refused->m_iLogoCommand = 2;

  struct Row {
    const char* name;
    std::shared_ptr<Command> command;
    bool received;          // the host sent a frame (code 50, "RECEIVED|")
    BOOL result;
    int type;               // -1: nothing written
    int code;               // code in the written frame
    std::string parameters;
  } rows[] = {
      {"opening, firmware-built", opening, false, 1, 1, 1, "12345678909|ANA||"},
      {"opening, received: kept", std::make_shared<CmdAbreCupom>(), true, 1, 1, 50, "RECEIVED|"},
      {"signed document: type 5", signed_opening, false, 1, 5, 1, "|||"},
      {"signed and sized: type 6", sized_closing, false, 1, 6, 5, "0|0||"},
      // The compact body of 789, CAFE, T01, UN, 1.000 x 2,50, 'A'.
      {"sale item: compact, always", item, true, 1, 18, 2,
       std::string("\x13\0\0\0\0\x03\x15\x04" "CAFEUN\0\xA3\xE8\xA0\xFA\x01\x1A", 21)},
      {"reading by CRZ", reading_by_crz, false, 1, 3, 22, "0|1|2|000001|000020|"},
      {"reading by date", reading_by_date, false, 1, 3, 22, "0|2|1|05012024|09012024|"},
      {"reading to a file", reading_to_file, false, 1, -1, 0, ""},
      {"X reading to a file", x_to_file, false, 1, -1, 0, ""},
      {"X reading entering intervention", x_entering, false, 1, 6, 262, "0|"},
      {"Z built by the firmware", z, false, 1, 6, 21, "01022024|030405|0|"},
      {"clock in summer time", clock, false, 1, 0, 101, "01022024|030405|V|"},
      {"code 280, always", std::make_shared<CmdGravaDadosReimpressaoInterno>(), true, 1, 0, 280,
       ""},
      {"received frame, argument 3", std::make_shared<CmdSangria>(), true, 1, 3, 50, "RECEIVED|"},
      {"received frame, argument 0", std::make_shared<CmdInsereAliquota>(), true, 1, 0, 50,
       "RECEIVED|"},
      {"drawer: nothing", std::make_shared<CmdAbreGaveta>(), true, 1, -1, 0, ""},
      {"logo sub-command 0: nothing", logo_none, true, 1, -1, 0, ""},
      {"logo sub-command 1: received", logo_written, true, 1, 6, 50, "RECEIVED|"},
      {"logo other sub-command: refused", logo_refused, true, 0, -1, 0, ""},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    writer_.records.clear();
    Prepare(row.command.get(), row.received);
    EXPECT_EQ(row.result, row.command->Log());
    if (row.type < 0) {
      EXPECT_TRUE(writer_.records.empty());
    } else {
      ASSERT_EQ(1u, writer_.records.size());
      const WrittenRecord& record = writer_.records[0];
      EXPECT_EQ(row.type, record.type);
      EXPECT_EQ(row.command->GetCmdVersion(), record.payload[0]);
      EXPECT_EQ(row.code, record.Code());
      EXPECT_EQ(row.parameters, record.Parameters());
      Bytes expected_signature(32, 0);
      if (row.command->IsSignedDoc()) expected_signature.assign(signature, signature + 32);
      EXPECT_EQ(expected_signature, record.signature);
      EXPECT_EQ(row.type == 6 ? controller_.InfoMFD_GetEspacoLivreMFD() : 0u, record.free_space);
      uint8_t sum = 0;
      for (size_t i = 2; i + 1 < record.payload.size(); ++i) sum = uint8_t(sum + record.payload[i]);
      EXPECT_EQ(sum, record.payload.back());
    }
    row.command->Free();
  }
  // Code 280 travels as FF 19.
  auto own = std::make_shared<CmdGravaDadosReimpressaoInterno>();
  Prepare(own.get());
  writer_.records.clear();
  ASSERT_EQ(1, own->Log());
  EXPECT_EQ(0xFF, writer_.records[0].payload[3]);
  EXPECT_EQ(0x19, writer_.records[0].payload[4]);
  own->Free();
}

// Day status x writer status x CRZ match x command: written or not, the
// calls to the writer (opening, snapshot, recovery twin, closing), the
// result, the error and the first logical error.
TEST_F(CommandLogTest, CommandLoggerKeepsTheJournalFileInStepWithTheFiscalDay) {
  ASSERT_TRUE(RunOnKernelThread([&] { FollowsTheFiscalDay(); }));
}

void CommandLogTest::FollowsTheFiscalDay() {
  OwnModel own;
  enum Day { kOpen, kClosed, kInvalid };
  const char* recover = "recover 3 /MFD/20240201.REZ";
  struct Row {
    Day day;
    int status;
    int file_crz;
    int code;                   // 21: a Z reduction, `transmits` its data
    bool transmits;
    std::deque<int> snapshots;  // SaveAndLog answers
    int recover_answer;
    int create_answer;
    BOOL result;
    bool written;
    std::string calls;
    EErrorType error;           // after a refusal
    std::string logical_error;  // the first one; "" none
  } rows[] = {
      {kOpen, 3, 4, 1, false, {}, 0, 0, 1, true, "", ERR_NO_ERROR, ""},
      {kOpen, 5, 4, 1, false, {}, 0, 0, 1, true, "", ERR_NO_ERROR, ""},
      {kOpen, 3, 3, 1, false, {}, 0, 0, 1, true, "close,open 4,snapshot", ERR_NO_ERROR,
       "Comando 1: Jornada e arquivo abertos porem referenciando CRZs diferentes. "
       "CRZ jornada = 4; CRZ Arquiv0 = 3"},
      {kOpen, 3, 5, 1, false, {}, 0, 0, 0, false, "close", ERR_INT_GRAVACAO_MFD,
       "Comando 1: Jornada e arquivo abertos porem referenciando CRZs diferentes. "
       "CRZ jornada = 4; CRZ Arquiv0 = 5"},
      {kOpen, 3, 5, 258, false, {}, 0, 0, 0, false, "", ERR_INT_GRAVACAO_MFD,
       "Comando 258: Jornada e arquivo abertos porem referenciando CRZs diferentes. "
       "CRZ jornada = 4; CRZ Arquiv0 = 5"},
      {kOpen, 1, 0, 1, false, {}, 0, 0, 1, true, "open 4,snapshot", ERR_NO_ERROR,
       "Comando 1: Movimento do FiscalData aberto, arquivo fechado e cmd n\xE3o \xE9 "
       "CMD_INICIA_JORNADA"},
      {kOpen, 1, 0, 258, false, {}, 0, 0, 1, true, "open 4,snapshot", ERR_NO_ERROR, ""},
      {kOpen, 1, 0, 1, false, {}, 0, -17, 0, false, "open 4", ERR_INT_MF_OUTRO_ECF,
       "Comando 1: Movimento do FiscalData aberto, arquivo fechado e cmd n\xE3o \xE9 "
       "CMD_INICIA_JORNADA"},
      {kOpen, 1, 0, 1, false, {}, 0, -5, 0, false, "open 4", ERR_INT_GRAVACAO_MFD,
       "Comando 1: Movimento do FiscalData aberto, arquivo fechado e cmd n\xE3o \xE9 "
       "CMD_INICIA_JORNADA"},
      {kOpen, 2, 4, 258, false, {}, 0, 0, 1, true, "snapshot", ERR_NO_ERROR, ""},
      {kOpen, 2, 4, 258, false, {-1}, 0, 0, 1, true, "snapshot,snapshot", ERR_NO_ERROR, ""},
      {kOpen, 2, 4, 258, false, {-1, -1}, 0, 0, 1, true,
       std::string("snapshot,snapshot,close,") + recover + ",snapshot", ERR_NO_ERROR, ""},
      {kOpen, 2, 4, 258, false, {-1, -1}, -5, 0, 0, false,
       std::string("snapshot,snapshot,close,") + recover, ERR_INT_GRAVACAO_MFD, ""},
      {kClosed, 3, 4, 1, false, {}, 0, 0, 1, true, "close", ERR_NO_ERROR,
       "Comando 1: JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO e cmd n\xE3o \xE9 RZ;"},
      {kClosed, 3, 4, 21, false, {}, 0, 0, 1, true, "close", ERR_NO_ERROR, ""},
      {kClosed, 3, 4, 21, true, {}, 0, 0, 1, true, "", ERR_NO_ERROR, ""},
      {kClosed, 5, 4, 35, false, {}, 0, 0, 1, true, "close", ERR_NO_ERROR, ""},
      {kClosed, 3, 4, 258, false, {}, 0, 0, 1, true, "", ERR_NO_ERROR, ""},
      {kClosed, 1, 0, 1, false, {}, 0, 0, 0, false, "", ERR_INT_GRAVACAO_MFD,
       "Comando 1: JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO sem arquivo aberto ou sem FiscalData"},
      {kClosed, 2, 4, 283, false, {}, 0, 0, 1, false, "", ERR_NO_ERROR,
       "Comando 283: JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO sem arquivo aberto ou sem FiscalData"},
      {kClosed, 1, 0, 289, false, {}, 0, 0, 1, true, "open 4,snapshot", ERR_NO_ERROR,
       "Comando 289: JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO sem arquivo aberto ou sem FiscalData"},
      {kInvalid, 3, 0, 1, false, {}, 0, 0, 1, true, "", ERR_NO_ERROR,
       "Comando 1: JORNADA_STATUS_INVALIDO"},
  };
  int index = 0;
  for (Row& row : rows) {
    SCOPED_TRACE(index++);
    writer_ = ScriptedWriter();
    writer_.status = row.status;
    writer_.crz = row.file_crz;
    writer_.snapshot_answers = row.snapshots;
    writer_.recover_answer = row.recover_answer;
    writer_.create_answer = row.create_answer;
    requests_.Clear();
    OpenDay(4);
    if (row.day == kClosed) CloseDay();
    if (row.day == kInvalid) model_->GetJornada()->Init();
    CmdReducaoZ z(RtcAbsoluteTime(), row.transmits ? 1 : 0, CMD_INTERNO);
    PlainCommand plain(static_cast<EEscCmd>(row.code));
    Command* command = row.code == 21 ? static_cast<Command*>(&z) : &plain;
    Prepare(command, true, row.code);
    command->SetError(ERR_NO_ERROR);
    EXPECT_EQ(row.result, command->CommandLogger(BOTH_TIMES_CMD));
    EXPECT_EQ(row.written ? 1u : 0u, writer_.records.size());
    EXPECT_EQ(row.calls, Calls());
    EXPECT_EQ(row.error, command->GetError());
    EXPECT_EQ(row.logical_error,
              writer_.logical_errors.empty() ? "" : writer_.logical_errors.front());
    if (!row.written && row.result == 0) {
      EXPECT_EQ(1, requests_.Count(MODE_REQUEST_MFD_WRITE_ERROR));
      EXPECT_EQ(EMC_CMBD_MFD_OPEN_FILE_ERROR, requests_.LastCause(MODE_REQUEST_MFD_WRITE_ERROR));
      EXPECT_EQ("Comando " + std::to_string(row.code) + ": COMANDO NAO LOGADO",
                writer_.logical_errors.back());
    }
    command->Free();
  }

  // A writer that cannot read its journal: the read error, nothing written.
  writer_ = ScriptedWriter();
  writer_.status = 4;
  requests_.Clear();
  OpenDay(4);
  PlainCommand command(static_cast<EEscCmd>(1));
  Prepare(&command, true);
  EXPECT_EQ(0, command.CommandLogger(BOTH_TIMES_CMD));
  EXPECT_TRUE(writer_.records.empty());
  EXPECT_EQ(1, requests_.Count(MODE_REQUEST_MFD_READ_ERROR));
  command.Free();
}

// A command that finds its fiscal day's movement open and no journal file
// open opens the file before its effects, so that the file's snapshot is
// the state it starts from; its record then goes into that file. Nothing is
// opened for the day's own status change, a closed or invalid day, or a
// file already open.
TEST_F(CommandLogTest, AMissingJournalFileIsOpenedBeforeTheCommandsEffects) {
  ASSERT_TRUE(RunOnKernelThread([&] { OpensBeforeEffects(); }));
}

void CommandLogTest::OpensBeforeEffects() {
  OwnModel own;
  enum Day { kOpen, kClosed, kInvalid };
  struct Row {
    Day day;
    int status;
    int code;
    std::string calls;
    std::string logical_error;
  } rows[] = {
      {kOpen, 1, 1, "open 4,snapshot",
       "Comando 1: Movimento do FiscalData aberto, arquivo fechado e cmd n\xE3o \xE9 "
       "CMD_INICIA_JORNADA"},
      {kOpen, 3, 1, "", ""},
      // A file whose opening was cut before its snapshot gets the snapshot
      // before the effects, not with the command's record after them.
      {kOpen, 2, 1, "snapshot",
       "Comando 1: Movimento do FiscalData aberto, arquivo fechado e cmd n\xE3o \xE9 "
       "CMD_INICIA_JORNADA"},
      {kOpen, 1, 258, "", ""},
      {kClosed, 1, 1, "", ""},
      {kInvalid, 1, 1, "", ""},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(index++);
    writer_ = ScriptedWriter();
    writer_.status = row.status;
    if (row.status == 2) writer_.crz = 4;  // the day's file, cut before its snapshot
    OpenDay(4);
    if (row.day == kClosed) CloseDay();
    if (row.day == kInvalid) model_->GetJornada()->Init();
    PlainCommand command(static_cast<EEscCmd>(row.code));
    Prepare(&command, true, row.code);
    EXPECT_EQ(0, command.OpenJournalBeforeEffects());
    EXPECT_EQ(row.calls, Calls());
    EXPECT_EQ(row.logical_error,
              writer_.logical_errors.empty() ? "" : writer_.logical_errors.front());
    if (!row.calls.empty()) {
      // The command's record goes into the file opened for it.
      EXPECT_EQ(1, command.CommandLogger(BOTH_TIMES_CMD));
      EXPECT_EQ(1u, writer_.records.size());
      EXPECT_EQ(row.calls, Calls());
    }
    command.Free();
  }
}

// A power cut between the record reaching the file and the command's
// status: the resumed command (CMD_PF_RECOVER) runs its log step again and
// finds its record written, in the same file grown past the size it had.
// One that did not reach the file is written then; a new command with the
// very same record is a command of its own and journaled again.
TEST_F(CommandLogTest, AResumedCommandWhoseRecordReachedTheFileIsNotJournaledAgain) {
  ASSERT_TRUE(RunOnKernelThread([&] { JournalsAResumedCommandOnce(); }));
}

void CommandLogTest::JournalsAResumedCommandOnce() {
  OwnModel own;
  enum After { kWritten, kRefused, kOtherFile };
  struct Row {
    const char* name;
    After first;      // what the first run's write did before the cut
    bool alike;       // a new command alike began its effects before the cut
    ECmdState again;  // the state of the second run
    size_t records;   // in the journal at the end
  } rows[] = {
      {"written, resumed", kWritten, false, CMD_PF_RECOVER, 1},
      {"not written, resumed", kRefused, false, CMD_PF_RECOVER, 1},
      {"written, then a new file", kOtherFile, false, CMD_PF_RECOVER, 2},
      {"written, a new command alike", kWritten, false, CMD_IN_EXECUTION, 2},
      {"written, a command alike cut in its effects", kWritten, true, CMD_PF_RECOVER, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writer_ = ScriptedWriter();
    writer_.crz = 4;
    if (row.first == kRefused) writer_.write_answers = {-1};
    CmdVendeItem item;
    strcpy(item.m_cCodigo, "789");
    strcpy(item.m_cDescricao, "CAFE");
    Prepare(&item, true, CMD_VENDE_ITEM, "789|CAFE|T01|UN|2000|3|250|2|A|");
    item.SetState(CMD_IN_EXECUTION);
    item.CommandLogger(BOTH_TIMES_CMD);
    if (row.first == kOtherFile) {
      writer_.crz = 5;
      controller_.Contador_Set(COUNTER_CRZ, 5);
      OpenDay(5);
    }
    if (row.alike) {
      item.SetState(CMD_IN_EXECUTION);
      EXPECT_EQ(0, item.OpenJournalBeforeEffects());
    }
    item.SetState(row.again);
    item.SetError(ERR_NO_ERROR);
    EXPECT_EQ(1, item.CommandLogger(BOTH_TIMES_CMD));
    EXPECT_EQ(ERR_NO_ERROR, item.GetError());
    ASSERT_EQ(row.records, writer_.records.size());
    EXPECT_EQ(writer_.records.front().payload, writer_.records.back().payload);
    item.Free();
  }
  OpenDay(4);
}

// A Z's record closes the day's file. A power cut after that record and
// before the Z's model was sealed takes the model back to the open day,
// and the Z is resumed (CMD_PF_RECOVER) with its effects to make again: it
// opens no new file for a day whose file it already closed, writes no
// second record and answers its log step as done, whether the cut came
// after the file's closing or between the record and the closing.
TEST_F(CommandLogTest, AZResumedAfterItsRecordClosedTheDaysFileIsJournaledOnce) {
  ASSERT_TRUE(RunOnKernelThread([&] { JournalsAResumedZOnce(); }));
}

void CommandLogTest::JournalsAResumedZOnce() {
  OwnModel own;
  struct Row {
    const char* name;
    bool closed;        // the first run closed the file before the cut
    const char* calls;  // of the resumed run
  } rows[] = {
      {"cut after the closing", true, ""},
      {"cut before the closing", false, "close"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writer_ = ScriptedWriter();
    writer_.crz = 4;
    OpenDay(4);
    RtcAbsoluteTime z_time;
    z_time.Set(1, 2, 2024, 20, 0, 0);
    CmdReducaoZ z(z_time, 0, CMD_EXTERNO);
    Prepare(&z, true, CMD_REDUCAO_Z, "||0|");
    z.SetState(CMD_IN_EXECUTION);
    ASSERT_EQ(0, z.OpenJournalBeforeEffects());
    CloseDay();
    ASSERT_EQ(1, z.Log());
    ASSERT_EQ(1u, writer_.records.size());
    ASSERT_EQ("close", Calls());
    if (!row.closed) writer_.status = 3;  // the power went before the closing
    writer_.calls.clear();

    // The start took the model back to the open day; the Z again. The
    // writer makes no second file for a CRZ it has one of.
    OpenDay(4);
    writer_.create_answer = -1;
    z.SetState(CMD_PF_RECOVER);
    EXPECT_EQ(0, z.OpenJournalBeforeEffects());
    CloseDay();
    z.SetError(ERR_NO_ERROR);
    EXPECT_EQ(1, z.Log());
    EXPECT_EQ(ERR_NO_ERROR, z.GetError());
    EXPECT_EQ(1u, writer_.records.size()) << "journaled once";
    EXPECT_EQ(row.calls, Calls());
    z.Free();
  }
  OpenDay(4);
}

// A class that journals a frame of its own changes its slot: the command
// areas' checksum still holds after its log step, so that a cut before its
// next status does not find the areas damaged and empty the queues (the
// item gone from the queue, its record in the journal).
TEST_F(CommandLogTest, AnOwnFrameLeavesTheCommandAreasChecksumHolding) {
  ASSERT_TRUE(RunOnKernelThread([&] { KeepsTheAreasChecksum(); }));
}

void CommandLogTest::KeepsTheAreasChecksum() {
  OwnModel own;
  ASSERT_EQ(1, Restart_Commands(_PAF_, 0));
  CmdVendeItem item;
  strcpy(item.m_cCodigo, "789");
  strcpy(item.m_cDescricao, "CAFE");
  strcpy(item.m_cUnidMedida, "UN");
  Prepare(&item);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&item, sizeof(item)));
  Command* slot = cmdPafManager.HeadExec();
  ASSERT_NE(nullptr, slot);
  slot->SetCmdManager(&cmdPafManager);
  Update_Commands_CS(_PAF_);
  ASSERT_EQ(1, Check_Commands_CS(_PAF_));
  EXPECT_EQ(1, slot->Log());
  EXPECT_EQ(1u, writer_.records.size());
  EXPECT_EQ(1, Check_Commands_CS(_PAF_));
  slot->Free();
  Restart_Commands(_PAF_, 0);
  Update_Commands_CS(_PAF_);
}

// Refused writes: -4 and -8 are repeated at most five times in all, 20 ms
// apart; every other refusal stops at once. A replayed command and a
// journal without its threads write nothing.
TEST_F(CommandLogTest, RefusedWritesAreRepeatedOnlyWhileTheyMaySucceed) {
  ASSERT_TRUE(RunOnKernelThread([&] { RepeatsOnlyWhatMaySucceed(); }));
}

void CommandLogTest::RepeatsOnlyWhatMaySucceed() {
  OwnModel own;
  struct Row {
    std::deque<int> answers;  // then written
    BOOL result;
    int attempts;
    uint32_t cause;  // the last write-error cause raised; 0 none
  } rows[] = {
      {{-4}, 1, 2, EMC_CMBD_MFD_WRONG_DATA_LOGGED},
      {{-8, -4}, 1, 3, EMC_CMBD_MFD_WRONG_DATA_LOGGED},
      {{-4, -4, -4, -4, -4, -4, -4}, 0, 5, EMC_CMBD_MFD_WRONG_DATA_LOGGED},
      {{-8, -8, -8, -8, -8, -8}, 0, 5, EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED},
      {{-1}, 0, 1, EMC_CMBD_MFD_WRITE_ERROR},
      {{-2}, 0, 1, EMC_CMBD_MFD_READ_ERROR},
      {{-12}, 0, 1, EMC_CMBD_MFD_WRITE_ERROR},
      {{-19}, 0, 1, EMC_CMBD_MFD_WRITE_ERROR},
      {{-22}, 0, 1, EMC_CMBD_MFD_WRITE_ERROR},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.answers.front());
    writer_ = ScriptedWriter();
    writer_.crz = 4;
    writer_.write_answers = row.answers;
    requests_.Clear();
    PlainCommand command(static_cast<EEscCmd>(1));
    Prepare(&command, true);
    command.SetError(ERR_NO_ERROR);
    EXPECT_EQ(row.result, command.CommandLogger(INIT_TIME_CMD));
    EXPECT_EQ(row.attempts, writer_.attempts);
    EXPECT_EQ(row.attempts - 1, writer_.sleeps);
    EXPECT_EQ(row.result ? 1u : 0u, writer_.records.size());
    EXPECT_EQ(row.cause, requests_.LastCause(MODE_REQUEST_MFD_WRITE_ERROR));
    EXPECT_EQ(row.result ? ERR_NO_ERROR : ERR_INT_GRAVACAO_MFD, command.GetError());
    // A written record clears the write error and stores its time as the
    // day's last command (the start, for argument 1).
    EXPECT_EQ(row.result ? 1 : 0, requests_.Count(MODE_REQUEST_CLEAR_MFD_WRITE_ERROR));
    if (row.result) {
      EXPECT_EQ(command.GetExecStart(), controller_.Jornada_GetDataUltimoComando());
    }
    command.Free();
  }

  // A replayed command writes nothing and answers 1.
  PlainCommand replayed(static_cast<EEscCmd>(1));
  Prepare(&replayed, true);
  replayed.SetInstanceType(IT_DLL);
  writer_ = ScriptedWriter();
  EXPECT_EQ(1, replayed.Log());
  EXPECT_EQ(0, writer_.attempts);
  replayed.Free();

  // The journal logger's own wrappers without its threads: -19 from every
  // call, so nothing is written and the command answers 0 at once.
  services_->journal_writer = nullptr;
  PlainCommand live(static_cast<EEscCmd>(1));
  Prepare(&live, true);
  EXPECT_EQ(0, live.Log());
  EXPECT_EQ(ERR_INT_GRAVACAO_MFD, live.GetError());
  live.Free();
}

// A Z reduction resumed after a power failure before its reply: its record
// closes the day's file, and the power-failure notice it printed is
// journaled only once the next movement is opened, behind the business
// day's change, in the new file. Journaled straight after the Z it would
// find the day closed and no file open: not journaled, and the journal's
// write error would stop the printer before the day's change.
TEST_F(CommandLogTest, TheNoticeOfAResumedZIsJournaledInTheNextMovementsFile) {
  velqara::MemoryFileSystem fs;
  velqara::ScopedMemoryFileSystem install(&fs);
  ASSERT_TRUE(install.installed());
  ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
  ASSERT_TRUE(RunOnKernelThread([&] { JournalsTheResumedZsNoticeInTheNextMovement(); }));
  m_MFManager.MFFree();
}

void CommandLogTest::JournalsTheResumedZsNoticeInTheNextMovement() {
  ModeManagerRecord().m_Causes = 0;
  requests_.Clear();
  ResetPowerFailRunFlags();
  velqara_test::TestCommandManager manager;
  RtcAbsoluteTime z_time;
  z_time.Set(1, 2, 2024, 20, 0, 0);
  CmdReducaoZ z(z_time, 0, CMD_EXTERNO);
  Prepare(&z, true, CMD_REDUCAO_Z, "||0|");
  z.SetCmdManager(&manager);
  z.SetState(CMD_PF_RECOVER);
  {
    OwnModel own;
    controller_.Contador_Set(COUNTER_CDC, 1);  // the day's card voucher
    ASSERT_EQ(1, z.Fiscal());
    ASSERT_EQ(1, z.Log());
  }
  z.Free();
  EXPECT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, controller_.Jornada_GetStatus());
  EXPECT_EQ(1, g_bRZReturningFromPowerFail);

  // The executor: the internal queue first, then the idle turn's day
  // check, which opens the next movement, then the queue again.
  auto run_internal_queue = [&] {
    OwnModel own;
    for (int turn = 0; turn < 4 && manager.HeadInternalExec() != nullptr; ++turn) {
      Command* next = manager.HeadInternalExec();
      next->SetFDController(&controller_);
      next->SetCmdManager(&manager);
      next->SetInstanceType(IT_EXEC_NORMAL);
      EXPECT_EQ(1, next->DoFiscal() == 1 ? next->Fiscal() : 1) << next->GetCmdType();
      EXPECT_EQ(1, next->DoLog() == 1 ? next->Log() : 1) << next->GetCmdType();
      next->Free();
      manager.ReleaseInternalCommand(next);
    }
  };
  run_internal_queue();
  ASSERT_EQ(1, CheckJornada(&controller_, &manager));
  EXPECT_EQ(0, g_bRZReturningFromPowerFail);
  run_internal_queue();
  std::vector<int> journaled;
  for (const WrittenRecord& record : writer_.records) journaled.push_back(record.Code());
  EXPECT_EQ((std::vector<int>{CMD_REDUCAO_Z, CMD_ALTERA_STATUS_JORNADA, CMD_RETORNO_FALTA_ENERGIA}),
            journaled);
  EXPECT_EQ("close,open 5,snapshot", Calls()) << "the notice went into the new movement's file";
  EXPECT_EQ(0, requests_.Count(MODE_REQUEST_MFD_WRITE_ERROR));
  EXPECT_EQ(0u, controller_.Contador_Get(COUNTER_CDC)) << "the new day counts its vouchers anew";
}

}  // namespace
