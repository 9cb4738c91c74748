// Arithmetic of the receipt's surcharges and discounts, shared by the
// controller's receipt, item and surcharge/discount operations: the values
// of a subtotal operation, the receipt's live items gathered per totalizer
// in a scratch accounting base, the apportioning (rateio) of the subtotal
// operation over those totalizers and over the items, and the tax-code text
// of an item line.
//
// Every division truncates toward zero and a zero divisor gives 0; the
// rounding and tie rules are those the printer prints and records, cent for
// cent. The functions work on the objects they are given and allocate
// nothing; indexes read from a receipt are checked before use.

#ifndef VELQARA_FISCALDATA_RATEIO_ACR_DESC_H_
#define VELQARA_FISCALDATA_RATEIO_ACR_DESC_H_

#include "fiscaldata/acrescimo_desconto.h"
#include "fiscaldata/base_contabil.h"
#include "fiscaldata/cupom.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"

namespace velqara {

// Values of a surcharge or discount on the subtotal. Percentages are
// percent times 10^12; the amount is a whole number of cents.
struct SubtotalOperationValues {
  BigInt percEfetivo;
  BigInt percComandado;
  Financial valor;
};

// From the subtotal and the commanded value (hundredths of a percent for a
// percentage, cents for an amount): 0 with *a_pValues filled, or 4 for a
// mode outside 0-1 (nothing written).
int ComputeSubtotalOperation(Financial a_Subtotal,
                             CUPOM_OPER_PERC_VALOR a_Tipo_Perc_Valor,
                             BigInt a_Valor,
                             SubtotalOperationValues* a_pValues);

// The rate (hundredths of a percent) of the item's totalizer in a_Fiscal,
// the fiscal accounting base; 0 when either index of the item is out of
// range or a_Fiscal is null.
int ItemTaxRate(const Cupom& a_Cupom, const BaseContabil* a_Fiscal,
                int a_nItem);

// Init(0) of a_pDst, then every live item (neither not registered nor
// cancelled) adds its total to its totalizer, which is marked programmed
// and given the item's rate. Items whose indexes are out of range are left
// out.
void FillReceiptBase(const Cupom& a_Cupom, const BaseContabil* a_Fiscal,
                     BaseContabil* a_pDst);

// Adds the subtotal operation, split per totalizer, to the surcharges or
// discounts of a_pDst: shares in proportion to the gross values rounded
// down to the cent, then the rest by the largest-net-value rule (fiscal
// receipt) or by the order of the receipt's first items (non-fiscal
// voucher). 0 done (with no receipt on a voucher the rest stays unplaced),
// 1 kind outside 0-1 (nothing changed), 2 missing totalizer, 4 no totalizer
// for the rest.
int ApportionOverTotalizers(BaseContabil* a_pDst,
                            const AcrescimoDescontoST& a_Operacao,
                            const Cupom* a_pCupom);

// Posts the subtotal operation's shares held in a_Shares (a receipt base it
// was apportioned into) to the totalizers of a_pBase: applying adds the
// surcharge or discount shares; taking back removes them, a surcharge's
// shares going to the cancellations. 0, or 2 at the first missing
// totalizer (those before it already posted).
int PostSubtotalShares(BaseContabil* a_pBase, const BaseContabil& a_Shares,
                       CUPOM_OPER_ACR_DESC a_Tipo, bool a_bTakeBack);

// Copies a_Cupom into *a_pDst (Cupom::CopyInUseFrom) and spreads its applied, not cancelled
// subtotal operation over the copy's items as amount surcharges or
// discounts, each totalizer's rounding rest on its largest item; the
// copy's subtotal record is then cancelled. 1 done, 0 when a tax base is
// missing. a_Fiscal supplies the item rates.
int ApportionOverItems(const Cupom& a_Cupom, const BaseContabil* a_Fiscal,
                       Cupom* a_pDst);

// The tax-code text of an item line into aux (maxsize bytes): "T18,00%" or
// "S05,00%" for a programmed rate of the ICMS or ISSQN base, "F1" to "N3"
// and "FS1" to "NS3" for the fixed totalizers 30 to 38, cut to maxsize - 1
// characters. maxsize of 4 or less answers a constant empty text and
// leaves aux untouched; otherwise aux is cleared first and stays empty for
// any other base or totalizer. Returns the text.
const char* TaxCodeText(int a_nBaseImposto, int a_nTotalizador, int a_nPerc,
                        char* aux, int maxsize);

}  // namespace velqara

#endif  // VELQARA_FISCALDATA_RATEIO_ACR_DESC_H_
