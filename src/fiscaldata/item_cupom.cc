#include "fiscaldata/item_cupom.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <type_traits>

namespace {

// A BigInt of magnitude at most 2^95 has at most 29 decimal digits: shifting
// by 30 digits or more leaves 0, and multiplying by 10 96 times leaves 0
// modulo 2^96, so these bounds change no result.
const int kMaxDigitosBigInt = 30;
const int kMaxProdutosPor10 = 96;

// A record that holds an operation of a kind (cancelled or not).
bool HoldsKind(const AcrescimoDesconto& a_Record, CUPOM_OPER_ACR_DESC a_cTipo) {
  return a_Record.Getm_bAplicado() == 1 && a_Record.GetTipo_Acr_Desc() == a_cTipo;
}

bool IsActive(const AcrescimoDesconto& a_Record) {
  return a_Record.Getm_bAplicado() == 1 && a_Record.Getm_bCancelado() == 0;
}

typedef AcrescimoDesconto Records[ItemCupom::MaxNumeroOperAcrescimoDesconto];

// Sum over the records of a kind of their values (applied, not cancelled)
// or of their cancelled values.
Financial SumValues(const Records& a_Records, CUPOM_OPER_ACR_DESC a_cTipo,
                    bool a_bCancelados) {
  Financial t_Soma;
  for (const AcrescimoDesconto& t_Record : a_Records) {
    if (!HoldsKind(t_Record, a_cTipo)) continue;
    t_Soma += a_bCancelados ? t_Record.Getm_FinValorCanceladoAcrDesc()
                            : t_Record.Getm_FinValorAcrDesc();
  }
  return t_Soma;
}

// Percentage of the first active percentage operation of a kind; 0 when
// none.
uint32_t ActivePercentage(const Records& a_Records,
                          CUPOM_OPER_ACR_DESC a_cTipo) {
  for (const AcrescimoDesconto& t_Record : a_Records) {
    if (IsActive(t_Record) && t_Record.GetTipo_Acr_Desc() == a_cTipo &&
        t_Record.GetTipo_Perc_Valor() == CUPOM_OPER_PERCENTUAL) {
      return t_Record.Getm_PercAcrDesc();
    }
  }
  return 0;
}

int AnyHolds(const Records& a_Records, CUPOM_OPER_ACR_DESC a_cTipo) {
  for (const AcrescimoDesconto& t_Record : a_Records) {
    if (HoldsKind(t_Record, a_cTipo)) return 1;
  }
  return 0;
}

// Writes "<integer>,<fraction padded to a_iCasas digits>" (or only the
// integer when a_bFraction is false) into a_str, or answers null when it
// does not fit: the buffer must hold the integer digits, the digits of the
// fraction's value and 2 more, and the whole text with its NUL.
char* WriteDecimal(char* a_str, int a_nstrSize, const char* a_sInteiro,
                   const char* a_sFracao, int a_iCasas, bool a_bFraction) {
  const int t_nInteiro = static_cast<int>(strlen(a_sInteiro));
  const int t_nFracao = static_cast<int>(strlen(a_sFracao));
  if (a_str == nullptr || a_nstrSize < t_nInteiro + t_nFracao + 2) {
    return nullptr;
  }
  const int t_nPad = a_iCasas > t_nFracao ? a_iCasas - t_nFracao : 0;
  const int t_nTexto =
      t_nInteiro + (a_bFraction ? 1 + t_nPad + t_nFracao : 0);
  if (a_nstrSize < t_nTexto + 1) return nullptr;
  char* t_p = a_str;
  memcpy(t_p, a_sInteiro, static_cast<size_t>(t_nInteiro));
  t_p += t_nInteiro;
  if (a_bFraction) {
    *t_p++ = ',';
    memset(t_p, '0', static_cast<size_t>(t_nPad));
    t_p += t_nPad;
    memcpy(t_p, a_sFracao, static_cast<size_t>(t_nFracao));
    t_p += t_nFracao;
  }
  *t_p = '\0';
  return a_str;
}

bool CasasValidas(int a_iCasas) {
  return a_iCasas >= 0 && a_iCasas <= ItemCupom::kMaxCasasDecimais;
}

// Copies min(srcsize, width) bytes; nothing for a null or negative source.
void CopyText(char* a_dst, int a_nWidth, const char* a_src, int a_nSrcSize) {
  if (a_src == nullptr || a_nSrcSize <= 0) return;
  memcpy(a_dst, a_src,
         static_cast<size_t>(a_nSrcSize < a_nWidth ? a_nSrcSize : a_nWidth));
}

}  // namespace

ItemCupom::ItemCupom() {
  // Padding included, so that the digest of a model over its bytes depends
  // only on what was written into it.
  memset(static_cast<void*>(this), 0, sizeof(*this));
  m_ComplementoCfe.Init();
  Init();
}

bool ItemCupom::IsReset() const {
  static_assert(std::is_standard_layout<ItemCupom>::value,
                "the item is compared in byte ranges");
  // A new item (every byte cleared, then Init) made once.
  static const ItemCupom kReset;
  const size_t from = offsetof(ItemCupom, m_cCodigo);
  return m_ItemStatus == kReset.m_ItemStatus &&
         memcmp(reinterpret_cast<const char*>(this) + from,
                reinterpret_cast<const char*>(&kReset) + from,
                sizeof(ItemCupom) - from) == 0;
}

int ItemCupom::Init() {
  m_ItemStatus = ITEM_NAO_REGISTRADO;
  memset(m_cCodigo, ' ', sizeof(m_cCodigo));
  memset(m_cUnidMedida, ' ', sizeof(m_cUnidMedida));
  m_cTipoCalculo = ' ';
  m_iCasasValor = 2;
  m_iCasasQuant = 2;
  m_Quantidade = 0;
  m_ValorUnitario = BigInt();
  m_nBaseImpostoIndex = -1;
  m_nTotalizadorIndex = -1;
  m_nNumeroItem = -1;
  for (AcrescimoDesconto& t_Record : m_AcrescimoDesconto) t_Record.Init();
  return 0;
}

void ItemCupom::Setm_cCodigo(const char* src, int srcsize) {
  CopyText(m_cCodigo, TamanhoCodigo, src, srcsize);
}

void ItemCupom::Setm_cUnidMedida(const char* src, int srcsize) {
  CopyText(m_cUnidMedida, TamanhoUnidMedida, src, srcsize);
}

void ItemCupom::Setm_Quantidade(uint32_t a_Quantidade, int a_iCasasQuant) {
  m_Quantidade = a_Quantidade;
  m_iCasasQuant = a_iCasasQuant;
}

void ItemCupom::Setm_ValorUnitario(BigInt a_ValorUnitario, int a_iCasasValor) {
  m_ValorUnitario = a_ValorUnitario;
  m_iCasasValor = a_iCasasValor;
}

int ItemCupom::Setm_nBaseImpostoIndex(int a_nBaseImpostoIndex) {
  if (a_nBaseImpostoIndex < -1 || a_nBaseImpostoIndex >= kNumeroBasesImposto) {
    return 0;
  }
  m_nBaseImpostoIndex = a_nBaseImpostoIndex;
  return 1;
}

int ItemCupom::Setm_nTotalizadorIndex(int a_nTotalizadorIndex) {
  if (a_nTotalizadorIndex < -1 || a_nTotalizadorIndex >= kNumeroTotalizadores) {
    return 0;
  }
  m_nTotalizadorIndex = a_nTotalizadorIndex;
  return 1;
}

int ItemCupom::Setm_nNumeroItem(int a_nNumeroItem) {
  if (a_nNumeroItem != -1 && (a_nNumeroItem < 1 || a_nNumeroItem > kMaxNumeroItem)) {
    return 0;
  }
  m_nNumeroItem = a_nNumeroItem;
  return 1;
}

const AcrescimoDesconto* ItemCupom::Getm_AcrescimoDesconto(int a_nIndex) const {
  if (a_nIndex < 0 || a_nIndex >= MaxNumeroOperAcrescimoDesconto) return nullptr;
  return &m_AcrescimoDesconto[a_nIndex];
}

AcrescimoDesconto* ItemCupom::Getm_AcrescimoDesconto(int a_nIndex) {
  return const_cast<AcrescimoDesconto*>(
      static_cast<const ItemCupom*>(this)->Getm_AcrescimoDesconto(a_nIndex));
}

namespace {

// The last products computed, by their five inputs: a receipt asks for
// each item's product several times (its total, the receipt's sums, the
// spreading of a subtotal adjustment, its rows), each time the same.
struct KeptProduct {
  uint32_t value[3];
  uint32_t quantity;
  int decimals_value;
  int decimals_quantity;
  char rounding;
  bool used;
  Financial product;
};
const int kKeptProducts = 16;
thread_local KeptProduct t_KeptProducts[kKeptProducts];
thread_local int t_NextKeptProduct = 0;

}  // namespace

Financial ItemCupom::QuantidadeXValorUnitario() const {
  for (const KeptProduct& kept : t_KeptProducts) {
    if (kept.used && kept.quantity == m_Quantidade &&
        kept.value[0] == m_ValorUnitario.number[0] &&
        kept.value[1] == m_ValorUnitario.number[1] &&
        kept.value[2] == m_ValorUnitario.number[2] &&
        kept.decimals_value == m_iCasasValor &&
        kept.decimals_quantity == m_iCasasQuant &&
        kept.rounding == m_cTipoCalculo) {
      return kept.product;
    }
  }
  KeptProduct& kept = t_KeptProducts[t_NextKeptProduct];
  t_NextKeptProduct = (t_NextKeptProduct + 1) % kKeptProducts;
  kept.used = false;
  kept.product = ComputeQuantidadeXValorUnitario();
  memcpy(kept.value, m_ValorUnitario.number, sizeof(kept.value));
  kept.quantity = m_Quantidade;
  kept.decimals_value = m_iCasasValor;
  kept.decimals_quantity = m_iCasasQuant;
  kept.rounding = m_cTipoCalculo;
  kept.used = true;
  return kept.product;
}

Financial ItemCupom::ComputeQuantidadeXValorUnitario() const {
  BigInt t_Produto = m_ValorUnitario * BigInt(m_Quantidade);
  // Decimal places of the exact product; 64 bits so that no pair of
  // decimal counts can overflow.
  const int64_t t_nCasas =
      static_cast<int64_t>(m_iCasasValor) + static_cast<int64_t>(m_iCasasQuant);
  const BigInt t_Dez(10);
  if (t_nCasas <= 2) {
    int64_t t_nVezes = 2 - t_nCasas;
    if (t_nVezes > kMaxProdutosPor10) t_nVezes = kMaxProdutosPor10;
    for (int64_t i = 0; i < t_nVezes; ++i) t_Produto *= t_Dez;
  } else {
    int64_t t_nDigitos = t_nCasas - 2;
    if (t_nDigitos > kMaxDigitosBigInt) t_nDigitos = kMaxDigitosBigInt;
    if (m_cTipoCalculo == 'A') {
      t_Produto.Arredonda(static_cast<unsigned>(t_nDigitos));
    } else {
      t_Produto.Trunca(static_cast<unsigned>(t_nDigitos));
    }
    for (int64_t i = 0; i < t_nDigitos; ++i) t_Produto /= t_Dez;
  }
  // Hundredths to the four implied decimals of Financial.
  return Financial(t_Produto * BigInt(100));
}

Financial ItemCupom::GetValorTotalRegistro() const {
  return QuantidadeXValorUnitario() + Getm_ValorAcr() - Getm_ValorDesc();
}

Financial ItemCupom::GetValorBruto() const {
  return QuantidadeXValorUnitario() + Getm_ValorAcr();
}

Financial ItemCupom::Getm_ValorAcr() const {
  return SumValues(m_AcrescimoDesconto, CUPOM_OPER_ACRESCIMO, false);
}

Financial ItemCupom::Getm_ValorDesc() const {
  return SumValues(m_AcrescimoDesconto, CUPOM_OPER_DESCONTO, false);
}

Financial ItemCupom::Getm_ValorCanceladoAcr() const {
  return SumValues(m_AcrescimoDesconto, CUPOM_OPER_ACRESCIMO, true);
}

Financial ItemCupom::Getm_ValorCanceladoDesc() const {
  return SumValues(m_AcrescimoDesconto, CUPOM_OPER_DESCONTO, true);
}

Financial ItemCupom::Getm_ValorAcrDesc() const {
  return Getm_ValorAcr() - Getm_ValorDesc();
}

uint32_t ItemCupom::GetPercAcr() const {
  return ActivePercentage(m_AcrescimoDesconto, CUPOM_OPER_ACRESCIMO);
}

uint32_t ItemCupom::GetPercDesc() const {
  return ActivePercentage(m_AcrescimoDesconto, CUPOM_OPER_DESCONTO);
}

int ItemCupom::GetAcrAplicado() const {
  return AnyHolds(m_AcrescimoDesconto, CUPOM_OPER_ACRESCIMO);
}

int ItemCupom::GetDescAplicado() const {
  return AnyHolds(m_AcrescimoDesconto, CUPOM_OPER_DESCONTO);
}

FD_CODIGO_RESPOSTA ItemCupom::CheckInsereAcrescimoDesconto(
    CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
    CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, uint32_t a_nPerc,
    Financial a_FinValorAcrDesc) const {
  FD_CODIGO_RESPOSTA t_Codigo = FD_CODIGO_RESPOSTA_ERROR_MAX_ACR_DESC_ATINGIDO;
  for (const AcrescimoDesconto& t_Record : m_AcrescimoDesconto) {
    if (t_Record.Getm_bAplicado() != 0) continue;
    t_Codigo = t_Record.CheckInsereOperacao(a_cTipo_Acr_Desc, a_cTipo_Perc_Valor,
                                            a_nPerc, a_FinValorAcrDesc);
    if (t_Codigo == FD_CODIGO_RESPOSTA_OK) break;
  }
  return t_Codigo;
}

int ItemCupom::InsereAcrescimoDesconto(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                                       CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                                       uint32_t a_nPerc,
                                       Financial a_FinValorAcrDesc) {
  AcrescimoDesconto* t_pRecord = nullptr;
  for (AcrescimoDesconto& t_Record : m_AcrescimoDesconto) {
    if (t_Record.Getm_bAplicado() == 0 || t_Record.Getm_bCancelado() == 1) {
      t_pRecord = &t_Record;
      break;
    }
  }
  if (t_pRecord == nullptr) return 1;
  const FD_CODIGO_RESPOSTA t_Codigo = t_pRecord->InsereOperacao(
      a_cTipo_Acr_Desc, a_cTipo_Perc_Valor, a_nPerc, a_FinValorAcrDesc);
  if (t_Codigo != FD_CODIGO_RESPOSTA_OK) return t_Codigo;
  const bool t_bAcrescimo = a_cTipo_Acr_Desc == CUPOM_OPER_ACRESCIMO;
  switch (m_ItemStatus) {
    case ITEM_REGISTRADO:
      m_ItemStatus = t_bAcrescimo ? ITEM_REGISTRADO_COM_ACRESCIMO
                                  : ITEM_REGISTRADO_COM_DESCONTO;
      break;
    case ITEM_REGISTRADO_COM_ACRESCIMO:
      if (!t_bAcrescimo) m_ItemStatus = ITEM_REGISTRADO_COM_ACRESCIMO_DESCONTO;
      break;
    case ITEM_REGISTRADO_COM_DESCONTO:
      if (t_bAcrescimo) m_ItemStatus = ITEM_REGISTRADO_COM_DESCONTO_ACRESCIMO;
      break;
    default:
      break;
  }
  return t_Codigo;
}

int ItemCupom::CancelaAcrescimoDesconto(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc) {
  for (int i = MaxNumeroOperAcrescimoDesconto - 1; i >= 0; --i) {
    AcrescimoDesconto& t_Record = m_AcrescimoDesconto[i];
    if (!IsActive(t_Record)) continue;
    if (t_Record.GetTipo_Acr_Desc() != a_cTipo_Acr_Desc) return 1;
    t_Record.CancelaOperacao();
    m_ItemStatus = ITEM_REGISTRADO;
    return 0;
  }
  return 1;
}

char* ItemCupom::GetQtdeStr(char* a_str, int a_nstrSize) const {
  if (!CasasValidas(m_iCasasQuant)) return nullptr;
  uint64_t t_nEscala = 1;
  for (int i = 0; i < m_iCasasQuant; ++i) t_nEscala *= 10;
  const uint64_t t_nInteiro = m_Quantidade / t_nEscala;
  const uint64_t t_nFracao = m_Quantidade % t_nEscala;
  char t_sInteiro[24];
  char t_sFracao[24];
  snprintf(t_sInteiro, sizeof(t_sInteiro), "%llu",
           static_cast<unsigned long long>(t_nInteiro));
  snprintf(t_sFracao, sizeof(t_sFracao), "%llu",
           static_cast<unsigned long long>(t_nFracao));
  return WriteDecimal(a_str, a_nstrSize, t_sInteiro, t_sFracao, m_iCasasQuant,
                      t_nFracao != 0);
}

char* ItemCupom::GetValorUnitarioStr(char* a_str, int a_nstrSize) const {
  if (!CasasValidas(m_iCasasValor)) return nullptr;
  BigInt t_Escala(1);
  for (int i = 0; i < m_iCasasValor; ++i) t_Escala *= BigInt(10);
  // The quotient moves toward zero and the remainder is a magnitude, so a
  // negative price below 1 needs its sign written by hand.
  BigInt t_Inteiro = m_ValorUnitario;
  BigInt t_Fracao;
  t_Inteiro.DivisaoComResto(t_Escala, t_Fracao);
  // ToStr needs 31 characters: a sign, 29 digits and a NUL.
  char t_sInteiro[32];
  char t_sFracao[32];
  const bool t_bMenosZero = m_ValorUnitario.Signal() == 0 && !t_Inteiro;
  t_sInteiro[0] = '-';
  t_Inteiro.ToStr(t_sInteiro + (t_bMenosZero ? 1 : 0));
  t_Fracao.ToStr(t_sFracao);
  return WriteDecimal(a_str, a_nstrSize, t_sInteiro, t_sFracao, m_iCasasValor,
                      true);
}
