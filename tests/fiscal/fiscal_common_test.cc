// The rules every fiscal effect shares: the manufacturer's detail bytes,
// signing once and only on the live road, the internal CF-e signature
// record the live receipt steps queue, the opening of a new movement, and
// a whole replayed day that reaches no live service (crypto chip, clock,
// command queues, fiscal memory).

#include <memory>
#include <string>

#include "commands/command_manager.h"
#include "commands/test_command_manager.h"
#include "fiscal/fiscal_common.h"
#include "fiscal_effects_fixture.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "live_doubles.h"
#include "modes/mode_requests.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/nvram_config.h"
#include "storage/mf_manager.h"

namespace {

// Checks the steps that fiscal commands have in common, from the reply bytes of an error to the
// queues they fill. Most tests use a fixture that opens a day and owns a command manager; a
// command is given that manager before it runs, and the test then reads the internal queue by
// position. Crypto chip and clock doubles are built before the commands they watch, so that a live
// step finds them and a replay can be shown to have left them alone.
TEST(ManufacturerDetailTest, ErrorRepliesCarryTheDetailAboveTheBase) {
  struct Case {
    unsigned char cat;
    EErrorType detail;
    unsigned char ret2;
    unsigned char ret3;
  };
  // Detail codes stay within the error type's range (0-255).
  const Case cases[] = {
      {0, ERR_Z_BLOCKED, 0x55, 0},  // success: RET2 kept, RET3 0
      {1, ERR_DETALHE_FABRICANTE, 0, 0},
      {1, ERR_UNKNOWN, 0, 0},
      {1, ERR_Z_BLOCKED, 20, 0},
      {2, static_cast<EErrorType>(255), 127, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    unsigned char cat = c.cat;
    // Four distinct bytes make an untouched one visible: on success 0x55 must stay in RET2, while
    // the 0x77 in RET3 must become 0 in every row.
    unsigned char ret[4] = {0x11, 0x22, 0x55, 0x77};
    struct Detail : public CmdLeituraX {
      void Set(EErrorType detail) { m_eErrorDetailed = detail; }
    } with_detail;
    with_detail.Set(c.detail);
    with_detail.DecodeRet3Ret4Fabricante(&cat, ret, 0, 1);
    EXPECT_EQ(c.ret2, ret[2]);
    EXPECT_EQ(c.ret3, ret[3]);
    EXPECT_EQ(0x11, ret[0]);
    EXPECT_EQ(0x22, ret[1]);
  }
}

class CommonEffectsTest : public FiscalEffectsTest {
 protected:
  CommonEffectsTest() : manager_(new velqara_test::TestCommandManager) {
    fdc_.DadosContribuinte_SetInfo("RUA", "EMPRESA", "LOJA");
    OpenDay();
  }

  // A receipt of one 10,00 item paid in cash, closed on the live road with
  // the test's manager.
  BOOL SellAndCloseLive(CmdFechaCupom* close, RtcAbsoluteTime opened) {
    OpenReceipt(opened);
    // These are EXPECT because a failing ASSERT returns without a value and so cannot be used in a
    // function that answers a BOOL.
    EXPECT_EQ(1, Sell("T", 1, 1000, 1000));
    EXPECT_EQ(1, Pay(1, "10,00"));
    close->SetCmdManager(manager_.get());
    // The close is the step run here with IT_EXEC_NORMAL, 180 seconds after the opening: a receipt
    // opened at 10:00 closes at 10:03.
    return Run(*close, opened + RtcRelativeTime(180), IT_EXEC_NORMAL);
  }

  std::unique_ptr<velqara_test::TestCommandManager> manager_;
};

TEST_F(CommonEffectsTest, ALiveDocumentIsSignedOnce) {
  velqara::SoftwareCryptoChip chip;
  CmdFechaCupom close;
  ASSERT_EQ(1, SellAndCloseLive(&close, At(10)));
  ASSERT_TRUE(close.IsSignedDoc());
  std::string first(close.GetSignatureDoc(), 32);
  // The second call gets another time and amount, so a signature made again from them would differ
  // from the first.
  close.AssinaDocumento(At(11), Money("99,00"));
  EXPECT_EQ(first, std::string(close.GetSignatureDoc(), 32));
}

TEST_F(CommonEffectsTest, ARefusedSignatureLeavesTheDocumentUnsignedWithoutError) {
  velqara::CountingCryptoChip chip;
  CmdLeituraX x;
  ASSERT_EQ(1, Run(x, At(12), IT_EXEC_NORMAL));
  // The chip was asked, so the missing signature comes from its refusal and not from a step that
  // was skipped.
  EXPECT_GT(chip.calls(), 0);
  EXPECT_FALSE(x.IsSignedDoc());
  EXPECT_EQ(std::string(32, '\0'), std::string(x.GetSignatureDoc(), 32));
}

TEST_F(CommonEffectsTest, LiveReceiptStepsQueueTheCfeSignatureRecord) {
  velqara::SoftwareCryptoChip chip;
  struct Case {
    const char* step;
    int kind;
  };
  SellAndClose();
  CmdCancelaCupom cancel;
  cancel.SetCmdManager(manager_.get());
  ASSERT_EQ(1, Run(cancel, At(10, 5), IT_EXEC_NORMAL));
  EXPECT_TRUE(cancel.IsSignedDoc());
  CmdFechaCupom close;
  ASSERT_EQ(1, SellAndCloseLive(&close, At(11)));
  // The third step needs a receipt that is still open, unlike the first, which cancels one already
  // closed.
  OpenReceipt(At(12));
  CmdCancelaCupomFiscalNfEmEmissao in_issue;
  in_issue.SetCmdManager(manager_.get());
  ASSERT_EQ(1, Run(in_issue, At(12, 1), IT_EXEC_NORMAL));

  const Case expected[] = {{"cancel", 1}, {"close", 0}, {"in issue", 0}};
  // The numbers are counted back from the counter after the last step: if it stands at 10, the
  // record of the cancellation carries 8, that of the close 9 and that of the receipt in issue 10.
  // A step that takes one number more or less shifts them.
  const int coos[] = {cancel.GetFDController()->Contador_Get(COUNTER_COO) - 2,
                      Counter(COUNTER_COO) - 1, Counter(COUNTER_COO)};
  ASSERT_EQ(3, manager_->GetInternalExecCount());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].step);
    Command* queued = manager_->InternalExecAt(i);
    EXPECT_EQ(CMD_GRAVA_ASSINATURA_CFE_INTERNO, queued->GetCmdType());
    auto* record = static_cast<CmdGravaAssinaturaCfeInterno*>(queued);
    EXPECT_EQ(expected[i].kind, record->GetTipoXML());
    EXPECT_EQ(coos[i], record->GetCOODocumento());
  }
}

TEST_F(CommonEffectsTest, AFullInternalQueueIsNoFailureOfTheReceipt) {
  CmdLeituraX filler;
  while (manager_->GetInternalFreeCount() > 0) {
    ASSERT_EQ(1, manager_->AppendCmdToInternalExecQueue(&filler, sizeof(filler)));
  }
  CmdFechaCupom close;
  // With no free place left the signature record cannot be queued, but closing must still answer 1
  // and leave the receipt closed.
  EXPECT_EQ(1, SellAndCloseLive(&close, At(10)));
  EXPECT_EQ(CUPOM_STATUS_FECHADO, ReceiptStatus());
}

TEST_F(CommonEffectsTest, ANewMovementOpensByTheMovementDate) {
  OwnModel own;
  struct Case {
    const char* when;
    int movement_day;  // 0: no movement date
    JORNADA_STATUS_INDEX target;
  };
  const Case cases[] = {
      {"no movement yet", 0, JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO},
      {"same day", 4, JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO},
      {"next day", 3, JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO},
  };
  // The clock stands at 23:00 on 4 March. A movement begun on 3 March leads to an open day whose
  // movement has not started; one begun on 4 March, or none at all, leads to the pre-blocked
  // status.
  velqara::ScopedFixedClock now(4, 3, 2024, 23, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
    if (c.movement_day != 0) {
      ASSERT_EQ(1, fdc_.Jornada_IniciaMovimentoFiscal(At(9, 0, 0, c.movement_day)));
    }
    // Emptying the queues first makes the counts below belong to this row alone.
    manager_->ResetInternalQueues(manager_->internal);
    CmdInternoAbrirNovoMovimento(&fdc_, manager_.get(), 0);
    ASSERT_EQ(1, manager_->GetInternalExecCount());
    auto* change = static_cast<CmdAlteraStatusJornada*>(manager_->InternalExecAt(0));
    EXPECT_EQ(c.target, change->m_iStatusJornada);
    // The queued change acts on the model and the log but prints nothing.
    EXPECT_EQ(1, change->DoFiscal());
    EXPECT_EQ(1, change->DoLog());
    EXPECT_EQ(0, change->DoPrint());
    EXPECT_EQ(1, manager_->GetBackupInternalExecCount());
  }
}

TEST_F(CommonEffectsTest, ANewMovementAfterAPowerFailureQueuesTheReturnRecordSecond) {
  CmdLeituraX waiting;
  // A command already waiting must move behind the two new ones and end at position 2, so the new
  // movement and the return record come before older work.
  ASSERT_EQ(1, manager_->AppendCmdToInternalExecQueue(&waiting, sizeof(waiting)));
  CmdInternoAbrirNovoMovimento(&fdc_, manager_.get(), 1);
  ASSERT_EQ(3, manager_->GetInternalExecCount());
  EXPECT_NE(nullptr, dynamic_cast<CmdAlteraStatusJornada*>(manager_->InternalExecAt(0)));
  EXPECT_NE(nullptr, dynamic_cast<CmdRetornoFaltaEnergia*>(manager_->InternalExecAt(1)));
  // The return record enters the queue with its printing already marked as done.
  EXPECT_EQ(CMD_PRINT_OK, manager_->InternalExecAt(1)->GetStatus());
  EXPECT_NE(nullptr, dynamic_cast<CmdLeituraX*>(manager_->InternalExecAt(2)));
  EXPECT_EQ(3, manager_->GetBackupInternalExecCount());

  // Without a controller or a manager nothing is queued, so the count stays 3.
  CmdInternoAbrirNovoMovimento(nullptr, manager_.get(), 1);
  CmdInternoAbrirNovoMovimento(&fdc_, nullptr, 1);
  EXPECT_EQ(3, manager_->GetInternalExecCount());
}

// A recorded day replayed with every live service watched: nothing is
// signed, queued, stored or clocked, whatever the command.
TEST_F(CommonEffectsTest, AReplayedDayReachesNoLiveService) {
  velqara::MemoryFileSystem fs;
  velqara::ScopedMemoryFileSystem install(&fs);
  ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
  velqara::CountingCryptoChip chip;
  velqara::RecordingClock clock;
  nvramConfig.SetMesAnoAtual(reinterpret_cast<const unsigned char*>("199901"), 6);

  CmdAbreCupom open;
  CmdVendeItem item;
  FillItem(&item, "T", 1, 1000, 1000);
  CmdEfetuaPagamento pay;
  pay.m_iIndicePagto = 2;
  pay.m_Valor = Money("10,00");
  pay.m_iNrParcelas = 1;
  CmdFechaCupom close;
  CmdAbreCCD ccd;
  ccd.m_iSequenciaPagto = 1;
  ccd.m_iIndiceMeioPagamento = 2;
  ccd.m_iQtdParcelas = 1;
  ccd.m_iNrParcela = 1;
  CmdImprimeSegundaViaCCD copy;
  CmdFechaCCDGerencial close_ccd;
  CmdCancelaCupom cancel;
  CmdAbreGerencial report;
  report.m_iIndiceGerencial = 1;
  CmdFechaCCDGerencial close_report;
  CmdSangria withdrawal;
  withdrawal.m_Valor = BigInt(500);
  CmdLeituraX x;
  CmdLeituraMF mf;
  CmdAjustaRelogio set;
  set.SetDataHora(At(20), 0);
  CmdHorarioVerao summer;
  summer.setHorarioVerao(1);
  CmdAtualizaMesAnoAtual month;
  CmdReducaoZ z;
  z.m_bAtualiza_DataHora = 1;
  z.m_DataHora = At(23);
  // The order matters: the voucher names the payment by means 2 of the receipt closed just before
  // it, the cancellation waits until the voucher is closed, and the Z report comes last because it
  // ends the day.
  Command* day[] = {&open,   &item,         &pay,    &close,      &ccd, &copy,
                    &close_ccd, &cancel,    &report, &close_report, &withdrawal,
                    &x,      &mf,           &set,    &summer,     &month, &z};
  int minute = 0;
  for (Command* command : day) {
    // The manager is given even though nothing may be queued: without it a stray append would have
    // no queue to show up in.
    command->SetCmdManager(manager_.get());
    EXPECT_EQ(1, Run(*command, At(10, minute++))) << command->GetCmdType();
    EXPECT_FALSE(command->IsSignedDoc()) << command->GetCmdType();
  }
  EXPECT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, fdc_.Jornada_GetStatus());
  EXPECT_EQ(0, chip.calls());
  EXPECT_EQ(0, clock.calls());
  EXPECT_EQ(0, manager_->GetInternalExecCount());
  EXPECT_EQ(0, fdc_.ReducaoZ_MFGetRegistersCount());
  unsigned char kept[8] = {};
  nvramConfig.GetMesAnoAtual(kept);
  EXPECT_EQ(0, memcmp(kept, "199901", 6));
  // The manager is global, so what it loaded is released here, while the file system it was loaded
  // under is still installed.
  m_MFManager.MFFree();
}

}  // namespace
