// Cupom: the document the printer is issuing, a fiscal receipt or a
// non-fiscal voucher, with its item slots, payment records, subtotal
// surcharge or discount, consumer data, promotional message, CF-e search
// key and the record of the last credit/debit voucher issued against it.
//
// The fiscal data model holds exactly one. Its life-cycle operations do not
// check the current state (the commands do that before calling); its
// refusals leave it unchanged and are reported by return value only (-1,
// 0 or an FD_CODIGO_RESPOSTA, as each operation states). Every index it is
// given, also one read back from a journal, is checked against its arrays:
// item positions against the item count, payment records against the 30
// records, instalments against the record's instalment count; an index out
// of range gives the operation's failure answer or the getter's fallback,
// never an access outside the arrays.
//
// A plain fixed-size value (about a megabyte, each item holding its own CF-e
// complement), copied byte for byte with the model; it owns nothing and
// allocates nothing. It is not part of the fiscal-data snapshot.
#ifndef VELQARA_FISCALDATA_CUPOM_H_
#define VELQARA_FISCALDATA_CUPOM_H_

#include <stdint.h>

#include <type_traits>

#include "fiscaldata/acrescimo_desconto.h"
#include "fiscaldata/ccd_info.h"
#include "fiscaldata/dados_consumidor.h"
#include "fiscaldata/fd_codigo_resposta.h"
#include "fiscaldata/item_complemento_cfe.h"
#include "fiscaldata/item_cupom.h"
#include "fiscaldata/par_item_cfe.h"
#include "fiscaldata/registro_pagamento.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"
#include "foundation/rtc_time.h"

enum CURRENT_CUPOM_STATUS : int {
  CUPOM_STATUS_NULL = 0,
  CUPOM_STATUS_ABERTO_SEM_ITENS = 1,
  CUPOM_STATUS_ABERTO_COM_ITENS = 2,
  CUPOM_STATUS_SUBTOTALIZADO = 3,
  CUPOM_STATUS_TOTALIZADO = 4,
  CUPOM_STATUS_PAGO = 5,
  PAGO = CUPOM_STATUS_PAGO,  // the same state, as the receipt's printing names it
  CUPOM_STATUS_FECHADO = 6,
  CUPOM_STATUS_CANCELADO_POSTERIOR = 7,
  CUPOM_STATUS_CANCELADO_EM_EMISSAO = 8
};

enum FD_TIPO_CUPOM : int {
  COMPROVANTE_NAO_FISCAL = 0,
  CUPOM_FISCAL = 1
};

class Cupom {
 public:
  static constexpr int kMaxNumberOfItems = 999;
  static constexpr int kMaxNumberOfFormasPagamento = 30;
  // Payment records actually filled: one fewer than the slots.
  static constexpr int kMaxRegistrosPagamento = kMaxNumberOfFormasPagamento - 1;
  static constexpr int kMsgPromocionalSize = 1024;
  static constexpr int kChaveDeBuscaSize = 45;

  Cupom() { Init(); }

  // Status CUPOM_STATUS_NULL, type CUPOM_FISCAL, COO, CCF/GNF and accounting
  // base -1, no items, no payments, both consumer blocks reset, every item
  // and payment slot reset, change and sum 0, subtotal operation reset, both
  // dates 0, voucher record reset, message and key zeroed, complements not
  // ready. The items' CF-e complements are not cleared. Returns 0.
  int Init();

  // --- Life cycle (no state checks) ---
  void AbreCupom(FD_TIPO_CUPOM TipoCupom, int a_nBaseContabilIndex,
                 int a_CCF_GNF, int a_COO);
  void SubTotalizaCupom() { m_Status = CUPOM_STATUS_SUBTOTALIZADO; }
  void TotalizaCupom() { m_Status = CUPOM_STATUS_TOTALIZADO; }
  void FinalizaPagamentoCupom() { m_Status = CUPOM_STATUS_PAGO; }
  void EncerraCupom() { m_Status = CUPOM_STATUS_FECHADO; }
  // CUPOM_STATUS_CANCELADO_POSTERIOR from CUPOM_STATUS_FECHADO, otherwise
  // CUPOM_STATUS_CANCELADO_EM_EMISSAO.
  void CancelaCupom();
  void SetStatus(CURRENT_CUPOM_STATUS a_Status) { m_Status = a_Status; }
  CURRENT_CUPOM_STATUS GetStatus() const { return m_Status; }
  FD_TIPO_CUPOM GetTipoCupom() const { return m_TipoCupom; }
  int GetCOOCupom() const { return m_COO; }
  int GetCCF_GNFCupom() const { return m_CCF_GNF; }
  int GetBaseContabilIndex() const { return m_nBaseContabilIndex; }
  void Setm_nBaseContabilIndex(int a_nIndex) { m_nBaseContabilIndex = a_nIndex; }

  // --- Items ---
  // -1, nothing changed, when 999 slots are in use. Otherwise copies the
  // item into the next slot with a cleared CF-e complement, number = slot +
  // 1, status ITEM_REGISTRADO; adds its total to the sum; the receipt
  // becomes CUPOM_STATUS_ABERTO_COM_ITENS (and its complements ready on the
  // first item); 0.
  int InsereRegistroItem(const ItemCupom& a_ItemCupom);
  // -1 when the position is not below the item count; otherwise the item
  // becomes ITEM_CANCELADO and its total leaves the sum; 0. The previous
  // status is not looked at (callers refuse slots not registered or already
  // cancelled).
  int CancelaItem(unsigned int a_nIndex);
  // The slot itself; null for a position of 999 or more.
  ItemCupom* GetItemCupom(unsigned int a_nIndex);
  // Copies a_Other into this receipt, except the item slots past both
  // receipts' item counts, which keep what they held: a receipt is about a
  // megabyte, almost all of it slots that no item has used.
  void CopyInUseFrom(const Cupom& a_Other);
  int GetQuantidadeDeItens() const { return m_nNumeroDeItensIndex; }
  // Recomputes the sum of the totals of the live items (registered, not
  // cancelled, below the count), stores it as the subtotal and returns it.
  Financial CalculaSomatorioItens();

  // Surcharge or discount on one item (position counted from 0).
  // 4 unless the receipt is CUPOM_STATUS_ABERTO_COM_ITENS; 3 for a position
  // outside the items; 4 unless the item is exactly ITEM_REGISTRADO;
  // otherwise the item's own check.
  FD_CODIGO_RESPOSTA CheckInsereOperacaoAcrDescEmItem(
      int a_nRegistroIndex, CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
      CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, uint32_t a_nPerc,
      Financial a_FinValorAcrDesc) const;
  // The check; when it passes, the item's insertion (its code is answered)
  // and the subtotal recomputed.
  int InsereAcrDescEmItem(int a_nRegistroIndex,
                          CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                          CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                          uint32_t a_nPerc, Financial a_FinValorAcrDesc);
  // The item's cancellation (its code is answered), then the subtotal
  // recomputed; 3, nothing changed, for a position outside the items.
  int CancelaAcrDescEmItem(int a_nRegistroIndex,
                           CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc);

  // Per-item getters: the answer for a position below the item count,
  // otherwise the fallback given.
  int GetItemNumeroItem(unsigned int p) const;                 // -1
  char* GetItemCodigo(unsigned int p);                         // null
  int GetItemCodigoSize(unsigned int p) const;                 // 0
  char* GetItemUnidMedida(unsigned int p);                     // null
  int GetItemUnidMedidaSize(unsigned int p) const;             // 0
  int GetItemBaseImpostoIndex(unsigned int p) const;           // -1
  int GetItemTotalizadorIndex(unsigned int p) const;           // -1
  BigInt GetItemValorUnitario(unsigned int p) const;           // 0
  int GetItemValorUnitarioCasasDec(unsigned int p) const;      // 0
  int GetItemQuantidadeCasasDec(unsigned int p) const;         // 0
  uint32_t GetItemQtde(int p) const;                           // 0
  char* GetItemQtdeStr(int p, char* a_str, int a_nSize) const;           // null
  char* GetItemValorUnitarioStr(int p, char* a_str, int a_nSize) const;  // null
  char GetItemTipoCalculo(unsigned int p) const;               // 0
  FD_ITEM_STATUS GetItemStatus(int p) const;                   // NAO_REGISTRADO
  Financial GetItemValorTotal(unsigned int p) const;           // 0
  Financial GetItemValorBruto(unsigned int p) const;           // 0
  Financial GetItemValorBrutoSemAcr(unsigned int p) const;     // 0
  Financial GetItemValorAcr(unsigned int p) const;             // 0
  Financial GetItemValorDesc(unsigned int p) const;            // 0
  Financial GetItemValorCanceladoAcr(unsigned int p) const;    // 0
  Financial GetItemValorCanceladoDesc(unsigned int p) const;   // 0
  uint32_t GetItemPercAcr(unsigned int p) const;               // 0
  uint32_t GetItemPercDesc(unsigned int p) const;              // 0

  // --- Surcharge or discount on the subtotal ---
  // 4 unless the receipt is CUPOM_STATUS_ABERTO_COM_ITENS or
  // CUPOM_STATUS_SUBTOTALIZADO, or when an operation is applied and not
  // cancelled; otherwise the record's check, and then 3 for a discount
  // larger than the subtotal.
  FD_CODIGO_RESPOSTA CheckInsereOperacaoAcrDescEmST(
      CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
      CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, BigInt a_nPercEfetivo,
      BigInt a_nPercComandado, Financial a_FinValorAcrDesc) const;
  // The record's insertion, without the receipt-level check.
  FD_CODIGO_RESPOSTA InsereAcrDescEmST(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                                       CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                                       BigInt a_nPercEfetivo,
                                       BigInt a_nPercComandado,
                                       Financial a_FinValorAcrDesc);
  // Marks an applied operation cancelled; returns 0 in every case.
  int CancelaAcrDescEmST();
  AcrescimoDescontoST GetAcrescimoDescontoST() const {
    return m_AcrescimoDescontoST;
  }
  BigInt GetSTPercDescAcrEfetivo() const;
  BigInt GetSTPercDescAcrComandado() const;
  Financial GetSTValorDescAcr() const;            // whatever the state
  Financial GetSTValorCanceladoDescAcr() const;   // 0 unless cancelled
  int GetSTAcrAplicado() const;    // applied, not cancelled, a surcharge
  int GetSTDescAplicado() const;   // applied, not cancelled, a discount
  int GetSTAcrCancelado() const;   // applied and cancelled, a surcharge
  int GetSTDescCancelado() const;  // applied and cancelled, a discount

  // --- Payment records ---
  // -1, nothing changed, when 29 records are in use or the instalment count
  // lies outside 0 to 99; otherwise fills the next record (means, amount,
  // instalments, RP_REGISTRADO, CF-e code) and answers 0.
  int InsereRegistroPagamento(int a_iIndicePagto, Financial a_Valor,
                              int a_iNrParcelas, int a_iCodPagamentoCfe);
  // -1 for a record outside 0 to 29 or not RP_REGISTRADO; otherwise its
  // amount drops by a_Valor and, at 0, the record becomes RP_ESTORNADO; 0.
  int EstornaRegistroPagamento(int a_nRegPgtoIndex, Financial a_Valor);
  RegistroPagamento* GetRegistroPagamento(unsigned int a_nIndex);  // null >= 30
  int GetFPQuantidadePagamentosRegistrados() const {
    return m_nNumeroDeRegPgtoIndex;
  }
  int GetMaxNumberOfFormasPagamento() const {
    return kMaxNumberOfFormasPagamento;
  }
  // The instalment of an RP_REGISTRADO record (index 0 to 29); null
  // otherwise or when the record has no such instalment.
  RP_Parcela* GetParcela(int a_iSequenciaPagto, int a_nParcela);
  // The record's instalment count; 0 for an index outside 0 to 29.
  int GetNumParcelas(int a_iSequenciaPagto) const;
  // Record getters for an index below the record count, else the fallback.
  int GetRPIndiceFP(unsigned int n) const;        // -1
  int GetRPCodPagtoCFe(unsigned int n) const;     // -1
  char* GetRPStrPagtoCFe(unsigned int n, char* a_Str, int a_StrSize) const;
  Financial GetRPValor(unsigned int n) const;     // raw -1 (-0,0001)
  FD_RP_STATUS GetRPStatus(unsigned int n) const; // RP_NAO_REGISTRADO
  int GetRPParcelas(unsigned int n) const;        // -1
  // The amounts of the RP_REGISTRADO records.
  Financial GetTotalPagamento() const;
  // -1, change kept, for a negative amount; else stored: 0.
  int Cupom_RegistraTroco(Financial a_Valor);
  Financial GetTroco() const { return m_FinTroco; }

  // --- Credit/debit vouchers ---
  // Resets the voucher record, stores record, instalment, start time and
  // the instalment-absent flag, and gives that instalment the issue and
  // print states and the voucher COO: 0. -1, nothing changed, when the
  // record (0 to 29) or the instalment (below the record's count) does not
  // exist.
  int RegistraOperacaoCCD(FD_RP_PARC_STATUS_EMISSAO a_StatusEmissao,
                          FD_RP_PARC_STATUS_IMPRESSAO a_StatusImpressao,
                          int a_nCCD_RPIndex, int a_nCCD_Parcela,
                          int a_nCCD_COO, RtcAbsoluteTime a_dtExecStart,
                          int a_iNrParcelasAusente);
  // Resets the voucher record and stores the start time.
  void RegistraOperacaoGNF(int32_t, int32_t, RtcAbsoluteTime a_dtExecStart);
  // A negative record or instalment stands for the last voucher's; a
  // negative instalment then still negative means instalment 0 (issue
  // state only). FD_RP_PARC_NAO_EMITIDO / FD_RP_PARC_NAO_IMPRESSO when the
  // instalment does not exist.
  FD_RP_PARC_STATUS_EMISSAO GetParcelaStatusEmissao(int a_nRPIndex,
                                                    int a_nParcIndex) const;
  FD_RP_PARC_STATUS_IMPRESSAO GetParcelaStatusImpressao(int a_nRPIndex,
                                                        int a_nParcIndex) const;
  // The voucher COO on the last voucher's instalment; 0 when none.
  uint32_t GetLastCCD_RP_ParcelaCOOdoCCD() const;
  int GetLastCCD_RP_Index() const { return m_CCDInfo.GetCCD_RPIndex(); }
  int GetLastCCD_RP_Parcela() const { return m_CCDInfo.GetCCD_Parcela(); }
  void SetLastCCD_NrParcelasAusente(int a_b) {
    m_CCDInfo.SetCCD_NrParcelasAusente(a_b);
  }
  int GetLastCCD_NrParcelasAusente() const {
    return m_CCDInfo.GetCCD_NrParcelasAusente();
  }
  int GetCCD_Texto(char* a_dst, int a_nOffset, int a_nSize) const {
    return m_CCDInfo.GetCCD_Texto(a_dst, a_nOffset, a_nSize);
  }
  int GetCCD_Linha(char* a_dst, int a_nSize) {
    return m_CCDInfo.GetCCD_Linha(a_dst, a_nSize);
  }
  int InsertCCD_Texto(const char* a_src, int a_nSize) {
    return m_CCDInfo.InsertCCD_Texto(a_src, a_nSize);
  }
  char* GetCCD_Buffer(int* size) { return m_CCDInfo.GetCCD_Buffer(size); }
  int GetCCD_LinhaIndex() const { return m_CCDInfo.GetCCD_LinhaIndex(); }
  void ResetCCD_Info() { m_CCDInfo.Init(); }
  void FechaCCD(RtcAbsoluteTime a_dtExecEnd) { m_CCDInfo.setDtExecEnd(a_dtExecEnd); }
  void SetCCDExecEnd(RtcAbsoluteTime a_dt) { m_CCDInfo.setDtExecEnd(a_dt); }
  void SetCCDExecStart(RtcAbsoluteTime a_dt) { m_CCDInfo.setDtExecStart(a_dt); }
  RtcAbsoluteTime GetCCDExecStart() const { return m_CCDInfo.getDtExecStart(); }
  RtcAbsoluteTime GetCCDExecEnd() const { return m_CCDInfo.getDtExecEnd(); }

  // --- Consumer, message, dates, key ---
  int InsereDadosConsumidor(const DadosConsumidor& a_Dados);     // 0
  int InsereDadosConsumidorCCD(const DadosConsumidor& a_Dados);  // 0
  DadosConsumidor* GetDadosConsumidor() { return &m_DadosConsumidor; }
  DadosConsumidor* GetDadosConsumidorCCD() { return &m_DadosConsumidorCCD; }
  // Keeps at most 1023 characters (fewer when the text ends first) and a
  // NUL after them; returns 1. A null text or a size below 1 leaves an
  // empty message.
  int SetMsgPromocional(const char* a_sMsg, int a_nSize);
  char* GetMsgPromocional() { return m_cMsgPromocional; }
  int GetMsgPromocionalSize() const { return kMsgPromocionalSize; }
  void SetDataAberturaCupomFiscal(RtcAbsoluteTime a_dt) {
    m_DataAberturaCupomFiscal = a_dt;
  }
  RtcAbsoluteTime GetDataAberturaCupomFiscal() const {
    return m_DataAberturaCupomFiscal;
  }
  void SetDataCancelamentoCupomFiscal(RtcAbsoluteTime a_dt) {
    m_DataCancelamentoCupomFiscal = a_dt;
  }
  RtcAbsoluteTime GetDataCancelamentoCupomFiscal() const {
    return m_DataCancelamentoCupomFiscal;
  }
  // Only a size of 45 is taken: 45 bytes copied, 1. Otherwise 0, unchanged.
  int SetChaveDeBusca(const char* a_sChave, int a_nSize);
  char* GetChaveDeBusca() { return m_sChaveDeBusca; }
  int GetChaveDeBuscaSize() const { return kChaveDeBuscaSize; }

  // --- CF-e complements of the items ---
  // The item's answer for a position below the item count; else 0, null, 0.
  int SetParItemCFe(uint32_t a_nIndex, EParItemCFe a_ePar, const char* a_sContent);
  char* GetParItemCFe(uint32_t a_nIndex, EParItemCFe a_ePar);
  int GetParItemCFeSize(uint32_t a_nIndex, EParItemCFe a_ePar);
  // Clears the complements of the 999 slots and the ready flag. The
  // overload also clears the caller's 999 records (a reader's own set).
  void InitItemComplementoCfe();
  void InitItemComplementoCfe(ItemComplementoCfe* a_iCompl);
  // 0 when the complements are not ready; otherwise copies the 999 slots'
  // complements into the caller's 999 records and answers 1.
  int GetCopyOfItemComplementoCfe(ItemComplementoCfe* a_ReturnComplCfe) const;
  BOOL Getm_ItemComplementoCfeIsReady() const {
    return m_ItemComplementoCfeIsReady;
  }

  // --- Totals ---
  Financial GetSubTotal() const { return m_FinSomaItens; }
  // The subtotal with the applied, not cancelled subtotal operation.
  Financial GetTotal() const;
  // Item discounts of the live items plus the applied, not cancelled
  // subtotal discount.
  Financial GetTotalDesc() const;
  // Item surcharges of the live items only.
  Financial GetTotalAcr() const;

 private:
  // The item at a position below the count; null otherwise.
  ItemCupom* LiveSlot(int64_t a_nPosition);
  const ItemCupom* LiveSlot(int64_t a_nPosition) const;
  // The record at an index below the record count; null otherwise.
  const RegistroPagamento* UsedRecord(unsigned int a_nIndex) const;
  // The instalment of record a_nRPIndex (0 to 29), whatever the record's
  // state; null when either does not exist.
  const RP_Parcela* ExistingParcela(int a_nRPIndex, int a_nParcIndex) const;
  static bool IsLive(const ItemCupom& a_Item);
  bool STOperationActive() const;

  CURRENT_CUPOM_STATUS m_Status;
  int m_COO;
  int m_CCF_GNF;
  int m_nBaseContabilIndex;
  int m_nNumeroDeItensIndex;
  int m_nNumeroDeRegPgtoIndex;
  char m_cMsgPromocional[kMsgPromocionalSize];
  char m_sChaveDeBusca[kChaveDeBuscaSize];
  FD_TIPO_CUPOM m_TipoCupom;
  DadosConsumidor m_DadosConsumidor;
  DadosConsumidor m_DadosConsumidorCCD;
  ItemCupom m_ListaItemCupom[kMaxNumberOfItems];
  RegistroPagamento m_ListaRegistroPagamento[kMaxNumberOfFormasPagamento];
  Financial m_FinTroco;
  Financial m_FinSomaItens;
  AcrescimoDescontoST m_AcrescimoDescontoST;
  RtcAbsoluteTime m_DataAberturaCupomFiscal;
  RtcAbsoluteTime m_DataCancelamentoCupomFiscal;
  CCDInfo m_CCDInfo;
  BOOL m_ItemComplementoCfeIsReady;
};

static_assert(std::is_trivially_copyable<Cupom>::value,
              "Cupom is copied byte for byte with the model");

#endif  // VELQARA_FISCALDATA_CUPOM_H_
