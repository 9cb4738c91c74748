/*
 * Splits a surcharge or discount on the receipt subtotal over the tax totalizers and then over the
 * items, cent by cent. ComputeSubtotalOperation turns the command into an amount and an effective
 * percentage; ApportionOverTotalizers applies that percentage to each gross value, cuts to the
 * cent and hands what is left to one of two placing rules. ApportionOverItems fills two equal
 * receipt bases, apportions into one and takes the difference between them as each totalizer's
 * share. Raw Financial values (nr) count hundredths of a cent and percentages are scaled by 10^12,
 * which explains the powers of ten used throughout.
 */
#include "fiscaldata/rateio_acr_desc.h"

#include <stdio.h>
#include <string.h>

#include "fiscaldata/item_cupom.h"

namespace velqara {

namespace {

constexpr int kBases = BaseContabil::kNumberOfBaseImposto;
constexpr int kTotalizadores = BaseImposto::kNumberOfTotalizadores;
// Totalizers 0 to 29 hold programmable rates; 30 to 38 are the fixed tax
// substitution, exempt and not-subject totalizers.
constexpr int kAliquotas = 30;

// Built in BigInt because the scaled products outgrow 64 bits: 100% is 10^14, and times 10^8 cents
// that is 10^22. An exponent of 0 or below gives 1.
BigInt PowerOfTen(int a_nExponent) {
  BigInt value(1);
  for (int i = 0; i < a_nExponent; ++i) value *= BigInt(10);
  return value;
}

// Items that fail this test add nothing to a receipt base, take no share and have no place in the
// voucher's tie order.
bool IsLiveItem(FD_ITEM_STATUS a_Status) {
  return a_Status != ITEM_NAO_REGISTRADO && a_Status != ITEM_CANCELADO;
}

bool InRange(int a_nBase, int a_nTot) {
  return a_nBase >= 0 && a_nBase < kBases && a_nTot >= 0 &&
         a_nTot < kTotalizadores;
}

// Names one totalizer by tax base and index; {-1, -1} marks a free slot in the voucher rule's
// table.
struct TotalizerRef {
  int base;
  int tot;
};

bool SamePair(TotalizerRef a, TotalizerRef b) {
  return a.base == b.base && a.tot == b.tot;
}

// Puts the amount on a totalizer as a surcharge or a discount.
void Post(Totalizador* a_pTot, CUPOM_OPER_ACR_DESC a_Tipo,
          const Financial& a_Valor) {
  // Whatever is not a surcharge is posted as a discount, so the kind has to be checked beforehand,
  // as ApportionOverTotalizers does.
  if (a_Tipo == CUPOM_OPER_ACRESCIMO) {
    a_pTot->AddAcr(a_Valor);
  } else {
    a_pTot->AddDesc(a_Valor);
  }
}

// Places the rest on the chosen totalizer: a surcharge all of it; a
// discount all of it when the candidate's net value covers it, otherwise
// the whole net value. 4 without a candidate, or for a discount on a
// candidate whose net value is not above 0 (only the voucher rule can
// choose one).
int PlaceRest(Totalizador* a_pCandidate, CUPOM_OPER_ACR_DESC a_Tipo,
              Financial* a_pRest) {
  if (a_pCandidate == nullptr) {
    return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
  }
  if (a_Tipo == CUPOM_OPER_ACRESCIMO) {
    a_pCandidate->AddAcr(*a_pRest);
    *a_pRest = Financial();
    return FD_CODIGO_RESPOSTA_OK;
  }
  Financial net = a_pCandidate->GetFinVL();
  // Nothing can be taken here, so the rest would not shrink; the error ends the caller's loop,
  // which would otherwise repeat forever.
  if (!(net > Financial())) {
    return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
  }
  // A discount stops at the net value and the caller's loop goes on with what is left. A rest of
  // 0.05 on a net of 0.03 posts 0.03 and leaves 0.02 for the next candidate.
  if (*a_pRest <= net) {
    a_pCandidate->AddDesc(*a_pRest);
    *a_pRest = Financial();
  } else {
    a_pCandidate->AddDesc(net);
    *a_pRest -= net;
  }
  return FD_CODIGO_RESPOSTA_OK;
}

// Fiscal receipt: the rest goes to the totalizer with the largest positive
// net value; equal values go to the first in the fixed order below.
int PlaceRestByLargestValue(BaseContabil* a_pDst, CUPOM_OPER_ACR_DESC a_Tipo,
                            Financial a_Rest) {
  static const int kFixedOrder[] = {33, 34, 35, 30, 31, 32, 36, 37, 38};
  TotalizerRef order[kBases * kTotalizadores];
  int count = 0;
  // Rates come first, with the bases of one index side by side: {0, 0}, {1, 0}, {0, 1} and so on.
  // The fixed totalizers follow base by base, 33 to 35 ahead of 30 to 32.
  for (int t = 0; t < kAliquotas; ++t) {
    for (int b = 0; b < kBases; ++b) order[count++] = {b, t};
  }
  for (int b = 0; b < kBases; ++b) {
    for (int t : kFixedOrder) order[count++] = {b, t};
  }
  // A surcharge is placed in one pass. A discount may need several, each using up one totalizer
  // before the scan picks the next largest. A rest of 0 or below skips the loop and counts as
  // done.
  while (a_Rest > Financial()) {
    Totalizador* candidate = nullptr;
    Financial best;
    for (int i = 0; i < count; ++i) {
      Totalizador* tot = a_pDst->GetTotalizador(order[i].base, order[i].tot);
      if (tot == nullptr) {
        // Every rate totalizer has to exist, while a missing fixed one is merely left out of the
        // choice.
        if (order[i].tot < kAliquotas) return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
        continue;
      }
      Financial net = tot->GetFinVL();
      // The test is strict and best starts at 0, so a net value of 0 or below cannot win, and
      // among equals the one earliest in the order stays.
      if (net > best) {
        best = net;
        candidate = tot;
      }
    }
    int placed = PlaceRest(candidate, a_Tipo, &a_Rest);
    if (placed != FD_CODIGO_RESPOSTA_OK) return placed;
  }
  return FD_CODIGO_RESPOSTA_OK;
}

// Non-fiscal voucher: the rest goes to the largest net value; equal values
// go to the totalizer whose first item came first.
int PlaceRestByItemOrder(BaseContabil* a_pDst, CUPOM_OPER_ACR_DESC a_Tipo,
                         Financial a_Rest, const Cupom& a_Cupom) {
  constexpr int kTableSize = kBases * kTotalizadores;
  const TotalizerRef kEmpty = {-1, -1};
  TotalizerRef table[kTableSize];
  for (int i = 0; i < kTableSize; ++i) table[i] = kEmpty;
  int items = a_Cupom.GetQuantidadeDeItens();
  // Lists the totalizers in the order their first live item appears. As only the index is
  // compared, items on {0, 5} and then {1, 5} leave just {0, 5} in the table. An item with index
  // -1 matches the first free slot and is not entered.
  for (int item = 0; item < items; ++item) {
    if (!IsLiveItem(a_Cupom.GetItemStatus(item))) continue;
    TotalizerRef ref = {a_Cupom.GetItemBaseImpostoIndex(item),
                        a_Cupom.GetItemTotalizadorIndex(item)};
    for (int i = 0; i < kTableSize; ++i) {
      // The walk matches on the totalizer index alone.
      if (table[i].tot == ref.tot) break;
      if (SamePair(table[i], kEmpty)) {
        table[i] = ref;
        break;
      }
    }
  }

  while (a_Rest > Financial()) {
    Totalizador* candidate = nullptr;
    TotalizerRef candidateRef = kEmpty;
    // A net value of 0 ties with this starting value, so a listed totalizer can be chosen even
    // when no net value is positive. That lets a surcharge find a place where every net value is
    // 0.
    Financial best;
    for (int t = 0; t < kTotalizadores; ++t) {
      for (int b = 0; b < kBases; ++b) {
        Totalizador* tot = a_pDst->GetTotalizador(b, t);
        if (tot == nullptr) return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
        Financial net = tot->GetFinVL();
        TotalizerRef scanned = {b, t};
        if (net > best) {
          best = net;
          candidate = tot;
          candidateRef = scanned;
        } else if (net == best) {
          // Of two tied totalizers, the one nearer the front of the table wins. With items on {0,
          // 1} and then {0, 0}, both at 5.00, the scan meets {0, 0} first, but {0, 1} then takes
          // over because it sits in slot 0.
          for (int i = 0; i < kTableSize && !SamePair(table[i], kEmpty); ++i) {
            if (candidate != nullptr && SamePair(table[i], candidateRef)) break;
            if (SamePair(table[i], scanned)) {
              candidate = tot;
              candidateRef = scanned;
              break;
            }
          }
        }
      }
    }
    int placed = PlaceRest(candidate, a_Tipo, &a_Rest);
    if (placed != FD_CODIGO_RESPOSTA_OK) return placed;
  }
  return FD_CODIGO_RESPOSTA_OK;
}

// The item's amount surcharge or discount, replacing the ones it had.
void ReplaceItemOperation(ItemCupom* a_pItem, Financial a_Valor) {
  // The sign picks the kind and the recorded amount is always positive. A value of 0 records
  // nothing, so the caller has to cancel the item's old operation first.
  if (a_Valor > Financial()) {
    a_pItem->InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO, CUPOM_OPER_VALOR, 0,
                                     a_Valor);
  } else if (a_Valor < Financial()) {
    a_pItem->InsereAcrescimoDesconto(CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, 0,
                                     -a_Valor);
  }
}

}  // namespace

int ComputeSubtotalOperation(Financial a_Subtotal,
                             CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor,
                             BigInt a_Valor,
                             SubtotalOperationValues* a_pValues) {
  BigInt cents = a_Subtotal.nr / BigInt(100);
  if (a_Tipo_Perc_Valor == CUPOM_OPER_PERCENTUAL) {
    BigInt commanded = a_Valor * PowerOfTen(10);
    BigInt product = commanded * cents;
    // Cents times a scaled percentage count 10^14 to the cent, so rounding off 14 digits leaves
    // whole cents. For 10% (1000) of 12.34, 10^13 * 1234 = 1.234 * 10^16 becomes 1.23 * 10^16, and
    // the amount is 1.23.
    product.Arredonda(14);
    a_pValues->percComandado = commanded;
    // Worked back from the rounded amount, so it can differ from the commanded rate: in the same
    // example 1.23 * 10^16 / 1234 = 9967585089141, about 9.97%.
    a_pValues->percEfetivo = product / cents;
    a_pValues->valor = Financial(product / PowerOfTen(12));
    return FD_CODIGO_RESPOSTA_OK;
  }
  if (a_Tipo_Perc_Valor == CUPOM_OPER_VALOR) {
    // 3.00 on a subtotal of 20.00 gives 300 * 10^14 / 2000 = 15 * 10^12, that is 15%. On a
    // subtotal of 0 the percentage is 0, yet the amount below is still the commanded one.
    BigInt effective = (a_Valor * PowerOfTen(14)) / cents;
    a_pValues->percEfetivo = effective;
    a_pValues->percComandado = effective;
    a_pValues->valor = Financial(a_Valor * BigInt(100));
    return FD_CODIGO_RESPOSTA_OK;
  }
  return FD_CODIGO_RESPOSTA_ERROR_ACR_DESC_NAO_EXECUTADO;
}

int ItemTaxRate(const Cupom& a_Cupom, const BaseContabil* a_Fiscal,
                int a_nItem) {
  if (a_Fiscal == nullptr) return 0;
  const Totalizador* tot =
      a_Fiscal->GetTotalizador(a_Cupom.GetItemBaseImpostoIndex(a_nItem),
                               a_Cupom.GetItemTotalizadorIndex(a_nItem));
  return tot == nullptr ? 0 : tot->GetPercTrib();
}

void FillReceiptBase(const Cupom& a_Cupom, const BaseContabil* a_Fiscal,
                     BaseContabil* a_pDst) {
  a_pDst->Init(Financial());
  int items = a_Cupom.GetQuantidadeDeItens();
  for (int item = 0; item < items; ++item) {
    if (!IsLiveItem(a_Cupom.GetItemStatus(item))) continue;
    int base = a_Cupom.GetItemBaseImpostoIndex(item);
    int totIndex = a_Cupom.GetItemTotalizadorIndex(item);
    Totalizador* tot = a_pDst->GetTotalizador(base, totIndex);
    if (tot == nullptr) continue;
    // ApportionOverItems later skips every totalizer without this mark.
    tot->SetProgramado(1);
    tot->SetPercTrib(ItemTaxRate(a_Cupom, a_Fiscal, item));
    a_pDst->AdicionaValor(base, totIndex, a_Cupom.GetItemValorTotal(item));
  }
}

int ApportionOverTotalizers(BaseContabil* a_pDst,
                            const AcrescimoDescontoST& a_Operacao,
                            const Cupom* a_pCupom) {
  CUPOM_OPER_ACR_DESC tipo = a_Operacao.GetTipo_Acr_Desc();
  // Checked before anything is posted: an unknown kind could never place
  // its rest.
  if (tipo != CUPOM_OPER_ACRESCIMO && tipo != CUPOM_OPER_DESCONTO) {
    return FD_CODIGO_RESPOSTA_ERROR;
  }
  const BigInt perc = a_Operacao.Getm_PercAcrDescEfetivo();
  const BigInt scale = PowerOfTen(12);
  Financial placed;
  for (int b = 0; b < kBases; ++b) {
    for (int t = 0; t < kTotalizadores; ++t) {
      Totalizador* tot = a_pDst->GetTotalizador(b, t);
      if (tot == nullptr) return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
      // Cutting 14 digits keeps whole cents and never rounds up. With gross values of 10.00 and
      // 5.00 and a surcharge of 1.00, the percentage is 6666666666666 and the shares are 0.66 and
      // 0.33, which leaves 0.01 to place.
      BigInt share = (tot->GetFinVB().nr / BigInt(100)) * perc;
      share.Trunca(14);
      Financial value(share / scale);
      if (value > Financial()) {
        placed += value;
        Post(tot, tipo, value);
      }
    }
  }
  // Shares were taken from gross values, but the placing rules compare net values, which by now
  // include the shares just posted. They must therefore run after the loop.
  Financial rest = a_Operacao.Getm_FinValorAcrDesc() - placed;
  if (a_pCupom != nullptr && a_pCupom->GetTipoCupom() == CUPOM_FISCAL) {
    return PlaceRestByLargestValue(a_pDst, tipo, rest);
  }
  if (a_pCupom == nullptr) return FD_CODIGO_RESPOSTA_OK;
  return PlaceRestByItemOrder(a_pDst, tipo, rest, *a_pCupom);
}

// Nothing is recomputed here, so taking back undoes an earlier posting only when given the same
// shares and kind. A kind other than surcharge or discount posts nothing and still answers 0.
int PostSubtotalShares(BaseContabil* a_pBase, const BaseContabil& a_Shares,
                       CUPOM_OPER_ACR_DESC a_Tipo, bool a_bTakeBack) {
  for (int b = 0; b < kBases; ++b) {
    for (int t = 0; t < kTotalizadores; ++t) {
      Totalizador* tot = a_pBase->GetTotalizador(b, t);
      const Totalizador* share = a_Shares.GetTotalizador(b, t);
      if (tot == nullptr || share == nullptr) {
        return FD_CODIGO_RESPOSTA_ERROR_ESTRUTURAS_INTERNAS_FD;
      }
      if (a_Tipo == CUPOM_OPER_ACRESCIMO) {
        if (a_bTakeBack) {
          tot->SubAcr(share->GetFinAcr());
          tot->AddCanc(share->GetFinAcr());
        } else {
          tot->AddAcr(share->GetFinAcr());
        }
      } else if (a_Tipo == CUPOM_OPER_DESCONTO) {
        if (a_bTakeBack) {
          tot->SubDesc(share->GetFinDesc());
        } else {
          tot->AddDesc(share->GetFinDesc());
        }
      }
    }
  }
  return FD_CODIGO_RESPOSTA_OK;
}

int ApportionOverItems(const Cupom& a_Cupom, const BaseContabil* a_Fiscal,
                       Cupom* a_pDst) {
  a_pDst->CopyInUseFrom(a_Cupom);
  BaseContabil plain;
  BaseContabil apportioned;
  // Both bases start out equal and only the second receives the operation, so the difference
  // between their net values is the operation alone.
  FillReceiptBase(a_Cupom, a_Fiscal, &plain);
  FillReceiptBase(a_Cupom, a_Fiscal, &apportioned);
  AcrescimoDescontoST operacao = a_pDst->GetAcrescimoDescontoST();
  // Without an active operation every share is 0, and the item loop merely rewrites the items' own
  // surcharges and discounts as amounts.
  if (operacao.Getm_bAplicado() && !operacao.Getm_bCancelado()) {
    ApportionOverTotalizers(&apportioned, operacao, &a_Cupom);
  }
  const bool desconto = operacao.GetTipo_Acr_Desc() == CUPOM_OPER_DESCONTO;

  int items = a_pDst->GetQuantidadeDeItens();
  for (int b = 0; b < kBases; ++b) {
    // An answer of 0 can come after items of an earlier base were changed, and it leaves the
    // copy's subtotal record uncancelled.
    if (plain.GetBaseImposto(b) == nullptr ||
        apportioned.GetBaseImposto(b) == nullptr) {
      return 0;
    }
    for (int t = 0; t < kTotalizadores; ++t) {
      const Totalizador* plainTot = plain.GetTotalizador(b, t);
      Financial total = plainTot->GetFinVL();
      // Passes over totalizers that no live item used and keeps the divisor below above 0.
      if (plainTot->GetProgramado() != 1 || !(total > Financial())) continue;
      Financial target = apportioned.GetTotalizador(b, t)->GetFinVL();
      Financial share = total - target;
      if (share < Financial()) share = -share;

      Financial sum;
      ItemCupom* largest = nullptr;
      for (int item = 0; item < items; ++item) {
        ItemCupom* it = a_pDst->GetItemCupom(item);
        if (it == nullptr || !IsLiveItem(it->Getm_ItemStatus()) ||
            it->Getm_nBaseImpostoIndex() != b ||
            it->Getm_nTotalizadorIndex() != t) {
          continue;
        }
        // Read before the item's own operation is cancelled, because the share is in proportion to
        // the item total that includes it.
        Financial fraction = it->GetValorTotalRegistro() / total;
        Financial value = fraction * share;
        value.Arredonda(2);
        if (desconto) value = -value;
        // The item's own operation and its share merge into one signed amount: a surcharge of 0.50
        // with a discount share of 0.20 becomes a surcharge of 0.30.
        if (it->GetAcrAplicado()) {
          value += it->Getm_ValorAcr();
          it->CancelaAcrescimoDesconto(CUPOM_OPER_ACRESCIMO);
        } else if (it->GetDescAplicado()) {
          value -= it->Getm_ValorDesc();
          it->CancelaAcrescimoDesconto(CUPOM_OPER_DESCONTO);
        }
        ReplaceItemOperation(it, value);
        Financial itemTotal = it->GetValorTotalRegistro();
        sum += itemTotal;
        // Among equal totals the first item stays the largest.
        if (largest == nullptr ||
            itemTotal > largest->GetValorTotalRegistro()) {
          largest = it;
        }
      }
      // Three items of 10.00 sharing a discount of 1.00 get 0.33 each and add up to 29.01 against
      // a target of 29.00. The item's present amount is added back because it is about to be
      // cancelled: 29.00 - 29.01 - 0.33 = -0.34, so the first item's discount becomes 0.34.
      if (largest != nullptr && sum != target) {
        Financial rest = target - sum + largest->Getm_ValorAcrDesc();
        largest->CancelaAcrescimoDesconto(CUPOM_OPER_ACRESCIMO);
        largest->CancelaAcrescimoDesconto(CUPOM_OPER_DESCONTO);
        if (rest > Financial()) {
          largest->InsereAcrescimoDesconto(CUPOM_OPER_ACRESCIMO,
                                           CUPOM_OPER_VALOR, 0, rest);
        } else {
          largest->InsereAcrescimoDesconto(CUPOM_OPER_DESCONTO,
                                           CUPOM_OPER_VALOR, 0, -rest);
        }
      }
    }
  }
  // The operation now sits in the items; left applied on the subtotal as well, it would count
  // twice.
  if (a_pDst->GetAcrescimoDescontoST().Getm_bAplicado()) {
    a_pDst->CancelaAcrDescEmST();
  }
  return 1;
}

const char* TaxCodeText(int a_nBaseImposto, int a_nTotalizador, int a_nPerc,
                        char* aux, int maxsize) {
  // Indexed by base and by totalizer minus 30, so base 1 with totalizer 36 gives NS1.
  static const char* const kFixed[kBases][kTotalizadores - kAliquotas] = {
      {"F1", "F2", "F3", "I1", "I2", "I3", "N1", "N2", "N3"},
      {"FS1", "FS2", "FS3", "IS1", "IS2", "IS3", "NS1", "NS2", "NS3"}};
  // The answer here is not aux, so callers must use the returned pointer.
  if (aux == nullptr || maxsize <= 4) return "";
  memset(aux, 0, static_cast<size_t>(maxsize));
  if (!InRange(a_nBaseImposto, a_nTotalizador)) return aux;
  size_t size = static_cast<size_t>(maxsize);
  if (a_nTotalizador < kAliquotas) {
    // A rate of 1800 splits into 18 and 00 around character 44, the comma. The full text needs 8
    // bytes with its terminator; snprintf cuts it to fit a smaller buffer and still terminates it.
    snprintf(aux, size,
             a_nBaseImposto == 0 ? "T%02d%c%02d%%" : "S%02d%c%02d%%",
             a_nPerc / 100, 44, a_nPerc % 100);
  } else {
    snprintf(aux, size, "%s",
             kFixed[a_nBaseImposto][a_nTotalizador - kAliquotas]);
  }
  return aux;
}

}  // namespace velqara
