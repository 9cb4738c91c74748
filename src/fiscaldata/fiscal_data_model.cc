/*
 * Holds the fiscal data in one object whose raw bytes are hashed, so that a later check can tell
 * whether they still match a stored digest. The digest and the model version live in non-volatile
 * globals beside the object. After writing to the model, a caller must run UpdateHash or
 * UpdateHashTo before CheckHash can succeed again. Save and LoadSnapshotParts move most components
 * to and from a versioned sequence of fields and depend on using the same order. Operations that
 * may alter the model or its digest also signal the change, so that an earlier proof is not relied
 * on.
 */
#include "fiscaldata/fiscal_data_model.h"

#include <cstring>
#include <new>

#include "fiscaldata/fiscal_data_components.h"
#include "foundation/murmur_hash3.h"
#include "platform/os/nonvolatile_section.h"
#include "storage/component_logger.h"

// Kept outside the model because the digest covers all of the object's bytes and could not include
// itself.
VELQARA_NONVOLATILE unsigned char g_FD_HashDigest[kFiscalDataHashSize];
VELQARA_NONVOLATILE unsigned g_FDModelCurrentVersion;
// Set at start: nothing has been proved yet.
std::atomic<bool> g_FDModelChanged{true};

namespace {

// First capacity of a snapshot record; the record grows past it when a
// model's text is longer.
constexpr int kSnapshotBufferSize = 65000;

// Snapshot versions from which the later fields exist.
constexpr int kFirstVersionWithTipoUltimoDoc = 9;
constexpr int kFirstVersionWithExtension = 10;
// Version 1 stored the marker as a boolean.
constexpr int kVersionWithBooleanMarker = 1;

// Runs the default constructor on storage that already exists, without allocating.
template <class T>
void ConstructInPlace(T* a_pComponent) {
  new (a_pComponent) T();
}

template <class T, int N>
void ConstructEachInPlace(T (&a_Components)[N]) {
  for (T& component : a_Components) ConstructInPlace(&component);
}

// The "not computed" digest pattern that Init leaves.
void SetDigestPattern() {
  for (int i = 0; i < kFiscalDataHashSize; ++i) {
    g_FD_HashDigest[i] = static_cast<unsigned char>(i);
  }
}

// Hashes raw memory, so padding counts as well as fields. The output needs room for 128 bits, that
// is 16 bytes.
void ComputeDigest(const FiscalDataModel* a_pModel, unsigned char* a_Out) {
  MurmurHash3_128_bits(a_Out, reinterpret_cast<const unsigned char*>(a_pModel),
                       static_cast<unsigned>(sizeof(FiscalDataModel)));
}

}  // namespace

FiscalDataModel::FiscalDataModel() {
  // Every byte, padding included, starts at 0 so that the digest depends
  // only on what is written into the object.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  // The memset also wiped what the member constructors had set up, so each component is
  // constructed again. A new component that needs its constructor must be added to this list;
  // plain members such as m_iInit and m_Booleans simply stay 0.
  ConstructInPlace(&m_timeManagerCcdRg);
  ConstructInPlace(&m_DadosECF);
  ConstructInPlace(&m_DadosContribuinte);
  ConstructInPlace(&m_DadosReimpressao);
  ConstructEachInPlace(m_BaseContabil);
  ConstructInPlace(&m_BaseFormasPagamento);
  ConstructInPlace(&m_BaseRelatorioGerencial);
  ConstructInPlace(&m_Cupom);
  ConstructInPlace(&m_Indicadores);
  ConstructEachInPlace(m_Contadores);
  ConstructInPlace(&m_Config);
  ConstructInPlace(&m_Jornada);
  ConstructInPlace(&m_JornadaUltimaRZ);
  ConstructInPlace(&m_InfoUsuario);
  ConstructInPlace(&m_CodificacaoGT);
  ConstructInPlace(&m_DadosPDV);
  ConstructInPlace(&m_InfoMFD);
  ConstructInPlace(&m_CFeData);
  ConstructInPlace(&m_Extension);
}

int FiscalDataModel::Init(int a_bForceInit) {
  // A result of -1 means that the model was already initialised and nothing was touched; a nonzero
  // a_bForceInit skips this test.
  if (m_iInit == kFiscalDataModelInitMarker && a_bForceInit == 0) return -1;
  MarkFiscalDataModelChanged();
  SetDigestPattern();
  g_FDModelCurrentVersion = kFiscalDataModelVersion;
  m_DadosECF.Init();
  m_DadosContribuinte.Init();
  const Financial zero;
  for (BaseContabil& base : m_BaseContabil) base.Init(zero);
  m_BaseFormasPagamento.Init();
  m_BaseRelatorioGerencial.Init();
  m_Indicadores.Init();
  for (Contador& counter : m_Contadores) counter.Init();
  for (int& flag : m_Booleans) flag = 0;
  m_Config.Init();
  m_Jornada.Init();
  m_JornadaUltimaRZ.Init();
  m_InfoUsuario.Init();
  m_CodificacaoGT.Init();
  m_DadosPDV.Init();
  m_InfoMFD.Init();
  m_CFeData.Init();
  m_Extension.Init();
  // Set last, so a first initialisation that is interrupted leaves no marker and the next Init
  // runs in full.
  m_iInit = kFiscalDataModelInitMarker;
  return 0;
}

int FiscalDataModel::UpdateHash() {
  MarkFiscalDataModelChanged();
  ComputeDigest(this, g_FD_HashDigest);
  g_FDModelCurrentVersion = kFiscalDataModelVersion;
  return 1;
}

void FiscalDataModel::ComputeHash(unsigned char* a_Out) const {
  ComputeDigest(this, a_Out);
}

int FiscalDataModel::UpdateHashTo(const unsigned char* a_Digest) {
  MarkFiscalDataModelChanged();
  // Stores a digest computed elsewhere, for example by ComputeHash, without hashing again. It must
  // belong to the model's present bytes, or CheckHash will return 0.
  std::memcpy(g_FD_HashDigest, a_Digest, kFiscalDataHashSize);
  g_FDModelCurrentVersion = kFiscalDataModelVersion;
  return 1;
}

int FiscalDataModel::CheckHash() const {
  unsigned char digest[kFiscalDataHashSize];
  ComputeDigest(this, digest);
  // The version has to match too: equal bytes written under another model version are not
  // accepted.
  return std::memcmp(digest, g_FD_HashDigest, kFiscalDataHashSize) == 0 &&
                 g_FDModelCurrentVersion ==
                     static_cast<unsigned>(kFiscalDataModelVersion)
             ? 1
             : 0;
}

int FiscalDataModel::GetHash(char* a_Digest) const {
  // Copies raw bytes with no terminator, so the buffer must hold kFiscalDataHashSize bytes and
  // must not be treated as text.
  std::memcpy(a_Digest, g_FD_HashDigest, kFiscalDataHashSize);
  return 1;
}

void FiscalDataModel::InvalidateHash() {
  MarkFiscalDataModelChanged();
  // Drops the stored digest only; the model and the version stay, and UpdateHash makes the pair
  // valid again.
  std::memset(g_FD_HashDigest, 0, kFiscalDataHashSize);
}

int FiscalDataModel::Save(ComponentLogger* pComponent) const {
  if (!pComponent->Init(FDC_FISCALDATA, kSnapshotBufferSize)) return 0;
  // The order of the calls from here on is the snapshot format, and LoadSnapshotParts has to read
  // in the same order. It expects FDC_FISCALDATA ahead of the version, which this method leaves to
  // Init. m_Cupom, m_Indicadores and m_CFeData are not written, so a load leaves them as they are.
  pComponent->SetField(kFiscalDataModelVersion);
  pComponent->SetField(m_iInit);
  for (int flag : m_Booleans) pComponent->SetField(flag);
  m_DadosECF.Save(pComponent);
  m_DadosContribuinte.Save(pComponent);
  m_DadosReimpressao.Save(pComponent);
  m_BaseFormasPagamento.Save(pComponent);
  m_BaseRelatorioGerencial.Save(pComponent);
  m_Config.Save(pComponent);
  m_Jornada.Save(pComponent);
  m_JornadaUltimaRZ.Save(pComponent);
  for (const Contador& counter : m_Contadores) counter.Save(pComponent);
  for (const BaseContabil& base : m_BaseContabil) base.Save(pComponent);
  m_InfoUsuario.Save(pComponent);
  m_CodificacaoGT.Save(pComponent);
  m_DadosPDV.Save(pComponent);
  m_InfoMFD.Save(pComponent);
  pComponent->SetField(static_cast<uint32_t>(m_TipoUltimoDocImpresso));
  m_Extension.Save(pComponent);
  return 1;
}

// One reader serves the full model and FiscalDataSnapshotParts, which must therefore use the same
// member names. A failure returns 0 at once and does not restore the parts already read.
template <class Parts>
int LoadSnapshotParts(Parts* parts, ComponentLogger* pComponent) {
  if (pComponent->GetFieldInteger(-1) != FDC_FISCALDATA) return 0;
  const int version = pComponent->GetFieldInteger(-1);
  if (version == kVersionWithBooleanMarker) {
    parts->m_iInit =
        pComponent->GetFieldBOOL(-1) ? kFiscalDataModelInitMarker : 0;
  } else {
    // The unsigned reader stops at 2147483647, so the marker of an
    // initialised model does not survive a load.
    parts->m_iInit = pComponent->GetFieldUnsignedInt(-1);
  }
  for (int& flag : parts->m_Booleans) flag = pComponent->GetFieldBOOL(-1);

  if (!parts->m_DadosECF.Load(pComponent)) return 0;
  if (!parts->m_DadosContribuinte.Load(pComponent)) return 0;
  if (!parts->m_DadosReimpressao.Load(pComponent)) return 0;
  if (!parts->m_BaseFormasPagamento.Load(pComponent)) return 0;
  if (!parts->m_BaseRelatorioGerencial.Load(pComponent)) return 0;
  if (!parts->m_Config.Load(pComponent)) return 0;
  if (!parts->m_Jornada.Load(pComponent)) return 0;
  if (!parts->m_JornadaUltimaRZ.Load(pComponent)) return 0;
  for (Contador& counter : parts->m_Contadores) {
    if (!counter.Load(pComponent)) return 0;
  }
  for (BaseContabil& base : parts->m_BaseContabil) {
    if (!base.Load(pComponent)) return 0;
  }
  if (!parts->m_InfoUsuario.Load(pComponent)) return 0;
  if (!parts->m_CodificacaoGT.Load(pComponent)) return 0;
  if (!parts->m_DadosPDV.Load(pComponent)) return 0;
  if (!parts->m_InfoMFD.Load(pComponent)) return 0;

  // Fields absent from older snapshots get defaults, since reading them would run past the stored
  // data. Version 8 takes defaults for both the document type and the extension; version 9 reads
  // the type and takes defaults for the extension only.
  if (version < kFirstVersionWithTipoUltimoDoc) {
    parts->m_TipoUltimoDocImpresso = TD_DESCONHECIDO;
  } else {
    parts->m_TipoUltimoDocImpresso =
        static_cast<TIPO_DOCUMENTO>(pComponent->GetFieldUnsignedInt(-1));
  }
  if (version < kFirstVersionWithExtension) {
    parts->m_Extension.SetImpressaoDocumentos(1);
    parts->m_Extension.SetTempoDocFiscalUltimoCupom(RtcRelativeTime(0));
  } else if (!parts->m_Extension.Load(pComponent)) {
    return 0;
  }
  return 1;
}

int FiscalDataModel::Load(ComponentLogger* pComponent) {
  // Comes before the read because even a load that fails may have overwritten some components.
  MarkFiscalDataModelChanged();
  return LoadSnapshotParts(this, pComponent);
}

int FiscalDataSnapshotParts::Load(ComponentLogger* pComponent) {
  // Fills a separate object, so the model is not marked as changed.
  return LoadSnapshotParts(this, pComponent);
}

int FiscalDataModel::ProgramaFormaDePagamento(int a_nFPIndex, const char* Nome,
                                              int NomeSize,
                                              int a_bPermiteVinculadoCCD,
                                              int a_bZera) {
  MarkFiscalDataModelChanged();
  // ProgramaFP is reached only when this check accepts the index and name. The model has been
  // marked as changed by then, even if they are refused.
  if (!m_BaseFormasPagamento.CheckProgramaFP(a_nFPIndex, Nome, NomeSize)) {
    return 0;
  }
  m_BaseFormasPagamento.ProgramaFP(a_nFPIndex, Nome, NomeSize,
                                   a_bPermiteVinculadoCCD, a_bZera);
  return 1;
}

BaseContabil* FiscalDataModel::GetBaseContabil(int a_nBaseContabilIndex) {
  if (!ValidSlot(a_nBaseContabilIndex, kFiscalDataBaseContabilSlots)) {
    return nullptr;
  }
  // The caller can write through this pointer unseen by the model, so it is handed out through
  // Changed.
  return Changed(&m_BaseContabil[a_nBaseContabilIndex]);
}

Contador* FiscalDataModel::GetContador(int a_ContadorIndex) {
  if (!ValidSlot(a_ContadorIndex, kFiscalDataCounterSlots)) return nullptr;
  return Changed(&m_Contadores[a_ContadorIndex]);
}

// The read-only counterpart: a const pointer cannot be used to alter the counter, so Changed is
// not needed.
const Contador* FiscalDataModel::GetContador(int a_ContadorIndex) const {
  if (!ValidSlot(a_ContadorIndex, kFiscalDataCounterSlots)) return nullptr;
  return &m_Contadores[a_ContadorIndex];
}

int FiscalDataModel::IncrementaContador(int a_ContadorIndex, int a_nValue) {
  Contador* counter = GetContador(a_ContadorIndex);
  // Counter operations return -1 for an invalid index and 0 on success, not the 1 and 0 of Save
  // and Load.
  if (counter == nullptr) return -1;
  counter->Increment(a_nValue);
  return 0;
}

int FiscalDataModel::DecrementaContador(int a_ContadorIndex, int a_nValue) {
  Contador* counter = GetContador(a_ContadorIndex);
  if (counter == nullptr) return -1;
  counter->Decrement(a_nValue);
  return 0;
}

int FiscalDataModel::ZeraContador(int a_ContadorIndex) {
  return SetContador(a_ContadorIndex, 0);
}

// m_nValue is the parameter here, despite its member-like name.
int FiscalDataModel::SetContador(int a_ContadorIndex, unsigned m_nValue) {
  Contador* counter = GetContador(a_ContadorIndex);
  if (counter == nullptr) return -1;
  counter->Setm_nValue(m_nValue);
  return 0;
}

int FiscalDataModel::GetFlag(int a_FlagIndex) const {
  // An invalid index reads as 0, the same as a cleared flag.
  if (!ValidSlot(a_FlagIndex, kFiscalDataFlagSlots)) return 0;
  return m_Booleans[a_FlagIndex];
}

int FiscalDataModel::SetFlag(int a_FlagIndex, int a_Value) {
  if (!ValidSlot(a_FlagIndex, kFiscalDataFlagSlots)) return -1;
  // Follows the index test, so a refused call does not mark the model. The value is stored as
  // given, but Load reads flags back as booleans, so use 0 or 1.
  MarkFiscalDataModelChanged();
  m_Booleans[a_FlagIndex] = a_Value;
  return 0;
}
