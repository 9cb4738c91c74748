/*
 * Drives frames through live admission and checks what the host is told at once: ACK for a frame
 * taken in, NAK for a bad checksum, WAK when the printer cannot take it now. The fixture ties one
 * scripted channel to each interface manager; Receive dispatches on a kernel thread and the
 * channel's sent string collects the answer. The tests then compare the execution queue, the
 * buffer pool and the reply state with that answer. Managers and flags are global, so the tables
 * reset them between rows.
 */
#include <string.h>

#include <memory>
#include <string>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands_control.h"
#include "commands/fiscal_commands_documents.h"
#include "commands/frame_builder.h"
#include "commands/frame_scanner.h"
#include "commands/live_road.h"
#include "commands/own_command_areas.h"
#include "commands/scripted_channel.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "gtest/gtest.h"
#include "platform/services/buffer_manager.h"
#include "platform/services/firmware_services.h"

namespace {

using velqara_test::BuildFrame;
using velqara_test::RunOnKernelThread;
using velqara_test::ScriptedChannel;
using velqara_test::WireBytes;

using velqara_test::kACK;
using velqara_test::kNakChecksum;
using velqara_test::kWakReady;

class LiveAdmissionTest : public velqara_test::LiveRoadTest {
 protected:
  void SetUp() override {
    LiveRoadTest::SetUp();
    velqara_test::ResetInterfaceManagers(&paf_, &fisco_);
  }

  // Dispatches the frame received on `manager`, on a kernel thread.
  void Receive(CommandManager* manager, CommandDataFisco frame) {
    // The frame came by value, so naming its manager leaves the caller's table row untouched. A
    // failing ASSERT below ends this helper, not the test that called it.
    frame.m_CmdManager = manager;
    ASSERT_TRUE(RunOnKernelThread([&] { Dispatch(&frame, nullptr); }));
  }
  // A command waiting in the execution queue of `manager`.
  void MakeBusy(CommandManager* manager) {
    CmdUnknown waiting;
    ASSERT_EQ(1, manager->AppendCmdToExecQueue(&waiting, sizeof(waiting)));
  }
  int PoolCount() {
    // Stays at -1 if the lambda does not run, which cannot be mistaken for an empty pool.
    int count = -1;
    EXPECT_TRUE(RunOnKernelThread([&] { count = AvailableNvramBuffer(); }));
    return count;
  }

  ScriptedChannel paf_;
  ScriptedChannel fisco_;
};

TEST_F(LiveAdmissionTest, OneAnswerPerFrame) {
  enum Setup { kIdle, kPafBusy, kFiscoBusy, kNoSlot, kNoBuffer, kStarting };
  struct Case {
    const char* what;
    Setup setup;
    CommandDataFisco frame;
    std::string answer;
    bool queued;
    int valid;
    EErrorType error;
  };
  CommandDataFisco bad_checksum = BuildFrame(CMD_ACIONA_GUILHOTINA, "", 4);
  bad_checksum.m_Checksum ^= 0x5A;
  bad_checksum.Validate();
  const std::string rtd(1023, 'R');
  // A missing parameter or an unknown code is still acknowledged and queued: the error travels
  // with the queued command. The checksum is judged ahead of the busy state, so the bad frame gets
  // a NAK where a good one gets a WAK. For rows that are not queued, valid and error are not
  // compared.
  const Case cases[] = {
      {"idle and valid", kIdle, BuildFrame(CMD_ACIONA_GUILHOTINA, "", 4), kACK, true, 1,
       ERR_NO_ERROR},
      {"1024 parameter bytes", kIdle, BuildFrame(CMD_IMPRIME_RTD_RZ, rtd + "|", 5), kACK, true, 1,
       ERR_NO_ERROR},
      {"missing parameter", kIdle, BuildFrame(CMD_ABRE_CUPOM, "", 6), kACK, true, 0,
       ERR_PAR_FALTA_PARAMETROS},
      {"unknown code", kIdle, BuildFrame(32, "", 7), kACK, true, 0,
       ERR_INVALID_COMMAND},
      {"bad checksum while busy", kPafBusy, bad_checksum, kNakChecksum, false, 0,
       ERR_PRT_CHECKSUM_INVALIDO},
      {"busy on its own interface", kPafBusy, BuildFrame(CMD_ACIONA_GUILHOTINA, "", 4), kWakReady,
       false, 1, ERR_NO_ERROR},
      {"busy on the other interface", kFiscoBusy, BuildFrame(CMD_ACIONA_GUILHOTINA, "", 4),
       kWakReady, false, 1, ERR_NO_ERROR},
      {"no free slot", kNoSlot, BuildFrame(CMD_ACIONA_GUILHOTINA, "", 4), kWakReady, false, 1,
       ERR_NO_ERROR},
      {"no buffer for the raw frame", kNoBuffer, BuildFrame(CMD_ACIONA_GUILHOTINA, "", 4),
       kWakReady, false, 1, ERR_NO_ERROR},
      {"the executor starting", kStarting, BuildFrame(CMD_ACIONA_GUILHOTINA, "", 4), kWakReady,
       false, 1, ERR_NO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velqara_test::ClearInterfaceManagers();
    velqara_test::ResetInterfaceManagers(&paf_, &fisco_);
    paf_.sent.clear();
    if (c.setup == kPafBusy) MakeBusy(&cmdPafManager);
    if (c.setup == kFiscoBusy) MakeBusy(&cmdFiscoManager);
    CommandManager::SetStarting(c.setup == kStarting);
    // Taking the slot and not giving it back leaves admission none to fill. The lock ends with
    // this block, before the frame is dispatched.
    if (c.setup == kNoSlot) {
      CommandLock lock;
      ASSERT_NE(nullptr, cmdPafManager.cmdFreeQueue.Get());
    }
    // Counted after the set-up, which may itself have queued a command, so that the comparison
    // shows what the frame alone changed.
    const int exec_before = cmdPafManager.GetExecCount();
    const int pool_before = PoolCount();
    const EEstadoResposta reply_before = velqara_test::ReplyState(cmdPafManager);

    CommandDataFisco frame = c.frame;
    if (c.setup == kNoBuffer) {
      // Off the kernel threads the pool hands out nothing.
      frame.m_CmdManager = &cmdPafManager;
      Dispatch(&frame, nullptr);
    } else {
      Receive(&cmdPafManager, frame);
    }
    // The flag is shared by all managers: left up by the last row, it would hold back frames in
    // later tests.
    CommandManager::SetStarting(false);

    EXPECT_EQ(c.answer, paf_.sent);
    // A queued command holds its raw frame in a kept buffer.
    EXPECT_EQ(pool_before - (c.queued ? 1 : 0), PoolCount());
    if (!c.queued) {
      EXPECT_EQ(exec_before, cmdPafManager.GetExecCount());
      EXPECT_EQ(reply_before, velqara_test::ReplyState(cmdPafManager))
          << "no reply is awaited for a command that was not queued";
      continue;
    }
    ASSERT_EQ(1, cmdPafManager.GetExecCount());
    Command* queued = cmdPafManager.HeadExec();
    EXPECT_EQ(c.valid, queued->IsValid());
    EXPECT_EQ(c.error, queued->GetError());
    EXPECT_EQ(c.frame.m_Cmd, queued->GetCmdType());
    EXPECT_EQ(CMD_EXEC, queued->GetState());
    EXPECT_EQ(CMD_INIT_OK, queued->GetStatus());
    EXPECT_EQ(IT_EXEC_NORMAL, queued->GetInstanceType());
    EXPECT_EQ(&cmdPafManager, queued->GetCmdManager());
    // In the order check, fiscal, print, post-print, log and reply: a live command is queued with
    // every step on but post-print.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 0, 1, 1}),
              (std::vector<int>{queued->DoFiscalCheck(), queued->DoFiscal(), queued->DoPrint(),
                                queued->DoFiscalPostPrint(), queued->DoLog(),
                                queued->DoFillReply()}));
    ASSERT_NE(nullptr, queued->GetCmdRAW());
    const std::string wire = WireBytes(c.frame);
    // The raw frame is the parameters plus 7 bytes of framing. It is compared by length because
    // the wire bytes may include zeros.
    EXPECT_EQ(c.frame.m_CmdLength + 7, queued->GetCmdRAW()->m_Length);
    EXPECT_EQ(wire, std::string(queued->GetCmdRAW()->m_Data, queued->GetCmdRAW()->m_Length));
    EXPECT_EQ(AGUARDANDO, velqara_test::ReplyState(cmdPafManager));
    // A power cut now finds the area sound: the acknowledged command and
    // its awaited reply are both inside the checksum.
    EXPECT_EQ(1, Check_Commands_CS(_PAF_));
  }
}

// A paper cut whose check is made while the printer moves on (the
// executor ends the command before it, or its start): the check read the
// mode and the day that may have moved. `g_meanwhile` runs after its check.
void (*g_meanwhile)() = nullptr;
// Runs the real check first and changes the printer's state after it, so the verdict is already
// out of date when admission gets it back. g_meanwhile is called without a null test and must be
// set beforehand.
class CheckedWhileThePrinterMovesOn : public CmdAcionaGuilhotina {
 public:
  COMMAND_IN_PLACE_COPY(CheckedWhileThePrinterMovesOn)
  BOOL InitCheck(CommandDataFisco* data) override {
    const BOOL checked = CmdAcionaGuilhotina::InitCheck(data);
    g_meanwhile();
    return checked;
  }
};

// A free function because the table below stores plain function pointers, which cannot hold the
// fixture's member MakeBusy.
void QueueOneCommand() {
  CmdUnknown waiting;
  ASSERT_EQ(1, cmdPafManager.AppendCmdToExecQueue(&waiting, sizeof(waiting)));
}

// Such a frame is not queued on a judgement the printer has left: WAK, and
// the host's next sending is judged anew and queued.
TEST_F(LiveAdmissionTest, AFrameCheckedWhileThePrinterMovedOnIsJudgedAgain) {
  // before runs ahead of admission, meanwhile inside the check, and the second undoes the first: a
  // command is queued and then released, or the starting flag raised and then lowered.
  const struct {
    const char* what;
    void (*before)();
    void (*meanwhile)();
  } cases[] = {
      {"a command ended", QueueOneCommand,
       [] { cmdPafManager.ReleaseCommand(cmdPafManager.HeadExec()); }},
      {"the executor's start ended", [] { CommandManager::SetStarting(true); },
       [] { CommandManager::SetStarting(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    velqara_test::ClearInterfaceManagers();
    velqara_test::ResetInterfaceManagers(&paf_, &fisco_);
    paf_.sent.clear();
    c.before();
    g_meanwhile = c.meanwhile;
    CommandDataFisco frame = BuildFrame(CMD_ACIONA_GUILHOTINA, "", 4);
    frame.m_CmdManager = &cmdPafManager;
    // Goes to AdmitLiveCommand directly, since Dispatch takes no command from the caller and the
    // hook sits in this derived class.
    CheckedWhileThePrinterMovesOn cut;
    ASSERT_TRUE(RunOnKernelThread([&] { AdmitLiveCommand(&cut, sizeof(cut), &frame); }));
    // WAK even though nothing holds the printer up any more: the change during the check is reason
    // enough.
    EXPECT_EQ(kWakReady, paf_.sent);
    EXPECT_EQ(0, cmdPafManager.GetExecCount());

    paf_.sent.clear();
    Receive(&cmdPafManager, frame);
    EXPECT_EQ(kACK, paf_.sent);
    EXPECT_EQ(1, cmdPafManager.GetExecCount());
  }
}

TEST_F(LiveAdmissionTest, TheRawFrameOfAFullFrameIs1031Bytes) {
  // 1023 letters and the separator are 1024 parameter bytes; with 7 of framing that makes 1031.
  Receive(&cmdPafManager, BuildFrame(CMD_IMPRIME_RTD_RZ, std::string(1023, 'R') + "|", 5));
  ASSERT_EQ(1, cmdPafManager.GetExecCount());
  EXPECT_EQ(1031u, cmdPafManager.HeadExec()->GetCmdRAW()->m_Length);
}

// The host learns of a frame cut off by silence from its error reply: the
// frame is queued as an unknown command that keeps the header it came with.
TEST_F(LiveAdmissionTest, AFrameCutOffBySilenceIsQueuedAsUnknown) {
  // Six header bytes with sequence 7 in the second, one parameter byte, then silence in place of
  // the rest.
  paf_.Script({0x01, 0x07, 0x0A, 0x00, 0x03, 0x00, 'a', velqara_test::kSilence});
  CommandDataFisco frame;
  FrameScanner scanner(&cmdPafManager, &frame);
  ASSERT_TRUE(RunOnKernelThread([&] { scanner.Scan(); }));
  EXPECT_EQ(kACK, paf_.sent);
  ASSERT_EQ(1, cmdPafManager.GetExecCount());
  Command* queued = cmdPafManager.HeadExec();
  EXPECT_EQ(CMD_UNKNOWN, queued->GetCmdType());
  EXPECT_EQ(ERR_INVALID_COMMAND, queued->GetError());
  EXPECT_EQ(7, queued->GetSequenceCmd());
  ASSERT_NE(nullptr, queued->GetCmdRAW());
  // The header as it came, followed by a zero byte; the 'a' that arrived before the silence is not
  // kept.
  EXPECT_EQ(std::string("\x01\x07\x0A\x00\x03\x00\x00", 7),
            std::string(queued->GetCmdRAW()->m_Data, queued->GetCmdRAW()->m_Length));
}

TEST_F(LiveAdmissionTest, EveryFrameFlushesThePendingInputOfItsInterface) {
  // Three bytes but two frames, hence two flushes: 0x16 stands alone, and 0x05 0x00 is the same
  // status request the next status test builds.
  paf_.Script({0x16, 0x05, 0x00});
  CommandDataFisco frame;
  FrameScanner scanner(&cmdPafManager, &frame);
  ASSERT_TRUE(RunOnKernelThread([&] { scanner.Scan(); }));
  EXPECT_EQ(2, paf_.input_flushes);
  EXPECT_EQ(0, fisco_.input_flushes);
}

TEST_F(LiveAdmissionTest, AnInterruptRaisesTheCancelFlagOfItsOwnInterfaceOnly) {
  Receive(&cmdFiscoManager, BuildFrame(CMD_INTERROMPE_LEITURAS, "", 2));
  EXPECT_EQ(1, IsUserCancelled(_FISCO_));
  EXPECT_EQ(0, IsUserCancelled(_PAF_));
  EXPECT_EQ(kACK, fisco_.sent);
}

TEST_F(LiveAdmissionTest, StatusWaitsForPrintingUnlessThePrinterIsTheNonFiscalOne) {
  struct Case {
    PrinterDevice::EPrinterType type;
    bool waits;
  };
  const Case cases[] = {{PrinterDevice::TEXT_PRN, true},
                        {PrinterDevice::FILL_REPLY_PRN, true},
                        {PrinterDevice::NON_FISCAL_PRN, false}};
  for (const Case& c : cases) {
    // Drops the calls recorded for the row before, where the search for WaitPrinting would
    // otherwise find an old one.
    printer_.Clear();
    printer_.printer_type = c.type;
    MakeBusy(&cmdPafManager);  // answered at once all the same
    const uint8_t request[2] = {0x05, 0x00};
    CommandDataFisco frame;
    StatusCommand(request, &frame);
    paf_.sent.clear();
    Receive(&cmdPafManager, frame);
    bool waited = false;
    for (const std::string& call : printer_.calls) waited = waited || call == "WaitPrinting";
    EXPECT_EQ(c.waits, waited) << c.type;
    // Searches the whole answer, so it relies on the status reply itself holding no 0x06 byte.
    EXPECT_EQ(std::string::npos, paf_.sent.find('\x06')) << "no ACK for a status request";
    // Empties the queue that MakeBusy filled, so that the next row starts without a waiting
    // command.
    velqara_test::ClearInterfaceManagers();
    velqara_test::ResetInterfaceManagers(&paf_, &fisco_);
  }
}

TEST_F(LiveAdmissionTest, DataCaptureAnswersAfterItsCheck) {
  // The reply reads the live model.
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel);
  model->Init(1);
  FiscalDataController live;
  live.Init(model.get());
  SetLiveFDController(&live);
  // Clears the global pointer when the test ends, also when an ASSERT leaves it early. Being
  // declared after model and live, it is destroyed before them, so the pointer does not outlast
  // its target.
  struct Restore {
    ~Restore() { SetLiveFDController(nullptr); }
  } restore;
  CommandDataFisco bad_checksum = BuildFrame(CMD_CAPTURA_ELETRONICA_DADOS, "1|0|", 3);
  bad_checksum.m_Checksum ^= 0x01;
  bad_checksum.Validate();
  struct Case {
    const char* what;
    bool busy;
    bool starting;  // no live model bound yet
    CommandDataFisco frame;
    std::string answer;
    bool reply_ready;
    BYTE reply_cat;
  };
  // An invalid group is acknowledged too and refused in the reply, whose kCat byte is then 2
  // instead of 0. The WAK and NAK rows must leave the reply untouched.
  const Case cases[] = {
      {"valid and idle", false, false, BuildFrame(CMD_CAPTURA_ELETRONICA_DADOS, "1|0|", 3), kACK,
       true, 0},
      {"invalid group", false, false, BuildFrame(CMD_CAPTURA_ELETRONICA_DADOS, "50|0|", 3), kACK,
       true, 2},
      {"busy", true, false, BuildFrame(CMD_CAPTURA_ELETRONICA_DADOS, "1|0|", 3), kWakReady, false,
       0},
      {"starting", false, true, BuildFrame(CMD_CAPTURA_ELETRONICA_DADOS, "1|0|", 3), kWakReady,
       false, 0},
      {"bad checksum", false, false, bad_checksum, kNakChecksum, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velqara_test::ClearInterfaceManagers();
    velqara_test::ResetInterfaceManagers(&paf_, &fisco_);
    paf_.sent.clear();
    // The command waits on the other interface: that is enough to hold back a capture request on
    // this one.
    if (c.busy) MakeBusy(&cmdFiscoManager);
    // Set in each row, so a row after "starting" has the live model back.
    SetLiveFDController(c.starting ? nullptr : &live);
    const BYTE* package = velqara_test::ReplyBuffer(cmdPafManager);
    // A copy of the first 16 bytes, since package points at the buffer itself and would show a
    // change on both sides of the comparison.
    const std::string package_before(reinterpret_cast<const char*>(package), 16);
    const EEstadoResposta state_before = velqara_test::ReplyState(cmdPafManager);
    Receive(&cmdPafManager, c.frame);
    EXPECT_EQ(c.answer, paf_.sent);
    if (!c.reply_ready) {
      EXPECT_EQ(nullptr, cmdPafManager.GetToReply());
      EXPECT_EQ(state_before, velqara_test::ReplyState(cmdPafManager));
      EXPECT_EQ(package_before, std::string(reinterpret_cast<const char*>(package), 16));
      continue;
    }
    // Ready as soon as Receive returns, where a queued command would still stand at AGUARDANDO.
    EXPECT_EQ(PRONTO, velqara_test::ReplyState(cmdPafManager));
    ASSERT_NE(nullptr, cmdPafManager.GetToReply());
    EXPECT_EQ(CMD_CAPTURA_ELETRONICA_DADOS, cmdPafManager.GetToReply()->GetCmdType());
    EXPECT_EQ(c.reply_cat, package[reply_format::kCat]);
    // 3 is the sequence given to BuildFrame, which the reply has to carry back.
    EXPECT_EQ(3, package[reply_format::kSeq]);
  }
}

}  // namespace
