/*
 * Builds up one sales document in a fixed-size object: it is opened, takes items, surcharges,
 * discounts and payments, and is closed or cancelled through a status field. Items and payments
 * fill their arrays from slot 0 upward, two counters mark how far, and cancelled entries keep
 * their slots. m_FinSomaItens holds the running item sum, which insertions and cancellations
 * adjust and CalculaSomatorioItens rebuilds; GetTotal applies the subtotal operation to it on
 * request. Voucher calls note the last instalment in m_CCDInfo for later queries.
 */
#include "fiscaldata/cupom.h"

#include <stddef.h>
#include <string.h>

#include <type_traits>

int Cupom::Init() {
  m_Status = CUPOM_STATUS_NULL;
  m_TipoCupom = CUPOM_FISCAL;
  m_COO = -1;
  m_CCF_GNF = -1;
  m_nBaseContabilIndex = -1;
  m_nNumeroDeItensIndex = 0;
  m_nNumeroDeRegPgtoIndex = 0;
  m_DadosConsumidor.Init();
  m_DadosConsumidorCCD.Init();
  // Slots already reset (those never used, mostly) are passed by: for them
  // Init() would write the bytes they hold.
  for (ItemCupom& item : m_ListaItemCupom) {
    if (!item.IsReset()) item.Init();
  }
  for (RegistroPagamento& record : m_ListaRegistroPagamento) {
    if (!record.IsReset()) record.Init();
  }
  m_FinTroco = Financial();
  m_FinSomaItens = Financial();
  m_AcrescimoDescontoST.Init();
  m_DataAberturaCupomFiscal = 0;
  m_DataCancelamentoCupomFiscal = 0;
  m_CCDInfo.Init();
  memset(m_cMsgPromocional, 0, sizeof(m_cMsgPromocional));
  memset(m_sChaveDeBusca, 0, sizeof(m_sChaveDeBusca));
  // GetCopyOfItemComplementoCfe answers 0 from here until InsereRegistroItem fills slot 0 again.
  m_ItemComplementoCfeIsReady = 0;
  return 0;
}

// Sets the header fields only. Items, payments and sums stay as they are, so Init has to run first
// when the object held an earlier receipt; otherwise new items would be added after the old ones.
void Cupom::AbreCupom(FD_TIPO_CUPOM TipoCupom, int a_nBaseContabilIndex,
                      int a_CCF_GNF, int a_COO) {
  m_COO = a_COO;
  m_CCF_GNF = a_CCF_GNF;
  m_TipoCupom = TipoCupom;
  m_nBaseContabilIndex = a_nBaseContabilIndex;
  m_Status = CUPOM_STATUS_ABERTO_SEM_ITENS;
}

void Cupom::CopyInUseFrom(const Cupom& a_Other) {
  static_assert(std::is_standard_layout<Cupom>::value,
                "the receipt is copied in byte ranges");
  if (this == &a_Other) return;
  // The larger of the two counts is taken so that old items are overwritten too: with 5 items here
  // and 2 in a_Other, slots 0 to 4 are copied, and slots 2 to 4 do not keep this receipt's former
  // items. It has to be worked out before the first memcpy, which replaces this receipt's own
  // count.
  int slots = m_nNumeroDeItensIndex > a_Other.m_nNumeroDeItensIndex
                  ? m_nNumeroDeItensIndex
                  : a_Other.m_nNumeroDeItensIndex;
  // A negative count would turn into a huge size_t in the memcpy below, and one above 999 would
  // run past the item array.
  if (slots < 0) slots = 0;
  if (slots > kMaxNumberOfItems) slots = kMaxNumberOfItems;
  // The copy has three ranges: all before the items, the slots in use, and all from the payment
  // records to the end. This relies on m_ListaRegistroPagamento being declared directly after
  // m_ListaItemCupom; a member placed between them would fall in none of the ranges and be left
  // out.
  const size_t items_begin = offsetof(Cupom, m_ListaItemCupom);
  const size_t items_end = offsetof(Cupom, m_ListaRegistroPagamento);
  char* to = reinterpret_cast<char*>(this);
  const char* from = reinterpret_cast<const char*>(&a_Other);
  memcpy(to, from, items_begin);
  memcpy(to + items_begin, from + items_begin,
         static_cast<size_t>(slots) * sizeof(ItemCupom));
  memcpy(to + items_end, from + items_end, sizeof(Cupom) - items_end);
}

void Cupom::CancelaCupom() {
  // The old status decides the new one, so this has to run while m_Status still tells whether the
  // receipt was closed.
  m_Status = m_Status == CUPOM_STATUS_FECHADO
                 ? CUPOM_STATUS_CANCELADO_POSTERIOR
                 : CUPOM_STATUS_CANCELADO_EM_EMISSAO;
}

// --- Items ---

bool Cupom::IsLive(const ItemCupom& a_Item) {
  FD_ITEM_STATUS status = a_Item.Getm_ItemStatus();
  return status != ITEM_NAO_REGISTRADO && status != ITEM_CANCELADO;
}

// Tests the position only, not the item's status, so a cancelled item is still returned; IsLive is
// the test for that. The 64-bit parameter takes both int and unsigned int callers without changing
// their value: -1 stays negative and 4294967295 stays large, and both give null.
ItemCupom* Cupom::LiveSlot(int64_t a_nPosition) {
  if (a_nPosition < 0 || a_nPosition >= m_nNumeroDeItensIndex ||
      a_nPosition >= kMaxNumberOfItems) {
    return nullptr;
  }
  return &m_ListaItemCupom[a_nPosition];
}

const ItemCupom* Cupom::LiveSlot(int64_t a_nPosition) const {
  // Shares the bounds test with the version above, which changes nothing, so casting const away
  // here writes to no member.
  return const_cast<Cupom*>(this)->LiveSlot(a_nPosition);
}

int Cupom::InsereRegistroItem(const ItemCupom& a_ItemCupom) {
  int slot = m_nNumeroDeItensIndex;
  // Tested before anything is written, so a full receipt is left as it was.
  if (slot < 0 || slot >= kMaxNumberOfItems) return -1;
  // Only the first item raises the flag; it then stays set until Init or InitItemComplementoCfe
  // lowers it.
  if (slot == 0) m_ItemComplementoCfeIsReady = 1;
  ItemCupom& item = m_ListaItemCupom[slot];
  item = a_ItemCupom;
  // The slot starts with an empty complement; the sale fills it next.
  item.Getm_ComplementoCfe()->Init();
  // Overwrites whatever number the caller's item carried. Numbers count from 1 and positions from
  // 0, so the item in slot 4 has number 5, and a cancelled item's number is not given out again.
  item.Setm_nNumeroItem(slot + 1);
  item.SetRegistrado();
  m_FinSomaItens += item.GetValorTotalRegistro();
  m_nNumeroDeItensIndex = slot + 1;
  m_Status = CUPOM_STATUS_ABERTO_COM_ITENS;
  return 0;
}

int Cupom::CancelaItem(unsigned int a_nIndex) {
  ItemCupom* item = LiveSlot(a_nIndex);
  if (item == nullptr) return -1;
  // The item keeps its slot and the count does not drop, so the positions and numbers of later
  // items hold. The total is read after the status change, so the subtraction depends on
  // cancellation leaving GetValorTotalRegistro as it was when the item was added.
  item->SetCancelado();
  m_FinSomaItens -= item->GetValorTotalRegistro();
  return 0;
}

ItemCupom* Cupom::GetItemCupom(unsigned int a_nIndex) {
  // Bounded by the array and not by the item count, so unlike the per-item getters this also
  // reaches slots that no item has filled yet.
  if (a_nIndex >= static_cast<unsigned int>(kMaxNumberOfItems)) return nullptr;
  return &m_ListaItemCupom[a_nIndex];
}

// Rebuilds the sum from the items instead of adjusting it, which is needed after a surcharge or
// discount has changed an item's total. With items of 10.00, 5.00 (cancelled) and 3.00, it stores
// and returns 13.00.
Financial Cupom::CalculaSomatorioItens() {
  Financial sum;
  for (int i = 0; i < m_nNumeroDeItensIndex && i < kMaxNumberOfItems; ++i) {
    if (IsLive(m_ListaItemCupom[i])) {
      sum += m_ListaItemCupom[i].GetValorTotalRegistro();
    }
  }
  m_FinSomaItens = sum;
  return sum;
}

FD_CODIGO_RESPOSTA Cupom::CheckInsereOperacaoAcrDescEmItem(
    int a_nRegistroIndex, CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, uint32_t a_nPerc,
    Financial a_FinValorAcrDesc) const {
  // The receipt's status is looked at before the position, so a subtotalled receipt answers with
  // this code even when the position is also out of range.
  if (m_Status != CUPOM_STATUS_ABERTO_COM_ITENS) {
    return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
  }
  const ItemCupom* item = LiveSlot(a_nRegistroIndex);
  if (item == nullptr) return FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO;
  if (item->Getm_ItemStatus() != ITEM_REGISTRADO) {
    return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
  }
  return item->CheckInsereAcrescimoDesconto(a_cTipo_Acr_Desc,
                                            a_cTipo_Perc_Valor, a_nPerc,
                                            a_FinValorAcrDesc);
}

int Cupom::InsereAcrDescEmItem(int a_nRegistroIndex,
                               CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                               CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                               uint32_t a_nPerc, Financial a_FinValorAcrDesc) {
  FD_CODIGO_RESPOSTA check = CheckInsereOperacaoAcrDescEmItem(
      a_nRegistroIndex, a_cTipo_Acr_Desc, a_cTipo_Perc_Valor, a_nPerc,
      a_FinValorAcrDesc);
  // The item is touched only after the whole check has passed. It also proves that the position is
  // valid, which is why the LiveSlot result below is used without a null test.
  if (check != FD_CODIGO_RESPOSTA_OK) return check;
  int code = LiveSlot(a_nRegistroIndex)
                 ->InsereAcrescimoDesconto(a_cTipo_Acr_Desc, a_cTipo_Perc_Valor,
                                           a_nPerc, a_FinValorAcrDesc);
  // The insertion changes the item's total but not m_FinSomaItens, which GetTotal and the subtotal
  // discount check read; without this step both would work with the old sum.
  CalculaSomatorioItens();
  return code;
}

int Cupom::CancelaAcrDescEmItem(int a_nRegistroIndex,
                                CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc) {
  // Only the position is checked here. Unlike the insertion, the receipt's status is not looked
  // at, and whether there is an operation to cancel is left to the item, whose code is handed back
  // after the sum is rebuilt.
  ItemCupom* item = LiveSlot(a_nRegistroIndex);
  if (item == nullptr) return FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO;
  int code = item->CancelaAcrescimoDesconto(a_cTipo_Acr_Desc);
  CalculaSomatorioItens();
  return code;
}

int Cupom::GetItemNumeroItem(unsigned int p) const {
  // This getter and those after it follow one pattern: LiveSlot checks the position, and a
  // fallback stands in when there is no such item. Cancelled items still answer with their own
  // data, so a caller that adds up values has to look at GetItemStatus as well.
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_nNumeroItem() : -1;
}

char* Cupom::GetItemCodigo(unsigned int p) {
  ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_cCodigo() : nullptr;
}

int Cupom::GetItemCodigoSize(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_cCodigoSize() : 0;
}

char* Cupom::GetItemUnidMedida(unsigned int p) {
  ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_cUnidMedida() : nullptr;
}

int Cupom::GetItemUnidMedidaSize(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_cUnidMedidaSize() : 0;
}

int Cupom::GetItemBaseImpostoIndex(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_nBaseImpostoIndex() : -1;
}

int Cupom::GetItemTotalizadorIndex(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_nTotalizadorIndex() : -1;
}

BigInt Cupom::GetItemValorUnitario(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_ValorUnitario() : BigInt();
}

int Cupom::GetItemValorUnitarioCasasDec(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_iCasasValor() : 0;
}

int Cupom::GetItemQuantidadeCasasDec(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_iCasasQuant() : 0;
}

uint32_t Cupom::GetItemQtde(int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_Quantidade() : 0;
}

char* Cupom::GetItemQtdeStr(int p, char* a_str, int a_nSize) const {
  const ItemCupom* item = LiveSlot(p);
  // Null means that there is no such item, and the caller's buffer has then not been written.
  return item ? item->GetQtdeStr(a_str, a_nSize) : nullptr;
}

char* Cupom::GetItemValorUnitarioStr(int p, char* a_str, int a_nSize) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->GetValorUnitarioStr(a_str, a_nSize) : nullptr;
}

char Cupom::GetItemTipoCalculo(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_cTipoCalculo() : 0;
}

FD_ITEM_STATUS Cupom::GetItemStatus(int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_ItemStatus() : ITEM_NAO_REGISTRADO;
}

Financial Cupom::GetItemValorTotal(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->GetValorTotalRegistro() : Financial();
}

Financial Cupom::GetItemValorBruto(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->GetValorBruto() : Financial();
}

Financial Cupom::GetItemValorBrutoSemAcr(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->QuantidadeXValorUnitario() : Financial();
}

Financial Cupom::GetItemValorAcr(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_ValorAcr() : Financial();
}

Financial Cupom::GetItemValorDesc(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_ValorDesc() : Financial();
}

Financial Cupom::GetItemValorCanceladoAcr(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_ValorCanceladoAcr() : Financial();
}

Financial Cupom::GetItemValorCanceladoDesc(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->Getm_ValorCanceladoDesc() : Financial();
}

uint32_t Cupom::GetItemPercAcr(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->GetPercAcr() : 0;
}

uint32_t Cupom::GetItemPercDesc(unsigned int p) const {
  const ItemCupom* item = LiveSlot(p);
  return item ? item->GetPercDesc() : 0;
}

// --- Subtotal surcharge or discount ---

bool Cupom::STOperationActive() const {
  // Both flags are needed because a cancelled operation remains marked as applied. That lets the
  // getters below tell a cancelled operation from one that was never made.
  return m_AcrescimoDescontoST.Getm_bAplicado() &&
         !m_AcrescimoDescontoST.Getm_bCancelado();
}

FD_CODIGO_RESPOSTA Cupom::CheckInsereOperacaoAcrDescEmST(
    CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, BigInt a_nPercEfetivo,
    BigInt a_nPercComandado, Financial a_FinValorAcrDesc) const {
  if (m_Status != CUPOM_STATUS_ABERTO_COM_ITENS &&
      m_Status != CUPOM_STATUS_SUBTOTALIZADO) {
    return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
  }
  // Only one subtotal operation can be in force at a time; after CancelaAcrDescEmST this test
  // passes again and a new one can follow.
  if (STOperationActive()) return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
  FD_CODIGO_RESPOSTA code = m_AcrescimoDescontoST.CheckInsereOperacao(
      a_cTipo_Acr_Desc, a_cTipo_Perc_Valor, a_nPercEfetivo, a_nPercComandado,
      a_FinValorAcrDesc);
  // Only a discount is limited by the item sum, and one equal to it is accepted: on a sum of
  // 50.00, a discount of 50.00 passes and 50.01 is refused. The record's own refusal comes first
  // and is returned unchanged.
  if (code == FD_CODIGO_RESPOSTA_OK && a_cTipo_Acr_Desc == CUPOM_OPER_DESCONTO &&
      m_FinSomaItens < a_FinValorAcrDesc) {
    return FD_CODIGO_RESPOSTA_ERROR_PAR_INVALIDO;
  }
  return code;
}

FD_CODIGO_RESPOSTA Cupom::InsereAcrDescEmST(
    CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, BigInt a_nPercEfetivo,
    BigInt a_nPercComandado, Financial a_FinValorAcrDesc) {
  // Does not run the check above, unlike InsereAcrDescEmItem, so callers run it first. The item
  // sum needs no rebuilding, because GetTotal applies the operation each time it is read.
  return m_AcrescimoDescontoST.InsereOperacao(a_cTipo_Acr_Desc,
                                              a_cTipo_Perc_Valor, a_nPercEfetivo,
                                              a_nPercComandado,
                                              a_FinValorAcrDesc);
}

int Cupom::CancelaAcrDescEmST() {
  // With nothing applied the flag stays untouched. Once it is set, GetTotal leaves the operation
  // out and the two cancelled getters can report it.
  if (m_AcrescimoDescontoST.Getm_bAplicado()) {
    m_AcrescimoDescontoST.Setm_bCancelado(1);
  }
  return 0;
}

BigInt Cupom::GetSTPercDescAcrEfetivo() const {
  return m_AcrescimoDescontoST.Getm_PercAcrDescEfetivo();
}

BigInt Cupom::GetSTPercDescAcrComandado() const {
  return m_AcrescimoDescontoST.Getm_PercAcrDescComandado();
}

Financial Cupom::GetSTValorDescAcr() const {
  return m_AcrescimoDescontoST.Getm_FinValorAcrDesc();
}

Financial Cupom::GetSTValorCanceladoDescAcr() const {
  return m_AcrescimoDescontoST.Getm_FinValorCanceladoAcrDesc();
}

int Cupom::GetSTAcrAplicado() const {
  return STOperationActive() &&
                 m_AcrescimoDescontoST.GetTipo_Acr_Desc() == CUPOM_OPER_ACRESCIMO
             ? 1
             : 0;
}

int Cupom::GetSTDescAplicado() const {
  return STOperationActive() &&
                 m_AcrescimoDescontoST.GetTipo_Acr_Desc() == CUPOM_OPER_DESCONTO
             ? 1
             : 0;
}

int Cupom::GetSTAcrCancelado() const {
  return m_AcrescimoDescontoST.Getm_bAplicado() &&
                 m_AcrescimoDescontoST.Getm_bCancelado() &&
                 m_AcrescimoDescontoST.GetTipo_Acr_Desc() == CUPOM_OPER_ACRESCIMO
             ? 1
             : 0;
}

int Cupom::GetSTDescCancelado() const {
  return m_AcrescimoDescontoST.Getm_bAplicado() &&
                 m_AcrescimoDescontoST.Getm_bCancelado() &&
                 m_AcrescimoDescontoST.GetTipo_Acr_Desc() == CUPOM_OPER_DESCONTO
             ? 1
             : 0;
}

// --- Payment records ---

int Cupom::InsereRegistroPagamento(int a_iIndicePagto, Financial a_Valor,
                                   int a_iNrParcelas, int a_iCodPagamentoCfe) {
  int slot = m_nNumeroDeRegPgtoIndex;
  // The limit is 29 although the array has 30 slots, so the last slot is never filled here.
  if (slot < 0 || slot >= kMaxRegistrosPagamento) return -1;
  if (a_iNrParcelas < 0 || a_iNrParcelas > RegistroPagamento::kMaxNumeroParcelas) {
    return -1;
  }
  RegistroPagamento& record = m_ListaRegistroPagamento[slot];
  // Clears what an earlier use left in the slot, such as old instalment data, before the new
  // fields go in. Both refusals come before this line, so a refused call does not disturb the
  // slot.
  record.Init();
  record.SetIndicePagto(static_cast<unsigned>(a_iIndicePagto));
  record.SetFinValor(a_Valor);
  record.SetNrParcelas(a_iNrParcelas);
  record.SetStatus(RP_REGISTRADO);
  record.SetCodPagamentoCFe(a_iCodPagamentoCfe);
  m_nNumeroDeRegPgtoIndex = slot + 1;
  return 0;
}

int Cupom::EstornaRegistroPagamento(int a_nRegPgtoIndex, Financial a_Valor) {
  if (a_nRegPgtoIndex < 0 || a_nRegPgtoIndex >= kMaxNumberOfFormasPagamento) {
    return -1;
  }
  RegistroPagamento& record = m_ListaRegistroPagamento[a_nRegPgtoIndex];
  // A record that has been fully reversed is refused here, so it cannot be reversed twice.
  if (record.GetStatus() != RP_REGISTRADO) return -1;
  Financial rest = record.GetFinValor() - a_Valor;
  record.SetFinValor(rest);
  // Only an exact zero ends the record. Reversing 4.00 of 10.00 leaves 6.00 and the record
  // registered; reversing the other 6.00 turns it into RP_ESTORNADO, and GetTotalPagamento then
  // passes it by.
  if (rest == Financial()) record.SetStatus(RP_ESTORNADO);
  return 0;
}

RegistroPagamento* Cupom::GetRegistroPagamento(unsigned int a_nIndex) {
  if (a_nIndex >= static_cast<unsigned int>(kMaxNumberOfFormasPagamento)) {
    return nullptr;
  }
  return &m_ListaRegistroPagamento[a_nIndex];
}

RP_Parcela* Cupom::GetParcela(int a_iSequenciaPagto, int a_nParcela) {
  if (a_iSequenciaPagto < 0 || a_iSequenciaPagto >= kMaxNumberOfFormasPagamento) {
    return nullptr;
  }
  RegistroPagamento& record = m_ListaRegistroPagamento[a_iSequenciaPagto];
  // The status test makes a reversed record's instalments unreachable here, whereas
  // ExistingParcela still finds them.
  if (record.GetStatus() != RP_REGISTRADO ||
      record.GetNrParcelas() < a_nParcela) {
    return nullptr;
  }
  return record.GetParcela(a_nParcela);
}

int Cupom::GetNumParcelas(int a_iSequenciaPagto) const {
  if (a_iSequenciaPagto < 0 || a_iSequenciaPagto >= kMaxNumberOfFormasPagamento) {
    return 0;
  }
  return m_ListaRegistroPagamento[a_iSequenciaPagto].GetNrParcelas();
}

const RegistroPagamento* Cupom::UsedRecord(unsigned int a_nIndex) const {
  // The second bound is not redundant: a negative count cast to unsigned would let nearly every
  // index through the first test.
  if (a_nIndex >= static_cast<unsigned int>(m_nNumeroDeRegPgtoIndex) ||
      a_nIndex >= static_cast<unsigned int>(kMaxNumberOfFormasPagamento)) {
    return nullptr;
  }
  return &m_ListaRegistroPagamento[a_nIndex];
}

int Cupom::GetRPIndiceFP(unsigned int n) const {
  const RegistroPagamento* record = UsedRecord(n);
  return record ? record->GetIndicePagto() : -1;
}

int Cupom::GetRPCodPagtoCFe(unsigned int n) const {
  const RegistroPagamento* record = UsedRecord(n);
  return record ? record->GetCodPagamentoCFe() : -1;
}

char* Cupom::GetRPStrPagtoCFe(unsigned int n, char* a_Str, int a_StrSize) const {
  const RegistroPagamento* record = UsedRecord(n);
  // The fallback is the caller's own buffer, not null, and nothing is written to it. Callers have
  // to prepare its contents beforehand if the index may be out of range.
  return record ? record->GetStrPagamentoCFe(a_Str, a_StrSize) : a_Str;
}

Financial Cupom::GetRPValor(unsigned int n) const {
  const RegistroPagamento* record = UsedRecord(n);
  // The negative fallback tells a missing record apart from a registered one of amount 0.
  return record ? record->GetFinValor() : Financial(-1);
}

FD_RP_STATUS Cupom::GetRPStatus(unsigned int n) const {
  const RegistroPagamento* record = UsedRecord(n);
  return record ? record->GetStatus() : RP_NAO_REGISTRADO;
}

int Cupom::GetRPParcelas(unsigned int n) const {
  const RegistroPagamento* record = UsedRecord(n);
  return record ? record->GetNrParcelas() : -1;
}

Financial Cupom::GetTotalPagamento() const {
  Financial total;
  // Walks all the slots and lets the status decide, so the record count plays no part in the
  // total. Partly reversed records count with what is left of them.
  for (const RegistroPagamento& record : m_ListaRegistroPagamento) {
    if (record.GetStatus() == RP_REGISTRADO) total += record.GetFinValor();
  }
  return total;
}

int Cupom::Cupom_RegistraTroco(Financial a_Valor) {
  if (a_Valor < Financial()) return -1;
  m_FinTroco = a_Valor;
  return 0;
}

// --- Credit/debit vouchers ---

const RP_Parcela* Cupom::ExistingParcela(int a_nRPIndex, int a_nParcIndex) const {
  if (a_nRPIndex < 0 || a_nRPIndex >= kMaxNumberOfFormasPagamento) return nullptr;
  // The record index is checked here, while the instalment index is left to the record's own
  // GetParcela. The record's status is not looked at.
  return m_ListaRegistroPagamento[a_nRPIndex].GetParcela(a_nParcIndex);
}

int Cupom::RegistraOperacaoCCD(FD_RP_PARC_STATUS_EMISSAO a_StatusEmissao,
                               FD_RP_PARC_STATUS_IMPRESSAO a_StatusImpressao,
                               int a_nCCD_RPIndex, int a_nCCD_Parcela,
                               int a_nCCD_COO, RtcAbsoluteTime a_dtExecStart,
                               int a_iNrParcelasAusente) {
  // Comes before the first write, so that a wrong index leaves both the voucher record and the
  // instalments as they were.
  if (ExistingParcela(a_nCCD_RPIndex, a_nCCD_Parcela) == nullptr) return -1;
  RP_Parcela* parcela =
      m_ListaRegistroPagamento[a_nCCD_RPIndex].GetParcela(a_nCCD_Parcela);
  // The reset drops the previous voucher's data, so it has to come before the setters. The two
  // indexes stored next are what the status getters fall back on when they are given negative
  // arguments.
  m_CCDInfo.Init();
  m_CCDInfo.SetCCD_RPIndex(a_nCCD_RPIndex);
  m_CCDInfo.SetCCD_Parcela(a_nCCD_Parcela);
  m_CCDInfo.setDtExecStart(a_dtExecStart);
  m_CCDInfo.SetCCD_NrParcelasAusente(a_iNrParcelasAusente);
  parcela->SetStatusEmissao(a_StatusEmissao);
  parcela->SetStatusImpressao(a_StatusImpressao);
  parcela->SetCOO_do_CCD(static_cast<uint32_t>(a_nCCD_COO));
  return 0;
}

void Cupom::RegistraOperacaoGNF(int32_t, int32_t, RtcAbsoluteTime a_dtExecStart) {
  // The reset also drops the indexes of the last credit/debit voucher, so queries that fall back
  // on them no longer refer to that voucher. The two unnamed arguments are not used.
  m_CCDInfo.Init();
  m_CCDInfo.setDtExecStart(a_dtExecStart);
}

FD_RP_PARC_STATUS_EMISSAO Cupom::GetParcelaStatusEmissao(int a_nRPIndex,
                                                         int a_nParcIndex) const {
  // Each index is replaced on its own. If the last voucher was for record 2, instalment 1, then
  // (-1, -1) reads record 2, instalment 1, while (-1, 0) reads record 2, instalment 0. A record
  // index that is still negative ends in the fallback through ExistingParcela.
  if (a_nRPIndex < 0) a_nRPIndex = m_CCDInfo.GetCCD_RPIndex();
  if (a_nParcIndex < 0) {
    a_nParcIndex = m_CCDInfo.GetCCD_Parcela();
    if (a_nParcIndex < 0) a_nParcIndex = 0;
  }
  const RP_Parcela* parcela = ExistingParcela(a_nRPIndex, a_nParcIndex);
  return parcela ? parcela->GetStatusEmissao() : FD_RP_PARC_NAO_EMITIDO;
}

FD_RP_PARC_STATUS_IMPRESSAO Cupom::GetParcelaStatusImpressao(
    int a_nRPIndex, int a_nParcIndex) const {
  if (a_nRPIndex < 0) a_nRPIndex = m_CCDInfo.GetCCD_RPIndex();
  // There is no second step to instalment 0 here, unlike the issue state above: the stored index
  // goes to ExistingParcela as it is.
  if (a_nParcIndex < 0) a_nParcIndex = m_CCDInfo.GetCCD_Parcela();
  const RP_Parcela* parcela = ExistingParcela(a_nRPIndex, a_nParcIndex);
  return parcela ? parcela->GetStatusImpressao() : FD_RP_PARC_NAO_IMPRESSO;
}

uint32_t Cupom::GetLastCCD_RP_ParcelaCOOdoCCD() const {
  // The number is stored in the instalment and not in m_CCDInfo, so it is looked up through the
  // two stored indexes.
  const RP_Parcela* parcela =
      ExistingParcela(m_CCDInfo.GetCCD_RPIndex(), m_CCDInfo.GetCCD_Parcela());
  return parcela ? parcela->GetCOO_do_CCD() : 0;
}

// --- Consumer, message, key ---

int Cupom::InsereDadosConsumidor(const DadosConsumidor& a_Dados) {
  m_DadosConsumidor.Assign(a_Dados);
  return 0;
}

int Cupom::InsereDadosConsumidorCCD(const DadosConsumidor& a_Dados) {
  m_DadosConsumidorCCD.Assign(a_Dados);
  return 0;
}

int Cupom::SetMsgPromocional(const char* a_sMsg, int a_nSize) {
  // One byte is kept back for the closing NUL, so a size of 1024 or more becomes 1023.
  int size = a_nSize >= kMsgPromocionalSize ? kMsgPromocionalSize - 1 : a_nSize;
  // With size 0 the copy loop ends before it reads a_sMsg, which is what makes a null pointer
  // acceptable; the second loop then writes the single NUL.
  if (a_sMsg == nullptr || size < 0) size = 0;
  // strncpy: stops at the text's end and pads the rest with zeros.
  int i = 0;
  for (; i < size && a_sMsg[i] != '\0'; ++i) m_cMsgPromocional[i] = a_sMsg[i];
  // Runs up to and including index size, so there is a NUL even when the text filled the whole
  // size. For "ABC" with size 5, indexes 3 to 5 become zero; for size 2, "AB" is kept and index 2
  // closes it.
  for (; i <= size; ++i) m_cMsgPromocional[i] = '\0';
  return 1;
}

int Cupom::SetChaveDeBusca(const char* a_sChave, int a_nSize) {
  if (a_sChave == nullptr || a_nSize != kChaveDeBuscaSize) return 0;
  // The field is exactly as long as the key and holds no closing NUL, so readers have to use
  // GetChaveDeBuscaSize and not treat it as a C string.
  memcpy(m_sChaveDeBusca, a_sChave, kChaveDeBuscaSize);
  return 1;
}

// --- CF-e complements ---

int Cupom::SetParItemCFe(uint32_t a_nIndex, EParItemCFe a_ePar,
                         const char* a_sContent) {
  ItemCupom* item = LiveSlot(a_nIndex);
  return item ? item->SetParItemCFe(a_ePar, a_sContent) : 0;
}

char* Cupom::GetParItemCFe(uint32_t a_nIndex, EParItemCFe a_ePar) {
  ItemCupom* item = LiveSlot(a_nIndex);
  return item ? item->GetParItemCFe(a_ePar) : nullptr;
}

int Cupom::GetParItemCFeSize(uint32_t a_nIndex, EParItemCFe a_ePar) {
  ItemCupom* item = LiveSlot(a_nIndex);
  return item ? item->GetParItemCFeSize(a_ePar) : 0;
}

void Cupom::InitItemComplementoCfe() {
  // Only a complement not already cleared is written: the start clears all
  // 999, and untouched ones are not made dirty in the non-volatile file.
  static const ItemComplementoCfe kCleared;
  for (ItemCupom& item : m_ListaItemCupom) {
    ItemComplementoCfe* complement = item.Getm_ComplementoCfe();
    // The comparison is by bytes against a default-constructed complement, so skipping depends on
    // the constructor leaving the same contents as Init(). A difference that carries no meaning
    // costs only one extra write.
    if (memcmp(static_cast<const void*>(complement), static_cast<const void*>(&kCleared),
               sizeof(kCleared)) != 0) {
      complement->Init();
    }
  }
  m_ItemComplementoCfeIsReady = 0;
}

void Cupom::InitItemComplementoCfe(ItemComplementoCfe* a_iCompl) {
  if (a_iCompl != nullptr) {
    for (int i = 0; i < kMaxNumberOfItems; ++i) a_iCompl[i].Init();
  }
  // The receipt's own complements are cleared even when the caller passes null.
  InitItemComplementoCfe();
}

int Cupom::GetCopyOfItemComplementoCfe(ItemComplementoCfe* a_ReturnComplCfe) const {
  if (!m_ItemComplementoCfeIsReady) return 0;
  // A null destination is allowed and still answers 1, so the call can also be used just to ask
  // whether the complements are ready.
  if (a_ReturnComplCfe != nullptr) {
    for (int i = 0; i < kMaxNumberOfItems; ++i) {
      // The cast is needed because Getm_ComplementoCfe has no const form; the complement is only
      // read. Slots beyond the item count are copied too, so entry i matches item position i.
      a_ReturnComplCfe[i] =
          *const_cast<ItemCupom&>(m_ListaItemCupom[i]).Getm_ComplementoCfe();
    }
  }
  return 1;
}

// --- Totals ---

Financial Cupom::GetTotal() const {
  // Works on a copy, so m_FinSomaItens stays the sum before the operation. A sum of 100.00 with a
  // discount of 10.00 gives 90.00, and 100.00 again once the discount is cancelled.
  Financial total = m_FinSomaItens;
  if (STOperationActive()) {
    if (m_AcrescimoDescontoST.GetTipo_Acr_Desc() == CUPOM_OPER_ACRESCIMO) {
      total += m_AcrescimoDescontoST.Getm_FinValorAcrDesc();
    } else if (m_AcrescimoDescontoST.GetTipo_Acr_Desc() == CUPOM_OPER_DESCONTO) {
      total -= m_AcrescimoDescontoST.Getm_FinValorAcrDesc();
    }
  }
  return total;
}

Financial Cupom::GetTotalDesc() const {
  Financial total;
  for (int i = 0; i < m_nNumeroDeItensIndex && i < kMaxNumberOfItems; ++i) {
    if (IsLive(m_ListaItemCupom[i])) total += m_ListaItemCupom[i].Getm_ValorDesc();
  }
  // Item discounts of 2.00 and a subtotal discount of 5.00 give 7.00. GetSTDescAplicado answers 0
  // for a surcharge or a cancelled operation, so neither is added by mistake.
  if (GetSTDescAplicado()) total += m_AcrescimoDescontoST.Getm_FinValorAcrDesc();
  return total;
}

Financial Cupom::GetTotalAcr() const {
  Financial total;
  // The count can be lower than the number of slots holding old data, so the loop stops at it. A
  // surcharge on the subtotal appears in GetTotal and not in this sum.
  for (int i = 0; i < m_nNumeroDeItensIndex && i < kMaxNumberOfItems; ++i) {
    if (IsLive(m_ListaItemCupom[i])) total += m_ListaItemCupom[i].Getm_ValorAcr();
  }
  return total;
}
