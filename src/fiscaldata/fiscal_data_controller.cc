// The controller's binding, digest and backup operations, snapshot and small
// services, and the unit's process-wide state.

#include "fiscaldata/fiscal_data_controller.h"

#include <algorithm>
#include <cstring>

#include "modes/mode_requests.h"
#include "platform/os/kernel.h"
#include "platform/os/nonvolatile_section.h"
#include "platform/services/firmware_services.h"
#include "storage/component_logger.h"
#include "storage/logger_service.h"
#include "storage/mf_manager.h"

VELQARA_NONVOLATILE FiscalDataModel g_FiscalDataModel;
VELQARA_NONVOLATILE FiscalDataModel g_FiscalDataModelCopy;
MFManager m_MFManager;

namespace {

// The owner of the last named seal and the digest it sealed; `check` sums
// the rest, so that a half-written owner names nothing.
struct SealOwner {
  uint32_t owner[kSealOwnerWords];
  unsigned char digest[kFiscalDataHashSize];
  uint32_t check;
};

}  // namespace

VELQARA_NONVOLATILE SealOwner g_FDSealOwner;
CMutex mutexFD;

FiscalDataModel g_FDModelDLLCopy;
FiscalDataController g_FDControllerDLLCopy;

namespace {

const char kSanityError[] = "Erro de sanidade do Fiscal Data Model!!";

// Widths (digits) that the counters 0 to 16 always have.
constexpr int kCounterWidths[COUNTER_MAX_SIZE] = {
    9,  // COO
    4,  // CRZ
    3,  // CRO
    9,  // CCF
    9,  // GNF
    6,  // CFD
    6,  // CDC
    9,  // GRG
    4,  // NFC
    4,  // GFC
    4,  // CFC
    4,  // CTM
    4,  // CON
    4,  // CER
    4,  // NCN
    9,  // COO_INSERIDOS
    9,  // COO_RESTANTES_REF
};

// A model is copied a page at a time, and only the pages that differ are
// written: a command changes a few pages of the megabyte, and a page left
// as it was is not made dirty in the non-volatile file (the first write to
// a clean page costs the host a fault). Equal pages written or not, the
// bytes are the same, at every moment of the copy.
constexpr size_t kCopyPage = 4096;

//
// The recovery takes whichever of model and copy matches the digest: so
// what came before a copy (the model's writes, its digest) is in memory
// before the copy's first byte, and the copy whole before what follows;
// the barriers keep the compiler from moving writes across it.
void CopyModel(FiscalDataModel* a_pTo, const FiscalDataModel* a_pFrom) {
  if (a_pTo == a_pFrom) return;
  velqara::NonVolatileWriteBarrier();
  MarkFiscalDataModelChanged();
  unsigned char* to = reinterpret_cast<unsigned char*>(a_pTo);
  const unsigned char* from = reinterpret_cast<const unsigned char*>(a_pFrom);
  for (size_t at = 0; at < sizeof(FiscalDataModel); at += kCopyPage) {
    const size_t size = std::min(kCopyPage, sizeof(FiscalDataModel) - at);
    if (std::memcmp(to + at, from + at, size) != 0) std::memcpy(to + at, from + at, size);
  }
  velqara::NonVolatileWriteBarrier();
}

void ZeroModel(FiscalDataModel* a_pModel) {
  MarkFiscalDataModelChanged();
  std::memset(static_cast<void*>(a_pModel), 0, sizeof(FiscalDataModel));
}

// The generation of the models' contents: moves on when a check finds the
// change mark set, which it clears. Kept under the executor's lock, which
// every writer of the live model holds.
uint32_t model_generation GUARDED_BY(main_manager_lock) = 0;

uint32_t CurrentGeneration() REQUIRES(main_manager_lock) {
  if (g_FDModelChanged.exchange(false, std::memory_order_acq_rel)) {
    ++model_generation;
  }
  return model_generation;
}

}  // namespace

// ---- Binding and set-up ----

int FiscalDataController::Init(FiscalDataModel* a_pFiscalDataModel) {
  ControllerLock lock;
  if (a_pFiscalDataModel == nullptr) {
    // The digest is left to those who act on it (CheckFDModelHash): the
    // logical-error hook a mismatch went to does nothing, and a megabyte
    // hashed for it at every binding (each download's signed footer, the
    // start) was work for no answer.
    m_FiscalDataModel = &g_FiscalDataModel;
    InitMandatoryConfig();
  } else {
    m_FiscalDataModel = a_pFiscalDataModel;
    InitMandatoryConfig();
  }
  return 0;
}

int FiscalDataController::InitBackup() {
  ControllerLock lock;
  m_FiscalDataModel = &g_FiscalDataModelCopy;
  InitMandatoryConfig();
  return 0;
}

int FiscalDataController::InitCopy() {
  m_FiscalDataModel = &g_FiscalDataModelCopy;
  return 0;
}

void FiscalDataController::InitMandatoryConfig() {
  // Only a differing width is written: binding a model that has them (as
  // the mode manager does at its checks) writes nothing.
  for (int i = 0; i < COUNTER_MAX_SIZE; ++i) {
    if (View()->GetContador(i)->Getm_nSize() != kCounterWidths[i]) {
      m_FiscalDataModel->GetContador(i)->Setm_nSize(kCounterWidths[i]);
    }
  }
}

void FiscalDataController::ResetFiscalData() {
  ZeroModel(&g_FiscalDataModel);
  ZeroModel(&g_FiscalDataModelCopy);
  if (m_FiscalDataModel != nullptr) ZeroModel(m_FiscalDataModel);
}

// ---- Digest and backup ----

int FiscalDataController::CheckFDModelHash() {
  return m_FiscalDataModel->CheckHash();
}

int FiscalDataController::CheckFDModelHashIfChanged() {
  // The mark is taken before hashing: a write during the hash sets it
  // again, and the next check hashes again.
  const uint32_t generation = CurrentGeneration();
  const DigestProof& last = m_Proof;
  if (last.model == m_FiscalDataModel && last.generation == generation &&
      last.version == g_FDModelCurrentVersion &&
      std::memcmp(last.digest, g_FD_HashDigest, kFiscalDataHashSize) == 0) {
    return 1;
  }
  if (m_FiscalDataModel->CheckHash() != 1) {
    m_Proof = DigestProof();
    return 0;
  }
  m_Proof.model = m_FiscalDataModel;
  m_Proof.generation = generation;
  m_Proof.version = g_FDModelCurrentVersion;
  std::memcpy(m_Proof.digest, g_FD_HashDigest, kFiscalDataHashSize);
  return 1;
}

int FiscalDataController::CheckFDCopyHash() {
  return g_FiscalDataModelCopy.CheckHash();
}

int FiscalDataController::UpdateFDModelHash() {
  return m_FiscalDataModel->UpdateHash();
}

int FiscalDataController::GetFDModelHash(char* a_Digest) {
  return m_FiscalDataModel->GetHash(a_Digest);
}

void FiscalDataController::InvalidateFiscalData() {
  m_FiscalDataModel->InvalidateFD();
  m_FiscalDataModel->InvalidateHash();
}

void FiscalDataController::InvalidateFiscalDataModel() {
  std::memset(m_FiscalDataModel->GetDadosContribuinte()->Getm_CNPJ(), 0, 4);
}

int FiscalDataController::CompareFiscalDataWithCopy() {
  const bool same =
      std::memcmp(static_cast<const void*>(&g_FiscalDataModel),
                  static_cast<const void*>(&g_FiscalDataModelCopy),
                  sizeof(FiscalDataModel)) == 0;
  return same && g_FiscalDataModel.Initialized() ? 1 : 0;
}

int FiscalDataController::UpdateFDModelHash_AndBackupFiscalData() {
  if (GetFlagFiscalMode() == kCauseOnlyNvramError) return 0;
  m_FiscalDataModel->UpdateHash();
  CopyModel(&g_FiscalDataModelCopy, &g_FiscalDataModel);
  return 1;
}

namespace {

uint32_t SealOwnerCheck(const SealOwner& tag) {
  uint32_t sum = 0x5EA1u;
  for (uint32_t word : tag.owner) sum = sum * 31u + word;
  for (unsigned char byte : tag.digest) sum = sum * 31u + byte;
  return sum;
}

}  // namespace

int FiscalDataController::SealFDModelFor(const uint32_t* owner) {
  if (GetFlagFiscalMode() == kCauseOnlyNvramError) return 0;
  unsigned char digest[kFiscalDataHashSize];
  m_FiscalDataModel->ComputeHash(digest);
  return SealWithDigest(owner, digest);
}

int FiscalDataController::SealSoundFDModelFor(const uint32_t* owner) {
  unsigned char digest[kFiscalDataHashSize];
  m_FiscalDataModel->ComputeHash(digest);
  if (std::memcmp(digest, g_FD_HashDigest, kFiscalDataHashSize) != 0 ||
      g_FDModelCurrentVersion != static_cast<unsigned>(kFiscalDataModelVersion)) {
    return -1;
  }
  if (GetFlagFiscalMode() == kCauseOnlyNvramError) return 0;
  return SealWithDigest(owner, digest);
}

int FiscalDataController::SealWithDigest(const uint32_t* owner, const unsigned char* digest) {
  // The model is hashed once: the owner's digest is the one the seal
  // stores, and nothing writes the model in between (the writers' lock).
  // The old check broken, the owner and digest, the new check, then the
  // model's digest: each step in kept memory before the next (a cut between
  // two leaves a tag that does not hold, or one whose digest is not the
  // model's yet; never a check over half-written fields).
  g_FDSealOwner.check = 0;
  velqara::NonVolatileWriteBarrier();
  std::memcpy(g_FDSealOwner.owner, owner, sizeof(g_FDSealOwner.owner));
  std::memcpy(g_FDSealOwner.digest, digest, kFiscalDataHashSize);
  velqara::NonVolatileWriteBarrier();
  g_FDSealOwner.check = SealOwnerCheck(g_FDSealOwner);
  velqara::NonVolatileWriteBarrier();
  if (GetFlagFiscalMode() == kCauseOnlyNvramError) return 0;
  m_FiscalDataModel->UpdateHashTo(digest);
  CopyModel(&g_FiscalDataModelCopy, &g_FiscalDataModel);
  return 1;
}

int FiscalDataController::FDModelSealedFor(const uint32_t* owner) const {
  const SealOwner& tag = g_FDSealOwner;
  if (tag.check != SealOwnerCheck(tag) ||
      std::memcmp(tag.owner, owner, sizeof(tag.owner)) != 0 ||
      std::memcmp(tag.digest, g_FD_HashDigest, kFiscalDataHashSize) != 0) {
    return 0;
  }
  return g_FiscalDataModel.CheckHash() == 1 || g_FiscalDataModelCopy.CheckHash() == 1 ? 1 : 0;
}

void FiscalDataController::ForgetFDModelSealOwner() {
  g_FDSealOwner.check = 0;
  std::memset(&g_FDSealOwner, 0, sizeof(g_FDSealOwner));
}

int FiscalDataController::BackupFiscalData() {
  if (g_FiscalDataModel.CheckHash()) {
    CopyModel(&g_FiscalDataModelCopy, &g_FiscalDataModel);
  } else {
    FiscalDataControlerLogicalError(kSanityError);
  }
  return 1;
}

int FiscalDataController::RollBackFiscalData() {
  CopyModel(&g_FiscalDataModel, &g_FiscalDataModelCopy);
  return 1;
}

int FiscalDataController::GetCopyOfCurrentFDModel(
    FiscalDataModel* a_FdModelReturn) {
  if (a_FdModelReturn == nullptr) return 0;
  CopyModel(a_FdModelReturn, m_FiscalDataModel);
  return 1;
}

// ---- Snapshot ----

int FiscalDataController::Save(ComponentLogger* pComponent) {
  return m_FiscalDataModel->Save(pComponent);
}

int FiscalDataController::Load(ComponentLogger* pComponent) {
  if (!m_FiscalDataModel->Load(pComponent)) return 0;
  InitMandatoryConfig();
  return 1;
}

int FiscalDataController::Log(ComponentLogger* pComponent) {
  CheckPowerFail("Log");
  const PRN_BUFFER* buffer = pComponent->GetComponentBuffer();
  int result = -19;
  if (buffer != nullptr) {
    result = LogFiscalData(static_cast<int>(buffer->m_Length),
                           reinterpret_cast<const char*>(buffer->m_Data));
  }
  pComponent->Free();
  return result > 0 ? 0 : -1;
}

int FiscalDataController::SaveAndLog() {
  ComponentLogger record;
  if (Save(&record) != 1) return -1;
  return Log(&record);
}

// ---- Small services ----

int FiscalDataController::LoadMF() {
  if (m_MFManager.GetInit()) return 1;
  return m_MFManager.LoadFolders();
}

char* FiscalDataController::Suporte_GetInfo(char* dst, int maxsize,
                                            const char* src, int srcsize) {
  if (dst == nullptr || maxsize < 1) return dst;
  int count = srcsize < maxsize - 1 ? srcsize : maxsize - 1;
  if (count < 0 || src == nullptr) count = 0;
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
  dst[count] = '\0';
  return dst;
}

void FiscalDataController::FiscalDataControlerLogicalError(const char*) {}

char* FiscalDataController::GetVersaoESC_ECF(char* aux, int maxsize) {
  if (maxsize > 5) std::memcpy(aux, "02.00", 6);
  return aux;
}

int FiscalDataController::GetHorarioVeraoFromRtc() {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  return now.GetHorarioVerao() ? 1 : 0;
}

unsigned char* FiscalDataController::GetSimboloGT(unsigned char* aux,
                                                  int /*maxsize*/) {
  static const unsigned char kSimboloGT[9] = {0x3C, 0x42, 0x00, 0x4A, 0x00,
                                              0x6F, 0x20, 0x08, 0x00};
  std::memcpy(aux, kSimboloGT, sizeof(kSimboloGT));
  return aux;
}
