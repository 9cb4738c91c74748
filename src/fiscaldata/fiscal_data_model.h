// FiscalDataModel: the printer's whole fiscal state as one flat object of
// fixed layout: totalizers and tax bases, counters, fiscal day, payment
// methods, management-report types, the open document (receipt, items,
// payments, consumer and voucher data, CF-e data), taxpayer, printer and
// point-of-sale identification, configuration and twenty flag slots.
//
// Nothing reads or changes a model except through a FiscalDataController
// bound to it. The model is trivially copyable and is only ever copied as a
// whole object (backup, roll-back, copies for the journal readers); no
// component owns heap memory.
//
// Digest: a 128-bit MurmurHash3 over every byte of the object, kept in the
// one process-wide g_FD_HashDigest that every instance shares. So that every
// byte is determined by what was written into the object, the constructor
// zeroes the whole object (padding included) before it constructs the
// components, and the model is copied only byte for byte.
//
// Snapshot: Save writes the model as one component text record (identifier
// 0, model version 11); Load reads one back under the rules of every older
// version. Load answers 0 for a refused record and then leaves the parts
// read so far loaded and the rest as they were.
//
// Index arguments outside their ranges are answered with null, 0 or -1 and
// never reach outside the arrays of 20 flags, 20 counters and 4 bases.

#ifndef VELQARA_FISCALDATA_FISCAL_DATA_MODEL_H_
#define VELQARA_FISCALDATA_FISCAL_DATA_MODEL_H_

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "fiscaldata/base_contabil.h"
#include "fiscaldata/cfe_data.h"
#include "fiscaldata/codificacao_gt.h"
#include "fiscaldata/config.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/cupom.h"
#include "fiscaldata/dados_contribuinte.h"
#include "fiscaldata/dados_ecf.h"
#include "fiscaldata/dados_pdv.h"
#include "fiscaldata/dados_reimpressao.h"
#include "fiscaldata/extension.h"
#include "fiscaldata/forma_pagamento.h"
#include "fiscaldata/indicador.h"
#include "fiscaldata/info_mfd.h"
#include "fiscaldata/info_usuario.h"
#include "fiscaldata/jornada.h"
#include "fiscaldata/relatorio_gerencial.h"
#include "fiscaldata/time_manager_ccd_rg.h"

class ComponentLogger;

// The flag slots of the model. Slots 6 to 19 exist and are saved and
// loaded; nothing refers to them.
// Every 32-bit value is one: a slot out of range is refused where it is
// used, never undefined.
enum FISCALDATA_FLAG_INDEX : int32_t {
  FLAG_CF_ABERTO = 0,             // a receipt is open
  FLAG_CNF_ABERTO = 1,            // a non-fiscal voucher is open
  FLAG_COMP_CRED_DEB_ABERTO = 2,  // a credit/debit voucher is open
  FLAG_EST_CCD_ABERTO = 3,        // a voucher reversal is open
  FLAG_RG_ABERTO = 4,             // a management report is open
  FLAG_PERMITE_CCD = 5            // a credit/debit voucher may be issued
};

// Kind of the last printed document.
enum TIPO_DOCUMENTO : uint32_t {
  TD_DESCONHECIDO = 0,
  TD_CUPOM_FISCAL = 1,
  TD_COMPROV_NAO_FISCAL = 2,
  TD_COMPROV_CRED_DEB = 3,
  TD_CANCELAMENTO_CF = 4,
  TD_CANCELAMENTO_CNF = 5,
  TD_RELATORIO_GERENCIAL = 6,
  TD_REDUCAO_Z = 7,
  TD_LEITURA_X = 8,
  TD_LEITURA_MF = 9
};

// The model version written into snapshots and required by CheckHash.
constexpr int kFiscalDataModelVersion = 11;
// The initialisation marker of an initialised model.
constexpr uint32_t kFiscalDataModelInitMarker = 0xDEADBEEFu;
constexpr int kFiscalDataFlagSlots = 20;
constexpr int kFiscalDataCounterSlots = 20;
constexpr int kFiscalDataBaseContabilSlots = 4;
constexpr int kFiscalDataHashSize = 16;

// The digest shared by every model instance, and the model version that
// Init and UpdateHash set and CheckHash requires.
extern unsigned char g_FD_HashDigest[kFiscalDataHashSize];
extern unsigned g_FDModelCurrentVersion;

// The change mark, so that a digest once proved need not be computed again
// while no model changed (FiscalDataController::CheckFDModelHashIfChanged).
// Every way of writing a model sets it: each non-const accessor and setter
// of FiscalDataModel (a component handed out as non-const may be written
// through), Init, Load, the digest's update and invalidation, and the
// controller's whole-object copies and zeroing; const access never does.
// One mark for every instance: a write to any model counts, which costs a
// proof, never hides a change. Bytes changed behind all of these (a stray
// pointer, failing memory) are no change but damage: only CheckHash,
// which hashes every time, finds them. Setting it is one relaxed store,
// cheap enough for every accessor call of a replay.
extern std::atomic<bool> g_FDModelChanged;
inline void MarkFiscalDataModelChanged() {
  g_FDModelChanged.store(true, std::memory_order_relaxed);
}

// The reading of a snapshot record into a model's parts, shared by
// FiscalDataModel::Load and FiscalDataSnapshotParts::Load.
template <class Parts>
int LoadSnapshotParts(Parts* parts, ComponentLogger* pComponent);

class FiscalDataModel {
 public:
  // Zeroes the object, then constructs every component with its own
  // constructor; the marker, the flags and the last document stay 0.
  FiscalDataModel();

  // 0 when done; -1 with nothing changed when the model is initialised and
  // a_bForceInit is 0. Sets every component but the re-print range and the
  // kind of the last document to its defaults, the digest to the "not
  // computed" pattern 0..15 and the version to 11, then sets the marker.
  int Init(int a_bForceInit);
  int Initialized() const { return m_iInit == kFiscalDataModelInitMarker; }
  void InvalidateFD() {
    MarkFiscalDataModelChanged();
    m_iInit = 0;
  }

  // Digest. UpdateHash stores the object's digest and version 11 (1);
  // CheckHash answers 1 when both match; GetHash copies the 16 bytes (1);
  // InvalidateHash zeroes them.
  int UpdateHash();
  // The digest UpdateHash would store now, into a_Out (16 bytes).
  void ComputeHash(unsigned char* a_Out) const;
  // UpdateHash with the digest ComputeHash gave for this model, when
  // nothing has written the model since: the same seal, one hash fewer.
  int UpdateHashTo(const unsigned char* a_Digest);
  int CheckHash() const;
  int GetHash(char* a_Digest) const;
  void InvalidateHash();

  // Payment programming: 0 when the table refuses the index or the size,
  // else the means is programmed and 1.
  int ProgramaFormaDePagamento(int a_nFPIndex, const char* Nome, int NomeSize,
                               int a_bPermiteVinculadoCCD, int a_bZera);

  // Snapshot record. Save: 0 with nothing written when the record refuses
  // Init (already used, no buffer), else 1. Load: 1 when every part was
  // read, 0 when refused (field 0 not 0, or a part refused).
  int Save(ComponentLogger* pComponent) const;
  int Load(ComponentLogger* pComponent);

  // Component access. The non-const forms hand a component out for
  // writing and set the change mark (below); the const forms read.
  DadosECF* GetDadosECF() { return Changed(&m_DadosECF); }
  DadosContribuinte* GetDadosContribuinte() {
    return Changed(&m_DadosContribuinte);
  }
  DadosReimpressao* GetDadosReimpressao() {
    return Changed(&m_DadosReimpressao);
  }
  BaseFormasPagamento* GetBaseFormasPagamento() {
    return Changed(&m_BaseFormasPagamento);
  }
  BaseRelatorioGerencial* GetBaseRelatorioGerencial() {
    return Changed(&m_BaseRelatorioGerencial);
  }
  Cupom* GetCupom() { return Changed(&m_Cupom); }
  Indicador* GetIndicadores() { return Changed(&m_Indicadores); }
  Config* GetConfig() { return Changed(&m_Config); }
  Jornada* GetJornada() { return Changed(&m_Jornada); }
  Jornada* GetJornadaUltimaRZ() { return Changed(&m_JornadaUltimaRZ); }
  InfoUsuario* GetInfoUsuario() { return Changed(&m_InfoUsuario); }
  CodificacaoGT* GetCodificacaoGT() { return Changed(&m_CodificacaoGT); }
  DadosPDV* GetDadosPDV() { return Changed(&m_DadosPDV); }
  InfoMFD* GetInfoMFD() { return Changed(&m_InfoMFD); }
  CFeData* GetCFeData() { return Changed(&m_CFeData); }
  Extension* GetExtension() { return Changed(&m_Extension); }
  TimeManagerCcdRg* GetTimeManagerCcdRg() {
    return Changed(&m_timeManagerCcdRg);
  }
  const Cupom* GetCupom() const { return &m_Cupom; }
  const Jornada* GetJornada() const { return &m_Jornada; }
  const TimeManagerCcdRg* GetTimeManagerCcdRg() const {
    return &m_timeManagerCcdRg;
  }
  // Null unless the index is 0 to 3.
  BaseContabil* GetBaseContabil(int a_nBaseContabilIndex);
  // Null unless the index is 0 to 19.
  Contador* GetContador(int a_ContadorIndex);
  const Contador* GetContador(int a_ContadorIndex) const;

  // Counter slots: -1 with nothing done unless the index is 0 to 19, else
  // the counter's step and 0.
  int IncrementaContador(int a_ContadorIndex, int a_nValue);
  int DecrementaContador(int a_ContadorIndex, int a_nValue);
  int ZeraContador(int a_ContadorIndex);
  int SetContador(int a_ContadorIndex, unsigned m_nValue);

  // Flag slots: GetFlag answers 0 and SetFlag -1 outside 0 to 19.
  int GetFlag(int a_FlagIndex) const;
  int SetFlag(int a_FlagIndex, int a_Value);

  TIPO_DOCUMENTO GetTipoUltimoDocumento() const {
    return m_TipoUltimoDocImpresso;
  }
  void SetTipoUltimoDocumento(TIPO_DOCUMENTO a_Tipo) {
    MarkFiscalDataModelChanged();
    m_TipoUltimoDocImpresso = a_Tipo;
  }

  uint32_t GetInitMarker() const { return m_iInit; }

 private:
  template <class Parts>
  friend int LoadSnapshotParts(Parts* parts, ComponentLogger* pComponent);
  template <class T>
  static T* Changed(T* a_pComponent) {
    MarkFiscalDataModelChanged();
    return a_pComponent;
  }
  static bool ValidSlot(int a_nIndex, int a_nSlots) {
    return a_nIndex >= 0 && a_nIndex < a_nSlots;
  }

  uint32_t m_iInit;
  int m_Booleans[kFiscalDataFlagSlots];
  TimeManagerCcdRg m_timeManagerCcdRg;
  DadosECF m_DadosECF;
  DadosContribuinte m_DadosContribuinte;
  DadosReimpressao m_DadosReimpressao;
  BaseContabil m_BaseContabil[kFiscalDataBaseContabilSlots];
  BaseFormasPagamento m_BaseFormasPagamento;
  BaseRelatorioGerencial m_BaseRelatorioGerencial;
  Cupom m_Cupom;
  Indicador m_Indicadores;
  Contador m_Contadores[kFiscalDataCounterSlots];
  Config m_Config;
  Jornada m_Jornada;
  Jornada m_JornadaUltimaRZ;
  InfoUsuario m_InfoUsuario;
  CodificacaoGT m_CodificacaoGT;
  DadosPDV m_DadosPDV;
  InfoMFD m_InfoMFD;
  CFeData m_CFeData;
  TIPO_DOCUMENTO m_TipoUltimoDocImpresso;
  Extension m_Extension;
};

static_assert(std::is_trivially_copyable<FiscalDataModel>::value,
              "FiscalDataModel is copied byte for byte");
// The digest covers every byte, so the layout must not depend on the word
// size: no part may need 8-byte alignment (a pointer, long, size_t, double
// or 64-bit integer), whose size or alignment differ on 32-bit builds.
static_assert(alignof(FiscalDataModel) == 4,
              "FiscalDataModel has the same layout on 32- and 64-bit builds");

// The parts of a model that a snapshot record holds, alone (about 30 KiB;
// a model, with its open receipt, is over a megabyte). Load reads a record
// into them with the very reading FiscalDataModel::Load uses, field for
// field, and every part's answer depends on the record alone, so it answers
// as a model's Load would for the same record: a way to learn whether a
// record loads without writing a model. Its members are the model's parts
// of the same names (the model's own layout cannot hold them together);
// LoadSnapshotParts reads both, so a part missing here does not compile.
class FiscalDataSnapshotParts {
 public:
  FiscalDataSnapshotParts() = default;
  // 1 when every part was read, 0 when the record is refused.
  int Load(ComponentLogger* pComponent);

 private:
  template <class Parts>
  friend int LoadSnapshotParts(Parts* parts, ComponentLogger* pComponent);

  uint32_t m_iInit = 0;
  int m_Booleans[kFiscalDataFlagSlots] = {};
  DadosECF m_DadosECF;
  DadosContribuinte m_DadosContribuinte;
  DadosReimpressao m_DadosReimpressao;
  BaseContabil m_BaseContabil[kFiscalDataBaseContabilSlots];
  BaseFormasPagamento m_BaseFormasPagamento;
  BaseRelatorioGerencial m_BaseRelatorioGerencial;
  Contador m_Contadores[kFiscalDataCounterSlots];
  Config m_Config;
  Jornada m_Jornada;
  Jornada m_JornadaUltimaRZ;
  InfoUsuario m_InfoUsuario;
  CodificacaoGT m_CodificacaoGT;
  DadosPDV m_DadosPDV;
  InfoMFD m_InfoMFD;
  TIPO_DOCUMENTO m_TipoUltimoDocImpresso = TD_DESCONHECIDO;
  Extension m_Extension;
};

#endif  // VELQARA_FISCALDATA_FISCAL_DATA_MODEL_H_
