/*
 * Tests two ways the controller sets or clears the programming of a fiscal data model: the default
 * configuration, and the removal of entries that hold no value. The default configuration acts
 * once per process, so one lazily built record keeps a snapshot of the live model plus the facts
 * that must be measured right after the run. Each default-configuration test reads a private copy
 * of that snapshot through its own controller, so its changes do not reach the other tests. The
 * clearing tests instead program a small model themselves and give a few entries a value, so that
 * used and unused entries can be told apart.
 */
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fiscaldata/document_controller_fixture.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/fiscal_values.h"
#include "foundation/clock.h"
#include "modes/cmbd_test_switches.h"
#include "platform/host/host_env.h"

namespace {

// The default configuration runs once per process. Every test here sees the
// live model as that one run left it (captured before any test changes the
// process-wide models), and whether the backup copy matched it then.
struct DefaultConfigRun {
  std::unique_ptr<FiscalDataModel> result{new FiscalDataModel};
  // Starts at a value the tests do not accept, since they expect 0.
  int answer = -2;
  bool backup_identical = false;
  bool digest_matches = false;
  // The fixed clock's reading in seconds, which is 9:30:00 on 15 May 2024 and not midnight.
  uint32_t day_start = 0;
  bool test_switches_cleared = false;
};

// The data-corruption test switches, which the defaults clear.
std::atomic<BOOL>* const kTestSwitches[] = {&g_MfdWriteTestError, &g_MfdReadTestError,
                                            &g_MfWriteTestError, &g_MfReadTestError,
                                            &g_FiscalDataLoadTestError};

// The static pointer is initialised by the lambda on the first call, and later calls return the
// same record. It is never deleted, so references to it stay valid until the process ends.
// InitDefaultConfig must not have run earlier in the process, or there would be no first run left
// to measure; the fixture's SetUp comes here before a test body can call it.
const DefaultConfigRun& RunDefaultConfigOnce() {
  static DefaultConfigRun* run = [] {
    OwnModel own;
    DefaultConfigRun* r = new DefaultConfigRun;
    // Holds the clock still until the lambda returns, so the time the configuration stores can be
    // compared with day_start to the second.
    velqara::ScopedFixedClock clock(15, 5, 2024, 9, 30, 0);
    RtcAbsoluteTime now;
    now.GetCurrentDateTime();
    r->day_start = now.Seconds();
    // Leftovers that the default configuration must clear.
    g_FiscalDataModel.GetCupom()->AbreCupom(CUPOM_FISCAL, 0, 5, 5);
    g_FiscalDataModel.SetFlag(FLAG_RG_ABERTO, 1);
    for (std::atomic<BOOL>* flag : kTestSwitches) flag->store(1);
    FiscalDataController controller;
    // No model is passed, and the results are then read from the process-wide g_FiscalDataModel.
    controller.Init(nullptr);
    r->answer = controller.InitDefaultConfig();
    r->backup_identical = std::memcmp(&g_FiscalDataModel, &g_FiscalDataModelCopy,
                                      sizeof(FiscalDataModel)) == 0;
    r->digest_matches = g_FiscalDataModel.CheckHash() == 1;
    // Starts true and is ANDed with each reading, so one switch that is still set makes it false
    // for good.
    r->test_switches_cleared = true;
    for (std::atomic<BOOL>* flag : kTestSwitches) r->test_switches_cleared &= flag->load() == 0;
    // The casts to void pointers mark the raw byte copy of a class object as deliberate for the
    // compiler.
    std::memcpy(static_cast<void*>(r->result.get()),
                static_cast<const void*>(&g_FiscalDataModel),
                sizeof(FiscalDataModel));
    return r;
  }();
  return *run;
}

// Members are destroyed in reverse order, so reader_ goes before the model_ it was initialised
// with. Keep that order of declaration.
class DefaultConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = &RunDefaultConfigOnce();
    // A controller over a private copy of the result, for reading it.
    model_.reset(new FiscalDataModel);
    std::memcpy(static_cast<void*>(model_.get()),
                static_cast<const void*>(run_->result.get()),
                sizeof(FiscalDataModel));
    // The tests rely on Init leaving the copied contents as they are, because the configured
    // values are read back through this controller.
    reader_.Init(model_.get());
  }

  // The length is bounded by the width of the name field, so a name that fills the field without a
  // terminator is still read correctly. An unnamed entry gives an empty string.
  std::string TotName(int bc, int bi, int index) {
    const Totalizador* tot =
        model_->GetBaseContabil(bc)->GetTotalizador(bi, index);
    return std::string(tot->GetNome(),
                       strnlen(tot->GetNome(), tot->GetTamanhoNome()));
  }

  const DefaultConfigRun* run_ = nullptr;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController reader_;
};

TEST_F(DefaultConfigTest, ClearsTheDataCorruptionTestSwitches) {
  EXPECT_TRUE(run_->test_switches_cleared);
}

TEST_F(DefaultConfigTest, LeavesTheModelInitialisedWithItsBackupAndDigest) {
  EXPECT_EQ(run_->answer, 0);
  EXPECT_TRUE(run_->backup_identical);
  EXPECT_TRUE(run_->digest_matches);
  EXPECT_EQ(model_->Initialized(), 1);
  // Before the run this flag was 1 and a receipt was open, so the zero, the null status and the -1
  // show that the leftovers are gone.
  EXPECT_EQ(model_->GetFlag(FLAG_RG_ABERTO), 0);
  EXPECT_EQ(model_->GetCupom()->GetStatus(), CUPOM_STATUS_NULL);
  EXPECT_EQ(model_->GetCupom()->GetCOOCupom(), -1);
}

TEST_F(DefaultConfigTest, ProgramsTheFixedTaxSituations) {
  const char* icms[] = {"F1", "F2", "F3", "I1", "I2", "I3", "N1", "N2", "N3"};
  const char* issqn[] = {"FS1", "FS2", "FS3", "IS1", "IS2",
                         "IS3", "NS1", "NS2", "NS3"};
  // The fixed situations occupy slots 30 to 38 of both tables in the same order. For i = 4 the
  // slot is 34, which must be named I2 for ICMS and IS2 for ISSQN.
  for (int i = 0; i < 9; ++i) {
    const Totalizador* t = model_->GetBaseContabil(BC_IND_FISCAL)
                               ->GetTotalizador(BC_IND_FISCAL_BI_IND_ICMS, 30 + i);
    EXPECT_EQ(TotName(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 30 + i), icms[i]);
    EXPECT_EQ(TotName(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN, 30 + i),
              issqn[i]);
    EXPECT_EQ(t->GetPercTrib(), 0);
    EXPECT_EQ(t->GetProgramado(), 0);  // named, not enabled
  }
  // The slots below the fixed situations must come out unprogrammed; this loop reads the ICMS
  // table only.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(reader_.Totalizador_GetTotProgramado(BC_IND_FISCAL,
                                                   BC_IND_FISCAL_BI_IND_ICMS, i),
              0);
  }
}

TEST_F(DefaultConfigTest, ProgramsChangeFundWithdrawalCashAndReportType) {
  EXPECT_EQ(TotName(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 0),
            "FUNDO DE TROCO");
  EXPECT_EQ(TotName(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA, 1),
            "SANGRIA");
  EXPECT_EQ(reader_.Totalizador_GetTotProgramado(
                BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 0),
            1);
  EXPECT_EQ(reader_.Totalizador_GetTotProgramado(
                BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA, 1),
            1);
  // The withdrawal sits at index 1 on the saida side, so index 1 on the entrada side must have
  // stayed unnamed.
  EXPECT_EQ(TotName(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 1), "");

  char text[64];
  EXPECT_STREQ(reader_.BaseFormasPagamento_GetMeioPagamento(0, text, 64),
               "Dinheiro");
  EXPECT_EQ(reader_.BaseFormasPagamento_GetMeioPagamentoProgramado(0), 1);
  EXPECT_EQ(reader_.BaseFormasPagamento_GetVinculacaoMeioPagamento(0), 0);
  for (int i = 1; i < 20; ++i) {
    EXPECT_EQ(reader_.BaseFormasPagamento_GetMeioPagamentoProgramado(i), 0);
  }
  // E2 is the single byte for the accented a. The escape ends there because the following m is not
  // a hexadecimal digit.
  EXPECT_STREQ(reader_.BaseRelGerencial_GetTipoRG(0, text, 64),
               "Par\xE2metros Programados");
  EXPECT_EQ(reader_.BaseRelGerencial_GetTipoRGProgramado(0), 1);
  EXPECT_EQ(reader_.BaseRelGerencial_GetTipoRGProgramado(1), 0);
}

TEST_F(DefaultConfigTest, SetsCurrencyVersionCodingWordCountersAndDay) {
  char text[64];
  EXPECT_STREQ(reader_.Conf_GetMoeda(text, 64), "R$");
  EXPECT_STREQ(reader_.DadosECF_GetVersaoSB(text, 64), "01.00.02");
  EXPECT_EQ(reader_.CodificacaoGT_GetProgramado(), 1);
  EXPECT_EQ(reader_.CodificacaoGT_GetDataHoraGravacao().Seconds(),
            run_->day_start);
  reader_.CodificacaoGT_GetCodificacaoGT(text, 64);
  // An ASSERT stops the test on a wrong length, since the loop below reads exactly ten characters.
  ASSERT_EQ(std::strlen(text), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(text[i] >= 'A' && text[i] <= 'Z') << text;
    // Searching from the next position finds a later repeat: the same letter at 2 and 7 would fail
    // at i = 2. At i = 9 only the terminator is left to search.
    EXPECT_EQ(std::strchr(text + i + 1, text[i]), nullptr) << text;
  }
  EXPECT_EQ(reader_.Contador_Get(COUNTER_COO_INSERIDOS), 0);
  EXPECT_EQ(reader_.Contador_Get(COUNTER_COO_RESTANTES_REF), 999999999);
  // One width per counter, in index order. The loop is bounded by COUNTER_MAX_SIZE, so a new
  // counter needs an entry here.
  const int widths[] = {9, 4, 3, 9, 9, 6, 6, 9, 4, 4, 4, 4, 4, 4, 4, 9, 9};
  for (int i = 0; i < COUNTER_MAX_SIZE; ++i) {
    EXPECT_EQ(model_->GetContador(i)->Getm_nSize(), widths[i]) << i;
  }
  EXPECT_EQ(reader_.Totalizador_GetGT(), Financial());
  EXPECT_NE(reader_.Jornada_GetTempoOperacional(Moment(run_->day_start + 60))
                .Seconds(),
            0u);
}

TEST_F(DefaultConfigTest, RunsOncePerProcessWhateverTheModel) {
  OwnModel own;
  // Another controller over another model: nothing happens to it.
  std::unique_ptr<FiscalDataModel> other(new FiscalDataModel);
  std::unique_ptr<FiscalDataModel> before(new FiscalDataModel);
  FiscalDataController controller;
  controller.Init(other.get());
  // Copied after Init, so that whatever Init itself does to the model is not counted as a change.
  std::memcpy(static_cast<void*>(before.get()),
              static_cast<const void*>(other.get()), sizeof(FiscalDataModel));
  EXPECT_EQ(controller.InitDefaultConfig(), 0);
  EXPECT_EQ(std::memcmp(before.get(), other.get(), sizeof(FiscalDataModel)), 0);
  EXPECT_EQ(other->Initialized(), 0);

  // Nor to the model the first run configured.
  reader_.Conf_SetMoeda("US$");
  // The answer is again 0, but a second real run would have put R$ back.
  EXPECT_EQ(reader_.InitDefaultConfig(), 0);
  char text[8];
  EXPECT_STREQ(reader_.Conf_GetMoeda(text, 8), "US$");
}

// Unprogramming of unused entries.
class ZeraConfiguracoesTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    OwnModel own;
    for (int bi = 0; bi < 2; ++bi) {
      Program(BC_IND_FISCAL, bi, 3);
      Program(BC_IND_FISCAL, bi, 4);
      Program(BC_IND_FISCAL, bi, 31);
      Program(BC_IND_NAO_FISCAL, bi, 0);
      Program(BC_IND_NAO_FISCAL, bi, 1);
      Program(BC_IND_NAO_FISCAL, bi, 5);
      Program(BC_IND_NAO_FISCAL, bi, 6);
    }
    // Each value goes to one side only: fiscal 4 under bi 0 and non-fiscal 6 under bi 1. The same
    // index is thus used on one side and unused on the other, which shows that clearing is decided
    // entry by entry.
    model_->GetBaseContabil(BC_IND_FISCAL)->AdicionaValor(0, 4, Money("1,00"));
    model_->GetBaseContabil(BC_IND_NAO_FISCAL)->AdicionaValor(1, 6, Money("1,00"));
    // Means 0 and 1 both hold nothing, yet only 1 is expected to be cleared later: entry 0 is kept
    // even when empty. Means 2 is kept for its 3,00.
    ProgramMeans(0, "Dinheiro", 0);
    ProgramMeans(1, "Cheque", 0);
    ProgramMeans(2, "Cartao", 1);
    model_->GetBaseFormasPagamento()->AdicionaValor(2, Money("3,00"));
    controller_.BaseRelGerencial_SetTipoRG(0, "GERAL", 5);
    controller_.BaseRelGerencial_SetTipoRG(4, "VENDAS", 6);
  }

  // Returns void because ASSERT macros need it; a failure ends this helper but not the SetUp that
  // called it.
  void Program(int bc, int bi, int index) {
    OwnModel own;
    ASSERT_EQ(controller_.Totalizador_ProgramaTotalizador(bc, bi, index, 0, "X",
                                                          1, 0, 1),
              1);
  }

  BOOL Programmed(int bc, int bi, int index) {
    return controller_.Totalizador_GetTotProgramado(bc, bi, index);
  }
};

// Other values are ignored rather than refused: the answer is still 1 and no byte of the model
// changes. Treating any non-zero argument as a yes would fail on the first call.
TEST_F(ZeraConfiguracoesTest, OnlyArgumentsOfExactlyOneAct) {
  OwnModel own;
  std::unique_ptr<FiscalDataModel> before(new FiscalDataModel);
  std::memcpy(static_cast<void*>(before.get()),
              static_cast<const void*>(model_.get()), sizeof(FiscalDataModel));
  EXPECT_EQ(controller_.ZeraConfiguracoes(2, 2, 2, 2), 1);
  EXPECT_EQ(controller_.ZeraConfiguracoes(0, -1, 0, 0), 1);
  EXPECT_EQ(std::memcmp(before.get(), model_.get(), sizeof(FiscalDataModel)), 0);
}

TEST_F(ZeraConfiguracoesTest, RatesWithoutValueAreUnprogrammed) {
  OwnModel own;
  EXPECT_EQ(controller_.ZeraConfiguracoes(1, 0, 0, 0), 1);
  for (int bi = 0; bi < 2; ++bi) {
    EXPECT_EQ(Programmed(BC_IND_FISCAL, bi, 3), 0);
    EXPECT_EQ(Programmed(BC_IND_FISCAL, bi, 31), 1);  // fixed situation
    EXPECT_EQ(Programmed(BC_IND_NAO_FISCAL, bi, 5), 1);
  }
  EXPECT_EQ(Programmed(BC_IND_FISCAL, 0, 4), 1);  // holds a value
  EXPECT_EQ(Programmed(BC_IND_FISCAL, 1, 4), 0);
  // Means 1 is empty too, but its own argument was 0.
  EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(1), 1);
}

TEST_F(ZeraConfiguracoesTest, MeansTotalizersAndReportTypes) {
  OwnModel own;
  EXPECT_EQ(controller_.ZeraConfiguracoes(0, 1, 1, 1), 1);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(0), 1);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(1), 0);
  EXPECT_EQ(controller_.BaseFormasPagamento_GetMeioPagamentoProgramado(2), 1);
  for (int bi = 0; bi < 2; ++bi) {
    // Entries 0 and 1 are kept although they hold nothing, while the equally empty 5 is cleared.
    EXPECT_EQ(Programmed(BC_IND_NAO_FISCAL, bi, 0), 1);
    EXPECT_EQ(Programmed(BC_IND_NAO_FISCAL, bi, 1), 1);
    EXPECT_EQ(Programmed(BC_IND_NAO_FISCAL, bi, 5), 0);
    EXPECT_EQ(Programmed(BC_IND_FISCAL, bi, 3), 1);
  }
  EXPECT_EQ(Programmed(BC_IND_NAO_FISCAL, 0, 6), 0);
  EXPECT_EQ(Programmed(BC_IND_NAO_FISCAL, 1, 6), 1);  // holds a value
  EXPECT_EQ(controller_.BaseRelGerencial_GetTipoRGProgramado(0), 1);
  EXPECT_EQ(controller_.BaseRelGerencial_GetTipoRGProgramado(4), 0);
}

}  // namespace
