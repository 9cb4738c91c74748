// The fiscal data model's life cycle, slots and digest, and the controller's
// binding, digest and backup operations on the process-wide models.

#include <cstring>
#include <memory>

#include "fiscaldata/fiscal_data_controller.h"
#include "gtest/gtest.h"
#include "modes/mode_requests.h"

namespace {

bool DigestIs(const unsigned char (&expected)[16]) {
  return std::memcmp(g_FD_HashDigest, expected, 16) == 0;
}

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() : model_(new FiscalDataModel), other_(new FiscalDataModel) {}
  std::unique_ptr<FiscalDataModel> model_;
  std::unique_ptr<FiscalDataModel> other_;
};

TEST_F(ModelTest, InitRefusesAnInitialisedModelUnlessForced) {
  ASSERT_EQ(0, model_->Init(0));
  EXPECT_EQ(1, model_->Initialized());
  model_->UpdateHash();
  unsigned char digest[16];
  std::memcpy(digest, g_FD_HashDigest, 16);
  model_->SetFlag(FLAG_CF_ABERTO, 1);
  EXPECT_EQ(-1, model_->Init(0));
  EXPECT_EQ(1, model_->GetFlag(FLAG_CF_ABERTO));
  EXPECT_TRUE(DigestIs(digest));

  EXPECT_EQ(0, model_->Init(1));
  EXPECT_EQ(0, model_->GetFlag(FLAG_CF_ABERTO));
  const unsigned char pattern[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                     8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_TRUE(DigestIs(pattern));
  EXPECT_EQ(11u, g_FDModelCurrentVersion);

  model_->InvalidateFD();
  EXPECT_EQ(0, model_->Initialized());
  EXPECT_EQ(0, model_->Init(0));
}

TEST_F(ModelTest, InitKeepsReceiptReprintRangeTimingAndLastDocument) {
  model_->GetDadosReimpressao()->SetCOOInicial(77);
  model_->SetTipoUltimoDocumento(TD_LEITURA_X);
  model_->GetTimeManagerCcdRg()->markTimeStamp(1234);
  model_->GetCupom()->AbreCupom(CUPOM_FISCAL, 0, 5, 6);
  model_->Init(1);
  EXPECT_EQ(77, model_->GetDadosReimpressao()->GetCOOInicial());
  EXPECT_EQ(TD_LEITURA_X, model_->GetTipoUltimoDocumento());
  EXPECT_EQ(1234, model_->GetTimeManagerCcdRg()->getStartTime());
  EXPECT_NE(CUPOM_STATUS_NULL, model_->GetCupom()->GetStatus());
}

TEST_F(ModelTest, DigestIsComputedAndSharedByEveryInstance) {
  model_->Init(1);
  other_->Init(1);
  model_->UpdateHash();
  EXPECT_EQ(1, model_->CheckHash());
  EXPECT_EQ(1, other_->CheckHash());  // byte-identical
  other_->SetFlag(9, 1);
  EXPECT_EQ(0, other_->CheckHash());
  other_->UpdateHash();
  EXPECT_EQ(0, model_->CheckHash());
  model_->IncrementaContador(COUNTER_COO, 1);
  model_->UpdateHash();
  EXPECT_EQ(1, model_->CheckHash());
  model_->IncrementaContador(COUNTER_COO, 1);
  EXPECT_EQ(0, model_->CheckHash());

  model_->InvalidateHash();
  char digest[16];
  std::memset(digest, 0x55, sizeof(digest));
  EXPECT_EQ(1, model_->GetHash(digest));
  const char zeros[16] = {};
  EXPECT_EQ(0, std::memcmp(zeros, digest, 16));
}

TEST_F(ModelTest, SlotIndexesOutsideTheirArraysAreRefused) {
  EXPECT_NE(nullptr, model_->GetContador(19));
  EXPECT_EQ(nullptr, model_->GetContador(20));
  EXPECT_EQ(nullptr, model_->GetContador(-1));
  EXPECT_EQ(-1, model_->IncrementaContador(20, 1));
  EXPECT_EQ(-1, model_->SetContador(-1, 1));
  EXPECT_EQ(0, model_->IncrementaContador(19, 1));
  EXPECT_EQ(1, model_->GetContador(19)->Getm_nValue());
  EXPECT_EQ(0, model_->GetFlag(20));
  EXPECT_EQ(-1, model_->SetFlag(20, 1));
  EXPECT_EQ(-1, model_->SetFlag(-1, 1));
  EXPECT_EQ(nullptr, model_->GetBaseContabil(4));
  EXPECT_EQ(nullptr, model_->GetBaseContabil(-1));
  EXPECT_NE(nullptr, model_->GetBaseContabil(3));
}

// The controller on the process-wide live model and its backup copy.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fdc_.ResetFiscalData();
    fdc_.Init(nullptr);
  }
  void TearDown() override { fdc_.ResetFiscalData(); }
  // A new model with COO 10, sealed and copied.
  void SealModelWithCoo10() {
    OwnModel own;
    g_FiscalDataModel.Init(1);
    fdc_.Contador_Set(COUNTER_COO, 10);
    ASSERT_EQ(1, fdc_.UpdateFDModelHash_AndBackupFiscalData());
  }
  FiscalDataController fdc_;
};

TEST_F(BackupTest, InitBindsTheLiveModelEvenWhenItsDigestFails) {
  g_FiscalDataModel.Init(1);  // digest left "not computed"
  FiscalDataController fdc;
  EXPECT_EQ(0, fdc.Init(nullptr));
  EXPECT_EQ(&g_FiscalDataModel, fdc.GetFiscalDataModel());
  EXPECT_EQ(0, fdc.CheckFDModelHash());
  EXPECT_EQ(9, g_FiscalDataModel.GetContador(COUNTER_COO)->Getm_nSize());
  EXPECT_EQ(0, fdc.InitBackup());
  EXPECT_EQ(&g_FiscalDataModelCopy, fdc.GetFiscalDataModel());
  EXPECT_EQ(4, g_FiscalDataModelCopy.GetContador(COUNTER_CRZ)->Getm_nSize());
  EXPECT_EQ(0, fdc.InitCopy());
  EXPECT_EQ(&g_FiscalDataModelCopy, fdc.GetFiscalDataModel());
}

TEST_F(BackupTest, ResetLeavesTheMarkerAtZeroSoInitRunsAgain) {
  g_FiscalDataModel.Init(1);
  fdc_.ResetFiscalData();
  EXPECT_EQ(0u, g_FiscalDataModel.GetInitMarker());
  EXPECT_EQ(0, g_FiscalDataModel.Init(0));
}

TEST_F(BackupTest, BackupCopiesOnlyAModelWhoseDigestMatches) {
  OwnModel own;
  g_FiscalDataModel.Init(1);
  fdc_.Contador_Set(COUNTER_COO, 10);
  EXPECT_EQ(1, fdc_.BackupFiscalData());  // digest not computed: no copy
  EXPECT_EQ(0, fdc_.CompareFiscalDataWithCopy());

  EXPECT_EQ(1, fdc_.UpdateFDModelHash_AndBackupFiscalData());
  EXPECT_EQ(1, fdc_.CompareFiscalDataWithCopy());
  EXPECT_EQ(1, fdc_.CheckFDCopyHash());

  fdc_.Contador_Set(COUNTER_COO, 11);
  EXPECT_EQ(0, fdc_.CompareFiscalDataWithCopy());
  EXPECT_EQ(0, fdc_.CheckFDModelHash());
  EXPECT_EQ(1, fdc_.BackupFiscalData());
  EXPECT_EQ(10, g_FiscalDataModelCopy.GetContador(COUNTER_COO)->Getm_nValue());

  EXPECT_EQ(1, fdc_.RollBackFiscalData());
  EXPECT_EQ(10, fdc_.Contador_Get(COUNTER_COO));
  EXPECT_EQ(1, fdc_.CompareFiscalDataWithCopy());
  EXPECT_EQ(1, fdc_.CheckFDModelHash());

  fdc_.ProgramaCnpjIeIm("12345678000195", nullptr, nullptr, "SP", nullptr);
  fdc_.UpdateFDModelHash();
  fdc_.InvalidateFiscalDataModel();
  EXPECT_EQ(0, fdc_.CheckFDModelHash());
}

TEST_F(BackupTest, NoBackupWhileTheOnlyCauseIsTheNvramError) {
  OwnModel own;
  g_FiscalDataModel.Init(1);
  ASSERT_EQ(1, fdc_.UpdateFDModelHash_AndBackupFiscalData());
  fdc_.Contador_Set(COUNTER_COO, 10);

  ModeManagerRecord().m_Causes = kCauseOnlyNvramError;
  EXPECT_EQ(0, fdc_.UpdateFDModelHash_AndBackupFiscalData());
  EXPECT_EQ(0, fdc_.CompareFiscalDataWithCopy());
  EXPECT_EQ(0, fdc_.CheckFDModelHash());  // the digest was not updated either

  // Any other cause word, with or without that bit, backs up as usual.
  ModeManagerRecord().m_Causes = kCauseOnlyNvramError | 0x80000u;
  EXPECT_EQ(1, fdc_.UpdateFDModelHash_AndBackupFiscalData());
  EXPECT_EQ(1, fdc_.CompareFiscalDataWithCopy());
  ModeManagerRecord().m_Causes = 0;
}

// A seal that names its owner, and the states a cut leaves around it: the
// model a start keeps is the one sealed for the owner only once the digest
// that seal computed is the stored one.
TEST_F(BackupTest, ANamedSealIsKnownOnlyWithTheModelItSealed) {
  OwnModel own;
  const uint32_t owner[kSealOwnerWords] = {1, 2, 3, 4};
  const uint32_t other[kSealOwnerWords] = {1, 2, 3, 5};
  SealModelWithCoo10();
  std::unique_ptr<FiscalDataModel> before(new FiscalDataModel);
  std::memcpy(static_cast<void*>(before.get()), &g_FiscalDataModelCopy, sizeof(FiscalDataModel));
  unsigned char digest_before[16];
  std::memcpy(digest_before, g_FD_HashDigest, 16);
  EXPECT_EQ(0, fdc_.FDModelSealedFor(owner)) << "never sealed for it";

  fdc_.Contador_Set(COUNTER_COO, 11);
  ASSERT_EQ(1, fdc_.SealFDModelFor(owner));
  EXPECT_EQ(1, fdc_.FDModelSealedFor(owner));
  EXPECT_EQ(0, fdc_.FDModelSealedFor(other));
  std::unique_ptr<FiscalDataModel> sealed(new FiscalDataModel);
  std::memcpy(static_cast<void*>(sealed.get()), &g_FiscalDataModelCopy, sizeof(FiscalDataModel));
  unsigned char digest_sealed[16];
  std::memcpy(digest_sealed, g_FD_HashDigest, 16);

  // Cut after the owner was kept, before the digest: the start takes the
  // copy back, which lacks the change.
  std::memcpy(static_cast<void*>(&g_FiscalDataModelCopy), before.get(), sizeof(FiscalDataModel));
  std::memcpy(g_FD_HashDigest, digest_before, 16);
  EXPECT_EQ(0, fdc_.FDModelSealedFor(owner));
  // Cut after the digest, before the copy: the live model is kept.
  std::memcpy(g_FD_HashDigest, digest_sealed, 16);
  EXPECT_EQ(1, fdc_.FDModelSealedFor(owner));
  // Sealed whole, then a later change left unsealed: the copy is kept.
  std::memcpy(static_cast<void*>(&g_FiscalDataModelCopy), sealed.get(), sizeof(FiscalDataModel));
  fdc_.Contador_Set(COUNTER_COO, 12);
  EXPECT_EQ(1, fdc_.FDModelSealedFor(owner));
  // A plain seal of another model, or the owner forgotten: no more.
  ASSERT_EQ(1, fdc_.UpdateFDModelHash_AndBackupFiscalData());
  EXPECT_EQ(0, fdc_.FDModelSealedFor(owner));
  ASSERT_EQ(1, fdc_.SealFDModelFor(owner));
  fdc_.ForgetFDModelSealOwner();
  EXPECT_EQ(0, fdc_.FDModelSealedFor(owner));
  // Both models failing their digest: nothing a start keeps was sealed.
  ASSERT_EQ(1, fdc_.SealFDModelFor(owner));
  fdc_.Contador_Set(COUNTER_COO, 13);
  std::memcpy(static_cast<void*>(&g_FiscalDataModelCopy), before.get(), sizeof(FiscalDataModel));
  EXPECT_EQ(0, fdc_.FDModelSealedFor(owner));
}

// The seal of a command that runs without the integrity check: a sound
// model is sealed for its owner as by SealFDModelFor; a model that fails
// its digest is left as it is, and so are the owner, the digest and the copy.
TEST_F(BackupTest, ASealOfASoundModelOnlyLeavesADamagedOneAlone) {
  OwnModel own;
  const uint32_t owner[kSealOwnerWords] = {1, 2, 3, 4};
  const uint32_t later[kSealOwnerWords] = {1, 2, 3, 9};
  SealModelWithCoo10();
  ASSERT_EQ(1, fdc_.SealSoundFDModelFor(owner));
  EXPECT_EQ(1, fdc_.FDModelSealedFor(owner));
  EXPECT_EQ(1, fdc_.CompareFiscalDataWithCopy());
  EXPECT_EQ(1, fdc_.CheckFDModelHash());

  unsigned char digest[16];
  std::memcpy(digest, g_FD_HashDigest, 16);
  fdc_.Contador_Set(COUNTER_COO, 11);  // a change nobody sealed
  EXPECT_EQ(-1, fdc_.SealSoundFDModelFor(later));
  EXPECT_EQ(0, fdc_.CheckFDModelHash()) << "still damaged";
  EXPECT_EQ(0, std::memcmp(digest, g_FD_HashDigest, 16));
  EXPECT_EQ(0, fdc_.CompareFiscalDataWithCopy()) << "the copy keeps the sealed model";
  EXPECT_EQ(0, fdc_.FDModelSealedFor(later));
  EXPECT_EQ(1, fdc_.FDModelSealedFor(owner)) << "the copy a start keeps is the owner's";
}

TEST_F(BackupTest, IdenticalModelsWithoutMarkerDoNotCompareEqual) {
  OwnModel own;
  EXPECT_EQ(0, fdc_.CompareFiscalDataWithCopy());
  g_FiscalDataModel.Init(1);
  fdc_.UpdateFDModelHash_AndBackupFiscalData();
  fdc_.InvalidateFiscalData();
  EXPECT_EQ(0, g_FiscalDataModel.Initialized());
  char digest[16];
  fdc_.GetFDModelHash(digest);
  const char zeros[16] = {};
  EXPECT_EQ(0, std::memcmp(zeros, digest, 16));
}

TEST_F(BackupTest, CopyOfTheBoundModelIsIndependent) {
  g_FiscalDataModel.Init(1);
  Cupom* cupom = g_FiscalDataModel.GetCupom();
  cupom->AbreCupom(CUPOM_FISCAL, 0, 1, 1);
  std::unique_ptr<FiscalDataModel> copy(new FiscalDataModel);
  EXPECT_EQ(0, fdc_.GetCopyOfCurrentFDModel(nullptr));
  ASSERT_EQ(1, fdc_.GetCopyOfCurrentFDModel(copy.get()));
  EXPECT_EQ(0, std::memcmp(static_cast<const void*>(copy.get()),
                           static_cast<const void*>(&g_FiscalDataModel),
                           sizeof(FiscalDataModel)));
  ItemComplementoCfe* mine =
      copy->GetCupom()->GetItemCupom(0)->Getm_ComplementoCfe();
  mine->SetParItemCFe(NCM, "12345678");
  EXPECT_NE(0, std::memcmp(static_cast<const void*>(copy.get()),
                           static_cast<const void*>(&g_FiscalDataModel),
                           sizeof(FiscalDataModel)));
}

TEST(ControllerServicesTest, SmallServices) {
  FiscalDataController fdc;
  char text[8] = "xxxxxxx";
  fdc.GetVersaoESC_ECF(text, 5);
  EXPECT_STREQ("xxxxxxx", text);
  EXPECT_STREQ("02.00", fdc.GetVersaoESC_ECF(text, 6));
  unsigned char logo[9];
  const unsigned char expected[9] = {0x3C, 0x42, 0x00, 0x4A, 0x00,
                                     0x6F, 0x20, 0x08, 0x00};
  fdc.GetSimboloGT(logo, 0);
  EXPECT_EQ(0, std::memcmp(expected, logo, 9));
  char dst[4] = "abc";
  EXPECT_STREQ("12", FiscalDataController::Suporte_GetInfo(dst, 3, "12345", 5));
  EXPECT_STREQ("1", FiscalDataController::Suporte_GetInfo(dst, 4, "1", 1));
  FiscalDataController::Suporte_GetInfo(dst, 0, "zz", 2);
  EXPECT_STREQ("1", dst);
  EXPECT_EQ(0, fdc.GetHorarioVeraoFromRtc());
}

}  // namespace
