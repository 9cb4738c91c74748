// The readings and the Z reduction through a real controller over a
// writable in-memory fiscal memory: what a replayed Z moves (day, counters,
// accounting bases) and that it writes no register, the wait for the RTD,
// the Z on a closed day, readings to a file; and on the live road the
// register written, the signature, the RTD wait service, the clock update
// and its need for internal slots, and the power-fail return record.

#include <memory>

#include "commands/command_manager.h"
#include "commands/test_command_manager.h"
#include "gtest/gtest.h"
#include "live_services/waiting_rtd_command.h"
#include "fiscal/fiscal_common.h"
#include "fiscal_effects_fixture.h"
#include "foundation/clock.h"
#include "live_doubles.h"
#include "modes/mode_requests.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "storage/mf_manager.h"

namespace {

using velqara::MemoryFileSystem;
using velqara::ScopedMemoryFileSystem;

class ReadingEffectsTest : public FiscalEffectsTest {
 protected:
  ReadingEffectsTest() : install_(&fs_) {}

  void SetUp() override {
    OwnModel own;
    ASSERT_TRUE(install_.installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    ModeManagerRecord().m_Causes = 0;
    fdc_.Contador_Set(COUNTER_COO, 200);
    fdc_.Contador_Set(COUNTER_CRZ, 9);
    OpenDay();
    SellAndClose();
  }
  void TearDown() override {
    WaitingRtdCommand::getInstance()->stopCount();
    m_MFManager.MFFree();
  }

  int ZRegisters() { return fdc_.ReducaoZ_MFGetRegistersCount(); }
  Financial DaySales() {
    return fdc_.Totalizador_GetTot(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 0);
  }

  BOOL Reduce(CmdReducaoZ* z, EInstanceType type = IT_DLL, BOOL transmit = 0) {
    z->m_bTransmiteDadosRz = transmit;
    return Run(*z, At(22), type);
  }

  MemoryFileSystem fs_;
  ScopedMemoryFileSystem install_;
};

TEST_F(ReadingEffectsTest, AReplayedZMovesTheDayCountersAndBasesAndWritesNoRegister) {
  ASSERT_EQ(Money("10,00"), DaySales());
  int coo = Counter(COUNTER_COO);
  CmdReducaoZ z;
  ASSERT_EQ(1, Reduce(&z));
  EXPECT_EQ(10, Counter(COUNTER_CRZ));
  EXPECT_EQ(coo + 1, Counter(COUNTER_COO));
  EXPECT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, fdc_.Jornada_GetStatus());
  EXPECT_EQ(coo + 1, fdc_.JornadaUltimaRZ_GetCOOFimJornada());
  EXPECT_EQ(TD_REDUCAO_Z, fdc_.GetTipoUltimoDocumentoImpresso());
  // The day's sales went into the last-Z copy; the day base starts again
  // from the grand total.
  EXPECT_EQ(Money("10,00"),
            fdc_.Totalizador_GetTot(BC_IND_FISCAL_ULTIMA_RZ, BC_IND_FISCAL_BI_IND_ICMS, 0));
  EXPECT_EQ(Financial(), DaySales());
  EXPECT_EQ(Money("10,00"), fdc_.Totalizador_GetGTIni(BC_IND_FISCAL));
  EXPECT_EQ(CUPOM_STATUS_NULL, ReceiptStatus());
  EXPECT_EQ(0, ZRegisters());
  EXPECT_FALSE(z.IsSignedDoc());
  EXPECT_EQ(0, z.IsSizedDoc());
}

TEST_F(ReadingEffectsTest, AZWaitingForTheRtdIsClosedByTheRtdCommand) {
  CmdReducaoZ z;
  ASSERT_EQ(1, Reduce(&z, IT_DLL, 1));
  EXPECT_EQ(JORNADA_INICIADA_EMITINDO_REDUCAO_Z, fdc_.Jornada_GetStatus());
  EXPECT_EQ(10, Counter(COUNTER_CRZ));
  EXPECT_EQ(Financial(), DaySales());
  EXPECT_EQ(0, WaitingRtdCommand::getInstance()->IsActive());
  CmdImprimeRTDnaRedZ rtd(nullptr, 0);
  ASSERT_EQ(1, Run(rtd, At(22, 5)));
  EXPECT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, fdc_.Jornada_GetStatus());
  EXPECT_EQ(0, ZRegisters());
}

TEST_F(ReadingEffectsTest, AZOrRtdOutOfTheDaysTurnFailsAndMovesNothing) {
  OwnModel own;
  struct Case {
    JORNADA_STATUS_INDEX day;
    bool rtd;  // else a Z
  };
  const Case cases[] = {
      {JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, false},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO, false},
      {JORNADA_INICIADA_EMITINDO_REDUCAO_Z, false},
      {JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    PutDayIn(c.day);
    int crz = Counter(COUNTER_CRZ), coo = Counter(COUNTER_COO);
    Financial sales = DaySales();
    fdc_.SetTipoUltimoDocumentoImpresso(TD_CUPOM_FISCAL);
    if (c.rtd) {
      CmdImprimeRTDnaRedZ rtd(nullptr, 0);
      rtd.SetError(ERR_PAR_INVALIDO);
      EXPECT_EQ(0, Run(rtd, At(22)));
      EXPECT_EQ(ERR_PAR_INVALIDO, rtd.GetError());
    } else {
      CmdReducaoZ z;
      z.SetError(ERR_PAR_INVALIDO);
      EXPECT_EQ(0, Reduce(&z));
      EXPECT_EQ(ERR_PAR_INVALIDO, z.GetError());
      EXPECT_EQ(TD_REDUCAO_Z, fdc_.GetTipoUltimoDocumentoImpresso());
    }
    EXPECT_EQ(c.day, fdc_.Jornada_GetStatus());
    EXPECT_EQ(crz, Counter(COUNTER_CRZ));
    EXPECT_EQ(coo, Counter(COUNTER_COO));
    EXPECT_EQ(sales, DaySales());
  }
}

TEST_F(ReadingEffectsTest, ReadingsCountACooUnlessStreamedToAFile) {
  OwnModel own;
  struct Case {
    bool x;  // else the fiscal-memory reading
    EMidia midia;
    int coo_step;
    TIPO_DOCUMENTO kind;
  };
  const Case cases[] = {
      {true, IMPRESSAO, 1, TD_LEITURA_X},    {true, ARQUIVO, 0, TD_CUPOM_FISCAL},
      {true, ARQUIVO_DLL, 1, TD_LEITURA_X},  {false, IMPRESSAO, 1, TD_LEITURA_MF},
      {false, ARQUIVO, 0, TD_CUPOM_FISCAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.midia);
    fdc_.SetTipoUltimoDocumentoImpresso(TD_CUPOM_FISCAL);
    fdc_.SetFlag(FLAG_PERMITE_CCD, 1);
    int coo = Counter(COUNTER_COO);
    CmdLeituraX x;
    CmdLeituraMF mf;
    x.m_eMidia = c.midia;
    mf.m_eMidia = c.midia;
    EXPECT_EQ(1, Run(c.x ? static_cast<Command&>(x) : mf, At(12)));
    EXPECT_EQ(coo + c.coo_step, Counter(COUNTER_COO));
    EXPECT_EQ(c.kind, fdc_.GetTipoUltimoDocumentoImpresso());
    EXPECT_EQ(1 - c.coo_step, fdc_.GetFlag(FLAG_PERMITE_CCD));
    EXPECT_EQ(0, x.IsSizedDoc());
  }
}

// ---- Live road ----

class LiveReadingTest : public ReadingEffectsTest {
 protected:
  LiveReadingTest() : manager_(new velqara_test::TestCommandManager) {}

  BOOL ReduceLive(CmdReducaoZ* z, BOOL transmit = 0) {
    z->SetCmdManager(manager_.get());
    return Reduce(z, IT_EXEC_NORMAL, transmit);
  }

  // Fills the internal queue until `free` slots are left.
  void LeaveFreeSlots(int free) {
    CmdLeituraX filler;
    while (manager_->GetInternalFreeCount() > free) {
      ASSERT_EQ(1, manager_->AppendCmdToInternalExecQueue(&filler, sizeof(filler)));
    }
  }

  velqara::SoftwareCryptoChip chip_;
  velqara::RecordingClock clock_;
  std::unique_ptr<velqara_test::TestCommandManager> manager_;
};

TEST_F(LiveReadingTest, ALiveZWritesItsRegisterAndIsSigned) {
  CmdReducaoZ z;
  ASSERT_EQ(1, ReduceLive(&z));
  EXPECT_EQ(1, ZRegisters());
  EXPECT_EQ(10, Counter(COUNTER_CRZ));
  EXPECT_TRUE(z.IsSignedDoc());
  EXPECT_EQ(1, z.IsSizedDoc());
  EXPECT_EQ(0, fdc_.GetFlag(FLAG_PERMITE_CCD));
  EXPECT_EQ(0, clock_.calls());
}

TEST_F(LiveReadingTest, ALiveZWaitingForTheRtdStoresTheRegisterWithTheRtd) {
  CmdReducaoZ z;
  ASSERT_EQ(1, ReduceLive(&z, 1));
  EXPECT_EQ(0, ZRegisters());
  EXPECT_EQ(1, WaitingRtdCommand::getInstance()->IsActive());
  EXPECT_EQ(10, WaitingRtdCommand::getInstance()->GetCrz());
  const unsigned char text[] = "RTD";
  CmdImprimeRTDnaRedZ rtd(text, 3);
  ASSERT_EQ(1, Run(rtd, At(22, 1), IT_EXEC_NORMAL));
  EXPECT_EQ(0, WaitingRtdCommand::getInstance()->IsActive());
  EXPECT_EQ(1, ZRegisters());
  EXPECT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, fdc_.Jornada_GetStatus());
  EXPECT_TRUE(rtd.IsSignedDoc());
}

// The power went after the data's command stored the Z's register, before
// its reply: the start takes the model back and runs it again; the CRZ's
// register is not stored a second time. Run again before it stored, it
// stores the register.
TEST_F(LiveReadingTest, TheRtdOfAZResumedAfterItsRegisterWasStoredDoesNotStoreItAgain) {
  const unsigned char text[] = "RTD";
  CmdReducaoZ z;
  ASSERT_EQ(1, ReduceLive(&z, 1));
  CmdImprimeRTDnaRedZ cut(text, 3);
  ASSERT_EQ(1, Run(cut, At(22, 1), IT_EXEC_NORMAL));
  ASSERT_EQ(1, ZRegisters());
  // The model as the copy kept it: the Z waiting for the data.
  PutDayIn(JORNADA_INICIADA_EMITINDO_REDUCAO_Z);

  CmdImprimeRTDnaRedZ resumed(text, 3);
  resumed.SetState(CMD_PF_RECOVER);
  ASSERT_EQ(1, Run(resumed, At(22, 1), IT_EXEC_NORMAL));
  EXPECT_EQ(1, ZRegisters()) << "the register of CRZ 10 stored once";
  EXPECT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, fdc_.Jornada_GetStatus());
  EXPECT_TRUE(resumed.IsSignedDoc());

  // The next day's Z, its data's command cut before it stored: stored.
  PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO);
  CmdReducaoZ next;
  ASSERT_EQ(1, ReduceLive(&next, 1));
  CmdImprimeRTDnaRedZ again(text, 3);
  again.SetState(CMD_PF_RECOVER);
  ASSERT_EQ(1, Run(again, At(23, 1), IT_EXEC_NORMAL));
  EXPECT_EQ(2, ZRegisters());
  EXPECT_EQ(11, Counter(COUNTER_CRZ));
}

TEST_F(LiveReadingTest, TheClockUpdateOfAZNeedsMoreThanFourFreeInternalSlots) {
  const RtcAbsoluteTime new_time = At(21, 30);
  LeaveFreeSlots(4);
  CmdReducaoZ refused;
  refused.m_DataHora = new_time;
  refused.m_bAtualiza_DataHora = 1;
  EXPECT_EQ(0, ReduceLive(&refused));
  EXPECT_EQ(ERR_CMD_INTERNO, refused.GetError());
  EXPECT_EQ(1, refused.DoFillReply());
  EXPECT_EQ(9, Counter(COUNTER_CRZ));
  EXPECT_EQ(0, clock_.calls());

  manager_->ResetInternalQueues(manager_->internal);
  LeaveFreeSlots(5);
  CmdReducaoZ z;
  z.m_DataHora = new_time;
  z.m_bAtualiza_DataHora = 1;
  ASSERT_EQ(1, ReduceLive(&z));
  ASSERT_EQ(1u, clock_.times.size());
  EXPECT_EQ(new_time.s, clock_.times[0]);
  EXPECT_EQ(new_time, z.GetExecStart());
  EXPECT_EQ(10, Counter(COUNTER_CRZ));
}

TEST_F(LiveReadingTest, AFailedClockUpdateFailsTheZBeforeAnyCounter) {
  clock_.fail_call = 0;
  CmdReducaoZ z;
  z.m_DataHora = At(21, 30);
  z.m_bAtualiza_DataHora = 1;
  EXPECT_EQ(0, ReduceLive(&z));
  EXPECT_EQ(ERR_CMD_INTERNO, z.GetError());
  EXPECT_EQ(9, Counter(COUNTER_CRZ));
  EXPECT_EQ(0, ZRegisters());
}

// The notice's journal record waits for the next movement's opening
// (g_bRZReturningFromPowerFail): behind the Z it would find the day closed.
// It needs no internal slot now, so a full queue does not fail the Z.
TEST_F(LiveReadingTest, AZResumedAfterAPowerFailureLeavesTheReturnRecordToTheNextMovement) {
  g_bRZReturningFromPowerFail = 0;
  CmdReducaoZ plain;
  ASSERT_EQ(1, ReduceLive(&plain));
  EXPECT_EQ(0, g_bRZReturningFromPowerFail) << "an uninterrupted Z has no notice";

  LeaveFreeSlots(0);
  const int queued = manager_->GetInternalExecCount();
  PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO);
  CmdReducaoZ resumed;
  resumed.SetState(CMD_PF_RECOVER);
  ASSERT_EQ(1, ReduceLive(&resumed));
  EXPECT_EQ(2, ZRegisters());
  EXPECT_EQ(queued, manager_->GetInternalExecCount());
  EXPECT_EQ(-1, manager_->FindInternalExecCommand(CMD_RETORNO_FALTA_ENERGIA));
  EXPECT_EQ(1, g_bRZReturningFromPowerFail);
  g_bRZReturningFromPowerFail = 0;
}

// The power went after the Z stored its register, before its reply: the
// start takes the model back to before the Z and runs it again. The fiscal
// memory already holds the register of the CRZ it reaches: it is not
// stored a second time (a second register would count the day twice in
// every fiscal-memory reading), while the model gets the Z's effects.
TEST_F(LiveReadingTest, AZResumedAfterItsRegisterWasStoredDoesNotStoreItAgain) {
  OwnModel own;
  g_bRZReturningFromPowerFail = 0;
  CmdReducaoZ cut;
  ASSERT_EQ(1, ReduceLive(&cut));
  ASSERT_EQ(1, ZRegisters());
  // The model as the copy kept it: the day open, the CRZ before the Z.
  PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO);
  fdc_.Contador_Set(COUNTER_CRZ, 9);

  CmdReducaoZ resumed;
  resumed.SetState(CMD_PF_RECOVER);
  ASSERT_EQ(1, ReduceLive(&resumed));
  EXPECT_EQ(1, ZRegisters()) << "the register of CRZ 10 stored once";
  EXPECT_EQ(10, Counter(COUNTER_CRZ));
  EXPECT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, fdc_.Jornada_GetStatus());
  EXPECT_TRUE(resumed.IsSignedDoc());
  EXPECT_EQ(1, g_bRZReturningFromPowerFail) << "the notice still follows";
  g_bRZReturningFromPowerFail = 0;

  // The next day's Z, resumed before it reached its register, stores it.
  PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO);
  CmdReducaoZ next;
  next.SetState(CMD_PF_RECOVER);
  ASSERT_EQ(1, ReduceLive(&next));
  EXPECT_EQ(2, ZRegisters());
  EXPECT_EQ(11, Counter(COUNTER_CRZ));
  g_bRZReturningFromPowerFail = 0;
}

TEST_F(LiveReadingTest, LiveReadingsAreSignedAndRefreshTheJournalsFreeSpace) {
  CmdLeituraX x;
  ASSERT_EQ(1, Run(x, At(12), IT_EXEC_NORMAL));
  EXPECT_TRUE(x.IsSignedDoc());
  EXPECT_EQ(1, x.IsSizedDoc());
  CmdLeituraX recovered;
  ASSERT_EQ(1, Run(recovered, At(12), IT_RECOVER_MFD));
  EXPECT_FALSE(recovered.IsSignedDoc());
  EXPECT_EQ(1, recovered.IsSizedDoc());
}

}  // namespace
