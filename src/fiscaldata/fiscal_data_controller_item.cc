// The controller's item operations: sale and non-fiscal items with their
// posting into the totalizers, item cancellation, the item getters and the
// item line's tax code.

#include <cstring>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/rateio_acr_desc.h"

namespace {

// Bytes of a text up to its terminator, the terminator included; 0 for
// null.
int TextSizeWithNul(const char* a_sText) {
  return a_sText == nullptr ? 0 : static_cast<int>(std::strlen(a_sText)) + 1;
}

char* EmptyText(char* str, int size) {
  if (str != nullptr && size > 0) str[0] = '\0';
  return str;
}

}  // namespace

int FiscalDataController::Cupom_InsereVendaItemCF(
    const char* a_codigo, const char* a_cUnidMedida, char a_cTipoCalculo,
    uint32_t a_nQuantidade, int a_nCasasQuantidade, uint32_t a_nValorUnitario,
    int a_nCasasValorUnitario, int a_nBaseImpostoIndex, int a_nTotIndex) {
  ItemCupom item;
  item.Init();
  item.SetRegistrado();
  item.Setm_cCodigo(a_codigo, TextSizeWithNul(a_codigo));
  item.Setm_cUnidMedida(a_cUnidMedida, TextSizeWithNul(a_cUnidMedida));
  item.Setm_cTipoCalculo(a_cTipoCalculo);
  item.Setm_Quantidade(a_nQuantidade, a_nCasasQuantidade);
  item.Setm_ValorUnitario(BigInt(a_nValorUnitario), a_nCasasValorUnitario);
  item.Setm_nBaseImpostoIndex(a_nBaseImpostoIndex);
  item.Setm_nTotalizadorIndex(a_nTotIndex);

  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (cupom->GetStatus() == CUPOM_STATUS_NULL) return 0;
  Totalizador* tot = GetTotalizador(cupom->GetBaseContabilIndex(),
                                    a_nBaseImpostoIndex, a_nTotIndex);
  if (tot == nullptr) return 0;
  // Posted only once the receipt holds the item, so the totalizers never
  // count an item the receipt refused.
  if (cupom->InsereRegistroItem(item) != 0) return 0;
  tot->Add(item.GetValorTotalRegistro());
  return 1;
}

int FiscalDataController::Cupom_RegistroItemCNFiscal(int a_iIndiceTotalizadorNF,
                                                     BigInt a_Valor) {
  int bi = Totalizador_GetBIIndexTotNF(BC_IND_NAO_FISCAL,
                                       a_iIndiceTotalizadorNF);
  Totalizador* tot =
      GetTotalizador(BC_IND_NAO_FISCAL, bi, a_iIndiceTotalizadorNF);
  if (tot == nullptr) return 0;

  ItemCupom item;
  item.Init();
  item.SetRegistrado();
  item.Setm_ValorUnitario(a_Valor, 2);
  item.Setm_nBaseImpostoIndex(bi);
  item.Setm_nTotalizadorIndex(a_iIndiceTotalizadorNF);
  char nome[ItemCupom::TamanhoCodigo];
  if (Totalizador_GetNomeNF(BC_IND_NAO_FISCAL, a_iIndiceTotalizadorNF, nome,
                            sizeof(nome)) != nullptr) {
    item.Setm_cCodigo(nome, sizeof(nome));
  }
  item.Setm_cTipoCalculo('T');
  item.Setm_Quantidade(100, 2);

  if (m_FiscalDataModel->GetCupom()->InsereRegistroItem(item) != 0) return 0;
  tot->Add(item.GetValorTotalRegistro());
  tot->IncrementaContador();
  return 1;
}

int FiscalDataController::Cupom_CancelaItem(int a_nItemIndex) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (a_nItemIndex < 0 || cupom->CancelaItem(a_nItemIndex) != 0) return 0;
  Totalizador* tot = GetTotalizador(cupom->GetBaseContabilIndex(),
                                    cupom->GetItemBaseImpostoIndex(a_nItemIndex),
                                    cupom->GetItemTotalizadorIndex(a_nItemIndex));
  if (tot != nullptr) {
    tot->AddCanc(cupom->GetItemValorBruto(a_nItemIndex));
    tot->SubAcr(cupom->GetItemValorAcr(a_nItemIndex));
    tot->SubDesc(cupom->GetItemValorDesc(a_nItemIndex));
  }
  return 0;
}

int FiscalDataController::Cupom_GetNumeroItem(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemNumeroItem(a_nItemIndex);
}

int FiscalDataController::Cupom_GetQuantidadeDeItens() {
  return m_FiscalDataModel->GetCupom()->GetQuantidadeDeItens();
}

BigInt FiscalDataController::Cupom_GetItemValorUnitario(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemValorUnitario(a_nItemIndex);
}

int FiscalDataController::Cupom_GetItemCasasDecValorUnitario(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemValorUnitarioCasasDec(
      a_nItemIndex);
}

int FiscalDataController::Cupom_GetItemCasasDecQtde(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemQuantidadeCasasDec(a_nItemIndex);
}

uint32_t FiscalDataController::Cupom_GetItemQtde(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemQtde(a_nItemIndex);
}

char* FiscalDataController::Cupom_GetItemQtdeStr(int a_nItemIndex, char* str,
                                                 int size) {
  return m_FiscalDataModel->GetCupom()->GetItemQtdeStr(a_nItemIndex, str, size);
}

char* FiscalDataController::Cupom_GetItemValorUnitarioStr(int a_nItemIndex,
                                                          char* str, int size) {
  return m_FiscalDataModel->GetCupom()->GetItemValorUnitarioStr(a_nItemIndex,
                                                                str, size);
}

FD_ITEM_STATUS FiscalDataController::Cupom_GetItemStatus(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemStatus(a_nItemIndex);
}

Financial FiscalDataController::Cupom_GetItemValorTotal(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemValorTotal(a_nItemIndex);
}

Financial FiscalDataController::Cupom_GetItemValorBrutoSemAcr(
    int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemValorBrutoSemAcr(a_nItemIndex);
}

Financial FiscalDataController::Cupom_GetItemValorDesc(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemValorDesc(a_nItemIndex);
}

Financial FiscalDataController::Cupom_GetItemValorCanceladoDesc(
    int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemValorCanceladoDesc(a_nItemIndex);
}

uint32_t FiscalDataController::Cupom_GetItemPercDesc(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemPercDesc(a_nItemIndex);
}

Financial FiscalDataController::Cupom_GetItemValorAcr(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemValorAcr(a_nItemIndex);
}

Financial FiscalDataController::Cupom_GetItemValorCanceladoAcr(
    int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemValorCanceladoAcr(a_nItemIndex);
}

uint32_t FiscalDataController::Cupom_GetItemPercAcr(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemPercAcr(a_nItemIndex);
}

int FiscalDataController::Cupom_GetItemBaseImpostoIndex(int a_nItemIndex) {
  return m_FiscalDataModel->GetCupom()->GetItemBaseImpostoIndex(a_nItemIndex);
}

char* FiscalDataController::Cupom_GetItemCodigo(int a_nItemIndex, char* str,
                                                int size) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  const char* codigo = cupom->GetItemCodigo(a_nItemIndex);
  if (codigo == nullptr) return EmptyText(str, size);
  return Suporte_GetInfo(str, size, codigo,
                         cupom->GetItemCodigoSize(a_nItemIndex));
}

char* FiscalDataController::Cupom_GetItemUnidMedida(int a_nItemIndex,
                                                    char* str, int size) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  const char* unidade = cupom->GetItemUnidMedida(a_nItemIndex);
  if (unidade == nullptr) return EmptyText(str, size);
  return Suporte_GetInfo(str, size, unidade,
                         cupom->GetItemUnidMedidaSize(a_nItemIndex));
}

char* FiscalDataController::Cupom_GetItemTipoCalculo(int a_nItemIndex,
                                                     char* str, int size) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  if (a_nItemIndex < 0 || a_nItemIndex >= cupom->GetQuantidadeDeItens()) {
    return EmptyText(str, size);
  }
  char letter = cupom->GetItemTipoCalculo(a_nItemIndex);
  return Suporte_GetInfo(str, size, &letter, 1);
}

int FiscalDataController::Cupom_GetPercTribItemFiscal(int t_nItemIndex) {
  return velqara::ItemTaxRate(*m_FiscalDataModel->GetCupom(),
                              GetBaseContabil(BC_IND_FISCAL), t_nItemIndex);
}

const char* FiscalDataController::Cupom_GetDescTributacaoItemFiscal(
    int t_nItemIndex, char* aux, int maxsize) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return velqara::TaxCodeText(cupom->GetItemBaseImpostoIndex(t_nItemIndex),
                              cupom->GetItemTotalizadorIndex(t_nItemIndex),
                              Cupom_GetPercTribItemFiscal(t_nItemIndex), aux,
                              maxsize);
}
