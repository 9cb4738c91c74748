#include "firmware/power_fail.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_lock.h"
#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "firmware/executor_fixture.h"
#include "firmware/executor_locks.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "gtest/gtest.h"
#include "platform/os/nonvolatile_section.h"
#include "printer/file_printer_device.h"
#include "printer/recording_printer_device.h"
#include "reports/report_fixtures.h"

namespace {

using velqara_test::Flags;

class QueuedCommand : public CmdUnknown {
 public:
  // `seq`, when given, is the sequence of the frame that brought it.
  explicit QueuedCommand(int code, int seq = -1) {
    if (seq >= 0) m_iCmdSeq = seq;
    m_eCmdType = static_cast<EEscCmd>(code);
    m_eStatusCmd = CMD_INIT_OK;
    m_CmdManager = &cmdPafManager;
    m_bValidCmd = 1;
  }
  COMMAND_IN_PLACE_COPY(QueuedCommand)
};

// Both interfaces' queues empty and their control words zeroed, as after a
// cleared memory.
class PowerControlTest : public ::testing::Test {
 protected:
  PowerControlTest() {
    for (int i = 0; i < kInterfaceCount; ++i) {
      EXPECT_EQ(1, Restart_Commands(i, 0));
      EXPECT_EQ(1, Update_Commands_CS(i));
      PowerControl[i] = 0;
      PowerCounter[i] = 0;
    }
    ResetPowerFailRunFlags();
    g_bRZReturningFromPowerFail = 0;  // kept across starts: no notice waits
  }
  ~PowerControlTest() override {
    for (int i = 0; i < kInterfaceCount; ++i) {
      Restart_Commands(i, 0);
      PowerControl[i] = 0;
      PowerCounter[i] = 0;
    }
    ResetPowerFailRunFlags();
    g_bRZReturningFromPowerFail = 0;  // kept across starts: no notice waits
  }
};

TEST_F(PowerControlTest, EnablingKeepsTheAttemptsOfAnEnabledWord) {
  EXPECT_EQ(0, IsPowerControlEnabled(0)) << "a zeroed word is not enabled";
  EnablePowerControl(0);
  EXPECT_EQ(1, IsPowerControlEnabled(0));
  EXPECT_EQ(3u, PowerCounter[0]);
  PowerControlDecreaseCounter(0);
  EXPECT_EQ(2u, PowerCounter[0]);
  EnablePowerControl(0);
  EXPECT_EQ(2u, PowerCounter[0]) << "re-enabling does not refill the attempts";

  DisablePowerControl(0);
  EXPECT_EQ(kPowerControlDisabled, PowerControl[0]);
  EXPECT_EQ(0u, PowerCounter[0]);
  EXPECT_EQ(0, IsPowerControlEnabled(0));
  PowerControlDecreaseCounter(0);
  EXPECT_EQ(0u, PowerCounter[0]) << "the counter never wraps";
  EnablePowerControl(0);
  EXPECT_EQ(3u, PowerCounter[0]) << "a disabled word gets three attempts";

  EXPECT_EQ(0, IsPowerControlEnabled(1)) << "each interface has its own word";
  PowerControl[1] = kPowerControlEnabled ^ 1u;
  EXPECT_EQ(0, IsPowerControlEnabled(1)) << "a word holding neither marker";
  for (int iface : {-1, 2}) {
    EnablePowerControl(iface);
    EXPECT_EQ(0, IsPowerControlEnabled(iface));
  }
}

TEST_F(PowerControlTest, NoAttemptLeftEmptiesBothQueuesAndDisables) {
  EnablePowerControl(0);
  QueuedCommand external(40);
  QueuedCommand internal(258);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&external, sizeof(external)));
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&internal, sizeof(internal)));

  PowerCounter[0] = 7;
  EXPECT_EQ(1, PowerFailCheckAttempts(0));
  EXPECT_EQ(3u, PowerCounter[0]) << "clamped to three";
  EXPECT_EQ(1, cmdPafManager.GetExecCount());

  PowerCounter[0] = 0;
  EXPECT_EQ(0, PowerFailCheckAttempts(0));
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
  EXPECT_EQ(kPowerControlDisabled, PowerControl[0]);
  EXPECT_EQ(1, Check_Commands_CS(0)) << "the emptied queues' checksum is stored";
}

// The deferred notice of a resumed Z is no run flag: a start keeps it, in
// the memory a power failure keeps, until the next opening journals it.
TEST_F(PowerControlTest, RunFlagsComeBackAtEveryStartTheDeferredNoticeStays) {
  DisablePowerFailMessage();
  DisableCheckReimpressaGerencial();
  g_bRZReturningFromPowerFail = 1;
  EXPECT_EQ(0, IsPowerFailMessagePrintEnabled());
  EXPECT_EQ(0, IsCheckReimpressaGerencialEnabled());
  ResetPowerFailRunFlags();
  EXPECT_EQ(1, IsPowerFailMessagePrintEnabled());
  EXPECT_EQ(1, IsCheckReimpressaGerencialEnabled());
  EXPECT_EQ(1, g_bRZReturningFromPowerFail);
  const uint8_t* flag = reinterpret_cast<const uint8_t*>(&g_bRZReturningFromPowerFail);
  EXPECT_TRUE(flag >= velqara::NonVolatileBegin() &&
              flag + sizeof(g_bRZReturningFromPowerFail) <= velqara::NonVolatileEnd());
  g_bRZReturningFromPowerFail = 0;
}

std::string InternalCodes() {
  std::string codes;
  for (int i = 0; i < cmdPafManager.GetInternalExecCount(); ++i) {
    if (!codes.empty()) codes += ",";
    codes += std::to_string(static_cast<int>(cmdPafManager.InternalExecAt(i)->GetCmdType()));
  }
  return codes;
}

// The resumed command (external, or the head of the internal queue backed
// up alone) with a queued operating-time command and notice queued after
// the backup.
TEST_F(PowerControlTest, ResumeMatrix) {
  struct Case {
    bool internal;
    int code;
    EStatus status;
    const char* flags;
    const char* queue_after;
  } cases[] = {
      {false, 40, CMD_ACK, "111111", "283,276"},
      {false, 40, CMD_FILL_REPLY_OK, "001001", "50,283,276"},
      {false, 22, CMD_FILL_REPLY_OK, "000001", "50,283,276"},
      {false, 100, CMD_FILL_REPLY_OK, "000001", "50,283,276"},
      {false, 40, CMD_PRINT_OK, "000001", "50,283,276"},
      {false, 40, CMD_END_EXEC_OK, "000001", "50,283,276"},
      {false, 72, CMD_ACK, "111111", "283,276"},
      {true, 50, CMD_ACK, "111111", "50,276,283"},
      {true, 21, CMD_ACK, "111111", "21,283,276"},
      {true, 50, CMD_FILL_REPLY_OK, "001001", "50,283,276"},
      {true, 50, CMD_PRINT_OK, "000001", "50,283,276"},
      {true, 283, CMD_ACK, "111111", "283,283,276"},
      {true, 289, CMD_ACK, "111111", "289,283,276"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.internal ? "internal " : "external ") + std::to_string(c.code) +
                 " status " + std::to_string(static_cast<int>(c.status)));
    ASSERT_EQ(1, Restart_Commands(0, 0));
    QueuedCommand head(c.internal ? c.code : 50);
    head.SetExecutionFlags(1, 1, 1, 1, 1, 1);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&head, sizeof(head)));
    BackupFilasComandosInternos(0, &cmdPafManager);
    QueuedCommand operating_time(283), notice(276);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&operating_time, sizeof(operating_time)));
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&notice, sizeof(notice)));
    Command* resumed = nullptr;
    if (c.internal) {
      resumed = cmdPafManager.HeadInternalExec();
    } else {
      QueuedCommand external(c.code);
      external.SetExecutionFlags(1, 1, 1, 1, 1, 1);
      ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&external, sizeof(external)));
      resumed = cmdPafManager.HeadExec();
    }
    resumed->SetStatus(c.status);
    resumed->SetState(CMD_PF_RECOVER);
    Command* run = PrepareCommand(resumed, &cmdPafManager, c.internal ? 1 : 0);
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(c.code, static_cast<int>(run->GetCmdType()));
    EXPECT_EQ(CMD_PF_RECOVER, run->GetState());
    EXPECT_EQ(c.flags, Flags(run));
    EXPECT_EQ(c.queue_after, InternalCodes());
    EXPECT_EQ(1, Check_Commands_CS(0));
  }
}

// The port is served while the executor resumes: an admission's busy test
// walks the internal queue under the command lock while PrepareCommand
// rebuilds it over its area. It never meets a slot cleared for the rebuild
// that the queue still links (which its repair read as the queue's end,
// cutting the count, and a sanitizer build as an object without its type).
TEST_F(PowerControlTest, TheQueueRebuiltForAResumedCommandIsNeverSeenHalfCleared) {
  QueuedCommand head(50);
  head.SetExecutionFlags(1, 1, 1, 1, 1, 1);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&head, sizeof(head)));
  BackupFilasComandosInternos(0, &cmdPafManager);
  QueuedCommand operating_time(283), notice(276);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&operating_time, sizeof(operating_time)));
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&notice, sizeof(notice)));
  cmdPafManager.HeadInternalExec()->SetState(CMD_PF_RECOVER);

  // The record as the busy test meets it, before its repair: every link up
  // to the count reaches a command with its type.
  auto whole = [] {
    CommandLock lock;
    const CommandQueue& queue = cmdPafManager.cmdInternalExecQueue;
    const Command* c = queue.m_Head;
    for (uint32_t i = 0; i < queue.m_Count; ++i, c = c->GetNext()) {
      if (c == nullptr || c->GetCmdType() == 0) return false;
    }
    return true;
  };
  std::atomic<bool> done{false};
  std::atomic<int> walks{0}, torn_walks{0};
  std::thread admission([&] {
    while (!done.load()) {
      if (!whole()) torn_walks.fetch_add(1);
      walks.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000 || walks.load() < 100; ++i) {
    Command* run = PrepareCommand(cmdPafManager.HeadInternalExec(), &cmdPafManager, 1);
    ASSERT_NE(nullptr, run);
    ASSERT_EQ(50, static_cast<int>(run->GetCmdType()));
  }
  done.store(true);
  admission.join();
  EXPECT_EQ(0, torn_walks.load()) << "of " << walks.load() << " walks";
  EXPECT_EQ("50,276,283", InternalCodes());
}

// A host command resumed before it reached CMD_FILL_REPLY_OK empties the
// internal queues, and with them the reply slot's claim to a valid reply,
// so that the run builds its reply again. A reply it had built already
// (its fill flag cleared, the slot holding its image) is not built again:
// it stays valid, so that the host's poll for its next package meets it.
TEST_F(PowerControlTest, AResumedCommandKeepsTheReplyItBuiltBeforeTheCut) {
  struct Case {
    const char* name;
    int fill;      // the resumed command's fill flag
    int slot_seq;  // the frame sequence of the command whose image the slot holds
    bool kept;
  } cases[] = {
      {"built, its own image", 0, 21, true},
      {"not built yet", 1, 21, false},
      {"built, another command's image", 0, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, Restart_Commands(0, 0));
    QueuedCommand external(103, 21);
    external.SetExecutionFlags(1, 1, 1, 1, 1, c.fill);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&external, sizeof(external)));
    QueuedCommand image(103, c.slot_seq);
    cmdPafManager.CopyToReply(&image);
    Command* resumed = cmdPafManager.HeadExec();
    resumed->SetStatus(CMD_LOG_OK);
    resumed->SetState(CMD_PF_RECOVER);
    ASSERT_NE(nullptr, PrepareCommand(resumed, &cmdPafManager, 0));
    const Command* reply = cmdPafManager.GetToReply();
    EXPECT_EQ(c.kept, reply != nullptr);
    if (reply != nullptr) {
      EXPECT_EQ(c.slot_seq, reply->GetSequenceCmd());
    }
    EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
    EXPECT_EQ(1, Check_Commands_CS(0));
  }
}

// Where the power-failure notice goes for a resumed internal head.
TEST_F(PowerControlTest, TheNoticeFollowsTheLastQueuedNoticeOrTheDayChange) {
  OwnModel own;
  struct Case {
    int code;
    EStatus status;
    std::vector<int> queued_after_head;
    const char* queue_after;
    int deferred;
  } cases[] = {
      {21, CMD_FILL_REPLY_OK, {258}, "21,258,276", 0},
      {21, CMD_END_EXEC_OK, {276, 258}, "21,276,276,258", 0},
      {21, CMD_FILL_REPLY_OK, {}, "21", 1},
      {21, CMD_ACK, {258}, "21,258", 0},
      {40, CMD_ACK, {}, "40,276", 0},
      {40, CMD_ACK, {276, 258}, "40,276,276,258", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.queue_after));
    ASSERT_EQ(1, Restart_Commands(0, 0));
    ResetPowerFailRunFlags();
    g_bRZReturningFromPowerFail = 0;
    DisablePowerControl(0);
    EnablePowerControl(0);
    QueuedCommand head(c.code);
    head.SetStatus(c.status);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&head, sizeof(head)));
    for (int code : c.queued_after_head) {
      QueuedCommand queued(code);
      ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&queued, sizeof(queued)));
    }
    int internal = -1;
    Command* resumed = PowerFailReturn(&cmdPafManager, nullptr, 0, &internal);
    ASSERT_NE(nullptr, resumed);
    EXPECT_EQ(1, internal);
    EXPECT_EQ(CMD_PF_RECOVER, resumed->GetState());
    EXPECT_EQ(c.queue_after, InternalCodes());
    EXPECT_EQ(c.deferred, g_bRZReturningFromPowerFail);
    EXPECT_EQ(2u, PowerCounter[0]) << "one attempt used";
    // A Z run again from the start only changes its state; PrepareCommand
    // stores the checksum after it.
    if (c.code != 21 || c.status != CMD_ACK) {
      EXPECT_EQ(1, Check_Commands_CS(0));
    }
  }
}

TEST_F(PowerControlTest, TheNoticeIsPrintedOncePerRun) {
  OwnModel own;
  EnablePowerControl(0);
  QueuedCommand head(40);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&head, sizeof(head)));
  int internal = -1;
  ASSERT_NE(nullptr, PowerFailReturn(&cmdPafManager, nullptr, 0, &internal));
  EXPECT_EQ(0, IsPowerFailMessagePrintEnabled());
  EXPECT_EQ(CMD_PRINT_OK, cmdPafManager.InternalExecAt(1)->GetStatus());
  ASSERT_NE(nullptr, PowerFailReturn(&cmdPafManager, nullptr, 0, &internal));
  EXPECT_EQ("40,276,276", InternalCodes()) << "a second notice follows the first";
  EXPECT_NE(CMD_PRINT_OK, cmdPafManager.InternalExecAt(2)->GetStatus()) << "not printed again";
}

TEST_F(PowerControlTest, NothingQueuedResumesNothing) {
  OwnModel own;
  EnablePowerControl(0);
  int internal = -1;
  EXPECT_EQ(nullptr, PowerFailReturn(&cmdPafManager, nullptr, 0, &internal));
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
  EXPECT_EQ(3u, PowerCounter[0]) << "no attempt used";
  QueuedCommand external(40);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&external, sizeof(external)));
  PowerCounter[0] = 0;
  EXPECT_EQ(nullptr, PowerFailReturn(&cmdPafManager, nullptr, 0, &internal));
  EXPECT_EQ(0, cmdPafManager.GetExecCount());
  EXPECT_EQ(0, IsPowerControlEnabled(0));
}

// ---- Reprint of an interrupted management report ----

// A proven model whose management report "CAIXA" is open with `lines` text
// lines stored after its heading, on a recording printer.
class ReprintTest : public PowerControlTest {
 protected:
  ReprintTest() : model_(new FiscalDataModel), installed_(&device_) {
    model_->Init(1);
    fdc_.Init(model_.get());
    fdc_.Contador_Set(COUNTER_COO, 41);
    fdc_.Contador_Set(COUNTER_GNF, 7);
    fdc_.BaseRelGerencial_SetTipoRG(0, "CAIXA", 5);
  }

  void OpenReport(int lines) {
    OwnModel own;
    CmdAbreGerencial open;
    open.m_iIndiceGerencial = 1;
    open.SetFDController(&fdc_);
    RtcAbsoluteTime start;
    start.Set(4, 3, 2024, 14, 30, 5);
    open.SetExecStart(start);
    ASSERT_EQ(1, open.Fiscal());
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "LINHA " + std::to_string(i) + "\n";
    if (lines > 0) {
      CmdImprimeCCDGerencial body(CMD_INTERNO, text.c_str());
      body.SetFDController(&fdc_);
      ASSERT_EQ(1, body.Fiscal());
    }
    fdc_.UpdateFDModelHash();
    device_.Clear();
  }

  // The recorded calls from the first stored line on (after the header).
  std::vector<std::string> CallsFromTheFirstLine() const {
    for (size_t i = 0; i < device_.calls.size(); ++i) {
      if (device_.calls[i].find("GNF:") != std::string::npos) {
        return std::vector<std::string>(device_.calls.begin() + static_cast<long>(i),
                                         device_.calls.end());
      }
    }
    return {};
  }

  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
  velqara_test::RecordingPrinterDevice device_;
  velqara_test::ScopedPrinterDevice installed_;
};

TEST_F(ReprintTest, AnOpenReportIsReprintedWithItsNoticeEveryTenLines) {
  OwnModel own;
  OpenReport(12);
  g_iCCD_RG_TimerPauseFlag = 0;
  EXPECT_EQ(1, CheckReimpressaoGerencial(&fdc_, nullptr));
  EXPECT_EQ(0, g_iCCD_RG_TimerPauseFlag) << "the closing timer runs again";
  EXPECT_EQ(1, fdc_.CheckFDModelHash()) << "the model stays proven";
  const std::vector<std::string> calls = CallsFromTheFirstLine();
  ASSERT_GE(calls.size(), 4u);
  // The document header first: the taxpayer's line, then the rule.
  const size_t header = device_.calls.size() - calls.size();
  const auto taxpayer = std::find_if(device_.calls.begin(), device_.calls.end(),
                                     [](const std::string& call) {
                                       return call.find("CNPJ:") != std::string::npos;
                                     });
  ASSERT_NE(device_.calls.end(), taxpayer);
  EXPECT_LT(static_cast<size_t>(taxpayer - device_.calls.begin()), header);
  EXPECT_NE(device_.calls.begin() + static_cast<long>(header),
            std::find(taxpayer, device_.calls.begin() + static_cast<long>(header),
                      "HorizontalRule"));
  EXPECT_EQ("Print(04/03/2024 14:30:05  GNF:000000008 )", calls[0]);
  EXPECT_EQ((std::vector<std::string>{"BoldOn", "Print(COO:000000042)", "BoldOff"}),
            std::vector<std::string>(calls.begin() + 1, calls.begin() + 4));
  EXPECT_NE(device_.calls.end(), std::find(device_.calls.begin(), device_.calls.end(),
                                           "SetLinesTrigger(10,N\xE3o \xE9 documento Fiscal)"));
  EXPECT_EQ("SetLinesTrigger(0,N\xE3o \xE9 documento Fiscal)", device_.calls.back());
  // Every stored line once, in order, and the heading before them.
  size_t at = device_.text.find("RELAT\xD3RIO GERENCIAL");
  ASSERT_NE(std::string::npos, at);
  at = device_.text.find("CAIXA", at);
  ASSERT_NE(std::string::npos, at);
  for (int i = 1; i <= 12; ++i) {
    const size_t next = device_.text.find("LINHA " + std::to_string(i) + "\n", at);
    ASSERT_NE(std::string::npos, next) << i;
    at = next;
  }
}

TEST_F(ReprintTest, WhatIsReprintedAndWhen) {
  OwnModel own;
  struct Case {
    const char* name;
    bool open;          // the report is still open in the model
    bool damaged;       // the model's digest does not match
    int closing;        // -1: no command; else the status of a report's closing
    int result;
  } cases[] = {
      {"open report", true, false, -1, 1},
      {"damaged model", true, true, -1, 0},
      {"no report open", false, false, -1, 0},
      {"unprinted closing of a report", false, false, CMD_FILL_REPLY_OK, 1},
      {"printed closing of a report", true, false, CMD_PRINT_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenReport(3);
    if (!c.open) {
      fdc_.SetFlag(FLAG_RG_ABERTO, 0);
      fdc_.UpdateFDModelHash();
    }
    if (c.damaged) fdc_.Contador_Set(COUNTER_COO, 99);
    CmdFechaCCDGerencial closing(CMD_INTERNO);
    closing.m_bIsGerencial = 1;
    if (c.closing >= 0) closing.SetStatus(static_cast<EStatus>(c.closing));
    EXPECT_EQ(c.result, CheckReimpressaoGerencial(&fdc_, c.closing >= 0 ? &closing : nullptr));
    EXPECT_EQ(c.result == 1, !device_.calls.empty());
  }
}

// A report that holds only its heading: its opening printed it whole, so
// the paper lacks nothing, unless the opening itself is resumed before
// its print (then the reprint is its heading, and its own print is left
// out).
TEST_F(ReprintTest, AReportHoldingOnlyItsHeadingIsReprintedForItsUnprintedOpeningAlone) {
  OwnModel own;
  struct Case {
    const char* name;
    int lines;    // text lines stored after the heading
    int opening;  // -1: no command resumed; else the status of the opening
    int result;
  } cases[] = {
      {"heading only, nothing resumed", 0, -1, 0},
      {"heading only, its opening printed", 0, CMD_PRINT_OK, 0},
      {"heading only, its opening cut before its print", 0, CMD_FILL_REPLY_OK, 1},
      {"a line after the heading", 1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenReport(c.lines);
    CmdAbreGerencial opening(1);
    if (c.opening >= 0) opening.SetStatus(static_cast<EStatus>(c.opening));
    EXPECT_EQ(c.result, CheckReimpressaoGerencial(&fdc_, c.opening >= 0 ? &opening : nullptr));
    EXPECT_EQ(c.result == 1, device_.text.find("GRG:") != std::string::npos);
  }
}

TEST_F(ReprintTest, OnPaperTheNoticeFollowsEveryTenthLineOfTheRest) {
  OwnModel own;
  OpenReport(12);
  // On paper as a text second copy lays it out, notices of the lines
  // trigger included.
  velqara_test::TempDir folder;
  const std::string path = folder.File("paper.txt");
  {
    FilePrinterDevice device(path.c_str());
    ASSERT_EQ(1, device.OpenOutFile());
    velqara_test::ScopedPrinterDevice installed(&device);
    ASSERT_EQ(1, CheckReimpressaoGerencial(&fdc_, nullptr));
    ASSERT_EQ(1, device.CloseOutFile());
  }
  const std::string paper = velqara_test::ReadFile(path);
  const size_t first = paper.find("04/03/2024 14:30:05");
  ASSERT_NE(std::string::npos, first);
  std::string lines;
  for (int i = 1; i <= 12; ++i) lines += "LINHA " + std::to_string(i) + "\n";
  const std::string notice = "N\xE3o \xE9 documento Fiscal\n";
  // The seven stored lines (a line of 48 characters leaves its line end to
  // the next) as they were, then the rest, counted from the trigger: the
  // kind's name between blank lines and the text, the notice after the
  // tenth line.
  EXPECT_EQ(std::string("04/03/2024 14:30:05  GNF:000000008 COO:000000042\n") +
                "                          GRG:000000001 CER:0001\n"
                "             N\xC3O \xC9 DOCUMENTO FISCAL             \n"
                "               RELAT\xD3RIO GERENCIAL\n"
                "\n"
                "                   CAIXA\n"
                "\n" +
                lines.substr(0, lines.find("LINHA 8")) + notice +
                lines.substr(lines.find("LINHA 8")),
            paper.substr(first));
}

// A second reprint reads its seven lines on past the end of the short
// stored text: the rest is then not printed (its position lies outside the
// text), so the one text line appears once, from the lines.
TEST_F(ReprintTest, TheRestIsPrintedOnlyFromAPositionInsideTheText) {
  OwnModel own;
  OpenReport(1);
  ASSERT_EQ(1, CheckReimpressaoGerencial(&fdc_, nullptr));
  EXPECT_NE(std::string::npos, device_.text.find("LINHA 1\n"));
  int size = 0;
  fdc_.Cupom_GetCCD_Buffer(&size);
  device_.Clear();
  ASSERT_EQ(1, CheckReimpressaoGerencial(&fdc_, nullptr));
  EXPECT_GT(fdc_.Cupom_GetCCD_LinhaIndex(), size);
  const size_t first = device_.text.find("LINHA 1");
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, device_.text.find("LINHA 1", first + 1));
}

// The resume reprints nothing of an open report, whether it finds nothing
// to resume (the printer stopped between the report's commands) or a
// command of the report: what the report printed is on paper, and a
// resumed print goes on from the line the cut left (ResumablePrint). Only
// the notice is printed.
TEST_F(ReprintTest, TheResumeReprintsNothingOfAnOpenReport) {
  OwnModel own;
  OpenReport(2);
  EnablePowerControl(0);
  int internal = -1;
  EXPECT_EQ(nullptr, PowerFailReturn(&cmdPafManager, &fdc_, 0, &internal));
  EXPECT_NE(std::string::npos, device_.text.find("FALTA DE ENERGIA"));
  EXPECT_EQ(std::string::npos, device_.text.find("LINHA"));
  EXPECT_EQ(std::string::npos, device_.text.find("GRG:"));

  ResetPowerFailRunFlags();
  device_.Clear();
  QueuedCommand head(CMD_IMPRIME_CCD_GERENCIAL);
  ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&head, sizeof(head)));
  ASSERT_NE(nullptr, PowerFailReturn(&cmdPafManager, &fdc_, 0, &internal));
  EXPECT_NE(std::string::npos, device_.text.find("FALTA DE ENERGIA"));
  EXPECT_EQ(std::string::npos, device_.text.find("LINHA"));
  EXPECT_EQ(std::string::npos, device_.text.find("GRG:"));
}

}  // namespace
