// FiscalDataController: the single access path to a FiscalDataModel.
//
// A controller holds one pointer to the model it is bound to (null after
// construction; it owns nothing) and is bound by Init, InitBackup or
// InitCopy, again at any time. Every other operation works on the bound
// model and needs one. Operations are named after the model part and the
// operation (Contador_Get, Jornada_GetStatus, DadosECF_GetNrFabrECF).
// Indexes count from 0; an index outside its range gets the null answer
// stated beside the operation (null, 0, -1 or an empty text) and never
// reaches outside the model. Text getters copy a fixed-width field into the
// caller's buffer of `maxsize` bytes: at most maxsize - 1 bytes and a
// terminator (Suporte_GetInfo).
//
// The operations are declared by family below; each family lives in its own
// .cc file (fiscal_data_controller_<family>.cc) so that families can be
// added without touching the others.
//
// Writers' lock: the operations marked REQUIRES(main_manager_lock) write the
// model and are called under its writers' lock (platform/services/firmware_services.h),
// or under OwnModel where the thread owns the model it writes. So marked:
// the counters', fiscal day's, management-report types', receipt's, items',
// CF-e data's, surcharges' and discounts', payments', vouchers',
// totalizers' and identification and configuration records' writes, the
// defaults and the seal. Not yet marked: the reads; binding (Init...);
// digest, backup and snapshot; the fiscal-memory bridge (with
// SetCrzMovimentoVersaoDefault); the reprint's range and the journal's free
// space (DadosReimpressao_Set..., InfoMFD_SetPercentualLivreMFD: written by
// the journal readers); the item complements' binding.

#ifndef VELQARA_FISCALDATA_FISCAL_DATA_CONTROLLER_H_
#define VELQARA_FISCALDATA_FISCAL_DATA_CONTROLLER_H_

#include <cstdint>

#include "fiscaldata/controller_lock.h"
#include "fiscaldata/error_types.h"
#include "fiscaldata/fd_codigo_resposta.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/par_item_cfe.h"
#include "fiscaldata/registro_pagamento.h"
#include "foundation/financial.h"
#include "foundation/mutex.h"
#include "foundation/rtc_time.h"
#include "platform/services/firmware_services.h"

class ComponentLogger;
class MFAliquotas;
class MFCmbdTest;
class MFCodificacaoGT;
class MFContadorCTM;
class MFDadosECF;
class MFDadosUsuario;
class MFFisco;
class MFFitaDetalhe;
class MFGuilhotina;
class MFHardware;
class MFIntervencoes;
class MFManager;
class MFMeioPagamento;
class MFMode;
class MFMoedas;
class MFPriority;
class MFPublicKeys;
class MFReducaoZ;
class MFRegister;
class MFSoftwareBasico;

// Tax base within the fiscal accounting base (BC_IND_FISCAL_BI_IND_ICMS 0,
// BC_IND_FISCAL_BI_IND_ISSQN 1) and within the non-fiscal one
// (BC_IND_NAO_FISCAL_BI_ENTRADA 0, BC_IND_NAO_FISCAL_BI_SAIDA 1).
typedef int BASE_CONTABIL_FISCAL_BASE_IMPOSTO_INDEXES;
typedef int BASE_CONTABIL_NAO_FISCAL_BASE_IMPOSTO_INDEXES;

// Cause word of the operating mode under which the live model must not be
// copied over its backup.
constexpr unsigned kCauseOnlyNvramError = 0x10000000u;

// The words that name the owner of a seal (SealFDModelFor).
constexpr int kSealOwnerWords = 4;

class FiscalDataController {
 public:
  FiscalDataController() : m_FiscalDataModel(nullptr) {}

  // ---- Binding and set-up (fiscal_data_controller.cc) ----
  // Under mutexFD. Null binds the live model, any other model that model;
  // either is given the counter widths. The digest is not checked here
  // (CheckFDModelHash). Returns 0.
  int Init(FiscalDataModel* a_pFiscalDataModel);
  // Under mutexFD: binds the backup copy and imposes the counter widths.
  // Returns 0.
  int InitBackup();
  // Binds the backup copy and does nothing else. Returns 0.
  int InitCopy();
  // The fixed widths of counters 0 to 16 in the bound model (written only
  // where they differ).
  void InitMandatoryConfig();
  FiscalDataModel* GetFiscalDataModel() { return m_FiscalDataModel; }

  // Every byte of the live model, the backup copy and the bound model to 0.
  void ResetFiscalData();

  // ---- Digest and backup (fiscal_data_controller.cc) ----
  int CheckFDModelHash();
  int CheckFDCopyHash();  // the backup copy against the shared digest
  // CheckFDModelHash's answer, hashing only when it may differ from the
  // last sound answer of this controller: when any model was written
  // since (the change mark of fiscal_data_model.h), the digest or version
  // changed, or another model is bound. A failure is never kept. Bytes
  // changed behind every accessor go unseen here until the next write;
  // the integrity check before each command (CheckFDModelHash) still finds
  // them. For the idle work, which asks many times a second.
  int CheckFDModelHashIfChanged() REQUIRES(main_manager_lock);
  int UpdateFDModelHash();
  int GetFDModelHash(char* a_Digest);
  // Marker 0 and the digest zeroed.
  void InvalidateFiscalData();
  // Zeroes the first four bytes of the bound model's taxpayer CNPJ.
  void InvalidateFiscalDataModel();
  // 1 when the live model is initialised and byte-identical to the copy.
  int CompareFiscalDataWithCopy();
  // 0, doing nothing, when the mode cause word is exactly the NVRAM error;
  // else the bound model's UpdateHash, the live model into the copy, 1.
  int UpdateFDModelHash_AndBackupFiscalData() REQUIRES(main_manager_lock);
  // The same seal, naming what it holds: `owner` (kSealOwnerWords words,
  // not all 0) is kept with the digest the model is about to be sealed
  // with, before the seal itself, so that a start that finds that model
  // (live or its copy) knows the owner's change is in it and one that
  // finds the model before it knows it is not. Answers as the plain seal.
  // The plain seal leaves the owner as it is: it names the model no more.
  int SealFDModelFor(const uint32_t* owner) REQUIRES(main_manager_lock);
  // The seal of a model that must already pass its digest (a command that
  // runs without the integrity check never seals a damaged model): -1 with
  // nothing written when CheckFDModelHash would answer 0, else as
  // SealFDModelFor. One hash serves both.
  int SealSoundFDModelFor(const uint32_t* owner) REQUIRES(main_manager_lock);
  // 1 when the model a start keeps (the live one when it passes its
  // digest, else its copy) is the one SealFDModelFor(owner) sealed.
  int FDModelSealedFor(const uint32_t* owner) const;
  // The last owner forgotten: no model is sealed for it any more.
  void ForgetFDModelSealOwner();
  // Copies the live model into the backup only when its digest matches.
  // Returns 1.
  int BackupFiscalData();
  int RollBackFiscalData();  // the backup copy into the live model; 1
  // 0 for null; else the bound model into a_FdModelReturn and 1.
  int GetCopyOfCurrentFDModel(FiscalDataModel* a_FdModelReturn);

  // ---- Snapshot (fiscal_data_controller.cc) ----
  // The bound model's Save; Load also imposes the counter widths after a
  // successful load (1), and answers 0 at once on failure.
  int Save(ComponentLogger* pComponent);
  int Load(ComponentLogger* pComponent);
  // Hands the record's text to the journal logger and releases the record:
  // 0 when the logger took it, -1 otherwise (always so in the library).
  int Log(ComponentLogger* pComponent);
  int SaveAndLog();  // -1 when Save fails, else Log's answer

  // ---- Small services (fiscal_data_controller.cc) ----
  int LoadMF();
  // Copies min(srcsize, maxsize - 1) bytes and a terminator; leaves dst
  // alone when maxsize is below 1. Returns dst.
  static char* Suporte_GetInfo(char* dst, int maxsize, const char* src,
                               int srcsize);
  // The logical-error hook: the messages are not recorded.
  static void FiscalDataControlerLogicalError(const char* msg);
  // "02.00" when maxsize is above 5; else aux untouched.
  char* GetVersaoESC_ECF(char* aux, int maxsize);
  int GetHorarioVeraoFromRtc();
  // The nine GT logo bytes; aux must hold nine bytes.
  unsigned char* GetSimboloGT(unsigned char* aux, int maxsize);

  // ---- Document signature code (fiscal_data_controller_assinatura.cc) ----
  // Signs the document block built from the bound model (taxpayer, COO,
  // serial, receipt status, summer-time setting) and the two arguments into
  // a_cBufferOut (32 bytes): 1 when the chip signed it, else 0.
  BOOL AssinaturaDigital_Get(char* a_cBufferOut, RtcAbsoluteTime a_dtExecStart,
                             Financial a_valorTotal);
  // The bar-code digit texts and the Base64 text of a signed block.
  static int AssinaturaDigital_GetCodigoBarras(char* a_cCodBarras1,
                                               char* a_cCodBarras2,
                                               const char* a_cAssinaturaDigital);
  static int AssinaturaDigital_GetBase64(char* a_cBufferOut,
                                         const char* a_cAssinaturaDigital);

  // ---- Totalizers (fiscal_data_controller_totalizers.cc) ----
  BASE_CONTABIL_FISCAL_BASE_IMPOSTO_INDEXES ResolveBaseImpostoIndex(
      const char* a_cSitTribTipo, int a_SitTribTotIndex);
  // The totalizer index of a tax situation, or -1.
  int ResolveTotIndex(BASE_CONTABIL_FISCAL_BASE_IMPOSTO_INDEXES a_BIIndex,
                      const char* a_cSitTribTipo, int a_SitTribTotIndex);

  Financial Totalizador_GetGT();
  Financial Totalizador_GetGTIni(int BCIndex);
  Financial Totalizador_GetVB(int BCIndex);

  Financial Totalizador_GetTot(int a_BCIndex, int a_BIIndex, int a_nTotIndex);
  Financial Totalizador_GetTotTrib(int a_BCIndex, int a_BIIndex,
                                   int a_nTotIndex);
  int Totalizador_GetTotPercTrib(int a_BCIndex, int a_BIIndex,
                                 int a_nTotIndex);
  BOOL Totalizador_GetTotProgramado(int a_BCIndex, int a_BIIndex,
                                    int a_nTotIndex);
  BOOL Totalizador_GetTotUFProgramado(int a_BCIndex, int a_BIIndex,
                                      int a_nTotIndex);
  char* Totalizador_GetTotUF(int a_BCIndex, int a_BIIndex, int a_nTotIndex,
                             char* aux, int maxsize);

  Financial Totalizador_GetSoma_Tot_VL(int a_BCIndex, int a_BIIndex);
  Financial Totalizador_GetSoma_Tot_Canc(int a_BCIndex, int a_BIIndex);
  Financial Totalizador_GetSoma_Tot_Desc(int a_BCIndex, int a_BIIndex);
  Financial Totalizador_GetSoma_Tot_Acr(int a_BCIndex, int a_BIIndex);
  Financial Totalizador_GetSomaTotNF(
      int a_BCIndex, BASE_CONTABIL_NAO_FISCAL_BASE_IMPOSTO_INDEXES BCNFIndex);
  Financial Totalizador_GetSoma_TotTrib(int a_BCIndex, int a_BIIndex);

  Financial Totalizador_GetAcrNF(int a_BCIndex);
  Financial Totalizador_GetDescNF(int a_BCIndex);
  Financial Totalizador_GetCancNF(int a_BCIndex);

  BOOL Totalizador_ProgramaTotalizador(int a_BCIndex, int a_BIIndex,
                                       int a_nTotIndex, int a_nPercTrib,
                                       const char* Nome, int NomeSize,
                                       BOOL a_bZera, BOOL a_bHabilita) REQUIRES(main_manager_lock);
  BOOL Totalizador_DesProgramaTotalizador(int a_BCIndex, int a_BIIndex,
                                          int a_nTotIndex) REQUIRES(main_manager_lock);
  BOOL Totalizador_SetICMS(int a_nIndex, int a_nValorPercentual,
                           int a_BCIndex) REQUIRES(main_manager_lock);
  BOOL Totalizador_SetISSQN(int a_nIndex, int a_nValorPercentual,
                            int a_BCIndex) REQUIRES(main_manager_lock);
  BOOL Totalizador_Set_UF(int a_nIndex, const char* a_UF, int size,
                          BOOL programado, int a_BIIndex, int a_BCIndex)
      REQUIRES(main_manager_lock);
  BOOL Totalizador_HabilitaICMS_NaoTributados(int a_iAliquota_F_I_N,
                                              BOOL a_bHabilita) REQUIRES(main_manager_lock);
  BOOL Totalizador_HabilitaISSQN_NaoTributados(int a_iAliquota_FS_IS_NS,
                                               BOOL a_bHabilita) REQUIRES(main_manager_lock);
  BOOL Totalizador_GetICMS_NaoTributados_Programado(int a_iAliquota_F_I_N);
  BOOL Totalizador_GetISSQN_NaoTributados_Programado(int a_iAliquota_FS_IS_NS);

  // Non-fiscal totalizers: the first programmed one at the index, entries
  // base first, then exits.
  BOOL Totalizador_SetTotNF(int Indice, const char* Nome, char EntradaSaida)
      REQUIRES(main_manager_lock);
  BOOL Totalizador_ReSetTotNF(int Indice) REQUIRES(main_manager_lock);
  int Totalizador_GetTotNFProgramado(int a_BCIndex, int a_nIndex);
  Financial Totalizador_GetTotalNF(int a_BCIndex, int a_nIndex);
  char* Totalizador_GetNomeNF(int a_BCIndex, int a_nIndexTotNF, char* aux,
                              int maxsize);
  int Totalizador_GetCON(int a_BCIndex, int a_nIndexTotNF);
  char Totalizador_GetEntradaSaidaTotNF(int a_BCIndex, int a_nIndexTotNF);
  int Totalizador_GetBIIndexTotNF(int a_BCIndex, int a_nIndexTotNF);
  BOOL Totalizador_LoadTotNF(int a_nIndex, int a_iCON,
                             Financial a_fFinValue) REQUIRES(main_manager_lock);

  // Whole accounting bases (the Z reduction); 1, or 0 without the base.
  int BaseContabilFiscal_Salva() REQUIRES(main_manager_lock);
  int BaseContabilNaoFiscal_Salva() REQUIRES(main_manager_lock);
  int BaseContabilFiscal_Consolida() REQUIRES(main_manager_lock);
  int BaseContabilNaoFiscal_Consolida() REQUIRES(main_manager_lock);
  int BaseContabilFiscal_Zera() REQUIRES(main_manager_lock);
  int BaseContabilNaoFiscal_Zera() REQUIRES(main_manager_lock);
  int ZeraGT() REQUIRES(main_manager_lock);

  // ---- Identification and configuration records
  //      (fiscal_data_controller_records.cc) ----
  char* Conf_GetMoeda(char* a_sMoeda, int a_iSizeMoeda);
  // 0 when unchanged; else stores it, zeroes the grand total and answers 1.
  int Conf_SetMoeda(const char* a_sMoeda) REQUIRES(main_manager_lock);
  ETipoDeCabecalho Conf_GetTipoDeCabecalho();
  void Conf_SetTipoDeCabecalho(ETipoDeCabecalho a_eTipo) REQUIRES(main_manager_lock);
  int Conf_GetHorarioVerao();
  void Conf_SetHorarioVerao(int a_bHorarioVerao) REQUIRES(main_manager_lock);
  int Conf_IsBitmapEnabled();
  void Conf_EnableBitmap(int a_bHabilita) REQUIRES(main_manager_lock);
  int Conf_GetFlagHorarioVerao();  // 'V' when the flag is 1, else ' '
  char* Conf_GetParDefaultItemCFe(EParItemCFe a_eParametro, char* aux,
                                  int maxsize);
  int Conf_SetParDefaultItemCFe(EParItemCFe a_eParametro,
                                const char* a_sParametro) REQUIRES(main_manager_lock);
  int Conf_SetParDefaultItemCFe(EParItemCFe a_eParametro, int a_iParametro)
      REQUIRES(main_manager_lock);

  int Ext_GetImpressaoDocumentos();
  void Ext_SetImpressaoDocumentos(int a_bImprime) REQUIRES(main_manager_lock);

  // The open receipt's consumer block and the credit/debit voucher's.
  char* DadosConsumidor_GetEndereco(char* aux, int maxsize);
  char* DadosConsumidor_GetNome(char* aux, int maxsize);
  char* DadosConsumidor_GetCPFCNPJ(char* aux, int maxsize);
  int DadosConsumidor_GetProgramado();
  int DadosConsumidor_GetImprimeCabecalho();
  void DadosConsumidor_SetImprimeCabecalho() REQUIRES(main_manager_lock);
  // CPF/CNPJ, name and address, in this order, each with its length; 1.
  int DadosConsumidor_Set(const char* a_sEndereco, const char* a_sNome,
                          const char* a_sCPFCNPJ) REQUIRES(main_manager_lock);
  int DadosConsumidorCCD_Init();  // spaces, flags 0; returns 0
  char* DadosConsumidorCCD_GetEndereco(char* aux, int maxsize);
  char* DadosConsumidorCCD_GetNome(char* aux, int maxsize);
  char* DadosConsumidorCCD_GetCPFCNPJ(char* aux, int maxsize);
  int DadosConsumidorCCD_GetProgramado();
  int DadosConsumidorCCD_Set(const char* a_sEndereco, const char* a_sNome,
                             const char* a_sCPFCNPJ) REQUIRES(main_manager_lock);

  char* DadosContribuinte_GetCNPJ(char* aux, int maxsize);
  char* DadosContribuinte_GetIE(char* aux, int maxsize);
  char* DadosContribuinte_GetIM(char* aux, int maxsize);
  char* DadosContribuinte_GetUF(char* aux, int maxsize);
  int DadosContribuinte_GetCNPJProgramado();
  int DadosContribuinte_GetIEProgramado();
  int DadosContribuinte_GetIMProgramado();
  char* DadosContribuinte_GetEndereco(char* aux, int maxsize);
  char* DadosContribuinte_GetNomeFantasia(char* aux, int maxsize);
  char* DadosContribuinte_GetRazaoSocial(char* aux, int maxsize);
  // Raw bytes, no terminator: min(maxsize, raw size); the count.
  int DadosContribuinte_GetRawEndereco(char* aux, int maxsize);
  int DadosContribuinte_GetRawNomeFantasia(char* aux, int maxsize);
  int DadosContribuinte_GetRawRazaoSocial(char* aux, int maxsize);
  int DadosContribuinte_SetInfo(const char* Endereco, const char* RazaoSocial,
                                const char* NomeFantasia) REQUIRES(main_manager_lock);
  int DadosContribuinte_SetRawEndereco(const unsigned char* buf, int bufsize)
      REQUIRES(main_manager_lock);
  int DadosContribuinte_SetRawRazaoSocial(const unsigned char* buf,
                                          int bufsize) REQUIRES(main_manager_lock);
  int DadosContribuinte_SetRawNomeFantasia(const unsigned char* buf,
                                           int bufsize) REQUIRES(main_manager_lock);
  int DadosContribuinte_SetLogomarca(const char* a_sLogo) REQUIRES(main_manager_lock);
  char* DadosContribuinte_GetLogomarca();
  int DadosContribuinte_Get(DadosContribuinte* dadosContribuinte);
  int ProgramaCnpjIeIm(const char* cnpj, const char* ie, const char* im,
                       const char* uf, const char* flgs) REQUIRES(main_manager_lock);

  int DadosReimpressao_GetCOOInicial();
  int DadosReimpressao_GetCOOFinal();
  RtcAbsoluteTime DadosReimpressao_GetData();
  int DadosReimpressao_GetHorarioVerao();
  void DadosReimpressao_SetCOOInicial(int a_iCOO);
  void DadosReimpressao_SetCOOFinal(int a_iCOO);
  void DadosReimpressao_SetData(RtcAbsoluteTime a_Data, int a_bHorarioVerao);
  int DadosReimpressao_GetFlagHorarioVerao();

  char* DadosECF_GetMarca(char* aux, int maxsize);
  char* DadosECF_GetModelo(char* aux, int maxsize);
  char* DadosECF_GetTipoECF(char* aux, int maxsize);
  char* DadosECF_GetNrFabrECF(char* aux, int maxsize);
  char* DadosECF_GetVersaoSB(char* aux, int maxsize);
  char* DadosECF_GetNrOrdemSeq(char* aux, int maxsize);
  // Copy exactly the field's width from the caller's buffer.
  int DadosECF_SetMarca(const char* a_sMarca) REQUIRES(main_manager_lock);
  int DadosECF_SetModelo(const char* a_sModelo) REQUIRES(main_manager_lock);
  int DadosECF_SetTipoECF(const char* a_sTipo) REQUIRES(main_manager_lock);
  int DadosECF_SetNrFabrECF(const char* a_sNrFabr) REQUIRES(main_manager_lock);
  int DadosECF_SetVersaoSB(const char* a_sVersaoSB, int a_iSize) REQUIRES(main_manager_lock);
  int DadosECF_SetNrOrdemSeq(const char* a_sNrOrdemSeq) REQUIRES(main_manager_lock);
  int DadosECF_GetDadosECFProgramado();

  char* DadosPDV_GetLoja(char* aux, int maxsize);
  char* DadosPDV_GetIdAplicativo(char* aux, int maxsize);
  char* DadosPDV_GetNomeOperador(char* aux, int maxsize);
  int DadosPDV_SetNumeroLoja(const char* a_sLoja, int a_iSize) REQUIRES(main_manager_lock);
  int DadosPDV_SetNomeOperador(const char* a_sNome, int a_iSize) REQUIRES(main_manager_lock);
  int DadosPDV_SetIdAplicativo(const char* a_sId, int a_iSize) REQUIRES(main_manager_lock);

  uint32_t InfoMFD_GetTamanhoMFD();
  uint32_t InfoMFD_GetEspacoLivreMFD();
  double InfoMFD_GetPercentualLivreMFD();
  void InfoMFD_SetPercentualLivreMFD(double a_dPercentual);
  void InfoMFD_RefreshPercentualLivreMFD();

  char* CodificacaoGT_GetGTcodificado(char* a_sGTCodificado,
                                      int a_iSizeGTCodificado);
  char* CodificacaoGT_GetValorCodificado(const char* a_sValor, int a_iSizeValor,
                                         char* a_sValorCodificado,
                                         int a_iSizeValorCodificado);
  char* CodificacaoGT_GetCodificacaoGT(char* a_sOut, int a_iSize);
  int CodificacaoGT_SetCodificacaoGT(const char* a_sValor, int a_iSize) REQUIRES(main_manager_lock);
  RtcAbsoluteTime CodificacaoGT_GetDataHoraGravacao();
  int CodificacaoGT_GetProgramado();

  int SetFlag(FISCALDATA_FLAG_INDEX a_Flag, int a_Value) REQUIRES(main_manager_lock);
  int GetFlag(FISCALDATA_FLAG_INDEX a_Flag);
  void SetTipoUltimoDocumentoImpresso(TIPO_DOCUMENTO a_Tipo) REQUIRES(main_manager_lock);
  TIPO_DOCUMENTO GetTipoUltimoDocumentoImpresso();

  // ---- Counters and document quota (fiscal_data_controller_counters.cc) --
  // Valid indexes 0 to 16: Get answers 0 and the changes do nothing for
  // any other.
  int Contador_Get(FISCALDATA_COUNTER_INDEX a_Contador);
  void Contador_Incrementa(FISCALDATA_COUNTER_INDEX a_Contador, int a_nValue)
      REQUIRES(main_manager_lock);
  void Contador_Decrementa(FISCALDATA_COUNTER_INDEX a_Contador, int a_nValue)
      REQUIRES(main_manager_lock);
  void Contador_Zera(FISCALDATA_COUNTER_INDEX a_Contador) REQUIRES(main_manager_lock);
  void Contador_Set(FISCALDATA_COUNTER_INDEX a_Contador, uint32_t a_Value)
      REQUIRES(main_manager_lock);
  Contador* Contador_GetObj(FISCALDATA_COUNTER_INDEX a_Contador);  // 0..19

  BOOL Contador_InsereQtdCOOAutorizados(int a_iQtdDocsAutorizados) REQUIRES(main_manager_lock);
  uint32_t Contador_QtMaximaDocCOOsRestantes();
  BOOL Contador_QtMaximaDocAtingida();
  BOOL Contador_QtMaximaDocProximoLimite();

  // ---- Fiscal day (fiscal_data_controller_jornada.cc) ----
  BOOL Jornada_IniciaJornada(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  BOOL Jornada_Habilita_MovimentoFiscal(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  BOOL Jornada_Bloqueia_MovimentoFiscal(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  BOOL Jornada_AguardaRtd(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  BOOL Jornada_EncerraJornadaEMovimentoFiscal(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  BOOL Jornada_IniciaMovimentoFiscal(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  BOOL Jornada_Salva() REQUIRES(main_manager_lock);
  JORNADA_STATUS_INDEX Jornada_GetStatus();
  int Jornada_GetCRZ();
  int Jornada_GetCOOInicioJornada();
  int Jornada_GetCOOFimJornada();
  RtcAbsoluteTime Jornada_GetDataMovimento();
  RtcAbsoluteTime Jornada_GetDataInicioJornada();
  RtcAbsoluteTime Jornada_GetDataUltimoComando();
  void Jornada_SetDataUltimoComando(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  int JornadaUltimaRZ_GetCOOInicioJornada();
  int JornadaUltimaRZ_GetCOOFimJornada();
  RtcAbsoluteTime JornadaUltimaRZ_GetDataMovimento();
  RtcAbsoluteTime JornadaUltimaRZ_GetDataFimMovimento();
  RtcRelativeTime Jornada_GetTempoOperacional(RtcAbsoluteTime a_Agora);
  RtcAbsoluteTime Jornada_GetTempoOperacionalAbsoluto();
  void Jornada_SetTempoOperacional(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  void Jornada_SetInicioPausaTempoOperacional(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  void Jornada_SetFimPausaTempoOperacional(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  RtcRelativeTime Jornada_GetTempoEmitindoDocFiscal();
  void Jornada_AcumulaTempoEmitindoDocFiscal(RtcRelativeTime a_Duracao) REQUIRES(main_manager_lock);
  void Jornada_DecrementaTempoEmitindoDocFiscal(RtcRelativeTime a_Duracao)
      REQUIRES(main_manager_lock);
  void Extension_GravaTempoEmitindoDocFiscalUltimoCupom(
      RtcRelativeTime a_Duracao) REQUIRES(main_manager_lock);
  RtcRelativeTime Extension_GetTempoEmitindoDocFiscalUltimoCupom();
  int Info_GetRZRestantes();  // 3650 - CRZ

  // ---- Management-report types
  //      (fiscal_data_controller_rel_gerencial.cc) ----
  // Indexes 0 to 29; any other changes nothing and answers 0 or "".
  char* BaseRelGerencial_GetTipoRG(int a_iIndiceTipoRG, char* a_cNomeTipoRG,
                                   int a_iSizeNomeTipoRG);
  BOOL BaseRelGerencial_SetTipoRG(int a_iIndiceTipoRG, const char* a_cNomeRG,
                                  int a_nMaxSizeNomeRG) REQUIRES(main_manager_lock);  // always 1
  BOOL BaseRelGerencial_DesProgramaRG(int a_iIndiceTipoRG) REQUIRES(main_manager_lock);  // always 1
  BOOL BaseRelGerencial_GetTipoRGProgramado(int a_iIndiceTipoRG);
  int BaseRelGerencial_GetNumeroRGProgramados();  // 30
  int BaseRelGerencial_GetContador(int a_nRGIndex);
  int BaseRelGerencial_IncrementaContador(int a_nRGIndex) REQUIRES(main_manager_lock);
  int BaseRelGerencial_SetContador(int a_nRGIndex, int a_nContadorCER) REQUIRES(main_manager_lock);
  BOOL BaseRelGerencial_ZeraContadoresCER() REQUIRES(main_manager_lock);

  // ---- Document operations: receipt, items, CF-e, surcharges and
  //      discounts, payments, vouchers; default configuration; consistency
  //      checks (each family in its own fiscal_data_controller_<family>.cc)
  //      ----

  // ==== Receipt, items, CF-e, surcharges and discounts (docops1) ====
  // These work on the bound model's receipt. The apply operations do not
  // repeat their checks: callers run the Cupom_Check... operation first (the
  // journal replay applies what the printer recorded). An item position or
  // index outside the receipt's range changes nothing and gets the failure
  // or fallback answer stated beside the operation.

  // ---- Receipt (fiscal_data_controller_cupom.cc) ----
  // Cupom::Init, then CFe_CFeDataInit; returns 0.
  int Cupom_InitCupom() REQUIRES(main_manager_lock);
  // Cupom::Init only; returns 0.
  int Cupom_ResetCupom() REQUIRES(main_manager_lock);
  // Opens a fiscal receipt (accounting base 0, CCF and COO from the
  // counters, the consumer record always copied) or a non-fiscal voucher
  // (base 1, GNF and COO, the record copied only when a text is not
  // empty); any other type opens nothing. Null texts count as empty.
  void Cupom_OpenCupom(FD_TIPO_CUPOM a_TipoCupom, const char* a_cCPF,
                       int a_nCPFSize, const char* a_cNomeCliente,
                       int a_nNomeClienteSize, const char* a_cEndereco,
                       int a_nEnderecoSize) REQUIRES(main_manager_lock);
  void Cupom_EncerraCupom() REQUIRES(main_manager_lock);
  CURRENT_CUPOM_STATUS Cupom_GetStatusCupomAtual();
  FD_TIPO_CUPOM Cupom_GetTipoCupom();
  int Cupom_GetCOO();
  int Cupom_GetCCF_GNF();
  // 0 when an instalment of any payment record holds a credit/debit voucher
  // issued and not reversed; else 1.
  int Cupom_CheckCancelaCupom();
  // Takes the receipt's items, subtotal operation, payments and change back
  // out of the totalizers and payment means (cancelled surcharges count as
  // cancelled sales, cancelled discounts disappear) and marks the receipt
  // cancelled. Nothing happens without the receipt's accounting base.
  void Cupom_CancelaCupom() REQUIRES(main_manager_lock);
  void Cupom_SetDataAberturaCupomFiscal(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  RtcAbsoluteTime Cupom_GetDataAberturaCupomFiscal();
  void Cupom_SetDataCancCupomFiscal(RtcAbsoluteTime a_Data) REQUIRES(main_manager_lock);
  RtcAbsoluteTime Cupom_GetDataCancCupomFiscal();
  Financial Cupom_GetSubTotal();
  Financial Cupom_GetTotal();
  Financial Cupom_GetTotalDesc();
  Financial Cupom_GetTotalAcr();
  Financial Cupom_GetSomaFP();
  Financial Cupom_GetTroco();
  // Taxable amount and tax of the receipt's live items in the ICMS (0) or
  // ISSQN (1) base, with the subtotal operation apportioned.
  Financial Cupom_GetBaseICMS();
  Financial Cupom_GetImpostoICMS();
  Financial Cupom_GetBaseISS();
  Financial Cupom_GetImpostoISS();
  int Cupom_SetMsgPromocional(const char* a_sMsg, int a_nSize) REQUIRES(main_manager_lock);
  char* Cupom_GetMsgPromocional(char* aux, int maxsize);

  // ---- Items (fiscal_data_controller_item.cc) ----
  // Registers a sale item and then posts its total to totalizer a_nTotIndex
  // of tax base a_nBaseImpostoIndex of the receipt's accounting base. 1
  // when registered; 0, nothing posted, with no receipt open, a missing
  // totalizer or a full receipt (999 items).
  int Cupom_InsereVendaItemCF(const char* a_codigo, const char* a_cUnidMedida,
                              char a_cTipoCalculo, uint32_t a_nQuantidade,
                              int a_nCasasQuantidade, uint32_t a_nValorUnitario,
                              int a_nCasasValorUnitario, int a_nBaseImpostoIndex,
                              int a_nTotIndex) REQUIRES(main_manager_lock);
  // Registers one unit of a_Valor on non-fiscal totalizer
  // a_iIndiceTotalizadorNF (named after it, letter "T"), then posts it and
  // counts the operation. 1 when registered; 0, nothing posted, when the
  // totalizer is not programmed or the receipt is full.
  int Cupom_RegistroItemCNFiscal(int a_iIndiceTotalizadorNF, BigInt a_Valor)
      REQUIRES(main_manager_lock);
  // Cancels the item at a 0-based position and moves its gross value to the
  // totalizer's cancellations, taking its surcharges and discounts back.
  // Returns 0; a position outside the items changes nothing.
  int Cupom_CancelaItem(int a_nItemIndex) REQUIRES(main_manager_lock);
  int Cupom_GetNumeroItem(int a_nItemIndex);  // -1
  int Cupom_GetQuantidadeDeItens();
  BigInt Cupom_GetItemValorUnitario(int a_nItemIndex);           // 0
  int Cupom_GetItemCasasDecValorUnitario(int a_nItemIndex);      // 0
  int Cupom_GetItemCasasDecQtde(int a_nItemIndex);               // 0
  uint32_t Cupom_GetItemQtde(int a_nItemIndex);                  // 0
  char* Cupom_GetItemQtdeStr(int a_nItemIndex, char* str, int size);
  char* Cupom_GetItemValorUnitarioStr(int a_nItemIndex, char* str, int size);
  FD_ITEM_STATUS Cupom_GetItemStatus(int a_nItemIndex);
  Financial Cupom_GetItemValorTotal(int a_nItemIndex);
  Financial Cupom_GetItemValorBrutoSemAcr(int a_nItemIndex);
  Financial Cupom_GetItemValorDesc(int a_nItemIndex);
  Financial Cupom_GetItemValorCanceladoDesc(int a_nItemIndex);
  uint32_t Cupom_GetItemPercDesc(int a_nItemIndex);
  Financial Cupom_GetItemValorAcr(int a_nItemIndex);
  Financial Cupom_GetItemValorCanceladoAcr(int a_nItemIndex);
  uint32_t Cupom_GetItemPercAcr(int a_nItemIndex);
  int Cupom_GetItemBaseImpostoIndex(int a_nItemIndex);  // -1
  // Text fields into the caller's buffer; empty outside the items.
  char* Cupom_GetItemCodigo(int a_nItemIndex, char* str, int size);
  char* Cupom_GetItemUnidMedida(int a_nItemIndex, char* str, int size);
  char* Cupom_GetItemTipoCalculo(int a_nItemIndex, char* str, int size);
  // The rate (hundredths of a percent) of the item's totalizer in the
  // fiscal accounting base; 0 outside the items.
  int Cupom_GetPercTribItemFiscal(int t_nItemIndex);
  // The item line's tax code ("T18,00%", "S05,00%", "F1" ... "NS3") in aux;
  // maxsize of 4 or less answers a constant empty text, aux untouched.
  const char* Cupom_GetDescTributacaoItemFiscal(int t_nItemIndex, char* aux,
                                                int maxsize);

  // ---- CF-e data and search key (fiscal_data_controller_cfe.cc) ----
  int CFe_CFeDataInit() REQUIRES(main_manager_lock);  // returns 0
  // Null text: the COO modulo 1000 as "%03d". Otherwise the size must be 4.
  // 1 when stored, else 0.
  int CFe_SetRandomNumberCFe(const char* a_sRandomNumberCFe,
                             int a_iRandomNumberSize) REQUIRES(main_manager_lock);
  char* CFe_GetRandomNumberCFe(char* aux, int maxsize);
  // The 44-digit key of the current receipt into a 45-byte buffer; null,
  // buffer untouched, for any other size.
  char* CFe_GenerateChaveDeBusca(char* a_sChaveDeBuscaCFe,
                                 int a_iChaveDeBuscaCFeSize);
  static int CFe_Modulo11(const char* String);
  // 1 when a 44-character key carries its two check digits; 0 otherwise
  // (also for any size but 44).
  int CFe_CheckDVChaveDeBusca(const char* a_sChaveDeBuscaCFe,
                              int a_iChaveDeBuscaCFeSize);
  // Size 45 only (else 0): 1 when stored.
  int CFe_SetChaveDeBusca(const char* a_sChave, int a_iSize) REQUIRES(main_manager_lock);
  char* CFe_GetChaveDeBusca(char* aux, int maxsize);
  int Cupom_SetChaveDeBusca(const char* a_sChave, int a_iSize) REQUIRES(main_manager_lock);
  char* Cupom_GetChaveDeBusca(char* aux, int maxsize);
  char* CFe_GetVersaoLeiauteCFeNormal(char* aux, int maxsize);
  char* CFe_GetVersaoLeiauteCFeCancelamento(char* aux, int maxsize);
  char* CFe_GetCodigoModeloDocFiscal(char* aux, int maxsize);
  int Cupom_SetParItemCFe(uint32_t a_nIndex, EParItemCFe a_eParItemCFe,
                          const char* a_sContent) REQUIRES(main_manager_lock);
  // Empty when the item or the parameter does not exist.
  char* Cupom_GetParItemCFe(uint32_t a_nIndex, EParItemCFe a_eParItemCFe,
                            char* a_sContent, int size);
  void Cupom_InitItemComplementoCfe();
  void Cupom_InitItemComplementoCfe(ItemComplementoCfe* a_iCompl);
  int Cupom_ItemComplementoCfeIsReady();

  // ---- Surcharges, discounts and apportioning
  //      (fiscal_data_controller_acrescimo_desconto.cc) ----
  // Item operations: a_nPerc in hundredths of a percent.
  FD_CODIGO_RESPOSTA Cupom_CheckInsereAcrDescItemCF(
      int a_nRegistroIndex, CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc,
      CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor, uint32_t a_nPerc,
      Financial m_FinValorAcrDesc);
  // Applies the operation and posts it to the item's totalizer (only when
  // the receipt took it). 0; 1 for a kind outside 0-1.
  int Cupom_InsereAcrDescItemCF(int a_nRegistroIndex,
                                CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc,
                                CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor,
                                uint32_t a_nPerc, Financial m_FinValorAcrDesc)
      REQUIRES(main_manager_lock);
  // Takes the item's current surcharge (into cancellations) or discount
  // back out of its totalizer and cancels the item's record. 0; 1 for a
  // kind outside 0-1 with nothing changed.
  int Cupom_CancelaAcrDescItemCF(int a_nRegistroIndex,
                                 CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc) REQUIRES(main_manager_lock);
  // Subtotal operations: a_Valor in hundredths of a percent or in cents.
  FD_CODIGO_RESPOSTA Cupom_CheckInsereAcrDescSubTotalCF(
      CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc,
      CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor, BigInt a_Valor);
  // Stores the operation and posts its apportioned shares (only when the
  // receipt took it). 0; 2 without the accounting base or on a missing
  // totalizer; 4 for a mode outside 0-1.
  int Cupom_InsereAcrDescSubTotalCF(CUPOM_OPER_ACR_DESC a_Tipo_Acr_Desc,
                                    CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor,
                                    BigInt a_Valor) REQUIRES(main_manager_lock);
  // Takes the applied shares back and marks the operation cancelled. 0; 2
  // without the accounting base or on a missing totalizer.
  int Cupom_CancelaAcrDescSubTotalCF() REQUIRES(main_manager_lock);
  int Cupom_GetSTAcrAplicado();
  int Cupom_GetSTDescAplicado();
  int Cupom_GetSTAcrCancelado();
  int Cupom_GetSTDescCancelado();
  Financial Cupom_GetSTValorDescAcr();
  Financial Cupom_GetSTValorCanceladoDescAcr();
  // Percentages in hundredths of a percent, truncated.
  int Cupom_GetSTPercDescAcrEfetivo();
  int Cupom_GetSTPercDescAcrComandado();
  // The receipt's live items per totalizer in a scratch base: 1; 0 for a
  // null base.
  int GetCupomBC_ST(BaseContabil* a_BCCupom);
  // The subtotal operation split over the totalizers of a_BC_dst: 0 done,
  // 1 bad kind, 2 missing totalizer, 4 no totalizer for the rest.
  int RateiaAcrDescSt(BaseContabil* a_BC_dst,
                      AcrescimoDescontoST a_AcrescimoDescontoST) REQUIRES(main_manager_lock);
  // A copy of the receipt with the subtotal operation spread over its
  // items: 1; 0 for a null destination or a missing tax base.
  int Cupom_GetRateioPorItem(Cupom* a_Cupom_dst);
  // ==== end of docops1 block ====

  // ---- Fiscal-memory bridge (fiscal_data_controller_mf.cc) ----
  // Per register kind: a store builds the register from the bound model (or
  // takes the caller's), stamps it (SetCrzMovimentoVersaoDefault) and writes
  // it as the next register of its folder of the process-wide m_MFManager:
  // 1 written, 0 not. A count answers the number of registers of the kind
  // (never below 0). A load reads register `Index` into the caller's object
  // with MFRead's answer: 0 read, 1 failure (negative or missing index,
  // unreadable or foreign text), 2 empty file; a null object answers 1.
  // The loads of the key, mode, transmission, priority, hardware and
  // memory-test kinds bring the folder table up to date first.
  int CodGT_MFStore();
  int CodGT_MFGetRegistersCount();
  int CodGT_MFLoad(MFCodificacaoGT* reg, int Index);
  int CTM_MFStore();
  int CTM_MFGetRegistersCount();
  int CTM_MFLoad(MFContadorCTM* reg, int Index);
  int DadosECF_MFStore();
  int DadosECF_MFGetRegistersCount();
  int DadosECF_MFLoad(MFDadosECF* reg, int Index);
  int DadosContribuinte_MFStore(int a_iTipoUsuario);
  int DadosContribuinte_MFGetRegistersCount();
  int DadosContribuinte_MFLoad(MFDadosUsuario* reg, int Index);
  int DadosReimpressao_MFStore();
  int DadosReimpressao_MFGetRegistersCount();
  int DadosReimpressao_MFLoad(MFFitaDetalhe* reg, int Index);
  // The intervention flag of lost operating time is bit 28 of the mode's
  // cause word.
  int Intervencoes_MFStore(int srcTipo, RtcAbsoluteTime DataHoraInt);
  int Intervencoes_MFGetRegistersCount();
  int Intervencoes_MFLoad(MFIntervencoes* reg, int Index);
  int Moeda_MFStore();
  int Moeda_MFGetRegistersCount();
  int Moeda_MFLoad(MFMoedas* reg, int Index);
  // Writes the fixed basic-software version "01.00.02".
  int SB_MFStore();
  int SB_MFGetRegistersCount();
  int SB_MFLoad(MFSoftwareBasico* reg, int Index);
  int Totalizador_MFStore(int srcIndiceAliquota, int srcImposto,
                          double srcValorPercentual);
  int Totalizador_MFGetRegistersCount();
  int Totalizador_MFLoad(MFAliquotas* reg, int Index);
  int MeioPagamento_MFStore(int srcIndice, char* srcNome, int srcNomeSize,
                            int srcVinculacaoCCD);
  int MeioPagamento_MFGetRegistersCount();
  int MeioPagamento_MFLoad(MFMeioPagamento* reg, int Index);
  // The signature device's public keys; a device that exports nothing
  // leaves the key table empty and the register is written all the same.
  int PublicKeys_MFStore();
  int PublicKeys_MFGetRegistersCount();
  int PublicKeys_MFLoad(MFPublicKeys* reg, int Index);
  // A copy of the given register's entering flag and mode record, timed now;
  // 0 for null.
  int Mode_MFStore(MFMode* mode);
  int Mode_MFGetRegistersCount();
  int Mode_MFLoad(MFMode* reg, int Index);
  // The caller's register itself is stamped and written; 0 for null.
  int Fisco_MFStore(MFFisco* Fisco);
  int Fisco_MFGetRegistersCount();
  int Fisco_MFLoad(MFFisco* reg, int Index);
  // A copy of the given register's priority; 0 for null.
  int Priority_MFStore(MFPriority* priority);
  int Priority_MFGetRegistersCount();
  int Priority_MFLoad(MFPriority* reg, int Index);
  int Guilhotina_MFStore(int a_iSetCutType, int a_nPaperBackConfig);
  int Guilhotina_MFGetRegistersCount();
  int Guilhotina_MFLoad(MFGuilhotina* reg, int Index);
  // The caller's register itself is stamped and written; 0 for null.
  int Hardware_MFStore(MFHardware* mfHardware);
  int Hardware_MFGetRegistersCount();
  int Hardware_MFLoad(MFHardware* reg, int Index);
  int CMBDTest_MFStore(MFCmbdTest* test);
  int CMBDTest_MFGetRegistersCount();
  int CMBDTest_MFLoad(MFCmbdTest* reg, int Index);
  // The Z-reduction register of the day: the fiscal base as it stood at the
  // reduction, the twenty counters, the five sums, the currency and the
  // transmission flag; movement date the day's start (timeInicioEmissao
  // when that is 0) with the configured summer-time flag; start of emission
  // and Z time timeInicioEmissao. After the write, whatever its result,
  // raises the full-memory cause (SetMFMaxRZError) when no Z reduction is
  // left. Answers the write's result.
  int ReducaoZ_MFStore(RtcAbsoluteTime timeInicioEmissao, int a_bRTDValid);
  int ReducaoZ_MFGetRegistersCount();
  int ReducaoZ_MFLoad(MFReducaoZ* reg, int Index);
  // The common stamp of every store: movement date the day's start with the
  // clock's summer-time flag, no Z time (the clock's flag only), CRC 0, CRZ
  // the current counter. Version, kind and write time stay the register's.
  void SetCrzMovimentoVersaoDefault(MFRegister& mfRegister);
  // The write time of the registers this controller's stores write from
  // now on on the calling thread: `at`, or, when `at` is 0 (as on a thread
  // that never named one), the clock as each is written. The executor
  // names a host frame's instant here for the length of its run, so that
  // the registers it writes carry the instant its documents and its
  // journal record carry; a register another thread writes meanwhile (the
  // mode manager's) keeps the clock's.
  void StampRegistersAt(RtcAbsoluteTime at);
  // ---- end of the fiscal-memory bridge ----

  // ---- Payments (fiscal_data_controller_pagamento.cc) ----
  // Checks in this order: no receipt ERR_CUPOM_FECHADO; 29 records, or 19
  // records and a payment that leaves the total unpaid, ERR_FP_MAX; means
  // not programmed ERR_FP_N_REGIST; receipt not with items, subtotalled or
  // totalled ERR_CUPOM_ESTADO. 1 with ERR_NO_ERROR when allowed, else 0.
  BOOL Cupom_CheckEfetuaPagamento(int a_iIndicePagto, Financial a_Valor,
                                  int a_iNrParcelas, EErrorType* a_eError);
  // Registers the payment (record, means amount, vouchers still to issue
  // for a linked means). 0, nothing changed, for a means outside the table
  // or a record the receipt refuses (29 in use, instalments outside 0-99).
  BOOL Cupom_EfetuaPagamento(int a_iIndicePagto, Financial a_Valor,
                             int a_iNrParcelas, int m_iCodPagamentoCFe) REQUIRES(main_manager_lock);
  // 2 without receipt or with a means not programmed; 9 when a registered
  // payment of the reversed means already has a voucher issued; 7 when its
  // registered payments do not cover the amount or the receipt has no room
  // for the new record; else 0.
  FD_CODIGO_RESPOSTA Cupom_CheckEstornoDePagamento(int a_iIndiceMeioEstornado,
                                                   int a_iIndiceMeioEfetivado,
                                                   Financial a_Valor);
  // Moves the amount from the reversed means' registered payments (in
  // order) onto a new record of the other means (CF-e code 7). Answers as
  // the check, but without looking at issued vouchers; on 7 for an amount
  // not covered the record reductions made so far stay.
  FD_CODIGO_RESPOSTA Cupom_EstornaPagamento(int a_iIndiceMeioEstornado,
                                            int a_iIndiceMeioEfetivado,
                                            Financial a_Valor,
                                            int a_iNrParcelasEfetivado) REQUIRES(main_manager_lock);
  // The receipt's change and the table's accumulated change; 1 when the
  // table accepted it (not for a negative amount).
  BOOL Cupom_RegistraTroco(Financial a_Valor) REQUIRES(main_manager_lock);
  // Receipt status 3, 4 and 5, without checks.
  void Cupom_SubTotaliza() REQUIRES(main_manager_lock);
  void Cupom_Totaliza() REQUIRES(main_manager_lock);
  void Cupom_FinalizaPagamentoCupom() REQUIRES(main_manager_lock);

  // Payment records, counted from 0 in the order of registration; the
  // fallback beside each is the answer for a record that does not exist.
  int Cupom_GetQuantidadeFP();
  FD_RP_STATUS Cupom_GetRPStatus(int n);               // RP_NAO_REGISTRADO
  int Cupom_GetRPIndiceFP(int n);                      // -1
  Financial Cupom_GetValorRP(int n);                   // raw -1 (-0,0001)
  int Cupom_GetNrParcelasRP(int n);                    // -1
  int Cupom_GetRPCodPagtoCFe(int n);                   // -1
  char* Cupom_GetRPStrPagtoCFe(int n, char* a_Str, int a_StrSize);  // untouched

  // Payment-means table (means 0 to 19; others answer 0 or "").
  int BaseFormasPagamento_GetNumeroDeFormasDePagamento();
  char* BaseFormasPagamento_GetMeioPagamento(int i, char* dst, int maxsize);
  BOOL BaseFormasPagamento_GetVinculacaoMeioPagamento(int i);
  BOOL BaseFormasPagamento_GetMeioPagamentoProgramado(int i);
  Financial BaseFormasPagamento_GetFPTotal(int i);  // 0 when not programmed
  Financial BaseFormasPagamento_GetTrocoTotal();
  // 0 for a means outside the table or a size below 1; else programs at
  // most min(a_nMaxsize, 15) characters of the name (up to its terminator)
  // with the link flag, and answers 1. The accumulated amount is kept.
  BOOL BaseFormasPagamento_SetMeioPagamento(int i, BOOL a_bPermiteVinculadoCCD,
                                            const char* a_cNomeMeioPgto,
                                            int a_nMaxsize, BOOL a_bZera)
      REQUIRES(main_manager_lock);
  BOOL BaseFormasPagamento_DesProgramaMeioPagamento(int i);  // 1
  BOOL BaseFormasdePagamento_Zera()
      REQUIRES(main_manager_lock);  // every amount and the change 0; 1

  // ---- Credit/debit vouchers and open documents
  //      (fiscal_data_controller_comprovante.cc) ----
  // Record and instalment indexes count from 0. Every operation does
  // nothing when the record or instalment it needs does not exist or is in
  // a state it does not handle; the two availability checks run first.
  //
  // Issues the voucher a_iCOO_CCD for instalment a_iNrParcela of record
  // a_iSequenciaPagto, or, when a_iNrParcelasAusente is not 0, for every
  // instalment of the record not yet issued or reversed.
  void Cupom_OpenCCD(int a_iSequenciaPagto, int a_iIndiceMeioPagamento,
                     int a_iQtdParcelas, int a_iNrParcela, int a_iCOO_CCD,
                     RtcAbsoluteTime a_dtExecStart, int a_iNrParcelasAusente)
      REQUIRES(main_manager_lock);
  void Cupom_ReimprimeCCD() REQUIRES(main_manager_lock);
  void Cupom_Imprime2aViaCCD(RtcAbsoluteTime dtExecStart,
                             RtcAbsoluteTime dtExecEnd) REQUIRES(main_manager_lock);
  // Reverses the first instalment whose voucher COO is a_nCOO_CCD.
  void Cupom_EstornaCCD(int a_nCOO_CCD, int a_nCOO_Estorno,
                        RtcAbsoluteTime a_dtExecStart,
                        int a_iNrParcelasAusente) REQUIRES(main_manager_lock);
  void Cupom_OpenGerencial(int a_iIndiceGerencial, int a_iCOO_GNF,
                           RtcAbsoluteTime a_dtExecStart) REQUIRES(main_manager_lock);
  void Cupom_CloseCCD(RtcAbsoluteTime a_dtExecEnd) REQUIRES(main_manager_lock);
  void Cupom_ResetCCD_Info() REQUIRES(main_manager_lock);
  int Cupom_InsertCCD_Texto(const char* a_src, int a_nSize) REQUIRES(main_manager_lock);
  int Cupom_GetCCD_Texto(char* a_dst, int a_nOffset, int a_nSize);
  int Cupom_GetCCD_Linha(char* a_dst, int a_nSize);
  char* Cupom_GetCCD_Buffer(int* size);
  int Cupom_GetCCD_LinhaIndex();
  RtcAbsoluteTime Cupom_GetExecStartCCD();
  RtcAbsoluteTime Cupom_GetExecEndCCD();
  int Cupom_GetLastCCD_RP_Index();
  int Cupom_GetLastCCD_RP_Parcela();
  int Cupom_GetLastCCD_NrParcelasAusente();
  void Cupom_SetLastCCD_NrParcelasAusente(int a_bAusente) REQUIRES(main_manager_lock);
  // A negative index stands for the last voucher's record or instalment;
  // 0 when the instalment does not exist.
  FD_RP_PARC_STATUS_EMISSAO Cupom_CCD_RP_GetParcelaStatusEmissao(
      int a_nRPIndex, int a_nParcIndex);
  FD_RP_PARC_STATUS_IMPRESSAO Cupom_CCD_RP_GetParcelaStatusImpressao(
      int a_nRPIndex, int a_nParcIndex);
  uint32_t Cupom_GetLastCCD_RP_ParcelaCOOdoCCD();  // 0 when none
  // 1 per reversed instalment, 2 per instalment reversed twice.
  int Cupom_GetQtdCCDcancelados();
  // Vouchers still to issue for record a_nFPIndex; 0 for no such record.
  int Cupom_GetQtdCCDfaltantes(int a_nFPIndex);
  BOOL Cupom_CheckCCDDisponivel(FD_RP_PARC_STATUS_EMISSAO a_TipoEmissao,
                                FD_RP_PARC_STATUS_IMPRESSAO a_TipoImpressao,
                                int a_iSequenciaPagto,
                                int a_iIndiceMeioPagamento, int a_iQtdParcelas,
                                int a_iNrParcela);
  // 1 with the record and instalment numbers (counted from 1) of the first
  // issued or reissued voucher a_nCOO_do_CCD; 0 and both untouched if none.
  BOOL Cupom_CheckEstornoCCDDisponivel(int a_nCOO_do_CCD, int* a_nSeqPag,
                                       int* a_nIndiceParcela);

  // 1 and the generic error (when a_eError is not null) while a receipt,
  // voucher, reversal voucher or management report is open; else 0.
  BOOL Suporte_ExisteDocumentoAberto(EErrorType* a_eError);
  // The generic open-document error as the opening command of a fiscal
  // receipt, a non-fiscal voucher, or a management report or voucher
  // reports it; any other input gives ERR_NO_ERROR.
  static EErrorType Suporte_Especializa_CAT_Error_CF(EErrorType a_eError);
  static EErrorType Suporte_Especializa_CAT_Error_CNF(EErrorType a_eError);
  static EErrorType Suporte_Especializa_CAT_Error_RGCCD(EErrorType a_eError);

  // The two-minute watch over an open voucher or management report.
  int TimeManagerCcdRg_MarkTimeStamp(RtcAbsoluteTime a_dtExecStart);  // 0
  void TimeManagerCcdRg_StopCheck() REQUIRES(main_manager_lock);
  int TimeManagerCcdRg_CheckRgCcdAndCloseForced();
  // What is left of the two minutes, 0 when stopped or run out.
  unsigned long TimeManagerCcdRg_GetRemainingSeconds();
  long TimeManagerCcdRg_GetRemainingTime();  // milliseconds

  // ---- Default configuration (fiscal_data_controller_default_config.cc) --
  // The configuration of a new printer given to the bound model, once per
  // process whatever controller or model asks (later calls do nothing);
  // under mutexFD. Returns 0.
  int InitDefaultConfig() REQUIRES(main_manager_lock);
  // Unprograms the programmed rates (positions 0-29), payment means (1-19),
  // non-fiscal totalizers (2-29) that hold no value, and the report types
  // 1 onwards; each group only when its argument is exactly 1. 1 when done,
  // 0 at the first refused step.
  int ZeraConfiguracoes(int a_bAliquotas, int a_bMeioPagto, int a_bTotNF,
                        int a_bRelGer) REQUIRES(main_manager_lock);
  void InitUnsafeFiscalData() REQUIRES(main_manager_lock);  // the receipt re-initialised

  // ---- Consistency checks (fiscal_data_controller_check.cc) ----
  // 0 when sound, -1 otherwise. The two step-back checks compare the live
  // model with its backup copy, whichever model is bound; a counter that
  // went on past its width's maximum (9,999 to 0 or 1) has not stepped
  // back. The capacity and payment checks read the bound model.
  int CheckFD();
  int CheckRetornoContadoresFixos();
  int CheckRetornoTotalizadoresFixos();
  int CheckOverflowEmTotalizadores();

 private:
  // The accounting base, tax base or totalizer; null for a bad index.
  BaseContabil* GetBaseContabil(int a_BCIndex);
  BaseImposto* GetBaseImposto(int a_BCIndex, int a_BIIndex);
  Totalizador* GetTotalizador(int a_BCIndex, int a_BIIndex, int a_nTotIndex);
  // The non-fiscal totalizer found at an index (see above), with the tax
  // base it was found in; null when none.
  Totalizador* FindTotNF(int a_BCIndex, int a_nIndex, int* a_pBIIndex);
  // Sum of one amount over the totalizers of a tax base whose flag is 1.
  Financial SumProgrammed(int a_BCIndex, int a_BIIndex,
                          Financial (Totalizador::*a_Amount)() const);
  // Sum of one amount of both tax bases of an accounting base.
  Financial SumBothBases(int a_BCIndex,
                         Financial (BaseImposto::*a_Amount)() const);
  int SalvaBase(int a_nFrom, int a_nTo);
  int ConsolidaBase(int a_nBase);
  int ZeraBase(int a_nBase);
  // The bound model for reading: sets no change mark.
  const FiscalDataModel* View() const { return m_FiscalDataModel; }

  // The seal's writes, with the digest the bound model has now.
  int SealWithDigest(const uint32_t* owner, const unsigned char* digest)
      REQUIRES(main_manager_lock);

  // The last sound digest proof: of which model, at which generation, and
  // the digest and version it matched.
  struct DigestProof {
    const FiscalDataModel* model = nullptr;
    uint32_t generation = 0;
    unsigned version = 0;
    unsigned char digest[kFiscalDataHashSize] = {};
  };

  // Writes a store's register as the next of its folder, stamped as
  // StampRegistersAt says: 1 written, 0 not.
  int WriteNextRegister(MFRegister* reg);

  FiscalDataModel* m_FiscalDataModel;
  DigestProof m_Proof GUARDED_BY(main_manager_lock);
};

// The controller unit's process-wide state: the live model, its backup
// copy and the fiscal-memory manager. The controller mutex, mutexFD, is in
// fiscaldata/controller_lock.h.
extern FiscalDataModel g_FiscalDataModel;
extern FiscalDataModel g_FiscalDataModelCopy;
extern MFManager m_MFManager;

// The replay pair of the report road: the journal retriever binds the
// controller to the model once and loads each journal sub-file's snapshot
// through it.
extern FiscalDataModel g_FDModelDLLCopy;
extern FiscalDataController g_FDControllerDLLCopy;

#endif  // VELQARA_FISCALDATA_FISCAL_DATA_CONTROLLER_H_
