// The controller's kept digest proof: once proved sound, the live model is
// hashed again only after something wrote a model (the change mark), or
// after the digest itself changed. Every write path must set the mark; a
// path that did not would let a changed model pass as proved.

#include <cstring>
#include <functional>
#include <memory>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/live_model_guard.h"
#include "gtest/gtest.h"

namespace velqara_test {
namespace {

class DigestProofTest : public ::testing::Test {
 protected:
  DigestProofTest() : copy_(new FiscalDataModel(g_FiscalDataModelCopy)) {
    g_FiscalDataModel.Init(1);
    fdc_.Init(nullptr);
    fdc_.Contador_Set(COUNTER_COO, 10);
    fdc_.UpdateFDModelHash_AndBackupFiscalData();
  }
  ~DigestProofTest() override { g_FiscalDataModelCopy = *copy_; }

  int ProveIfChanged() {
    MainManagerGuard executor;
    return fdc_.CheckFDModelHashIfChanged();
  }

  LiveModelGuard live_;
  std::unique_ptr<FiscalDataModel> copy_;
  FiscalDataController fdc_;
};

// One byte of the live model flipped behind every accessor.
void FlipAByteBehindTheModel() {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&g_FiscalDataModel);
  bytes[sizeof(FiscalDataModel) / 2] ^= 0x5A;
}

TEST_F(DigestProofTest, EveryWritePathMakesTheNextCheckHashAgain) {
  OwnModel own;
  struct Case {
    const char* path;
    std::function<void(FiscalDataController*)> write;
  };
  const Case cases[] = {
      {"a controller setter",
       [](FiscalDataController* c) {
         OwnModel own;
         c->Contador_Incrementa(COUNTER_COO, 1);
       }},
      {"a component handed out by the model",
       [](FiscalDataController* c) {
         c->GetFiscalDataModel()->GetCupom()->AbreCupom(CUPOM_FISCAL, 0, 5, 6);
       }},
      {"a counter slot", [](FiscalDataController* c) { c->GetFiscalDataModel()->SetContador(3, 77); }},
      {"a flag slot", [](FiscalDataController* c) { c->GetFiscalDataModel()->SetFlag(FLAG_RG_ABERTO, 1); }},
      {"the last document's kind",
       [](FiscalDataController* c) { c->GetFiscalDataModel()->SetTipoUltimoDocumento(TD_LEITURA_X); }},
      {"the model's marker", [](FiscalDataController* c) { c->GetFiscalDataModel()->InvalidateFD(); }},
      {"the taxpayer wiped", [](FiscalDataController* c) { c->InvalidateFiscalDataModel(); }},
      {"the copy rolled back over the model",
       [](FiscalDataController* c) {
         g_FiscalDataModelCopy.SetFlag(FLAG_CNF_ABERTO, 1);
         c->RollBackFiscalData();
       }},
      {"every model zeroed", [](FiscalDataController* c) { c->ResetFiscalData(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g_FiscalDataModel.Init(1);
    fdc_.Init(nullptr);
    std::memcpy(g_FiscalDataModel.GetDadosContribuinte()->Getm_CNPJ(), "12345678000199", 14);
    fdc_.UpdateFDModelHash_AndBackupFiscalData();
    ASSERT_EQ(1, ProveIfChanged());
    ASSERT_EQ(1, ProveIfChanged()) << "nothing changed: the proof stands";

    c.write(&fdc_);
    EXPECT_EQ(fdc_.CheckFDModelHash(), ProveIfChanged()) << "the same answer as a full check";
    EXPECT_EQ(0, ProveIfChanged()) << "a changed, unsealed model fails every time";
    fdc_.UpdateFDModelHash();
    EXPECT_EQ(1, ProveIfChanged()) << "sealed again, it is proved again";
  }
}

TEST_F(DigestProofTest, ReadingTheIdleTurnsFieldsKeepsTheProof) {
  OwnModel own;
  ASSERT_EQ(1, ProveIfChanged());
  FlipAByteBehindTheModel();
  // What the idle business-day check and the voucher watch read: none of
  // it counts as a change, so the flipped byte goes unseen here...
  fdc_.Jornada_GetStatus();
  fdc_.Jornada_GetDataMovimento();
  fdc_.Jornada_GetDataInicioJornada();
  fdc_.Jornada_GetDataUltimoComando();
  fdc_.Suporte_ExisteDocumentoAberto(nullptr);
  fdc_.Contador_QtMaximaDocAtingida();
  fdc_.TimeManagerCcdRg_CheckRgCcdAndCloseForced();
  EXPECT_EQ(1, ProveIfChanged());
  // ...while the full check, made before every command, finds it.
  EXPECT_EQ(0, fdc_.CheckFDModelHash());
  // The next write anywhere makes the kept proof look again.
  fdc_.Contador_Set(COUNTER_CRO, 1);
  EXPECT_EQ(0, ProveIfChanged());
}

TEST_F(DigestProofTest, ADigestChangedBehindTheModelIsProvedAgain) {
  ASSERT_EQ(1, ProveIfChanged());
  g_FD_HashDigest[0] ^= 1;
  EXPECT_EQ(0, ProveIfChanged());
  g_FD_HashDigest[0] ^= 1;
  EXPECT_EQ(1, ProveIfChanged());
  g_FDModelCurrentVersion = 10;
  EXPECT_EQ(0, ProveIfChanged());
  g_FDModelCurrentVersion = kFiscalDataModelVersion;
}

TEST_F(DigestProofTest, AProofBelongsToOneControllerAndOneModel) {
  ASSERT_EQ(1, ProveIfChanged());
  FlipAByteBehindTheModel();
  FiscalDataController other;
  other.Init(&g_FiscalDataModel);
  {
    MainManagerGuard executor;
    EXPECT_EQ(0, other.CheckFDModelHashIfChanged()) << "never proved by this controller";
  }
  FlipAByteBehindTheModel();  // back as it was
  ASSERT_EQ(1, ProveIfChanged());
  reinterpret_cast<unsigned char*>(&g_FiscalDataModelCopy)[8] ^= 0x5A;
  fdc_.InitCopy();  // binds the copy, writing nothing
  EXPECT_EQ(0, ProveIfChanged()) << "another model is proved anew";
}

}  // namespace
}  // namespace velqara_test
