// ItemCupom: one line of the open receipt, a sale item of a fiscal receipt
// or a non-fiscal item of a non-fiscal voucher.
//
// It holds the item code and unit, the quantity and unit price as integers
// with their decimal places, the rounding rule, the tax base and totalizer
// it posts to, two surcharge/discount records and its own CF-e complement
// (held by value, so the item, and the receipt that holds 999 of them, is
// copied byte for byte with no reference to anything outside). The item
// total, quantity times unit price brought to two decimals and adjusted by
// the applied surcharges and discounts, is what the receipt's subtotal and
// the totalizers accumulate.
//
// The surcharge/discount operations answer FD_CODIGO_RESPOSTA codes (or 1
// when no record fits); the text forms answer null when the caller's buffer
// is too small. Nothing here allocates memory.

#ifndef VELQARA_FISCALDATA_ITEM_CUPOM_H_
#define VELQARA_FISCALDATA_ITEM_CUPOM_H_

#include <stdint.h>

#include <type_traits>

#include "fiscaldata/acrescimo_desconto.h"
#include "fiscaldata/base_contabil.h"
#include "fiscaldata/base_imposto.h"
#include "fiscaldata/item_complemento_cfe.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"

enum FD_ITEM_STATUS : int {
  ITEM_NAO_REGISTRADO = 0,
  ITEM_REGISTRADO = 1,
  ITEM_REGISTRADO_COM_ACRESCIMO = 2,
  ITEM_REGISTRADO_COM_DESCONTO = 3,
  ITEM_REGISTRADO_COM_ACRESCIMO_DESCONTO = 4,
  ITEM_REGISTRADO_COM_DESCONTO_ACRESCIMO = 5,
  ITEM_CANCELADO = 6
};

class ItemCupom {
 public:
  static constexpr int TamanhoCodigo = 15;
  static constexpr int TamanhoUnidMedida = 4;
  static constexpr int MaxNumeroOperAcrescimoDesconto = 2;
  // Ranges of the indexes an item accepts: tax bases 0 (ICMS) and 1
  // (ISSQN), totalizers 0 to 38 within a tax base, item numbers 1 to 999 (a
  // 1-based position in the receipt). -1 stands for "none" in all three.
  static constexpr int kNumeroBasesImposto = BaseContabil::kNumberOfBaseImposto;
  static constexpr int kNumeroTotalizadores =
      BaseImposto::kNumberOfTotalizadores;
  static constexpr int kMaxNumeroItem = 999;
  // Highest decimal count the text forms write.
  static constexpr int kMaxCasasDecimais = 18;

  // Every byte cleared, the complement at its Init values, then Init.
  ItemCupom();

  // Status ITEM_NAO_REGISTRADO, code and unit blank, calculation type
  // blank, 2 decimals for price and quantity, quantity and price 0, tax
  // base, totalizer and item number -1, both surcharge/discount records
  // reset. The CF-e complement is left as it is. Returns 0.
  int Init();
  // True when Init() would change no byte: the status and every byte from
  // the code to the end equal those of a new item after Init(). (Slots of
  // a receipt that were never used answer true, so a receipt's reset can
  // pass them by.) Init() must write nothing else.
  bool IsReset() const;

  // --- Fields ---
  // Copy min(srcsize, width) bytes over the current text (callers pass the
  // text's length plus one, so a shorter text carries its NUL); a null or
  // negative-sized source copies nothing.
  void Setm_cCodigo(const char* src, int srcsize);
  void Setm_cUnidMedida(const char* src, int srcsize);
  char* Getm_cCodigo() { return m_cCodigo; }
  const char* Getm_cCodigo() const { return m_cCodigo; }
  char* Getm_cUnidMedida() { return m_cUnidMedida; }
  const char* Getm_cUnidMedida() const { return m_cUnidMedida; }
  int Getm_cCodigoSize() const { return TamanhoCodigo; }
  int Getm_cUnidMedidaSize() const { return TamanhoUnidMedida; }

  // "A" rounds the item amount, any other letter truncates it.
  void Setm_cTipoCalculo(char a_cTipoCalculo) { m_cTipoCalculo = a_cTipoCalculo; }
  char Getm_cTipoCalculo() const { return m_cTipoCalculo; }

  // The quantity and the unit price as integers scaled by 10^decimals.
  void Setm_Quantidade(uint32_t a_Quantidade, int a_iCasasQuant);
  void Setm_ValorUnitario(BigInt a_ValorUnitario, int a_iCasasValor);
  uint32_t Getm_Quantidade() const { return m_Quantidade; }
  int Getm_iCasasQuant() const { return m_iCasasQuant; }
  BigInt Getm_ValorUnitario() const { return m_ValorUnitario; }
  int Getm_iCasasValor() const { return m_iCasasValor; }

  // Range-checked: a value outside the ranges above (other than -1) is
  // refused with 0 and the stored index kept; 1 when stored.
  int Setm_nBaseImpostoIndex(int a_nBaseImpostoIndex);
  int Setm_nTotalizadorIndex(int a_nTotalizadorIndex);
  int Setm_nNumeroItem(int a_nNumeroItem);
  int Getm_nBaseImpostoIndex() const { return m_nBaseImpostoIndex; }
  int Getm_nTotalizadorIndex() const { return m_nTotalizadorIndex; }
  int Getm_nNumeroItem() const { return m_nNumeroItem; }

  void SetRegistrado() { m_ItemStatus = ITEM_REGISTRADO; }
  void SetCancelado() { m_ItemStatus = ITEM_CANCELADO; }
  FD_ITEM_STATUS Getm_ItemStatus() const { return m_ItemStatus; }

  // The item's own complement: replaced by a copy, or reached in place.
  void Setm_ComplementoCfe(const ItemComplementoCfe& a_ComplementoCfe) {
    m_ComplementoCfe = a_ComplementoCfe;
  }
  ItemComplementoCfe* Getm_ComplementoCfe() { return &m_ComplementoCfe; }
  const ItemComplementoCfe* Getm_ComplementoCfe() const {
    return &m_ComplementoCfe;
  }

  // The record in slot a_nIndex (0 or 1); null outside that range.
  AcrescimoDesconto* Getm_AcrescimoDesconto(int a_nIndex);
  const AcrescimoDesconto* Getm_AcrescimoDesconto(int a_nIndex) const;

  // --- Arithmetic ---
  // Quantity times unit price in hundredths, rounded ("A", an exact half to
  // the even neighbour) or truncated at the digits beyond the second
  // decimal, as a Financial (so its last two decimals are always 0).
  Financial QuantidadeXValorUnitario() const;
  // QuantidadeXValorUnitario plus the applied surcharges minus the applied
  // discounts (cancelled operations count 0).
  Financial GetValorTotalRegistro() const;
  // QuantidadeXValorUnitario plus the applied surcharges.
  Financial GetValorBruto() const;

  // Sums over the two records: values of the applied, not cancelled
  // surcharges or discounts; cancelled values of the cancelled ones; the
  // net surcharges minus discounts.
  Financial Getm_ValorAcr() const;
  Financial Getm_ValorDesc() const;
  Financial Getm_ValorCanceladoAcr() const;
  Financial Getm_ValorCanceladoDesc() const;
  Financial Getm_ValorAcrDesc() const;
  // Percentage (hundredths of a percent) of the first applied, not
  // cancelled percentage surcharge or discount; 0 when none.
  uint32_t GetPercAcr() const;
  uint32_t GetPercDesc() const;
  // 1 when a record is applied (cancelled or not) and holds that kind.
  int GetAcrAplicado() const;
  int GetDescAplicado() const;

  // --- Surcharge/discount records ---
  // Only records never applied are considered, slot 0 first: the first
  // one whose record check passes answers 0; when none passes, the last
  // failing code; with both records applied (cancelled or not), 8.
  FD_CODIGO_RESPOSTA CheckInsereAcrescimoDesconto(
      CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
      CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor, uint32_t a_nPerc,
      Financial a_FinValorAcrDesc) const;
  // Stores the operation in the first record (slot 0 first) that is free or
  // holds a cancelled operation, which it replaces; 1 when there is none.
  // On success the status moves (registered to "with surcharge" or "with
  // discount", and from those to the combined states on the other kind).
  // Answers the record's code.
  int InsereAcrescimoDesconto(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc,
                              CUPOM_OPER_PERC_VALOR a_cTipo_Perc_Valor,
                              uint32_t a_nPerc, Financial a_FinValorAcrDesc);
  // Cancels the last applied, not cancelled operation (slot 1 first) when
  // it is of the given kind, and sets the status back to ITEM_REGISTRADO:
  // answers 0. Answers 1 and changes nothing when that operation is of the
  // other kind or there is none.
  int CancelaAcrescimoDesconto(CUPOM_OPER_ACR_DESC a_cTipo_Acr_Desc);

  // --- Text forms ---
  // Quantity: the integer part, then, when the fraction is not 0, a comma
  // and the fraction padded with leading zeros to the decimal count ("2"
  // for 2,000; "1,050").
  char* GetQtdeStr(char* a_str, int a_nstrSize) const;
  // Unit price: integer part, a comma and the fraction padded to the
  // decimal count, always ("12,00"; "12,0" with no decimals).
  // Both answer a_str, or null, writing nothing, when the buffer is shorter
  // than the integer digits plus the digits of the fraction's value plus 2,
  // shorter than the text and its NUL, or the decimal count is outside 0 to
  // kMaxCasasDecimais.
  char* GetValorUnitarioStr(char* a_str, int a_nstrSize) const;

  // --- CF-e complement ---
  // Forward to the item's own complement.
  int SetParItemCFe(EParItemCFe a_eParItemCFe, const char* a_sContent) {
    return m_ComplementoCfe.SetParItemCFe(a_eParItemCFe, a_sContent);
  }
  char* GetParItemCFe(EParItemCFe a_eParItemCFe) {
    return m_ComplementoCfe.GetParItemCFe(a_eParItemCFe);
  }
  const char* GetParItemCFe(EParItemCFe a_eParItemCFe) const {
    return m_ComplementoCfe.GetParItemCFe(a_eParItemCFe);
  }
  int GetParItemCFeSize(EParItemCFe a_eParItemCFe) const {
    return m_ComplementoCfe.GetParItemCFeSize(a_eParItemCFe);
  }

 private:
  // QuantidadeXValorUnitario worked out afresh (the public one answers the
  // products it has just computed from memory).
  Financial ComputeQuantidadeXValorUnitario() const;

  FD_ITEM_STATUS m_ItemStatus;
  ItemComplementoCfe m_ComplementoCfe;
  char m_cCodigo[TamanhoCodigo];
  char m_cUnidMedida[TamanhoUnidMedida];
  char m_cTipoCalculo;
  int m_iCasasValor;
  int m_iCasasQuant;
  int m_nBaseImpostoIndex;
  int m_nTotalizadorIndex;
  int m_nNumeroItem;
  uint32_t m_Quantidade;
  BigInt m_ValorUnitario;
  AcrescimoDesconto m_AcrescimoDesconto[MaxNumeroOperAcrescimoDesconto];
};

static_assert(std::is_trivially_copyable<ItemCupom>::value,
              "ItemCupom is copied byte for byte with the receipt");

#endif  // VELQARA_FISCALDATA_ITEM_CUPOM_H_
